// The automatic player on the tower fixture's battle: real towers built from
// three prefabs the GUI double names, the backbone's three waves, a seeded
// engine random generator.
#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/math/Random.h"
#include "Scripts/Game/Combat/Coin.h"
#include "Scripts/Game/Combat/TowerLinkBeam.h"
#include "Scripts/Game/Combat/TowerManager.h"
#include "Scripts/Game/Flow/AutoPlayer.h"
#include "Scripts/Game/Flow/DebugWindow.h"
#include "Scripts/Game/Flow/GUITowerButton.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Menus/GameButton.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Combat/TowerFixture.h"
#include "Scripts/VeltoEngine/Random.h"

namespace GameTests
{
namespace
{
using tovanix::AutoPlayer;
using tovanix::Text;
using tovanix::Utf8;
namespace texts = tovanix::texts;

// Gives each test a player created through the game status, three tower prefabs and no money.
// Tests call the player's moves directly or raise the static game events it listens to, then read
// its recorded line (recordedActions), the moves still to replay (pendingActions) and its
// counters.
class AutoPlayerTest : public TowerFixture
{
protected:
    void SetUp() override
    {
        TowerFixture::SetUp();
        const char* names[] = {texts::kAutoTower1, texts::kAutoTower2, texts::kAutoTower3};
        // Slot and tower type differ on purpose of the check: slot 0 has type 2, slot 1 type 0 and
        // slot 2 type 1. Code that took one for the other would pick the wrong prefab.
        const int32_t types[] = {2, 0, 1};
        Ref<Array<VeltoEngine::GameObject>> prefabs = Array<VeltoEngine::GameObject>::New(3);
        for (int32_t i = 0; i < 3; ++i)
        {
            TowerSpec spec;
            spec.type = types[i];
            // Prefabs are built under their own root and do not count as standing towers: after
            // one build the tower count is 1, not 4.
            m_Prefabs[i] = MakeTowerObject(names[i], spec, m_PrefabRoot);
            (*prefabs)[i] = m_Prefabs[i]->get_gameObject();
        }
        // The GUI double gets its prefabs before the player is switched on, so the player never
        // runs without them.
        Cast<GUICameraDouble>(gui)->m_TowerPrefabs = prefabs;
        status->SetAutoPlayer(true, true, false);
        player = status->GetAutoPlayerComponent();
        // With no money, a test cannot build anything until it sets the sum it wants to try.
        status->SetMoney(0.0f);
        Calls().clear();
    }
    void TearDown() override
    {
        // These switches are static and would carry over into the next test.
        tovanix::DebugWindow::coinMoves = false;
        tovanix::DebugWindow::sellWeakestTower = false;
        player = nullptr;
        // The array is static too. Its references are let go before the base teardown takes the
        // objects apart.
        for (Ref<tovanix::Tower>& prefab : m_Prefabs)
            prefab = nullptr;
        TowerFixture::TearDown();
    }

    // A monster prefab of the type, named for the player's fragments.
    Ref<VeltoEngine::GameObject> MonsterPrefab(const std::string& name, int32_t type = 0)
    {
        Ref<tovanix::Monster> prefab = MakePrefab(name);
        prefab->monsterType = type;
        return prefab->get_gameObject();
    }
    // The first wave answers monsters of that name.
    void FaceMonster(const std::string& name, int32_t type = 0)
    {
        // Both steps are needed: the player answers the monster of its current wave, and without a
        // current wave TryBuild makes no move.
        waveAt(0)->monsterPrefab = MonsterPrefab(name, type);
        player->currentWave = waveAt(0);
    }
    // Raises the event alone, as though a restart had just happened. At least one handler must be
    // subscribed, because the event reference is null otherwise.
    static void RaiseRestarted() { Statics<tovanix::Level>().Restarted->Invoke(); }
    // A seed whose first draw is above the value.
    static uint32_t SeedDrawingAbove(float value)
    {
        for (uint32_t seed = 1;; ++seed)
        {
            GetGlobalRandomState().Seed(seed);
            if (VeltoEngine::Random::get_value() > value)
                return seed;
        }
    }
    // Lines of markers, one per wave index listed.
    void RecordLine(const std::vector<int32_t>& waveIndexes)
    {
        player->recordedActions->Clear();
        for (int32_t index : waveIndexes)
            player->recordedActions->Add(tovanix::MarkerAction::Make(index));
        // A restart cuts the line back to this size. Setting it to the full count makes the whole
        // line survive: {0, 0, 1} gives three markers and a size of 3.
        player->checkpointSize = player->recordedActions->Count();
    }
    // Reduces the line to its wave numbers, so that a test can compare what a backtrack left with
    // a plain list.
    std::vector<int32_t> RecordedWaves()
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < player->recordedActions->Count(); ++i)
            out.push_back((*player->recordedActions)[i]->waveIndex);
        return out;
    }

    // Slot 0 holds kAutoTower1, slot 1 kAutoTower2 and slot 2 kAutoTower3. They are templates to
    // build from, not towers on the field.
    static inline Ref<tovanix::Tower> m_Prefabs[3];
    static inline Ref<AutoPlayer> player;
};

// ---- choosing towers ----

struct ChoiceCase
{
    const char* name;
    const char* monster;
    // One entry for each call in a row on the same player, so the length of the list is also the
    // number of calls.
    std::vector<const char*> answers; // nullptr: none
};
// The name needs two known parts, a family and a kind. "WalkerPlain" has only the family and
// "Slime" neither, so both get no tower. Where a row alternates, the third answer equals the
// first.
const ChoiceCase kChoiceCases[] = {
    {"FamilyAKind1", "WalkerSmall", {texts::kAutoTower1, texts::kAutoTower1}},
    {"FamilyAKind2Alternates", "WalkerMedium", {texts::kAutoTower2, texts::kAutoTower1, texts::kAutoTower2}},
    {"FamilyAKind4", "WalkerGiant", {texts::kAutoTower2}},
    {"FamilyBKind1Alternates", "FlyerSmall", {texts::kAutoTower3, texts::kAutoTower1, texts::kAutoTower3}},
    {"FamilyBKind3", "FlyerLarge", {texts::kAutoTower3}},
    {"FamilyWithoutKind", "WalkerPlain", {nullptr}},
    {"NoFamily", "Slime", {nullptr}},
};

class AutoPlayerChoiceTest : public AutoPlayerTest, public testing::WithParamInterface<ChoiceCase>
{
};

TEST_P(AutoPlayerChoiceTest, AnswersTheMonsterName)
{
    Ref<VeltoEngine::GameObject> monster = MonsterPrefab(GetParam().monster);
    for (const char* expected : GetParam().answers)
    {
        // Each call moves the alternation on, so it is made exactly once per expected answer and
        // its result is kept.
        Ref<VeltoEngine::GameObject> chosen = player->ChooseTowerPrefab(monster);
        // The null case is compared by object, the others by name. The "none" text turns a missing
        // prefab into a readable failure instead of a call on a null reference.
        if (expected == nullptr)
            EXPECT_EQ(chosen.GetObject(), nullptr);
        else
            EXPECT_EQ(chosen.GetObject() != nullptr ? Utf8(chosen->get_name()) : "none", expected);
    }
}

// The case name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Game, AutoPlayerChoiceTest, testing::ValuesIn(kChoiceCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(AutoPlayerTest, TheAlternationsRestartAfterAReset)
{
    Ref<VeltoEngine::GameObject> monster = MonsterPrefab("FlyerMedium");
    EXPECT_EQ(Utf8(player->ChooseTowerPrefab(monster)->get_name()), texts::kAutoTower3);
    // Without the reset the second call would give the other tower, kAutoTower1. The last call
    // shows that the alternation still works afterwards.
    player->ResetAlternation();
    EXPECT_EQ(Utf8(player->ChooseTowerPrefab(monster)->get_name()), texts::kAutoTower3);
    EXPECT_EQ(Utf8(player->ChooseTowerPrefab(monster)->get_name()), texts::kAutoTower1);
}

// ---- building, upgrading, replaying ----

TEST_F(AutoPlayerTest, BuildRecordsAMarkerThenTheMoveAndStopsWhenMoneyIsShort)
{
    MakePlace("Place A", V(0, 0, 0));
    FaceMonster("WalkerSmall");
    // A tower of this kind costs 100, so 150 pays for one and leaves 50.
    status->SetMoney(150.0f);
    // Wave 1 instead of the starting 0, so that the recorded index cannot match merely by default.
    player->waveIndex = 1;
    ASSERT_TRUE(player->TryBuild());
    EXPECT_EQ(towers->GetTowerCount(), 1);
    EXPECT_FLOAT_EQ(status->GetMoney(), 50.0f); // the placement charged it
    // The placement event records a marker first, then the build itself is recorded, which makes
    // two entries for one tower.
    ASSERT_EQ(player->recordedActions->Count(), 2);
    // Both carry the wave they were made in, so a backtrack drops them together.
    EXPECT_NE(As<tovanix::MarkerAction>((*player->recordedActions)[0]).GetObject(), nullptr);
    EXPECT_EQ((*player->recordedActions)[0]->waveIndex, 1);
    Ref<tovanix::BuildAction> build = As<tovanix::BuildAction>((*player->recordedActions)[1]);
    ASSERT_NE(build.GetObject(), nullptr);
    EXPECT_EQ(build->waveIndex, 1);
    EXPECT_EQ(Utf8(build->placeName), "Place A");

    // A free place is added, so that lack of money is the only thing that can stop the next build.
    MakePlace("Place B", V(5, 0, 0));
    EXPECT_FALSE(player->TryBuild()); // 50 left, 100 needed
    // The reverse case: there is money and a free place, but no wave and so no monster to answer.
    player->currentWave = nullptr;
    status->SetMoney(500.0f);
    EXPECT_FALSE(player->TryBuild());
    EXPECT_EQ(towers->GetTowerCount(), 1);
}

TEST_F(AutoPlayerTest, EachOfferedKindIsBuiltBeforeTheAnswerAndALinkTowerTwice)
{
    TowerSpec linkSpec;
    // Replaces the script that the spec would put on the object, so this prefab carries a
    // TowerLinkBeam, the kind the player builds twice.
    linkSpec.addKind = [](GameObject& object) -> Ref<tovanix::Tower>
    { return ScriptOf<tovanix::TowerLinkBeam>(AddScript<tovanix::TowerLinkBeam>(object)); };
    Ref<tovanix::Tower> link = MakeTowerObject("LinkTower", linkSpec, m_PrefabRoot);
    // The answer to the monster is the first kind; the level also offers the
    // second, a gap and the link tower, none of them standing yet.
    level->towerPrefabs = Array<VeltoEngine::GameObject>::New(4);
    (*level->towerPrefabs)[0] = m_Prefabs[1]->get_gameObject();
    (*level->towerPrefabs)[2] = link->get_gameObject();
    (*level->towerPrefabs)[3] = m_Prefabs[0]->get_gameObject();
    // Six places for five builds, so a lack of room never decides the outcome.
    for (int32_t i = 0; i < 6; ++i)
        MakePlace("Place " + std::to_string(i), V(5.0f * static_cast<float>(i), 0, 0));
    FaceMonster("WalkerSmall");
    Ref<tovanix::TowerManager> manager = tovanix::TowerManager::get_Instance();
    // Lists the standing towers in the order they were built, under the names of their prefabs.
    auto builtNames = [&]
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < manager->towers->Count(); ++i)
            names.push_back(Utf8((*manager->towers)[i]->GetPrefabName()));
        return names;
    };

    // Money for one tower: the first untried kind, not the answer.
    status->SetMoney(100.0f);
    // The answer to "WalkerSmall" is kAutoTower1, but kAutoTower2 comes first in the level's list
    // and is not standing yet, so it goes first.
    ASSERT_TRUE(player->TryBuild());
    EXPECT_EQ(builtNames(), (std::vector<std::string>{texts::kAutoTower2}));
    EXPECT_FALSE(player->TryBuild()) << "nothing left to pay with";

    status->SetMoney(1000.0f);
    // Moves 0 and 1 take the link tower and move 2 the last offered kind, which is also the
    // answer. On move 3 no kind is left untried, so the answer is built again.
    for (int32_t i = 0; i < 4; ++i)
        ASSERT_TRUE(player->TryBuild()) << "move " << i;
    EXPECT_EQ(builtNames(), (std::vector<std::string>{texts::kAutoTower2, "LinkTower", "LinkTower", texts::kAutoTower1,
                                                      texts::kAutoTower1}))
        << "a link tower twice, then the usual answer";
    std::vector<std::string> recorded;
    for (int32_t i = 0; i < player->recordedActions->Count(); ++i)
    {
        Ref<tovanix::BuildAction> build = As<tovanix::BuildAction>((*player->recordedActions)[i]);
        // The line also holds the placement markers. The cast gives null for those, which leaves
        // the builds alone.
        if (build.GetObject() != nullptr)
            recorded.push_back(Utf8(build->towerPrefab->get_name()));
    }
    EXPECT_EQ(recorded, builtNames()) << "every build is on the line to replay";
}

TEST_F(AutoPlayerTest, AReplayWaitsAtAnUnaffordableMoveAndAddsNothingToTheLine)
{
    MakePlace("Place A", V(0, 0, 0));
    MakePlace("Place B", V(5, 0, 0));
    Ref<VeltoEngine::GameObject> basic = m_Prefabs[0]->get_gameObject();
    Ref<VeltoEngine::GameObject> heavy = m_Prefabs[1]->get_gameObject();
    player->recordedActions->Add(tovanix::BuildAction::Make(0, basic, Text("Place A"), player));
    player->recordedActions->Add(tovanix::BuildAction::Make(0, heavy, Text("Place B"), player));
    // Marks both moves as part of the line to keep. With a size of 0 the restart would cut them
    // away and leave nothing to replay.
    player->checkpointSize = 2;
    RaiseRestarted();
    ASSERT_EQ(player->pendingActions->Count(), 2);

    // The first move costs 100 and leaves 50, which does not cover the second. That one must stay
    // in the queue and not be dropped.
    status->SetMoney(150.0f);
    player->ReplayPending();
    EXPECT_EQ(towers->GetTowerCount(), 1);
    EXPECT_EQ(player->pendingActions->Count(), 1); // 50 left: the second waits
    status->SetMoney(status->GetMoney() + 100.0f);
    player->ReplayPending();
    EXPECT_EQ(towers->GetTowerCount(), 2);
    EXPECT_EQ(player->pendingActions->Count(), 0);

    // The replayed towers are the line's own moves, not progress: the
    // checkpoint leaves the count of attempts without progress alone.
    EXPECT_EQ(player->recordedActions->Count(), 2);
    player->currentWave = waveAt(0);
    player->Checkpoint();
    // The 1 comes from the single restart above. Had the replayed towers counted as progress, the
    // checkpoint would have set it back.
    EXPECT_EQ(player->attemptsSinceProgress, 1);
}

TEST_F(AutoPlayerTest, AReplayedUpgradeOfAGoneTowerIsDroppedAndABuildNeverTakesAPlaceTwice)
{
    MakePlace("Place A", V(0, 0, 0));
    // The move that cannot be done is put first, to show that it is dropped and does not hold up
    // the build behind it. An unaffordable move, in contrast, waits.
    player->pendingActions->Add(tovanix::UpgradeAction::Make(0, Text("Nowhere"), player));
    player->pendingActions->Add(tovanix::BuildAction::Make(0, m_Prefabs[0]->get_gameObject(), Text("Place A"), player));
    status->SetMoney(100.0f);
    player->ReplayPending();
    EXPECT_EQ(player->pendingActions->Count(), 0);
    EXPECT_EQ(towers->GetTowerCount(), 1);

    // A build replayed onto a taken place reports that it built nothing.
    status->SetMoney(100.0f);
    // The money is there again, so the taken place is the only obstacle. Nothing is charged: the
    // 100 remains.
    EXPECT_FALSE(tovanix::BuildAction::Make(0, m_Prefabs[0]->get_gameObject(), Text("Place A"), player)->Execute());
    EXPECT_EQ(towers->GetTowerCount(), 1);
    EXPECT_FLOAT_EQ(status->GetMoney(), 100.0f);
}

TEST_F(AutoPlayerTest, UpgradesPayTheNextLevelAndReplayOnTheSamePlace)
{
    Ref<tovanix::Tower> tower = BuildTower("Cannon", V(0, 0, 0));
    // TryUpgrade takes a tower in the active state only, so the state is set by hand here and
    // again after each upgrade.
    tower->SetState(tovanix::TowerActive);
    status->SetMoney(200.0f);
    ASSERT_TRUE(player->TryUpgrade(tower));
    EXPECT_EQ(tower->GetLevelIndex(), 1);
    // The first upgrade costs 200 - 50 = 150.
    EXPECT_FLOAT_EQ(status->GetMoney(), 50.0f);
    ASSERT_EQ(player->recordedActions->Count(), 2); // the placement's marker, then the upgrade
    Ref<tovanix::UpgradeAction> upgrade = As<tovanix::UpgradeAction>((*player->recordedActions)[1]);
    ASSERT_NE(upgrade.GetObject(), nullptr);
    EXPECT_EQ(Utf8(upgrade->towerKey), Utf8(tower->GetPlaceName()));
    // Asked after the upgrade, the action names 200 and not the 150 just paid.
    EXPECT_FLOAT_EQ(upgrade->Cost(), 200.0f);

    // Not ready, short of money, or at the top level: no move.
    tower->SetState(tovanix::TowerActive);
    // The tower is ready, and only the 50 left is too little. From here on, each check leaves one
    // obstacle in place.
    EXPECT_FALSE(player->TryUpgrade(tower));
    status->SetMoney(10000.0f);
    // Money is now plentiful, so the refusal can only come from the state.
    tower->SetState(tovanix::TowerUpgrading);
    EXPECT_FALSE(player->TryUpgrade(tower));
    tower->SetState(tovanix::TowerActive);
    // Level 3 is the top level. It is written into the record directly, which saves running the
    // upgrades in between.
    tower->Record()->level = 3;
    EXPECT_FALSE(player->TryUpgrade(tower));
    // Refused upgrades charge nothing, and as the next check shows, they leave no entry on the
    // line.
    EXPECT_FLOAT_EQ(status->GetMoney(), 10000.0f);
    EXPECT_EQ(player->recordedActions->Count(), 2);
}

// ---- random and coin moves ----

TEST_F(AutoPlayerTest, TheFirstRandomMoveIsScaledSoItNeverIdles)
{
    Ref<tovanix::Tower> tower = BuildTower("Cannon", V(0, 0, 0));
    tower->SetState(tovanix::TowerActive);
    FaceMonster("WalkerSmall", 0);
    status->SetMoney(1000.0f);
    const uint32_t seed = SeedDrawingAbove(0.9f);

    // Above 0.9 times 0.66 lies in the upgrade band.
    GetGlobalRandomState().Seed(seed);
    // The first decision multiplies its draw by 0.66. A draw of 0.95 becomes 0.627, which upgrades
    // the tower, where the bare 0.95 would do nothing.
    player->RandomDecision();
    EXPECT_EQ(tower->GetLevelIndex(), 1);
    // The count starts at 1, so it reads 2 after the first decision.
    EXPECT_EQ(player->decisionCount, 2);
    EXPECT_FALSE(player->firstDecision);

    // The same draw later does nothing.
    tower->SetState(tovanix::TowerActive);
    // Seeded again to repeat the same draw. The tower was made active before and there is money
    // left, so the missing upgrade is due to the unscaled draw alone.
    GetGlobalRandomState().Seed(seed);
    player->RandomDecision();
    EXPECT_EQ(tower->GetLevelIndex(), 1);
    // A decision that does nothing is counted as well.
    EXPECT_EQ(player->decisionCount, 3);
}

TEST_F(AutoPlayerTest, CoinsMakeAMoveAtFiftyAndTheTotalStartsAgainAtZero)
{
    tovanix::DebugWindow::coinMoves = true;
    GameObject* object = MakeObject("Coin", m_PrefabRoot);
    Ref<tovanix::Coin> coin = ScriptOf<tovanix::Coin>(AddScript<tovanix::Coin>(*object));
    // Just under the 50 that makes a move, so the total is kept and no decision falls.
    coin->SetValue(49.9f);
    tovanix::Coin::RaiseCollected(coin);
    EXPECT_EQ(player->decisionCount, 1);
    EXPECT_FLOAT_EQ(player->coinTotal, 49.9f);
    coin->SetValue(5.0f);
    tovanix::Coin::RaiseCollected(coin);
    EXPECT_EQ(player->decisionCount, 2);
    // 49.9 + 5 = 54.9 passes 50. The 4.9 above it is not carried over, since the total starts
    // again at zero.
    EXPECT_EQ(player->coinTotal, 0.0f);

    tovanix::DebugWindow::coinMoves = false;
    // Worth a move on its own, so the unchanged count shows that the switch was off.
    coin->SetValue(60.0f);
    tovanix::Coin::RaiseCollected(coin);
    EXPECT_EQ(player->decisionCount, 2);
}

TEST_F(AutoPlayerTest, PausesKeepTheSpeedAndEscapesRestartUntilTheLimit)
{
    auto& clockState = Statics<tovanix::GameClock>();
    clockState.speed = 3;
    tovanix::GameStatus::RaisePauseChanged(true);
    EXPECT_EQ(player->savedSpeed, 3);
    // Changes the speed during the pause, so that the 3 afterwards must come from the saved value
    // and not from the clock.
    clockState.speed = 1;
    tovanix::GameStatus::RaisePauseChanged(false);
    // The speed comes back as a request to the clock, so the test reads requestedSpeed and not
    // speed.
    EXPECT_EQ(clockState.requestedSpeed, 3);

    // Without a debug window the limit is 5000 restarts.
    Ref<tovanix::Monster> monster = MakePrefab("Escaper");
    struct EscapeCase
    {
        bool restartOnLifeLost;
        int32_t restarts;
        bool restartsLevel;
    };
    // The limit itself is already too many: with 4999 restarts behind it the player restarts once
    // more, with 5000 it does not. The last row shows that the option alone can prevent a restart.
    const EscapeCase cases[] = {{true, AutoPlayer::kDefaultMaxRestarts - 1, true},
                                {true, AutoPlayer::kDefaultMaxRestarts, false},
                                {false, 0, false}};
    for (const EscapeCase& c : cases)
    {
        // The request is static and stays pending, so it is withdrawn before each case. Otherwise
        // the first case would make the later ones look like restarts.
        tovanix::GameClock::RequestRestart(false);
        player->restartOnLifeLost = c.restartOnLifeLost;
        player->restartCount = c.restarts;
        Statics<tovanix::GameStatus>().MonsterEscaped->Invoke(monster);
        EXPECT_EQ(tovanix::GameClock::IsRestartPending(), c.restartsLevel) << c.restarts;
    }
    // Withdrawn once more, so that no request reaches the next test.
    tovanix::GameClock::RequestRestart(false);
}

TEST_F(AutoPlayerTest, ALostLevelRetriesWithoutADebugWindowUntilTheDefaultLimit)
{
    // The stage chain starts the player with no debug window in the scene:
    // the level end must still find its restart limit.
    ASSERT_FALSE(tovanix::DebugWindow::HasLiveInstance());
    const struct
    {
        int32_t restarts;
        bool retries;
    } cases[] = {{0, true}, {AutoPlayer::kDefaultMaxRestarts - 1, true}, {AutoPlayer::kDefaultMaxRestarts, false}};
    for (const auto& c : cases)
    {
        tovanix::GameClock::RequestRestart(false);
        player->restartCount = c.restarts;
        // No lives left makes the evaluation below a loss. It is set in each round, along with the
        // restart count, so no case depends on the one before.
        status->stats->lives = 0;
        status->EvaluateLevelEnd();
        EXPECT_EQ(tovanix::GameClock::IsRestartPending(), c.retries) << c.restarts;
    }
    tovanix::GameClock::RequestRestart(false);
}

// ---- the search ----

TEST_F(AutoPlayerTest, RestartsWithoutProgressBacktrackOneWaveThenTwoThenClearTheLine)
{
    // The loops below count on this limit: 20 restarts are tolerated and the 21st backtracks.
    ASSERT_EQ(player->retryLimit, 20);
    RecordLine({0, 0, 1, 1, 2, 2});
    player->lineBestWave = 3;
    for (int32_t restart = 1; restart <= 20; ++restart)
        RaiseRestarted();
    EXPECT_EQ(RecordedWaves(), (std::vector<int32_t>{0, 0, 1, 1, 2, 2}));
    // The limit is reached but not exceeded, so the line is still whole.
    EXPECT_EQ(player->attemptsSinceProgress, 20);
    RaiseRestarted(); // the 21st
    EXPECT_EQ(RecordedWaves(), (std::vector<int32_t>{0, 0, 1, 1}));
    // One wave is taken off: best wave 3 becomes 2, and the two moves made in wave 2 go. The four
    // that remain are queued for replay.
    EXPECT_EQ(player->lineBestWave, 2);
    EXPECT_EQ(player->attemptsSinceProgress, 0);
    EXPECT_EQ(player->pendingActions->Count(), 4);

    // The line reaches wave 3 again and stalls there again.
    RecordLine({0, 0, 1, 1, 2, 2});
    player->lineBestWave = 3;
    // Attempts began again at 0, so 21 restarts are needed once more. This second stall at wave 3
    // takes off two waves, which leaves only the moves of wave 0.
    for (int32_t restart = 1; restart <= 21; ++restart)
        RaiseRestarted();
    EXPECT_EQ(RecordedWaves(), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(player->lineBestWave, 1);

    RecordLine({0, 0, 1, 1, 2, 2});
    player->lineBestWave = 3;
    // At the third stall the step covers all three waves. The line is emptied and the backtrack
    // counts are forgotten, so the search starts afresh.
    for (int32_t restart = 1; restart <= 21; ++restart)
        RaiseRestarted();
    EXPECT_TRUE(RecordedWaves().empty());
    EXPECT_EQ(player->lineBestWave, 0);
    EXPECT_EQ(player->backtrackCounts->Count(), 0);
    EXPECT_EQ(player->pendingActions->Count(), 0);
    // Three rounds of 21 restarts. Backtracking does not reset this total, which is the one held
    // against the restart limit.
    EXPECT_EQ(player->restartCount, 63);
}

struct RetryLimitCase
{
    const char* name;
    int32_t value;
    int32_t stored;
};
// Zero and negative values are raised to 1. The row with 1 shows the lowest value that passes
// unchanged.
const RetryLimitCase kRetryLimitCases[] = {{"Zero", 0, 1}, {"Negative", -4, 1}, {"One", 1, 1}, {"Seven", 7, 7}};
class AutoPlayerRetryLimitTest : public AutoPlayerTest, public testing::WithParamInterface<RetryLimitCase>
{
};
TEST_P(AutoPlayerRetryLimitTest, IsNeverBelowOne)
{
    // Goes through the setter because that is where the value is raised; the getter only shows
    // what was kept.
    player->SetRetryLimit(GetParam().value);
    EXPECT_EQ(player->GetRetryLimit(), GetParam().stored);
}
INSTANTIATE_TEST_SUITE_P(Game, AutoPlayerRetryLimitTest, testing::ValuesIn(kRetryLimitCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(AutoPlayerTest, TwoWavesClearedOutOfOrderAreCheckpointedInOneCall)
{
    player->sellIdleTowerTypes = false;
    player->currentWave = waveAt(0);
    for (int32_t i = 0; i < 2; ++i)
        waveAt(i)->Run()->remaining = 0; // every monster gone
    // Wave 1 is reported before wave 0. It is held in wavesClearedAhead, and the best wave stays 0
    // until the gap before it closes.
    status->OnWaveCleared(waveAt(1));
    EXPECT_EQ(player->bestWave, 0);
    EXPECT_EQ(player->wavesClearedAhead->Count(), 1);

    // Wave 0 closes the gap, and the held wave 1 is taken in the same call. So the best wave jumps
    // from 0 to 2 and wave 2 becomes the current one.
    status->OnWaveCleared(waveAt(0));
    EXPECT_EQ(player->bestWave, 2);
    EXPECT_EQ(player->waveIndex, 2);
    EXPECT_EQ(player->wavesClearedAhead->Count(), 0);
    EXPECT_EQ(player->currentWave.GetObject(), waveAt(2).GetObject());
    // The waves keep their numbers: the next attempt's first clear counts.
    EXPECT_EQ(waveAt(0)->GetWaveNumber(), 0);
    RaiseRestarted();
    player->currentWave = waveAt(0);
    status->OnWaveCleared(waveAt(0));
    // The index stood at 2 before the restart. In the new attempt, clearing wave 0 gives 1, and
    // nothing is left over from the waves held earlier.
    EXPECT_EQ(player->waveIndex, 1);
    EXPECT_EQ(player->wavesClearedAhead->Count(), 0);
}

// ---- selling, stages, subscriptions ----

TEST_F(AutoPlayerTest, SellWeakestSellsNothingBelowFourTowersThenTheFirstLeastKiller)
{
    Ref<tovanix::Tower> built[4];
    for (int32_t i = 0; i < 3; ++i)
        built[i] = BuildTower("Cannon " + std::to_string(i), V(static_cast<float>(3 * i), 0, 0));
    built[0]->Record()->totalKills = 5;
    built[1]->Record()->totalKills = 2;
    built[2]->Record()->totalKills = 2;
    // With three towers nothing may be sold, whatever their kills.
    player->SellWeakestTower();
    EXPECT_EQ(towers->GetTowerCount(), 3);

    built[3] = BuildTower("Cannon 3", V(9, 0, 0));
    built[3]->Record()->totalKills = 4;
    // The kills are now 5, 2, 2 and 4. Two towers share the lowest value, and the one built first
    // goes.
    player->SellWeakestTower();
    EXPECT_EQ(towers->GetTowerCount(), 3);
    EXPECT_FALSE(towers->Towers()->Contains(built[1]));
    EXPECT_TRUE(towers->Towers()->Contains(built[2]));
}

struct StageCase
{
    const char* name;
    const char* stage;
    const char* next; // nullptr: nothing stored
};
// Each world has three stages, so 13 is followed by 21, and after 63 the ring begins again at 11.
// A stage that is not in the ring stores nothing.
const StageCase kStageCases[] = {
    {"FirstToSecond", "Stage_11", "Stage_12"},
    {"AcrossWorlds", "Stage_13", "Stage_21"},
    {"LastWrapsToFirst", "Stage_63", "Stage_11"},
    {"OutsideTheRing", "Stage_10", nullptr},
};
class AutoPlayerStageTest : public AutoPlayerTest, public testing::WithParamInterface<StageCase>
{
};
TEST_P(AutoPlayerStageTest, StoresTheNextStageOfTheRing)
{
    Ref<System::String> key = Text(tovanix::keys::kAutoNextStage);
    // StoreNextStage is static and takes no stage, so the starting point is set through the level.
    level->SetStageKey(Text(GetParam().stage));
    AutoPlayer::StoreNextStage();
    // The test asks whether the key exists, as reading a default could not tell a missing entry
    // from an empty one.
    if (GetParam().next == nullptr)
        EXPECT_FALSE(tovanix::SaveManager::HasKey(key));
    else
        EXPECT_EQ(Utf8(tovanix::SaveManager::GetString(key, Text(""))), GetParam().next);
}
INSTANTIATE_TEST_SUITE_P(Game, AutoPlayerStageTest, testing::ValuesIn(kStageCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(AutoPlayerTest, DestroyingThePlayerRemovesItsHandlers)
{
    Ref<tovanix::Tower> tower = BuildTower("Cannon", V(0, 0, 0));
    EXPECT_EQ(AutoPlayer::get_Instance().GetObject(), player.GetObject());
    EXPECT_EQ(player->recordedActions->Count(), 1); // the placement's marker
    // The checkpoint size is still 0, so this restart cuts the marker from the line. The list is
    // empty before the player goes.
    RaiseRestarted();
    EXPECT_EQ(player->restartCount, 1);

    status->SetAutoPlayer(false, false, false);
    // Switching the player off takes effect with a frame. Only after that may the events be raised
    // to look for handlers left behind.
    RunScriptTestFrame();
    tovanix::GameStatus::RaiseTowerPlaced(tower);
    // The player may have been the last listener. The event reference is null then and must not be
    // invoked.
    if (Statics<tovanix::Level>().Restarted.GetObject() != nullptr)
        RaiseRestarted();
    EXPECT_EQ(player->recordedActions->Count(), 0); // cut back by the restart, nothing since
    // The reference in the fixture keeps the script object readable after its component is gone,
    // so its counters can still be checked.
    EXPECT_EQ(player->restartCount, 1);
    EXPECT_EQ(AutoPlayer::get_Instance().GetObject(), player.GetObject()); // kept
}

TEST_F(AutoPlayerTest, KillsAreTalliedPerPlaceAndTowerName)
{
    Ref<tovanix::Tower> tower = BuildTower("Cannon", V(0, 0, 0));
    // The event is raised directly for one tower, so no monster has to die.
    for (int32_t i = 0; i < 3; ++i)
        Statics<tovanix::Tower>().KillScored->Invoke(tower);
    Ref<AutoPlayer::TallyList> list = player->towerTallies->get_Item(tower->GetPlaceName());
    // Tallies are grouped by place, then by tower name. Three kills of one tower on one place make
    // a single entry with a count of 3, not three entries.
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(Utf8((*list)[0]->towerName), "Cannon");
    EXPECT_EQ((*list)[0]->count, 3);
}

// ---- a level played by the player alone ----

TEST_F(AutoPlayerTest, PlaysTheFixtureLevelThroughALostLifeToAWinAndStoresTheNextStage)
{
    // From here the player decides alone. The test provides the places, the monsters and the
    // money, then only runs frames until the end screen shows.
    for (int32_t i = 0; i < 3; ++i)
        MakePlace("Place " + std::to_string(i), V(static_cast<float>(4 * i), 0, 0));
    for (int32_t i = 0; i < 3; ++i)
        waveAt(i)->monsterPrefab = MonsterPrefab("WalkerSmall", 0);
    level->startMoney = 250;
    waveAt(1)->m_MonsterMode = 2; // the first attempt loses a life in wave 1

    // The backbone's wave doubles count their spawns across restarts.
    Ref<tovanix::LevelRestartHandler> respawn = tovanix::LevelRestartHandler::FromLambda(
        []
        {
            for (int32_t i = 0; i < 3; ++i)
                Cast<WaveDouble>(tovanix::WaveManager::get_Instance()->GetWave(i))->m_Spawned = 0;
        });
    tovanix::Level::add_Restarted(respawn);
    RunScriptTestFrame(); // the player's first frame: sounds off, a restart
    EXPECT_FALSE(tovanix::SoundPlayer::get_Instance()->soundEnabled);
    int32_t towersAtReplay = -1;
    // The limit of 4000 frames turns a level that never ends into a failed check instead of a
    // hanging run.
    for (int32_t frame = 0; frame < 4000 && !endScreen->m_Shown; ++frame)
    {
        Frame();
        // Restart 1 is the player's own at its first frame, restart 2 the one after the lost life.
        // Wave 1 is then made winnable, and since the mode changes, this block runs once. The
        // queue must hold moves at that moment.
        if (player->restartCount == 2 && waveAt(1)->m_MonsterMode == 2)
        {
            waveAt(1)->m_MonsterMode = 1;
            EXPECT_GT(player->pendingActions->Count(), 0);
        }
        // Taken once, when a wave of the second attempt has started. The -1 marks that no sample
        // exists yet, and the check below would also catch one that was never taken.
        if (towersAtReplay < 0 && player->restartCount == 2 && player->waveStartCount > 0)
            towersAtReplay = towers->GetTowerCount();
    }
    ASSERT_TRUE(endScreen->m_Shown);
    EXPECT_EQ(player->restartCount, 2);
    // All three waves of the level are cleared.
    EXPECT_EQ(player->bestWave, 3);
    EXPECT_GT(towersAtReplay, 0); // the second attempt began with the replayed line
    EXPECT_EQ(Utf8(tovanix::SaveManager::GetString(Text(tovanix::keys::kAutoNextStage), Text(""))), "Stage_22");
    // The event is static, so the test's own handler has to come off again.
    tovanix::Level::remove_Restarted(respawn);
}
// A first play's lessons wait for taps on the hint box: the player taps
// on a hint that waits for one (modes 3 and 5, bubble up) and leaves an
// instruction (mode 1), which waits for a move, alone.
TEST_F(AutoPlayerTest, TheHintsThatWaitForATapAreTappedOn)
{
    level->SetState(2);
    GameObject* boxObject = MakeObject("Hint Box", m_Root);
    GameObject* bubbleObject = MakeObject("Hint Bubble", m_Root);
    Ref<tovanix::GameButton> box = ScriptOf<tovanix::GameButton>(AddScript<tovanix::GameButton>(*boxObject));
    Ref<tovanix::ScaleTween> bubble = ScriptOf<tovanix::ScaleTween>(AddScript<tovanix::ScaleTween>(*bubbleObject));
    // The bubble is what shows that a hint is up, and the tap hides it. The box and its bubble sit
    // on separate objects.
    box->bubble = bubble;
    gui->hintBox = box;
    struct Case
    {
        int32_t mode;
        bool tapped;
    };
    for (const Case c : {Case{5, true}, Case{3, true}, Case{1, false}})
    {
        SCOPED_TRACE(c.mode);
        // Shown anew for each case, since the tap in the one before has hidden it.
        bubble->SetImmediate(true);
        box->mode = c.mode;
        player->Update();
        // A tap sets the mode to 0. An instruction keeps its mode 1 and its bubble after the same
        // update.
        EXPECT_EQ(box->mode, c.tapped ? 0 : c.mode);
        EXPECT_EQ(bubble->IsShown(), !c.tapped);
    }
    // The box belongs to this test, so the GUI must not go on holding it.
    gui->hintBox = nullptr;
}

// A lesson's instruction (mode 1, box shown) waits for a move: the player
// builds an unlocked tower of the bar on the spot the lesson opened (a
// locked or unaffordable kind is not built), and with no spot free selects
// the tower the lesson leaves selectable, then sells it while the lesson
// still waits.
TEST_F(AutoPlayerTest, AnInstructionIsFollowedByABuildOrASelectionThenASale)
{
    level->SetState(2);
    GameObject* boxObject = MakeObject("Hint Box", m_Root);
    Ref<tovanix::GameButton> box = ScriptOf<tovanix::GameButton>(AddScript<tovanix::GameButton>(*boxObject));
    Ref<tovanix::ScaleTween> frame =
        ScriptOf<tovanix::ScaleTween>(AddScript<tovanix::ScaleTween>(*MakeObject("Hint Frame", m_Root)));
    // One tween serves as both the box's transition and its bubble, so a single call shows the
    // whole hint.
    box->transition = frame;
    box->bubble = frame;
    gui->hintBox = box;
    Ref<GUICameraDouble> camera = Cast<GUICameraDouble>(gui);
    camera->m_ShownButtons = New<System::Collections::Generic::List<tovanix::GUITowerButton>>();
    for (int32_t i = 0; i < 2; ++i)
    {
        Ref<tovanix::GUITowerButton> button = ScriptOf<tovanix::GUITowerButton>(
            AddScript<tovanix::GUITowerButton>(*MakeObject("Button " + std::to_string(i), m_Root)));
        button->towerPrefab = m_Prefabs[i]->get_gameObject();
        // Button 0 offers kAutoTower1 but is locked, and button 1 offers kAutoTower2. The first
        // button in the bar is therefore the wrong choice.
        button->locked = i == 0;
        camera->m_ShownButtons->Add(button);
    }
    Ref<tovanix::TowerPlace> spot = MakePlace("Lesson Spot", V(0, 0, 0));
    frame->SetImmediate(true);
    box->mode = 1;

    // Too little for the unlocked tower, so the player must wait without building. The same update
    // succeeds once there is money.
    status->SetMoney(10.0f);
    player->Update();
    EXPECT_EQ(towers->GetTowerCount(), 0) << "too little money";
    status->SetMoney(1000.0f);
    player->Update();
    ASSERT_EQ(towers->GetTowerCount(), 1);
    Ref<tovanix::Tower> built = (*towers->towers)[0];
    // Slot 1 is the unlocked kind. Finding slot 0 here would mean that the lock was ignored.
    EXPECT_EQ(Utf8(built->GetPrefabName()), Utf8(m_Prefabs[1]->get_name()));
    EXPECT_FALSE(spot->IsFree());

    // Emptied so that the count below covers the next update alone.
    Calls().clear();
    // The only spot is taken now, so this update selects the tower, which shows its menu once, and
    // sells nothing yet.
    player->Update();
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "TowerMenu.ShowFor"), 1);
    EXPECT_EQ(towers->GetTowerCount(), 1);
    // The sale needs an update of its own after the selection, with the instruction still
    // unchanged.
    player->Update();
    EXPECT_EQ(towers->GetTowerCount(), 0) << "the lesson still waits on the selected tower";

    // A hint the player taps on is not an instruction: nothing is built.
    box->mode = 5;
    // Money is left and the tower has been sold, so it is the mode that keeps the player from
    // building again.
    player->Update();
    EXPECT_EQ(towers->GetTowerCount(), 0);
    camera->m_ShownButtons = nullptr;
    gui->hintBox = nullptr;
}
} // namespace
} // namespace GameTests
