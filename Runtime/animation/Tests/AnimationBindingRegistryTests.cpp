/*
 * Follows a float curve from its name to the object it drives: a path, class and attribute become
 * a GenericBinding, which is bound to a CurveTarget that floats are written to and read from. The
 * first tests take the steps one at a time: path hashes, activity targets, plain fields and the
 * watch that clears targets of destroyed objects. The later ones register a custom binding through
 * the module interface and sample it with an Animation component. The registry is reached through
 * a global accessor, so the tests that need it make an AnimationTestScene first.
 */
#include "Runtime/animation/AnimationBindingRegistry.h"

#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/SorvikAnimation.h"
#include "Runtime/animation/Tests/AnimationTestSupport.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/RectTransformPropertyBinding.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

// A component with one float that a custom binding animates.
class TestBindingTarget : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(TestBindingTarget, Velto::Component)

    TestBindingTarget(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
    float m_Value = 0.0f;
};

// The class ID must differ from those of other classes, since classes are also looked up by ID;
// the test component of the clip tests has 9461.
VELTO_IMPLEMENT_OBJECT_CLASS(TestBindingTarget, "TestBindingTarget", "", 9462, kClassFlagsNone)

namespace
{
const TestClassRegistration s_RegisterBindingTarget(&TestBindingTarget::RegisterClass);

// Serves "m_Value" of TestBindingTarget, scaled by its factor.
class TestValueBinding final : public IAnimationBinding
{
public:
    explicit TestValueBinding(float factor)
        : m_Factor(factor)
    {
    }
    float GetFloatValue(const CurveTarget& target) const override
    {
        // The cast is unchecked, so this binding may only be registered for TestBindingTarget, and
        // target.target must be set.
        return static_cast<TestBindingTarget*>(target.target)->m_Value;
    }
    void SetFloatValue(const CurveTarget& target, float value) const override
    {
        // The factor applies to writes only. With factor 10, writing 0.5 stores 5 and reading
        // gives 5, so writing a read value back would scale it again, to 50.
        static_cast<TestBindingTarget*>(target.target)->m_Value = value * m_Factor;
    }
    void SetPPtrValue(const CurveTarget&, int32_t) const override {}
    int32_t GetPPtrValue(const CurveTarget&) const override { return 0; }
    bool GenerateBinding(const core::string& attribute, bool isObjectReference, GenericBinding& out) const override
    {
        // Only the exact, case-sensitive name of a float attribute is accepted; on refusal the
        // output binding stays as it was.
        if (isObjectReference || std::strcmp(attribute.c_str(), "m_Value") != 0)
            return false;
        // This number has meaning only within this class: BindValue accepts the same 1 and answers
        // null for the rest.
        out.attribute = 1;
        return true;
    }
    // The returned class tells the caller that the value is a float. The curve target is not
    // filled here, so target.target has to come from the caller before a value is read or written.
    const RuntimeClassInfo* BindValue(Object&, const GenericBinding& binding, CurveTarget&) const override
    {
        return binding.attribute == 1 ? GetMessageParameterClass(kMessageParameterFloat) : nullptr;
    }

private:
    float m_Factor;
};

TEST(AnimationBindingRegistryTest, PathHashesJoinNamesWithSlashes)
{
    EXPECT_EQ(AnimationPathHash("A/B"), 0x04D72634u);
    // The empty path, which names the root itself, hashes to 0.
    EXPECT_EQ(AnimationPathHash(""), 0u);
    // The unfinished state is kept so that a child's path can continue from its parent's.
    // ContinuePathHash puts in the slash itself, and leaves it out for the first name.
    const uint32_t a = ContinuePathHash(0xffffffffu, "A");
    EXPECT_EQ(FinishPathHash(a), AnimationPathHash("A"));
    EXPECT_EQ(FinishPathHash(ContinuePathHash(a, "B")), 0x04D72634u);
    EXPECT_EQ(FinishPathHash(0xffffffffu), 0u);
}

TEST(AnimationBindingRegistryTest, ActivityBindsOnChildrenOnlyAndUsesStrictThreshold)
{
    AnimationTestScene scene;
    GameObject& root = scene.Object("Root");
    GameObject& child = scene.Object("Child", &root);
    const AnimationBindingRegistry& registry = *AnimationBindingRegistry::Get();
    CurveTarget target;
    const GenericBinding rootBinding =
        registry.MakeGenericBinding("", GameObject::GetClassInfoStatic(), 0, "m_IsActive", false);
    // An object may not switch its own root off through the registry: the bind answers null and
    // leaves the target at kind 0.
    EXPECT_EQ(registry.BindFloatCurve(rootBinding, *root.GetTransform(), target), nullptr);
    EXPECT_EQ(target.kind, 0);
    const GenericBinding childBinding =
        registry.MakeGenericBinding("Child", GameObject::GetClassInfoStatic(), 0, "m_IsActive", false);
    ASSERT_NE(registry.BindFloatCurve(childBinding, *child.GetTransform(), target), nullptr);
    EXPECT_EQ(target.kind, 7);
    // A value of exactly 0.001 counts as off, because the magnitude must lie above the threshold;
    // -0.002 passes on magnitude despite its sign.
    WriteFloatTarget(target, 0.001f);
    EXPECT_FALSE(child.IsSelfActive());
    WriteFloatTarget(target, -0.002f);
    EXPECT_TRUE(child.IsSelfActive());
    // Activity reads back as 0 or 1, not as the -0.002 that was written.
    EXPECT_EQ(ReadFloatTarget(target), 1.0f);
}

// Two activity targets on one child and one on another: destroying the first
// child zeroes its two targets only; after the watch is released a destroyed
// target is no longer touched (its callback went with the release).
TEST(AnimationBindingRegistryTest, DestroyedTargetObjectZeroesItsCurveTargets)
{
    AnimationTestScene scene;
    GameObject& root = scene.Object("Root");
    GameObject& arm = scene.Object("Arm", &root);
    GameObject& leg = scene.Object("Leg", &root);
    const AnimationBindingRegistry& registry = *AnimationBindingRegistry::Get();
    CurveTarget targets[3];
    for (size_t i = 0; i < 3; ++i)
    {
        const char* path = i < 2 ? "Arm" : "Leg";
        const GenericBinding binding =
            registry.MakeGenericBinding(path, GameObject::GetClassInfoStatic(), 0, "m_IsActive", false);
        ASSERT_NE(registry.BindFloatCurve(binding, *(i < 2 ? arm : leg).GetTransform(), targets[i]), nullptr);
    }
    // The set points into the local array, so the array has to outlive the watch.
    CurveTargetSet set{targets, 3};
    WatchCurveTargetDestruction(set);
    WatchCurveTargetDestruction(set); // watching again adds nothing
    DestroyTransformObject(&arm);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(targets[i].kind, 0);
        EXPECT_EQ(targets[i].target, nullptr);
    }
    EXPECT_EQ(targets[2].kind, 7);
    EXPECT_EQ(targets[2].target, &leg);
    ReleaseCurveTargetWatch(set);
    DestroyTransformObject(&leg);
    // After the release nobody clears the target: it keeps kind 7 and a pointer to a destroyed
    // object. Only the kind may be looked at here.
    EXPECT_EQ(targets[2].kind, 7);
}

TEST(AnimationBindingRegistryTest, BoolAndFloatFieldWrites)
{
    // Targets of kinds 5 and 6 need neither a scene nor the registry: a write goes straight to the
    // address.
    uint8_t flag = 0;
    CurveTarget boolTarget;
    boolTarget.kind = 6;
    boolTarget.address = &flag;
    EXPECT_TRUE(WriteFloatTarget(boolTarget, 0.5f));
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(WriteFloatTarget(boolTarget, 0.0005f));
    EXPECT_EQ(flag, 0);
    float value = 2.0f;
    CurveTarget floatTarget;
    floatTarget.kind = 5;
    floatTarget.address = &value;
    // Writing the value already stored answers false; the write of 3 below changes the field and
    // answers true.
    EXPECT_FALSE(WriteFloatTarget(floatTarget, 2.0f));
    EXPECT_TRUE(WriteFloatTarget(floatTarget, 3.0f));
    EXPECT_EQ(ReadFloatTarget(floatTarget), 3.0f);
}

TEST(AnimationBindingRegistryTest, HumanAnimatorCurvesBecomeSlots)
{
    AnimationTestScene scene;
    const RuntimeClassInfo* animator = FindClassByIDShared(95);
    const GenericBinding binding =
        AnimationBindingRegistry::Get()->MakeGenericBinding("", animator, 0, "LeftFootT.x", false);
    EXPECT_EQ(binding.customType, AnimationBindingRegistry::kAnimatorCustomType);
    // A human curve gets a small slot number in place of a name hash. The clip tests use the same
    // 14 as the attribute that makes a clip a human motion.
    EXPECT_EQ(binding.attribute, 14u);
}

TEST(AnimationBindingRegistryTest, CustomBindingReachesLegacyAnimationAndLaterRegistrationWins)
{
    AnimationTestScene scene;
    ASSERT_NE(ModuleRegistry::Animation(), nullptr);
    // Registration takes a pointer, so the bindings are static and stay alive after this test
    // ends.
    static const TestValueBinding s_First(1.0f);
    static const TestValueBinding s_Second(10.0f);
    ModuleRegistry::Animation()->RegisterBinding(TestBindingTarget::GetClassInfoStatic(), 25, &s_First);
    ModuleRegistry::Animation()->RegisterBinding(TestBindingTarget::GetClassInfoStatic(), 25, &s_Second);
    GameObject& tower = scene.Object("Tower");
    auto* valueHolder = NewTestObject<TestBindingTarget>();
    tower.AddComponentInternal(valueHolder);
    AnimationClip& clip = scene.Clip("Glow");
    clip.AddFloatCurve(MakeLinearFloatCurve(0.5f, 0.5f, 1.0f), "", TestBindingTarget::GetClassInfoStatic(), "m_Value");
    clip.OnLoaded(0);
    Animation& animation = scene.AddAnimation(tower, {&clip});
    animation.Play("Glow", kStopSameLayer);
    animation.SampleAnimation();
    // The curve is constant at 0.5 and the second binding multiplies by 10, giving 5; the first
    // binding would have left 0.5.
    EXPECT_FLOAT_EQ(valueHolder->m_Value, 5.0f);
    // For a custom binding the bound curve's kind is the custom type number itself.
    EXPECT_EQ(animation.GetBoundCurves()[0].kind, 25);
}

// The module's start-up makes the rectangle transform's depth animatable.
TEST(AnimationBindingRegistryTest, RectTransformDepthBindsThroughItsOwnBinding)
{
    AnimationTestScene scene;
    const AnimationBindingRegistry* registry = AnimationBindingRegistry::Get();
    const GenericBinding depth =
        registry->MakeGenericBinding("", UI::RectTransform::GetClassInfoStatic(), 0, "m_LocalPosition.z", false);
    EXPECT_EQ(RectTransformPropertyBinding::kCustomType, depth.customType);
    EXPECT_EQ(RectTransformPropertyBinding::AttributeHash(), depth.attribute);
    EXPECT_EQ(&GetRectTransformPropertyBinding(), registry->GetBinding(RectTransformPropertyBinding::kCustomType));
    const GenericBinding width =
        registry->MakeGenericBinding("", UI::RectTransform::GetClassInfoStatic(), 0, "m_SizeDelta.x", false);
    // Another attribute of the same class must not fall to the depth binding.
    EXPECT_NE(RectTransformPropertyBinding::kCustomType, width.customType);
}
} // namespace
