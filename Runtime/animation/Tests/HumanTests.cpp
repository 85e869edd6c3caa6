/*
 * Runs the retargeting, look-at, goal and twist code on the small humanoid and compares the
 * outcome with numbers worked out by hand or with the same steps done through lower-level helpers.
 * A test first adjusts the fixture, for example by unmapping a bone with -1 or changing the scale,
 * then creates poses from it. Where local rotations are edited, the global pose is refreshed
 * before the call, because the solvers are handed both. Global results are refreshed again before
 * they are compared. Expected turns are computed ahead of the pass that would change their inputs.
 */
#include "Runtime/animation/sorvik/Human.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/animation/Tests/HumanTestFixture.h"
#include "Runtime/animation/Tests/SorvikTestExpect.h"
#include "Runtime/animation/sorvik/Axes.h"

using namespace sorvik;
using namespace sorvik_test;

namespace
{
// ---- Human pose to skeleton pose ---------------------------------------------------

TEST(HumanRetargetTest, MissingBonesPassTheirMusclesOn)
{
    struct Case
    {
        const char* name;
        int32_t missing;
        // Start of a run of three muscles belonging to the missing bone; the next field is the
        // start of the run that receives them.
        int32_t from;
        int32_t to;
        // Fraction of the missing bone's value that is added to the receiver.
        float share;
    };
    const Case cases[] = {
        {"NoNeckHeadTakesAll", kNeck, 9, 12, 1.0f},
        {"NoUpperChestChestTakesHalf", kUpperChest, 6, 3, 0.5f},
        {"NoChestSpineTakesAll", kChest, 3, 0, 1.0f},
    };
    for (const Case& c : cases)
    {
        HumanFixture f;
        f.human.humanBoneIndex[c.missing] = -1;
        HumanPose pose;
        for (int32_t k = 0; k < 3; ++k)
        {
            pose.m_DoFArray[c.from + k] = 0.2f * (k + 1);
            // A receiver that already holds 0.1 shows that the share is added and does not replace
            // the value. For the missing upper chest the three results are 0.2, 0.3 and 0.4.
            pose.m_DoFArray[c.to + k] = 0.1f;
        }
        FoldMissingBoneMuscles(f.human, pose);
        for (int32_t k = 0; k < 3; ++k)
        {
            // The giving muscles must end at zero, otherwise the same bend would be counted twice.
            EXPECT_FLOAT_EQ(pose.m_DoFArray[c.from + k], 0.0f) << c.name;
            EXPECT_FLOAT_EQ(pose.m_DoFArray[c.to + k], 0.1f + c.share * 0.2f * (k + 1)) << c.name;
        }
    }
    // A missing shoulder passes only a share of each muscle to the arm.
    {
        HumanFixture f;
        f.human.humanBoneIndex[kLeftShoulder] = -1;
        f.human.humanBoneIndex[kRightShoulder] = -1;
        HumanPose pose;
        // The two sides use muscle runs nine apart: 37 and 38 for the left shoulder, 46 and 47 for
        // the right one.
        pose.m_DoFArray[37] = pose.m_DoFArray[46] = 1.0f;
        pose.m_DoFArray[38] = pose.m_DoFArray[47] = 2.0f;
        pose.m_DoFArray[39] = pose.m_DoFArray[48] = 0.1f;
        FoldMissingBoneMuscles(f.human, pose);
        for (int32_t base : {37, 46})
        {
            // The first shoulder muscle, at 1.0, passes on 0.15 and gives 0.25 in total. The
            // second, at 2.0, passes on 0.28125 per unit and gives 0.5625 to an arm muscle that
            // was zero.
            EXPECT_FLOAT_EQ(pose.m_DoFArray[base + 2], 0.1f + 0.15f) << base;
            EXPECT_FLOAT_EQ(pose.m_DoFArray[base + 3], 2.0f * 0.28125f) << base;
            EXPECT_EQ(pose.m_DoFArray[base], 0.0f) << base;
            EXPECT_EQ(pose.m_DoFArray[base + 1], 0.0f) << base;
        }
    }
    // With the full set of bones mapped, folding must leave the neck and shoulder muscles exactly
    // as they were.
    HumanFixture all;
    HumanPose pose;
    pose.m_DoFArray[9] = 0.4f;
    pose.m_DoFArray[37] = 0.5f;
    FoldMissingBoneMuscles(all.human, pose);
    EXPECT_EQ(pose.m_DoFArray[9], 0.4f);
    EXPECT_EQ(pose.m_DoFArray[37], 0.5f);
}

TEST(HumanRetargetTest, HeadCarriesTheNeckMusclesWhenThereIsNoNeck)
{
    HumanFixture f;
    f.human.humanBoneIndex[kNeck] = -1;
    HumanPoses poses(f);
    HumanPose pose;
    pose.m_DoFArray[9] = 0.3f;
    pose.m_DoFArray[10] = 0.2f;
    pose.m_DoFArray[11] = 0.1f;
    HumanPose work;
    // The null argument means no separate muscle pose, so the muscles are taken from the body
    // pose. The folded muscles end up in the work pose.
    HumanPoseToSkeletonPose(f.human, pose, nullptr, XformIdentity(), work, *poses.local, *poses.global);
    EXPECT_EQ(work.m_DoFArray[9], 0.0f);
    EXPECT_EQ(work.m_DoFArray[11], 0.0f);
    TestPose expected(f.body.skeleton);
    // The order is reversed between muscles and axes: muscle 9 goes to z, 10 to y and 11 to x,
    // hence 0.1, 0.2, 0.3.
    SkeletonMusclesToLocalRotation(f.body.skeleton, *expected, {0.1f, 0.2f, 0.3f, 0.0f}, f.Node(kHead));
    ExpectSameRotation(poses.local[f.Node(kHead)].q, expected[f.Node(kHead)].q, 1e-5f);
}

TEST(HumanRetargetTest, TheResultingSkeletonHasThePoseAsItsBodyTransform)
{
    HumanFixture f;
    HumanPoses poses(f);
    HumanPose pose;
    pose.m_RootX.t = {0.1f, 0.9f, 0.2f, 0.0f};
    pose.m_RootX.q = AxisAngle(0, 1, 0, 0.3f);
    // Bending muscles on the trunk, the left arm and one leg makes the pose lopsided, so the body
    // transform cannot match by symmetry alone.
    pose.m_DoFArray[0] = 0.4f;
    pose.m_DoFArray[39] = -0.6f;
    pose.m_DoFArray[21] = 0.5f;
    HumanPose work;
    HumanPoseToSkeletonPose(f.human, pose, nullptr, XformIdentity(), work, *poses.local, *poses.global);
    // Rebuilding the global pose from the local one proves that the local result by itself carries
    // the requested body transform.
    poses.Refresh();
    const xform body = BodyTransform(f.human, *poses.global);
    ExpectNear3(body.t, pose.m_RootX.t, 1e-4f);
    ExpectSameRotation(body.q, pose.m_RootX.q, 1e-3f);

    // Without a muscle pose the body pose gives the muscles too.
    HumanPoses again(f);
    HumanPose work2;
    HumanPoseToSkeletonPose(f.human, pose, &pose, XformIdentity(), work2, *again.local, *again.global);
    for (size_t node = 0; node < f.body.nodes.size(); ++node)
    {
        ExpectNear3(again.local[node].t, poses.local[node].t, 1e-6f);
        ExpectSameRotation(again.local[node].q, poses.local[node].q, 1e-6f);
    }
}

TEST(HumanRetargetTest, GoalsArePlacedInTheRootAndFootGoalsMoveBackAlongTheFoot)
{
    HumanFixture f;
    // The human scale, root scale and goal scale all differ, so using the wrong one changes the
    // expected numbers.
    f.human.scale = 2.0f;
    HumanPoses poses(f);
    HumanPose pose;
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X.t = {0.1f, 0.2f, 0.3f, 0.0f};
        goal.m_X.q = AxisAngle(0, 1, 0, 1.5707964f);
        goal.m_X.s = {0.5f, 0.5f, 0.5f, 0.0f};
    }
    xform root;
    root.t = {1.0f, 0.0f, 0.0f, 0.0f};
    root.s = {3.0f, 3.0f, 3.0f, 0.0f};
    HumanPose work;
    HumanPoseToSkeletonPose(f.human, pose, nullptr, root, work, *poses.local, *poses.global);
    // Positions scaled by the human scale, then composed with the root; the
    // feet are moved back by the foot's length (root and goal scale applied,
    // the human scale not): -X turned a quarter about Y points along +Z.
    const float footLength = Length3(f.offsets[3]);
    // Worked per axis as goal * 2 * 3 plus the root offset: 0.1 becomes 0.6 + 1.0 = 1.6, 0.2
    // becomes 1.2 and 0.3 becomes 1.8.
    const float3 placed{1.6f, 1.2f, 1.8f, 0.0f};
    // Goals 0 and 1 are the feet. The factor 1.5 is root scale 3 times goal scale 0.5; with a foot
    // length of about 0.4504 the z value ends near 1.8 + 0.676 = 2.476.
    for (int32_t g = 0; g < 2; ++g)
        ExpectNear3(work.m_GoalArray[g].m_X.t, {placed.x, placed.y, placed.z + 1.5f * footLength, 0.0f}, 1e-5f);
    // Goals 2 and 3 are the hands and get no shift along the bone.
    for (int32_t g = 2; g < 4; ++g)
        ExpectNear3(work.m_GoalArray[g].m_X.t, placed, 1e-5f);
    ExpectSameRotation(work.m_GoalArray[0].m_X.q, AxisAngle(0, 1, 0, 1.5707964f), 1e-6f);
}

TEST(HumanRetargetTest, MasslessDescriptionUsesTheHips)
{
    HumanFixture f;
    // Without mass a weighted centre would be 0 / 0. The body position must then be exactly that
    // of the hips, and the rotation must stay finite.
    for (float& mass : f.human.humanBoneMass)
        mass = 0.0f;
    HumanPoses poses(f);
    const xform body = BodyTransform(f.human, *poses.global);
    ExpectNear3(body.t, poses.global[f.Node(kHips)].t, 0.0f);
    EXPECT_TRUE(std::isfinite(body.q.w));
}

TEST(HumanRetargetTest, TranslationValuesMoveTheirBones)
{
    HumanFixture f;
    f.human.hasTDoF = true;
    f.human.scale = 2.0f;
    HumanPoses poses(f);
    HumanPose pose;
    pose.m_TDoFArray[0] = {0.0f, 0.05f, 0.0f, 0.0f}; // spine
    HumanPose work;
    HumanPoseToSkeletonPose(f.human, pose, nullptr, XformIdentity(), work, *poses.local, *poses.global);
    // The value is scaled by the human scale and added to the bone's own offset: 0.1 + 0.05 * 2 =
    // 0.2.
    ExpectNear3(poses.local[f.Node(kSpine)].t, {0.0f, 0.2f, 0.0f, 0.0f}, 1e-5f);
}

// ---- Look-at and goals ---------------------------------------------------------------

// The head's view direction: −Y of its frame.
float3 HeadView(HumanFixture& f, HumanPoses& poses)
{
    // Refreshes first, so the result follows the current local pose even straight after a pass. As
    // a side effect the global pose is overwritten.
    poses.Refresh();
    return QuatRotate(poses.global[f.Node(kHead)].q, {0.0f, -1.0f, 0.0f, 0.0f});
}

float AngleBetween(const float3& a, const float3& b)
{
    // Rounding can push the dot product of two unit vectors slightly above 1, where acos gives
    // NaN, hence the upper bound. The result is in radians.
    return std::acos(std::fmin(1.0f, Dot3(Normalize3(a), Normalize3(b))));
}

TEST(HumanLookAtTest, NothingWeightedChangesNothing)
{
    HumanFixture f;
    HumanPoses poses(f);
    HumanPose pose;
    // A target is set while the weights keep their default of zero, so the position alone must
    // have no effect.
    pose.m_LookAtPosition = {1.0f, 2.0f, 3.0f, 0.0f};
    TestPose before(f.body.skeleton);
    SkeletonPoseCopy(*poses.local, *before);
    HumanIKPass(f.human, pose, *poses.local, *poses.global, *poses.scratch);
    // Bytes are compared, so a rotation that was converted to global space and back would already
    // fail.
    for (size_t node = 0; node < f.body.nodes.size(); ++node)
        EXPECT_EQ(std::memcmp(&poses.local[node], &before[node], sizeof(xform)), 0) << node;
}

TEST(HumanLookAtTest, ClampPullsAFarTargetIntoTheConeAndKeepsANearOne)
{
    struct Case
    {
        const char* name;
        // Both angles are in degrees and measured from the initial view.
        float targetAngle;
        float expectedAngle;
    };
    // Clamp weight 0.5: a cone of 90 degrees around the view.
    const Case cases[] = {
        {"FarTargetEndsNearTheView", 174.0f, 8.3f},
        {"TargetInsideTheConeIsKept", 30.0f, 30.0f},
    };
    // A target beyond the cone does not stop at its edge of 90 degrees: the one at 174 pulls the
    // view to about 8.3, while the one at 30 is reached as it is.
    for (const Case& c : cases)
    {
        HumanFixture f;
        // Without neck and eyes the head does the turning alone, so its view angle measures the
        // clamped target directly.
        f.human.humanBoneIndex[kNeck] = -1;
        f.human.humanBoneIndex[kLeftEye] = -1;
        f.human.humanBoneIndex[kRightEye] = -1;
        HumanPoses poses(f);
        // Taken before the pass, as the angle is measured against the view the head started with.
        const float3 view = HeadView(f, poses);
        const float radians = c.targetAngle * 0.017453292f;
        // Swings from the initial view at -Y towards +X: 0 degrees is (0, -1, 0) and 30 degrees is
        // about (0.5, -0.866, 0).
        const float3 direction{std::sin(radians), -std::cos(radians), 0.0f, 0.0f};
        HumanPose pose;
        pose.m_LookAtPosition = poses.global[f.Node(kHead)].t + direction * 3.0f;
        // x is the clamp weight and z the head weight. The body weight in y stays 0 so that the
        // spine keeps still.
        pose.m_LookAtWeight = {0.5f, 0.0f, 1.0f, 0.0f};
        HumanIKPass(f.human, pose, *poses.local, *poses.global, *poses.scratch);
        EXPECT_NEAR(AngleBetween(HeadView(f, poses), view) * 57.29578f, c.expectedAngle, 0.5f) << c.name;
    }
}

TEST(HumanLookAtTest, HeadWeightSplitsIntoANeckStepAndThreeSquaredHeadSteps)
{
    HumanFixture f;
    f.human.humanBoneIndex[kLeftEye] = -1;
    f.human.humanBoneIndex[kRightEye] = -1;
    HumanPoses poses(f);
    const int32_t neck = f.Node(kNeck);
    const int32_t head = f.Node(kHead);
    const float3 up{0.0f, 1.0f, 0.0f, 0.0f};
    HumanPose pose;
    pose.m_LookAtPosition = {1.0f, 0.5f, 1.0f, 0.0f};
    pose.m_LookAtWeight = {0.0f, 0.0f, 0.5f, 0.0f};
    // The head weight of 0.5 squared is 0.25; at this weight the neck step uses the same number.
    const float4 quarter{0.25f, 0.25f, 0.25f, 0.25f};
    // The turn pivots at the neck but aims the head, whose position and rotation are passed
    // separately. It has to be computed before the pass changes the pose.
    const float4 neckTurn = LookAtRotation(poses.global[neck].t, poses.global[head].t, poses.global[head].q, up,
                                           pose.m_LookAtPosition, quarter);
    const float4 neckBefore = poses.global[neck].q;
    HumanIKPass(f.human, pose, *poses.local, *poses.global, *poses.scratch);
    poses.Refresh();
    // Turning the head afterwards does not move the neck, so the neck can be compared on its own.
    ExpectSameRotation(poses.global[neck].q, QuatMul(neckTurn, neckBefore), 1e-4f);

    // Without a neck: three head steps at 0.25 each.
    HumanFixture noNeck;
    noNeck.human.humanBoneIndex[kNeck] = -1;
    noNeck.human.humanBoneIndex[kLeftEye] = -1;
    noNeck.human.humanBoneIndex[kRightEye] = -1;
    HumanPoses headOnly(noNeck);
    const int32_t headNode = noNeck.Node(kHead);
    float4 expected = headOnly.global[headNode].q;
    // The head pivots about its own position, which therefore stays the same through the three
    // steps.
    const float3 pivot = headOnly.global[headNode].t;
    // A step aims from the rotation the previous one left, so the steps build on one another and
    // cannot be replaced by a single turn computed from the start.
    for (int k = 0; k < 3; ++k)
        expected = QuatNormalize(
            QuatMul(LookAtRotation(pivot, pivot, expected, up, pose.m_LookAtPosition, quarter), expected));
    HumanIKPass(noNeck.human, pose, *headOnly.local, *headOnly.global, *headOnly.scratch);
    headOnly.Refresh();
    ExpectSameRotation(headOnly.global[headNode].q, expected, 1e-4f);
}

TEST(HumanLookAtTest, BodyWeightIsSharedOutOverTheMappedSpineBones)
{
    // Runs the same look-at with and without a chest node to show that the spine's share depends
    // on the chest being mapped.
    for (bool chestMapped : {true, false})
    {
        HumanFixture f;
        if (!chestMapped)
            f.human.humanBoneIndex[kChest] = -1;
        HumanPoses poses(f);
        const int32_t spine = f.Node(kSpine);
        const int32_t head = f.Node(kHead);
        HumanPose pose;
        pose.m_LookAtPosition = {2.0f, 1.0f, 1.5f, 0.0f};
        pose.m_LookAtWeight = {0.0f, 1.0f, 0.0f, 0.0f};
        // The spine takes half the weight when the chest can take a step too. Without the chest it
        // takes the full weight, even though the upper chest is still mapped.
        const float share = chestMapped ? 0.5f : 1.0f;
        const float4 turn =
            LookAtRotation(poses.global[spine].t, poses.global[head].t, poses.global[head].q, {0.0f, 1.0f, 0.0f, 0.0f},
                           pose.m_LookAtPosition, {share, share, share, share});
        const float4 before = poses.global[spine].q;
        HumanIKPass(f.human, pose, *poses.local, *poses.global, *poses.scratch);
        poses.Refresh();
        // The spine is compared because later steps turn bones above it and leave its own global
        // rotation alone.
        ExpectSameRotation(poses.global[spine].q, QuatMul(turn, before), 1e-4f);
    }
}

TEST(HumanLookAtTest, BodyStepsTurnSpineChestAndUpperChestInTurn)
{
    HumanFixture f;
    HumanPoses poses(f);
    // A second set of poses is advanced by hand, step by step, while the first one goes through
    // the pass.
    HumanPoses expected(f);
    const int32_t head = f.Node(kHead);
    HumanPose pose;
    pose.m_LookAtPosition = {-1.0f, 2.0f, 2.0f, 0.0f};
    pose.m_LookAtWeight = {0.0f, 1.0f, 0.0f, 0.0f};
    // Spine at half, chest at half, upper chest at full weight, each from the
    // head as the previous step left it.
    const struct
    {
        int32_t bone;
        float weight;
        int32_t stop;
    } steps[] = {{kSpine, 0.5f, kSpine}, {kChest, 0.5f, kChest}, {kUpperChest, 1.0f, kUpperChest}};
    for (const auto& step : steps)
    {
        const int32_t node = f.Node(step.bone);
        // Brings the chain from the turned bone up to the head up to date. Without it the chest
        // step would aim from the head as it was before the spine turned.
        SkeletonPoseComputeGlobalNode(f.body.skeleton, *expected.local, *expected.global, head, f.Node(step.stop));
        const float4 turn = LookAtRotation(expected.global[node].t, expected.global[head].t, expected.global[head].q,
                                           {0.0f, 1.0f, 0.0f, 0.0f}, pose.m_LookAtPosition,
                                           {step.weight, step.weight, step.weight, step.weight});
        // The turn is in global space, so it multiplies from the left.
        expected.global[node].q = QuatNormalize(QuatMul(turn, expected.global[node].q));
        // Stores the turn as a local rotation, since the next step rebuilds its global chain from
        // the local pose.
        SkeletonPoseComputeLocalRotationNode(f.body.skeleton, *expected.global, *expected.local, node, node);
    }
    HumanIKPass(f.human, pose, *poses.local, *poses.global, *poses.scratch);
    for (int32_t bone : {kSpine, kChest, kUpperChest})
        ExpectSameRotation(poses.local[f.Node(bone)].q, expected.local[f.Node(bone)].q, 1e-4f);
}

TEST(HumanGoalTest, HandReachesItsGoalAndTakesItsRotation)
{
    HumanFixture f;
    HumanPoses poses(f);
    // A slightly bent elbow gives the limb its plane.
    poses.local[f.Node(kLeftLowerArm)].q = AxisAngle(0, 0, 1, 0.3f);
    // The solver is handed the global pose too, so it must already contain the bent elbow.
    poses.Refresh();
    const int32_t hand = f.Node(kLeftHand);
    HumanPose pose;
    // Index 2 is the left hand's goal.
    HumanGoal& goal = pose.m_GoalArray[2];
    // The target is about 0.49 from the upper arm, within the 0.3 + 0.25 = 0.55 that the arm can
    // span, so the hand can really get there.
    goal.m_X.t = poses.global[hand].t + float3{0.15f, -0.2f, 0.1f, 0.0f};
    goal.m_WeightT = 1.0f;
    goal.m_X.q = AxisAngle(1, 0.3f, 0, 0.7f);
    goal.m_WeightR = 1.0f;
    HumanIKPass(f.human, pose, *poses.local, *poses.global, *poses.scratch);
    poses.Refresh();
    ExpectNear3(poses.global[hand].t, goal.m_X.t, 2e-3f);
    ExpectSameRotation(poses.global[hand].q, goal.m_X.q, 1e-3f);
    // The hand's twist about its bone moved into the forearm.
    EXPECT_GT(std::fabs(poses.local[f.Node(kLeftLowerArm)].q.x), 0.05f);

    const float3 elbowHint = GoalHintPosition(f.human, *poses.global, 2);
    // The elbow's hint is the forearm's position bit for bit, while the knee's hint below lies
    // 0.25 under the knee.
    EXPECT_EQ(std::memcmp(&elbowHint, &poses.global[f.Node(kLeftLowerArm)].t, sizeof(float3)), 0);
    const float3 kneeHint = GoalHintPosition(f.human, *poses.global, 0);
    ExpectNear3(kneeHint, poses.global[f.Node(kLeftLowerLeg)].t - float3{0.0f, 0.25f, 0.0f, 0.0f}, 1e-5f);
}

TEST(HumanGoalTest, GoalRotationGivesTheEndItsRotationAndMovesOnlyARealTwist)
{
    struct Case
    {
        const char* name;
        float twist; // radians about the hand's own X axis
        // Whether the forearm's local rotation may change at all.
        bool middleMoves;
    };
    const Case cases[] = {
        {"NoTwistStays", 0.0f, false},
        {"TwistBelowTheThresholdStays", 0.0004f, false}, // about 0.023 degrees
        {"TwistMovesIntoTheForearm", 0.4f, true},
    };
    for (const Case& c : cases)
    {
        HumanFixture f;
        HumanPoses poses(f);
        const int32_t forearm = f.Node(kLeftLowerArm);
        const int32_t hand = f.Node(kLeftHand);
        poses.local[forearm].q = AxisAngle(0, 0, 1, 0.3f);
        poses.Refresh();
        const float4 before = poses.local[forearm].q;
        // Multiplying from the right applies the twist in the hand's own frame, so the target
        // differs from the current rotation by a pure twist about the hand's X axis.
        const float4 desired = QuatNormalize(QuatMul(poses.global[hand].q, AxisAngle(1, 0, 0, c.twist)));
        GoalRotationApply(f.human, desired, 2, *poses.local, *poses.global, *poses.scratch);
        poses.Refresh();
        ExpectSameRotation(poses.global[hand].q, desired, 1e-5f);
        // Below the threshold the forearm must not be written at all, which is why the bytes are
        // compared. The hand still has to reach the wanted rotation in every case.
        EXPECT_EQ(std::memcmp(&poses.local[forearm].q, &before, sizeof(float4)) != 0, c.middleMoves) << c.name;
    }
}

TEST(HumanGoalTest, AHintWithoutAPositionWeightStillBendsTheLimb)
{
    HumanFixture f;
    HumanPoses poses(f);
    const int32_t knee = f.Node(kLeftLowerLeg);
    // Opposite turns at hip and knee bend the leg, so that hip, knee and foot span a plane that
    // can be swung round.
    poses.local[f.Node(kLeftUpperLeg)].q = AxisAngle(1, 0, 0, -0.3f);
    poses.local[knee].q = AxisAngle(1, 0, 0, 0.6f);
    poses.Refresh();
    const float3 kneeBefore = poses.global[knee].t;
    HumanPose pose;
    HumanGoal& goal = pose.m_GoalArray[0];
    // The hint lies half a unit to the -X side of the knee, so a working hint shows as a smaller
    // x.
    goal.m_HintT = kneeBefore + float3{-0.5f, 0.0f, 0.0f, 0.0f};
    // The goal's translation weight stays at its default, leaving the hint as the one thing that
    // can move the leg.
    goal.m_HintWeightT = 1.0f;
    HumanIKPass(f.human, pose, *poses.local, *poses.global, *poses.scratch);
    poses.Refresh();
    // The knee swings out towards the hint.
    EXPECT_LT(poses.global[knee].t.x, kneeBefore.x - 0.01f);
}

// ---- Twist ---------------------------------------------------------------------------

struct TwistCase
{
    const char* name;
    int32_t type;
    // Part of the twist that the forearm keeps.
    float share;
    // Used for both ends of the axes' range, as -limit and +limit.
    float limit;
    float twist;
    float expectedTwist;
};
// For types 0 to 2 the expected twist is share times twist: 0.25 * 0.8 = 0.2 and 0.5 * 0.6 = 0.3.
// For type 3 at full share it is divided by the limit: 0.8 / 2 = 0.4, and 0.8 / 1 leaves 0.8.
const TwistCase kTwistCases[] = {
    {"QuarterShareOfATwistOneAxes", 1, 0.25f, 1.0f, 0.8f, 0.2f},
    {"FullShareKeepsATwistTwoAxes", 2, 1.0f, 1.0f, 0.8f, 0.8f},
    {"HalfShareOfDefaultAxes", 0, 0.5f, 1.0f, 0.6f, 0.3f},
    {"EulerAxesDivideByTheLimitAtFullShare", 3, 1.0f, 2.0f, 0.8f, 0.4f},
    {"EulerAxesWithUnitLimitKeepTheTwist", 3, 1.0f, 1.0f, 0.8f, 0.8f},
};
class HumanTwistTest : public testing::TestWithParam<TwistCase>
{
};
TEST_P(HumanTwistTest, ForearmTwistIsScaledWhileTheHandKeepsItsOrientation)
{
    const TwistCase& c = GetParam();
    HumanFixture f;
    const int32_t lowerArm = f.Node(kLeftLowerArm);
    // A reference into the fixture's axes, reached through the node's axes index, so the changes
    // below apply to the skeleton itself.
    Axes& axes = f.body.axes[f.body.nodes[lowerArm].axesIndex];
    axes.type = c.type;
    axes.min = {-c.limit, -c.limit, -c.limit, 0.0f};
    axes.max = {c.limit, c.limit, c.limit, 0.0f};
    HumanPoses poses(f);
    const int32_t upperArm = f.Node(kLeftUpperArm);
    const int32_t hand = f.Node(kLeftHand);
    poses.local[lowerArm].q = AxisAngle(1, 0, 0, c.twist);
    poses.local[hand].q = AxisAngle(0, 1, 1, 0.4f);
    poses.Refresh();
    // The hand's rotation relative to the upper arm. It spans the forearm, so it stays the same if
    // the hand takes over exactly the twist that the forearm gives up.
    const float4 handRelative = QuatMul(QuatConj(poses.global[upperArm].q), poses.global[hand].q);

    TwistSolveBone(f.human, *poses.local, *poses.global, kLeftLowerArm, kLeftHand,
                   {c.share, c.share, c.share, c.share});
    // In the first case the forearm goes from 0.8 to 0.2, and the hand has to make up for the
    // other 0.6.
    ExpectSameRotation(poses.local[lowerArm].q, AxisAngle(1, 0, 0, c.expectedTwist), 1e-4f);
    poses.Refresh();
    ExpectSameRotation(QuatMul(QuatConj(poses.global[upperArm].q), poses.global[hand].q), handRelative, 1e-4f);
}
// The case names become part of the test names, so they must be unique and contain no spaces.
INSTANTIATE_TEST_SUITE_P(Animation, HumanTwistTest, testing::ValuesIn(kTwistCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(HumanTwistTest, BendsSurviveTheWholePass)
{
    HumanFixture f;
    f.human.forearmTwist = 0.0f;
    HumanPoses poses(f);
    const int32_t lowerArm = f.Node(kLeftLowerArm);
    // The twist about X is applied first and the bend about Z after it, so the rotation splits
    // into a bend and a twist about the bone.
    poses.local[lowerArm].q = QuatMul(AxisAngle(0, 0, 1, 0.5f), AxisAngle(1, 0, 0, 0.6f));
    poses.Refresh();
    // A turn about X leaves the X axis in place, so this direction depends on the bend alone and
    // must survive when the twist is taken out.
    const float3 direction = QuatRotate(poses.local[lowerArm].q, {1.0f, 0.0f, 0.0f, 0.0f});
    TwistSolve(f.human, *poses.local, *poses.global);
    ExpectNear3(QuatRotate(poses.local[lowerArm].q, {1.0f, 0.0f, 0.0f, 0.0f}), direction, 1e-4f);
}
} // namespace
