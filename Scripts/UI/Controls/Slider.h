#pragma once
// VeltoEngine.UI.Slider: a selectable that picks a value between a lower and
// an upper limit, whole numbers only when asked. It shows the value by
// stretching a fill rectangle and placing a handle; a press on the track
// jumps there, the handle is dragged, and move events along the axis change
// the value. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/UI/Controls/CanvasRebuildQueue.h"
#include "Scripts/UI/Controls/Image.h"
#include "Scripts/UI/Controls/Scrollbar.h"
#include "Scripts/UI/Controls/Selectable.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace VeltoEngine::UI
{
enum class SliderDirection : int32_t
{
    Rightward = 0,
    Leftward = 1,
    Upward = 2,
    Downward = 3,
};

class Slider : public Selectable, public ICanvasRebuildable, public IDragReceiver, public IDragPrepareReceiver
{
public:
    void Ctor();

    Ref<RectTransform> get_fillRectTransform() { return fillRect; }
    void set_fillRectTransform(Ref<RectTransform> value);
    Ref<RectTransform> get_handleRectTransform() { return handleRect; }
    void set_handleRectTransform(Ref<RectTransform> value);
    SliderDirection get_direction() { return slideDirection; }
    void set_direction(SliderDirection value);
    float get_lowerLimit() { return lowerLimit; }
    void set_lowerLimit(float value);
    float get_upperLimit() { return upperLimit; }
    void set_upperLimit(float value);
    bool get_integersOnly() { return integersOnly; }
    void set_integersOnly(bool value);
    virtual float get_value();
    virtual void set_value(float input) { Set(input, true); }
    float get_valueFraction();
    void set_valueFraction(float fraction);
    float get_stepSize() { return integersOnly ? 1.0f : (upperLimit - lowerLimit) * 0.1f; }
    Ref<FloatValueEvent> get_onValueChanged() { return valueChanged; }
    void set_onValueChanged(Ref<FloatValueEvent> value) { valueChanged = value; }
    void SetDirection(SliderDirection direction, bool alsoFlipLayout);

    virtual void Set(float input, bool notify);
    void Set(float input) { Set(input, true); }

    void Rebuild(RebuildPhase) override {}
    Ref<Transform> GetTransform() override { return get_transform(); }
    void OnLayoutRebuildDone() override {}
    void OnGraphicRebuildDone() override {}
    bool IsDestroyed() override { return UIComponentBase::IsDestroyed(); }

    void OnDragPrepare(Ref<PointerEvent> record) override { record->useDragThreshold = false; }
    void OnDrag(Ref<PointerEvent> record) override;
    void OnPointerDown(Ref<PointerEvent> record) override;
    void OnMove(Ref<AxisMoveEvent> record) override;
    Ref<Selectable> NeighbourOnLeft() override;
    Ref<Selectable> NeighbourOnRight() override;
    Ref<Selectable> NeighbourAbove() override;
    Ref<Selectable> NeighbourBelow() override;

    void OnEnable() override;
    void OnRectTransformDimensionsChange() override;
    void OnDidApplyAnimationProperties() override;

    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    SliderDirection slideDirection = SliderDirection::Rightward;
    float lowerLimit = 0.0f;
    float upperLimit = 1.0f;
    bool integersOnly = false;
    float currentValue = 0.0f;
    Ref<FloatValueEvent> valueChanged;
    // The fill rectangle's image: one in Fill draw mode shows the value by
    // its fill fraction while its rectangle stays full.
    Ref<Image> fillImage;
    Ref<RectTransform> fillContainer;
    Ref<RectTransform> handleContainer;
    Vector2 dragOffset{0.0f, 0.0f};

    static void DescribeClass(ambrel::ClassBuilder<Slider>& c);

private:
    int32_t Axis() { return SlideAxis(static_cast<SlideDirection>(slideDirection)); }
    bool Reversed() { return SlideReversed(static_cast<SlideDirection>(slideDirection)); }
    float ClampValue(float input);
    void UpdateCachedReferences();
    void UpdateVisuals();
    bool FillsByImage();
    bool MayDrag(Ref<PointerEvent> record);
    void UpdateDrag(Ref<PointerEvent> record, Ref<Camera> camera);
};

void DescribeSliderClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
