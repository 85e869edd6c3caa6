// Script-field serialization benchmarks.
//
// ManagedFieldDirectRead: the saved fields of 10,000 script components (two
// ints, two floats and a Vector3: 28 bytes each), each read with its own
// cursor range through the class's direct-read command list, as a file's
// objects are; against EngineFieldsDirectRead, the direct binary read of a
// native class with the same fields over the same bytes.
//
// ManagedFieldTolerantRead and ManagedFieldSwappedRead: the same components
// read through the tolerant reader with the stored type tree, and through the
// byte-swapped reader over the byte-reversed data; compared with the direct
// read. The swapped kind's list is compiled for each transfer, not cached, so
// its figure includes compiling the class's fields once per component.
// EngineFieldsTolerantRead is the tolerant reader's own cost on the native
// class.
//
// ManagedFieldJsonWrite: each component's fields written as one JSON text
// through the JSON write kind's command list (a document built, then printed
// compact); against RapidJsonWriteSameValues, the JSON library's streaming
// writer printing the same members straight from the script instance, and
// EngineFieldsJsonWrite, the JSON write transfer over the native class (the
// transfer's own cost without the command list).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Mono/serialize/ManagedTransferTable.h"
#include "Runtime/core/Utilities/JsonLibrary.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/BasicTypeConverters.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/serialize/DirectBinaryRead.h"
#include "Runtime/serialize/DirectBinaryWrite.h"
#include "Runtime/serialize/JsonWriteTransfer.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/serialize/SwappedBinaryRead.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/serialize/TypeTreeBuilder.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/SerializableValues.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace FieldBenchScripts
{
// Seven 4-byte values in a fixed order. ManagedFieldBenchEngineFields, its TransferValue and
// WriteMoverWithLibrary repeat the names and the order, so a field added or moved here has to
// change there too, along with the size of 28 expected in Prepare.
class Mover : public VeltoEngine::MonoBehaviour
{
public:
    int32_t count = 0;
    float speed = 0.0f;
    VeltoEngine::Vector3 position{};
    int32_t layer = 0;
    float weight = 0.0f;
};

// The names given here are the ones that have to match the native class's TransferValue for the
// tolerant read, and the library writer's keys for the text comparison.
void DescribeImage(ambrel::ImageBuilder& image)
{
    image.Add<Mover>("", "Mover",
                     [](ambrel::ClassBuilder<Mover>& c)
                     {
                         c.Parent<VeltoEngine::MonoBehaviour>()
                             .Field("count", &Mover::count)
                             .Field("speed", &Mover::speed)
                             .Field("position", &Mover::position)
                             .Field("layer", &Mover::layer)
                             .Field("weight", &Mover::weight);
                     });
}
} // namespace FieldBenchScripts

namespace
{
// The native class with the script's fields, in the same order.
struct ManagedFieldBenchEngineFields
{
    int32_t count = 0;
    float speed = 0;
    Vector3f position;
    int32_t layer = 0;
    float weight = 0;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(ManagedFieldBenchEngineFields, "Mover")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ManagedFieldBenchEngineFields& object)
{
    // The direct read takes values purely by position from bytes that the script's write list
    // produced, so these calls must follow the field order of Mover. The names matter to the
    // tolerant read and the JSON write.
    TransferField(transfer, "count", object.count);
    TransferField(transfer, "speed", object.speed);
    TransferField(transfer, "position", object.position);
    TransferField(transfer, "layer", object.layer);
    TransferField(transfer, "weight", object.weight);
}

namespace
{
// At 28 bytes each, one pass covers 280,000 bytes.
constexpr size_t kManagedFieldBenchCount = 10000;

// Index i ties everything together: behaviours[i], engineObjects[i] and the bytes from i *
// objectSize on all stand for the same component.
struct ManagedFieldBenchFixture
{
    std::vector<::MonoBehaviour*> behaviours;
    // The braces pick the count constructor, as a size_t does not convert to the struct. All
    // elements exist from the start, and Prepare fills them by index.
    std::vector<ManagedFieldBenchEngineFields> engineObjects{kManagedFieldBenchCount};
    dynamic_array<uint8_t> bytes;
    dynamic_array<uint8_t> swappedBytes;
    uint64_t objectSize = 0;
    TypeTree tree;
    // Stays false until the last line of Prepare, so an early return there makes the cases skip
    // with an error instead of timing an empty fixture.
    bool ready = false;
};

// A function-local static is built on the first call. Prepare makes that call after
// PrepareScriptWorld, so the arrays and the type tree are not constructed during static
// initialization, before the object model exists.
ManagedFieldBenchFixture& Bench()
{
    static ManagedFieldBenchFixture s_Fixture;
    return s_Fixture;
}

// Brings up the object model, then the script images and runtime, then the MonoManager. The order
// matters: classes are registered before type indices are assigned, and images are registered
// before the runtime starts.
void PrepareScriptWorld()
{
    InitializeObjectModel(nullptr);
    EditorExtension::RegisterClass();
    RegisterGameObjectClasses();
    MonoManager::RegisterClass();
    TextAsset::RegisterClass();
    MonoScript::RegisterClass();
    ::MonoBehaviour::RegisterClass();
    RegisterMessageParameterTypes();
    ClassRegistry& registry = *GetClassRegistry();
    // Runs after every RegisterClass call above, so that all of those classes are in the registry
    // when indices are handed out. The message registry is initialized from the registry next, and
    // its bit table is built after the class callbacks have run.
    registry.InitializeTypeIndices();
    GetMessageRegistry().Initialize(&registry, Object::GetClassInfoStatic());
    registry.CallInitCallbacks();
    registry.CallPostInitCallbacks();
    GetMessageRegistry().BuildBitTable();
    BasicTypeConverters::RegisterAll();

    VeltoEngine::RegisterVeltoEngineImage();
    RuntimeRegisterImage("Assembly - FieldBench.dll", &FieldBenchScripts::DescribeImage);
    InitializeScriptRuntime(0, nullptr, "");
    MonoManager* manager = static_cast<MonoManager*>(
        Object::Produce(MonoManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    dynamic_array<core::string> names(kMemTempAlloc);
    names.PushBack(core::string("VeltoEngine.dll", kMemString));
    // Has to be spelled exactly like the name passed to RuntimeRegisterImage above, since the name
    // is what links the manager's list to the image.
    names.PushBack(core::string("Assembly - FieldBench.dll", kMemString));
    manager->SetAssemblyNames(names);
    {
        // The interface image does not carry every class the bridge caches yet;
        // those misses are expected here.
        ConsolePrintCallback quiet = [](int, const char*, va_list) { return false; };
        SetConsolePrintCallback(quiet);
        manager->InitializeAfterLoad();
        // The quiet callback covers InitializeAfterLoad alone; clearing it lets later messages
        // through again, including those from the benchmarks.
        SetConsolePrintCallback(nullptr);
    }
}

// The single path by which all script cases, the setup write and the type tree reach the command
// lists. The transfer's type is lost in the void pointer, so the key must name the kind of object
// that is really passed: kManagedKeyWrite with a DirectBinaryWrite, kManagedKeyTypeTree with a
// TypeTreeBuilder, and so on.
void TransferBehaviourFields(::MonoBehaviour& behaviour, void* transfer, uint16_t key)
{
    TransferScriptInstance(transfer, key, behaviour.GetInstance(), behaviour.GetScriptClass(),
                           behaviour.GetScriptCache());
}

// Builds the components, their stored bytes, the swapped copy and the type tree once, before any
// case is timed. The read cases later store the same values back into the same objects, so they
// leave the data fit for the JSON cases whatever order they run in.
void Prepare()
{
    PrepareScriptWorld();
    ManagedFieldBenchFixture& bench = Bench();
    // Checks every transfer kind the cases use before building anything. One missing table leaves
    // ready false, and all cases are then skipped.
    for (uint16_t key : {kManagedKeyDirectRead, kManagedKeySwappedRead, kManagedKeyWrite, kManagedKeyTolerantRead,
                         kManagedKeyTypeTree, kManagedKeyJsonWrite})
        if (ManagedTransferTableFor(key) == nullptr)
            return;

    ScriptingClassPtr mover = ambrel::ClassOf<FieldBenchScripts::Mover>();
    MemoryCacheWriter writer(bench.bytes);
    DirectBinaryWrite write;
    // One cursor writes all components back to back without headers, which is why component i can
    // later be found at i * objectSize.
    write.GetCursor().Init(writer);
    for (size_t i = 0; i < kManagedFieldBenchCount; ++i)
    {
        GameObject* gameObject = static_cast<GameObject*>(
            Object::Produce(GameObject::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
        auto* behaviour = static_cast<::MonoBehaviour*>(
            Object::Produce(::MonoBehaviour::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->Reset();
        gameObject->AttachComponentNoNotify(behaviour);
        // The class is set before GetInstance is used, because the cast below is valid only for an
        // instance of Mover.
        behaviour->SetScriptClass(mover);
        auto* fields = reinterpret_cast<FieldBenchScripts::Mover*>(behaviour->GetInstance());
        fields->count = int32_t(i);
        // The sample values are all exact in a float, whole numbers up to 9999 among them, so the
        // equality check after the swapped read needs no tolerance.
        fields->speed = 0.5f;
        fields->position = VeltoEngine::Vector3{float(i), 1.0f, 2.0f};
        // Wraps at 32: component 33 gets layer 1, and the last one, 9999, gets 15.
        fields->layer = int32_t(i % 32);
        fields->weight = 2.0f;
        ManagedFieldBenchEngineFields& native = bench.engineObjects[i];
        // Filled from the script instance rather than from the constants again, so the two sides
        // cannot drift apart when a sample value is changed.
        native.count = fields->count;
        native.speed = fields->speed;
        native.position = Vector3f(fields->position.x, fields->position.y, fields->position.z);
        native.layer = fields->layer;
        native.weight = fields->weight;
        bench.behaviours.push_back(behaviour);
        TransferBehaviourFields(*behaviour, &write, kManagedKeyWrite);
    }
    // The write is finished before the size is taken, so the division below works on the complete
    // output: 280,000 / 10,000 = 28.
    write.GetCursor().Finish();
    bench.objectSize = bench.bytes.size() / kManagedFieldBenchCount;
    // Every stored value is a 4-byte scalar: reversing each word gives the
    // other byte order.
    bench.swappedBytes = bench.bytes;
    // For example, the count of component 1 is stored on a little-endian machine as 01 00 00 00
    // and becomes 00 00 00 01. A field narrower or wider than 4 bytes would break this shortcut.
    for (size_t i = 0; i + 4 <= bench.swappedBytes.size(); i += 4)
        std::reverse(bench.swappedBytes.begin() + i, bench.swappedBytes.begin() + i + 4);

    // Component 0 is enough, since all components share one class and so one layout. The root is
    // opened by hand as "Base" of type "Mover", and the tolerant cases must open it with the same
    // two names.
    TypeTreeBuilder builder(bench.tree, kTransferNoOptions, nullptr, 0);
    builder.BeginField("Base", "Mover", nullptr, kMetaFlagNone);
    TransferBehaviourFields(*bench.behaviours[0], &builder, kManagedKeyTypeTree);
    builder.EndField();
    // 2 ints and 2 floats take 16 bytes and the Vector3 takes 12. Any other size means the layout
    // no longer fits the fixture, and every case is skipped.
    bench.ready = bench.objectSize == 28;
}

// A false result means the error is already recorded; the caller has to return at once without
// entering its timing loop.
bool ManagedFieldBenchReady(benchmark::State& state)
{
    if (!Bench().ready)
        state.SkipWithError("the script-field tables or the fixture are missing");
    return Bench().ready;
}

// Reads every component's fields from its slice of the bytes with one reader
// per run, the way a file's objects are read one after another.
template <typename TRead>
void ManagedFieldStreamReads(benchmark::State& state, const dynamic_array<uint8_t>& bytes, TransferOptions options,
                             uint16_t key)
{
    ManagedFieldBenchFixture& bench = Bench();
    MemoryCacheReader reader(bytes);
    // Reader and transfer are built once per run, outside the loop. What is timed per component is
    // the cursor setup, the command list and the finish.
    TRead transfer(options, kMemDefault);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kManagedFieldBenchCount; ++i)
        {
            // Limits the cursor to one component. For i = 2 it covers 28 bytes starting at offset
            // 56.
            transfer.GetCursor().Init(reader, i * bench.objectSize, bench.objectSize);
            TransferBehaviourFields(*bench.behaviours[i], &transfer, key);
            transfer.GetCursor().Finish();
        }
        // Makes the compiler treat memory as read here, so the stores into the script instances
        // cannot be dropped as unused.
        benchmark::ClobberMemory();
    }
    // Asked after the loop, which keeps the check out of the measured time.
    if (transfer.HasFailed())
        state.SkipWithError("read failed");
}

void BM_ManagedFieldDirectRead(benchmark::State& state)
{
    if (!ManagedFieldBenchReady(state))
        return;
    ManagedFieldStreamReads<DirectBinaryRead>(state, Bench().bytes, kTransferNoOptions, kManagedKeyDirectRead);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kManagedFieldBenchCount));
}
BENCHMARK(BM_ManagedFieldDirectRead)->Unit(benchmark::kMicrosecond);

// Follows the same steps as ManagedFieldStreamReads, with TransferValue in place of the command
// list, so the gap between the two figures is the cost of going through that list.
void BM_EngineFieldsDirectRead(benchmark::State& state)
{
    if (!ManagedFieldBenchReady(state))
        return;
    ManagedFieldBenchFixture& bench = Bench();
    MemoryCacheReader reader(bench.bytes);
    DirectBinaryRead transfer(kTransferNoOptions, kMemDefault);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kManagedFieldBenchCount; ++i)
        {
            transfer.GetCursor().Init(reader, i * bench.objectSize, bench.objectSize);
            TransferValue(transfer, bench.engineObjects[i]);
            transfer.GetCursor().Finish();
        }
        // Nothing reads the native objects inside the loop; passing the pointer out forces the
        // compiler to keep the writes to them.
        benchmark::DoNotOptimize(bench.engineObjects.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kManagedFieldBenchCount));
}
BENCHMARK(BM_EngineFieldsDirectRead)->Unit(benchmark::kMicrosecond);

void BM_ManagedFieldTolerantRead(benchmark::State& state)
{
    if (!ManagedFieldBenchReady(state))
        return;
    ManagedFieldBenchFixture& bench = Bench();
    MemoryCacheReader reader(bench.bytes);
    bool failed = false;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kManagedFieldBenchCount; ++i)
        {
            const uint64_t start = i * bench.objectSize;
            // Unlike the direct case, a new transfer is made for every component, because its Init
            // ties it to the tree root and to one object's start and size. That setup is part of
            // the figure here and in BM_EngineFieldsTolerantRead alike.
            TolerantBinaryRead transfer;
            // The range is given twice: the first Init tells the transfer where the object lies,
            // and the second, on the cursor it returns, opens the same range for reading.
            transfer.Init(bench.tree.Root(), int64_t(start), int64_t(bench.objectSize), kTransferNoOptions, kMemDefault)
                .Init(reader, start, bench.objectSize);
            BasicTypeConverter converter = nullptr;
            // A result of 0 means the stored root did not match, so nothing is read and EndField
            // must not be called. The converter is a required output that goes unused, as the root
            // has the same type on both sides.
            if (transfer.BeginField("Base", "Mover", &converter, kTolerantCompoundField) != 0)
            {
                TransferBehaviourFields(*bench.behaviours[i], &transfer, kManagedKeyTolerantRead);
                transfer.EndField();
            }
            transfer.GetCursor().Finish();
            // Collected per component, since each transfer is gone by the next pass and takes its
            // failure state with it.
            failed |= transfer.HasFailed();
        }
        benchmark::ClobberMemory();
    }
    if (failed)
        state.SkipWithError("read failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kManagedFieldBenchCount));
}
BENCHMARK(BM_ManagedFieldTolerantRead)->Unit(benchmark::kMicrosecond);

// The tolerant reader's own cost: the native class read with the same tree.
void BM_EngineFieldsTolerantRead(benchmark::State& state)
{
    if (!ManagedFieldBenchReady(state))
        return;
    ManagedFieldBenchFixture& bench = Bench();
    MemoryCacheReader reader(bench.bytes);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kManagedFieldBenchCount; ++i)
        {
            const uint64_t start = i * bench.objectSize;
            TolerantBinaryRead transfer;
            transfer.Init(bench.tree.Root(), int64_t(start), int64_t(bench.objectSize), kTransferNoOptions, kMemDefault)
                .Init(reader, start, bench.objectSize);
            BasicTypeConverter converter = nullptr;
            if (transfer.BeginField("Base", "Mover", &converter, kTolerantCompoundField) != 0)
            {
                // The one step that differs from the script case above; tree, byte range and root
                // field are the same.
                TransferValue(transfer, bench.engineObjects[i]);
                transfer.EndField();
            }
            transfer.GetCursor().Finish();
        }
        benchmark::DoNotOptimize(bench.engineObjects.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kManagedFieldBenchCount));
}
BENCHMARK(BM_EngineFieldsTolerantRead)->Unit(benchmark::kMicrosecond);

void BM_ManagedFieldSwappedRead(benchmark::State& state)
{
    if (!ManagedFieldBenchReady(state))
        return;
    ManagedFieldBenchFixture& bench = Bench();
    ManagedFieldStreamReads<SwappedBinaryRead>(state, bench.swappedBytes, kTransferSwapEndianess,
                                               kManagedKeySwappedRead);
    // The last component is the one with the largest values, 9999 in both count and position.x.
    // Bytes taken without swapping would turn that count into 254214144 on a little-endian
    // machine.
    const auto* last = reinterpret_cast<FieldBenchScripts::Mover*>(bench.behaviours.back()->GetInstance());
    if (last->count != int32_t(kManagedFieldBenchCount - 1) || last->position.x != float(kManagedFieldBenchCount - 1))
        state.SkipWithError("the swapped read gave other values");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kManagedFieldBenchCount));
}
BENCHMARK(BM_ManagedFieldSwappedRead)->Unit(benchmark::kMicrosecond);

void BM_ManagedFieldJsonWrite(benchmark::State& state)
{
    if (!ManagedFieldBenchReady(state))
        return;
    ManagedFieldBenchFixture& bench = Bench();
    size_t bytes = 0;
    // Kept across components, while the transfer and its document are new for each one.
    core::string text;
    for (auto _ : state)
    {
        // Reset on every pass, so after the loop it holds the size of a single pass, which is then
        // multiplied by the number of iterations.
        bytes = 0;
        for (size_t i = 0; i < kManagedFieldBenchCount; ++i)
        {
            JsonWriteTransfer transfer(kTransferNoOptions);
            TransferBehaviourFields(*bench.behaviours[i], &transfer, kManagedKeyJsonWrite);
            transfer.OutputToString(text, 0);
            bytes += text.size();
            benchmark::DoNotOptimize(text.c_str());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kManagedFieldBenchCount));
}
BENCHMARK(BM_ManagedFieldJsonWrite)->Unit(benchmark::kMicrosecond);

// Key order, nesting and number kinds must reproduce the transfer's text exactly. Floats are
// passed as doubles, which widens them without changing the value, so 0.5 is still printed as 0.5.
void WriteMoverWithLibrary(const FieldBenchScripts::Mover& fields, rapidjson::Writer<rapidjson::StringBuffer>& writer)
{
    writer.StartObject();
    writer.Key("count");
    writer.Int(fields.count);
    writer.Key("speed");
    writer.Double(fields.speed);
    writer.Key("position");
    writer.StartObject();
    writer.Key("x");
    writer.Double(fields.position.x);
    writer.Key("y");
    writer.Double(fields.position.y);
    writer.Key("z");
    writer.Double(fields.position.z);
    writer.EndObject();
    writer.Key("layer");
    writer.Int(fields.layer);
    writer.Key("weight");
    writer.Double(fields.weight);
    writer.EndObject();
}

void BM_RapidJsonWriteSameValues(benchmark::State& state)
{
    if (!ManagedFieldBenchReady(state))
        return;
    ManagedFieldBenchFixture& bench = Bench();
    // The same text as the command list's, or the comparison is void.
    {
        JsonWriteTransfer transfer(kTransferNoOptions);
        // Component 7 serves as the sample. Both sides should give
        // {"count":7,"speed":0.5,"position":{"x":7.0,"y":1.0,"z":2.0},"layer":7,"weight":2.0}.
        TransferBehaviourFields(*bench.behaviours[7], &transfer, kManagedKeyJsonWrite);
        core::string text;
        transfer.OutputToString(text, 0);
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        WriteMoverWithLibrary(*reinterpret_cast<FieldBenchScripts::Mover*>(bench.behaviours[7]->GetInstance()), writer);
        if (std::string(text.c_str(), text.size()) != buffer.GetString())
        {
            state.SkipWithError("the library's text differs from the transfer's");
            // Leaves before the timing loop, so no figure is reported for texts that differ.
            return;
        }
    }
    size_t bytes = 0;
    rapidjson::StringBuffer buffer;
    for (auto _ : state)
    {
        bytes = 0;
        for (size_t i = 0; i < kManagedFieldBenchCount; ++i)
        {
            // Clear empties the buffer but keeps its memory, so later components are written
            // without new allocations for the text.
            buffer.Clear();
            // A rapidjson writer produces one root value, so each component gets its own; all of
            // them write into the shared buffer.
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            WriteMoverWithLibrary(*reinterpret_cast<FieldBenchScripts::Mover*>(bench.behaviours[i]->GetInstance()),
                                  writer);
            bytes += buffer.GetSize();
            benchmark::DoNotOptimize(buffer.GetString());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kManagedFieldBenchCount));
}
BENCHMARK(BM_RapidJsonWriteSameValues)->Unit(benchmark::kMicrosecond);

// Mirrors BM_ManagedFieldJsonWrite with TransferValue on the native object. It reports items per
// second and no byte rate, so compare the two by time or items.
void BM_EngineFieldsJsonWrite(benchmark::State& state)
{
    if (!ManagedFieldBenchReady(state))
        return;
    ManagedFieldBenchFixture& bench = Bench();
    core::string text;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kManagedFieldBenchCount; ++i)
        {
            JsonWriteTransfer transfer(kTransferNoOptions);
            TransferValue(transfer, bench.engineObjects[i]);
            transfer.OutputToString(text, 0);
            benchmark::DoNotOptimize(text.c_str());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kManagedFieldBenchCount));
}
BENCHMARK(BM_EngineFieldsJsonWrite)->Unit(benchmark::kMicrosecond);
} // namespace

// Prepare is handed over as a callback, and the cases depend on it having run before them.
int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &Prepare);
}
