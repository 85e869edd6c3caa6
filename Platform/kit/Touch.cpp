/*
 * Turns pointer input into touch events for one responder. Press adds a finger to m_Active, and
 * the later calls for that pointer look it up there and are ignored if it is missing. The four
 * finger calls end in Deliver, which updates the stored touch and sends copies; scrolling bypasses
 * the fingers.
 */
#include "Platform/kit/Touch.h"

#include <cmath>

#include "Platform/kit/View.h"

namespace kit
{
TouchInput& TouchInput::Instance()
{
    static TouchInput s_Input;
    return s_Input;
}

void TouchInput::SetTarget(View* view, TouchResponder* responder)
{
    m_View = view;
    m_Responder = responder;
}

void TouchInput::Press(int64_t pointer, Point location, double timestamp)
{
    if (m_Active.count(pointer) != 0)
        return;
    // A refused finger never enters m_Active, so its later moves and release are ignored as well.
    if (m_View != nullptr && !m_View->IsMultipleTouchEnabled() && !m_Active.empty())
        return;
    Touch touch;
    touch.id = m_NextId++;
    touch.location = touch.previousLocation = location;
    m_Active.emplace(pointer, touch);
    Deliver(pointer, kTouchPhaseBegan, location, timestamp);
}

void TouchInput::Move(int64_t pointer, Point location, double timestamp)
{
    if (m_Active.count(pointer) != 0)
        Deliver(pointer, kTouchPhaseMoved, location, timestamp);
}

void TouchInput::Release(int64_t pointer, Point location, double timestamp)
{
    if (m_Active.count(pointer) != 0)
        Deliver(pointer, kTouchPhaseEnded, location, timestamp);
}

void TouchInput::Cancel(int64_t pointer, double timestamp)
{
    const auto found = m_Active.find(pointer);
    // A cancel brings no position, so the last known one is used.
    if (found != m_Active.end())
        Deliver(pointer, kTouchPhaseCancelled, found->second.location, timestamp);
}

void TouchInput::Scroll(double dx, double dy)
{
    if (m_Responder == nullptr || !std::isfinite(dx) || !std::isfinite(dy) || (dx == 0.0 && dy == 0.0))
        return;
    m_Responder->HandleScroll(dx, dy);
}

void TouchInput::Reset()
{
    // No cancel is sent for fingers still down, and m_NextId runs on, so ids are not reused.
    m_Active.clear();
}

void TouchInput::Deliver(int64_t pointer, int phase, Point location, double timestamp)
{
    Touch& touch = m_Active[pointer];
    // A move from (10, 10) to (15, 10) reports (10, 10) here; a new touch has no earlier place.
    touch.previousLocation = phase == kTouchPhaseBegan ? location : touch.location;
    touch.location = location;
    touch.phase = phase;
    touch.timestamp = timestamp;
    touch.view = m_View;
    std::vector<Touch> all;
    for (const auto& entry : m_Active)
    {
        Touch other = entry.second;
        if (entry.first != pointer && other.phase != kTouchPhaseStationary)
            other.phase = kTouchPhaseStationary;
        all.push_back(other);
    }
    const std::vector<Touch> changed{touch};
    // Erased before the call, so the responder can press this pointer again at once; the ended
    // touch is still listed in all.
    if (phase == kTouchPhaseEnded || phase == kTouchPhaseCancelled)
        m_Active.erase(pointer);
    // The responder may deliver more input; it reads the copies made above.
    if (m_Responder != nullptr && m_View != nullptr)
        m_Responder->HandleTouches(changed, all);
}
} // namespace kit
