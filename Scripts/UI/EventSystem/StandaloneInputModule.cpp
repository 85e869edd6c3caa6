/*
 * Turns mouse, touch, axis and button state into UI events. Tick samples the mouse position,
 * ShouldActivate compares the last two samples and polls the buttons, Activate settles the
 * selection, and Process sends the events. Within Process, the selected object is served first,
 * and an event marked used there or by a move holds back the navigation steps after it. Pointer
 * handling follows in either case, with touch ahead of the mouse.
 */
#include "Scripts/UI/EventSystem/StandaloneInputModule.h"

#include "Scripts/UI/EventSystem/EventDispatch.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/SerializeField.h"
#include "Scripts/VeltoEngine/Time.h"

namespace VeltoEngine::UI
{
namespace
{
bool StandaloneIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}

// Only a null reference counts as unset; a string that is already there is kept.
void StandaloneDefaultName(Ref<System::String>& field, const char* name)
{
    if (field.GetObject() == nullptr)
        field = System::String::New(name);
}
} // namespace

// Also called by ShouldActivate and Process, so it must stay repeatable: it fills names that are
// null and leaves configured ones alone. Adding a step here that resets state would run it on
// those calls as well.
void StandaloneInputModule::Ctor()
{
    // Stored data, loaded after construction, replaces these; a module made
    // without data gets the input manager's default axes and buttons.
    StandaloneDefaultName(horizontalAxis, "Horizontal");
    StandaloneDefaultName(verticalAxis, "Vertical");
    StandaloneDefaultName(submitButton, "Submit");
    StandaloneDefaultName(cancelButton, "Cancel");
}

bool StandaloneInputModule::IgnoringInput()
{
    // The null test has to come first because the focus query goes through the event system.
    // Without an event system, input is not ignored.
    if (StandaloneIsNull(eventSystem) || !eventSystem->get_FocusLost())
        return false;
    // Lost focus alone is not enough: input is ignored only when the family is also 1, 2 or 3.
    // With any other value the module keeps working without focus.
    const int32_t family = SystemInfo::get_operatingSystemFamily();
    return family == 1 || family == 2 || family == 3;
}

void StandaloneInputModule::Tick()
{
    if (IgnoringInput())
        return;
    // The old sample must be saved before it is overwritten, since ShouldActivate reads movement
    // as the difference of the two. Going from (100, 50) to (103, 50) gives (3, 0). While input is
    // ignored, both samples stay as they were.
    lastMousePosition = mousePosition;
    mousePosition = get_Input()->get_MousePosition();
}

bool StandaloneInputModule::IsSupported()
{
    Ref<InputSource> input = get_Input();
    return forceModuleActive || input->get_MousePresent() || input->get_TouchSupported();
}

bool StandaloneInputModule::ShouldActivate()
{
    if (!InputModuleBase::ShouldActivate())
        return false;
    // Names still null are filled before they are passed to the button and axis queries below.
    Ctor();
    Ref<InputSource> input = get_Input();
    // Any one signal is enough. The |= operator does not short-circuit, so all the queries run
    // even when the module is forced active.
    bool wanted = forceModuleActive;
    wanted |= input->GetButtonDown(submitButton);
    wanted |= input->GetButtonDown(cancelButton);
    wanted |= !Mathf::NearlyEqual(input->GetAxisRaw(horizontalAxis), 0.0f);
    wanted |= !Mathf::NearlyEqual(input->GetAxisRaw(verticalAxis), 0.0f);
    // The squared length saves a root and has no threshold: a move of (3, 0) gives 9, and a much
    // smaller one still counts.
    const Vector2 moved = mousePosition - lastMousePosition;
    wanted |= moved.x * moved.x + moved.y * moved.y > 0.0f;
    wanted |= input->GetMouseButtonDown(0);
    wanted |= input->get_TouchCount() > 0;
    return wanted;
}

void StandaloneInputModule::Activate()
{
    if (IgnoringInput())
        return;
    // Both samples start equal, so the jump from an old position to the current one is not taken
    // for movement.
    mousePosition = get_Input()->get_MousePosition();
    lastMousePosition = mousePosition;
    // An existing selection wins over the initial one. If both are missing, SetSelected is still
    // called, with null.
    Ref<GameObject> toSelect = eventSystem->get_SelectedObject();
    if (StandaloneIsNull(toSelect))
        toSelect = eventSystem->get_InitialSelection();
    eventSystem->SetSelected(toSelect, GetBaseEvent());
}

void StandaloneInputModule::Deactivate()
{
    DropAllPointers();
}

void StandaloneInputModule::Process()
{
    if (IgnoringInput())
        return;
    Ctor();
    // Sent even when navigation events are turned off; that setting covers only the move, submit
    // and cancel steps. If the selected object uses this event, those steps are skipped for this
    // call.
    bool used = SendSelectedTick();
    if (eventSystem->get_NavigationEventsEnabled())
    {
        if (!used)
            used = SendMove();
        if (!used)
            SendSubmitCancel();
    }
    // ProcessTouches must stay on the left, because it does the touch work as well as reporting on
    // it. When it returns true, the mouse is left alone for this call.
    if (!ProcessTouches() && get_Input()->get_MousePresent())
        ProcessMouse(0);
}

bool StandaloneInputModule::SendSelectedTick()
{
    Ref<GameObject> selected = eventSystem->get_SelectedObject();
    if (StandaloneIsNull(selected))
        return false;
    // The same record goes to the handlers and is read back afterwards, which is how a receiver
    // reports that it used the event.
    Ref<UIEventData> record = GetBaseEvent();
    EventDispatch::Execute(selected, record, EventDispatch::SelectedTickCall());
    return record->Used();
}

Vector2 StandaloneInputModule::ReadMoveAxes()
{
    Ref<InputSource> input = get_Input();
    Vector2 move(input->GetAxisRaw(horizontalAxis), input->GetAxisRaw(verticalAxis));
    // The axis name is looked up as a button too. On the press itself, a raw value still ramping
    // up is widened to a full step: 0.3 becomes 1 and -0.2 becomes -1, while 0 stays 0. Otherwise
    // the raw value passes through.
    if (input->GetButtonDown(horizontalAxis))
        move.x = move.x < 0.0f ? -1.0f : (move.x > 0.0f ? 1.0f : 0.0f);
    if (input->GetButtonDown(verticalAxis))
        move.y = move.y < 0.0f ? -1.0f : (move.y > 0.0f ? 1.0f : 0.0f);
    return move;
}

// Sends a move on a fresh press and repeats it while the axis is held. With repeatDelay 0.5 and
// actionsPerSecond 10, a press at time 0 moves at once, the second move waits until just after
// 0.5, and later ones need a little over 0.1 between them. Returns whether the move was used,
// which decides if Process goes on to submit and cancel.
bool StandaloneInputModule::SendMove()
{
    const float time = Time::get_unscaledTime();
    const Vector2 movement = ReadMoveAxes();
    if (Mathf::NearlyEqual(movement.x, 0.0f) && Mathf::NearlyEqual(movement.y, 0.0f))
    {
        // Letting go ends the run, so the next move counts as a first one. The time and direction
        // of the last move are kept.
        consecutiveMoves = 0;
        return false;
    }
    Ref<InputSource> input = get_Input();
    bool allow = input->GetButtonDown(horizontalAxis) || input->GetButtonDown(verticalAxis);
    // A positive dot product means less than 90 degrees between this move and the last one sent.
    // (1, 0) and (0.8, 0.6) give 0.8 and are similar; (1, 0) and (0, 1) give 0 and are not.
    const bool similar = movement.x * lastMoveVector.x + movement.y * lastMoveVector.y > 0.0f;
    if (!allow)
    {
        // The long delay guards only the step from the first move to the second. A turn waits just
        // the short interval. With actionsPerSecond at zero that interval is infinite, so only a
        // fresh press gets through it.
        if (similar && consecutiveMoves == 1)
            allow = time > previousActionTime + repeatDelay;
        else
            allow = time > previousActionTime + 1.0f / actionsPerSecond;
    }
    if (!allow)
        return false;
    Ref<AxisMoveEvent> record = GetAxisEvent(movement.x, movement.y, 0.6f);
    // With no direction nothing is sent, and the time and vector stay untouched, so the attempt
    // does not delay the next real move.
    if (record->direction == AxisDirection::None)
        consecutiveMoves = 0;
    else
    {
        EventDispatch::Execute(eventSystem->get_SelectedObject(), record, EventDispatch::MoveCall());
        // Reset before the increment, so a turn leaves the count at 1 and the long delay applies
        // again to the new direction. The similar flag was worked out against the old vector,
        // which is replaced only below.
        if (!similar)
            consecutiveMoves = 0;
        ++consecutiveMoves;
        previousActionTime = time;
        lastMoveVector = movement;
    }
    return record->Used();
}

bool StandaloneInputModule::SendSubmitCancel()
{
    if (StandaloneIsNull(eventSystem->get_SelectedObject()))
        return false;
    // Submit and cancel share one record. Both are sent if both buttons go down together, even
    // when the submit was used, and the result is true if either was.
    Ref<UIEventData> record = GetBaseEvent();
    Ref<InputSource> input = get_Input();
    if (input->GetButtonDown(submitButton))
        EventDispatch::Execute(eventSystem->get_SelectedObject(), record, EventDispatch::SubmitCall());
    // The object selected now: a submit may have moved the selection.
    if (input->GetButtonDown(cancelButton))
        EventDispatch::Execute(eventSystem->get_SelectedObject(), record, EventDispatch::CancelCall());
    return record->Used();
}

bool StandaloneInputModule::ProcessTouches()
{
    return ProcessTouchList();
}

// Touch and mouse presses meet in ProcessPressRelease; touch passes true as the last argument and
// ProcessMouseButton passes false.
void StandaloneInputModule::ProcessTouchPressRelease(Ref<PointerEvent> pointer, bool pressed, bool released)
{
    ProcessPressRelease(pointer, pressed, released, true);
}

void StandaloneInputModule::ProcessMouse(int32_t id)
{
    Ref<MouseSnapshot> snapshot = ReadMouse(id);
    Ref<MouseButtonFrame> left = snapshot->FrameOf(PointerButton::Left);
    // Set before any press, hover or drag is handled, so get_FocusedObject can already reflect
    // this snapshot by then. With nothing under the pointer it becomes null.
    focusedObject = left->pointer->currentRaycast.m_GameObject;
    ProcessMouseButton(left);
    UpdateHover(left->pointer);
    UpdateDrag(left->pointer);
    // Right and middle get press and drag handling only. Hover is updated once, from the left
    // pointer, which also supplies the scroll amount and its target.
    Ref<MouseButtonFrame> right = snapshot->FrameOf(PointerButton::Right);
    ProcessMouseButton(right);
    UpdateDrag(right->pointer);
    Ref<MouseButtonFrame> middle = snapshot->FrameOf(PointerButton::Middle);
    ProcessMouseButton(middle);
    UpdateDrag(middle->pointer);
    const Vector2 scroll = left->pointer->scrollDelta;
    // Squaring keeps opposite signs from cancelling: a scroll of (1, -1) gives 2, where a plain
    // sum would give 0 and lose it.
    if (!Mathf::NearlyEqual(scroll.x * scroll.x + scroll.y * scroll.y, 0.0f))
    {
        Ref<GameObject> scrollTarget =
            EventDispatch::FindReceiver<IScrollReceiver>(left->pointer->currentRaycast.m_GameObject);
        EventDispatch::ExecuteUpHierarchy(scrollTarget, left->pointer, EventDispatch::ScrollCall());
    }
}

void StandaloneInputModule::ProcessMouseButton(Ref<MouseButtonFrame> frame)
{
    ProcessPressRelease(frame->pointer, frame->PressedThisFrame(), frame->ReleasedThisFrame(), false);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// ProcessMouse has two overloads, so its bare address would be ambiguous as a template argument;
// the two member pointer aliases pick one for each entry registered under that name.
void StandaloneInputModule::DescribeClass(ambrel::ClassBuilder<StandaloneInputModule>& c)
{
    using Serialization::FormerlySerializedAs;
    using MouseAny = void (StandaloneInputModule::*)(int32_t);
    using MouseLeft = void (StandaloneInputModule::*)();
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<PointerInputModuleBase>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"Event/Standalone Input Module">)
        .Field("m_PreviousActionTime", &StandaloneInputModule::previousActionTime, ambrel::kFieldPrivate)
        .Field("m_LastMoveVector", &StandaloneInputModule::lastMoveVector, ambrel::kFieldPrivate)
        .Field("m_ConsecutiveMoves", &StandaloneInputModule::consecutiveMoves, ambrel::kFieldPrivate)
        .Field("m_LastMousePosition", &StandaloneInputModule::lastMousePosition, ambrel::kFieldPrivate)
        .Field("m_MousePosition", &StandaloneInputModule::mousePosition, ambrel::kFieldPrivate)
        .Field("m_FocusedObject", &StandaloneInputModule::focusedObject, ambrel::kFieldPrivate)
        .Field("m_HorizontalAxis", &StandaloneInputModule::horizontalAxis, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_VerticalAxis", &StandaloneInputModule::verticalAxis, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_SubmitButton", &StandaloneInputModule::submitButton, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_CancelButton", &StandaloneInputModule::cancelButton, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ActionsPerSecond", &StandaloneInputModule::actionsPerSecond, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_RepeatDelay", &StandaloneInputModule::repeatDelay, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ForceModuleActive", &StandaloneInputModule::forceModuleActive, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    // Has to follow the m_ForceModuleActive field directly, since it applies to the field
    // described last. Data saved under the older name then still loads into that field.
    FormerlySerializedAs(c, "m_AllowActivationOnMobileDevice");
    c.Constructor<&StandaloneInputModule::Ctor>()
        .Method<&StandaloneInputModule::get_forceModuleActive>("get_forceModuleActive")
        .Method<&StandaloneInputModule::set_forceModuleActive>("set_forceModuleActive")
        .Method<&StandaloneInputModule::get_allowActivationOnMobileDevice>("get_allowActivationOnMobileDevice")
        .Method<&StandaloneInputModule::set_allowActivationOnMobileDevice>("set_allowActivationOnMobileDevice")
        .Method<&StandaloneInputModule::get_ActionsPerSecond>("get_ActionsPerSecond")
        .Method<&StandaloneInputModule::set_ActionsPerSecond>("set_ActionsPerSecond")
        .Method<&StandaloneInputModule::get_RepeatDelay>("get_RepeatDelay")
        .Method<&StandaloneInputModule::set_RepeatDelay>("set_RepeatDelay")
        .Method<&StandaloneInputModule::get_HorizontalAxis>("get_HorizontalAxis")
        .Method<&StandaloneInputModule::set_HorizontalAxis>("set_HorizontalAxis")
        .Method<&StandaloneInputModule::get_VerticalAxis>("get_VerticalAxis")
        .Method<&StandaloneInputModule::set_VerticalAxis>("set_VerticalAxis")
        .Method<&StandaloneInputModule::get_SubmitButton>("get_SubmitButton")
        .Method<&StandaloneInputModule::set_SubmitButton>("set_SubmitButton")
        .Method<&StandaloneInputModule::get_CancelButton>("get_CancelButton")
        .Method<&StandaloneInputModule::set_CancelButton>("set_CancelButton")
        .Method<&StandaloneInputModule::get_FocusedObject>("get_FocusedObject")
        .Method<&StandaloneInputModule::get_Mode>("get_Mode")
        .Method<&StandaloneInputModule::AutoSelectRequested>("AutoSelectRequested", kVirtual)
        .Method<&StandaloneInputModule::SendSelectedTick>("SendSelectedTick", ambrel::kMethodFamily)
        .Method<&StandaloneInputModule::SendMove>("SendMove", ambrel::kMethodFamily)
        .Method<&StandaloneInputModule::SendSubmitCancel>("SendSubmitCancel", ambrel::kMethodFamily)
        .Method<static_cast<MouseAny>(&StandaloneInputModule::ProcessMouse)>("ProcessMouse", ambrel::kMethodFamily)
        .Method<static_cast<MouseLeft>(&StandaloneInputModule::ProcessMouse)>("ProcessMouse", ambrel::kMethodFamily)
        .Method<&StandaloneInputModule::ProcessTouches>("ProcessTouches", ambrel::kMethodFamily)
        .Method<&StandaloneInputModule::ProcessTouchPressRelease>("ProcessTouchPressRelease", ambrel::kMethodFamily)
        .Method<&StandaloneInputModule::ReadMoveAxes>("ReadMoveAxes", ambrel::kMethodFamily)
        .Method<&StandaloneInputModule::ProcessMouseButton>("ProcessMouseButton", ambrel::kMethodFamily);
}
#pragma GCC diagnostic pop

void DescribeStandaloneModuleClasses(ambrel::ImageBuilder& image)
{
    image.Add<StandaloneInputModule>("VeltoEngine.UI", "StandaloneInputModule");
}
} // namespace VeltoEngine::UI
