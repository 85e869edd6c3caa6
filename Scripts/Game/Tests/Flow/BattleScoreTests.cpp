// The level's end: the end test, the delay, the evaluation's score and
// records, the variants, and resetting and loading the statistics.
#include <algorithm>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"

namespace GameTests
{
namespace
{
using Lines = std::vector<std::string>;

// Looks for the exact line in the shared call log. The log covers the whole test, so a line
// recorded by an earlier step still counts until Calls().clear().
bool Saw(const std::string& line)
{
    return std::find(Calls().begin(), Calls().end(), line) != Calls().end();
}

class LevelEndTest : public BattleFixture
{
protected:
    // Builds a per-stage save key by putting the stage prefix before a suffix, so "best score" and
    // "state" of this stage get separate entries. Lifetime totals use their constants directly,
    // without this prefix.
    std::string Key(const char* suffix) { return std::string(kStageKey) + suffix; }

    // The won level of the score examples: parts {early 35, wave clear 470,
    // lives 600}, one tower worth 800, money 123.7.
    void PrepareScoredLevel(int32_t lives, int32_t bonusLevel = 0)
    {
        // Every call creates and registers one more tower worth 800, so exact scores need a
        // freshly built battle.
        GameObject* object = NewScriptTestObject("Tower");
        m_Objects.push_back(object);
        Ref<TowerDouble> tower = ScriptOf<TowerDouble>(AddScript<TowerDouble>(*object));
        tower->Record()->investedMoney = 800;
        // The tower has to be registered here, as its invested money enters the score through the
        // tower list.
        towers->Register(tower);
        status->stats->lives = lives;
        status->SetEarlyCallScore(35);
        status->SetWaveClearScore(470);
        status->SetLivesBonusScore(600);
        status->SetMoney(123.7f);
        status->scoreBonusLevel = bonusLevel;
        // The tests evaluate the level in state 4, the state CheckLevelEnd itself sets when a
        // level ends.
        level->SetState(4);
    }
};

// Checks the parts one by one as well as the sum, so a wrong factor on one part cannot be hidden
// by another. With 10 lives the tower part is 720, which is 0.9 of the 800 invested, and 720 + 123
// + 600 + 470 + 35 gives 1948.
TEST_F(LevelEndTest, ScoreOfAWonLevelByLivesKeptAndBonusLevel)
{
    struct ScoreCase
    {
        int32_t lives;
        int32_t bonusLevel;
        int32_t towerValue, money, livesBonus, waveClear, earlyCall, score;
    };
    // Five lives halve the parts of the first row. Bonus level 7 multiplies them by four and -2
    // leaves them as at level 0. Money loses its fraction before the factor applies: 4 × 123 is
    // 492, while 4 × 123.7 would give 494. Parts are rounded one by one and then added, so 360 +
    // 62 + 300 + 235 + 18 makes 975.
    const ScoreCase cases[] = {
        {10, 0, 720, 123, 600, 470, 35, 1948},
        {5, 0, 360, 62, 300, 235, 18, 975}, // 61.5 → 62, 17.5 → 18
        {10, 7, 2880, 492, 2400, 1880, 140, 7792},
        {10, -2, 720, 123, 600, 470, 35, 1948},
    };
    for (const ScoreCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.lives) + " lives, bonus " + std::to_string(c.bonusLevel));
        BuildBattle();
        PrepareScoredLevel(c.lives, c.bonusLevel);
        status->EvaluateLevelEnd();
        EXPECT_EQ(status->GetTowerValueScore(), c.towerValue);
        EXPECT_EQ(status->GetMoneyScore(), c.money);
        EXPECT_EQ(status->GetLivesBonusScore(), c.livesBonus);
        EXPECT_EQ(status->GetWaveClearScore(), c.waveClear);
        EXPECT_EQ(status->GetEarlyCallScore(), c.earlyCall);
        EXPECT_EQ(status->GetScore(), c.score);
        // The best score equals the row's own score even when the row before scored higher, which
        // relies on the fixture being rebuilt between rows.
        EXPECT_EQ(tovanix::GameStatus::GetBestScore(), c.score);
        // The framework calls SetUp before the first row and TearDown after the last, so this pair
        // in between keeps the calls balanced and gives the next row a new battle.
        TearDown();
        SetUp();
    }
}

// With scoring off, the level still ends and still reports, but with the numbers already saved:
// best 500 and total 900.
TEST_F(LevelEndTest, ScoringDisabledStoresThePreviousBestAndSubmitsTheUnchangedBest)
{
    BuildBattle();
    tovanix::SaveManager::SetInt(Key(tovanix::keys::kBestScoreSuffix).c_str(), 500);
    tovanix::SaveManager::SetInt(tovanix::keys::kTotalScoreKey, 900);
    PrepareScoredLevel(10);
    status->SetScoreDisabled(true);
    status->EvaluateLevelEnd();
    EXPECT_EQ(status->GetScore(), 0);
    EXPECT_EQ(tovanix::GameStatus::GetPreviousBestScore(), 500);
    EXPECT_EQ(tovanix::GameStatus::GetBestScore(), 500);
    EXPECT_TRUE(Saw("Social.ReportScore 500 tovanix.level.Stage_21"));
    EXPECT_TRUE(Saw("Social.ReportScore 900 tovanix.total"));
}

// The total grows by the improvement of the best score and not by the score of each win. A second,
// lower win therefore leaves both at 1948, and 1948 is submitted again in place of the new score.
TEST_F(LevelEndTest, ALowerSecondWinKeepsBestAndTotalAndSubmitsTheBest)
{
    BuildBattle();
    PrepareScoredLevel(10);
    status->EvaluateLevelEnd(); // 1948
    EXPECT_TRUE(Saw("Social.ReportScore 1948 tovanix.total"));
    // Without this the two report lines of the first win would satisfy the checks at the end.
    Calls().clear();
    // Both evaluations run on the same battle, so the screen is put back to not shown before the
    // second one.
    endScreen->m_Shown = false;
    PrepareScoredLevel(5); // 975 with the same parts
    status->SetEarlyCallScore(35);
    status->EvaluateLevelEnd();
    // Just an upper bound, because the second preparation added another tower and the exact sum is
    // not the point here.
    EXPECT_LT(status->GetScore(), 1948);
    EXPECT_EQ(tovanix::GameStatus::GetBestScore(), 1948);
    EXPECT_EQ(tovanix::GameStatus::GetPreviousBestScore(), 1948);
    EXPECT_EQ(PrefInt(tovanix::keys::kTotalScoreKey), 1948);
    EXPECT_TRUE(Saw("Social.ReportScore 1948 tovanix.level.Stage_21"));
    EXPECT_TRUE(Saw("Social.ReportScore 1948 tovanix.total"));
}

// Zero lives make this a loss although the score parts are filled in. Kills and coins are added to
// the lifetime totals all the same, and the end screen still opens.
TEST_F(LevelEndTest, ALostLevelPlaysTheLossRecordsNoScoreYetCountsTheLifetimeTotals)
{
    BuildBattle();
    PrepareScoredLevel(0);
    status->stats->kills = 4;
    status->stats->coinsCollected = 2;
    status->EvaluateLevelEnd();
    EXPECT_TRUE(Saw("Sound.Play 19"));
    EXPECT_EQ(PrefInt(Key(tovanix::keys::kBestScoreSuffix)), -12345);
    EXPECT_EQ(PrefInt(Key(tovanix::keys::kStateSuffix)), tovanix::keys::kStatusAvailable); // no result
    EXPECT_EQ(PrefInt(tovanix::keys::kLifetimeKills), 4);
    EXPECT_EQ(PrefInt(tovanix::keys::kLifetimeCoins), 2);
    EXPECT_TRUE(Saw("Social.ReportScore 4 tovanix.kills"));
    EXPECT_TRUE(endScreen->m_Shown);
}

TEST_F(LevelEndTest, OnlyAFirstWinSendsTheAnalyticsAndTheDelayRunsOnlyWhileTheScreenIsFree)
{
    BuildBattle();
    StartBattle();
    // An index equal to the wave count is one past the last wave, which the end test takes as "no
    // more waves to come".
    waves->currentIndex = waves->GetWaveCount(); // nothing left: cleared
    status->CheckLevelEnd();
    EXPECT_EQ(level->GetState(), 4);
    EXPECT_EQ((Lines{"LevelFirstWin_Stage_21", "LevelCompleted stage=Stage_21"}), Natives().analytics);
    EXPECT_FLOAT_EQ(status->GetEndDelay(), 4.0f);
    EXPECT_EQ(status->GetLossStreak(), 0);

    // An end screen with a retry hint or offer pending holds the delay.
    endScreen->pending = true;
    // The tick must leave the delay untouched while the screen is pending. The next tick, with the
    // flag off, takes off exactly one frame's delta time.
    status->OnTick();
    EXPECT_FLOAT_EQ(status->GetEndDelay(), 4.0f);
    endScreen->pending = false;
    status->OnTick();
    EXPECT_FLOAT_EQ(status->GetEndDelay(), 4.0f - tovanix::GameClock::GetDeltaTime());

    // Won again (status no longer 2): no events.
    Natives().analytics.clear();
    tovanix::SaveManager::SetInt(Key(tovanix::keys::kStateSuffix).c_str(), tovanix::keys::kStatusPerfect);
    // The first check left the level in state 4. It is moved back to 2 so that the same end test
    // can run again with a different saved status.
    level->SetState(2);
    status->CheckLevelEnd();
    EXPECT_TRUE(Natives().analytics.empty());
}

// Uses few or no lives on purpose: 3 of 10 would scale the parts down and 0 would lose in the
// plain game. The first variant gives 35 + 470 + 720 + 123 = 1348, leaving out the 600 for lives.
TEST_F(LevelEndTest, VariantsScoreAsFullLivesAndNeverLose)
{
    BuildBattle(StatusKind::FullLives);
    PrepareScoredLevel(3);
    status->EvaluateLevelEnd();
    // Full lives: ratio 1; the lives part is not scored.
    EXPECT_EQ(status->GetScore(), 35 + 470 + 720 + 123);
    EXPECT_TRUE(endScreen->hideLives);
    // The second variant needs a battle of its own kind, so the fixture is taken down and set up
    // again by hand.
    TearDown();
    SetUp();

    BuildBattle(StatusKind::NoDefeat);
    PrepareScoredLevel(0);
    status->EvaluateLevelEnd();
    EXPECT_FALSE(Saw("Sound.Play 19"));
    EXPECT_EQ(PrefInt(tovanix::keys::kLastLivesGain), 0);
    EXPECT_TRUE(endScreen->m_Shown);
}

// A reset clears the counters, the score parts and the per-type numbers, while the coin bank and
// the end delay survive it. Each is given a value other than its expected result first, so a reset
// that does nothing would fail.
TEST_F(LevelEndTest, ResetStatsKeepsTheBankAndDelayAndAppliesTheDebugMoney)
{
    BuildBattle();
    status->stats->coinBank = 7.0f;
    status->SetEndDelay(2.5f);
    status->stats->kills = 3;
    status->SetWaveClearScore(40);
    (*status->stats->enemiesByType)[1] = 2;
    status->ResetStats();
    EXPECT_FLOAT_EQ(status->stats->coinBank, 7.0f);
    EXPECT_FLOAT_EQ(status->GetEndDelay(), 2.5f);
    EXPECT_EQ(status->stats->kills, 0);
    EXPECT_EQ(status->GetWaveClearScore(), 0);
    EXPECT_EQ((*status->stats->enemiesByType)[1], 0);
    EXPECT_FLOAT_EQ(status->GetMoney(), 100.0f);

    // The debug window is created after the first reset, so the 100 above is the plain starting
    // money.
    GameObject* debugObject = NewScriptTestObject("Debug");
    m_Objects.push_back(debugObject);
    Ref<tovanix::DebugWindow> debug = ScriptOf<tovanix::DebugWindow>(AddScript<tovanix::DebugWindow>(*debugObject));
    debug->doubleMoney = true;
    debug->extraMoney = true;
    status->ResetStats();
    // Both flags are on together, so this fixes their combined result, 100 becoming 10200, and not
    // the share of each flag.
    EXPECT_FLOAT_EQ(status->GetMoney(), 10200.0f);
}

TEST_F(LevelEndTest, LoadingStatisticsThatAreNotThereOrDamagedKeepsTheCurrentOnes)
{
    BuildBattle();
    // Kept to compare object identity later: a failed load must leave this very object in place,
    // not an equal copy.
    Ref<tovanix::LevelStats> current = status->stats;
    // The saved record, then the same with a per-type array cut short.
    status->SaveStats();
    const std::string whole =
        tovanix::Utf8(tovanix::SaveManager::GetString(tovanix::Text(tovanix::keys::kLevelStats), tovanix::Text("")));
    const size_t cut = whole.find("<int>0</int>");
    // Has to stop the test here. With npos the position below would wrap around to 11 and paste
    // together a meaningless text.
    ASSERT_NE(cut, std::string::npos) << whole;
    // Drops one element from the first array holding a zero. The XML stays well formed, so the
    // load has to notice the array's length and cannot rely on a parse error.
    const std::string shortArray = whole.substr(0, cut) + whole.substr(cut + std::string("<int>0</int>").size());
    const struct
    {
        const char* name;
        const char* text; // null: nothing stored
    } cases[] = {
        {"nothing stored", nullptr},
        {"malformed", "<LevelStats><lives>q"},
        {"a per-type array of two", shortArray.c_str()},
        {"no per-type arrays", "<LevelStats><lives>3</lives></LevelStats>"},
    };
    for (const auto& c : cases)
    {
        // Removes what the saving above or the previous row stored, so that the first row really
        // finds nothing.
        tovanix::SaveManager::DeleteKey(tovanix::Text(tovanix::keys::kLevelStats));
        if (c.text != nullptr)
            tovanix::SaveManager::SetString(tovanix::Text(tovanix::keys::kLevelStats), tovanix::Text(c.text));
        // Created anew for each row, which lets the check below demand exactly one error per load.
        ScopedLogCapture log;
        status->LoadStats();
        EXPECT_EQ(status->stats.GetObject(), current.GetObject()) << c.name;
        ASSERT_EQ(log.Errors().size(), 1u) << c.name;
        EXPECT_NE(log.Errors()[0].find(tovanix::keys::kLevelStats), std::string::npos) << log.Errors()[0];
        // The unusable text is deleted too, so the same damage is not met again at the next load.
        EXPECT_FALSE(tovanix::SaveManager::HasKey(tovanix::Text(tovanix::keys::kLevelStats))) << c.name;
        status->AddMoney(1.0f); // still usable
    }
}
} // namespace
} // namespace GameTests
