// The achievement tracker on the fixture battle with the real tracker: the
// counters and their limits, the count checks, the level-end conditions, the
// tower bookkeeping, the pattern check that skips the notice, and the
// counters' persistence (restart, background, a second tracker).
#include <algorithm>
#include <functional>

#include "Runtime/platform/PlayerPrefs.h"
#include "Scripts/Game/Effects/PaneAndCounters.h"
#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"

namespace GameTests
{
namespace
{
using tovanix::AchievementTracker;
using Lines = std::vector<std::string>;
namespace texts = tovanix::texts;
namespace keys = tovanix::keys;

// A tower registry whose link-cluster answer the test sets.
class ClusterTowerManager : public tovanix::TowerManager
{
public:
    // Stands in for the real cluster search. It starts out false, so a check made right after the
    // script is added reports nothing until the test flips it.
    bool m_Cluster = false;
    bool HasLinkCluster() override { return m_Cluster; }
};

// The initialiser of this constant registers the class, with TowerManager as its parent, before
// any test runs. The parent link is what lets the double stand wherever the script world looks for
// a tower manager.
const bool s_AchievementTestClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<ClusterTowerManager>("GameTests", "ClusterTowerManager",
                                       [](ambrel::ClassBuilder<ClusterTowerManager>& c)
                                       { c.Parent<tovanix::TowerManager>(); });
    });

// Builds the line the service call leaves in Calls(). The tests pair it with a "Reported ..." line
// from the event handler, and the expected order is service first, event second.
std::string Unlock(const char* key)
{
    return std::string("Social.Unlock ") + key;
}

// Runs the real tracker against a built battle and judges it by the lines in Calls(). The tracker
// is looked up through get_Instance() each time, so tests may destroy and replace it midway.
class AchievementTrackerTest : public BattleFixture
{
protected:
    void SetUp() override
    {
        BattleFixture::SetUp();
        // Set after the base SetUp and before BuildBattle, so the battle is built with the flag
        // already in place.
        m_RealAchievements = true;
        BuildBattle();
        // The lambda captures nothing and writes to the global Calls(). The handler is kept in a
        // static because TearDown must hand the same object to remove_AchievementReported.
        s_Reported = AchievementTracker::ReportedHandler::FromLambda(
            [](Ref<System::String> key) { Calls().push_back("Reported " + key->ToUtf8()); });
        AchievementTracker::add_AchievementReported(s_Reported);
        GameObject* coinObject = NewScriptTestObject("Coin");
        m_Objects.push_back(coinObject);
        s_Coin = ScriptOf<tovanix::Coin>(AddScript<tovanix::Coin>(*coinObject));
        // Cleared last, so that lines written while the battle and the coin were set up do not
        // count in a test's comparison.
        Calls().clear();
    }
    void TearDown() override
    {
        // The event is static and outlives the test. A handler left on it would add a second
        // "Reported" line to each report in the next test.
        AchievementTracker::remove_AchievementReported(s_Reported);
        s_Reported = nullptr;
        s_Coin = nullptr;
        BattleFixture::TearDown();
    }
    static Ref<AchievementTracker> Tracker() { return AchievementTracker::get_Instance(); }
    // The name is what tells tower kinds apart here: two calls with "Archer" make two towers of
    // one kind. The level goes straight into the record, without an upgrade being run.
    Ref<tovanix::Tower> MakeTower(const char* name, int32_t towerLevel = 0)
    {
        GameObject* object = NewScriptTestObject(name);
        m_Objects.push_back(object);
        Ref<tovanix::Tower> tower = ScriptOf<TowerDouble>(AddScript<TowerDouble>(*object));
        tower->Record()->level = towerLevel;
        return tower;
    }
    // A new tracker on a new object.
    Ref<AchievementTracker> MakeTracker()
    {
        // Returns the registered instance, not the component just added. The two are the same only
        // if no other tracker is alive, so DestroyTracker has to come first.
        GameObject* object = NewScriptTestObject("Tracker");
        m_Objects.push_back(object);
        AddScript<AchievementTracker>(*object);
        return AchievementTracker::get_Instance();
    }
    // The tracker's scene object goes (its entry is dropped from the teardown list).
    void DestroyTracker()
    {
        // The native pointer is fetched while the tracker still exists. Its entry in the list
        // becomes null before the object is destroyed, so no stale pointer is left to be destroyed
        // a second time.
        GameObject* native = NativeOf(Tracker()->get_gameObject());
        std::replace(m_Objects.begin(), m_Objects.end(), native, static_cast<GameObject*>(nullptr));
        DestroyScriptTestObject(native);
    }

    static inline Ref<AchievementTracker::ReportedHandler> s_Reported;
    // A coin for the coin events (the hub reads its value).
    static inline Ref<tovanix::Coin> s_Coin;
};

TEST_F(AchievementTrackerTest, CountersReportAtTheirLimitOnceTheServiceHasItNothingMore)
{
    // Each row holds a pointer to the counter field and the call that raises it. The coin and kill
    // rows go through the game's events instead of a tracker method, so they also prove that the
    // tracker is subscribed.
    const struct
    {
        int32_t AchievementTracker::*counter;
        int32_t limit;
        std::function<void()> count;
        const char* key;
    } cases[] = {
        {&AchievementTracker::gemEvents, 100, [] { Tracker()->CountGemEvent(); }, texts::kAchievementGems},
        {&AchievementTracker::coinsCollected, 1000, [] { tovanix::Coin::RaiseCollected(s_Coin); },
         texts::kAchievementCoins},
        {&AchievementTracker::monsterEvents, 100, [] { Tracker()->CountMonsterEvent(); },
         texts::kAchievementMonsterEvents},
        {&AchievementTracker::tornadoHits, 300, [] { Tracker()->CountTornadoHit(); }, texts::kAchievementTornadoHits},
        {&AchievementTracker::powerUpEvents, 300, [] { Tracker()->CountPowerUpEvent(); }, texts::kAchievementPowerUps},
        {&AchievementTracker::monstersKilled, 30000,
         [] { Statics<tovanix::GameStatus>().MonsterKilled->Invoke(nullptr); }, texts::kAchievementKills},
    };
    for (const auto& c : cases)
    {
        Calls().clear();
        // Starting two short of the limit gives one silent step. For gems: 98, then 99 reports
        // nothing, 100 reports, and 101 adds no line.
        Tracker().Get()->*c.counter = c.limit - 2;
        c.count();
        EXPECT_EQ(Calls(), Lines{}) << c.key;
        c.count();
        EXPECT_EQ(Calls(), (Lines{Unlock(c.key), std::string("Reported ") + c.key}));
        c.count();
        EXPECT_EQ(Calls().size(), 2u) << c.key;
        // Reaching the limit does not stop the counting: gems end at 101.
        EXPECT_EQ(Tracker().Get()->*c.counter, c.limit + 1) << c.key;
    }
}

TEST_F(AchievementTrackerTest, CountChecksReportFromTheirThresholdOn)
{
    // The number in a row is the highest count that stays silent; one more reports.
    // CheckTowersUpgraded says nothing at 14 and reports at 15.
    const struct
    {
        void (AchievementTracker::*check)(int32_t);
        int32_t below;
        const char* key;
    } cases[] = {
        {&AchievementTracker::CheckTowersUpgraded, 14, texts::kAchievementUpgradeAll},
        {&AchievementTracker::CheckMonstersAffected, 29, texts::kAchievementMassEffect},
        {&AchievementTracker::CheckShotTargets, 19, texts::kAchievementShotTargets},
        {&AchievementTracker::CheckLaserTargets, 19, texts::kAchievementLaserTargets},
        {&AchievementTracker::CheckTowerValue, 4, texts::kAchievementTowerValue},
        {&AchievementTracker::CheckGlobeSpins, 9, texts::kAchievementGlobeSpins},
        {&AchievementTracker::UnlockAtTen, 9, texts::kAchievementSoundCount},
    };
    for (const auto& c : cases)
    {
        Calls().clear();
        (Tracker().Get()->*c.check)(c.below);
        EXPECT_EQ(Calls(), Lines{}) << c.key;
        (Tracker().Get()->*c.check)(c.below + 1);
        EXPECT_EQ(Calls(), (Lines{Unlock(c.key), std::string("Reported ") + c.key}));
    }
}

TEST_F(AchievementTrackerTest, CounterComponentUnlocksThroughTheTrackerOnItsTenthTap)
{
    GameObject* object = NewScriptTestObject("Counter");
    m_Objects.push_back(object);
    Ref<tovanix::AchievementCounter> counter =
        ScriptOf<tovanix::AchievementCounter>(AddScript<tovanix::AchievementCounter>(*object));
    // Nine taps bring the count to 9, one below the threshold, so the list must still be empty.
    for (int32_t tap = 1; tap <= 9; ++tap)
        counter->OnMouseDown();
    EXPECT_EQ(Calls(), Lines{});
    counter->OnMouseDown();
    EXPECT_EQ(counter->count, 10);
    EXPECT_EQ(Calls(),
              (Lines{Unlock(texts::kAchievementSoundCount), std::string("Reported ") + texts::kAchievementSoundCount}));
    // The eleventh tap adds nothing: the two lines are those of the tenth.
    counter->OnMouseDown();
    EXPECT_EQ(Calls().size(), 2u);
}

TEST_F(AchievementTrackerTest, ALevelWonOnTheLastLifeWithOneTowerKindReportsFiveAndNineButNotSix)
{
    Tracker()->OnTowerPlaced(MakeTower("Archer"));
    Tracker()->OnTowerPlaced(MakeTower("Archer"));
    // One life is left, which earns the last-life achievement and rules out the one that needs all
    // lives, although no tower was upgraded.
    status->stats->lives = 1;
    // Half a unit below the 3000 that earns the money achievement in the next test, so that one
    // must be missing from the list.
    status->stats->money = 2999.5f;
    Tracker()->OnLevelEnd();
    EXPECT_EQ(
        Calls(),
        (Lines{Unlock(texts::kAchievementOneTowerKind), std::string("Reported ") + texts::kAchievementOneTowerKind,
               Unlock(texts::kAchievementNoCoinMissed), std::string("Reported ") + texts::kAchievementNoCoinMissed,
               Unlock(texts::kAchievementLastLife), std::string("Reported ") + texts::kAchievementLastLife}));
}

TEST_F(AchievementTrackerTest, TheLevelFlagsBlockTheirAchievementsAndATutorialOnlyCountsMoney)
{
    Tracker()->OnTowerPlaced(MakeTower("Archer"));
    Tracker()->OnTowerPlaced(MakeTower("Cannon"));
    Tracker()->OnTowerPlaced(MakeTower("Archer")); // a mix stays a mix
    // Level 2 is not the top level, so this reports nothing by itself, but it marks the level as
    // one with an upgrade.
    Tracker()->OnTowerUpgraded(MakeTower("Archer", 2));
    tovanix::Coin::RaiseLost(s_Coin);
    // Exactly 3000 is enough. It is the only achievement left, since the tower mix, the upgrade
    // and the lost coin block the others.
    status->stats->money = 3000.0f;
    Tracker()->OnLevelEnd();
    EXPECT_EQ(Calls(), (Lines{Unlock(texts::kAchievementRich), std::string("Reported ") + texts::kAchievementRich}));

    // A restart clears the flags: with all lives the clean level reports 5 to 7.
    Calls().clear();
    // No tower is placed after the reset, yet the one-kind achievement is reported: a mix blocks
    // it, not a lack of towers. Money is still 3000 but was reported above, so it does not show up
    // again.
    Tracker()->ResetLevelFlags();
    status->stats->lives = level->startLives;
    Tracker()->OnLevelEnd();
    EXPECT_EQ(
        Calls(),
        (Lines{Unlock(texts::kAchievementOneTowerKind), std::string("Reported ") + texts::kAchievementOneTowerKind,
               Unlock(texts::kAchievementNoUpgradeAllLives),
               std::string("Reported ") + texts::kAchievementNoUpgradeAllLives, Unlock(texts::kAchievementNoCoinMissed),
               std::string("Reported ") + texts::kAchievementNoCoinMissed}));

    Calls().clear();
    Tracker()->ResetLevelFlags();
    level->SetTutorial(true);
    // The last-life achievement has not been reported in this test yet. Its absence below is
    // therefore due to the tutorial and not to an earlier report.
    status->stats->lives = 1;
    Tracker()->OnLevelEnd();
    EXPECT_EQ(Calls(), Lines{}); // money 3000 was reported already; the rest skip a tutorial
}

TEST_F(AchievementTrackerTest, OnlyATowerAtItsTopLevelReportsTheUpgradeAchievement)
{
    Tracker()->OnTowerUpgraded(MakeTower("Archer", 2));
    EXPECT_EQ(Calls(), Lines{});
    // The flag is set by any upgrade, even one that reports nothing.
    EXPECT_TRUE(Tracker()->upgraded);
    Tracker()->OnTowerUpgraded(MakeTower("Archer", 3));
    EXPECT_EQ(Calls(), (Lines{Unlock(texts::kAchievementTowerTopLevel),
                              std::string("Reported ") + texts::kAchievementTowerTopLevel}));
}

TEST_F(AchievementTrackerTest, TheTowerPatternIsReportedToTheServiceWithoutTheNotice)
{
    GameObject* object = NewScriptTestObject("Cluster");
    m_Objects.push_back(object);
    // CheckTowerPattern is static and takes no manager, so adding this script is enough for the
    // check to ask it.
    Ref<ClusterTowerManager> cluster = ScriptOf<ClusterTowerManager>(AddScript<ClusterTowerManager>(*object));
    AchievementTracker::CheckTowerPattern();
    EXPECT_EQ(Calls(), Lines{});
    cluster->m_Cluster = true;
    AchievementTracker::CheckTowerPattern();
    // The repeated call must add no second line, and no "Reported" line may appear at all.
    AchievementTracker::CheckTowerPattern();
    EXPECT_EQ(Calls(), Lines{Unlock(texts::kAchievementTowerPattern)});
}

TEST_F(AchievementTrackerTest, CountersComeBackAfterARestartAndASecondTrackerNeitherLoadsNorSaves)
{
    Tracker()->gemEvents = 7;
    Tracker()->monstersKilled = 123;
    // Destroying the tracker is what writes the counters; nothing was saved by hand before the 7
    // is read back.
    DestroyTracker();
    EXPECT_EQ(tovanix::SaveManager::GetInt(keys::kAchievementGemEvents, 0), 7);

    Ref<AchievementTracker> first = MakeTracker();
    EXPECT_EQ(first->gemEvents, 7);
    EXPECT_EQ(first->monstersKilled, 123);
    // Memory now holds 8 and the store 7. A save by either tracker would therefore show up as a
    // changed stored value: 0 from the duplicate or 8 from the first.
    first->gemEvents = 8; // not written yet

    // The duplicate wakes, destroys its own object and leaves the saved values alone.
    GameObject* second = NewScriptTestObject("Second tracker");
    // The ID is taken while the object lives, because the pointer must not be used once the
    // duplicate has destroyed its object. For the same reason the object is not put in m_Objects.
    const InstanceID secondID = second->GetInstanceID();
    Ref<AchievementTracker> duplicate = ScriptOf<AchievementTracker>(AddScript<AchievementTracker>(*second));
    EXPECT_EQ(duplicate->gemEvents, 0);
    // The object goes away during a frame, not inside AddScript, so one frame has to pass before
    // the ID resolves to null.
    RunScriptTestFrame();
    EXPECT_EQ(ResolveInstanceID(secondID), nullptr);
    EXPECT_EQ(tovanix::SaveManager::GetInt(keys::kAchievementGemEvents, 0), 7);
    EXPECT_EQ(Tracker().GetObject(), first.GetObject());

    // Only the instance still listens: one coin counts once.
    const int32_t collected = first->coinsCollected;
    tovanix::Coin::RaiseCollected(s_Coin);
    EXPECT_EQ(first->coinsCollected, collected + 1);
}

TEST_F(AchievementTrackerTest, CountersSurviveAKillAfterTheApplicationWentToTheBackground)
{
    Tracker()->tornadoHits = 42;
    // False means the application came back to the foreground. That must not save, so the read
    // gives its default of 0.
    Tracker()->OnApplicationPause(false);
    EXPECT_EQ(tovanix::SaveManager::GetInt(keys::kAchievementTornadoHits, 0), 0);
    Tracker()->OnApplicationPause(true);
    // The engine writes the preferences through on pause; then the process is
    // killed: no destroy step runs, and the next run reads the file.
    PlayerPrefs::Sync();
    // Opening the file again replaces the values held in memory, so the 42 can only come from what
    // Sync wrote.
    PlayerPrefs::Open(m_PrefsPath);
    EXPECT_EQ(tovanix::SaveManager::GetInt(keys::kAchievementTornadoHits, 0), 42);

    Tracker()->tornadoHits = 43;
    // Quitting saves by itself, without a pause before it.
    Tracker()->OnApplicationQuit();
    EXPECT_EQ(tovanix::SaveManager::GetInt(keys::kAchievementTornadoHits, 0), 43);
}
} // namespace
} // namespace GameTests
