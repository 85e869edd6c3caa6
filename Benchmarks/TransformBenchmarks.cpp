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
//
// CloneHierarchy: CloneObject of a root game object with 999 child game
// objects, each of the 1,000 holding a Transform and two small components with
// a value, a vector and a reference (half of them to a sibling's component,
// remapped in the copy); items are cloned game objects, bytes the serialized
// size of every cloned object. Destroying the copy is left out of the time.
// MemcpyHierarchyBytes copies that many serialized bytes with memcpy: the
// floor a clone through serialization is compared with.
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Threads/SystemInfo.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectMemoryTransfer.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/transform/ObjectInstantiation.h"
#include "Runtime/transform/Tests/DispatchTestTrees.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformChangeDispatch.h"
#include "Runtime/transform/TransformHierarchy.h"
#include "Runtime/transform/TransformTree.h"

// A small serialized component for the clone case.
class CloneBenchmarkComponent : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(CloneBenchmarkComponent, Velto::Component)

    CloneBenchmarkComponent(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
    ~CloneBenchmarkComponent() override = default;
    VELTO_DECLARE_TRANSFERS()

    PPtr<Object> m_Target;
    Vector3f m_Offset;
    int32_t m_Value = 0;
};

template <typename TransferFunction>
void CloneBenchmarkComponent::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Target", m_Target);
    TransferField(transfer, "m_Offset", m_Offset);
    TransferField(transfer, "m_Value", m_Value);
}
VELTO_IMPLEMENT_TRANSFERS(CloneBenchmarkComponent)
VELTO_IMPLEMENT_OBJECT_CLASS(CloneBenchmarkComponent, "CloneBenchmarkComponent", "", 9601, kClassFlagsNone)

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
    CloneBenchmarkComponent::RegisterClass();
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

constexpr int kCloneGameObjectCount = 1000;

template <typename T>
T* NewCloneSourceObject()
{
    auto* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

GameObject* NewCloneSourceGameObject(int index, Velto::Component* target)
{
    GameObject* gameObject = NewCloneSourceObject<GameObject>();
    gameObject->SetName(index == 0 ? "Root" : "Child");
    gameObject->AddComponentInternal(NewCloneSourceObject<Transform>());
    for (int i = 0; i < 2; ++i)
    {
        auto* component = NewCloneSourceObject<CloneBenchmarkComponent>();
        component->m_Value = index + i;
        component->m_Offset = Vector3f(static_cast<float>(index), 1.0f, 2.0f);
        if (i == 0 && target != nullptr)
            component->m_Target = target;
        gameObject->AddComponentInternal(component);
    }
    gameObject->SetActive(true);
    return gameObject;
}

// Children first; each game object's components, then the object itself.
void DestroyCloneHierarchy(GameObject* gameObject)
{
    Transform* transform = gameObject->GetTransform();
    while (transform->GetChildrenCount() != 0)
    {
        GameObject* child = transform->GetChild(transform->GetChildrenCount() - 1)->GetGameObject();
        child->MarkBeingDestroyed();
        child->GetTransform()->RemoveFromParent();
        DestroyCloneHierarchy(child);
    }
    gameObject->MarkBeingDestroyed();
    while (gameObject->GetComponentCount() != 0)
    {
        const size_t last = gameObject->GetComponentCount() - 1;
        Velto::Component* component = gameObject->GetComponentAtIndex(last);
        gameObject->RemoveComponentAtIndex(last);
        DestroyObject(component);
    }
    DestroyObject(gameObject);
}

struct CloneFixture
{
    GameObject* root = nullptr;
    size_t serializedBytes = 0;

    CloneFixture()
    {
        SetUpObjectModel();
        root = NewCloneSourceGameObject(0, nullptr);
        Velto::Component* previous = nullptr;
        for (int i = 1; i < kCloneGameObjectCount; ++i)
        {
            GameObject* child = NewCloneSourceGameObject(i, i % 2 == 0 ? previous : nullptr);
            child->GetTransform()->SetParent(root->GetTransform(), 0);
            previous = child->GetComponentAtIndex(1);
        }
        // What one clone serializes: every game object and component, without
        // the owner references the copy leaves out.
        dynamic_array<uint8_t> bytes;
        auto add = [&](Object& object)
        {
            bytes.Clear();
            WriteObjectToMemory(object, bytes, kTransferSkipOwnerReferences);
            serializedBytes += bytes.size();
        };
        add(*root);
        for (size_t c = 0; c < root->GetComponentCount(); ++c)
            add(*root->GetComponentAtIndex(c));
        for (Transform* child : root->GetTransform()->GetChildren())
        {
            add(*child->GetGameObject());
            for (size_t c = 0; c < child->GetGameObject()->GetComponentCount(); ++c)
                add(*child->GetGameObject()->GetComponentAtIndex(c));
        }
    }
};

CloneFixture& CloneSource()
{
    static CloneFixture s_Fixture;
    return s_Fixture;
}

void CloneHierarchy(benchmark::State& state)
{
    CloneFixture& fixture = CloneSource();
    for (auto _ : state)
    {
        Object* clone = CloneObject(*fixture.root);
        benchmark::DoNotOptimize(clone);
        state.PauseTiming();
        DestroyCloneHierarchy(static_cast<GameObject*>(clone));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCloneGameObjectCount);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fixture.serializedBytes));
    state.counters["serialized_bytes"] = static_cast<double>(fixture.serializedBytes);
}
BENCHMARK(CloneHierarchy)->Unit(benchmark::kMicrosecond);

void MemcpyHierarchyBytes(benchmark::State& state)
{
    const size_t size = CloneSource().serializedBytes;
    std::vector<uint8_t> from(size, 0x5A);
    std::vector<uint8_t> to(size);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCloneGameObjectCount);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(MemcpyHierarchyBytes)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
