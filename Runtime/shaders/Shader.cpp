#include "Runtime/shaders/Shader.h"

#include <cstdio>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/serialize/ObjectTransfer.h"
#include "Runtime/shaders/SerializedShaderTransfers.h"

VELTO_IMPLEMENT_OBJECT_CLASS(Shader, "Shader", "", Shader::kClassID, kClassFlagsNone)

const uint32_t kRendererShaderPlatformTable[kRendererShaderPlatformCount] = {
    20, 1, 4, 20, 20, 20, 20, 20, 5, 20, 20, 9, 10, 11, 12, 20, 14, 15, 4, 16, 17, 18, 19};

uint32_t FindShaderPlatformIndex(const dynamic_array<uint32_t>& platforms, ShaderRendererKind renderer)
{
    if (renderer == ShaderRendererKind::Null)
        return 0;
    const int32_t kind = static_cast<int32_t>(renderer);
    const uint32_t wanted = kind >= 0 && kind < kRendererShaderPlatformCount
                                ? kRendererShaderPlatformTable[kind]
                                : static_cast<uint32_t>(ShaderCompilerPlatform::None);
    for (size_t i = 0; i < platforms.size(); ++i)
    {
        if (platforms[i] == wanted)
            return static_cast<uint32_t>(i);
    }
    char message[128];
    std::snprintf(message, sizeof(message), "Desired shader compiler platform %u is not available in shader blob",
                  wanted);
    EngineLog(message, 0, "", 0, kLogModeError);
    return 0;
}

uint32_t FindShaderPlatformIndex(const dynamic_array<uint32_t>& platforms)
{
    const GfxDevice* device = UnderlyingGfxDevice();
    const ShaderRendererKind renderer =
        device != nullptr ? static_cast<ShaderRendererKind>(device->GetRenderer()) : ShaderRendererKind::Null;
    return FindShaderPlatformIndex(platforms, renderer);
}

void DecompressShaderPlatformBlob(IDecompressor& decompressor, const dynamic_array<uint8_t>& compressedBlob,
                                  dynamic_array<uint8_t>& blob, uint32_t decompressedLength,
                                  uint32_t compressedLength, uint32_t offset, const char* shaderName)
{
    // 64-bit: offset + length must not wrap past the end of the stored bytes.
    if (compressedLength == 0 || decompressedLength == 0 || offset >= compressedBlob.size() ||
        static_cast<uint64_t>(offset) + compressedLength > compressedBlob.size())
        return;
    // A size the compressed bytes cannot decode to is refused before anything
    // is sized for it; so is a failed or short decompression. Either way the
    // blob is emptied: stale programs of another shader must not survive.
    const bool plausible = decompressedLength <= decompressor.GetMaxDecodedSize(compressedLength);
    bool decoded = false;
    if (plausible)
    {
        blob.Resize(decompressedLength, true);
        if (blob.size() == decompressedLength)
        {
            uint64_t sourceSize = compressedLength;
            uint64_t produced = decompressedLength;
            decoded = decompressor.Decompress(compressedBlob.begin() + offset, sourceSize, blob.begin(), produced) &&
                      produced == decompressedLength;
        }
    }
    if (decoded)
        return;
    blob.FreeStorage();
    char message[512];
    std::snprintf(message, sizeof(message),
                  "Failed to decompress the compiled programs of shader '%.300s' (%u bytes to %u bytes).",
                  shaderName != nullptr ? shaderName : "", compressedLength, decompressedLength);
    EngineLog(message, 0, "", 0, kLogModeError);
}

Shader::Shader(MemoryLabel label, ObjectCreationMode /*mode*/)
    : NamedObject(label)
    , m_ShaderName(kMemString)
    , m_ProgramBlob(kMemDynamicArray)
    , m_ParsedForm(std::make_unique<SerializedShader>())
{
}

Shader::~Shader() = default;

void Shader::SetName(const char* name)
{
    NamedObject::SetName(name);
    m_ShaderName = name != nullptr ? name : "";
}

template <typename TTransfer>
void Shader::TransferPlatformBlob(TTransfer& transfer)
{
    dynamic_array<uint32_t> platforms;
    dynamic_array<uint32_t> offsets;
    dynamic_array<uint32_t> compressedLengths;
    dynamic_array<uint32_t> decompressedLengths;
    dynamic_array<uint8_t> compressedBlob;
    TransferField(transfer, "platforms", platforms);
    TransferField(transfer, "offsets", offsets);
    TransferField(transfer, "compressedLengths", compressedLengths);
    TransferField(transfer, "decompressedLengths", decompressedLengths);
    TransferField(transfer, "compressedBlob", compressedBlob);
    TransferAlign(transfer);
    if constexpr (kShaderTransferReads<TTransfer>)
    {
        if (platforms.empty())
            return;
        IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
        if (decompressor == nullptr)
            return;
        const uint32_t i = FindShaderPlatformIndex(platforms);
        if (i < decompressedLengths.size() && i < compressedLengths.size() && i < offsets.size())
        {
            const char* name = !m_ParsedForm->m_Name.empty() ? m_ParsedForm->m_Name.c_str() : GetName();
            DecompressShaderPlatformBlob(*decompressor, compressedBlob, m_ProgramBlob, decompressedLengths[i],
                                         compressedLengths[i], offsets[i], name);
        }
        DestroyDecompressor(decompressor, kMemTempAlloc);
    }
}

template <typename TransferFunction>
void Shader::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    constexpr bool kReads = kShaderTransferReads<TransferFunction>;
    if constexpr (kReads)
    {
        m_ShaderName = NamedObject::GetName();
        m_NeedsParse = true;
    }
    // The parsed form is gone once the runtime shader was built from it; a later
    // transfer then moves an empty one.
    if (m_ParsedForm == nullptr)
        m_ParsedForm = std::make_unique<SerializedShader>();
    if constexpr (!std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        TransferField(transfer, "m_ParsedForm", *m_ParsedForm);
        TransferPlatformBlob(transfer);
    }
    TransferField(transfer, "m_Dependencies", m_Dependencies);
    if constexpr (std::is_same_v<TransferFunction, DirectBinaryWrite>)
    {
        bool baked = true;
        TransferField(transfer, "m_ShaderIsBaked", baked);
    }
    else
    {
        TransferField(transfer, "m_ShaderIsBaked", m_ShaderIsBaked);
    }
    TransferAlign(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(Shader)
