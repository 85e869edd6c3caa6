/*
 * Fills the records of a sub-program and its channel bindings, one call per item. The parameter
 * builders depend on call order: AddConstantBuffer opens a buffer, and vector and matrix
 * parameters added later land in it. Each builder returns a reference to the name inside the new
 * vector element, which is valid only until that vector grows or is destroyed.
 */
#include "Runtime/shaders/SerializedProgram.h"

#include <cstdio>

#include "Runtime/shaders/ShaderErrors.h"

void AddShaderError(ShaderErrors& errors, const core::string& message, int32_t code, bool warning)
{
    ShaderError error;
    error.message = message;
    error.code = code;
    error.warning = warning;
    errors.errors.insert(std::move(error));
}

namespace
{
// Accepts 0 to 0, the crossed pairs 1 to 2 and 2 to 1, and sources 3 to 7 with targets 3 to 11.
// Targets -1 and 12 to 27 take any source. So (3, 11) and (9, 20) pass, while (1, 1) fails.
bool IsValidChannelBinding(int32_t source, int32_t target)
{
    return (source == 0 && target == 0) || target == -1 || (target >= 12 && target <= 27) ||
           (source == 1 && target == 2) || (source == 2 && target == 1) ||
           (source >= 3 && source <= 7 && target >= 3 && target <= 11);
}
} // namespace

void ParserBindChannels::Add(int32_t source, int32_t target, bool validate, ShaderErrors* errors)
{
    if (validate && !IsValidChannelBinding(source, target))
    {
        // The pair is rejected even when there is no error list to report it to.
        if (errors != nullptr)
        {
            // The longest text, with two 11-character numbers, takes 52 characters plus the
            // terminator, so it fits.
            char message[96];
            std::snprintf(message, sizeof(message), "Invalid channel binding (%d to %d)", source, target);
            AddShaderError(*errors, core::string(message), 0, false);
        }
        return;
    }
    // Target -1 adds no channel, but its source is still marked in m_SourceMap below.
    if (target != -1)
    {
        bool replaced = false;
        // Looks for the target first so that it has at most one entry; a replaced channel keeps
        // its place in the list.
        for (ShaderBindChannel& channel : m_Channels)
        {
            if (channel.target == target)
            {
                channel.source = source;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            m_Channels.push_back({source, target});
    }
    // Unsigned so that a negative source picks its bit as the remainder of a
    // two's-complement division would, without shifting by a negative count.
    m_SourceMap =
        static_cast<int32_t>(static_cast<uint32_t>(m_SourceMap) | (1u << (static_cast<uint32_t>(source) % 32u)));
}

// Reserves capacity only; the lists start empty, and growing past these counts merely reallocates.
SerializedSubProgram::SerializedSubProgram()
{
    m_VectorParams.reserve(8);
    m_MatrixParams.reserve(4);
    m_TextureParams.reserve(4);
}

const core::string& SerializedSubProgram::AddConstantBuffer(const core::string& name, int32_t size)
{
    ConstantBuffer& buffer = m_ConstantBuffers.emplace_back();
    buffer.m_Name = name;
    buffer.m_Size = size;
    return buffer.m_Name;
}

const core::string& SerializedSubProgram::AddConstantBufferBinding(const core::string& name, int32_t index)
{
    BufferBinding& binding = m_ConstantBufferBindings.emplace_back();
    binding.m_Name = name;
    binding.m_Index = index;
    return binding.m_Name;
}

const core::string& SerializedSubProgram::AddVectorParam(const core::string& name, int32_t index, int32_t arraySize,
                                                         int32_t type, int32_t dim)
{
    // With the calls vector a, buffer B, vector c, a goes to the program's own list and c into B.
    // There is no way back to the own list once a buffer exists.
    auto& list = m_ConstantBuffers.empty() ? m_VectorParams : m_ConstantBuffers.back().m_VectorParams;
    VectorParameter& parameter = list.emplace_back();
    parameter.m_Name = name;
    parameter.m_Index = index;
    parameter.m_ArraySize = arraySize;
    parameter.m_Type = type;
    // The count is narrowed to 8 bits, so it must lie within -128 to 127 to be kept unchanged.
    parameter.m_Dim = static_cast<int8_t>(dim);
    return parameter.m_Name;
}

const core::string& SerializedSubProgram::AddMatrixParam(const core::string& name, int32_t index, int32_t arraySize,
                                                         int32_t type, int32_t rowCount)
{
    auto& list = m_ConstantBuffers.empty() ? m_MatrixParams : m_ConstantBuffers.back().m_MatrixParams;
    MatrixParameter& parameter = list.emplace_back();
    parameter.m_Name = name;
    parameter.m_Index = index;
    parameter.m_ArraySize = arraySize;
    parameter.m_Type = type;
    parameter.m_RowCount = static_cast<int8_t>(rowCount);
    return parameter.m_Name;
}

// Textures go to the program's own list whether or not a constant buffer is open; the same holds
// for buffer and UAV parameters.
const core::string& SerializedSubProgram::AddTextureParam(const core::string& name, int32_t index, int32_t samplerIndex,
                                                          int32_t dim)
{
    TextureParameter& parameter = m_TextureParams.emplace_back();
    parameter.m_Name = name;
    parameter.m_Index = index;
    parameter.m_SamplerIndex = samplerIndex;
    parameter.m_Dim = dim;
    return parameter.m_Name;
}

const core::string& SerializedSubProgram::AddBufferParamFromBlob(const core::string& name, int32_t index)
{
    BufferBinding& binding = m_BufferParams.emplace_back();
    binding.m_Name = name;
    binding.m_Index = index;
    return binding.m_Name;
}

const core::string& SerializedSubProgram::AddUAVParam(const core::string& name, int32_t index, int32_t originalIndex)
{
    UAVParameter& parameter = m_UAVParams.emplace_back();
    parameter.m_Name = name;
    parameter.m_Index = index;
    parameter.m_OriginalIndex = originalIndex;
    return parameter.m_Name;
}
