/*
 * Turns pointer drags, held presses and axis moves into a value between 0 and 1, and mirrors that
 * value in the anchors of the handle inside its parent rectangle. Input ends in Set, which clamps,
 * compares with the earlier value, redraws through UpdateVisuals and raises the event.
 * UpdateCachedReferences has to run before the handle can be drawn or dragged, because a null
 * containerRect makes those paths return early. The flag pressWithoutDrag links the pointer
 * handlers to the page-repeat coroutine, which goes on only while the flag is set.
 */
#include "Scripts/UI/Controls/Scrollbar.h"

#include "Platform/ambrel/ManagedException.h"
#include "Scripts/UI/Controls/PropertySetter.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/RectTransformUtility.h"
#include "Scripts/VeltoEngine/SerializeField.h"

namespace VeltoEngine::UI
{
namespace
{
bool ScrollbarIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}
} // namespace

void FloatValueEvent::DescribeClass(ambrel::ClassBuilder<FloatValueEvent>& c)
{
    c.Parent<Events::VeltoEvent<float>>().Flags(ambrel::kTypeAttrSerializable).Constructor<&FloatValueEvent::Ctor>();
}

void Scrollbar::Ctor()
{
    size = 0.2f;
    // Created up front so that listeners can subscribe right after construction. Set still tests
    // it for null, since set_onValueChanged stores whatever it is given.
    valueChanged = New<FloatValueEvent>();
    Selectable::Ctor();
}

void Scrollbar::set_handleRectTransform(Ref<RectTransform> value)
{
    if (!PropertySetter::SetClass(handleRect, value))
        return;
    // The parent must be looked up again first: UpdateVisuals writes the anchors only when
    // containerRect is set, and a new handle can sit under another parent.
    UpdateCachedReferences();
    UpdateVisuals();
}

// Changes only which way the value runs and redraws the handle; SetDirection is the variant that
// can also turn the layout.
void Scrollbar::set_direction(SlideDirection value)
{
    if (PropertySetter::SetStruct(slideDirection, value))
        UpdateVisuals();
}

float Scrollbar::get_value()
{
    // Counts of 0 and 1 mean a continuous value, which also keeps the divisor below from being
    // zero.
    if (stepCount > 1)
    {
        const float steps = static_cast<float>(stepCount - 1);
        // Snaps to the nearest of stepCount evenly spaced values. With 5 steps the divisor is 4,
        // so 0.3 becomes 1.2, rounds to 1 and reads as 0.25. A tie goes to the even step: 0.125
        // gives 0.5, which rounds to 0.
        return Mathf::RoundEven(currentValue * steps) / steps;
    }
    return currentValue;
}

void Scrollbar::set_size(float value)
{
    // The clamp comes before the comparison, so setting 1.5 on a bar whose size is already 1
    // counts as no change and redraws nothing.
    if (PropertySetter::SetStruct(size, Mathf::ClampUnit(value)))
        UpdateVisuals();
}

void Scrollbar::set_stepCount(int32_t value)
{
    if (!PropertySetter::SetStruct(stepCount, value))
        return;
    Set(currentValue, true);
    // Needed although Set also redraws, because Set returns early when the snapped value equals
    // the stored one. A stored 0.25 is shown at 0 with 3 steps; going to 5 steps snaps it to 0.25,
    // equal to the stored value, yet the handle has to move.
    UpdateVisuals();
}

// The common end of value changes. The clamped input is stored unsnapped, so a later change of the
// step count can snap it afresh, while listeners receive the snapped value.
void Scrollbar::Set(float input, bool notify)
{
    const float old = currentValue;
    currentValue = Mathf::ClampUnit(input);
    const float stepped = get_value();
    if (old == stepped)
        return;
    // The handle is moved before the event goes out, so a listener that looks at the handle finds
    // it at the new place.
    UpdateVisuals();
    if (notify && valueChanged.GetObject() != nullptr)
        valueChanged->Raise(stepped);
}

// The track is simply the handle's parent. It becomes null without a handle, without a parent, or
// when the parent is no RectTransform, and null switches drawing and dragging off.
void Scrollbar::UpdateCachedReferences()
{
    if (!ScrollbarIsNull(handleRect) && !ScrollbarIsNull(handleRect->get_parent()))
        containerRect = As<RectTransform>(handleRect->get_parent());
    else
        containerRect = nullptr;
}

// Places the handle by anchors alone, as fractions of the track, so it keeps its share when the
// track is resized. Across the bar's axis the anchors stay at 0 and 1 and span the full width.
void Scrollbar::UpdateVisuals()
{
    if (ScrollbarIsNull(containerRect))
        return;
    Vector2 anchorMin(0.0f, 0.0f);
    Vector2 anchorMax(1.0f, 1.0f);
    // The lower edge can only travel over what the handle leaves free. With value 0.25 and size
    // 0.2 the movement is 0.25 * 0.8 = 0.2, so the handle spans 0.2 to 0.4, or 0.6 to 0.8 on a
    // reversed bar.
    const float movement = get_value() * (1.0f - size);
    const int32_t axis = SlideAxis(slideDirection);
    if (SlideReversed(slideDirection))
    {
        anchorMin.SetComponentAt(axis, 1.0f - movement - size);
        anchorMax.SetComponentAt(axis, 1.0f - movement);
    }
    else
    {
        anchorMin.SetComponentAt(axis, movement);
        anchorMax.SetComponentAt(axis, movement + size);
    }
    handleRect->set_anchorMin(anchorMin);
    handleRect->set_anchorMax(anchorMax);
}

bool Scrollbar::MayDrag(Ref<PointerEvent> record)
{
    return IsActiveAndEnabled() && CanInteract() && record->button == PointerButton::Left;
}

void Scrollbar::OnDragStart(Ref<PointerEvent> record)
{
    // Cleared before the tests below, so that the start of a drag ends the page repeat even when
    // the drag itself is refused.
    pressWithoutDrag = false;
    if (!MayDrag(record) || ScrollbarIsNull(containerRect))
        return;
    // Stays zero when the drag starts off the handle, which makes the handle centre itself on the
    // pointer. Otherwise the offset from the handle's centre is kept, so the handle does not jump
    // when it is grabbed.
    dragOffset = Vector2(0.0f, 0.0f);
    Vector2 local(0.0f, 0.0f);
    if (RectTransformUtility::RectangleContainsScreenPoint(handleRect, record->position, record->EnterCamera()) &&
        RectTransformUtility::ScreenPointToLocalPointInRectangle(handleRect, record->position, record->PressCamera(),
                                                                 local))
        dragOffset = local - handleRect->get_rect().GetCenter();
}

void Scrollbar::OnDrag(Ref<PointerEvent> record)
{
    if (MayDrag(record) && !ScrollbarIsNull(containerRect))
        UpdateDrag(record);
}

void Scrollbar::UpdateDrag(Ref<PointerEvent> record)
{
    if (record->button != PointerButton::Left)
        return;
    Vector2 local(0.0f, 0.0f);
    // The pointer is measured in the track's space, not the handle's, because the handle moves
    // during the drag and would shift its own reference.
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(containerRect, record->position,
                                                                  record->PressCamera(), local))
        return;
    const Rect container = containerRect->get_rect();
    // Size minus sizeDelta is the part of the handle that its anchors span, which is the part
    // UpdateVisuals places.
    const Vector2 anchored = handleRect->get_rect().GetSize() - handleRect->get_sizeDelta();
    // Goes from the wanted handle centre to the lower corner of the anchored part, counted from
    // the track's own corner. For a track 200 wide starting at -100, an anchored width of 40 and a
    // pointer at 20 with no offset, this is 20 + 100 - 20 = 100.
    const Vector2 corner = local - dragOffset - container.GetPosition() - anchored * 0.5f;
    const int32_t axis = SlideAxis(slideDirection);
    const float remaining = container.GetSize().GetComponentAt(axis) * (1.0f - size);
    // A handle that fills the track, or a track without extent, has nowhere to go; returning here
    // also avoids a division by zero.
    if (remaining <= 0.0f)
        return;
    const float fraction = corner.GetComponentAt(axis) / remaining;
    // Continuing the numbers above with size 0.2, the free length is 160 and the fraction 100 /
    // 160 = 0.625, or 0.375 when reversed. Set clamps a pointer that is beyond the ends.
    Set(SlideReversed(slideDirection) ? 1.0f - fraction : fraction, true);
}

void Scrollbar::OnPointerDown(Ref<PointerEvent> record)
{
    if (!MayDrag(record))
        return;
    Selectable::OnPointerDown(record);
    // Must be set before the coroutine starts, since the first PageStep reads it and would end the
    // repeat at once.
    pressWithoutDrag = true;
    pageRepeat = New<ScrollbarPageRepeat>(Ref<Scrollbar>(this), record);
    StartCoroutineFromEnumerator(pageRepeat);
}

void Scrollbar::OnPointerUp(Ref<PointerEvent> record)
{
    Selectable::OnPointerUp(record);
    // The running repeat is not stopped directly; its next PageStep sees the flag and returns
    // false.
    pressWithoutDrag = false;
}

// Called by ScrollbarPageRepeat.MoveNext. The result says whether the press lasts, not whether the
// value moved, so a handle that has arrived under the pointer only pauses the paging.
bool Scrollbar::PageStep(Ref<PointerEvent> record)
{
    if (!pressWithoutDrag)
        return false;
    Vector2 local(0.0f, 0.0f);
    if (!RectTransformUtility::RectangleContainsScreenPoint(handleRect, record->position, record->EnterCamera()) &&
        RectTransformUtility::ScreenPointToLocalPointInRectangle(handleRect, record->position, record->PressCamera(),
                                                                 local))
    {
        // Towards the pointer: on a reversed bar the value grows away from
        // the axis, so a pointer on the negative side raises it.
        bool towardsLower = local.GetComponentAt(SlideAxis(slideDirection)) < 0.0f;
        if (SlideReversed(slideDirection))
            towardsLower = !towardsLower;
        // One page is the handle's own size: at value 0.5 and size 0.2 the next value is 0.3 or
        // 0.7. Set clamps at the ends.
        Set(towardsLower ? get_value() - size : get_value() + size, true);
    }
    return true;
}

// The neighbour calls are virtual, so a control that hides its neighbours along the axis gets a
// non-zero sign here. Right on a Rightward bar gives +1 and on a Leftward bar -1; with a neighbour
// on that side the result is 0.
float AxisMoveSign(Selectable& control, AxisDirection direction, int32_t axis, bool reversed)
{
    const float forward = reversed ? -1.0f : 1.0f;
    switch (direction)
    {
    case AxisDirection::Left:
        return axis == 0 && ScrollbarIsNull(control.NeighbourOnLeft()) ? -forward : 0.0f;
    case AxisDirection::Right:
        return axis == 0 && ScrollbarIsNull(control.NeighbourOnRight()) ? forward : 0.0f;
    case AxisDirection::Up:
        return axis == 1 && ScrollbarIsNull(control.NeighbourAbove()) ? forward : 0.0f;
    case AxisDirection::Down:
        return axis == 1 && ScrollbarIsNull(control.NeighbourBelow()) ? -forward : 0.0f;
    default:
        return 0.0f;
    }
}

bool AxisHidesNeighbour(Selectable& control, int32_t axis, int32_t lookupAxis)
{
    return control.navigationSettings.m_Mode == NavigationMode::Automatic && axis == lookupAxis;
}

void Scrollbar::OnMove(Ref<AxisMoveEvent> record)
{
    const float sign =
        IsActiveAndEnabled() && CanInteract()
            ? AxisMoveSign(*this, record->direction, SlideAxis(slideDirection), SlideReversed(slideDirection))
            : 0.0f;
    // Zero also covers a bar that cannot interact, and leaves the move to the base class's
    // navigation. Otherwise the value moves one step: 0.25 with 5 steps, 0.1 on a continuous bar.
    if (sign != 0.0f)
        Set(get_value() + sign * get_stepSize(), true);
    else
        Selectable::OnMove(record);
}

// This and the next three overrides return null along the bar's axis in Automatic mode. Both
// AxisMoveSign and the base OnMove look here, so the same answer frees the move for the value and
// keeps the selection in place.
Ref<Selectable> Scrollbar::NeighbourOnLeft()
{
    return AxisHidesNeighbour(*this, SlideAxis(slideDirection), 0) ? nullptr : Selectable::NeighbourOnLeft();
}

Ref<Selectable> Scrollbar::NeighbourOnRight()
{
    return AxisHidesNeighbour(*this, SlideAxis(slideDirection), 0) ? nullptr : Selectable::NeighbourOnRight();
}

Ref<Selectable> Scrollbar::NeighbourAbove()
{
    return AxisHidesNeighbour(*this, SlideAxis(slideDirection), 1) ? nullptr : Selectable::NeighbourAbove();
}

Ref<Selectable> Scrollbar::NeighbourBelow()
{
    return AxisHidesNeighbour(*this, SlideAxis(slideDirection), 1) ? nullptr : Selectable::NeighbourBelow();
}

void Scrollbar::OnEnable()
{
    Selectable::OnEnable();
    UpdateCachedReferences();
    // Clamps a stored value that is out of range without telling listeners, as enabling is not a
    // user's change. The redraw after it is still needed, because Set returns early when nothing
    // differs.
    Set(currentValue, false);
    UpdateVisuals();
}

void Scrollbar::OnRectTransformDimensionsChange()
{
    if (IsActiveAndEnabled())
        UpdateVisuals();
}

void Scrollbar::SetDirection(SlideDirection direction, bool alsoFlipLayout)
{
    // The old axis and sense have to be read before set_direction overwrites them, since they
    // decide which flips follow.
    const int32_t oldAxis = SlideAxis(slideDirection);
    const bool oldReversed = SlideReversed(slideDirection);
    set_direction(direction);
    if (!alsoFlipLayout)
        return;
    Ref<RectTransform> own = As<RectTransform>(get_transform());
    // The axes are swapped before the mirroring, which already works on the new axis. Rightward to
    // Downward changes both axis and sense and so does both steps; Rightward to Leftward only
    // mirrors.
    if (SlideAxis(slideDirection) != oldAxis)
        RectTransformUtility::FlipLayoutAxes(own, true, true);
    if (SlideReversed(slideDirection) != oldReversed)
        RectTransformUtility::FlipLayoutOnAxis(own, SlideAxis(slideDirection), true, true);
}

// The registered field names differ from the C++ members for the serialized fields, so renaming a
// member must leave the string alone. The fields from containerRect on carry no SerializeField:
// they are run-time state, and OnEnable looks containerRect up again.
void Scrollbar::DescribeClass(ambrel::ClassBuilder<Scrollbar>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<Selectable>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"UI/Scrollbar">)
        .Implements<ICanvasRebuildable>()
        .Implements<IDragStartReceiver>()
        .Implements<IDragReceiver>()
        .Implements<IDragPrepareReceiver>()
        .Field("m_HandleRectTransform", &Scrollbar::handleRect, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_SlideDirection", &Scrollbar::slideDirection, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_CurrentValue", &Scrollbar::currentValue, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Size", &Scrollbar::size, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_StepCount", &Scrollbar::stepCount, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ValueChangedEvent", &Scrollbar::valueChanged, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("containerRect", &Scrollbar::containerRect, ambrel::kFieldPrivate)
        .Field("dragOffset", &Scrollbar::dragOffset, ambrel::kFieldPrivate)
        .Field("pageRepeat", &Scrollbar::pageRepeat, ambrel::kFieldPrivate)
        .Field("pressWithoutDrag", &Scrollbar::pressWithoutDrag, ambrel::kFieldPrivate)
        .Constructor<&Scrollbar::Ctor>()
        .Method<&Scrollbar::get_handleRectTransform>("get_handleRectTransform")
        .Method<&Scrollbar::set_handleRectTransform>("set_handleRectTransform")
        .Method<&Scrollbar::get_direction>("get_direction")
        .Method<&Scrollbar::set_direction>("set_direction")
        .Method<&Scrollbar::get_value>("get_value")
        .Method<&Scrollbar::set_value>("set_value")
        .Method<&Scrollbar::get_size>("get_size")
        .Method<&Scrollbar::set_size>("set_size")
        .Method<&Scrollbar::get_stepCount>("get_stepCount")
        .Method<&Scrollbar::set_stepCount>("set_stepCount")
        .Method<&Scrollbar::get_onValueChanged>("get_onValueChanged")
        .Method<&Scrollbar::set_onValueChanged>("set_onValueChanged")
        .Method<&Scrollbar::get_stepSize>("get_stepSize")
        .Method<&Scrollbar::SetDirection>("SetDirection")
        .Method<static_cast<void (Scrollbar::*)(float, bool)>(&Scrollbar::Set)>("Set", ambrel::kMethodFamily |
                                                                                           ambrel::kMethodVirtual)
        .Method<static_cast<void (Scrollbar::*)(float)>(&Scrollbar::Set)>("Set", ambrel::kMethodFamily)
        .Method<&Scrollbar::Rebuild>("Rebuild", kVirtual)
        .Method<&Scrollbar::GetTransform>("GetTransform", kVirtual)
        .Method<&Scrollbar::OnLayoutRebuildDone>("OnLayoutRebuildDone", kVirtual)
        .Method<&Scrollbar::OnGraphicRebuildDone>("OnGraphicRebuildDone", kVirtual)
        .Method<&Scrollbar::IsDestroyed>("IsDestroyed", kVirtual)
        .Method<&Scrollbar::OnDragPrepare>("OnDragPrepare", kVirtual)
        .Method<&Scrollbar::OnDragStart>("OnDragStart", kVirtual)
        .Method<&Scrollbar::OnDrag>("OnDrag", kVirtual);
}

void ScrollbarPageRepeat::Ctor(Ref<Scrollbar> owner, Ref<PointerEvent> press)
{
    scrollbar = owner;
    record = press;
}

bool ScrollbarPageRepeat::MoveNext()
{
    // The step is taken before the wait, so the first call already pages. A scrollbar that has
    // gone ends the repeat like a finished press.
    if (ScrollbarIsNull(scrollbar) || !scrollbar->PageStep(record))
    {
        current = nullptr;
        return false;
    }
    // One wait object is made on the first pass and handed out again on each later one, which
    // spares an allocation per frame.
    if (endOfFrame.GetObject() == nullptr)
        endOfFrame = New<WaitForEndOfFrame>();
    current = endOfFrame;
    return true;
}

void ScrollbarPageRepeat::Reset()
{
    ambrel::RaiseCorlibException("System", "NotSupportedException", "The page repeat cannot be reset.");
}

void ScrollbarPageRepeat::DescribeClass(ambrel::ClassBuilder<ScrollbarPageRepeat>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<System::Object>()
        .Flags(ambrel::kTypeAttrSealed)
        .Implements<System::Collections::IEnumerator>()
        .Field("scrollbar", &ScrollbarPageRepeat::scrollbar, ambrel::kFieldPrivate)
        .Field("record", &ScrollbarPageRepeat::record, ambrel::kFieldPrivate)
        .Field("endOfFrame", &ScrollbarPageRepeat::endOfFrame, ambrel::kFieldPrivate)
        .Field("current", &ScrollbarPageRepeat::current, ambrel::kFieldPrivate)
        .Constructor<&ScrollbarPageRepeat::Ctor>()
        .Method<&ScrollbarPageRepeat::MoveNext>("MoveNext", kVirtual)
        .Method<&ScrollbarPageRepeat::get_Current>("get_Current", kVirtual)
        .Method<&ScrollbarPageRepeat::Reset>("Reset", kVirtual);
}

void DescribeScrollbarClasses(ambrel::ImageBuilder& image)
{
    image.Add<SlideDirection>("VeltoEngine.UI", "SlideDirection",
                              [](ambrel::ClassBuilder<SlideDirection>& c)
                              {
                                  c.EnumValue("Rightward", SlideDirection::Rightward)
                                      .EnumValue("Leftward", SlideDirection::Leftward)
                                      .EnumValue("Upward", SlideDirection::Upward)
                                      .EnumValue("Downward", SlideDirection::Downward);
                              });
    image.Add<FloatValueEvent>("VeltoEngine.UI", "FloatValueEvent");
    image.Add<Scrollbar>("VeltoEngine.UI", "Scrollbar");
    // The slash in the name marks a type nested in Scrollbar, although the C++ class stands on its
    // own.
    image.Add<ScrollbarPageRepeat>("VeltoEngine.UI", "Scrollbar/PageRepeat");
}
} // namespace VeltoEngine::UI
