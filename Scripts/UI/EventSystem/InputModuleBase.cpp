/*
 * Turns mouse and touch input into pointer records and sends the enter, exit, press, click, drag
 * and drop calls that follow from them. A read fills a record, raycasts at its position and keeps
 * the first hit; the press/release, hover and drag steps then work from that record, so the read
 * has to come first. Records stay in a table under their pointer id, which lets a press, its drag
 * and its release share state across frames. The raycast list, the axis and base records and the
 * mouse snapshot are reused, so a later call overwrites what an earlier one returned.
 */
#include "Scripts/UI/EventSystem/InputModuleBase.h"

#include <cmath>

#include "Scripts/UI/EventSystem/EventDispatch.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/AttributeHelperEngine.h"
#include "Scripts/VeltoEngine/Time.h"

namespace VeltoEngine::UI
{
namespace
{
// Asks the engine's own object equality instead of looking at the reference. It is used for game
// objects, transforms and components; plain records such as lists and events are tested with
// GetObject() instead.
bool ModuleIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}

// Exclusive limit, in unscaled seconds, on the gap between two presses on the same object for the
// second to raise clickCount.
constexpr float kDoubleClickSeconds = 0.3f;
} // namespace

// The list comes back with whatever it still holds, so whoever fills it must clear it afterwards,
// as both pointer reads do.
Ref<InputModuleBase::ResultList> InputModuleBase::RaycastCache()
{
    if (raycastCache.GetObject() == nullptr)
        raycastCache = New<ResultList>();
    return raycastCache;
}

// Refills one shared record on each call, so a caller that needs the values later must copy them.
// The first call builds the record around the eventSystem held at that moment, which OnEnable
// sets.
Ref<AxisMoveEvent> InputModuleBase::GetAxisEvent(float x, float y, float deadZone)
{
    if (axisRecord.GetObject() == nullptr)
        axisRecord = New<AxisMoveEvent>(eventSystem);
    axisRecord->Reset();
    axisRecord->moveVector = Vector2(x, y);
    axisRecord->direction = DirectionFromAxes(x, y, deadZone);
    return axisRecord;
}

// Same reuse as the axis record: two callers in a row receive the same object. DropAllPointers
// passes it along when it clears the selection.
Ref<UIEventData> InputModuleBase::GetBaseEvent()
{
    if (baseRecord.GetObject() == nullptr)
        baseRecord = New<UIEventData>(eventSystem);
    baseRecord->Reset();
    return baseRecord;
}

// This base keeps no pointers, so the answer is false for every id; the pointer module overrides
// it with a lookup in its table.
bool InputModuleBase::IsPointerOverObject(int32_t)
{
    return false;
}

bool InputModuleBase::ShouldActivate()
{
    return get_enabled() && get_gameObject()->get_activeInHierarchy();
}

// The default source is looked up once and kept; the search runs again when the kept one compares
// equal to null. The override is tested first on each call and does not replace the default, so
// setting it back to null restores the default.
Ref<InputSource> InputModuleBase::get_Input()
{
    if (inputOverride.GetObject() != nullptr)
        return inputOverride;
    if (!ModuleIsNull(defaultInput))
        return defaultInput;
    // Only a plain source is taken: a derived one is meant for an override.
    const ambrel::Class* plain = ambrel::ClassOf<InputSource>();
    Ref<GameObject> self = get_gameObject();
    // Borrowed from the recycler, so every way out of the search must reach the Recycle call
    // below.
    Ref<System::Collections::Generic::List<Component>> sources = ListRecycler<Component>::Acquire();
    get_transform()->GetComponentsIntoList(TypeOf<InputSource>(), sources);
    for (Ref<Component> component : *sources)
    {
        if (!ModuleIsNull(component) && component->GetClass() == plain)
        {
            defaultInput = Cast<InputSource>(component);
            // A break rather than a return, so that the borrowed list is still given back.
            break;
        }
    }
    ListRecycler<Component>::Recycle(sources);
    if (ModuleIsNull(defaultInput))
        defaultInput = self->AddComponent<InputSource>();
    return defaultInput;
}

// Relies on the order the raycasts were gathered in: the first result that has an object wins and
// those without one are passed over. An empty list gives a default-constructed result, so callers
// must be ready for a target that is null.
RaycastResult InputModuleBase::FindFirstRaycast(Ref<ResultList> results)
{
    for (int32_t i = 0; i < results->Count(); ++i)
    {
        if (!ModuleIsNull((*results)[i].m_GameObject))
            return (*results)[i];
    }
    return RaycastResult{};
}

// Compares squared lengths, which saves a square root. With a dead zone of 0.6 the limit is 0.36:
// (0.5, 0.3) gives 0.34 and returns None, while (0.5, 0.4) gives 0.41 and returns Right because
// 0.5 exceeds 0.4. When both axes are equally strong the vertical one wins, so (0.5, -0.5) returns
// Down.
AxisDirection InputModuleBase::DirectionFromAxes(float x, float y, float deadZone)
{
    if (x * x + y * y < deadZone * deadZone)
        return AxisDirection::None;
    if (std::fabs(x) > std::fabs(y))
        return x > 0.0f ? AxisDirection::Right : AxisDirection::Left;
    return y > 0.0f ? AxisDirection::Up : AxisDirection::Down;
}

// For each ancestor of a, starting with a itself, walks the whole chain of b, so the first match
// is the deepest shared object. If b lies inside a, the answer is a. Null comes back when either
// object is null or the two hierarchies share nothing.
Ref<GameObject> InputModuleBase::FindCommonAncestor(Ref<GameObject> a, Ref<GameObject> b)
{
    if (ModuleIsNull(a) || ModuleIsNull(b))
        return nullptr;
    for (Ref<Transform> t = a->get_transform(); !ModuleIsNull(t); t = t->get_parent())
        for (Ref<Transform> u = b->get_transform(); !ModuleIsNull(u); u = u->get_parent())
            if (VeltoEngine::Object::AreEqual(t, u))
                return t->get_gameObject();
    return nullptr;
}

// Moves the hover with the fewest calls. With a panel holding A and B, going from A to B sends
// exit to A and enter to B, and the panel hears nothing because it is the common ancestor. Going
// from the panel to A sends just the enter to A. hoverChain lists the objects that were entered
// and not yet left, and each step below keeps it that way.
void InputModuleBase::HandleEnterExit(Ref<PointerEvent> pointer, Ref<GameObject> newTarget)
{
    // With no object on one side there is no common ancestor to stop at, so everything in the
    // chain is left. The recorded chain is used rather than the current parents, so an object
    // whose parent changed since it was entered still gets its exit.
    if (ModuleIsNull(newTarget) || ModuleIsNull(pointer->enteredObject))
    {
        Ref<PointerEvent::ObjectList> chain = pointer->hoverChain;
        for (int32_t i = 0; i < chain->Count(); ++i)
            EventDispatch::Execute(Ref<GameObject>((*chain)[i]), pointer, EventDispatch::PointerExitCall());
        chain->Clear();
        if (ModuleIsNull(newTarget))
        {
            pointer->enteredObject = nullptr;
            return;
        }
    }
    // Staying on the same object, the usual case from frame to frame, sends nothing.
    if (VeltoEngine::Object::AreEqual(pointer->enteredObject, newTarget))
        return;
    Ref<GameObject> commonRoot = FindCommonAncestor(pointer->enteredObject, newTarget);
    if (!ModuleIsNull(pointer->enteredObject))
    {
        // Climbs from the old object and stops below the common ancestor, or goes on to the top
        // when there is none.
        for (Ref<Transform> t = pointer->enteredObject->get_transform(); !ModuleIsNull(t); t = t->get_parent())
        {
            if (!ModuleIsNull(commonRoot) && VeltoEngine::Object::AreEqual(commonRoot->get_transform(), t))
                break;
            Ref<GameObject> leaving = t->get_gameObject();
            EventDispatch::Execute(leaving, pointer, EventDispatch::PointerExitCall());
            pointer->hoverChain->Remove(leaving);
        }
    }
    // Set between the two walks: exit receivers still see the old object in the record, enter
    // receivers already see the new one.
    pointer->enteredObject = newTarget;
    if (ModuleIsNull(newTarget))
        return;
    // Enters from the target upwards, so a child is told before its parent. A null commonRoot
    // matches no object here, and the walk runs to the top of the hierarchy.
    for (Ref<Transform> t = newTarget->get_transform(); !ModuleIsNull(t); t = t->get_parent())
    {
        Ref<GameObject> entering = t->get_gameObject();
        if (VeltoEngine::Object::AreEqual(entering, commonRoot))
            break;
        EventDispatch::Execute(entering, pointer, EventDispatch::PointerEnterCall());
        pointer->hoverChain->Add(entering);
    }
}

// The event system is taken from this same game object. The pointer reads use eventSystem without
// a null check, so they depend on this having run.
void InputModuleBase::OnEnable()
{
    UIComponentBase::OnEnable();
    eventSystem = GetComponent<EventSystem>();
    if (!ModuleIsNull(eventSystem))
        eventSystem->RefreshModules();
}

// Tells the event system before the base class does its own disabling. The reference is kept, so
// eventSystem stays usable afterwards.
void InputModuleBase::OnDisable()
{
    if (!ModuleIsNull(eventSystem))
        eventSystem->RefreshModules();
    UIComponentBase::OnDisable();
}

// The required-component attribute names EventSystem, the component OnEnable looks for.
// DirectionFromAxes has two forms, so each is picked by a cast to its function pointer type.
void InputModuleBase::DescribeClass(ambrel::ClassBuilder<InputModuleBase>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodFamily | ambrel::kMethodStatic;
    using AxesDefault = AxisDirection (*)(float, float);
    using AxesDeadZone = AxisDirection (*)(float, float, float);
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<UIComponentBase>()
        .Flags(ambrel::kTypeAttrAbstract)
        .AttributeWith<RequiresComponentsAttribute>(
            []() -> System::Object* {
                return New<RequiresComponentsAttribute>(TypeOf<EventSystem>(), Ref<System::Type>(), Ref<System::Type>())
                    .Get();
            })
        .Field("m_RaycastCache", &InputModuleBase::raycastCache, ambrel::kFieldFamily)
        .Field("m_AxisRecord", &InputModuleBase::axisRecord, ambrel::kFieldPrivate)
        .Field("m_EventSystem", &InputModuleBase::eventSystem, ambrel::kFieldPrivate)
        .Field("m_BaseRecord", &InputModuleBase::baseRecord, ambrel::kFieldPrivate)
        .Field("m_InputOverride", &InputModuleBase::inputOverride, ambrel::kFieldFamily)
        .Field("m_DefaultInput", &InputModuleBase::defaultInput, ambrel::kFieldPrivate)
        .Method<&InputModuleBase::Process>("Process", kVirtual | ambrel::kMethodAbstract)
        .Method<&InputModuleBase::GetAxisEvent>("GetAxisEvent", kVirtual)
        .Method<&InputModuleBase::GetBaseEvent>("GetBaseEvent", kVirtual)
        .Method<&InputModuleBase::IsPointerOverObject>("IsPointerOverObject", kVirtual)
        .Method<&InputModuleBase::ShouldActivate>("ShouldActivate", kVirtual)
        .Method<&InputModuleBase::Deactivate>("Deactivate", kVirtual)
        .Method<&InputModuleBase::Activate>("Activate", kVirtual)
        .Method<&InputModuleBase::Tick>("Tick", kVirtual)
        .Method<&InputModuleBase::IsSupported>("IsSupported", kVirtual)
        .Method<&InputModuleBase::get_Input>("get_Input")
        .Method<&InputModuleBase::get_InputOverride>("get_InputOverride")
        .Method<&InputModuleBase::set_InputOverride>("set_InputOverride")
        .Method<&InputModuleBase::get_OwnerEventSystem>("get_OwnerEventSystem")
        .Method<&InputModuleBase::FindFirstRaycast>("FindFirstRaycast", kStatic)
        .Method<static_cast<AxesDefault>(&InputModuleBase::DirectionFromAxes)>("DirectionFromAxes", kStatic)
        .Method<static_cast<AxesDeadZone>(&InputModuleBase::DirectionFromAxes)>("DirectionFromAxes", kStatic)
        .Method<&InputModuleBase::FindCommonAncestor>("FindCommonAncestor", kStatic)
        .Method<&InputModuleBase::HandleEnterExit>("HandleEnterExit", ambrel::kMethodFamily);
}

void MouseButtonFrame::DescribeClass(ambrel::ClassBuilder<MouseButtonFrame>& c)
{
    c.Field("m_Change", &MouseButtonFrame::change, ambrel::kFieldPublic)
        .Field("m_Pointer", &MouseButtonFrame::pointer, ambrel::kFieldPublic)
        .Method<&MouseButtonFrame::PressedThisFrame>("PressedThisFrame")
        .Method<&MouseButtonFrame::ReleasedThisFrame>("ReleasedThisFrame");
}

void TrackedMouseButton::DescribeClass(ambrel::ClassBuilder<TrackedMouseButton>& c)
{
    c.Field("m_Button", &TrackedMouseButton::button, ambrel::kFieldPublic)
        .Field("m_Frame", &TrackedMouseButton::frame, ambrel::kFieldPublic);
}

// A linear search is enough, as ReadMouse asks for just three buttons. The same frame object comes
// back for a button each time; a new one starts as Unchanged with no pointer.
Ref<MouseButtonFrame> MouseSnapshot::FrameOf(PointerButton button)
{
    for (Ref<TrackedMouseButton> tracked : *buttons)
        if (tracked->button == button)
            return tracked->frame;
    Ref<TrackedMouseButton> tracked = New<TrackedMouseButton>();
    tracked->button = button;
    tracked->frame = New<MouseButtonFrame>();
    buttons->Add(tracked);
    return tracked->frame;
}

// Overwrites the frame in place, so code still holding a frame from an earlier read sees the new
// state.
void MouseSnapshot::SetButtonState(PointerButton button, ButtonFrameChange change, Ref<PointerEvent> pointer)
{
    Ref<MouseButtonFrame> frame = FrameOf(button);
    frame->change = change;
    frame->pointer = pointer;
}

// Ctor is registered as the constructor; it makes the list that FrameOf walks without a null
// check.
void MouseSnapshot::DescribeClass(ambrel::ClassBuilder<MouseSnapshot>& c)
{
    c.Field("m_TrackedButtons", &MouseSnapshot::buttons, ambrel::kFieldPrivate)
        .Constructor<&MouseSnapshot::Ctor>()
        .Method<&MouseSnapshot::FrameOf>("FrameOf")
        .Method<&MouseSnapshot::SetButtonState>("SetButtonState");
}

// Made on demand, so a query that comes before any input finds an empty table rather than null.
Ref<PointerInputModuleBase::PointerTable> PointerInputModuleBase::Pointers()
{
    if (pointers.GetObject() == nullptr)
        pointers = New<PointerTable>();
    return pointers;
}

// False covers two cases: the record already existed, or it is missing and create was off. For id
// 5, a first call with create returns true and a second returns false with the same record.
bool PointerInputModuleBase::FindOrCreatePointer(int32_t id, Ref<PointerEvent>& record, bool create)
{
    Ref<PointerTable> table = Pointers();
    if (table->TryGetValue(id, record) || !create)
        return false;
    record = New<PointerEvent>(eventSystem);
    record->pointerId = id;
    table->Add(id, record);
    return true;
}

// After this, a touch that reuses the id gets a new record and is therefore treated as a press.
void PointerInputModuleBase::RemovePointer(Ref<PointerEvent> record)
{
    Pointers()->Remove(record->pointerId);
}

// A finger without a record counts as pressed whatever its phase, so a touch first noticed midway
// still gets its press. Pressed and released can both be true in one call, for example for a new
// finger already in phase 3.
Ref<PointerEvent> PointerInputModuleBase::PointerForTouch(const Touch& touch, bool& pressed, bool& released)
{
    Ref<PointerEvent> record;
    const bool created = FindOrCreatePointer(touch.m_FingerId, record, true);
    record->Reset();
    pressed = created || touch.m_Phase == 0;
    released = touch.m_Phase == 4 || touch.m_Phase == 3;
    if (created)
        record->position = touch.m_Position;
    // Must be worked out before the position is overwritten: a finger going from (100, 50) to
    // (104, 47) gives (4, -3). A press starts with no movement.
    record->delta = pressed ? Vector2(0.0f, 0.0f) : touch.m_Position - record->position;
    record->position = touch.m_Position;
    record->button = PointerButton::Left;
    Ref<ResultList> cache = RaycastCache();
    eventSystem->GatherRaycasts(record, cache);
    record->currentRaycast = FindFirstRaycast(cache);
    cache->Clear();
    return record;
}

// Carries over where the pointer is and what lies under it. Press, click and drag fields are left
// out because each mouse button tracks its own press in its own record.
void PointerInputModuleBase::CopyPointerState(Ref<PointerEvent> from, Ref<PointerEvent> to)
{
    to->position = from->position;
    to->delta = from->delta;
    to->scrollDelta = from->scrollDelta;
    to->currentRaycast = from->currentRaycast;
    to->enteredObject = from->enteredObject;
}

// The double case is tested first; otherwise a press and release within one frame would be
// reported as a press alone and the release would be lost.
ButtonFrameChange PointerInputModuleBase::ButtonChangeThisFrame(int32_t button)
{
    Ref<InputSource> input = get_Input();
    const bool down = input->GetMouseButtonDown(button);
    const bool up = input->GetMouseButtonUp(button);
    if (down && up)
        return ButtonFrameChange::PressedAndReleased;
    if (down)
        return ButtonFrameChange::Pressed;
    if (up)
        return ButtonFrameChange::Released;
    return ButtonFrameChange::Unchanged;
}

// While this holds, ReadMouse places the pointer at (-1, -1) with no movement, UpdateHover leaves
// every hovered object and UpdateDrag does nothing.
bool PointerInputModuleBase::CursorLocked()
{
    return Cursor::get_lockState() == 1;
}

// Works out position, scroll and raycast once, on the left record, and copies them to the other
// two, so three buttons cost one raycast. The parameter is not used here.
Ref<MouseSnapshot> PointerInputModuleBase::ReadMouse(int32_t)
{
    Ref<InputSource> input = get_Input();
    Ref<PointerEvent> left;
    // A new record takes the current position first, so the first delta is not measured from the
    // record's initial value.
    if (FindOrCreatePointer(MouseLeftId, left, true))
        left->position = input->get_MousePosition();
    left->Reset();
    const Vector2 position = input->get_MousePosition();
    if (CursorLocked())
    {
        left->position = Vector2(-1.0f, -1.0f);
        left->delta = Vector2(0.0f, 0.0f);
    }
    else
    {
        // Uses the position of the previous read, so it has to come before the assignment below.
        left->delta = position - left->position;
        left->position = position;
    }
    left->scrollDelta = input->get_MouseScrollDelta();
    left->button = PointerButton::Left;
    Ref<ResultList> cache = RaycastCache();
    eventSystem->GatherRaycasts(left, cache);
    left->currentRaycast = FindFirstRaycast(cache);
    cache->Clear();

    Ref<PointerEvent> right;
    FindOrCreatePointer(MouseRightId, right, true);
    CopyPointerState(left, right);
    // The button is not part of the copied state, so each record has to be given its own.
    right->button = PointerButton::Right;
    Ref<PointerEvent> middle;
    FindOrCreatePointer(MouseMiddleId, middle, true);
    CopyPointerState(left, middle);
    middle->button = PointerButton::Middle;

    if (mouseSnapshot.GetObject() == nullptr)
        mouseSnapshot = New<MouseSnapshot>();
    // Button numbers 0, 1 and 2 of the input source pair with Left, Right and Middle.
    mouseSnapshot->SetButtonState(PointerButton::Left, ButtonChangeThisFrame(0), left);
    mouseSnapshot->SetButtonState(PointerButton::Right, ButtonChangeThisFrame(1), right);
    mouseSnapshot->SetButtonState(PointerButton::Middle, ButtonChangeThisFrame(2), middle);
    return mouseSnapshot;
}

Ref<PointerEvent> PointerInputModuleBase::LastPointer(int32_t id)
{
    Ref<PointerEvent> record;
    FindOrCreatePointer(id, record, false);
    return record;
}

// Compares squares and lets the exact threshold pass. With a threshold of 10, moving from (100,
// 100) to (106, 108) gives 36 + 64 = 100 and passes; stopping at (106, 107) gives 85 and does not.
bool PointerInputModuleBase::PassesDragThreshold(Vector2 pressPosition, Vector2 position, float threshold,
                                                 bool useThreshold)
{
    if (!useThreshold)
        return true;
    const Vector2 d = pressPosition - position;
    return d.x * d.x + d.y * d.y >= threshold * threshold;
}

// A null target makes HandleEnterExit send exit to the whole hover chain, which is how a locked
// cursor drops its hover.
void PointerInputModuleBase::UpdateHover(Ref<PointerEvent> pointer)
{
    Ref<GameObject> target = CursorLocked() ? Ref<GameObject>() : pointer->currentRaycast.m_GameObject;
    HandleEnterExit(pointer, target);
}

// Runs after the press step, which chose dragObject. In the frame a drag begins, the order is drag
// start, then pointer up for a different pressed object, then the first drag call.
void PointerInputModuleBase::UpdateDrag(Ref<PointerEvent> pointer)
{
    if (!pointer->IsMoving() || CursorLocked() || ModuleIsNull(pointer->dragObject))
        return;
    // Measured from the press position, not from this frame's delta, so slow movement adds up
    // until the drag starts.
    if (!pointer->dragging &&
        PassesDragThreshold(pointer->pressPosition, pointer->position,
                            static_cast<float>(eventSystem->get_DragThresholdPixels()), pointer->useDragThreshold))
    {
        EventDispatch::Execute(pointer->dragObject, pointer, EventDispatch::DragStartCall());
        pointer->dragging = true;
    }
    if (!pointer->dragging)
        return;
    // Once another object is being dragged, the pressed one is released early and its click is
    // given up. When one object takes both press and drag, it keeps its press and can still be
    // clicked on release.
    if (VeltoEngine::Object::AreNotEqual(pointer->pressedObject, pointer->dragObject))
    {
        EventDispatch::Execute(pointer->pressedObject, pointer, EventDispatch::PointerUpCall());
        pointer->clickEligible = false;
        pointer->set_PressedObject(nullptr);
        pointer->rawPressedObject = nullptr;
    }
    EventDispatch::Execute(pointer->dragObject, pointer, EventDispatch::DragCall());
}

// Answers from the object last entered, not from the latest raycast, so it reflects the last hover
// update. An id without a record gives false.
bool PointerInputModuleBase::IsPointerOverObject(int32_t pointerId)
{
    Ref<PointerEvent> record = LastPointer(pointerId);
    return record.GetObject() != nullptr && !ModuleIsNull(record->enteredObject);
}

// Sends the exits and clears the selection; it sends no pointer up or drag end. The table is
// emptied after the loop because it must not change while it is being walked.
void PointerInputModuleBase::DropAllPointers()
{
    Ref<UIEventData> record = GetBaseEvent();
    Ref<PointerTable> table = Pointers();
    for (auto entry : *table)
        HandleEnterExit(Ref<PointerEvent>(entry.value), nullptr);
    table->Clear();
    eventSystem->SetSelected(nullptr, record);
}

// Clears the selection when the press lands on something whose select receiver is not the selected
// object. It selects nothing new itself; that is left to whoever handles the press.
void PointerInputModuleBase::DeselectOnForeignPress(Ref<GameObject> target, Ref<UIEventData> pointer)
{
    Ref<GameObject> receiver = EventDispatch::FindReceiver<ISelectReceiver>(target);
    if (VeltoEngine::Object::AreNotEqual(receiver, eventSystem->get_SelectedObject()))
        eventSystem->SetSelected(nullptr, pointer);
}

// Both flags may be set in one call: the press part then runs in full before the release part.
// With neither set nothing is sent or changed.
void PointerInputModuleBase::ProcessPressRelease(Ref<PointerEvent> pointer, bool pressed, bool released,
                                                 bool touchRules)
{
    Ref<GameObject> target = pointer->currentRaycast.m_GameObject;
    if (pressed)
    {
        pointer->clickEligible = true;
        pointer->delta = Vector2(0.0f, 0.0f);
        pointer->dragging = false;
        pointer->useDragThreshold = true;
        pointer->pressPosition = pointer->position;
        pointer->pressRaycast = pointer->currentRaycast;
        DeselectOnForeignPress(target, pointer);
        // For touches the hover update runs after this method and is skipped on release, so
        // entering here puts the enter call ahead of pointer down and covers a tap that begins and
        // ends in one frame.
        if (touchRules && VeltoEngine::Object::AreNotEqual(pointer->enteredObject, target))
        {
            HandleEnterExit(pointer, target);
            pointer->enteredObject = target;
        }
        Ref<GameObject> newPressed =
            EventDispatch::ExecuteUpHierarchy(target, pointer, EventDispatch::PointerDownCall());
        // When nothing takes the pointer down, the click receiver becomes the pressed object,
        // because the release compares the two to decide on a click.
        if (ModuleIsNull(newPressed))
            newPressed = EventDispatch::FindReceiver<IPointerClickReceiver>(target);
        const float time = Time::get_unscaledTime();
        // The gap runs from the previous press. After a press at 5.0 s with count 1, one at 5.2 s
        // makes it 2 and another at 5.4 s makes it 3, while one at 5.8 s would start again at 1.
        if (VeltoEngine::Object::AreEqual(newPressed, pointer->lastPressedObject))
        {
            pointer->clickCount = time - pointer->clickTime < kDoubleClickSeconds ? pointer->clickCount + 1 : 1;
            pointer->clickTime = time;
        }
        else
            pointer->clickCount = 1;
        pointer->set_PressedObject(newPressed);
        // Keeps the object actually hit, which may differ from the one that took the press.
        pointer->rawPressedObject = target;
        pointer->clickTime = time;
        // The drag receiver is fixed at the press, so later movement over other objects does not
        // change who is dragged. It is told to prepare now, before any threshold is passed.
        pointer->dragObject = EventDispatch::FindReceiver<IDragReceiver>(target);
        if (!ModuleIsNull(pointer->dragObject))
            EventDispatch::Execute(pointer->dragObject, pointer, EventDispatch::DragPrepareCall());
    }
    if (!released)
        return;
    EventDispatch::Execute(pointer->pressedObject, pointer, EventDispatch::PointerUpCall());
    Ref<GameObject> clickReceiver = EventDispatch::FindReceiver<IPointerClickReceiver>(target);
    // A click needs the release to land on the receiver that was pressed, and clickEligible to
    // have survived any drag. The drop is the alternative, so one release never sends both.
    if (VeltoEngine::Object::AreEqual(pointer->pressedObject, clickReceiver) && pointer->clickEligible)
        EventDispatch::Execute(pointer->pressedObject, pointer, EventDispatch::PointerClickCall());
    else if (!ModuleIsNull(pointer->dragObject) && pointer->dragging)
        EventDispatch::ExecuteUpHierarchy(target, pointer, EventDispatch::DropCall());
    pointer->clickEligible = false;
    pointer->set_PressedObject(nullptr);
    pointer->rawPressedObject = nullptr;
    // Comes after the drop, so the drop target has been called before the dragged object learns
    // that the drag is over. dragging and dragObject are cleared afterwards because this test
    // needs them.
    if (!ModuleIsNull(pointer->dragObject) && pointer->dragging)
        EventDispatch::Execute(pointer->dragObject, pointer, EventDispatch::DragEndCall());
    pointer->dragging = false;
    pointer->dragObject = nullptr;
    if (touchRules)
    {
        EventDispatch::ExecuteUpHierarchy(pointer->enteredObject, pointer, EventDispatch::PointerExitCall());
        pointer->enteredObject = nullptr;
        return;
    }
    // Leaving for null first empties the hover chain, so the second call enters the target and all
    // its ancestors afresh. A direct move would have skipped the ancestors they share.
    if (VeltoEngine::Object::AreNotEqual(target, pointer->enteredObject))
    {
        HandleEnterExit(pointer, nullptr);
        HandleEnterExit(pointer, target);
    }
}

// Each touch goes through read, then press and release, then either hover and drag or removal of
// its record.
bool PointerInputModuleBase::ProcessTouchList()
{
    Ref<InputSource> input = get_Input();
    for (int32_t i = 0; i < input->get_TouchCount(); ++i)
    {
        const Touch touch = input->GetTouch(i);
        if (touch.m_Type == 1)
            continue;
        bool pressed = false;
        bool released = false;
        Ref<PointerEvent> pointer = PointerForTouch(touch, pressed, released);
        ProcessPressRelease(pointer, pressed, released, true);
        if (!released)
        {
            UpdateHover(pointer);
            UpdateDrag(pointer);
        }
        else
            RemovePointer(pointer);
    }
    // Skipped touches count too, so a list holding nothing but type 1 still returns true.
    return input->get_TouchCount() > 0;
}

// Before any input the table is empty and the text is just the heading.
Ref<System::String> PointerInputModuleBase::ToString()
{
    std::string text = "Pointer module " + GetClass()->m_Name + "\n\n";
    for (auto entry : *Pointers())
    {
        Ref<PointerEvent> record(entry.value);
        if (record.GetObject() == nullptr)
            continue;
        text += "Pointer " + std::to_string(entry.key) + ":\n" + UIObjectText(record) + "\n";
    }
    return UIText(text);
}

// ReadMouse is registered in both forms, told apart by the casts. The form without a parameter
// forwards to the other with 0, so overriding the one with the id serves both.
void PointerInputModuleBase::DescribeClass(ambrel::ClassBuilder<PointerInputModuleBase>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodFamily | ambrel::kMethodVirtual;
    using ReadAny = Ref<MouseSnapshot> (PointerInputModuleBase::*)(int32_t);
    using ReadLeft = Ref<MouseSnapshot> (PointerInputModuleBase::*)();
    c.Parent<InputModuleBase>()
        .Flags(ambrel::kTypeAttrAbstract)
        .Field("m_Pointers", &PointerInputModuleBase::pointers, ambrel::kFieldFamily)
        .Field("m_MouseSnapshot", &PointerInputModuleBase::mouseSnapshot, ambrel::kFieldPrivate)
        .Method<static_cast<ReadAny>(&PointerInputModuleBase::ReadMouse)>("ReadMouse", kVirtual)
        .Method<static_cast<ReadLeft>(&PointerInputModuleBase::ReadMouse)>("ReadMouse", kVirtual)
        .Method<&PointerInputModuleBase::FindOrCreatePointer>("FindOrCreatePointer", ambrel::kMethodFamily)
        .Method<&PointerInputModuleBase::PointerForTouch>("PointerForTouch", ambrel::kMethodFamily)
        .Method<&PointerInputModuleBase::CopyPointerState>("CopyPointerState",
                                                           ambrel::kMethodFamily | ambrel::kMethodStatic)
        .Method<&PointerInputModuleBase::ButtonChangeThisFrame>("ButtonChangeThisFrame", ambrel::kMethodFamily)
        .Method<&PointerInputModuleBase::DeselectOnForeignPress>("DeselectOnForeignPress", ambrel::kMethodFamily)
        .Method<&PointerInputModuleBase::ToString>("ToString", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&PointerInputModuleBase::UpdateHover>("UpdateHover", kVirtual)
        .Method<&PointerInputModuleBase::UpdateDrag>("UpdateDrag", kVirtual)
        .Method<&PointerInputModuleBase::RemovePointer>("RemovePointer", ambrel::kMethodFamily)
        .Method<&PointerInputModuleBase::LastPointer>("LastPointer", ambrel::kMethodFamily)
        .Method<&PointerInputModuleBase::DropAllPointers>("DropAllPointers", ambrel::kMethodFamily)
        .Method<&PointerInputModuleBase::PassesDragThreshold>("PassesDragThreshold", ambrel::kMethodStatic);
}

void DescribeInputModuleClasses(ambrel::ImageBuilder& image)
{
    image.Add<InputSource>("VeltoEngine.UI", "InputSource");
    image.Add<InputModuleBase>("VeltoEngine.UI", "InputModuleBase");
    // An enum has no DescribeClass of its own, so its values are described by a function passed in
    // here.
    image.Add<ButtonFrameChange>("VeltoEngine.UI", "ButtonFrameChange",
                                 [](ambrel::ClassBuilder<ButtonFrameChange>& c)
                                 {
                                     c.EnumValue("Pressed", ButtonFrameChange::Pressed)
                                         .EnumValue("Released", ButtonFrameChange::Released)
                                         .EnumValue("PressedAndReleased", ButtonFrameChange::PressedAndReleased)
                                         .EnumValue("Unchanged", ButtonFrameChange::Unchanged);
                                 });
    image.Add<MouseButtonFrame>("VeltoEngine.UI", "MouseButtonFrame");
    image.Add<TrackedMouseButton>("VeltoEngine.UI", "TrackedMouseButton");
    image.Add<MouseSnapshot>("VeltoEngine.UI", "MouseSnapshot");
    image.Add<PointerInputModuleBase>("VeltoEngine.UI", "PointerInputModuleBase");
}
} // namespace VeltoEngine::UI
