/*
 * Checks the path from a clip and a time to values, and from there to a human pose.
 * ComputeClipTime maps normalised time to seconds; SampleClip then fills an output with the
 * streamed curves first, the dense ones next and the constants last; the index array of the muscle
 * constant picks pose fields out of those values by position. The streamed cache is kept between
 * samples, so the order of the sampled times matters. Damaged clips are covered both sampled as
 * they are and after RepairClipMuscleConstant.
 */
#include "Runtime/animation/sorvik/ClipSampling.h"

#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/animation/Tests/SorvikTestClip.h"
#include "Runtime/animation/Tests/SorvikTestExpect.h"
#include "Runtime/animation/sorvik/RootMotion.h"
#include "Runtime/animation/sorvik/XformMath.h"

using namespace sorvik;
using sorvik_test::TestMuscleClip;

namespace
{
// Output and streamed cache of one clip, freed with their arena.
struct ClipSampler
{
    // Has to stay the first member: the initialisers of the output and the cache allocate from it,
    // and members are initialised in declaration order.
    memory::ChainedAllocator scratch{4096, kMemTempAlloc};
    ClipOutput* output;
    StreamedClipCache* cache;

    // Output and cache are made for the curve counts the clip has now, so set up the clip first
    // and pass the same one to Sample.
    explicit ClipSampler(const Clip& clip)
        : output(CreateClipOutput(clip, scratch))
        , cache(CreateStreamedClipCache(clip, ClipValueCount(clip), scratch))
    {
    }
    // Returns the output's own array, which the next call overwrites; compare the values before
    // sampling again.
    const float* Sample(const Clip& clip, float time)
    {
        SampleClip(clip, time, *cache, *output);
        return output->m_Values;
    }
};

TEST(ClipTimeTest, MapsNormalisedTimeOntoTheClip)
{
    struct Case
    {
        const char* name;
        bool loop;
        float t;
        float offset;
        float speed;
        float u;
        float cycle;
    };
    const Case cases[] = {
        {"LoopingBelowZeroWraps", true, -0.25f, 0.0f, 1.0f, 0.75f, -0.0f},
        {"LoopingCountsCycles", true, 2.25f, 0.5f, 1.0f, 0.75f, 2.0f},
        {"ClampedAboveOne", false, 1.7f, 0.0f, 1.0f, 1.0f, 0.0f},
        {"ClampedBelowZero", false, -0.3f, 0.0f, 1.0f, 0.0f, 0.0f},
        {"OffsetIgnoredWhenClamped", false, 0.2f, 0.5f, 1.0f, 0.2f, 0.0f},
        {"ReversePlay", false, 0.2f, 0.0f, -1.0f, 0.8f, 0.0f},
        {"NegativeZeroSpeedReverses", false, 0.2f, 0.0f, -0.0f, 0.8f, 0.0f},
    };
    for (const Case& c : cases)
    {
        // Start values that no case expects, so an output left unset fails.
        float u = -1.0f;
        float cycle = -1.0f;
        // The clip runs from 1 s to 3 s. With looping, 2.25 + 0.5 = 2.75 gives cycle 2 and u 0.75,
        // hence 1 + 2 · 0.75 = 2.5 s. Negative speed turns 0.2 into 0.8, and so must -0.0f,
        // although -0.0f < 0 is false: the sign itself decides.
        const ClipTime time = ComputeClipTime(c.loop, u, cycle, c.t < 0.0f, c.t, 1.0f, 3.0f, c.offset, c.speed);
        EXPECT_NEAR(u, c.u, 1e-6f) << c.name;
        EXPECT_EQ(cycle, c.cycle) << c.name;
        EXPECT_NEAR(time.time, 1.0f + 2.0f * c.u, 1e-6f) << c.name;
        EXPECT_EQ(time.length, 2.0f) << c.name;
    }
}

// Two streamed curves keyed at 0, 0.4 and 0.6: each key holds its value (d)
// with a slope (c) so a key taken from the wrong frame shows.
void FillStreamedClip(TestMuscleClip& clip)
{
    // A key lists its curve, then the coefficients of u³, u², u and 1, with u in seconds since the
    // key's frame. Curve 1 has no key at 0.4, so its first one holds until 0.6.
    clip.SetStreamed(2, {{0.0f, {{0, 0, 0, 1, 10}, {1, 0, 0, -1, 20}}},
                         {0.4f, {{0, 0, 0, 2, 30}}},
                         {0.6f, {{0, 0, 1, 0, 40}, {1, 0, 0, 3, 50}}}});
}

TEST(ClipSamplingTest, StreamedClipRestartsWhenTimeGoesBack)
{
    TestMuscleClip clip;
    FillStreamedClip(clip);
    ClipSampler walked(clip.clip);
    // Curve 0 uses its key from 0.4, curve 1 still the one from 0.
    const float* values = walked.Sample(clip.clip, 0.5f);
    EXPECT_FLOAT_EQ(values[0], 30.0f + 2.0f * 0.1f);
    EXPECT_FLOAT_EQ(values[1], 20.0f - 0.5f);
    values = walked.Sample(clip.clip, 0.7f);
    EXPECT_FLOAT_EQ(values[0], 40.0f + 0.1f * 0.1f);
    EXPECT_FLOAT_EQ(values[1], 50.0f + 3.0f * 0.1f);
    // Goes back behind frames the cache has already passed, so the keys it holds no longer apply
    // and the walk has to start over.
    walked.Sample(clip.clip, 0.2f);

    ClipSampler fresh(clip.clip);
    const float* expected = fresh.Sample(clip.clip, 0.2f);
    EXPECT_FLOAT_EQ(expected[0], 10.2f);
    EXPECT_FLOAT_EQ(expected[1], 19.8f);
    // Compared exactly: after the restart the same keys and arithmetic apply as in a sampler that
    // never went further.
    EXPECT_EQ(walked.output->m_Values[0], expected[0]);
    EXPECT_EQ(walked.output->m_Values[1], expected[1]);

    // Past the last frame the last keys extrapolate their segments.
    EXPECT_FLOAT_EQ(fresh.Sample(clip.clip, 1.6f)[1], 50.0f + 3.0f);
}

TEST(ClipSamplingTest, DenseFramesClampOutsideTheirRangeAndConstantsFollow)
{
    TestMuscleClip clip;
    // Three frames at 10 per second from 1.0 s.
    clip.SetDense(2, 10.0f, 1.0f, {{1.0f, -1.0f}, {3.0f, -3.0f}, {7.0f, -7.0f}});
    // There are no streamed curves, so the dense curves are values 0 and 1 and the constants
    // values 2 and 3.
    clip.SetConstants({5.0f, 6.0f});
    ClipSampler sampler(clip.clip);
    struct Case
    {
        const char* name;
        float time;
        float first;
    };
    // The frame position is (time - 1) · 10. At 1.15 s it is 1.5, halfway between 3 and 7, so 5.
    // At 0.95 s it is -0.5, which truncates to frame 0 and gives 1 - 0.5 · 2 = 0.
    const Case cases[] = {
        {"AFrameBeforeTheBegin", 0.9f, 1.0f},
        {"FarBeforeTheBegin", -20.0f, 1.0f},
        // Less than a frame early: n is 0 and f < 0, frames 0 and 1 extrapolate.
        {"HalfAFrameEarly", 0.95f, 1.0f - 0.5f * 2.0f},
        {"BetweenFrames", 1.15f, 5.0f},
        {"PastTheLastFrame", 9.0f, 7.0f},
    };
    for (const Case& c : cases)
    {
        const float* values = sampler.Sample(clip.clip, c.time);
        EXPECT_NEAR(values[0], c.first, 1e-4f) << c.name;
        EXPECT_NEAR(values[1], -c.first, 1e-4f) << c.name;
        EXPECT_EQ(values[2], 5.0f) << c.name;
        EXPECT_EQ(values[3], 6.0f) << c.name;
    }
}

// Clips made at run time skip the repair: the sampler's own checks keep a
// damaged key stream or dense part from reading past its arrays.
TEST(ClipSamplingTest, UnrepairedDamageSamplesAsZeros)
{
    TestMuscleClip clip;
    FillStreamedClip(clip);
    // Curve 5 of a two-curve stream, and a last frame whose keys leave it.
    clip.clip.m_StreamedClip.data[2] = 5;
    // One word less leaves the keys of the 0.6 frame incomplete, so that frame is not used: at
    // 0.7, curve 0 goes on from its key at 0.4 and curve 1 from the one at 0.
    clip.clip.m_StreamedClip.data.m_Count -= 1;
    clip.SetDense(1, 10.0f, 0.0f, {{4.0f}, {8.0f}});
    clip.clip.m_DenseClip.m_FrameCount = 1000;
    ClipSampler sampler(clip.clip);
    const float* values = sampler.Sample(clip.clip, 0.7f);
    EXPECT_FLOAT_EQ(values[0], 30.0f + 2.0f * 0.3f);
    EXPECT_FLOAT_EQ(values[1], 20.0f - 0.7f);
    EXPECT_EQ(values[2], 0.0f);
}

TEST(ClipSamplingTest, RepairEmptiesWhatTheSamplerCannotRead)
{
    struct Case
    {
        const char* name;
        void (*damage)(TestMuscleClip&);
        void (*check)(TestMuscleClip&);
    };
    const Case cases[] = {
        {"ShortDenseSamples", [](TestMuscleClip& c) { c.clip.m_DenseClip.m_SampleArray.m_Count = 3; },
         [](TestMuscleClip& c) { EXPECT_EQ(c.clip.m_DenseClip.m_FrameCount, 0); }},
        {"NegativeFrameCount", [](TestMuscleClip& c) { c.clip.m_DenseClip.m_FrameCount = -2; },
         [](TestMuscleClip& c) { EXPECT_EQ(c.clip.m_DenseClip.m_FrameCount, 0); }},
        {"SlotPastTheValues",
         [](TestMuscleClip& c)
         {
             c.constant.m_IndexArray[42] = 5;
             c.constant.m_IndexArray[43] = -7;
         },
         [](TestMuscleClip& c)
         {
             EXPECT_EQ(c.constant.m_IndexArray[42], -1);
             EXPECT_EQ(c.constant.m_IndexArray[43], -1);
             EXPECT_EQ(c.constant.m_IndexArray[44], 4);
         }},
        {"ShortDeltas", [](TestMuscleClip& c) { c.constant.m_ValueArrayDelta.m_Count = 4; },
         [](TestMuscleClip& c) { EXPECT_TRUE(c.constant.m_ValueArrayDelta.empty()); }},
        {"ShortReferencePose", [](TestMuscleClip& c) { c.constant.m_ValueArrayReferencePose.m_Count = 1; },
         [](TestMuscleClip& c) { EXPECT_TRUE(c.constant.m_ValueArrayReferencePose.empty()); }},
    };
    for (const Case& c : cases)
    {
        TestMuscleClip clip;
        // Two dense curves and three constants make five values, so slots may hold 0 to 4: 5 is
        // the first beyond, and the 4 in slot 44 must survive. Two frames need 2 · 2 = 4 samples,
        // one more than the short case leaves.
        clip.SetDense(2, 10.0f, 0.0f, {{1.0f, 2.0f}, {3.0f, 4.0f}});
        clip.SetConstants({5.0f, 6.0f, 7.0f});
        clip.constant.m_IndexArray[44] = 4;
        clip.SetStartStop({0, 0, 0, 0, 0}, {1, 1, 1, 1, 1});
        clip.constant.m_ValueArrayReferencePose.Resize(5, clip.arena);
        // The undamaged clip has to pass, so that the false below is due to the damage alone.
        ASSERT_TRUE(RepairClipMuscleConstant(clip.constant)) << c.name;
        c.damage(clip);
        EXPECT_FALSE(RepairClipMuscleConstant(clip.constant)) << c.name;
        c.check(clip);
        EXPECT_TRUE(RepairClipMuscleConstant(clip.constant)) << c.name;
        ClipSampler sampler(clip.clip);
        const float* values = sampler.Sample(clip.clip, 0.05f);
        // Value 4 is the third constant, behind two dense curves; it must not shift when the dense
        // frames are dropped.
        EXPECT_EQ(values[4], 7.0f) << c.name;
    }
}

// A count no slot map can address (here a billion dense curves without
// frames) would make every sampling touch that many values.
TEST(ClipSamplingTest, RepairDropsAClipClaimingTooManyValues)
{
    TestMuscleClip clip;
    clip.SetConstants({5.0f});
    clip.constant.m_IndexArray[42] = 0;
    // Without frames the curves need 0 samples, so comparing against the sample array cannot catch
    // this count.
    clip.clip.m_DenseClip.m_CurveCount = 1u << 30;
    EXPECT_FALSE(RepairClipMuscleConstant(clip.constant));
    EXPECT_EQ(ClipValueCount(clip.clip), 0u);
    // The slot pointed at value 0, which existed before; with no values left it has to be unmapped
    // as well.
    EXPECT_EQ(clip.constant.m_IndexArray[42], -1);
    EXPECT_TRUE(RepairClipMuscleConstant(clip.constant));
}

TEST(ClipHumanPoseTest, RootRotationWithoutWReadsOne)
{
    TestMuscleClip clip;
    clip.SetConstants({0.5f, 0.0f, 0.0f, 2.0f, 3.0f});
    HumanPose pose;
    const float values[] = {0.5f, 0.0f, 0.0f, 2.0f, 3.0f};

    HumanPoseFromClipValues(clip.constant, values, 5, pose);
    sorvik_test::ExpectSameRotation(pose.m_RootX.q, QuatIdentity(), 1e-6f);

    // The arguments are first slot, number of slots and first value. Slots 10 to 12 supply the
    // rotation's x, y and z while w stays unmapped; slots 7 and 8 supply the position's x and y,
    // and the unmapped z reads 0.
    clip.MapSlots(10, 3, 0);
    clip.MapSlots(7, 2, 3);
    clip.constant.m_IndexArray[42] = 4;
    HumanPoseFromClipValues(clip.constant, values, 5, pose);
    // The missing w counts as 1, so (0.5, 0, 0, 1) is divided by its length √(0.25 + 1): x is
    // about 0.447 and w about 0.894.
    const float length = std::sqrt(1.25f);
    EXPECT_NEAR(pose.m_RootX.q.x, 0.5f / length, 1e-6f);
    EXPECT_NEAR(pose.m_RootX.q.w, 1.0f / length, 1e-6f);
    EXPECT_EQ(pose.m_RootX.t.x, 2.0f);
    EXPECT_EQ(pose.m_RootX.t.y, 3.0f);
    EXPECT_EQ(pose.m_RootX.t.z, 0.0f);
    EXPECT_EQ(pose.m_DoFArray[0], 3.0f);
}

TEST(ClipHumanPoseTest, GoalsMoveIntoTheRootOfTheMotion)
{
    TestMuscleClip clip;
    clip.SetConstants({1.0f, 0.0f, 0.0f});
    // Slots 14 to 16 are the position of goal 0, here (1, 0, 0).
    clip.MapSlots(14, 3, 0);
    ClipSampler sampler(clip.clip);
    sampler.Sample(clip.clip, 0.0f);
    RootMotionOutput motion;
    ResetRootMotionOutput(motion);
    motion.rootInMotionX.t = {0.0f, 2.0f, 0.0f, 0.0f};
    // A quarter turn about y takes +x to −z.
    motion.rootInMotionX.q = {0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)};
    HumanPose pose;
    HumanPoseReset(pose);
    ClipTimeInput input;
    EvaluateClipHumanPose(clip.constant, input, *sampler.output, motion, pose);
    // (1, 0, 0) turns to (0, 0, -1), then the root's height of 2 is added. The goal has no
    // rotation mapped, so it ends up with the root's.
    sorvik_test::ExpectNear3(pose.m_GoalArray[0].m_X.t, {0.0f, 2.0f, -1.0f, 0.0f}, 1e-6f);
    sorvik_test::ExpectSameRotation(pose.m_GoalArray[0].m_X.q, motion.rootInMotionX.q, 1e-6f);

    // Mirrored, the goal comes from the right foot's mirror image.
    input.mirror = 1;
    // Mirroring negates x and swaps the sides: goal 1 gets (-1, 0, 0), which turns to (0, 0, 1),
    // and goal 0 gets the unmapped goal 1, which leaves just the root position.
    EvaluateClipHumanPose(clip.constant, input, *sampler.output, motion, pose);
    sorvik_test::ExpectNear3(pose.m_GoalArray[1].m_X.t, {0.0f, 2.0f, 1.0f, 0.0f}, 1e-6f);
    sorvik_test::ExpectNear3(pose.m_GoalArray[0].m_X.t, {0.0f, 2.0f, 0.0f, 0.0f}, 1e-6f);
}
} // namespace
