/*
 * Scrolls a content rectangle inside a view by moving the content's transform. Drags, the wheel,
 * scrollbars and callers all measure view and content in the view's local space with UpdateBounds,
 * work out a position from the two boxes and move the content. LateUpdate adds springing and
 * coasting, then reports to scrollbars and listeners if anything changed since the last report.
 * During a layout rebuild, Rebuild first caches the scrollbar data that the Arrange methods use to
 * share out space, and afterwards records the new state. The boxes go stale with any move or
 * layout change, so they are measured again before use.
 */
#include "Scripts/UI/Controls/ScrollRect.h"

#include <cmath>
#include <limits>

#include "Platform/ambrel/RuntimeApi.h"
#include "Scripts/UI/Controls/LayoutRebuildRequest.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/RectTransformUtility.h"
#include "Scripts/VeltoEngine/SerializeField.h"
#include "Scripts/VeltoEngine/Time.h"

namespace VeltoEngine::UI
{
namespace
{
// Engine equality also treats a destroyed object as null, so cached transforms are looked up again
// after their object is gone.
bool ScrollIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}

bool ScrollBarIsLive(const Ref<Scrollbar>& bar)
{
    return !ScrollIsNull(bar);
}
} // namespace

// A named class over the generic event, marked serializable because ScrollRect keeps it in a
// serialized field.
void Vector2ValueEvent::DescribeClass(ambrel::ClassBuilder<Vector2ValueEvent>& c)
{
    c.Parent<Events::VeltoEvent<Vector2>>()
        .Flags(ambrel::kTypeAttrSerializable)
        .Constructor<&Vector2ValueEvent::Ctor>();
}

// Half the size goes to each side: centre (10, 0) and size (200, 100) give min (-90, -50) and max
// (110, 50).
ScrollBox ScrollBox::FromCentreSize(Vector2 centre, Vector2 size)
{
    ScrollBox box;
    box.min = centre - size * 0.5f;
    box.max = centre + size * 0.5f;
    return box;
}

// Uses the vector comparison on both corners; LateUpdate asks it whether a box has changed since
// the last report.
bool ScrollBox::RoughlyEquals(const ScrollBox& other) const
{
    return Vector2::Equal(min, other.min) && Vector2::Equal(max, other.max);
}

void ScrollRect::Ctor()
{
    valueChanged = New<Vector2ValueEvent>();
    corners = Array<Vector3>::New(4);
    // Each listener is made once and kept, because adding and removing must name the same object
    // for the removal to find it.
    listenerX = FractionListener::Create<&ScrollRect::SetScrollFractionX>(Ref<ScrollRect>(this));
    listenerY = FractionListener::Create<&ScrollRect::SetScrollFractionY>(Ref<ScrollRect>(this));
}

Ref<RectTransform> ScrollRect::OwnRect()
{
    if (ScrollIsNull(ownRect))
        ownRect = As<RectTransform>(get_transform());
    return ownRect;
}

// Uses the assigned viewport, or this object's own transform if there is none, and keeps the
// answer for as long as that transform is alive.
Ref<RectTransform> ScrollRect::ViewArea()
{
    if (ScrollIsNull(cachedView))
    {
        cachedView = viewportRect;
        if (ScrollIsNull(cachedView))
            cachedView = Cast<RectTransform>(get_transform());
    }
    return cachedView;
}

void ScrollRect::set_viewport(Ref<RectTransform> value)
{
    viewportRect = value;
    SetDirtyCaching();
}

void ScrollRect::SwapListener(Ref<Scrollbar>& stored, Ref<Scrollbar> value, Ref<FractionListener> listener)
{
    // The old bar must lose the listener before the reference is overwritten, or it would go on
    // moving this content. A null value simply detaches the old bar.
    if (ScrollBarIsLive(stored))
        stored->get_onValueChanged()->RemoveRuntimeListener(listener);
    stored = value;
    if (ScrollBarIsLive(stored))
        stored->get_onValueChanged()->AddRuntimeListener(listener);
    SetDirtyCaching();
}

void ScrollRect::set_scrollbarX(Ref<Scrollbar> value)
{
    SwapListener(scrollbarX, value, listenerX);
}

void ScrollRect::set_scrollbarY(Ref<Scrollbar> value)
{
    SwapListener(scrollbarY, value, listenerY);
}

void ScrollRect::set_scrollbarModeX(ScrollbarMode value)
{
    scrollbarModeX = value;
    // The mode decides the expand flags, which are worked out in Rebuild, so this object must be
    // registered for a rebuild and not only for layout.
    SetDirtyCaching();
}

void ScrollRect::set_scrollbarModeY(ScrollbarMode value)
{
    scrollbarModeY = value;
    SetDirtyCaching();
}

void ScrollRect::set_scrollbarGapX(float value)
{
    scrollbarGapX = value;
    // The gap is read directly by the Arrange methods, so a layout pass is enough and nothing
    // cached needs refreshing.
    SetDirty();
}

void ScrollRect::set_scrollbarGapY(float value)
{
    scrollbarGapY = value;
    SetDirty();
}

// --- Bounds ---

ScrollBox ScrollRect::MeasureView()
{
    // The view's rectangle is already in its own local space, the space MeasureContent converts
    // to, so the two boxes can be compared directly.
    const Rect rect = ViewArea()->get_rect();
    ScrollBox box;
    box.min = rect.GetMin();
    box.max = rect.GetMax();
    return box;
}

// Takes the content's world corners into the view's space and returns the upright box around them,
// so scaled or rotated content is covered too.
ScrollBox ScrollRect::MeasureContent()
{
    ScrollBox box;
    if (ScrollIsNull(contentRect))
        return box;
    contentRect->FillWorldCorners(corners);
    Ref<RectTransform> view = ViewArea();
    constexpr float kLargest = std::numeric_limits<float>::max();
    // Starting from the opposite extremes makes the first corner replace both values, so no corner
    // needs special treatment.
    Vector2 low(kLargest, kLargest);
    Vector2 high(-kLargest, -kLargest);
    for (int32_t i = 0; i < 4; ++i)
    {
        const Vector3 local = view->InverseTransformPoint((*corners)[i]);
        low = Vector2(Mathf::MinFloat(low.x, local.x), Mathf::MinFloat(low.y, local.y));
        high = Vector2(Mathf::MaxFloat(high.x, local.x), Mathf::MaxFloat(high.y, local.y));
    }
    box.min = low;
    box.max = high;
    return box;
}

void ScrollRect::UpdateBounds()
{
    viewBounds = MeasureView();
    contentBounds = MeasureContent();
    // Without content there is no pivot to widen around, so the box stays as MeasureContent
    // returned it.
    if (ScrollIsNull(contentRect))
        return;
    Vector2 size = contentBounds.Size();
    Vector2 centre = contentBounds.Centre();
    WidenToView(viewBounds, contentRect->get_pivot(), size, centre);
    contentBounds = ScrollBox::FromCentreSize(centre, size);
}

// Treats content smaller than the view as if it filled the view, growing it away from the pivot.
// With a view 100 wide and content from -30 to 30 with pivot 0, extra is 40, the centre moves from
// 0 to 20 and the box becomes -30 to 70, so the pivot edge stays in place. With pivot 0.5 it grows
// equally on both sides.
void ScrollRect::WidenToView(const ScrollBox& view, Vector2 pivot, Vector2& size, Vector2& centre)
{
    const Vector2 excess = view.Size() - size;
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        const float extra = excess.GetComponentAt(axis);
        if (extra > 0.0f)
        {
            centre.SetComponentAt(axis, centre.GetComponentAt(axis) - extra * (pivot.GetComponentAt(axis) - 0.5f));
            size.SetComponentAt(axis, view.Size().GetComponentAt(axis));
        }
    }
}

// Returns the correction that would bring the content back over the view after a move by delta, or
// zero where no gap shows. With a view from 0 to 100 and content from -150 to 50, the right edge
// is 50 short and the x offset is 50. Because UpdateBounds makes the content at least as large as
// the view, a gap can open on only one side of an axis at a time.
Vector2 ScrollRect::OverflowOffset(Vector2 delta)
{
    Vector2 offset(0.0f, 0.0f);
    if (limitMode == ScrollLimit::Unbounded)
        return offset;
    const Vector2 low = contentBounds.min + delta;
    const Vector2 high = contentBounds.max + delta;
    if (scrollsX)
    {
        if (low.x > viewBounds.min.x)
            offset.x = viewBounds.min.x - low.x;
        else if (high.x < viewBounds.max.x)
            offset.x = viewBounds.max.x - high.x;
    }
    if (scrollsY)
    {
        if (high.y < viewBounds.max.y)
            offset.y = viewBounds.max.y - high.y;
        else if (low.y > viewBounds.min.y)
            offset.y = viewBounds.min.y - low.y;
    }
    return offset;
}

// Turns an overshoot into a smaller one that grows ever more slowly and stays below the view size,
// keeping its sign. An overshoot of 100 in a view of 200 gives (1 - 1 / 1.275) * 200, about 43.
float ScrollRect::ElasticPull(float over, float viewSize)
{
    const float sign = over < 0.0f ? -1.0f : 1.0f;
    return (1.0f - 1.0f / (Mathf::Abs(over) * 0.55f / viewSize + 1.0f)) * viewSize * sign;
}

void ScrollRect::MoveContentTo(Vector2 position)
{
    const Vector2 current = contentRect->get_anchoredPosition();
    // An axis that does not scroll keeps its current value, so callers can pass both components
    // without checking.
    if (!scrollsX)
        position.x = current.x;
    if (!scrollsY)
        position.y = current.y;
    if (Vector2::NotEqual(position, current))
    {
        contentRect->set_anchoredPosition(position);
        // The content box is relative to the view, so it is wrong as soon as the content moves.
        UpdateBounds();
    }
}

// --- Input ---

bool ScrollRect::IsActiveAndEnabled()
{
    // Having no content counts as inactive, which lets the drag and wheel handlers use contentRect
    // without a test of their own.
    return UIComponentBase::IsActiveAndEnabled() && !ScrollIsNull(contentRect);
}

void ScrollRect::OnDragPrepare(Ref<PointerEvent> record)
{
    // Stops coasting content before the drag itself starts, so it does not slide on under the
    // pointer.
    if (record->button == PointerButton::Left)
        velocity = Vector2(0.0f, 0.0f);
}

void ScrollRect::OnDragStart(Ref<PointerEvent> record)
{
    if (record->button != PointerButton::Left || !IsActiveAndEnabled())
        return;
    UpdateBounds();
    // Gives the start point a defined value for the case where the pointer cannot be mapped onto
    // the view.
    pointerStart = Vector2(0.0f, 0.0f);
    RectTransformUtility::ScreenPointToLocalPointInRectangle(ViewArea(), record->position, record->PressCamera(),
                                                             pointerStart);
    // The content and pointer starts belong together: each drag event computes its position from
    // this pair and not from the event before, so errors do not add up.
    contentStart = contentRect->get_anchoredPosition();
    dragging = true;
}

void ScrollRect::OnDrag(Ref<PointerEvent> record)
{
    if (record->button != PointerButton::Left || !IsActiveAndEnabled())
        return;
    Vector2 local(0.0f, 0.0f);
    // A pointer that cannot be mapped onto the view's plane leaves the content where it is.
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(ViewArea(), record->position, record->PressCamera(),
                                                                  local))
        return;
    UpdateBounds();
    Vector2 position = contentStart + (local - pointerStart);
    // The boxes describe the content at its present position, so OverflowOffset needs the
    // difference from there and not the target itself.
    const Vector2 offset = OverflowOffset(position - contentRect->get_anchoredPosition());
    position = position + offset;
    // The offset has already put the content back at the edge; elastic mode now returns part of
    // the overshoot. Dragged 100 past the left edge of a view 200 wide, the offset is -100 and the
    // pull about -43, so the content rests about 43 past the edge. Clamped content stays at the
    // edge.
    if (limitMode == ScrollLimit::Elastic)
    {
        const Vector2 viewSize = viewBounds.Size();
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            const float over = offset.GetComponentAt(axis);
            if (over != 0.0f)
                position.SetComponentAt(axis, position.GetComponentAt(axis) -
                                                  ElasticPull(over, viewSize.GetComponentAt(axis)));
        }
    }
    MoveContentTo(position);
}

void ScrollRect::OnDragEnd(Ref<PointerEvent> record)
{
    // The velocity measured during the drag is kept, and with the flag down LateUpdate takes it
    // over for coasting.
    if (record->button == PointerButton::Left)
        dragging = false;
}

void ScrollRect::OnScroll(Ref<PointerEvent> record)
{
    if (!IsActiveAndEnabled())
        return;
    EnsureLayoutIsCurrent();
    UpdateBounds();
    Vector2 delta = record->scrollDelta;
    // Flipped because a positive wheel value should lower the content and so show what lies above.
    delta.y = -delta.y;
    // With a single scrolling axis the stronger wheel direction drives it: if only y scrolls, a
    // delta of (3, -1) becomes (0, 3). The other component is then dropped.
    if (scrollsY && !scrollsX)
    {
        if (Mathf::Abs(delta.x) > Mathf::Abs(delta.y))
            delta.y = delta.x;
        delta.x = 0.0f;
    }
    if (scrollsX && !scrollsY)
    {
        if (Mathf::Abs(delta.y) > Mathf::Abs(delta.x))
            delta.x = delta.y;
        delta.y = 0.0f;
    }
    const Vector2 anchored = contentRect->get_anchoredPosition();
    Vector2 position = anchored + delta * wheelFactor;
    // Only clamped content is limited here; an elastic one may pass the edge and is sprung back by
    // LateUpdate.
    if (limitMode == ScrollLimit::Clamped)
        position = position + OverflowOffset(position - anchored);
    MoveContentTo(position);
    UpdateBounds();
}

// --- Motion ---

void ScrollRect::LateUpdate()
{
    if (ScrollIsNull(contentRect))
        return;
    // Layout comes first, since switching bars on or off and measuring both depend on sizes that a
    // pending layout could still change.
    EnsureLayoutIsCurrent();
    UpdateScrollbarVisibility();
    UpdateBounds();
    // Unscaled time keeps scrolling alive while the game's time scale is zero.
    const float dt = Time::get_unscaledDeltaTime();
    Vector2 offset = OverflowOffset(Vector2(0.0f, 0.0f));
    const Vector2 zero(0.0f, 0.0f);
    // During a drag the pointer owns the position, so neither spring nor coasting may move the
    // content.
    if (!dragging && (Vector2::NotEqual(offset, zero) || Vector2::NotEqual(velocity, zero)))
    {
        const Vector2 anchored = contentRect->get_anchoredPosition();
        Vector2 position = anchored;
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            const float over = offset.GetComponentAt(axis);
            float speed = velocity.GetComponentAt(axis);
            // The spring aims at from + over, exactly the edge, and starts from the current speed,
            // so content that coasts past an edge slows down and returns without a jerk.
            if (limitMode == ScrollLimit::Elastic && over != 0.0f)
            {
                const float from = anchored.GetComponentAt(axis);
                position.SetComponentAt(axis,
                                        Mathf::DampTowards(from, from + over, speed, springTime, Mathf::Infinity, dt));
                if (Mathf::Abs(speed) < 1.0f)
                    speed = 0.0f;
            }
            else if (coasting)
            {
                // The rate is the share of speed left after one second, so raising it to dt makes
                // the result independent of the frame rate. At a rate of 0.25, a speed of 1000
                // falls to 500 after half a second, whether in one frame or in two.
                speed *= Mathf::Pow(slowdownRate, dt);
                // Decay by a factor never reaches zero, so a speed below one unit per second is
                // cut off to let the motion end.
                if (Mathf::Abs(speed) < 1.0f)
                    speed = 0.0f;
                position.SetComponentAt(axis, position.GetComponentAt(axis) + speed * dt);
            }
            else
            {
                // Without coasting, and with no edge to spring back to, leftover speed is dropped
                // at once.
                speed = 0.0f;
            }
            velocity.SetComponentAt(axis, speed);
        }
        if (Vector2::NotEqual(velocity, zero))
        {
            if (limitMode == ScrollLimit::Clamped)
            {
                // Measured again for the new position, since the first offset described the
                // content before this step. Clamped content gets the whole overshoot back within
                // the frame.
                offset = OverflowOffset(position - anchored);
                position = position + offset;
            }
            MoveContentTo(position);
        }
    }
    // A frame without time (a paused real clock) measures no velocity: the
    // division would give infinities and a NaN position.
    if (dragging && coasting && dt > 0.0f)
    {
        const Vector2 measured = (contentRect->get_anchoredPosition() - prevPosition) * (1.0f / dt);
        // Blending evens out jumps between frames, so the speed at release does not hang on a
        // single sample. At 60 frames a second the velocity moves a sixth of the way to the
        // measured one; from a tenth of a second upwards it takes it over entirely.
        const float blend = Mathf::ClampUnit(dt * 10.0f);
        velocity = velocity + (measured - velocity) * blend;
    }
    if (!viewBounds.RoughlyEquals(prevViewBounds) || !contentBounds.RoughlyEquals(prevContentBounds) ||
        Vector2::NotEqual(contentRect->get_anchoredPosition(), prevPosition))
    {
        // Bars are updated first, then listeners are told, and the state is recorded last. A move
        // that either makes through this class is thus part of the recorded state and is not
        // reported again in the next frame.
        UpdateScrollbars(offset);
        RaiseValueChanged();
        UpdatePrevData();
    }
}

void ScrollRect::RaiseValueChanged()
{
    if (valueChanged.GetObject() == nullptr)
        return;
    const Vector2 fraction = get_scrollFraction();
    // The box and the argument array are made on the first raise and then reused, so scrolling
    // does not allocate every frame. The array holds the box itself, so writing the new value into
    // the box is enough. A listener that keeps the boxed object will see its value change later.
    if (boxedFraction.GetObject() == nullptr)
    {
        boxedFraction = Ref<System::Object>::FromObject(ambrel::BoxValue(ambrel::ClassOf<Vector2>(), &fraction));
        raiseArguments = Array<System::Object>::New(1);
        (*raiseArguments)[0] = boxedFraction;
    }
    *static_cast<Vector2*>(RuntimeApiObjectUnbox(boxedFraction.Get())) = fraction;
    valueChanged->RaiseWithArguments(raiseArguments);
}

void ScrollRect::UpdatePrevData()
{
    // Rebuild can get here without content, so the position falls back to zero.
    prevPosition = ScrollIsNull(contentRect) ? Vector2(0.0f, 0.0f) : contentRect->get_anchoredPosition();
    prevViewBounds = viewBounds;
    prevContentBounds = contentBounds;
}

// --- Normalised positions and scrollbars ---

float ScrollRect::ScrollFractionOn(int32_t axis)
{
    UpdateBounds();
    const float contentSize = contentBounds.Size().GetComponentAt(axis);
    const float viewSize = viewBounds.Size().GetComponentAt(axis);
    const float viewMin = viewBounds.min.GetComponentAt(axis);
    const float contentMin = contentBounds.min.GetComponentAt(axis);
    // Nothing is hidden, so there is no range to divide by; the answer is one end or the other,
    // depending on whether the content starts before the view.
    if (contentSize <= viewSize)
        return viewMin > contentMin ? 1.0f : 0.0f;
    // With a view from 0 to 100 and content from -50 to 250, 50 of 200 hidden units lie before the
    // view, which gives 0.25. The value is not clamped, so overshoot gives results below 0 or
    // above 1.
    return (viewMin - contentMin) / (contentSize - viewSize);
}

void ScrollRect::set_scrollFraction(Vector2 value)
{
    SetScrollFraction(value.x, 0);
    SetScrollFraction(value.y, 1);
}

// The inverse of ScrollFractionOn: finds where the content's lower edge must lie for the wanted
// fraction and shifts the content by the difference.
void ScrollRect::SetScrollFraction(float value, int32_t axis)
{
    EnsureLayoutIsCurrent();
    UpdateBounds();
    if (ScrollIsNull(contentRect))
        return;
    const float hidden = contentBounds.Size().GetComponentAt(axis) - viewBounds.Size().GetComponentAt(axis);
    // For a view starting at 0, 200 hidden units and a value of 0.25, the lower edge belongs at
    // -50.
    const float wantedMin = viewBounds.min.GetComponentAt(axis) - value * hidden;
    Vector3 local = contentRect->get_localPosition();
    const float current = axis == 0 ? local.x : local.y;
    // The distance is measured in the view's space but added to the local position, which fits
    // when the content is a direct child of the view.
    const float next = current + wantedMin - contentBounds.min.GetComponentAt(axis);
    // UpdateScrollbars sets the bars' values and the bars call back here, so the threshold keeps
    // rounding differences from moving the content again and from wiping out its velocity.
    if (Mathf::Abs(current - next) > 0.01f)
    {
        if (axis == 0)
            local.x = next;
        else
            local.y = next;
        contentRect->set_localPosition(local);
        // Ends coasting on this axis, which would otherwise carry the content away from the
        // position just set.
        velocity.SetComponentAt(axis, 0.0f);
        UpdateBounds();
    }
}

void ScrollRect::UpdateScrollbars(Vector2 offset)
{
    const Vector2 contentSize = contentBounds.Size();
    const Vector2 viewSize = viewBounds.Size();
    if (ScrollBarIsLive(scrollbarX))
    {
        // The handle shows the visible share of the content and shrinks while the content is past
        // an edge: a view of 100 over content of 400 gives 0.25, and with an offset of 20 only
        // 0.2. Empty content gives a full handle and avoids dividing by zero.
        scrollbarX->set_size(
            contentSize.x > 0.0f ? Mathf::ClampUnit((viewSize.x - Mathf::Abs(offset.x)) / contentSize.x) : 1.0f);
        scrollbarX->set_value(get_scrollFractionX());
    }
    if (ScrollBarIsLive(scrollbarY))
    {
        scrollbarY->set_size(
            contentSize.y > 0.0f ? Mathf::ClampUnit((viewSize.y - Mathf::Abs(offset.y)) / contentSize.y) : 1.0f);
        scrollbarY->set_value(get_scrollFractionY());
    }
}

bool ScrollRect::ScrollingNeeded(int32_t axis)
{
    // Outside play mode every axis counts as needing its bar, so bars are not hidden while a scene
    // is being edited.
    if (!Application::get_isPlaying())
        return true;
    // The slack keeps a bar from flickering when content and view are equal apart from rounding.
    return contentBounds.Size().GetComponentAt(axis) > viewBounds.Size().GetComponentAt(axis) + 0.01f;
}

void ScrollRect::UpdateScrollbarVisibility()
{
    struct Bar
    {
        Ref<Scrollbar> bar;
        ScrollbarMode mode;
        bool scrolls;
        int32_t axis;
    };
    const Bar bars[2] = {{scrollbarY, scrollbarModeY, scrollsY, 1}, {scrollbarX, scrollbarModeX, scrollsX, 0}};
    for (const Bar& entry : bars)
    {
        if (!ScrollBarIsLive(entry.bar))
            continue;
        // An always-shown bar still follows its axis and disappears when that axis does not
        // scroll; the other two modes look only at whether the content is larger than the view.
        const bool shown = entry.mode == ScrollbarMode::AlwaysShown ? entry.scrolls : ScrollingNeeded(entry.axis);
        Ref<GameObject> object = entry.bar->get_gameObject();
        if (object->get_activeSelf() != shown)
            object->SetActive(shown);
    }
}

void ScrollRect::EnsureLayoutIsCurrent()
{
    // Forces a canvas update if no layout has finished since enabling, because sizes read before
    // that are not settled. The second test keeps a call made during a layout rebuild from
    // starting another one inside it.
    if (!hasRebuiltLayout && !CanvasRebuildQueue::IsRebuildingLayout())
        Canvas::ForceWillRenderCanvases();
}

// --- Rebuild and layout ---

void ScrollRect::Rebuild(RebuildPhase phase)
{
    // Runs before the Arrange methods, which rely on the transforms, flags and sizes gathered
    // here.
    if (phase == RebuildPhase::BeforeLayout)
    {
        scrollbarRectX = ScrollBarIsLive(scrollbarX) ? As<RectTransform>(scrollbarX->get_transform()) : nullptr;
        scrollbarRectY = ScrollBarIsLive(scrollbarY) ? As<RectTransform>(scrollbarY->get_transform()) : nullptr;
        Ref<Transform> own = get_transform();
        // The Arrange methods set anchors relative to the parent, so the view and bars can share
        // space only if all of them sit directly under this object. A missing bar counts as
        // fitting, so a single bar is enough.
        const bool viewIsChild = ViewArea()->get_parent().GetObject() == own.GetObject();
        const bool barXIsChild =
            ScrollIsNull(scrollbarRectX) || scrollbarRectX->get_parent().GetObject() == own.GetObject();
        const bool barYIsChild =
            ScrollIsNull(scrollbarRectY) || scrollbarRectY->get_parent().GetObject() == own.GetObject();
        const bool allChildren = viewIsChild && barXIsChild && barYIsChild;
        expandViewX =
            allChildren && !ScrollIsNull(scrollbarRectX) && scrollbarModeX == ScrollbarMode::HideWhenFitsAndGrowView;
        expandViewY =
            allChildren && !ScrollIsNull(scrollbarRectY) && scrollbarModeY == ScrollbarMode::HideWhenFitsAndGrowView;
        // Thickness is taken across each bar's direction: height for the horizontal one and width
        // for the vertical one.
        scrollbarHeightX = ScrollIsNull(scrollbarRectX) ? 0.0f : scrollbarRectX->get_rect().GetHeight();
        scrollbarWidthY = ScrollIsNull(scrollbarRectY) ? 0.0f : scrollbarRectY->get_rect().GetWidth();
    }
    else if (phase == RebuildPhase::AfterLayout)
    {
        UpdateBounds();
        // Layout has just placed everything, so the bars are set without an overshoot. Recording
        // the state afterwards keeps LateUpdate from reporting the layout change as a scroll.
        UpdateScrollbars(Vector2(0.0f, 0.0f));
        UpdatePrevData();
        hasRebuiltLayout = true;
    }
}

void ScrollRect::ArrangeHorizontal()
{
    if (!expandViewX && !expandViewY)
        return;
    Ref<RectTransform> view = ViewArea();
    // Starts from a view that fills the parent completely, so that each bar then takes space only
    // if the content really needs it.
    view->set_anchorMin(Vector2(0.0f, 0.0f));
    view->set_anchorMax(Vector2(1.0f, 1.0f));
    view->set_sizeDelta(Vector2(0.0f, 0.0f));
    view->set_anchoredPosition(Vector2(0.0f, 0.0f));
    // The content may be sized from the view, so it has to be laid out at the full size before the
    // overflow tests mean anything.
    LayoutRebuildRequest::RebuildNow(contentRect);
    // Skips the widening of UpdateBounds, which would not change the tests below: widened content
    // is as large as the view, never larger.
    viewBounds = MeasureView();
    contentBounds = MeasureContent();
    if (expandViewY && ScrollingNeeded(1))
    {
        // With stretched anchors a negative size delta shrinks the view: a bar 20 wide with a gap
        // of -3 takes 17 off the width.
        view->set_sizeDelta(Vector2(-(scrollbarWidthY + scrollbarGapY), view->get_sizeDelta().y));
        // A narrower view can make content such as wrapped text taller, so it is laid out and
        // measured again before the horizontal test.
        LayoutRebuildRequest::RebuildNow(contentRect);
        viewBounds = MeasureView();
        contentBounds = MeasureContent();
    }
    if (expandViewX && ScrollingNeeded(0))
    {
        // Keeps the width already given up to the vertical bar and changes only the height.
        view->set_sizeDelta(Vector2(view->get_sizeDelta().x, -(scrollbarHeightX + scrollbarGapX)));
        viewBounds = MeasureView();
        contentBounds = MeasureContent();
    }
    // The horizontal bar appeared after the vertical test.
    if (expandViewY && ScrollingNeeded(1) && view->get_sizeDelta().x == 0.0f && view->get_sizeDelta().y < 0.0f)
        view->set_sizeDelta(Vector2(-(scrollbarWidthY + scrollbarGapY), view->get_sizeDelta().y));
}

void ScrollRect::ArrangeVertical()
{
    if (expandViewY && !ScrollIsNull(scrollbarRectX))
    {
        // The horizontal bar spans the full width, less the space of the vertical bar when that
        // one is needed, so the two do not overlap in the corner.
        const float width = ScrollingNeeded(1) ? -(scrollbarWidthY + scrollbarGapY) : 0.0f;
        scrollbarRectX->set_anchorMin(Vector2(0.0f, scrollbarRectX->get_anchorMin().y));
        scrollbarRectX->set_anchorMax(Vector2(1.0f, scrollbarRectX->get_anchorMax().y));
        scrollbarRectX->set_anchoredPosition(Vector2(0.0f, scrollbarRectX->get_anchoredPosition().y));
        scrollbarRectX->set_sizeDelta(Vector2(width, scrollbarRectX->get_sizeDelta().y));
    }
    if (expandViewX && !ScrollIsNull(scrollbarRectY))
    {
        // The same in the other direction: the vertical bar is shortened by the horizontal bar's
        // height and gap.
        const float height = ScrollingNeeded(0) ? -(scrollbarHeightX + scrollbarGapX) : 0.0f;
        scrollbarRectY->set_anchorMin(Vector2(scrollbarRectY->get_anchorMin().x, 0.0f));
        scrollbarRectY->set_anchorMax(Vector2(scrollbarRectY->get_anchorMax().x, 1.0f));
        scrollbarRectY->set_anchoredPosition(Vector2(scrollbarRectY->get_anchoredPosition().x, 0.0f));
        scrollbarRectY->set_sizeDelta(Vector2(scrollbarRectY->get_sizeDelta().x, height));
    }
    // ArrangeHorizontal can change the view in its last step without measuring, so the boxes are
    // brought up to date here.
    viewBounds = MeasureView();
    contentBounds = MeasureContent();
}

// Asks for layout only; changes that affect what Rebuild caches go through SetDirtyCaching.
void ScrollRect::SetDirty()
{
    if (IsActiveAndEnabled())
        LayoutRebuildRequest::RequestLayoutRebuild(OwnRect());
}

void ScrollRect::SetDirtyCaching()
{
    if (!IsActiveAndEnabled())
        return;
    // Registration brings this object's own Rebuild into the next pass, which refreshes the expand
    // flags and bar sizes before layout uses them.
    CanvasRebuildQueue::RegisterForLayoutRebuild(Ref<ICanvasRebuildable>(this));
    LayoutRebuildRequest::RequestLayoutRebuild(OwnRect());
}

void ScrollRect::OnEnable()
{
    if (ScrollBarIsLive(scrollbarX))
        scrollbarX->get_onValueChanged()->AddRuntimeListener(listenerX);
    if (ScrollBarIsLive(scrollbarY))
        scrollbarY->get_onValueChanged()->AddRuntimeListener(listenerY);
    // The bar data has to be gathered before the first layout after enabling.
    CanvasRebuildQueue::RegisterForLayoutRebuild(Ref<ICanvasRebuildable>(this));
}

void ScrollRect::OnDisable()
{
    CanvasRebuildQueue::Unregister(Ref<ICanvasRebuildable>(this));
    // A bar can outlive this component or stay active without it, so it must no longer move the
    // content.
    if (ScrollBarIsLive(scrollbarX))
        scrollbarX->get_onValueChanged()->RemoveRuntimeListener(listenerX);
    if (ScrollBarIsLive(scrollbarY))
        scrollbarY->get_onValueChanged()->RemoveRuntimeListener(listenerY);
    // After the next enabling, EnsureLayoutIsCurrent has to force a layout again, since sizes may
    // have changed in the meantime.
    hasRebuiltLayout = false;
    velocity = Vector2(0.0f, 0.0f);
    // Requested directly, because SetDirty does nothing once the component no longer counts as
    // active.
    LayoutRebuildRequest::RequestLayoutRebuild(OwnRect());
}

void ScrollRect::DescribeClass(ambrel::ClassBuilder<ScrollRect>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    // The first group of fields carries SerializeField and holds the settings; the second, from
    // cachedView on, holds caches and helper objects that are made at run time.
    c.Parent<UIComponentBase>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"UI/Scroll Rect">)
        .Implements<IDragPrepareReceiver>()
        .Implements<IDragStartReceiver>()
        .Implements<IDragReceiver>()
        .Implements<IDragEndReceiver>()
        .Implements<IScrollReceiver>()
        .Implements<ICanvasRebuildable>()
        .Implements<ILayoutSizeSource>()
        .Implements<ILayoutArranger>()
        .Field("m_ContentRect", &ScrollRect::contentRect, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ScrollsX", &ScrollRect::scrollsX, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ScrollsY", &ScrollRect::scrollsY, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_LimitMode", &ScrollRect::limitMode, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_SpringTime", &ScrollRect::springTime, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Coasting", &ScrollRect::coasting, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_SlowdownRate", &ScrollRect::slowdownRate, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_WheelFactor", &ScrollRect::wheelFactor, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ViewportRect", &ScrollRect::viewportRect, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ScrollbarX", &ScrollRect::scrollbarX, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ScrollbarY", &ScrollRect::scrollbarY, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ScrollbarModeX", &ScrollRect::scrollbarModeX, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ScrollbarModeY", &ScrollRect::scrollbarModeY, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ScrollbarGapX", &ScrollRect::scrollbarGapX, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ScrollbarGapY", &ScrollRect::scrollbarGapY, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ValueChangedEvent", &ScrollRect::valueChanged, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("cachedView", &ScrollRect::cachedView, ambrel::kFieldPrivate)
        .Field("ownRect", &ScrollRect::ownRect, ambrel::kFieldPrivate)
        .Field("scrollbarRectX", &ScrollRect::scrollbarRectX, ambrel::kFieldPrivate)
        .Field("scrollbarRectY", &ScrollRect::scrollbarRectY, ambrel::kFieldPrivate)
        .Field("corners", &ScrollRect::corners, ambrel::kFieldPrivate)
        .Field("listenerX", &ScrollRect::listenerX, ambrel::kFieldPrivate)
        .Field("listenerY", &ScrollRect::listenerY, ambrel::kFieldPrivate)
        .Field("boxedFraction", &ScrollRect::boxedFraction, ambrel::kFieldPrivate)
        .Field("raiseArguments", &ScrollRect::raiseArguments, ambrel::kFieldPrivate)
        .Constructor<&ScrollRect::Ctor>()
        .Method<&ScrollRect::get_content>("get_content")
        .Method<&ScrollRect::set_content>("set_content")
        .Method<&ScrollRect::get_viewport>("get_viewport")
        .Method<&ScrollRect::set_viewport>("set_viewport")
        .Method<&ScrollRect::get_scrollbarX>("get_scrollbarX")
        .Method<&ScrollRect::set_scrollbarX>("set_scrollbarX")
        .Method<&ScrollRect::get_scrollbarY>("get_scrollbarY")
        .Method<&ScrollRect::set_scrollbarY>("set_scrollbarY")
        .Method<&ScrollRect::get_horizontal>("get_horizontal")
        .Method<&ScrollRect::set_horizontal>("set_horizontal")
        .Method<&ScrollRect::get_vertical>("get_vertical")
        .Method<&ScrollRect::set_vertical>("set_vertical")
        .Method<&ScrollRect::get_limitMode>("get_limitMode")
        .Method<&ScrollRect::set_limitMode>("set_limitMode")
        .Method<&ScrollRect::get_springTime>("get_springTime")
        .Method<&ScrollRect::set_springTime>("set_springTime")
        .Method<&ScrollRect::get_coasting>("get_coasting")
        .Method<&ScrollRect::set_coasting>("set_coasting")
        .Method<&ScrollRect::get_slowdownRate>("get_slowdownRate")
        .Method<&ScrollRect::set_slowdownRate>("set_slowdownRate")
        .Method<&ScrollRect::get_wheelFactor>("get_wheelFactor")
        .Method<&ScrollRect::set_wheelFactor>("set_wheelFactor")
        .Method<&ScrollRect::get_onValueChanged>("get_onValueChanged")
        .Method<&ScrollRect::set_onValueChanged>("set_onValueChanged")
        .Method<&ScrollRect::get_scrollbarModeX>("get_scrollbarModeX")
        .Method<&ScrollRect::set_scrollbarModeX>("set_scrollbarModeX")
        .Method<&ScrollRect::get_scrollbarModeY>("get_scrollbarModeY")
        .Method<&ScrollRect::set_scrollbarModeY>("set_scrollbarModeY")
        .Method<&ScrollRect::get_scrollbarGapX>("get_scrollbarGapX")
        .Method<&ScrollRect::set_scrollbarGapX>("set_scrollbarGapX")
        .Method<&ScrollRect::get_scrollbarGapY>("get_scrollbarGapY")
        .Method<&ScrollRect::set_scrollbarGapY>("set_scrollbarGapY")
        .Method<&ScrollRect::get_velocity>("get_velocity")
        .Method<&ScrollRect::set_velocity>("set_velocity")
        .Method<&ScrollRect::get_scrollFraction>("get_scrollFraction")
        .Method<&ScrollRect::set_scrollFraction>("set_scrollFraction")
        .Method<&ScrollRect::get_scrollFractionX>("get_scrollFractionX")
        .Method<&ScrollRect::set_scrollFractionX>("set_scrollFractionX")
        .Method<&ScrollRect::get_scrollFractionY>("get_scrollFractionY")
        .Method<&ScrollRect::set_scrollFractionY>("set_scrollFractionY")
        .Method<&ScrollRect::SetScrollFractionX>("SetScrollFractionX")
        .Method<&ScrollRect::SetScrollFractionY>("SetScrollFractionY")
        .Method<&ScrollRect::SetScrollFraction>("SetScrollFraction", ambrel::kMethodFamily | ambrel::kMethodVirtual)
        .Method<&ScrollRect::MoveContentTo>("MoveContentTo", ambrel::kMethodFamily | ambrel::kMethodVirtual)
        .Method<&ScrollRect::HaltMotion>("HaltMotion")
        .Method<&ScrollRect::LateUpdate>("LateUpdate", ambrel::kMethodFamily | ambrel::kMethodVirtual)
        .Method<&ScrollRect::OnDragPrepare>("OnDragPrepare", kVirtual)
        .Method<&ScrollRect::OnDragStart>("OnDragStart", kVirtual)
        .Method<&ScrollRect::OnDrag>("OnDrag", kVirtual)
        .Method<&ScrollRect::OnDragEnd>("OnDragEnd", kVirtual)
        .Method<&ScrollRect::OnScroll>("OnScroll", kVirtual)
        .Method<&ScrollRect::Rebuild>("Rebuild", kVirtual)
        .Method<&ScrollRect::GetTransform>("GetTransform", kVirtual)
        .Method<&ScrollRect::OnLayoutRebuildDone>("OnLayoutRebuildDone", kVirtual)
        .Method<&ScrollRect::OnGraphicRebuildDone>("OnGraphicRebuildDone", kVirtual)
        .Method<&ScrollRect::IsDestroyed>("IsDestroyed", kVirtual)
        .Method<&ScrollRect::MeasureHorizontal>("MeasureHorizontal", kVirtual)
        .Method<&ScrollRect::MeasureVertical>("MeasureVertical", kVirtual)
        .Method<&ScrollRect::WidthMinimum>("WidthMinimum", kVirtual)
        .Method<&ScrollRect::WidthPreferred>("WidthPreferred", kVirtual)
        .Method<&ScrollRect::WidthFlexible>("WidthFlexible", kVirtual)
        .Method<&ScrollRect::HeightMinimum>("HeightMinimum", kVirtual)
        .Method<&ScrollRect::HeightPreferred>("HeightPreferred", kVirtual)
        .Method<&ScrollRect::HeightFlexible>("HeightFlexible", kVirtual)
        .Method<&ScrollRect::SizePriority>("SizePriority", kVirtual)
        .Method<&ScrollRect::ArrangeHorizontal>("ArrangeHorizontal", kVirtual)
        .Method<&ScrollRect::ArrangeVertical>("ArrangeVertical", kVirtual);
}

void DescribeScrollRectClasses(ambrel::ImageBuilder& image)
{
    image.Add<ScrollLimit>("VeltoEngine.UI", "ScrollLimit",
                           [](ambrel::ClassBuilder<ScrollLimit>& c)
                           {
                               c.EnumValue("Unbounded", ScrollLimit::Unbounded)
                                   .EnumValue("Elastic", ScrollLimit::Elastic)
                                   .EnumValue("Clamped", ScrollLimit::Clamped);
                           });
    image.Add<ScrollbarMode>("VeltoEngine.UI", "ScrollbarMode",
                             [](ambrel::ClassBuilder<ScrollbarMode>& c)
                             {
                                 c.EnumValue("AlwaysShown", ScrollbarMode::AlwaysShown)
                                     .EnumValue("HideWhenFits", ScrollbarMode::HideWhenFits)
                                     .EnumValue("HideWhenFitsAndGrowView", ScrollbarMode::HideWhenFitsAndGrowView);
                             });
    // Registered under a name with a slash, the form for a type nested in ScrollRect, although the
    // C++ class stands on its own.
    image.Add<Vector2ValueEvent>("VeltoEngine.UI", "ScrollRect/ValueChangedEvent");
    image.Add<ScrollRect>("VeltoEngine.UI", "ScrollRect");
}
} // namespace VeltoEngine::UI
