#include "Runtime/animation/AnimationState.h"

#include <gtest/gtest.h>

#include <limits>

#include "Runtime/animation/Tests/AnimationTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
struct WrapCase
{
    const char* name;
    int32_t mode;
    float time;
    float expected;
};

// Range [0, 2].
const WrapCase kWrapCases[] = {
    {"LoopPastEnd", kWrapLoop, 5.0f, 1.0f},
    {"LoopAtEnd", kWrapLoop, 2.0f, 0.0f},
    {"LoopBeforeStart", kWrapLoop, -0.5f, 1.5f},
    {"PingPongOnWayBack", kWrapPingPong, 2.5f, 1.5f},
    {"PingPongThree", kWrapPingPong, 3.0f, 1.0f},
    {"PingPongBeforeStart", kWrapPingPong, -0.5f, 0.5f},
    {"OnceClamps", kWrapOnce, 5.0f, 2.0f},
    {"ClampForeverClamps", kWrapClampForever, 5.0f, 2.0f},
    {"OnceBeforeStart", kWrapOnce, -1.0f, 0.0f},
    {"DefaultKeepsTime", kWrapDefault, 5.0f, 5.0f},
    {"InvalidModeKeepsTime", 3, 5.0f, 5.0f},
    {"AboveEightKeepsTime", 16, 5.0f, 5.0f},
    {"InsideRangeUnchanged", kWrapLoop, 1.25f, 1.25f},
};

class AnimationWrapTimeTest : public testing::TestWithParam<WrapCase>
{
};

TEST_P(AnimationWrapTimeTest, WrapsIntoRange)
{
    EXPECT_FLOAT_EQ(AnimationState::WrapTime(0.0f, 2.0f, GetParam().mode, GetParam().time), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Animation, AnimationWrapTimeTest, testing::ValuesIn(kWrapCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A clip whose range is one instant (a single key) loops and bounces on that
// instant instead of dividing by its zero length.
TEST(AnimationWrapTimePointTest, LoopAndPingPongStayOnTheOnlyInstant)
{
    for (const int32_t mode : {kWrapLoop, kWrapPingPong})
        for (const float time : {3.0f, 1.0f, 2.0f})
            EXPECT_EQ(AnimationState::WrapTime(2.0f, 2.0f, mode, time), 2.0f) << mode << " at " << time;
}

// A state on a clip whose position curve runs over [start, end].
struct StateFixture
{
    explicit StateFixture(float start, float end, int32_t wrapMode)
        : clip(scene.Clip("Walk"))
    {
        AnimationCurveVec3 curve;
        curve.InsertKey(KeyframeTpl<Vector3f>(start, Vector3f()));
        curve.InsertKey(KeyframeTpl<Vector3f>(end, Vector3f(1.0f, 0.0f, 0.0f)));
        clip.AddPositionCurve(curve, "");
        state.Init("Walk", &clip, wrapMode, false, 0.0);
    }
    AnimationTestScene scene;
    AnimationClip& clip;
    AnimationState state;
};

TEST(AnimationStateTest, NormalizedTimeUsesRangeEndNotLength)
{
    StateFixture fixture(0.5f, 2.0f, kWrapOnce);
    fixture.state.SetNormalizedTime(1.0f);
    EXPECT_DOUBLE_EQ(fixture.state.GetTime(), 2.0);
    EXPECT_FLOAT_EQ(fixture.state.GetNormalizedTime(), 1.0f);
}

TEST(AnimationStateTest, StartFadeKeepsFasterFadeToSameTarget)
{
    StateFixture fixture(0.0f, 1.0f, kWrapLoop);
    AnimationState& state = fixture.state;
    state.SetWeight(0.0f);
    state.StartFade(false, 1.0f, 0.1f); // 10 per second
    state.StartFade(false, 1.00005f, 1.0f);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 10.0f);
    state.StartFade(false, 0.5f, 1.0f); // another target: the new speed
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 0.5f);
    // A fade that would not move the weight is finished at once.
    state.SetFlag(AnimationState::kFading, false);
    state.SetWeight(0.5f);
    state.StartFade(false, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 100000.0f);
}

TEST(AnimationStateTest, ZeroSpeedNeverAdvancesButFadesStillRun)
{
    StateFixture fixture(0.0f, 1.0f, kWrapLoop);
    AnimationState& state = fixture.state;
    state.SetEnabled(true);
    state.SetSpeed(0.0f);
    state.StartFade(false, 1.0f, 1.0f);
    state.UpdateAnimationState(0.5, nullptr);
    EXPECT_DOUBLE_EQ(state.GetTime(), 0.0);
    EXPECT_FLOAT_EQ(state.GetWeight(), 0.5f);
}

TEST(AnimationStateTest, UnknownWrapModeLogsAndAdvancesUnwrapped)
{
    StateFixture fixture(0.0f, 2.0f, 3);
    AnimationState& state = fixture.state;
    state.SetEnabled(true);
    ScopedLogCapture log;
    state.UpdateAnimationState(5.0, nullptr);
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 5.0f);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Unknown wrapMode");
}

TEST(AnimationStateTest, LoopAtRangeEndSamplesAtStart)
{
    StateFixture fixture(0.0f, 1.0f, kWrapLoop);
    AnimationState& state = fixture.state;
    state.SetEnabled(true);
    state.UpdateAnimationState(1.0, nullptr);
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.0f);
    EXPECT_DOUBLE_EQ(state.GetTime(), 1.0);
}

TEST(AnimationStateTest, DefaultModeStopsAtRangeEndWithoutClamping)
{
    StateFixture fixture(0.0f, 1.0f, kWrapDefault);
    AnimationState& state = fixture.state;
    state.SetEnabled(true);
    state.SetWeight(1.0f);
    EXPECT_FALSE(state.UpdateAnimationState(0.75, nullptr));
    EXPECT_TRUE(state.IsEnabled());
    // Past the end: the end fade (length 0) stops the state at once.
    EXPECT_TRUE(state.UpdateAnimationState(1.5, nullptr));
    EXPECT_FALSE(state.IsEnabled());
    EXPECT_FLOAT_EQ(state.GetWeight(), 0.0f);
}

TEST(AnimationStateTest, SpeedSignChangeAsksForCursorSearch)
{
    StateFixture fixture(0.0f, 1.0f, kWrapLoop);
    AnimationState& state = fixture.state;
    state.SetFlag(AnimationState::kCursorMask, false); // cursor valid
    state.SetSpeed(2.0f);
    EXPECT_EQ(state.GetCursorState(), 0);
    state.SetSpeed(-1.0f);
    EXPECT_EQ(state.GetCursorState(), AnimationState::kCursorSearch);
    EXPECT_EQ(state.GetStopTime(), -std::numeric_limits<float>::infinity());
}
} // namespace
