/*
 * Turns the stored variant records of one stage into SubProgram objects and gathers them in a
 * Program. BuildStageProgram walks the records and calls CreateSubProgram on each, which drops a
 * variant that doesn't fit the active tier or the device, or follows its blob index to the full
 * entry and calls itself on that. What remains is built in order: code and keywords, vertex
 * channels, loose parameters, constant buffers with their members, then textures and buffers.
 * Exceeding a device limit discards the half-built subprogram.
 */
#include "Runtime/shaders/ShaderSubProgram.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/LogOnce.h"
#include "Runtime/shaders/GpuProgramBlob.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/ShaderProgram.h"

namespace
{
struct ExpectedBufferSize
{
    const char* name;
    int32_t size;
};
// Compared with sizes already rounded up to 16 bytes, so an entry that is not a multiple of 16
// could never match.
const ExpectedBufferSize kExpectedBufferSizes[] = {
    {"VeltoStereoGlobals", 1088},
    {"VeltoStereoEyeIndex", 16},
    {"VeltoStereoEyeIndices", 32},
    {"VeltoDrawCallInfo", 16},
};

// Having no device counts as the null renderer, which also silences the missing-blob warning in
// CreateSubProgram.
int32_t SubProgramRenderer()
{
    const GfxDevice* device = CurrentGfxDevice();
    return device != nullptr ? device->GetRenderer() : kGfxRendererNull;
}

void SubProgramWarn(const char* message, int32_t instanceID)
{
    EngineLog(message, 0, "", 0, kLogModeWarning, instanceID);
}

// A bufferIndex of -1 marks parameters outside any constant buffer; otherwise it is the index
// AddConstantBuffer returned, so the buffer has to be added before its members.
void AddVectorParameters(GpuProgramParameters& parameters, const std::vector<VectorParameter>& list,
                         int32_t bufferIndex, std::vector<int32_t>* names)
{
    for (const VectorParameter& p : list)
        parameters.AddValueParameter(p.m_Name.c_str(), p.m_Index, p.m_ArraySize, p.m_Type, p.m_Dim, bufferIndex, names);
}

void AddMatrixParameters(GpuProgramParameters& parameters, const std::vector<MatrixParameter>& list,
                         int32_t bufferIndex, std::vector<int32_t>* names)
{
    for (const MatrixParameter& p : list)
        parameters.AddMatrixParameter(p.m_Name.c_str(), p.m_Index, p.m_ArraySize, p.m_Type, p.m_RowCount, 4,
                                      bufferIndex, 0, names);
}
} // namespace

namespace ShaderLab
{
SubProgram* CreateSubProgram(const SerializedSubProgram& record, std::vector<int32_t>* passNames, Shader* shader)
{
    const char* shaderName = shader != nullptr ? shader->GetName() : "<unknown shader>";
    const int32_t instanceID = shader != nullptr ? shader->GetInstanceID() : 0;
    const GraphicsCaps& caps = GetGraphicsCaps();
    char message[768];

    // Tiers up to 2 must equal the active one, while a larger value fits every tier: with active
    // tier 1, a record of tier 2 is dropped and one of tier 3 goes on.
    if (record.m_ShaderHardwareTier <= 2 && record.m_ShaderHardwareTier != caps.activeTier)
        return nullptr;
    if (record.m_BlobIndex != kNoBlobIndex)
    {
        // A known type is filtered here without touching the blob; type 0 has to wait for the
        // probe of the entry below.
        if (record.m_GpuProgramType != 0 && IsGpuProgramTypeSkipped(record.m_GpuProgramType))
            return nullptr;
        const dynamic_array<uint8_t>* blob = shader != nullptr ? &shader->GetProgramBlob() : nullptr;
        const uint8_t* begin = nullptr;
        const uint8_t* end = nullptr;
        if (blob != nullptr && !blob->empty() &&
            FindGpuProgramBlobEntry(blob->begin(), blob->size(), record.m_BlobIndex, begin, end))
        {
            const int32_t type = ProbeGpuProgramBlobType(begin, end);
            if (type != 0 && IsGpuProgramTypeSkipped(type))
                return nullptr;
            std::unique_ptr<SerializedSubProgram> entry = ReadGpuProgramBlobEntry(begin, end);
            // The entry replaces the record entirely, so its own tier, type, keywords and
            // parameters are checked and used. It is freed on return, which is fine because
            // SubProgram copies the code. An entry whose blob index is kNoBlobIndex skips this
            // block and ends the recursion.
            if (entry != nullptr)
                return CreateSubProgram(*entry, passNames, shader);
            std::snprintf(message, sizeof(message), "Failed to load GpuProgram from binary shader data in '%.600s'.",
                          shaderName);
            SubProgramWarn(message, instanceID);
        }
        else if (SubProgramRenderer() != kGfxRendererNull)
        {
            // Reached with a null shader, an empty blob or an index the blob lacks. After this
            // warning, as after the one above, control goes on to build from the record's own
            // code.
            std::snprintf(message, sizeof(message), "Failed to find expected binary shader data in '%.600s'.",
                          shaderName);
            SubProgramWarn(message, instanceID);
        }
    }
    if (IsGpuProgramTypeSkipped(record.m_GpuProgramType))
        return nullptr;

    auto* subProgram = new SubProgram(shaderName, record.m_GpuProgramType, record.m_ProgramCode.begin(),
                                      record.m_ProgramCode.size(), passNames, record.m_KeywordSet);
    for (const ShaderBindChannel& channel : record.m_Channels.m_Channels)
    {
        // Targets 12 to 27 map to input attributes 0 to 15, so target 14 feeds input 2. The source
        // is checked because it indexes the eight entries of m_VertexInputs; channels out of range
        // are ignored, and a repeated source keeps its last target.
        const int32_t input = channel.target - 12;
        if (channel.source >= 0 && channel.source < 8 && input >= 0 && input <= 15)
            subProgram->m_VertexInputs[channel.source] = input;
    }
    subProgram->SetChannelMask(record.m_Channels.m_SourceMap != 0 ? record.m_Channels.m_SourceMap : 1);

    GpuProgramParameters& parameters = subProgram->GetParameters();
    AddVectorParameters(parameters, record.m_VectorParams, -1, passNames);
    AddMatrixParameters(parameters, record.m_MatrixParams, -1, passNames);

    const int32_t renderer = SubProgramRenderer();
    for (size_t i = 0; i < record.m_ConstantBuffers.size(); ++i)
    {
        const ConstantBuffer& buffer = record.m_ConstantBuffers[i];
        // Rounds up to whole 16-byte rows, with negative sizes taken as 0: 20 becomes 32, and 1076
        // becomes 1088.
        const int32_t size =
            static_cast<int32_t>((static_cast<int64_t>(std::max(buffer.m_Size, 0)) + 15) & ~int64_t(15));
        int32_t binding = -1;
        // Bindings are matched by name; the last match wins, and -1 stays when there is none.
        for (const BufferBinding& candidate : record.m_ConstantBufferBindings)
        {
            if (candidate.m_Name == buffer.m_Name)
                binding = candidate.m_Index;
        }
        int32_t kind = 0;
        bool inTable = false;
        bool sizeMatches = false;
        for (const ExpectedBufferSize& expected : kExpectedBufferSizes)
        {
            if (buffer.m_Name != expected.name)
                continue;
            inTable = true;
            sizeMatches = expected.size == size;
            if (!sizeMatches)
            {
                std::snprintf(
                    message, sizeof(message),
                    "Expected size of %s constant buffer is %i, but found %i in shader '%.600s'. Stereo rendering "
                    "may not work.",
                    expected.name, expected.size, size, shaderName);
                SubProgramWarn(message, instanceID);
            }
        }
        // A listed buffer of the right size gets kind 2 on renderers 2 and 13 and kind 0
        // elsewhere. The name tests are reached only by unlisted buffers or those of the wrong
        // size, so VeltoDrawCallInfo gets kind 1 at 32 bytes but not at 16. The 15 compared
        // characters are just the prefix, so any suffix matches.
        if (inTable && sizeMatches)
            kind = renderer == 2 || renderer == 13 ? 2 : 0;
        else if (buffer.m_Name == "VeltoDrawCallInfo" ||
                 std::strncmp(buffer.m_Name.c_str(), "VeltoInstancing", 15) == 0)
            kind = 1;
        const int32_t index = parameters.AddConstantBuffer(buffer.m_Name.c_str(), binding, size, kind);
        AddVectorParameters(parameters, buffer.m_VectorParams, index, passNames);
        AddMatrixParameters(parameters, buffer.m_MatrixParams, index, passNames);
    }

    for (const TextureParameter& texture : record.m_TextureParams)
        parameters.AddTextureParameter(texture.m_Name.c_str(), texture.m_Index, texture.m_SamplerIndex, texture.m_Dim);
    // Counted from the parameter table after all textures are added, so the subprogram already
    // exists and must be destroyed before returning null.
    if (static_cast<int64_t>(parameters.Textures().size()) > caps.maxTextureUnits)
    {
        std::snprintf(
            message, sizeof(message),
            "Shader '%.600s' uses %d texture parameters, more than the %d supported by the current graphics device.",
            shaderName, static_cast<int32_t>(parameters.Textures().size()), caps.maxTextureUnits);
        LogUnlessRepeated(core::string(message), kLogModeWarning, instanceID);
        DestroySubProgram(subProgram);
        return nullptr;
    }
    // The device's parameter tables have no random-write bindings; the count
    // is still checked against the device.
    if (static_cast<int64_t>(record.m_UAVParams.size()) > caps.maxRandomWriteTargets)
    {
        std::snprintf(
            message, sizeof(message),
            "Shader '%.600s' uses %d random write textures, more than the %d supported by the current graphics "
            "device.",
            shaderName, static_cast<int32_t>(record.m_UAVParams.size()), caps.maxRandomWriteTargets);
        LogUnlessRepeated(core::string(message), kLogModeWarning, instanceID);
        DestroySubProgram(subProgram);
        return nullptr;
    }
    for (const BufferBinding& buffer : record.m_BufferParams)
        parameters.AddBufferParameter(buffer.m_Name.c_str(), buffer.m_Index);
    parameters.FinishParameters();
    return subProgram;
}

Program* BuildStageProgram(const SerializedProgram& stored, int32_t stage, int32_t gpuProgramID, Shader* shader,
                           std::vector<int32_t>* passNames)
{
    // The record count is only an upper bound for the reservation, since records that don't apply
    // are skipped.
    auto* program = new Program(static_cast<int32_t>(stored.m_SubPrograms.size()), stage);
    program->m_GpuProgramID = gpuProgramID;
    bool first = true;
    for (const SerializedSubProgram& record : stored.m_SubPrograms)
    {
        SubProgram* subProgram = CreateSubProgram(record, passNames, shader);
        if (subProgram == nullptr)
            continue;
        // Must come before AddSubProgram, which can judge support only once the GPU program
        // exists, and which may destroy the variant, so subProgram is not touched afterwards.
        // Later variants get their program when FindVariant first picks them.
        if (first)
            subProgram->EnsureGpuProgram();
        first = false;
        program->AddSubProgram(subProgram);
    }
    return program;
}
} // namespace ShaderLab
