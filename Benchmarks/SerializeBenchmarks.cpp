// Serialization benchmarks.
//
// Direct binary read: 100,000 small objects (position, rotation, scale, layer,
// weight: 48 bytes each, a fixed-size record whose fields are transferred one
// by one after one check of its bound) stored one after another
// in a memory stream, each read by the direct binary reader over its own byte
// range through one cursor for the whole stream, as the objects of a
// serialized file are; against one memcpy of the same bytes into the same
// objects.
//
// Array of plain structures: the same 100,000 records as one stored array of a
// structure that is stored as its memory image, read by the direct reader,
// against the same memcpy.
//
// Tolerant read: the same objects read through the tolerant reader with the
// stored type tree of the object (every field found by name, read by
// position) and the tree's plan kept across objects, as a serialized file
// keeps it per stored type, so that after the first objects the object is
// answered from the plan's compiled table: the small object is a fixed-run
// record whose stored layout is its own, so the table reads it as the direct
// read's run (one bound check, then its fields); against the direct read.
//
// The fixed run read from the table, measured on 2027-01-01 against the
// engine before it (f66bb292, built with this file) on the shared machine,
// release build with the benchmarks at -O2, taskset -c 6, the two programs
// alternated six times, five repetitions each, CPU time per iteration (load
// average 29-41 over a minute). Before: the tolerant read 1.450 ms median of
// the 30 repetitions (1.35-2.31), the direct read 0.287 ms (0.279-0.320);
// the ratio each run printed 4.82x-5.43x, median 4.93x. After (7fd1beb7):
// the tolerant read 0.757 ms (0.719-0.889), the direct read 0.294 ms
// (0.276-0.350); the ratio 2.53x-2.63x, median 2.60x. (An earlier run of
// eight alternations at load 30-78: 4.88x before, 2.54x after.) Counted by
// callgrind (one iteration over the 100,000 objects, their clearing
// included): 262 instructions an object before, 152 after, against 60 for
// the direct read.
//
// Array of fixed-run records: the 100,000 small objects as the array of one
// object, read by the direct reader (each element its run) and by the
// tolerant reader with the tree's plan (each element in the locked block read
// as its run, the stored element being the record's own). Measured with the
// rows above: the direct read 0.173 ms (0.164-0.196) before, 0.171 ms
// (0.162-0.194) after; the tolerant read 53.8 ms (51.3-93.7) before, every
// element's fields looked up through the frames, and 0.370 ms (0.350-0.421)
// after; the ratio 302x-360x (median 311x) before, 2.11x-2.21x (median 2.16x)
// after.
//
// Named objects: 100,000 objects that begin with a name (8 to 15 characters)
// followed by the small object's fields, as most stored objects begin, read
// through the tolerant reader with the tree's plan (the name and the fields
// after it from the compiled table) against the direct read of the same
// objects.
//
// (Its fields are the named record's own, not a fixed-run record: in the run
// above 1.98x (1.92x-2.05x) before and 1.91x (1.67x-2.00x) after, the tolerant
// read 2.935 ms against 2.995 ms.)
//
// Each of those five prints, at the end of the run, its ratio to its baseline
// measured in the same run (from the medians when repetitions are asked for).
// Every case checks what it read, so none can measure nothing.
//
// Measured on the shared machine under load (release build, taskset -c 2,3,
// five runs of five randomly interleaved repetitions each): the direct read
// runs at 0.242x the speed of the memcpy (0.69 against 0.18 ms; the runs
// spread from 0.21x to 0.28x).
//
// The small object is a fixed-size record (VELTO_TRANSFER_AS_FIXED_RUN): its
// bound is checked once and its five fields read without a check each. Old
// and new programs alternated five times on taskset -c 9,10 (load average
// 26-52, five repetitions a run, CPU-time medians): the direct read 0.759 ms
// (0.668-0.901) before, 0.563 ms (0.500-0.609) after; against the memcpy in
// the same run 0.242x before (0.19-0.26x) and 0.30x after (0.28-0.38x).
//
// Type-tree read: a stored tree in the flat form against the nested form.
//
// Nested type-tree read with distinct names: trees of 12,500 to 100,000 entries
// whose field names are all different (the tree's own names, none common), read
// from the nested form. The time per entry must stay flat as the tree grows
// (the reported complexity is O(N)): storing a name must not search the names
// stored before it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/core/Containers/CommonStrings.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/serialize/ArrayTransfers.h"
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

// The same record as an array element that is stored as its memory image.
struct PlainRecord
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
    int32_t layer = 0;
    float weight = 0;
};
} // namespace

// The small objects as one stored array.
struct RunArray
{
    dynamic_array<SmallObject> records;
};

// The small object behind a name.
struct NamedRecord
{
    core::string name;
    SmallObject fields;
};

VELTO_STRUCT_SERIALIZE_TRAITS(SmallObject, "SmallObject")
VELTO_TRANSFER_AS_FIXED_RUN(SmallObject);
VELTO_STRUCT_SERIALIZE_TRAITS(NamedRecord, "NamedRecord")
VELTO_STRUCT_SERIALIZE_TRAITS(RunArray, "RunArray")
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(PlainRecord, "PlainRecord", 48)
VELTO_TRANSFER_AS_MEMORY_IMAGE(PlainRecord, position, rotation, scale, layer, weight);

template <typename TTransfer, typename TRecord>
void TransferRecord(TTransfer& transfer, TRecord& object)
{
    TransferField(transfer, "position", object.position);
    TransferField(transfer, "rotation", object.rotation);
    TransferField(transfer, "scale", object.scale);
    TransferField(transfer, "layer", object.layer);
    TransferField(transfer, "weight", object.weight);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SmallObject& object)
{
    TransferRecord(transfer, object);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, PlainRecord& object)
{
    TransferRecord(transfer, object);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, RunArray& object)
{
    TransferField(transfer, "records", object.records);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, NamedRecord& object)
{
    TransferField(transfer, "m_Name", object.name);
    TransferRecord(transfer, object.fields);
}

namespace
{
constexpr size_t kObjectCount = 100000;
constexpr uint64_t kObjectSize = sizeof(SmallObject);

template <typename TRecord>
void FillRecord(TRecord& object, size_t i)
{
    object.position = Vector3f(float(i), 1, 2);
    object.rotation = Quaternionf(0, 0, 0, 1);
    object.scale = Vector3f(1, 1, 1);
    object.layer = int32_t(i % 32);
    object.weight = 0.5f;
}

// Whether what a case read is what was written (first and last record).
template <typename TRecord>
bool RecordsReadBack(const TRecord* objects, size_t count)
{
    const size_t last = count - 1;
    return count == kObjectCount && objects[0].position.x == 0.0f && objects[last].position.x == float(last) &&
           objects[last].layer == int32_t(last % 32) && objects[last].weight == 0.5f &&
           objects[last].rotation.w == 1.0f && objects[last].scale.z == 1.0f;
}

struct Fixture
{
    dynamic_array<uint8_t> bytes;
    dynamic_array<uint8_t> arrayBytes;
    TypeTree tree;
    std::vector<SmallObject> objects;
    dynamic_array<PlainRecord> records;

    Fixture()
        : objects(kObjectCount)
    {
        {
            MemoryCacheWriter writer(bytes);
            DirectBinaryWrite write;
            write.GetCursor().Init(writer);
            for (size_t i = 0; i < kObjectCount; ++i)
            {
                SmallObject object;
                FillRecord(object, i);
                TransferValue(write, object);
            }
            write.GetCursor().Finish();
        }
        {
            dynamic_array<PlainRecord> written(kMemDefault);
            written.Resize(kObjectCount);
            for (size_t i = 0; i < kObjectCount; ++i)
                FillRecord(written[i], i);
            MemoryCacheWriter writer(arrayBytes);
            DirectBinaryWrite write;
            write.GetCursor().Init(writer);
            TransferField(write, "records", written);
            write.GetCursor().Finish();
        }
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        SmallObject sample;
        TransferField(builder, "Base", sample);
    }

    void ClearObjects() { std::fill(objects.begin(), objects.end(), SmallObject()); }
};

Fixture& GetFixture()
{
    static Fixture s_Fixture;
    return s_Fixture;
}

void BM_DirectBinaryRead(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    fixture.ClearObjects();
    MemoryCacheReader reader(fixture.bytes);
    DirectBinaryRead transfer(kTransferNoOptions, kMemDefault);
    StreamReadCursor& cursor = transfer.GetCursor();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kObjectCount; ++i)
        {
            cursor.MoveToRange(reader, i * kObjectSize, kObjectSize);
            TransferField(transfer, "Base", fixture.objects[i]);
            cursor.FinishRange();
        }
        benchmark::DoNotOptimize(fixture.objects.data());
        benchmark::ClobberMemory();
    }
    cursor.Finish();
    if (!RecordsReadBack(fixture.objects.data(), fixture.objects.size()) || transfer.HasFailed())
        state.SkipWithError("the objects did not read back");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kObjectCount));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.bytes.size()));
}
BENCHMARK(BM_DirectBinaryRead)->Unit(benchmark::kMillisecond);

void BM_PlainMemcpy(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    fixture.ClearObjects();
    for (auto _ : state)
    {
        std::memcpy(static_cast<void*>(fixture.objects.data()), fixture.bytes.data(), fixture.bytes.size());
        benchmark::DoNotOptimize(fixture.objects.data());
        benchmark::ClobberMemory();
    }
    if (!RecordsReadBack(fixture.objects.data(), fixture.objects.size()))
        state.SkipWithError("the copy did not read back");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kObjectCount));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.bytes.size()));
}
BENCHMARK(BM_PlainMemcpy)->Unit(benchmark::kMillisecond);

void BM_PlainStructArrayRead(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    MemoryCacheReader reader(fixture.arrayBytes);
    DirectBinaryRead transfer(kTransferNoOptions, kMemDefault);
    fixture.records.Clear();
    for (auto _ : state)
    {
        transfer.GetCursor().MoveToRange(reader, 0, fixture.arrayBytes.size());
        TransferField(transfer, "records", fixture.records);
        transfer.GetCursor().FinishRange();
        benchmark::DoNotOptimize(fixture.records.data());
        benchmark::ClobberMemory();
    }
    transfer.GetCursor().Finish();
    if (!RecordsReadBack(fixture.records.data(), fixture.records.size()) || transfer.HasFailed())
        state.SkipWithError("the records did not read back");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kObjectCount));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.arrayBytes.size()));
}
BENCHMARK(BM_PlainStructArrayRead)->Unit(benchmark::kMillisecond);

void BM_TolerantBinaryRead(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    fixture.ClearObjects();
    MemoryCacheReader reader(fixture.bytes);
    TolerantBinaryRead transfer;
    TolerantReadPlan plan;
    bool failed = false;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kObjectCount; ++i)
        {
            const uint64_t start = i * kObjectSize;
            transfer
                .Init(fixture.tree.Root(), int64_t(start), int64_t(kObjectSize), kTransferNoOptions, kMemDefault, &plan)
                .MoveToRange(reader, start, kObjectSize);
            TransferField(transfer, "Base", fixture.objects[i]);
            transfer.GetCursor().FinishRange();
            failed |= transfer.HasFailed();
        }
        benchmark::DoNotOptimize(fixture.objects.data());
        benchmark::ClobberMemory();
    }
    transfer.GetCursor().Finish();
    if (!RecordsReadBack(fixture.objects.data(), fixture.objects.size()) || failed)
        state.SkipWithError("the objects did not read back");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kObjectCount));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.bytes.size()));
}
BENCHMARK(BM_TolerantBinaryRead)->Unit(benchmark::kMillisecond);

// The 100,000 small objects as the array of one object, with its stored tree.
struct RunArrayFixture
{
    dynamic_array<uint8_t> bytes;
    TypeTree tree;
    RunArray read;

    RunArrayFixture()
    {
        RunArray written;
        written.records.Resize(kObjectCount);
        for (size_t i = 0; i < kObjectCount; ++i)
            FillRecord(written.records[i], i);
        MemoryCacheWriter writer(bytes);
        DirectBinaryWrite write;
        write.GetCursor().Init(writer);
        TransferValue(write, written);
        write.GetCursor().Finish();
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        TransferField(builder, "Base", written);
    }
};

RunArrayFixture& GetRunArrayFixture()
{
    static RunArrayFixture s_Fixture;
    return s_Fixture;
}

void BM_DirectRunArrayRead(benchmark::State& state)
{
    RunArrayFixture& fixture = GetRunArrayFixture();
    MemoryCacheReader reader(fixture.bytes);
    DirectBinaryRead transfer(kTransferNoOptions, kMemDefault);
    fixture.read.records.Clear();
    for (auto _ : state)
    {
        transfer.GetCursor().MoveToRange(reader, 0, fixture.bytes.size());
        TransferField(transfer, "Base", fixture.read);
        transfer.GetCursor().FinishRange();
        benchmark::DoNotOptimize(fixture.read.records.data());
        benchmark::ClobberMemory();
    }
    transfer.GetCursor().Finish();
    if (!RecordsReadBack(fixture.read.records.data(), fixture.read.records.size()) || transfer.HasFailed())
        state.SkipWithError("the records did not read back");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kObjectCount));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.bytes.size()));
}
BENCHMARK(BM_DirectRunArrayRead)->Unit(benchmark::kMillisecond);

void BM_TolerantRunArrayRead(benchmark::State& state)
{
    RunArrayFixture& fixture = GetRunArrayFixture();
    MemoryCacheReader reader(fixture.bytes);
    TolerantBinaryRead transfer;
    TolerantReadPlan plan;
    fixture.read.records.Clear();
    bool failed = false;
    for (auto _ : state)
    {
        transfer.Init(fixture.tree.Root(), 0, int64_t(fixture.bytes.size()), kTransferNoOptions, kMemDefault, &plan)
            .MoveToRange(reader, 0, fixture.bytes.size());
        TransferField(transfer, "Base", fixture.read);
        transfer.GetCursor().FinishRange();
        failed |= transfer.HasFailed();
        benchmark::DoNotOptimize(fixture.read.records.data());
        benchmark::ClobberMemory();
    }
    transfer.GetCursor().Finish();
    if (!RecordsReadBack(fixture.read.records.data(), fixture.read.records.size()) || failed)
        state.SkipWithError("the records did not read back");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kObjectCount));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.bytes.size()));
}
BENCHMARK(BM_TolerantRunArrayRead)->Unit(benchmark::kMillisecond);

struct NamedFixture
{
    dynamic_array<uint8_t> bytes;
    std::vector<uint64_t> starts; // one more than objects: the end
    TypeTree tree;
    std::vector<NamedRecord> objects;

    NamedFixture()
        : objects(kObjectCount)
    {
        MemoryCacheWriter writer(bytes);
        DirectBinaryWrite write;
        write.GetCursor().Init(writer);
        starts.push_back(0);
        for (size_t i = 0; i < kObjectCount; ++i)
        {
            NamedRecord object;
            object.name = NameOf(i).c_str();
            FillRecord(object.fields, i);
            TransferValue(write, object);
            starts.push_back(write.GetCursor().GetPosition());
        }
        write.GetCursor().Finish();
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        NamedRecord sample;
        TransferField(builder, "Base", sample);
    }

    static std::string NameOf(size_t i) { return "Object_" + std::string(1 + i % 8, char('a' + i % 26)); }

    void ClearObjects() { std::fill(objects.begin(), objects.end(), NamedRecord()); }

    bool ReadBack() const
    {
        const size_t last = kObjectCount - 1;
        std::vector<SmallObject> fields;
        for (size_t i : {size_t(0), last})
            fields.push_back(objects[i].fields);
        return objects[0].name == NameOf(0).c_str() && objects[last].name == NameOf(last).c_str() &&
               fields[0].position.x == 0.0f && fields[1].position.x == float(last) &&
               fields[1].layer == int32_t(last % 32) && fields[1].weight == 0.5f && fields[1].scale.z == 1.0f;
    }
};

NamedFixture& GetNamedFixture()
{
    static NamedFixture s_Fixture;
    return s_Fixture;
}

void BM_DirectNamedRead(benchmark::State& state)
{
    NamedFixture& fixture = GetNamedFixture();
    fixture.ClearObjects();
    MemoryCacheReader reader(fixture.bytes);
    DirectBinaryRead transfer(kTransferNoOptions, kMemDefault);
    StreamReadCursor& cursor = transfer.GetCursor();
    for (auto _ : state)
    {
        for (size_t i = 0; i < kObjectCount; ++i)
        {
            cursor.MoveToRange(reader, fixture.starts[i], fixture.starts[i + 1] - fixture.starts[i]);
            TransferValue(transfer, fixture.objects[i]);
            cursor.FinishRange();
        }
        benchmark::DoNotOptimize(fixture.objects.data());
        benchmark::ClobberMemory();
    }
    cursor.Finish();
    if (!fixture.ReadBack() || transfer.HasFailed())
        state.SkipWithError("the objects did not read back");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kObjectCount));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.bytes.size()));
}
BENCHMARK(BM_DirectNamedRead)->Unit(benchmark::kMillisecond);

void BM_TolerantNamedRead(benchmark::State& state)
{
    NamedFixture& fixture = GetNamedFixture();
    fixture.ClearObjects();
    MemoryCacheReader reader(fixture.bytes);
    TolerantBinaryRead transfer;
    TolerantReadPlan plan;
    bool failed = false;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kObjectCount; ++i)
        {
            const uint64_t start = fixture.starts[i];
            const uint64_t size = fixture.starts[i + 1] - start;
            transfer.Init(fixture.tree.Root(), int64_t(start), int64_t(size), kTransferNoOptions, kMemDefault, &plan)
                .MoveToRange(reader, start, size);
            TransferField(transfer, "Base", fixture.objects[i]);
            transfer.GetCursor().FinishRange();
            failed |= transfer.HasFailed();
        }
        benchmark::DoNotOptimize(fixture.objects.data());
        benchmark::ClobberMemory();
    }
    transfer.GetCursor().Finish();
    if (!fixture.ReadBack() || failed)
        state.SkipWithError("the objects did not read back");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kObjectCount));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.bytes.size()));
}
BENCHMARK(BM_TolerantNamedRead)->Unit(benchmark::kMillisecond);

// Type-tree read: one stored tree of 1,201 entries (200 structure fields of
// five members each, half of the names the tree's own) in the flat form of
// current files against the nested form of old ones.
struct TreeFixture
{
    TypeTree tree;
    std::vector<uint8_t> flat;
    std::vector<uint8_t> nested;

    TreeFixture()
    {
        CommonStringIndex::Create(); // as at engine start-up: common names found by hash
        static char names[200][24];
        static const char* const kMembers[] = {"x", "y", "z", "w", "m_Weight"};
        const TypeTreeIterator root = tree.Root();
        tree.SetFieldName(root, "Base");
        tree.SetTypeName(root, "BenchComponent");
        int32_t index = 0;
        for (int field = 0; field < 200; ++field)
        {
            const TypeTreeIterator node = tree.AddChild(root);
            std::snprintf(names[field], sizeof(names[field]), "m_Field%d", field);
            tree.SetFieldName(node, names[field]);
            tree.SetTypeName(node, field % 2 == 0 ? "Vector4f" : "BenchPart");
            tree.GetEntry(node).m_Index = ++index;
            for (int member = 0; member < 5; ++member)
            {
                const TypeTreeIterator child = tree.AddChild(node);
                tree.SetFieldName(child, kMembers[member]);
                tree.SetTypeName(child, "float");
                tree.GetEntry(child).m_ByteSize = 4;
                tree.GetEntry(child).m_Index = ++index;
            }
        }
        AppendFlat();
        AppendNested(root);
    }

    void Put32(std::vector<uint8_t>& out, uint32_t value)
    {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        out.insert(out.end(), bytes, bytes + 4);
    }

    void AppendFlat()
    {
        Put32(flat, tree.EntryCount());
        Put32(flat, static_cast<uint32_t>(tree.Strings().size()));
        const uint8_t* entries = reinterpret_cast<const uint8_t*>(tree.Entries().data());
        flat.insert(flat.end(), entries, entries + tree.EntryCount() * sizeof(TypeTreeEntry));
        flat.insert(flat.end(), tree.Strings().begin(), tree.Strings().end());
    }

    void AppendNested(const TypeTreeIterator& node)
    {
        for (const char* name : {node.TypeName(), node.FieldName()})
            nested.insert(nested.end(), name, name + std::strlen(name) + 1);
        const TypeTreeEntry& entry = node.Entry();
        Put32(nested, static_cast<uint32_t>(entry.m_ByteSize));
        Put32(nested, static_cast<uint32_t>(entry.m_Index));
        Put32(nested, entry.m_IsArray);
        Put32(nested, static_cast<uint32_t>(entry.m_Version));
        Put32(nested, entry.m_MetaFlag);
        uint32_t children = 0;
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
            ++children;
        Put32(nested, children);
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
            AppendNested(child);
    }
};

TreeFixture& GetTreeFixture()
{
    static TreeFixture s_Fixture;
    return s_Fixture;
}

void ReadStoredTree(benchmark::State& state, const std::vector<uint8_t>& bytes, int32_t formatVersion)
{
    const uint32_t expected = GetTreeFixture().tree.EntryCount();
    for (auto _ : state)
    {
        TypeTree tree;
        const uint8_t* cursor = bytes.data();
        if (!tree.Read(cursor, bytes.data() + bytes.size(), formatVersion, false) || tree.EntryCount() != expected)
        {
            state.SkipWithError("the stored tree did not read back");
            break;
        }
        benchmark::DoNotOptimize(tree.Entries().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(expected));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_TypeTreeReadFlat(benchmark::State& state)
{
    ReadStoredTree(state, GetTreeFixture().flat, 17);
}
BENCHMARK(BM_TypeTreeReadFlat)->Unit(benchmark::kMicrosecond);

void BM_TypeTreeReadNested(benchmark::State& state)
{
    ReadStoredTree(state, GetTreeFixture().nested, 9);
}
BENCHMARK(BM_TypeTreeReadNested)->Unit(benchmark::kMicrosecond);

// A nested-form tree of entryCount entries with a distinct field name each: a
// root whose children hold at most 4,000 children of their own (the nested
// form allows 5,000 per node).
std::vector<uint8_t> MakeDistinctNameTree(int64_t entryCount)
{
    std::vector<uint8_t> bytes;
    auto put32 = [&bytes](uint32_t value)
    {
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + 4);
    };
    int64_t name = 0;
    auto node = [&](const char* type, uint32_t children)
    {
        char field[32];
        std::snprintf(field, sizeof(field), "m_Distinct%lld", static_cast<long long>(name++));
        bytes.insert(bytes.end(), type, type + std::strlen(type) + 1);
        bytes.insert(bytes.end(), field, field + std::strlen(field) + 1);
        put32(children == 0 ? 4 : 0xffffffffu); // byte size
        put32(static_cast<uint32_t>(name));     // index
        put32(0);                               // is-array
        put32(1);                               // version
        put32(0);                               // meta flags
        put32(children);
    };
    constexpr int64_t kPerGroup = 4000;
    const int64_t groups = (entryCount - 1 + kPerGroup) / (kPerGroup + 1);
    int64_t remaining = entryCount - 1 - groups;
    node("BenchComponent", static_cast<uint32_t>(groups));
    for (int64_t g = 0; g < groups; ++g)
    {
        const int64_t take = std::min(kPerGroup, remaining);
        node("BenchPart", static_cast<uint32_t>(take));
        for (int64_t c = 0; c < take; ++c)
            node("float", 0);
        remaining -= take;
    }
    return bytes;
}

void BM_TypeTreeReadNestedDistinctNames(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = MakeDistinctNameTree(state.range(0));
    uint32_t entries = 0;
    for (auto _ : state)
    {
        TypeTree tree;
        const uint8_t* cursor = bytes.data();
        if (!tree.Read(cursor, bytes.data() + bytes.size(), 9, false))
        {
            state.SkipWithError("the stored tree did not read back");
            break;
        }
        entries = tree.EntryCount();
        benchmark::DoNotOptimize(tree.Strings().data());
    }
    state.SetComplexityN(entries);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(entries));
}
BENCHMARK(BM_TypeTreeReadNestedDistinctNames)
    ->RangeMultiplier(2)
    ->Range(12500, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
} // namespace

namespace
{
void PrepareFixtures()
{
    CommonStringIndex::Create(); // as the engine's runtime initialisation does
    GetFixture();
}

// The console output, then each measured case's ratio to its baseline: time
// per iteration of one against the other, from the median of the repetitions
// when there are several.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate)
            {
                if (run.aggregate_name == "median")
                    m_Median[name] = run.GetAdjustedCPUTime();
            }
            else
            {
                m_Runs[name].push_back(run.GetAdjustedCPUTime());
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        struct Ratio
        {
            const char* what;
            const char* measured;
            const char* baseline;
            bool baselineOverMeasured; // a speed against the baseline's, else a cost
        };
        static const Ratio kRatios[] = {
            {"direct read, one object per cursor range, vs memcpy", "BM_DirectBinaryRead", "BM_PlainMemcpy", true},
            {"array of 48-byte plain structures vs memcpy", "BM_PlainStructArrayRead", "BM_PlainMemcpy", true},
            {"tolerant read vs direct read", "BM_TolerantBinaryRead", "BM_DirectBinaryRead", false},
            {"tolerant read vs direct read, named objects", "BM_TolerantNamedRead", "BM_DirectNamedRead", false},
            {"tolerant read vs direct read, array of fixed-run records", "BM_TolerantRunArrayRead",
             "BM_DirectRunArrayRead", false},
        };
        for (const Ratio& ratio : kRatios)
        {
            const double measured = Time(ratio.measured);
            const double baseline = Time(ratio.baseline);
            if (measured <= 0 || baseline <= 0)
                continue;
            std::printf("Ratio %s: %.3fx\n", ratio.what,
                        ratio.baselineOverMeasured ? baseline / measured : measured / baseline);
        }
        std::fflush(stdout);
    }

private:
    double Time(const std::string& name)
    {
        const auto median = m_Median.find(name);
        if (median != m_Median.end())
            return median->second;
        auto runs = m_Runs.find(name);
        if (runs == m_Runs.end() || runs->second.empty())
            return 0;
        std::vector<double>& times = runs->second;
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

    std::map<std::string, double> m_Median;
    std::map<std::string, std::vector<double>> m_Runs;
};
} // namespace

int main(int argc, char** argv)
{
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    PrepareFixtures();
    // Another output format asked for on the command line keeps its reporter.
    bool console = true;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0 && std::strcmp(argv[i] + 19, "console") != 0)
            console = false;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (console)
    {
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    else
    {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
