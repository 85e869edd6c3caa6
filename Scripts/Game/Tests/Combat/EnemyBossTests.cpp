// The boss (hit sounds, the raid on the gem pile, its two ways of dying) and
// saving and restoring the battle's monsters and waves.
#include <algorithm>
#include <cmath>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/Effects/GuiQuads.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Combat/EnemyFixture.h"

namespace GameTests
{
namespace
{
using VeltoEngine::Vector3;

// Records the boss's Died and Transforming events as lines in Calls(), next to the lines the test
// doubles write there, so a test can check how often each thing happened by counting lines with
// CountOf.
class EnemyBossTest : public EnemyFixture
{
protected:
    // The base goes first: it makes m_Root, which MakePath needs as a parent, and it clears
    // Calls() at its end. The path runs ten units along x at z = 0.
    void SetUp() override
    {
        EnemyFixture::SetUp();
        s_Line = MakePath("Line", {V(0, 0, 0), V(10, 0, 0)});
        s_Died = tovanix::MonsterBossHandler::FromLambda([](Ref<tovanix::MonsterBoss>) { Calls().push_back("Died"); });
        s_Transforming = tovanix::MonsterBossHandler::FromLambda([](Ref<tovanix::MonsterBoss>)
                                                                 { Calls().push_back("Transforming"); });
        // The events are static and belong to no single boss, so the handlers are kept in s_Died
        // and s_Transforming to be taken off again in TearDown.
        tovanix::MonsterBoss::add_Died(s_Died);
        tovanix::MonsterBoss::add_Transforming(s_Transforming);
    }
    // The same handler objects that were added are removed. One left behind would write its line a
    // second time in the next test and upset the counts. The base comes last because it destroys
    // the battle.
    void TearDown() override
    {
        tovanix::MonsterBoss::remove_Died(s_Died);
        tovanix::MonsterBoss::remove_Transforming(s_Transforming);
        s_Died = s_Transforming = nullptr;
        s_Line = nullptr;
        EnemyFixture::TearDown();
    }
    // The gems are only a number until TakeGem is called, which then makes an object for the one
    // it hands out.
    Ref<PileDouble> MakePile(int32_t gems)
    {
        GameObject* object = MakeObject("Pile", m_Root);
        Ref<PileDouble> pile = ScriptOf<PileDouble>(AddScript<PileDouble>(*object));
        pile->m_Gems = gems;
        return pile;
    }
    // Counts whole lines that match exactly, from the start of the test on. The counts run on, so
    // a later check includes the events of the earlier ones.
    int32_t CountOf(const std::string& line)
    {
        return static_cast<int32_t>(std::count(Calls().begin(), Calls().end(), line));
    }
    static inline Ref<tovanix::RNS> s_Line;
    static inline Ref<tovanix::MonsterBossHandler> s_Died, s_Transforming;
};

// Within the cooldown GetHitSound gives 50 in place of one of the boss's own two sounds.
TEST_F(EnemyBossTest, TwoHitsWithinTheCooldownGiveOneSound)
{
    Ref<tovanix::MonsterBoss> boss = MakeBoss(s_Line);
    boss->hitSound = 7;
    boss->hitSound2 = 8;
    const int32_t first = boss->GetHitSound();
    EXPECT_TRUE(first == 7 || first == 8);
    EXPECT_EQ(boss->GetHitSound(), 50);
    Steps(119);
    EXPECT_EQ(boss->GetHitSound(), 50);
    // The checks at 119 and 121 steps bracket the end of the cooldown without fixing the exact
    // step. The refused calls must not restart it: if they did, the one at step 119 would still
    // hold the sound back at step 121.
    Steps(2);
    EXPECT_NE(boss->GetHitSound(), 50);
    EXPECT_EQ(boss->GetRadius(), boss->radius); // never scaled by size
}

// MakeBoss would run Setup on a boss with no bar below it, so the boss is put together here with
// the bar child already in place. With 100 health and 25 damage, each bar must show 75 / 100 =
// 0.75 after one step.
TEST_F(EnemyBossTest, TheHealthBarShrinksWithTheBossHealthAndStaysWithinFull)
{
    GameObject* object = MakeObject("Boss", NativeOf(monsters->get_gameObject()));
    GameObject* barObject = MakeObject("Boss Bar", object);
    Ref<tovanix::BossProgressBar> bar =
        ScriptOf<tovanix::BossProgressBar>(AddScript<tovanix::BossProgressBar>(*barObject));
    // The bar scales its own transform, so the drawn width can be read back from that transform's
    // x scale while y stays 1.
    bar->bar = bar->get_transform();
    // The mesh bars on the same object take the fill as their value.
    Ref<tovanix::MyProgressBar> meshBar =
        ScriptOf<tovanix::MyProgressBar>(AddScript<tovanix::MyProgressBar>(*barObject));
    Ref<tovanix::GUICtrlProgressBar> guiBar =
        ScriptOf<tovanix::GUICtrlProgressBar>(AddScript<tovanix::GUICtrlProgressBar>(*barObject));
    Ref<tovanix::ProgressBarScript> uvBar =
        ScriptOf<tovanix::ProgressBarScript>(AddScript<tovanix::ProgressBarScript>(*barObject));
    Ref<tovanix::MonsterBoss> boss = ScriptOf<tovanix::MonsterBoss>(AddScript<tovanix::MonsterBoss>(*object));
    boss->maxHealth = 100.0f;
    boss->SetPath(s_Line);
    boss->SetBoss(true);
    boss->Setup();
    boss->Activate();
    monsters->Add(boss);
    boss->TakeDamage(25.0f);
    Steps(1);
    EXPECT_FLOAT_EQ(bar->GetFill(), 0.75f);
    EXPECT_FLOAT_EQ(bar->get_transform()->get_localScale().x, 0.75f);
    EXPECT_FLOAT_EQ(bar->get_transform()->get_localScale().y, 1.0f);
    EXPECT_FLOAT_EQ(meshBar->value, 0.75f);
    EXPECT_FLOAT_EQ(guiBar->value, 0.75f);
    EXPECT_FLOAT_EQ(uvBar->value, 0.75f);
    // Out-of-range fills keep their value but draw an empty or a full bar.
    const struct
    {
        // NaN compares false with both bounds, so a clamp made of plain comparisons could let it
        // through. It has its own row and must draw as empty.
        float fill, shown;
    } cases[] = {{-0.5f, 0.0f}, {1.5f, 1.0f}, {std::nanf(""), 0.0f}};
    for (const auto& c : cases)
    {
        bar->SetFill(c.fill);
        EXPECT_FLOAT_EQ(bar->get_transform()->get_localScale().x, c.shown);
        EXPECT_FLOAT_EQ(meshBar->value, c.shown);
    }
}

// The first gem of three is handed over at once, the second has arrived by step 61 and the third
// by step 122. By step 183 the boss is walking again. Each wait is 61 steps so that it ends just
// past a grab and not right on it.
TEST_F(EnemyBossTest, ARaidEmptiesThePileOneGemPerSecondThenWalksOn)
{
    Ref<tovanix::MonsterBoss> boss = MakeBoss(s_Line);
    Ref<PileDouble> pile = MakePile(3);
    // Making the boss has already played this sound once, so the count of 2 further down means one
    // more play during the raid.
    EXPECT_EQ(CountOf("Sound.Play 14"), 1);
    ASSERT_TRUE(boss->TryTakeGem(pile->TakeGem(), pile));
    EXPECT_EQ(boss->GetStateNumber(), 6);
    // An extra call between two grabs is refused, so the pile cannot hand out gems faster than the
    // raid's own rhythm.
    EXPECT_FALSE(boss->TryTakeGem(nullptr, pile)); // mid-second
    const float progress = boss->GetProgress();
    Steps(61);
    EXPECT_EQ(boss->GetGemCount(), 2);
    Steps(61);
    EXPECT_EQ(boss->GetGemCount(), 3);
    // The pile is empty now, yet the boss stays in the raid state until the second of its last
    // grab has run out.
    EXPECT_EQ(boss->GetStateNumber(), 6);
    Steps(61);
    EXPECT_EQ(boss->GetStateNumber(), 1);
    EXPECT_EQ(CountOf("Sound.Play 14"), 2);
    // Progress stands still for the whole raid, including the step that ends it. The next step is
    // the first that moves the boss on from the same place.
    EXPECT_EQ(boss->GetProgress(), progress);
    Steps(1);
    EXPECT_GT(boss->GetProgress(), progress);
}

// The fatal hit lands 20 steps into the grab. After 58 steps the boss is still listed and Died has
// not been raised; after 61 it is gone and Died has come exactly once.
TEST_F(EnemyBossTest, ABossKilledDuringItsRaidDiesAtTheEndOfTheGrabSecond)
{
    Ref<tovanix::MonsterBoss> boss = MakeBoss(s_Line);
    Ref<PileDouble> pile = MakePile(5);
    boss->TryTakeGem(pile->TakeGem(), pile);
    Steps(20);
    // MakeBoss leaves maxHealth at the class's own value, so damage of that same amount kills
    // whatever the value is.
    EXPECT_TRUE(boss->TakeDamage(boss->maxHealth));
    Steps(38);
    EXPECT_EQ(monsters->GetCount(), 1);
    EXPECT_EQ(CountOf("Died"), 0);
    Steps(3);
    EXPECT_EQ(monsters->GetCount(), 0);
    EXPECT_EQ(CountOf("Died"), 1);
    // Two gems are parked, although the test itself handed over only one.
    EXPECT_EQ(CountOf("Pile.ParkLooseGem"), 2);
}

// The plain boss comes first as the comparison: without a second form, Die raises Died at once.
// The Died count therefore goes 1 for the plain boss, still 1 while the other transforms, and 2
// once that one is finished.
TEST_F(EnemyBossTest, ASecondFormTransformsFirstAndDiesAfterItsAnimation)
{
    Ref<tovanix::MonsterBoss> plain = MakeBoss(s_Line);
    plain->Die();
    EXPECT_EQ(CountOf("Died"), 1);
    Ref<tovanix::MonsterBoss> boss = MakeBoss(s_Line);
    GameObject* form = MakeObject("SecondForm", m_Root);
    boss->secondForm = ScriptObject(form);
    // Switched off first, so that finding it active later can only be the work of Die.
    boss->secondForm->SetActive(false);
    boss->Die();
    EXPECT_TRUE(boss->secondForm->get_activeSelf());
    EXPECT_EQ(boss->GetStateNumber(), 10);
    EXPECT_EQ(CountOf("Transforming"), 1);
    EXPECT_EQ(CountOf("Died"), 1);
    // A transforming boss has left the active list for the dying one. It no longer counts as a
    // monster in play but is still stepped until its death is complete.
    EXPECT_EQ(monsters->GetCount(), 0);
    EXPECT_EQ(monsters->GetDyingCount(), 1);
    Steps(1); // no animation left to play
    EXPECT_EQ(monsters->GetDyingCount(), 0);
    EXPECT_EQ(CountOf("Died"), 2);
}

// ---- saving ----
TEST_F(EnemyBossTest, SavedMonstersComeBackWithTheirStateJumpAndSlows)
{
    Ref<tovanix::Monster> prefab = MakePrefab("Walker");
    Ref<tovanix::Wave> owner = waveAt(0);
    // The restored monster is built from its wave's prefab, so the wave must have one before
    // LoadAll runs.
    owner->monsterPrefab = prefab->get_gameObject();
    Ref<tovanix::RNS> other = MakePath("Other", {V(0, 0, 5), V(10, 0, 5)});
    Ref<tovanix::Monster> monster = MakeMonster(s_Line);
    monster->SetWave(owner);
    Steps(30);
    monster->TakeDamageAndSlow(3.0f, 5.0f, 0.5f);
    monster->ApplyAreaSlow(4.0f, 0.7f);
    // The other path lies at z = 5 and the first at z = 0, so the path and the jump target checked
    // below cannot be mistaken for those of the line the monster began on.
    monster->LaunchOntoPath(other->get_gameObject(), 0.4f, 0.0f, 1.0f, 2.0f);
    Steps(10);
    // This is a reference to the live record and not a copy, so the comparisons rely on ReleaseAll
    // leaving that record alone. The two timers are copied out as plain numbers.
    Ref<tovanix::MonsterState> before = monster->state;
    const float jumpLeft = monster->Jump()->timeLeft;
    const float modifierLeft = (*monster->Modifiers())[0]->timeLeft;
    // Saving has to come before releasing, which empties the active list.
    monsters->SaveAll();
    monsters->ReleaseAll();
    ASSERT_EQ(monsters->GetCount(), 0);

    monsters->LoadAll();
    ASSERT_EQ(monsters->GetCount(), 1);
    Ref<tovanix::Monster> back = (*monsters->active)[0];
    // It must be a different object, or the checks below could pass merely because the old monster
    // still held its values.
    EXPECT_NE(back.Get(), monster.Get());
    EXPECT_EQ(back->GetPath().Get(), other.Get());
    EXPECT_EQ(back->GetWave().Get(), owner.Get());
    EXPECT_EQ(back->GetStateNumber(), 2);
    // Compared for equality and not for nearness: the numbers must come through the save without
    // rounding.
    EXPECT_EQ(back->GetProgress(), before->progress);
    EXPECT_EQ(back->GetHealth(), before->health);
    EXPECT_EQ(back->State()->shownHealth, before->shownHealth);
    EXPECT_EQ(back->State()->position.x, before->position.x);
    EXPECT_EQ(back->State()->position.z, before->position.z);
    EXPECT_EQ(back->Jump()->timeLeft, jumpLeft);
    EXPECT_EQ(back->Jump()->target.z, 5.0f);
    ASSERT_EQ(back->Modifiers()->Count(), 1);
    EXPECT_EQ((*back->Modifiers())[0]->factor, 0.5f);
    EXPECT_EQ((*back->Modifiers())[0]->timeLeft, modifierLeft);
    EXPECT_EQ(back->AreaSlow()->factor, 0.7f);
    EXPECT_TRUE(back->started);
    // The values were taken: a second restore finds nothing.
    monsters->LoadAll();
    EXPECT_EQ(monsters->GetCount(), 1);
}

// Three monsters are saved and two are skipped with one error each, so one comes back. The good
// one is saved last, which shows that a skipped entry does not end the restore.
TEST_F(EnemyBossTest, ASavedMonsterOfAnUnknownWaveOrPathIsSkipped)
{
    Ref<tovanix::Monster> prefab = MakePrefab("Walker");
    waveAt(0)->monsterPrefab = prefab->get_gameObject();
    Ref<tovanix::Monster> strayWave = MakeMonster(s_Line);
    strayWave->SetWaveName(tovanix::Text("Nowhere"));
    Ref<tovanix::Monster> strayPath = MakeMonster(s_Line);
    strayPath->SetWave(waveAt(0));
    // The wave is valid here and only the path name in the record is wrong, so this covers the
    // path lookup separately from the wave lookup.
    strayPath->State()->pathName = tovanix::Text("Elsewhere");
    Ref<tovanix::Monster> kept = MakeMonster(s_Line);
    kept->SetWave(waveAt(0));
    monsters->SaveAll();
    monsters->ReleaseAll();
    ScopedLogCapture logs;
    monsters->LoadAll();
    EXPECT_EQ(monsters->GetCount(), 1);
    EXPECT_EQ(logs.Errors().size(), 2u);
}

// One damaged value of a saved monster (set on the first of two before the
// save, or written over its entry after): the first is skipped or clamped
// with one error naming its entry, and the second comes back as saved.
struct DamagedMonsterCase
{
    // Also becomes the end of the generated test's name, so it must be unique and use only
    // letters, digits and underscores.
    const char* name;
    // Null for the rows that damage the saved text instead.
    void (*beforeSave)(tovanix::Monster&);
    const char* entry; // written after the save with text ("" for none)
    const char* text;
    int32_t restored;     // monsters back
    // The counts of gems and slows have entries of their own, so a bad count is reported under
    // that entry and not under the monster's.
    const char* errorKey; // the entry the one error names
};

// GoogleTest finds this overload by argument lookup and uses it in messages; without it a failed
// row would be shown as raw bytes.
void PrintTo(const DamagedMonsterCase& row, std::ostream* out)
{
    *out << row.name;
}

class DamagedMonsterTest : public EnemyBossTest, public testing::WithParamInterface<DamagedMonsterCase>
{
};

// The damaged monster is made first, so it is saved as Monster_0, the key the rows use. The intact
// one follows it and must come back whether the first was clamped or skipped.
TEST_P(DamagedMonsterTest, TheRestOfTheBattleRestoresWithOneError)
{
    const DamagedMonsterCase& c = GetParam();
    Ref<tovanix::Wave> owner = waveAt(0);
    owner->monsterPrefab = MakePrefab("Walker")->get_gameObject();
    // Leaves a record marked as a boss with nothing to be built from, which is what the row
    // BossWithoutPrefab needs.
    owner->bossPrefab = nullptr;
    Ref<tovanix::Monster> damaged = MakeMonster(s_Line);
    damaged->SetWave(owner);
    Ref<tovanix::Monster> kept = MakeMonster(s_Line);
    kept->SetWave(owner);
    // Gives the intact monster a health loss and a slow, so the final checks tell a restored
    // monster from a freshly made one.
    kept->TakeDamageAndSlow(1.0f, 5.0f, 0.5f);
    const float keptHealth = kept->GetHealth();
    if (c.beforeSave != nullptr)
        c.beforeSave(*damaged);
    monsters->SaveAll();
    // Written between SaveAll and LoadAll: any earlier and the save would replace it.
    if (*c.entry != 0)
        tovanix::SaveManager::SetString(tovanix::Text(c.entry), tovanix::Text(c.text));
    monsters->ReleaseAll();

    ScopedLogCapture logs;
    monsters->LoadAll();
    // Stops the test on a mismatch, because the last monster is fetched below by count - 1, which
    // would be -1 for an empty list.
    ASSERT_EQ(monsters->GetCount(), c.restored);
    // One error for the whole monster and not one for each bad value: the NaN row damages two
    // fields and still expects a single error.
    ASSERT_EQ(logs.Errors().size(), 1u) << c.name;
    EXPECT_NE(logs.Errors()[0].find(std::string("saved value of ") + c.errorKey + " is damaged"), std::string::npos)
        << logs.Errors()[0];
    const float mostReward = static_cast<float>(owner->GetReward());
    for (int32_t i = 0; i < monsters->GetCount(); ++i)
    {
        Ref<tovanix::Monster> back = (*monsters->active)[i];
        tovanix::MonsterState* state = back->State();
        // Written as two comparisons that must both hold, so a NaN fails the check instead of
        // slipping past it.
        EXPECT_TRUE(state->health >= 0.0f && state->health <= back->maxHealth) << state->health;
        EXPECT_TRUE(state->shownHealth >= 0.0f && state->shownHealth <= back->maxHealth) << state->shownHealth;
        EXPECT_LE(std::fabs(state->reward), mostReward);
        EXPECT_LE(back->GetGemCount(), level->GetGemsPool()->capacity);
        // The intact monster has one slow and the damaged one none, so no huge or negative count
        // may add more than that.
        EXPECT_LE(back->Modifiers()->Count(), 1);
    }
    // The undamaged monster is the last one back, whole.
    Ref<tovanix::Monster> last = (*monsters->active)[monsters->GetCount() - 1];
    EXPECT_EQ(last->GetHealth(), keptHealth);
    ASSERT_EQ(last->Modifiers()->Count(), 1);
    EXPECT_EQ((*last->Modifiers())[0]->factor, 0.5f);
}

// Rows expecting 1 lose the damaged monster, and rows expecting 2 get it back with its values
// clamped. 2147483647 is the largest int32 and 3.0e38 is still a finite float, so both read as
// valid numbers and only a range check can stop them.
INSTANTIATE_TEST_SUITE_P(
    Rows, DamagedMonsterTest,
    testing::Values(
        DamagedMonsterCase{"BossWithoutPrefab", [](tovanix::Monster& m) { m.State()->isBoss = true; }, "", "", 1,
                           "Monster_0"},
        DamagedMonsterCase{"GemsCountHuge", nullptr, "Monster_0_gems", "2147483647", 2, "Monster_0_gems"},
        // The whole record no longer reads: it is reset, and the monster
        // saved after it still comes back.
        DamagedMonsterCase{"RecordThatIsNoLongerXml", nullptr, "Monster_0", "<MonsterState", 1, "Monster_0"},
        DamagedMonsterCase{"SlowsCountHuge", nullptr, "Monster_0_slows", "2147483647", 2, "Monster_0_slows"},
        DamagedMonsterCase{"SlowsCountNegative", nullptr, "Monster_0_slows", "-5", 2, "Monster_0_slows"},
        DamagedMonsterCase{"RewardHuge", [](tovanix::Monster& m) { m.SetReward(3.0e38f); }, "", "", 2, "Monster_0"},
        DamagedMonsterCase{"HealthNaN",
                           [](tovanix::Monster& m)
                           {
                               m.State()->health = std::nanf("");
                               m.State()->shownHealth = std::nanf("");
                           },
                           "", "", 2, "Monster_0"}),
    [](const testing::TestParamInfo<DamagedMonsterCase>& row) { return std::string(row.param.name); });

TEST_F(EnemyBossTest, AWaveRunRoundTripsFieldByField)
{
    Ref<tovanix::Wave> wave = waveAt(1);
    tovanix::WaveRun* run = wave->Run();
    run->killedDuringSpawn = true;
    run->paused = true;
    run->pathIndex = 2;
    run->waveNumber = 1;
    run->entryIndex = 3;
    run->totalCount = 9;
    run->spawnedCount = 4;
    run->dropIndex = 5;
    run->remaining = 6;
    run->escaped = 1;
    // The floats here are exact in binary as well as in short decimal form, so the equality checks
    // do not depend on how the text is rounded.
    run->walkSpeed = 2.5f;
    run->timer = 0.25f;
    run->rewardEach = 12.5f;
    run->leaveTimer = 0.75f;
    run->walkProgress = 0.125f;
    run->spawnPoint = V(1, 2, 3);
    run->waveState = 6;
    // Keeps the filled record alive for the comparison after wave->run is replaced.
    Ref<tovanix::WaveRun> saved = wave->run;
    // The backbone's double records these calls: the wave's own ones run.
    wave->tovanix::Wave::SaveState();
    wave->run = New<tovanix::WaveRun>(); // a record that must not survive
    wave->tovanix::Wave::LoadState();
    tovanix::WaveRun* back = wave->Run();
    // If both were the same object, every check below would compare a value with itself.
    ASSERT_NE(back, saved.Get());
    EXPECT_EQ(back->killedDuringSpawn, saved->killedDuringSpawn);
    EXPECT_EQ(back->paused, saved->paused);
    EXPECT_EQ(back->pathIndex, saved->pathIndex);
    EXPECT_EQ(back->waveNumber, saved->waveNumber);
    EXPECT_EQ(back->entryIndex, saved->entryIndex);
    EXPECT_EQ(back->totalCount, saved->totalCount);
    EXPECT_EQ(back->spawnedCount, saved->spawnedCount);
    EXPECT_EQ(back->dropIndex, saved->dropIndex);
    EXPECT_EQ(back->remaining, saved->remaining);
    EXPECT_EQ(back->escaped, saved->escaped);
    EXPECT_EQ(back->walkSpeed, saved->walkSpeed);
    EXPECT_EQ(back->timer, saved->timer);
    EXPECT_EQ(back->rewardEach, saved->rewardEach);
    EXPECT_EQ(back->leaveTimer, saved->leaveTimer);
    EXPECT_EQ(back->walkProgress, saved->walkProgress);
    EXPECT_EQ(back->spawnPoint.y, saved->spawnPoint.y);
    EXPECT_EQ(back->waveState, saved->waveState);
}

// The reward each monster of a wave brings, saved far past the wave's whole
// reward (each monster's coins would be spawned without end), and a walk
// that is not a number: both clamped, with one error naming the wave.
TEST_F(EnemyBossTest, ADamagedWaveRunIsClampedToTheWavesOwnReward)
{
    Ref<tovanix::Wave> wave = waveAt(1);
    wave->Run()->rewardEach = 3.0e38f;
    wave->Run()->walkProgress = std::nanf("");
    // An undamaged value beside the two bad ones; it must come through unchanged while they are
    // corrected.
    wave->Run()->waveState = 6;
    wave->tovanix::Wave::SaveState();
    wave->run = New<tovanix::WaveRun>();
    ScopedLogCapture logs;
    wave->tovanix::Wave::LoadState();
    EXPECT_LE(wave->Run()->rewardEach, static_cast<float>(wave->GetReward()));
    EXPECT_EQ(wave->Run()->walkProgress, 0.0f);
    EXPECT_EQ(wave->Run()->waveState, 6);
    // Two fields were damaged, but the record is reported once, under the name of the wave's
    // object.
    ASSERT_EQ(logs.Errors().size(), 1u);
    EXPECT_NE(
        logs.Errors()[0].find("saved value of " + tovanix::Utf8(wave->get_gameObject()->get_name()) + " is damaged"),
        std::string::npos)
        << logs.Errors()[0];
}
} // namespace
} // namespace GameTests
