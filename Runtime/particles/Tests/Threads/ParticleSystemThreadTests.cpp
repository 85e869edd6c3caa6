// Particle systems on real job workers: chains of sub-emitters whose jobs
// write into their children while independent roots run in parallel, and
// particle storage that a render job on another thread still holds when its
// component goes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/Tests/LegacyParticlesTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

namespace
{
const TestClassRegistration s_ParticleThreadClasses([] { ParticleSystem::RegisterClass(); });

class ParticleSystemThreadTest : public LegacyParticlesFixture
{
protected:
    void SetUp() override
    {
        LegacyParticlesFixture::SetUp();
        // True only when no queue existed and this fixture created one, so TearDown never destroys
        // a queue that something else set up.
        m_OwnQueue = !JobSystemExists() && CreateJobSystemQueue(4);
    }
    void TearDown() override
    {
        // The base teardown comes first, while the job queue still exists; the queue goes last.
        LegacyParticlesFixture::TearDown();
        if (m_OwnQueue)
            DestroyJobSystemQueue();
    }

    // Builds a system on its own new game object. The automatic seed is switched off before setup
    // runs, so setup can still override it, and the component is attached only afterwards, with
    // its settings already in place.
    template <typename TSetup>
    ParticleSystem& MakeSystem(const char* name, TSetup setup)
    {
        GameObject* gameObject = NewTransformObject(name);
        m_Objects.push_back(gameObject->GetInstanceID());
        auto* system = NewTestObject<ParticleSystem>();
        system->GetMainSettings().autoRandomSeed = false;
        setup(*system);
        gameObject->AddComponentInternal(system);
        return *system;
    }

    // Takes the component out of its object's list before destroying it, so the list is not left
    // with a pointer to a destroyed component. The object is looked up first, while the component
    // is still attached.
    static void RemoveAndDestroy(ParticleSystem& system)
    {
        GameObject* gameObject = system.GetGameObject();
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
            if (gameObject->GetComponentAtIndex(i) == &system)
            {
                // Removing an entry changes the list being walked, so the loop ends right here.
                gameObject->RemoveComponentAtIndex(i);
                break;
            }
        DestroyObject(&system);
    }

    bool m_OwnQueue = false;
};

TEST_F(ParticleSystemThreadTest, ChainsOfSubEmittersRunAfterTheirParentsWhileRootsRunInParallel)
{
    std::vector<ParticleSystem*> all;
    for (int chain = 0; chain < 6; ++chain)
    {
        // Each chain is built from the leaf up, because a parent's sub-emitter entry needs the
        // address of a child that already exists.
        ParticleSystem& grandchild = MakeSystem("grandchild",
                                                [](ParticleSystem& s)
                                                {
                                                    EmissionModule& e = s.GetModules().emission;
                                                    // No continuous rate on the two lower levels: what
                                                    // they hold comes from bursts of 2 here and 3 in the
                                                    // child.
                                                    e.rateOverTime.scalar = 0.0f;
                                                    e.m_BurstCount = 1;
                                                    e.m_Bursts[0].minCount = e.m_Bursts[0].maxCount = 2;
                                                    s.GetModules().initial.startLifetime.scalar = 0.05f;
                                                });
        ParticleSystem& child = MakeSystem(
            "child",
            [&](ParticleSystem& s)
            {
                EmissionModule& e = s.GetModules().emission;
                e.rateOverTime.scalar = 0.0f;
                e.m_BurstCount = 1;
                e.m_Bursts[0].minCount = e.m_Bursts[0].maxCount = 3;
                s.GetModules().initial.startLifetime.scalar = 0.05f;
                s.GetModules().sub.enabled = true;
                s.GetModules().sub.subEmitters.PushBack(SubEmitterData{PPtr<ParticleSystem>(&grandchild), 2, 0});
            });
        ParticleSystem& root =
            MakeSystem("root",
                       [&](ParticleSystem& s)
                       {
                           // 200 per second over steps of 0.02 s is about four births a frame. A
                           // lifetime of 0.05 s ends within three steps, so the 20 frames (0.4 s)
                           // leave time for both lower levels to be reached.
                           s.GetModules().emission.rateOverTime.scalar = 200.0f;
                           s.GetModules().initial.startLifetime.scalar = 0.05f;
                           s.GetModules().sub.enabled = true;
                           s.GetModules().sub.subEmitters.PushBack(SubEmitterData{PPtr<ParticleSystem>(&child), 2, 0});
                       });
        // The order within each triple matters: the counting loop below steps by three from index
        // 0 and so meets the grandchildren alone.
        all.insert(all.end(), {&grandchild, &child, &root});
    }
    // Summed over the frames, because grandchildren live only 0.05 s and the last frame alone
    // could hold none.
    size_t grandchildParticles = 0;
    for (int frame = 0; frame < 20; ++frame)
    {
        SetFrameDelta(0.02f);
        ParticleSystem::UpdateAllBegin();
        ParticleSystem::UpdateAllEnd();
        // Counts are read after UpdateAllEnd, not between the two calls, since jobs write into the
        // child systems.
        for (size_t i = 0; i < all.size(); i += 3)
            grandchildParticles += all[i]->GetParticleCount();
    }
    EXPECT_GT(grandchildParticles, 0u) << "deaths two levels down emitted";
    for (ParticleSystem* system : all)
    {
        EXPECT_FALSE(system->jobScheduled);
        system->Stop(kParticleStopEmittingAndClear);
    }
}

TEST_F(ParticleSystemThreadTest, StorageHeldByARenderJobOutlivesTheComponent)
{
    ParticleSystem& system = MakeSystem("held",
                                        [](ParticleSystem& s)
                                        {
                                            // With emission and play on awake off, the seven
                                            // particles emitted by hand are the only ones in the
                                            // storage.
                                            s.GetModules().emission.enabled = false;
                                            s.GetMainSettings().playOnAwake = false;
                                        });
    system.Emit(7);
    // Both pointers are taken while the component lives. The single Retain covers the modules too:
    // they are handed to ReleaseParticleStorage together with the storage.
    ParticleArrays* storage = &system.GetParticles();
    ParticleSystemModules* modules = &system.GetModules();
    storage->Retain();
    // Holds the job back until the component has been destroyed. Without it the job could read too
    // early, and the test would prove nothing about the storage outliving its owner.
    std::atomic<bool> go{false};
    // A plain variable is enough: the job writes it, and this thread reads it only after join.
    size_t seen = 0;
    // The render job reads the storage on its own thread after the component
    // is gone, then drops its reference, which frees it.
    std::thread job(
        [&]
        {
            while (!go.load())
                std::this_thread::yield();
            seen = storage->count() + size_t(modules->initial.maxNumParticles);
            ReleaseParticleStorage(storage, modules);
        });
    RemoveAndDestroy(system);
    go = true;
    job.join();
    // Seven emitted particles plus a maxNumParticles of 1000, which the setup leaves at its
    // default; one sum checks both blocks.
    EXPECT_EQ(seen, 7u + 1000u);
}
} // namespace
