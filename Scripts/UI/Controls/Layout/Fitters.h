/*
 * Couples three components to the engine's callbacks. AspectRatioFitter recomputes through
 * ApplyRatio on enabling and on a dimension change, while ContentSizeFitter answers the same two
 * events with MarkDirty and leaves the sizing to FitAxis, which the arrange calls reach later with
 * axis 0 for width and 1 for height. CanvasScaler polls instead: its inline setters only store a
 * value, and Update hands over to ApplyScale, so a change there needs no dirty mark. The three
 * share no state.
 */
#pragma once
// The components that size their own rectangle: AspectRatioFitter keeps a
// width-to-height ratio at once on every change (it takes no part in the
// layout passes), ContentSizeFitter sets its width and height to the minimum
// or preferred size of its object in the arrange passes. CanvasScaler sets a
// root canvas's scale factor and reference pixels per unit every frame.
// Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/UI/Controls/LayoutInterfaces.h"
#include "Scripts/UI/EventSystem/UIComponentBase.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace VeltoEngine::UI
{
enum class AspectFitMode : int32_t
{
    NoFit = 0,
    WidthDrivesHeight = 1,
    HeightDrivesWidth = 2,
    FitInsideParent = 3,
    CoverParent = 4,
};

class AspectRatioFitter : public UIComponentBase, public ISelfArranger
{
public:
    AspectFitMode get_fitMode() { return fitMode; }
    void set_fitMode(AspectFitMode value);
    float get_ratio() { return ratio; }
    void set_ratio(float value);

    void ApplyRatio();
    // Both are empty: the ratio is applied from OnEnable and OnRectTransformDimensionsChange, so
    // an arrange pass that reaches this component changes nothing.
    void ArrangeHorizontal() override {}
    void ArrangeVertical() override {}
    void OnEnable() override { ApplyRatio(); }
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override { ApplyRatio(); }

    AspectFitMode fitMode = AspectFitMode::NoFit;
    // Width divided by height: with a ratio of 2, a width of 200 goes with a height of 100. The
    // default of 1 is a square.
    float ratio = 1.0f;
    Ref<RectTransform> cachedRect;

    static void DescribeClass(ambrel::ClassBuilder<AspectRatioFitter>& c);

private:
    Ref<RectTransform> OwnRect();
    Vector2 ParentSize();
    float SizeDeltaFor(int32_t axis, float size, Vector2 parent);
};

enum class SizeFitMode : int32_t
{
    FitNone = 0,
    FitMinimum = 1,
    FitPreferred = 2,
};

class ContentSizeFitter : public UIComponentBase, public ISelfArranger
{
public:
    SizeFitMode get_widthFit() { return widthFit; }
    void set_widthFit(SizeFitMode value);
    SizeFitMode get_heightFit() { return heightFit; }
    void set_heightFit(SizeFitMode value);

    // The axis index is the only difference between the two passes, so a change to FitAxis affects
    // width and height alike.
    void ArrangeHorizontal() override { FitAxis(0); }
    void ArrangeVertical() override { FitAxis(1); }
    void FitAxis(int32_t axis);
    void MarkDirty();
    void OnEnable() override { MarkDirty(); }
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override { MarkDirty(); }

    // The two axes are chosen separately, so one can be fitted while the other stays at FitNone.
    SizeFitMode widthFit = SizeFitMode::FitNone;
    SizeFitMode heightFit = SizeFitMode::FitNone;
    Ref<RectTransform> cachedRect;

    static void DescribeClass(ambrel::ClassBuilder<ContentSizeFitter>& c);

private:
    Ref<RectTransform> OwnRect();
};

enum class CanvasScaleMode : int32_t
{
    FixedPixelSize = 0,
    ScaleWithScreen = 1,
    FixedPhysicalSize = 2,
};

enum class ScreenMatchMode : int32_t
{
    BlendAxes = 0,
    UseSmallerRatio = 1,
    UseLargerRatio = 2,
};

enum class PhysicalUnit : int32_t
{
    Centimetres = 0,
    Millimetres = 1,
    Inches = 2,
    Points = 3,
    Picas = 4,
};

class CanvasScaler : public UIComponentBase
{
public:
    CanvasScaleMode get_scaleMode() { return scaleMode; }
    // Stores without touching the canvas; the new mode can take effect when Update next runs
    // ApplyScale.
    void set_scaleMode(CanvasScaleMode value) { scaleMode = value; }
    float get_referencePixelsPerUnit() { return referencePixelsPerUnit; }
    void set_referencePixelsPerUnit(float value) { referencePixelsPerUnit = value; }
    float get_scaleFactor() { return scaleFactor; }
    // At least 0.01.
    void set_scaleFactor(float value);
    Vector2 get_referenceResolution() { return referenceResolution; }
    // Each component kept at least 0.00001 away from 0.
    void set_referenceResolution(Vector2 value);
    ScreenMatchMode get_screenMatchMode() { return screenMatchMode; }
    void set_screenMatchMode(ScreenMatchMode value) { screenMatchMode = value; }
    float get_widthHeightBlend() { return widthHeightBlend; }
    // Stored as given, with no clamp to the range 0 to 1 at this point.
    void set_widthHeightBlend(float value) { widthHeightBlend = value; }
    PhysicalUnit get_physicalUnit() { return physicalUnit; }
    void set_physicalUnit(PhysicalUnit value) { physicalUnit = value; }
    float get_fallbackScreenDpi() { return fallbackScreenDpi; }
    void set_fallbackScreenDpi(float value) { fallbackScreenDpi = value; }
    float get_defaultSpriteDpi() { return defaultSpriteDpi; }
    // At least 1.
    void set_defaultSpriteDpi(float value);
    float get_dynamicPixelsPerUnit() { return dynamicPixelsPerUnit; }
    void set_dynamicPixelsPerUnit(float value) { dynamicPixelsPerUnit = value; }

    void OnEnable() override;
    void OnDisable() override;
    void Update() { ApplyScale(); }

    virtual void ApplyScale();
    virtual void ApplyWorldSpaceScale();
    virtual void ApplyFixedPixelScale();
    virtual void ApplyScreenScale();
    virtual void ApplyPhysicalScale();
    // Takes the value as an argument rather than reading scaleFactor, so a caller can push a
    // computed factor and leave the stored setting alone.
    void PushScaleFactor(float value);
    void PushReferencePixelsPerUnit(float value);

    CanvasScaleMode scaleMode = CanvasScaleMode::FixedPixelSize;
    float referencePixelsPerUnit = 100.0f;
    float scaleFactor = 1.0f;
    // Initialisers bypass the setters, so a new default has to respect the setters' limits by
    // itself, as 800 by 600 does here.
    Vector2 referenceResolution{800.0f, 600.0f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::BlendAxes;
    float widthHeightBlend = 0.0f;
    PhysicalUnit physicalUnit = PhysicalUnit::Points;
    float fallbackScreenDpi = 96.0f;
    float defaultSpriteDpi = 96.0f;
    float dynamicPixelsPerUnit = 1.0f;
    Ref<Canvas> canvas;
    // These two start at the same values as scaleFactor and referencePixelsPerUnit, 1 and 100.
    // Keep the pairs in step when a default changes.
    float prevScaleFactor = 1.0f;
    float prevReferencePixelsPerUnit = 100.0f;

    static void DescribeClass(ambrel::ClassBuilder<CanvasScaler>& c);
};

void DescribeFitterClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
