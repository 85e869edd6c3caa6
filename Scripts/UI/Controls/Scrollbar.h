#pragma once
// VeltoEngine.UI.Scrollbar: a selectable with a handle sliding along a track.
// The value in [0, 1] places the handle, the size in [0, 1] is the handle's
// share of the track, and a step count snaps the value. The handle is
// dragged, a press on the track pages towards the pointer once per frame
// while held, and move events along the bar's axis change the value. Scroll
// views drive its size and value and listen to its event. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/UI/Controls/CanvasRebuildQueue.h"
#include "Scripts/UI/Controls/Selectable.h"
#include "Scripts/VeltoEngine/Events.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/YieldInstruction.h"

namespace VeltoEngine::UI
{
// Where the value's 0 lies: the left, right, bottom or top end of the track.
enum class SlideDirection : int32_t
{
    Rightward = 0,
    Leftward = 1,
    Upward = 2,
    Downward = 3,
};

inline int32_t SlideAxis(SlideDirection direction)
{
    return direction == SlideDirection::Rightward || direction == SlideDirection::Leftward ? 0 : 1;
}
inline bool SlideReversed(SlideDirection direction)
{
    return direction == SlideDirection::Leftward || direction == SlideDirection::Downward;
}

// A move event on a value control along its axis: +1 or -1 for the value's
// step (reversed bars count the other way), 0 when the move goes across the
// axis or a neighbour takes it, which leaves it to navigation.
float AxisMoveSign(Selectable& control, AxisDirection direction, int32_t axis, bool reversed);
// Automatic navigation finds no neighbour along a value control's axis, so
// moves along it always change the value.
bool AxisHidesNeighbour(Selectable& control, int32_t axis, int32_t lookupAxis);

class FloatValueEvent : public Events::VeltoEvent<float>
{
public:
    VELTO_OWN_EVENT_TYPE;
    void Ctor() { Events::VeltoEvent<float>::Ctor(); }
    static void DescribeClass(ambrel::ClassBuilder<FloatValueEvent>& c);
};

class Scrollbar : public Selectable,
                  public ICanvasRebuildable,
                  public IDragStartReceiver,
                  public IDragReceiver,
                  public IDragPrepareReceiver
{
public:
    void Ctor();

    Ref<RectTransform> get_handleRectTransform() { return handleRect; }
    void set_handleRectTransform(Ref<RectTransform> value);
    SlideDirection get_direction() { return slideDirection; }
    void set_direction(SlideDirection value);
    float get_value();
    void set_value(float input) { Set(input, true); }
    float get_size() { return size; }
    void set_size(float value);
    int32_t get_stepCount() { return stepCount; }
    void set_stepCount(int32_t value);
    Ref<FloatValueEvent> get_onValueChanged() { return valueChanged; }
    void set_onValueChanged(Ref<FloatValueEvent> value) { valueChanged = value; }
    float get_stepSize() { return stepCount > 1 ? 1.0f / static_cast<float>(stepCount - 1) : 0.1f; }
    void SetDirection(SlideDirection direction, bool alsoFlipLayout);

    void Set(float input, bool notify);
    void Set(float input) { Set(input, true); }

    void Rebuild(RebuildPhase) override {}
    Ref<Transform> GetTransform() override { return get_transform(); }
    void OnLayoutRebuildDone() override {}
    void OnGraphicRebuildDone() override {}
    bool IsDestroyed() override { return UIComponentBase::IsDestroyed(); }

    void OnDragPrepare(Ref<PointerEvent> record) override { record->useDragThreshold = false; }
    void OnDragStart(Ref<PointerEvent> record) override;
    void OnDrag(Ref<PointerEvent> record) override;
    void OnPointerDown(Ref<PointerEvent> record) override;
    void OnPointerUp(Ref<PointerEvent> record) override;
    void OnMove(Ref<AxisMoveEvent> record) override;
    Ref<Selectable> NeighbourOnLeft() override;
    Ref<Selectable> NeighbourOnRight() override;
    Ref<Selectable> NeighbourAbove() override;
    Ref<Selectable> NeighbourBelow() override;

    void OnEnable() override;
    void OnRectTransformDimensionsChange() override;

    // One page step while the press lasts and the handle is not under the
    // pointer; false once the press ended.
    bool PageStep(Ref<PointerEvent> record);

    Ref<RectTransform> handleRect;
    SlideDirection slideDirection = SlideDirection::Rightward;
    float currentValue = 0.0f;
    float size = 0.2f;
    int32_t stepCount = 0;
    Ref<FloatValueEvent> valueChanged;
    Ref<RectTransform> containerRect;
    Vector2 dragOffset{0.0f, 0.0f};
    Ref<System::Collections::IEnumerator> pageRepeat;
    bool pressWithoutDrag = false;

    static void DescribeClass(ambrel::ClassBuilder<Scrollbar>& c);

private:
    void UpdateCachedReferences();
    void UpdateVisuals();
    bool MayDrag(Ref<PointerEvent> record);
    void UpdateDrag(Ref<PointerEvent> record);
};

// The page repeat of one press: a step at once, then one per frame.
class ScrollbarPageRepeat : public System::Object, public System::Collections::IEnumerator
{
public:
    void Ctor(Ref<Scrollbar> owner, Ref<PointerEvent> press);
    bool MoveNext() override;
    Ref<System::Object> get_Current() override { return current; }
    void Reset() override;

    Ref<Scrollbar> scrollbar;
    Ref<PointerEvent> record;
    Ref<WaitForEndOfFrame> endOfFrame;
    Ref<System::Object> current;

    static void DescribeClass(ambrel::ClassBuilder<ScrollbarPageRepeat>& c);
};

void DescribeScrollbarClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
