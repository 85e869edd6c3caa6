/*
 * Checks the stored byte layout of shader records by writing values, inspecting the bytes and
 * reading them back through direct, byte-swapped and type-tree-driven readers. MakeSampleShader
 * supplies a filled shader for the whole-shader tests, while small structs that carry a current
 * record's type name produce data of older layouts. Keywords, tags and property names are registry
 * indices in memory but text in the stored data. Tests that depend on those indices therefore
 * reset the registries before they intern a name.
 */
#include "Runtime/shaders/SerializedShader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/SerializedShaderTransfers.h"
#include "Runtime/shaders/ShaderErrors.h"
#include "Runtime/shaders/Tests/ShadersTestSupport.h"

namespace
{
// Copies four bytes in host byte order, so any offset works whatever its alignment. The caller
// must keep offset + 4 within the array, since nothing here checks it.
uint32_t WordAt(const ByteArray& bytes, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Passes the length explicitly because stored data is full of zero bytes, which would otherwise
// end the string early. Returns npos when the text is absent.
size_t FindText(const ByteArray& bytes, const std::string& text)
{
    const std::string all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return all.find(text);
}

// A shader touching every record: properties of each kind, a subshader with a
// normal pass (two stage programs, every parameter kind, keywords, tags, state
// values referring to properties) and a grab pass.
SerializedShader MakeSampleShader()
{
    // The registries must be ready before this runs: tags, keywords and property names are
    // interned along the way, and their indices depend on what was interned before.
    SerializedShader shader;
    shader.m_Name = "Velto/Tower";
    shader.m_CustomEditorName = "TowerEditor";
    shader.m_FallbackName = "Velto/Diffuse";
    shader.m_Dependencies.push_back({"BaseMap", "Velto/TowerBase"});
    shader.m_DisableNoSubshadersMessage = true;
    SerializedProperty color;
    color.m_Name = "_Color";
    color.m_Description = "Tint";
    color.m_Attributes = {"HDR", "Gamma"};
    color.m_DefValue[0] = 0.5f;
    color.m_DefValue[3] = 1.0f;
    SerializedProperty texture;
    texture.m_Name = "_MainTex";
    texture.m_Type = kSerializedPropertyTexture;
    texture.m_DefTexture.m_DefaultName = "white";
    texture.m_DefTexture.m_TexDim = 2;
    SerializedProperty range;
    range.m_Name = "_Cutoff";
    range.m_Type = kSerializedPropertyRange;
    range.m_Flags = kSerializedPropertyGammaFlag;
    range.m_DefValue[0] = 0.25f;
    shader.m_PropInfo.m_Props = {color, texture, range};

    SerializedSubShader& subShader = shader.m_SubShaders.emplace_back();
    subShader.m_LOD = 200;
    // Both sides of a tag are interned ids, so the map holds no text of its own.
    subShader.m_Tags.tags[ShaderTagRegistry::Intern("RenderType")] = ShaderTagRegistry::Intern("Opaque");
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    // Bits 1 and 2 are set (0x6 = 2 + 4), matching the two program slots filled in the loop below.
    pass.m_ProgramMask = 0x6;
    pass.m_State.m_Name = "FORWARD";
    pass.m_State.rtBlend[0].srcBlend.val = 5.0f;
    // A state value holds a number and a property name. Some values here get a number and others a
    // name, so both halves pass through the readers.
    pass.m_State.rtBlend[1].destBlend.name = FastPropertyName("_DstBlend");
    pass.m_State.zWrite.name = FastPropertyName("_ZWrite");
    pass.m_State.fogColor.y.val = 0.5f;
    pass.m_State.fogColor.name = FastPropertyName("_FogColor");
    pass.m_State.stencilOpBack.comp.val = 8.0f;
    pass.m_State.gpuProgramID = 77;
    pass.m_State.lighting = true;
    pass.m_State.m_Tags.tags[ShaderTagRegistry::Intern("LIGHTMODE")] = ShaderTagRegistry::Intern("ForwardBase");
    // The slot number doubles as blob index and hardware tier, so the two programs differ and a
    // reader that mixed up the slots would show it.
    for (int32_t slot : {1, 2})
    {
        SerializedSubProgram& program = pass.m_Programs[slot].m_SubPrograms.emplace_back();
        program.m_BlobIndex = static_cast<uint32_t>(slot);
        program.m_GpuProgramType = 4;
        program.m_ShaderHardwareTier = slot;
        program.m_Channels.Add(0, 12, true, nullptr);
        program.m_Channels.Add(3, 13, true, nullptr);
        program.m_KeywordSet.Set(ShaderKeywordRegistry::Intern("DIRECTIONAL"));
        program.m_KeywordSet.Set(ShaderKeywordRegistry::Intern("TOWER_GLOW"));
        // These first vector and matrix parameters come before any constant buffer exists, so they
        // land in the program's own lists.
        program.AddVectorParam(core::string("_Color"), 0, 0, 0, 4);
        program.AddMatrixParam(core::string("velto_ObjectToWorld"), 16, 0, 0, 4);
        program.AddTextureParam(core::string("_MainTex"), 0, 1, 2);
        program.AddUAVParam(core::string("_Out"), 1, 2);
        // The position of this call matters: the vector and matrix added after it go into this
        // buffer. The round-trip test relies on that when it looks for _Bones under
        // m_ConstantBuffers[0] and velto_ObjectToWorld in the program itself.
        program.AddConstantBuffer(core::string("PerDraw"), 96);
        program.AddVectorParam(core::string("_Tint"), 0, 2, 0, 4);
        program.AddMatrixParam(core::string("_Bones"), 32, 2, 0, 4);
        program.AddConstantBufferBinding(core::string("PerDraw"), 2);
        program.AddBufferParamFromBlob(core::string("_Points"), 3);
    }
    // Growing m_Passes may move its elements, so the pass reference above must not be used from
    // here on.
    SerializedPass& grab = subShader.m_Passes.emplace_back();
    grab.m_Type = kSerializedPassGrab;
    grab.m_Name = "GRAB";
    grab.m_TextureName = "_Grabbed";
    grab.m_UseName = "Velto/Other/PASS";
    grab.m_HasInstancingVariant = true;
    grab.m_Tags.tags[ShaderTagRegistry::Intern("QUEUE")] = ShaderTagRegistry::Intern("Transparent+1");
    return shader;
}

// The tree describes the stored layout of the shader. SwapByTree needs it to know the width of
// each value, and the tolerant reader to find fields by name.
TypeTree BuildShaderTree(SerializedShader& shader)
{
    TypeTree tree;
    BuildValueTree(shader, tree);
    return tree;
}
} // namespace

TEST(SerializedShaderTest, EveryRecordRoundTripsInEveryReader)
{
    ResetShaderRegistriesForTests();
    SerializedShader shader = MakeSampleShader();
    const ByteArray bytes = WriteValue(shader);
    TypeTree tree = BuildShaderTree(shader);

    SerializedShader direct;
    ASSERT_TRUE(ReadValue<DirectBinaryRead>(bytes, direct));
    SerializedShader swapped;
    // The bytes are first reversed value by value as the tree directs, which gives data of the
    // opposite byte order for the swapping reader to turn back.
    ASSERT_TRUE(ReadValue<SwappedBinaryRead>(SwapByTree(tree, bytes), swapped));
    SerializedShader tolerant;
    ASSERT_TRUE(ReadTolerant(tree, bytes, tolerant));
    for (SerializedShader* read : {&direct, &swapped, &tolerant})
    {
        // Writing the result again and comparing bytes covers the stored fields in one go. The
        // checks after it look at what the bytes alone do not show, namely that names and keyword
        // bits were resolved in memory.
        EXPECT_EQ(ToVector(WriteValue(*read)), ToVector(bytes));
        const SerializedSubProgram& program = read->m_SubShaders[0].m_Passes[0].m_Programs[2].m_SubPrograms[0];
        EXPECT_EQ(program.m_MatrixParams[0].m_Name, "velto_ObjectToWorld");
        EXPECT_EQ(program.m_ConstantBuffers[0].m_MatrixParams[0].m_Name, "_Bones");
        EXPECT_TRUE(program.m_KeywordSet ==
                    shader.m_SubShaders[0].m_Passes[0].m_Programs[2].m_SubPrograms[0].m_KeywordSet);
        EXPECT_EQ(read->m_SubShaders[0].m_Passes[0].m_State.fogColor.name, FastPropertyName("_FogColor"));
        EXPECT_EQ(read->m_PropInfo.m_Props[0].m_Attributes[1], "Gamma");
    }
}

// One row per keyword count, with the number of padding bytes expected between the program type
// and the next four-byte word.
struct SubProgramPaddingCase
{
    const char* name;
    int keywordCount;
    size_t padding;
};

class SubProgramPaddingTest : public testing::TestWithParam<SubProgramPaddingCase>
{
};

// The uint16 keyword array is not padded: the tier and type bytes fill it.
TEST_P(SubProgramPaddingTest, PadsOnlyAfterTheProgramType)
{
    SerializedSubProgram program;
    // Indices are pushed directly, without the registry, because just the length of the array
    // matters to the layout.
    for (int i = 0; i < GetParam().keywordCount; ++i)
        program.m_KeywordIndices.PushBack(static_cast<uint16_t>(i));
    const ByteArray bytes = WriteValue(program);
    // Sixteen bytes precede the first keyword, each keyword takes two, and tier and type take one
    // each. With three keywords this gives 16 + 6 + 2 = 24, already a multiple of four; with none
    // it gives 18, so two bytes of padding follow.
    const size_t typeEnd = 16 + 2 * static_cast<size_t>(GetParam().keywordCount) + 2;
    // Seven four-byte words come after the padding. The total for no keywords is thus 18 + 2 + 28
    // = 48 bytes.
    ASSERT_EQ(bytes.size(), typeEnd + GetParam().padding + 7 * 4);
    // The program was left at its default tier, which is 3. The tier byte sits directly before the
    // type byte.
    EXPECT_EQ(bytes[typeEnd - 2], 3u); // tier
}

// An odd keyword count is the one that needs no padding. Two and three keywords both end up at 52
// bytes.
const SubProgramPaddingCase kSubProgramPaddingCases[] = {
    {"NoKeywords", 0, 2},
    {"TwoKeywords", 2, 2},
    {"ThreeKeywords", 3, 0},
};
// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Shaders, SubProgramPaddingTest, testing::ValuesIn(kSubProgramPaddingCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(SerializedSubProgramTest, ByteFieldsNarrowOnWriteAndSignExtendOnRead)
{
    SerializedSubProgram program;
    // 258 is 0x102; one byte keeps the low part, 2, and the rest is lost on write.
    program.m_ShaderHardwareTier = 258;
    // 0xFF fits the byte, but it is read back as a signed value and becomes -1.
    program.m_GpuProgramType = 0xFF;
    const ByteArray bytes = WriteValue(program);
    // With no keywords the tier byte follows the first sixteen bytes directly.
    EXPECT_EQ(bytes[16], 2u);
    SerializedSubProgram read;
    ASSERT_TRUE(ReadValue<DirectBinaryRead>(bytes, read));
    EXPECT_EQ(read.m_ShaderHardwareTier, 2);
    EXPECT_EQ(read.m_GpuProgramType, -1);
}

namespace
{
// A stored sub-program of an older layout: only the blob index.
struct OldSubProgram
{
    uint32_t m_BlobIndex = 7;
};
} // namespace
// Gives the old struct the current record's type name, so that its tree passes for a stored
// SerializedSubProgram.
VELTO_STRUCT_SERIALIZE_TRAITS(OldSubProgram, "SerializedSubProgram")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, OldSubProgram& program)
{
    TransferField(transfer, "m_BlobIndex", program.m_BlobIndex);
}

TEST(SerializedSubProgramTest, TolerantReadKeepsDefaultsOfAbsentFields)
{
    OldSubProgram old;
    TypeTree tree;
    BuildValueTree(old, tree);
    SerializedSubProgram read;
    // Set before the read to show that a field missing from the tree is left as the caller had it;
    // the check below expects this same value, 3.
    read.m_ShaderHardwareTier = kShaderTierAll;
    ASSERT_TRUE(ReadTolerant(tree, WriteValue(old), read));
    EXPECT_EQ(read.m_BlobIndex, 7u);
    EXPECT_EQ(read.m_ShaderHardwareTier, 3);
    EXPECT_EQ(read.m_GpuProgramType, 0);
}

// The 32 bytes are the empty name's length, the matrix count, one 16-byte matrix, the vector count
// and the size. The matrix starts at offset 8 and its m_Index is its second word, hence offset 12.
TEST(ConstantBufferTest, MatricesAreStoredBeforeVectors)
{
    ConstantBuffer buffer;
    buffer.m_MatrixParams.emplace_back().m_Index = 9;
    buffer.m_Size = 64;
    const ByteArray bytes = WriteValue(buffer);
    ASSERT_EQ(bytes.size(), 4u + 4u + 16u + 4u + 4u);
    EXPECT_EQ(WordAt(bytes, 4), 1u);  // matrices
    EXPECT_EQ(WordAt(bytes, 12), 9u); // the matrix's m_Index
    EXPECT_EQ(WordAt(bytes, 24), 0u); // vectors
    EXPECT_EQ(WordAt(bytes, 28), 64u);
}

TEST(ParserBindChannelsTest, ValidatesPairsAndKeepsTheLaterSourceOfATarget)
{
    ParserBindChannels channels;
    ShaderErrors errors;
    // A refused pair is reported and leaves no trace: neither a channel nor a bit in the source
    // map.
    channels.Add(0, 5, true, &errors);
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors.begin()->message, "Invalid channel binding (0 to 5)");
    EXPECT_TRUE(channels.m_Channels.empty());
    EXPECT_EQ(channels.m_SourceMap, 0);

    channels.Add(1, 2, true, &errors);
    channels.Add(3, 13, true, &errors);
    // Target 13 is already bound to source 3. The existing entry takes source 5, so the list stays
    // at two channels, yet bit 3 remains in the source map.
    channels.Add(5, 13, true, &errors);
    // A target of -1 adds no channel and no error, but the source still counts as used.
    channels.Add(6, -1, true, &errors);
    EXPECT_EQ(errors.errors.size(), 1u);
    ASSERT_EQ(channels.m_Channels.size(), 2u);
    EXPECT_EQ(channels.m_Channels[0].source, 1);
    EXPECT_EQ(channels.m_Channels[1].source, 5);
    // The map is 2 + 8 + 32 + 64 = 106: it records the sources of all accepted calls, including
    // the replaced one and the one without a target.
    EXPECT_EQ(channels.m_SourceMap, (1 << 1) | (1 << 3) | (1 << 5) | (1 << 6));
}

namespace
{
// A render state of the first layout: one flat blend state.
struct OldShaderState
{
    core::string m_Name;
    SerializedShaderFloatValue srcBlend{5.0f, {}};
    SerializedShaderFloatValue destBlend{10.0f, {}};
};
} // namespace
VELTO_STRUCT_SERIALIZE_TRAITS(OldShaderState, "SerializedShaderState")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, OldShaderState& state)
{
    // The version in the tree is what tells the reader that the blend fields lie directly in the
    // state and have to be moved.
    TransferSetVersion(transfer, 1);
    TransferField(transfer, "m_Name", state.m_Name);
    TransferField(transfer, "srcBlend", state.srcBlend);
    TransferField(transfer, "destBlend", state.destBlend);
}

TEST(SerializedShaderStateTest, FirstLayoutBlendGoesToRenderTargetZero)
{
    ResetShaderRegistriesForTests();
    OldShaderState old;
    old.m_Name = "Old";
    TypeTree tree;
    BuildValueTree(old, tree);
    SerializedShaderState state;
    // Starts as true so that the final check proves the read cleared it, rather than finding a
    // default.
    state.rtSeparateBlend = true;
    ASSERT_TRUE(ReadTolerant(tree, WriteValue(old), state));
    EXPECT_EQ(state.m_Name, "Old");
    EXPECT_EQ(state.rtBlend[0].srcBlend.val, 5.0f);
    EXPECT_EQ(state.rtBlend[0].destBlend.val, 10.0f);
    // The old data has no alpha factor and no colour mask, so target zero gets 1 and 15 for them.
    EXPECT_EQ(state.rtBlend[0].srcBlendAlpha.val, 1.0f);
    EXPECT_EQ(state.rtBlend[0].colMask.val, 15.0f);
    EXPECT_EQ(state.rtBlend[0].srcBlend.name.index, -1);
    // Targets other than zero receive nothing from the flat blend state; the 5 must not spread to
    // them.
    EXPECT_EQ(state.rtBlend[3].srcBlend.val, 1.0f);
    EXPECT_FALSE(state.rtSeparateBlend);
}

TEST(SerializedShaderFloatValueTest, NoPropertyIsStoredAsNoninitAndReadsBackAsNone)
{
    ResetShaderRegistriesForTests();
    SerializedShaderFloatValue value{2.0f, {}};
    const ByteArray bytes = WriteValue(value);
    // The number takes the first word and the name's length the second; "<noninit>" has nine
    // characters.
    EXPECT_EQ(WordAt(bytes, 4), 9u);
    EXPECT_NE(FindText(bytes, "<noninit>"), std::string::npos);
    // Begins with a real name, so the index of -1 below can come from nothing but the read.
    SerializedShaderFloatValue read{0.0f, FastPropertyName("_Other")};
    ASSERT_TRUE(ReadValue<DirectBinaryRead>(bytes, read));
    EXPECT_EQ(read.name.index, -1);
    EXPECT_EQ(read.val, 2.0f);
}

TEST(SerializedTagMapTest, WritesPairsInNameTextOrderWithTheFirstSpelling)
{
    ResetShaderRegistriesForTests();
    SerializedTagMap map;
    // Interned in the reverse of text order, so that writing by id would put Ridge first and fail
    // the test.
    const int32_t later = ShaderTagRegistry::Intern("Ridge");
    const int32_t earlier = ShaderTagRegistry::Intern("Quay");
    // Guards the premise: if the ids already followed the text order, the check on the bytes would
    // prove nothing.
    ASSERT_LT(later, earlier);
    map.tags[later] = ShaderTagRegistry::Intern("a");
    // Lookup ignores case, so this lower-case text resolves to the tag already registered as
    // FORWARDBASE, and that spelling is what gets stored.
    map.tags[earlier] = ShaderTagRegistry::Intern("forwardbase");
    const ByteArray bytes = WriteValue(map);
    EXPECT_LT(FindText(bytes, "Quay"), FindText(bytes, "Ridge"));
    EXPECT_NE(FindText(bytes, "FORWARDBASE"), std::string::npos);

    SerializedTagMap read;
    ASSERT_TRUE(ReadValue<DirectBinaryRead>(bytes, read));
    // Ids can be compared directly because the read interns the same texts in the same registry.
    EXPECT_EQ(read.tags, map.tags);
}

TEST(SerializedPassTest, RepeatedStoredNameKeepsItsFirstIndex)
{
    ResetShaderRegistriesForTests();
    SerializedNameIndexMap names;
    // A pass keeps its names in a map, which cannot hold a duplicate, so the repeated entry has to
    // be written through the plain pair list.
    names.pairs = {{core::string("_Color"), 3}, {core::string("_Color"), 7}};
    // A pass begins with its name table. The bytes are put together from this table and the
    // remainder of an empty pass, whose own table is nothing but a four-byte count.
    ByteArray bytes = WriteValue(names);
    SerializedPass empty;
    const ByteArray rest = WriteValue(empty);
    for (size_t i = 4; i < rest.size(); ++i) // past the empty table's count
        bytes.PushBack(rest[i]);
    SerializedPass read;
    ASSERT_TRUE(ReadValue<DirectBinaryRead>(bytes, read));
    ASSERT_EQ(read.m_NameIndices.size(), 1u);
    EXPECT_EQ(read.m_NameIndices.begin()->second, 3);
}

TEST(SerializedPassTest, InstancingFlagIsOneBytePaddedToFour)
{
    ResetShaderRegistriesForTests();
    SerializedPass pass;
    pass.m_HasInstancingVariant = true;
    pass.m_UseName = "U";
    const ByteArray bytes = WriteValue(pass);
    // From the end: tags count, texture name, name, use name ("U" padded).
    const size_t useName = bytes.size() - 4 - 4 - 4 - 8;
    // Finding the length of "U" here confirms that the offset is right before the four bytes in
    // front of it are read as the flag and its padding.
    EXPECT_EQ(WordAt(bytes, useName), 1u);
    EXPECT_EQ(bytes[useName - 4], 1u);
    EXPECT_EQ(bytes[useName - 3], 0u);
    EXPECT_EQ(bytes[useName - 2], 0u);
    EXPECT_EQ(bytes[useName - 1], 0u);
}

TEST(SerializedPassTest, NamesSurviveAnotherKeywordNumbering)
{
    ResetShaderRegistriesForTests();
    SerializedShader shader = MakeSampleShader();
    const ByteArray bytes = WriteValue(shader);

    // Another process: other keywords registered first.
    ResetShaderRegistriesForTests();
    // These two take 32 and 33, the first indices after the built-in keywords, and push TOWER_GLOW
    // to 34. Stored bit numbers would now mean other keywords; stored names still resolve.
    ShaderKeywordRegistry::Intern("FIRST_HERE");
    ShaderKeywordRegistry::Intern("SECOND_HERE");
    SerializedShader read;
    ASSERT_TRUE(ReadValue<DirectBinaryRead>(bytes, read));
    const SerializedPass& pass = read.m_SubShaders[0].m_Passes[0];
    const SerializedSubProgram& program = pass.m_Programs[1].m_SubPrograms[0];
    std::vector<core::string> names;
    KeywordBitSetToNames(program.m_KeywordSet, names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "DIRECTIONAL");
    EXPECT_EQ(names[1], "TOWER_GLOW");
    EXPECT_EQ(program.m_KeywordSet.Test(34), true); // TOWER_GLOW in this numbering
    EXPECT_EQ(program.m_VectorParams[0].m_Name, "_Color");
    EXPECT_EQ(program.m_TextureParams[0].m_Name, "_MainTex");
    EXPECT_EQ(program.m_UAVParams[0].m_Name, "_Out");
    EXPECT_EQ(program.m_ConstantBufferBindings[0].m_Name, "PerDraw");
    EXPECT_EQ(program.m_BufferParams[0].m_Name, "_Points");
    EXPECT_EQ(program.m_ConstantBuffers[0].m_VectorParams[0].m_Name, "_Tint");
}

TEST(SerializedShaderTest, TruncatedDataFailsCleanly)
{
    ResetShaderRegistriesForTests();
    SerializedShader shader = MakeSampleShader();
    const ByteArray bytes = WriteValue(shader);
    // Three bytes do not even hold the first count, the middle cuts end inside the records, and
    // the last one lacks a single byte.
    for (size_t cut : {size_t(3), bytes.size() / 3, bytes.size() / 2, bytes.size() - 1})
    {
        ByteArray truncated;
        for (size_t i = 0; i < cut; ++i)
            truncated.PushBack(bytes[i]);
        SerializedShader read;
        ScopedLogCapture log;
        EXPECT_FALSE(ReadValue<DirectBinaryRead>(truncated, read)) << cut;
    }
    // A count far beyond the data is refused before anything is sized.
    ByteArray huge(bytes);
    // The first word of the data is the property count. This is the largest positive 32-bit signed
    // value, so sizing the array from it would ask for a vast block.
    const uint32_t count = 0x7FFFFFFF;
    std::memcpy(huge.data(), &count, 4);
    SerializedShader read;
    ScopedLogCapture log;
    EXPECT_FALSE(ReadValue<DirectBinaryRead>(huge, read));
    EXPECT_TRUE(read.m_PropInfo.m_Props.empty());
}

TEST(SerializedShaderFloatValueTest, PropertyNamesReadBeforeTheNameTableExistAreNone)
{
    ResetShaderRegistriesForTests();
    SerializedShaderFloatValue value{1.0f, FastPropertyName("_ZWrite")};
    const ByteArray bytes = WriteValue(value);
    // The value is written while the table exists and read while it does not. The read still has
    // to consume the name's bytes and succeed, leaving the name as none.
    CleanupPropertyNameTable();
    SerializedShaderFloatValue read;
    const bool ok = ReadValue<DirectBinaryRead>(bytes, read);
    // Brought back straight after the read, because the table is shared by the whole process and
    // later tests intern names in it.
    InitPropertyNameTable();
    EXPECT_TRUE(ok);
    EXPECT_EQ(read.name.index, -1);
    EXPECT_EQ(read.val, 1.0f);
}
