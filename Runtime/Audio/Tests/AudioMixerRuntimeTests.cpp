/*
 * Checks the arithmetic behind the mixer without starting a sound system: gains, transition
 * curves, parameter blending and the bypass rule. The blending test keeps one ParameterState
 * through several calls, because each transition starts from the values the last one left and the
 * changed flags depend on what was committed.
 */
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
using namespace AudioMixerRuntime;

TEST(AudioMixerRuntimeTest, DecibelsToGain)
{
    // Gain is 10 to the power of decibels / 20, so -20 gives 0.1 and 6 gives 1.9953.
    const std::pair<float, float> cases[] = {{-80.0f, 0.0f},   {-200.0f, 0.0f}, {0.0f, 1.0f},
                                             {-6.0f, 0.5012f}, {6.0f, 1.9953f}, {-20.0f, 0.1f}};
    for (const auto& [decibels, gain] : cases)
        EXPECT_NEAR(DecibelToGain(decibels), gain, 2e-3f) << decibels;
    EXPECT_EQ(DecibelToGain(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(AudioMixerRuntimeTest, TransitionCurves)
{
    struct BlendCase
    {
        int32_t type;
        float progress, expected;
    };
    // Blending runs from 0 to 10, so expected is ten times the curve: squared at 0.5 is 0.25,
    // giving 2.5. The unknown type 77 stays at the start value.
    const BlendCase cases[] = {
        {kTransitionLinear, 0.25f, 2.5f},
        {kTransitionSmoothStep, 0.5f, 5.0f},
        {kTransitionSquared, 0.5f, 2.5f},
        {kTransitionSquareRoot, 0.25f, 5.0f},
        {kTransitionJumpAtStart, 0.0f, 0.0f},
        {kTransitionJumpAtStart, 1e-6f, 10.0f},
        {kTransitionJumpAtEnd, 0.99f, 0.0f},
        {kTransitionJumpAtEnd, 1.0f, 10.0f},
        {77, 0.5f, 0.0f},
    };
    for (const BlendCase& c : cases)
        EXPECT_FLOAT_EQ(Blend(c.type, c.progress, 0.0f, 10.0f), c.expected) << c.type << " at " << c.progress;
}

TEST(AudioMixerRuntimeTest, TransitionOfDurationZeroJumpsAtTheFirstUpdateAndOverridesLayOnTop)
{
    ParameterState state;
    state.Reset({0.0f, -10.0f, 3.0f});
    const float target[] = {-80.0f, 0.0f, 3.0f};
    const uint32_t overrideIndex[] = {1};
    const int32_t overrideType[] = {kTransitionJumpAtEnd};
    Snapshot snapshot{target, kTransitionLinear, overrideIndex, overrideType, 1};

    state.BeginTransition(0.0f);
    // With duration 0 even a zero time step finishes the transition, including parameter 1, whose
    // own curve jumps only at the end.
    BlendParameters(state, snapshot, 0.0f);
    EXPECT_EQ(state.result, std::vector<float>(std::begin(target), std::end(target)));
    EXPECT_EQ(state.changed, (std::vector<uint8_t>{1, 1, 1})); // nothing was pushed yet
    CommitPushed(state);

    // Over 2 s: parameter 0 blends linearly, parameter 1 waits for the end.
    state.BeginTransition(2.0f);
    const float back[] = {0.0f, -10.0f, 3.0f};
    snapshot.values = back;
    // Progress is 0.5 / 2 = 0.25, so parameter 0 reaches -80 + 0.25 * 80 = -60. Only it differs
    // from the committed values.
    BlendParameters(state, snapshot, 0.5f);
    EXPECT_FLOAT_EQ(state.result[0], -60.0f);
    EXPECT_FLOAT_EQ(state.result[1], 0.0f);
    EXPECT_EQ(state.changed, (std::vector<uint8_t>{1, 0, 0}));

    // An exposed override of negative infinity is "not set".
    state.overrides[2] = -std::numeric_limits<float>::infinity();
    state.overrides[0] = -3.0f;
    BlendParameters(state, snapshot, 0.5f);
    EXPECT_EQ(state.result[0], -3.0f);
    EXPECT_EQ(state.result[2], 3.0f);
}

TEST(AudioMixerRuntimeTest, BypassRule)
{
    struct BypassCase
    {
        int32_t type;
        float gain;
        bool group, effect, bypassed;
    };
    // Duck volume and receive keep running at gain 0, and receive ignores both bypass flags.
    const BypassCase cases[] = {
        {kEffectSend, 0.0f, false, false, true},
        {kEffectSend, 0.5f, false, false, false},
        {kEffectDuckVolume, 0.0f, false, false, false},
        {kEffectReceive, 0.0f, true, true, false},
        {3, 0.0f, false, false, true},
        {3, 1.0f, false, false, false},
        {3, 1.0f, true, false, true},
        {1000, 1.0f, false, true, true},
    };
    for (const BypassCase& c : cases)
        EXPECT_EQ(IsEffectBypassed(c.type, c.gain, c.group, c.effect), c.bypassed) << c.type << " gain " << c.gain;
}
} // namespace
