// The fixture battle played on fixed frames at speed 3: won by killing every
// monster, lost at once when escapes take the last life.
#include <algorithm>

#include "Runtime/platform/PlayerPrefs.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"

namespace GameTests
{
namespace
{
using tovanix::keys::kPlayedSuffix;

class BattleEndToEndTest : public BattleFixture
{
};

TEST_F(BattleEndToEndTest, KillingEveryMonsterAtSpeedThreeWinsAndTheRecordsSurviveAReload)
{
    BuildBattle();
    Ref<tovanix::WaveHandler> onReady = tovanix::WaveHandler::FromLambda(
        [](Ref<tovanix::Wave> wave) { Calls().push_back("WaveReady " + std::to_string(wave->GetWaveNumber())); });
    tovanix::GameStatus::add_WaveReady(onReady);
    Ref<tovanix::GameStatusHandler> onBattle =
        tovanix::GameStatusHandler::FromLambda([] { Calls().push_back("BattleStarted"); });
    tovanix::GameStatus::add_BattleStarted(onBattle);

    status->SetSpeedSetting(3);
    tovanix::TouchController::SetInputEnabled(false);
    StartBattle();
    EXPECT_TRUE(tovanix::TouchController::GetInputEnabled());
    EXPECT_EQ((std::vector<std::string>{"Intro.Play 1", "BattleStarted", "WaveReady 0"}), Calls());
    EXPECT_EQ(level->GetState(), 2);
    EXPECT_TRUE(status->ToggleFastSpeed());

    for (int32_t frame = 0; frame < 600 && level->GetState() == 2; ++frame)
        Frame();
    EXPECT_EQ(tovanix::GameClock::GetSpeed(), 3);
    ASSERT_EQ(level->GetState(), 4);
    EXPECT_TRUE(waves->IsFinished());
    EXPECT_EQ(status->GetLives(), 10);
    EXPECT_EQ(status->stats->kills, 6);
    // 4 s from the step that ended it; the frame's later steps already count.
    EXPECT_GT(status->GetEndDelay(), 3.9f);
    EXPECT_LE(status->GetEndDelay(), 4.0f);

    // The end delay runs on the clock (4 s of game time), then the evaluation.
    Calls().clear();
    for (int32_t frame = 0; frame < 200 && !endScreen->m_Shown; ++frame)
        Frame();
    ASSERT_TRUE(endScreen->m_Shown);
    const int32_t score = status->GetScore();
    EXPECT_GT(score, 0);
    EXPECT_EQ(Statics<tovanix::GameClock>().requestedSpeed, 1); // taken over next frame
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Screens.Show LevelEndScreen"), 1);

    // Flushed and read back as the next run would.
    PlayerPrefs::Sync();
    PlayerPrefs::Open(m_PrefsPath);
    const std::string stage = kStageKey;
    EXPECT_EQ(PrefInt(stage + tovanix::keys::kBestScoreSuffix), score);
    EXPECT_EQ(PrefInt(tovanix::keys::kTotalScoreKey), score);
    EXPECT_EQ(PrefInt(stage + tovanix::keys::kStarsSuffix), 10);
    EXPECT_EQ(PrefInt(tovanix::keys::kTotalStarsKey), 10);
    EXPECT_EQ(PrefInt(tovanix::keys::kLastLivesGain), 10);
    EXPECT_EQ(PrefInt(tovanix::keys::kLifetimeKills), 6);
    EXPECT_EQ(PrefInt(tovanix::keys::kLifetimeCoins), 0);
    EXPECT_EQ(PrefInt(stage + tovanix::keys::kStateSuffix), tovanix::keys::kStatusPerfect);
    EXPECT_EQ(PrefInt(stage + kPlayedSuffix), 1);
    EXPECT_EQ(PrefInt(std::string(tovanix::keys::kUnlockPrefix) + "Stage_22"), 1);

    tovanix::GameStatus::remove_WaveReady(onReady);
    tovanix::GameStatus::remove_BattleStarted(onBattle);
}

TEST_F(BattleEndToEndTest, EscapesThatTakeTheLastLifeEndTheLevelAtOnce)
{
    BuildBattle();
    for (int32_t i = 0; i < 3; ++i)
    {
        waveAt(i)->m_MonsterMode = 2; // every monster escapes on its first step
        waveAt(i)->m_MonsterGems = 5;
    }
    status->SetSpeedSetting(3);
    StartBattle();
    status->ToggleFastSpeed();
    for (int32_t frame = 0; frame < 600 && level->GetState() == 2; ++frame)
        Frame();
    ASSERT_EQ(level->GetState(), 4);
    EXPECT_EQ(status->GetLives(), 0);
    EXPECT_FALSE(waves->IsFinished()); // it did not wait for the waves
    EXPECT_EQ(status->GetLossStreak(), 1);
    EXPECT_FLOAT_EQ(status->GetEndDelay(), 0.0f);
    Calls().clear();
    Frame();
    EXPECT_TRUE(endScreen->m_Shown);
    EXPECT_NE(std::find(Calls().begin(), Calls().end(), "Sound.Play 19"), Calls().end());
    EXPECT_EQ(PrefInt(std::string(kStageKey) + tovanix::keys::kBestScoreSuffix), -12345); // no score recorded
}
} // namespace
} // namespace GameTests
