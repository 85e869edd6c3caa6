// PlayerSettings read directly from its stored bytes (490 with the defaults
// and two splash logos more) against copying the same bytes with memcpy: the
// settings load once per run, but every field goes through the field protocol.
//
// Destroying a 10,000-object hierarchy (a root, 99 children of 100 children
// each, every one with its Transform), main-thread time: freed on the
// batch-deletion thread against every object freed inline, as happens without
// that thread. Adding a Camera to empty game objects with the rules against
// adding the Transform and the Camera without them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/serialize/DirectBinaryRead.h"
#include "Runtime/serialize/DirectBinaryWrite.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/services/BatchDeletion.h"
#include "Runtime/services/ComponentAddition.h"
#include "Runtime/services/ComponentRequirements.h"
#include "Runtime/services/ObjectDestruction.h"
#include "Runtime/services/PlayerSettings.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchy.h"

// The camera is a later module's class; the rules know it by its class ID.
class ServicesBenchCamera : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(ServicesBenchCamera, Velto::Component)
    ServicesBenchCamera(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
};
VELTO_IMPLEMENT_OBJECT_CLASS(ServicesBenchCamera, "Camera", "", 20, kClassFlagsNone)

namespace
{
// Both objects are produced in PrepareFixtures. The source is filled in and written to
// s_SettingsBytes there; the target only receives what the read benchmark transfers into it.
PlayerSettings* s_SettingsSource = nullptr;
PlayerSettings* s_SettingsTarget = nullptr;
dynamic_array<uint8_t> s_SettingsBytes(kMemDefault);

// The target is reused, so every pass after the first reads over fields that already hold the same
// values. The reader, the transfer and its cursor are built anew each time and their set-up is
// part of the measured time.
void BM_PlayerSettingsDirectRead(benchmark::State& state)
{
    for (auto _ : state)
    {
        MemoryCacheReader reader(s_SettingsBytes);
        DirectBinaryRead transfer(kTransferNoOptions, kMemDefault);
        // The cursor covers the whole buffer from offset 0 and must be set before Transfer pulls
        // fields through it; Finish closes that use.
        transfer.GetCursor().Init(reader, 0, s_SettingsBytes.size());
        s_SettingsTarget->Transfer(transfer);
        transfer.GetCursor().Finish();
        benchmark::DoNotOptimize(s_SettingsTarget);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s_SettingsBytes.size()));
}
BENCHMARK(BM_PlayerSettingsDirectRead);

void BM_PlayerSettingsMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> target(s_SettingsBytes.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), s_SettingsBytes.data(), s_SettingsBytes.size());
        benchmark::DoNotOptimize(target.data());
        // Together with DoNotOptimize this makes the compiler treat the copied bytes as observed,
        // so the memcpy cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s_SettingsBytes.size()));
}
BENCHMARK(BM_PlayerSettingsMemcpy);

// These give 1 + 99 * (1 + 100) = 10,000 objects for each hierarchy.
constexpr int kServicesBenchChildren = 99;
constexpr int kServicesBenchGrandchildren = 100;
constexpr int kServicesBenchAddBatch = 1000;

// A null parent leaves the new object as a root; otherwise its Transform is attached to the
// parent's, which is why each node is created with one.
GameObject* ServicesBenchObject(GameObject* parent)
{
    GameObject* gameObject = CreateGameObjectWithComponents("Node", {"Transform"});
    if (parent != nullptr)
        gameObject->GetTransform()->SetParent(parent->GetTransform(), 0);
    return gameObject;
}

// Only the root is returned. The other objects are reached through their Transform links, so
// destroying the root is enough to take down the tree.
GameObject* ServicesBenchHierarchy()
{
    GameObject* root = ServicesBenchObject(nullptr);
    for (int i = 0; i < kServicesBenchChildren; ++i)
    {
        GameObject* child = ServicesBenchObject(root);
        for (int j = 0; j < kServicesBenchGrandchildren; ++j)
            ServicesBenchObject(child);
    }
    return root;
}

// The inline variant stops the deletion thread for its whole run and starts it again at the end,
// so benchmarks that run later find it as PrepareFixtures left it.
void ServicesBenchDestroyHierarchy(benchmark::State& state, bool onThread)
{
    if (!onThread)
        StopBatchDeleteThread();
    for (auto _ : state)
    {
        // Building the tree costs far more calls than the single one measured, so the clock stands
        // still until the root is ready.
        state.PauseTiming();
        GameObject* root = ServicesBenchHierarchy();
        state.ResumeTiming();
        DestroyObjectWithRules(root, false);
    }
    state.SetItemsProcessed(state.iterations() * (1 + kServicesBenchChildren * (1 + kServicesBenchGrandchildren)));
    if (!onThread)
        StartBatchDeleteThread();
}

void BM_DestroyHierarchyOnDeletionThread(benchmark::State& state)
{
    ServicesBenchDestroyHierarchy(state, true);
}
// The fixed count bounds the run. Left to itself, the library would add iterations until the timed
// part fills its minimum time, and each one also builds 10,000 objects off the clock.
BENCHMARK(BM_DestroyHierarchyOnDeletionThread)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DestroyHierarchyInline(benchmark::State& state)
{
    ServicesBenchDestroyHierarchy(state, false);
}
BENCHMARK(BM_DestroyHierarchyInline)->Unit(benchmark::kMillisecond)->Iterations(20);

// Each iteration creates 1,000 empty game objects, adds components to them and destroys them, with
// only the adding on the clock. Working in batches spreads the cost of pausing and resuming the
// timer over many additions.
void ServicesBenchAdd(benchmark::State& state, bool checked)
{
    std::vector<GameObject*> objects(kServicesBenchAddBatch);
    const RuntimeClassInfo* camera = ServicesBenchCamera::GetClassInfoStatic();
    const RuntimeClassInfo* transform = Transform::GetClassInfoStatic();
    for (auto _ : state)
    {
        state.PauseTiming();
        for (GameObject*& gameObject : objects)
            gameObject = CreateGameObjectWithComponents("Empty", {});
        state.ResumeTiming();
        for (GameObject* gameObject : objects)
        {
            // The checked path asks for the camera alone, while the unchecked path names the
            // Transform itself and adds it ahead of the camera.
            if (checked)
            {
                benchmark::DoNotOptimize(AddComponent(*gameObject, camera, nullptr, nullptr));
            }
            else
            {
                benchmark::DoNotOptimize(AddComponentWithoutChecks(*gameObject, transform));
                benchmark::DoNotOptimize(AddComponentWithoutChecks(*gameObject, camera));
            }
        }
        // The objects are destroyed before the next iteration overwrites their pointers in the
        // vector, as nothing else here keeps hold of them.
        state.PauseTiming();
        for (GameObject* gameObject : objects)
            DestroyObjectWithRules(gameObject, false);
        state.ResumeTiming();
    }
    // An item is one game object, so it stands for one call on the checked path and two on the
    // unchecked one.
    state.SetItemsProcessed(state.iterations() * kServicesBenchAddBatch);
}

void BM_AddComponentCamera(benchmark::State& state)
{
    ServicesBenchAdd(state, true);
}
BENCHMARK(BM_AddComponentCamera)->Unit(benchmark::kMicrosecond);

void BM_AddComponentWithoutChecksTransformAndCamera(benchmark::State& state)
{
    ServicesBenchAdd(state, false);
}
BENCHMARK(BM_AddComponentWithoutChecksTransformAndCamera)->Unit(benchmark::kMicrosecond);

// Class registration comes first because the steps after it work from the registry: type indices,
// then the message registry that is given it, then the callbacks, and the message bit table after
// those. The deletion thread starts once the destruction services are registered.
void PrepareFixtures()
{
    InitializeObjectModel(nullptr);
    EditorExtension::RegisterClass();
    RegisterGameObjectClasses();
    RegisterTransformModule();
    ServicesBenchCamera::RegisterClass();
    RegisterMessageParameterTypes();
    PlayerSettings::RegisterClass();
    ClassRegistry& registry = *GetClassRegistry();
    registry.InitializeTypeIndices();
    GetMessageRegistry().Initialize(&registry, Object::GetClassInfoStatic());
    registry.CallInitCallbacks();
    registry.CallPostInitCallbacks();
    GetMessageRegistry().BuildBitTable();
    CreateComponentRequirementTables();
    RegisterComponentAdditionServices();
    RegisterObjectDestructionServices();
    StartBatchDeleteThread();

    s_SettingsSource = static_cast<PlayerSettings*>(
        Object::Produce(PlayerSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    s_SettingsTarget = static_cast<PlayerSettings*>(
        Object::Produce(PlayerSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    s_SettingsSource->productName = "Tovanix";
    s_SettingsSource->companyName = "Tovanix Studio";
    SplashScreenLogo logo;
    logo.duration = 2.0f;
    // The same logo is pushed twice, which yields the two entries that enlarge the stored form.
    s_SettingsSource->GetSplashScreenSettings().m_SplashScreenLogos.PushBack(logo);
    s_SettingsSource->GetSplashScreenSettings().m_SplashScreenLogos.PushBack(logo);

    // The writing side uses the same kTransferNoOptions as the reading benchmark, and the two must
    // stay equal for the bytes to be read back in the layout they were written in.
    MemoryCacheWriter writer(s_SettingsBytes);
    DirectBinaryWrite transfer(kTransferNoOptions);
    transfer.GetCursor().Init(writer);
    s_SettingsSource->Transfer(transfer);
    transfer.GetCursor().Finish();
}
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &PrepareFixtures);
}
