// The game clock's steps and speeds, and the event hub's actions.
#include <algorithm>
#include <cstdio>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"

namespace GameTests
{
namespace
{
using Lines = std::vector<std::string>;

// Checks the game clock and the event hub through one shared log. Handlers and script doubles
// append lines to Calls(); a test clears it, runs Frame() or calls status directly, then compares
// the lines in order. The clock tests build on this fixture, which subscribes logging handlers to
// the clock, while the hub tests use GameStatusTest to make towers and monsters by hand.
// BuildBattle() comes first in every test, and handlers added to the clock or hub are removed
// again at the end.
class GameClockTest : public BattleFixture
{
protected:
    // Kept as members because removal needs the same handler that was added. Being static, they
    // outlive the test object, so TearDown empties them.
    static inline Ref<tovanix::GameClockHandler> s_Stepped;
    static inline Ref<tovanix::GameClockHandler> s_Late;
    static inline Ref<tovanix::GameClockHandler> s_Done;

    void Subscribe()
    {
        s_Stepped = tovanix::GameClockHandler::FromLambda(
            []
            {
                // Nine significant digits tell any two floats apart, so comparing the text
                // compares the delta exactly: 0.016666668f prints as 0.0166666675.
                char text[64];
                std::snprintf(text, sizeof(text), "Stepped %.9g", tovanix::GameClock::GetDeltaTime());
                Calls().push_back(text);
            });
        s_Late = tovanix::GameClockHandler::FromLambda([] { Calls().push_back("SteppedLate"); });
        s_Done = tovanix::GameClockHandler::FromLambda([] { Calls().push_back("FrameStepsDone"); });
        tovanix::GameClock::AddStepped(s_Stepped);
        tovanix::GameClock::AddSteppedLate(s_Late);
        tovanix::GameClock::AddFrameStepsDone(s_Done);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT, so the handlers come off the clock even when a
        // test body returns early.
        tovanix::GameClock::RemoveStepped(s_Stepped);
        tovanix::GameClock::RemoveSteppedLate(s_Late);
        tovanix::GameClock::RemoveFrameStepsDone(s_Done);
        s_Stepped = s_Late = s_Done = nullptr;
        BattleFixture::TearDown();
    }
    // In mode 3 the monster logs its Tick and LateTick, which shows where monsters run relative to
    // the clock's own events. It goes straight into monsters, without passing through the hub's
    // spawn count.
    void AddRecordingMonster()
    {
        GameObject* object = NewScriptTestObject("Recorder");
        m_Objects.push_back(object);
        Ref<MonsterDouble> monster = ScriptOf<MonsterDouble>(AddScript<MonsterDouble>(*object));
        monster->m_Mode = 3;
        monsters->Add(monster);
    }
};

TEST_F(GameClockTest, ASpeedChangeScalesTimeAtOnceAndDividesFromTheNextFrame)
{
    BuildBattle();
    EXPECT_FLOAT_EQ(tovanix::GameClock::GetDeltaTime(), 0.016666668f);
    AddRecordingMonster();
    Subscribe();

    Frame(); // speed 1: one step with the frame delta
    const Lines one = {"Monster.Tick", "Stepped 0.0166666675", "SteppedLate", "Monster.LateTick", "FrameStepsDone"};
    EXPECT_EQ(one, Calls());

    Calls().clear();
    tovanix::GameClock::SetSpeed(3);
    Frame();
    EXPECT_EQ((std::vector<float>{3.0f}), Natives().timeScaleSets);
    Lines three;
    // Tick, Stepped and SteppedLate repeat for each step, while LateTick and FrameStepsDone come
    // once, after the last step.
    for (int32_t i = 0; i < 3; ++i)
        three.insert(three.end(), {"Monster.Tick", "Stepped 0.0166666675", "SteppedLate"});
    three.insert(three.end(), {"Monster.LateTick", "FrameStepsDone"});
    EXPECT_EQ(three, Calls()) << "this frame's delta was scaled with the old speed: divided by 1";

    Calls().clear();
    // The time scale of 3 now reaches the frame delta: about 0.05 / 3 gives 0.0166666675 again, so
    // the log equals the previous frame's although the divisor changed.
    Frame(); // the tripled frame delta divided by 3
    EXPECT_EQ(three, Calls());
    EXPECT_EQ(tovanix::GameClock::GetSpeed(), 3);
    // Still the single entry from the change to 3: a frame at an unchanged speed does not set the
    // time scale again.
    EXPECT_EQ(Natives().timeScaleSets.size(), 1u);

    // Speeds below 1 act as 1.
    tovanix::GameClock::SetSpeed(0);
    // GetSpeed() gives the speed in use, so a frame must take the request over before the check.
    Frame();
    EXPECT_EQ(tovanix::GameClock::GetSpeed(), 1);
}

// With two steps in the frame, a restart requested in the first must wait for the second and for
// FrameStepsDone, and no further step may follow it in that frame.
TEST_F(GameClockTest, ARestartRequestedInAStepRunsAfterTheFramesSteps)
{
    BuildBattle();
    StartBattle();
    Subscribe();
    Ref<tovanix::GameClockHandler> requester = tovanix::GameClockHandler::FromLambda(
        []
        {
            // The handler runs in both steps; the check keeps the second from requesting again
            // while the first request is pending.
            if (!tovanix::GameClock::IsRestartPending())
                tovanix::GameClock::RequestRestart(true);
        });
    Ref<tovanix::LevelRestartHandler> restarted =
        tovanix::LevelRestartHandler::FromLambda([] { Calls().push_back("Restarted"); });
    tovanix::Level::add_Restarted(restarted);
    tovanix::GameClock::SetSpeed(2);
    Frame(); // speed 2 taken over: two steps
    // Drops the warm-up frame's lines; its FrameStepsDone would otherwise make the count below 2.
    Calls().clear();
    tovanix::GameClock::AddStepped(requester);
    Frame();
    // Both handlers come off before the ASSERT, which leaves the test body when it fails.
    tovanix::GameClock::RemoveStepped(requester);
    tovanix::Level::remove_Restarted(restarted);

    const auto restartedAt = std::find(Calls().begin(), Calls().end(), "Restarted");
    // Without a Restarted line the later count would search an empty range and pass for nothing.
    ASSERT_NE(restartedAt, Calls().end());
    EXPECT_EQ(std::count(Calls().begin(), restartedAt, "FrameStepsDone"), 1) << "after every step of the frame";
    EXPECT_EQ(std::count(restartedAt, Calls().end(), std::string("Stepped 0.0166666675")), 0);
    EXPECT_FALSE(tovanix::GameClock::IsRestartPending());
}

// ---- the hub ----
class GameStatusTest : public BattleFixture
{
protected:
    // Three different coordinates make the tower's position recognizable in the coin line of the
    // log.
    Ref<TowerDouble> MakeTower(int32_t invested, int32_t type = 0)
    {
        GameObject* object = NewScriptTestObject("Tower");
        m_Objects.push_back(object);
        object->GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
        Ref<TowerDouble> tower = ScriptOf<TowerDouble>(AddScript<TowerDouble>(*object));
        tower->Record()->investedMoney = invested;
        tower->towerType = type;
        return tower;
    }
    Ref<MonsterDouble> MakeMonster(int32_t type, float health, int32_t gems)
    {
        GameObject* object = NewScriptTestObject("Monster");
        m_Objects.push_back(object);
        Ref<MonsterDouble> monster = ScriptOf<MonsterDouble>(AddScript<MonsterDouble>(*object));
        monster->monsterType = type;
        monster->SetHealth(health);
        monster->GiveGems(gems);
        monster->path = ScriptOf<PathDouble>(AddScript<PathDouble>(*object));
        return monster;
    }
};

TEST_F(GameStatusTest, SellingBanksTheRoundedRefundAndPaysOnlyThroughCoins)
{
    BuildBattle();
    // The four sales bank 110 + 130 + 10 + 0 = 250, far below one coin of 1000, so nothing is paid
    // out while the refunds are measured.
    coins->smallCoinValue = 1000.0f;
    const float money = status->GetMoney();
    struct Sale
    {
        int32_t invested;
        float banked;
    };
    // The values fit three quarters of the investment, rounded to the nearest 10: 150 gives 112.5
    // and banks 110, 170 gives 127.5 and banks 130, and 6 gives 4.5 and banks nothing.
    const Sale sales[] = {{150, 110.0f}, {170, 130.0f}, {10, 10.0f}, {6, 0.0f}};
    for (const Sale& sale : sales)
    {
        SCOPED_TRACE(sale.invested);
        const float before = status->stats->coinBank;
        status->RefundTower(MakeTower(sale.invested));
        EXPECT_FLOAT_EQ(status->stats->coinBank - before, sale.banked);
    }
    EXPECT_FLOAT_EQ(status->GetMoney(), money);

    // A bank that reaches a small coin pays out coins at the tower, keeping the rest.
    coins->smallCoinValue = 25.0f;
    // Clears what the earlier sales banked, so that only the next refund counts towards a coin.
    status->stats->coinBank = 0.0f;
    Calls().clear();
    status->RefundTower(MakeTower(40)); // 30 banked
    EXPECT_EQ((Lines{"Coins.SpawnCoins (1,2,3) (0,0,1) 30"}), Calls());
    // SpawnCoins received the full 30; one coin of 25 came out of it and 5 stay banked.
    EXPECT_FLOAT_EQ(status->stats->coinBank, 5.0f);
}

TEST_F(GameStatusTest, MoneySpeedAndFastForwardSettings)
{
    BuildBattle();
    GameObject* debugObject = NewScriptTestObject("Debug");
    m_Objects.push_back(debugObject);
    Ref<tovanix::DebugWindow> debug = ScriptOf<tovanix::DebugWindow>(AddScript<tovanix::DebugWindow>(*debugObject));
    const float money = status->GetMoney();
    debug->doubleMoney = true;
    status->AddMoney(25.0f);
    EXPECT_FLOAT_EQ(status->GetMoney(), money + 50.0f);

    // The setting is clamped to 0 through 99 at both ends.
    status->SetSpeedSetting(150);
    EXPECT_EQ(status->GetSpeedSetting(), 99);
    status->SetSpeedSetting(-4);
    EXPECT_EQ(status->GetSpeedSetting(), 0);

    status->SetSpeedSetting(2);
    EXPECT_TRUE(status->ToggleFastSpeed());
    // Toggling only files a request with the clock, so the test reads requestedSpeed rather than
    // GetSpeed().
    EXPECT_EQ(Statics<tovanix::GameClock>().requestedSpeed, 2);
    Frame();
    EXPECT_FALSE(status->ToggleFastSpeed());
    EXPECT_EQ(Statics<tovanix::GameClock>().requestedSpeed, 1);
}

TEST_F(GameStatusTest, MonstersAreCountedByTypeAndWakeOrSleepTheTowers)
{
    BuildBattle();
    towers->Register(MakeTower(100));
    coins->smallCoinValue = 1000.0f;
    Lines events;
    // One recorder serves all three events and logs only the type, so the calls made since the
    // last clear tell which event a line belongs to.
    Ref<tovanix::GameStatusMonsterHandler> recorder = tovanix::GameStatusMonsterHandler::FromLambda(
        [](Ref<tovanix::Monster> m) { Calls().push_back("event type " + std::to_string(m->GetMonsterType())); });
    tovanix::GameStatus::add_MonsterSpawned(recorder);
    tovanix::GameStatus::add_MonsterEscaped(recorder);
    tovanix::GameStatus::add_MonsterKilled(recorder);

    Ref<MonsterDouble> first = MakeMonster(1, 10.0f, 2);
    Ref<MonsterDouble> second = MakeMonster(1, 10.0f, 0);
    Calls().clear();
    status->OnMonsterSpawned(first);
    status->OnMonsterSpawned(second); // only the first of a type wakes the towers
    EXPECT_EQ((Lines{"Tower.Wake", "event type 1", "event type 1"}), Calls());
    EXPECT_EQ(status->GetAliveMonstersOfType(1), 2);

    // Escaping without gems costs no life, but is uncounted and raised.
    Calls().clear();
    status->OnMonsterEscaped(second);
    EXPECT_EQ(status->GetLives(), 10);
    EXPECT_EQ(status->GetAliveMonstersOfType(1), 1);
    EXPECT_EQ((Lines{"event type 1"}), Calls());
    // At health 0 neither.
    first->SetHealth(0.0f);
    status->OnMonsterSpawned(second);
    status->OnMonsterEscaped(second);
    EXPECT_EQ(status->GetLives(), 10);

    // The kill that takes a type to 0 puts the towers to sleep.
    Calls().clear();
    // The count of type 1 went 2, 1, 2, 1 through the spawns and escapes above, so this kill
    // brings it to 0. The towers sleep before the event is raised.
    status->OnMonsterKilled(first);
    EXPECT_EQ((Lines{"Tower.Sleep", "event type 1"}), Calls());
    EXPECT_EQ(status->stats->kills, 1);

    // A carried gem is a life.
    Ref<MonsterDouble> thief = MakeMonster(0, 5.0f, 3);
    status->OnMonsterSpawned(thief);
    status->OnMonsterEscaped(thief);
    EXPECT_EQ(status->GetLives(), 7);

    // Type 3: an error line, and the event all the same.
    ScopedLogCapture log;
    Calls().clear();
    Ref<MonsterDouble> odd = MakeMonster(3, 10.0f, 0);
    status->OnMonsterSpawned(odd);
    status->OnMonsterEscaped(odd);
    EXPECT_EQ((Lines{"event type 3", "event type 3"}), Calls());
    // One error for the spawn and one for the escape.
    EXPECT_EQ(log.Errors().size(), 2u);

    tovanix::GameStatus::remove_MonsterSpawned(recorder);
    tovanix::GameStatus::remove_MonsterEscaped(recorder);
    tovanix::GameStatus::remove_MonsterKilled(recorder);
}

// Handlers are kept as a list with duplicates, and a removal takes out one entry, not every equal
// one.
TEST_F(GameStatusTest, AHandlerAddedTwiceRunsTwiceAndOnceAfterOneRemoval)
{
    BuildBattle();
    Ref<tovanix::GameStatusHandler> handler =
        tovanix::GameStatusHandler::FromLambda([] { Calls().push_back("started"); });
    tovanix::GameStatus::add_BattleStarted(handler);
    tovanix::GameStatus::add_BattleStarted(handler);
    Calls().clear();
    tovanix::GameStatus::RaiseBattleStarted();
    EXPECT_EQ((Lines{"started", "started"}), Calls());
    tovanix::GameStatus::remove_BattleStarted(handler);
    Calls().clear();
    tovanix::GameStatus::RaiseBattleStarted();
    EXPECT_EQ((Lines{"started"}), Calls());
    // Takes out the second entry, so the handler does not stay registered after the test.
    tovanix::GameStatus::remove_BattleStarted(handler);
    // The screen corners on the ground plane came first.
    EXPECT_FLOAT_EQ(level->GetScreenBottomRight().y, 0.0f);
}

TEST_F(GameStatusTest, TheAutomaticPlayerIsAddedOnceWithItsOptionsAndDestroyedWhenOff)
{
    BuildBattle();
    status->SetAutoPlayer(true, true, false);
    Ref<tovanix::AutoPlayer> player = status->GetAutoPlayerComponent();
    ASSERT_TRUE(VeltoEngine::Object::Exists(player));
    EXPECT_TRUE(player->restartOnLifeLost);
    EXPECT_FALSE(player->sellIdleTowerTypes);
    status->SetAutoPlayer(true, false, true);
    EXPECT_EQ(status->GetAutoPlayerComponent().GetObject(), player.GetObject()); // the same one
    EXPECT_TRUE(player->sellIdleTowerTypes);
    status->SetAutoPlayer(false, false, false);
    // Destruction takes effect only once a frame has run.
    RunScriptTestFrame();
    EXPECT_FALSE(VeltoEngine::Object::Exists(player));
    // A destroyed component is not a null reference: Exists() turns false while the Ref still
    // points to the same object.
    EXPECT_EQ(status->GetAutoPlayerComponent().GetObject(), player.GetObject()); // the field keeps it
}

TEST_F(GameStatusTest, AClearedWaveAddsItsKeptShareAndTheLives)
{
    BuildBattle();
    Ref<WaveDouble> wave = waveAt(0);
    // 8 monsters with 3 escaped leave a tie on purpose: 62.5 becomes 62 to even, where rounding
    // half up would give 63.
    wave->Run()->totalCount = 8;
    wave->Run()->escaped = 3;
    status->stats->lives = 7;
    status->OnWaveCleared(wave);
    // 100 × 5/8 = 62.5, to even.
    EXPECT_EQ(status->GetWaveClearScore(), 62);
    // 7 lives at 10 points each.
    EXPECT_EQ(status->GetLivesBonusScore(), 70);
}
} // namespace
} // namespace GameTests
