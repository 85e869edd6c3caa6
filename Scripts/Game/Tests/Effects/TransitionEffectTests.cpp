/*
 * Drives a transition component through its pop, fade and pulse kinds and its disable, deactivate
 * and ping-pong endings, reading back the scale or colour it shows. Activating the object starts
 * the first run, so the settings and the engine time come first. After that a test moves the clock
 * with AdvanceFrame and calls Update, or calls ApplyFrame directly to show one chosen point. The
 * start time doubles as the sign that a run has begun, with 0 meaning none.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Platform/ambrel/ManagedException.h"
#include "Scripts/Game/Effects/TransitionEffect.h"
#include "Scripts/Game/Tests/Effects/EffectComponentsFixture.h"

namespace GameTests
{
namespace
{
using tovanix::TransitionEffect;
using VeltoEngine::Color;
using VeltoEngine::Vector3;

class TransitionEffectTest : public EffectComponentsFixture
{
protected:
    // A transition on an inactive mesh object; Activate runs Awake and the
    // first Play (OnEnable) at the engine time set before it.
    Ref<TransitionEffect> MakeTransition(GameObject* object, int32_t kind, int32_t endAction)
    {
        Ref<TransitionEffect> effect = Add<TransitionEffect>(object);
        effect->kind = kind;
        effect->endAction = endAction;
        return effect;
    }
    static float ScaleX(Ref<TransitionEffect> effect) { return effect->get_transform()->get_localScale().x; }
    // Runs frames of dt while the component stays enabled, at most limit.
    static int32_t RunWhileEnabled(Ref<TransitionEffect> effect, float dt, int32_t limit)
    {
        int32_t frames = 0;
        // limit ends the loop for a component that stays enabled after its run, as it does with
        // the Deactivate ending.
        while (effect->get_enabled() && frames < limit)
        {
            AdvanceFrame(dt);
            effect->Update();
            ++frames;
        }
        return frames;
    }
};

TEST_F(TransitionEffectTest, PopFramesOvershootThenSettleExactlyOnTheBaseScale)
{
    GameObject* object = MakeMeshObject("Pop");
    Ref<TransitionEffect> effect =
        MakeTransition(object, tovanix::kTransitionPop, tovanix::TransitionEndAction::Disable);
    // A start at time 0 would read as idle, so the clock is moved on before activation.
    SetEngineTime(1.0f);
    Activate(object);
    EXPECT_FLOAT_EQ(ScaleX(effect), 0.0f); // the start frame, applied by Play

    struct Frame
    {
        float x;
        float scale;
    };
    // The scale climbs past the base to about 1.298 at two thirds, then falls below it to about
    // 0.919 just before the end. The curve does not meet 1 by itself, so the end frame has to set
    // the base scale exactly.
    for (const Frame frame : {Frame{2.0f / 3.0f, 1.298f}, Frame{0.999f, 0.9188f}, Frame{1.0f, 1.0f}})
    {
        effect->ApplyFrame(frame.x);
        EXPECT_NEAR(ScaleX(effect), frame.scale, 2e-3f) << "x " << frame.x;
    }

    // A whole run: the frame shown trails the advance by one step, the end
    // frame is exact and the component disables itself.
    effect->ApplyFrame(0.0f);
    float largest = 0.0f;
    float beforeEnd = 0.0f;
    int32_t frames = 0;
    while (effect->get_enabled() && frames < 2000)
    {
        // Read before the update, so after the loop it holds the last scale shown before the end
        // frame. The step of 0.0005 is fine enough to catch both the peak and the dip.
        beforeEnd = ScaleX(effect);
        AdvanceFrame(0.0005f);
        effect->Update();
        largest = std::max(largest, ScaleX(effect));
        ++frames;
    }
    EXPECT_FALSE(effect->get_enabled());
    EXPECT_NEAR(largest, 1.298f, 1e-3f);
    EXPECT_NEAR(beforeEnd, 0.918f, 5e-3f);
    EXPECT_EQ(ScaleX(effect), 1.0f);
    // The progress keeps its overshoot, while the scale shown is held at the end frame.
    EXPECT_GT(effect->progress, 1.0f);
    EXPECT_FALSE(effect->get_IsPlaying());
}

TEST_F(TransitionEffectTest, PingPongPopEasesWithoutOvershootAndReportsEveryTurn)
{
    GameObject* object = MakeMeshObject("PingPong");
    Ref<TransitionEffect> effect =
        MakeTransition(object, tovanix::kTransitionPop, tovanix::TransitionEndAction::PingPong);
    // Static so that the handler's lambda can count without a capture. It keeps its value if the
    // test runs again, hence the reset.
    static int32_t s_Turns = 0;
    s_Turns = 0;
    effect->onFinished = tovanix::TransitionFinishedHandler::FromLambda([](Ref<TransitionEffect>) { ++s_Turns; });
    SetEngineTime(1.0f);
    Activate(object);

    float largest = 0.0f;
    float smallestAfterTurn = 1.0f;
    std::vector<float> progressAfterTurns;
    // A frame of 0.01 s adds 0.02, so 140 frames cover 2.8 lengths. The turns fall after about 0.5
    // s and 1 s, and a third is not reached.
    for (int32_t frame = 0; frame < 140; ++frame) // 1.4 s at speed 2: two turns
    {
        const int32_t turnsBefore = s_Turns;
        AdvanceFrame(0.01f);
        effect->Update();
        largest = std::max(largest, ScaleX(effect));
        if (s_Turns != turnsBefore)
            progressAfterTurns.push_back(effect->progress);
        if (s_Turns > 0)
            smallestAfterTurn = std::min(smallestAfterTurn, ScaleX(effect));
    }
    EXPECT_LE(largest, 1.0f + 1e-6f);
    EXPECT_TRUE(effect->get_enabled());
    EXPECT_TRUE(effect->get_IsPlaying());
    // The fold keeps the overshoot and turns the run around each time.
    ASSERT_EQ(progressAfterTurns.size(), 2u);
    // With steps of 0.02 a kept overshoot lies close to 0. The sign gives the direction: negative
    // on the way back, positive on the way out.
    EXPECT_LT(progressAfterTurns[0], 0.0f);
    EXPECT_GT(progressAfterTurns[0], -0.05f);
    EXPECT_GT(progressAfterTurns[1], 0.0f);
    EXPECT_LT(progressAfterTurns[1], 0.05f);
    EXPECT_LT(smallestAfterTurn, 0.1f);

    // A ping-pong run has no end to wait for, so waiting raises an exception instead of going on
    // for ever.
    EXPECT_EQ(RaisedClassName([&] { effect->WaitForEnd()->MoveNext(); }), "InvalidOperationException");
}

TEST_F(TransitionEffectTest, ReverseFadeStartsNearTheEndColourAndEndsOnTheFromColour)
{
    GameObject* object = MakeMeshObject("Fade");
    GiveColouredQuad(object);
    Ref<TransitionEffect> effect =
        MakeTransition(object, tovanix::kTransitionFade, tovanix::TransitionEndAction::Deactivate);
    effect->reverse = true;
    effect->broadcastOnEnd = true;
    Add<EffectProbe>(object);
    SetEngineTime(2.0f);
    Activate(object);

    // A run starts at progress 0.001, which reversed is 0.999. The sine of 0.999 x pi / 2 is about
    // 0.999999, so the first alpha is just under 1.
    const float first = Colours(object)[0].a;
    EXPECT_NEAR(first, std::sin(0.999f * 3.1415927f / 2.0f), 1e-6f);
    EXPECT_LT(first, 1.0f);
    // The component stays enabled, so the loop makes all 100 updates. The single entry recorded by
    // the probe shows that those after the end do not finish the run again.
    RunWhileEnabled(effect, 0.05f, 100);
    EXPECT_FALSE(object->IsSelfActive());
    for (const Color colour : Colours(object))
        EXPECT_EQ(colour.a, 0.0f);
    EXPECT_EQ(Calls(), std::vector<std::string>({"Finished@0"}));
    EXPECT_TRUE(effect->get_enabled()); // Deactivate leaves the component enabled for the next run
}

// The first object has a renderer but no mesh filter, so the alpha goes to its material, from 0 on
// activation to exactly 1 at the end.
TEST_F(TransitionEffectTest, FadeWithoutMeshFilterColoursTheRendererMaterialAndWithoutEitherRaises)
{
    GameObject* object = MakeRendererObject("Material");
    Ref<TransitionEffect> effect =
        MakeTransition(object, tovanix::kTransitionFade, tovanix::TransitionEndAction::Disable);
    SetEngineTime(1.0f);
    Activate(object);
    EXPECT_EQ(MaterialColour(object).a, 0.0f);
    RunWhileEnabled(effect, 0.1f, 100);
    EXPECT_EQ(MaterialColour(object).a, 1.0f);

    GameObject* bare = MakeObject("Bare");
    // Switched off first so that adding the effect does not start a run, which would apply a frame
    // outside the check below.
    bare->Deactivate(0);
    Ref<TransitionEffect> lonely =
        MakeTransition(bare, tovanix::kTransitionFade, tovanix::TransitionEndAction::Disable);
    EXPECT_EQ(RaisedClassName([&] { lonely->ApplyFrame(0.5f); }), "InvalidOperationException");
}

TEST_F(TransitionEffectTest, DelayHoldsTheStartFrameAndARunBegunAtTimeZeroReadsAsIdle)
{
    GameObject* object = MakeMeshObject("Pulse");
    Ref<TransitionEffect> effect =
        MakeTransition(object, tovanix::kTransitionPulse, tovanix::TransitionEndAction::Disable);
    // Measured from the start at time 0. Nine frames of 0.1 reach only 0.9, so the progress is
    // held at its first value, 0.001, and the scale stays 0.
    effect->delay = 1.0f;
    SetEngineTime(0.0f);
    Activate(object);
    EXPECT_EQ(effect->startTime, 0.0f);
    EXPECT_FALSE(effect->get_IsPlaying()); // startTime 0 counts as never started

    for (int32_t frame = 0; frame < 9; ++frame)
    {
        AdvanceFrame(0.1f);
        effect->Update();
        EXPECT_EQ(ScaleX(effect), 0.0f) << "frame " << frame;
        EXPECT_EQ(effect->progress, 0.001f);
    }
    // Past the delay it runs although it reports idle: up to 1 at half way.
    float largest = 0.0f;
    // Eight more frames bring the clock to about 1.7. The peak may fall between two frames, so the
    // bound is 0.95 and not 1.
    for (int32_t frame = 0; frame < 8; ++frame)
    {
        AdvanceFrame(0.1f);
        effect->Update();
        largest = std::max(largest, ScaleX(effect));
    }
    EXPECT_GT(effect->progress, 0.5f);
    EXPECT_GT(largest, 0.95f);
    EXPECT_FALSE(effect->get_IsPlaying());

    // The same delay from a start after time 0 reports playing.
    effect->Play();
    // Play now starts at about 1.7, so the start time is no longer 0. The new delay is still
    // running, yet this counts as playing and the enumerator keeps waiting.
    EXPECT_TRUE(effect->get_IsPlaying());
    Ref<System::Collections::IEnumerator> wait = effect->WaitForEnd();
    EXPECT_TRUE(wait->MoveNext());
}
} // namespace
} // namespace GameTests
