// Waves with real monsters: the walk, the drops from the pool, rewards and
// the drop object, overrun, skipping and hurrying, interleaved entries and
// further arrival paths.
#include <algorithm>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Tests/Combat/EnemyFixture.h"

namespace GameTests
{
namespace
{
// Runs waves step by step against real managers and monsters, and reads the outcome from the
// manager's active list, from wave state and from the shared call log. SetUp quiets the level's
// own waves and builds three paths and one walker prefab. Standard builds a wave from them, and
// RunTo steps it to a state and returns the states passed on the way. The subscription to the
// static Arrived event outlives a fixture, so TearDown has to take it off again.
class EnemyWaveTest : public EnemyFixture
{
protected:
    void SetUp() override
    {
        EnemyFixture::SetUp();
        // With factor 0 the health formula in the boss test has a last term of 0 + 1, so
        // difficulty changes nothing.
        waves->StoreDifficultyFactor(0.0f);
        // The backbone's own waves stay idle: the manager has none left to announce.
        waves->currentIndex = waves->GetWaveCount();
        // Both events are static: with the manager's handlers still attached, waves made by a test
        // would also drive the manager.
        tovanix::Wave::remove_Finished(waves->finishedHandler);
        tovanix::GameStatus::remove_WaveStarted(waves->startedHandler);
        // In and Out are each 10 units long. With a walk time of 0.5 s that gives the walk speed
        // of 20 the skip test expects.
        s_In = MakePath("In", {V(-10, 0, 0), V(0, 0, 0)});
        s_Out = MakePath("Out", {V(0, 0, 0), V(0, 0, 10)});
        s_Spawn = MakePath("Spawn", {V(0, 0, 0), V(10, 0, 0)});
        s_Prefab = MakePrefab("Walker");
        s_Arrived = tovanix::WaveHandler::FromLambda([](Ref<tovanix::Wave>) { Calls().push_back("Arrived"); });
        tovanix::Wave::add_Arrived(s_Arrived);
    }
    void TearDown() override
    {
        // Unsubscribing needs the same handler object that was added, so it comes before the
        // reference is cleared.
        tovanix::Wave::remove_Arrived(s_Arrived);
        s_Arrived = nullptr;
        // Static references live on past the fixture. They are dropped before the base class tears
        // down the objects they point to.
        s_In = s_Out = s_Spawn = nullptr;
        s_Prefab = nullptr;
        EnemyFixture::TearDown();
    }
    // A wave of `count` walkers: 0.5 s countdown and walks, a drop every 0.5 s.
    Ref<tovanix::Wave> Standard(int32_t count, const std::function<void(Ref<tovanix::Wave>)>& more = {})
    {
        return MakeWave("Wave X",
                        [&](Ref<tovanix::Wave> wave)
                        {
                            wave->startDelay = 0.5f;
                            wave->walkTime = 0.5f;
                            // Counted in tenths of a second: 5.0 is the 0.5 s between drops, which
                            // the overrun test reads back from the timer.
                            wave->spawnInterval = 5.0f;
                            wave->leaveDelay = 1.0f;
                            wave->count = count;
                            wave->monsterPrefab = s_Prefab->get_gameObject();
                            wave->arrivalPathObject = s_In->get_gameObject();
                            wave->departurePathObject = s_Out->get_gameObject();
                            wave->spawnPathObject = s_Spawn->get_gameObject();
                            // Runs last, so a test can override any default above, as the test
                            // without a monster prefab does.
                            if (more)
                                more(wave);
                        });
    }
    // Steps until the wave reaches the state (at most `limit`), recording
    // each state change.
    std::vector<int32_t> RunTo(Ref<tovanix::Wave> wave, int32_t state, int32_t limit = 2000)
    {
        // The states as the tests meet them: 1 countdown, 2 walking in, 3 dropping monsters, 6
        // waiting, 4 leaving, 5 gone. The list opens with the current state, so a run from the
        // countdown begins with 1.
        std::vector<int32_t> seen{wave->GetState()};
        for (int32_t i = 0; i < limit && wave->GetState() != state; ++i)
        {
            // The state is sampled once per step, so one entered and left within a single step
            // would not be listed. When the limit runs out the list is returned just the same, and
            // it is up to the caller to check where the wave ended.
            Steps(1);
            if (wave->GetState() != seen.back())
                seen.push_back(wave->GetState());
        }
        return seen;
    }
    int32_t CountOf(const std::string& line)
    {
        // Matches whole lines only, over everything logged since the log was last cleared.
        return static_cast<int32_t>(std::count(Calls().begin(), Calls().end(), line));
    }
    // Static because the collector scans static storage but not a fixture on the heap. As plain
    // members these objects could be collected during a test.
    static inline Ref<tovanix::RNS> s_In, s_Out, s_Spawn;
    static inline Ref<tovanix::Monster> s_Prefab;
    static inline Ref<tovanix::WaveHandler> s_Arrived;
};

TEST_F(EnemyWaveTest, AWaveWalksInDropsItsMonstersWaitsAndLeaves)
{
    GameObject* dropObject = MakeObject("Drop", m_PrefabRoot);
    Ref<tovanix::Wave> wave = Standard(8, [&](Ref<tovanix::Wave> w) { w->dropPrefab = ScriptObject(dropObject); });
    EXPECT_EQ(wave->GetTotalCount(), 8);
    // The wave's reward of 100 is shared out evenly: 100 / 8 = 12.5.
    EXPECT_EQ(wave->Run()->rewardEach, 12.5f);
    // The run has already chosen which monster carries the drop. The loop below expects that index
    // to be the only one with a drop prefab.
    const int32_t dropIndex = wave->Run()->dropIndex;
    wave->StartCountdown();
    const std::vector<int32_t> states = RunTo(wave, 5);
    EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 3, 6, 4, 5}));
    EXPECT_EQ(CountOf("Arrived"), 1);
    // Without a sound set the walk is silent: there is nothing to stop.
    EXPECT_EQ(CountOf("Sound.StopOne 50"), 0);
    // All eight are still walking: the spawn path takes 10 / 0.6, about 16.7 s, and the drops span
    // only 3.5 s. The active list is in spawn order, so its index can be compared with dropIndex.
    ASSERT_EQ(monsters->GetCount(), 8);
    for (int32_t i = 0; i < 8; ++i)
    {
        Ref<tovanix::Monster> monster = (*monsters->active)[i];
        EXPECT_EQ(monster->GetReward(), 12.5f);
        EXPECT_EQ(monster->GetWave().Get(), wave.Get());
        EXPECT_EQ(monster->GetPath().Get(), s_Spawn.Get());
        EXPECT_EQ(monster->GetDropPrefab().GetObject() != nullptr, i == dropIndex) << i;
        EXPECT_EQ(monster->speed, 0.6f);
    }
    // Spawned 0.5 s apart, the earlier ones are further along.
    EXPECT_GT((*monsters->active)[0]->GetProgress(), (*monsters->active)[1]->GetProgress());
}

TEST_F(EnemyWaveTest, AWaveWithoutAMonsterPrefabLogsItOnceAndRunsToItsEndSpawningNothing)
{
    // Opened before the wave is made, so an error logged while it is set up would be counted too.
    ScopedLogCapture log;
    Ref<tovanix::Wave> wave = Standard(3, [](Ref<tovanix::Wave> w) { w->monsterPrefab = nullptr; });
    wave->StartCountdown();
    EXPECT_EQ(RunTo(wave, 5), (std::vector<int32_t>{1, 2, 3, 6, 4, 5}));
    EXPECT_EQ(monsters->GetCount(), 0);
    const auto errors = log.Errors();
    // Three monsters were due, yet the message may appear once only, not once per failed spawn.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "Wave X: the wave has no monster prefab"), 1);
}

TEST_F(EnemyWaveTest, TheCreatureShowsOnlyWhileItWalksAndItsWalkSoundStopsAtEachWalkEnd)
{
    GameObject* setObject = MakeObject("Sounds", m_PrefabRoot);
    Ref<tovanix::WaveSoundSet> set = ScriptOf<tovanix::WaveSoundSet>(AddScript<tovanix::WaveSoundSet>(*setObject));
    set->walkSound = 60;
    set->arrivalSound = 61;
    ::MeshRenderer* body = nullptr;
    ::MeshRenderer* limb = nullptr;
    Ref<tovanix::Wave> wave = Standard(1,
                                       [&](Ref<tovanix::Wave> w)
                                       {
                                           w->soundSetPrefab = ScriptObject(setObject);
                                           // Hung under the wave inside the callback, so that both
                                           // renderers are in place when the wave gathers its
                                           // list. One sits on a child and one on a grandchild,
                                           // which shows that the search goes deeper than one
                                           // level.
                                           GameObject* creature = MakeObject("Creature", NativeOf(w->get_gameObject()));
                                           body = NewTestObject<::MeshRenderer>();
                                           creature->AddComponentInternal(body);
                                           GameObject* arm = MakeObject("Arm", creature);
                                           limb = NewTestObject<::MeshRenderer>();
                                           arm->AddComponentInternal(limb);
                                       });
    // The instantiated sound set goes before the wave at tear-down.
    Track(NativeOf(wave->sounds->get_gameObject()));
    ASSERT_EQ(wave->renderers->Count(), 2);
    EXPECT_FALSE(body->GetEnabled());
    EXPECT_FALSE(limb->GetEnabled());

    wave->StartCountdown();
    RunTo(wave, 2);
    EXPECT_TRUE(body->GetEnabled());
    EXPECT_TRUE(limb->GetEnabled());
    // Drops what was logged up to the start of the walk, so the stop count further down covers
    // just the two walk ends.
    Calls().clear();
    RunTo(wave, 3);
    const std::vector<std::string> arrival{"Sound.StopOne 60", "Sound.Play 61"};
    // The search wants the two lines next to each other: the walk sound stops first and the
    // arrival sound follows at once.
    EXPECT_NE(std::search(Calls().begin(), Calls().end(), arrival.begin(), arrival.end()), Calls().end());
    RunTo(wave, 5);
    // One stop at the end of the walk in, one at the end of the walk out.
    EXPECT_EQ(CountOf("Sound.StopOne 60"), 2);
    EXPECT_FALSE(body->GetEnabled());
    EXPECT_FALSE(limb->GetEnabled());
}

TEST_F(EnemyWaveTest, AWaveWithoutMonstersKeepsItsWholeReward)
{
    Ref<tovanix::Wave> wave = Standard(0);
    EXPECT_EQ(wave->GetTotalCount(), 0);
    // With no monsters to share it the reward stays at 100 and is not divided by zero.
    EXPECT_EQ(wave->Run()->rewardEach, 100.0f);
}

TEST_F(EnemyWaveTest, AnOverrunSpawnsFurtherAlongOnTheNominalScheduleFreshOrPooled)
{
    Ref<tovanix::Wave> wave = Standard(4);
    // Puts the wave straight into dropping with its timer due, so the next step overruns by
    // exactly one step length.
    wave->Run()->waveState = 3;
    wave->Run()->timer = 0.0f;
    Steps(1);
    const float dt = 1.0f / 60.0f;
    ASSERT_EQ(monsters->GetCount(), 1);
    Ref<tovanix::Monster> fresh = (*monsters->active)[0];
    // The monster starts where it would be had it spawned on time: 0.6 × (1/60) / 10 = 0.001 of
    // the path.
    EXPECT_FLOAT_EQ(fresh->GetProgress(), 0.6f * dt / 10.0f);
    // The overrun is taken off the next interval, so late drops do not add up to a drifting
    // schedule.
    EXPECT_FLOAT_EQ(wave->GetTimer(), 0.5f - dt);
    // The same overrun on a monster from the pool lands at the same place.
    monsters->Release(fresh);
    Ref<tovanix::Monster> pooled = wave->SpawnMonster(false, 0.03f);
    EXPECT_EQ(pooled.Get(), fresh.Get());
    EXPECT_FLOAT_EQ(pooled->GetProgress(), 0.6f * 0.03f / 10.0f);
    // The pool is empty by now, so this one is newly made. It has to land at the same 0.6 × 0.03 /
    // 10 = 0.0018 as the pooled one.
    Ref<tovanix::Monster> second = wave->SpawnMonster(false, 0.03f);
    EXPECT_NE(second.Get(), fresh.Get());
    EXPECT_FLOAT_EQ(second->GetProgress(), pooled->GetProgress());
}

TEST_F(EnemyWaveTest, ASecondWaveNoLargerThanTheFirstReusesPooledMonsters)
{
    // Set before the first spawn. A spawned monster holds a hundredth of it, the 0.2 checked at
    // the end.
    s_Prefab->minSpeed = 20.0f;
    Ref<tovanix::Wave> first = Standard(3);
    first->StartCountdown();
    RunTo(first, 6);
    ASSERT_EQ(monsters->GetCount(), 3);
    std::vector<tovanix::Monster*> made;
    while (monsters->GetCount() > 0)
    {
        // Kept only to compare identity with the monsters of the second wave.
        made.push_back((*monsters->active)[0].Get());
        monsters->Release((*monsters->active)[0]);
    }
    Ref<tovanix::Wave> second = Standard(3);
    second->StartCountdown();
    RunTo(second, 6);
    ASSERT_EQ(monsters->GetCount(), 3);
    // An empty pool together with three known pointers means that all three were taken back and
    // none was made anew.
    EXPECT_EQ(monsters->GetPoolCount(), 0);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_NE(std::find(made.begin(), made.end(), (*monsters->active)[i].Get()), made.end());
    // Reset from the prefab: full health, set-up speed, back at the start.
    // The slow floor too: kept from the pooled copy it was divided again on
    // every reuse, and slowed monsters crept ever slower.
    EXPECT_EQ((*monsters->active)[2]->speed, 0.6f);
    EXPECT_EQ((*monsters->active)[2]->minSpeed, 0.2f);
    EXPECT_EQ((*monsters->active)[2]->GetHealth(), 10.0f);
}

TEST_F(EnemyWaveTest, SkippingAndHurryingMultiplyTheWalkSpeed)
{
    Ref<tovanix::Wave> wave = Standard(1);
    wave->StartCountdown();
    // Skipping ends the countdown and starts the walk in at once, at the ordinary 10 / 0.5 = 20.
    wave->Skip();
    EXPECT_EQ(wave->GetState(), 2);
    EXPECT_EQ(wave->GetWalkSpeed(), 20.0f);
    RunTo(wave, 6);
    wave->Hurry();
    EXPECT_EQ(wave->GetState(), 4);
    EXPECT_EQ(wave->GetWalkSpeed(), 20.0f);
    // The first hurry only ended the wait. A second one, during the walk out, makes the speed ten
    // times as high.
    wave->Hurry();
    EXPECT_EQ(wave->GetWalkSpeed(), 200.0f);
}

TEST_F(EnemyWaveTest, AKillOrEscapeWhileWaitingMakesTheWaveLeave)
{
    for (bool kill : {true, false})
    {
        Ref<tovanix::Wave> wave = Standard(2);
        wave->StartCountdown();
        RunTo(wave, 6);
        if (kill)
            wave->OnMonsterKilled();
        else
            wave->OnMonsterReachedEnd();
        // One of the two monsters gone is enough: the wave leaves in the same call, without
        // sitting out its leave delay.
        EXPECT_EQ(wave->GetState(), 4) << kill;
    }
}

TEST_F(EnemyWaveTest, TheWaveIsClearedOnceAndAKillAfterThatAddsNoBonus)
{
    auto onCleared =
        tovanix::GameStatusWaveHandler::FromLambda([](Ref<tovanix::Wave>) { Calls().push_back("WaveCleared"); });
    // The event is static, so this handler is removed below before the last checks. Those are
    // EXPECTs, which do not end the test early.
    tovanix::GameStatus::add_WaveCleared(onCleared);
    Ref<tovanix::Wave> wave = Standard(2);
    wave->StartCountdown();
    RunTo(wave, 6);
    wave->OnMonsterKilled();
    EXPECT_EQ(CountOf("WaveCleared"), 0);
    // A kill and an escape count alike here: two left, then one, then none, and only the last of
    // them clears the wave.
    wave->OnMonsterReachedEnd();
    EXPECT_EQ(CountOf("WaveCleared"), 1);
    const int32_t clearScore = status->GetWaveClearScore();
    const int32_t livesBonus = status->stats->livesBonusScore;
    EXPECT_EQ(clearScore, 50);
    // Counted past zero: a kill and an escape the count no longer held.
    wave->OnMonsterKilled();
    wave->OnMonsterReachedEnd();
    tovanix::GameStatus::remove_WaveCleared(onCleared);
    EXPECT_EQ(CountOf("WaveCleared"), 1);
    EXPECT_EQ(status->GetWaveClearScore(), clearScore);
    EXPECT_EQ(status->stats->livesBonusScore, livesBonus);
}

TEST_F(EnemyWaveTest, InterleavedEntriesSpawnInTurnSkippingExhaustedOnes)
{
    Ref<tovanix::RNS> pathB = MakePath("B", {V(0, 0, 0), V(0, 0, -10)});
    Ref<tovanix::RNS> pathC = MakePath("C", {V(0, 0, 0), V(-10, 0, -10)});
    Ref<tovanix::Wave> wave =
        Standard(2,
                 [&](Ref<tovanix::Wave> w)
                 {
                     w->interleave = true;
                     // The wave's own two monsters walk path A, and the entries add one on B and
                     // three on C, six in all.
                     w->entries = Array<tovanix::WaveEntry>::New(2);
                     (*w->entries)[0] = tovanix::WaveEntry::Make(pathB->get_gameObject(), 1, false, 0.0f);
                     (*w->entries)[1] = tovanix::WaveEntry::Make(pathC->get_gameObject(), 3, false, 0.0f);
                 });
    EXPECT_EQ(wave->GetTotalCount(), 6);
    wave->StartCountdown();
    RunTo(wave, 6);
    std::string order;
    for (int32_t i = 0; i < monsters->GetCount(); ++i)
    {
        tovanix::RNS* path = (*monsters->active)[i]->GetPath().Get();
        order += path == s_Spawn.Get() ? "A" : path == pathB.Get() ? "B" : "C";
    }
    // Round one gives A, B, C. In round two B is used up, leaving A and C, and round three has
    // only C.
    EXPECT_EQ(order, "ABCACC");
}

// One way of making up a wave of seven, with the paths expected for the last two monsters.
struct SavedWaveCase
{
    const char* name;
    bool interleave;
    // The paths of the two monsters spawned after the restore.
    const char* lastTwo;
};
// A class of its own because TEST_P needs the parameter interface, while the TEST_F tests above
// run without a parameter.
class SavedWaveTest : public EnemyWaveTest, public testing::WithParamInterface<SavedWaveCase>
{
};

TEST_P(SavedWaveTest, AWaveSavedWithFiveOfSevenSpawnedSpawnsOnlyTheTwoLeftAfterARestore)
{
    const SavedWaveCase& c = GetParam();
    Ref<tovanix::RNS> pathC = MakePath("C", {V(0, 0, 0), V(-10, 0, -10)});
    Ref<tovanix::Wave> wave = Standard(c.interleave ? 3 : 7,
                                       [&](Ref<tovanix::Wave> w)
                                       {
                                           if (!c.interleave)
                                               return;
                                           w->interleave = true;
                                           w->entries = Array<tovanix::WaveEntry>::New(1);
                                           (*w->entries)[0] =
                                               tovanix::WaveEntry::Make(pathC->get_gameObject(), 4, false, 0.0f);
                                       });
    // The restore looks the wave up among the level's waves.
    waves->Waves()->Add(wave);
    ASSERT_EQ(wave->GetTotalCount(), 7);
    wave->StartCountdown();
    for (int32_t i = 0; i < 4000 && monsters->GetCount() < 5; ++i)
        Steps(1);
    ASSERT_EQ(monsters->GetCount(), 5);
    // The save has to fall in the middle of the dropping, with two monsters still to come.
    ASSERT_EQ(wave->GetState(), 3);
    wave->SaveState();
    monsters->SaveAll();

    // The program starts again: the monsters are gone and the wave's entries
    // hold the stage's full counts before the restore.
    monsters->ReleaseAll();
    wave->PrepareCounts();
    // A fresh run holds no progress, so the count of five checked below can only come from the
    // saved state.
    wave->run = New<tovanix::WaveRun>();
    wave->LoadState();
    monsters->LoadAll();
    ASSERT_EQ(monsters->GetCount(), 5);
    EXPECT_EQ(wave->Run()->spawnedCount, 5);
    // Remaining counts monsters not yet killed or escaped, whether spawned or not: five walking
    // and two to come.
    EXPECT_EQ(wave->GetRemaining(), 7);

    // Every monster that appears from here on, in order (some of the
    // restored ones may reach the path end meanwhile).
    std::vector<tovanix::Monster*> seen;
    // The restored five are marked as known, so that only later arrivals are added to the path
    // string.
    for (int32_t i = 0; i < monsters->GetCount(); ++i)
        seen.push_back((*monsters->active)[i].Get());
    std::string spawnedPaths;
    for (int32_t step = 0; step < 4000 && wave->GetState() != 6; ++step)
    {
        Steps(1);
        // Looking through the list after every single step keeps the arrivals in spawn order.
        for (int32_t i = 0; i < monsters->GetCount(); ++i)
        {
            tovanix::Monster* monster = (*monsters->active)[i].Get();
            if (std::find(seen.begin(), seen.end(), monster) != seen.end())
                continue;
            seen.push_back(monster);
            spawnedPaths += monster->GetPath().Get() == s_Spawn.Get() ? "A" : "C";
        }
    }
    EXPECT_EQ(wave->GetState(), 6);
    EXPECT_EQ(spawnedPaths, c.lastTwo) << "exactly the two left are spawned";
    EXPECT_EQ(wave->Run()->spawnedCount, 7);
    // Nothing kills a monster here, so escapes alone can have lowered the count.
    EXPECT_EQ(wave->GetRemaining(), 7 - wave->Run()->escaped);
    waves->Waves()->Remove(wave);
}

// In turn, three on A and four on C spawn as A C A C A C C. Five are out before the save, which
// leaves C C. With a single entry the two left are on A.
const SavedWaveCase kSavedWaveCases[] = {
    {"OneEntryOfSeven", false, "AA"},
    {"ThreeAndFourInTurn", true, "CC"},
};
// The case name becomes part of the test name, for which googletest accepts only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Enemy, SavedWaveTest, testing::ValuesIn(kSavedWaveCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(EnemyWaveTest, EveryFurtherArrivalPathIsWalkedInTurn)
{
    Ref<tovanix::RNS> paths[3] = {MakePath("P0", {V(-5, 0, 0), V(0, 0, 0)}), MakePath("P1", {V(-5, 0, 1), V(0, 0, 1)}),
                                  MakePath("P2", {V(-5, 0, 2), V(0, 0, 2)})};
    Ref<tovanix::Wave> wave = Standard(1,
                                       [&](Ref<tovanix::Wave> w)
                                       {
                                           w->nextPaths = Array<VeltoEngine::GameObject>::New(3);
                                           for (int32_t i = 0; i < 3; ++i)
                                               (*w->nextPaths)[i] = paths[i]->get_gameObject();
                                           // One entry for each further path. They name no path of
                                           // their own and hold one monster each, so with the
                                           // wave's own monster four are spawned.
                                           w->entries = Array<tovanix::WaveEntry>::New(3);
                                           for (int32_t i = 0; i < 3; ++i)
                                               (*w->entries)[i] = tovanix::WaveEntry::Make(nullptr, 1, false, 0.0f);
                                       });
    wave->StartCountdown();
    const std::vector<int32_t> states = RunTo(wave, 5, 4000);
    // The pair 2, 3 comes four times, once for the wave's own arrival path and once for each
    // further one. The wave waits and leaves only after the last.
    EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 3, 2, 3, 2, 3, 2, 3, 6, 4, 5}));
    EXPECT_EQ(CountOf("Arrived"), 4);
    EXPECT_EQ(wave->arrivalPath.Get(), paths[2].Get());
    EXPECT_EQ(monsters->GetCount(), 4);
}

TEST_F(EnemyWaveTest, ABossFollowsTheLastEntryAndTheWaveIsGone)
{
    GameObject* bossObject = MakeObject("BossPrefab", m_PrefabRoot);
    Ref<tovanix::MonsterBoss> bossPrefab = ScriptOf<tovanix::MonsterBoss>(AddScript<tovanix::MonsterBoss>(*bossObject));
    bossPrefab->maxHealth = 100.0f;
    Ref<tovanix::Wave> wave = Standard(1,
                                       [&](Ref<tovanix::Wave> w)
                                       {
                                           w->bossPrefab = ScriptObject(bossObject);
                                           w->bossHealthFactor = 2.0f;
                                       });
    wave->StartCountdown();
    const std::vector<int32_t> states = RunTo(wave, 5);
    // States 6 and 4 are missing: once the boss is out the wave is gone without waiting or walking
    // away.
    EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 3, 5}));
    ASSERT_EQ(monsters->GetCount(), 2);
    Ref<tovanix::Monster> boss = (*monsters->active)[1];
    EXPECT_TRUE(boss->IsBoss());
    // The prefab's 100 is doubled by the wave's boss factor, then scaled by level and difficulty.
    // Health has to start at this scaled maximum, not at the prefab's.
    EXPECT_EQ(boss->maxHealth, 100.0f * 2.0f * level->GetHealthMultiplier() * (waves->GetDifficultyFactor() + 1.0f));
    EXPECT_EQ(boss->GetHealth(), boss->maxHealth);
    // SetUp left the index at the wave count, so this wave moved it on by exactly one.
    EXPECT_EQ(waves->GetCurrentIndex(), waves->GetWaveCount() + 1);
}
} // namespace
} // namespace GameTests
