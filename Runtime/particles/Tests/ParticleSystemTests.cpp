// The ParticleSystem component headless on a fake clock: playback states, the
// update step's sub-steps, emission, the per-frame phases on job workers,
// sub-emitters, Simulate and prewarm, bounds and the export record.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "Runtime/Mono/IAnimation.h"
#include "Runtime/Mono/ModuleMessages.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/Mono/Tests/AnimationBindingRecorder.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/particles/ParticlePropertyBindings.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/Tests/LegacyParticlesTestSupport.h"
#include "Runtime/particles/Tests/ParticleTestHarness.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

// A component that removes and destroys its game object's particle system
// when the system reports its trigger events.
class ParticleTriggerDestroyer : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(ParticleTriggerDestroyer, Velto::Component)

    ParticleTriggerDestroyer(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
    // Static because the handler is a plain lambda that captures nothing. The count carries over
    // between tests, so a test that reads it sets it to 0 first.
    static int s_Calls;

private:
    // Runs as the class's init callback, named in the implement macro below. The handler is
    // registered for the class, so it answers for each instance and learns which one from the
    // receiver argument.
    static void InitializeClass()
    {
        GetMessageRegistry().RegisterHandler(
            GetClassInfoStatic(), kOnParticleTrigger,
            [](Object* receiver, int32_t, MessageData&)
            {
                ++s_Calls;
                GameObject* gameObject = static_cast<ParticleTriggerDestroyer*>(receiver)->GetGameObject();
                // The component list changes on removal, so the loop returns right after the first
                // particle system it removes and never uses the index again.
                for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
                {
                    Velto::Component* component = gameObject->GetComponentAtIndex(i);
                    if (ObjectCast<ParticleSystem>(component) != nullptr)
                    {
                        // Detaches the component before destroying it, so the game object does not
                        // keep a pointer to a destroyed component. By the time this handler
                        // returns, the system that sent the message no longer exists.
                        gameObject->RemoveComponentAtIndex(i);
                        DestroyObject(component);
                        return;
                    }
                }
            },
            nullptr);
    }
};
int ParticleTriggerDestroyer::s_Calls = 0;
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(ParticleTriggerDestroyer, "ParticleTriggerDestroyer", "", 900198,
                                            kClassFlagsNone, &ParticleTriggerDestroyer::InitializeClass, nullptr,
                                            nullptr)

// A component that notes each "OnParticleCollision" its game object hears:
// the receiving object's ID and the ID of the object the message names.
class ParticleCollisionListener : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(ParticleCollisionListener, Velto::Component)

    ParticleCollisionListener(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
    // Each pair is (receiver's game object, named object), in the order the messages arrive, so a
    // test can check both who was told and who was told first. It is shared by all listeners and
    // must be cleared before use.
    static std::vector<std::pair<InstanceID, InstanceID>> s_Heard;

private:
    static void InitializeClass()
    {
        // The last argument gives GameObject as the message's parameter class, which is what makes
        // the cast of the message pointer in the handler valid. The trigger handler above passes
        // null there because it takes no parameter.
        GetMessageRegistry().RegisterHandler(
            GetClassInfoStatic(), kOnParticleCollision,
            [](Object* receiver, int32_t, MessageData& data)
            {
                const auto* other = static_cast<const GameObject*>(data.m_Pointer);
                // A message that names no object is recorded with ID 0 rather than dropped, so it
                // would still show up as an unexpected entry.
                s_Heard.emplace_back(
                    static_cast<ParticleCollisionListener*>(receiver)->GetGameObject()->GetInstanceID(),
                    other != nullptr ? other->GetInstanceID() : 0);
            },
            GameObject::GetClassInfoStatic());
    }
};
std::vector<std::pair<InstanceID, InstanceID>> ParticleCollisionListener::s_Heard;
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(ParticleCollisionListener, "ParticleCollisionListener", "", 900199,
                                            kClassFlagsNone, &ParticleCollisionListener::InitializeClass, nullptr,
                                            nullptr)

// The light callback a system with lights registers (ParticleSystem.cpp).
void ParticleLightsCullingCallback(void*, void*, void*, void*, int32_t);

namespace
{
// A file-level object that hands over the classes these tests create. The two test components are
// registered here next to the engine classes, and their init callbacks install the message
// handlers.
const TestClassRegistration s_ParticleSystemClasses(
    []
    {
        QualitySettings::RegisterClass();
        ParticleSystem::RegisterClass();
        ParticleTriggerDestroyer::RegisterClass();
        ParticleCollisionListener::RegisterClass();
    });

// Gravity along y in units/s², negative for down. The expected values for stepped falls,
// closed-form motion and estimated bounds are all worked out from it.
constexpr float kGravity = -9.81f;

// Fixture for nearly all tests here. It supplies a job queue when none is running, builds seeded
// systems, drives the two frame phases, and checks at the end that the active list is empty.
class ParticleSystemTest : public LegacyParticlesFixture
{
protected:
    void SetUp() override
    {
        LegacyParticlesFixture::SetUp();
        // The short circuit means a queue is created only if none exists. The flag then records
        // ownership, so TearDown destroys the queue only when this fixture made it and leaves a
        // queue it found running alone.
        m_OwnQueue = !JobSystemExists() && CreateJobSystemQueue(2);
        InitialModule::ResetMissingPhysicsWarning();
    }
    void TearDown() override
    {
        // The base teardown comes first, while the quality settings and the job queue still exist.
        // Both are taken away further down.
        LegacyParticlesFixture::TearDown();
        if (m_Quality != nullptr)
        {
            // Empties the manager slot before destroying the object, so the table never holds a
            // pointer to a destroyed manager.
            SetManagerInTable(kQualitySettingsSlot, nullptr);
            DestroyObject(m_Quality);
        }
        if (m_OwnQueue)
            DestroyJobSystemQueue();
        // The manager must exist before the next line reads through it. A test that runs the class
        // cleanup, which removes the manager, therefore has to run the init callback again before
        // it ends.
        ASSERT_NE(GetParticleSystemManager(), nullptr);
        EXPECT_TRUE(GetParticleSystemManager()->activeSystems.empty()) << "no system outlives its test";
    }

    // A system at position with a fixed seed, the given setup applied before
    // it is loaded into the playing world (which plays it unless told not to).
    template <typename TSetup>
    ParticleSystem& MakeSystem(const char* name, TSetup setup, const Vector3f& position = Vector3f())
    {
        GameObject* gameObject = NewTransformObject(name);
        m_Objects.push_back(gameObject->GetInstanceID());
        gameObject->GetTransform()->SetPosition(position);
        auto* system = NewTestObject<ParticleSystem>();
        // The seed is fixed before the setup runs, so runs repeat exactly by default and a setup
        // can still turn automatic seeding back on, as the second-play test does.
        system->GetMainSettings().autoRandomSeed = false;
        system->GetMainSettings().randomSeed = 7;
        // The setup has to come before the component is added. Loading reads settings such as
        // playOnAwake and may start the system, so a later change would miss that start.
        setup(*system);
        // Adding it to the active game object loads it (kLoadModeActivated).
        gameObject->AddComponentInternal(system);
        return *system;
    }
    // A system with default settings apart from the fixed seed. It starts playing as soon as it is
    // made.
    ParticleSystem& MakeSystem(const char* name)
    {
        return MakeSystem(name, [](ParticleSystem&) {});
    }

    // One frame of the player loop's two particle phases.
    void Frame(float dt)
    {
        // The delta has to be set first, because the begin phase schedules the jobs with it. The
        // end phase completes them, so no particle job is left running when this returns and tests
        // can read the arrays directly.
        SetFrameDelta(dt);
        ParticleSystem::UpdateAllBegin();
        ParticleSystem::UpdateAllEnd();
    }

    // Creates the settings object on first use and puts it in the manager table. Tests that never
    // call this run without one, and TearDown uses the null pointer to tell the two cases apart.
    QualitySettings& Quality()
    {
        if (m_Quality == nullptr)
        {
            m_Quality = NewTestObject<QualitySettings>();
            SetManagerInTable(kQualitySettingsSlot, m_Quality);
        }
        return *m_Quality;
    }

    // Turns off what the system emits by itself. Emit(n) still adds particles, which is how tests
    // get an exact count. It has the signature of a setup, so it can be passed to MakeSystem
    // directly.
    static void NoEmission(ParticleSystem& s) { s.GetModules().emission.enabled = false; }

    bool m_OwnQueue = false;
    QualitySettings* m_Quality = nullptr;
};

// Loads a fixed timestep into the time manager as a settings file would.
void SetFixedTimestep(TimeManager& time, float step)
{
    // Describes a stored TimeManager that holds a single float field. The tolerant reader goes by
    // this tree, so fields the tree does not list need not be in the data.
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
    builder.BeginField("Base", "TimeManager", nullptr, 0);
    float value = 0.0f;
    TransferField(builder, "Fixed Timestep", value);
    builder.EndField();
    // The stored bytes are just the one float. The name given here does not matter for the match,
    // because the field name comes from the tree built above.
    const ByteArray stored = WriteWith([&](DirectBinaryWrite& transfer) { TransferField(transfer, "value", step); });
    ASSERT_TRUE(ReadTolerantWith(tree.Root(), stored, [&](TolerantBinaryRead& t) { time.Transfer(t); }));
    // The consistency check and the load notification follow the read, so the new step takes
    // effect as after a real load. A failed ASSERT in this helper leaves only the helper, not the
    // calling test.
    time.CheckConsistency();
    time.OnLoaded(0);
    ASSERT_EQ(time.GetFixedTimestep(), step);
}

// Turns the stored age, a percentage of the lifetime, into seconds. With agePercent 25 and
// inverseLifetime 0.5 the result is 25 · 0.01 / 0.5 = 0.5 s. The inverse lifetime must not be 0.
float AgeSeconds(const ParticleArrays& p, size_t i)
{
    return p.agePercent[i] * 0.01f / p.inverseLifetime[i];
}

// ---- Playback states ----

TEST_F(ParticleSystemTest, StopClearsAtOnceOrWaitsForTheLastParticle)
{
    ParticleSystem& cleared = MakeSystem("cleared");
    // The lifetime is 0.5 s so that the drain ends quickly: at 0.05 s a frame, the youngest
    // particle needs about ten frames to die.
    ParticleSystem& draining =
        MakeSystem("draining", [](ParticleSystem& s) { s.GetModules().initial.startLifetime.scalar = 0.5f; });
    for (int i = 0; i < 10; ++i)
        Frame(0.05f);
    ASSERT_GT(cleared.GetParticleCount(), 0u);
    ASSERT_GT(draining.GetParticleCount(), 0u);

    cleared.Stop(kParticleStopEmittingAndClear);
    EXPECT_TRUE(cleared.IsStopped());
    EXPECT_EQ(cleared.GetParticleCount(), 0u);

    draining.Stop(kParticleStopEmitting);
    // A stop that only ends emission leaves the system playing while particles remain, since
    // playing is what keeps them moving and ageing.
    EXPECT_TRUE(draining.IsPlaying());
    int frames = 0;
    // The cap of 100 frames turns a system that never drains into a failed expectation instead of
    // an endless loop.
    while (draining.GetParticleCount() != 0 && frames < 100)
    {
        EXPECT_GE(draining.activeIndex, 0) << "listed while particles remain";
        Frame(0.05f);
        ++frames;
    }
    EXPECT_GT(frames, 1);
    EXPECT_LT(frames, 100);
    // Retired by the end phase of the frame in which the last one died.
    EXPECT_TRUE(draining.IsStopped());
    EXPECT_EQ(draining.activeIndex, -1);
    EXPECT_EQ(cleared.activeIndex, -1);

    // Without particles, Stop(1) stops at once.
    ParticleSystem& idle = MakeSystem("idle", NoEmission);
    ASSERT_TRUE(idle.IsPlaying());
    idle.Stop(kParticleStopEmitting);
    EXPECT_TRUE(idle.IsStopped());
    // No further frame runs in this test, so there is no end phase to retire the stopped system.
    // It is taken off the active list by hand.
    idle.RemoveFromActiveList();
}

// The system emits at 100 a second for 0.2 s and its particles live 0.3 s. Emission ends after
// four frames of 0.05 s, and the last particle is gone about 0.5 s after the start.
TEST_F(ParticleSystemTest, ANonLoopingSystemStopsEmittingAtItsEndAndRetiresWhenEmpty)
{
    ParticleSystem& system = MakeSystem("once",
                                        [](ParticleSystem& s)
                                        {
                                            s.GetMainSettings().looping = false;
                                            s.GetMainSettings().lengthInSec = 0.2f;
                                            s.GetModules().emission.rateOverTime.scalar = 100.0f;
                                            s.GetModules().initial.startLifetime.scalar = 0.3f;
                                        });
    for (int i = 0; i < 4; ++i)
        Frame(0.05f);
    // Four frames of 0.05 s add up to the length. The time stays at that end instead of wrapping,
    // while the system keeps playing for the particles still alive.
    EXPECT_FLOAT_EQ(system.GetState().time, 0.2f);
    EXPECT_TRUE(system.GetState().stopEmitting);
    EXPECT_TRUE(system.IsPlaying());
    const size_t count = system.GetParticleCount();
    ASSERT_GT(count, 10u);
    Frame(0.05f);
    // The count may already fall in this frame, so the check is an upper bound. A rise would mean
    // that emission went on past the end.
    EXPECT_LE(system.GetParticleCount(), count) << "no new particles after the end";
    // Six more frames reach 0.55 s, past the 0.5 s at which the last particle can die. The loop
    // ends early once the system has left the active list.
    for (int i = 0; i < 6 && system.activeIndex >= 0; ++i)
        Frame(0.05f);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(system.activeIndex, -1);
}

// Emit has to start a stopped system so that the new particles get updates, but it marks emission
// as stopped. The system's own rate therefore adds nothing and it retires when the five are gone.
TEST_F(ParticleSystemTest, EmitOnAStoppedSystemPlaysItUntilTheParticlesDie)
{
    ParticleSystem& system = MakeSystem("burst",
                                        [](ParticleSystem& s)
                                        {
                                            s.GetMainSettings().playOnAwake = false;
                                            s.GetModules().initial.startLifetime.scalar = 0.2f;
                                        });
    ASSERT_TRUE(system.IsStopped());
    system.Emit(5);
    ASSERT_EQ(system.GetParticleCount(), 5u);
    // Particles from Emit start at age exactly 0, unlike rate particles, which are spread over the
    // step they are born in.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(system.GetParticles().agePercent[i], 0.0f);
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_TRUE(system.GetState().stopEmitting);
    // Six frames are 0.3 s, longer than the 0.2 s lifetime, so all five have died and the end
    // phase has retired the system.
    for (int i = 0; i < 6; ++i)
        Frame(0.05f);
    EXPECT_EQ(system.GetParticleCount(), 0u) << "it emits nothing by itself";
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(system.activeIndex, -1);
}

TEST_F(ParticleSystemTest, PlayResumesPausedRestartsStoppedAndReseedsOnlyWhenAsked)
{
    ParticleSystem& system = MakeSystem("resume");
    Frame(0.1f);
    Frame(0.1f);
    // Without the restart flag, Simulate continues from the present state, so the time and the
    // particles of the two frames before are kept.
    system.Simulate(0.5f, 0); // pauses
    ASSERT_TRUE(system.IsPaused());
    const float pausedTime = system.GetState().time;
    const size_t pausedCount = system.GetParticleCount();
    ASSERT_GT(pausedCount, 0u);
    system.Play();
    EXPECT_TRUE(system.IsPlaying());
    // Resuming from pause changes neither the time nor the particle count. A restart would show as
    // time 0.
    EXPECT_FLOAT_EQ(system.GetState().time, pausedTime);
    EXPECT_EQ(system.GetParticleCount(), pausedCount);

    // Stopped, then played: time 0, the seed kept without autoRandomSeed and
    // drawn anew with it.
    for (bool autoSeed : {false, true})
    {
        system.Stop(kParticleStopEmittingAndClear);
        system.GetMainSettings().autoRandomSeed = autoSeed;
        // Puts the seed back to 7 in each pass so that a newly drawn one can be told from the old
        // one.
        system.GetMainSettings().randomSeed = 7;
        system.Play();
        EXPECT_EQ(system.GetState().time, 0.0f);
        // Compares "the seed changed" with "automatic seeding is on", so one line covers both
        // passes: unchanged at 7 in the first, different in the second.
        EXPECT_EQ(system.GetMainSettings().randomSeed != 7, autoSeed);
    }
    system.Stop(kParticleStopEmittingAndClear);
}

// Play on a system that is already playing is neither ignored nor a full reset. The clock goes to
// 0 and a new seed is drawn, but particles already in flight stay.
TEST_F(ParticleSystemTest, ASecondPlayRestartsTimeAndSeedButKeepsLiveParticles)
{
    ParticleSystem& system = MakeSystem("again", [](ParticleSystem& s) { s.GetMainSettings().autoRandomSeed = true; });
    Frame(0.1f);
    Frame(0.1f);
    const size_t count = system.GetParticleCount();
    const int32_t seed = system.GetMainSettings().randomSeed;
    ASSERT_GT(system.GetState().time, 0.0f);
    // The restart depends on this state flag, which is set once the system has been updated.
    // Without it the second Play would not be testing a restart.
    ASSERT_TRUE(system.GetState().needsRestart);
    system.Play();
    EXPECT_EQ(system.GetState().time, 0.0f);
    EXPECT_NE(system.GetMainSettings().randomSeed, seed);
    EXPECT_EQ(system.GetParticleCount(), count);
    system.Stop(kParticleStopEmittingAndClear);
}

// Each system stores its own position in the active list. Removing b and then c from the middle of
// five makes others move, and each one moved must have its stored index rewritten or a later
// removal would take out the wrong system.
TEST_F(ParticleSystemTest, RemovalsKeepEveryOtherIndexAtItsPosition)
{
    std::vector<ParticleSystem*> systems;
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (const char* name : names)
        systems.push_back(&MakeSystem(name, NoEmission));
    systems[1]->RemoveFromActiveList();
    systems[2]->RemoveFromActiveList();
    const auto& list = GetParticleSystemManager()->activeSystems;
    ASSERT_EQ(list.size(), 3u);
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i]->activeIndex, int32_t(i));
    EXPECT_EQ(systems[1]->activeIndex, -1);
    // The loop also covers b and c, which were removed above and have index -1. Removal therefore
    // has to accept a system that is not listed.
    for (ParticleSystem* system : systems)
        system->RemoveFromActiveList();
}

TEST_F(ParticleSystemTest, PlayAndEmitOnAnInactiveObjectChangeNothingSilently)
{
    ParticleSystem& system = MakeSystem("inactive", [](ParticleSystem& s) { s.GetMainSettings().playOnAwake = false; });
    system.GetGameObject()->SetActive(false);
    // Capture starts after the system is made and deactivated, so the empty-log check below is
    // about Play and Emit alone.
    ScopedLogCapture log;
    system.Play();
    system.Emit(5);
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_EQ(system.activeIndex, -1);
    EXPECT_TRUE(log.Entries().empty());

    // Deactivating a playing system stops and clears it.
    system.GetGameObject()->SetActive(true);
    system.Play();
    system.Emit(3);
    ASSERT_EQ(system.GetParticleCount(), 3u);
    // Deactivation drops the particles and unlists the system at once, with no frame needed in
    // between.
    system.GetGameObject()->SetActive(false);
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_EQ(system.activeIndex, -1);
}

// playOnAwake is one setting for a whole hierarchy. When a system gets a new parent, its own value
// gives way to that of the system at the root.
TEST_F(ParticleSystemTest, AReparentedSystemTakesItsRootsPlayOnAwake)
{
    ParticleSystem& root = MakeSystem("root", [](ParticleSystem& s) { s.GetMainSettings().playOnAwake = false; });
    ParticleSystem& child = MakeSystem("child", NoEmission);
    ASSERT_TRUE(child.GetMainSettings().playOnAwake);
    Transform* childTransform = child.GetGameObject()->GetTransform();
    childTransform->SetParent(root.GetGameObject()->GetTransform(), kTransformWorldPositionStays);
    EXPECT_FALSE(child.GetMainSettings().playOnAwake);
    child.Stop(kParticleStopEmittingAndClear);
    childTransform->SetParent(nullptr, kTransformWorldPositionStays);
}

// ---- The update step ----

// Gravity integrated per sub-step reveals the steps: velocity grows by g·s
// before each step's move, so a particle at rest moves g·Σ(s_i·Σ_{j≤i} s_j).
float FallAfterSteps(const std::vector<float>& steps)
{
    // Velocity is updated before position, as in the update step, which makes the result depend on
    // how the time was cut. Four steps of 0.025 s give -9.81 · 0.025² · (1+2+3+4) ≈ -0.0613, while
    // one step of 0.1 s gives -0.0981. The fall distance thus tells which steps ran.
    float velocity = 0.0f;
    float position = 0.0f;
    for (float s : steps)
    {
        velocity += kGravity * s;
        position += velocity * s;
    }
    return position;
}

TEST_F(ParticleSystemTest, TheFrameTimeIsCutIntoTheSubStepsOfEachRule)
{
    struct Case
    {
        const char* name;
        // Chooses between the fixed-step rule and the rule that cuts a frame by the largest
        // particle step.
        bool fixed;
        // The deltas passed in one after the other, so a case can show time left pending by one
        // frame and used by the next.
        std::vector<float> frames;
        float lengthInSec;
        // The sub-steps expected over all frames together. An empty list means that no step ran
        // and the particle has not moved.
        std::vector<float> steps;
        // The time that should be left over for a later update, in seconds.
        float pendingAfter;
    };
    // Twelve seconds are caught up as 7 · 1 s + 250 · 0.02 s. Most of the time is covered by a few
    // coarse steps, and the last 5 s run at the fixed step.
    std::vector<float> catchUp(7, 1.0f);
    catchUp.insert(catchUp.end(), 250, 0.02f);
    // Seven seconds become 10 · 0.2 s + 250 · 0.02 s. The fine part is again 5 s, and the coarse
    // part is cut more finely because less of it is left.
    std::vector<float> shorter(10, 0.2f);
    shorter.insert(shorter.end(), 250, 0.02f);
    // The first row has no pending time, because the frame is divided evenly into four. The fixed
    // rows show the opposite: 0.01 s is below one step, so it waits, and a second 0.01 s completes
    // one step of 0.02 s.
    const Case cases[] = {
        {"maximum particle step", false, {0.1f}, 5.0f, {0.025f, 0.025f, 0.025f, 0.025f}, 0.0f},
        {"fixed step, half frames", true, {0.01f}, 5.0f, {}, 0.01f},
        {"fixed step, second half", true, {0.01f, 0.01f}, 5.0f, {0.02f}, 0.0f},
        {"12 s pending", true, {12.0f}, 10.0f, catchUp, 0.0f},
        {"7 s pending", true, {7.0f}, 10.0f, shorter, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = MakeSystem(c.name,
                                            [&](ParticleSystem& s)
                                            {
                                                NoEmission(s);
                                                s.GetModules().shape.enabled = false;
                                                s.GetMainSettings().lengthInSec = c.lengthInSec;
                                                s.GetModules().initial.startSpeed.scalar = 0.0f;
                                                s.GetModules().initial.startLifetime.scalar = 100.0f;
                                                s.GetModules().initial.gravityModifier.scalar = 1.0f;
                                            });
        // One particle at rest is the probe. Speed 0 and no shape leave gravity as the only cause
        // of motion, and a lifetime of 100 s outlasts the longest case of 12 s.
        system.Emit(1);
        for (float dt : c.frames)
            ParticleSystem::UpdateImmediate(system, c.fixed ? kParticleUpdateFixedStep : 0u, dt);
        ASSERT_EQ(system.GetParticleCount(), 1u);
        // The tolerance is 0.1 % of the expected fall, because rounding grows over hundreds of
        // steps. The small constant keeps it above zero for the row where nothing moves.
        EXPECT_NEAR(system.GetParticles().positionY[0], FallAfterSteps(c.steps),
                    std::fabs(FallAfterSteps(c.steps)) * 1e-3f + 1e-6f);
        EXPECT_NEAR(system.GetState().pendingTime, c.pendingAfter, 1e-4f);
        system.Stop(kParticleStopEmittingAndClear);
    }
}

// Pins the comparison used to remove particles: an age of 100 % still lives and only a greater one
// dies.
TEST_F(ParticleSystemTest, AParticleAtExactlyItsLifetimeLivesAndOneBeyondDies)
{
    ParticleSystem& system = MakeSystem("ages",
                                        [](ParticleSystem& s)
                                        {
                                            NoEmission(s);
                                            s.GetModules().initial.startLifetime.scalar = 2.0f;
                                        });
    // The ages are then written by hand, because stepping up to the boundary would add up rounding
    // errors and miss exactly 100.
    system.Emit(2);
    ParticleArrays& p = system.GetParticles();
    p.agePercent[0] = 99.0f; // + 0.02 · 100 / 2 = exactly 100
    // The step adds 1 %, so this one reaches 100.5 % and dies, leaving the first particle at index
    // 0.
    p.agePercent[1] = 99.5f;
    ParticleSystem::UpdateImmediate(system, kParticleUpdateFixedStep, 0.02f);
    ASSERT_EQ(p.count(), 1u);
    EXPECT_EQ(p.agePercent[0], 100.0f);
    system.Stop(kParticleStopEmittingAndClear);
}

TEST_F(ParticleSystemTest, ZeroSpeedOrAZeroFrameChangesNothing)
{
    // Builds a setup for a given speed. The returned lambda copies the speed, since it outlives
    // this call.
    auto busy = [](float speed)
    {
        return [=](ParticleSystem& s)
        {
            s.GetMainSettings().simulationSpeed = speed;
            s.GetModules().emission.rateOverTime.scalar = 100.0f;
        };
    };
    ParticleSystem& slow = MakeSystem("still", busy(0.0f));
    ParticleSystem& moving = MakeSystem("moving", busy(1.0f));
    Frame(0.1f);
    EXPECT_EQ(slow.GetParticleCount(), 0u);
    EXPECT_EQ(slow.GetState().time, 0.0f);
    // Time scaled by a speed of 0 is not stored up either. Otherwise raising the speed later would
    // release it all in one jump.
    EXPECT_EQ(slow.GetState().pendingTime, 0.0f);
    ASSERT_GT(moving.GetParticleCount(), 0u);

    const float time = moving.GetState().time;
    // Watches the z position, the axis along which particles are sent out, where a stray step
    // would show.
    const float y = moving.GetParticles().positionZ[0];
    // A frame of delta 0: time scale 0.
    m_Time->SetTimeScale(0.0f);
    // The time manager takes the new scale into its delta only on an update.
    m_Time->Update();
    ASSERT_EQ(m_Time->GetActiveDeltaTime(), 0.0f);
    // Calls the phases directly because Frame would set a delta of its own in place of the zero.
    ParticleSystem::UpdateAllBegin();
    // With no time to simulate, the begin phase schedules nothing at all, rather than a job that
    // does nothing.
    EXPECT_FALSE(moving.jobScheduled);
    ParticleSystem::UpdateAllEnd();
    EXPECT_EQ(moving.GetState().time, time);
    EXPECT_EQ(moving.GetParticles().positionZ[0], y);
    // Restores the time scale, which was changed on the time manager and not on a system.
    m_Time->SetTimeScale(1.0f);
    slow.Stop(kParticleStopEmittingAndClear);
    moving.Stop(kParticleStopEmittingAndClear);
}

// ---- Emission ----

TEST_F(ParticleSystemTest, BurstsStartAtTheStepsEndAndRateParticlesSpreadOverIt)
{
    // The rate yields 500 · 0.02 = 10 particles in the step, on top of the burst. The ages tell
    // the two groups apart: burst particles are born with age 0, rate particles at moments within
    // the step.
    ParticleSystem& system = MakeSystem("bursts",
                                        [](ParticleSystem& s)
                                        {
                                            EmissionModule& e = s.GetModules().emission;
                                            e.rateOverTime.scalar = 500.0f;
                                            e.m_BurstCount = 1;
                                            // A default-constructed burst, due at time 0 and
                                            // therefore in the first step.
                                            e.m_Bursts[0] = ParticleSystemEmissionBurst();
                                        });
    ParticleSystem::UpdateImmediate(system, kParticleUpdateFixedStep, 0.02f);
    const ParticleArrays& p = system.GetParticles();
    int atZero = 0;
    float oldest = 0.0f;
    for (size_t i = 0; i < p.count(); ++i)
    {
        const float age = AgeSeconds(p, i);
        if (age == 0.0f)
            ++atZero;
        oldest = std::max(oldest, age);
    }
    EXPECT_GE(atZero, 30);
    // Asks for nine rate particles instead of ten, because a fraction of a particle can stay over
    // for the next step.
    EXPECT_GE(p.count(), 30u + 9u);
    EXPECT_GT(oldest, 0.01f) << "rate particles spread over the step";
    // No particle can be older than the step in which it was born.
    EXPECT_LE(oldest, 0.02f);
    system.Stop(kParticleStopEmittingAndClear);
}

// The limit must cut the requested number before storage is reserved. Cutting afterwards would
// give the right count but would first try to reserve room for the full request.
TEST_F(ParticleSystemTest, EmissionStopsAtTheLimitBeforeReservingStorage)
{
    ParticleSystem& system = MakeSystem("limit",
                                        [](ParticleSystem& s)
                                        {
                                            NoEmission(s);
                                            s.GetModules().initial.maxNumParticles = 100;
                                            s.GetModules().initial.startLifetime.scalar = 100.0f;
                                        });
    system.Emit(98);
    // Emission is switched on only after Emit has placed exactly 98 particles, so the burst of 5
    // is the one source left. It finds room for 2 and the other 3 are dropped.
    system.GetModules().emission.enabled = true;
    system.GetModules().emission.rateOverTime.scalar = 0.0f;
    system.GetModules().emission.m_BurstCount = 1;
    system.GetModules().emission.m_Bursts[0].minCount = system.GetModules().emission.m_Bursts[0].maxCount = 5;
    ParticleSystem::UpdateImmediate(system, kParticleUpdateFixedStep, 0.02f);
    EXPECT_EQ(system.GetParticleCount(), 100u);

    system.Clear();
    // The largest possible request also checks that adding it to a count does not overflow. The
    // capacity bound of 128 then shows that storage was sized for the 100 allowed.
    system.Emit(INT32_MAX);
    EXPECT_EQ(system.GetParticleCount(), 100u);
    EXPECT_LE(system.GetParticles().capacity(), 128u);
    // Zero and negative requests must change nothing. A negative count taken as unsigned would
    // turn into a huge one.
    system.Emit(0);
    system.Emit(-4);
    EXPECT_EQ(system.GetParticleCount(), 100u);
    system.Stop(kParticleStopEmittingAndClear);
}

// Stored data may ask for any limit and rate: the system keeps no more than
// its storage may hold, says so once, and goes on stepping.
TEST_F(ParticleSystemTest, AStoredLimitBeyondTheStorageBoundIsCutWithOneError)
{
    // The values go through a write and a read, because stored data is the route by which a limit
    // this large can arrive.
    auto* stored = NewTestObject<ParticleSystem>();
    stored->Reset();
    stored->GetModules().initial.maxNumParticles = INT32_MAX;
    stored->GetModules().initial.startLifetime.scalar = 100.0f;
    // At 1/30 s a frame this asks for about 3.3 million particles at once, well over the storage
    // bound, so the very first frame reaches it.
    stored->GetModules().emission.rateOverTime.scalar = 1e8f;
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { stored->Transfer(transfer); });
    // Only the bytes are needed from here on.
    DestroyObject(stored);

    // Capture begins before the system is made, so an error reported while loading or starting is
    // counted as well.
    ScopedLogCapture capture;
    ParticleSystem& system =
        MakeSystem("flood", [&](ParticleSystem& s)
                   { ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { s.Transfer(t); })); });
    // The setting itself keeps the stored value. The bound applies where the limit is used, so
    // writing the object out again would not change its data.
    ASSERT_EQ(system.GetModules().initial.maxNumParticles, INT32_MAX);
    // Several frames at the bound show that the system goes on updating and that the error is not
    // repeated in each of them.
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame(1.0f / 30.0f);
        const ParticleArrays& p = system.GetParticles();
        EXPECT_EQ(p.count(), ParticleArrays::kMaxParticleCount) << frame;
        EXPECT_LE(p.StorageBytes(), ParticleArrays::kStorageByteBudget) << frame;
    }
    // Emit is a second way to add particles and has to respect the same bound without a further
    // message.
    system.Emit(1000);
    EXPECT_EQ(system.GetParticleCount(), ParticleArrays::kMaxParticleCount);
    // Comparing the whole list checks the wording and, at the same time, that exactly one error
    // was logged.
    EXPECT_EQ(capture.Errors(),
              std::vector<std::string>{"Particle system: maxParticles 2147483647 is more than a system can hold; it "
                                       "keeps at most 1000000 particles (1000000 particles and 64 MB of particle "
                                       "storage per system)"});
    system.Stop(kParticleStopEmittingAndClear);
}

// Refuses the requests of one label from the moment it is armed; the
// allocator then answers null without its report, as for a request that may
// fail.
class RefusingAllocationObserver final : public IAllocationObserver
{
public:
    // Returning false refuses the request. It compares the label only, so requests with other
    // labels go through.
    bool OnAllocationRequest(MemoryLabel label, size_t) override { return label != refused.load(); }
    // Atomic because the main thread sets it while allocations on job workers may be asking.
    std::atomic<MemoryLabel> refused{-1};
};

using ParticleSystemDeathTest = ParticleSystemTest;

// Storage that cannot grow inside the update job ends the process with its
// own line, rather than leaving columns of different lengths to the kernels.
TEST_F(ParticleSystemDeathTest, AGrowthTheAllocatorRefusesInTheJobEndsTheProcess)
{
    // The threadsafe style runs the test again in a fresh process up to the death statement. A
    // plain fork of a process that already has job threads would copy only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            // 40,000 particles a frame; the capacity reserved at play holds
            // the first frame's only.
            ParticleSystem& system = MakeSystem("refused",
                                                [](ParticleSystem& s)
                                                {
                                                    // The limit must lie above the 80,000 particles of
                                                    // two frames. Otherwise the second frame would be
                                                    // cut by the limit and would never ask for more
                                                    // storage.
                                                    s.GetModules().initial.maxNumParticles = 200000;
                                                    s.GetModules().initial.startLifetime.scalar = 100.0f;
                                                    // 1,200,000 a second over 1/30 s gives the 40,000 a
                                                    // frame that the expected output names.
                                                    s.GetModules().emission.rateOverTime.scalar = 1200000.0f;
                                                });
            Frame(1.0f / 30.0f);
            std::fprintf(stderr, "first frame: %zu particles\n", system.GetParticleCount());
            static RefusingAllocationObserver observer;
            observer.refused = kMemDynamicArray;
            SetAllocationObserver(&observer);
            Frame(1.0f / 30.0f);
        },
        "first frame: 40000 particles\n(.|\n)*Particle storage could not grow to [0-9]+ particles; the process ends");
}

// Systems with a parent emit into children in blocks, and callers rely on a new block being the
// tail of the arrays. Age tells old from new here.
TEST_F(ParticleSystemTest, EmitPlacesTheNewBlockRightAfterTheLiveParticles)
{
    ParticleSystem& system = MakeSystem("block",
                                        [](ParticleSystem& s)
                                        {
                                            NoEmission(s);
                                            s.GetModules().initial.startLifetime.scalar = 100.0f;
                                        });
    system.Emit(3);
    // Ages the first three by 0.02 s, so that they can be told from the five added next, which are
    // still at age 0.
    ParticleSystem::UpdateImmediate(system, kParticleUpdateFixedStep, 0.02f);
    system.Emit(5);
    const ParticleArrays& p = system.GetParticles();
    ASSERT_EQ(p.count(), 8u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_GT(p.agePercent[i], 0.0f) << i;
    for (size_t i = 3; i < 8; ++i)
        EXPECT_EQ(p.agePercent[i], 0.0f) << i;
    system.Stop(kParticleStopEmittingAndClear);
}

// In world space particles do not follow the emitter, so those born during one step must start at
// the places the emitter passed. Otherwise a fast emitter would leave clumps.
TEST_F(ParticleSystemTest, AMovingWorldSystemSpacesItsRateParticlesAlongItsPath)
{
    ParticleSystem& system = MakeSystem("trail",
                                        [](ParticleSystem& s)
                                        {
                                            s.GetMainSettings().moveWithTransform = kParticleSimulationWorld;
                                            s.GetModules().shape.enabled = false;
                                            s.GetModules().emission.rateOverTime.scalar = 40.0f;
                                            // With no speed of their own, the particles stay where
                                            // they were born and their x shows the emitter's place
                                            // at birth.
                                            s.GetModules().initial.startSpeed.scalar = 0.0f;
                                        });
    Transform& transform = *system.GetGameObject()->GetTransform();
    // Runs a zero-length update while the object is still at the origin, so that the move that
    // follows is measured from there.
    ParticleSystem::UpdateImmediate(system, 0, 0.0f);
    system.Clear();
    // One unit within 0.1 s is 10 units/s. At 40 particles a second they lie 0.25 units apart,
    // clearly above the 0.1 asked for below.
    transform.SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    ParticleSystem::UpdateImmediate(system, kParticleUpdateFixedStep, 0.1f);
    const ParticleArrays& p = system.GetParticles();
    ASSERT_GE(p.count(), 3u);
    // 40 per second over 0.1 s, one carried over as a fraction.
    ASSERT_GE(p.count(), 3u);
    std::vector<float> xs;
    for (size_t i = 0; i < p.count(); ++i)
    {
        xs.push_back(p.positionX[i]);
        EXPECT_LE(p.positionX[i], 1.0f + 1e-4f);
        EXPECT_GE(p.positionX[i], -1e-4f);
    }
    // The particles need not be stored in the order of their place along the path, so the values
    // are sorted before neighbours are compared.
    std::sort(xs.begin(), xs.end());
    for (size_t i = 1; i < xs.size(); ++i)
        EXPECT_GT(xs[i] - xs[i - 1], 0.1f) << "spread along 10 units/s × 0.1 s, not on one point";
    system.Stop(kParticleStopEmittingAndClear);
}

// A system whose motion can be written as a function of age is not stepped but placed directly.
// The test checks the exact formulas, with tolerances that a stepped result would not meet.
TEST_F(ParticleSystemTest, TheClosedFormPathMovesEachParticleByItsAge)
{
    ParticleSystem& system = MakeSystem("procedural",
                                        [](ParticleSystem& s)
                                        {
                                            s.GetMainSettings().looping = false;
                                            s.GetMainSettings().playOnAwake = false;
                                            s.GetModules().initial.startLifetime.scalar = 2.0f;
                                            s.GetModules().initial.gravityModifier.scalar = 1.0f;
                                            s.GetModules().shape.enabled = false;
                                        });
    // Guards the premise: a system that is not eligible would be simulated by steps, and the
    // checks would then test another path.
    ASSERT_TRUE(system.IsProceduralEligible());
    system.Simulate(1.5f, kParticleSimulateRestart | kParticleSimulateFixedStep);
    const ParticleArrays& p = system.GetParticles();
    ASSERT_GT(p.count(), 5u);
    for (size_t i = 0; i < p.count(); ++i)
    {
        const float a = AgeSeconds(p, i);
        // Start velocity (0, 0, 5) along the emitter's z axis, gravity down.
        EXPECT_NEAR(p.velocityY[i], kGravity * a, 1e-3f);
        EXPECT_NEAR(p.velocityZ[i], 5.0f, 1e-4f);
        EXPECT_NEAR(p.positionZ[i], 5.0f * a, 1e-3f);
        // At an age of 1 s this is -4.905. Stepping by 0.02 s would give about -5.003, outside the
        // tolerance of 0.001.
        EXPECT_NEAR(p.positionY[i], 0.5f * kGravity * a * a, 1e-3f);
    }
    system.Stop(kParticleStopEmittingAndClear);

    // A spin over the lifetime turns each particle by its age as well, and
    // the lights module marks the particles it lights.
    ParticleSystem& spinning = MakeSystem("spinning",
                                          [](ParticleSystem& s)
                                          {
                                              s.GetMainSettings().looping = false;
                                              s.GetMainSettings().playOnAwake = false;
                                              s.GetModules().initial.startLifetime.scalar = 2.0f;
                                              s.GetModules().shape.enabled = false;
                                              s.GetModules().rotation.enabled = true;
                                              s.GetModules().rotation.curve.Init(kMinMaxCurveConstant, 3.0f);
                                              s.GetModules().lights.enabled = true;
                                              // Without random choice and with a ratio of 1, each
                                              // particle has to be marked, so the result does not
                                              // depend on the seed.
                                              s.GetModules().lights.randomDistribution = false;
                                              s.GetModules().lights.ratio = 1.0f;
                                          });
    ASSERT_TRUE(spinning.IsProceduralEligible());
    spinning.Simulate(1.5f, kParticleSimulateRestart | kParticleSimulateFixedStep);
    const ParticleArrays& turned = spinning.GetParticles();
    ASSERT_GT(turned.count(), 5u);
    // The bit set may be larger than the particle count but never smaller, since it is indexed by
    // particle below.
    ASSERT_EQ(turned.lightBits.size() >= turned.count(), true) << "the lights mark the particles they carry";
    for (size_t i = 0; i < turned.count(); ++i)
    {
        // Compares the size of the turn and leaves its direction open.
        EXPECT_NEAR(std::fabs(turned.rotationZ[i]), 3.0f * AgeSeconds(turned, i), 1e-3f) << i;
        EXPECT_TRUE(turned.lightBits.Test(i)) << i;
    }
    spinning.Stop(kParticleStopEmittingAndClear);
    // The lit system's update registered the light callback; other tests
    // count that list.
    GetEngineCallbacks().LightCulling.Unregister(&ParticleLightsCullingCallback);
}

// ---- The frame phases ----

TEST_F(ParticleSystemTest, TheRaycastBudgetIsSharedAndQualityTwoRaycastsEveryFifthFrame)
{
    // Sets the budget on the quality level in use. It is shared by all systems that collide in the
    // same frame.
    Quality().m_QualitySettings[size_t(Quality().m_CurrentQuality)].particleRaycastBudget = 256;
    auto worldCollision = [](int quality, int count)
    {
        // Captures by value because the returned setup is called after this lambda has returned.
        return [=](ParticleSystem& s)
        {
            NoEmission(s);
            s.GetModules().collision.enabled = true;
            s.GetModules().collision.type = 1;
            s.GetModules().collision.quality = quality;
            s.GetModules().initial.startLifetime.scalar = 100.0f;
            // The limit equals the number emitted, so neither the limit nor the arrays hold more
            // than the intended count.
            s.GetModules().initial.maxNumParticles = count;
        };
    };
    ParticleSystem& large = MakeSystem("large", worldCollision(1, 500));
    ParticleSystem& small = MakeSystem("small", worldCollision(1, 50));
    large.Emit(500);
    small.Emit(50);
    Frame(0.02f);
    // The small system asks for 50 and gets them all, and the large one gets what is left: 256 -
    // 50 = 206. A division in proportion to the counts would have given the small one less than it
    // needs.
    EXPECT_EQ(large.raycastBudget, 206);
    EXPECT_EQ(small.raycastBudget, 50);
    large.Stop(kParticleStopEmittingAndClear);
    small.Stop(kParticleStopEmittingAndClear);

    // At this quality the system casts rays in one frame out of five and does without in the
    // others.
    ParticleSystem& coarse = MakeSystem("coarse", worldCollision(2, 10));
    coarse.Emit(10);
    int raycastFrames = 0;
    for (int i = 0; i < 10; ++i)
    {
        Frame(0.02f);
        // A budget above 0 marks a frame in which rays are cast. Ten frames cover two rounds of
        // five, so the count is 2 wherever in the round the system starts.
        raycastFrames += coarse.raycastBudget > 0 ? 1 : 0;
    }
    EXPECT_EQ(raycastFrames, 2);
    coarse.Stop(kParticleStopEmittingAndClear);
}

TEST_F(ParticleSystemTest, CamerasFindNoParticleJobRunning)
{
    RegisterParticleSystemModule();
    ModuleLifecycleCallbacks* block = ModuleLifecycleCallbacksInstance();
    // Runs the module's first callback list, which sets up the interface. The last part of the
    // test runs the matching shutdown list and checks that the interface is gone.
    block->lists[0].Invoke(block);
    RegisterParticleServices();
    auto busy = [](ParticleSystem& s) { s.GetModules().emission.rateOverTime.scalar = 100.0f; };
    ParticleSystem& a = MakeSystem("a", busy);
    ParticleSystem& b = MakeSystem("b", busy);
    SetFrameDelta(0.05f);
    // Stops halfway through a frame on purpose, so that both jobs are still outstanding when the
    // service is called.
    ParticleSystem::UpdateAllBegin();
    EXPECT_TRUE(a.jobScheduled && b.jobScheduled);
    // What a camera runs before it renders.
    ParticleSystemsServiceSlot().Get().PrepareParticles();
    // The flags are cleared as the jobs are completed, so neither job can still be writing to the
    // particles when a camera reads them.
    EXPECT_FALSE(a.jobScheduled || b.jobScheduled);
    EXPECT_GT(a.GetParticleCount(), 0u);
    // The end phase still has to run, and it must cope with systems whose jobs were already
    // completed by the service.
    ParticleSystem::UpdateAllEnd();
    a.Stop(kParticleStopEmittingAndClear);
    b.Stop(kParticleStopEmittingAndClear);
    UnregisterParticleServices();
    block->lists[2].Invoke(block);
    EXPECT_EQ(ModuleRegistry::ParticleSystem(), nullptr) << "the shutdown list clears the interface";
}

// Does nothing when called. The test only needs a second address in the callback list that does
// not belong to the particle system.
void ForeignLightCallback(void*, void*, void*, void*, int32_t) {}

TEST_F(ParticleSystemTest, TheClassCleanupRemovesOnlyItsOwnLightCallbackAndItsPhases)
{
    auto& lightCulling = GetEngineCallbacks().LightCulling;
    lightCulling.Register(&ForeignLightCallback);
    // Taken after the foreign callback was added, so a cleanup that removed that one as well would
    // show as a lower count.
    const uint32_t before = lightCulling.GetCount();
    ClassRecord& record = ParticleSystem::GetClassRecord();
    // Never registered: the cleanup leaves the list as it is.
    record.m_CleanupCallback();
    // The cleanup also destroys the manager and empties the two player loop slots, so no phase can
    // run against a missing manager.
    EXPECT_EQ(GetParticleSystemManager(), nullptr);
    EXPECT_EQ(lightCulling.GetCount(), before);
    EXPECT_EQ(GetPlayerLoopSlot(67), nullptr);
    EXPECT_EQ(GetPlayerLoopSlot(78), nullptr);
    // Brings back the manager, which the next system needs as soon as it is loaded.
    record.m_InitCallback();
    ASSERT_NE(GetParticleSystemManager(), nullptr);

    // Registered by a system with lights: the cleanup takes exactly that one.
    ParticleSystem& lit = MakeSystem("lit", [](ParticleSystem& s) { s.GetModules().lights.enabled = true; });
    // The callback is registered by the update of a system with lights, not when the system is
    // created, so a frame has to run first.
    Frame(0.02f);
    EXPECT_EQ(lightCulling.GetCount(), before + 1);
    lit.Stop(kParticleStopEmittingAndClear);
    // The list lives in the manager that the cleanup destroys. The system has to leave it
    // beforehand.
    lit.RemoveFromActiveList();
    record.m_CleanupCallback();
    EXPECT_EQ(lightCulling.GetCount(), before);
    // The fixture's teardown and later tests need the manager, so the class is initialized once
    // more.
    record.m_InitCallback();
    lightCulling.Unregister(&ForeignLightCallback);
}

TEST_F(ParticleSystemTest, APlaneCollisionTellsBothObjectsOncePerFrameWhatTheyHit)
{
    // Two particles leave y = 0.4 downwards at 2 units/s (the system turned
    // to emit along −y) and reach the floor plane at y = −0.3 in the same
    // frame, 0.3 s on; then they move up and away.
    GameObject* floor = NewTransformObject("floor");
    m_Objects.push_back(floor->GetInstanceID());
    floor->GetTransform()->SetPosition(Vector3f(0.0f, -0.3f, 0.0f));
    ParticleSystem& system = MakeSystem(
        "falling",
        [&](ParticleSystem& s)
        {
            NoEmission(s);
            s.GetModules().shape.enabled = false;
            s.GetModules().initial.startSpeed.scalar = 2.0f;
            // A size of 0.2 means a radius of 0.1, so contact comes with the centre at y = -0.2.
            // That is 0.6 units below the start, which takes 0.3 s at 2 units/s.
            s.GetModules().initial.startSize.scalar = 0.2f;
            s.GetModules().initial.gravityModifier.scalar = 0.0f;
            CollisionModule& collision = s.GetModules().collision;
            collision.enabled = true;
            collision.planes[0] = floor->GetTransform();
            // Collision messages are off unless asked for. Without this flag the particles would
            // bounce and nobody would be told.
            collision.collisionMessages = true;
        },
        Vector3f(0.0f, 0.4f, 0.0f));
    GameObject& own = *system.GetGameObject();
    // Particles leave along the system's z axis, so turning z onto -y makes them fall without
    // gravity.
    own.GetTransform()->SetRotation(QuaternionFromToRotation(Vector3f(0, 0, 1), Vector3f(0, -1, 0)));
    own.AddComponentInternal(NewTestObject<ParticleCollisionListener>());
    floor->AddComponentInternal(NewTestObject<ParticleCollisionListener>());
    // The list is static and could still hold entries from an earlier run.
    ParticleCollisionListener::s_Heard.clear();
    system.Emit(2);
    // Twenty-five frames are 0.5 s. This covers the contact at 0.3 s and leaves time in which a
    // repeated message would be noticed.
    for (int frame = 0; frame < 25; ++frame)
        Frame(0.02f);
    ASSERT_EQ(system.GetParticleCount(), 2u);
    // The velocity is held in the system's own turned space, where +z points down. A negative z is
    // therefore upward motion.
    EXPECT_LT(system.GetParticles().velocityZ[0], 0.0f) << "bounced";
    // Two particles hit the floor in one frame, yet each object hears a single message. The
    // messages are gathered per pair of objects, not per particle.
    const std::vector<std::pair<InstanceID, InstanceID>> expected = {{own.GetInstanceID(), floor->GetInstanceID()},
                                                                     {floor->GetInstanceID(), own.GetInstanceID()}};
    EXPECT_EQ(ParticleCollisionListener::s_Heard, expected) << "the system's object first, one message each";
    system.Stop(kParticleStopEmittingAndClear);
}

// Trigger messages are sent while systems are being completed, so a handler can destroy the very
// system being handled. The completion must not touch it afterwards and must still reach the
// systems behind it in the list.
TEST_F(ParticleSystemTest, AHandlerThatDestroysTheSystemEndsItsCompletionSafely)
{
    ParticleSystem& system = MakeSystem("doomed", [](ParticleSystem& s) { s.GetModules().trigger.enabled = true; });
    ParticleSystem& other =
        MakeSystem("bystander", [](ParticleSystem& s) { s.GetModules().emission.rateOverTime.scalar = 100.0f; });
    GameObject& gameObject = *system.GetGameObject();
    auto* destroyer = NewTestObject<ParticleTriggerDestroyer>();
    gameObject.AddComponentInternal(destroyer);
    // Read the ID now, because the reference to the system is dangling after the frame. Later
    // checks look the object up by this ID.
    const InstanceID id = system.GetInstanceID();
    ParticleTriggerDestroyer::s_Calls = 0;
    Frame(0.05f);
    EXPECT_EQ(ParticleTriggerDestroyer::s_Calls, 1);
    EXPECT_EQ(FindInstanceIDInMemory(id), nullptr);
    EXPECT_GT(other.GetParticleCount(), 0u) << "the other system still completes";
    EXPECT_FALSE(other.jobScheduled);
    // A second frame shows that the active list is still usable after an entry vanished in the
    // middle of a pass.
    Frame(0.05f);
    other.Stop(kParticleStopEmittingAndClear);
}

// A scheduled job works on the system's own data. Destroying the system must therefore wait for
// the job and take the system off the active list before the memory goes.
TEST_F(ParticleSystemTest, ASystemDestroyedWithItsJobPendingLeavesNothingBehind)
{
    ParticleSystem& doomed =
        MakeSystem("doomed", [](ParticleSystem& s) { s.GetModules().emission.rateOverTime.scalar = 1000.0f; });
    ParticleSystem& other =
        MakeSystem("other", [](ParticleSystem& s) { s.GetModules().emission.rateOverTime.scalar = 100.0f; });
    SetFrameDelta(0.05f);
    ParticleSystem::UpdateAllBegin();
    ASSERT_TRUE(doomed.jobScheduled);
    GameObject* gameObject = doomed.GetGameObject();
    // Index 1 is the particle system, since the transform was added first and sits at index 0.
    gameObject->RemoveComponentAtIndex(1);
    DestroyObject(&doomed);
    ParticleSystem::UpdateAllEnd();
    const auto& list = GetParticleSystemManager()->activeSystems;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], &other);
    // The remaining system has moved from position 1 to 0, and its stored index must have
    // followed.
    EXPECT_EQ(other.activeIndex, 0);
    other.Stop(kParticleStopEmittingAndClear);
}

// ---- Sub-emitters ----

void AddSubEmitter(ParticleSystem& parent, ParticleSystem& child, int32_t type, int32_t properties = 0)
{
    // Adds a link and switches the module on, since links in a disabled module count for nothing.
    // The types used here are 0 for birth, 1 for collision and 2 for death. The properties are bit
    // flags for what the child inherits, none by default.
    parent.GetModules().sub.enabled = true;
    parent.GetModules().sub.subEmitters.PushBack(SubEmitterData{PPtr<ParticleSystem>(&child), type, properties});
}

void OneBurst(ParticleSystem& s, int32_t count)
{
    // Leaves a single burst of a fixed size as the only emission. Minimum and maximum are equal,
    // so the number does not depend on the seed. A count of 0 leaves no burst at all, and the
    // system then emits nothing.
    EmissionModule& e = s.GetModules().emission;
    e.rateOverTime.scalar = 0.0f;
    e.m_BurstCount = count > 0 ? 1 : 0;
    e.m_Bursts[0].minCount = e.m_Bursts[0].maxCount = count;
}

// A child emits at a parent's death through its bursts only. The pass with burst 0 shows that a
// child without one stays empty, whatever else it is set to.
TEST_F(ParticleSystemTest, DeathSubEmittersEmitTheirBurstPerDyingParentOnlyWithBursts)
{
    for (int32_t burst : {3, 0})
    {
        SCOPED_TRACE(burst);
        ParticleSystem& child = MakeSystem("sparks",
                                           [&](ParticleSystem& s)
                                           {
                                               OneBurst(s, burst);
                                               s.GetModules().initial.startLifetime.scalar = 10.0f;
                                           });
        ParticleSystem& parent = MakeSystem("shell",
                                            [&](ParticleSystem& s)
                                            {
                                                NoEmission(s);
                                                // The parents live 0.05 s and the frame lasts 0.1 s,
                                                // so all four die in the first frame.
                                                s.GetModules().initial.startLifetime.scalar = 0.05f;
                                                AddSubEmitter(s, child, 2);
                                            });
        parent.Emit(4);
        Frame(0.1f);
        EXPECT_EQ(parent.GetParticleCount(), 0u);
        // Four deaths with a burst of 3 each make 12 particles, or 0 in the second pass.
        EXPECT_EQ(child.GetParticleCount(), size_t(4 * burst));
        EXPECT_TRUE(child.GetState().stopEmitting) << "the child never emits by itself";
        // The child's particles live 10 s, so the same count after another frame means that none
        // were added and none lost.
        Frame(0.1f);
        EXPECT_EQ(child.GetParticleCount(), size_t(4 * burst));
        child.Stop(kParticleStopEmittingAndClear);
        parent.Stop(kParticleStopEmittingAndClear);
    }
}

// The order in the active list says nothing about who depends on whom. A child that comes first
// there must still wait, because the parent's job writes into the child's arrays.
TEST_F(ParticleSystemTest, AListedChildRunsOnlyAfterItsParent)
{
    ParticleSystem& child = MakeSystem("child",
                                       [](ParticleSystem& s)
                                       {
                                           OneBurst(s, 2);
                                           s.GetModules().initial.startLifetime.scalar = 10.0f;
                                       });
    ParticleSystem& parent = MakeSystem("parent",
                                        [&](ParticleSystem& s)
                                        {
                                            NoEmission(s);
                                            s.GetModules().initial.startLifetime.scalar = 0.01f;
                                            AddSubEmitter(s, child, 2);
                                        });
    // The child comes first in the active list; it is still no root.
    ASSERT_LT(child.activeIndex, parent.activeIndex);
    parent.Emit(1);
    ScopedLogCapture log;
    Frame(0.05f);
    ASSERT_EQ(child.GetParticleCount(), 2u);
    // Born at the parent's death inside the parent's job, then stepped by the
    // child's own job of the same frame.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_GT(AgeSeconds(child.GetParticles(), i), 0.01f);
    EXPECT_TRUE(log.Errors().empty());
    child.Stop(kParticleStopEmittingAndClear);
    parent.Stop(kParticleStopEmittingAndClear);
}

TEST_F(ParticleSystemTest, AChildNamedForBirthAndDeathIsUpdatedOncePerFrame)
{
    ParticleSystem& child = MakeSystem("child",
                                       [](ParticleSystem& s)
                                       {
                                           // No burst and no rate, so the one particle from Emit
                                           // is the only one whose age has to be followed.
                                           OneBurst(s, 0);
                                           s.GetModules().initial.startLifetime.scalar = 10.0f;
                                       });
    ParticleSystem& parent = MakeSystem("parent",
                                        [&](ParticleSystem& s)
                                        {
                                            NoEmission(s);
                                            AddSubEmitter(s, child, 0);
                                            AddSubEmitter(s, child, 2);
                                        });
    child.Emit(1);
    Frame(0.05f);
    ASSERT_EQ(child.GetParticleCount(), 1u);
    // An update for each of the two links would age the particle by 0.1 s in a 0.05 s frame.
    EXPECT_NEAR(AgeSeconds(child.GetParticles(), 0), 0.05f, 1e-4f);
    child.Stop(kParticleStopEmittingAndClear);
    parent.Stop(kParticleStopEmittingAndClear);
}

TEST_F(ParticleSystemTest, AChildNamedBySiblingsRunsOnceAndTheSecondLogsTheRule)
{
    // The links form a diamond: root names left and right, and both name this child. It may have
    // one job in a frame, so the second sibling to reach it finds it taken and logs the rule.
    ParticleSystem& child = MakeSystem("shared", [](ParticleSystem& s) { OneBurst(s, 0); });
    ParticleSystem& left = MakeSystem("left", [&](ParticleSystem& s) { AddSubEmitter(s, child, 2); });
    ParticleSystem& right = MakeSystem("right", [&](ParticleSystem& s) { AddSubEmitter(s, child, 2); });
    ParticleSystem& root = MakeSystem("root",
                                      [&](ParticleSystem& s)
                                      {
                                          AddSubEmitter(s, left, 2);
                                          AddSubEmitter(s, right, 2);
                                      });
    // Starts after all links are made, so what is counted comes from one frame.
    ScopedLogCapture log;
    Frame(0.05f);
    const std::vector<std::string> errors = log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Sub-emitters must be children of the system that spawns them");
    for (ParticleSystem* s : {&child, &left, &right, &root})
        s->Stop(kParticleStopEmittingAndClear);
}

TEST_F(ParticleSystemTest, ASystemNamingItselfStillUpdatesAndACycleEnds)
{
    // Naming itself does not make a system a sub-emitter that never runs.
    ParticleSystem& self =
        MakeSystem("self", [](ParticleSystem& s) { s.GetModules().emission.rateOverTime.scalar = 100.0f; });
    // The link is added after creation because it needs a reference to the finished system. A test
    // for "named by another system" must not count the system's own link, or it would never be
    // treated as a root.
    AddSubEmitter(self, self, 0);
    Frame(0.05f);
    EXPECT_GT(self.GetParticleCount(), 0u);
    self.Stop(kParticleStopEmittingAndClear);

    // Two systems naming each other: the walks over the references end.
    ParticleSystem& a = MakeSystem("a", [](ParticleSystem& s) { OneBurst(s, 1); });
    ParticleSystem& b = MakeSystem("b",
                                   [&](ParticleSystem& s)
                                   {
                                       OneBurst(s, 1);
                                       AddSubEmitter(s, a, 2);
                                   });
    // Closes the cycle. b could name a while it was set up, but a was made before b existed.
    AddSubEmitter(a, b, 2);
    Frame(0.05f);
    // Simulate follows the links by its own walk, apart from that of the frame phases, so it has
    // to end on a cycle as well.
    a.Simulate(1.0f, kParticleSimulateRestart);
    EXPECT_TRUE(a.IsPaused());
    EXPECT_FALSE(a.jobScheduled || b.jobScheduled);
    a.Stop(kParticleStopEmittingAndClear);
    b.Stop(kParticleStopEmittingAndClear);
    // Both systems are stopped outside a frame, so they are unlisted by hand.
    a.RemoveFromActiveList();
    b.RemoveFromActiveList();
}

TEST_F(ParticleSystemTest, GatheringMergesRepeatsAndCountsEachType)
{
    ParticleSystem& a = MakeSystem("a", NoEmission);
    ParticleSystem& b = MakeSystem("b", NoEmission);
    ParticleSystem& owner = MakeSystem("owner", NoEmission);
    SubModule& sub = owner.GetModules().sub;
    struct Case
    {
        const char* name;
        std::vector<SubEmitterData> entries;
        // The expected number of systems written in total, followed by the counts for each type.
        // The total is the sum of the three.
        size_t written, birth, collision, death;
    };
    // The third reference has an ID that belongs to no object, so it resolves to nothing.
    const PPtr<ParticleSystem> pa(&a), pb(&b), missing(InstanceID(987654));
    // Entries are merged when child and type agree, even if their flags differ. The same child
    // under two types stays as two entries, because it is run for each event separately.
    const Case cases[] = {
        {"birth and death of one child", {{pa, 0, 0}, {pa, 2, 0}}, 2, 1, 0, 1},
        {"a repeat merges", {{pa, 0, 0}, {pa, 0, 1}, {pb, 0, 0}}, 2, 2, 0, 0},
        {"types above 2 are deaths", {{pb, 5, 0}, {pa, 1, 0}}, 2, 0, 1, 1},
        {"unresolved entries drop", {{missing, 0, 0}, {pa, 1, 0}}, 1, 0, 1, 0},
    };
    sub.enabled = true;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        sub.subEmitters.Clear();
        for (const SubEmitterData& entry : c.entries)
            sub.subEmitters.PushBack(entry);
        ParticleSystem* systems[8];
        // Starts the counts at 9, a value no row expects, so a count that the call leaves
        // unwritten would be noticed.
        size_t birth = 9, collision = 9, death = 9;
        EXPECT_EQ(sub.GatherSubEmitters(systems, nullptr, birth, collision, death), c.written);
        EXPECT_EQ(birth, c.birth);
        EXPECT_EQ(collision, c.collision);
        EXPECT_EQ(death, c.death);
    }
    sub.subEmitters.Clear();
    sub.subEmitters.PushBack(SubEmitterData{missing, 0, 0});
    // Counting drops unresolved references just as gathering does. If the two disagreed, an array
    // sized by the count would not fit what is gathered.
    EXPECT_EQ(sub.CountSubEmitters(), 0u);
    sub.Reset();
    for (ParticleSystem* s : {&a, &b, &owner})
        s->Stop(kParticleStopEmittingAndClear);
}

// The stored form before version 2: six single references.
struct OldSubModule
{
    PPtr<ParticleSystem> birth, death;
    template <typename TTransfer>
    void Transfer(TTransfer& transfer)
    {
        // Written as true so that the read can show the flag being carried over along with the
        // references.
        bool enabled = true;
        TransferField(transfer, "enabled", enabled);
        // The flag takes a single byte, so the stream is padded before the fields that follow.
        TransferAlign(transfer);
        TransferSetVersion(transfer, 1);
        TransferField(transfer, "subEmitterBirth", birth);
        TransferField(transfer, "subEmitterDeath", death);
    }
};
} // namespace
// Gives the old layout the serialized name "SubModule", so the reader takes it for the module
// itself. The anonymous namespace is closed around this line because the traits have to be
// specialised outside it.
VELTO_STRUCT_SERIALIZE_TRAITS(OldSubModule, "SubModule")
namespace
{
// The transfer code finds a type's layout through this overload, which passes on to the member
// function.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, OldSubModule& value)
{
    value.Transfer(transfer);
}

TEST_F(ParticleSystemTest, OldSingleReferencesReadAsEntriesOfTheirTypes)
{
    OldSubModule old;
    old.birth.SetInstanceID(41);
    old.death.SetInstanceID(42);
    SubModule read;
    // An entry that is there before the read. It must be gone afterwards, which shows that the old
    // references replace the list and are not appended to it.
    read.subEmitters.PushBack(SubEmitterData{PPtr<ParticleSystem>(InstanceID(5)), 1, 3});
    ReadOlderLayout(old, read);
    ASSERT_EQ(read.subEmitters.size(), 2u);
    EXPECT_EQ(read.subEmitters[0].emitter.GetInstanceID(), 41);
    // The type comes from which field held the reference: birth becomes 0 and death becomes 2.
    // Flags did not exist in that form, so they are read as 0.
    EXPECT_EQ(read.subEmitters[0].type, 0);
    EXPECT_EQ(read.subEmitters[1].emitter.GetInstanceID(), 42);
    EXPECT_EQ(read.subEmitters[1].type, 2);
    EXPECT_EQ(read.subEmitters[1].properties, 0);
    EXPECT_TRUE(read.enabled);

    OldSubModule none;
    SubModule empty;
    ReadOlderLayout(none, empty);
    // Old data with no references at all still gives one entry, with a null reference, rather than
    // an empty list.
    ASSERT_EQ(empty.subEmitters.size(), 1u);
    EXPECT_TRUE(empty.subEmitters[0].emitter.IsNull());

    SubModule stored;
    stored.enabled = true;
    stored.subEmitters.PushBack(SubEmitterData{PPtr<ParticleSystem>(InstanceID(9)), 2, 4});
    // The present layout is checked through the other readers too, including the flags that the
    // old form could not hold.
    RoundTripThroughEveryReader(stored,
                                [](SubModule& value)
                                {
                                    ASSERT_EQ(value.subEmitters.size(), 1u);
                                    EXPECT_EQ(value.subEmitters[0].type, 2);
                                    EXPECT_EQ(value.subEmitters[0].properties, 4);
                                });
}

TEST_F(ParticleSystemTest, ChildrenInheritOnlyWhatTheirFlagsAsk)
{
    struct Case
    {
        const char* name;
        int32_t properties;
        Vector3f size;
        float rotation;
    };
    // The flags are bits: 2 passes on the size and 4 the rotation. A parent with one size for all
    // axes gives its child the same value on all three.
    const Case cases[] = {{"nothing inherited", 0, Vector3f(1, 1, 1), 0.0f},
                          {"size of a 1D parent", 2, Vector3f(3, 3, 3), 0.0f},
                          {"rotation", 4, Vector3f(1, 1, 1), 0.7f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& child = MakeSystem("child",
                                           [](ParticleSystem& s)
                                           {
                                               OneBurst(s, 1);
                                               s.GetModules().initial.startLifetime.scalar = 10.0f;
                                           });
        ParticleSystem& parent = MakeSystem("parent",
                                            [&](ParticleSystem& s)
                                            {
                                                NoEmission(s);
                                                s.GetModules().initial.startLifetime.scalar = 0.01f;
                                                // The parent differs from the child's defaults in
                                                // size, rotation and colour alike, so anything
                                                // passed on without its flag would show.
                                                s.GetModules().initial.startSize.scalar = 3.0f;
                                                s.GetModules().initial.startRotation.scalar = 0.7f;
                                                s.GetModules().initial.startColor.maxColor = ColorRGBAf(1, 0, 0, 1);
                                                AddSubEmitter(s, child, 2, c.properties);
                                            });
        parent.Emit(1);
        Frame(0.05f);
        const ParticleArrays& p = child.GetParticles();
        ASSERT_EQ(p.count(), 1u);
        // The parent is red and none of the rows asks for colour, so the child has to keep its own
        // white.
        EXPECT_EQ(p.color[0], 0xFFFFFFFFu) << "white: colour is not inherited";
        EXPECT_FLOAT_EQ(p.sizeX[0], c.size.x);
        EXPECT_FLOAT_EQ(p.rotationZ[0], c.rotation);
        child.Stop(kParticleStopEmittingAndClear);
        parent.Stop(kParticleStopEmittingAndClear);
    }
}

// For a birth child the start delay counts from each parent particle's birth, not from the child
// system's own clock.
TEST_F(ParticleSystemTest, ABirthChildWithAStartDelayIgnoresYoungerParents)
{
    ParticleSystem& child = MakeSystem("delayed",
                                       [](ParticleSystem& s)
                                       {
                                           s.GetModules().emission.rateOverTime.scalar = 100.0f;
                                           s.GetMainSettings().startDelay.scalar = 0.5f;
                                           s.GetModules().initial.startLifetime.scalar = 10.0f;
                                       });
    ParticleSystem& parent = MakeSystem("carrier",
                                        [&](ParticleSystem& s)
                                        {
                                            NoEmission(s);
                                            s.GetModules().initial.startLifetime.scalar = 10.0f;
                                            AddSubEmitter(s, child, 0);
                                        });
    parent.Emit(1);
    // Nine frames bring the parent particle to 0.45 s, just short of the 0.5 s delay.
    for (int i = 0; i < 9; ++i)
        Frame(0.05f);
    EXPECT_EQ(child.GetParticleCount(), 0u) << "the parent is 0.45 s old";
    // Four more frames bring it to 0.65 s. That is 0.15 s past the delay, enough for several
    // particles at 100 a second.
    for (int i = 0; i < 4; ++i)
        Frame(0.05f);
    EXPECT_GT(child.GetParticleCount(), 0u);
    child.Stop(kParticleStopEmittingAndClear);
    parent.Stop(kParticleStopEmittingAndClear);
}

// ---- Simulate and prewarm ----

TEST_F(ParticleSystemTest, SimulateWithRestartKeepsOnlyTheWindowThatCanHoldLiveParticles)
{
    ParticleSystem& system = MakeSystem("once",
                                        [](ParticleSystem& s)
                                        {
                                            s.GetMainSettings().looping = false;
                                            s.GetMainSettings().playOnAwake = false;
                                            s.GetModules().initial.startLifetime.scalar = 1.0f;
                                        });
    system.Simulate(3.0f, kParticleSimulateRestart);
    EXPECT_TRUE(system.IsPaused());
    // What is left of the window below one sub-step stays pending.
    EXPECT_NEAR(system.GetState().time + system.GetState().pendingTime, 3.0f, 1e-3f);
    EXPECT_NEAR(system.GetState().time, 3.0f, TimeManager::kDefaultMaximumParticleTimestep);
    // A simulated system is paused and not listed, so later frames do not move it on.
    EXPECT_EQ(system.activeIndex, -1);
    EXPECT_GT(system.GetParticleCount(), 5u);
    for (size_t i = 0; i < system.GetParticleCount(); ++i)
        EXPECT_LE(AgeSeconds(system.GetParticles(), i), 1.0f);

    // By 6.5 s emission has ended and the last particle, which lives 1 s, is gone as well. Nothing
    // is left to pause, so the system ends stopped and empty.
    system.Simulate(6.5f, kParticleSimulateRestart);
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(system.GetParticleCount(), 0u);
}

// A child's particle may have been started by a parent that has already died, so the prewarm has
// to reach back over the lifetimes of the whole chain.
TEST_F(ParticleSystemTest, ThePrewarmWindowCoversTheLongestSubEmitterChain)
{
    ParticleSystem& child =
        MakeSystem("child", [](ParticleSystem& s) { s.GetModules().initial.startLifetime.scalar = 3.0f; });
    ParticleSystem& system = MakeSystem("prewarmed",
                                        [&](ParticleSystem& s)
                                        {
                                            s.GetMainSettings().prewarm = true;
                                            s.GetMainSettings().playOnAwake = false;
                                            s.GetModules().initial.startLifetime.scalar = 2.0f;
                                            AddSubEmitter(s, child, 2);
                                        });
    float duration = 0.0f;
    ASSERT_TRUE(ComputePrewarmWindow(system, 0.0f, duration));
    // The parent's 2 s and the child's 3 s add up to 5 s. With the links disabled, only the
    // system's own 2 s remain.
    EXPECT_FLOAT_EQ(duration, 5.0f);
    system.GetModules().sub.enabled = false;
    ASSERT_TRUE(ComputePrewarmWindow(system, 0.0f, duration));
    EXPECT_FLOAT_EQ(duration, 2.0f);
    // Played, a looping prewarmed system starts with particles spread over
    // a whole lifetime.
    system.Play();
    EXPECT_TRUE(system.IsPlaying());
    ASSERT_GT(system.GetParticleCount(), 10u);
    float oldest = 0.0f;
    for (size_t i = 0; i < system.GetParticleCount(); ++i)
        oldest = std::max(oldest, AgeSeconds(system.GetParticles(), i));
    // Without the prewarm, all particles would have an age near 0 right after Play. One older than
    // 1.5 s out of a lifetime of 2 s shows that the full window was run.
    EXPECT_GT(oldest, 1.5f);
    system.Stop(kParticleStopEmittingAndClear);
    child.Stop(kParticleStopEmittingAndClear);

    // Not looping: nothing is prewarmed.
    system.GetMainSettings().looping = false;
    system.Play();
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_EQ(system.GetState().time, 0.0f);
    system.Stop(kParticleStopEmittingAndClear);
}

TEST_F(ParticleSystemTest, APrewarmTooLargeForSinglePrecisionReportsAndStaysStopped)
{
    // Kept so that the step can be put back, since the time manager is changed for this test.
    const float fixedStep = m_Time->GetFixedTimestep();
    ParticleSystem& system = MakeSystem("huge",
                                        [](ParticleSystem& s)
                                        {
                                            s.GetMainSettings().prewarm = true;
                                            s.GetMainSettings().lengthInSec = 10000.0f;
                                            s.GetMainSettings().playOnAwake = false;
                                            s.GetModules().initial.startLifetime.scalar = 10000.0f;
                                        });
    // Near 10000 a float moves in steps of about 0.001, so adding 0.0001 to such a time would
    // leave it unchanged. A loop that counted up in these steps would not advance.
    SetFixedTimestep(*m_Time, 0.0001f);
    ScopedLogCapture log;
    system.Play();
    // Restored before the first assertion, so that a failure further down cannot leave the tiny
    // step in place.
    SetFixedTimestep(*m_Time, fixedStep);
    const std::vector<std::string> errors = log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is "
                         "likely a too large value.");
    // Play gives up completely: the system is neither playing nor listed, instead of starting
    // without the prewarm.
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_EQ(system.activeIndex, -1);
}

// ---- Bounds and export ----

TEST_F(ParticleSystemTest, TheBoxReachesTheSizeMarginBeyondTheOutermostParticles)
{
    ParticleSystem& system = MakeSystem("box",
                                        [](ParticleSystem& s)
                                        {
                                            NoEmission(s);
                                            s.GetModules().shape.enabled = false;
                                            s.GetMainSettings().playOnAwake = false;
                                        });
    // Forces the box to be taken from the particles themselves. Otherwise an eligible system could
    // use the estimate that the next test checks.
    system.GetState().proceduralSuspended = true;
    ComputeBounds(system);
    EXPECT_NEAR(system.GetState().boundsMax.x, 0.71f, 1e-6f) << "no particles: around the origin";
    system.Emit(2);
    ParticleArrays& p = system.GetParticles();
    // The positions are chosen so that different particles set different sides. In x the range is
    // -2 to 3, which the margin of 0.71 widens to -2.71 and 3.71.
    p.positionX[0] = -2.0f;
    p.positionY[0] = 1.0f;
    p.positionX[1] = 3.0f;
    p.positionZ[1] = 4.0f;
    ComputeBounds(system);
    const ParticleSystemRuntimeState& state = system.GetState();
    EXPECT_NEAR(state.boundsMin.x, -2.71f, 1e-5f);
    EXPECT_NEAR(state.boundsMax.x, 3.71f, 1e-5f);
    // The lowest y is 0, from the second particle, so this side is the margin alone.
    EXPECT_NEAR(state.boundsMin.y, -0.71f, 1e-5f);
    EXPECT_NEAR(state.boundsMax.y, 1.71f, 1e-5f);
    EXPECT_NEAR(state.boundsMax.z, 4.71f, 1e-5f);
    system.Stop(kParticleStopEmittingAndClear);
}

TEST_F(ParticleSystemTest, TheEstimatedBoxFallsByTheModifiedGravity)
{
    ParticleSystem& system = MakeSystem("estimate",
                                        [](ParticleSystem& s)
                                        {
                                            NoEmission(s);
                                            s.GetModules().shape.enabled = false;
                                            s.GetMainSettings().playOnAwake = false;
                                            s.GetModules().initial.startLifetime.scalar = 2.0f;
                                            // With no start speed and no shape, gravity is the
                                            // only thing that can stretch the box.
                                            s.GetModules().initial.startSpeed.scalar = 0.0f;
                                        });
    ParticleSystemRuntimeState& state = system.GetState();
    // Set by hand because the system is never played here. Together with the next line it selects
    // the estimate, which needs no particles.
    state.proceduralMode = true;
    state.proceduralSuspended = false;
    for (const float modifier : {0.5f, 2.0f, -1.0f})
    {
        SCOPED_TRACE(modifier);
        system.GetModules().initial.gravityModifier.scalar = modifier;
        ComputeBounds(system);
        // The fall over the full lifetime, ½ · g · 2² · modifier. For 0.5 it is -9.81, so y runs
        // from -10.52 to 0.71. For -1 it is +19.62, so y runs from -0.71 to 20.33.
        const float fall = 0.5f * kGravity * 4.0f * modifier;
        EXPECT_NEAR(state.boundsMin.y, std::min(fall, 0.0f) - 0.71f, 1e-4f);
        EXPECT_NEAR(state.boundsMax.y, std::max(fall, 0.0f) + 0.71f, 1e-4f);
    }
}

TEST_F(ParticleSystemTest, TheExportRecordGivesRemainingAndStartLifetime)
{
    ParticleSystem& system = MakeSystem("export",
                                        [](ParticleSystem& s)
                                        {
                                            NoEmission(s);
                                            s.GetMainSettings().playOnAwake = false;
                                        });
    system.Emit(1);
    ParticleArrays& p = system.GetParticles();
    // An inverse lifetime of 0.5 means a life of 2 s, of which a quarter has passed. The record
    // therefore has to show 1.5 s remaining out of 2 s.
    p.agePercent[0] = 25.0f;
    p.inverseLifetime[0] = 0.5f;
    p.sizeX[0] = 2.0f;
    ParticleRecord record;
    ExportParticles(p, &record, 1, 0);
    EXPECT_FLOAT_EQ(record.remainingLifetime, 1.5f);
    EXPECT_FLOAT_EQ(record.startLifetime, 2.0f);
    // The system keeps one size for all axes, in sizeX. The record always has three, so the value
    // is repeated.
    EXPECT_EQ(record.size, Vector3f(2.0f, 2.0f, 2.0f));
    EXPECT_EQ(record.axisOfRotation, Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(record.emitAccumulator[0], 0.0f);
    system.Stop(kParticleStopEmittingAndClear);
}

// A newborn is first turned for the part of the step it has lived, and then the spin must not be
// applied again for the whole step. Both mistakes, none or twice, would show in the first check.
TEST_F(ParticleSystemTest, TheSpinModulesTurnNewbornsOnceAndLaterParticlesEveryStep)
{
    ParticleSystem& system = MakeSystem("spin",
                                        [](ParticleSystem& s)
                                        {
                                            s.GetModules().emission.rateOverTime.scalar = 500.0f;
                                            RotationModule& rotation = s.GetModules().rotation;
                                            rotation.enabled = true;
                                            rotation.curve.Init(kMinMaxCurveConstant, 2.0f);
                                        });
    ParticleSystem::UpdateImmediate(system, kParticleUpdateFixedStep, 0.02f);
    const ParticleArrays& p = system.GetParticles();
    ASSERT_GT(p.count(), 5u);
    ASSERT_TRUE(p.usesAngularVelocity);
    // Born within the step: turned by 2 rad/s over their age, not twice.
    for (size_t i = 0; i < p.count(); ++i)
        EXPECT_NEAR(p.rotationZ[i], 2.0f * AgeSeconds(p, i), 1e-5f) << i;
    // Those that lived through the next step gained its full turn.
    std::vector<float> before(p.rotationZ.begin(), p.rotationZ.begin() + 5);
    ParticleSystem::UpdateImmediate(system, kParticleUpdateFixedStep, 0.02f);
    // A full step of 0.02 s at 2 rad/s adds 0.04 rad to each.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(p.rotationZ[i], before[i] + 2.0f * 0.02f, 1e-5f) << i;
    system.Stop(kParticleStopEmittingAndClear);
}

TEST_F(ParticleSystemTest, TrailsOutliveTheirParticleWhenAskedAndBoundTheSystem)
{
    ParticleSystem& system = MakeSystem("trails",
                                        [](ParticleSystem& s)
                                        {
                                            NoEmission(s);
                                            s.GetModules().initial.startLifetime.scalar = 0.1f;
                                            s.GetModules().initial.startSpeed.scalar = 10.0f;
                                            TrailModule& trail = s.GetModules().trail;
                                            trail.enabled = true;
                                            // Lets a trail remain after its particle has died. The
                                            // particle then has to stay in the arrays as the owner
                                            // of the points.
                                            trail.dieWithParticles = false;
                                            // With no minimum distance, a point is recorded
                                            // however little the particle has moved.
                                            trail.minVertexDistance = 0.0f;
                                        });
    system.Emit(1);
    const ParticleArrays& p = system.GetParticles();
    const TrailModule& trail = system.GetModules().trail;
    // Six steps are 0.12 s, just past the lifetime of 0.1 s, so the particle is dead but its trail
    // is not yet gone.
    for (int step = 0; step < 6; ++step)
        ParticleSystem::UpdateImmediate(system, kParticleUpdateFixedStep, 0.02f);
    ASSERT_EQ(p.count(), 1u) << "dead, but kept for its trail";
    EXPECT_GT(p.agePercent[0], 100.0f);
    ASSERT_TRUE(p.usesTrailHistory);
    const uint64_t points = p.trailHistory.pointCount[0];
    EXPECT_GE(points, 2u);
    // The vertex count follows from the number of points. With 5 points, for example, it is 2 · 5
    // + 4 = 14.
    EXPECT_EQ(trail.trailVertexCount, 2 * points + 4);
    {
        // A step too short to simulate leaves the trail count of the last
        // real step, even when the history changed in between.
        system.GetMainSettings().simulationSpeed = 0.0f;
        // Changes the history behind the module's back. If the count were worked out again it
        // would rise by 2, so an unchanged value shows that it was left alone.
        system.GetParticles().trailHistory.pointCount[0] += 1;
        ParticleSystem::UpdateImmediate(system, 0, 0.02f);
        EXPECT_EQ(trail.trailVertexCount, 2 * points + 4);
        // Takes the extra point back before going on, since the later steps read this history.
        system.GetParticles().trailHistory.pointCount[0] -= 1;
        system.GetMainSettings().simulationSpeed = 1.0f;
    }
    const ParticleTrails& h = p.trailHistory;
    // The start index marks the oldest point of a particle's trail. It can be used directly as an
    // index here because the particle is number 0.
    const Vector4f oldest = h.points[h.startIndex[0]];
    // The box has to enclose the trail as well as the particle, or the system could be culled
    // while part of the trail is still in view.
    EXPECT_LE(system.GetState().boundsMin.z, oldest.z);
    EXPECT_LT(oldest.z, p.positionZ[0]) << "the trail reaches back";
    // Eight more steps are 0.16 s, longer than the points last, so nothing holds the dead particle
    // any more and it is removed.
    for (int step = 0; step < 8; ++step)
        ParticleSystem::UpdateImmediate(system, kParticleUpdateFixedStep, 0.02f);
    EXPECT_EQ(p.count(), 0u) << "gone once its last point expired";
    system.Stop(kParticleStopEmittingAndClear);
}

TEST_F(ParticleSystemTest, TheStepFillsTheCustomStreamsOfEveryParticle)
{
    ParticleSystem& system = MakeSystem("custom",
                                        [](ParticleSystem& s)
                                        {
                                            s.GetModules().emission.rateOverTime.scalar = 200.0f;
                                            CustomDataModule& custom = s.GetModules().customData;
                                            custom.enabled = true;
                                            custom.mode0 = 1;
                                            custom.vectorComponentCount0 = 2;
                                            custom.vector0[0].Init(kMinMaxCurveConstant, 3.0f);
                                            custom.vector0[1].Init(kMinMaxCurveConstant, 4.0f);
                                            // A third curve with a value of its own, although the
                                            // count is 2. The check for 0 below shows that the
                                            // count decides and not the presence of a curve.
                                            custom.vector0[2].Init(kMinMaxCurveConstant, 5.0f);
                                        });
    // Three steps at 200 a second give about 12 particles of different ages, so both newborns and
    // older ones are covered.
    for (int step = 0; step < 3; ++step)
        ParticleSystem::UpdateImmediate(system, kParticleUpdateFixedStep, 0.02f);
    const ParticleArrays& p = system.GetParticles();
    ASSERT_GT(p.count(), 4u);
    ASSERT_TRUE(p.usesCustomData1);
    EXPECT_FALSE(p.usesCustomData2) << "a stream that is off has no arrays";
    for (size_t i = 0; i < p.count(); ++i)
    {
        EXPECT_EQ(p.customData1X[i], 3.0f) << i;
        EXPECT_EQ(p.customData1Y[i], 4.0f) << i;
        EXPECT_EQ(p.customData1Z[i], 0.0f) << "beyond the count: " << i;
    }
    system.Stop(kParticleStopEmittingAndClear);
}

} // namespace

// ---- Property bindings ----

namespace
{
// Binds name on system as the animation system does; false when it cannot.
bool BindParticleProperty(ParticleSystem& system, const char* name, CurveTarget& target)
{
    const ParticleSystemPropertyBinding& binding = GetParticleSystemPropertyBinding();
    GenericBinding generic;
    // The call fills in the hash even for a name it does not know, so the result is kept aside and
    // the binding is still tried below.
    const bool known = binding.GenerateBinding(core::string(name), false, generic);
    target.target = &system;
    target.binding = &binding;
    target.kind = ParticleSystemPropertyBinding::kCustomType;
    // BindValue comes first so that it runs for unknown names too. Tests can then read from a
    // target that was never properly bound.
    return binding.BindValue(system, generic, target) != nullptr && known;
}

// Ignores whether the binding worked. An unknown name reads as 0, so use this with names that the
// table holds.
float ReadParticleProperty(ParticleSystem& system, const char* name)
{
    CurveTarget target;
    BindParticleProperty(system, name, target);
    return GetParticleSystemPropertyBinding().GetFloatValue(target);
}

void WriteParticleProperty(ParticleSystem& system, const char* name, float value)
{
    // Binds anew for each write, so no target is kept over a change to the system.
    CurveTarget target;
    BindParticleProperty(system, name, target);
    GetParticleSystemPropertyBinding().SetFloatValue(target, value);
}
} // namespace

TEST(ParticlePropertyBindingTest, TheTableHoldsEveryPropertyOnceSortedAsSignedHashes)
{
    const ParticleSystemPropertyBinding& binding = GetParticleSystemPropertyBinding();
    const std::vector<ParticlePropertyEntry>& table = binding.Table();
    // The exact size is pinned, so adding or removing a bindable property has to be done here as
    // well.
    ASSERT_EQ(table.size(), 228u);
    // A strict comparison proves two things at once: the table is sorted and no hash appears
    // twice. The order is that of signed numbers, so hashes of 0x80000000 and above come first,
    // and the lookup must search in the same order.
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_LT(int32_t(table[i - 1].nameHash), int32_t(table[i].nameHash)) << i;
    ASSERT_NE(binding.FindEntry(0xD8D8C9A7u), nullptr) << "InitialModule.startSize.scalar";
    EXPECT_EQ(binding.FindEntry(0xC8DA01E3u), nullptr) << "InitialModule.startSize";
    // Both signs of hash are found through the signed order.
    EXPECT_LT(int32_t(table.front().nameHash), 0);
    EXPECT_GT(int32_t(table.back().nameHash), 0);
    // The first and last entries are the ones a binary search misses when its bounds are off by
    // one.
    for (const ParticlePropertyEntry* entry : {&table.front(), &table.back()})
        EXPECT_EQ(binding.FindEntry(entry->nameHash), entry);

    GenericBinding generic;
    EXPECT_TRUE(binding.GenerateBinding(core::string("InitialModule.startSize.scalar"), false, generic));
    EXPECT_EQ(generic.attribute, 0xD8D8C9A7u);
    EXPECT_FALSE(binding.GenerateBinding(core::string("InitialModule.startSize"), false, generic));
    EXPECT_EQ(generic.attribute, 0xC8DA01E3u) << "the hash is kept even when unknown";
    // The hash is worked out over the characters alone. The length of 19 leaves out the
    // terminating zero and has to be changed together with the text.
    const ParticlePropertyEntry* flag =
        binding.FindEntry(Crc32End(Crc32Update(Crc32Begin(), "TrailModule.enabled", 19)));
    const ParticlePropertyEntry* dynamic =
        binding.FindEntry(Crc32End(Crc32Update(Crc32Begin(), "CollisionModule.collidesWithDynamic", 35)));
    ASSERT_TRUE(flag != nullptr && dynamic != nullptr);
    EXPECT_EQ(flag->valueType, GetMessageParameterClass(kMessageParameterBool));
    // This setting is bound as a float although it acts as a switch, so the type cannot be guessed
    // from the name.
    EXPECT_EQ(dynamic->valueType, GetMessageParameterClass(kMessageParameterFloat));
}

TEST(ParticlePropertyBindingTest, TheClassRegistersItsBindingAsCustomTypeTwentySeven)
{
    AnimationBindingRecorder recorder;
    IAnimation* previous = ModuleRegistry::Animation();
    // The first call runs without an animation interface and must simply register nothing. The
    // single entry expected below belongs to the second call.
    ModuleRegistry::SetAnimation(nullptr);
    ParticleSystem::PostInitializeClass();
    ModuleRegistry::SetAnimation(&recorder);
    ParticleSystem::PostInitializeClass();
    // The recorder is a local object, so the former interface is put back before it goes out of
    // scope and before an assertion can end the test.
    ModuleRegistry::SetAnimation(previous);
    ASSERT_EQ(recorder.registered.size(), 1u);
    EXPECT_EQ(recorder.registered[0].classInfo, ParticleSystem::GetClassInfoStatic());
    EXPECT_EQ(recorder.registered[0].customType, 27);
    EXPECT_EQ(recorder.registered[0].binding, &GetParticleSystemPropertyBinding());
}

TEST_F(ParticleSystemTest, BoundWritesFollowEachFieldsRuleAndReadsGiveFloats)
{
    ParticleSystem& system = MakeSystem("bound", NoEmission);
    struct Case
    {
        const char* name;
        float written;
        float read;
    };
    // The rows show different rules for one kind of value. Some switches need a magnitude above a
    // small threshold, so 0.0005 and NAN count as off and -0.002 as on. Others take anything that
    // is not equal to 0 as on, NAN included. Integers are cut towards zero, so -2.9 gives -2, and
    // some are clamped: the burst count of 9 becomes 8 and -3 becomes 0.
    const Case cases[] = {
        {"TrailModule.enabled", 0.0005f, 0.0f},
        {"TrailModule.enabled", -0.002f, 1.0f},
        {"NoiseModule.damping", 0.0005f, 1.0f},
        {"NoiseModule.damping", 0.0f, 0.0f},
        {"NoiseModule.damping", NAN, 1.0f},
        {"TrailModule.inheritParticleColor", NAN, 0.0f},
        {"EmissionModule.m_Bursts.Array.data[2].maxCount", 3.7f, 3.0f},
        {"EmissionModule.m_Bursts.Array.data[2].maxCount", -1.0f, 0.0f},
        {"ShapeModule.m_MeshMaterialIndex", -2.9f, -2.0f},
        {"EmissionModule.m_BurstCount", 9.0f, 8.0f},
        {"EmissionModule.m_BurstCount", -3.0f, 0.0f},
        {"LightsModule.ratio", 1.5f, 1.5f},
        {"CollisionModule.collidesWithDynamic", 0.0f, 0.0f},
        {"looping", 0.25f, 1.0f},
        {"startDelay", 2.5f, 2.5f},
        {"InitialModule.startColor.maxColor.g", 0.25f, 0.25f},
        {"ColorBySpeedModule.range.y", 7.0f, 7.0f},
        {"ShapeModule.arc.speed.scalar", 4.0f, 4.0f},
    };
    for (const Case& c : cases)
    {
        // Rows for the same field are written one after the other to the same system, so each read
        // shows its own row and the last row decides the final value.
        WriteParticleProperty(system, c.name, c.written);
        EXPECT_EQ(ReadParticleProperty(system, c.name), c.read) << c.name << " after " << c.written;
    }
    // Reads the field itself and not through the binding, so a write and a read that were wrong in
    // the same way would still be caught.
    EXPECT_EQ(system.GetModules().emission.m_BurstCount, 0);
    EXPECT_EQ(system.GetModules().lights.ratio, 1.5f) << "no validation on write";
    EXPECT_EQ(system.GetModules().shape.arc.speed.scalar, 4.0f);

    // Every class answers 0 for an index it does not have and ignores the write.
    const ParticlePropertyEntry& any = GetParticleSystemPropertyBinding().Table().front();
    // The index is checked by the accessor itself, so a wrong one neither reads nor writes memory
    // outside the settings.
    EXPECT_EQ(any.bindings->GetValue(system, 99), 0.0f);
    any.bindings->SetValue(system, 99, 5.0f);
    // The target of a failed bind can still be read and gives 0.
    CurveTarget unknown;
    EXPECT_FALSE(BindParticleProperty(system, "InitialModule.startSize", unknown));
    EXPECT_EQ(GetParticleSystemPropertyBinding().GetFloatValue(unknown), 0.0f);

    // A curve-mode scalar written through the binding rebuilds the curve's
    // polynomial form: evaluation follows the new scale at once.
    MinMaxCurve& lifetime = system.GetModules().initial.startLifetime;
    // Curve mode keeps a prepared polynomial next to the curve. Writing the scale into the field
    // alone would leave that form at the old scale of 1.
    lifetime.Init(kMinMaxCurveCurve, 1.0f);
    ASSERT_TRUE(lifetime.IsOptimized());
    WriteParticleProperty(system, "InitialModule.startLifetime.scalar", 5.0f);
    EXPECT_FLOAT_EQ(lifetime.Evaluate(1.0f, 0.0f), 5.0f);
    system.Stop(kParticleStopEmittingAndClear);
}

TEST_F(ParticleSystemTest, ABoundRateChangesTheNextUpdateAndWritesWaitForTheRunningJob)
{
    ParticleSystem& system = MakeSystem("rate",
                                        [](ParticleSystem& s)
                                        {
                                            s.GetModules().emission.rateOverTime.Init(kMinMaxCurveConstant, 10.0f);
                                            s.GetModules().initial.startLifetime.scalar = 100.0f;
                                        });
    Frame(0.1f);
    const size_t before = system.GetParticleCount();
    // Ten a second over 0.1 s gives one particle, so the base count is known exactly.
    EXPECT_EQ(before, 1u);
    WriteParticleProperty(system, "EmissionModule.rateOverTime.scalar", 100.0f);
    Frame(0.1f);
    EXPECT_EQ(system.GetParticleCount() - before, 10u) << "100 a second over 0.1 s";

    // Between the two frame phases the job may still be running: a read does
    // not wait for it, a write does.
    SetFrameDelta(0.1f);
    ParticleSystem::UpdateAllBegin();
    ASSERT_TRUE(system.jobScheduled);
    // The read returns the current setting and leaves the job running. Reading a property each
    // frame therefore does not hold up the main thread.
    EXPECT_EQ(ReadParticleProperty(system, "EmissionModule.rateOverTime.scalar"), 100.0f);
    EXPECT_TRUE(system.jobScheduled);
    // The job still uses the old rate of 100 while it runs. The write must wait for it, or the
    // setting would change under the job's hands.
    WriteParticleProperty(system, "EmissionModule.rateOverTime.scalar", 0.0f);
    EXPECT_FALSE(system.jobScheduled) << "the write completed the update first";
    // The job gave its 10 particles at the old rate, on top of the 10 from the frame before. The
    // new rate of 0 counts from the next update.
    EXPECT_EQ(system.GetParticleCount(), before + 20u);
    // Ends the frame that was begun, although the write has already completed its only job.
    ParticleSystem::UpdateAllEnd();
    // The main settings the job reads wait for it the same way.
    for (const char* name : {"looping", "simulationSpeed", "startDelay"})
    {
        SCOPED_TRACE(name);
        // The delta of 0.1 s set above still holds. Particles live 100 s, so there is still
        // something to update although the rate is now 0.
        ParticleSystem::UpdateAllBegin();
        ASSERT_TRUE(system.jobScheduled);
        // The value 1 suits all three: it keeps the system looping and its speed above 0, so the
        // next pass still gets a job to wait for.
        WriteParticleProperty(system, name, 1.0f);
        EXPECT_FALSE(system.jobScheduled);
        ParticleSystem::UpdateAllEnd();
    }
    system.Stop(kParticleStopEmittingAndClear);
}
