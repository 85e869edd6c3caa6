// Object model benchmarks.
//
// ResolveInstanceID: the dereference of every persistent pointer, a lookup in the
// map of live objects, measured on 100,000 registered objects in a shuffled
// order, against the same lookups in a std::unordered_map.
#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/MessageRegistry.h"

class BenchmarkThing : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(BenchmarkThing, EditorExtension)

    BenchmarkThing(MemoryLabel label, ObjectCreationMode)
        : EditorExtension(label)
    {
    }
};

VELTO_IMPLEMENT_OBJECT_CLASS(BenchmarkThing, "BenchmarkThing", "", 9901, kClassFlagsNone)

namespace
{
constexpr int kObjectCount = 100000;

// Brings the object model up as engine start-up does; every class a benchmark
// produces is registered here, before the numbering.
void SetUpObjectModel()
{
    InitializeObjectModel(nullptr);
    EditorExtension::RegisterClass();
    BenchmarkThing::RegisterClass();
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
} // namespace

int main(int argc, char** argv)
{
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    SetUpObjectModel();
    Fixture();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
