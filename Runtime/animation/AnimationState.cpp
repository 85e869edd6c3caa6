/*
 * Advances one clip's playback and turns the running time into a time within the clip, firing
 * events and fading the weight on the way. UpdateAnimationState adds the scaled step to the
 * unwrapped m_Time, derives m_WrappedTime from it by wrap mode, walks the events crossed and
 * passes the unscaled step to UpdateFading, which may reach Stop through FadeStep. The cursor bits
 * in m_Flags tell whether m_EventCursor can be used as it is or has to be searched for again, so
 * jumps in time reset them. Event handlers can change the state during an update, hence the tests
 * after FireEvents.
 */
#include "Runtime/animation/AnimationState.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/GameTimeSource.h"

namespace
{
// The wrapper's one field follows the 16-byte script object header.
constexpr size_t kAnimationStateWrapperFieldOffset = 16;

int AnimationStateSign(float value)
{
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}
} // namespace

AnimationState::AnimationState()
{
    m_ClipNode.owner = this;
    m_ScriptHandle.owner = this;
}

AnimationState::~AnimationState()
{
    // Cleanup takes the state off its clip's user list. The handle is released last because
    // GetTarget still needs it to reach the wrapper.
    Cleanup();
    // A wrapper that outlives the state sees a zero field from now on.
    if (void* wrapper = m_ScriptHandle.handle.GetTarget())
    {
        void* none = nullptr;
        std::memcpy(static_cast<char*>(wrapper) + kAnimationStateWrapperFieldOffset, &none, sizeof(none));
    }
    ManagedHandle::Release(m_ScriptHandle.handle);
}

void AnimationState::Init(const std::string& name, AnimationClip* clip, int32_t wrapMode, bool isClone,
                          double currentTime)
{
    m_Clip = clip;
    SetFlag(kHasEvents, false);
    SetFlag(kIsClone, isClone);
    if (clip != nullptr)
    {
        const auto range = clip->GetRange();
        m_RangeStart = range.first;
        m_RangeEnd = range.second;
        m_ClipNode.InsertBefore(clip->GetLegacyUsers());
        m_Name = name;
        SetFlag(kHasEvents, clip->HasEvents());
    }
    m_BlendMode = 0;
    m_FadeLength = 0.0f;
    m_Weight = 0.0f;
    m_WrappedTime = 0.0f;
    m_Time = 0.0;
    m_EventCursor = -1;
    m_LastUpdateTime = currentTime;
    m_Layer = 0;
    m_Speed = 1.0f;
    m_SyncedSpeed = 1.0f;
    m_Flags = uint16_t(m_Flags & ~(kFading | kEnabled | kStopWhenFaded | kAutoDestroy | kEndFadeStarted |
                                   kDestructionPending | kCursorMask));
    m_Flags |= kCursorSearch;
    // Has to follow the range, the speed and m_Time, since SetWrapMode derives the wrapped time
    // and the stop time from them. With a range of 1 to 3 and kWrapOnce, time 0 wraps to 1 and the
    // stop time becomes 3.
    SetWrapMode(wrapMode);
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f);
    m_DirtyBits = kDirtyRebind | kDirtyResort;
}

void AnimationState::Cleanup()
{
    m_Clip = nullptr;
    // An array without kOwnsCurves belongs to someone else, so just the pointer is dropped. The
    // flag has to be read before it is cleared below.
    if (HasFlag(kOwnsCurves))
        delete[] m_Curves;
    m_Curves = nullptr;
    SetFlag(kOwnsCurves, false);
    m_ClipNode.Unlink();
}

float AnimationState::WrapTime(float start, float end, int32_t wrapMode, float time)
{
    // Modes outside 1 to 8, kWrapDefault among them, leave the time unchanged even when it lies
    // outside the range.
    const bool clampable = wrapMode >= 1 && wrapMode <= 8;
    float clampValue;
    // A time equal to end counts as past the range, so kWrapLoop maps end to start, while a time
    // equal to start is returned as it is.
    if (end <= time)
        clampValue = end;
    else if (start > time)
        clampValue = start;
    else
        return time;
    if (!clampable)
        return time;
    const float length = end - start;
    // A range of one instant has nowhere to loop or bounce: every time wraps
    // to it, where the division below would give NaN.
    if ((wrapMode == kWrapLoop || wrapMode == kWrapPingPong) && !(length > 0.0f))
        return start;
    switch (wrapMode)
    {
    case kWrapOnce:
    case kWrapClampForever:
        return clampValue;
    case kWrapLoop:
    {
        // With a range of 1 to 3, time 6.5 has offset 5.5; two whole cycles of 2 come off and the
        // result is 2.5. std::floor handles times before the start too: -0.5 has offset -1.5,
        // which floors to -1 cycle and gives 1.5.
        const float offset = time - start;
        return start + offset - length * std::floor(offset / length);
    }
    case kWrapPingPong:
    {
        // Over one trip there and back u runs from -length to length, so length - |u| rises and
        // then falls. With a range of 0 to 2, time 3 gives u = 1 and the result 1, on the way
        // back.
        const float offset = time - start;
        const float u = offset - 2.0f * length * std::floor(offset / (2.0f * length)) - length;
        return start + (length - std::fabs(u));
    }
    default:
        return time;
    }
}

void AnimationState::UpdateStopTime()
{
    // Speed 0 counts as forward. The infinite stop time of the other modes has the sign of the
    // direction of play.
    const bool forward = m_Speed >= 0.0f;
    if (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce)
        m_StopTime = forward ? m_RangeEnd : m_RangeStart;
    else
        m_StopTime = forward ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
}

void AnimationState::SetWrapMode(int32_t mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapTime(float(m_Time));
    UpdateStopTime();
}

void AnimationState::SetTime(double time)
{
    m_Time = time;
    m_WrappedTime = WrapTime(float(time));
    m_Flags = uint16_t((m_Flags & ~kCursorMask) | kCursorSearch);
}

void AnimationState::SetEnabled(bool enabled)
{
    // The clock restarts just on the change from off to on; otherwise the time spent disabled
    // would arrive as one large step in the next update.
    if (enabled && !IsEnabled())
        m_LastUpdateTime = GetGameTimeSource().GetActiveTime();
    SetFlag(kEnabled, enabled);
}

int32_t AnimationState::HalfCycle(double time) const
{
    const double length = double(m_RangeEnd) - double(m_RangeStart);
    if (!(length > 0.0))
        return 0;
    // Counts range lengths from the start, rounded down. With a range of 0 to 2, time 3.5 is
    // half-cycle 1, and time -0.5 gives -0.25 - 0.99999994, which truncates to -1. An exact -1.0
    // also stays -1, because the added value is just below one.
    double cycles = (time - double(m_RangeStart)) / length;
    // Truncation rounds toward zero: move negative values down first.
    if (cycles < 0.0)
        cycles += -0.99999994;
    return int32_t(cycles);
}

void AnimationState::SetSpeed(float speed)
{
    const uint16_t cursor = GetCursorState();
    if (cursor != kCursorParked)
    {
        if (AnimationStateSign(m_Speed) != AnimationStateSign(speed))
            m_Flags = uint16_t((m_Flags & ~kCursorMask) | kCursorSearch);
    }
    else if (speed != 0.0f)
    {
        // A parked cursor moves on by one event in the direction the clip will now run, which is
        // against the speed in an odd ping-pong half-cycle. At speed 0 it stays parked.
        int direction = AnimationStateSign(speed);
        if (m_WrapMode == kWrapPingPong && (HalfCycle(m_Time) & 1) != 0)
            direction = -direction;
        m_Flags = uint16_t(m_Flags & ~kCursorMask);
        m_EventCursor += direction;
    }
    m_Speed = speed;
    m_SyncedSpeed = speed;
    UpdateStopTime();
}

void AnimationState::Stop()
{
    // Has to be tested before kEnabled is cleared: a state that was not playing is not marked for
    // destruction.
    if (IsEnabled() && HasFlag(kAutoDestroy))
        SetFlag(kDestructionPending, true);
    SetFlag(kEnabled, false);
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f);
    m_Flags = uint16_t(m_Flags & ~(kFading | kStopWhenFaded | kCursorMask));
    m_Flags |= kCursorSearch;
}

bool AnimationState::UpdateAnimationState(double currentTime, Animation* owner)
{
    const float dt = float(currentTime - m_LastUpdateTime);
    m_LastUpdateTime = currentTime;
    const float step = dt * m_SyncedSpeed;
    if (step != 0.0f)
    {
        const double timeBefore = m_Time;
        m_Time += double(step);
        const float before = m_WrappedTime;
        const float advanced = before + step;
        const bool fire = owner != nullptr && HasFlag(kHasEvents) && m_Clip != nullptr;
        const bool forward = m_SyncedSpeed >= 0.0f;
        const float start = m_RangeStart;
        const float end = m_RangeEnd;
        const double length = double(end) - double(start);
        float wrapped = advanced;
        switch (m_WrapMode)
        {
        case kWrapDefault:
            if (fire)
                FireEvents(forward, *owner, advanced, m_Time - double(advanced), 1.0);
            break;
        case kWrapOnce:
        case kWrapClampForever:
        {
            const float time = float(m_Time);
            wrapped = time < start ? start : (time > end ? end : time);
            if (fire)
                FireEvents(forward, *owner, time, 0.0, 1.0);
            break;
        }
        case kWrapLoop:
            if (advanced >= end || advanced < start)
            {
                wrapped = WrapTime(float(m_Time));
                // At most one wrap per update: whole cycles skipped by a large
                // step fire nothing.
                if (fire)
                {
                    // cycle is the unwrapped time at which the current cycle's time 0 lies. With a
                    // range of 0 to 2 and m_Time going from 5.8 to 6.3, wrapped is 0.3 and cycle
                    // is 6: the first walk runs to 2 with offset 4, the second from the first
                    // event to 0.3 with offset 6.
                    const double cycle = m_Time - double(wrapped);
                    const int32_t count = int32_t(m_Clip->GetEvents().size());
                    const bool up = advanced >= end;
                    if (FireEvents(up, *owner, up ? end : start, up ? cycle - length : cycle + length, 1.0) ==
                        kFireCompleted)
                    {
                        m_EventCursor = up ? 0 : count - 1;
                        m_Flags = uint16_t(m_Flags & ~kCursorMask);
                        FireEvents(up, *owner, wrapped, cycle, 1.0);
                    }
                }
            }
            else if (fire)
            {
                FireEvents(forward, *owner, advanced, m_Time - double(advanced), 1.0);
            }
            break;
        case kWrapPingPong:
        {
            wrapped = WrapTime(float(m_Time));
            if (fire)
            {
                const int32_t halfBefore = HalfCycle(timeBefore);
                const int32_t halfAfter = HalfCycle(m_Time);
                // Inside an odd half-cycle the clip runs against the speed.
                const auto runsForward = [&](int32_t half) { return (half & 1) == 0 ? forward : !forward; };
                // Even half-cycles add whole lengths to the event time, odd ones mirror it. With a
                // range of 0 to 2, an event at 0.5 is due at 4 - 0.5 = 3.5 in half-cycle 1 and at
                // 4 + 0.5 = 4.5 in half-cycle 2.
                const auto offsetOf = [&](int32_t half) {
                    return (half & 1) == 0 ? double(half) * length
                                           : double(start) + double(end) + double(half) * length;
                };
                const auto signOf = [](int32_t half) { return (half & 1) == 0 ? 1.0 : -1.0; };
                const std::vector<AnimationEvent>& events = m_Clip->GetEvents();
                const int32_t count = int32_t(events.size());
                if (halfBefore == halfAfter)
                {
                    FireEvents(runsForward(halfAfter), *owner, wrapped, offsetOf(halfAfter), signOf(halfAfter));
                }
                else if (!runsForward(halfAfter))
                {
                    // Turned at the range end: an event exactly there fires once.
                    if (FireEvents(true, *owner, end, offsetOf(halfBefore), signOf(halfBefore)) == kFireCompleted &&
                        m_Clip != nullptr)
                    {
                        // Reached with m_Clip still set; a handler may have led to
                        // OnClipChanged(nullptr), and events refers into the clip. With three
                        // events and the last one exactly at end, the walk back starts at index 1.
                        m_EventCursor = count - 1;
                        if (count > 0 && events[size_t(count - 1)].time == end)
                            m_EventCursor = count - 2;
                        m_Flags = uint16_t(m_Flags & ~kCursorMask);
                        FireEvents(false, *owner, wrapped, offsetOf(halfAfter), signOf(halfAfter));
                    }
                }
                else if (FireEvents(false, *owner, start, offsetOf(halfBefore), signOf(halfBefore)) == kFireCompleted &&
                         m_Clip != nullptr)
                {
                    m_EventCursor = 0;
                    if (count > 0 && events[0].time == start)
                        m_EventCursor = 1;
                    m_Flags = uint16_t(m_Flags & ~kCursorMask);
                    FireEvents(true, *owner, wrapped, offsetOf(halfAfter), signOf(halfAfter));
                }
            }
            break;
        }
        default:
            VELTO_LOG_ERROR("Unknown wrapMode");
            break;
        }
        // An event handler that set the time keeps its value.
        if (m_WrappedTime == before)
            m_WrappedTime = wrapped;
    }
    return UpdateFading(dt);
}

void AnimationState::StartFade(bool stopWhenDone, float target, float length)
{
    // Weight 1 fading to 0 over 0.5 seconds gives -2 per second. Lengths up to 0.001 avoid the
    // division and use a speed that covers the distance almost at once.
    float speed = length > 0.001f ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
    // A running fade to (nearly) the same target that is already faster wins.
    if (IsFading() && std::fabs(m_FadeTarget - target) < 0.0001f && std::fabs(m_FadeSpeed) > std::fabs(speed))
        speed = m_FadeSpeed;
    // A weight already at its target gives speed 0 and the fade would not finish. The large
    // positive speed carries the next step past the target, so kStopWhenFaded still takes effect.
    if (std::fabs(speed) <= 0.0001f)
        speed = 100000.0f;
    m_FadeSpeed = speed;
    m_FadeTarget = target;
    m_Flags = uint16_t(m_Flags & ~(kFading | kStopWhenFaded | kEndFadeStarted));
    SetFlag(kStopWhenFaded, stopWhenDone);
    SetFlag(kFading, true);
}

bool AnimationState::FadeStep(bool instant, float dt)
{
    m_Weight += m_FadeSpeed * dt;
    const bool done =
        instant || (m_FadeSpeed > 0.0f && m_Weight > m_FadeTarget) || (m_FadeSpeed <= 0.0f && m_Weight < m_FadeTarget);
    if (!done)
        return false;
    m_Weight = m_FadeTarget;
    m_Flags = uint16_t(m_Flags & ~(kFading | kEndFadeStarted));
    if (HasFlag(kStopWhenFaded))
    {
        // Saved first, because Stop rewinds m_WrappedTime.
        m_StopWrappedTime = m_WrappedTime;
        Stop();
        return true;
    }
    return false;
}

bool AnimationState::UpdateFading(float dt)
{
    if (!HasFlag(kEndFadeStarted) && (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce))
    {
        // Measures how far time has run past the point where the closing fade is due. With stop
        // time 2, fade length 0.5 and time 1.6 the fade was due at 1.5, so overshoot is 0.1. With
        // fade length 0 the state stops as soon as time passes the stop time.
        const double overshoot = m_Speed >= 0.0f ? m_Time - (double(m_StopTime) - double(m_FadeLength))
                                                 : (double(m_StopTime) + double(m_FadeLength)) - m_Time;
        if (overshoot > 0.0)
        {
            StartFade(true, 0.0f, m_FadeLength);
            // Set after StartFade, which clears this flag; while it is set, later updates do not
            // start the closing fade again.
            SetFlag(kEndFadeStarted, true);
            bool stopped = FadeStep(m_FadeLength == 0.0f, float(overshoot));
            if (IsFading())
                stopped = FadeStep(false, dt) || stopped;
            return stopped;
        }
    }
    if (IsFading())
        return FadeStep(false, dt);
    return false;
}

void AnimationState::OnClipChanged(AnimationClip* clip)
{
    if (clip != nullptr)
    {
        const auto range = clip->GetRange();
        m_RangeStart = range.first;
        m_RangeEnd = range.second;
        SetFlag(kHasEvents, clip->HasEvents());
    }
    else
    {
        m_Clip = nullptr;
        SetFlag(kHasEvents, false);
    }
    m_DirtyBits |= kDirtyRebind;
}
