// Serialization benchmarks.
//
// Direct binary read: 100,000 small objects (position, rotation, scale, layer,
// weight: 48 bytes each) stored one after another in a memory stream, each read
// by the direct binary reader with its own cursor range, as objects of a
// serialized file are; against one memcpy of the same bytes into the same
// objects.
//
// Tolerant read: the same data read through the tolerant reader with the stored
// type tree of the object (every field found by name, read by position),
// against the direct read.
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/serialize/TypeTree.h"

namespace
{
struct SmallObject
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
    int32_t layer = 0;
    float weight = 0;
};
static_assert(sizeof(SmallObject) == 48, "packed fields, no padding");
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(SmallObject, "SmallObject")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SmallObject& object)
{
    TransferField(transfer, "position", object.position);
    TransferField(transfer, "rotation", object.rotation);
    TransferField(transfer, "scale", object.scale);
    TransferField(transfer, "layer", object.layer);
    TransferField(transfer, "weight", object.weight);
}

namespace
{
constexpr size_t kObjectCount = 100000;
constexpr uint64_t kObjectSize = sizeof(SmallObject);

struct Fixture
{
    dynamic_array<uint8_t> bytes;
    TypeTree tree;
    std::vector<SmallObject> objects;

    Fixture()
        : objects(kObjectCount)
    {
        MemoryCacheWriter writer(bytes);
        DirectBinaryWrite write;
        write.GetCursor().Init(writer);
        for (size_t i = 0; i < kObjectCount; ++i)
        {
            SmallObject object;
            object.position = Vector3f(float(i), 1, 2);
            object.rotation = Quaternionf(0, 0, 0, 1);
            object.scale = Vector3f(1, 1, 1);
            object.layer = int32_t(i % 32);
            object.weight = 0.5f;
            TransferValue(write, object);
        }
        write.GetCursor().Finish();
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        SmallObject sample;
        TransferField(builder, "Base", sample);
    }
};

Fixture& GetFixture()
{
    static Fixture s_Fixture;
    return s_Fixture;
}

void BM_DirectBinaryRead(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    MemoryCacheReader reader(fixture.bytes);
    DirectBinaryRead transfer(kTransferNoOptions, kMemDefault);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kObjectCount; ++i)
        {
            transfer.GetCursor().Init(reader, i * kObjectSize, kObjectSize);
            TransferValue(transfer, fixture.objects[i]);
            transfer.GetCursor().Finish();
        }
        benchmark::DoNotOptimize(fixture.objects.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kObjectCount));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.bytes.size()));
}
BENCHMARK(BM_DirectBinaryRead)->Unit(benchmark::kMillisecond);

void BM_PlainMemcpy(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    for (auto _ : state)
    {
        std::memcpy(static_cast<void*>(fixture.objects.data()), fixture.bytes.data(), fixture.bytes.size());
        benchmark::DoNotOptimize(fixture.objects.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kObjectCount));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.bytes.size()));
}
BENCHMARK(BM_PlainMemcpy)->Unit(benchmark::kMillisecond);

void BM_TolerantBinaryRead(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    MemoryCacheReader reader(fixture.bytes);
    TolerantBinaryRead transfer;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kObjectCount; ++i)
        {
            const uint64_t start = i * kObjectSize;
            transfer.Init(fixture.tree.Root(), int64_t(start), int64_t(kObjectSize), kTransferNoOptions, kMemDefault)
                .Init(reader, start, kObjectSize);
            TransferField(transfer, "Base", fixture.objects[i]);
            transfer.GetCursor().Finish();
        }
        benchmark::DoNotOptimize(fixture.objects.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kObjectCount));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.bytes.size()));
}
BENCHMARK(BM_TolerantBinaryRead)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    GetFixture();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
