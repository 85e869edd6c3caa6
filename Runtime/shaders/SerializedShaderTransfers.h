/*
 * Moves a shader's parsed description between memory and its stored bytes. Control starts at the
 * overload for SerializedShader and goes down by nested TransferField calls through sub-shaders,
 * passes, render state and programs to single fields, with the transfer object as the one thing
 * the overloads share. The same bodies serve reading and writing, so the order of the calls is the
 * layout itself, and a changed order or a missed align shifts what follows. Where memory and disk
 * differ, as with tags, property names and the pass's name table, a local copy is filled before a
 * write and taken over after a read.
 */
#pragma once
// The stored forms of the shader records, one field list per record for every
// transfer back end. Counts are int32; "vector" fields are an "Array" of
// "data"; strings are int32 length, bytes, padding to 4. Enumerations kept as
// int32 in memory are one signed byte ("SInt8") on disk. Property references
// travel as the property's name text ("<noninit>" for none) and tags as texts.
//
// Readers run the pass's name resolution after each pass; the writer rebuilds
// each pass's name table first. Stored counts are bounded by the bytes left
// (each record type declares the fewest bytes its stored form can take).
#include <type_traits>
#include <vector>

#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/shaders/SerializedShader.h"
#include "Runtime/shaders/ShaderTagsTransfer.h"

// The last argument is the smallest stored size of the record, with empty strings and arrays at
// four bytes each and closing padding left out. SerializedSubProgram gives 46: blob index 4,
// channels 8, keyword count 4, two single bytes, then seven counts of 4. A number above the true
// minimum would refuse counts that are valid, while one that is too small merely loosens the
// bound.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ShaderBindChannel, "ShaderBindChannel", 2)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ParserBindChannels, "ParserBindChannels", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(VectorParameter, "VectorParameter", 14)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(MatrixParameter, "MatrixParameter", 14)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(TextureParameter, "TextureParameter", 13)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(BufferBinding, "BufferBinding", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ConstantBuffer, "ConstantBuffer", 16)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(UAVParameter, "UAVParameter", 12)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SerializedSubProgram, "SerializedSubProgram", 46)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SerializedProgram, "SerializedProgram", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SerializedShaderFloatValue, "SerializedShaderFloatValue", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SerializedShaderVectorValue, "SerializedShaderVectorValue", 40)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SerializedShaderRTBlendState, "SerializedShaderRTBlendState", 56)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SerializedStencilOp, "SerializedStencilOp", 32)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SerializedTagMap, "SerializedTagMap", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SerializedShaderState, "SerializedShaderState", 500)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SerializedPass, "SerializedPass", 540)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SerializedSubShader, "SerializedSubShader", 12)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SerializedTextureProperty, "SerializedTextureProperty", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SerializedProperty, "SerializedProperty", 44)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SerializedProperties, "SerializedProperties", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SerializedShaderDependency, "SerializedShaderDependency", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SerializedShader, "SerializedShader", 24)

// Whether the last field was actually read (the tolerant reader leaves absent
// fields alone).
template <typename TTransfer>
inline bool ShaderFieldWasRead(TTransfer&)
{
    // Back ends without a more exact overload count as having read the field just asked for.
    return true;
}
// Being a plain function, this overload is preferred to the template when the argument is a
// TolerantBinaryRead.
inline bool ShaderFieldWasRead(TolerantBinaryRead& transfer)
{
    // The answer concerns the latest field, so callers ask straight after their own TransferField,
    // before another field is moved.
    return transfer.DidReadLastField();
}

// An int32 in memory stored as one signed byte: the low byte is written, the
// stored byte is sign-extended; an absent field keeps the value.
template <typename TTransfer>
void TransferSInt8Field(TTransfer& transfer, const char* name, int32_t& value)
{
    // Values from -128 to 127 survive the trip; 200 would be written as the byte 0xC8 and come
    // back as -56. On a read this first value is there to be overwritten.
    int8_t stored = static_cast<int8_t>(value);
    TransferField(transfer, name, stored);
    if constexpr (kTransferReadsValues<TTransfer>)
    {
        // Without this test an absent field would still narrow the value in memory: 300 would turn
        // into its low byte 44.
        if (ShaderFieldWasRead(transfer))
            value = stored;
    }
}

// Before the name table exists an intern request would only be queued with a
// pointer to the caller's text, which a read frees at once: the reference is
// then read as none.
inline void InternStoredPropertyName(FastPropertyName& id, const core::string& text)
{
    // The other branch does not keep the text for later, so references that matter must be read
    // once the table exists.
    if (IsPropertyNameTableCreated())
        FastPropertyName::Intern(id, text.c_str());
    else
        id = FastPropertyName();
}

// A property reference as its name text.
template <typename TTransfer>
void TransferPropertyNameField(TTransfer& transfer, const char* name, FastPropertyName& value)
{
    core::string text;
    // The lookup of the name is compiled in for the writer alone; a reader goes the other way,
    // from text to ID, further down.
    if constexpr (std::is_same_v<TTransfer, DirectBinaryWrite>)
        text = FastPropertyName::GetName(value);
    TransferField(transfer, name, text);
    if constexpr (kTransferReadsValues<TTransfer>)
    {
        // An absent field leaves the text empty, and interning that would replace the reference
        // the caller already had.
        if (ShaderFieldWasRead(transfer))
            InternStoredPropertyName(value, text);
    }
}

// ---- Programs -------------------------------------------------------------------

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ShaderBindChannel& channel)
{
    // Two bytes with no padding, so channels lie back to back in their array and
    // ParserBindChannels aligns once after the last.
    TransferSInt8Field(transfer, "source", channel.source);
    TransferSInt8Field(transfer, "target", channel.target);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ParserBindChannels& channels)
{
    TransferField(transfer, "m_Channels", channels.m_Channels);
    // Three channels take 4 bytes of count and 6 of data; the align adds 2 so that m_SourceMap
    // starts at offset 12. With no channels the count already ends on a boundary and nothing is
    // added.
    TransferAlign(transfer);
    TransferField(transfer, "m_SourceMap", channels.m_SourceMap);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, VectorParameter& parameter)
{
    TransferField(transfer, "m_NameIndex", parameter.m_NameIndex);
    TransferField(transfer, "m_Index", parameter.m_Index);
    TransferField(transfer, "m_ArraySize", parameter.m_ArraySize);
    TransferSInt8Field(transfer, "m_Type", parameter.m_Type);
    TransferField(transfer, "m_Dim", parameter.m_Dim);
    // The minimum of 14 bytes grows to 16 here, which keeps the next array element on a four-byte
    // boundary.
    TransferAlign(transfer);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, MatrixParameter& parameter)
{
    TransferField(transfer, "m_NameIndex", parameter.m_NameIndex);
    TransferField(transfer, "m_Index", parameter.m_Index);
    TransferField(transfer, "m_ArraySize", parameter.m_ArraySize);
    // The bytes for the type and the row count share one four-byte unit, so no align may come
    // between them.
    TransferSInt8Field(transfer, "m_Type", parameter.m_Type);
    TransferField(transfer, "m_RowCount", parameter.m_RowCount);
    TransferAlign(transfer);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, TextureParameter& parameter)
{
    TransferField(transfer, "m_NameIndex", parameter.m_NameIndex);
    TransferField(transfer, "m_Index", parameter.m_Index);
    TransferField(transfer, "m_SamplerIndex", parameter.m_SamplerIndex);
    // One byte after three int32 fields makes 13; the align below brings the element to 16.
    TransferSInt8Field(transfer, "m_Dim", parameter.m_Dim);
    TransferAlign(transfer);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, BufferBinding& binding)
{
    // Two four-byte fields leave the element aligned, so this record needs no align call, and
    // neither does UAVParameter with its three.
    TransferField(transfer, "m_NameIndex", binding.m_NameIndex);
    TransferField(transfer, "m_Index", binding.m_Index);
}

// Matrices before vectors: the reverse of the sub-program's own order.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, ConstantBuffer& buffer)
{
    TransferField(transfer, "m_NameIndex", buffer.m_NameIndex);
    TransferField(transfer, "m_MatrixParams", buffer.m_MatrixParams);
    TransferField(transfer, "m_VectorParams", buffer.m_VectorParams);
    // The elements of both parameter arrays end padded, so the size after them is aligned without
    // a call here.
    TransferField(transfer, "m_Size", buffer.m_Size);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, UAVParameter& parameter)
{
    TransferField(transfer, "m_NameIndex", parameter.m_NameIndex);
    TransferField(transfer, "m_Index", parameter.m_Index);
    TransferField(transfer, "m_OriginalIndex", parameter.m_OriginalIndex);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SerializedSubProgram& program)
{
    // The version is set ahead of the first field, as for the render state. A change to the list
    // below has to raise it if older data is to be told apart.
    TransferSetVersion(transfer, 2);
    TransferField(transfer, "m_BlobIndex", program.m_BlobIndex);
    TransferField(transfer, "m_Channels", program.m_Channels);
    // No padding after the uint16 array: the two bytes below may fill it.
    TransferField(transfer, "m_KeywordIndices", program.m_KeywordIndices);
    // One keyword gives 4 + 2 bytes, and these two bytes fill the unit to 8 with no padding. Two
    // keywords give 4 + 4 + 2 = 10, which the align raises to 12.
    TransferSInt8Field(transfer, "m_ShaderHardwareTier", program.m_ShaderHardwareTier);
    TransferSInt8Field(transfer, "m_GpuProgramType", program.m_GpuProgramType);
    TransferAlign(transfer);
    // Vectors come ahead of matrices here, so this list and the one in ConstantBuffer cannot share
    // a helper without moving bytes.
    TransferField(transfer, "m_VectorParams", program.m_VectorParams);
    TransferField(transfer, "m_MatrixParams", program.m_MatrixParams);
    TransferField(transfer, "m_TextureParams", program.m_TextureParams);
    TransferField(transfer, "m_BufferParams", program.m_BufferParams);
    TransferField(transfer, "m_ConstantBuffers", program.m_ConstantBuffers);
    TransferField(transfer, "m_ConstantBufferBindings", program.m_ConstantBufferBindings);
    TransferField(transfer, "m_UAVParams", program.m_UAVParams);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SerializedProgram& program)
{
    // The wrapper adds no bytes of its own: a program without sub-programs is a single zero count.
    TransferField(transfer, "m_SubPrograms", program.m_SubPrograms);
}

// ---- Render state ----------------------------------------------------------------

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SerializedShaderFloatValue& value)
{
    // A value with no property reference still stores the nine characters of the none text, padded
    // to 12 behind a length of 4, so it takes 20 bytes against the declared minimum of 8.
    TransferField(transfer, "val", value.val);
    TransferPropertyNameField(transfer, "name", value.name);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SerializedShaderVectorValue& value)
{
    TransferField(transfer, "x", value.x);
    TransferField(transfer, "y", value.y);
    TransferField(transfer, "z", value.z);
    TransferField(transfer, "w", value.w);
    TransferPropertyNameField(transfer, "name", value.name);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SerializedShaderRTBlendState& state)
{
    // The same seven names occur in the version 1 branch of the state's transfer. That branch
    // describes data already stored, so a rename here must not be copied there.
    TransferField(transfer, "srcBlend", state.srcBlend);
    TransferField(transfer, "destBlend", state.destBlend);
    TransferField(transfer, "srcBlendAlpha", state.srcBlendAlpha);
    TransferField(transfer, "destBlendAlpha", state.destBlendAlpha);
    TransferField(transfer, "blendOp", state.blendOp);
    TransferField(transfer, "blendOpAlpha", state.blendOpAlpha);
    TransferField(transfer, "colMask", state.colMask);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SerializedStencilOp& op)
{
    TransferField(transfer, "pass", op.pass);
    TransferField(transfer, "fail", op.fail);
    TransferField(transfer, "zFail", op.zFail);
    TransferField(transfer, "comp", op.comp);
}

// Readers intern every stored pair into the ID map (a later pair with the same
// name ID replaces the earlier); the writer turns IDs back into the registry's
// texts, so pairs come out ordered by name text.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, SerializedTagMap& map)
{
    // The stream carries texts, so the numeric IDs stay private to the running process.
    TagTextMap texts;
    if constexpr (std::is_same_v<TTransfer, DirectBinaryWrite>)
    {
        for (const auto& entry : map.tags)
            texts.pairs.emplace(ShaderTagRegistry::GetText(entry.first), ShaderTagRegistry::GetText(entry.second));
    }
    TransferField(transfer, "tags", texts);
    if constexpr (kTransferReadsValues<TTransfer>)
    {
        if (!ShaderFieldWasRead(transfer))
            return;
        // Stored pairs are added to what the map holds and nothing is cleared first: a map with
        // tag A that reads a pair for B ends up with both.
        for (const auto& entry : texts.pairs)
            map.tags[ShaderTagRegistry::Intern(entry.first)] = ShaderTagRegistry::Intern(entry.second);
    }
}

// Entry i names rtBlend[i], so the order must follow the array. The names are literals and need no
// string built in the loop.
inline const char* const kShaderStateBlendFieldNames[8] = {"rtBlend0", "rtBlend1", "rtBlend2", "rtBlend3",
                                                           "rtBlend4", "rtBlend5", "rtBlend6", "rtBlend7"};

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SerializedShaderState& state)
{
    // Set before the fields, so the version of the stored layout is known when the tolerant reader
    // tests for version 1 below.
    TransferSetVersion(transfer, SerializedShaderState::kVersion);
    TransferField(transfer, "m_Name", state.m_Name);
    // Data of version 1 has none of these eight, so the tolerant reader leaves rtBlend alone here
    // and slot 0 is filled further down.
    for (int i = 0; i < 8; ++i)
        TransferField(transfer, kShaderStateBlendFieldNames[i], state.rtBlend[i]);
    TransferField(transfer, "rtSeparateBlend", state.rtSeparateBlend);
    TransferAlign(transfer);
    // The branch is compiled for the tolerant reader alone; the other back ends handle just the
    // current layout.
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        // The first layout had one blend state, stored flat in the state.
        if (transfer.IsVersion(1))
        {
            // The single old state lands in slot 0, while slots 1 to 7 keep the values they had
            // before the read.
            SerializedShaderRTBlendState& blend = state.rtBlend[0];
            TransferField(transfer, "srcBlend", blend.srcBlend);
            TransferField(transfer, "destBlend", blend.destBlend);
            TransferField(transfer, "srcBlendAlpha", blend.srcBlendAlpha);
            TransferField(transfer, "destBlendAlpha", blend.destBlendAlpha);
            TransferField(transfer, "blendOp", blend.blendOp);
            TransferField(transfer, "blendOpAlpha", blend.blendOpAlpha);
            TransferField(transfer, "colMask", blend.colMask);
            // Switched off outright, since slots 1 to 7 hold nothing from the stored data and the
            // flag could otherwise keep an earlier value.
            state.rtSeparateBlend = false;
        }
    }
    TransferField(transfer, "zTest", state.zTest);
    TransferField(transfer, "zWrite", state.zWrite);
    TransferField(transfer, "culling", state.culling);
    TransferField(transfer, "offsetFactor", state.offsetFactor);
    TransferField(transfer, "offsetUnits", state.offsetUnits);
    TransferField(transfer, "alphaToMask", state.alphaToMask);
    // The three sets of stencil operations travel without a condition, so a state that uses just
    // one still stores the others.
    TransferField(transfer, "stencilOp", state.stencilOp);
    TransferField(transfer, "stencilOpFront", state.stencilOpFront);
    TransferField(transfer, "stencilOpBack", state.stencilOpBack);
    TransferField(transfer, "stencilReadMask", state.stencilReadMask);
    TransferField(transfer, "stencilWriteMask", state.stencilWriteMask);
    TransferField(transfer, "stencilRef", state.stencilRef);
    TransferField(transfer, "fogStart", state.fogStart);
    TransferField(transfer, "fogEnd", state.fogEnd);
    TransferField(transfer, "fogDensity", state.fogDensity);
    TransferField(transfer, "fogColor", state.fogColor);
    TransferField(transfer, "fogMode", state.fogMode);
    TransferField(transfer, "gpuProgramID", state.gpuProgramID);
    // These tags belong to the state; the pass stores a second, separate map under the same field
    // name.
    TransferField(transfer, "m_Tags", state.m_Tags);
    TransferField(transfer, "m_LOD", state.m_LOD);
    TransferField(transfer, "lighting", state.lighting);
    // Ends the state on a four-byte boundary for m_ProgramMask, which follows it in the pass.
    TransferAlign(transfer);
}

// ---- Passes -------------------------------------------------------------------------

struct SerializedNameIndexPair
{
    // Ties a name to the number by which the m_NameIndex fields of the pass's parameters refer to
    // it.
    core::string first;
    int32_t second = 0;
};
struct SerializedNameIndexMap
{
    // A plain vector, so that the stored array can be moved element by element in its given order
    // before the pass takes the entries over.
    std::vector<SerializedNameIndexPair> pairs;
};
// Eight bytes are the length of an empty name plus the index. The traits stand before the pass's
// transfer because it moves these types through TransferField.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SerializedNameIndexPair, "pair", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SerializedNameIndexMap, "map", 4)

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SerializedNameIndexPair& pair)
{
    // A name of six letters takes 4 + 8 bytes and the index 4, so such a pair is 16 bytes long.
    TransferField(transfer, "first", pair.first);
    TransferField(transfer, "second", pair.second);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SerializedNameIndexMap& map)
{
    // Calls the array transfer directly, with no named field around it, unlike the records that
    // pass their vector to TransferField.
    TransferArrayValue(transfer, map.pairs);
}

// Slot 0 has no stored program, hence the null name and the pass's loop starting at 1; slot 2, for
// example, is progFragment. A slot added without a name here would hand a null pointer to
// TransferField.
inline const char* const kSerializedPassProgramFieldNames[kSerializedProgramSlots] = {
    nullptr, "progVertex", "progFragment", "progGeometry", "progHull", "progDomain"};

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SerializedPass& pass)
{
    // Must run before the table is copied, since the parameters written later carry indices into
    // it. Writing therefore changes the pass it is given.
    if constexpr (std::is_same_v<TTransfer, DirectBinaryWrite>)
        pass.BuildNameTable();
    SerializedNameIndexMap names;
    if constexpr (std::is_same_v<TTransfer, DirectBinaryWrite>)
    {
        names.pairs.reserve(pass.m_NameIndices.size());
        // An entry _Color with index 3 becomes one pair, and a parameter whose m_NameIndex is 3
        // can be matched to that name after a read.
        for (const auto& entry : pass.m_NameIndices)
            names.pairs.push_back({entry.first, entry.second});
    }
    TransferField(transfer, "m_NameIndices", names);
    if constexpr (kTransferReadsValues<TTransfer>)
    {
        // An absent table keeps the one in memory, whereas a table stored empty does clear it.
        if (ShaderFieldWasRead(transfer))
        {
            // Cleared first, so that names from an earlier read cannot mix with the new indices.
            pass.m_NameIndices.clear();
            for (SerializedNameIndexPair& pair : names.pairs)
                pass.m_NameIndices.emplace(std::move(pair.first), pair.second);
        }
    }
    TransferField(transfer, "m_Type", pass.m_Type);
    TransferField(transfer, "m_State", pass.m_State);
    TransferField(transfer, "m_ProgramMask", pass.m_ProgramMask);
    // Slots are moved whatever m_ProgramMask says, so an unused one costs its zero count and the
    // layout stays the same for every mask.
    for (int32_t slot = 1; slot < kSerializedProgramSlots; ++slot)
        TransferField(transfer, kSerializedPassProgramFieldNames[slot], pass.m_Programs[slot]);
    TransferField(transfer, "m_HasInstancingVariant", pass.m_HasInstancingVariant);
    TransferAlign(transfer);
    TransferField(transfer, "m_UseName", pass.m_UseName);
    TransferField(transfer, "m_Name", pass.m_Name);
    TransferField(transfer, "m_TextureName", pass.m_TextureName);
    TransferField(transfer, "m_Tags", pass.m_Tags);
    // Last, because the programs that hold name indices must be in place first. It also runs after
    // an absent table, using the entries kept in memory.
    if constexpr (kTransferReadsValues<TTransfer>)
        pass.ResolveNameTable();
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SerializedSubShader& subShader)
{
    // A pass resolves its names at the end of its own transfer, so its indices are not looked up
    // in the table of another pass.
    TransferField(transfer, "m_Passes", subShader.m_Passes);
    TransferField(transfer, "m_Tags", subShader.m_Tags);
    TransferField(transfer, "m_LOD", subShader.m_LOD);
}

// ---- The shader's own records ---------------------------------------------------------

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SerializedTextureProperty& property)
{
    TransferField(transfer, "m_DefaultName", property.m_DefaultName);
    // Stored as four bytes, unlike m_Dim of TextureParameter, which is squeezed into one.
    TransferField(transfer, "m_TexDim", property.m_TexDim);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SerializedProperty& property)
{
    TransferField(transfer, "m_Name", property.m_Name);
    TransferField(transfer, "m_Description", property.m_Description);
    TransferField(transfer, "m_Attributes", property.m_Attributes);
    // Type and flags take four bytes each, not the single byte used for m_Type of the program
    // parameters.
    TransferField(transfer, "m_Type", property.m_Type);
    TransferField(transfer, "m_Flags", property.m_Flags);
    // Four separate fields, so the values take 16 bytes with no count in front. The brackets are
    // part of the field names and must stay as they are.
    TransferField(transfer, "m_DefValue[0]", property.m_DefValue[0]);
    TransferField(transfer, "m_DefValue[1]", property.m_DefValue[1]);
    TransferField(transfer, "m_DefValue[2]", property.m_DefValue[2]);
    TransferField(transfer, "m_DefValue[3]", property.m_DefValue[3]);
    TransferField(transfer, "m_DefTexture", property.m_DefTexture);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SerializedProperties& properties)
{
    TransferField(transfer, "m_Props", properties.m_Props);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SerializedShaderDependency& dependency)
{
    // Plain texts, unlike m_Dependencies of the Shader object, which holds references to other
    // shaders.
    TransferField(transfer, "from", dependency.from);
    TransferField(transfer, "to", dependency.to);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SerializedShader& shader)
{
    TransferField(transfer, "m_PropInfo", shader.m_PropInfo);
    // The passes inside are read and resolved in full before the shader's own name arrives, so
    // nothing in them can depend on it.
    TransferField(transfer, "m_SubShaders", shader.m_SubShaders);
    TransferField(transfer, "m_Name", shader.m_Name);
    TransferField(transfer, "m_CustomEditorName", shader.m_CustomEditorName);
    TransferField(transfer, "m_FallbackName", shader.m_FallbackName);
    TransferField(transfer, "m_Dependencies", shader.m_Dependencies);
    // This byte and its padding are not in the declared minimum: six counts and lengths of 4 make
    // 24, while the smallest real record has 28. A lower figure is allowed, as it serves as a
    // bound.
    TransferField(transfer, "m_DisableNoSubshadersMessage", shader.m_DisableNoSubshadersMessage);
    TransferAlign(transfer);
}
