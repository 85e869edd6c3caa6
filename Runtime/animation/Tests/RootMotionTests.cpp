/*
 * Checks the root motion evaluated from a clip and the blending of several such results. The clip
 * tests fill a short walk with a start and an end frame, sample it at the previous and current
 * time, and compare velocity, turn rate and body position with the same path computed by the walk
 * helpers. The blend tests build outputs by hand, clear a sum and add weighted inputs to it, and a
 * full average is then normalised by the total weight. Flags and a mask select which parts take
 * part.
 */
#include "Runtime/animation/sorvik/RootMotion.h"

#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/animation/Tests/SorvikTestClip.h"
#include "Runtime/animation/Tests/SorvikTestExpect.h"
#include "Runtime/animation/sorvik/XformMath.h"

using namespace sorvik;
using sorvik_test::TestMuscleClip;

namespace
{
// Sine and cosine of 45 degrees, the half angle of a quarter turn.
const float kHalf = std::sqrt(0.5f);

// Over one second the root walks from the origin to (1, 0, 2) while turning a
// quarter about y; with feet, the left foot steps 0.5 along z, the right one
// stands.
void FillWalkingClip(TestMuscleClip& clip, bool feet)
{
    // A frame holds the position x, y, z and then the quaternion x, y, z, w, seven values in all.
    std::vector<float> first{0, 0, 0, 0, 0, 0, 1};
    std::vector<float> last{1, 0, 2, 0, kHalf, 0, kHalf};
    if (feet)
    {
        // Three more values follow for the left foot's position. The right foot gets none, which
        // is what makes it stand still.
        first.insert(first.end(), {0, 0, 0});
        last.insert(last.end(), {0, 0, 0.5f});
    }
    const uint32_t count = static_cast<uint32_t>(first.size());
    clip.SetDense(count, 1.0f, 0.0f, {first, last});
    // Slots 7 to 13 read the root values 0 to 6; the foot slots 14 to 16 further down read values
    // 7 to 9.
    clip.MapSlots(7, 7, 0);
    if (feet)
        clip.MapSlots(14, 3, 7);
    // The start and stop poses must equal the two frames, since the motion over a loop is carried
    // by the start-to-stop transform.
    clip.SetStartStop(first, last);
}

float3 WalkPosition(float u)
{
    return {u, 0.0f, 2.0f * u, 0.0f};
}

float4 WalkRotation(float u)
{
    // Interpolates the components from the identity to the quarter turn and then normalises, as
    // linear curves would. This is not an even turn: at u = 0.1 the angle is about 8.3 degrees,
    // not 9.
    return QuatNormalize({0.0f, kHalf * u, 0.0f, 1.0f + (kHalf - 1.0f) * u});
}

xform WalkBody(float u)
{
    xform x;
    x.t = WalkPosition(u);
    x.q = WalkRotation(u);
    return x;
}

// Samples the clip at both times and evaluates its root motion.
RootMotionOutput EvaluateWalk(TestMuscleClip& clip, const ClipTimeInput& input, bool human)
{
    // The sampled values and the cache live in this allocator and are needed until the evaluation
    // below is done. The result is returned by value.
    memory::ChainedAllocator scratch(4096, kMemTempAlloc);
    ClipOutput* previous = CreateClipOutput(clip.clip, scratch);
    ClipOutput* current = CreateClipOutput(clip.clip, scratch);
    StreamedClipCache* cache = CreateStreamedClipCache(clip.clip, ClipValueCount(clip.clip), scratch);
    float u = 0.0f;
    float cycle = 0.0f;
    const float start = clip.constant.m_StartTime;
    const float stop = clip.constant.m_StopTime;
    // The clip's own offset and the input's are added and used for both samples, so the offset
    // shifts the step without changing its length.
    const float offset = clip.constant.m_CycleOffset + input.cycleOffset;
    SampleClip(clip.clip,
               ComputeClipTime(clip.constant.m_LoopTime, u, cycle, input.time < 0.0f, input.previousTime, start, stop,
                               offset, input.speed)
                   .time,
               *cache, *previous);
    SampleClip(clip.clip,
               ComputeClipTime(clip.constant.m_LoopTime, u, cycle, input.time < 0.0f, input.time, start, stop, offset,
                               input.speed)
                   .time,
               *cache, *current);
    RootMotionOutput output;
    EvaluateClipRootMotion(clip.constant, input, *previous, *current, output, human);
    return output;
}

ClipTimeInput Step(float from, float to)
{
    ClipTimeInput input;
    input.previousTime = from;
    input.time = to;
    return input;
}

TEST(ClipRootMotionTest, ClipWithoutMotionLeavesTheResetState)
{
    TestMuscleClip clip;
    clip.SetConstants({1.0f, 2.0f});
    // Slot 42 is mapped, but it lies outside the root slots 7 to 13 that the walking clip uses, so
    // the clip has values and still no root motion.
    clip.constant.m_IndexArray[42] = 0;
    memory::ChainedAllocator scratch(4096, kMemTempAlloc);
    ClipOutput* values = CreateClipOutput(clip.clip, scratch);
    RootMotionOutput output;
    // The output starts with leftover values, which shows that the evaluation resets it instead of
    // returning early with old motion.
    output.deltaTime = 3.0f;
    output.velocity = {1.0f, 1.0f, 1.0f, 0.0f};
    output.motionX.t = {5.0f, 0.0f, 0.0f, 0.0f};
    output.horizontalMotionWeight = 1.0f;
    EvaluateClipRootMotion(clip.constant, Step(0.0f, 0.5f), *values, *values, output, false);
    EXPECT_EQ(output.deltaTime, 0.0f);
    EXPECT_EQ(output.velocity.x, 0.0f);
    EXPECT_EQ(output.motionX.t.x, 0.0f);
    EXPECT_EQ(output.horizontalMotionWeight, 0.0f);
}

TEST(ClipRootMotionTest, EqualTimesOfAPlayingClipGiveNoVelocity)
{
    TestMuscleClip clip;
    FillWalkingClip(clip, false);
    // A step of no length would make the velocity 0 / 0; it has to come out as exactly zero.
    const RootMotionOutput output = EvaluateWalk(clip, Step(0.5f, 0.5f), false);
    EXPECT_EQ(output.velocity.x, 0.0f);
    EXPECT_EQ(output.velocity.z, 0.0f);
    EXPECT_EQ(output.angularVelocity.y, 0.0f);
    // The body is still where the clip has it.
    sorvik_test::ExpectNear3(output.motionX.t, WalkPosition(0.5f), 1e-6f);
    sorvik_test::ExpectSameRotation(output.motionX.q, WalkRotation(0.5f), 1e-5f);
    EXPECT_EQ(output.horizontalMotionWeight, 1.0f);
}

// From 0.9 over the loop to 1.1: the motion to the stop, then the motion from
// the start to 0.1 carried by the start-to-stop transform.
TEST(ClipRootMotionTest, LoopingStepAcrossTheWrap)
{
    TestMuscleClip clip;
    FillWalkingClip(clip, false);
    clip.constant.m_LoopTime = true;
    const RootMotionOutput output = EvaluateWalk(clip, Step(0.9f, 1.1f), false);

    // Motion from 0.9 to the stop, expressed in the body's frame at 0.9. The second piece is
    // relative to the start frame, so multiplying it on continues from where the first one ends.
    const xform toStop = XformInvMul(WalkBody(0.9f), WalkBody(1.0f));
    const xform fromStart = XformInvMul(WalkBody(0.0f), WalkBody(0.1f));
    const xform expected = XformMul(toStop, fromStart);
    ASSERT_NEAR(output.deltaTime, 0.2f, 1e-5f);
    EXPECT_NEAR(output.velocity.x, expected.t.x / 0.2f, 1e-3f);
    EXPECT_NEAR(output.velocity.z, expected.t.z / 0.2f, 1e-3f);
    const float4 q = QuatNormalize(expected.q);
    // Absolute values give the size of the angle and the sign of y * w gives its direction, so q
    // and -q lead to the same result. The two pieces turn about 8.3 degrees each, together roughly
    // 1.45 radians a second.
    const float angle = 2.0f * std::atan2(std::fabs(q.y), std::fabs(q.w));
    EXPECT_NEAR(output.angularVelocity.y, std::copysign(angle, q.y * q.w) / 0.2f, 1e-3f);
    // Two tenths of the √5-long path, at right angles since the loop turns a
    // quarter: √10 / 2 per second.
    EXPECT_NEAR(Length3(AsFloat3(output.velocity)), std::sqrt(10.0f) / 2.0f, 0.01f);
}

TEST(ClipRootMotionTest, LoopBlendSwitchesHoldTheBody)
{
    struct Case
    {
        const char* name;
        bool orientation;
        bool positionXZ;
    };
    // The case with both switches off proves that the walk really moves and turns, so the zeros in
    // the other two come from their switch.
    const Case cases[] = {{"Free", false, false}, {"Orientation", true, false}, {"PositionXZ", false, true}};
    for (const Case& c : cases)
    {
        TestMuscleClip clip;
        FillWalkingClip(clip, false);
        clip.constant.m_LoopBlendOrientation = c.orientation;
        clip.constant.m_LoopBlendPositionXZ = c.positionXZ;
        const RootMotionOutput output = EvaluateWalk(clip, Step(0.2f, 0.4f), false);
        // Works in both directions: the turn rate must be exactly zero with the switch on and must
        // not be zero with it off.
        EXPECT_EQ(output.angularVelocity.y == 0.0f, c.orientation) << c.name;
        EXPECT_EQ(output.velocity.x == 0.0f && output.velocity.z == 0.0f, c.positionXZ) << c.name;
        // Holding the XZ position also takes the clip's horizontal motion weight down to 0.
        EXPECT_EQ(output.horizontalMotionWeight, c.positionXZ ? 0.0f : 1.0f) << c.name;
    }
}

// The baking settings move the whole root path: the level and the kept
// original position shift every body position, the orientation offset (wrapped
// to a half turn either way) turns every body rotation.
TEST(ClipRootMotionTest, BakingSettingsOffsetTheBody)
{
    struct Case
    {
        const char* name;
        float level;
        bool keepY;
        bool keepXZ;
        float orientationDegrees;
        float3 startPosition;
        float turn; // radians about y of the start body
    };
    // The body starts at (2, 0.5, 1). A level of 0.25 lifts it to 0.75, keeping the original XZ
    // brings x and z to 0, and 450 degrees wraps to 450 - 360 = 90, which is 1.5708 radians.
    const Case cases[] = {
        {"Level", 0.25f, false, false, 0.0f, {2.0f, 0.75f, 1.0f, 0.0f}, 0.0f},
        {"KeepOriginalY", 0.25f, true, false, 0.0f, {2.0f, 0.25f, 1.0f, 0.0f}, 0.0f},
        {"KeepOriginalXZ", 0.0f, false, true, 0.0f, {0.0f, 0.5f, 0.0f, 0.0f}, 0.0f},
        {"OrientationOffsetWraps", 0.0f, false, false, 450.0f, {2.0f, 0.5f, 1.0f, 0.0f}, 1.5707964f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestMuscleClip clip;
        const std::vector<float> first{2, 0.5f, 1, 0, 0, 0, 1};
        const std::vector<float> last{3, 0.5f, 3, 0, 0, 0, 1};
        clip.SetDense(7, 1.0f, 0.0f, {first, last});
        clip.MapSlots(7, 7, 0);
        clip.SetStartStop(first, last);
        clip.constant.m_Level = c.level;
        clip.constant.m_KeepOriginalPositionY = c.keepY;
        clip.constant.m_KeepOriginalPositionXZ = c.keepXZ;
        clip.constant.m_OrientationOffsetY = c.orientationDegrees;
        const RootMotionOutput output = EvaluateWalk(clip, Step(0.25f, 0.5f), false);
        // This is the body at the clip's start and not at the step's: at time 0.25 x would already
        // be 2.25.
        sorvik_test::ExpectNear3(output.motionStartX.t, c.startPosition, 1e-5f);
        // Time 0.5 is half of the path (1, 0, 2). The same shift is expected under the orientation
        // offset, which turns the rotation but not the position.
        sorvik_test::ExpectNear3(output.motionX.t, c.startPosition + float3{0.5f, 0.0f, 1.0f, 0.0f}, 1e-5f);
        // A quaternion holds the half angle, hence the division by 2.
        const float4 turned{0.0f, std::sin(c.turn / 2.0f), 0.0f, std::cos(c.turn / 2.0f)};
        sorvik_test::ExpectSameRotation(output.motionStartX.q, turned, 1e-5f);
        sorvik_test::ExpectSameRotation(output.motionX.q, turned, 1e-5f);
        // The step itself is the clip's: a quarter second of 2.24 units a second.
        EXPECT_NEAR(Length3(AsFloat3(output.velocity)), std::sqrt(5.0f), 1e-4f);
    }
}

TEST(ClipRootMotionTest, MirroringFlipsTheMotionAndSwapsTheFeet)
{
    TestMuscleClip clip;
    FillWalkingClip(clip, true);
    const RootMotionOutput plain = EvaluateWalk(clip, Step(0.2f, 0.4f), true);
    ClipTimeInput mirrored = Step(0.2f, 0.4f);
    mirrored.mirror = 1;
    const RootMotionOutput flipped = EvaluateWalk(clip, mirrored, true);

    // Without motion in the plain result, the sign checks below would pass on zeros.
    ASSERT_NE(plain.velocity.x, 0.0f);
    ASSERT_NE(plain.angularVelocity.y, 0.0f);
    EXPECT_NEAR(flipped.velocity.x, -plain.velocity.x, 1e-5f);
    EXPECT_NEAR(flipped.velocity.z, plain.velocity.z, 1e-5f);
    // A reflection in x negates the x component of a velocity but the y and z components of a turn
    // rate.
    EXPECT_NEAR(flipped.angularVelocity.y, -plain.angularVelocity.y, 1e-5f);
    EXPECT_NEAR(flipped.angularVelocity.z, -plain.angularVelocity.z, 1e-5f);
    // The feet must differ clearly in speed, or a missing swap would not show.
    ASSERT_GT(std::fabs(plain.leftFootSpeed - plain.rightFootSpeed), 0.1f);
    EXPECT_NEAR(flipped.rightFootSpeed, plain.leftFootSpeed, 1e-4f);
    EXPECT_NEAR(flipped.leftFootSpeed, plain.rightFootSpeed, 1e-4f);
}

// Two inputs of weight 0.3 each (their rotations in opposite hemispheres),
// normalised with W = 0.6: the missing 0.4 goes to the identity.
TEST(RootMotionBlendTest, MissingWeightBlendsWithIdentity)
{
    const float4 turn{0.0f, kHalf, 0.0f, kHalf};
    RootMotionOutput a;
    RootMotionOutput b;
    a.motionX.q = turn;
    b.motionX.q = -turn;
    a.velocity = {1.0f, 0.0f, 0.0f, 0.0f};
    b.velocity = {3.0f, 0.0f, 0.0f, 0.0f};
    a.gravityWeight = b.gravityWeight = 1.0f;
    RootMotionOutput sum;
    sum.deltaTime = 0.5f;
    // Clearing prepares the sum for adding but keeps its delta time.
    ClearRootMotionOutputForBlend(sum);
    EXPECT_EQ(sum.deltaTime, 0.5f);
    // The mask is empty, yet the root parts blend, because the first flag is set in the calls
    // below.
    const HumanPoseMask none;
    AddWeightedRootMotionOutput(sum, a, true, false, none, 0.3f);
    AddWeightedRootMotionOutput(sum, b, true, false, none, 0.3f);
    NormalizeRootMotionOutput(sum, true, false, none, 0.6f);

    // The second input is flipped into the hemisphere of the first, so the two add up to 0.6 of
    // the turn, and the identity contributes 0.4 to w.
    const float4 expected = QuatNormalize({0.0f, 0.6f * kHalf, 0.0f, 0.4f + 0.6f * kHalf});
    sorvik_test::ExpectSameRotation(sum.motionX.q, expected, 1e-5f);
    sorvik_test::ExpectSameRotation(sum.rootInMotionX.q, QuatIdentity(), 1e-6f);
    // Velocity is a plain weighted sum, 0.3 * 1 + 0.3 * 3 = 1.2, and is not divided by the total
    // weight, which would give 2.
    EXPECT_FLOAT_EQ(sum.velocity.x, 1.2f);
    // The gravity weight is divided by the total: 0.6 / 0.6 = 1.
    EXPECT_FLOAT_EQ(sum.gravityWeight, 1.0f);
}

// Under a mask only the selected parts blend: the left foot's speeds take the
// larger input, the root group stays out without its bit; a lerp to 1 copies
// the foot speeds instead.
TEST(RootMotionBlendTest, MaskBitsSelectTheBlendedParts)
{
    HumanPoseMask leftFoot;
    // Bit 56 of the whole mask lies in the second word, at 56 - 32 = 24.
    leftFoot.word1 = 1u << (56 - 32);
    RootMotionOutput slow;
    slow.leftFootSpeed = 1.0f;
    slow.rightFootSpeed = 5.0f;
    slow.velocity = {1.0f, 0.0f, 0.0f, 0.0f};
    slow.horizontalMotionWeight = 1.0f;
    RootMotionOutput fast = slow;
    fast.leftFootSpeed = 3.0f;

    RootMotionOutput sum;
    ClearRootMotionOutputForBlend(sum);
    AddWeightedRootMotionOutput(sum, slow, false, true, leftFoot, 0.5f);
    AddWeightedRootMotionOutput(sum, fast, false, true, leftFoot, 0.5f);
    // The larger speed wins; a weighted mean would be 0.5 * 1 + 0.5 * 3 = 2.
    EXPECT_EQ(sum.leftFootSpeed, 3.0f);
    // The right foot and the velocity have no bit, so they keep the zeros from the clear.
    EXPECT_EQ(sum.rightFootSpeed, 0.0f);
    EXPECT_EQ(sum.velocity.x, 0.0f);
    // The horizontal motion weight is summed in spite of the mask: 0.5 + 0.5 = 1.
    EXPECT_EQ(sum.horizontalMotionWeight, 1.0f);

    RootMotionOutput lerped = fast;
    // At a partial weight the larger of 3 and 1 stays, so the next call still starts from 3.
    LerpRootMotionOutput(lerped, slow, false, true, leftFoot, 0.5f);
    EXPECT_EQ(lerped.leftFootSpeed, 3.0f);
    LerpRootMotionOutput(lerped, slow, false, true, leftFoot, 1.0f);
    EXPECT_EQ(lerped.leftFootSpeed, 1.0f);
}

TEST(RootMotionBlendTest, DeltaRotationOfAHalfTurn)
{
    RootMotionOutput output;
    output.deltaTime = 1.0f;
    output.angularVelocity = {0.0f, 3.14159265358979f, 0.0f, 0.0f};
    // Turn rate times delta time is an angle of pi about y. Its half angle gives y = sin(pi / 2) =
    // 1 and w = cos(pi / 2), which in float is a tiny value next to zero.
    const float4 q = RootMotionDeltaRotation(output);
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(q.y, 1.0f, 1e-6f);
    EXPECT_NEAR(q.z, 0.0f, 1e-6f);
    EXPECT_NEAR(q.w, -4.371139e-8f, 1e-6f);
    // Without a turn there is no axis to normalise, and the result has to be the identity.
    output.angularVelocity = float4{};
    EXPECT_EQ(RootMotionDeltaRotation(output).w, 1.0f);
}
} // namespace
