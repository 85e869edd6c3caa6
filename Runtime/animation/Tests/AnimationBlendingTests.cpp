/*
 * Checks how an Animation component blends its enabled states and writes the result to transforms,
 * fields and object activity. A test fills clips with curves, calls OnLoaded, hands them to
 * AddAnimation, then either sets up the states by hand or calls Play. SampleAnimation evaluates
 * the pose at once, while AdvanceTo moves the scene's time and lets the component update. The
 * checks read the animated objects and the list of bound curves, which shows what each curve was
 * attached to.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationBindingRegistry.h"
#include "Runtime/animation/Tests/AnimationTestSupport.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
struct BlendStateSpec
{
    float value; // constant x position of the clip
    // Higher layers take their share first; lower ones divide what is left.
    int32_t layer;
    float weight;
};

struct BlendCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<BlendStateSpec> states;
    // Half weight on layer 1 gives 0.5 × 10 and leaves 0.5 × 0 for layer 0, so 5. Two weights of
    // 0.6 on one layer sum to 1.2 and are scaled to 0.5 each, again 5. A single state at 0.3 still
    // gives 10, not 3: the object's own position does not fill the missing weight.
    float expectedX;
};

// The weights here are chosen so that the blended x position shows each rule.
const BlendCase kBlendCases[] = {
    {"SingleStateTakesFullValue", {{10.0f, 0, 0.3f}}, 10.0f},
    {"FullHigherLayerLeavesNothingBelow", {{10.0f, 1, 1.0f}, {0.0f, 0, 1.0f}}, 10.0f},
    {"HalfHigherLayerSharesHalf", {{10.0f, 1, 0.5f}, {0.0f, 0, 1.0f}}, 5.0f},
    {"SameLayerOverOneIsScaled", {{10.0f, 0, 0.6f}, {0.0f, 0, 0.6f}}, 5.0f},
    {"SameLayerUnequal", {{10.0f, 0, 0.75f}, {0.0f, 0, 0.25f}}, 7.5f},
};

class AnimationBlendTest : public testing::TestWithParam<BlendCase>
{
};

// Clip names are ordered so that the sorted order matches the case's order
// within a layer (names descend).
TEST_P(AnimationBlendTest, BlendsConstantCurvesByLayerAndWeight)
{
    AnimationTestScene scene;
    GameObject& tower = scene.Object("Tower");
    std::vector<AnimationClip*> clips;
    const BlendCase& blend = GetParam();
    for (size_t i = 0; i < blend.states.size(); ++i)
    {
        // The first state's clip is "Z", the next "Y" and so on, which limits a case to 26 states.
        const std::string name = std::string(1, char('Z' - i));
        AnimationClip& clip = scene.Clip(name.c_str());
        // Both ends of the curve get the same value, so the result depends on weights and layers
        // and not on the sampled time.
        const Vector3f value(blend.states[i].value, 0.0f, 0.0f);
        clip.AddPositionCurve(MakeLinearVectorCurve(value, value, 1.0f), "");
        clip.SetWrapMode(kWrapLoop);
        clip.OnLoaded(0);
        clips.push_back(&clip);
    }
    Animation& animation = scene.AddAnimation(tower, clips);
    for (size_t i = 0; i < blend.states.size(); ++i)
    {
        // Layer, enabled flag and weight are set directly instead of through Play, so that the
        // blend sees exactly the numbers of the case.
        AnimationState* state = animation.GetState(clips[i]->GetName());
        state->SetLayer(blend.states[i].layer);
        state->SetEnabled(true);
        state->SetWeight(blend.states[i].weight);
    }
    animation.SampleAnimation();
    EXPECT_NEAR(tower.GetTransform()->GetLocalPosition().x, blend.expectedX, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Animation, AnimationBlendTest, testing::ValuesIn(kBlendCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(AnimationBlendingTest, ThirtyThreeStatesTakeTheFullBlendWithTheSameWeights)
{
    AnimationTestScene scene;
    GameObject& tower = scene.Object("Tower");
    std::vector<AnimationClip*> clips;
    for (int i = 0; i < 33; ++i)
    {
        // Counting from 100 keeps the numbers at three digits, so text order equals number order;
        // "Clip9" would sort after "Clip10".
        const std::string name = "Clip" + std::to_string(100 + i);
        AnimationClip& clip = scene.Clip(name.c_str());
        // The first clip (sorted last: names descend) is at 33, the rest at 0.
        const Vector3f value(i == 0 ? 33.0f : 0.0f, 0.0f, 0.0f);
        clip.AddPositionCurve(MakeLinearVectorCurve(value, value, 1.0f), "");
        clip.OnLoaded(0);
        clips.push_back(&clip);
    }
    Animation& animation = scene.AddAnimation(tower, clips);
    for (AnimationClip* clip : clips)
    {
        AnimationState* state = animation.GetState(clip->GetName());
        state->SetEnabled(true);
        // The weights sum to 16.5, far above one, and are scaled down to 0.5 / 16.5 = 1/33 each.
        state->SetWeight(0.5f);
    }
    animation.SampleAnimation();
    // 33 equal weights share the property: 33 × 1/33.
    EXPECT_NEAR(tower.GetTransform()->GetLocalPosition().x, 1.0f, 1e-4f);
}

TEST(AnimationBlendingTest, OppositeHemisphereRotationsBlendTheShortWay)
{
    AnimationTestScene scene;
    GameObject& tower = scene.Object("Tower");
    // The sine and cosine of 45°, the half angle of a 90° turn.
    const float half = std::sqrt(0.5f);
    // The variable a holds the clip named "B" and b the one named "A"; the state lookups below go
    // by clip name.
    AnimationClip& a = scene.Clip("B");
    a.AddRotationCurve(MakeConstantRotationCurve(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f), "");
    a.OnLoaded(0);
    AnimationClip& b = scene.Clip("A");
    // 90° about y, written in the other hemisphere.
    b.AddRotationCurve(MakeConstantRotationCurve(Quaternionf(0.0f, -half, 0.0f, -half), 1.0f), "");
    b.OnLoaded(0);
    Animation& animation = scene.AddAnimation(tower, {&a, &b});
    for (const char* name : {"A", "B"})
    {
        animation.GetState(name)->SetEnabled(true);
        animation.GetState(name)->SetWeight(0.5f);
    }
    animation.SampleAnimation();
    const Quaternionf rotation = tower.GetTransform()->GetLocalRotation();
    // 45° about y (either sign of the whole quaternion).
    const float expectedY = std::sin(0.3926991f);
    // The angle is 22.5° in radians, half of the expected 45° turn. Absolute values are compared
    // because a quaternion and its negation are the same rotation.
    EXPECT_NEAR(std::fabs(rotation.y), expectedY, 1e-5f);
    EXPECT_NEAR(std::fabs(rotation.w), std::cos(0.3926991f), 1e-5f);
    // The absolute values above cannot tell +45° from -45°; equal signs of y and w can. Averaging
    // the two keys without flipping one would give y about -0.924 and w about 0.383, a turn of
    // -135°.
    EXPECT_GT(rotation.y * rotation.w, 0.0f);
}

TEST(AnimationBlendingTest, EulerCurveInDegreesBecomesQuaternion)
{
    AnimationTestScene scene;
    GameObject& tower = scene.Object("Tower");
    AnimationClip& clip = scene.Clip("Turn");
    clip.AddEulerCurve(MakeLinearVectorCurve(Vector3f(0.0f, 90.0f, 0.0f), Vector3f(0.0f, 90.0f, 0.0f), 1.0f), "");
    clip.OnLoaded(0);
    Animation& animation = scene.AddAnimation(tower, {&clip});
    animation.Play("Turn", kStopSameLayer);
    animation.SampleAnimation();
    const Quaternionf rotation = tower.GetTransform()->GetLocalRotation();
    // sin and cos of 45°.
    EXPECT_NEAR(rotation.x, 0.0f, 1e-6f);
    // A 90° turn about y has sin 45° in y and cos 45° in w. Were the curve's degrees taken as
    // radians, these numbers would not come out.
    EXPECT_NEAR(rotation.y, 0.7071068f, 1e-6f);
    EXPECT_NEAR(rotation.z, 0.0f, 1e-6f);
    EXPECT_NEAR(rotation.w, 0.7071068f, 1e-6f);
}

TEST(AnimationBlendingTest, ActivityCurveUsesStrictThreshold)
{
    AnimationTestScene scene;
    GameObject& tower = scene.Object("Tower");
    GameObject& flag = scene.Object("Flag", &tower);
    AnimationClip& clip = scene.Clip("Hide");
    clip.AddFloatCurve(MakeLinearFloatCurve(0.0005f, 0.0005f, 1.0f), "Flag", GameObject::GetClassInfoStatic(),
                       "m_IsActive");
    clip.OnLoaded(0);
    Animation& animation = scene.AddAnimation(tower, {&clip});
    animation.Play("Hide", kStopSameLayer);
    animation.SampleAnimation();
    EXPECT_FALSE(flag.IsSelfActive());
    // Stops the test here if nothing was recorded, as the next line indexes the list.
    ASSERT_EQ(animation.GetBoundCurves().size(), 1u);
    EXPECT_EQ(animation.GetBoundCurves()[0].kind, kLegacyActive);
}

TEST(AnimationBlendingTest, ChildTransformIsMarkedAndUnknownPathsStayUnbound)
{
    AnimationTestScene scene;
    GameObject& tower = scene.Object("Tower");
    GameObject& arm = scene.Object("Arm", &tower);
    scene.Object("Hand", &arm);
    AnimationClip& clip = scene.Clip("Wave");
    // The curve runs from 0 to 2 in one second, so half a second gives 1.
    clip.AddPositionCurve(MakeLinearVectorCurve(Vector3f(), Vector3f(2.0f, 0.0f, 0.0f), 1.0f), "Arm");
    clip.AddPositionCurve(MakeLinearVectorCurve(Vector3f(), Vector3f(2.0f, 0.0f, 0.0f), 1.0f), "Arm/Hand");
    clip.AddPositionCurve(MakeLinearVectorCurve(Vector3f(), Vector3f(2.0f, 0.0f, 0.0f), 1.0f), "Missing");
    // A float curve named like a transform channel must not bind as a vector.
    clip.AddFloatCurve(MakeLinearFloatCurve(1.0f, 1.0f, 1.0f), "", Transform::GetClassInfoStatic(), "m_LocalPosition");
    clip.OnLoaded(0);
    Animation& animation = scene.AddAnimation(tower, {&clip});
    animation.Play("Wave", kStopSameLayer);
    scene.AdvanceTo(0.5);
    EXPECT_FLOAT_EQ(arm.GetTransform()->GetLocalPosition().x, 1.0f);
    const auto& bound = animation.GetBoundCurves();
    // Curves that find no target keep their entry, so the indices follow the order in which the
    // curves were added: 2 is "Missing" and 3 the float curve.
    ASSERT_EQ(bound.size(), 4u);
    EXPECT_EQ(bound[2].kind, kLegacyUnbound);
    EXPECT_EQ(bound[3].kind, kLegacyUnbound);
    // Arm covers Hand: only Arm is listed as affected.
    ASSERT_EQ(animation.GetAffectedTransforms().size(), 1u);
    EXPECT_EQ(animation.GetAffectedTransforms()[0], arm.GetTransform());
    // The tower would have moved if the float curve named like its position had been written.
    EXPECT_FLOAT_EQ(tower.GetTransform()->GetLocalPosition().x, 0.0f);
}

TEST(AnimationBlendingTest, DestroyedTargetForcesRebindAndOthersKeepAnimating)
{
    AnimationTestScene scene;
    GameObject& tower = scene.Object("Tower");
    GameObject& arm = scene.Object("Arm", &tower);
    GameObject& leg = scene.Object("Leg", &tower);
    AnimationClip& clip = scene.Clip("Walk");
    clip.SetWrapMode(kWrapLoop);
    clip.AddPositionCurve(MakeLinearVectorCurve(Vector3f(), Vector3f(2.0f, 0.0f, 0.0f), 1.0f), "Arm");
    clip.AddPositionCurve(MakeLinearVectorCurve(Vector3f(), Vector3f(4.0f, 0.0f, 0.0f), 1.0f), "Leg");
    clip.OnLoaded(0);
    Animation& animation = scene.AddAnimation(tower, {&clip});
    animation.Play("Walk", kStopSameLayer);
    // A quarter of the way from 0 to 4 puts the leg at 1; at 0.5 it is at 2.
    scene.AdvanceTo(0.25);
    EXPECT_FLOAT_EQ(leg.GetTransform()->GetLocalPosition().x, 1.0f);
    // The Animation holds a binding to this object, so it has to resolve its curves again before
    // the next write.
    DestroyTransformObject(&arm);
    scene.AdvanceTo(0.5);
    EXPECT_FLOAT_EQ(leg.GetTransform()->GetLocalPosition().x, 2.0f);
    // Entry 0 is the arm's curve. Its path no longer leads anywhere, so it stays in the list
    // unbound and the leg's entry keeps its place.
    EXPECT_EQ(animation.GetBoundCurves()[0].kind, kLegacyUnbound);
}

TEST(AnimationBlendingTest, DeactivatingItsOwnObjectStopsTheBlendSafely)
{
    AnimationTestScene scene;
    GameObject& tower = scene.Object("Tower");
    AnimationClip& clip = scene.Clip("Vanish");
    // Here the empty path does reach the component's own object, although the registry's
    // BindFloatCurve refuses activity on the root.
    clip.AddFloatCurve(MakeLinearFloatCurve(0.0f, 0.0f, 1.0f), "", GameObject::GetClassInfoStatic(), "m_IsActive");
    // A second curve on the same object gives the blend more to write besides the activity that
    // switches the object off.
    clip.AddPositionCurve(MakeLinearVectorCurve(Vector3f(), Vector3f(2.0f, 0.0f, 0.0f), 1.0f), "");
    clip.OnLoaded(0);
    Animation& animation = scene.AddAnimation(tower, {&clip});
    animation.Play("Vanish", kStopSameLayer);
    scene.AdvanceTo(0.5);
    EXPECT_FALSE(tower.IsSelfActive());
    // Switching the object off during its own update must also take the component out of the
    // update list and stop its states.
    EXPECT_FALSE(animation.IsInUpdateList());
    EXPECT_FALSE(animation.IsAnyPlaying());
}
// Native fields bind through the registry's field tables: a transform's float
// leaf by its dotted path (kind 5) and a component's bool field (kind 6, which
// stores whether the magnitude is above 0.001).
TEST(AnimationBlendingTest, FloatAndBoolFieldsBindThroughTheTypeTree)
{
    // The registry may already be up (the program's other cases share it):
    // only one made here is destroyed here.
    struct RegistryForThisCase
    {
        // Initialised before the constructor body runs, so it records the state before Create.
        // Asking again in the destructor would find a registry in either case.
        const bool made = AnimationBindingRegistry::Get() == nullptr;
        RegistryForThisCase()
        {
            if (made)
                AnimationBindingRegistry::Create();
        }
        // Also runs when an ASSERT leaves the test early. The scenes live inside the loop, so they
        // are gone before the registry is destroyed.
        ~RegistryForThisCase()
        {
            if (made)
                AnimationBindingRegistry::Destroy();
        }
    } registry;
    struct Case
    {
        float boolCurveValue;
        bool expected;
    };
    // The three values cover a magnitude above the threshold, one below it, and a negative one
    // that still counts as true.
    for (const Case c : {Case{0.5f, true}, Case{0.0005f, false}, Case{-0.5f, true}})
    {
        AnimationTestScene scene;
        GameObject& tower = scene.Object("Tower");
        GameObject& arm = scene.Object("Arm", &tower);
        AnimationClip& clip = scene.Clip("Raise");
        // The full dotted name reaches a single float inside the position; the third curve,
        // without ".y", names the whole vector and must stay unbound.
        clip.AddFloatCurve(MakeLinearFloatCurve(3.0f, 3.0f, 1.0f), "Arm", Transform::GetClassInfoStatic(),
                           "m_LocalPosition.y");
        clip.AddFloatCurve(MakeLinearFloatCurve(c.boolCurveValue, c.boolCurveValue, 1.0f), "",
                           Animation::GetClassInfoStatic(), "m_PlayAutomatically");
        clip.AddFloatCurve(MakeLinearFloatCurve(1.0f, 1.0f, 1.0f), "", Transform::GetClassInfoStatic(),
                           "m_LocalPosition");
        clip.AddFloatCurve(MakeLinearFloatCurve(1.0f, 1.0f, 1.0f), "", GameObject::GetClassInfoStatic(), "m_Layer");
        clip.OnLoaded(0);
        // The last argument is the opposite of the expected value, so a curve that wrote nothing
        // could not satisfy the check on m_PlayAutomatically.
        Animation& animation = scene.AddAnimation(tower, {&clip}, 0, !c.expected);
        animation.Play("Raise", kStopSameLayer);
        animation.SampleAnimation();
        // The curve value is printed on failure, since all three cases share this line.
        EXPECT_EQ(animation.m_PlayAutomatically, c.expected) << c.boolCurveValue;
        const auto& bound = animation.GetBoundCurves();
        ASSERT_EQ(bound.size(), 4u);
        // The transform's float leaf binds (its stored copy of the position).
        EXPECT_EQ(bound[0].kind, kLegacyFloat);
        EXPECT_EQ(bound[0].targetObject, arm.GetTransform());
        EXPECT_EQ(bound[1].kind, kLegacyBool);
        // A vector is not a float leaf and an integer field is not animatable.
        EXPECT_EQ(bound[2].kind, kLegacyUnbound);
        EXPECT_EQ(bound[3].kind, kLegacyUnbound);
    }
}

} // namespace
