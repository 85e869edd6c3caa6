/*
 * Runs the HUD's speed, pause and play buttons against the fixture battle by calling their tap,
 * wave and background methods directly, then reads back visibility, the enabled flag, the picture
 * region and the requested clock speed. A speed change takes three steps: OnTap switches the
 * button's step on, SpeedFrame runs that step and changes the requested speed, and Frame makes it
 * the clock's current speed. Clicks, pause screens and raised events go into the shared Calls()
 * log, so tests that compare the whole log clear it after StartBattle and their other preparation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Scripts/Game/Tests/Flow/HudFixture.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace GameTests
{
namespace
{
using Lines = std::vector<std::string>;

// The buttons are static members of HudFixture, which is why the helpers below can be static too.
class HudButtonTest : public HudFixture
{
protected:
    void SetUp() override
    {
        HudFixture::SetUp();
        // Leaves the level not yet started, so each test chooses what to set before it calls
        // StartBattle.
        BuildHud();
    }

    static VeltoEngine::Vector3 PositionOf(Ref<VeltoEngine::MonoBehaviour> button)
    {
        return button->get_transform()->get_position();
    }
    static VeltoEngine::Vector4 PictureRegion()
    {
        Ref<tovanix::FastGUITextureC> picture = speed->picture;
        // The lower corner goes into x and y and the upper corner into z and w, the same layout as
        // the button's normalRegion and fastRegion.
        return VeltoEngine::Vector4(picture->uvMin.x, picture->uvMin.y, picture->uvMax.x, picture->uvMax.y);
    }
    static void ExpectRegion(VeltoEngine::Vector4 actual, VeltoEngine::Vector4 expected)
    {
        EXPECT_EQ(actual.x, expected.x);
        EXPECT_EQ(actual.y, expected.y);
        EXPECT_EQ(actual.z, expected.z);
        EXPECT_EQ(actual.w, expected.w);
    }
    // The speed button's per-frame step, when it is switched on.
    static void SpeedFrame()
    {
        // The engine does not update a disabled behaviour. Calling Update without this check would
        // toggle the speed even when no tap had asked for it.
        if (speed->get_enabled())
            speed->Update();
    }
};

// These must match what BuildHud sets up: kNormal is the picture's uvMin and uvMax, kFast the
// button's fastRegion.
const VeltoEngine::Vector4 kNormal(0.0f, 0.0f, 0.5f, 0.5f);
const VeltoEngine::Vector4 kFast(0.5f, 0.0f, 1.0f, 0.5f);

TEST_F(HudButtonTest, ButtonsStandInsideTheirCornersAndStartHidden)
{
    // The double's corners are (-400, -300) and (400, 300), and the buttons stand 25 units inside:
    // -400 + 25 = -375 and 300 - 25 = 275. The corners have z 0, so the 3 is the depth the object
    // was given when it was built.
    const VeltoEngine::Vector3 speedAt = PositionOf(speed);
    EXPECT_EQ(speedAt.x, -375.0f);
    EXPECT_EQ(speedAt.y, 275.0f);
    EXPECT_EQ(speedAt.z, 3.0f);
    const VeltoEngine::Vector3 pauseAt = PositionOf(pause);
    EXPECT_EQ(pauseAt.x, 375.0f);
    EXPECT_EQ(pauseAt.y, 275.0f);
    EXPECT_EQ(pauseAt.z, 3.0f);

    EXPECT_TRUE(speed->IsDisabled());
    EXPECT_FALSE(RendererShown(speed));
    EXPECT_FALSE(speed->get_enabled()); // the per-frame step is off until a tap
    EXPECT_TRUE(play->IsDisabled());
    EXPECT_FALSE(RendererShown(play));
    // The fixture assigns fastRegion but not normalRegion, so this value is one the button took
    // over from its picture.
    ExpectRegion(speed->normalRegion, kNormal);

    // The battle start shows the speed button, and the first wave ready
    // shows the play button.
    StartBattle();
    EXPECT_FALSE(speed->IsDisabled());
    EXPECT_TRUE(RendererShown(speed));
    EXPECT_FALSE(play->IsDisabled());
    EXPECT_TRUE(RendererShown(play));
}

TEST_F(HudButtonTest, PauseTapPausesShowsTheScreenSetsSpeedOneClicksAndRaisesInThatOrder)
{
    StartBattle();
    // Starting from 2 makes the moment of the reset visible: entries logged before it say
    // "requested 2", later ones "requested 1".
    tovanix::GameClock::SetSpeed(2);
    // Kept in a variable because the same handler has to be passed again to remove it.
    // HudFixture::TearDown clears PausePressed but not this event.
    auto onPause = tovanix::GameStatusPauseHandler::FromLambda(
        [](bool paused)
        {
            Calls().push_back(std::string("PauseChanged ") + (paused ? "1" : "0") + " state " +
                              std::to_string(level->GetState()));
        });
    tovanix::GameStatus::add_PauseChanged(onPause);
    tovanix::GUIButtonPause::add_PausePressed(tovanix::HudButtonHandler::FromLambda(
        [] { Calls().push_back("PausePressed requested " + RequestedSpeedText()); }));
    Calls().clear();

    pause->OnTap();

    tovanix::GameStatus::remove_PauseChanged(onPause);
    // State 3 in the first entry shows that the level is already paused when its listeners hear of
    // it. The screen then opens while speed 2 is still requested, and both the click and
    // PausePressed come after the reset to 1.
    EXPECT_EQ(Calls(), (Lines{"PauseChanged 1 state 3", "Gui.ShowPauseScreen 1 requested 2", "Pause.Click requested 1",
                              "PausePressed requested 1"}));
}

TEST_F(HudButtonTest, PauseTapIsIgnoredWhenLockedHiddenOrNotRunning)
{
    StartBattle();
    Calls().clear();
    pause->SetLocked(true);
    pause->OnTap();
    // Each obstacle is lifted before the next is set, so every tap is refused for one reason
    // alone: the lock, then being hidden, then the level's state.
    pause->SetLocked(false);
    pause->Hide();
    pause->OnTap();
    pause->Show();
    level->SetState(1);
    pause->OnTap();
    EXPECT_EQ(level->GetState(), 1);
    EXPECT_EQ(Calls(), Lines{});
}

TEST_F(HudButtonTest, SpeedTapTogglesFastForwardOnItsNextStepAndMirrorsIt)
{
    StartBattle();
    Calls().clear();
    speed->OnTap();
    EXPECT_TRUE(speed->get_enabled());
    EXPECT_EQ(tovanix::GameClock::GetSpeed(), 1); // nothing before the step
    SpeedFrame();
    // The step switches itself off again, so one tap gives one toggle and not one per frame.
    EXPECT_FALSE(speed->get_enabled());
    EXPECT_EQ(RequestedSpeedText(), "2");
    ExpectRegion(PictureRegion(), kFast);
    Frame(); // the clock takes the speed over

    speed->OnTap();
    SpeedFrame();
    EXPECT_EQ(RequestedSpeedText(), "1");
    ExpectRegion(PictureRegion(), kNormal);
    // Two taps give two clicks, so the steps that change the speed add none of their own.
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Speed.Click"), 2);
}

TEST_F(HudButtonTest, SpeedTapWhilePausedOrHiddenLeavesTheStepOff)
{
    StartBattle();
    level->SetPaused(true);
    Calls().clear();
    speed->OnTap();
    EXPECT_FALSE(speed->get_enabled());
    // Resumed before hiding, so that the second tap is refused for being hidden and not for the
    // pause.
    level->SetPaused(false);
    speed->SetDisabled(true);
    speed->OnTap();
    EXPECT_FALSE(speed->get_enabled());
    EXPECT_EQ(Calls(), Lines{});
}

TEST_F(HudButtonTest, FastForwardEndsOnRestartOrAPowerUpAndThePictureResetsOnPauseAndBossPhase)
{
    StartBattle();
    speed->OnTap();
    SpeedFrame();
    Frame();
    // The checks below mean nothing unless fast forward is really on, so the test stops here if it
    // is not.
    ASSERT_EQ(tovanix::GameClock::GetSpeed(), 2);

    // The boss phase only resets the picture.
    tovanix::MonsterBoss::s_Events.Transforming->Invoke(nullptr);
    ExpectRegion(PictureRegion(), kNormal);
    // With the step still off, the speed stays at 2, and the restart below has something to
    // cancel.
    EXPECT_FALSE(speed->get_enabled());

    // A restart at fast speed switches the step on: it toggles back to 1.
    Statics<tovanix::Level>().Restarted->Invoke();
    EXPECT_TRUE(speed->get_enabled());
    SpeedFrame();
    EXPECT_EQ(RequestedSpeedText(), "1");
    Frame();
    Statics<tovanix::Level>().Restarted->Invoke();
    EXPECT_FALSE(speed->get_enabled()); // at speed 1 there is nothing to cancel

    // A power-up set up at fast speed cancels it the same way.
    speed->OnTap();
    SpeedFrame();
    Frame();
    ASSERT_EQ(tovanix::GameClock::GetSpeed(), 2);
    Statics<tovanix::Template>().Spawned->Invoke(nullptr);
    EXPECT_TRUE(speed->get_enabled());
    SpeedFrame();
    EXPECT_EQ(RequestedSpeedText(), "1");
    Frame();

    // The pause tap sets speed 1 itself; the picture follows its event.
    speed->OnTap();
    SpeedFrame();
    ExpectRegion(PictureRegion(), kFast);
    // There is no SpeedFrame between this tap and the check, so the picture must change during the
    // tap itself.
    pause->OnTap();
    ExpectRegion(PictureRegion(), kNormal);
}

TEST_F(HudButtonTest, PlayButtonFollowsTheWaveEvents)
{
    StartBattle();
    // Three waves: after wave 1 a later one is left to call, after wave 2 not.
    play->OnWaveHide(waveAt(0));
    EXPECT_TRUE(play->IsDisabled());
    // Index 2 is the last of the three waves, so nothing is left to call and the button stays
    // hidden.
    play->OnWaveMore(waveAt(2));
    EXPECT_TRUE(play->IsDisabled());
    EXPECT_FALSE(RendererShown(play));
    play->OnWaveMore(waveAt(1));
    EXPECT_FALSE(play->IsDisabled());
    EXPECT_TRUE(RendererShown(play));
    play->OnWaveHide(waveAt(1));
    // The button was hidden just before, so this shows that a wave other than index 0 does not
    // count as the first.
    play->OnFirstWave(waveAt(1));
    EXPECT_TRUE(play->IsDisabled());
    play->OnFirstWave(waveAt(0));
    EXPECT_FALSE(play->IsDisabled());
}

TEST_F(HudButtonTest, InATutorialLevelWaveEventsLeaveThePlayButtonAndTheSpeedButtonStaysHidden)
{
    // Set before the start, because the events raised by StartBattle are the first ones the lock
    // has to hold against.
    level->SetTutorial(true);
    StartBattle(); // the first wave's ready event included
    EXPECT_TRUE(play->GetTutorialLock());
    EXPECT_TRUE(speed->GetTutorialLock());
    EXPECT_TRUE(play->IsDisabled());
    EXPECT_TRUE(speed->IsDisabled());
    play->OnWaveMore(waveAt(0));
    play->OnFirstWave(waveAt(0));
    EXPECT_TRUE(play->IsDisabled());
    // Shown by the tutorial, the wave events do not hide it either.
    play->SetDisabled(false);
    play->OnWaveHide(waveAt(0));
    EXPECT_FALSE(play->IsDisabled());
}

TEST_F(HudButtonTest, PlayTapHurriesTheCurrentWaveAndHidesTheButton)
{
    StartBattle();
    ASSERT_EQ(waveAt(0)->GetState(), 1); // counting down
    ASSERT_FALSE(play->IsDisabled());
    Calls().clear();
    play->OnTap();
    EXPECT_EQ(waveAt(0)->GetState(), 2); // walking in at once
    EXPECT_TRUE(play->IsDisabled());
    EXPECT_FALSE(RendererShown(play));
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Play.Click"), 1);
    // The first tap hid the button, so this one must do nothing and the click count stays at 1.
    play->OnTap();
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Play.Click"), 1);
}

TEST_F(HudButtonTest, BackgroundDuringARunningLevelOpensThePauseScreenOnce)
{
    StartBattle();
    Calls().clear();
    pause->OnApplicationPause(false);
    EXPECT_EQ(level->GetState(), 2);
    pause->OnApplicationPause(true);
    EXPECT_EQ(level->GetState(), 3);
    // The level is in state 3 by now and no longer running, so a second trip to the background
    // adds no second screen or click to the log.
    pause->OnApplicationPause(true);
    EXPECT_EQ(Calls(), (Lines{"Gui.ShowPauseScreen 1 requested 1", "Pause.Click requested 1"}));
}
} // namespace
} // namespace GameTests
