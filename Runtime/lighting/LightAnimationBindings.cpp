/*
 * Connects named animation properties to plain getter and setter functions on a Light, gathered
 * into one GenericPropertyBinding. Getters read the light's current record and return 0 when the
 * target is not a Light; setters then do nothing. A setter edits through EditData, so other
 * holders of the same record keep their old values, and follows with the recalculation its
 * property needs. The shadow setters stop after the write.
 */
#include "Runtime/lighting/LightAnimationBindings.h"

#include "Runtime/files/persistent/GenericPropertyBinding.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/objects/MessageRegistry.h"

namespace
{
Light* AsLight(Object* target)
{
    return ObjectCast<Light>(target);
}

// The channel is a template argument, so each instantiation is an ordinary function whose address
// fits the binding table. One body serves r, g, b and a without a switch at run time.
template <float ColorRGBAf::*Channel>
float ColorGetter(Object* target, const CurveTarget&)
{
    const Light* light = AsLight(target);
    return light != nullptr ? light->GetData().color.*Channel : 0.0f;
}

template <float ColorRGBAf::*Channel>
void ColorSetter(Object* target, const CurveTarget&, float value)
{
    if (Light* light = AsLight(target))
    {
        light->EditData().color.*Channel = value;
        // Runs after the write, because the derived colour is computed from the record as it
        // stands at the call.
        light->RecalculateDerived();
    }
}

template <float ShadowSettings::*Field>
float ShadowGetter(Object* target, const CurveTarget&)
{
    const Light* light = AsLight(target);
    return light != nullptr ? light->GetData().shadows.*Field : 0.0f;
}

// Shadow values are stored as animated: nothing derives from them.
template <float ShadowSettings::*Field>
void ShadowSetter(Object* target, const CurveTarget&, float value)
{
    if (Light* light = AsLight(target))
        light->EditData().shadows.*Field = value;
}

float CookieSizeGetter(Object* target, const CurveTarget&)
{
    const Light* light = AsLight(target);
    return light != nullptr ? light->GetData().cookieSize : 0.0f;
}
void CookieSizeSetter(Object* target, const CurveTarget&, float value)
{
    if (Light* light = AsLight(target))
    {
        light->EditData().cookieSize = value;
        // Validate has to come between the write and RecalculateDerived; otherwise the derived
        // data would be built from an unchecked size.
        light->EditData().Validate();
        light->RecalculateDerived();
    }
}

float DrawHaloGetter(Object* target, const CurveTarget&)
{
    const Light* light = AsLight(target);
    // The conditional applies to the whole && expression, so a target that is not a Light reads as
    // 0, the same as a halo switched off.
    return light != nullptr && light->GetData().drawHalo ? 1.0f : 0.0f;
}
void DrawHaloSetter(Object* target, const CurveTarget&, float value)
{
    if (Light* light = AsLight(target))
    {
        // Curves carry floats, so the switch is on for anything further than 0.001 from zero: 0.5
        // and -1 turn it on, 0.0005 turns it off.
        light->EditData().drawHalo = value > 0.001f || value < -0.001f;
        // The switch only matters to the halo entry, so the full recalculation is skipped.
        light->UpdateHalo();
    }
}

float IntensityGetter(Object* target, const CurveTarget&)
{
    const Light* light = AsLight(target);
    return light != nullptr ? light->GetData().intensity : 0.0f;
}
void IntensitySetter(Object* target, const CurveTarget&, float value)
{
    if (Light* light = AsLight(target))
    {
        // Negative values, such as a curve overshooting below zero between keys, are stored as 0.
        light->EditData().intensity = value < 0.0f ? 0.0f : value;
        light->RecalculateDerived();
    }
}

float RangeGetter(Object* target, const CurveTarget&)
{
    const Light* light = AsLight(target);
    // Goes through GetEffectiveRange, whereas RangeSetter writes the stored range field.
    return light != nullptr ? light->GetData().GetEffectiveRange() : 0.0f;
}
void RangeSetter(Object* target, const CurveTarget&, float value)
{
    if (Light* light = AsLight(target))
    {
        // The test is written as "greater than zero", so NaN also ends up as 0.
        light->EditData().range = value > 0.0f ? value : 0.0f;
        light->RecalculateDerived();
    }
}

float SpotAngleGetter(Object* target, const CurveTarget&)
{
    const Light* light = AsLight(target);
    return light != nullptr ? light->GetData().spotAngle : 0.0f;
}
void SpotAngleSetter(Object* target, const CurveTarget&, float value)
{
    if (Light* light = AsLight(target))
    {
        light->EditData().spotAngle = value;
        // Same order as for the cookie size: write, validate, then derive.
        light->EditData().Validate();
        light->RecalculateDerived();
    }
}

float TemperatureGetter(Object* target, const CurveTarget&)
{
    const Light* light = AsLight(target);
    return light != nullptr ? light->GetData().colorTemperature : 0.0f;
}
void TemperatureSetter(Object* target, const CurveTarget&, float value)
{
    if (Light* light = AsLight(target))
    {
        light->EditData().colorTemperature = value;
        light->RecalculateDerived();
    }
}

GenericPropertyBinding MakeLightBinding()
{
    const RuntimeClassInfo* floatType = GetMessageParameterClass(kMessageParameterFloat);
    const RuntimeClassInfo* boolType = GetMessageParameterClass(kMessageParameterBool);
    GenericPropertyBinding binding;
    // These strings identify the properties to clips, so changing one detaches the curves that use
    // it.
    binding.Register("m_Color.r", floatType, &ColorGetter<&ColorRGBAf::r>, &ColorSetter<&ColorRGBAf::r>);
    binding.Register("m_Color.g", floatType, &ColorGetter<&ColorRGBAf::g>, &ColorSetter<&ColorRGBAf::g>);
    binding.Register("m_Color.b", floatType, &ColorGetter<&ColorRGBAf::b>, &ColorSetter<&ColorRGBAf::b>);
    binding.Register("m_Color.a", floatType, &ColorGetter<&ColorRGBAf::a>, &ColorSetter<&ColorRGBAf::a>);
    binding.Register("m_CookieSize", floatType, &CookieSizeGetter, &CookieSizeSetter);
    // Declared as bool although both functions exchange floats; they convert on each side.
    binding.Register("m_DrawHalo", boolType, &DrawHaloGetter, &DrawHaloSetter);
    binding.Register("m_Intensity", floatType, &IntensityGetter, &IntensitySetter);
    binding.Register("m_Range", floatType, &RangeGetter, &RangeSetter);
    binding.Register("m_Shadows.m_Strength", floatType, &ShadowGetter<&ShadowSettings::m_Strength>,
                     &ShadowSetter<&ShadowSettings::m_Strength>);
    binding.Register("m_Shadows.m_Bias", floatType, &ShadowGetter<&ShadowSettings::m_Bias>,
                     &ShadowSetter<&ShadowSettings::m_Bias>);
    binding.Register("m_Shadows.m_NormalBias", floatType, &ShadowGetter<&ShadowSettings::m_NormalBias>,
                     &ShadowSetter<&ShadowSettings::m_NormalBias>);
    binding.Register("m_Shadows.m_NearPlane", floatType, &ShadowGetter<&ShadowSettings::m_NearPlane>,
                     &ShadowSetter<&ShadowSettings::m_NearPlane>);
    binding.Register("m_SpotAngle", floatType, &SpotAngleGetter, &SpotAngleSetter);
    binding.Register("m_ColorTemperature", floatType, &TemperatureGetter, &TemperatureSetter);
    return binding;
}
} // namespace

const GenericPropertyBinding& GetLightAnimationBinding()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const GenericPropertyBinding s_Binding = MakeLightBinding();
    return s_Binding;
}
