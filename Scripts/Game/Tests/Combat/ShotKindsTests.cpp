// The other shot kinds: lobbed shell, ground ray, instant hits, beams, the
// sniper tracer and the sprite beam.
#include <gtest/gtest.h>

#include "Scripts/Game/Combat/TowerBulletBeam.h"
#include "Scripts/Game/Combat/TowerBulletInstant.h"
#include "Scripts/Game/Combat/TowerBulletLob.h"
#include "Scripts/Game/Combat/TowerBulletSniper.h"
#include "Scripts/Game/Combat/TowerLinkBeam.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Tests/Combat/ShotFixture.h"

namespace GameTests
{
namespace
{
// Sets the clock step the tests below count in: four frames make one second, so a time or damage
// rate in a test turns into a whole number of steps. A new step length would invalidate most frame
// counts and health values here.
class ShotKindsTest : public ShotFixture
{
protected:
    void SetUp() override
    {
        ShotFixture::SetUp();
        // A quarter second is exact in binary, so sums of steps and of damage per step can be
        // compared with EXPECT_EQ instead of a tolerance.
        SetStepTime(0.25f);
    }
};

TEST_F(ShotKindsTest, ALobLandsAfterItsFlightTimeWhateverTheDistanceOnAnArcHighestHalfWay)
{
    struct Case
    {
        float distance;
        float speed;
    };
    // Both cases fly for 2 s, so the speed has to follow from the distance: 10 / 2 = 5 and 2 / 2 =
    // 1. The weapon's first parameter is a time for a lob, where the straight shell takes it as a
    // speed.
    for (const Case& c : {Case{10.0f, 5.0f}, Case{2.0f, 1.0f}})
    {
        SCOPED_TRACE(c.distance);
        Ref<tovanix::TowerBulletLob> shot = MakeShot<tovanix::TowerBulletLob>();
        // Flight time 2 s, no blast.
        shot->LaunchAt(MakeWeapon(5.0f, 2.0f, 1.0f, 0.0f), MakeTower(0), V(c.distance, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ(shot->speed, c.speed);
        std::vector<float> lifts;
        // Seven steps make 1.75 s, one short of the landing at 2 s.
        for (int32_t step = 0; step < 7; ++step)
        {
            Frame();
            // The shot's own transform stays on the straight line to the target, while arcPoint
            // carries the height of the arc along z. Their difference is the lift alone.
            lifts.push_back(shot->arcPoint.z - shot->get_transform()->get_position().z);
        }
        EXPECT_FALSE(shot->arrived);
        // The lift of a step is taken before its move: zero on the first,
        // the full arc height on the fifth (half the distance left).
        EXPECT_EQ(lifts[0], 0.0f);
        EXPECT_NEAR(lifts[4], shot->arcHeight, 1e-6f);
        Frame(); // 2 s
        EXPECT_TRUE(shot->arrived);
        EXPECT_EQ(shot->state, tovanix::BulletFinished);
        // On landing the arc point sits exactly on the target with no lift left, hence the exact
        // comparisons.
        EXPECT_EQ(shot->arcPoint.x, c.distance);
        EXPECT_EQ(shot->arcPoint.z, 0.0f);
    }
}

TEST_F(ShotKindsTest, ALobPassesMonstersInFlightAndReportsTheDistinctMonstersItsBlastTouched)
{
    // Under the flight path but 2 units from the landing point. The blast reaches 1 and a
    // monster's radius is 0.5, so neither the flight nor the burst may touch it.
    Ref<tovanix::Monster> passed = MonsterAt(V(2.0f, 0.0f, 0.0f));
    Ref<tovanix::Monster> first = MonsterAt(V(4.0f, 0.0f, 0.0f));
    // Half a unit beside the landing point, within the blast's reach, so that the burst has two
    // monsters to count.
    Ref<tovanix::Monster> second = MonsterAt(V(4.0f, 0.0f, 0.5f));
    Ref<VeltoEngine::GameObject> blast = MakeMeshPrefab("Blast", 1.0f);
    Ref<tovanix::TowerBulletLob> shot =
        MakeShot<tovanix::TowerBulletLob>([&](Ref<tovanix::TowerBulletLob> s) { s->blastPrefab = blast; });
    // Flight 1 s over 4 units, a 0.75 s blast of 3 per second.
    shot->LaunchAt(MakeWeapon(3.0f, 1.0f, 1.0f, 0.75f), MakeTower(0), V(4.0f, 0.0f, 0.0f));
    // At 4 units per second three steps cover 3 units, so the shell is already beyond the monster
    // at 2 when the healths are read.
    Frames(3);
    ASSERT_EQ(shot->state, tovanix::BulletTravel);
    EXPECT_EQ(passed->GetHealth(), 100.0f);
    EXPECT_EQ(first->GetHealth(), 100.0f);
    Frame(); // lands and bursts
    EXPECT_EQ(shot->state, tovanix::BulletBlast);
    Frames(3);
    EXPECT_EQ(shot->state, tovanix::BulletFinished);
    // The blast works over several steps and touches the same two monsters again, yet the report
    // says 2: a monster counts once per shot, not once per hit.
    EXPECT_TRUE(Has("Achievements.CheckShotTargets 2"));
    EXPECT_LT(first->GetHealth(), 100.0f);
    EXPECT_LT(second->GetHealth(), 100.0f);
    EXPECT_EQ(passed->GetHealth(), 100.0f);
}

TEST_F(ShotKindsTest, AGroundRayStunsAndSlowsOnceAndDamagesEveryStepOfItsTime)
{
    Ref<tovanix::Monster> monster = MonsterAt(V(2.0f, 0.0f, 0.0f));
    Ref<VeltoEngine::GameObject> rayPrefab = MakeAnchorPrefab("Ray");
    Ref<tovanix::TowerBulletTwin> shot =
        MakeShot<tovanix::TowerBulletTwin>([&](Ref<tovanix::TowerBulletTwin> s) { s->rayPrefab = rayPrefab; });
    // The ray has no flight. It is in its blast state as soon as its creation hook has run, even
    // before it is launched.
    EXPECT_EQ(shot->state, tovanix::BulletBlast);
    Ref<tovanix::TowerWeapon> weapon = MakeWeapon(4.0f, 0.0f, 1.0f, 1.0f);
    weapon->slowFactor = 0.5f;
    weapon->slowDuration = 5.0f;
    shot->LaunchAt(weapon, MakeTower(0), V(4.0f, 0.0f, 0.0f));
    // 4 per second over 1 s: 1 a step.
    Frame();
    EXPECT_EQ(monster->GetHealth(), 99.0f);
    // State 9 is the stun. It has to be read right after the first step, because 0.2 s is shorter
    // than one step of 0.25 s.
    EXPECT_EQ(monster->GetStateNumber(), 9);
    EXPECT_TRUE(monster->IsSlowed());
    // The stun (0.2 s) is over by the next step and is not given again.
    Frame();
    EXPECT_EQ(monster->GetHealth(), 98.0f);
    EXPECT_NE(monster->GetStateNumber(), 9);
    Frames(2);
    EXPECT_EQ(shot->state, tovanix::BulletFinished);
    // Four steps pass but three do damage: 100 - 3 x 1 = 97. The fourth uses up the last of the 1
    // s and ends the ray before it hits again.
    EXPECT_EQ(monster->GetHealth(), 97.0f);
}

TEST_F(ShotKindsTest, AfterTheLevelHasEndedAGroundRayRunsOutWithoutDamage)
{
    Ref<tovanix::Monster> monster = MonsterAt(V(2.0f, 0.0f, 0.0f));
    Ref<VeltoEngine::GameObject> rayPrefab = MakeAnchorPrefab("Ray");
    Ref<tovanix::TowerBulletTwin> shot =
        MakeShot<tovanix::TowerBulletTwin>([&](Ref<tovanix::TowerBulletTwin> s) { s->rayPrefab = rayPrefab; });
    shot->LaunchAt(MakeWeapon(4.0f, 0.0f, 1.0f, 1.0f), MakeTower(0), V(4.0f, 0.0f, 0.0f));
    // The level ends after the launch, so this covers a ray that is already running. Its time
    // still counts down and it finishes, unlike a straight shell, which stays in its travel state
    // once the level is over.
    level->SetState(4);
    Frames(4);
    EXPECT_EQ(shot->state, tovanix::BulletFinished);
    EXPECT_EQ(monster->GetHealth(), 100.0f);
}

TEST_F(ShotKindsTest, InstantShotsStrikeOnceEvenWithSeveralStepsInAFrame)
{
    auto& gameClock = Statics<tovanix::GameClock>();
    // At this speed one Frame runs several clock steps. A shot that struck on every step would
    // take more than 5 from the monster in a single frame.
    gameClock.speed = 2;
    gameClock.requestedSpeed = 2;
    Ref<tovanix::Monster> monster = MonsterAt(V(2.0f, 0.0f, 1.0f));
    Ref<tovanix::Tower> tower = MakeTower(0);
    Ref<tovanix::TowerWeapon> weapon = MakeWeapon(5.0f, 0.0f, 0.0f, 0.0f);

    Ref<tovanix::TowerBulletSingle> single = MakeShot<tovanix::TowerBulletSingle>();
    single->Launch(weapon, monster, tower);
    Frame();
    EXPECT_EQ(monster->GetHealth(), 95.0f);
    // A dotted line of 20 effects from the muzzle, the last on the target.
    ASSERT_EQ(Plays().size(), 20u);
    // The dotted line is measured against the monster's centre, not its ground position. The
    // target also lies off the x axis, so the end point is checked in more than one direction.
    const VeltoEngine::Vector3 centre = monster->GetCenter();
    for (const FxDouble::Play& play : Plays())
        EXPECT_EQ(play.id, 3);
    EXPECT_NEAR(Plays().back().at.x, centre.x, 1e-5f);
    EXPECT_NEAR(Plays().back().at.y, centre.y, 1e-5f);
    EXPECT_NEAR(Plays().back().at.z, centre.z, 1e-5f);

    // The list of plays is static and still holds the 20 dots of the first shot, which would spoil
    // the count for the second.
    Plays().clear();
    Ref<tovanix::TowerBulletInstantHit> instant =
        MakeShot<tovanix::TowerBulletInstantHit>([](Ref<tovanix::TowerBulletInstantHit> s) { s->hitFxId = 9; });
    instant->Launch(weapon, monster, tower);
    // The second shot strikes the same monster, now at 95, so one hit leaves 90. The extra frame
    // would reveal a repeated hit or a repeated effect.
    Frames(2);
    EXPECT_EQ(monster->GetHealth(), 90.0f);
    ASSERT_EQ(Plays().size(), 1u);
    EXPECT_EQ(Plays()[0].id, 9);
}

TEST_F(ShotKindsTest, ADualShotWithoutChargeDamagesAfterItsRiseAndPull)
{
    Ref<tovanix::Monster> monster = MonsterAt(V(2.0f, 0.0f, 0.0f));
    Ref<tovanix::TowerBulletDual> shot = MakeShot<tovanix::TowerBulletDual>(
        [](Ref<tovanix::TowerBulletDual> s)
        {
            // At 0.25 s a step the rise takes two steps and the pull one. With no charge time the
            // damage falls on the third step, as the pull ends.
            s->riseTime = 0.5f;
            s->pullTime = 0.25f;
            s->chargeTime = 0.0f;
        });
    shot->Launch(MakeWeapon(5.0f, 0.0f, 0.0f, 0.0f), monster, MakeTower(0));
    Frames(2); // the rise
    EXPECT_EQ(shot->phase, 1);
    EXPECT_EQ(monster->GetHealth(), 100.0f);
    Frame(); // the pull
    EXPECT_EQ(monster->GetHealth(), 95.0f);
    // Two more steps after the hit show that the damage is not dealt again.
    Frames(2);
    EXPECT_EQ(monster->GetHealth(), 95.0f);
}

TEST_F(ShotKindsTest, ALaserReachesItsFullLengthPastANearTargetAndStunsOnce)
{
    Ref<tovanix::Monster> target = MonsterAt(V(2.0f, 0.0f, 0.0f));
    Ref<tovanix::Monster> behind = MonsterAt(V(4.5f, 0.0f, 0.0f));
    Ref<tovanix::TowerBulletLaser> shot = MakeShot<tovanix::TowerBulletLaser>();
    // The target at 2 gives the beam its direction, not its length: the launch returns the full 5
    // units and the end point lies at x = 5. The monster at 4.5 is therefore inside the beam.
    EXPECT_FLOAT_EQ(shot->Launch(MakeWeapon(3.0f, 0.0f, 0.0f, 0.9f), target, MakeTower(0)), 5.0f);
    EXPECT_NEAR(shot->targetPoint.x, 5.0f, 1e-5f);
    Frame();
    EXPECT_EQ(behind->GetHealth(), 97.0f);
    EXPECT_EQ(behind->GetStateNumber(), 9);
    Frame();
    // The whole damage on every post-step; the stun only on first contact.
    EXPECT_EQ(behind->GetHealth(), 94.0f);
    EXPECT_NE(behind->GetStateNumber(), 9);
    // The 0.9 s window leaves 0.65, 0.4 and 0.15 s after the first three steps and is used up on
    // the fourth, so there are three hits of 3: 100 - 9 = 91. The remaining steps must add
    // nothing.
    Frames(4);
    // The damage window (0.9 s) is over; the beam animates on.
    EXPECT_EQ(behind->GetHealth(), 91.0f);
    EXPECT_EQ(target->GetHealth(), 91.0f);
    EXPECT_EQ(shot->state, tovanix::BulletTravel);
}

TEST_F(ShotKindsTest, ARayPairDealsItsWholeDamageAtLaunchAndCreditsTheKill)
{
    Ref<tovanix::Monster> monster = MonsterAt(V(2.0f, 0.0f, 0.0f), 0, 5.0f);
    Ref<tovanix::Tower> tower = MakeTower(0);
    Ref<tovanix::TowerBulletRayPair> shot =
        MakeShot<tovanix::TowerBulletRayPair>([](Ref<tovanix::TowerBulletRayPair> s) { s->hitFxId = 4; });
    // Damage equals the monster's health, so the launch itself kills it. The health and the kill
    // are read before any frame runs, which would catch damage put off to a later step.
    shot->Launch(MakeWeapon(5.0f, 0.0f, 0.0f, 0.75f), monster, tower);
    EXPECT_EQ(monster->GetHealth(), 0.0f);
    EXPECT_EQ(tower->GetTotalKills(), 1);
    ASSERT_EQ(Plays().size(), 1u);
    EXPECT_EQ(Plays()[0].id, 4);
    Frames(2);
    EXPECT_EQ(shot->state, tovanix::BulletTravel);
    // The beam is still shown for its 0.75 s, three steps, but the dead monster must not be
    // credited a second time.
    EXPECT_EQ(tower->GetTotalKills(), 1);
    Frame();
    EXPECT_EQ(shot->state, tovanix::BulletFinished);
}

TEST_F(ShotKindsTest, ALinkBeamNeverDamagesFlyingKinds)
{
    Ref<tovanix::Monster> walker = MonsterAt(V(2.0f, 0.0f, 0.0f), 0);
    Ref<tovanix::Monster> flyer = MonsterAt(V(3.0f, 0.0f, 0.0f), 1);
    Ref<tovanix::TowerBulletTwin1> shot = MakeShot<tovanix::TowerBulletTwin1>();
    // A tower that could target both kinds.
    shot->LaunchAt(MakeWeapon(2.0f, 0.0f, 0.0f, 0.75f), MakeTower(2), V(5.0f, 0.0f, 0.0f));
    Frames(2);
    // The full 2 is dealt on each step rather than spread over the beam's time: 100 - 2 x 2 = 96.
    EXPECT_EQ(walker->GetHealth(), 96.0f);
    EXPECT_EQ(flyer->GetHealth(), 100.0f);
    Frame();
    EXPECT_EQ(shot->state, tovanix::BulletFinished);
    // The flyer lies on the beam as well but is left out of the count of monsters touched.
    EXPECT_TRUE(Has("Achievements.CheckShotTargets 1"));
}

// A link tower's beam damages along its link line: the segment starts at
// the muzzle shifted by the tower's linkOffset. Any other tower's starts at
// the muzzle itself.
TEST_F(ShotKindsTest, ALinkTowersBeamStartsItsDamageAtTheMuzzlePlusTheLinkOffset)
{
    GameObject* object = MakeObject("Link tower", m_Root);
    Ref<tovanix::TowerLinkBeam> link = ScriptOf<tovanix::TowerLinkBeam>(AddScript<tovanix::TowerLinkBeam>(*object));
    // The offset matches the spot where the monster stands in each case, 1.5 along z. A beam from
    // the bare muzzle runs along x and misses it.
    link->linkOffset = V(0.0f, 0.0f, 1.5f);
    struct Case
    {
        const char* owner;
        Ref<tovanix::Tower> tower;
        float health;
    };
    for (const Case& c : {Case{"link", link, 96.0f}, Case{"plain", MakeTower(0), 100.0f}})
    {
        // Each case gets a new monster with full health. The one from the case before stays on the
        // same spot, so health must be read from this reference.
        Ref<tovanix::Monster> beside = MonsterAt(V(0.0f, 0.0f, 1.5f), 0);
        Ref<tovanix::TowerBulletTwin1> shot = MakeShot<tovanix::TowerBulletTwin1>();
        shot->LaunchAt(MakeWeapon(2.0f, 0.0f, 0.0f, 0.75f), c.tower, V(5.0f, 0.0f, 0.0f));
        Frames(2);
        EXPECT_EQ(beside->GetHealth(), c.health) << c.owner;
        // Runs the beam past its 0.75 s, so that it is finished before the next case places its
        // monster and cannot damage it.
        Frames(2);
        EXPECT_EQ(shot->state, tovanix::BulletFinished) << c.owner;
    }
}

// The editor's drawings: the ground ray's line from its tail to its head, the
// sniper's hit sphere at its target point.
TEST_F(ShotKindsTest, TheRayAndTheSniperDrawTheirGizmos)
{
    Ref<tovanix::Monster> monster = MonsterAt(V(2.0f, 0.0f, 0.0f));
    Ref<VeltoEngine::GameObject> rayPrefab = MakeAnchorPrefab("Ray");
    Ref<tovanix::TowerBulletTwin> ray =
        MakeShot<tovanix::TowerBulletTwin>([&](Ref<tovanix::TowerBulletTwin> s) { s->rayPrefab = rayPrefab; });
    ray->LaunchAt(MakeWeapon(4.0f, 0.0f, 1.0f, 1.0f), MakeTower(0), V(4.0f, 0.0f, 0.0f));
    // One recorder collects both drawings. The ray adds a line and the sniper a sphere, so the
    // single sphere expected further down also shows that the ray drew none.
    tovanix::GizmoRecorder recorder;
    tovanix::ScopedGizmoRecorder scoped(recorder);
    ray->OnDrawGizmos();
    ASSERT_EQ(recorder.lines.size(), 1u);
    EXPECT_EQ(recorder.lines[0].from.x, ray->rayTail->get_transform()->get_position().x);
    EXPECT_EQ(recorder.lines[0].to.x, ray->rayHead->get_transform()->get_position().x);
    // If the anchors coincided, the two checks above would also pass for a line of no length.
    EXPECT_NE(recorder.lines[0].from.x, recorder.lines[0].to.x);

    Ref<tovanix::TowerBulletSniper> sniper = MakeShot<tovanix::TowerBulletSniper>();
    sniper->Launch(MakeWeapon(7.0f, 4.0f, 0.0f, 0.0f), monster, MakeTower(0));
    sniper->OnDrawGizmos();
    ASSERT_EQ(recorder.spheres.size(), 1u);
    EXPECT_EQ(recorder.spheres[0].center.x, sniper->targetPoint.x);
    EXPECT_EQ(recorder.spheres[0].center.z, sniper->targetPoint.z);
    EXPECT_EQ(recorder.spheres[0].radius, sniper->hitRadius);
}

TEST_F(ShotKindsTest, ASniperTracerHitsTheMonsterAtTheAimPointOnceItHasPassedIt)
{
    Ref<tovanix::Monster> monster = MonsterAt(V(tovanix::TowerBulletSniper::kStripLength / 2.0f, 0.0f, 0.0f));
    Ref<tovanix::Tower> tower = MakeTower(0);
    Ref<tovanix::TowerBulletSniper> shot = MakeShot<tovanix::TowerBulletSniper>();
    shot->Launch(MakeWeapon(7.0f, 4.0f, 0.0f, 0.0f), monster, tower);
    EXPECT_NEAR(shot->tailFraction, 0.5f, 0.02f);
    // The launch gives a value only close to one half. Setting it exactly fixes the moment of the
    // hit, so the updates can be counted.
    shot->tailFraction = 0.5f;
    // Tracer speed 4 from 1 down to -0.5: 0.375 s.
    Statics<tovanix::GameClock>().deltaTime = 0.125f;
    // Update is called directly, so each call moves the tracer by 4 x 0.125 = 0.5: from 1 to 0.5,
    // to 0, to -0.5. The third call passes the monster and hits.
    shot->Update();
    shot->Update();
    EXPECT_EQ(monster->GetHealth(), 100.0f);
    shot->Update();
    EXPECT_EQ(monster->GetHealth(), 93.0f);
    EXPECT_EQ(shot->state, tovanix::BulletFinished);
    // An update after the end must not strike again.
    shot->Update();
    EXPECT_EQ(monster->GetHealth(), 93.0f);
    // The sniper's kills are not credited.
    EXPECT_EQ(tower->GetTotalKills(), 0);
}

TEST_F(ShotKindsTest, ASniperStripRunsItsTracerAndHidesTheColumnsBeyondTheTarget)
{
    struct Case
    {
        float distance;
        std::vector<float> alphas;
    };
    constexpr float kLength = tovanix::TowerBulletSniper::kStripLength;
    // Two rows of four columns, column i at i / 4 along the strip.
    for (const Case& c : {Case{kLength, {1.0f, 1.0f, 1.0f, 1.0f}}, Case{kLength / 2.0f, {1.0f, 1.0f, 1.0f, 0.0f}}})
    {
        SCOPED_TRACE(c.distance);
        Ref<VeltoEngine::Mesh> mesh;
        // The mesh is added in the configure step, so it is already on the object when the shot's
        // creation hook runs. Its 8 vertices form the two rows of four columns.
        Ref<tovanix::TowerBulletSniper> shot = MakeShot<tovanix::TowerBulletSniper>(
            [&](Ref<tovanix::TowerBulletSniper> s) { mesh = AddStripMesh(s->get_gameObject(), 8); });
        shot->Launch(MakeWeapon(7.0f, 4.0f, 0.0f, 0.0f), MonsterAt(V(c.distance, 0.0f, 0.0f)), MakeTower(0));
        Statics<tovanix::GameClock>().deltaTime = 0.125f;
        shot->Update();
        Ref<Array<VeltoEngine::Vector2>> uv = mesh->get_uv();
        Ref<Array<VeltoEngine::Color>> colours = mesh->get_colors();
        // Vertices 0 to 3 are one row and 4 to 7 the other, so i and 4 + i belong to the same
        // column and share their u and alpha. With the target half way, the columns at 0, 0.25 and
        // 0.5 stay visible and the one at 0.75 is hidden.
        for (int32_t i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ((*uv)[i].x, 1.0f + 0.08f * static_cast<float>(i));
            EXPECT_EQ((*uv)[i].y, 0.0f);
            EXPECT_FLOAT_EQ((*uv)[4 + i].x, (*uv)[i].x);
            EXPECT_EQ((*uv)[4 + i].y, 1.0f);
            EXPECT_EQ((*colours)[i].a, c.alphas[i]);
            EXPECT_EQ((*colours)[4 + i].a, c.alphas[i]);
        }
        // The tracer moved on by 4 x 0.125 for the next frame.
        EXPECT_FLOAT_EQ(shot->tracerU, 0.5f);
    }
}

TEST_F(ShotKindsTest, ASpriteBeamChoosesItsSpriteByLengthRoundingHalvesToEven)
{
    struct Case
    {
        float distance;
        int32_t entry;
    };
    // 1.5 and 2.5 both round to 2, where rounding halves up would turn 2.5 into 3. A length of 9
    // is beyond the table and takes the last entry, 3.
    for (const Case& c : {Case{1.5f, 2}, Case{2.5f, 2}, Case{0.4f, 0}, Case{9.0f, 3}})
    {
        SCOPED_TRACE(c.distance);
        Ref<tovanix::TowerBulletSpriteBeam> shot = MakeShot<tovanix::TowerBulletSpriteBeam>(
            [](Ref<tovanix::TowerBulletSpriteBeam> s)
            {
                s->sprites = Array<tovanix::BeamSprite>::New(4);
                for (int32_t i = 0; i < 4; ++i)
                {
                    (*s->sprites)[i] = New<tovanix::BeamSprite>();
                    (*s->sprites)[i]->width = 0.5f + static_cast<float>(i);
                }
                // With a range equal to the number of sprites, the beam's length in units is the
                // index before rounding.
                s->lengthRange = 4.0f;
            });
        EXPECT_FLOAT_EQ(shot->LaunchAt(MakeWeapon(1.0f, 0.0f, 0.0f, 0.0f), MakeTower(0), V(c.distance, 0.0f, 0.0f)),
                        c.distance);
        EXPECT_EQ(shot->spriteIndex, c.entry);
        // The widths 0.5, 1.5, 2.5 and 3.5 all differ, so the beam's size proves which sprite was
        // used.
        EXPECT_EQ(shot->size.z, 0.5f + static_cast<float>(c.entry));
    }
}

TEST_F(ShotKindsTest, ASpriteBeamDamagesAndStunsAtLaunchAndStillShowsItsTime)
{
    // Less health than the damage of 5, so the expected 0 also shows that health stops there
    // instead of going to -2.
    Ref<tovanix::Monster> monster = MonsterAt(V(2.0f, 0.0f, 0.0f), 0, 3.0f);
    Ref<tovanix::Tower> tower = MakeTower(0);
    Ref<tovanix::TowerBulletSpriteBeam> shot = MakeShot<tovanix::TowerBulletSpriteBeam>(
        [](Ref<tovanix::TowerBulletSpriteBeam> s)
        {
            s->sprites = Array<tovanix::BeamSprite>::New(1);
            (*s->sprites)[0] = New<tovanix::BeamSprite>();
            // The display time is set on the shot itself, not taken from the weapon, whose
            // parameters are zero here. Half a second is two steps: still travelling after the
            // first, finished after the second.
            s->duration = 0.5f;
        });
    shot->Launch(MakeWeapon(5.0f, 0.0f, 0.0f, 0.0f), monster, tower);
    EXPECT_EQ(monster->GetHealth(), 0.0f);
    EXPECT_EQ(tower->GetTotalKills(), 1);
    Frame();
    EXPECT_EQ(shot->state, tovanix::BulletTravel);
    Frame();
    EXPECT_EQ(shot->state, tovanix::BulletFinished);
}
} // namespace
} // namespace GameTests
