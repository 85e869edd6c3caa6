/*
 * Holds two components that size their own rect, one from an aspect ratio and one from its
 * content, and a third that scales a root canvas to suit the screen. The fitters' setters act only
 * if PropertySetter reports a change: the aspect fitter resizes at once, the content fitter asks
 * for a layout rebuild. The scaler works out a scale factor and a pixels-per-unit value, and
 * passes them to the canvas through two methods that remember the last value sent. The closing
 * function registers the three components and their enums with the runtime image.
 */
#include "Scripts/UI/Controls/Layout/Fitters.h"

#include <cmath>

#include "Scripts/UI/Controls/LayoutQuery.h"
#include "Scripts/UI/Controls/LayoutRebuildRequest.h"
#include "Scripts/UI/Controls/PropertySetter.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/AttributeHelperEngine.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/SerializeField.h"

namespace VeltoEngine::UI
{
namespace
{
// One companion component type: adding the fitter or scaler adds it.
template <typename T>
System::Object* NewRequires()
{
    // The attribute takes three types. One is needed here, so the other two are passed as empty
    // references.
    return New<RequiresComponentsAttribute>(TypeOf<T>(), Ref<System::Type>(), Ref<System::Type>()).Get();
}

// Uses the engine's own equality instead of a raw pointer test, so the null checks in these
// components all follow the engine's notion of a null object.
bool FitterObjectIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}

// The cache comes in by reference, so the first lookup fills the calling component's own field. A
// cached object that compares equal to null is looked up again.
Ref<RectTransform> FitterOwnRect(UIComponentBase* self, Ref<RectTransform>& cached)
{
    if (FitterObjectIsNull(cached))
        cached = As<RectTransform>(self->get_transform());
    return cached;
}
} // namespace

// --- AspectRatioFitter ---

Ref<RectTransform> AspectRatioFitter::OwnRect()
{
    return FitterOwnRect(this, cachedRect);
}

// The rect is resized straight away, but only if SetStruct returns true, so assigning the current
// mode again does no layout work.
void AspectRatioFitter::set_fitMode(AspectFitMode value)
{
    if (PropertySetter::SetStruct(fitMode, value))
        ApplyRatio();
}

void AspectRatioFitter::set_ratio(float value)
{
    if (PropertySetter::SetStruct(ratio, value))
        ApplyRatio();
}

// Asks for a layout pass so that the rect can be arranged again without this component. The driven
// size itself is not put back here.
void AspectRatioFitter::OnDisable()
{
    LayoutRebuildRequest::RequestLayoutRebuild(OwnRect());
}

Vector2 AspectRatioFitter::ParentSize()
{
    return OwnRect()->GetParentSize();
}

// Converts a wanted size into the sizeDelta that produces it, by subtracting the part of the
// parent the anchors already span. In a parent 200 wide, a size of 150 needs -50 with anchors at 0
// and 1, but 150 with both anchors at 0.5.
float AspectRatioFitter::SizeDeltaFor(int32_t axis, float size, Vector2 parent)
{
    Ref<RectTransform> rect = OwnRect();
    const float span = rect->get_anchorMax().GetComponentAt(axis) - rect->get_anchorMin().GetComponentAt(axis);
    return size - parent.GetComponentAt(axis) * span;
}

// Applies the ratio, which is width divided by height, to the component's own rect. It does
// nothing while the component is inactive, and modes without a case leave the rect alone.
void AspectRatioFitter::ApplyRatio()
{
    if (!IsActiveAndEnabled())
        return;
    Ref<RectTransform> rect = OwnRect();
    switch (fitMode)
    {
    // The height follows the width: a rect 160 wide with ratio 2 becomes 80 high.
    case AspectFitMode::WidthDrivesHeight:
        rect->SetSizeWithCurrentAnchors(1, rect->get_rect().GetWidth() / ratio);
        break;
    // The width follows the height: a rect 90 high with ratio 2 becomes 180 wide.
    case AspectFitMode::HeightDrivesWidth:
        rect->SetSizeWithCurrentAnchors(0, rect->get_rect().GetHeight() * ratio);
        break;
    case AspectFitMode::FitInsideParent:
    case AspectFitMode::CoverParent:
    {
        // The rect is stretched over its parent first, because SizeDeltaFor reads the anchors.
        // With anchors at 0 and 1, a sizeDelta of 0 on an axis means exactly the parent's size on
        // that axis.
        rect->set_anchorMin(Vector2(0.0f, 0.0f));
        rect->set_anchorMax(Vector2(1.0f, 1.0f));
        rect->set_anchoredPosition(Vector2(0.0f, 0.0f));
        const Vector2 parent = ParentSize();
        const float widthFromHeight = parent.y * ratio;
        // One axis keeps the parent's size and the other follows the ratio. For a 400 by 200
        // parent and ratio 1, the width from the height is 200, less than 400. Fitting inside then
        // sets the width to 200 (delta -200), giving 200 by 200. Covering takes the other branch
        // and sets the height to 400 (delta 200), giving 400 by 400. If the ratios match, both
        // branches give a delta of 0.
        if ((widthFromHeight < parent.x) == (fitMode == AspectFitMode::FitInsideParent))
            rect->set_sizeDelta(Vector2(SizeDeltaFor(0, widthFromHeight, parent), 0.0f));
        else
            rect->set_sizeDelta(Vector2(0.0f, SizeDeltaFor(1, parent.x / ratio, parent)));
        break;
    }
    default:
        break;
    }
}

// Describes the component to the runtime by name. The two settings carry SerializeField, while
// cachedRect does not, as OwnRect can look it up again at any time.
void AspectRatioFitter::DescribeClass(ambrel::ClassBuilder<AspectRatioFitter>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<UIComponentBase>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"Layout/Aspect Ratio Fitter">)
        .Attribute<SingleInstanceComponentAttribute>()
        .AttributeWith<RequiresComponentsAttribute>(&NewRequires<RectTransform>)
        .Implements<ISelfArranger>()
        .Implements<ILayoutArranger>()
        .Field("fitMode", &AspectRatioFitter::fitMode, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("ratio", &AspectRatioFitter::ratio, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("cachedRect", &AspectRatioFitter::cachedRect, ambrel::kFieldPrivate)
        .Method<&AspectRatioFitter::get_fitMode>("get_fitMode")
        .Method<&AspectRatioFitter::set_fitMode>("set_fitMode")
        .Method<&AspectRatioFitter::get_ratio>("get_ratio")
        .Method<&AspectRatioFitter::set_ratio>("set_ratio")
        .Method<&AspectRatioFitter::ArrangeHorizontal>("ArrangeHorizontal", kVirtual)
        .Method<&AspectRatioFitter::ArrangeVertical>("ArrangeVertical", kVirtual);
}

// --- ContentSizeFitter ---

Ref<RectTransform> ContentSizeFitter::OwnRect()
{
    return FitterOwnRect(this, cachedRect);
}

// Changing a fit mode resizes nothing here. It marks the layout dirty, and the new mode is read
// when FitAxis next runs.
void ContentSizeFitter::set_widthFit(SizeFitMode value)
{
    if (PropertySetter::SetStruct(widthFit, value))
        MarkDirty();
}

void ContentSizeFitter::set_heightFit(SizeFitMode value)
{
    if (PropertySetter::SetStruct(heightFit, value))
        MarkDirty();
}

// An inactive fitter requests nothing, since it has no say in the layout.
void ContentSizeFitter::MarkDirty()
{
    if (IsActiveAndEnabled())
        LayoutRebuildRequest::RequestLayoutRebuild(OwnRect());
}

void ContentSizeFitter::OnDisable()
{
    // Goes straight to the rebuild request instead of through MarkDirty, whose active check could
    // swallow it while the component is being disabled.
    LayoutRebuildRequest::RequestLayoutRebuild(OwnRect());
}

// Sizes one axis from the content, where 0 is the width and any other value the height. FitNone
// leaves that axis as it is, FitMinimum uses the minimum size, and any other mode uses the
// preferred size.
void ContentSizeFitter::FitAxis(int32_t axis)
{
    const SizeFitMode fit = axis == 0 ? widthFit : heightFit;
    if (fit == SizeFitMode::FitNone)
        return;
    Ref<RectTransform> rect = OwnRect();
    const float size = fit == SizeFitMode::FitMinimum ? LayoutQuery::MinimumSizeOf(rect, axis)
                                                      : LayoutQuery::PreferredSizeOf(rect, axis);
    // Sets the resulting size while keeping the current anchors, so only the named axis is driven.
    rect->SetSizeWithCurrentAnchors(axis, size);
}

// Registered like the aspect fitter, but without the single-instance attribute.
void ContentSizeFitter::DescribeClass(ambrel::ClassBuilder<ContentSizeFitter>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<UIComponentBase>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"Layout/Content Size Fitter">)
        .AttributeWith<RequiresComponentsAttribute>(&NewRequires<RectTransform>)
        .Implements<ISelfArranger>()
        .Implements<ILayoutArranger>()
        .Field("widthFit", &ContentSizeFitter::widthFit, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("heightFit", &ContentSizeFitter::heightFit, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("cachedRect", &ContentSizeFitter::cachedRect, ambrel::kFieldPrivate)
        .Method<&ContentSizeFitter::get_widthFit>("get_widthFit")
        .Method<&ContentSizeFitter::set_widthFit>("set_widthFit")
        .Method<&ContentSizeFitter::get_heightFit>("get_heightFit")
        .Method<&ContentSizeFitter::set_heightFit>("set_heightFit")
        .Method<&ContentSizeFitter::ArrangeHorizontal>("ArrangeHorizontal", kVirtual)
        .Method<&ContentSizeFitter::ArrangeVertical>("ArrangeVertical", kVirtual);
}

// --- CanvasScaler ---

void CanvasScaler::set_scaleFactor(float value)
{
    // Values below 0.01 are raised to it, so 0 or a negative number can't collapse or flip the
    // canvas. The canvas sees the new value when ApplyScale next runs.
    scaleFactor = Mathf::MaxFloat(0.01f, value);
}

void CanvasScaler::set_referenceResolution(Vector2 value)
{
    constexpr float kFloor = 0.00001f;
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        const float component = value.GetComponentAt(axis);
        if (component > -kFloor && component < kFloor)
            value.SetComponentAt(axis, (component < 0.0f ? -1.0f : 1.0f) * kFloor);
    }
    referenceResolution = value;
}

// Kept at 1 or more because ApplyPhysicalScale divides by it.
void CanvasScaler::set_defaultSpriteDpi(float value)
{
    defaultSpriteDpi = Mathf::MaxFloat(1.0f, value);
}

void CanvasScaler::OnEnable()
{
    // The canvas has to be found first, since ApplyScale returns early without one.
    canvas = GetComponent<Canvas>();
    ApplyScale();
}

// Sends the canvas back to a scale of 1 and 100 pixels per unit, so it doesn't keep the scaling of
// a component that is no longer active.
void CanvasScaler::OnDisable()
{
    PushScaleFactor(1.0f);
    PushReferencePixelsPerUnit(100.0f);
}

// Chooses the scaling method. Nested canvases are skipped, so only a root canvas is scaled. Render
// mode 2 is tested before scaleMode and overrides it.
void CanvasScaler::ApplyScale()
{
    if (FitterObjectIsNull(canvas) || !canvas->get_isRootCanvas())
        return;
    if (canvas->get_renderMode() == 2)
    {
        ApplyWorldSpaceScale();
        return;
    }
    switch (scaleMode)
    {
    case CanvasScaleMode::FixedPixelSize:
        ApplyFixedPixelScale();
        break;
    case CanvasScaleMode::ScaleWithScreen:
        ApplyScreenScale();
        break;
    case CanvasScaleMode::FixedPhysicalSize:
        ApplyPhysicalScale();
        break;
    default:
        break;
    }
}

void CanvasScaler::ApplyWorldSpaceScale()
{
    // In this render mode the screen size plays no part. The density meant for dynamically created
    // bitmaps such as text serves as the scale factor.
    PushScaleFactor(dynamicPixelsPerUnit);
    PushReferencePixelsPerUnit(referencePixelsPerUnit);
}

void CanvasScaler::ApplyFixedPixelScale()
{
    PushScaleFactor(scaleFactor);
    PushReferencePixelsPerUnit(referencePixelsPerUnit);
}

// Scales the canvas by comparing the display's size with the reference resolution, combining the
// width and height ratios as screenMatchMode says.
void CanvasScaler::ApplyScreenScale()
{
    Vector2 size(static_cast<float>(Screen::get_width()), static_cast<float>(Screen::get_height()));
    const int32_t display = canvas->get_targetDisplay();
    Ref<Array<Display>> displays = Display::get_displays();
    // The screen size is replaced only for a target display above 0 that exists in the list.
    // Display 0, a missing list or an index past its end keeps the screen's own size.
    if (display > 0 && displays.GetObject() != nullptr && display < displays->get_Length())
    {
        Ref<Display> target = (*displays)[display];
        size =
            Vector2(static_cast<float>(target->GetRenderingWidth()), static_cast<float>(target->GetRenderingHeight()));
    }
    float scale = 0.0f;
    switch (screenMatchMode)
    {
    // Blends the two ratios as logarithms, so doubling one axis and halving the other cancel out.
    // For a 1600 by 450 screen and an 800 by 900 reference the ratios are 2 and 0.5, the logs 1
    // and -1, and a blend of 0.5 gives 2 to the power 0, a scale of 1. A plain average would give
    // 1.25.
    case ScreenMatchMode::BlendAxes:
    {
        const float w = static_cast<float>(std::log2(static_cast<double>(size.x / referenceResolution.x)));
        const float h = static_cast<float>(std::log2(static_cast<double>(size.y / referenceResolution.y)));
        // Clamped so the result stays between the two ratios: 0 follows the width alone and 1 the
        // height alone.
        const float t = Mathf::ClampUnit(widthHeightBlend);
        scale = Mathf::Pow(2.0f, w + (h - w) * t);
        break;
    }
    // The smaller ratio makes the canvas at least as large as the reference on both axes. With
    // ratios 2 and 0.5 the scale is 0.5, so a 1600 by 450 screen shows 3200 by 900 units.
    case ScreenMatchMode::UseSmallerRatio:
        scale = Mathf::MinFloat(size.x / referenceResolution.x, size.y / referenceResolution.y);
        break;
    // The larger ratio makes the canvas no larger than the reference on either axis. With the same
    // ratios the scale is 2 and the screen shows 800 by 225 units, so a layout built for 800 by
    // 900 can be cut off.
    case ScreenMatchMode::UseLargerRatio:
        scale = Mathf::MaxFloat(size.x / referenceResolution.x, size.y / referenceResolution.y);
        break;
    default:
        break;
    }
    PushScaleFactor(scale);
    PushReferencePixelsPerUnit(referencePixelsPerUnit);
}

// Makes one canvas unit equal one physical unit, using the screen's DPI. At 96 DPI with points,
// the scale is 96 / 72, about 1.33 pixels per point.
void CanvasScaler::ApplyPhysicalScale()
{
    float dpi = Screen::get_dpi();
    // A DPI of 0 means the screen didn't report one. Without the fallback the scale factor would
    // be 0.
    if (dpi == 0.0f)
        dpi = fallbackScreenDpi;
    // Number of chosen units in one inch. Inches have no case of their own and keep this starting
    // value of 1.
    float perUnit = 1.0f;
    switch (physicalUnit)
    {
    case PhysicalUnit::Centimetres:
        perUnit = 2.54f;
        break;
    case PhysicalUnit::Millimetres:
        perUnit = 25.4f;
        break;
    case PhysicalUnit::Points:
        perUnit = 72.0f;
        break;
    case PhysicalUnit::Picas:
        perUnit = 6.0f;
        break;
    default:
        break;
    }
    PushScaleFactor(dpi / perUnit);
    // Adjusts sprite density to the same unit, so sprites keep their physical size. With 100
    // reference pixels per unit, points and a sprite DPI of 96, the result is 100 * 72 / 96 = 75.
    PushReferencePixelsPerUnit(referencePixelsPerUnit * perUnit / defaultSpriteDpi);
}

// Writes to the canvas only if the value differs from the last one pushed, so applying the same
// scale repeatedly costs nothing. The comparison is with this component's own record, not the
// canvas, so a factor set directly on the canvas stays until the computed value changes.
void CanvasScaler::PushScaleFactor(float value)
{
    if (value == prevScaleFactor)
        return;
    // A disable after the canvas went keeps the last value it was given.
    if (!FitterObjectIsNull(canvas))
        canvas->set_scaleFactor(value);
    prevScaleFactor = value;
}

// Works like PushScaleFactor but keeps its own record, so a change in one value doesn't resend the
// other.
void CanvasScaler::PushReferencePixelsPerUnit(float value)
{
    if (value == prevReferencePixelsPerUnit)
        return;
    if (!FitterObjectIsNull(canvas))
        canvas->set_referencePixelsPerUnit(value);
    prevReferencePixelsPerUnit = value;
}

// Describes the scaler to the runtime. The attribute calls name no field, so each belongs to the
// Field call before it, and moving one changes which setting is serialized or gets the tooltip.
// The canvas reference and the two remembered values have no attributes because they are working
// state, not settings.
void CanvasScaler::DescribeClass(ambrel::ClassBuilder<CanvasScaler>& c)
{
    // Family access here, unlike the public arrange methods of the two fitters.
    constexpr uint32_t kVirtual = ambrel::kMethodFamily | ambrel::kMethodVirtual;
    c.Parent<UIComponentBase>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"Layout/Canvas Scaler">)
        .AttributeWith<RequiresComponentsAttribute>(&NewRequires<Canvas>)
        .Field("scaleMode", &CanvasScaler::scaleMode, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .FieldAttributeWith<FieldTooltip>(NewFieldTooltip<"Determines how UI elements in the Canvas are scaled.">)
        .Field("referencePixelsPerUnit", &CanvasScaler::referencePixelsPerUnit, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .FieldAttributeWith<FieldTooltip>(NewFieldTooltip<"If a sprite has this 'Pixels Per Unit' setting, then one "
                                                          "pixel in the sprite will cover one unit in the UI.">)
        .Field("scaleFactor", &CanvasScaler::scaleFactor, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .FieldAttributeWith<FieldTooltip>(NewFieldTooltip<"Scales all UI elements in the Canvas by this factor.">)
        .Field("referenceResolution", &CanvasScaler::referenceResolution, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .FieldAttributeWith<FieldTooltip>(
            NewFieldTooltip<"The resolution the UI layout is designed for. If the screen resolution is larger, the UI "
                            "will be scaled up, and if it's smaller, the UI will be scaled down. This is done in "
                            "accordance with the Screen Match Mode.">)
        .Field("screenMatchMode", &CanvasScaler::screenMatchMode, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .FieldAttributeWith<FieldTooltip>(
            NewFieldTooltip<"A mode used to scale the canvas area if the aspect ratio of the current resolution "
                            "doesn't fit the reference resolution.">)
        .Field("widthHeightBlend", &CanvasScaler::widthHeightBlend, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .FieldAttributeWith<FieldTooltip>(
            NewFieldTooltip<
                "Determines if the scaling is using the width or height as reference, or a mix in between.">)
        .Field("physicalUnit", &CanvasScaler::physicalUnit, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .FieldAttributeWith<FieldTooltip>(NewFieldTooltip<"The physical unit to specify positions and sizes in.">)
        .Field("fallbackScreenDpi", &CanvasScaler::fallbackScreenDpi, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .FieldAttributeWith<FieldTooltip>(NewFieldTooltip<"The DPI to assume if the screen DPI is not known.">)
        .Field("defaultSpriteDpi", &CanvasScaler::defaultSpriteDpi, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .FieldAttributeWith<FieldTooltip>(
            NewFieldTooltip<"The pixels per inch to use for sprites that have a 'Pixels Per Unit' setting that matches "
                            "the 'Reference Pixels Per Unit' setting.">)
        .Field("dynamicPixelsPerUnit", &CanvasScaler::dynamicPixelsPerUnit, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .FieldAttributeWith<FieldTooltip>(
            NewFieldTooltip<
                "The amount of pixels per unit to use for dynamically created bitmaps in the UI, such as Text.">)
        .Field("canvas", &CanvasScaler::canvas, ambrel::kFieldPrivate)
        .Field("prevScaleFactor", &CanvasScaler::prevScaleFactor, ambrel::kFieldPrivate)
        .Field("prevReferencePixelsPerUnit", &CanvasScaler::prevReferencePixelsPerUnit, ambrel::kFieldPrivate)
        .Method<&CanvasScaler::get_scaleMode>("get_scaleMode")
        .Method<&CanvasScaler::set_scaleMode>("set_scaleMode")
        .Method<&CanvasScaler::get_referencePixelsPerUnit>("get_referencePixelsPerUnit")
        .Method<&CanvasScaler::set_referencePixelsPerUnit>("set_referencePixelsPerUnit")
        .Method<&CanvasScaler::get_scaleFactor>("get_scaleFactor")
        .Method<&CanvasScaler::set_scaleFactor>("set_scaleFactor")
        .Method<&CanvasScaler::get_referenceResolution>("get_referenceResolution")
        .Method<&CanvasScaler::set_referenceResolution>("set_referenceResolution")
        .Method<&CanvasScaler::get_screenMatchMode>("get_screenMatchMode")
        .Method<&CanvasScaler::set_screenMatchMode>("set_screenMatchMode")
        .Method<&CanvasScaler::get_widthHeightBlend>("get_widthHeightBlend")
        .Method<&CanvasScaler::set_widthHeightBlend>("set_widthHeightBlend")
        .Method<&CanvasScaler::get_physicalUnit>("get_physicalUnit")
        .Method<&CanvasScaler::set_physicalUnit>("set_physicalUnit")
        .Method<&CanvasScaler::get_fallbackScreenDpi>("get_fallbackScreenDpi")
        .Method<&CanvasScaler::set_fallbackScreenDpi>("set_fallbackScreenDpi")
        .Method<&CanvasScaler::get_defaultSpriteDpi>("get_defaultSpriteDpi")
        .Method<&CanvasScaler::set_defaultSpriteDpi>("set_defaultSpriteDpi")
        .Method<&CanvasScaler::get_dynamicPixelsPerUnit>("get_dynamicPixelsPerUnit")
        .Method<&CanvasScaler::set_dynamicPixelsPerUnit>("set_dynamicPixelsPerUnit")
        .Method<&CanvasScaler::Update>("Update", ambrel::kMethodFamily | ambrel::kMethodVirtual)
        .Method<&CanvasScaler::ApplyScale>("ApplyScale", kVirtual)
        .Method<&CanvasScaler::ApplyWorldSpaceScale>("ApplyWorldSpaceScale", kVirtual)
        .Method<&CanvasScaler::ApplyFixedPixelScale>("ApplyFixedPixelScale", kVirtual)
        .Method<&CanvasScaler::ApplyScreenScale>("ApplyScreenScale", kVirtual)
        .Method<&CanvasScaler::ApplyPhysicalScale>("ApplyPhysicalScale", kVirtual);
}

// Registers the enums and then the components in the image. An enum can't have member functions,
// so its description is passed in as a lambda, whereas the components bring their own
// DescribeClass.
void DescribeFitterClasses(ambrel::ImageBuilder& image)
{
    // NoFit has no case in ApplyRatio, so it leaves the rect untouched.
    image.Add<AspectFitMode>("VeltoEngine.UI", "AspectFitMode",
                             [](ambrel::ClassBuilder<AspectFitMode>& c)
                             {
                                 c.EnumValue("NoFit", AspectFitMode::NoFit)
                                     .EnumValue("WidthDrivesHeight", AspectFitMode::WidthDrivesHeight)
                                     .EnumValue("HeightDrivesWidth", AspectFitMode::HeightDrivesWidth)
                                     .EnumValue("FitInsideParent", AspectFitMode::FitInsideParent)
                                     .EnumValue("CoverParent", AspectFitMode::CoverParent);
                             });
    image.Add<SizeFitMode>("VeltoEngine.UI", "SizeFitMode",
                           [](ambrel::ClassBuilder<SizeFitMode>& c)
                           {
                               c.EnumValue("FitNone", SizeFitMode::FitNone)
                                   .EnumValue("FitMinimum", SizeFitMode::FitMinimum)
                                   .EnumValue("FitPreferred", SizeFitMode::FitPreferred);
                           });
    image.Add<CanvasScaleMode>("VeltoEngine.UI", "CanvasScaleMode",
                               [](ambrel::ClassBuilder<CanvasScaleMode>& c)
                               {
                                   c.EnumValue("FixedPixelSize", CanvasScaleMode::FixedPixelSize)
                                       .EnumValue("ScaleWithScreen", CanvasScaleMode::ScaleWithScreen)
                                       .EnumValue("FixedPhysicalSize", CanvasScaleMode::FixedPhysicalSize);
                               });
    // These values select how ApplyScreenScale joins the width and height ratios. A value outside
    // this set would leave its scale at 0.
    image.Add<ScreenMatchMode>("VeltoEngine.UI", "ScreenMatchMode",
                               [](ambrel::ClassBuilder<ScreenMatchMode>& c)
                               {
                                   c.EnumValue("BlendAxes", ScreenMatchMode::BlendAxes)
                                       .EnumValue("UseSmallerRatio", ScreenMatchMode::UseSmallerRatio)
                                       .EnumValue("UseLargerRatio", ScreenMatchMode::UseLargerRatio);
                               });
    // Inches is listed here but has no case in ApplyPhysicalScale, where the default of one unit
    // per inch already fits it.
    image.Add<PhysicalUnit>("VeltoEngine.UI", "PhysicalUnit",
                            [](ambrel::ClassBuilder<PhysicalUnit>& c)
                            {
                                c.EnumValue("Centimetres", PhysicalUnit::Centimetres)
                                    .EnumValue("Millimetres", PhysicalUnit::Millimetres)
                                    .EnumValue("Inches", PhysicalUnit::Inches)
                                    .EnumValue("Points", PhysicalUnit::Points)
                                    .EnumValue("Picas", PhysicalUnit::Picas);
                            });
    image.Add<AspectRatioFitter>("VeltoEngine.UI", "AspectRatioFitter");
    image.Add<ContentSizeFitter>("VeltoEngine.UI", "ContentSizeFitter");
    image.Add<CanvasScaler>("VeltoEngine.UI", "CanvasScaler");
}
} // namespace VeltoEngine::UI
