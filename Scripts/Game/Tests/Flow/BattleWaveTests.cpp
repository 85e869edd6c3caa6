// The wave manager: its difficulty factor, restart, announcing, hurrying,
// early starts and restore.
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

class WaveManagerTest : public BattleFixture
{
protected:
    // Held in a static so that TearDown can hand remove_WaveReady the same handler that was added.
    static inline Ref<tovanix::WaveHandler> s_Ready;
    // Writes one "WaveReady" line with the wave's number to the call log. Tests that do not call
    // this leave the handler null.
    void RecordReady()
    {
        s_Ready = tovanix::WaveHandler::FromLambda(
            [](Ref<tovanix::Wave> wave) { Calls().push_back("WaveReady " + std::to_string(wave->GetWaveNumber())); });
        tovanix::GameStatus::add_WaveReady(s_Ready);
    }
    // The event belongs to GameStatus as a static and outlives the test, so the handler is taken
    // off before the fixture goes. Otherwise later tests would record its lines as well.
    void TearDown() override
    {
        if (s_Ready.GetObject() != nullptr)
            tovanix::GameStatus::remove_WaveReady(s_Ready);
        s_Ready = nullptr;
        BattleFixture::TearDown();
    }
};

// The factor is level × 0.2 − 0.2 with the level held between 0 and 3: 7 gives the factor of 3,
// and -1 that of 0.
TEST_F(WaveManagerTest, TheDifficultyFactorFollowsTheSavedBonusLevel)
{
    // Single-precision arithmetic: 3 × 0.2 − 0.2 is 0.40000004.
    const struct
    {
        int32_t bonusLevel;
        float factor;
    } cases[] = {{0, -0.2f}, {1, 0.0f}, {2, 0.2f}, {3, 0.40000004f}, {7, 0.40000004f}, {-1, -0.2f}};
    BuildBattle();
    for (const auto& c : cases)
    {
        tovanix::SaveManager::SetInt(tovanix::keys::kScoreBonusLevel, c.bonusLevel);
        // A new manager per row, created after the level is saved, because the factor has to come
        // from the saved value.
        GameObject* object = NewScriptTestObject("Manager");
        m_Objects.push_back(object);
        Ref<tovanix::WaveManager> manager = ScriptOf<tovanix::WaveManager>(AddScript<tovanix::WaveManager>(*object));
        // Compared exactly, not with a tolerance, so a change of the arithmetic to double
        // precision would show.
        EXPECT_EQ(manager->GetDifficultyFactor(), c.factor) << c.bonusLevel;
    }
}

TEST_F(WaveManagerTest, ARestartFromAStartIndexPaysTheSkippedRewardsAndPlaysFromThere)
{
    BuildBattle();
    RecordReady();
    waves->startIndex = 2;
    // Read straight after building, so it is the starting money that the restart returns to before
    // the rewards are paid.
    const float money = status->GetMoney();
    Calls().clear();
    level->Restart();
    EXPECT_FLOAT_EQ(status->GetMoney(), money + 200.0f); // started afresh, then 2 × 100
    EXPECT_EQ(waves->GetCurrentIndex(), 2);
    EXPECT_EQ(Calls().back(), "WaveReady 2");
    // The two skipped waves are paid for but do not count as announced.
    EXPECT_EQ(waves->GetAnnouncedCount(), 1);
}

TEST_F(WaveManagerTest, AnnouncingPastTheLastWaveRaisesNothing)
{
    BuildBattle();
    RecordReady();
    // The stage has waves 0 to 2, so 3 is the first index past the end.
    waves->currentIndex = 3;
    Calls().clear();
    waves->AnnounceNextWave();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(waves->GetAnnouncedCount(), 0);
}

TEST_F(WaveManagerTest, HurryingStartsAReadyWaveAndSpeedsAStartedOneTenfoldEachTime)
{
    BuildBattle();
    StartBattle();
    Ref<WaveDouble> wave = waveAt(0);
    ASSERT_EQ(wave->GetState(), 1);
    waves->HurryCurrentWave();
    EXPECT_EQ(wave->GetState(), 2);
    const float rate = wave->GetWalkSpeed();
    // One hurry starts the wave and already sets the fast pace, ten times 1 / walkTime. The two
    // hurries that follow multiply it by 10 each, hence the factor 100 below.
    EXPECT_FLOAT_EQ(rate, 10.0f / wave->walkTime);
    waves->HurryCurrentWave();
    waves->HurryCurrentWave();
    EXPECT_FLOAT_EQ(wave->GetWalkSpeed(), rate * 100.0f);
}

// Wave 2 is waiting, so wave 1 is the previous one and wave 0 an older one. The monster keeps the
// field occupied until the last part, which leaves the wave's age as the deciding condition.
TEST_F(WaveManagerTest, AClearedWaveStartsAWaitingNextOneWhenItWasThePreviousOrTheFieldIsEmpty)
{
    BuildBattle();
    StartBattle();
    waves->currentIndex = 2;
    waveAt(2)->StartCountdown();
    GameObject* object = NewScriptTestObject("Monster");
    m_Objects.push_back(object);
    monsters->Add(ScriptOf<MonsterDouble>(AddScript<MonsterDouble>(*object)));

    // An older wave with a monster alive: nothing.
    waves->OnWaveCleared(waveAt(0));
    EXPECT_GT(waveAt(2)->GetTimer(), 0.0f);
    // The previous wave: the countdown is skipped.
    waves->OnWaveCleared(waveAt(1));
    EXPECT_EQ(waveAt(2)->GetTimer(), 0.0f);

    // An older wave with the field empty also starts it.
    waveAt(2)->StartCountdown();
    monsters->active->Clear();
    waves->OnWaveCleared(waveAt(0));
    EXPECT_EQ(waveAt(2)->GetTimer(), 0.0f);
}

// The first restore uses up the saved index, so the second finds none and goes to 0. Both load the
// state of the three waves, which makes six calls.
TEST_F(WaveManagerTest, ASecondRestoreWithoutASaveStartsAtTheFirstWave)
{
    BuildBattle();
    tovanix::SaveManager::SetInt(tovanix::keys::kWaveIndex, 2);
    waves->RestoreState();
    EXPECT_EQ(waves->GetCurrentIndex(), 2);
    waves->RestoreState();
    EXPECT_EQ(waves->GetCurrentIndex(), 0);
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Wave.LoadState"), 6);
}

TEST_F(WaveManagerTest, AnIndexPastTheWaveListAddressesNoWave)
{
    BuildBattle();
    // A boss wave moves the index on by itself; the list may also be short
    // of the child count when a start step stopped early.
    for (int32_t index : {4, 9})
    {
        waves->currentIndex = index;
        EXPECT_NO_THROW(waves->OnWaveStarted(waveAt(0))) << index;
        EXPECT_NO_THROW(waves->OnWaveCleared(waveAt(0))) << index;
        EXPECT_NO_THROW(waves->AnnounceNextWave()) << index;
    }
    // Leaves two entries in the list while the stage still has three children. Index 2 then passes
    // a check against the child count but not one against the list.
    waves->Waves()->RemoveAt(2);
    waves->currentIndex = 2;
    EXPECT_NO_THROW(waves->AnnounceNextWave());
    EXPECT_NO_THROW(waves->OnWaveCleared(waveAt(0)));
}

TEST_F(WaveManagerTest, ARestoredWaveIndexStaysAmongTheLevelsWaves)
{
    BuildBattle();
    // An index outside the stage is clamped with one error naming the key.
    const struct
    {
        const char* text;
        int32_t index;
        size_t errors;
    } cases[] = {{"99", 3, 1}, {"-4", 0, 1}, {"abc", 0, 1}, {"3", 3, 0}};
    // The index is stored as text so that a value which is no number can be tried too. 3 is
    // accepted without an error, because it means that the last wave has been passed.
    for (const auto& c : cases)
    {
        tovanix::SaveManager::SetString(tovanix::Text(tovanix::keys::kWaveIndex), tovanix::Text(c.text));
        ScopedLogCapture logs;
        waves->RestoreState();
        EXPECT_EQ(waves->GetCurrentIndex(), c.index) << c.text;
        ASSERT_EQ(logs.Errors().size(), c.errors) << c.text;
        if (c.errors > 0)
        {
            EXPECT_NE(logs.Errors()[0].find("saved value of WaveIndex is damaged"), std::string::npos)
                << logs.Errors()[0];
        }
    }
}
} // namespace
} // namespace GameTests
