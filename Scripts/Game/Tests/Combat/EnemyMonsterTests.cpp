// The monster: damage, slows, stuns, throws, hops, path ends, drain and
// death, and the manager's queries and steps.
#include <cmath>

#include "Platform/ambrel/GcIncludes.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Tests/Combat/EnemyFixture.h"

namespace GameTests
{
namespace
{
using VeltoEngine::Vector3;

// Runs monsters on a straight path of 10 units along x, so a monster's progress is its distance
// walked divided by 10. Kills are recorded as "Killed" lines in Calls(), in between whatever the
// doubles of the base fixture record there. A step is 1/60 s, which is what turns the step counts
// in the tests into times.
class EnemyMonsterTest : public EnemyFixture
{
protected:
    // Held so that TearDown can remove the same handler object that SetUp added.
    static inline Ref<tovanix::GameStatusMonsterHandler> s_Killed;
    void SetUp() override
    {
        EnemyFixture::SetUp();
        m_Line = MakePath("Line", {V(0, 0, 0), V(10, 0, 0)});
        s_Killed =
            tovanix::GameStatusMonsterHandler::FromLambda([](Ref<tovanix::Monster>) { Calls().push_back("Killed"); });
        tovanix::GameStatus::add_MonsterKilled(s_Killed);
    }
    void TearDown() override
    {
        // The event is static, so a handler left on it would outlive this test and add extra
        // "Killed" lines to a later one's count.
        tovanix::GameStatus::remove_MonsterKilled(s_Killed);
        s_Killed = nullptr;
        m_Line = nullptr;
        EnemyFixture::TearDown();
    }
    // Matches whole lines, so a recorded call that carries an argument must be given with that
    // argument.
    int32_t CountOf(const std::string& line)
    {
        return static_cast<int32_t>(std::count(Calls().begin(), Calls().end(), line));
    }
    // Hangs a child object on the monster as its slow overlay and switches it off first, so an
    // overlay found active later was turned on by a slow.
    Ref<VeltoEngine::GameObject> MakeOverlay(Ref<tovanix::Monster> monster)
    {
        GameObject* overlay = MakeObject("Slow", NativeOf(monster->get_gameObject()));
        Ref<VeltoEngine::GameObject> script = ScriptObject(overlay);
        monster->slowOverlay = script;
        script->SetActive(false);
        return script;
    }
    static inline Ref<tovanix::RNS> m_Line;
};

// The editor's sphere is the hit circle: at the centre, radius times scale.
TEST_F(EnemyMonsterTest, TheGizmoIsTheScaledBodyCircleAtTheCentre)
{
    // The boss's hit radius ignores its scale; its outline does not.
    Ref<tovanix::Monster> cases[] = {MakeMonster(m_Line), MakeBoss(m_Line)};
    // Both kinds must draw radius times scale, here 0.4 * 0.5 = 0.2. The name in the failure
    // message tells which of the two went wrong.
    for (Ref<tovanix::Monster> monster : cases)
    {
        monster->radius = 0.4f;
        monster->State()->scale = 0.5f;
        tovanix::GizmoRecorder recorder;
        tovanix::ScopedGizmoRecorder scoped(recorder);
        monster->DrawGizmos();
        ASSERT_EQ(recorder.spheres.size(), 1u);
        const VeltoEngine::Vector3 centre = monster->GetCenter();
        EXPECT_EQ(recorder.spheres[0].center.x, centre.x);
        EXPECT_EQ(recorder.spheres[0].center.z, centre.z);
        EXPECT_FLOAT_EQ(recorder.spheres[0].radius, 0.2f) << tovanix::Utf8(monster->get_name());
    }
}

// The return value means "this hit killed it", not "it is dead". From 10 health, 4 leaves 6, 1
// leaves 5 and 5 leaves exactly 0, which returns true. Later hits, by damage or by drain, return
// false and health stays at 0 instead of going negative.
TEST_F(EnemyMonsterTest, DamageKillsOnceAndAKillingHitNeverSlows)
{
    Ref<tovanix::Monster> monster = MakeMonster(m_Line);
    const struct
    {
        const char* hit;
        float amount;
        bool killed;
        float health;
    } hits[] = {{"damage", 4.0f, false, 6.0f},
                {"slow", 1.0f, false, 5.0f},
                {"exact", 5.0f, true, 0.0f},
                {"after", 1.0f, false, 0.0f},
                {"drain after", 1.0f, false, 0.0f}};
    // The first hit also goes through the last branch, and its slow does land because the monster
    // survives. The slows of "exact" and "after" are dropped, which is why two modifiers are
    // expected at the end.
    for (const auto& h : hits)
    {
        bool killed = false;
        if (std::string(h.hit) == "slow")
            killed = monster->TakeDamageAndSlow(h.amount, 2.0f, 0.5f);
        else if (std::string(h.hit) == "drain after")
            killed = monster->Drain(h.amount);
        else
            killed = monster->TakeDamageAndSlow(h.amount, 3.0f, 0.25f); // a slow that never lands
        EXPECT_EQ(killed, h.killed) << h.hit;
        EXPECT_EQ(monster->GetHealth(), h.health) << h.hit;
    }
    // Only the non-killing slowing hits added modifiers: the first two hits.
    EXPECT_EQ(monster->Modifiers()->Count(), 2);
}

// An unslowed monster from MakeMonster walks 0.6 units a second. Two halves give 0.25 * 0.6 =
// 0.15, and a minSpeed of 0.2 lifts that to 0.2, so the floor is a speed and not a factor. The
// second area slow takes the place of the first: 0.8 * 0.15 = 0.12, where multiplying both would
// give 0.06.
TEST_F(EnemyMonsterTest, SlowFactorsMultiplyAreFlooredAndTheAreaSlowReplaces)
{
    const float dt = 1.0f / 60.0f;
    const struct
    {
        const char* name;
        float minSpeed;
        float area1, area2;
        float expectedSpeed;
    } cases[] = {
        {"two halves", 0.0f, 0.0f, 0.0f, 0.25f * 0.6f},
        {"floored", 0.2f, 0.0f, 0.0f, 0.2f},
        {"area replaced", 0.0f, 0.5f, 0.8f, 0.8f * 0.25f * 0.6f},
    };
    for (const auto& c : cases)
    {
        Ref<tovanix::Monster> monster = MakeMonster(m_Line);
        monster->minSpeed = c.minSpeed;
        monster->TakeDamageAndSlow(1.0f, 10.0f, 0.5f);
        monster->TakeDamageAndSlow(1.0f, 10.0f, 0.5f);
        if (c.area1 > 0.0f)
        {
            monster->ApplyAreaSlow(10.0f, c.area1);
            monster->ApplyAreaSlow(10.0f, c.area2);
        }
        const float before = monster->GetProgress();
        Steps(1);
        // Progress is a fraction of the path, so the distance of one step, speed * dt, is divided
        // by the path's length of 10.
        EXPECT_FLOAT_EQ(monster->GetProgress() - before, c.expectedSpeed * dt / 10.0f) << c.name;
        monsters->Release(monster);
    }
}

TEST_F(EnemyMonsterTest, TheOverlayGoesOffOnTheStepTheLastSlowExpires)
{
    Ref<tovanix::Monster> monster = MakeMonster(m_Line);
    Ref<VeltoEngine::GameObject> overlay = MakeOverlay(monster);
    // Two steps use up 0.033 s of the 0.04 s and the third passes it, so the overlay has to go off
    // in that same step and not one later.
    monster->TakeDamageAndSlow(1.0f, 0.04f, 0.5f); // expires within the third step
    EXPECT_TRUE(overlay->get_activeSelf());
    Steps(2);
    EXPECT_TRUE(overlay->get_activeSelf());
    EXPECT_TRUE(monster->IsSlowed());
    Steps(1);
    EXPECT_FALSE(monster->IsSlowed());
    EXPECT_FALSE(overlay->get_activeSelf());
}

// Health drops at once, but the shown health slides down to it over about a second, and both the
// scale and the death follow the shown value. The monster therefore stays in the manager's list
// for a while after the hit that killed it.
TEST_F(EnemyMonsterTest, AKilledMonsterShrinksNoSmallerThanMinScaleAndDiesWhenShownHealthReachesZero)
{
    Ref<tovanix::Monster> monster = MakeMonster(m_Line);
    GameObject* body = MakeObject("Body", NativeOf(monster->get_gameObject()));
    monster->body = ScriptObject(body);
    monster->SetReward(0.0f);
    monster->TakeDamage(8.0f);
    Steps(30); // half the drain: shown 6
    // Shown health is 6 of 10, hence a scale of 0.6. At the end of the slide 2 of 10 would give
    // 0.2, but the scale stops at 0.5.
    EXPECT_NEAR(monster->GetScale(), 0.6f, 1e-4f);
    Steps(31);
    EXPECT_EQ(monster->GetScale(), 0.5f);
    EXPECT_EQ(monster->body->get_transform()->get_localScale().x, 0.5f);
    // The killing hit returns true here, yet the kill event and the move to the pool wait for the
    // last 2 points of shown health to run out, about 60 steps. The checks at 58 and 61 steps
    // bracket that moment.
    EXPECT_TRUE(monster->TakeDamage(2.0f));
    Steps(58);
    EXPECT_EQ(monsters->GetCount(), 1);
    EXPECT_EQ(CountOf("Killed"), 0);
    Steps(3);
    EXPECT_EQ(monsters->GetCount(), 0);
    EXPECT_EQ(monsters->GetPoolCount(), 1);
    EXPECT_EQ(CountOf("Killed"), 1);
}

TEST_F(EnemyMonsterTest, GemsAtThePathEndCostALifeEachThenTheMonsterShrinksAway)
{
    Ref<tovanix::RNS> shortPath = MakePath("Short", {V(0, 0, 0), V(1, 0, 0)});
    Ref<tovanix::Monster> monster = MakeMonster(shortPath);
    GiveGems(monster, 3);
    const int32_t lives = status->GetLives();
    // One unit at 0.6 units a second takes 100 steps; the extra one absorbs rounding. State 8 is
    // the exit, and the lives are already taken when it has begun, not when the monster is gone.
    Steps(101);
    EXPECT_EQ(monster->GetStateNumber(), 8);
    EXPECT_EQ(status->GetLives(), lives - 3);
    // The shrinking lasts about 30 steps, so the monster is still listed but almost invisible
    // after 29 and released after 31.
    Steps(29);
    EXPECT_EQ(monsters->GetCount(), 1);
    EXPECT_LT(monster->GetScale(), 0.1f);
    Steps(2);
    EXPECT_EQ(monsters->GetCount(), 0);
    EXPECT_EQ(monster->GetGemCount(), 0);
}

TEST_F(EnemyMonsterTest, AMonsterStillDrainingAtThePathEndEscapesWithoutRewardOrLives)
{
    Ref<tovanix::RNS> shortPath = MakePath("Short", {V(0, 0, 0), V(1, 0, 0)});
    Ref<tovanix::Monster> monster = MakeMonster(shortPath);
    // With such a long drain the shown health is far from zero when the path ends, so a monster
    // whose health is already 0 gets there still walking. Its two gems then cost no lives and no
    // kill is raised. The 140 steps cover 100 of walking and about 30 of shrinking.
    monster->healthDrainTime = 100.0f;
    monster->SetReward(500.0f);
    GiveGems(monster, 2);
    const int32_t lives = status->GetLives();
    EXPECT_TRUE(monster->TakeDamage(10.0f));
    Steps(140);
    EXPECT_EQ(monsters->GetCount(), 0);
    EXPECT_EQ(status->GetLives(), lives);
    EXPECT_EQ(CountOf("Killed"), 0);
}

// A stun lasts 0.2 s, or 12 steps. The second one comes after 6 steps and sets the timer back to
// the full 0.2, so the monster is still stunned 17 steps after the first. The boss has a longer
// stun of 0.3 s.
TEST_F(EnemyMonsterTest, StunsRestartTheHurtTimerAndKeepTheStateToResume)
{
    Ref<tovanix::Monster> monster = MakeMonster(m_Line);
    EXPECT_FALSE(monster->TakeDamageAndStun(1.0f));
    EXPECT_EQ(monster->GetStateNumber(), 9);
    EXPECT_EQ(monster->State()->hurtTimer, 0.2f);
    EXPECT_EQ(monster->State()->frame, monster->frameCount);
    Steps(6);
    const float progress = monster->GetProgress();
    monster->Stun();
    EXPECT_EQ(monster->State()->hurtTimer, 0.2f);
    // The state to resume is still walking (1), not the stun itself (9). If the second stun stored
    // the current state, the monster would come out of it into the stun again.
    EXPECT_EQ(monster->State()->resumeState, 1);
    Steps(11);
    EXPECT_EQ(monster->GetStateNumber(), 9);
    EXPECT_EQ(monster->GetProgress(), progress);
    Steps(2);
    EXPECT_EQ(monster->GetStateNumber(), 1);
    Ref<tovanix::MonsterBoss> boss = MakeBoss(m_Line);
    boss->Stun();
    EXPECT_EQ(boss->State()->hurtTimer, 0.3f);
}

TEST_F(EnemyMonsterTest, AThrownMonsterSpinsAndDiesOnLandingWhateverItsHealth)
{
    Ref<tovanix::Monster> monster = MakeMonster(m_Line);
    Ref<tovanix::MonsterBoss> boss = MakeBoss(m_Line);
    EXPECT_FALSE(boss->ThrowSpinning(V(0, 0, -1)));
    ASSERT_TRUE(monster->ThrowSpinning(V(0, 0, -1)));
    EXPECT_EQ(monster->GetStateNumber(), 7);
    // The spin may go either way, so only its size is checked.
    EXPECT_EQ(std::fabs(monster->State()->spinSpeed), 800.0f);
    EXPECT_FALSE(monster->ThrowSpinning(V(0, 0, -1))); // state above 1
    // The flight takes about 60 steps. Health is untouched while in the air and falls to 0 on
    // landing, where the monster leaves the list at once with no wait for the shown health. The
    // boss, which refused the throw, is the one left.
    Steps(59);
    EXPECT_EQ(monsters->GetCount(), 2);
    EXPECT_EQ(monster->GetHealth(), 10.0f);
    Steps(2);
    EXPECT_EQ(monsters->GetCount(), 1);
    EXPECT_EQ(monster->GetHealth(), 0.0f);
    EXPECT_EQ(CountOf("Killed"), 1);
}

TEST_F(EnemyMonsterTest, AHopAsksALaunchedMonsterToKeepFlyingAndWarns)
{
    Ref<tovanix::RNS> other = MakePath("Other", {V(0, 0, 5), V(10, 0, 5)});
    Ref<tovanix::Monster> flying = MakeMonster(m_Line);
    Ref<tovanix::Monster> walking = MakeMonster(m_Line);
    flying->LaunchOntoPath(other->get_gameObject(), 0.5f, 0.0f, 1.0f, 1.0f);
    // Capturing starts after the launch, so the single warning counted comes from HopAll and
    // belongs to the flying monster. The walking one hops (state 3) without any.
    ScopedLogCapture logs;
    monsters->HopAll();
    EXPECT_EQ(flying->GetStateNumber(), 2);
    EXPECT_EQ(walking->GetStateNumber(), 3);
    EXPECT_EQ(logs.Warnings().size(), 1u);
}

TEST_F(EnemyMonsterTest, APausedLevelAdvancesNothingAndAStoppedClockMovesNoExit)
{
    Ref<tovanix::Monster> monster = MakeMonster(m_Line);
    Steps(10);
    const float progress = monster->GetProgress();
    const Vector3 where = monster->get_transform()->get_position();
    monster->TakeDamageAndSlow(1.0f, 1.0f, 0.5f);
    level->SetState(3);
    Steps(30);
    EXPECT_EQ(monster->GetProgress(), progress);
    // The slow was added just before the pause, so its full second remaining shows that modifier
    // timers stop together with the movement.
    EXPECT_EQ((*monster->Modifiers())[0]->timeLeft, 1.0f);
    EXPECT_EQ(monster->get_transform()->get_position().x, where.x);
    // Exiting under a time scale of 0: no move, no division by zero.
    level->SetState(2);
    monster->ReachEnd();
    // Read after ReachEnd, so only movement made by the frames at time scale 0 would show as a
    // difference.
    const Vector3 before = monster->State()->position;
    Natives().timeScale = 0.0f;
    Steps(3);
    EXPECT_EQ(monster->State()->position.z, before.z);
    EXPECT_TRUE(std::isfinite(monster->get_transform()->get_position().z));
    Natives().timeScale = 1.0f;
}

TEST_F(EnemyMonsterTest, WalkingMonstersAllocateNothingPerStep)
{
    // The monsters walk at most about 0.6 units a second, roughly one unit in the whole test, so
    // none reaches the corner or the end, where a state change could allocate.
    Ref<tovanix::RNS> longPath = MakePath("Long", {V(0, 0, 0), V(500, 0, 0), V(500, 0, 500)});
    for (int32_t i = 0; i < 50; ++i)
        MakeMonster(longPath, 10.0f + static_cast<float>(i));
    // Lets lists and other one-time allocations settle before the measurement starts.
    Steps(5);
    // This counter holds the bytes allocated since the start and does not fall when memory is
    // collected, so even a short-lived temporary in a step would be noticed.
    const size_t before = GC_get_total_bytes();
    Steps(100);
    EXPECT_EQ(GC_get_total_bytes(), before);
    EXPECT_EQ(monsters->GetCount(), 50);
}

// ---- the manager ----
TEST_F(EnemyMonsterTest, RangesAreGroundDistancesStrictlyInsideRadiusPlusRange)
{
    Ref<tovanix::Monster> near = MakeMonster(m_Line);
    Ref<tovanix::Monster> high = MakeMonster(m_Line);
    near->SetPosition(V(3, 0, 0));
    high->SetPosition(V(3, 50, 0)); // same ground point, far above
    auto found = New<tovanix::MonsterManager::DistanceList>();
    // radius 1 + range 2 = 3: exactly 3 is out, a hair less is in.
    monsters->CollectInRange(found, V(0, 7, 0), 2.0f);
    EXPECT_EQ(found->Count(), 0);
    monsters->CollectInRange(found, V(0.0001f, 7, 0), 2.0f);
    ASSERT_EQ(found->Count(), 2);
    // Equal squared distances for two monsters 50 apart in height show that height is left out of
    // the stored value too, not just out of the range test.
    EXPECT_EQ((*found)[0]->sqrDistance, (*found)[1]->sqrDistance);
    // The nearest is measured in 3D.
    EXPECT_EQ(monsters->GetNearest(V(3, 40, 0)).Get(), high.Get());
    // From height 40 the high monster is 10 away and the low one 40; from height 1 it is 49
    // against 1.
    EXPECT_EQ(monsters->GetNearest(V(3, 1, 0)).Get(), near.Get());
}

TEST_F(EnemyMonsterTest, TheFurthestAlongWinsOverTheNearestAndTowersFilterKinds)
{
    Ref<tovanix::Monster> nearer = MakeMonster(m_Line);
    Ref<tovanix::Monster> further = MakeMonster(m_Line);
    Ref<tovanix::Monster> flier = MakeMonster(m_Line);
    nearer->SetPosition(V(1, 0, 0));
    further->SetPosition(V(4, 0, 0));
    flier->SetPosition(V(1, 0, 0));
    // Progress is set by hand and does not match the positions, so an order by distance would give
    // a different answer: the furthest along of the two walkers is also the more distant one.
    nearer->State()->progress = 0.2f;
    further->State()->progress = 0.6f;
    flier->State()->progress = 0.9f;
    flier->monsterType = 1;
    GameObject* towerObject = MakeObject("Tower", m_Root);
    Ref<TowerDouble> tower = ScriptOf<TowerDouble>(AddScript<TowerDouble>(*towerObject));
    // Tower type 0 passes over monsters of type 1, type 1 takes nothing else, and type 2 takes
    // both kinds. That is why the answer moves from the walker at 0.6 to the flier at 0.9 when the
    // type becomes 2.
    tower->towerType = 0;
    EXPECT_EQ(monsters->GetFurthestInRange(tower, V(0, 0, 0), 5.0f).Get(), further.Get());
    auto found = New<tovanix::MonsterManager::DistanceList>();
    monsters->CollectInRangeSorted(found, V(0, 0, 0), 5.0f);
    ASSERT_EQ(found->Count(), 3);
    // Sorted by progress, highest first: 0.9, 0.6, 0.2. The first and last stand at the same
    // point, so distance could not tell them apart.
    EXPECT_EQ((*found)[0]->monster.Get(), flier.Get());
    EXPECT_EQ((*found)[2]->monster.Get(), nearer.Get());
    tower->towerType = 2;
    EXPECT_EQ(monsters->GetFurthestInRange(tower, V(0, 0, 0), 5.0f).Get(), flier.Get());
    tower->towerType = 1;
    monsters->CollectTargetsInRange(found, tower, V(0, 0, 0), 5.0f);
    // The list still held three entries from the sorted query; a count of 1 shows that the call
    // refills it and does not append.
    EXPECT_EQ(found->Count(), 1);
    EXPECT_TRUE(monsters->GetFurthestInRange(tower, V(40, 0, 0), 5.0f).GetObject() == nullptr);
}

// The limit is inclusive here, unlike the strict one of the range queries: with radius 1 a centre
// at distance 1 counts and one at 1.01 does not. Past the end the distance is taken to the end
// point, so the monster at x = 11 is 1 away from x = 10.
TEST_F(EnemyMonsterTest, ASegmentTouchesACircleAtExactlyItsRadius)
{
    Ref<tovanix::Monster> touching = MakeMonster(m_Line);
    Ref<tovanix::Monster> clear = MakeMonster(m_Line);
    Ref<tovanix::Monster> beyondEnd = MakeMonster(m_Line);
    touching->SetPosition(V(5, 3, 1)); // height ignored, 1 from the segment
    clear->SetPosition(V(5, 0, 1.01f));
    beyondEnd->SetPosition(V(11, 0, 0)); // 1 past the end point
    auto found = New<tovanix::MonsterManager::DistanceList>();
    monsters->CollectAlongSegment(found, V(0, 0, 0), V(10, 0, 0));
    ASSERT_EQ(found->Count(), 2);
    EXPECT_EQ((*found)[0]->monster.Get(), touching.Get());
    EXPECT_EQ((*found)[1]->monster.Get(), beyondEnd.Get());
    // The entry holds 0 although the centre is 1 unit off the segment, so this query's sqrDistance
    // must not be read as the distance to the centre.
    EXPECT_EQ((*found)[0]->sqrDistance, 0.0f);
    EXPECT_TRUE(monsters->AnyAlongSegment(found, V(0, 0, 0), V(10, 0, 0)));
    EXPECT_FALSE(monsters->AnyAlongSegment(found, V(0, 0, 5), V(10, 0, 5)));
    ScopedLogCapture logs;
    // A segment of no length has no direction to project on. The call logs one error and returns
    // the origin, not the shared end point (2, 2).
    const VeltoEngine::Vector2 none = monsters->ClosestPointOnSegment(
        VeltoEngine::Vector2(2, 2), VeltoEngine::Vector2(2, 2), VeltoEngine::Vector2(0, 1));
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(logs.Errors().size(), 1u);
    // The point (1, 3) projects straight down onto the segment at (1, 0).
    const VeltoEngine::Vector2 middle = monsters->ClosestPointOnSegment(
        VeltoEngine::Vector2(0, 0), VeltoEngine::Vector2(4, 0), VeltoEngine::Vector2(1, 3));
    EXPECT_EQ(middle.x, 1.0f);
    EXPECT_EQ(middle.y, 0.0f);
}

TEST_F(EnemyMonsterTest, AReleasedBossIsDestroyedAndSlowAllReportsItsCount)
{
    // The count is reported even when there is no monster to slow.
    monsters->SlowAll(2.0f, 0.5f);
    EXPECT_EQ(Calls().back(), "Achievements.CheckMonstersAffected 0");
    Ref<tovanix::MonsterBoss> boss = MakeBoss(m_Line);
    Ref<tovanix::Monster> monster = MakeMonster(m_Line);
    monsters->SlowAll(2.0f, 0.5f);
    EXPECT_EQ(Calls().back(), "Achievements.CheckMonstersAffected 2");
    EXPECT_TRUE(monster->IsSlowed());
    monsters->Release(boss);
    monsters->Release(monster);
    // Two were released but one is pooled: the ordinary monster is kept for reuse, while the boss
    // is destroyed. Its object goes with the next frame, so one is run before checking.
    EXPECT_EQ(monsters->GetPoolCount(), 1);
    RunScriptTestFrame();
    EXPECT_FALSE(VeltoEngine::Object::Exists(boss));
    EXPECT_TRUE(VeltoEngine::Object::Exists(monster));
}
} // namespace
} // namespace GameTests
