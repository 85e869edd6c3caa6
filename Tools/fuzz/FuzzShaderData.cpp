// Stored shader data: the first byte picks the reader, the rest is its input.
// 0 the parsed form of a shader (direct, 1 swapped), 2 a program blob whose
// entries are looked up and read, 3 saved material properties, 4 a tag text
// map, 5 the platform tables with the selection and decompression of one
// entry, 6 a stored material (direct; 7 swapped) that is then loaded and
// its checksum taken.
#include <cstdint>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/shaders/GpuProgramBlob.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/SerializedShaderTransfers.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/VeltoPropertySheetTransfer.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
// The first four arrays are parallel: entry i of each describes one platform, and its offset and
// two lengths locate that platform's part of compressedBlob.
struct FuzzShaderTables
{
    dynamic_array<uint32_t> platforms, offsets, compressedLengths, decompressedLengths;
    dynamic_array<uint8_t> compressedBlob;
};

// TRead settles the byte order and is named by the caller, while TValue is deduced from the
// argument. Reading starts at offset 0 of the input and fills the caller's value.
template <typename TRead, typename TValue>
void FuzzShaderRead(const uint8_t* data, size_t size, TValue& value)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.AssignExternal(const_cast<uint8_t*>(data), size);
    MemoryCacheReader reader(bytes, kFuzzReadBlockSize);
    TRead transfer(kTransferNoOptions, kMemDefault);
    transfer.GetCursor().Init(reader, 0, size);
    TransferField(transfer, "Base", value);
    transfer.GetCursor().Finish();
}

void FuzzShaderTablesRead(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.AssignExternal(const_cast<uint8_t*>(data), size);
    MemoryCacheReader reader(bytes, kFuzzReadBlockSize);
    DirectBinaryRead transfer(kTransferNoOptions, kMemDefault);
    transfer.GetCursor().Init(reader, 0, size);
    FuzzShaderTables tables;
    // Nothing in the data names the fields for a direct read, so these calls must keep the order
    // in which a shader object stores them. With two of them exchanged, one array would be filled
    // from another's bytes.
    TransferField(transfer, "platforms", tables.platforms);
    TransferField(transfer, "offsets", tables.offsets);
    TransferField(transfer, "compressedLengths", tables.compressedLengths);
    TransferField(transfer, "decompressedLengths", tables.decompressedLengths);
    TransferField(transfer, "compressedBlob", tables.compressedBlob);
    transfer.GetCursor().Finish();
    if (tables.platforms.empty())
        return;
    const uint32_t i = FindShaderPlatformIndex(tables.platforms, ShaderRendererKind::OpenGLES3x);
    // Each table gets its own length from the input, so an index found in platforms may lie beyond
    // the others. With four platforms and two offsets, index 3 returns here instead of reading
    // past offsets.
    if (i >= tables.offsets.size() || i >= tables.compressedLengths.size() || i >= tables.decompressedLengths.size())
        return;
    IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    DecompressShaderPlatformBlob(*decompressor, tables.compressedBlob, blob, tables.decompressedLengths[i],
                                 tables.compressedLengths[i], tables.offsets[i], "fuzz");
    DestroyDecompressor(decompressor, kMemTempAlloc);
}

template <typename TRead>
void FuzzMaterialRead(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.AssignExternal(const_cast<uint8_t*>(data), size);
    MemoryCacheReader reader(bytes, kFuzzReadBlockSize);
    Object* object = Object::Produce(Material::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    auto* material = static_cast<Material*>(object);
    TRead transfer(kTransferNoOptions, kMemDefault);
    transfer.GetCursor().Init(reader, 0, size);
    material->Transfer(transfer);
    transfer.GetCursor().Finish();
    // Loading starts only after the read is finished, and the checksum is taken from the loaded
    // material, so both work on whatever field values the input supplied.
    material->OnLoaded(0);
    material->ComputeCRC();
    DestroyObject(object);
}

void FuzzShaderBlob(const uint8_t* data, size_t size)
{
    // Entries are visited from index 0 until a lookup fails, at most 64 of them. If the lookup
    // fails at index 3, entries 0, 1 and 2 have been probed and read and the loop ends.
    for (uint32_t i = 0; i < 64; ++i)
    {
        const uint8_t* begin = nullptr;
        const uint8_t* end = nullptr;
        if (!FindGpuProgramBlobEntry(data, size, i, begin, end))
            break;
        ProbeGpuProgramBlobType(begin, end);
        ReadGpuProgramBlobEntry(begin, end);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    // The initialiser of a local static runs once, on the first input, so later inputs reuse the
    // tables and classes. It has to come before the switch, where modes 6 and 7 produce a Material
    // from its class.
    static const bool s_Registries = []
    {
        if (!IsPropertyNameTableCreated())
            InitPropertyNameTable();
        ShaderTagRegistry::Initialize();
        FuzzRegisterObjectClasses(
            []
            {
                Shader::RegisterClass();
                Material::RegisterClass();
            });
        return true;
    }();
    (void)s_Registries;
    FuzzInput input(data, size);
    const uint8_t mode = input.Byte();
    // The modulo gives every byte value a reader: 13 leaves 5, which has no case of its own and
    // reaches the platform tables through default. The seed writer prefixes these same numbers, so
    // both must change together.
    switch (mode % 8)
    {
    case 0:
    {
        SerializedShader shader;
        FuzzShaderRead<DirectBinaryRead>(input.Data(), input.Size(), shader);
        break;
    }
    case 1:
    {
        SerializedShader shader;
        FuzzShaderRead<SwappedBinaryRead>(input.Data(), input.Size(), shader);
        break;
    }
    case 2:
        FuzzShaderBlob(input.Data(), input.Size());
        break;
    case 3:
    {
        VeltoPropertySheet sheet;
        FuzzShaderRead<DirectBinaryRead>(input.Data(), input.Size(), sheet);
        break;
    }
    case 4:
    {
        SerializedTagMap map;
        FuzzShaderRead<DirectBinaryRead>(input.Data(), input.Size(), map);
        break;
    }
    case 6:
        FuzzMaterialRead<DirectBinaryRead>(input.Data(), input.Size());
        break;
    case 7:
        FuzzMaterialRead<SwappedBinaryRead>(input.Data(), input.Size());
        break;
    default:
        FuzzShaderTablesRead(input.Data(), input.Size());
        break;
    }
    return 0;
}
