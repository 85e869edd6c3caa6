/*
 * Exercises the human pose operations by running them on poses built from a seed and comparing the
 * result with an untouched copy or with values worked out by hand. Two seeds give different roots,
 * muscles and fingers, so a part that was skipped, swapped or wrongly copied shows up. The
 * comparison helpers cover the mixed parts, while goal weights and look-at weights are checked one
 * by one where they matter. Sums follow a fixed order: clear, add with a weight, then finish with
 * the total of the added weights. The last test looks up names, translation bones and mask bits at
 * and beyond the ends of their ranges.
 */
#include "Runtime/animation/sorvik/HumanPose.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "Runtime/animation/Tests/SorvikTestExpect.h"

using namespace sorvik;
using namespace sorvik_test;

namespace
{
// A pose with every mixed part set to distinct values.
HumanPose BusyHumanPose(float seed)
{
    HumanPose pose;
    pose.m_RootX.t = {seed, 2.0f * seed, -seed, 0.0f};
    pose.m_RootX.q = AxisAngle(1, 2, 3, seed);
    for (size_t g = 0; g < HumanPose::kGoalCount; ++g)
    {
        pose.m_GoalArray[g].m_X.t = {seed + g, -1.0f, 0.5f * g, 0.0f};
        pose.m_GoalArray[g].m_X.q = AxisAngle(g + 1.0f, 1, 0, seed * 0.5f);
        // Independent of the seed: goal 1 gets 0.25 and goal 2 gets 0.5, numbers that the copy and
        // reset tests rely on.
        pose.m_GoalArray[g].m_WeightT = 0.25f * g;
    }
    // The i + 1 keeps muscle 0 away from zero. Muscle 3 holds 0.04 for seed 1 and 0.08 for seed 2.
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = seed * 0.01f * (i + 1);
    for (size_t i = 0; i < HandPose::kFingerValueCount; ++i)
    {
        // The hands differ in factor and sign, so swapping them by mistake cannot go unnoticed.
        pose.m_LeftHandPose.m_DoFArray[i] = seed * 0.02f * (i + 1);
        pose.m_RightHandPose.m_DoFArray[i] = -seed * 0.03f * (i + 1);
    }
    // Entry 0 is a zero vector for any finite seed, so checks of a single translation value use a
    // later entry.
    for (int32_t i = 0; i < kTDoFCount; ++i)
        pose.m_TDoFArray[i] = {seed * i, 0.1f * i, -0.2f * i, 0.0f};
    pose.m_LookAtWeight = {0.5f, 0.6f, 0.7f, 0.8f};
    return pose;
}

// Compares translation and rotation; the scale is left out.
void ExpectSameXform(const xform& a, const xform& b, float tolerance)
{
    ExpectNear3(a.t, b.t, tolerance);
    ExpectSameRotation(a.q, b.q, tolerance);
}

// Goal weights, hints, grab transforms and look-at values are not compared, so a test that depends
// on them needs its own checks.
void ExpectSameMixedParts(const HumanPose& a, const HumanPose& b, float tolerance)
{
    ExpectSameXform(a.m_RootX, b.m_RootX, tolerance);
    for (size_t g = 0; g < HumanPose::kGoalCount; ++g)
        ExpectSameXform(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X, tolerance);
    for (int32_t i = 0; i < kHumanMuscleCount; ++i)
        EXPECT_NEAR(a.m_DoFArray[i], b.m_DoFArray[i], tolerance) << "muscle " << i;
    for (size_t i = 0; i < HandPose::kFingerValueCount; ++i)
    {
        EXPECT_NEAR(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i], tolerance);
        EXPECT_NEAR(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i], tolerance);
    }
    for (int32_t i = 0; i < kTDoFCount; ++i)
        ExpectNear3(a.m_TDoFArray[i], b.m_TDoFArray[i], tolerance);
}

TEST(HumanPoseTest, ConstructionAndResetKeepWhatTheyShould)
{
    HumanPose pose;
    EXPECT_EQ(pose.m_RootX.q.w, 1.0f);
    EXPECT_EQ(pose.m_GoalArray[3].m_X.q.w, 1.0f);
    EXPECT_EQ(pose.m_LeftHandPose.m_GrabX.q.w, 1.0f);
    EXPECT_EQ(pose.m_GoalArray[3].m_X.s.x, 1.0f);
    EXPECT_EQ(pose.m_DoFArray[54], 0.0f);
    EXPECT_EQ(pose.m_LookAtWeight.w, 0.0f);
    EXPECT_EQ(pose.m_TDoFArray[7].x, 0.0f);

    HumanPose busy = BusyHumanPose(1.0f);
    // Reset clears the root, muscles and translation values but keeps the weights: look-at y stays
    // 0.6 and goal 2 stays at 0.25 * 2 = 0.5.
    HumanPoseReset(busy);
    EXPECT_EQ(busy.m_LookAtWeight.y, 0.6f);
    EXPECT_EQ(busy.m_GoalArray[2].m_WeightT, 0.5f);
    EXPECT_EQ(busy.m_RootX.t.x, 0.0f);
    EXPECT_EQ(busy.m_DoFArray[10], 0.0f);
    EXPECT_EQ(busy.m_TDoFArray[3].x, 0.0f);
}

TEST(HumanPoseTest, BlendMaskedWithoutPositiveWeightLeavesDstBitForBit)
{
    // NaN is in the list because it fails every ordered comparison: an early exit on w <= 0 would
    // let it through, one on !(w > 0) stops it.
    for (float w : {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()})
    {
        HumanPose dst = BusyHumanPose(1.0f);
        const HumanPose before = dst;
        HumanPoseBlendMasked(dst, BusyHumanPose(2.0f), HumanPoseMaskFull(), w);
        // Comparing bytes also catches a rotation that was merely renormalised or a zero whose
        // sign changed.
        EXPECT_EQ(std::memcmp(&dst, &before, sizeof(HumanPose)), 0) << "weight " << w;
    }
    HumanPose dst = BusyHumanPose(1.0f);
    const HumanPose src = BusyHumanPose(2.0f);
    HumanPoseMask mask = HumanPoseMaskFull();
    // Bit 0 is the root's, so the muscle index here is one below its bit.
    mask.word0 &= ~(1u << 5); // muscle 4
    // A weight above 1 acts as 1. Muscle 3 must end at the source's 0.08; extrapolating from 0.04
    // by 1.5 would give 0.10.
    HumanPoseBlendMasked(dst, src, mask, 1.5f);
    EXPECT_EQ(dst.m_DoFArray[3], src.m_DoFArray[3]);
    EXPECT_EQ(dst.m_DoFArray[4], BusyHumanPose(1.0f).m_DoFArray[4]);
}

TEST(HumanPoseTest, MaskedCopyResetsOnlyUnmaskedParts)
{
    const HumanPose src = BusyHumanPose(1.0f);
    HumanPose full = BusyHumanPose(3.0f);
    HumanPoseCopyMasked(full, src, HumanPoseMaskFull());
    ExpectSameMixedParts(full, src, 0.0f);
    EXPECT_EQ(full.m_GoalArray[1].m_WeightT, 0.25f);

    HumanPose partial = BusyHumanPose(3.0f);
    HumanPoseMask mask = HumanPoseMaskFull();
    // 31 sets bits 0 to 4 of the third word. The checks below place translation value 6 inside
    // that range and value 7 outside it.
    mask.word2 = 31;
    HumanPoseCopyMasked(partial, src, mask);
    // A part without its bit is reset, not left alone: x was 3 * 7 = 21 before the copy and must
    // now be 0.
    ExpectNear3(partial.m_TDoFArray[7], float3{}, 0.0f);
    ExpectNear3(partial.m_TDoFArray[6], src.m_TDoFArray[6], 0.0f);
    EXPECT_EQ(partial.m_DoFArray[54], src.m_DoFArray[54]);
    EXPECT_EQ(partial.m_RightHandPose.m_DoFArray[19], src.m_RightHandPose.m_DoFArray[19]);
}

TEST(HumanPoseTest, SumFinishFillsTheMissingWeightWithIdentity)
{
    HumanPose sum = BusyHumanPose(1.0f);
    HumanPoseSumClear(sum);
    // With no weight added, the whole result comes from the identity; normalising the cleared
    // quaternion by itself would divide by zero.
    HumanPoseSumFinish(sum, 0.0f);
    EXPECT_EQ(sum.m_RootX.q.w, 1.0f);
    EXPECT_EQ(sum.m_GoalArray[2].m_X.q.w, 1.0f);

    const float4 q = AxisAngle(0, 1, 0, 1.0f);
    HumanPose input;
    input.m_RootX.q = q;
    input.m_DoFArray[0] = 2.0f;
    // The sum still holds the identity from the previous finish, which would count as a
    // contribution without this clear.
    HumanPoseSumClear(sum);
    HumanPoseSumAdd(sum, input, 0.25f);
    HumanPoseSumFinish(sum, 0.25f);
    ExpectSameRotation(sum.m_RootX.q, QuatNormalize(q * 0.25f + float4{0, 0, 0, 0.75f}), 1e-5f);
    // Muscles get no fill and no division by the weight: 2.0 * 0.25 = 0.5.
    EXPECT_FLOAT_EQ(sum.m_DoFArray[0], 0.5f);

    // q and -q are one rotation: the second term is flipped, not cancelled.
    HumanPose negated = input;
    negated.m_RootX.q = -q;
    HumanPoseSumClear(sum);
    HumanPoseSumAdd(sum, input, 1.0f);
    HumanPoseSumAdd(sum, negated, 1.0f);
    // A total of 2 leaves no weight missing, so no identity is mixed in and the sum normalises
    // back to q.
    HumanPoseSumFinish(sum, 2.0f);
    ExpectSameRotation(sum.m_RootX.q, q, 1e-5f);
}

TEST(HumanPoseTest, MirroringTwiceRestoresThePose)
{
    const HumanPose original = BusyHumanPose(0.7f);
    HumanPose pose = original;
    HumanPoseMirror(pose);
    // Muscles 21 and 29 are counterparts on the two sides and trade values, whereas muscle 1 has
    // no counterpart and changes sign.
    EXPECT_FLOAT_EQ(pose.m_DoFArray[21], original.m_DoFArray[29]);
    EXPECT_FLOAT_EQ(pose.m_DoFArray[1], -original.m_DoFArray[1]);
    EXPECT_FLOAT_EQ(pose.m_LeftHandPose.m_DoFArray[3], original.m_RightHandPose.m_DoFArray[3]);
    // Translation values 4 and 5 trade places and x is negated as well.
    EXPECT_FLOAT_EQ(pose.m_TDoFArray[4].x, -original.m_TDoFArray[5].x);
    // The translation weight stays with its goal index and is not traded.
    EXPECT_FLOAT_EQ(pose.m_GoalArray[1].m_WeightT, original.m_GoalArray[1].m_WeightT);
    HumanPoseMirror(pose);
    ExpectSameMixedParts(pose, original, 1e-5f);
    EXPECT_EQ(pose.m_RootX.t.w, 0.0f);
}

TEST(HumanPoseTest, SubtractThenAddGivesThePoseBack)
{
    const HumanPose a = BusyHumanPose(0.9f);
    const HumanPose b = BusyHumanPose(0.4f);
    HumanPose zero;
    HumanPoseSub(zero, a, a);
    ExpectSameXform(zero.m_RootX, HumanPose().m_RootX, 1e-5f);
    EXPECT_EQ(zero.m_DoFArray[30], 0.0f);

    HumanPose difference;
    // The difference is taken from b to a, so it has to be added onto b. Muscle 0: 0.009 - 0.004 =
    // 0.005, and 0.004 + 0.005 gives 0.009 back.
    HumanPoseSub(difference, a, b);
    HumanPose back;
    HumanPoseAdd(back, b, difference);
    ExpectSameMixedParts(back, a, 1e-4f);
}

TEST(HumanPoseTest, AddMaskedAndWeightScaleTheContribution)
{
    HumanPose dst;
    HumanPose src;
    src.m_RootX.t = {2.0f, 0.0f, 0.0f, 0.0f};
    src.m_RootX.q = AxisAngle(0, 0, 1, 1.0f);
    src.m_DoFArray[7] = 4.0f;
    HumanPoseMask onlyRoot{1u, 0u, 0u};
    // The destination starts at the defaults, so the root becomes the weighted source itself: 2.0
    // * 0.5 = 1.0. Muscle 7 lacks its bit and stays 0.
    HumanPoseAddMasked(dst, src, onlyRoot, 0.5f);
    EXPECT_FLOAT_EQ(dst.m_RootX.t.x, 1.0f);
    ExpectSameRotation(dst.m_RootX.q, QuatWeight(src.m_RootX.q, 0.5f), 1e-5f);
    EXPECT_EQ(dst.m_DoFArray[7], 0.0f);
    HumanPose weighted;
    HumanPoseWeight(weighted, src, 0.25f);
    EXPECT_FLOAT_EQ(weighted.m_DoFArray[7], 1.0f);
    EXPECT_FLOAT_EQ(weighted.m_RootX.t.x, 0.5f);
}

TEST(HumanVocabularyTest, NamesTranslationBonesAndGoalAxes)
{
    EXPECT_STREQ(HumanBoneName(0), "Hips");
    EXPECT_STREQ(HumanBoneName(24), "Jaw");
    EXPECT_STREQ(HumanMuscleName(54), "Right Hand In-Out");
    EXPECT_STREQ(FingerName(4), "Little");
    EXPECT_STREQ(PhalanxName(2), "Distal");
    EXPECT_STREQ(FingerMuscleName(1), "Spread");
    // Index 25 is one past the jaw. Name lookups answer an index out of range with null, bone
    // lookups with -1.
    EXPECT_EQ(HumanBoneName(25), nullptr);
    EXPECT_EQ(HumanMuscleName(-1), nullptr);
    EXPECT_EQ(FingerMuscleName(4), nullptr);
    EXPECT_EQ(TDoFBone(0), kSpine);
    EXPECT_EQ(TDoFBone(7), kRightShoulder);
    EXPECT_EQ(TDoFBone(8), -1);
    EXPECT_EQ(TDoFBone(-1), -1);
    EXPECT_EQ(GoalAxisRotation(3).y, 0.707107f);
    // The bit helpers return 0 or 1, not the bit at its place in the word.
    EXPECT_EQ(HasRightFootGoalBit(HumanPoseMaskFull()), 1u);
    EXPECT_EQ(HasLeftFootGoalBit(HumanPoseMask{}), 0u);
}
} // namespace
