// Legacy particle effects end to end, headless: a prefab of emitter, animator
// and renderer written by the serialized-file writer, loaded through the
// persistent manager with the real reader, instantiated into the scene and
// run by the per-frame driver on a fixed frame delta after the scene-load
// reseed; drawn on the recording device. And a ParticleSystem with every
// module through the same writer and reader, played by its frame phases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/persistent/SerializedFileOpener.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/Tests/LegacyParticlesTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/transform/ObjectInstantiation.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"
#include "Tools/writer/PersistentManagerReferenceMapper.h"
#include "Tools/writer/SerializedFileWriter.h"

namespace
{
// Writes objects to a file in a temporary folder, destroys them, and brings them back through
// their instance IDs, so what runs afterwards comes from the file. The two legacy tests go from
// WritePrefab to Instantiate to RunFrames, which fires the reseed callbacks registered in SetUp
// and then steps the emitters. The last test writes its own file, compares the bytes and plays an
// instance. Loaded prefabs and instances are recorded in the fixture for TearDown to destroy. The
// step of 1/32 s is exact in binary, so summed frame times carry no rounding from it.
constexpr float kLegacyEndToEndDelta = 1.0f / 32.0f;

// Handed over during static initialisation, before the tests start; the last test produces a
// ParticleSystem from its class info.
const TestClassRegistration s_EndToEndParticleSystem([] { ParticleSystem::RegisterClass(); });

// Adds file loading to the legacy particle fixture. The manager is created after the base set-up
// and destroyed after the base teardown, so it outlives the objects that came from it.
class LegacyParticlesEndToEndTest : public LegacyParticlesFixture
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        CreateFileSystemRoot();
        LegacyParticlesFixture::SetUp();
        m_Manager = CreatePersistentManager();
        AsyncReadManager::Initialize();
        // Gives the manager the real reader, so resolving an ID reads the file that the test
        // wrote.
        m_Manager->SetFileOpener(&OpenSerializedFileForManager);
        // What the player's scene loads run afterwards.
        RegisterLegacyEmissionReseed();
        RegisterLegacyEllipsoidReseed();
        RegisterLegacyAnimatorReseed();
    }
    void TearDown() override
    {
        // Paired with the registrations in SetUp, so no callback is left over for the next test.
        UnregisterLegacyEmissionReseed();
        UnregisterLegacyEllipsoidReseed();
        UnregisterLegacyAnimatorReseed();
        // An effect may have destroyed itself, as the one-shot does, and its pointer then dangles.
        // The ID is looked up first, and the pointer is used when that finds the object.
        for (size_t i = 0; i < m_Instances.size(); ++i)
            if (FindInstanceIDInMemory(m_InstanceIDs[i]) != nullptr)
                DestroyTransformObject(m_Instances[i]);
        m_Instances.clear();
        m_InstanceIDs.clear();
        LegacyParticlesFixture::TearDown();
        m_Manager->FinishPendingObjects();
        // The loaded prefabs go before the manager that loaded them.
        for (InstanceID id : m_Loaded)
            if (auto* gameObject = ObjectCast<GameObject>(FindInstanceIDInMemory(id)))
                DestroyTransformObject(gameObject);
        DestroyPersistentManager();
    }

    // Writes a prefab of the three components to name and forgets the
    // written objects; answers the prefab game object's ID.
    InstanceID WritePrefab(const std::string& name, bool oneShot)
    {
        const std::string path = m_Temp.Join(name);
        std::vector<std::pair<Object*, int64_t>> sources;
        const auto source = [&](const RuntimeClassInfo* classInfo, int64_t pathID)
        {
            // The ID belongs to this path and path ID, so once the written object is destroyed,
            // resolving the same ID leads to the stored copy.
            const InstanceID id = m_Manager->InstanceIDForPath(path.c_str(), pathID);
            Object* object = Object::Produce(classInfo, id, kMemBaseObject, kCreateObjectDefault);
            // Gives the freshly produced object its default values; the settings below go on top
            // of them.
            object->Reset();
            sources.emplace_back(object, pathID);
            return object;
        };
        auto* gameObject = static_cast<GameObject*>(source(GameObject::GetClassInfoStatic(), 1));
        auto* transform = static_cast<Transform*>(source(Transform::GetClassInfoStatic(), 2));
        auto* emitter =
            static_cast<EllipsoidParticleEmitter*>(source(EllipsoidParticleEmitter::GetClassInfoStatic(), 3));
        auto* animator = static_cast<ParticleAnimator*>(source(ParticleAnimator::GetClassInfoStatic(), 4));
        auto* renderer = static_cast<ParticleRenderer*>(source(ParticleRenderer::GetClassInfoStatic(), 5));
        gameObject->SetName(oneShot ? "Puff" : "Smoke");
        // Stored active, as a prefab is; set while it has no component to wake.
        gameObject->SetActive(true);
        // The game object is already active, so the components are attached without notification,
        // and the prefab's source is not set running.
        for (Velto::Component* component :
             {static_cast<Velto::Component*>(transform), static_cast<Velto::Component*>(emitter),
              static_cast<Velto::Component*>(animator), static_cast<Velto::Component*>(renderer)})
            gameObject->AttachComponentNoNotify(component);
        emitter->minEmission = 40.0f;
        emitter->maxEmission = 60.0f;
        emitter->minEnergy = 0.2f;
        // The one-shot test relies on this upper limit to know when the last particle has died.
        emitter->maxEnergy = 0.5f;
        emitter->rndVelocity = Vector3f(1, 1, 1);
        emitter->rndRotation = true;
        emitter->m_OneShot = oneShot;
        animator->force = Vector3f(0, -1, 0);
        animator->rndForce = Vector3f(0.5f, 0.5f, 0.5f);
        animator->autodestructState = oneShot ? 1 : 0;

        // Gives the writer the file's index in the manager, so that references among the five
        // objects can be mapped within the file. It works because their IDs were made for this
        // same path.
        PersistentManagerReferenceMapper mapper(*m_Manager, m_Manager->IndexForPath(path.c_str(), true));
        SerializedFileWriter writer{SerializedFileWriterSettings()};
        writer.SetReferenceMapper(&mapper);
        for (const auto& each : sources)
            EXPECT_TRUE(writer.AddObject(each.second, *each.first));
        dynamic_array<uint8_t> bytes;
        EXPECT_TRUE(writer.Write(bytes));
        // The length is passed explicitly: the data is binary, and a string built from the pointer
        // alone would end at the first zero byte.
        WriteTextFile(path, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        // Read now, because the game object is destroyed a few lines below.
        const InstanceID id = gameObject->GetInstanceID();
        // Components come off from the end, and before anything is destroyed, so the game object
        // never holds a pointer to a dead component.
        while (gameObject->GetComponentCount() != 0)
            gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
        for (const auto& each : sources)
            DestroyObject(each.first);
        m_Loaded.push_back(id);
        return id;
    }

    GameObject& Instantiate(InstanceID prefabID)
    {
        // The first call for a prefab has to load it from the file, as the written objects are
        // gone; a later call can find it in memory.
        auto* prefab = ObjectCast<GameObject>(ResolveInstanceID(prefabID));
        EXPECT_NE(prefab, nullptr);
        auto* instance = ObjectCast<GameObject>(InstantiateObject(*prefab, Vector3f(0, 0, 5), Quaternionf(0, 0, 0, 1)));
        EXPECT_NE(instance, nullptr);
        // Both vectors grow together, so index i means the same instance in each.
        m_Instances.push_back(instance);
        m_InstanceIDs.push_back(instance->GetInstanceID());
        return *instance;
    }

    // The scene-load reseed, then frames of the driver; the particle bytes
    // after each frame.
    std::vector<std::vector<uint8_t>> RunFrames(GameObject& effect, int frames)
    {
        // Runs the three reseeds, which start the random sequences afresh; without this, two runs
        // could not be compared byte for byte.
        GetEngineCallbacks().SceneIntegrated.Invoke();
        std::vector<std::vector<uint8_t>> result;
        for (int i = 0; i < frames; ++i)
        {
            SetFrameDelta(kLegacyEndToEndDelta);
            UpdateAllLegacyEmitters();
            const LegacyParticleArray& particles = EmitterOf(effect).GetParticles();
            // The bytes are copied out because the next update changes the same array.
            const auto* bytes = reinterpret_cast<const uint8_t*>(particles.data());
            result.emplace_back(bytes, bytes + particles.size() * sizeof(LegacyParticle));
        }
        return result;
    }

    TempFolder m_Temp;
    PersistentManager* m_Manager = nullptr;
    // IDs rather than pointers: TearDown looks each one up and skips a prefab that is not in
    // memory.
    std::vector<InstanceID> m_Loaded;
    // Raw pointers, valid as long as the ID at the same index in m_InstanceIDs is still in memory.
    std::vector<GameObject*> m_Instances;
    std::vector<InstanceID> m_InstanceIDs;
};

TEST_F(LegacyParticlesEndToEndTest, APrefabRunsTheSameTenFramesAfterEachReseedAndDrawsOneQuadsDraw)
{
    const InstanceID prefab = WritePrefab("smoke.assets", false);
    GameObject& first = Instantiate(prefab);
    ASSERT_TRUE(EmitterOf(first).IsInActiveList()) << "an emitting instance joins the driver's list";
    const std::vector<std::vector<uint8_t>> run1 = RunFrames(first, 10);
    // Guards the comparison below, since two runs that emitted nothing would be equal as well.
    ASSERT_FALSE(run1.back().empty());
    // The first instance goes before the second is created, so the second run also has a single
    // effect in the driver's list.
    DestroyTransformObject(&first);
    m_Instances.clear();
    m_InstanceIDs.clear();

    GameObject& second = Instantiate(prefab);
    const std::vector<std::vector<uint8_t>> run2 = RunFrames(second, 10);
    // Compares whole particle arrays as bytes, so a differing count or a difference in the last
    // bit of a float fails, and the message names the frame.
    for (size_t frame = 0; frame < run1.size(); ++frame)
        EXPECT_TRUE(run1[frame] == run2[frame]) << "frame " << frame;

    RecordingGfxDevice device;
    SetCurrentGfxDevice(&device);
    {
        RenderNodeQueue queue(kMemTempAlloc);
        RenderNodeFillItem item;
        item.renderer = RendererOf(second);
        item.buffer = &queue.MainThreadBuffer();
        item.nodeIndex = queue.AddNode();
        const int32_t index = RendererOf(second)->FillRenderNode(queue, item);
        // Negative answers mean that no node was filled.
        ASSERT_GE(index, 0);
        DrawLegacyParticles(queue, uint32_t(index), 15u, 0u);
        ASSERT_EQ(device.m_Draws.size(), 1u);
        const RecordedDraw& draw = device.m_Draws[0];
        ASSERT_EQ(draw.streams.size(), 1u);
        EXPECT_EQ(draw.streams[0].stride, 36u);
        uint32_t vertices = 0;
        for (const DrawRange& range : draw.ranges)
            vertices += range.vertexCount;
        // The emitter has not been stepped since the node was filled, so its current count is the
        // one drawn.
        EXPECT_EQ(vertices, 4u * uint32_t(EmitterOf(second).GetParticles().size()));
    }
    SetCurrentGfxDevice(nullptr);
}

TEST_F(LegacyParticlesEndToEndTest, AOneShotAutodestructEffectIsGoneAfterItsParticlesDie)
{
    GameObject& puff = Instantiate(WritePrefab("puff.assets", true));
    const InstanceID id = puff.GetInstanceID();
    // One frame is enough for the burst; it also brings the reseed.
    const std::vector<std::vector<uint8_t>> frames = RunFrames(puff, 1);
    ASSERT_FALSE(frames[0].empty()) << "the burst";
    // Energies are at most 0.5 s: 24 frames of 1/32 s outlive them all.
    for (int i = 0; i < 24 && IsAlive(id); ++i)
    {
        // Stepped by hand rather than with RunFrames, which reads the emitter after each update
        // and would touch an effect that is already gone. The delayed calls run after each update,
        // and IsAlive is asked before the next pass. The 24 frames add up to 0.75 s.
        SetFrameDelta(kLegacyEndToEndDelta);
        UpdateAllLegacyEmitters();
        RunDelayedCalls();
    }
    EXPECT_FALSE(IsAlive(id));
    // The list is circular: a head whose next is itself means an empty list, so the destroyed
    // emitter has also unlinked itself.
    EXPECT_EQ(GetActiveEmitterList().next, &GetActiveEmitterList());
}

// A particle system with all 22 modules on, written by the serialized-file
// writer, loads with the real reader, writes back the bytes it was written
// from, and plays once instantiated.
TEST_F(LegacyParticlesEndToEndTest, ASystemWithEveryModuleLoadsWritesBackItsBytesAndPlays)
{
    const std::string path = m_Temp.Join("system.assets");
    // The IDs are fixed before the objects exist; the same three values later find the loaded
    // system and prefab.
    const InstanceID objectID = m_Manager->InstanceIDForPath(path.c_str(), 1);
    const InstanceID transformID = m_Manager->InstanceIDForPath(path.c_str(), 2);
    const InstanceID systemID = m_Manager->InstanceIDForPath(path.c_str(), 3);
    auto* gameObject = static_cast<GameObject*>(
        Object::Produce(GameObject::GetClassInfoStatic(), objectID, kMemBaseObject, kCreateObjectDefault));
    auto* transform = static_cast<Transform*>(
        Object::Produce(Transform::GetClassInfoStatic(), transformID, kMemBaseObject, kCreateObjectDefault));
    auto* system = static_cast<ParticleSystem*>(
        Object::Produce(ParticleSystem::GetClassInfoStatic(), systemID, kMemBaseObject, kCreateObjectDefault));
    gameObject->Reset();
    transform->Reset();
    system->Reset();
    gameObject->SetName("Sparks");
    gameObject->SetActive(true);
    gameObject->AttachComponentNoNotify(transform);
    gameObject->AttachComponentNoNotify(system);
    ParticleSystemModules& modules = system->GetModules();
    for (int i = 0; i < ParticleSystemModules::kModuleCount; ++i)
        modules.Module(i)->enabled = true;
    // A fixed seed keeps the run repeatable.
    system->GetMainSettings().autoRandomSeed = false;
    system->GetMainSettings().randomSeed = 21;
    modules.emission.rateOverTime.Init(kMinMaxCurveConstant, 64.0f);
    modules.noise.quality = 1;
    modules.collision.collisionMessages = true;
    modules.trigger.inside = kParticleTriggerCallback;
    modules.lights.ratio = 0.5f;
    // Taken while the system is still attached to its game object, before the file is written.
    const ByteArray original = WriteWith([&](DirectBinaryWrite& transfer) { system->Transfer(transfer); });

    PersistentManagerReferenceMapper mapper(*m_Manager, m_Manager->IndexForPath(path.c_str(), true));
    SerializedFileWriter writer{SerializedFileWriterSettings()};
    writer.SetReferenceMapper(&mapper);
    EXPECT_TRUE(writer.AddObject(1, *gameObject));
    EXPECT_TRUE(writer.AddObject(2, *transform));
    EXPECT_TRUE(writer.AddObject(3, *system));
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(writer.Write(bytes));
    WriteTextFile(path, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    while (gameObject->GetComponentCount() != 0)
        gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
    for (Object* object :
         {static_cast<Object*>(system), static_cast<Object*>(transform), static_cast<Object*>(gameObject)})
        DestroyObject(object);
    // The game object's ID is enough for TearDown, which destroys the loaded prefab through it.
    m_Loaded.push_back(objectID);

    // The written system has been destroyed, so this has to load it from the file.
    auto* loaded = ObjectCast<ParticleSystem>(ResolveInstanceID(systemID));
    ASSERT_NE(loaded, nullptr);
    // The loaded objects take the same instance IDs as the written ones, so any reference among
    // them has the same value in both byte arrays.
    const ByteArray again = WriteWith([&](DirectBinaryWrite& transfer) { loaded->Transfer(transfer); });
    EXPECT_EQ(ToVector(again), ToVector(original));
    EXPECT_TRUE(loaded->GetModules().lights.enabled);
    EXPECT_EQ(loaded->GetModules().trigger.inside, kParticleTriggerCallback);

    // Playing happens on an instance; the loaded prefab itself is not started.
    GameObject& effect = Instantiate(objectID);
    auto* playing = static_cast<ParticleSystem*>(effect.FindComponentOfType(ParticleSystem::GetClassInfoStatic()));
    ASSERT_NE(playing, nullptr);
    playing->Play(false);
    for (int frame = 0; frame < 8; ++frame)
    {
        SetFrameDelta(kLegacyEndToEndDelta);
        // A frame has two phases: the end has to follow the begin before the next frame starts.
        ParticleSystem::UpdateAllBegin();
        ParticleSystem::UpdateAllEnd();
    }
    // Eight frames of 1/32 s are 0.25 s, so a rate of 64 makes about 16 particles. The check asks
    // for more than none, since with all modules on the exact count is not the point.
    EXPECT_GT(playing->GetParticleCount(), 0u) << "emitting at 64 a second";
    playing->Stop(kParticleStopEmittingAndClear);
}
} // namespace
