#include "Runtime/files/persistent/GenericPropertyBinding.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/BaseObject.h"

namespace
{
// A light's animatable values, reached through the target pointer.
struct GpbLightValues
{
    float intensity = 1.5f;
    float range = 10.0f;
    bool drawHalo = false;
};

GpbLightValues s_GpbLight;
Object* const kGpbTarget = reinterpret_cast<Object*>(&s_GpbLight);

float GpbGetIntensity(Object* target, const CurveTarget&)
{
    return reinterpret_cast<GpbLightValues*>(target)->intensity;
}
void GpbSetIntensity(Object* target, const CurveTarget&, float value)
{
    reinterpret_cast<GpbLightValues*>(target)->intensity = value;
}
float GpbGetRange(Object* target, const CurveTarget&)
{
    return reinterpret_cast<GpbLightValues*>(target)->range;
}
void GpbSetRange(Object* target, const CurveTarget&, float value)
{
    reinterpret_cast<GpbLightValues*>(target)->range = value;
}
float GpbGetHalo(Object* target, const CurveTarget&)
{
    return reinterpret_cast<GpbLightValues*>(target)->drawHalo ? 1.0f : 0.0f;
}
void GpbSetHalo(Object* target, const CurveTarget&, float value)
{
    reinterpret_cast<GpbLightValues*>(target)->drawHalo = value > 0.5f;
}

// Stand-ins for the float and bool pseudo classes.
RuntimeClassInfo s_GpbFloatType;
RuntimeClassInfo s_GpbBoolType;

class GenericPropertyBindingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_GpbLight = GpbLightValues();
        ASSERT_TRUE(m_Binding.Register("m_Range", &s_GpbFloatType, &GpbGetRange, &GpbSetRange));
        ASSERT_TRUE(m_Binding.Register("m_DrawHalo", &s_GpbBoolType, &GpbGetHalo, &GpbSetHalo));
        ASSERT_TRUE(m_Binding.Register("m_Intensity", &s_GpbFloatType, &GpbGetIntensity, &GpbSetIntensity));
    }

    GenericPropertyBinding m_Binding;
};
} // namespace

TEST(GenericPropertyBindingHashTest, HashIsTheStandardCrc32OfThePath)
{
    EXPECT_EQ(GenericPropertyBinding::HashPath("123456789"), 0xCBF43926u);
    EXPECT_EQ(GenericPropertyBinding::HashPath(""), 0u);
}

TEST_F(GenericPropertyBindingTest, RegisteredPropertyBindsAndIsReadAndWrittenThroughItsFunctions)
{
    GenericBinding binding;
    ASSERT_TRUE(m_Binding.GenerateBinding("m_Intensity", false, binding));
    EXPECT_EQ(binding.attribute, GenericPropertyBinding::HashPath("m_Intensity"));

    CurveTarget target;
    target.target = kGpbTarget;
    EXPECT_EQ(m_Binding.BindValue(*kGpbTarget, binding, target), &s_GpbFloatType);
    EXPECT_FLOAT_EQ(m_Binding.GetFloatValue(target), 1.5f);
    m_Binding.SetFloatValue(target, 4.0f);
    EXPECT_FLOAT_EQ(s_GpbLight.intensity, 4.0f);
    EXPECT_FLOAT_EQ(s_GpbLight.range, 10.0f) << "only the bound property changes";

    ASSERT_TRUE(m_Binding.GenerateBinding("m_DrawHalo", false, binding));
    EXPECT_EQ(m_Binding.BindValue(*kGpbTarget, binding, target), &s_GpbBoolType);
    m_Binding.SetFloatValue(target, 1.0f);
    EXPECT_TRUE(s_GpbLight.drawHalo);
}

TEST_F(GenericPropertyBindingTest, OtherCaseUnknownPathsAndObjectCurvesDoNotBind)
{
    GenericBinding binding;
    binding.attribute = 77;
    EXPECT_FALSE(m_Binding.GenerateBinding("m_intensity", false, binding));
    EXPECT_FALSE(m_Binding.GenerateBinding("m_SpotAngle", false, binding));
    EXPECT_FALSE(m_Binding.GenerateBinding("m_Intensity", true, binding));
    EXPECT_EQ(binding.attribute, 77u) << "a refused binding leaves the record alone";

    CurveTarget target;
    binding.attribute = GenericPropertyBinding::HashPath("m_Intensity");
    binding.isPPtrCurve = 1;
    EXPECT_EQ(m_Binding.BindValue(*kGpbTarget, binding, target), nullptr);
    binding.isPPtrCurve = 0;
    binding.attribute = GenericPropertyBinding::HashPath("m_intensity");
    EXPECT_EQ(m_Binding.BindValue(*kGpbTarget, binding, target), nullptr);
}

TEST_F(GenericPropertyBindingTest, SeventeenthRegistrationIsRefused)
{
    for (int i = 3; i < 16; ++i)
    {
        const std::string path = "m_Extra" + std::to_string(i);
        ASSERT_TRUE(m_Binding.Register(path.c_str(), &s_GpbFloatType, &GpbGetRange, &GpbSetRange));
    }
    ScopedLogCapture log;
    EXPECT_FALSE(m_Binding.Register("m_SpotAngle", &s_GpbFloatType, &GpbGetRange, &GpbSetRange));
    EXPECT_EQ(m_Binding.GetCount(), 16u);
    GenericBinding binding;
    EXPECT_FALSE(m_Binding.GenerateBinding("m_SpotAngle", false, binding));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("'m_SpotAngle'"), std::string::npos);

    // A curve target that names no entry is refused rather than read past the table.
    CurveTarget stray;
    stray.address = reinterpret_cast<void*>(static_cast<uintptr_t>(16));
    stray.target = kGpbTarget;
    EXPECT_EQ(m_Binding.GetFloatValue(stray), 0.0f);
    m_Binding.SetFloatValue(stray, 3.0f);
    EXPECT_EQ(log.Errors().size(), 3u);
}
