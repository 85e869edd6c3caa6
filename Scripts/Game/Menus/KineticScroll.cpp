/*
 * Turns one finger's events into a scalar position and places a transform by it. The touch methods
 * record the finger, the state and touchDelta; UpdateScroll then runs the hook for that state, and
 * SetPosition tells listeners before the transform moves. ResetOrigin has to run before the first
 * placement, which is measured from origin. One derived class eases toward an item index, the
 * other carries a velocity.
 */
#include "Scripts/Game/Menus/KineticScroll.h"

#include "Scripts/Game/Flow/FlowServices.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
using VeltoEngine::Mathf;
using VeltoEngine::Vector3;

// ---- KineticScrollBase ----

KineticScrollBase::KineticScrollBase()
{
    touchArea = VeltoEngine::Rect(0.0f, 0.0f, 1.0f, 1.0f);
    touchDelta = Vector3(0.0f, 0.0f, 0.0f);
}

void KineticScrollBase::SetPosition(float newPosition)
{
    const float old = position;
    if (newPosition == old)
        return;
    position = newPosition;
    // The local reference keeps the handlers alive if a listener removes itself during the call.
    // The new position is already stored, so listeners can read it from the sender.
    Ref<ScrollPositionHandler> handlers = PositionChanged;
    if (handlers.GetObject() != nullptr)
        handlers->Invoke(Ref<KineticScrollBase>(this), old);
}

void KineticScrollBase::ResetOrigin()
{
    // Works origin back from where the target stands, so the next placement does not move it: at
    // local y 5, unrotated, with position 2, origin is y 3, and 3 + 2 gives 5 again.
    origin = target->get_localPosition() -
             VeltoEngine::Quaternion::RotateVector(target->get_localRotation(), Vector3(0.0f, 1.0f, 0.0f) * position);
    state = kIdle;
    placedPosition = position;
    lastState = kIdle;
}

void KineticScrollBase::OnTouchBegan(int32_t finger)
{
    fingerId = finger;
    if (state == kIdle || state == kReleased)
        state = kPressed;
    lastState = state;
}

void KineticScrollBase::OnTouchMoved(int32_t finger)
{
    if (finger != fingerId)
        return;
    if (state == kIdle || state == kReleased)
        state = kPressed;
    else if (state == kPressed)
        state = kDragging;
    lastState = state;
    touchDelta = TouchController::GetPointerDelta(finger);
}

void KineticScrollBase::OnTouchEnded(int32_t finger)
{
    if (finger != fingerId)
        return;
    // A press without movement ends in kIdle, a drag in kReleased. That state lasts until the next
    // touch or ResetOrigin, so the released hook runs on every UpdateScroll until then.
    if (state == kPressed)
        state = kIdle;
    else if (state == kDragging)
        state = kReleased;
    lastState = state;
    touchDelta = Vector3(0.0f, 0.0f, 0.0f);
    fingerId = -1;
}

void KineticScrollBase::UpdateScroll()
{
    switch (state)
    {
    case kIdle:
        IdleStep();
        break;
    case kPressed:
        PressedStep(fingerId);
        break;
    case kDragging:
        DragStep(fingerId);
        break;
    case kReleased:
        ReleasedStep();
        break;
    default:
        break;
    }
    // A hook's listeners may have moved the position: read it now.
    target->set_localPosition(origin + ScrollAxis() * position);
    // The gliding scroll's pressed and drag steps start from this value, not from position, so a
    // change made between frames does not add to a drag.
    placedPosition = position;
}

void KineticScrollBase::Halt()
{
    bounceSpeed = speed;
    set_enabled(false);
}

void KineticScrollBase::add_PositionChanged(Ref<ScrollPositionHandler> handler)
{
    PositionChanged = System::Delegate::Combine(PositionChanged, handler);
}

void KineticScrollBase::remove_PositionChanged(Ref<ScrollPositionHandler> handler)
{
    PositionChanged = System::Delegate::Remove(PositionChanged, handler);
}

Vector3 KineticScrollBase::ScrollAxis()
{
    const Vector3 up = target->UpDirection();
    Ref<VeltoEngine::Transform> parent = target->get_parent();
    return parent.GetObject() != nullptr ? parent->InverseTransformDirection(up) : up;
}

Vector3 KineticScrollBase::ScaledTouchDelta()
{
    const float width = static_cast<float>(VeltoEngine::Screen::get_width());
    const float height = static_cast<float>(VeltoEngine::Screen::get_height());
    // Each axis is divided by its own screen size, so a swipe across the full screen yields speed
    // units: with speed 10, 50 pixels on a 1000 pixel width give 0.5.
    return Vector3(speed * touchDelta.x / width, speed * touchDelta.y / height, 0.0f);
}

void KineticScrollBase::DescribeClass(ambrel::ClassBuilder<KineticScrollBase>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    constexpr uint32_t kHook = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .Implements<IScrollEvents>()
        .VELTO_FIELD(KineticScrollBase, speed)
        .VELTO_FIELD(KineticScrollBase, bounceSpeed)
        .VELTO_FIELD(KineticScrollBase, target)
        .VELTO_FIELD(KineticScrollBase, touchArea)
        .VELTO_FIELD(KineticScrollBase, state, kRunTime)
        .VELTO_FIELD(KineticScrollBase, origin, kRunTime)
        .VELTO_FIELD(KineticScrollBase, placedPosition, kRunTime)
        .VELTO_FIELD(KineticScrollBase, lastState, kRunTime)
        .VELTO_FIELD(KineticScrollBase, touchDelta, kRunTime)
        .VELTO_FIELD(KineticScrollBase, position, kRunTime)
        .VELTO_FIELD(KineticScrollBase, PositionChanged, kRunTime)
        .VELTO_FIELD(KineticScrollBase, fingerId, kRunTime)
        .VELTO_METHOD(KineticScrollBase, IdleStep, kHook)
        .VELTO_METHOD(KineticScrollBase, ReleasedStep, kHook)
        .VELTO_METHOD(KineticScrollBase, DragStep, kHook)
        .VELTO_METHOD(KineticScrollBase, PressedStep, kHook)
        .VELTO_METHOD(KineticScrollBase, GetPosition)
        .VELTO_METHOD(KineticScrollBase, SetPosition)
        .VELTO_METHOD(KineticScrollBase, IsTouched)
        .VELTO_METHOD(KineticScrollBase, ResetOrigin)
        .VELTO_METHOD(KineticScrollBase, OnTouchBegan)
        .VELTO_METHOD(KineticScrollBase, OnTouchMoved)
        .VELTO_METHOD(KineticScrollBase, OnTouchEnded)
        .VELTO_METHOD(KineticScrollBase, UpdateScroll)
        .VELTO_METHOD(KineticScrollBase, Halt)
        .VELTO_METHOD(KineticScrollBase, add_PositionChanged)
        .VELTO_METHOD(KineticScrollBase, remove_PositionChanged);
}

// ---- KineticScroll ----

void KineticScroll::Settle()
{
    // Clamped to 1 so that a long frame lands on the item, not past it. With speed 8 and a 0.025 s
    // frame the factor is 0.2: from 0 toward 100, position becomes 20, then 36.
    const float factor = Mathf::ClampUnit(VeltoEngine::Time::get_deltaTime() * speed);
    SetPosition(Mathf::LerpClamped(position, static_cast<float>(currentIndex) * itemSpacing, factor));
}

int32_t KineticScroll::Drag(int32_t finger)
{
    const float moved = Vector3::DotProduct(ScrollAxis(), ScaledTouchDelta());
    // Needs wasMoving as the previous call left it, so it must come before the update below. A
    // finger that rested before lifting is no flick and keeps the nearest item.
    const bool follow = !(TouchController::IsFingerEnded(finger) && wasMoving);
    wasMoving = Vector3::NotEqual(touchDelta, Vector3(0.0f, 0.0f, 0.0f));
    const int32_t last = itemCount - 1;
    if (follow)
    {
        SetPosition(position + moved);
        // Adding 0.5 before the floor picks the nearest item: with spacing 200, position 290 gives
        // 1.95, so 1, and 310 gives 2.05, so 2. Position may pass the ends; Settle draws it back
        // to the clamped index.
        currentIndex = Mathf::ClampInt(Mathf::FloorToInt(position / itemSpacing + 0.5f), 0, last);
    }
    else
    {
        // A flick: one item on in the direction of the last movement
        // (none counts as backward).
        currentIndex = Mathf::ClampInt(currentIndex + (moved > 0.0f ? 1 : -1), 0, last);
    }
    return currentIndex;
}

void KineticScroll::DescribeClass(ambrel::ClassBuilder<KineticScroll>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<KineticScrollBase>()
        .VELTO_FIELD(KineticScroll, itemCount)
        .VELTO_FIELD(KineticScroll, itemSpacing)
        .VELTO_FIELD(KineticScroll, currentIndex, kRunTime)
        .VELTO_FIELD(KineticScroll, wasMoving, kRunTime)
        .VELTO_METHOD(KineticScroll, Settle)
        .VELTO_METHOD(KineticScroll, Drag);
}

// ---- KineticScrollGlide ----

void KineticScrollGlide::ReleasedStep()
{
    const float dt = VeltoEngine::Time::get_deltaTime();
    if (position < 0.0f)
    {
        SetPosition(Mathf::LerpClamped(position, 0.0f, Mathf::ClampUnit(dt * bounceSpeed)));
        return;
    }
    if (position > range)
    {
        SetPosition(Mathf::LerpClamped(position, range, Mathf::ClampUnit(dt * bounceSpeed)));
        return;
    }
    // velocity is travel per frame, as DragStep stored it, so it is added without dt, which scales
    // just its decay. The clamp stops the glide at an edge.
    velocity = Vector3::LerpClamped(velocity, Vector3(0.0f, 0.0f, 0.0f), Mathf::ClampUnit(dt * friction));
    SetPosition(Mathf::ClampFloat(position + Vector3::DotProduct(ScrollAxis(), velocity), 0.0f, range));
}

void KineticScrollGlide::DragStep(int32_t)
{
    velocity = ScaledTouchDelta();
    float next = placedPosition + Vector3::DotProduct(ScrollAxis(), velocity);
    // A negative bounceSpeed rules out overscroll: with range 300, a drag to 310 stops at 300.
    // With a positive one it reaches 310 and ReleasedStep eases it back.
    if (bounceSpeed < 0.0f)
        next = Mathf::ClampFloat(next, 0.0f, range);
    SetPosition(next);
}

void KineticScrollGlide::PressedStep(int32_t)
{
    // Holds the scroll where it was last placed, which stops a running glide. A tap then ends in
    // kIdle, whose hook is empty here, so the glide does not resume.
    SetPosition(placedPosition);
}

void KineticScrollGlide::DescribeClass(ambrel::ClassBuilder<KineticScrollGlide>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<KineticScrollBase>()
        .VELTO_FIELD(KineticScrollGlide, range)
        .VELTO_FIELD(KineticScrollGlide, friction)
        .VELTO_FIELD(KineticScrollGlide, velocity, kRunTime)
        .VELTO_METHOD(KineticScrollGlide, NormalizedValue);
}
} // namespace tovanix
