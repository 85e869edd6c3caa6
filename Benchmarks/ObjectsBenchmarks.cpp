// Object model benchmarks.
//
// ResolveInstanceID: the dereference of every persistent pointer, a lookup in the
// map of live objects, measured on 100,000 registered objects in a shuffled
// order, against the same lookups in a std::unordered_map.
//
// FindObjectsOfType: the objects of a class with 64 live objects among the
// 100,000 above, unsorted (as the player's shutdown and a material's shader
// change ask), against the walk of the whole ID map with the same type test
// that such a search made before the live objects were kept by type. Both check
// that they found the 64; the ratio printed at the end is the walk's time in
// multiples of the search's. On 2027-01-01, core 6 of a shared machine (load
// average 29-39), CPU time: before (1336d47e, the search a walk of the map)
// the ratio 1.03x in one run; after (f865799f), 10 repetitions, the search
// 0.641 us median (coefficient of variation 5.2 %), the walk 1,477 us
// (18.6 %), 2,303x.
//
// BehaviourManager::Update: one update pass over 10,000 registered behaviours in
// four execution-order buckets, against a plain loop of the same virtual calls
// over an array of the behaviours. Items are behaviour calls.
#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/Behaviour.h"
#include "Runtime/objects/BehaviourManager.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/InstanceIDHashMap.h"
#include "Runtime/objects/MessageRegistry.h"

class BenchmarkThing : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(BenchmarkThing, EditorExtension)

    BenchmarkThing(MemoryLabel label, ObjectCreationMode)
        : EditorExtension(label)
    {
    }
};

// A behaviour whose hook does the least a hook can do.
class BenchmarkBehaviour : public Behaviour
{
    VELTO_DECLARE_OBJECT_CLASS(BenchmarkBehaviour, Behaviour)

    BenchmarkBehaviour(MemoryLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode)
        , m_Node(this)
    {
    }
    void CleanupBeforeDestroy() override
    {
        m_Node.RemoveFromList();
        Behaviour::CleanupBeforeDestroy();
    }
    void Update() override { ++m_Calls; }

    BehaviourListNode m_Node;
    uint64_t m_Calls = 0;

protected:
    void AddToManager() override {}
    void RemoveFromManager() override { m_Node.RemoveFromList(); }
};

// A class with few objects among many, as materials or managers are.
class BenchmarkRareThing : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(BenchmarkRareThing, EditorExtension)

    BenchmarkRareThing(MemoryLabel label, ObjectCreationMode)
        : EditorExtension(label)
    {
    }
};

VELTO_IMPLEMENT_OBJECT_CLASS(BenchmarkThing, "BenchmarkThing", "", 9901, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(BenchmarkRareThing, "BenchmarkRareThing", "", 9903, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(BenchmarkBehaviour, "BenchmarkBehaviour", "", 9902, kClassFlagsNone)

namespace
{
constexpr int kObjectCount = 100000;

// Brings the object model up as engine start-up does; every class a benchmark
// produces is registered here, before the numbering.
void SetUpObjectModel()
{
    InitializeObjectModel(nullptr);
    EditorExtension::RegisterClass();
    RegisterGameObjectClasses();
    BenchmarkThing::RegisterClass();
    BenchmarkRareThing::RegisterClass();
    BenchmarkBehaviour::RegisterClass();
    RegisterMessageParameterTypes();
    ClassRegistry& registry = *GetClassRegistry();
    registry.InitializeTypeIndices();
    GetMessageRegistry().Initialize(&registry, Object::GetClassInfoStatic());
    registry.CallInitCallbacks();
    registry.CallPostInitCallbacks();
    GetMessageRegistry().BuildBitTable();
}

struct ResolveFixture
{
    std::vector<Object*> objects;
    std::vector<InstanceID> lookupOrder;
    std::unordered_map<InstanceID, Object*> reference;

    ResolveFixture()
    {
        objects.reserve(kObjectCount);
        for (int i = 0; i < kObjectCount; ++i)
        {
            Object* object = Object::Produce(BenchmarkThing::GetClassInfoStatic(), 0, kMemBaseObject, 0);
            objects.push_back(object);
            reference.emplace(object->GetInstanceID(), object);
            lookupOrder.push_back(object->GetInstanceID());
        }
        std::mt19937 random(1234);
        std::shuffle(lookupOrder.begin(), lookupOrder.end(), random);
    }
};

ResolveFixture& Fixture()
{
    static ResolveFixture s_Fixture;
    return s_Fixture;
}

void BM_ResolveInstanceID(benchmark::State& state)
{
    const std::vector<InstanceID>& ids = Fixture().lookupOrder;
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ResolveInstanceID(ids[next]));
        next = next + 1 == ids.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResolveInstanceID);

void BM_UnorderedMapLookup(benchmark::State& state)
{
    const std::vector<InstanceID>& ids = Fixture().lookupOrder;
    const std::unordered_map<InstanceID, Object*>& map = Fixture().reference;
    size_t next = 0;
    for (auto _ : state)
    {
        auto it = map.find(ids[next]);
        benchmark::DoNotOptimize(it != map.end() ? it->second : nullptr);
        next = next + 1 == ids.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapLookup);

constexpr size_t kRareCount = 64;

// Made after the 100,000, so that they lie spread over the same map.
void MakeRareThings()
{
    for (size_t i = 0; i < kRareCount; ++i)
        Object::Produce(BenchmarkRareThing::GetClassInfoStatic(), 0, kMemBaseObject, 0);
}

void BM_FindObjectsOfTypeFew(benchmark::State& state)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    for (auto _ : state)
    {
        found.Clear();
        FindObjectsOfType(BenchmarkRareThing::GetClassInfoStatic(), found, false);
        benchmark::DoNotOptimize(found.data());
    }
    if (found.size() != kRareCount)
        state.SkipWithError("the search did not find the 64 objects");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindObjectsOfTypeFew)->Unit(benchmark::kMicrosecond);

void BM_MapWalkOfTypeFew(benchmark::State& state)
{
    const RuntimeClassInfo* classInfo = BenchmarkRareThing::GetClassInfoStatic();
    dynamic_array<Object*> found(kMemTempAlloc);
    for (auto _ : state)
    {
        found.Clear();
        for (const auto& entry : *GetInstanceIDMap())
        {
            if (entry.second != nullptr && IsDerivedFrom(entry.second->GetTypeIndex(), classInfo))
                found.PushBack(entry.second);
        }
        benchmark::DoNotOptimize(found.data());
    }
    if (found.size() != kRareCount)
        state.SkipWithError("the walk did not find the 64 objects");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MapWalkOfTypeFew)->Unit(benchmark::kMicrosecond);

constexpr int kBehaviourCount = 10000;

struct BehaviourFixture
{
    BehaviourManager manager;
    std::vector<Behaviour*> behaviours;

    BehaviourFixture()
    {
        behaviours.reserve(kBehaviourCount);
        for (int i = 0; i < kBehaviourCount; ++i)
        {
            auto* behaviour = static_cast<BenchmarkBehaviour*>(
                Object::Produce(BenchmarkBehaviour::GetClassInfoStatic(), 0, kMemBaseObject, 0));
            manager.AddBehaviour(behaviour->m_Node, (i % 4) * 100 - 100);
            behaviours.push_back(behaviour);
        }
        manager.Update(); // the first pass integrates the pending lists
    }
};

BehaviourFixture& Behaviours()
{
    static BehaviourFixture s_Fixture;
    return s_Fixture;
}

void BM_BehaviourManagerUpdate(benchmark::State& state)
{
    BehaviourManager& manager = Behaviours().manager;
    for (auto _ : state)
        manager.Update();
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_BehaviourManagerUpdate);

void BM_PlainVirtualUpdateLoop(benchmark::State& state)
{
    const std::vector<Behaviour*>& behaviours = Behaviours().behaviours;
    for (auto _ : state)
    {
        for (Behaviour* behaviour : behaviours)
            behaviour->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_PlainVirtualUpdateLoop);
} // namespace

namespace
{
void PrepareFixtures()
{
    SetUpObjectModel();
    Fixture();
    MakeRareThings();
    Behaviours();
}
} // namespace

int main(int argc, char** argv)
{
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    return RunBenchmarksWithRatios(argc, argv, {{"BM_MapWalkOfTypeFew", "BM_FindObjectsOfTypeFew"}}, &PrepareFixtures);
}
