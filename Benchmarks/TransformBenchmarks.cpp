// Transform benchmarks.
//
// The hierarchy: 10,000 transforms in one tree, depth 8: a root with 1,428
// chains of seven transforms below it, plus three leaves, with rotated and
// scaled levels so that every step of a walk does real work.
//
// WorldPosition: Transform::GetPosition for every transform (items are queries;
// a query walks the parent slots up to the root, up to seven levels).
//
// LocalPositionWrite: Transform::SetLocalPosition for every transform, with one
// change system registered for positions and interested in every transform:
// each write marks the written transform's subtree, sends the change (nobody
// receives it) and queues the tree (items are writes).
//
// ChangeGather: the per-frame gather of 1,000 changed transforms (100 trees of
// 10, every slot followed by one change system), handed over in batches of 32
// whose callback adds each slot into its job's counter (items are gathered
// transforms). The argument is the number of job workers: 0 runs every gather
// job on the waiting main thread (one core), 1 takes the default worker count
// of this machine (all cores; reported as "workers"). Marking and queueing the
// trees before each gather is left out of the time.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Threads/SystemInfo.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/Tests/DispatchTestTrees.h"
#include "Runtime/transform/TransformChangeDispatch.h"
#include "Runtime/transform/TransformHierarchy.h"
#include "Runtime/transform/TransformTree.h"

namespace
{
constexpr int kTransformCount = 10000;
constexpr int kChainLength = 7;

// Brings the object model up as engine start-up does, with the transform module
// connected before the class set-up creates the change dispatchers.
void SetUpObjectModel()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    AllocationManagerInstance().EnsureMainThreadAllocators();
    InitializeObjectModel(nullptr);
    EditorExtension::RegisterClass();
    RegisterGameObjectClasses();
    RegisterTransformModule();
    RegisterMessageParameterTypes();
    ClassRegistry& registry = *GetClassRegistry();
    registry.InitializeTypeIndices();
    GetMessageRegistry().Initialize(&registry, Object::GetClassInfoStatic());
    registry.CallInitCallbacks();
    registry.CallPostInitCallbacks();
    GetMessageRegistry().BuildBitTable();
}

Transform* NewTransform(float x)
{
    auto* transform = static_cast<Transform*>(
        Object::Produce(Transform::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    transform->Reset();
    transform->SetSerializedTRS(Vector3f(x, 1.0f, 0.5f), Normalize(Quaternionf(0.1f, 0.2f, 0.05f, 0.97f)),
                                Vector3f(1.01f, 0.99f, 1.0f));
    return transform;
}

struct HierarchyFixture
{
    std::vector<Transform*> transforms;

    HierarchyFixture()
    {
        SetUpObjectModel();
        Transform* root = NewTransform(0.0f);
        transforms.push_back(root);
        while (static_cast<int>(transforms.size()) + kChainLength <= kTransformCount)
        {
            Transform* parent = root;
            for (int i = 0; i < kChainLength; ++i)
            {
                Transform* link = NewTransform(static_cast<float>(i));
                parent->AppendChildLink(link);
                transforms.push_back(link);
                parent = link;
            }
        }
        while (static_cast<int>(transforms.size()) < kTransformCount)
        {
            Transform* leaf = NewTransform(2.0f);
            root->AppendChildLink(leaf);
            transforms.push_back(leaf);
        }
        root->EnsureTransformTree();
    }
};

HierarchyFixture& Fixture()
{
    static HierarchyFixture s_Fixture;
    return s_Fixture;
}

void WorldPosition(benchmark::State& state)
{
    const std::vector<Transform*>& transforms = Fixture().transforms;
    for (auto _ : state)
    {
        for (const Transform* transform : transforms)
            benchmark::DoNotOptimize(transform->GetPosition());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(transforms.size()));
}
BENCHMARK(WorldPosition);

void LocalPositionWrite(benchmark::State& state)
{
    const std::vector<Transform*>& transforms = Fixture().transforms;
    TransformChangeDispatch& dispatch = *GetTransformChangeDispatch();
    static const int32_t s_System = dispatch.RegisterSystem(kTransformChangeKindPosition);
    TransformTree& tree = *transforms[0]->GetTransformTree();
    for (const Transform* transform : transforms)
        dispatch.SetSystemInterested(tree, transform->GetTransformIndex(), s_System, true);

    float value = 0.0f;
    for (auto _ : state)
    {
        // A new value every pass: writing the stored value again does nothing.
        value += 1.0f;
        for (Transform* transform : transforms)
            transform->SetLocalPosition(Vector3f(value, 0.0f, 0.0f));
    }
    benchmark::DoNotOptimize(tree.m_CombinedChanged);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(transforms.size()));
}
BENCHMARK(LocalPositionWrite);

struct alignas(64) GatherJobSum
{
    uint64_t value = 0;
};

void SumGatheredSlots(void* userData, uint32_t jobIndex, const TransformTreeRef* items, uint32_t count)
{
    GatherJobSum& sum = static_cast<GatherJobSum*>(userData)[jobIndex];
    for (uint32_t i = 0; i < count; ++i)
        sum.value += static_cast<uint64_t>(items[i].m_Index);
}

void ChangeGather(benchmark::State& state)
{
    constexpr uint32_t kTrees = 100;
    constexpr uint32_t kSlotsPerTree = 10;
    AllocationManagerInstance().EnsureMainThreadAllocators();
    const int32_t workers = state.range(0) == 0 ? 0 : DefaultJobWorkerCount(ProcessorCount());
    CreateJobSystemQueue(workers);
    {
        TransformChangeDispatch dispatch;
        const int32_t system = dispatch.RegisterSystem(kTransformChangeKindPosition);
        const uint32_t mask = dispatch.TransformSystemMask() | (1u << system);
        std::vector<TestTreePtr> trees;
        for (uint32_t i = 0; i < kTrees; ++i)
        {
            trees.push_back(MakeFlatTestTree(kSlotsPerTree, mask));
            dispatch.CopyKindMasksTo(*trees.back());
        }
        GatherJobSum sums[kMaxJobRanges];
        for (auto _ : state)
        {
            state.PauseTiming();
            for (TestTreePtr& tree : trees)
            {
                TransformChangeDispatch::MarkSubtreeChanged(*tree, 0, kTransformChangeKindPosition);
                dispatch.QueueTree(*tree);
            }
            state.ResumeTiming();
            dispatch.GatherChanged(system, &SumGatheredSlots, sums, nullptr);
        }
        benchmark::DoNotOptimize(sums);
        state.counters["workers"] = workers;
        state.SetItemsProcessed(state.iterations() * kTrees * kSlotsPerTree);
    }
    DestroyJobSystemQueue();
}
BENCHMARK(ChangeGather)->Arg(0)->Arg(1)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
