/*
 * Implements the event records that input modules fill and UI handlers read, and registers them
 * with the script image. A record keeps a reference to its event system and forwards selection
 * reads and writes there, so it holds no selection of its own. PointerEvent builds on this with
 * press history and two raycast hits, from which it derives its cameras. The text helpers at the
 * top serve the ToString methods and other files of the event system. Each DescribeClass lists the
 * names under which scripts see the C++ members, and DescribeEventRecordClasses adds all the types
 * to the image.
 */
#include "Scripts/UI/EventSystem/UIEventData.h"

#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/RaycasterBase.h"
#include "Scripts/VeltoEngine/Camera.h"

namespace VeltoEngine::UI
{
namespace
{
// Uses engine equality, so a wrapper whose native object was destroyed counts as null as well as
// an empty reference.
bool RecordIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}

std::string VectorText(Vector2 v)
{
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")";
}

std::string VectorText(Vector3 v)
{
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

// Only the raycaster is tested, not the object that was hit, so a hit whose object has since been
// destroyed still yields a camera. A missing or destroyed raycaster gives null.
Ref<Camera> CameraOfHit(const RaycastResult& hit)
{
    if (RecordIsNull(hit.Module))
        return nullptr;
    return hit.Module->get_EventCamera();
}
} // namespace

Ref<System::String> UIText(const std::string& text)
{
    return System::String::New(text.c_str(), text.size());
}

// Tests the plain reference, not engine equality: a wrapper whose native object is destroyed is
// still asked for its own text. An object whose ToString returns null also prints as "null".
std::string UIObjectText(Ref<System::Object> object)
{
    if (object.GetObject() == nullptr)
        return "null";
    Ref<System::String> text = object->ToString();
    return text.GetObject() != nullptr ? text->ToUtf8() : "null";
}

bool RaycastResult::IsValid() const
{
    return !RecordIsNull(Module) && !RecordIsNull(m_GameObject);
}

// Builds one line per field, with no line break after the last, so a caller that appends more text
// adds its own.
std::string RaycastResult::Describe() const
{
    // This test also protects the calls through Module further down. An invalid hit gives an empty
    // string, not a list of zeros.
    if (!IsValid())
        return "";
    std::string text;
    text += "Object: " + UIObjectText(m_GameObject) + "\n";
    text += "Raycaster: " + UIObjectText(Module) + "\n";
    text += "Distance: " + std::to_string(Distance) + "\n";
    // Index is a float, so an index of 3 prints as "3.000000", while the integer Depth of 3 prints
    // as "3".
    text += "Index: " + std::to_string(Index) + "\n";
    text += "Depth: " + std::to_string(Depth) + "\n";
    text += "World normal: " + VectorText(WorldNormal) + "\n";
    text += "World position: " + VectorText(WorldPosition) + "\n";
    text += "Screen position: " + VectorText(ScreenPosition) + "\n";
    // The two priorities are not stored in the hit. They are read from the raycaster now, so they
    // can differ from the values it had when the hit was made.
    text += "Sort order priority: " + std::to_string(Module->get_sortOrderPriority()) + "\n";
    text += "Render order priority: " + std::to_string(Module->get_renderOrderPriority()) + "\n";
    text += "Sorting layer: " + std::to_string(SortingLayer) + "\n";
    text += "Sorting order: " + std::to_string(SortingOrder);
    return text;
}

Ref<System::String> RaycastResult::ToString() const
{
    return UIText(Describe());
}

// IsValid is registered as get_IsValid, the getter form, so the script name differs from the C++
// one. Describe is not registered; scripts get the same text through ToString.
void RaycastResult::DescribeClass(ambrel::ClassBuilder<RaycastResult>& c)
{
    c.Field("m_GameObject", &RaycastResult::m_GameObject, ambrel::kFieldPrivate)
        .Field("Module", &RaycastResult::Module, ambrel::kFieldPublic)
        .Field("Distance", &RaycastResult::Distance, ambrel::kFieldPublic)
        .Field("Index", &RaycastResult::Index, ambrel::kFieldPublic)
        .Field("Depth", &RaycastResult::Depth, ambrel::kFieldPublic)
        .Field("SortingLayer", &RaycastResult::SortingLayer, ambrel::kFieldPublic)
        .Field("SortingOrder", &RaycastResult::SortingOrder, ambrel::kFieldPublic)
        .Field("WorldPosition", &RaycastResult::WorldPosition, ambrel::kFieldPublic)
        .Field("WorldNormal", &RaycastResult::WorldNormal, ambrel::kFieldPublic)
        .Field("ScreenPosition", &RaycastResult::ScreenPosition, ambrel::kFieldPublic)
        .Method<&RaycastResult::get_GameObject>("get_GameObject")
        .Method<&RaycastResult::set_GameObject>("set_GameObject")
        .Method<&RaycastResult::IsValid>("get_IsValid")
        .Method<&RaycastResult::Clear>("Clear")
        .Method<&RaycastResult::ToString>("ToString", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

void ConsumableEventData::DescribeClass(ambrel::ClassBuilder<ConsumableEventData>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    // The abstract flag exists only in the script description; the C++ class has no pure virtual
    // methods. The used field is likewise public in C++ but described with family access, leaving
    // Reset, Use and Used as the public way in for scripts.
    c.Flags(ambrel::kTypeAttrAbstract)
        .Field("m_Used", &ConsumableEventData::used, ambrel::kFieldFamily)
        .Method<&ConsumableEventData::Reset>("Reset", kVirtual)
        .Method<&ConsumableEventData::Use>("Use", kVirtual)
        .Method<&ConsumableEventData::Used>("Used", kVirtual);
}

// Returns the event system's selection at the moment of the call. Two records with the same owner
// therefore agree, and the answer can change while an event is being handled. The owner passed to
// Ctor must not be null, since it is used here without a test.
Ref<GameObject> UIEventData::get_SelectedObject()
{
    return eventSystem->get_SelectedObject();
}

void UIEventData::set_SelectedObject(Ref<GameObject> value)
{
    // Nothing is written to this record, so a later get_SelectedObject reports whatever selection
    // SetSelected left in the event system. The record passes itself along as the event data for
    // that change.
    eventSystem->SetSelected(value, Ref<UIEventData>(this));
}

void UIEventData::DescribeClass(ambrel::ClassBuilder<UIEventData>& c)
{
    c.Parent<ConsumableEventData>()
        .Field("m_EventSystem", &UIEventData::eventSystem, ambrel::kFieldPrivate)
        .Constructor<&UIEventData::Ctor>()
        .Method<&UIEventData::get_EventSystem>("get_EventSystem")
        .Method<&UIEventData::get_SelectedObject>("get_SelectedObject")
        .Method<&UIEventData::set_SelectedObject>("set_SelectedObject");
}

// The vector and the direction are registered as separate properties, and neither setter updates
// the other. Code that fills a move event has to set both, or the direction stays at None.
void AxisMoveEvent::DescribeClass(ambrel::ClassBuilder<AxisMoveEvent>& c)
{
    c.Parent<UIEventData>()
        .Field("m_MoveVector", &AxisMoveEvent::moveVector, ambrel::kFieldPrivate)
        .Field("m_Direction", &AxisMoveEvent::direction, ambrel::kFieldPrivate)
        .Constructor<&AxisMoveEvent::Ctor>()
        .Method<&AxisMoveEvent::get_MoveVector>("get_MoveVector")
        .Method<&AxisMoveEvent::set_MoveVector>("set_MoveVector")
        .Method<&AxisMoveEvent::get_Direction>("get_Direction")
        .Method<&AxisMoveEvent::set_Direction>("set_Direction");
}

// The base Ctor runs first to store the owner. The other lines give the record its starting state
// before an input module uses it.
void PointerEvent::Ctor(Ref<EventSystem> owner)
{
    UIEventData::Ctor(owner);
    // Each record gets a list of its own, so the hover chains of two pointers do not mix. The
    // field has no initializer and would otherwise stay null.
    hoverChain = New<ObjectList>();
    pointerId = -1;
    useDragThreshold = true;
}

void PointerEvent::set_PressedObject(Ref<GameObject> value)
{
    // Keeps the history when the same value is set twice. With A pressed, setting B makes A the
    // last pressed object; setting null then makes it B. A second null returns here, so B is kept
    // instead of being replaced by null. Because this is engine equality, setting null over a
    // destroyed object also returns and leaves both fields as they were.
    if (VeltoEngine::Object::AreEqual(pressedObject, value))
        return;
    // Has to precede the next assignment, which overwrites the value being saved.
    lastPressedObject = pressedObject;
    pressedObject = value;
}

// Follows the current raycast, so the result can change as the pointer moves to objects seen by
// another raycaster. PressCamera reads the press raycast instead, so the two can differ during a
// drag.
Ref<Camera> PointerEvent::EnterCamera()
{
    return CameraOfHit(currentRaycast);
}

Ref<Camera> PointerEvent::PressCamera()
{
    return CameraOfHit(pressRaycast);
}

// Gives a summary, not the full record: the pointer id, button, click count and time, scroll
// delta, hover chain, raw pressed object and dragging flag are left out.
Ref<System::String> PointerEvent::ToString()
{
    std::string text;
    text += "Position: " + VectorText(position) + "\n";
    text += "Delta: " + VectorText(delta) + "\n";
    text += "Click eligible: " + std::string(clickEligible ? "yes" : "no") + "\n";
    text += "Entered object: " + UIObjectText(enteredObject) + "\n";
    text += "Pressed object: " + UIObjectText(pressedObject) + "\n";
    text += "Last pressed object: " + UIObjectText(lastPressedObject) + "\n";
    text += "Drag object: " + UIObjectText(dragObject) + "\n";
    text += "Drag threshold used: " + std::string(useDragThreshold ? "yes" : "no") + "\n";
    // Describe returns an empty string for an invalid hit, so the heading is then followed by a
    // blank line.
    text += "Current raycast:\n" + currentRaycast.Describe() + "\n";
    text += "Press raycast:\n" + pressRaycast.Describe();
    return UIText(text);
}

void PointerEvent::DescribeClass(ambrel::ClassBuilder<PointerEvent>& c)
{
    // The private fields carry an m_ prefix that the C++ members lack, and scripts reach them
    // through the accessor pairs below. EnterCamera and PressCamera are registered with a get_
    // prefix and have no setter, because they are computed from the raycasts. A new field needs
    // its own entry here as well as its C++ declaration.
    c.Parent<UIEventData>()
        .Field("m_EnteredObject", &PointerEvent::enteredObject, ambrel::kFieldPrivate)
        .Field("m_PressedObject", &PointerEvent::pressedObject, ambrel::kFieldPrivate)
        .Field("m_LastPressedObject", &PointerEvent::lastPressedObject, ambrel::kFieldPrivate)
        .Field("m_RawPressedObject", &PointerEvent::rawPressedObject, ambrel::kFieldPrivate)
        .Field("m_DragObject", &PointerEvent::dragObject, ambrel::kFieldPrivate)
        .Field("m_CurrentRaycast", &PointerEvent::currentRaycast, ambrel::kFieldPrivate)
        .Field("m_PressRaycast", &PointerEvent::pressRaycast, ambrel::kFieldPrivate)
        .Field("m_HoverChain", &PointerEvent::hoverChain, ambrel::kFieldPrivate)
        .Field("m_ClickEligible", &PointerEvent::clickEligible, ambrel::kFieldPrivate)
        .Field("m_PointerId", &PointerEvent::pointerId, ambrel::kFieldPrivate)
        .Field("m_Position", &PointerEvent::position, ambrel::kFieldPrivate)
        .Field("m_Delta", &PointerEvent::delta, ambrel::kFieldPrivate)
        .Field("m_PressPosition", &PointerEvent::pressPosition, ambrel::kFieldPrivate)
        .Field("m_ClickTime", &PointerEvent::clickTime, ambrel::kFieldPrivate)
        .Field("m_ClickCount", &PointerEvent::clickCount, ambrel::kFieldPrivate)
        .Field("m_ScrollDelta", &PointerEvent::scrollDelta, ambrel::kFieldPrivate)
        .Field("m_UseDragThreshold", &PointerEvent::useDragThreshold, ambrel::kFieldPrivate)
        .Field("m_Dragging", &PointerEvent::dragging, ambrel::kFieldPrivate)
        .Field("m_Button", &PointerEvent::button, ambrel::kFieldPrivate)
        .Constructor<&PointerEvent::Ctor>()
        .Method<&PointerEvent::get_PressedObject>("get_PressedObject")
        .Method<&PointerEvent::set_PressedObject>("set_PressedObject")
        .Method<&PointerEvent::IsMoving>("IsMoving")
        .Method<&PointerEvent::EnterCamera>("get_EnterCamera")
        .Method<&PointerEvent::PressCamera>("get_PressCamera")
        .Method<&PointerEvent::ToString>("ToString", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&PointerEvent::get_EnteredObject>("get_EnteredObject")
        .Method<&PointerEvent::set_EnteredObject>("set_EnteredObject")
        .Method<&PointerEvent::get_LastPressedObject>("get_LastPressedObject")
        .Method<&PointerEvent::set_LastPressedObject>("set_LastPressedObject")
        .Method<&PointerEvent::get_RawPressedObject>("get_RawPressedObject")
        .Method<&PointerEvent::set_RawPressedObject>("set_RawPressedObject")
        .Method<&PointerEvent::get_DragObject>("get_DragObject")
        .Method<&PointerEvent::set_DragObject>("set_DragObject")
        .Method<&PointerEvent::get_CurrentRaycast>("get_CurrentRaycast")
        .Method<&PointerEvent::set_CurrentRaycast>("set_CurrentRaycast")
        .Method<&PointerEvent::get_PressRaycast>("get_PressRaycast")
        .Method<&PointerEvent::set_PressRaycast>("set_PressRaycast")
        .Method<&PointerEvent::get_HoverChain>("get_HoverChain")
        .Method<&PointerEvent::set_HoverChain>("set_HoverChain")
        .Method<&PointerEvent::get_ClickEligible>("get_ClickEligible")
        .Method<&PointerEvent::set_ClickEligible>("set_ClickEligible")
        .Method<&PointerEvent::get_PointerId>("get_PointerId")
        .Method<&PointerEvent::set_PointerId>("set_PointerId")
        .Method<&PointerEvent::get_Position>("get_Position")
        .Method<&PointerEvent::set_Position>("set_Position")
        .Method<&PointerEvent::get_Delta>("get_Delta")
        .Method<&PointerEvent::set_Delta>("set_Delta")
        .Method<&PointerEvent::get_PressPosition>("get_PressPosition")
        .Method<&PointerEvent::set_PressPosition>("set_PressPosition")
        .Method<&PointerEvent::get_ClickTime>("get_ClickTime")
        .Method<&PointerEvent::set_ClickTime>("set_ClickTime")
        .Method<&PointerEvent::get_ClickCount>("get_ClickCount")
        .Method<&PointerEvent::set_ClickCount>("set_ClickCount")
        .Method<&PointerEvent::get_ScrollDelta>("get_ScrollDelta")
        .Method<&PointerEvent::set_ScrollDelta>("set_ScrollDelta")
        .Method<&PointerEvent::get_UseDragThreshold>("get_UseDragThreshold")
        .Method<&PointerEvent::set_UseDragThreshold>("set_UseDragThreshold")
        .Method<&PointerEvent::get_Dragging>("get_Dragging")
        .Method<&PointerEvent::set_Dragging>("set_Dragging")
        .Method<&PointerEvent::get_Button>("get_Button")
        .Method<&PointerEvent::set_Button>("set_Button");
}

// The enums are described by lambdas because an enum cannot have a DescribeClass member; the
// structs and classes are added without one. Bases are added before the types derived from them,
// and RaycastResult before PointerEvent, which holds two of them by value.
void DescribeEventRecordClasses(ambrel::ImageBuilder& image)
{
    image.Add<AxisDirection>("VeltoEngine.UI", "AxisDirection",
                             [](ambrel::ClassBuilder<AxisDirection>& c)
                             {
                                 // None is the value 4, not 0, so a zeroed direction reads as
                                 // Left. AxisMoveEvent therefore initializes its direction to None
                                 // explicitly.
                                 c.EnumValue("Left", AxisDirection::Left)
                                     .EnumValue("Up", AxisDirection::Up)
                                     .EnumValue("Right", AxisDirection::Right)
                                     .EnumValue("Down", AxisDirection::Down)
                                     .EnumValue("None", AxisDirection::None);
                             });
    image.Add<PointerButton>("VeltoEngine.UI", "PointerButton",
                             [](ambrel::ClassBuilder<PointerButton>& c)
                             {
                                 c.EnumValue("Left", PointerButton::Left)
                                     .EnumValue("Right", PointerButton::Right)
                                     .EnumValue("Middle", PointerButton::Middle);
                             });
    image.Add<RaycastResult>("VeltoEngine.UI", "RaycastResult");
    image.Add<ConsumableEventData>("VeltoEngine.UI", "ConsumableEventData");
    image.Add<UIEventData>("VeltoEngine.UI", "UIEventData");
    image.Add<AxisMoveEvent>("VeltoEngine.UI", "AxisMoveEvent");
    image.Add<PointerEvent>("VeltoEngine.UI", "PointerEvent");
}
} // namespace VeltoEngine::UI
