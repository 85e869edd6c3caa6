#include "Runtime/analytics/VeltoConnectService.h"

#include <sys/time.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Threads/SystemInfo.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/platform/PlayerPrefs.h"

namespace VeltoEngine
{
namespace
{
constexpr const char* kSessionIdKey = "velto.player_sessionid";
constexpr const char* kElapsedKey = "velto.player_session_elapsed_time";
constexpr const char* kBackgroundKey = "velto.player_session_background_time";
// Scene loads that begin a session: the start-up scene and its async form.
constexpr int32_t kStartupSceneLoadMode = 2;
constexpr int32_t kStartupSceneAsyncLoadMode = 4;

VeltoConnectService* s_ConnectService = nullptr;
ConnectWallClockMs s_ConnectWallClock = nullptr;

uint64_t ConnectNowMs()
{
    if (s_ConnectWallClock != nullptr)
        return s_ConnectWallClock();
    timeval now{};
    if (::gettimeofday(&now, nullptr) != 0)
        return 0;
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_usec) / 1000u;
}

uint64_t ReadStoredNumber(const char* key)
{
    const std::string text = PlayerPrefs::GetString(key, "0");
    return std::strtoull(text.c_str(), nullptr, 10);
}

void StoreNumber(const char* key, uint64_t value)
{
    PlayerPrefs::SetString(key, std::to_string(value));
}

void ConnectOnPause(bool paused)
{
    if (s_ConnectService != nullptr)
        s_ConnectService->OnSessionEvent(paused ? kConnectSessionPaused : kConnectSessionResumed);
}

void ConnectOnStop()
{
    if (s_ConnectService != nullptr)
        s_ConnectService->OnSessionEvent(kConnectSessionStopped);
}

void ConnectOnSceneLoaded(int32_t, LoadedObjectList*, int32_t loadMode)
{
    if (s_ConnectService != nullptr && (loadMode == kStartupSceneLoadMode || loadMode == kStartupSceneAsyncLoadMode))
        s_ConnectService->OnSessionEvent(kConnectSessionStarted);
}

void CreateConnectService(void*)
{
    CreateConnectSessionService();
}

void DestroyConnectService(void*)
{
    DestroyConnectSessionService();
}
} // namespace

void CreateConnectSessionService()
{
    if (s_ConnectService != nullptr)
        return;
    s_ConnectService = VELTO_NEW(VeltoConnectService, kMemCloudService);
    s_ConnectService->RegisterEngineCallbacks();
}

void DestroyConnectSessionService()
{
    if (s_ConnectService == nullptr)
        return;
    VeltoConnectService* service = s_ConnectService;
    s_ConnectService = nullptr;
    VELTO_DELETE(service, kMemCloudService);
}

VeltoConnectService::~VeltoConnectService()
{
    if (!m_Registered)
        return;
    EngineCallbacksRecord& callbacks = GetEngineCallbacks();
    callbacks.PauseStateChanged.Unregister(&ConnectOnPause);
    callbacks.PlayerQuitting.Unregister(&ConnectOnStop);
    callbacks.ExitPlayMode.Unregister(&ConnectOnStop);
    callbacks.SceneObjectsLoaded.Unregister(&ConnectOnSceneLoaded);
}

void VeltoConnectService::RegisterEngineCallbacks()
{
    if (m_Registered)
        return;
    EngineCallbacksRecord& callbacks = GetEngineCallbacks();
    callbacks.PauseStateChanged.Register(&ConnectOnPause);
    callbacks.PlayerQuitting.Register(&ConnectOnStop);
    callbacks.ExitPlayMode.Register(&ConnectOnStop);
    callbacks.SceneObjectsLoaded.Register(&ConnectOnSceneLoaded);
    m_Registered = true;
}

uint64_t VeltoConnectService::NewSessionId(uint32_t n)
{
    const uint32_t c = n * 1790253981u + 1900727103u;
    const uint32_t b = n ^ (n << 11);
    const uint32_t x = c ^ b ^ (b >> 8) ^ (c >> 19);
    return static_cast<uint64_t>(x) | (static_cast<uint64_t>(x & 0x7FFFFFFFu) << 32);
}

void VeltoConnectService::OnSessionEvent(int32_t requested)
{
    if (requested == m_State || (requested != kConnectSessionStarted && m_State == kConnectSessionStopped))
        return;
    const uint64_t now = ConnectNowMs();
    m_State = requested;
    if (requested == kConnectSessionStarted || requested == kConnectSessionResumed)
    {
        if (requested == kConnectSessionStarted)
        {
            m_SessionId = ReadStoredNumber(kSessionIdKey);
            m_ElapsedMs = ReadStoredNumber(kElapsedKey);
            m_BackgroundAtMs = ReadStoredNumber(kBackgroundKey);
        }
        m_ResumedAtMs = now;
        const int64_t away = static_cast<int64_t>(now - m_BackgroundAtMs);
        if (m_SessionId == 0 || away > kSessionResumeWindowMs || m_ElapsedMs == 0)
        {
            m_ElapsedMs = 0;
            // An installed clock (a test's, or the player's fake clock) also
            // seeds the identifier, so such runs repeat exactly.
            const uint64_t nanoseconds =
                s_ConnectWallClock != nullptr ? now * 1000000u : TicksToNanoseconds(GetTicks());
            m_SessionId = NewSessionId(static_cast<uint32_t>(nanoseconds));
            StoreNumber(kSessionIdKey, m_SessionId);
            StoreNumber(kElapsedKey, m_ElapsedMs);
        }
    }
    else
    {
        m_ElapsedMs += now - m_ResumedAtMs;
        m_BackgroundAtMs = now;
        StoreNumber(kElapsedKey, m_ElapsedMs);
        StoreNumber(kBackgroundKey, m_BackgroundAtMs);
    }
    // The engine's list carries 32-bit values: listeners read the whole
    // identifier and elapsed time from the service.
    GetEngineCallbacks().ConnectSessionStateChanged.Invoke(
        requested, static_cast<int32_t>(m_SessionId), static_cast<int32_t>(std::min<uint64_t>(m_ElapsedMs, INT32_MAX)));
}

VeltoConnectService* VeltoConnectServiceInstance()
{
    return s_ConnectService;
}

void RegisterConnectSessionService()
{
    RegisterRuntimeInitCallbacks(&CreateConnectService, &DestroyConnectService, 0, nullptr);
}

uint64_t ReadConnectWallClockMs()
{
    return ConnectNowMs();
}

void SetConnectWallClockMs(ConnectWallClockMs clock)
{
    s_ConnectWallClock = clock;
}
} // namespace VeltoEngine
