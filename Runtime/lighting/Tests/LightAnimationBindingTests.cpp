/*
 * Checks the binding through which animation curves read and write a light's properties: that
 * class set-up registers it, and that a written value goes through its property's own rule before
 * it lands in the light's data. Tests make a light with AddLight, turn a property path into a
 * curve target with Bind, write with SetFloatValue, then look at the light's data or read back
 * with GetFloatValue. The game objects behind the lights collect in m_Objects, and TearDown
 * destroys them.
 */
#include <gtest/gtest.h>

#include "Runtime/Mono/IAnimation.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/Tests/AnimationBindingRecorder.h"
#include "Runtime/files/persistent/GenericPropertyBinding.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/LightAnimationBindings.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
class LightAnimationBindingTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureTransformTestEnvironment(); }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyTransformObject(gameObject);
    }
    Light& AddLight(int32_t type)
    {
        GameObject* gameObject = NewTransformObject("light");
        m_Objects.push_back(gameObject);
        auto* light = NewTestObject<Light>();
        light->EditData().type = type;
        gameObject->AddComponentInternal(light);
        light->OnLoaded(0);
        return *light;
    }
    // Binds the property on the light; the curve target to read and write.
    CurveTarget Bind(Light& light, const char* property)
    {
        const GenericPropertyBinding& binding = GetLightAnimationBinding();
        GenericBinding generic;
        // EXPECT rather than ASSERT, because a failed ASSERT returns nothing and Bind has to
        // return a target. After a failure the test goes on, with the property name in the
        // message.
        EXPECT_TRUE(binding.GenerateBinding(core::string(property), false, generic)) << property;
        CurveTarget target;
        target.target = &light;
        EXPECT_NE(nullptr, binding.BindValue(light, generic, target)) << property;
        return target;
    }
    std::vector<GameObject*> m_Objects;
};

TEST_F(LightAnimationBindingTest, ClassSetUpRegistersTypeTwentyFive)
{
    AnimationBindingRecorder recorder;
    IAnimation* previous = ModuleRegistry::Animation();
    // The recorder lives on this test's stack, so the previous module goes back before the first
    // ASSERT, which could leave the test early.
    ModuleRegistry::SetAnimation(&recorder);
    Light::PostInitializeClass();
    ModuleRegistry::SetAnimation(previous);
    ASSERT_EQ(1u, recorder.registered.size());
    EXPECT_EQ(Light::GetClassInfoStatic(), recorder.registered[0].classInfo);
    EXPECT_EQ(25, recorder.registered[0].customType);
    EXPECT_EQ(&GetLightAnimationBinding(), recorder.registered[0].binding);
    EXPECT_EQ(14u, GetLightAnimationBinding().GetCount());
}

TEST_F(LightAnimationBindingTest, WritesFollowEachPropertysRules)
{
    const GenericPropertyBinding& binding = GetLightAnimationBinding();
    Light& spot = AddLight(kLightSpot);

    const CurveTarget halo = Bind(spot, "m_DrawHalo");
    binding.SetFloatValue(halo, 1.0f);
    EXPECT_TRUE(spot.GetData().drawHalo);
    // A small value that isn't zero still counts as off, and it reads back as 0 rather than as the
    // 0.0005 written.
    binding.SetFloatValue(halo, 0.0005f);
    EXPECT_FALSE(spot.GetData().drawHalo);
    EXPECT_EQ(0.0f, binding.GetFloatValue(halo));

    // The spot angle is validated; the derived values follow.
    const CurveTarget angle = Bind(spot, "m_SpotAngle");
    binding.SetFloatValue(angle, 0.0f);
    EXPECT_EQ(1.0f, spot.GetData().spotAngle);
    EXPECT_EQ(1.0f, spot.GetData().gpuData.spotAngle);

    const CurveTarget intensity = Bind(spot, "m_Intensity");
    // A negative intensity is raised to 0, unlike the shadow strength below, which keeps a 3.
    binding.SetFloatValue(intensity, -2.0f);
    EXPECT_EQ(0.0f, spot.GetData().intensity);

    // Shadow values are stored as they come.
    const CurveTarget strength = Bind(spot, "m_Shadows.m_Strength");
    binding.SetFloatValue(strength, 3.0f);
    EXPECT_EQ(3.0f, spot.GetData().shadows.m_Strength);

    const CurveTarget red = Bind(spot, "m_Color.r");
    binding.SetFloatValue(red, 0.25f);
    EXPECT_EQ(0.25f, spot.GetData().color.r);
    EXPECT_EQ(1.0f, spot.GetData().color.g);

    // An area light's range reads back as its area range.
    Light& area = AddLight(kLightArea);
    area.EditData().intensity = 2.0f;
    // The area range is a derived value, so it is recalculated after the direct edit of the
    // intensity and before the curve reads it.
    area.RecalculateDerived();
    const CurveTarget range = Bind(area, "m_Range");
    EXPECT_FLOAT_EQ(area.GetData().areaRange, binding.GetFloatValue(range));
    EXPECT_NE(area.GetData().range, binding.GetFloatValue(range));
}
} // namespace
