#include "Scripts/UI/Controls/Slider.h"

#include "Scripts/UI/Controls/PropertySetter.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/RectTransformUtility.h"
#include "Scripts/VeltoEngine/SerializeField.h"

namespace VeltoEngine::UI
{
namespace
{
bool SliderIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}
} // namespace

void Slider::Ctor()
{
    upperLimit = 1.0f;
    valueChanged = New<FloatValueEvent>();
    Selectable::Ctor();
}

void Slider::set_fillRectTransform(Ref<RectTransform> value)
{
    if (!PropertySetter::SetClass(fillRect, value))
        return;
    UpdateCachedReferences();
    UpdateVisuals();
}

void Slider::set_handleRectTransform(Ref<RectTransform> value)
{
    if (!PropertySetter::SetClass(handleRect, value))
        return;
    UpdateCachedReferences();
    UpdateVisuals();
}

void Slider::set_direction(SliderDirection value)
{
    if (PropertySetter::SetStruct(slideDirection, value))
        UpdateVisuals();
}

void Slider::set_lowerLimit(float value)
{
    if (!PropertySetter::SetStruct(lowerLimit, value))
        return;
    Set(currentValue, true);
    UpdateVisuals();
}

void Slider::set_upperLimit(float value)
{
    if (!PropertySetter::SetStruct(upperLimit, value))
        return;
    Set(currentValue, true);
    UpdateVisuals();
}

void Slider::set_integersOnly(bool value)
{
    if (!PropertySetter::SetStruct(integersOnly, value))
        return;
    Set(currentValue, true);
    UpdateVisuals();
}

float Slider::get_value()
{
    return integersOnly ? Mathf::RoundEven(currentValue) : currentValue;
}

float Slider::get_valueFraction()
{
    if (Mathf::NearlyEqual(lowerLimit, upperLimit))
        return 0.0f;
    return Mathf::InverseLerpClamped(lowerLimit, upperLimit, get_value());
}

void Slider::set_valueFraction(float fraction)
{
    set_value(Mathf::LerpClamped(lowerLimit, upperLimit, fraction));
}

float Slider::ClampValue(float input)
{
    float value = input < lowerLimit ? lowerLimit : (input > upperLimit ? upperLimit : input);
    if (integersOnly)
        value = Mathf::RoundEven(value);
    return value;
}

void Slider::Set(float input, bool notify)
{
    const float value = ClampValue(input);
    if (value == currentValue)
        return;
    currentValue = value;
    UpdateVisuals();
    if (notify && valueChanged.GetObject() != nullptr)
        valueChanged->Raise(value);
}

void Slider::UpdateCachedReferences()
{
    if (!SliderIsNull(fillRect))
    {
        fillImage = fillRect->GetComponent<Image>();
        Ref<Transform> parent = fillRect->get_parent();
        if (!SliderIsNull(parent))
            fillContainer = As<RectTransform>(parent);
    }
    else
    {
        fillImage = nullptr;
        fillContainer = nullptr;
    }
    if (!SliderIsNull(handleRect))
    {
        Ref<Transform> parent = handleRect->get_parent();
        if (!SliderIsNull(parent))
            handleContainer = As<RectTransform>(parent);
    }
    else
    {
        handleContainer = nullptr;
    }
}

void Slider::UpdateVisuals()
{
    const int32_t axis = Axis();
    const float fraction = get_valueFraction();
    if (!SliderIsNull(fillContainer))
    {
        Vector2 anchorMin(0.0f, 0.0f);
        Vector2 anchorMax(1.0f, 1.0f);
        if (FillsByImage())
            fillImage->set_FillFraction(fraction);
        else if (Reversed())
            anchorMin.SetComponentAt(axis, 1.0f - fraction);
        else
            anchorMax.SetComponentAt(axis, fraction);
        fillRect->set_anchorMin(anchorMin);
        fillRect->set_anchorMax(anchorMax);
    }
    if (!SliderIsNull(handleContainer))
    {
        Vector2 anchorMin(0.0f, 0.0f);
        Vector2 anchorMax(1.0f, 1.0f);
        const float at = Reversed() ? 1.0f - fraction : fraction;
        anchorMin.SetComponentAt(axis, at);
        anchorMax.SetComponentAt(axis, at);
        handleRect->set_anchorMin(anchorMin);
        handleRect->set_anchorMax(anchorMax);
    }
}

bool Slider::FillsByImage()
{
    return !SliderIsNull(fillImage) && fillImage->get_DrawMode() == ImageDrawMode::Fill;
}

bool Slider::MayDrag(Ref<PointerEvent> record)
{
    return IsActiveAndEnabled() && CanInteract() && record->button == PointerButton::Left;
}

void Slider::UpdateDrag(Ref<PointerEvent> record, Ref<Camera> camera)
{
    Ref<RectTransform> clickRect = handleContainer.GetObject() != nullptr ? handleContainer : fillContainer;
    if (SliderIsNull(clickRect))
        return;
    const int32_t axis = Axis();
    const Rect area = clickRect->get_rect();
    const float length = area.GetSize().GetComponentAt(axis);
    if (!(length > 0.0f))
        return;
    Vector2 local(0.0f, 0.0f);
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(clickRect, record->position, camera, local))
        return;
    local = local - area.GetPosition();
    const float fraction = Mathf::ClampUnit((local - dragOffset).GetComponentAt(axis) / length);
    set_valueFraction(Reversed() ? 1.0f - fraction : fraction);
}

void Slider::OnPointerDown(Ref<PointerEvent> record)
{
    if (!MayDrag(record))
        return;
    Selectable::OnPointerDown(record);
    dragOffset = Vector2(0.0f, 0.0f);
    if (!SliderIsNull(handleContainer) &&
        RectTransformUtility::RectangleContainsScreenPoint(handleRect, record->position, record->EnterCamera()))
    {
        Vector2 local(0.0f, 0.0f);
        if (RectTransformUtility::ScreenPointToLocalPointInRectangle(handleRect, record->position,
                                                                     record->PressCamera(), local))
            dragOffset = local;
        return;
    }
    UpdateDrag(record, record->PressCamera());
}

void Slider::OnDrag(Ref<PointerEvent> record)
{
    if (MayDrag(record))
        UpdateDrag(record, record->PressCamera());
}

void Slider::OnMove(Ref<AxisMoveEvent> record)
{
    const float sign =
        IsActiveAndEnabled() && CanInteract() ? AxisMoveSign(*this, record->direction, Axis(), Reversed()) : 0.0f;
    if (sign != 0.0f)
        Set(get_value() + sign * get_stepSize(), true);
    else
        Selectable::OnMove(record);
}

Ref<Selectable> Slider::NeighbourOnLeft()
{
    return AxisHidesNeighbour(*this, Axis(), 0) ? nullptr : Selectable::NeighbourOnLeft();
}

Ref<Selectable> Slider::NeighbourOnRight()
{
    return AxisHidesNeighbour(*this, Axis(), 0) ? nullptr : Selectable::NeighbourOnRight();
}

Ref<Selectable> Slider::NeighbourAbove()
{
    return AxisHidesNeighbour(*this, Axis(), 1) ? nullptr : Selectable::NeighbourAbove();
}

Ref<Selectable> Slider::NeighbourBelow()
{
    return AxisHidesNeighbour(*this, Axis(), 1) ? nullptr : Selectable::NeighbourBelow();
}

void Slider::OnEnable()
{
    Selectable::OnEnable();
    UpdateCachedReferences();
    Set(currentValue, false);
    UpdateVisuals();
}

void Slider::OnRectTransformDimensionsChange()
{
    if (IsActiveAndEnabled())
        UpdateVisuals();
}

void Slider::OnDidApplyAnimationProperties()
{
    currentValue = ClampValue(currentValue);
    const int32_t axis = Axis();
    float shown = get_valueFraction();
    if (!SliderIsNull(fillContainer) && FillsByImage())
        shown = fillImage->get_FillFraction();
    else if (!SliderIsNull(fillContainer))
        shown = Reversed() ? 1.0f - fillRect->get_anchorMin().GetComponentAt(axis)
                           : fillRect->get_anchorMax().GetComponentAt(axis);
    else if (!SliderIsNull(handleContainer))
        shown = Reversed() ? 1.0f - handleRect->get_anchorMin().GetComponentAt(axis)
                           : handleRect->get_anchorMin().GetComponentAt(axis);
    UpdateVisuals();
    if (shown != get_valueFraction() && valueChanged.GetObject() != nullptr)
        valueChanged->Raise(currentValue);
}

void Slider::SetDirection(SliderDirection direction, bool alsoFlipLayout)
{
    const int32_t oldAxis = Axis();
    const bool oldReversed = Reversed();
    set_direction(direction);
    if (!alsoFlipLayout)
        return;
    Ref<RectTransform> own = As<RectTransform>(get_transform());
    if (Axis() != oldAxis)
        RectTransformUtility::FlipLayoutAxes(own, true, true);
    if (Reversed() != oldReversed)
        RectTransformUtility::FlipLayoutOnAxis(own, Axis(), true, true);
}

void Slider::DescribeClass(ambrel::ClassBuilder<Slider>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<Selectable>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"UI/Slider">)
        .Implements<ICanvasRebuildable>()
        .Implements<IDragReceiver>()
        .Implements<IDragPrepareReceiver>()
        .Field("m_FillRectTransform", &Slider::fillRect, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_HandleRectTransform", &Slider::handleRect, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_SlideDirection", &Slider::slideDirection, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_LowerLimit", &Slider::lowerLimit, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_UpperLimit", &Slider::upperLimit, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_IntegersOnly", &Slider::integersOnly, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_CurrentValue", &Slider::currentValue, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ValueChangedEvent", &Slider::valueChanged, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("fillImage", &Slider::fillImage, ambrel::kFieldPrivate)
        .Field("fillContainer", &Slider::fillContainer, ambrel::kFieldPrivate)
        .Field("handleContainer", &Slider::handleContainer, ambrel::kFieldPrivate)
        .Field("dragOffset", &Slider::dragOffset, ambrel::kFieldPrivate)
        .Constructor<&Slider::Ctor>()
        .Method<&Slider::get_fillRectTransform>("get_fillRectTransform")
        .Method<&Slider::set_fillRectTransform>("set_fillRectTransform")
        .Method<&Slider::get_handleRectTransform>("get_handleRectTransform")
        .Method<&Slider::set_handleRectTransform>("set_handleRectTransform")
        .Method<&Slider::get_direction>("get_direction")
        .Method<&Slider::set_direction>("set_direction")
        .Method<&Slider::get_lowerLimit>("get_lowerLimit")
        .Method<&Slider::set_lowerLimit>("set_lowerLimit")
        .Method<&Slider::get_upperLimit>("get_upperLimit")
        .Method<&Slider::set_upperLimit>("set_upperLimit")
        .Method<&Slider::get_integersOnly>("get_integersOnly")
        .Method<&Slider::set_integersOnly>("set_integersOnly")
        .Method<&Slider::get_value>("get_value", kVirtual)
        .Method<&Slider::set_value>("set_value", kVirtual)
        .Method<&Slider::get_valueFraction>("get_valueFraction")
        .Method<&Slider::set_valueFraction>("set_valueFraction")
        .Method<&Slider::get_stepSize>("get_stepSize")
        .Method<&Slider::get_onValueChanged>("get_onValueChanged")
        .Method<&Slider::set_onValueChanged>("set_onValueChanged")
        .Method<&Slider::SetDirection>("SetDirection")
        .Method<static_cast<void (Slider::*)(float, bool)>(&Slider::Set)>("Set", ambrel::kMethodFamily |
                                                                                     ambrel::kMethodVirtual)
        .Method<static_cast<void (Slider::*)(float)>(&Slider::Set)>("Set", ambrel::kMethodFamily)
        .Method<&Slider::Rebuild>("Rebuild", kVirtual)
        .Method<&Slider::GetTransform>("GetTransform", kVirtual)
        .Method<&Slider::OnLayoutRebuildDone>("OnLayoutRebuildDone", kVirtual)
        .Method<&Slider::OnGraphicRebuildDone>("OnGraphicRebuildDone", kVirtual)
        .Method<&Slider::IsDestroyed>("IsDestroyed", kVirtual)
        .Method<&Slider::OnDragPrepare>("OnDragPrepare", kVirtual)
        .Method<&Slider::OnDrag>("OnDrag", kVirtual);
}

void DescribeSliderClasses(ambrel::ImageBuilder& image)
{
    image.Add<SliderDirection>("VeltoEngine.UI", "Slider/Direction",
                               [](ambrel::ClassBuilder<SliderDirection>& c)
                               {
                                   c.EnumValue("Rightward", SliderDirection::Rightward)
                                       .EnumValue("Leftward", SliderDirection::Leftward)
                                       .EnumValue("Upward", SliderDirection::Upward)
                                       .EnumValue("Downward", SliderDirection::Downward);
                               });
    image.Add<Slider>("VeltoEngine.UI", "Slider");
}
} // namespace VeltoEngine::UI
