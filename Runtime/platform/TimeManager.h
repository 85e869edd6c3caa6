#pragma once
// TimeManager: the engine's clock, a global manager (table slot 7). Once per
// frame Update turns the real time that passed into a game-time step (scaled,
// clamped to the maximum allowed step); AdvanceFixedStep then moves the fixed
// clock in steps of the fixed timestep while it lags the frame clock. Readers
// use the active clock: the fixed clock inside a fixed step, the frame clock
// otherwise. The class's init callback makes the manager of slot 7 the object
// model's game clock (GameTimeSource.h); its clean-up removes it.
//
// Stored in the global settings file: the fixed timestep, the maximum allowed
// timestep, the time scale and the maximum particle timestep. Loading corrects
// out-of-range values silently (CheckConsistency). Script code changes the
// time scale through SetTimeScale, which refuses values outside 0...100.
// Main thread only; no locks.
#include <cstdint>

#include "Runtime/core/Utilities/ElapsedRealtime.h" // the default real-time source
#include "Runtime/objects/GameManager.h"

// One clock.
struct TimeStepState
{
    double time = 0.0;         // game seconds at this step
    double lastTime = 0.0;     // the previous step's time
    double unscaledTime = 0.0; // real seconds since the last ResetTime
    float deltaTime = 0.0f;    // time - lastTime
    float unscaledDeltaTime = 0.0f;
    float smoothedDeltaTime = 0.0f;
    float smoothingWeight = 0.0f;
    float inverseDeltaTime = 0.0f; // 1 / deltaTime (1 when deltaTime is tiny)
};

// Seconds of real time from a fixed origin, monotonic.
using RealtimeClock = double (*)();

class TimeManager : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(TimeManager, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()

    static constexpr float kDefaultFixedTimestep = 0.02f;
    static constexpr float kDefaultMaximumTimestep = 1.0f / 3.0f;
    static constexpr float kDefaultMaximumParticleTimestep = 0.03f;
    static constexpr float kMinimumFixedTimestep = 0.0001f;
    static constexpr float kMaximumTimeScale = 100.0f;
    static constexpr float kMaximumFixedTimestep = 10.0f;

    TimeManager(MemoryLabel label, ObjectCreationMode mode);
    ~TimeManager() override;

    // Fixed timestep 0.02, time scale 1, maximum allowed timestep one third,
    // maximum particle timestep 0.03.
    void Reset() override;
    // The fixed clock takes its inverse and smoothed delta from the loaded
    // fixed timestep.
    void OnLoaded(int32_t loadMode) override;
    // Clamps a loaded fixed timestep to 0.0001...10 and raises the two maximum
    // timesteps to it when they are below it.
    void CheckConsistency() override;

    // Restarts every clock at 0; playing gives the frame clock a first delta of
    // 0.02. The first scene load runs it with true.
    void ResetTime(bool playing);
    // Advances the frame clock by the real time that passed (the first frame
    // after a reset does not advance); once per frame.
    void Update();
    // True (with the active clock switched to the fixed clock) while the fixed
    // clock lags the frame clock by a whole step; false switches back. The
    // first call after a reset returns true once without advancing.
    bool AdvanceFixedStep();
    // A fixed step is due (fixed time + fixed timestep at or before the frame
    // time, or the first fixed step after a reset); changes nothing.
    bool IsFixedStepDue() const
    {
        return m_FixedClock.time + static_cast<double>(m_FixedClock.deltaTime) <= m_FrameClock.time || m_FirstFixedStep;
    }
    // The next frame advances by a small fixed step instead of the whole pause.
    void DidChangePauseState();
    // A scene load finished: the time since level load starts again at 0 and
    // the next frame does not advance by the time the load took.
    void OnLevelLoaded();
    // Active time since the last level load.
    double GetTimeSinceLevelLoad() const { return m_ActiveClock.time + m_LevelLoadOffset; }

    // Stores a scale from 0 to 100 inclusive; anything else, NaN too, is
    // logged as an error and changes nothing.
    void SetTimeScale(float scale);
    // Real seconds since the last ResetTime.
    double RealtimeSinceStartup() const { return Now() - m_RealtimeAtReset; }
    double GetLevelLoadOffset() const { return m_LevelLoadOffset; }
    const TimeStepState& GetActiveClock() const { return m_ActiveClock; }

    double GetFixedTime() const { return m_FixedClock.time; }
    double GetFrameTime() const { return m_FrameClock.time; }
    double GetActiveTime() const { return m_ActiveClock.time; }
    float GetActiveDeltaTime() const { return m_ActiveClock.deltaTime; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    int32_t GetRenderFrameCount() const { return m_RenderFrameCount; }
    // Frames per second of captured time (0: real time); each frame then
    // advances by 1 / rate scaled.
    void SetCaptureFrameRate(int32_t rate) { m_CaptureFrameRate = rate; }
    int32_t GetCaptureFrameRate() const { return m_CaptureFrameRate; }
    // Frozen, Update only counts frames.
    void SetFrozen(bool frozen) { m_Frozen = frozen; }
    float GetFixedTimestep() const { return m_FixedClock.deltaTime; }
    bool IsInFixedStep() const { return m_InFixedStep; }
    float GetTimeScale() const { return m_TimeScale; }
    float GetMaximumTimestep() const { return m_MaximumTimestep; }
    float GetMaximumParticleTimestep() const { return m_MaximumParticleTimestep; }
    const TimeStepState& GetFrameClock() const { return m_FrameClock; }
    const TimeStepState& GetFixedClock() const { return m_FixedClock; }

    // The real-time source; the process's monotonic clock by default. Tests
    // drive a manager with a clock of their own.
    void SetRealtimeClock(RealtimeClock clock) { m_RealtimeClock = clock; }

private:
    static void InitializeClass();
    static void CleanupClass();

    double Now() const { return m_RealtimeClock(); }

    TimeStepState m_FixedClock;
    TimeStepState m_FrameClock;
    TimeStepState m_ActiveClock;
    bool m_FirstFrame;
    bool m_FirstFrameAfterReset;
    bool m_FirstFixedStep;
    bool m_InFixedStep;
    int32_t m_FrameCount;
    int32_t m_RenderFrameCount = 0;
    int32_t m_CaptureFrameRate = 0;
    bool m_Frozen = false;
    double m_RealtimeOffset;
    double m_RealtimeAtReset;
    double m_LevelLoadOffset = 0.0;
    float m_TimeScale;
    float m_MaximumTimestep;
    float m_MaximumParticleTimestep;
    RealtimeClock m_RealtimeClock;
};

// The manager of table slot 7, or null.
TimeManager* TimeManagerInstance();
