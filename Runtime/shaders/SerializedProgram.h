#pragma once
// The innermost records of a stored shader: one SerializedProgram per stage of a
// pass, each a list of SerializedSubProgram variants with their keyword
// indices, hardware tier, program type, blob entry, vertex channel bindings and
// parameters. Every m_NameIndex and keyword index refers to the name table of
// the pass that holds the record; the name text of each parameter is filled
// from that table after reading and is never stored.
//
// The stored forms (SerializedShaderTransfers.h) are the same for every
// transfer back end. Values are not validated here: out-of-range indices are the
// consumers' to reject.
#include <cstdint>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/shaders/ShaderKeywords.h"

struct ShaderErrors;

struct ShaderBindChannel
{
    int32_t source = -1;
    int32_t target = -1;
};

struct ParserBindChannels
{
    std::vector<ShaderBindChannel> m_Channels;
    int32_t m_SourceMap = 0;

    // Records source feeding target. With validate set, a pair outside the
    // known channel pairings adds "Invalid channel binding (S to T)" to errors
    // and records nothing. A target bound twice keeps the later source.
    void Add(int32_t source, int32_t target, bool validate, ShaderErrors* errors);
};

struct VectorParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int8_t m_Dim = 0;
};

struct MatrixParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int8_t m_RowCount = 0;
};

struct TextureParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_SamplerIndex = 0;
    int32_t m_Dim = 0;
};

struct BufferBinding
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
};

struct ConstantBuffer
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    std::vector<MatrixParameter> m_MatrixParams;
    std::vector<VectorParameter> m_VectorParams;
    int32_t m_Size = 0;
};

struct UAVParameter
{
    core::string m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_OriginalIndex = 0;
};

inline constexpr uint32_t kNoBlobIndex = 0xFFFFFFFFu;
inline constexpr int32_t kShaderTierAll = 3;

struct SerializedSubProgram
{
    SerializedSubProgram();

    uint32_t m_BlobIndex = kNoBlobIndex;
    ParserBindChannels m_Channels;
    dynamic_array<uint16_t> m_KeywordIndices;
    int32_t m_ShaderHardwareTier = kShaderTierAll;
    int32_t m_GpuProgramType = 0;
    std::vector<VectorParameter> m_VectorParams;
    std::vector<MatrixParameter> m_MatrixParams;
    std::vector<TextureParameter> m_TextureParams;
    std::vector<BufferBinding> m_BufferParams;
    std::vector<ConstantBuffer> m_ConstantBuffers;
    std::vector<BufferBinding> m_ConstantBufferBindings;
    std::vector<UAVParameter> m_UAVParams;

    // Never stored by the asset transfer: the compiled code (filled only from a
    // blob entry) and the keyword set in the running process's numbering.
    dynamic_array<uint8_t> m_ProgramCode;
    KeywordBitSet m_KeywordSet;

    // Builders used by the blob-entry reader; each record gets m_NameIndex -1.
    // Vector and matrix parameters go to the last constant buffer, or to the
    // record's own lists while it has none.
    const core::string& AddConstantBuffer(const core::string& name, int32_t size);
    const core::string& AddConstantBufferBinding(const core::string& name, int32_t index);
    const core::string& AddVectorParam(const core::string& name, int32_t index, int32_t arraySize, int32_t type,
                                       int32_t dim);
    const core::string& AddMatrixParam(const core::string& name, int32_t index, int32_t arraySize, int32_t type,
                                       int32_t rowCount);
    const core::string& AddTextureParam(const core::string& name, int32_t index, int32_t samplerIndex, int32_t dim);
    const core::string& AddBufferParamFromBlob(const core::string& name, int32_t index);
    const core::string& AddUAVParam(const core::string& name, int32_t index, int32_t originalIndex);
};

struct SerializedProgram
{
    std::vector<SerializedSubProgram> m_SubPrograms;
};
