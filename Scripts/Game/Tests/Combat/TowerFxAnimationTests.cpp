// A tower model's animation on a real legacy Animation whose clips each last
// one second: the four clip sequences it builds, the state switches and their
// returns, the idle light and twitching part, and the failures it tolerates.
// The engine enumerates states by layer, then by name descending: clip index
// i is named "c" + (9 - i), so that enumeration order is index order.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationState.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Scripts/Game/Combat/TowerAnimation.h"
#include "Scripts/Game/Effects/AnimationSequence.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Tests/Effects/MeshEffectsFixture.h"

namespace GameTests
{
namespace
{
using tovanix::TowerAnimation;
using tovanix::TowerAnimState;
using tovanix::Utf8;

const TestClassRegistration s_TowerFxAnimationClasses(&RegisterAnimationClasses);

// Holds one model at a time; a further MakeModel call replaces the pointers to the previous one.
// s_Tower is static so that the static Tick and the captureless lambdas in the level change cases
// can reach it.
class TowerAnimationTest : public MeshEffectsFixture
{
protected:
    void TearDown() override
    {
        // The static reference is dropped before the base tears down, so it does not reach into
        // the next test.
        s_Tower = nullptr;
        MeshEffectsFixture::TearDown();
        // Clips are objects of their own, so they are destroyed separately, after the base
        // tear-down. The list covers every model of the test: the level change test makes four
        // models of three clips, which leaves twelve here.
        for (AnimationClip* clip : m_Clips)
            DestroyObject(clip);
    }

    // A model whose Animation lists `clips` one-second clips, with the
    // twitching part and the light when asked; Start has not run.
    Ref<TowerAnimation> MakeModel(int32_t clips, bool twitchPart = false, bool blink = false)
    {
        m_Model = MakeObject("Model");
        m_Animation = NewTestObject<Animation>();
        // Nothing may play until the tower animation asks for it, or the Playing checks would
        // prove nothing.
        m_Animation->m_PlayAutomatically = false;
        // Deliberately different from the clamping mode that the first test expects after Start,
        // so that the check shows Start changed it.
        m_Animation->m_WrapMode = kWrapLoop;
        for (int32_t i = 0; i < clips; ++i)
        {
            AnimationClip* clip = NewTestObject<AnimationClip>();
            clip->SetName(ClipName(i).c_str());
            // The legacy Animation component plays only clips marked as legacy.
            clip->SetLegacy(true);
            AnimationCurve curve;
            curve.InsertKey(Keyframe(0.0f, 0.0f));
            // The last key at 1 makes the clip one second long, the length on which the tick
            // counts in the tests rest.
            curve.InsertKey(Keyframe(1.0f, 1.0f));
            clip->AddFloatCurve(curve, "", GameObject::GetClassInfoStatic(), "m_IsActive");
            clip->OnLoaded(0);
            m_Animation->m_Animations.push_back(clip);
            m_Clips.push_back(clip);
        }
        m_Model->AddComponentInternal(m_Animation);
        // Called by hand once the clip list is complete and the component sits on its object.
        m_Animation->OnLoaded(0);
        if (twitchPart)
        {
            Ref<VeltoEngine::Transform> part = Child(MakeObject(TowerAnimation::kTwitchPartName));
            // Set after Child has attached the part, so this is its rest position relative to the
            // model; the twitch test compares against the same numbers.
            part->set_localPosition(VeltoEngine::Vector3(1.0f, 0.5f, 0.0f));
        }
        if (blink)
        {
            m_Blink = MakeMeshObject(TowerAnimation::kBlinkObjectName);
            Activate(m_Blink);
            Child(m_Blink);
        }
        // Added after the optional children, so they are in place whenever the component looks for
        // them. Start is left to the test, because one test switches state before it.
        s_Tower = Add<TowerAnimation>(m_Model);
        return s_Tower;
    }
    Ref<VeltoEngine::Transform> Child(GameObject* object)
    {
        Ref<VeltoEngine::Transform> child = ScriptObject(object)->get_transform();
        // With false the child keeps its local values instead of its world position.
        child->SetParent(ScriptObject(m_Model)->get_transform(), false);
        return child;
    }
    static Ref<VeltoEngine::GameObject> ScriptObject(GameObject* object)
    {
        return Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(object));
    }
    // Clip 0 is "c9", clip 1 "c8" and clip 2 "c7", so descending names give ascending indexes.
    // This holds for indexes 0 to 9, where the number stays a single digit.
    static std::string ClipName(int32_t clip) { return "c" + std::to_string(9 - clip); }
    ::AnimationState& State(int32_t clip) { return *m_Animation->GetState(ClipName(clip)); }
    bool Playing(int32_t clip) { return m_Animation->IsPlayingByName(ClipName(clip)); }
    // Needs a model made with blink set; otherwise m_Blink is null.
    bool BlinkEnabled() { return RendererOf(m_Blink)->GetEnabled(); }
    // One tower step of the game clock.
    static void Tick(float delta)
    {
        // Writes the clock's delta directly, so a test chooses the length of every tick, and a
        // delta of 0 acts as a pause.
        Statics<tovanix::GameClock>().deltaTime = delta;
        s_Tower->Tick();
    }
    static std::string Steps(Ref<tovanix::AnimationSequence> sequence)
    {
        // "clip x rate" runs, e.g. "1x2*2".
        std::string text;
        int32_t i = 0;
        while (i < sequence->steps->Count())
        {
            Ref<tovanix::AnimationSequenceStep> step = (*sequence->steps)[i];
            int32_t run = 1;
            // A run goes on only while both the clip and the exact rate repeat, so a change in
            // either starts a new entry.
            while (i + run < sequence->steps->Count() && (*sequence->steps)[i + run]->clipIndex == step->clipIndex &&
                   (*sequence->steps)[i + run]->rate == step->rate)
                ++run;
            char buffer[48];
            // %g shortens the rate to six significant digits. A test that builds its expected text
            // from a rate must use the same format, as the sleep check does.
            std::snprintf(buffer, sizeof(buffer), "%s%dx%g%s", text.empty() ? "" : " ", step->clipIndex, step->rate,
                          run > 1 ? ("*" + std::to_string(run)).c_str() : "");
            text += buffer;
            i += run;
        }
        return text;
    }

    GameObject* m_Model = nullptr;
    GameObject* m_Blink = nullptr;
    Animation* m_Animation = nullptr;
    std::vector<AnimationClip*> m_Clips;
    static inline Ref<TowerAnimation> s_Tower;
};

TEST_F(TowerAnimationTest, StartBuildsTheFourSequencesClampsTheClipsAndGoesIdle)
{
    MakeModel(3);
    s_Tower->Start();
    EXPECT_EQ(Steps(s_Tower->attackSequence), "0x1");
    EXPECT_EQ(Steps(s_Tower->idleSequence), "1x1");
    EXPECT_EQ(Steps(s_Tower->levelChangeSequence), "1x2*2");
    // One speed drawn for all hundred sleep steps.
    ASSERT_EQ(s_Tower->sleepSequence->steps->Count(), 100);
    // The speed is random, so the expected text is built from the first step. The single run of
    // 100 then proves that the other 99 steps share that speed.
    const float sleepRate = (*s_Tower->sleepSequence->steps)[0]->rate;
    EXPECT_GE(sleepRate, 0.7f);
    EXPECT_LE(sleepRate, 1.3f);
    char expected[48];
    std::snprintf(expected, sizeof(expected), "2x%g*100", sleepRate);
    EXPECT_EQ(Steps(s_Tower->sleepSequence), expected);

    ASSERT_EQ(s_Tower->clipNames->Count(), 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Utf8((*s_Tower->clipNames)[i]), ClipName(i));
        // A clamped clip holds its last pose when it runs out instead of starting over, so a
        // replay has to be asked for.
        EXPECT_EQ(State(i).GetWrapMode(), kWrapClampForever);
    }
    EXPECT_EQ(s_Tower->state, TowerAnimState::Idle);
    EXPECT_GE(s_Tower->idleDelay, 1.0f);
    EXPECT_LE(s_Tower->idleDelay, 2.0f);
    // Without the two named children there is nothing to flash or twitch.
    EXPECT_FALSE(s_Tower->hasParts);
    EXPECT_FALSE(s_Tower->IsBlinkVisible());
    EXPECT_EQ(s_Tower->GetTwitchPart().GetObject(), nullptr);
}

TEST_F(TowerAnimationTest, AModelWithOnlyTwoClipsLogsForSleepAndSleepsWithoutAnimation)
{
    MakeModel(2);
    ScopedLogCapture log;
    s_Tower->Start();
    // Clips 0 and 1 exist, so only the sleep sequence, which wants clip 2, has something to
    // report, and it does so once.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("Model"), std::string::npos);
    EXPECT_NE(log.Errors()[0].find("clip 2"), std::string::npos);
    EXPECT_NE(log.Errors()[0].find("clip count 2"), std::string::npos);
    EXPECT_EQ(s_Tower->sleepSequence->steps->Count(), 0);
    EXPECT_EQ(Steps(s_Tower->levelChangeSequence), "1x2*2");

    s_Tower->SetSleep();
    EXPECT_TRUE(s_Tower->IsSleeping());
    // The sleep sequence is empty here, so 1.25 seconds of ticks must neither look up a missing
    // step nor end the state.
    for (int32_t step = 0; step < 5; ++step)
        Tick(0.25f);
    EXPECT_TRUE(s_Tower->IsSleeping());
}

TEST_F(TowerAnimationTest, AnAttackPlaysClipZeroOnTheGameClockThenTheTowerIdles)
{
    MakeModel(3);
    s_Tower->Start();
    s_Tower->SetAttack();
    EXPECT_TRUE(s_Tower->IsAttacking());
    EXPECT_TRUE(Playing(0));
    // With speed 0 the engine's own time does not move the clip; its time advances through Tick
    // alone.
    EXPECT_EQ(State(0).GetSpeed(), 0.0f);
    Tick(0.0f); // a paused clock holds the clip
    EXPECT_FLOAT_EQ(static_cast<float>(State(0).GetTime()), 0.0f);
    for (int32_t step = 0; step < 3; ++step)
        Tick(0.25f);
    EXPECT_TRUE(s_Tower->IsAttacking());
    // Three ticks make 0.75 seconds, short of the clip's end. The fourth reaches exactly 1, since
    // quarters add up without rounding, and ends the attack.
    Tick(0.25f);
    EXPECT_EQ(s_Tower->state, TowerAnimState::Idle);
}

TEST_F(TowerAnimationTest, ALevelChangeReturnsToSleepOrElseToIdle)
{
    struct Case
    {
        // Each case starts from a fresh idle model, brings it into a state with enter, then
        // changes level. after is the state expected once the level change has played out.
        const char* name;
        void (*enter)();
        int32_t after;
    };
    const Case cases[] = {
        {"from idle", [] {}, TowerAnimState::Idle},
        {"from sleep", [] { s_Tower->SetSleep(); }, TowerAnimState::Sleep},
        {"from attack", [] { s_Tower->SetAttack(); }, TowerAnimState::Idle},
        // A second switch keeps the state remembered by the first.
        {"twice from sleep",
         []
         {
             s_Tower->SetSleep();
             s_Tower->SetLevelChange();
         },
         TowerAnimState::Sleep},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeModel(3);
        s_Tower->Start();
        c.enter();
        s_Tower->SetLevelChange();
        EXPECT_TRUE(s_Tower->IsChangingLevel());
        EXPECT_TRUE(Playing(1));
        // Two runs of the one-second clip at double speed.
        for (int32_t step = 0; step < 3; ++step)
            Tick(0.25f);
        EXPECT_TRUE(s_Tower->IsChangingLevel());
        // Two runs of 1 / 2 second make one second in all, so the state must end on this fourth
        // tick and not before.
        Tick(0.25f);
        EXPECT_EQ(s_Tower->state, c.after);
        if (c.after == TowerAnimState::Sleep)
        {
            // Going back to sleep has to start the sleep clip again, not just restore the state
            // value.
            EXPECT_TRUE(Playing(2));
        }
    }
}

TEST_F(TowerAnimationTest, ASwitchBeforeStartIsKeptByStart)
{
    // The tower switches a model it has only just instantiated.
    MakeModel(3);
    // Start has not run, yet the switch must already play the clip. Start must then fill in the
    // sequences without falling back to idle.
    s_Tower->SetLevelChange();
    EXPECT_TRUE(Playing(1));
    s_Tower->Start();
    EXPECT_TRUE(s_Tower->IsChangingLevel());
    EXPECT_EQ(Steps(s_Tower->levelChangeSequence), "1x2*2");
    for (int32_t step = 0; step < 4; ++step)
        Tick(0.25f);
    EXPECT_EQ(s_Tower->state, TowerAnimState::Idle);
}

TEST_F(TowerAnimationTest, TheIdleLightFlashesBrieflyAndThePartTwitchesOutAndBack)
{
    MakeModel(3, true, true);
    s_Tower->Start();
    ASSERT_TRUE(s_Tower->hasParts);
    EXPECT_FALSE(BlinkEnabled());
    EXPECT_GE(s_Tower->blinkTimer, 1.0f);
    EXPECT_LE(s_Tower->blinkTimer, 2.0f);
    const VeltoEngine::Vector3 rest(1.0f, 0.5f, 0.0f);

    // A tick as long as the remaining time brings the timer to zero: the light goes on and the
    // timer is set to 0.1, the length of the flash.
    s_Tower->blinkTimer = 0.25f;
    Tick(0.25f);
    EXPECT_TRUE(BlinkEnabled());
    EXPECT_FLOAT_EQ(s_Tower->blinkTimer, 0.1f);
    // 0.25 is longer than the flash, so the light goes out. The new wait is drawn afresh in full,
    // without subtracting the 0.15 overshoot.
    Tick(0.25f);
    EXPECT_FALSE(BlinkEnabled());
    EXPECT_GE(s_Tower->blinkTimer, 1.0f);
    // Far beyond the rest of the test, so the light stays out of the twitch checks.
    s_Tower->blinkTimer = 100.0f;

    // Idle begins with the part in: its first second (half of it gone above)
    // moves it back to rest and draws a fresh offset, the next moves it out
    // by that offset.
    Tick(0.25f);
    EXPECT_FALSE(s_Tower->twitchOut);
    Tick(0.25f);
    EXPECT_TRUE(s_Tower->twitchOut);
    // Copied before the next tick, which completes the outward move and flips twitchOut back.
    const VeltoEngine::Vector3 offset = s_Tower->twitchOffset;
    EXPECT_FLOAT_EQ(offset.y, 0.0f);
    // The offset lies in the horizontal plane with a fixed length of 0.02; only its direction
    // varies, so x and z are checked together.
    EXPECT_NEAR(std::sqrt(offset.x * offset.x + offset.z * offset.z), 0.02f, 1e-6f);
    EXPECT_TRUE(VeltoEngine::Vector3::Equal(s_Tower->GetTwitchPart()->get_localPosition(), rest));
    // One tick of a full second covers the whole outward move.
    Tick(1.0f);
    EXPECT_TRUE(VeltoEngine::Vector3::Equal(s_Tower->GetTwitchPart()->get_localPosition(), rest + offset));
    EXPECT_FALSE(s_Tower->twitchOut);
}

TEST_F(TowerAnimationTest, TheIdleClipReplaysAfterItsDelayAndPutsOutALitLight)
{
    MakeModel(3, true, true);
    s_Tower->Start();
    // Keeps the light's own timer from switching it during the test, so a change of the light can
    // only come from the replay.
    s_Tower->blinkTimer = 100.0f;
    for (int32_t step = 0; step < 4; ++step)
        Tick(0.25f);
    // The clip has run out: each step now counts the delay down.
    s_Tower->idleDelay = 0.5f;
    // Lit by hand. The first tick takes the delay from 0.5 to 0.25 and leaves the light on; the
    // second takes it to zero, which restarts the clip and puts the light out.
    s_Tower->SetBlinkVisible(true);
    Tick(0.25f);
    EXPECT_FLOAT_EQ(s_Tower->idleDelay, 0.25f);
    EXPECT_TRUE(BlinkEnabled());
    Tick(0.25f);
    EXPECT_FLOAT_EQ(static_cast<float>(State(1).GetTime()), 0.0f);
    EXPECT_TRUE(Playing(1));
    EXPECT_GE(s_Tower->idleDelay, 1.0f);
    EXPECT_FALSE(BlinkEnabled());
    // Drawn in [1, 2], then this step's delta counted off.
    EXPECT_GE(s_Tower->blinkTimer, 0.75f);
    EXPECT_LE(s_Tower->blinkTimer, 1.75f);
}

TEST_F(TowerAnimationTest, SwitchingToIdleWhileIdleKeepsTheTimersAndSleepLightsTheModel)
{
    MakeModel(3, true, true);
    s_Tower->Start();
    // 0.3 and 0.7 lie below the 1 to 2 second range from which these timers are drawn, so a redraw
    // would show at once.
    s_Tower->idleDelay = 0.3f;
    s_Tower->blinkTimer = 0.7f;
    s_Tower->twitchTimer = 0.4f;
    s_Tower->twitchOut = true;
    s_Tower->SetIdle();
    EXPECT_FLOAT_EQ(s_Tower->idleDelay, 0.3f);
    EXPECT_FLOAT_EQ(s_Tower->blinkTimer, 0.7f);
    EXPECT_FLOAT_EQ(s_Tower->twitchTimer, 0.4f);
    EXPECT_TRUE(s_Tower->twitchOut);

    s_Tower->SetSleep();
    EXPECT_TRUE(s_Tower->IsBlinkVisible());
    // Sleep keeps the light on, and leaving it for an attack has to turn it off.
    s_Tower->SetAttack();
    EXPECT_FALSE(s_Tower->IsBlinkVisible());
}

TEST_F(TowerAnimationTest, AModelWithTheTwitchingPartButNoLightHasNoParts)
{
    MakeModel(3, true, false);
    s_Tower->Start();
    EXPECT_FALSE(s_Tower->hasParts);
    // Four seconds of ticks outlast the one-second idle clip plus the longest delay of two
    // seconds, so at least one replay happens without a light to put out.
    for (int32_t step = 0; step < 8; ++step)
        Tick(0.5f);
    EXPECT_EQ(s_Tower->state, TowerAnimState::Idle);
}
} // namespace
} // namespace GameTests
