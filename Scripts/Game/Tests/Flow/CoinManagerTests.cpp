// The coin manager: paying amounts out in three denominations, the
// containers, level end, and saving and restoring the coins of a battle.
#include <climits>
#include <map>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Combat/CoinFixture.h"

namespace GameTests
{
namespace
{
using VeltoEngine::Vector3;

class CoinManagerTest : public CoinFixture
{
protected:
    // The handler's lambda holds a reference to a counter local to one test, so it must come off
    // the event before a later coin could call it. Tests that never subscribe leave s_Spawned null
    // and skip the removal.
    void TearDown() override
    {
        if (s_Spawned.GetObject() != nullptr)
            tovanix::CoinsManager::remove_CoinSpawned(s_Spawned);
        s_Spawned = nullptr;
        CoinFixture::TearDown();
    }
    // Coins by value.
    static std::map<float, int32_t> CountByValue()
    {
        // Indexing a map creates a missing entry as 0, so a test can read a denomination that was
        // never paid. The float keys match exactly because 500, 100 and 10 have exact float
        // values.
        std::map<float, int32_t> counts;
        for (const Ref<tovanix::Coin>& coin : *Coins())
            counts[coin->GetValue()] += 1;
        return counts;
    }
    // Kept outside the test body so that TearDown can remove the very handler that was added, even
    // after a failed assertion.
    static inline Ref<tovanix::CoinSpawnedHandler> s_Spawned;
};

// One amount with the number of 500, 100 and 10 coins expected for it, and the sum SpawnCoins
// reports as paid.
struct SplitCase
{
    const char* name;
    float amount;
    int32_t large, medium, small;
    float paid;
};
// A larger coin is paid only while at least two of it remain. 1499 pays one 500 and leaves 999,
// then eight 100s down to 199, then nineteen 10s, so 1490 is paid and 9 stays over. 1000 pays one
// 500, four 100s and ten 10s.
const SplitCase kSplitCases[] = {
    {"BelowASmallCoin", 9.0f, 0, 0, 0, 0.0f},         {"ExactlyTwoLarge", 1000.0f, 1, 4, 10, 1000.0f},
    {"RestStaysPending", 1499.0f, 1, 8, 19, 1490.0f}, {"ExactlyTwoMedium", 200.0f, 0, 1, 10, 200.0f},
    {"BelowTwoMedium", 199.0f, 0, 0, 19, 190.0f},
};

TEST_F(CoinManagerTest, AmountsSplitKeepingOneDenominationInTheNextSmallerCoins)
{
    int32_t announced = 0;
    s_Spawned = tovanix::CoinSpawnedHandler::FromLambda([&announced](Ref<VeltoEngine::GameObject>) { ++announced; });
    tovanix::CoinsManager::add_CoinSpawned(s_Spawned);
    for (const SplitCase& c : kSplitCases)
    {
        SCOPED_TRACE(c.name);
        // The handler stays subscribed through all the cases, so the count starts again for each
        // one.
        announced = 0;
        const float paid = manager->SpawnCoins(V(3, 0, 2), V(1, 0, 0), c.amount);
        EXPECT_FLOAT_EQ(paid, c.paid);
        std::map<float, int32_t> counts = CountByValue();
        EXPECT_EQ(counts[500.0f], c.large);
        EXPECT_EQ(counts[100.0f], c.medium);
        EXPECT_EQ(counts[10.0f], c.small);
        // The event must fire once for each coin made, whatever its denomination.
        const int32_t total = c.large + c.medium + c.small;
        EXPECT_EQ(Coins()->Count(), total);
        EXPECT_EQ(announced, total);
        for (const Ref<tovanix::Coin>& coin : *Coins())
        {
            // Made at the point and thrown: each has its own hop.
            EXPECT_FLOAT_EQ(coin->State()->start.x, 3.0f);
            EXPECT_FLOAT_EQ(coin->State()->start.z, 2.0f);
            EXPECT_GT(coin->State()->hop.Length(), 0.2f);
        }
        // The coins are counted only after a frame has run, so that a destruction put off to the
        // frame's end has happened. Coins left over here would spoil the next case's counts.
        manager->ClearAll();
        RunScriptTestFrame();
        EXPECT_EQ(Coins()->Count(), 0);
    }
    // A denomination set to 0 in the scene pays nothing rather than looping.
    manager->smallCoinValue = 0.0f;
    EXPECT_EQ(manager->SpawnCoins(V(0, 0, 0), V(1, 0, 0), 30.0f), 0.0f);
    EXPECT_EQ(Coins()->Count(), 0);
}

TEST_F(CoinManagerTest, ClearAllDestroysCoinsAndDropsAndIsHarmlessWhenEmpty)
{
    manager->ClearAll(); // empty containers
    RunScriptTestFrame();
    manager->SpawnCoins(V(0, 0, 0), V(1, 0, 0), 30.0f);
    GameObject* drop = NewScriptTestObject("Drop");
    manager->ParentDrop(ScriptObject(drop));
    // 30 is below two 100s, so it is paid as three small coins. The drop hangs under its own root
    // and does not add to the coin count.
    ASSERT_EQ(Coins()->Count(), 3);
    ASSERT_EQ(m_DropRoot->GetTransform()->GetChildrenCount(), 1u);
    manager->ClearAll();
    RunScriptTestFrame();
    EXPECT_EQ(Coins()->Count(), 0);
    EXPECT_EQ(m_DropRoot->GetTransform()->GetChildrenCount(), 0u);
}

TEST_F(CoinManagerTest, LevelEndExpiresEachCoinOnceAndDisabledCoinsCannotBeCollected)
{
    RecordCoinEvents();
    manager->SpawnCoins(V(0, 0, 0), V(1, 0, 0), 30.0f);
    Ref<tovanix::Coin> first = (*Coins())[0];
    manager->ExpireAll();
    manager->ExpireAll(); // a vanishing coin is not lost again
    // Three coins of 10 give three losses; a second ExpireAll that counted them again would make
    // it six.
    EXPECT_EQ(CountOf("Lost 10"), 3);
    for (const Ref<tovanix::Coin>& coin : *Coins())
        EXPECT_EQ(coin->GetPhase(), tovanix::kCoinVanishing);
    first->Collect(); // its value is gone with it
    EXPECT_EQ(CountOf("Collected 10"), 0);

    manager->ClearAll();
    RunScriptTestFrame();
    // The three losses recorded above would otherwise fail the check for none at the end.
    Calls().clear();
    manager->SpawnCoins(V(0, 0, 0), V(1, 0, 0), 20.0f);
    manager->DisableAll();
    for (const Ref<tovanix::Coin>& coin : *Coins())
    {
        // Both ways a coin can end are tried on each disabled coin, and neither may report
        // anything.
        coin->Collect();
        coin->Expire();
    }
    EXPECT_EQ(CountOf("Collected 10"), 0);
    EXPECT_EQ(CountOf("Lost 10"), 0);
}

TEST_F(CoinManagerTest, SavedCoinsComeBackOnceWithTheirValuesAndPlaces)
{
    // These are cleared before the save, so none of the twelve may turn up among the restored
    // coins.
    manager->SpawnCoins(V(2, 0, 3), V(1, 0, 0), 120.0f); // 12 small coins
    manager->ClearAll();
    RunScriptTestFrame();
    manager->SpawnCoins(V(2, 0, 3), V(1, 0, 0), 1000.0f); // 1 large, 4 medium, 10 small
    Steps(90);                                            // every coin at rest
    std::vector<std::pair<float, Vector3>> saved;
    // The order is kept as well, because the restored coins are compared with this list index by
    // index.
    for (const Ref<tovanix::Coin>& coin : *Coins())
        saved.emplace_back(coin->GetValue(), coin->State()->position);
    manager->SaveCoins();
    manager->ClearAll();
    RunScriptTestFrame();

    manager->RestoreCoins();
    Ref<Array<tovanix::Coin>> restored = Coins();
    ASSERT_EQ(static_cast<size_t>(restored->Count()), saved.size());
    for (int32_t i = 0; i < restored->Count(); ++i)
    {
        Ref<tovanix::Coin> coin = (*restored)[i];
        EXPECT_FLOAT_EQ(coin->GetValue(), saved[i].first);
        EXPECT_FLOAT_EQ(coin->State()->position.x, saved[i].second.x);
        EXPECT_FLOAT_EQ(coin->State()->position.z, saved[i].second.z);
        EXPECT_FLOAT_EQ(coin->get_transform()->get_position().x, saved[i].second.x);
    }
    // Restoring uses up the stored count. That is why the second call below adds nothing and the
    // total stays at 15 instead of 30.
    EXPECT_FALSE(tovanix::SaveManager::HasKey(tovanix::Text(tovanix::keys::kCoinCount)));
    manager->RestoreCoins();
    EXPECT_EQ(static_cast<size_t>(Coins()->Count()), saved.size());
}

TEST_F(CoinManagerTest, ADamagedCountMakesOnlyTheCoinsThatWereSaved)
{
    // A larger save first leaves records 2 to 4 behind the later one.
    manager->SpawnCoins(V(0, 0, 0), V(1, 0, 0), 50.0f);
    manager->SaveCoins();
    manager->ClearAll();
    RunScriptTestFrame();
    manager->SpawnCoins(V(0, 0, 0), V(1, 0, 0), 20.0f);
    manager->SaveCoins();
    manager->ClearAll();
    RunScriptTestFrame();
    // The count now claims far more coins than there are records. The restore has to stop after
    // the two coins of the last save and must not bring back the older records.
    tovanix::SaveManager::SetInt(tovanix::keys::kCoinCount, INT_MAX);
    manager->RestoreCoins();
    EXPECT_EQ(Coins()->Count(), 2);
    EXPECT_FALSE(tovanix::SaveManager::HasKey(tovanix::Text(tovanix::keys::kCoinCount)));
}

// A saved coin worth far more than the largest coin (collected, it would pay
// the damaged amount) comes back worth at most that coin, with one error
// naming its record; the other coin comes back as saved.
TEST_F(CoinManagerTest, ASavedCoinIsWorthAtMostTheLargestCoin)
{
    manager->SpawnCoins(V(0, 0, 0), V(1, 0, 0), 20.0f);
    manager->SaveCoins();
    manager->ClearAll();
    RunScriptTestFrame();
    Ref<System::String> key = tovanix::Text("Coin_0");
    std::string record = tovanix::Utf8(tovanix::SaveManager::GetString(key, tovanix::Text("")));
    const size_t from = record.find("<value>");
    const size_t to = record.find("</value>");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << record;
    // The 7 is the length of the opening tag. In "<value>10</value>" the tags are found at 0 and
    // 9, so the two characters from 7 on are replaced. 3E+38 still fits a float, so the value is
    // finite and only its size is wrong.
    record.replace(from + 7, to - from - 7, "3E+38");
    tovanix::SaveManager::SetString(key, tovanix::Text(record));
    // Capturing starts after the record was edited, so the single error expected below comes from
    // the restore.
    ScopedLogCapture logs;
    manager->RestoreCoins();
    ASSERT_EQ(Coins()->Count(), 2);
    float total = 0.0f;
    for (const Ref<tovanix::Coin>& coin : *Coins())
    {
        EXPECT_LE(coin->GetValue(), manager->largeCoinValue);
        total += coin->GetValue();
    }
    // The damaged coin may count for at most the largest coin, and the untouched one adds its 10.
    EXPECT_LE(total, manager->largeCoinValue + 10.0f);
    ASSERT_EQ(logs.Errors().size(), 1u);
    EXPECT_NE(logs.Errors()[0].find("saved value of Coin_0 is damaged"), std::string::npos) << logs.Errors()[0];
}
} // namespace
} // namespace GameTests
