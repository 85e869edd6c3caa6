#pragma once
// The play-session tracker: the first scene load starts a session, pauses and
// resumes continue it, and a stop ends the foreground period. A session
// survives a trip to the background (and a restart) of up to 30 minutes: its
// identifier and its summed foreground time are kept in the player
// preferences. Every change reaches the connect session state list of the
// engine callbacks as (state, session id, elapsed milliseconds); that list
// carries 32-bit values, so listeners read the whole id and time here.
//
// Threading: main thread only (all engine events arrive there).
#include <cstdint>

namespace VeltoEngine
{
enum ConnectSessionState : int32_t
{
    kConnectSessionStopped = 0,
    kConnectSessionStarted = 1,
    kConnectSessionPaused = 2,
    kConnectSessionResumed = 3,
};

class VeltoConnectService
{
public:
    static constexpr int64_t kSessionResumeWindowMs = 1800000;

    VeltoConnectService() = default;
    virtual ~VeltoConnectService();
    VeltoConnectService(const VeltoConnectService&) = delete;
    VeltoConnectService& operator=(const VeltoConnectService&) = delete;

    // Registers the pause, quit, exit-play-mode and scene-loaded callbacks.
    void RegisterEngineCallbacks();
    void OnSessionEvent(int32_t requested);

    int32_t GetState() const { return m_State; }
    uint64_t GetSessionId() const { return m_SessionId; }
    uint64_t GetElapsedMs() const { return m_ElapsedMs; }

    // From the monotonic clock's low 32 bits, mixed; bit 63 is always clear.
    static uint64_t NewSessionId(uint32_t monotonicLow32);

private:
    bool m_Registered = false;
    int32_t m_State = kConnectSessionStopped;
    uint64_t m_SessionId = 0;
    uint64_t m_ElapsedMs = 0;
    uint64_t m_ResumedAtMs = 0;
    uint64_t m_BackgroundAtMs = 0;
};

// The process's service: made by the runtime initialisation callback that
// RegisterConnectSessionService adds (Create), removed by its clean-up
// (Destroy); null before and after.
VeltoConnectService* VeltoConnectServiceInstance();
void RegisterConnectSessionService();
void CreateConnectSessionService();
void DestroyConnectSessionService();

// Milliseconds since 1970 as the session tracker reads them; tests and the
// player's fake clock install a clock of their own, which then also seeds new
// session identifiers (null restores the system clocks).
using ConnectWallClockMs = uint64_t (*)();
void SetConnectWallClockMs(ConnectWallClockMs clock);
// The clock above as the analytics events read it (0 when unreadable).
uint64_t ReadConnectWallClockMs();
} // namespace VeltoEngine
