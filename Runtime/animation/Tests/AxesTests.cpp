/*
 * Checks the conversion between muscle values and joint rotations, and the limb functions that
 * stretch a three-joint chain or turn it towards a goal or hint. The axes tests use a skeleton of
 * one bone, write a local rotation from muscles and read it back. The limb tests start from a
 * slightly bent limb of two unit segments. Solvers take both a local and a global pose, so the
 * global pose is computed from the local one before a solve and again before results are measured.
 */
#include "Runtime/animation/sorvik/Axes.h"

#include <gtest/gtest.h>

#include "Runtime/animation/Tests/SorvikTestExpect.h"

using namespace sorvik;
using namespace sorvik_test;

namespace
{
// Gives x, y and z the same limits in radians and leaves the remaining fields at their initial
// values, which callers may then fill in.
Axes LimitAxes(int32_t type, float lo, float hi)
{
    Axes axes;
    axes.type = type;
    axes.min = {lo, lo, lo, 0.0f};
    axes.max = {hi, hi, hi, 0.0f};
    return axes;
}

struct MuscleCase
{
    const char* name;
    float value;
    float lo;
    float hi;
    float expectedAngle;
};
// A positive muscle is a share of max (1 * 0.5 = 0.5), a negative one a share of the size of min
// (-1 * 0.8 = -0.8). If min is itself positive, as in the last case, a negative value is taken as
// the angle, so -0.3 stays -0.3.
const MuscleCase kMuscleCases[] = {
    {"PositiveScalesByMax", 1.0f, -0.8f, 0.5f, 0.5f},
    {"NegativeScalesByMin", -1.0f, -0.8f, 0.5f, -0.8f},
    {"ZeroLimitsGiveNoRotation", 0.7f, 0.0f, 0.0f, 0.0f},
    {"PositiveMinReadsRadians", -0.3f, 0.2f, 0.5f, -0.3f},
};
class AxesMuscleTest : public testing::TestWithParam<MuscleCase>
{
};
TEST_P(AxesMuscleTest, DefaultTypeTurnsAMuscleIntoAnAngleAboutX)
{
    const MuscleCase& c = GetParam();
    TestSkeleton bone({-1});
    bone.SetAxes(0, LimitAxes(0, c.lo, c.hi));
    TestPose local(bone.skeleton);
    // Just the x muscle is set, so with these axes the result has to be a pure turn about x.
    SkeletonMusclesToLocalRotation(bone.skeleton, *local, {c.value, 0.0f, 0.0f, 0.0f}, 0);
    ExpectSameRotation(local[0].q, AxisAngle(1, 0, 0, c.expectedAngle), 1e-4f);
}
// The case names become part of the test names, so they must be unique and made of characters
// googletest accepts there.
INSTANTIATE_TEST_SUITE_P(Animation, AxesMuscleTest, testing::ValuesIn(kMuscleCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

class AxesRoundTripTest : public testing::TestWithParam<int32_t>
{
};
TEST_P(AxesRoundTripTest, MusclesSurviveRotationAndBack)
{
    TestSkeleton bone({-1});
    // The limits are uneven, so mixing up min and max on the way back changes the muscles.
    Axes axes = LimitAxes(GetParam(), -1.2f, 0.9f);
    // Rotations before and after the joint and a flipped y sign are set together, because the
    // inverse has to undo each of them in the right order.
    axes.preQ = AxisAngle(0, 1, 0, 0.4f);
    axes.postQ = AxisAngle(1, 1, 0, -0.3f);
    axes.sgn = {1.0f, -1.0f, 1.0f, 1.0f};
    bone.SetAxes(0, axes);
    TestPose local(bone.skeleton);
    const float4 muscles{0.3f, -0.4f, 0.5f, 0.0f};
    SkeletonMusclesToLocalRotation(bone.skeleton, *local, muscles, 0);
    const float4 rotation = local[0].q;
    const float4 back = SkeletonLocalRotationToMuscles(bone.skeleton, *local, 0);
    EXPECT_NEAR(back.x, muscles.x, 1e-4f);
    EXPECT_NEAR(back.y, muscles.y, 1e-4f);
    EXPECT_NEAR(back.z, muscles.z, 1e-4f);
    // Reading the muscles back is not enough for the way out again: the recovered muscles must
    // also rebuild the first rotation.
    SkeletonMusclesToLocalRotation(bone.skeleton, *local, back, 0);
    ExpectSameRotation(local[0].q, rotation, 1e-4f);
}
INSTANTIATE_TEST_SUITE_P(Animation, AxesRoundTripTest, testing::Values(1, 2, 0));

// No axes are set on the bone, so there are no limits to scale by: muscles are the quaternion's x,
// y and z divided by w, and aligning does nothing.
TEST(AxesTest, NodeWithoutAxesReadsValuesAsTheVectorPart)
{
    TestSkeleton bone({-1});
    TestPose local(bone.skeleton);
    SkeletonMusclesToLocalRotation(bone.skeleton, *local, {0.0f, 0.0f, 0.0f, 0.0f}, 0);
    EXPECT_EQ(local[0].q.w, 1.0f);
    local[0].q = AxisAngle(0, 0, 1, 1.0f);
    const float4 values = SkeletonLocalRotationToMuscles(bone.skeleton, *local, 0);
    // A turn of 1 radian about z has z = sin 0.5 and w = cos 0.5, and their quotient is tan 0.5.
    EXPECT_NEAR(values.z, std::tan(0.5f), 1e-5f);
    float4 rotation = AxisAngle(1, 0, 0, 0.3f);
    const float4 before = rotation;
    AlignBoneAxis(bone.skeleton, AxisAngle(0, 1, 0, 1.0f), rotation, 0);
    EXPECT_EQ(rotation.x, before.x);
}

TEST(AxesTest, AlignBoneAxisKeepsTheReferenceDirection)
{
    TestSkeleton bone({-1});
    bone.SetAxes(0, LimitAxes(0, -1.0f, 1.0f));
    const float4 reference = AxisAngle(0, 0, 1, 0.8f);
    float4 rotation = AxisAngle(0, 1, 0, -0.5f);
    AlignBoneAxis(bone.skeleton, reference, rotation, 0);
    // Compares where the two rotations send the x axis. A twist about that axis is left open, so
    // the quaternions themselves may differ.
    ExpectNear3(QuatRotate(rotation, {1, 0, 0, 0}), QuatRotate(reference, {1, 0, 0, 0}), 1e-5f);
}

// Root, then a limb hanging down: top at the origin, middle and end one unit
// apart each, the middle joint slightly bent.
struct LimbFixture
{
    LimbFixture()
        : limb({-1, 0, 1, 2})
        , local(limb.skeleton)
        , global(limb.skeleton)
    {
        // Only the middle joint gets axes; the bend of 0.4 set below lies well inside its limits.
        limb.SetAxes(kMiddle, LimitAxes(0, -2.0f, 2.0f));
        local[kMiddle].t = {0.0f, -1.0f, 0.0f, 0.0f};
        local[kEnd].t = {0.0f, -1.0f, 0.0f, 0.0f};
        local[kMiddle].q = AxisAngle(1, 0, 0, 0.4f);
        SkeletonPoseComputeGlobal(limb.skeleton, *local, *global);
    }
    // Recomputes the global pose from the local one, so a solver's result counts only if it
    // reached the local rotations.
    float3 EndPosition()
    {
        SkeletonPoseComputeGlobal(limb.skeleton, *local, *global);
        return global[kEnd].t;
    }
    static constexpr int32_t kTop = 1;
    static constexpr int32_t kMiddle = 2;
    static constexpr int32_t kEnd = 3;
    // Declared before the poses because members are initialised in declaration order and both
    // poses are built from this skeleton.
    TestSkeleton limb;
    TestPose local;
    TestPose global;
};

// The reach is 1 + 1 = 2 and the tolerance 0.1. A goal at 0.89 of the reach (1.78) changes
// nothing; at 1.2 (2.4) each segment grows by the tolerance to 1.1, not by the full 1.2.
TEST(LimbTest, StretchGrowsOnlyNearAndBeyondReach)
{
    LimbFixture f;
    const float4 tolerance{0.1f, 0.1f, 0.1f, 0.1f};
    const float reach = Length3(f.global[LimbFixture::kMiddle].t) + 1.0f;
    LimbStretch(f.limb.skeleton, 1, 2, 3, {0.0f, -0.89f * reach, 0.0f, 0.0f}, tolerance, *f.local, *f.global);
    EXPECT_FLOAT_EQ(f.local[LimbFixture::kEnd].t.y, -1.0f);
    LimbStretch(f.limb.skeleton, 1, 2, 3, {0.0f, -1.2f * reach, 0.0f, 0.0f}, tolerance, *f.local, *f.global);
    EXPECT_FLOAT_EQ(f.local[LimbFixture::kMiddle].t.y, -1.1f);
    EXPECT_FLOAT_EQ(f.local[LimbFixture::kEnd].t.y, -1.1f);
}

// The goal is away from the limb's end, so unchanged rotations show that weight 0 switches the
// solve off.
TEST(LimbTest, SolveGoalAtWeightZeroKeepsTheLimb)
{
    LimbFixture f;
    const float4 top = f.local[LimbFixture::kTop].q;
    const float4 middle = f.local[LimbFixture::kMiddle].q;
    LimbSolveGoal(f.limb.skeleton, 1, 2, 3, {0.5f, -1.0f, 0.3f, 0.0f}, *f.local, *f.global, 0.0f);
    ExpectSameRotation(f.local[LimbFixture::kTop].q, top, 1e-4f);
    ExpectSameRotation(f.local[LimbFixture::kMiddle].q, middle, 1e-4f);
}

TEST(LimbTest, SolveGoalReachesAReachableGoalAndStraightensTowardsAFarOne)
{
    LimbFixture f;
    // Its distance from the top is the square root of 0.16 + 1.69 + 0.25, about 1.45, which a limb
    // of length 2 can reach.
    const float3 goal{0.4f, -1.3f, 0.5f, 0.0f};
    LimbSolveGoal(f.limb.skeleton, 1, 2, 3, goal, *f.local, *f.global, 1.0f);
    ExpectNear3(f.EndPosition(), goal, 2e-3f);

    LimbFixture far;
    const float3 away{1.0f, -4.0f, 0.0f, 0.0f};
    LimbSolveGoal(far.limb.skeleton, 1, 2, 3, away, *far.local, *far.global, 1.0f);
    // This goal is about 4.12 away, so the end can only lie 2 units along its direction, with the
    // limb straight.
    ExpectNear3(far.EndPosition(), Normalize3(away) * 2.0f, 2e-3f);
}

TEST(LimbTest, SolveHintIgnoresAStraightLimbAndTurnsABentOne)
{
    LimbFixture straight;
    // The fixture's bend is removed and the global pose computed again, since the old one would
    // still show a bent limb. A straight limb has no bend direction to turn, so the top rotation
    // must stay exactly the identity.
    straight.local[LimbFixture::kMiddle].q = QuatIdentity();
    SkeletonPoseComputeGlobal(straight.limb.skeleton, *straight.local, *straight.global);
    LimbSolveHint(straight.limb.skeleton, 1, 2, 3, {1.0f, -1.0f, 0.0f, 0.0f}, *straight.local, *straight.global, 1.0f,
                  0.05f);
    EXPECT_EQ(straight.local[LimbFixture::kTop].q.w, 1.0f);

    LimbFixture bent;
    const float3 hint{3.0f, -1.0f, 0.0f, 0.0f};
    LimbSolveHint(bent.limb.skeleton, 1, 2, 3, hint, *bent.local, *bent.global, 1.0f, 0.05f);
    SkeletonPoseComputeGlobal(bent.limb.skeleton, *bent.local, *bent.global);
    const float3 a = bent.global[LimbFixture::kTop].t;
    const float3 n = Normalize3(bent.global[LimbFixture::kEnd].t - a);
    const float3 ab = bent.global[LimbFixture::kMiddle].t - a;
    // What is left of the middle joint's offset after removing its part along the line from top to
    // end is the direction of the bend. The hint is treated the same way, and the two must agree
    // to within about 2.6 degrees.
    const float3 offset = Normalize3(ab - n * Dot3(ab, n));
    const float3 ap = hint - a;
    const float3 wanted = Normalize3(ap - n * Dot3(ap, n));
    EXPECT_GT(Dot3(offset, wanted), 0.999f);
}
} // namespace
