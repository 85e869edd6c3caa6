// The straight shell: flight, contact, blast and falloff, the ended level,
// and the left-behind object timer.
#include <gtest/gtest.h>

#include "Scripts/Game/Combat/TowerBullet.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Tests/Combat/ShotFixture.h"

namespace GameTests
{
namespace
{
using tovanix::TowerBullet;

class ShotShellTest : public ShotFixture
{
protected:
    void SetUp() override
    {
        ShotFixture::SetUp();
        // Quarter-second steps keep every distance below exact in floats.
        SetStepTime(0.25f);
        m_Shell = MakeMeshPrefab("Shell", 0.1f);
        m_Blast = MakeMeshPrefab("Blast", 1.0f);
    }
    void TearDown() override
    {
        m_Shell = nullptr;
        m_Blast = nullptr;
        ShotFixture::TearDown();
    }

    Ref<TowerBullet> MakeShell(int32_t impactFx = 0)
    {
        return MakeShot<TowerBullet>(
            [&](Ref<TowerBullet> shot)
            {
                shot->shellPrefab = m_Shell;
                shot->blastPrefab = m_Blast;
                shot->impactFxId = impactFx;
            });
    }

    // Static: script references live where the collector scans.
    static inline Ref<VeltoEngine::GameObject> m_Shell;
    static inline Ref<VeltoEngine::GameObject> m_Blast;
};

TEST_F(ShotShellTest, AFinalStepAtLeastTheRemainingDistanceLandsExactlyOnTheTargetAndEnds)
{
    Ref<tovanix::Tower> tower = MakeTower(0);
    Ref<TowerBullet> shot = MakeShell(7);
    // Speed 2 at 0.25 s steps: 0.5 a step, so the second step lands.
    EXPECT_FLOAT_EQ(shot->LaunchAt(MakeWeapon(5.0f, 2.0f, 1.0f, 0.0f), tower, V(1.0f, 0.0f, 0.0f)), 1.0f);
    Frame();
    EXPECT_FALSE(shot->arrived);
    EXPECT_EQ(shot->get_transform()->get_position().x, 0.5f);
    EXPECT_TRUE(Plays().empty());
    Frame();
    EXPECT_TRUE(shot->arrived);
    const VeltoEngine::Vector3 landed = shot->get_transform()->get_position();
    EXPECT_EQ(landed.x, 1.0f);
    EXPECT_EQ(landed.y, 0.0f);
    EXPECT_EQ(landed.z, 0.0f);
    // Nobody near: it ends in the same step's post-step, with its impact.
    EXPECT_EQ(shot->state, tovanix::BulletFinished);
    ASSERT_EQ(Plays().size(), 1u);
    EXPECT_EQ(Plays()[0].id, 7);
    EXPECT_EQ(Plays()[0].at.x, 1.0f);
}

TEST_F(ShotShellTest, OnlyTheTouchingMonsterFurthestAlongCountsSoAnUntargetableOneLetsTheShellFlyOn)
{
    struct Case
    {
        int32_t towerType;
        float flyerLoss;
        float walkerLoss;
    };
    // A type-0 tower cannot hit the flyer in front: the shell passes both.
    // A type-2 tower hits the flyer, and only the flyer.
    for (const Case& c : {Case{0, 0.0f, 0.0f}, Case{2, 5.0f, 0.0f}})
    {
        SCOPED_TRACE(c.towerType);
        Ref<tovanix::Monster> flyer = MonsterAt(V(1.0f, 0.0f, 0.0f), 1);
        Ref<tovanix::Monster> walker = MonsterAt(V(1.0f, 0.0f, 0.0f), 0);
        flyer->State()->progress = 0.8f;
        walker->State()->progress = 0.2f;
        Ref<TowerBullet> shot = MakeShell();
        shot->LaunchAt(MakeWeapon(5.0f, 2.0f, 1.0f, 0.0f), MakeTower(c.towerType), V(3.0f, 0.0f, 0.0f));
        Frames(8);
        EXPECT_EQ(shot->state, tovanix::BulletFinished);
        EXPECT_EQ(flyer->GetHealth(), 100.0f - c.flyerLoss);
        EXPECT_EQ(walker->GetHealth(), 100.0f - c.walkerLoss);
        if (c.towerType == 0)
        {
            EXPECT_EQ(shot->get_transform()->get_position().x, 3.0f);
        }
        monsters->Remove(flyer);
        monsters->Remove(walker);
    }
}

TEST_F(ShotShellTest, WithoutABlastTheContactDamagesSlowsAndSounds)
{
    Ref<tovanix::Monster> monster = MonsterAt(V(1.0f, 0.0f, 0.0f));
    monster->hitSound = 12;
    Ref<tovanix::TowerWeapon> weapon = MakeWeapon(5.0f, 2.0f, 1.0f, 0.0f);
    weapon->slowFactor = 0.5f;
    weapon->slowDuration = 2.0f;
    Ref<TowerBullet> shot = MakeShell();
    shot->Launch(weapon, monster, MakeTower(0));
    Frames(2);
    EXPECT_EQ(shot->state, tovanix::BulletFinished);
    EXPECT_TRUE(shot->finished);
    EXPECT_EQ(monster->GetHealth(), 95.0f);
    EXPECT_TRUE(monster->IsSlowed());
    EXPECT_TRUE(Has("Sound.Play 12"));
}

// The editor's spheres: the shell's solid one in flight, the blast's green
// wire outline once it bursts.
TEST_F(ShotShellTest, TheGizmoIsTheShellInFlightAndTheBlastWhileItBursts)
{
    Ref<tovanix::Monster> target = MonsterAt(V(1.0f, 0.0f, 0.0f));
    Ref<TowerBullet> shot = MakeShell();
    shot->Launch(MakeWeapon(5.0f, 2.0f, 1.0f, 1.0f), target, MakeTower(0));
    tovanix::GizmoRecorder flying;
    {
        tovanix::ScopedGizmoRecorder scoped(flying);
        shot->OnDrawGizmos();
    }
    ASSERT_EQ(flying.spheres.size(), 1u);
    EXPECT_TRUE(flying.spheres[0].solid);
    EXPECT_FLOAT_EQ(flying.spheres[0].radius, shot->shellRenderer->get_bounds().GetExtents().x);
    Frame();
    ASSERT_EQ(shot->state, tovanix::BulletBlast);
    tovanix::GizmoRecorder bursting;
    tovanix::ScopedGizmoRecorder scoped(bursting);
    shot->OnDrawGizmos();
    ASSERT_EQ(bursting.spheres.size(), 1u);
    EXPECT_FALSE(bursting.spheres[0].solid);
    EXPECT_FLOAT_EQ(bursting.spheres[0].radius, shot->GetBlastExtents().x);
    EXPECT_EQ(bursting.spheres[0].color.g, 1.0f);
    EXPECT_EQ(bursting.spheres[0].color.r, 0.0f);
    EXPECT_EQ(bursting.spheres[0].center.x, shot->get_transform()->get_position().x);
}

TEST_F(ShotShellTest, ABurstingShellHitsPlainlyAndItsBlastSlowsOnceAndFallsOffWithDistance)
{
    Ref<tovanix::Monster> target = MonsterAt(V(1.0f, 0.0f, 0.0f));
    target->hitSound = 12;
    target->State()->progress = 0.5f;
    // On the same ground spot but with its centre lifted out of the blast's
    // reach: the falloff must not turn into healing.
    Ref<tovanix::Monster> lifted = MonsterAt(V(1.0f, 0.0f, 0.0f));
    lifted->centerOffset = V(0.0f, 5.0f, 0.0f);
    lifted->State()->progress = 0.1f;
    // Beside the burst, inside its reach on the ground.
    Ref<tovanix::Monster> side = MonsterAt(V(1.0f, 0.0f, 0.6f));
    side->State()->progress = 0.05f;
    Ref<tovanix::TowerWeapon> weapon = MakeWeapon(5.0f, 2.0f, 1.0f, 1.0f);
    weapon->slowFactor = 0.5f;
    weapon->slowDuration = 2.0f;
    Ref<TowerBullet> shot = MakeShell();
    shot->Launch(weapon, target, MakeTower(0));
    Frame();
    // The contact: plain damage, no slow, no sound; the blast starts there.
    ASSERT_EQ(shot->state, tovanix::BulletBlast);
    EXPECT_EQ(target->GetHealth(), 95.0f);
    EXPECT_FALSE(target->IsSlowed());
    EXPECT_FALSE(Has("Sound.Play 12"));
    EXPECT_FLOAT_EQ(shot->damage, 5.0f); // per second over a 1 s blast

    // Blast damage of a step: 5 per second x 0.25 s x (1 - d / (r + m)).
    const float reach = shot->GetBlastExtents().x + side->GetRadius();
    const float distance =
        VeltoEngine::Vector3::DistanceBetween(shot->get_transform()->get_position(), side->GetCenter());
    ASSERT_GT(distance, 0.5f);
    Frame();
    EXPECT_FLOAT_EQ(side->GetHealth(), 100.0f - 1.25f * (1.0f - distance / reach));
    // The target stands at the blast's centre: the full rate.
    EXPECT_FLOAT_EQ(target->GetHealth(), 95.0f - 1.25f);
    EXPECT_TRUE(target->IsSlowed());
    EXPECT_TRUE(Has("Sound.Play 12"));
    EXPECT_EQ(shot->hitMonsters->Count(), 3);
    EXPECT_EQ(lifted->GetHealth(), 100.0f);
    Frames(4);
    EXPECT_EQ(shot->state, tovanix::BulletFinished);
    EXPECT_EQ(lifted->GetHealth(), 100.0f);
}

TEST_F(ShotShellTest, ATwoSecondBlastSpreadsTheWeaponsDamageOverBothSeconds)
{
    Ref<tovanix::Monster> target = MonsterAt(V(1.0f, 0.0f, 0.0f));
    Ref<TowerBullet> shot = MakeShell();
    shot->Launch(MakeWeapon(5.0f, 2.0f, 1.0f, 2.0f), target, MakeTower(0));
    Frame();
    ASSERT_EQ(shot->state, tovanix::BulletBlast);
    EXPECT_EQ(target->GetHealth(), 95.0f);
    EXPECT_FLOAT_EQ(shot->damage, 2.5f); // per second over a 2 s blast
    Frame();
    // At the blast's centre: 2.5 per second x 0.25 s.
    EXPECT_FLOAT_EQ(target->GetHealth(), 95.0f - 0.625f);
    // The time runs down before each step's hits: seven more steps hit, the
    // eighth ends the blast.
    Frames(6);
    EXPECT_EQ(shot->state, tovanix::BulletBlast);
    EXPECT_FLOAT_EQ(target->GetHealth(), 95.0f - 7.0f * 0.625f);
    Frame();
    EXPECT_EQ(shot->state, tovanix::BulletFinished);
    EXPECT_FLOAT_EQ(target->GetHealth(), 95.0f - 7.0f * 0.625f);
}

TEST_F(ShotShellTest, AGrowingBlastScalesUniformlyAndAnInstantOneJumpsToItsScale)
{
    for (float growTime : {0.0f, 0.5f})
    {
        SCOPED_TRACE(growTime);
        Ref<TowerBullet> shot = MakeShot<TowerBullet>(
            [&](Ref<TowerBullet> s)
            {
                s->shellPrefab = m_Shell;
                s->blastPrefab = m_Blast;
                s->blastGrowTime = growTime;
            });
        shot->LaunchAt(MakeWeapon(5.0f, 4.0f, 3.0f, 2.0f), MakeTower(0), V(1.0f, 0.0f, 0.0f));
        Frame();
        ASSERT_EQ(shot->state, tovanix::BulletBlast);
        VeltoEngine::Vector3 scale = shot->get_transform()->get_localScale();
        EXPECT_FLOAT_EQ(scale.x, growTime == 0.0f ? 3.0f : 1.0f);
        Frame();
        scale = shot->get_transform()->get_localScale();
        EXPECT_FLOAT_EQ(scale.x, growTime == 0.0f ? 3.0f : 2.0f);
        EXPECT_EQ(scale.y, scale.x);
        EXPECT_EQ(scale.z, scale.x);
    }
}

TEST_F(ShotShellTest, AnEndingShellLeavesItsTrailAndTimedTracerToTheEffectPool)
{
    Ref<VeltoEngine::GameObject> trailPrefab = MakeAnchorPrefab("Trail");
    Ref<VeltoEngine::GameObject> tracerPrefab = MakeAnchorPrefab("Tracer");
    Ref<TowerBullet> shot = MakeShot<TowerBullet>(
        [&](Ref<TowerBullet> s)
        {
            s->shellPrefab = m_Shell;
            s->trailPrefab = trailPrefab;
            s->tracerPrefab = tracerPrefab;
            s->tracerLifetime = 0.5f;
        });
    shot->LaunchAt(MakeWeapon(5.0f, 2.0f, 1.0f, 0.0f), MakeTower(0), V(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(VeltoEngine::Object::Exists(shot->tracerHead));
    Frame();
    // The tail stays at the muzzle while the shot moves.
    EXPECT_EQ(shot->tracerTail->get_transform()->get_position().x, 0.0f);
    Frame();
    ASSERT_EQ(shot->state, tovanix::BulletFinished);
    Ref<VeltoEngine::Transform> pool = tovanix::FxManager::get_Instance()->get_transform();
    EXPECT_EQ(shot->trail->get_transform()->get_parent().GetObject(), pool.GetObject());
    EXPECT_EQ(shot->tracer->get_transform()->get_parent().GetObject(), pool.GetObject());
    Ref<tovanix::LifeTime> timer = shot->tracer->GetComponent<tovanix::LifeTime>();
    ASSERT_TRUE(VeltoEngine::Object::Exists(timer));
    EXPECT_EQ(timer->timeLeft, 0.5f);
}

TEST_F(ShotShellTest, AfterTheLevelHasEndedAShellMovesButNeverHitsOrFinishes)
{
    Ref<tovanix::Monster> monster = MonsterAt(V(1.0f, 0.0f, 0.0f));
    Ref<TowerBullet> shot = MakeShell();
    shot->LaunchAt(MakeWeapon(5.0f, 2.0f, 1.0f, 0.0f), MakeTower(0), V(2.0f, 0.0f, 0.0f));
    level->SetState(4);
    Frames(6);
    EXPECT_EQ(shot->get_transform()->get_position().x, 2.0f);
    EXPECT_TRUE(shot->arrived);
    EXPECT_EQ(shot->state, tovanix::BulletTravel);
    EXPECT_EQ(monster->GetHealth(), 100.0f);
}

TEST_F(ShotShellTest, ALifeTimeRemovesItsObjectAfterItsEngineTimeAndAnUnsetOneNever)
{
    GameObject* timed = MakeObject("Timed", m_Root);
    GameObject* unset = MakeObject("Unset", m_Root);
    ScriptOf<tovanix::LifeTime>(AddScript<tovanix::LifeTime>(*timed))->SetTime(0.5f);
    AddScript<tovanix::LifeTime>(*unset);
    Ref<VeltoEngine::GameObject> timedObject = ScriptObject(timed);
    Ref<VeltoEngine::GameObject> unsetObject = ScriptObject(unset);
    // Engine frames of 0.25 s: the time runs out on the second.
    RunScriptTestFrame();
    EXPECT_TRUE(VeltoEngine::Object::Exists(timedObject));
    RunScriptTestFrame();
    RunScriptTestFrame();
    EXPECT_FALSE(VeltoEngine::Object::Exists(timedObject));
    EXPECT_TRUE(VeltoEngine::Object::Exists(unsetObject));
}
} // namespace
} // namespace GameTests
