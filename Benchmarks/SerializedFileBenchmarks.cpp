// Opening a serialized file against copying its metadata.
//
//   SerializedFile/open - opens a writer-made file of 10,000 small assets held
//                         in memory: header checks, the metadata read out of
//                         the holder, its parse (the type with its tree, the
//                         object table) and the table checks
//   memcpy/metadata     - the same metadata bytes copied into a buffer
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/core/Containers/CommonStrings.h"
#include "Runtime/files/serialized/SerializedFile.h"
#include "Runtime/objects/NamedObject.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Tools/writer/SerializedFileWriter.h"

namespace
{
// Times opening a serialized file that lies in memory, with a plain copy of its metadata as the
// yardstick. Both benchmarks take the file from one function-local static, so whichever runs first
// pays for registering the classes, producing the objects and writing them, and the other reuses
// the same bytes. The size of the metadata is read back from the file's own header, so both report
// their throughput over the same byte count. The asset class adds two small fields to a named
// object.
class SerializedBenchAsset : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(SerializedBenchAsset, NamedObject)
    VELTO_DECLARE_TRANSFERS()

    SerializedBenchAsset(MemoryLabel label, ObjectCreationMode)
        : NamedObject(label)
    {
    }
    int32_t m_Value = 0;
    float m_Weight = 0;
};

template <typename TransferFunction>
void SerializedBenchAsset::TransferFields(TransferFunction& transfer)
{
    // The inherited fields go through the transfer first, so the name comes ahead of these two
    // values.
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Value", m_Value);
    TransferField(transfer, "m_Weight", m_Weight);
}

VELTO_IMPLEMENT_TRANSFERS(SerializedBenchAsset)
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS(SerializedBenchAsset, "SerializedBenchAsset", "", 9601, kClassFlagsNone)

namespace
{
constexpr int kSerializedBenchObjects = 10000;

// The written file, made once.
const dynamic_array<uint8_t>& SerializedBenchFile()
{
    static dynamic_array<uint8_t> s_File = []
    {
        // Order matters here: base classes are registered before the class derived from them, type
        // indices are assigned once the classes are in, and only then are objects produced.
        CommonStringIndex::Create();
        InitializeObjectModel(nullptr);
        // Other benchmarks of this program may have registered the bases.
        if (FindClassByName("EditorExtension", 0) == nullptr)
            EditorExtension::RegisterClass();
        if (FindClassByName("NamedObject", 0) == nullptr)
            NamedObject::RegisterClass();
        SerializedBenchAsset::RegisterClass();
        GetClassRegistry()->InitializeTypeIndices();
        SerializedFileWriter writer{SerializedFileWriterSettings()};
        std::vector<Object*> assets;
        for (int i = 0; i < kSerializedBenchObjects; ++i)
        {
            SerializedBenchAsset* asset = static_cast<SerializedBenchAsset*>(
                Object::Produce(SerializedBenchAsset::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
            asset->SetName("asset");
            asset->m_Value = i;
            // Identifiers start at 1, so the objects take 1 to 10,000 and zero is left out.
            writer.AddObject(i + 1, *asset);
            assets.push_back(asset);
        }
        dynamic_array<uint8_t> bytes(kMemFile);
        writer.Write(bytes);
        // The writer was handed references to these objects, so they are deleted only after Write
        // has filled the buffer.
        for (Object* asset : assets)
            DeleteObject(asset);
        return bytes;
    }();
    return s_File;
}

// Reads the first four bytes of the file as a big-endian number, so 00 01 86 A0 gives 100,000. The
// file must hold at least four bytes.
uint32_t SerializedBenchMetadataSize(const dynamic_array<uint8_t>& file)
{
    return (uint32_t(file[0]) << 24) | (uint32_t(file[1]) << 16) | (uint32_t(file[2]) << 8) | file[3];
}

void SerializedFileOpen(benchmark::State& state)
{
    const dynamic_array<uint8_t>& file = SerializedBenchFile();
    for (auto _ : state)
    {
        // Every iteration opens a fresh object with a fresh reader, so no parsed state carries
        // over from the iteration before.
        SerializedFile* opened = new SerializedFile();
        const int32_t result = opened->OpenWithReader(new MemoryCacheReader(file), nullptr, 0, 0, -1);
        if (result != SerializedFile::kOpened)
            state.SkipWithError("the file did not open");
        benchmark::DoNotOptimize(opened->GetHighestPathID());
        opened->Release();
    }
    // Counts the metadata alone, not the whole file, which keeps the rate comparable with the
    // copy.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * SerializedBenchMetadataSize(file));
}

void SerializedMetadataMemcpy(benchmark::State& state)
{
    const dynamic_array<uint8_t>& file = SerializedBenchFile();
    const uint32_t size = SerializedBenchMetadataSize(file);
    std::vector<uint8_t> buffer(size);
    for (auto _ : state)
    {
        // The metadata starts right behind the header, hence the offset.
        std::memcpy(buffer.data(), file.data() + SerializedFile::kHeaderSize, size);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
} // namespace

BENCHMARK(SerializedFileOpen)->Name("SerializedFile/open")->Unit(benchmark::kMicrosecond);
BENCHMARK(SerializedMetadataMemcpy)->Name("memcpy/metadata")->Unit(benchmark::kMicrosecond);
