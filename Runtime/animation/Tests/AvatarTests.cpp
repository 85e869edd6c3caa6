/*
 * Checks the avatar runtime from construction to a finished humanoid skeleton. The value tests
 * move clip samples, defaults and poses between arrays through index maps in which -1 means no
 * source. The pivot, root motion and humanoid tests share one fixture that builds an avatar, its
 * workspace, output and memory in a single arena, then set a few inputs and run a stage. State
 * passes between stages in the workspace's second human pose and root motion and in the avatar
 * memory, so the humanoid test calls evaluate, solve and write in that order.
 */
#include "Runtime/animation/sorvik/Avatar.h"

#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/animation/Tests/HumanTestFixture.h"
#include "Runtime/animation/Tests/SorvikTestExpect.h"
#include "Runtime/animation/sorvik/XformMath.h"

using namespace sorvik;

namespace
{
// With null for the skeleton, the human and the other pointers, creation still returns an avatar.
// Its index arrays are null or empty, and the output and workspace built from it exist but hold
// null poses, so code that takes an avatar without a skeleton has to check the pose pointers.
TEST(AvatarConstantTest, EmptyAvatarHasNoPartsAndNoPoses)
{
    memory::ChainedAllocator arena(4096, kMemAnimation);
    AvatarConstant* avatar = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform{}, arena);
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->m_RootMotionBoneIndex, -1);
    EXPECT_FALSE(IsHuman(*avatar));
    EXPECT_EQ(avatar->m_HumanSkeletonIndexCount, 0u);
    EXPECT_TRUE(avatar->m_RootMotionSkeletonIndexArray.IsNull());
    AvatarEvalOutput* output = CreateAvatarEvalOutput(*avatar, arena);
    AvatarEvalWorkspace* workspace = CreateAvatarEvalWorkspace(*avatar, false, arena);
    ASSERT_NE(output, nullptr);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(output->m_LocalPose, nullptr);
    EXPECT_EQ(workspace->m_SkeletonPose, nullptr);
    EXPECT_EQ(workspace->m_HumanPose, nullptr);
}

// The forward array goes from human node to avatar node and the reverse array goes back. The
// avatar skeleton is deliberately shifted against the human one, so a mapping that merely copied
// indices would fail.
TEST(AvatarConstantTest, HumanBonesMapBothWays)
{
    sorvik_test::HumanFixture fixture;
    // The avatar's skeleton: an extra top node above the human's nodes.
    sorvik_test::TestSkeleton avatarSkeleton({-1, 0});
    avatarSkeleton.ids = {5000, 5001};
    for (size_t node = 0; node < fixture.body.nodes.size(); ++node)
    {
        const int32_t parent = fixture.body.nodes[node].parentIndex;
        // Two nodes stand in front of the human's, so body node n becomes avatar node n + 2. A
        // body root (parent -1) hangs under node 1, and a body node whose parent is 0 gets parent
        // 2.
        avatarSkeleton.nodes.push_back({parent < 0 ? 1 : parent + 2, -1});
        // The copied nodes keep the body's ids, which gives the two skeletons something in common
        // although their indices differ.
        avatarSkeleton.ids.push_back(fixture.body.ids[node]);
    }
    // Link follows the last push_back, because growing the arrays can move their elements. It also
    // precedes the first use of the skeleton.
    avatarSkeleton.Link();
    memory::SorvikAllocator allocator(kMemAnimation);
    AvatarConstant* avatar = CreateAvatarConstant(&avatarSkeleton.skeleton, nullptr, nullptr, &fixture.human, nullptr,
                                                  -1, xform{}, allocator);
    ASSERT_NE(avatar, nullptr);
    EXPECT_TRUE(IsHuman(*avatar));
    // The sizes are asserted before the arrays are indexed: one forward entry per human node, one
    // reverse entry per avatar node.
    ASSERT_EQ(avatar->m_HumanSkeletonIndexCount, fixture.body.skeleton.nodeCount);
    ASSERT_EQ(avatar->m_HumanSkeletonReverseIndexCount, avatarSkeleton.skeleton.nodeCount);
    const int32_t hips = fixture.Node(kHips);
    EXPECT_EQ(avatar->m_HumanSkeletonIndexArray.Get()[hips], hips + 2);
    EXPECT_EQ(avatar->m_HumanSkeletonReverseIndexArray.Get()[hips + 2], hips);
    // Avatar node 0 is one of the two extra nodes and has no human counterpart, so its reverse
    // entry is -1.
    EXPECT_EQ(avatar->m_HumanSkeletonReverseIndexArray.Get()[0], -1);
    DestroyAvatarConstant(avatar, allocator);
}

// Compares the conversion for each of the six order indices with a product of three single-axis
// quaternions. The three angles differ in size and one is negative, so swapping two axes or losing
// a sign changes the result.
TEST(AvatarValuesTest, EulerAnglesInEveryOrder)
{
    // Degrees to radians: the conversion under test takes degrees, while AxisAngle takes radians.
    const float k = 0.017453292f;
    const float3 angles{30.0f, -50.0f, 70.0f, 0.0f};
    const float4 qx = sorvik_test::AxisAngle(1, 0, 0, angles.x * k);
    const float4 qy = sorvik_test::AxisAngle(0, 1, 0, angles.y * k);
    const float4 qz = sorvik_test::AxisAngle(0, 0, 1, angles.z * k);
    // The position in this table is the order index passed to EulerToQuaternion, so the entries
    // must not be rearranged. Index 0, for example, expects qz * qy * qx.
    const float4 products[6] = {
        QuatMul(QuatMul(qz, qy), qx), QuatMul(QuatMul(qy, qz), qx), QuatMul(QuatMul(qx, qz), qy),
        QuatMul(QuatMul(qz, qx), qy), QuatMul(QuatMul(qy, qx), qz), QuatMul(QuatMul(qx, qy), qz),
    };
    for (int32_t order = 0; order < 6; ++order)
    {
        // Zero angles must give the exact identity in each order, hence the comparison without a
        // tolerance.
        const float4 zero = EulerToQuaternion({}, order);
        EXPECT_EQ(zero.w, 1.0f) << order;
        EXPECT_EQ(zero.x, 0.0f) << order;
        const float4 q = EulerToQuaternion(angles, order);
        // A quaternion and its negative describe the same rotation but have a dot product of -1.
        // Asking for +1 therefore fixes the sign as well as the rotation.
        EXPECT_NEAR(Dot4(q, products[order]), 1.0f, 1e-5f) << order;
    }
    // A turn of 90 degrees about x has the half angle 45 degrees, so x = sin 45° and w = cos 45°,
    // both 0.7071068.
    const float4 quarter = EulerToQuaternion({90.0f, 0.0f, 0.0f, 0.0f}, 0);
    EXPECT_NEAR(quarter.x, 0.7071068f, 1e-6f);
    EXPECT_NEAR(quarter.w, 0.7071068f, 1e-6f);
}

// One value of each kind; the clip gives the first rotation as a zero
// quaternion, the second as Euler angles, and nothing for the rest.
TEST(AvatarValuesTest, SampledClipValuesWithDefaults)
{
    memory::ChainedAllocator arena(4096, kMemAnimation);
    ValueArrayConstant* constant = CreateValueArrayConstant(static_cast<uint32_t>(ValueType::Quaternion), 3, arena);
    ValueArray* defaults = CreateValueArray(*constant, arena);
    ValueArray* values = CreateValueArray(*constant, arena);
    ValueArrayMask* mask = CreateValueArrayMask(*constant, arena);
    // A half turn about y, which neither sampled rotation can produce, so finding it in value 2
    // proves that it came from the defaults.
    defaults->m_QuaternionValues[2] = {0.0f, 1.0f, 0.0f, 0.0f};
    // Floats 0 to 3 are the zero quaternion of value 0, floats 4 to 6 the Euler angles (90, 0, 0)
    // of value 1.
    float samples[7] = {0.0f, 0.0f, 0.0f, 0.0f, 90.0f, 0.0f, 0.0f};
    const ClipOutput sampled{samples, 7};
    // Map entries are offsets into the samples, not value numbers: value 0 reads its rotation from
    // offset 0, and value 1 reads its angles from offset 4 through the Euler map. Value 2 has -1
    // in both maps.
    int16_t rotationMap[3] = {0, -1, -1};
    int16_t eulerMap[3] = {-1, 4, -1};
    int16_t orders[3] = {0, 0, 0};
    AnimationSetClip map;
    map.m_RotationMap = rotationMap;
    map.m_EulerMap = eulerMap;
    map.m_EulerOrderMap = orders;
    const ClipMuscleConstant clip;
    // Both passes write to the same values and mask, so the second one runs over the first one's
    // results. Between them just the mask of the unmapped value is expected to change, from 0 to
    // 1.
    for (bool defaultsWritten : {false, true})
    {
        SampledClipToValues(*defaults, clip, sampled, map, nullptr, 0, 1, *values, *mask, defaultsWritten);
        // Four zeros cannot be normalised to a rotation; the result has to be the identity. The
        // value still counts as sampled, so its mask is 1 in both passes.
        sorvik_test::ExpectSameRotation(values->m_QuaternionValues[0], QuatIdentity(), 1e-6f);
        EXPECT_NEAR(values->m_QuaternionValues[1].x, 0.7071068f, 1e-6f);
        EXPECT_EQ(values->m_QuaternionValues[2].y, 1.0f);
        EXPECT_EQ(mask->m_QuaternionValues[0], 1);
        EXPECT_EQ(mask->m_QuaternionValues[1], 1);
        EXPECT_EQ(mask->m_QuaternionValues[2], defaultsWritten ? 1 : 0);
    }
}

// Three positions: the first from the samples' last three floats, the second
// unmapped, the third mapped past the end of the samples; both take their
// defaults and are marked only when the defaults count as written.
TEST(AvatarValuesTest, SampledClipPositionsInBoundsOrFromTheDefaults)
{
    memory::ChainedAllocator arena(4096, kMemAnimation);
    ValueArrayConstant* constant = CreateValueArrayConstant(static_cast<uint32_t>(ValueType::Position), 3, arena);
    ValueArray* defaults = CreateValueArray(*constant, arena);
    ValueArray* values = CreateValueArray(*constant, arena);
    ValueArrayMask* mask = CreateValueArrayMask(*constant, arena);
    defaults->m_PositionValues[1] = {0.0f, 2.0f, 0.0f, 0.0f};
    defaults->m_PositionValues[2] = {0.0f, 0.0f, 3.0f, 0.0f};
    // The nines fill the floats that no position maps to, so reading from a wrong offset shows up
    // in the result.
    float samples[7] = {9.0f, 9.0f, 9.0f, 9.0f, 4.0f, 5.0f, 6.0f};
    const ClipOutput sampled{samples, 7};
    // A position needs three floats. Offset 4 reads floats 4, 5 and 6, which just fits a count of
    // 7; offset 5 would need float 7, so value 2 must be refused as a whole and not filled in
    // part.
    int16_t positionMap[3] = {4, -1, 5};
    AnimationSetClip map;
    map.m_PositionMap = positionMap;
    const ClipMuscleConstant clip;
    for (bool defaultsWritten : {false, true})
    {
        SampledClipToValues(*defaults, clip, sampled, map, nullptr, 0, 1, *values, *mask, defaultsWritten);
        // The tolerance is 0 here and below, since positions are expected to be copied without any
        // arithmetic.
        sorvik_test::ExpectNear3(values->m_PositionValues[0], {4.0f, 5.0f, 6.0f, 0.0f}, 0.0f);
        sorvik_test::ExpectNear3(values->m_PositionValues[1], {0.0f, 2.0f, 0.0f, 0.0f}, 0.0f);
        sorvik_test::ExpectNear3(values->m_PositionValues[2], {0.0f, 0.0f, 3.0f, 0.0f}, 0.0f);
        EXPECT_EQ(mask->m_PositionValues[0], 1);
        EXPECT_EQ(mask->m_PositionValues[1], defaultsWritten ? 1 : 0);
        EXPECT_EQ(mask->m_PositionValues[2], defaultsWritten ? 1 : 0);
    }
}

// Node 1 takes its position from the values and keeps its default rotation;
// node 2 is a human bone and is left alone; back again, the pose fills only
// the mapped values.
TEST(AvatarValuesTest, SkeletonPosesAndValuesConvertThroughTheMap)
{
    memory::ChainedAllocator arena(4096, kMemAnimation);
    sorvik_test::TestSkeleton skeleton({-1, 0, 1});
    sorvik_test::TestPose defaults(skeleton.skeleton);
    sorvik_test::TestPose pose(skeleton.skeleton);
    defaults[1].q = sorvik_test::AxisAngle(0, 1, 0, 0.5f);
    // Node 2 has a different y in each source: 7 in the defaults, 9 in the pose and 5 in the
    // values. The number found later tells which source was written, or that the node was skipped.
    defaults[2].t = {0.0f, 7.0f, 0.0f, 0.0f};
    pose[2].t = {0.0f, 9.0f, 0.0f, 0.0f};
    ValueArrayConstant* constant = CreateValueArrayConstant(static_cast<uint32_t>(ValueType::Position), 2, arena);
    ValueArray* values = CreateValueArray(*constant, arena);
    values->m_PositionValues[0] = {1.0f, 2.0f, 3.0f, 0.0f};
    values->m_PositionValues[1] = {4.0f, 5.0f, 6.0f, 0.0f};
    // Just the positions of nodes 1 and 2 are mapped. Node 1's rotation entry keeps its initial
    // state, which is why that rotation has to come from the default pose.
    SkeletonValueIndices entries[3];
    entries[1].position = 0;
    entries[2].position = 1;
    const SkeletonValueMap map{3, entries};
    // Indexed by skeleton node, with -1 for nodes that are not human bones. Node 2 maps to human
    // bone 0, so 0 must count as a bone and not as "none".
    const int32_t humanBones[3] = {-1, -1, 0};

    SkeletonPoseFromValues(skeleton.skeleton, *defaults, *values, map, *pose, humanBones, 1);
    sorvik_test::ExpectNear3(pose[1].t, {1.0f, 2.0f, 3.0f, 0.0f}, 0.0f);
    sorvik_test::ExpectSameRotation(pose[1].q, defaults[1].q, 1e-6f);
    // Still the 9 set above: for a human bone neither the mapped value (5) nor the default (7) may
    // be written.
    EXPECT_EQ(pose[2].t.y, 9.0f);

    // The chain from node 2 up: node 2 reads value 1, node 1 value 0.
    SkeletonChainFromValues(skeleton.skeleton, *defaults, *values, map, nullptr, *pose, 2, -1);
    // This call was given no human bone table, so node 2 is no longer skipped and takes its y from
    // value 1.
    EXPECT_EQ(pose[2].t.y, 5.0f);
    // Changing the pose after the last read from the values makes the way back visible: value 0
    // held x = 1 and must now hold 8.
    pose[1].t = {8.0f, 0.0f, 0.0f, 0.0f};
    PoseToValues(skeleton.skeleton, *pose, map, *values);
    EXPECT_EQ(values->m_PositionValues[0].x, 8.0f);
    EXPECT_EQ(values->m_PositionValues[1].y, 5.0f);
}

// Splits a clip's start and stop pairs into two value arrays, for the values whose mask is set,
// and fills the reference array as well.
TEST(AvatarValuesTest, ClipStartStopAndReferenceValues)
{
    memory::ChainedAllocator arena(4096, kMemAnimation);
    ValueArrayConstant* constant = CreateValueArrayConstant(static_cast<uint32_t>(ValueType::Position), 2, arena);
    ValueArray* start = CreateValueArray(*constant, arena);
    ValueArray* stop = CreateValueArray(*constant, arena);
    ValueArray* reference = CreateValueArray(*constant, arena);
    ValueArrayMask* mask = CreateValueArrayMask(*constant, arena);
    // Value 0 alone is masked in; value 1 has a mapping too, so the mask is the one thing that
    // keeps it out.
    mask->m_PositionValues[0] = 1;
    ClipMuscleConstant clip;
    // Each pair is {start, stop} for a single float, and a position takes three pairs in a row.
    // Pairs 0 to 2 give start (1, 2, 3) and stop (4, 5, 6); the sevens belong to the masked-out
    // value at offset 3.
    ValueDelta deltas[6] = {{1, 4}, {2, 5}, {3, 6}, {7, 7}, {7, 7}, {7, 7}};
    clip.m_ValueArrayDelta.m_Count = 6;
    clip.m_ValueArrayDelta.m_Data.Set(deltas);
    int16_t positions[2] = {0, 3};
    AnimationSetClip map;
    map.m_PositionMap = positions;
    ClipStartStopToValues(clip, map, *mask, *start, *stop, *reference);
    sorvik_test::ExpectNear3(start->m_PositionValues[0], {1.0f, 2.0f, 3.0f, 0.0f}, 0.0f);
    sorvik_test::ExpectNear3(stop->m_PositionValues[0], {4.0f, 5.0f, 6.0f, 0.0f}, 0.0f);
    // Without a reference pose the reference is the start; unmasked values
    // stay as they were.
    sorvik_test::ExpectNear3(reference->m_PositionValues[0], {1.0f, 2.0f, 3.0f, 0.0f}, 0.0f);
    // A 7 here would mean that the mask had been ignored.
    EXPECT_EQ(start->m_PositionValues[1].x, 0.0f);
}

// A humanoid avatar with its workspace, output and memory, feet goals at
// x = ∓0.1 and the pivot stored one unit to the side.
struct PivotFixture
{
    // The order matters: workspace and output are created from the avatar, and the goals and the
    // motion are set once the workspace and its bindings are prepared. The avatar is built from
    // pointers into the human member, so that member has to live as long as the avatar is used.
    PivotFixture()
    {
        avatar = CreateAvatarConstant(&human.body.skeleton, &**human.reference, &**human.reference, &human.human,
                                      nullptr, -1, xform{}, arena);
        workspace = CreateAvatarEvalWorkspace(*avatar, false, arena);
        output = CreateAvatarEvalOutput(*avatar, arena);
        valueConstant = CreateValueArrayConstant(static_cast<uint32_t>(ValueType::Float), 1, arena);
        PrepareWorkspaceBindings(*workspace, true, *valueConstant, arena);
        avatarMemory = CreateAvatarMemory(arena);
        HumanPoseReset(*workspace->m_SecondHumanPose);
        // Set after the reset so that the goals go onto a freshly reset pose. At pivot weight w
        // the pivot lies at x = -0.1 + 0.2 * w, thus -0.1 on goal 0, 0 in the middle and 0.1 on
        // goal 1.
        workspace->m_SecondHumanPose->m_GoalArray[0].m_X.t = {-0.1f, 0.0f, 0.0f, 0.0f};
        workspace->m_SecondHumanPose->m_GoalArray[1].m_X.t = {0.1f, 0.0f, 0.0f, 0.0f};
        avatarMemory->m_Pivot = {1.0f, 0.0f, 0.0f, 0.0f};
        // A position away from the origin, so that tests can tell a root taken from the avatar
        // memory from one left at zero.
        avatarMemory->m_AvatarX.t = {0.0f, 0.0f, 3.0f, 0.0f};
        ResetRootMotionOutput(*workspace->m_RootMotion);
    }
    RootMotionOutput& Motion() { return *workspace->m_RootMotion; }
    // Runs the pivot stage once with a default input; a test shapes the outcome through the memory
    // and the motion it sets beforehand.
    void Update()
    {
        AvatarEvalInput input;
        UpdateAvatarPivot(*avatar, input, *avatarMemory, *output, *workspace);
    }

    sorvik_test::HumanFixture human;
    // Members with initialisers are ready before the constructor body runs. The raw pointers below
    // get their values in that body, from objects placed in this arena.
    memory::ChainedAllocator arena{1 << 16, kMemAnimation};
    AvatarConstant* avatar;
    AvatarEvalWorkspace* workspace;
    AvatarEvalOutput* output;
    ValueArrayConstant* valueConstant;
    AvatarMemory* avatarMemory;
};

// No time step is set after the motion reset, so a correction cannot be expressed as a velocity.
// It has to go straight into the root position, except on the first evaluation, when there is no
// earlier pivot to hold on to.
TEST(AvatarPivotTest, ZeroDeltaTimeKeepsThePivotPlanted)
{
    for (bool firstEval : {false, true})
    {
        // A new fixture per pass, because the update overwrites the stored weight and pivot that
        // the checks depend on.
        PivotFixture f;
        ASSERT_NE(f.workspace->m_RootMotion, nullptr);
        f.avatarMemory->m_FirstEval = firstEval;
        f.avatarMemory->m_PivotWeight = 0.25f;
        f.Motion().velocity = {5.0f, 0.0f, 0.0f, 0.0f};
        f.Motion().horizontalMotionWeight = 1.0f;
        f.Update();
        EXPECT_EQ(f.avatarMemory->m_PivotWeight, 0.5f) << firstEval;
        // The stored pivot is replaced by the one at the new weight: -0.1 + 0.2 * 0.5 = 0.
        sorvik_test::ExpectNear3(AsFloat3(f.avatarMemory->m_Pivot), {0.0f, 0.0f, 0.0f, 0.0f}, 1e-6f);
        if (firstEval)
        {
            // On the first evaluation the stored pivot of 1 is not used for a correction: the
            // velocity stays and the root equals the avatar's position.
            EXPECT_EQ(f.Motion().velocity.x, 5.0f);
            sorvik_test::ExpectNear3(f.output->m_RootX.t, f.avatarMemory->m_AvatarX.t, 1e-6f);
        }
        else
        {
            // At the stored weight 0.25 the feet's pivot lies at x = −0.05,
            // the stored pivot at 1: the root moves by the difference.
            EXPECT_EQ(f.Motion().velocity.x, 0.0f);
            sorvik_test::ExpectNear3(f.output->m_RootX.t, {1.05f, 0.0f, 3.0f, 0.0f}, 1e-6f);
        }
    }
}

TEST(AvatarPivotTest, HorizontalWeightSelectsTheSlowerFoot)
{
    struct Case
    {
        float horizontalWeight;
        float pivotWeight;
        float velocityX;
    };
    // The left foot moves, the right one stands: with full horizontal weight
    // the pivot goes to the right foot and the correction pulls the root.
    // The stored pivot (1) lies 0.5 past the feet's moved midpoint (0.5).
    const Case cases[] = {{0.0f, 0.5f, 2.0f}, {1.0f, 1.0f, 2.0f + 0.5f / 0.5f}};
    // The second expected velocity is the motion's own 2 plus the distance 0.5 divided by the time
    // step 0.5, which makes 3. With horizontal weight 0 the pivot weight stays in the middle and
    // nothing is added.
    for (const Case& c : cases)
    {
        PivotFixture f;
        f.avatarMemory->m_FirstEval = false;
        f.avatarMemory->m_PivotWeight = 0.5f;
        f.Motion().deltaTime = 0.5f;
        f.Motion().velocity = {2.0f, 0.0f, 0.0f, 0.0f};
        f.Motion().horizontalMotionWeight = c.horizontalWeight;
        // The left foot goes from -0.1 to 0.9 while the right one stays at 0.1, which puts their
        // midpoint at (0.9 + 0.1) / 2 = 0.5.
        f.Motion().leftFootDeltaX.t = {1.0f, 0.0f, 0.0f, 0.0f};
        f.Update();
        EXPECT_EQ(f.avatarMemory->m_PivotWeight, c.pivotWeight) << c.horizontalWeight;
        EXPECT_NEAR(f.Motion().velocity.x, c.velocityX, 1e-5f) << c.horizontalWeight;
    }
}

// The step is taken in the root's own frame and scale; the human's scale
// multiplies it.
TEST(AvatarRootMotionTest, MotionMovesTheRootInItsOwnFrame)
{
    PivotFixture f;
    // Changed after the avatar was built, so the test counts on the avatar reading the scale from
    // this object.
    f.human.human.scale = 0.5f;
    // Clears the fixture's z = 3, so the position checked below is the step alone.
    f.avatarMemory->m_AvatarX.t = {0.0f, 0.0f, 0.0f, 0.0f};
    f.avatarMemory->m_AvatarX.q = sorvik_test::AxisAngle(0, 1, 0, 1.5707963f);
    f.avatarMemory->m_AvatarX.s = {2.0f, 2.0f, 2.0f, 0.0f};
    f.Motion().deltaTime = 2.0f;
    f.Motion().velocity = {1.0f, 0.0f, 0.0f, 0.0f};
    f.Motion().angularVelocity = {0.0f, 0.25f, 0.0f, 0.0f};
    ApplyMotionToAvatarRoot(*f.avatar, AvatarEvalInput{}, *f.workspace, *f.avatarMemory);
    // The length is velocity 1 * time 2 * human scale 0.5 * root scale 2 = 2. The quarter turn
    // about y carries the root's x axis to -z, hence z = -2.
    sorvik_test::ExpectNear3(f.avatarMemory->m_AvatarX.t, {0.0f, 0.0f, -2.0f, 0.0f}, 1e-5f);
    // Turning 0.25 per second for 2 seconds adds 0.5 radians to the starting 1.5707963.
    sorvik_test::ExpectSameRotation(f.avatarMemory->m_AvatarX.q, sorvik_test::AxisAngle(0, 1, 0, 2.0707963f), 1e-5f);
    EXPECT_EQ(f.avatarMemory->m_AvatarX.s.x, 2.0f);
}

TEST(AvatarRootMotionTest, CopyRootMotionFollowsItsFlags)
{
    RootMotionOutput source;
    source.velocity = {1.0f, 2.0f, 3.0f, 0.0f};
    source.leftFootSpeed = 4.0f;
    source.horizontalMotionWeight = 1.0f;
    source.deltaTime = 0.5f;
    const HumanPoseMask full = HumanPoseMaskFull();
    struct Case
    {
        const char* name;
        bool copyAll;
        bool human;
        float velocityX;
        float leftFootSpeed;
        float horizontalWeight;
    };
    // The copy-all flag alone brings the velocity but not the foot speed or the horizontal weight.
    // The human flag brings all three, even without copy-all.
    const Case cases[] = {
        {"Nothing", false, false, 0.0f, 0.0f, 0.0f},
        {"AllWithoutHuman", true, false, 1.0f, 0.0f, 0.0f},
        {"Human", false, true, 1.0f, 4.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        // A fresh destination for each case, so a zero means that the field was not copied and not
        // that an earlier case left it.
        RootMotionOutput destination;
        CopyRootMotionOutput(destination, source, c.copyAll, c.human, full);
        EXPECT_EQ(destination.velocity.x, c.velocityX) << c.name;
        EXPECT_EQ(destination.leftFootSpeed, c.leftFootSpeed) << c.name;
        EXPECT_EQ(destination.horizontalMotionWeight, c.horizontalWeight) << c.name;
        // The source holds 0.5, yet the time step is not carried over in any of the cases.
        EXPECT_EQ(destination.deltaTime, 0.0f) << c.name;
    }
}

// Retargeted, solved and written back, the avatar's skeleton holds the human
// bones under its own top node, and the feet goals are remembered.
TEST(AvatarHumanoidTest, EvaluateSolveAndWriteTheSkeleton)
{
    PivotFixture f;
    HumanPose& pose = *f.workspace->m_SecondHumanPose;
    HumanPoseReset(pose);
    // One nonzero degree of freedom bends the pose away from the reset state; without it the leg
    // comparison at the end could pass on untouched rotations.
    pose.m_DoFArray[21] = 0.5f;
    AvatarEvalInput input;
    input.m_FootIK = 1;
    EvaluateHumanoid(*f.avatar, input, *f.workspace, *f.avatarMemory, *f.output, true);
    // With foot IK on, evaluation raises the weight of foot goal 0 to 1 and leaves goal 2 at 0.
    // Solving reads these weights, so it has to come second.
    EXPECT_EQ(pose.m_GoalArray[0].m_WeightT, 1.0f);
    EXPECT_EQ(pose.m_GoalArray[2].m_WeightT, 0.0f);
    SolveHumanoidIK(*f.avatar, input, *f.workspace, *f.avatarMemory, *f.output, true);
    // Solving uses the goal up and sets its weight back to 0, while the goal's transform is kept
    // and stored in the avatar memory.
    EXPECT_EQ(pose.m_GoalArray[0].m_WeightT, 0.0f);
    sorvik_test::ExpectNear3(f.avatarMemory->m_LeftFootX.t, pose.m_GoalArray[0].m_X.t, 1e-6f);
    WriteHumanoidSkeleton(*f.avatar, input, *f.workspace, *f.avatarMemory, *f.output);
    const SkeletonPose& scene = *f.workspace->m_SkeletonPose;
    // The fixture uses the human's own skeleton for the avatar, so the same node index is valid in
    // both poses without a shift.
    const int32_t leg = f.human.Node(kLeftUpperLeg);
    sorvik_test::ExpectSameRotation(scene.m_X[leg].q, f.output->m_GlobalPose->m_X[leg].q, 1e-6f);
    // Guards the comparison above: the leg must really be turned, or two identity rotations would
    // match and prove nothing.
    EXPECT_GT(sorvik_test::QuatAngleBetween(scene.m_X[leg].q, QuatIdentity()), 0.01f);
    sorvik_test::ExpectNear3(scene.m_X[0].t, f.avatarMemory->m_AvatarX.t, 1e-6f);
}
} // namespace
