// What fired power-ups do: the manager's timed effects, the meteor, the
// monster crasher, the tilt-steered objects, and the saved running
// power-ups.
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Tests/Combat/PowerUpFixture.h"

#include "Runtime/core/TestSupport/ScopedLogCapture.h"

#include <cmath>

#include "Scripts/Game/Combat/Meteor.h"
#include "Scripts/Game/Combat/MonsterCrasherObject.h"
#include "Scripts/Game/Combat/SlowCloudObject.h"
#include "Scripts/Game/Combat/StormCloudObject.h"
#include "Scripts/Game/Combat/TornadoObject.h"
#include "Scripts/Game/Effects/SplineSweeps.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Camera.h"

namespace GameTests
{
namespace
{
using tovanix::AbilityManager;
using tovanix::Meteor;
using tovanix::MonsterCrasherObject;
using VeltoEngine::Vector3;

// Adds the bodies the tests act on (standing monsters, aimed meteors, level paths) to
// PowerUpFixture. Tests of the manager's timers step with FrameWithManager. Tests of objects that
// move by themselves use plain Frame, which leaves the manager's Update out.
class PowerUpEffectTest : public PowerUpFixture
{
protected:
    // Three collinear points from x -10 to 10, about 20 units in all. Two paths built with
    // different z therefore never share a point, which tells them apart in the continuation tests.
    Ref<tovanix::RNS> Straight(const std::string& name, float z = 0.0f)
    {
        return MakePath(name, {V(-10, 0, z), V(0, 0, z), V(10, 0, z)});
    }
    // A monster standing at the point: its own path starts there and it
    // does not walk.
    Ref<tovanix::Monster> MonsterAt(Vector3 at, float health)
    {
        // The points run on from the given one, so the monster's start is exactly the point asked
        // for. The zero passed to MakeMonster keeps it there, and distances worked out by a test
        // hold for its whole run.
        Ref<tovanix::RNS> path = MakePath("Stand", {at, at + V(1, 0, 0), at + V(2, 0, 0)});
        Ref<tovanix::Monster> monster = MakeMonster(path, 0.0f);
        monster->SetHealth(health);
        return monster;
    }
    // Returns the game object rather than the script, since that is what the meteorPrefab setting
    // takes.
    Ref<VeltoEngine::GameObject> MeteorPrefab() { return MakeEffectPrefab<Meteor>("Meteor")->get_gameObject(); }
    // A live meteor spawned at the point and aimed like the shower does.
    Ref<Meteor> LiveMeteor(Vector3 at)
    {
        GameObject* object = MakeObject("Live meteor", m_Root);
        object->GetTransform()->SetPosition(Vector3f(at.x, at.y, at.z));
        Ref<Meteor> meteor = ScriptOf<Meteor>(AddScript<Meteor>(*object));
        // The position has to be set before this call, because the landing point is worked out
        // from it. The first argument acts as the far corner of the field: a meteor starting at z
        // 25 gets a target at z 19.9, while one at z 3 keeps z 3.
        meteor->Aim(V(20, 0, 20), AbilityManager::kMeteorAngle);
        return meteor;
    }
    // Read through the engine's main camera, so a test sees the shake as it was really applied and
    // not as the manager stores it.
    Vector3 CameraPosition() { return VeltoEngine::Camera::get_main()->get_transform()->get_position(); }
};

// ---- earthquake ----

TEST_F(PowerUpEffectTest, TheEarthquakeDrainsItsDamageOverItsDurationAndThenStops)
{
    Ref<tovanix::Monster> monster = MonsterAt(V(0, 0, 0), 100.0f);
    abilities->StartEarthquake();
    FrameWithManager();
    const float dt = 1.0f / 60.0f;
    // The very first frame already drains its share: 15 damage over 1 second at 60 frames a second
    // is 0.25, leaving 99.75.
    EXPECT_NEAR(monster->GetHealth(), 100.0f - dt * 15.0f / 1.0f, 1e-4f);
    // With the frame above this makes 71 frames, about 1.18 seconds, which is safely past the
    // one-second duration.
    for (int32_t i = 0; i < 70; ++i)
        FrameWithManager();
    EXPECT_FALSE(abilities->IsEarthquakeActive());
    EXPECT_EQ(Count("Gui.SetPowerUpButtonFlag 0"), 1);
    // The drain stopped with the timer: 15 in all, give or take a frame.
    EXPECT_NEAR(monster->GetHealth(), 85.0f, 0.3f);
}

// The shake swells and fades along half a sine wave over the duration, and the camera's z offset
// must stay below amplitude times that envelope. The amplitude is 0.1 plain and 0.2 with the key
// held.
TEST_F(PowerUpEffectTest, HoldingSpaceDoublesTheShakeAmplitude)
{
    for (bool boost : {false, true})
    {
        TestInput().boostKey = boost;
        // The 120 frames below cover only 2 of these 10 seconds, so the quake is still running at
        // each check. The envelope climbs to about sin(0.2 * pi) = 0.59 by then.
        abilities->Earthquake()->duration = 10.0f;
        abilities->Earthquake()->damage = 0.0f;
        abilities->StartEarthquake();
        // Taken after the start, as the offset is measured from the rest position the manager
        // holds for this quake.
        const Vector3 rest = abilities->cameraRest;
        bool beyondPlain = false;
        for (int32_t i = 0; i < 120; ++i)
        {
            FrameWithManager();
            const float envelope = std::sin((1.0f - abilities->earthquakeTimer / 10.0f) * 3.14159265f);
            const float offset = std::fabs(CameraPosition().z - rest.z);
            EXPECT_LE(offset, (boost ? 0.2f : 0.1f) * envelope + 1e-5f);
            // The upper bound alone would also pass if the key did nothing. Seeing at least one
            // offset above the plain limit proves the boost, and seeing none proves its absence.
            beyondPlain = beyondPlain || offset > 0.1f * envelope + 1e-5f;
        }
        EXPECT_EQ(beyondPlain, boost);
        // Ends the quake by hand so that the second pass starts a fresh one with a full timer.
        abilities->StopEarthquake();
    }
}

TEST_F(PowerUpEffectTest, AMeteorImpactOnlyExtendsARunningEarthquakeOrStartsAShortHarmlessShake)
{
    Ref<tovanix::Monster> monster = MonsterAt(V(0, 0, 5), 100.0f);
    abilities->Earthquake()->duration = 4.0f;
    abilities->StartEarthquake();
    // Close to the end of a 4 second quake. The shake then lifts the timer to 2, half of the
    // running duration, and its own arguments of 0 damage and 1 second do not replace the stored
    // 15 and 4.
    abilities->earthquakeTimer = 0.5f;
    abilities->Shake(0.0f, 1.0f);
    EXPECT_EQ(abilities->earthquakeTimer, 2.0f);
    EXPECT_EQ(abilities->Earthquake()->damage, 15.0f);
    EXPECT_EQ(abilities->Earthquake()->duration, 4.0f);
    // Without this the second Shake would again find a quake running and take the extending
    // branch.
    abilities->StopEarthquake();

    Calls().clear();
    abilities->SetDustEmitting(false);
    abilities->Shake(0.0f, 1.0f);
    EXPECT_TRUE(abilities->IsEarthquakeActive());
    // With nothing running, the second argument becomes the timer. The zero damage is what leaves
    // the monster at 100 after half a second of shaking.
    EXPECT_EQ(abilities->earthquakeTimer, 1.0f);
    for (int32_t i = 0; i < 30; ++i)
        FrameWithManager();
    EXPECT_EQ(monster->GetHealth(), 100.0f);
}

// ---- money rain ----

TEST_F(PowerUpEffectTest, MoneyRainDropsTenCoinsInTenSecondsTheFirstAtOnce)
{
    abilities->StartMoneyRain();
    std::vector<int32_t> dropFrames;
    // Stays at -1 until the end is reported. It also serves as the loop's stop condition, with 700
    // frames (about 11.7 seconds) as the limit for a rain that never ends.
    int32_t endedFrame = -1;
    float left = abilities->coinsLeft;
    for (int32_t frame = 1; frame <= 700 && endedFrame < 0; ++frame)
    {
        FrameWithManager();
        // A fall in the remaining count marks a drop, so the test doesn't depend on what happens
        // to the coins after they are made.
        if (abilities->coinsLeft < left)
            dropFrames.push_back(frame);
        left = abilities->coinsLeft;
        if (Count("Ended 2") > 0)
            endedFrame = frame;
    }
    // Fatal on purpose: front() and back() below must not be called on an empty vector.
    ASSERT_EQ(dropFrames.size(), 10u);
    EXPECT_EQ(dropFrames.front(), 1);
    EXPECT_GE(Coins()->Count(), 1);
    ASSERT_GT(endedFrame, 0);
    // Ten drops one second apart begin on frame 1, so the last comes at about 9 seconds. The rain
    // still waits out the full interval after it and ends at about 10.
    EXPECT_NEAR((endedFrame - dropFrames.back()) / 60.0f, 1.0f, 0.05f);
    EXPECT_EQ(Count("Ended 2"), 1);
}

TEST_F(PowerUpEffectTest, ARecordWithoutCoinsOrMeteorsDropsNothing)
{
    // Zero and negative counts are both covered. The effects still run for their second and report
    // their end, and the -1 is left as it was instead of being counted down.
    abilities->MoneyRain()->count = 0.0f;
    abilities->MoneyRain()->duration = 1.0f;
    abilities->StartMoneyRain();
    abilities->MeteorShower()->count = -1.0f;
    abilities->MeteorShower()->duration = 1.0f;
    // Needed even though nothing will fall: a shower without a prefab refuses to start, and then
    // no end would be reported for it.
    abilities->MeteorShower()->meteorPrefab = MeteorPrefab();
    abilities->StartMeteorShower();
    for (int32_t i = 0; i < 70; ++i)
        FrameWithManager();
    EXPECT_EQ(Coins()->Count(), 0);
    EXPECT_EQ(abilities->meteorsLeft, -1.0f);
    EXPECT_EQ(Count("Ended 2"), 1);
    EXPECT_EQ(Count("Ended 4"), 1);
}

TEST_F(PowerUpEffectTest, AnEffectWithoutItsPrefabOrItsPathLogsAnErrorAndStartsNothing)
{
    // Each row pairs a start method with the one error it must log. The methods share a signature,
    // so they can be called through a member pointer.
    const struct
    {
        const char* effect;
        void (AbilityManager::*start)();
        const char* error;
    } cases[] = {
        {"meteor shower", &AbilityManager::StartMeteorShower, "The meteor shower has no meteor prefab"},
        {"slow cloud", &AbilityManager::StartSlowCloud, "The slow cloud has no prefab"},
        {"storm cloud", &AbilityManager::StartStormCloud, "The storm cloud has no prefab"},
        {"tornado", &AbilityManager::StartTornado, "The tornado has no prefab"},
        {"crasher", &AbilityManager::StartCrasher, "The monster crasher has no prefab"},
    };
    for (const auto& c : cases)
    {
        // A new capture for each row, so the comparison with a one-element list also proves that
        // no second error was logged.
        ScopedLogCapture logs;
        (abilities.Get()->*c.start)();
        EXPECT_EQ(logs.Errors(), std::vector<std::string>{c.error}) << c.effect;
    }
    EXPECT_FALSE(abilities->meteorShowerActive);
    EXPECT_FALSE(Alive(abilities->stormCloudInstance));
    EXPECT_FALSE(Alive(abilities->tornadoInstance));
    EXPECT_FALSE(Alive(abilities->crasherInstance));
    for (const char* event : {"Started 4", "Started 6", "Started 8"})
        EXPECT_EQ(Count(event), 0) << event;

    // A crasher without a path could never drive nor end: it is not made,
    // and its power-up counts as over.
    abilities->Crasher()->prefab = MakeEffectPrefab<MonsterCrasherObject>("Vehicle")->get_gameObject();
    // The prefab is set this time, which gets the start past the prefab check and on to the path
    // check.
    abilities->Crasher()->path = nullptr;
    ScopedLogCapture logs;
    abilities->StartCrasher();
    EXPECT_EQ(logs.Errors(), std::vector<std::string>{"The monster crasher has no path"});
    EXPECT_FALSE(Alive(abilities->crasherInstance));
    // The setting has been cleared by the failed start, and this is how the power-up counts as
    // over.
    EXPECT_FALSE(Alive(abilities->Crasher()->prefab));
}

TEST_F(PowerUpEffectTest, ASlowCloudSlowsEveryMonsterWhereverItIsReleasedAndLeavesNoCloud)
{
    Ref<tovanix::SlowCloudObject> settings = MakeEffectPrefab<tovanix::SlowCloudObject>("Slow cloud");
    settings->slowTime = 2.0f;
    settings->slowFactor = 0.5f;
    Ref<tovanix::Monster> near = MonsterAt(V(0, 0, 0), 10.0f);
    Ref<tovanix::Monster> far = MonsterAt(V(15, 0, 15), 10.0f);
    Ref<tovanix::PowerUpSlowCloud> pickup = MakePickup<tovanix::PowerUpSlowCloud>(V(0, 0, 0));
    pickup->Settings()->prefab = settings->get_gameObject();
    // At 100 pixels to a unit, the scale noted in the shower test below, this releases the cloud
    // near (-9, -9), away from both monsters. The slow must therefore come from something other
    // than distance.
    TestInput().mouse = V(-900, -900, 0);
    abilities->Activate(pickup);
    for (Ref<tovanix::Monster> monster : {near, far})
    {
        // Both monsters carry the prefab's own factor and full time, since no frame has run yet to
        // use any of it up.
        EXPECT_EQ(monster->AreaSlow()->factor, 0.5f);
        EXPECT_EQ(monster->AreaSlow()->timeLeft, 2.0f);
    }
    EXPECT_EQ(Count("Sound.Play 6"), 1);
    // The 2 is the number of monsters slowed, so the far one is counted as well.
    EXPECT_EQ(Count("Achievements.CheckMonstersAffected 2"), 1);
    EXPECT_TRUE(Gone(abilities->slowCloudInstance));
    // The prefab stays set: a saved level restarts the slow.
    EXPECT_TRUE(Alive(abilities->SlowCloud()->prefab));
}

// ---- meteor shower and meteors ----

TEST_F(PowerUpEffectTest, AShowerWithoutSpreadDropsEveryMeteorOnTheAimPoint)
{
    Ref<tovanix::MeteorShower> pickup = MakePickup<tovanix::MeteorShower>(V(0, 0, 0));
    pickup->Settings()->spread = 0.0f;
    pickup->Settings()->count = 3.0f;
    // Three meteors over 3 seconds, and the 200 frames below last about 3.3, so the whole shower
    // has been dropped when the meteors are counted.
    pickup->Settings()->duration = 3.0f;
    pickup->Settings()->meteorPrefab = MeteorPrefab();
    TestInput().mouse = V(300, 200, 0); // (3, 5, 2) on the stand-in camera
    abilities->Activate(pickup);
    EXPECT_EQ(Count("Started 4"), 1);
    const Vector3 centre = abilities->MeteorShower()->centre;
    EXPECT_EQ(centre.x, 3.0f);
    EXPECT_EQ(centre.z, 2.0f);
    for (int32_t i = 0; i < 200; ++i)
        FrameWithManager();
    Ref<Array<Meteor>> found =
        Ref<Array<Meteor>>::FromObject(VeltoEngine::Object::FindObjectsOfType(TypeOf<Meteor>()).GetObject());
    int32_t dropped = 0;
    for (int32_t i = 0; i < found->Count(); ++i)
    {
        // Only meteors active in the hierarchy count as dropped; an inactive object carrying the
        // script must not raise the total.
        if (!(*found)[i]->get_gameObject()->get_activeInHierarchy())
            continue;
        ++dropped;
        EXPECT_EQ((*found)[i]->GetTarget().x, 3.0f);
        EXPECT_EQ((*found)[i]->GetTarget().z, 2.0f);
    }
    EXPECT_EQ(dropped, 3);
}

TEST_F(PowerUpEffectTest, StoppingTheShowerStopsTheEarthquake)
{
    abilities->MeteorShower()->meteorPrefab = MeteorPrefab();
    abilities->StartMeteorShower();
    // Started by hand, so there is a quake to stop without waiting for a meteor to land.
    abilities->StartEarthquake();
    abilities->StopMeteorShower();
    EXPECT_FALSE(abilities->meteorShowerActive);
    EXPECT_FALSE(abilities->IsEarthquakeActive());
    // Stopping early is not the same as running out: no end is reported for the shower.
    EXPECT_EQ(Count("Ended 4"), 0);
}

TEST_F(PowerUpEffectTest, AMeteorLandsAfterElevenUnitsAtItsSpeedWithoutOvershooting)
{
    Natives().frameDelta = 0.1f;
    Ref<Meteor> meteor = LiveMeteor(V(0, 0, 0));
    EXPECT_NEAR(Vector3::DistanceBetween(meteor->GetPosition(), meteor->GetTarget()), 11.0f, 1e-4f);
    // At 0.5 units a frame the 11 units take 22 frames. After 21 the meteor has fallen 10.5 and is
    // still in flight, state 0.
    Frames(21);
    EXPECT_EQ(meteor->GetState(), 0);
    Frame();
    EXPECT_EQ(meteor->GetState(), 1);
    // Compared as the same point and not just as near: the last step has to finish on the target
    // itself.
    EXPECT_TRUE(Same(meteor->GetPosition(), meteor->GetTarget()));
    EXPECT_EQ(Count("Sound.Play 47"), 1);
    EXPECT_TRUE(abilities->IsEarthquakeActive());
}

TEST_F(PowerUpEffectTest, AMeteorHitsOnlyMonstersStrictlyInsideItsReach)
{
    Natives().frameDelta = 0.1f;
    // Reach is the monster's own radius plus 2. The monster built here only supplies that radius
    // and stands 50 units away, where the impact can't touch it.
    const float reach = MonsterAt(V(50, 0, 0), 10.0f)->GetRadius() + 2.0f;
    // Exactly on the boundary, which must count as outside. The other monster is 0.01 nearer and
    // must be hit, so the pair pins down a strict comparison.
    Ref<tovanix::Monster> probe = MonsterAt(V(reach, 0, 0), 10.0f);
    Ref<tovanix::Monster> inside = MonsterAt(V(0, 0, reach - 0.01f), 10.0f);
    Ref<Meteor> meteor = LiveMeteor(V(0, 0, 0));
    // One frame more than the 22 the fall takes.
    Frames(23);
    ASSERT_EQ(meteor->GetState(), 1);
    EXPECT_EQ(probe->GetHealth(), 10.0f);
    // One impact costs 4 health, 10 to 6, and is applied only once although a further frame runs
    // after landing.
    EXPECT_EQ(inside->GetHealth(), 6.0f);
}

// The editor's sphere of the meteor's impact reach, where it is.
TEST_F(PowerUpEffectTest, TheMeteorGizmoIsItsReachAtItsPosition)
{
    Ref<Meteor> meteor = LiveMeteor(V(1, 0, 2));
    tovanix::GizmoRecorder recorder;
    tovanix::ScopedGizmoRecorder scoped(recorder);
    meteor->DrawGizmos();
    // Fatal, because the checks below index the first sphere.
    ASSERT_EQ(recorder.spheres.size(), 1u);
    EXPECT_EQ(recorder.spheres[0].center.x, meteor->GetPosition().x);
    EXPECT_EQ(recorder.spheres[0].center.y, meteor->GetPosition().y);
    EXPECT_EQ(recorder.spheres[0].radius, meteor->radius);
}

TEST_F(PowerUpEffectTest, AMeteorLandingAfterTheLevelEndedShakesButHurtsNobodyAndFades)
{
    Natives().frameDelta = 0.1f;
    Ref<tovanix::Monster> monster = MonsterAt(V(0, 0, 0), 10.0f);
    Ref<Meteor> meteor = LiveMeteor(V(0, 0, 0));
    Frames(20); // 1 unit short of the landing point
    // The battle's own units are not stepped further: the meteor alone.
    level->SetState(4);
    // Two direct ticks of 0.5 units cover the last unit, so the landing happens while the level is
    // in state 4.
    meteor->Tick();
    meteor->Tick();
    EXPECT_EQ(meteor->GetState(), 1);
    EXPECT_EQ(Count("Sound.Play 47"), 1);
    EXPECT_TRUE(abilities->IsEarthquakeActive());
    EXPECT_EQ(monster->GetHealth(), 10.0f);
    // Another 0.6 seconds of ticks, enough for the landed meteor to fade out and remove itself.
    for (int32_t i = 0; i < 6; ++i)
        meteor->Tick();
    level->SetState(2);
    EXPECT_TRUE(Gone(meteor));
}

TEST_F(PowerUpEffectTest, AMeteorSpawnedBeyondTheTopEdgeLandsJustInsideIt)
{
    Ref<Meteor> meteor = LiveMeteor(V(0, 0, 25));
    // The field ends at 20 and the landing point is held 0.1 inside it. The second meteor shows
    // that a start within the field is left alone.
    EXPECT_FLOAT_EQ(meteor->GetTarget().z, 19.9f);
    EXPECT_EQ(LiveMeteor(V(0, 0, 3))->GetTarget().z, 3.0f);
}

// ---- monster crasher ----

class CrasherTest : public PowerUpEffectTest
{
protected:
    // The object is inactive while the script is added, so waking is put off until the speed is
    // set. Waking divides the speed by 100; a value assigned after that would stay undivided.
    Ref<MonsterCrasherObject> LiveCrasher(float speed = 5.0f)
    {
        GameObject* object = MakeObject("Crasher", m_Root);
        ScriptObject(object)->SetActive(false);
        Ref<MonsterCrasherObject> crasher = ScriptOf<MonsterCrasherObject>(AddScript<MonsterCrasherObject>(*object));
        crasher->speed = speed;
        ScriptObject(object)->SetActive(true); // wakes: speed / 100
        return crasher;
    }
};

TEST_F(CrasherTest, APrefabSpeedOfFiveCrawlsAtAHundredthOfIt)
{
    Ref<MonsterCrasherObject> crasher = LiveCrasher();
    EXPECT_FLOAT_EQ(crasher->speed, 0.05f);
    Ref<tovanix::RNS> path = Straight("Path");
    crasher->SetPath(path);
    Frames(60);
    // Progress starts at 1, the end of the path, and falls towards 0. One second at 0.05 units
    // over a length of 20 gives 1 - 0.0025 = 0.9975.
    EXPECT_NEAR(crasher->progress, 1.0f - 0.05f / path->GetTotalLength(), 1e-5f);
}

TEST_F(CrasherTest, TheDamagePoolIsSpentOnMonstersInReachThenItCrashes)
{
    // Becomes 1000 units a second on waking, or about 16.7 units a frame. The starting progress
    // below is set beyond 1 by just that much.
    Ref<MonsterCrasherObject> crasher = LiveCrasher(100000.0f);
    Ref<tovanix::RNS> path = Straight("Path");
    const Vector3 end = path->GetPointAtNormalized(1.0f);
    Ref<tovanix::Monster> dying = MonsterAt(end, 0.0f);
    Ref<tovanix::Monster> weak = MonsterAt(end, 4.0f);
    Ref<tovanix::Monster> strong = MonsterAt(end, 20.0f);
    crasher->SetPath(path);
    crasher->progress = 1.0f + 1000.0f / 60.0f / path->GetTotalLength(); // the first step lands at the end
    Frame();
    EXPECT_EQ(dying->GetHealth(), 0.0f);
    // The pool is 10. The monster already at 0 uses none of it and the weak one takes 4. These
    // figures need the weak one to be served before the strong one, which would otherwise absorb
    // all 10.
    EXPECT_EQ(weak->GetHealth(), 0.0f);
    // 10 - 4 left for the strong one, which survives.
    EXPECT_FLOAT_EQ(strong->GetHealth(), 14.0f);
    // State 1 is reached in the same frame in which the pool runs out.
    EXPECT_EQ(crasher->GetState(), 1);
}

TEST_F(CrasherTest, TheGizmoIsTheReachAroundTheCrasher)
{
    Ref<MonsterCrasherObject> crasher = LiveCrasher(10.0f);
    crasher->get_transform()->set_position(V(3, 0, 4));
    crasher->radius = 1.5f;
    tovanix::GizmoRecorder recorder;
    tovanix::ScopedGizmoRecorder scoped(recorder);
    crasher->DrawGizmos();
    ASSERT_EQ(recorder.spheres.size(), 1u);
    EXPECT_EQ(recorder.spheres[0].center.x, 3.0f);
    EXPECT_EQ(recorder.spheres[0].center.z, 4.0f);
    EXPECT_EQ(recorder.spheres[0].radius, 1.5f);
}

TEST_F(CrasherTest, SetPathStopsAtACycleOfRandomContinuations)
{
    Ref<tovanix::RNS> a = Straight("A");
    Ref<tovanix::RNS> b = Straight("B", 5.0f);
    // Puts a continuation on the path's own object. Its list has a single entry, so the random
    // choice is forced and the cycle is certain.
    auto link = [](Ref<tovanix::RNS> from, Ref<tovanix::RNS> to)
    {
        Ref<tovanix::GoToRandPath> onward =
            ScriptOf<tovanix::GoToRandPath>(AddScript<tovanix::GoToRandPath>(*NativeOf(from->get_gameObject())));
        onward->paths = Array<VeltoEngine::GameObject>::New(1);
        (*onward->paths)[0] = to->get_gameObject();
    };
    link(a, b);
    link(b, a);
    Ref<MonsterCrasherObject> crasher = LiveCrasher();
    // The two links lead A to B and back to A. The point is that this call returns at all; which
    // of the two paths it settles on is left open.
    crasher->SetPath(a);
    EXPECT_TRUE(crasher->GetPath().Get() == a.Get() || crasher->GetPath().Get() == b.Get());
}

TEST_F(CrasherTest, AtTheStartOfAReturningPathItContinuesAtTheEndOfAListedPath)
{
    Ref<tovanix::RNS> first = Straight("First");
    Ref<tovanix::RNS> second = Straight("Second", 5.0f);
    Ref<tovanix::ReturnToRandPath> back =
        ScriptOf<tovanix::ReturnToRandPath>(AddScript<tovanix::ReturnToRandPath>(*NativeOf(second->get_gameObject())));
    back->paths = Array<VeltoEngine::GameObject>::New(1);
    (*back->paths)[0] = first->get_gameObject();
    Ref<MonsterCrasherObject> crasher = LiveCrasher();
    crasher->SetPath(second);
    // Near the start but not at it. One frame moves only about 0.00004 of a 20-unit path, so the
    // switch must happen within a margin of the start and not at 0 itself.
    crasher->progress = 0.05f;
    Frame();
    EXPECT_EQ(crasher->GetPath().Get(), first.Get());
    // It enters the new path at the far end, again driving from 1 towards 0, and state 0 shows
    // that it has not crashed.
    EXPECT_GT(crasher->progress, 1.0f - 0.01f);
    EXPECT_EQ(crasher->GetState(), 0);
}

// ---- tilt-steered objects ----

class TiltTest : public PowerUpEffectTest
{
protected:
    // Adds the script to a plain object, without any prefab or manager start. Nothing here depends
    // on tilt, and the bolt test builds its PlanetNebula this way too.
    template <typename T>
    Ref<T> LiveTilted(const std::string& name)
    {
        GameObject* object = MakeObject(name, m_Root);
        return ScriptOf<T>(AddScript<T>(*object));
    }
};

TEST_F(TiltTest, TheCalibratedAttitudeLeavesTheTargetStillAndAScreenTurnRecalibrates)
{
    // Set before the tornado is made, so that this slanted attitude is the one it takes as level.
    TestInput().acceleration = V(0.3f, 0.2f, -0.9f);
    TestInput().mouse = V(100, 100, 0);
    Ref<tovanix::TornadoObject> tornado = LiveTilted<tovanix::TornadoObject>("Tornado");
    const Vector3 start = tornado->target;
    Frames(40);
    // Steering has to be active for the next two checks to mean anything; a target that never
    // moves during the fly-in would pass them too.
    EXPECT_EQ(tornado->state, tovanix::TornadoObject::kActive);
    EXPECT_NEAR(tornado->target.x, start.x, 1e-4f);
    EXPECT_NEAR(tornado->target.z, start.z, 1e-4f);

    // A new attitude moves the target; turning the screen makes it level.
    TestInput().acceleration = V(0.0f, 0.0f, -1.0f);
    Frame();
    EXPECT_GT(std::fabs(tornado->target.x - start.x) + std::fabs(tornado->target.z - start.z), 1e-3f);
    TestInput().orientation = 3;
    // The attitude stays the same from here and only the screen's orientation has changed. A
    // target that stops moving therefore shows that the current attitude was taken as the new
    // level.
    const Vector3 turned = tornado->target;
    Frame();
    EXPECT_NEAR(tornado->target.x, turned.x, 1e-4f);
    EXPECT_NEAR(tornado->target.z, turned.z, 1e-4f);
}

TEST_F(TiltTest, ATargetPushedToAnEdgeStaysThereAndLeavesWhenTheTiltReverses)
{
    Ref<tovanix::TornadoObject> tornado = LiveTilted<tovanix::TornadoObject>("Tornado");
    // The 2000 frames below last about 33 seconds, and the tornado has to go on steering through
    // all of them. Both the full life and the remaining life are raised.
    tornado->lifetime = 1000.0f;
    tornado->lifeLeft = 1000.0f;
    TestInput().acceleration = V(0.9f, 0.0f, -0.4f);
    Frames(2000);
    // An exact comparison, since the target is held at the limit itself.
    EXPECT_EQ(tornado->target.x, 20.0f);
    TestInput().acceleration = V(-0.9f, 0.0f, -0.4f);
    Frame();
    // A single frame is enough. If the push had piled up beyond the edge, the target would stay at
    // 20 until that excess was undone.
    EXPECT_LT(tornado->target.x, 20.0f);
}

TEST_F(TiltTest, TheStormCloudStrikesOneMonsterInReachAtMostEveryHalfSecond)
{
    Ref<tovanix::StormCloudObject> cloud = LiveTilted<tovanix::StormCloudObject>("Cloud");
    // Wide enough to hold both monsters wherever the cloud drifts, so that only the timer limits
    // the strikes.
    cloud->radius = 100.0f;
    Ref<tovanix::Monster> a = MonsterAt(V(0, 0, 0), 1000.0f);
    Ref<tovanix::Monster> b = MonsterAt(V(1, 0, 0), 1000.0f);
    Frames(31); // the fly-in ends on frame 30
    ASSERT_EQ(cloud->state, tovanix::StormCloudObject::kActive);
    std::vector<float> strikes;
    // The two healths are watched as one sum. A strike that hit both monsters would show as a loss
    // of twice the damage and fail the last check.
    float before = a->GetHealth() + b->GetHealth();
    for (int32_t frame = 0; frame < 120; ++frame)
    {
        Frame();
        const float now = a->GetHealth() + b->GetHealth();
        if (now < before)
            strikes.push_back(before - now);
        before = now;
    }
    // Two seconds: four strikes of one monster each.
    EXPECT_EQ(strikes.size(), 4u);
    for (float lost : strikes)
        EXPECT_FLOAT_EQ(lost, cloud->damage);
}

// The editor's spheres: the storm cloud's reach at its position plus its
// offset, the tornado's at its position.
TEST_F(TiltTest, TheCloudAndTheTornadoDrawTheirReach)
{
    Ref<tovanix::StormCloudObject> cloud = LiveTilted<tovanix::StormCloudObject>("Cloud");
    cloud->position = V(1, 0, 1);
    cloud->offset = V(0, 0.5f, 0.25f);
    Ref<tovanix::TornadoObject> tornado = LiveTilted<tovanix::TornadoObject>("Tornado");
    tornado->position = V(-2, 0, 3);
    tovanix::GizmoRecorder recorder;
    tovanix::ScopedGizmoRecorder scoped(recorder);
    cloud->DrawGizmos();
    tornado->DrawGizmos();
    ASSERT_EQ(recorder.spheres.size(), 2u);
    // Position and offset are added axis by axis: y is 0 + 0.5 and z is 1 + 0.25.
    EXPECT_EQ(recorder.spheres[0].center.y, 0.5f);
    EXPECT_EQ(recorder.spheres[0].center.z, 1.25f);
    EXPECT_EQ(recorder.spheres[0].radius, cloud->radius);
    EXPECT_EQ(recorder.spheres[1].center.x, -2.0f);
    EXPECT_EQ(recorder.spheres[1].radius, tornado->radius);
}

TEST_F(TiltTest, AStrikeSwitchesTheBoltOnDownToTheMonsterStruck)
{
    Ref<tovanix::StormCloudObject> cloud = LiveTilted<tovanix::StormCloudObject>("Cloud");
    cloud->radius = 100.0f;
    Ref<tovanix::PlanetNebula> bolt = LiveTilted<tovanix::PlanetNebula>("Bolt");
    bolt->anchor = cloud->get_transform();
    // Switched off first, so a bolt found playing later must have been switched on by the strike.
    bolt->set_enabled(false);
    cloud->bolt = bolt;
    Frames(31); // the fly-in ends on frame 30; nothing in reach yet
    EXPECT_FALSE(bolt->get_Playing());
    // Made only now, when the cloud is already active, so the strike falls on the very next frame.
    Ref<tovanix::Monster> struck = MonsterAt(V(2, 0, 1), 1000.0f);
    Frame();
    // Fatal, as the state of the bolt says nothing unless a strike took place.
    ASSERT_LT(struck->GetHealth(), 1000.0f);
    EXPECT_TRUE(bolt->get_Playing());
    EXPECT_EQ(bolt->endPoint.x, struck->GetCenter().x);
    EXPECT_EQ(bolt->endPoint.z, struck->GetCenter().z);
    EXPECT_GE(bolt->lifeTimer, bolt->minLife);
}

TEST_F(TiltTest, EndingATornadoWhileItGrowsShrinksItFromItsCurrentSize)
{
    Natives().frameDelta = 0.05f;
    Ref<tovanix::TornadoObject> tornado = LiveTilted<tovanix::TornadoObject>("Tornado");
    // Two frames of 0.05 seconds give half size, so growing fully takes 0.2 seconds.
    Frames(2); // grown to half size
    EXPECT_NEAR(tornado->get_transform()->get_localScale().x, 0.5f, 1e-5f);
    tornado->EndNow();
    Frame();
    // Half of the current 0.5 is gone after one frame. Shrinking from full size would jump to a
    // larger scale first. The end is reported only on the second frame, when nothing is left.
    EXPECT_NEAR(tornado->get_transform()->get_localScale().x, 0.25f, 1e-5f);
    EXPECT_EQ(Count("Ended 8"), 0);
    Frame();
    EXPECT_EQ(Count("Ended 8"), 1);
}

// ---- saving ----

TEST_F(PowerUpEffectTest, LoadStateRestoresSettingsAndRunningObjectsOnceByName)
{
    Ref<VeltoEngine::GameObject> tornado = MakeEffectPrefab<tovanix::TornadoObject>("Twister")->get_gameObject();
    // Only the prefab's name is saved. Loading looks it up among these resources, so without this
    // line the tornado could not be restored.
    TestResources()->Add(tornado);
    abilities->MoneyRain()->count = 7.0f;
    abilities->MoneyRain()->areaMax = V(1, 2, 3);
    abilities->MeteorShower()->duration = 4.0f;
    abilities->Tornado()->prefab = tornado;
    abilities->SaveState();

    // The settings are wiped so that the values checked after loading can only come from the save.
    abilities->MoneyRain()->count = 0.0f;
    abilities->MoneyRain()->areaMax = V(0, 0, 0);
    abilities->MeteorShower()->duration = 0.0f;
    abilities->Tornado()->prefab = nullptr;
    abilities->LoadState();
    EXPECT_EQ(abilities->MoneyRain()->count, 7.0f);
    EXPECT_TRUE(Same(abilities->MoneyRain()->areaMax, V(1, 2, 3)));
    EXPECT_EQ(abilities->MeteorShower()->duration, 4.0f);
    EXPECT_TRUE(Alive(abilities->tornadoInstance));
    EXPECT_EQ(Count("Started 8"), 1);
    // The earthquake's entries are written but never read back.
    EXPECT_TRUE(tovanix::SaveManager::HasKey(tovanix::Text("PowerUps.EarthquakeDuration")));

    // The first load used up the saved entries. The second one finds none, so the count falls to 0
    // and no second tornado is started.
    abilities->LoadState();
    EXPECT_EQ(abilities->MoneyRain()->count, 0.0f);
    EXPECT_EQ(Count("Started 8"), 1);
}

TEST_F(PowerUpEffectTest, ARestoredNameMustBeAGameObjectResourceAndACrasherPathAPath)
{
    Ref<VeltoEngine::GameObject> vehicle = MakeEffectPrefab<MonsterCrasherObject>("Vehicle")->get_gameObject();
    TestResources()->Add(vehicle);
    Ref<tovanix::RNS> path = Straight("Gone path");
    abilities->Crasher()->prefab = vehicle;
    abilities->Crasher()->path = path;
    // Left out of the test resources on purpose: its name is saved, but loading finds nothing
    // under it and no storm cloud is started.
    abilities->StormCloud()->prefab = MakeEffectPrefab<tovanix::StormCloudObject>("Unknown cloud")->get_gameObject();
    abilities->SaveState();
    // The question mark is the default for a missing key, so getting the name back shows that the
    // entry was really written.
    EXPECT_EQ(tovanix::SaveManager::GetString(tovanix::Text("PowerUps.CrasherPath"), tovanix::Text("?"))->ToUtf8(),
              "Gone path");
    // The path's object is renamed away: it is no longer found.
    path->get_gameObject()->set_name(tovanix::Text("Renamed"));
    abilities->Crasher()->prefab = nullptr;
    abilities->StormCloud()->prefab = nullptr;
    abilities->LoadState();
    EXPECT_FALSE(Alive(abilities->stormCloudInstance));
    EXPECT_FALSE(Alive(abilities->Crasher()->path));
    // The vehicle itself can be found again, but without its path the crasher is not started.
    EXPECT_FALSE(Alive(abilities->crasherInstance));
}

TEST_F(PowerUpEffectTest, ACrasherWithoutAPathIsSavedWithAnEmptyPathName)
{
    Ref<VeltoEngine::GameObject> vehicle = MakeEffectPrefab<MonsterCrasherObject>("Vehicle")->get_gameObject();
    abilities->Crasher()->prefab = vehicle;
    abilities->Crasher()->path = nullptr;
    // Gives the save a further entry to write after the crasher's, which the last check looks for.
    abilities->Tornado()->prefab = MakeEffectPrefab<tovanix::TornadoObject>("Twister")->get_gameObject();
    abilities->SaveState();
    EXPECT_EQ(tovanix::SaveManager::GetString(tovanix::Text("PowerUps.CrasherPath"), tovanix::Text("?"))->ToUtf8(), "");
    // Entries after the crasher's were not lost.
    EXPECT_EQ(tovanix::SaveManager::GetString(tovanix::Text("PowerUps.TornadoPrefab"), tovanix::Text("?"))->ToUtf8(),
              "Twister");
}
} // namespace
} // namespace GameTests
