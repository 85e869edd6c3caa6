/*
 * Checks the components that grow, shrink or shake an object's scale, along with the saving of a
 * half-finished growth. The components do not share one source of time: the shake, the from-zero
 * effect and shrink-and-destroy take the frame delta, the grow moves on GameStep, and the to-zero
 * effect reads the delta stored in GameClock. A test therefore has to set the clock its component
 * reads before stepping it. Curves are linear and durations simple, so an expected scale is the
 * fraction of the time covered and can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/BaseObject.h"
#include "Scripts/Game/Effects/ScaleEffects.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Effects/EffectsFixture.h"

namespace GameTests
{
namespace
{
using tovanix::ScaleObjFromZero;
using tovanix::ScaleObjGrow;
using tovanix::ScaleShake;
using VeltoEngine::Vector3;

class ScaleEffectsTest : public EffectsFixture
{
protected:
    // Takes the base component type, so one check serves every effect in these tests; the
    // tolerance absorbs the rounding of summed frame deltas.
    static void ExpectScale(Ref<VeltoEngine::Component> component, float x, float y, float z)
    {
        const Vector3 scale = component->get_transform()->get_localScale();
        EXPECT_NEAR(scale.x, x, 1e-5f);
        EXPECT_NEAR(scale.y, y, 1e-5f);
        EXPECT_NEAR(scale.z, z, 1e-5f);
    }
    static void ExpectUniform(Ref<VeltoEngine::Component> component, float value)
    {
        ExpectScale(component, value, value, value);
    }

    // Linear curves from 0 to 1 make the scale equal to the fraction of the duration covered.
    // Start is not called: the effect is already hidden at scale 0 once it has been added.
    Ref<ScaleObjFromZero> MakeFromZero(float durationIn, float durationOut)
    {
        Ref<ScaleObjFromZero> effect = Add<ScaleObjFromZero>(MakeObject("FromZero"));
        effect->durationIn = durationIn;
        effect->durationOut = durationOut;
        effect->curveIn = VeltoEngine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
        effect->curveOut = VeltoEngine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
        return effect;
    }

    // Scale and value both run to 1 over 2 s, so each moves by 0.5 a second. Start is left to the
    // caller, because loading a record before or after it gives different results.
    Ref<ScaleObjGrow> MakeGrow(const char* name)
    {
        Ref<ScaleObjGrow> grow = Add<ScaleObjGrow>(MakeObject(name));
        grow->duration = 2.0f;
        grow->scaleEnabled = true;
        grow->valueEnabled = true;
        grow->target = 1.0f;
        return grow;
    }
};

// Stored curve fields are made with the curve's parameterless constructor
// before their keys are read in: such a curve must be a real, empty one (it
// evaluated to a null-reference error), and giving it keys replaces it.
TEST_F(ScaleEffectsTest, ACurveMadeWithoutKeysIsEmptyAndTakesKeysLater)
{
    Ref<VeltoEngine::AnimationCurve> empty = New<VeltoEngine::AnimationCurve>();
    EXPECT_EQ(empty->Evaluate(0.5f), 0.0f);
    // The line runs from value 0 at time 0 to value 2 at time 1, so half way it gives 1.
    Ref<VeltoEngine::AnimationCurve> line = VeltoEngine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 2.0f);
    EXPECT_NEAR(line->Evaluate(0.5f), 1.0f, 1e-6f);
}

// Kept outside the test because the handler's lambda captures nothing. The test sets it back to 0
// first, since a static outlives a single run.
int32_t s_HiddenCalls = 0;

TEST_F(ScaleEffectsTest, ShakeWithDefaultsGrowsWobblesRestsAndShrinksRaisingHiddenOnce)
{
    Ref<ScaleShake> shake = Add<ScaleShake>(MakeObject("Shake"));
    s_HiddenCalls = 0;
    shake->onHidden =
        System::Delegate::Combine(shake->onHidden, tovanix::ScaleShakeHandler::FromLambda([]() { ++s_HiddenCalls; }));
    SetFrameDelta(0.02f);
    shake->Start();
    ExpectUniform(shake, 0.0f);

    shake->Show();
    // Four frames of 0.02 s at 10 per second give 4 x 0.02 x 10 = 0.8, still short of full size.
    for (int32_t frame = 0; frame < 4; ++frame)
        shake->Update();
    EXPECT_EQ(shake->get_State(), tovanix::kShakeGrowing);
    ExpectUniform(shake, 0.8f);
    // 0.1 s at 10 per second (one frame of float rounding allowed).
    shake->Update();
    // The fifth frame reaches 1 or stops a rounding error below it; the sixth runs only in the
    // second case, so that no wobble frame is used up unseen.
    if (shake->get_State() == tovanix::kShakeGrowing)
        shake->Update();
    ASSERT_EQ(shake->get_State(), tovanix::kShakeShaking);
    ExpectUniform(shake, 1.0f);

    // The wobble starts one frame in and decays over one second.
    shake->Update();
    // Two swings a second, amplitude 0.5, fading linearly over the second: at 0.02 s this is 1 +
    // 0.5 x 0.2487 x 0.98, about 1.122.
    const float t = 0.02f;
    ExpectUniform(shake, 1.0f + 0.5f * std::sin(2.0f * 6.2831855f * t) * (1.0f - t));
    // Starts at 1 because one wobble frame has already run above. A second at 0.02 s a frame is 50
    // frames, and the bounds allow for an end up to two frames early.
    int32_t frames = 1;
    while (shake->get_State() == tovanix::kShakeShaking && frames < 100)
    {
        shake->Update();
        ++frames;
    }
    EXPECT_GE(frames, 48);
    EXPECT_LE(frames, 50);
    EXPECT_EQ(shake->get_State(), tovanix::kShakeShown);
    ExpectUniform(shake, 1.0f);
    // One more frame at rest, to show that the scale stays put once the wobble is over.
    shake->Update();
    ExpectUniform(shake, 1.0f);

    shake->Hide();
    for (int32_t frame = 0; frame < 6 && shake->get_State() == tovanix::kShakeShrinking; ++frame)
        shake->Update();
    EXPECT_EQ(shake->get_State(), tovanix::kShakeIdle);
    ExpectUniform(shake, 0.0f);
    // An extra frame while idle: the handler must have been called at the end of the shrink and
    // not again here.
    shake->Update();
    EXPECT_EQ(s_HiddenCalls, 1);
}

TEST_F(ScaleEffectsTest, FromZeroReversalsKeepTheCoveredFraction)
{
    Ref<ScaleObjFromZero> effect = MakeFromZero(0.5f, 1.0f);
    EXPECT_EQ(effect->state, tovanix::kScaleHidden);
    ExpectUniform(effect, 0.0f);
    SetFrameDelta(0.25f);

    // Shown half way, then hidden: 0.25 / 0.5 x 1.0.
    effect->SetShown(true);
    effect->Update();
    ExpectUniform(effect, 0.5f);
    effect->SetShown(false);
    EXPECT_EQ(effect->state, tovanix::kScaleHiding);
    EXPECT_FLOAT_EQ(effect->timer, 0.5f);
    // Hidden half way (timer 0.5 of 1.0), then shown: 0.5 / 1.0 x 0.5.
    effect->SetShown(true);
    EXPECT_EQ(effect->state, tovanix::kScaleShowing);
    EXPECT_FLOAT_EQ(effect->timer, 0.25f);
    // The timer goes from 0.25 to 0.5, which is the whole durationIn, so this one frame completes
    // the showing.
    effect->Update();
    EXPECT_EQ(effect->state, tovanix::kScaleShown);
    ExpectUniform(effect, 1.0f);
    // Once shown, the timer stands at durationOut instead of durationIn, ready to be counted down
    // by the next hide.
    EXPECT_FLOAT_EQ(effect->timer, 1.0f);

    // From Shown the hide takes durationOut, the curve running 1 down to 0.
    effect->endAction = tovanix::ScaleEndAction::DisableComponent;
    // At 0.25 s a frame the timer runs 1.0, 0.75, 0.5, 0.25, 0 and the scale follows it. The end
    // action belongs to the last step: the component is still enabled at 0.25 and disabled at 0.
    effect->SetShown(false);
    effect->Update();
    ExpectUniform(effect, 0.75f);
    effect->Update();
    effect->Update();
    ExpectUniform(effect, 0.25f);
    EXPECT_TRUE(effect->get_enabled());
    effect->Update();
    EXPECT_EQ(effect->state, tovanix::kScaleHidden);
    ExpectUniform(effect, 0.0f);
    EXPECT_FALSE(effect->get_enabled());
}

TEST_F(ScaleEffectsTest, FromZeroShowWakesAnInactiveObjectAndHideImmediatelyLeavesShown)
{
    Ref<ScaleObjFromZero> effect = MakeFromZero(0.5f, 0.5f);
    // Both the component and its object are switched off, since SetShown has to wake both; either
    // one left off would keep Update from running in a scene.
    effect->set_enabled(false);
    effect->get_gameObject()->SetActive(false);
    effect->SetShown(true);
    EXPECT_TRUE(effect->get_gameObject()->get_activeSelf());
    EXPECT_TRUE(effect->get_enabled());

    // A delta as long as the duration completes the showing in a single Update.
    SetFrameDelta(0.5f);
    effect->Update();
    ASSERT_EQ(effect->state, tovanix::kScaleShown);
    effect->endAction = tovanix::ScaleEndAction::DeactivateObject;
    // Sets the scale to 0 and carries out the end action, but does not touch the state. The object
    // is thus invisible and inactive while the effect still reads as shown, which decides how the
    // calls below behave.
    effect->HideImmediately();
    ExpectUniform(effect, 0.0f);
    EXPECT_EQ(effect->state, tovanix::kScaleShown);
    EXPECT_FALSE(effect->get_gameObject()->get_activeSelf());

    // Still Shown: showing does nothing, hiding runs from timer 0 and ends at
    // the next step.
    effect->get_gameObject()->SetActive(true);
    effect->SetShown(true);
    EXPECT_EQ(effect->state, tovanix::kScaleShown);
    effect->SetShown(false);
    EXPECT_EQ(effect->state, tovanix::kScaleHiding);
    effect->Update();
    EXPECT_EQ(effect->state, tovanix::kScaleHidden);
    EXPECT_FALSE(effect->get_gameObject()->get_activeSelf());
}

TEST_F(ScaleEffectsTest, GrowRunsOnGameStepsAndEndsExactlyOnTarget)
{
    Ref<ScaleObjGrow> grow = MakeGrow("Grow");
    grow->Start();
    ExpectUniform(grow, 0.0f);
    EXPECT_FLOAT_EQ(grow->get_Value(), 0.0f);
    // 0.5 s of a 2 s ramp is a quarter of the way.
    GameStep(0.5f);
    ExpectUniform(grow, 0.25f);
    EXPECT_FLOAT_EQ(grow->get_Value(), 0.25f);
    // A paused clock steps with 0: nothing moves.
    GameStep(0.0f);
    ExpectUniform(grow, 0.25f);
    // 0.5 + 1.6 = 2.1 s passes the end by 0.1 s; scale and value must stop on the target instead
    // of running over to 1.05.
    GameStep(1.6f);
    ExpectUniform(grow, 1.0f);
    EXPECT_FLOAT_EQ(grow->get_Value(), 1.0f);
    EXPECT_FALSE(grow->get_enabled());
    // Disabled: the step event is ignored, a direct Advance still works.
    grow->get_transform()->set_localScale(Vector3(0.5f, 0.5f, 0.5f));
    GameStep(1.0f);
    ExpectUniform(grow, 0.5f);
    grow->Advance(1.0f);
    ExpectUniform(grow, 1.0f);

    // A spawned monster's grow, configured from another and advanced before
    // its Start.
    Ref<ScaleObjGrow> spawned = Add<ScaleObjGrow>(MakeObject("Spawned"));
    // The source has finished its ramp, but the copy begins its own from scale 0 with the full 2 s
    // remaining: settings are taken over, progress is not.
    spawned->CopySettingsFrom(grow);
    ExpectUniform(spawned, 0.0f);
    EXPECT_FLOAT_EQ(spawned->remaining, 2.0f);
    spawned->Advance(1.0f);
    ExpectUniform(spawned, 0.5f);
    EXPECT_FLOAT_EQ(spawned->get_Value(), 0.5f);

    // With no duration there is nothing to ramp: Start disables the component and leaves the scale
    // at 0, not at the target.
    Ref<ScaleObjGrow> none = MakeGrow("NoDuration");
    none->duration = 0.0f;
    none->Start();
    EXPECT_FALSE(none->get_enabled());
    ExpectUniform(none, 0.0f);
}

TEST_F(ScaleEffectsTest, GrowSavesAndRestoresThroughTheSaveManager)
{
    Ref<ScaleObjGrow> grow = MakeGrow("Grow");
    grow->Start();
    GameStep(0.5f);
    grow->SaveState(tovanix::Text("Monster3"));
    const char* keys[] = {"Monster3.ScaleX", "Monster3.ScaleY", "Monster3.ScaleZ", "Monster3.Remaining",
                          "Monster3.Value"};
    // A quarter of the way through: scale and value 0.25, with 2 - 0.5 = 1.5 s remaining.
    const float saved[] = {0.25f, 0.25f, 0.25f, 1.5f, 0.25f};
    // The fallback of -1 differs from every expected number, so a key that was not written cannot
    // pass.
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(tovanix::SaveManager::GetFloat(tovanix::Text(keys[i]), -1.0f), saved[i]) << keys[i];

    // Restored after Start: the ramp finishes from the record.
    Ref<ScaleObjGrow> after = MakeGrow("After");
    after->Start();
    after->LoadState(tovanix::Text("Monster3"));
    // Loading removes the keys it has read, so a record can be restored once.
    for (const char* key : keys)
        EXPECT_FALSE(tovanix::SaveManager::HasKey(tovanix::Text(key))) << key;
    ExpectUniform(after, 0.25f);
    EXPECT_FLOAT_EQ(after->remaining, 1.5f);
    EXPECT_FLOAT_EQ(after->get_Value(), 0.25f);

    // Restored before Start: only the scale survives the restart.
    grow->SaveState(tovanix::Text("Monster4"));
    Ref<ScaleObjGrow> before = MakeGrow("Before");
    before->LoadState(tovanix::Text("Monster4"));
    // Start sets the remaining time back to the full 2 s and keeps the loaded scale. The growth
    // still runs at 0.5 a second: 0.25 + 0.5 = 0.75 after one second, and the next one ends on 1
    // instead of passing on to 1.25.
    before->Start();
    ExpectUniform(before, 0.25f);
    EXPECT_FLOAT_EQ(before->remaining, 2.0f);
    EXPECT_FLOAT_EQ(before->get_Value(), 1.0f);
    GameStep(1.0f);
    ExpectUniform(before, 0.75f);
    GameStep(1.0f);
    ExpectUniform(before, 1.0f);
}

TEST_F(ScaleEffectsTest, GrowLoadOfABadFloatLogsItsKeyReadsZeroAndKeepsTheRest)
{
    Ref<ScaleObjGrow> grow = MakeGrow("Grow");
    grow->Start();
    // All three axes are 0.5, so the damaged one stands out as 0 against its neighbours.
    grow->get_transform()->set_localScale(Vector3(0.5f, 0.5f, 0.5f));
    grow->SaveState(tovanix::Text("Bad"));
    tovanix::SaveManager::SetString(tovanix::Text("Bad.ScaleY"), tovanix::Text("not a number"));
    ScopedLogCapture log;
    // An empty class name means that no exception was raised: one bad field must not abort the
    // rest of the load.
    EXPECT_EQ(RaisedClassName([&] { grow->LoadState(tovanix::Text("Bad")); }), "");
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("saved value of Bad.ScaleY is damaged"), std::string::npos) << log.Errors()[0];
    ExpectScale(grow, 0.5f, 0.0f, 0.5f);
    // The damaged key goes as well, so the same bad text is not met again at a later load.
    for (const char* key : {"Bad.ScaleX", "Bad.ScaleY", "Bad.ScaleZ", "Bad.Remaining", "Bad.Value"})
        EXPECT_FALSE(tovanix::SaveManager::HasKey(tovanix::Text(key))) << key;
}

TEST_F(ScaleEffectsTest, ToZeroShrinksOnGameTimeAndWithoutDurationStaysDisabled)
{
    Ref<tovanix::ScaleObjToZero> shrink = Add<tovanix::ScaleObjToZero>(MakeObject("ToZero"));
    shrink->get_transform()->set_localScale(Vector3(2.0f, 4.0f, 2.0f));
    shrink->duration = 2.0f;
    shrink->valueEnabled = true;
    shrink->Start();
    // This effect reads the clock's delta in its own Update, so the test writes it directly and no
    // GameStep is needed. 0.5 s of 2 s leaves a factor of 0.75: 2 becomes 1.5 and 4 becomes 3.
    Statics<tovanix::GameClock>().deltaTime = 0.5f;
    shrink->Update();
    ExpectScale(shrink, 1.5f, 3.0f, 1.5f);
    EXPECT_FLOAT_EQ(shrink->get_Value(), 0.75f);
    // Longer than the 1.5 s left, so the scale has to stop at 0 and not turn negative.
    Statics<tovanix::GameClock>().deltaTime = 2.0f;
    shrink->Update();
    ExpectScale(shrink, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(shrink->get_Value(), 0.0f);
    EXPECT_FALSE(shrink->get_enabled());

    Ref<tovanix::ScaleObjToZero> idle = Add<tovanix::ScaleObjToZero>(MakeObject("Idle"));
    idle->Start();
    EXPECT_FALSE(idle->get_enabled());
    EXPECT_FLOAT_EQ(idle->get_Value(), 0.0f);
}

TEST_F(ScaleEffectsTest, ShrinkAndDestroyFallsByTheStartScalePerSecond)
{
    // The scale falls by the start scale per second whatever the duration is. After 0.375 s of a
    // 0.5 s run the factor is 1 - 0.375 = 0.625, and the last frame drops it straight to 0; over 1
    // s it comes down evenly to 0.125.
    struct Case
    {
        float duration;
        float beforeEnd; // the scale factor one frame (0.125 s) before the end
    };
    for (const Case& c : {Case{0.5f, 0.625f}, Case{1.0f, 0.125f}})
    {
        GameObject* object = MakeObject("Shrink");
        Ref<tovanix::ShrinkAndDestroy> shrink = Add<tovanix::ShrinkAndDestroy>(object);
        shrink->get_transform()->set_localScale(Vector3(2.0f, 2.0f, 2.0f));
        shrink->duration = c.duration;
        shrink->endAction = tovanix::ScaleEndAction::DestroyObject;
        shrink->Start();
        SetFrameDelta(0.125f);
        // 0.125 is exact in binary, so the division gives exactly 4 or 8 and the cast loses
        // nothing.
        const int32_t frames = static_cast<int32_t>(c.duration / 0.125f);
        for (int32_t frame = 0; frame < frames - 1; ++frame)
            shrink->Update();
        ExpectUniform(shrink, 2.0f * c.beforeEnd);
        // Read before the last Update, which asks for the object's destruction; the following
        // script frame carries it out.
        const int32_t id = object->GetInstanceID();
        shrink->Update();
        ExpectUniform(shrink, 0.0f);
        RunScriptTestFrame();
        EXPECT_EQ(ResolveInstanceID(id), nullptr) << c.duration;
    }
}
} // namespace
} // namespace GameTests
