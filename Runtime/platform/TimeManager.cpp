/*
 * Keeps the game's frame clock and fixed-step clock and offers the manager of slot 7 to the object
 * model and the player loop. Update() runs once per frame and turns real time into a limited,
 * scaled frame time. AdvanceFixedStep() is then called until it returns false, moving the fixed
 * clock up behind the frame time. Both copy the clock they advance into the active clock, so code
 * inside and outside a fixed step reads the matching time. After a load, CheckConsistency() has to
 * come before OnLoaded(), which divides by the fixed step.
 */
#include "Runtime/platform/TimeManager.h"

#include <cmath>

#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/SystemInfo.h"
#include "Runtime/objects/GameTimeSource.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(TimeManager, "TimeManager", "", 5, kClassFlagsNone,
                                            &TimeManager::InitializeClass, nullptr, &TimeManager::CleanupClass)

namespace
{
constexpr float kFirstFrameDelta = 0.02f;
constexpr float kMinimumStep = 0.00001f;

// The object model reads the game clock through this: whichever manager holds
// slot 7, or zero while there is none.
class TimeManagerClock final : public GameTimeSource
{
public:
    double GetFixedTime() const override
    {
        const TimeManager* manager = TimeManagerInstance();
        return manager != nullptr ? manager->GetFixedTime() : 0.0;
    }
    double GetFrameTime() const override
    {
        const TimeManager* manager = TimeManagerInstance();
        return manager != nullptr ? manager->GetFrameTime() : 0.0;
    }
    double GetActiveTime() const override
    {
        const TimeManager* manager = TimeManagerInstance();
        return manager != nullptr ? manager->GetActiveTime() : 0.0;
    }
    int32_t GetFrameCount() const override
    {
        const TimeManager* manager = TimeManagerInstance();
        return manager != nullptr ? manager->GetFrameCount() : 0;
    }
};

const TimeManagerClock s_TimeManagerClock;

// The player loop's fixed-step question, answered by the manager of slot 7.
bool AdvanceFixedStepOfInstance()
{
    TimeManager* manager = TimeManagerInstance();
    return manager != nullptr && manager->AdvanceFixedStep();
}

float InverseOf(float delta)
{
    // Steps of 0.00001 or less, such as the zero step under a time scale of 0, give 1 instead of a
    // huge or infinite inverse.
    return delta > kMinimumStep ? 1.0f / delta : 1.0f;
}
} // namespace

TimeManager* TimeManagerInstance()
{
    return static_cast<TimeManager*>(GetManagerFromTable(kTimeManagerSlot));
}

void TimeManager::InitializeClass()
{
    GameTimeSourceSlot().Register(&s_TimeManagerClock);
    SetAdvanceFixedStepFunction(&AdvanceFixedStepOfInstance);
}

void TimeManager::CleanupClass()
{
    GameTimeSourceSlot().Unregister(&s_TimeManagerClock);
    // Cleared only while it is still this one, so a function installed by other code stays in
    // place.
    if (GetAdvanceFixedStepFunction() == &AdvanceFixedStepOfInstance)
        SetAdvanceFixedStepFunction(nullptr);
}

TimeManager::TimeManager(MemoryLabel label, ObjectCreationMode /*mode*/)
    : GlobalGameManager(label)
    , m_FirstFrame(false)
    , m_FirstFrameAfterReset(false)
    , m_FirstFixedStep(false)
    , m_InFixedStep(false)
    , m_FrameCount(0)
    , m_RealtimeOffset(0.0)
    , m_RealtimeAtReset(0.0)
    , m_TimeScale(1.0f)
    , m_MaximumTimestep(kDefaultMaximumTimestep)
    , m_MaximumParticleTimestep(kDefaultMaximumParticleTimestep)
    , m_RealtimeClock(&ElapsedRealtime)
{
    // Has to precede ResetTime(), which divides by the fixed step.
    m_FixedClock.deltaTime = kDefaultFixedTimestep;
    ResetTime(PlayStateActive());
}

TimeManager::~TimeManager() = default;

void TimeManager::Reset()
{
    GlobalGameManager::Reset();
    m_FixedClock.deltaTime = kDefaultFixedTimestep;
    m_TimeScale = 1.0f;
    m_MaximumTimestep = kDefaultMaximumTimestep;
    m_MaximumParticleTimestep = kDefaultMaximumParticleTimestep;
}

void TimeManager::OnLoaded(int32_t loadMode)
{
    GlobalGameManager::OnLoaded(loadMode);
    // When CheckConsistency() ran first, a stored step of 0 has already been lifted to the
    // minimum, so this does not divide by zero.
    m_FixedClock.inverseDeltaTime = 1.0f / m_FixedClock.deltaTime;
    m_FixedClock.smoothedDeltaTime = m_FixedClock.deltaTime;
}

void TimeManager::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    // Written this way round so a stored NaN also ends up in range.
    float& fixedStep = m_FixedClock.deltaTime;
    if (!(fixedStep >= kMinimumFixedTimestep))
        fixedStep = kMinimumFixedTimestep;
    else if (fixedStep > kMaximumFixedTimestep)
        fixedStep = kMaximumFixedTimestep;
    // Must follow the clamp above, since both maxima are raised to the corrected step.
    if (!(m_MaximumTimestep >= fixedStep))
        m_MaximumTimestep = fixedStep;
    if (!(m_MaximumParticleTimestep >= fixedStep))
        m_MaximumParticleTimestep = fixedStep;
    // Time.timeScale refuses what lies outside 0 to 100; a stored value there
    // (a damaged file) would let one frame span an unbounded run of fixed
    // steps, and an infinite one never lets the fixed-step loop end.
    if (!(m_TimeScale >= 0.0f && m_TimeScale <= kMaximumTimeScale))
    {
        const float stored = m_TimeScale;
        // Infinity becomes 100 and -2 becomes 0; NaN fails both comparisons and falls through to
        // 1.
        m_TimeScale = stored > kMaximumTimeScale ? kMaximumTimeScale : stored < 0.0f ? 0.0f : 1.0f;
        VELTO_LOG_ERROR("TimeManager: the stored time scale %g is out of range (0 to 100), so %g is used", stored,
                        m_TimeScale);
    }
}

template <typename TransferFunction>
void TimeManager::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        return;
    // The direct reader takes the values in this order and the tolerant one looks them up by name,
    // so changing either affects how stored files are read.
    TransferField(transfer, "Fixed Timestep", m_FixedClock.deltaTime);
    TransferField(transfer, "Maximum Allowed Timestep", m_MaximumTimestep);
    TransferField(transfer, "m_TimeScale", m_TimeScale);
    TransferField(transfer, "Maximum Particle Timestep", m_MaximumParticleTimestep);
}

VELTO_IMPLEMENT_TRANSFERS(TimeManager)

void TimeManager::SetTimeScale(float scale)
{
    // Written so that NaN fails the test too.
    if (!(scale >= 0.0f && scale <= kMaximumTimeScale))
    {
        VELTO_LOG_ERROR("Time.timeScale is out of range. Needs to be between 0 and 100.");
        return;
    }
    m_TimeScale = scale;
}

void TimeManager::OnLevelLoaded()
{
    // This offset makes the time since the load start at zero. Unless frames are captured, the
    // flags below turn the next Update() into a zero step and the one after it into 0.02 times the
    // scale, so loading time is not played back.
    m_LevelLoadOffset = -m_FrameClock.time;
    m_FirstFrame = true;
    m_FirstFrameAfterReset = true;
}

void TimeManager::ResetTime(bool playing)
{
    m_FrameClock.time = 0.0;
    m_FrameClock.lastTime = 0.0;
    m_FrameClock.unscaledTime = 0.0;
    m_FrameClock.deltaTime = playing ? kFirstFrameDelta : 0.0f;
    if (playing)
        m_FrameClock.unscaledDeltaTime = kFirstFrameDelta;
    m_FrameClock.inverseDeltaTime = playing ? 1.0f / kFirstFrameDelta : 0.0f;
    m_FrameClock.smoothedDeltaTime = 0.0f;
    m_FrameClock.smoothingWeight = 0.0f;

    m_FixedClock.time = 0.0;
    m_FixedClock.lastTime = 0.0;
    m_FixedClock.unscaledTime = 0.0;
    m_FixedClock.unscaledDeltaTime = m_FixedClock.deltaTime;
    m_FixedClock.inverseDeltaTime = 1.0f / m_FixedClock.deltaTime;

    m_ActiveClock = m_FrameClock;
    m_FirstFrame = true;
    m_FirstFrameAfterReset = true;
    // Lets the next AdvanceFixedStep() run once at fixed time 0, even before the frame time has
    // moved.
    m_FirstFixedStep = true;
    m_InFixedStep = false;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;
    m_RealtimeAtReset = Now();
    m_RealtimeOffset = m_RealtimeAtReset;
    m_LevelLoadOffset = 0.0;
    m_CaptureFrameRate = 0;
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderFrameCount;
    if (m_Frozen)
        return;

    const double now = Now();
    const double sinceReset = now - m_RealtimeAtReset;
    m_FrameClock.unscaledDeltaTime = static_cast<float>(sinceReset - m_FrameClock.unscaledTime);
    m_FrameClock.unscaledTime = sinceReset;

    const double frameTime = m_FrameClock.time;
    double newTime;
    const bool afterReset = m_FirstFrameAfterReset;
    if (m_CaptureFrameRate >= 1)
    {
        // Captured frames have a set length whatever the real time: at 25 per second and a scale
        // of 2 the clock moves by 0.08.
        newTime = frameTime + static_cast<double>((1.0f / static_cast<float>(m_CaptureFrameRate)) * m_TimeScale);
    }
    else if (m_FirstFrame)
    {
        // Uses up the zero step and leaves with the after-reset flag still set, so the next frame
        // takes the small step.
        m_FirstFrame = false;
        return;
    }
    else if (afterReset)
    {
        newTime = frameTime + static_cast<double>(m_TimeScale * kFirstFrameDelta);
    }
    else
    {
        // The offset was set to real time minus frame time, so this is the real time since the
        // last advancing frame. With an offset of 100.98 and a frame time of 0.02, real time 101.1
        // gives 0.1.
        const double step = (now - m_RealtimeOffset) - frameTime;
        if (step > m_MaximumTimestep)
            newTime = frameTime + static_cast<double>(m_MaximumTimestep * m_TimeScale);
        else if (step < kMinimumStep)
            newTime = frameTime + static_cast<double>(kMinimumStep * m_TimeScale);
        else if (std::fabs(m_TimeScale - 1.0f) <= 0.000001f)
            newTime = now - m_RealtimeOffset; // frame time follows real time exactly
        else
            newTime = frameTime + static_cast<double>(static_cast<float>(step) * m_TimeScale);
    }

    const float delta = static_cast<float>(newTime - frameTime);
    m_FrameClock.inverseDeltaTime = InverseOf(delta);
    // Starting from 0, this rises to 0.2, then 0.36, and on towards 1. The first delta thus gets a
    // share of 0.2 / 0.2 = 1 and the next 0.2 / 0.36, about 0.56, so the average is not dragged
    // down by its initial 0.
    m_FrameClock.smoothingWeight = m_FrameClock.smoothingWeight * 0.8f + 0.2f;
    const float weight = 0.2f / m_FrameClock.smoothingWeight;
    m_FrameClock.lastTime = frameTime;
    m_FrameClock.time = newTime;
    m_FrameClock.deltaTime = delta;
    m_FrameClock.smoothedDeltaTime = delta * weight + m_FrameClock.smoothedDeltaTime * (1.0f - weight);
    m_ActiveClock = m_FrameClock;
    m_InFixedStep = false;
    // Rebased after each advance, so real time cut off by the maximum or altered by the scale is
    // not caught up later.
    m_RealtimeOffset = now - newTime;
    if (afterReset)
    {
        m_FirstFrameAfterReset = false;
        m_FrameClock.smoothingWeight = 0.0f;
    }
}

bool TimeManager::AdvanceFixedStep()
{
    const double next = m_FixedClock.time + static_cast<double>(m_FixedClock.deltaTime);
    // A step is due once its end lies at or before the frame time, which keeps the fixed clock
    // from running ahead. The first step after a reset is exempt and runs without moving the
    // clock.
    if (next > m_FrameClock.time && !m_FirstFixedStep)
    {
        m_ActiveClock = m_FrameClock;
        m_InFixedStep = false;
        return false;
    }

    m_FixedClock.lastTime = m_FixedClock.time;
    if (next <= m_FrameClock.time && !m_FirstFixedStep)
    {
        m_FixedClock.time = next;
        // The step's end is mapped back to unscaled time from the current frame: at scale 2, a
        // step ending 0.1 before the frame time lies 0.05 before its unscaled time. A scale of 0
        // cannot be divided by, so the unscaled values then stay.
        if (m_TimeScale != 0.0f)
        {
            const double unscaled = (next - m_FrameClock.time) / m_TimeScale + m_FrameClock.unscaledTime;
            m_FixedClock.unscaledDeltaTime = static_cast<float>(unscaled - m_FixedClock.unscaledTime);
            m_FixedClock.unscaledTime = unscaled;
        }
    }
    m_ActiveClock = m_FixedClock;
    m_InFixedStep = true;
    m_FirstFixedStep = false;
    return true;
}

void TimeManager::DidChangePauseState()
{
    // With the first-frame flag left alone, the next frame advances by the small step at once and
    // the length of the pause is dropped from the frame time.
    m_FirstFrameAfterReset = true;
}
