// Level: its multipliers, pause and restart, results, the cleared test and an
// awake with a stage the catalogue lacks.
#include <algorithm>

#include "Platform/plugins/RatingPrompt.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/BattleFixture.h"

namespace GameTests
{
namespace
{
using Lines = std::vector<std::string>;

class LevelTest : public BattleFixture
{
protected:
    // Static because the pause event it is added to is static as well. TearDown has to remove it
    // and clear it, or the handler would go on writing lines into the call log of later tests.
    static inline Ref<tovanix::GameStatusPauseHandler> s_PauseRecorder;
    // Adds one "PauseChanged 1" or "PauseChanged 0" line to Calls() for each raise, so pause
    // events can be compared in order with the lines the doubles write.
    void RecordPauses()
    {
        s_PauseRecorder = tovanix::GameStatusPauseHandler::FromLambda(
            [](bool paused) { Calls().push_back(std::string("PauseChanged ") + (paused ? "1" : "0")); });
        tovanix::GameStatus::add_PauseChanged(s_PauseRecorder);
    }
    void TearDown() override
    {
        // Tests that never called RecordPauses leave the reference null, and there is nothing to
        // remove.
        if (s_PauseRecorder.GetObject() != nullptr)
            tovanix::GameStatus::remove_PauseChanged(s_PauseRecorder);
        s_PauseRecorder = nullptr;
        BattleFixture::TearDown();
    }
    std::string StageKey(const char* suffix) { return std::string(kStageKey) + suffix; }
};

TEST_F(LevelTest, HealthMultiplierByDifficulty)
{
    BuildBattle();
    // Only difficulties 1 and 2 raise health. 3 and -1 lie outside the known values and fall back
    // to 1.0. The multipliers are exact in binary, so EXPECT_EQ on floats is sound here.
    const struct
    {
        int32_t difficulty;
        float multiplier;
    } cases[] = {{0, 1.0f}, {1, 1.5f}, {2, 2.0f}, {3, 1.0f}, {-1, 1.0f}};
    for (const auto& c : cases)
    {
        level->difficulty = c.difficulty;
        EXPECT_EQ(level->GetHealthMultiplier(), c.multiplier) << c.difficulty;
    }
}

TEST_F(LevelTest, PauseKeepsTheTimeScaleAndResumeSetsItToOne)
{
    BuildBattle();
    StartBattle();
    RecordPauses();
    // Speed 2 makes the two values differ: resuming writes a time scale of 1.0 while the clock
    // still reports 2. At speed 1 the test could not tell them apart.
    tovanix::GameClock::SetSpeed(2);
    Frame();
    // Drops what the start and the speed change logged, so the checks below see only the pause and
    // the resume.
    Calls().clear();
    Natives().timeScaleSets.clear();
    level->SetPaused(true);
    EXPECT_EQ(level->GetState(), 3);
    EXPECT_TRUE(Natives().timeScaleSets.empty());
    tovanix::PauseMenu::RaiseResumePressed(); // the level's own handler resumes
    EXPECT_EQ(level->GetState(), 2);
    EXPECT_EQ((std::vector<float>{1.0f}), Natives().timeScaleSets);
    EXPECT_EQ(tovanix::GameClock::GetSpeed(), 2); // the clock sets it again only on its next change
    EXPECT_EQ((Lines{"PauseChanged 1", "PauseChanged 0"}), Calls());
}

TEST_F(LevelTest, ARestartWhilePausedRunsItsStepsInOrderWithoutAPauseEvent)
{
    BuildBattle();
    StartBattle();
    level->SetPaused(true);
    // Recording starts after the pause, so a PauseChanged line in the list below could come only
    // from Restart.
    RecordPauses();
    Ref<tovanix::LevelRestartHandler> restarted =
        tovanix::LevelRestartHandler::FromLambda([] { Calls().push_back("Restarted"); });
    tovanix::Level::add_Restarted(restarted);
    Ref<tovanix::WaveHandler> ready = tovanix::WaveHandler::FromLambda(
        [](Ref<tovanix::Wave> wave) { Calls().push_back("WaveReady " + std::to_string(wave->GetWaveNumber())); });
    tovanix::GameStatus::add_WaveReady(ready);
    // Lowered from the full count so that the 10 read after the restart proves a reset.
    status->stats->lives = 3;
    Calls().clear();
    Natives().timeScaleSets.clear();

    level->Restart();
    EXPECT_EQ(level->GetState(), 2);
    EXPECT_EQ((std::vector<float>{1.0f}), Natives().timeScaleSets);
    EXPECT_EQ(status->GetLives(), 10);
    // Comparing the whole list fixes the order and also rules out extra steps. Restarted is raised
    // after the gems reset but before the achievement flags, and wave 0 is announced last.
    EXPECT_EQ((Lines{"Sound.StopAll", "Music.RestoreMusic", "Coins.ClearAll", "Abilities.ResetAll",
                     "Places.ResetLevel", "TowerMenu.Reset", "Gems.ResetLevel", "Restarted",
                     "Achievements.ResetLevelFlags", "WaveReady 0"}),
              Calls());

    // A missing manager stops the sequence there with a null reference.
    Ref<tovanix::TowerMenu> menu = tovanix::TowerMenu::get_Instance();
    // The tower menu's reset comes right after Places.ResetLevel in the sequence above, so that
    // line must be the last one logged when the instance is null.
    Statics<tovanix::TowerMenu>().Instance = nullptr;
    Calls().clear();
    RaisedMessage<System::NullReferenceException>([&] { level->Restart(); });
    EXPECT_EQ(Calls().back(), "Places.ResetLevel");
    // Put back because the instance is static and outlives this step.
    Statics<tovanix::TowerMenu>().Instance = menu;

    // Both events are static, so these local handlers must be removed here; TearDown knows only
    // the pause recorder.
    tovanix::Level::remove_Restarted(restarted);
    tovanix::GameStatus::remove_WaveReady(ready);
}

TEST_F(LevelTest, AFirstPerfectWinIsRecordedOnceAndALaterLesserWinChangesNothing)
{
    BuildBattle();
    // No life has been lost yet, so this win counts as perfect. The same call also unlocks the
    // next stage, Stage_22, and asks for the rating prompt.
    level->RecordResult();
    EXPECT_EQ(PrefInt(StageKey(tovanix::keys::kStageStatusSuffix)), tovanix::keys::kStatusPerfect);
    EXPECT_EQ(PrefInt(StageKey(tovanix::keys::kStageCompletedSuffix)), 1);
    EXPECT_EQ(PrefInt(tovanix::keys::kPerfectLevels), 1);
    EXPECT_EQ(PrefInt(std::string(tovanix::keys::kStageUnlockedPrefix) + "Stage_22"), 1);
    ASSERT_EQ(plugins::RatingPrompt::RequestCount(), 1);
    EXPECT_EQ(plugins::RatingPrompt::LastRequest().launchCount, 20);
    EXPECT_EQ(plugins::RatingPrompt::LastRequest().hoursUntilFirstPrompt, 48);
    EXPECT_EQ(plugins::RatingPrompt::LastRequest().hoursBetweenPrompts, 168);

    // Won again with a life lost: status 4 stops before anything is written.
    tovanix::SaveManager::DeleteKey(tovanix::Text(std::string(tovanix::keys::kStageUnlockedPrefix) + "Stage_22"));
    status->stats->lives = 9;
    level->RecordResult();
    EXPECT_EQ(PrefInt(StageKey(tovanix::keys::kStageStatusSuffix)), tovanix::keys::kStatusPerfect);
    EXPECT_EQ(PrefInt(tovanix::keys::kPerfectLevels), 1);
    EXPECT_EQ(PrefInt(std::string(tovanix::keys::kStageUnlockedPrefix) + "Stage_22"), -12345);
    EXPECT_EQ(plugins::RatingPrompt::RequestCount(), 1);
}

TEST_F(LevelTest, ClearedOnlyWithNoLiveMonsterNoWaveLeftAndNothingDying)
{
    BuildBattle();
    EXPECT_FALSE(tovanix::Level::IsLevelCleared()); // waves left
    // An index equal to the wave count is one past the last wave, which means none are left.
    waves->currentIndex = waves->GetWaveCount();
    EXPECT_TRUE(tovanix::Level::IsLevelCleared());
    GameObject* object = NewScriptTestObject("Monster");
    m_Objects.push_back(object);
    Ref<MonsterDouble> monster = ScriptOf<MonsterDouble>(AddScript<MonsterDouble>(*object));
    monsters->Add(monster);
    EXPECT_FALSE(tovanix::Level::IsLevelCleared());
    // The monster is never taken off the live list by the test itself, so the final true also
    // shows that passing through the dying list leaves no live entry behind.
    monsters->AddDying(monster);
    EXPECT_FALSE(tovanix::Level::IsLevelCleared());
    monsters->RemoveDying(monster);
    EXPECT_TRUE(tovanix::Level::IsLevelCleared());
}

TEST_F(LevelTest, LeavingForTheMenuPicksTheReturnSceneByTheLastLivesGain)
{
    BuildBattle();
    // A last gain of 0 lives leads to the usual return scene, a gain of 3 to the alternative one.
    const struct
    {
        int32_t livesGain;
        const char* pending;
    } cases[] = {{0, tovanix::keys::kReturnScene}, {3, tovanix::keys::kAlternativeReturnScene}};
    for (const auto& c : cases)
    {
        // Set to 1 again on each pass, so the 0 read below is the exit's own doing and not left
        // over from the previous case.
        tovanix::SaveManager::SetInt(tovanix::keys::kResumeFlag, 1);
        tovanix::SaveManager::SetInt(tovanix::keys::kLastLivesGain, c.livesGain);
        Calls().clear();
        tovanix::Level::ExitToMenu();
        EXPECT_EQ(tovanix::Utf8(tovanix::SaveManager::GetString(tovanix::Text(tovanix::keys::kPendingScene),
                                                                tovanix::Text(""))),
                  c.pending);
        EXPECT_EQ(PrefInt(tovanix::keys::kResumeFlag), 0);
        EXPECT_EQ((Lines{"Loading.Cover"}), Calls());
    }
    // Checked after the pass with a gain of 3: even then the flag for showing the gain ends at 0.
    EXPECT_EQ(PrefInt(tovanix::keys::kShowLivesGain), 0);
}

TEST_F(LevelTest, AStageTheCatalogueLacksIsLoggedAndTheAwakeFinishes)
{
    // The catalogue must be emptied and the log capture opened before BuildBattle, since the level
    // looks up its stage while the battle is built.
    tovanix::LevelCatalogue::Clear();
    ScopedLogCapture log;
    BuildBattle();
    // The id stays 0 without a catalogue entry, yet the stage key is kept, so results can still be
    // stored under it.
    EXPECT_EQ(level->stageId, 0);
    EXPECT_EQ(tovanix::Utf8(level->GetStageKey()), kStageKey);
    const auto errors = log.Errors();
    // Counts only errors that name the stage, so unrelated errors do not disturb the test, while a
    // repeated report would.
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const std::string& e) { return e.find(kStageKey) != std::string::npos; }),
              1);
    // The pending scene was cleared and the pause screen reaches the level.
    EXPECT_EQ(tovanix::Utf8(tovanix::SaveManager::GetString(tovanix::Text(tovanix::keys::kPendingScene),
                                                            tovanix::Text("unset"))),
              "");
    // A resume press that brings the state back to 2 shows that the awake got as far as
    // subscribing its handler despite the failed lookup.
    level->SetPaused(true);
    tovanix::PauseMenu::RaiseResumePressed();
    EXPECT_EQ(level->GetState(), 2);
}
} // namespace
} // namespace GameTests
