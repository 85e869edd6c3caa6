/*
 * Ties a scroll view's settings, input handling, measuring and layout duties into one component,
 * with small types for its modes, its boxes and its event. Drag and wheel input arrives through
 * the receiver overrides, per-frame work has its entry in LateUpdate, and the canvas and layout
 * systems enter through Rebuild and the Arrange methods. These paths share one set of fields: the
 * content and view boxes, the velocity, the drag flag and the prev copies. Methods that take an
 * axis use 0 for horizontal and 1 for vertical.
 */
#pragma once
// VeltoEngine.UI.ScrollRect: moves a content rectangle inside a view
// rectangle by drags and the scroll wheel, with inertia after a drag and
// three edge behaviours (no limit, an elastic rubber band, a hard clamp). It
// measures content and view in the view's space, widens a content smaller
// than the view to the view's size, reports normalised positions, drives two
// scrollbars (sizes, values, auto-hiding and the room they take) and raises
// an event whenever the position changes. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/UI/Controls/CanvasRebuildQueue.h"
#include "Scripts/UI/Controls/LayoutInterfaces.h"
#include "Scripts/UI/Controls/Scrollbar.h"
#include "Scripts/UI/EventSystem/EventDispatch.h"
#include "Scripts/UI/EventSystem/UIComponentBase.h"
#include "Scripts/VeltoEngine/Events.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace VeltoEngine::UI
{
// A new ScrollRect starts on Elastic, which is 1, while a zeroed value reads as Unbounded.
enum class ScrollLimit : int32_t
{
    Unbounded = 0,
    Elastic = 1,
    Clamped = 2,
};

// Chosen separately for each axis, so one bar can stay visible while the other hides.
enum class ScrollbarMode : int32_t
{
    AlwaysShown = 0,
    HideWhenFits = 1,
    HideWhenFitsAndGrowView = 2,
};

// A named, non-template form of the event with its own type and class description. It adds no
// behaviour: Ctor only forwards to the base.
class Vector2ValueEvent : public Events::VeltoEvent<Vector2>
{
public:
    VELTO_OWN_EVENT_TYPE;
    void Ctor() { Events::VeltoEvent<Vector2>::Ctor(); }
    static void DescribeClass(ambrel::ClassBuilder<Vector2ValueEvent>& c);
};

// An axis-aligned box in the view's space.
struct ScrollBox
{
    // Both corners start at the origin, so a box not yet measured has zero size and a centre of
    // (0, 0).
    Vector2 min{0.0f, 0.0f};
    Vector2 max{0.0f, 0.0f};
    // A box from (-50, -100) to (150, 100) has size (200, 200) and centre (50, 0). Nothing here
    // orders the corners, so min must not exceed max or the size turns negative.
    Vector2 Size() const { return max - min; }
    Vector2 Centre() const { return (min + max) * 0.5f; }
    static ScrollBox FromCentreSize(Vector2 centre, Vector2 size);
    bool RoughlyEquals(const ScrollBox& other) const;
};

class ScrollRect : public UIComponentBase,
                   public IDragPrepareReceiver,
                   public IDragStartReceiver,
                   public IDragReceiver,
                   public IDragEndReceiver,
                   public IScrollReceiver,
                   public ICanvasRebuildable,
                   public ILayoutSizeSource,
                   public ILayoutArranger
{
public:
    using FractionListener = Events::ListenerAction<float>;

    void Ctor();

    Ref<RectTransform> get_content() { return contentRect; }
    // The setters with inline bodies only store the value: they neither call SetDirty nor check a
    // range, so the caller answers for sensible numbers.
    void set_content(Ref<RectTransform> value) { contentRect = value; }
    bool get_horizontal() { return scrollsX; }
    void set_horizontal(bool value) { scrollsX = value; }
    bool get_vertical() { return scrollsY; }
    void set_vertical(bool value) { scrollsY = value; }
    ScrollLimit get_limitMode() { return limitMode; }
    void set_limitMode(ScrollLimit value) { limitMode = value; }
    float get_springTime() { return springTime; }
    void set_springTime(float value) { springTime = value; }
    bool get_coasting() { return coasting; }
    void set_coasting(bool value) { coasting = value; }
    float get_slowdownRate() { return slowdownRate; }
    void set_slowdownRate(float value) { slowdownRate = value; }
    float get_wheelFactor() { return wheelFactor; }
    void set_wheelFactor(float value) { wheelFactor = value; }
    Vector2 get_velocity() { return velocity; }
    void set_velocity(Vector2 value) { velocity = value; }
    Ref<Vector2ValueEvent> get_onValueChanged() { return valueChanged; }
    // Replaces the whole event object. Listeners added to the previous one stay with that object
    // and are not carried over.
    void set_onValueChanged(Ref<Vector2ValueEvent> value) { valueChanged = value; }
    Ref<RectTransform> get_viewport() { return viewportRect; }
    void set_viewport(Ref<RectTransform> value);
    Ref<Scrollbar> get_scrollbarX() { return scrollbarX; }
    void set_scrollbarX(Ref<Scrollbar> value);
    Ref<Scrollbar> get_scrollbarY() { return scrollbarY; }
    void set_scrollbarY(Ref<Scrollbar> value);
    ScrollbarMode get_scrollbarModeX() { return scrollbarModeX; }
    void set_scrollbarModeX(ScrollbarMode value);
    ScrollbarMode get_scrollbarModeY() { return scrollbarModeY; }
    void set_scrollbarModeY(ScrollbarMode value);
    float get_scrollbarGapX() { return scrollbarGapX; }
    void set_scrollbarGapX(float value);
    float get_scrollbarGapY() { return scrollbarGapY; }
    void set_scrollbarGapY(float value);

    // Nothing is stored for the pair: both axes are asked again through ScrollFractionOn on each
    // call.
    Vector2 get_scrollFraction() { return Vector2(get_scrollFractionX(), get_scrollFractionY()); }
    void set_scrollFraction(Vector2 value);
    float get_scrollFractionX() { return ScrollFractionOn(0); }
    void set_scrollFractionX(float value) { SetScrollFraction(value, 0); }
    float get_scrollFractionY() { return ScrollFractionOn(1); }
    void set_scrollFractionY(float value) { SetScrollFraction(value, 1); }
    // Same effect as the property setters above. Both forms end in the virtual SetScrollFraction,
    // so a subclass that overrides it sees either route.
    void SetScrollFractionX(float value) { SetScrollFraction(value, 0); }
    void SetScrollFractionY(float value) { SetScrollFraction(value, 1); }
    virtual void SetScrollFraction(float value, int32_t axis);
    float ScrollFractionOn(int32_t axis);

    // Clears the velocity alone. The dragging flag and the content's position stay as they are, so
    // this does not end a drag in progress.
    void HaltMotion() { velocity = Vector2(0.0f, 0.0f); }
    virtual void MoveContentTo(Vector2 position);
    Ref<RectTransform> ViewArea();

    void OnDragPrepare(Ref<PointerEvent> record) override;
    void OnDragStart(Ref<PointerEvent> record) override;
    void OnDrag(Ref<PointerEvent> record) override;
    void OnDragEnd(Ref<PointerEvent> record) override;
    void OnScroll(Ref<PointerEvent> record) override;
    // Carries no override keyword, unlike the handlers above, so the compiler will not report a
    // changed name or signature.
    void LateUpdate();

    void Rebuild(RebuildPhase phase) override;
    Ref<Transform> GetTransform() override { return get_transform(); }
    // Both completion callbacks are empty because this component has nothing to do once a rebuild
    // pass has finished.
    void OnLayoutRebuildDone() override {}
    void OnGraphicRebuildDone() override {}
    // The qualified call is needed: an unqualified IsDestroyed() would call this override again
    // and recurse without end.
    bool IsDestroyed() override { return UIComponentBase::IsDestroyed(); }

    // Measuring does nothing and the size answers are constants, so the content's size never
    // reaches a parent layout through them. Each answer is -1, a value no real width or height can
    // have.
    void MeasureHorizontal() override {}
    void MeasureVertical() override {}
    float WidthMinimum() override { return -1.0f; }
    float WidthPreferred() override { return -1.0f; }
    float WidthFlexible() override { return -1.0f; }
    float HeightMinimum() override { return -1.0f; }
    float HeightPreferred() override { return -1.0f; }
    float HeightFlexible() override { return -1.0f; }
    int32_t SizePriority() override { return -1; }
    void ArrangeHorizontal() override;
    void ArrangeVertical() override;

    bool IsActiveAndEnabled() override;
    void OnEnable() override;
    void OnDisable() override;
    // A resize goes only through SetDirty; this callback does not measure or move anything
    // directly.
    void OnRectTransformDimensionsChange() override { SetDirty(); }

    // How far the content, moved by delta, must move back to stay in view.
    Vector2 OverflowOffset(Vector2 delta);
    // Static, so the result rests on the two arguments alone; whether the elastic mode applies is
    // for the caller to decide.
    static float ElasticPull(float over, float viewSize);
    void UpdateBounds();
    // Widens a content smaller than the view to the view's size about the
    // content's pivot (one pivoted at the top grows downwards).
    static void WidenToView(const ScrollBox& view, Vector2 pivot, Vector2& size, Vector2& centre);
    void UpdateScrollbars(Vector2 offset);
    void UpdateScrollbarVisibility();
    void EnsureLayoutIsCurrent();

    // From here to valueChanged are the settings, each with a get_ and set_ pair. The fields after
    // that are working state, of which only velocity has such a pair.
    Ref<RectTransform> contentRect;
    bool scrollsX = true;
    bool scrollsY = true;
    ScrollLimit limitMode = ScrollLimit::Elastic;
    float springTime = 0.1f;
    bool coasting = true;
    float slowdownRate = 0.135f;
    float wheelFactor = 1.0f;
    Ref<RectTransform> viewportRect;
    Ref<Scrollbar> scrollbarX;
    Ref<Scrollbar> scrollbarY;
    ScrollbarMode scrollbarModeX = ScrollbarMode::AlwaysShown;
    ScrollbarMode scrollbarModeY = ScrollbarMode::AlwaysShown;
    float scrollbarGapX = 0.0f;
    float scrollbarGapY = 0.0f;
    Ref<Vector2ValueEvent> valueChanged;

    Vector2 pointerStart{0.0f, 0.0f};
    Vector2 contentStart{0.0f, 0.0f};
    // Held apart from viewportRect, so the cached view can be reset without losing the configured
    // one.
    Ref<RectTransform> cachedView;
    ScrollBox contentBounds;
    ScrollBox viewBounds;
    Vector2 velocity{0.0f, 0.0f};
    bool dragging = false;
    // Earlier values of the content position and, below, of both boxes. Keeping them lets a change
    // be noticed whatever caused it.
    Vector2 prevPosition{0.0f, 0.0f};
    ScrollBox prevContentBounds;
    ScrollBox prevViewBounds;
    bool hasRebuiltLayout = false;
    bool expandViewX = false;
    bool expandViewY = false;
    float scrollbarHeightX = 0.0f;
    float scrollbarWidthY = 0.0f;
    Ref<RectTransform> ownRect;
    Ref<RectTransform> scrollbarRectX;
    Ref<RectTransform> scrollbarRectY;
    Ref<Array<Vector3>> corners;
    // One listener object is kept per axis so that the very object added to a scrollbar is at hand
    // when it has to be removed.
    Ref<FractionListener> listenerX;
    Ref<FractionListener> listenerY;
    // The position event's argument, boxed once: a raise per frame of a drag
    // writes the value into it instead of boxing anew.
    Ref<System::Object> boxedFraction;
    // Reused along with boxedFraction, so its contents hold only until the next raise overwrites
    // them.
    Ref<Array<System::Object>> raiseArguments;

    static void DescribeClass(ambrel::ClassBuilder<ScrollRect>& c);

private:
    Ref<RectTransform> OwnRect();
    ScrollBox MeasureContent();
    ScrollBox MeasureView();
    bool ScrollingNeeded(int32_t axis);
    void UpdatePrevData();
    void RaiseValueChanged();
    void SetDirty();
    void SetDirtyCaching();
    // Takes the field by reference so one body can serve both axes. The old scrollbar must be
    // dealt with before stored is overwritten, since that field is how it is reached. The listener
    // passed has to match the axis of the field: listenerX with scrollbarX, listenerY with
    // scrollbarY.
    void SwapListener(Ref<Scrollbar>& stored, Ref<Scrollbar> value, Ref<FractionListener> listener);
};

// A free function, so class descriptions can be registered with just an image builder and no
// ScrollRect instance.
void DescribeScrollRectClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
