/*
 * Feeds hand-built byte entries to the GPU program blob reader and checks the resulting record
 * field by field, or expects null where the bytes are short or damaged. The builder appends in
 * stored order, so the order of its calls is the entry's layout. The shared prefix stops after the
 * channels, and its callers append the buffer and binding sections. The keyword registry is shared
 * by the whole process, so tests that read full entries reset it first. The last test covers the
 * step before reading, which is finding an entry's range inside a blob.
 */
#include "Runtime/shaders/GpuProgramBlob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/shaders/Tests/ShadersTestSupport.h"

namespace
{
// The end pointer is one past the last byte and is all the reader learns about the size. A refused
// entry comes back as null, so callers check the pointer before they look at a field.
std::unique_ptr<SerializedSubProgram> Read(const std::vector<uint8_t>& entry)
{
    return ReadGpuProgramBlobEntry(entry.data(), entry.data() + entry.size());
}

// The header, two keywords, code, channels, then the caller's buffers and
// bindings.
BlobEntryBuilder EntryPrefix()
{
    BlobEntryBuilder entry;
    entry.Header(4).Word(2).Text("DIRECTIONAL").Text("GLOW5");
    entry.Bytes({'v', 'o', 'i', 'd', ' '});
    // Source map 0x9, a count of 2, then the pairs (0, 12) and (3, 13). The damage cases address
    // this prefix by word index, so adding anything ahead of the code would shift them.
    entry.Word(0x9).Word(2).Word(0).Word(12).Word(3).Word(13);
    return entry;
}
} // namespace

TEST(GpuProgramBlobTest, EightByteEntryGivesItsTypeButNoRecord)
{
    ResetShaderRegistriesForTests();
    BlobEntryBuilder entry;
    // The type is the second word, so two words are enough to probe it, while a record needs the
    // rest of the header.
    entry.Word(kGpuProgramBlobVersion).Word(5);
    const auto& bytes = entry.bytes;
    EXPECT_EQ(ProbeGpuProgramBlobType(bytes.data(), bytes.data() + bytes.size()), 5);
    EXPECT_EQ(Read(bytes), nullptr);
    BlobEntryBuilder other;
    // A version one too high gives type 0 although more words follow. So does the 7-byte range
    // below, which ends inside the type word.
    other.Word(kGpuProgramBlobVersion + 1).Word(5).Word(0).Word(0).Word(0).Word(0);
    EXPECT_EQ(ProbeGpuProgramBlobType(other.bytes.data(), other.bytes.data() + other.bytes.size()), 0);
    EXPECT_EQ(ProbeGpuProgramBlobType(bytes.data(), bytes.data() + 7), 0);
}

TEST(GpuProgramBlobTest, ReadsCodeKeywordsChannelsBuffersAndBindings)
{
    ResetShaderRegistriesForTests();
    BlobEntryBuilder entry = EntryPrefix();
    entry.Word(2);
    // The global block: its parameters are the record's own.
    entry.Text("$Globals").Word(32).Word(2);
    entry.Text("_Color").Word(0).Word(1).Word(4).Word(0).Word(0).Word(0);
    // After the name, the fourth word selects the matrix list (1) or the vector list (0), the
    // fifth is the array size and the sixth the index.
    entry.Text("_World").Word(0).Word(0x104).Word(4).Word(1).Word(0).Word(16);
    entry.Text("PerDraw").Word(48).Word(1);
    entry.Text("_Tint").Word(7).Word(1).Word(4).Word(0).Word(3).Word(32);
    // Five bindings are stored but four reach the record. Kind 7 of _Odd lands in no list, yet its
    // words must be consumed or _Bump would be read from the wrong place.
    entry.Word(5);
    // The last word packs two values: the low byte is the dimension and the rest a signed sampler
    // index. 0xFFFFFF02 gives 2 and -1, and 3 * 256 + 4 gives 4 and 3.
    entry.Text("_MainTex").Word(0).Word(1).Word(0xFFFFFF02u);
    entry.Text("_Odd").Word(7).Word(9).Word(9);
    entry.Text("_Bump").Word(0).Word(2).Word(3 * 256 + 4);
    entry.Text("_Out").Word(3).Word(1).Word(6);
    entry.Text("_Points").Word(2).Word(4).Word(0);
    const auto record = Read(entry.bytes);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_GpuProgramType, 4);
    EXPECT_EQ(std::string(record->m_ProgramCode.begin(), record->m_ProgramCode.end()), "void ");
    EXPECT_TRUE(record->m_KeywordSet.Test(1));
    EXPECT_TRUE(record->m_KeywordSet.Test(ShaderKeywordRegistry::Intern("GLOW5")));
    EXPECT_EQ(record->m_KeywordSet.Count(), 2);
    EXPECT_TRUE(record->m_KeywordIndices.empty());
    // Sources 0 and 3 add the bits 1 and 8, which the stored 0x9 already holds, so the union is
    // still 0x9.
    EXPECT_EQ(record->m_Channels.m_SourceMap, 0x9 | 0x1 | 0x8);
    ASSERT_EQ(record->m_Channels.m_Channels.size(), 2u);

    ASSERT_EQ(record->m_VectorParams.size(), 1u);
    EXPECT_EQ(record->m_VectorParams[0].m_Name, "_Color");
    EXPECT_EQ(record->m_VectorParams[0].m_Dim, 4);
    EXPECT_EQ(record->m_VectorParams[0].m_NameIndex, -1);
    ASSERT_EQ(record->m_MatrixParams.size(), 1u);
    EXPECT_EQ(record->m_MatrixParams[0].m_RowCount, 4); // low byte of 0x104
    EXPECT_EQ(record->m_MatrixParams[0].m_Index, 16);
    ASSERT_EQ(record->m_ConstantBuffers.size(), 1u);
    EXPECT_EQ(record->m_ConstantBuffers[0].m_Name, "PerDraw");
    EXPECT_EQ(record->m_ConstantBuffers[0].m_Size, 48);
    ASSERT_EQ(record->m_ConstantBuffers[0].m_VectorParams.size(), 1u);
    EXPECT_EQ(record->m_ConstantBuffers[0].m_VectorParams[0].m_ArraySize, 3);

    ASSERT_EQ(record->m_TextureParams.size(), 2u);
    EXPECT_EQ(record->m_TextureParams[0].m_SamplerIndex, -1);
    EXPECT_EQ(record->m_TextureParams[0].m_Dim, 2);
    EXPECT_EQ(record->m_TextureParams[1].m_SamplerIndex, 3);
    EXPECT_EQ(record->m_TextureParams[1].m_Dim, 4);
    ASSERT_EQ(record->m_UAVParams.size(), 1u);
    EXPECT_EQ(record->m_UAVParams[0].m_OriginalIndex, 6);
    ASSERT_EQ(record->m_BufferParams.size(), 1u);
    EXPECT_EQ(record->m_BufferParams[0].m_Index, 4);
    EXPECT_TRUE(record->m_ConstantBufferBindings.empty());
}

// With the registry full, index 255 belongs to the 256th real name: a new name
// in an entry is refused and must not switch that keyword on.
TEST(GpuProgramBlobTest, ANameTheFullRegistryRefusesSetsNoBit)
{
    ResetShaderRegistriesForTests();
    ShaderKeywordRegistry::Cleanup();
    ShaderKeywordRegistry::InitBuiltins();
    // Starting at the current count keeps the builtin names at their indices and adds just enough
    // names to reach the limit.
    for (int32_t i = ShaderKeywordRegistry::Count(); i < kMaxShaderKeywords; ++i)
        ShaderKeywordRegistry::Intern(("FILL_" + std::to_string(i)).c_str());
    ASSERT_EQ(ShaderKeywordRegistry::Count(), kMaxShaderKeywords);
    const std::string last = ShaderKeywordRegistry::GetName(kKeywordIgnored).c_str();
    // Alone, the refused name must leave the set empty. Together with the name that really owns
    // the index, exactly one bit is set.
    for (const bool withLast : {false, true})
    {
        BlobEntryBuilder entry;
        entry.Header(4).Word(withLast ? 2 : 1).Text("NOT_REGISTERED");
        if (withLast)
            entry.Text(last.c_str());
        entry.Bytes({'v', 'o', 'i', 'd', ' '});
        entry.Word(0).Word(0).Word(0).Word(0);
        const auto record = Read(entry.bytes);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->m_KeywordSet.Test(kKeywordIgnored), withLast);
        EXPECT_EQ(record->m_KeywordSet.Count(), withLast ? 1 : 0);
    }
    // The registry is still full here, and rebuilding it lets later tests in this process intern
    // names again.
    ShaderKeywordRegistry::Cleanup();
    ShaderKeywordRegistry::InitBuiltins();
}

// Both texts take 12 bytes: 4 for the length and 8 for the text, with three bytes of padding after
// ABCDE and none after ABCDEFGH. The cursor must stop after the padding, where a next field would
// start.
TEST(GpuProgramBlobTest, KeywordStringsArePaddedToFour)
{
    std::vector<uint8_t> bytes;
    for (const char* text : {"ABCDE", "ABCDEFGH"})
    {
        BlobEntryBuilder entry;
        entry.Text(text);
        const uint8_t* cursor = entry.bytes.data();
        core::string out;
        ASSERT_TRUE(ReadBlobString(cursor, entry.bytes.data() + entry.bytes.size(), out));
        EXPECT_EQ(out, text);
        EXPECT_EQ(cursor, entry.bytes.data() + entry.bytes.size());
        EXPECT_EQ(entry.bytes.size(), 12u);
        // Without its padding the string does not fit.
        cursor = entry.bytes.data();
        // Ending right after the characters gives 4 + 5 = 9 bytes for ABCDE, which cuts its
        // padding, but 4 + 8 = 12 for ABCDEFGH, which is complete.
        EXPECT_EQ(ReadBlobString(cursor, entry.bytes.data() + 4 + std::string(text).size(), out),
                  std::string(text).size() % 4 == 0);
    }
}

struct TruncatedEntryCase
{
    // Used as the generated test's suffix, so it must be unique and hold only characters gtest
    // accepts in names.
    const char* name;
    uint32_t badWordIndex; // word of the prefix replaced by value
    uint32_t value;
};

class GpuProgramBlobDamageTest : public testing::TestWithParam<TruncatedEntryCase>
{
};

// The wrapping cases guard the rounding up to four: in 32 bits 0xFFFFFFFE + 3 is 1, which rounds
// down to 0, so a bounds check on the padded length alone would pass.
TEST_P(GpuProgramBlobDamageTest, DamagedLengthsOrCountsGiveNull)
{
    ResetShaderRegistriesForTests();
    BlobEntryBuilder entry = EntryPrefix();
    // Zero buffers and zero bindings complete the entry, which leaves the overwritten word as its
    // one defect.
    entry.Word(0).Word(0);
    std::memcpy(entry.bytes.data() + 4 * GetParam().badWordIndex, &GetParam().value, 4);
    EXPECT_EQ(Read(entry.bytes), nullptr);
}

// Word 6 is the keyword count, 7 the first keyword's length, 14 the code length.
const TruncatedEntryCase kDamagedEntryCases[] = {
    {"KeywordCountPastEnd", 6, 1000},
    {"KeywordLengthWrapsWhenPadded", 7, 0xFFFFFFFEu},
    {"CodeLengthPastEnd", 14, 100},
    {"CodeLengthWrapsWhenPadded", 14, 0xFFFFFFFDu},
};
INSTANTIATE_TEST_SUITE_P(Shaders, GpuProgramBlobDamageTest, testing::ValuesIn(kDamagedEntryCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(GpuProgramBlobTest, EveryTruncationOfAnEntryGivesNull)
{
    ResetShaderRegistriesForTests();
    BlobEntryBuilder entry = EntryPrefix();
    entry.Word(1).Text("$Globals").Word(16).Word(1).Text("_C").Word(0).Word(1).Word(4).Word(0).Word(0).Word(0);
    entry.Word(1).Text("_T").Word(0).Word(0).Word(2);
    // The whole entry must read first, or the nulls below would prove nothing about the cuts.
    ASSERT_NE(Read(entry.bytes), nullptr);
    // Fields are padded to whole words, hence the step of 4. The entry has 43 words, so the cuts
    // run from 0 to 168 bytes and the longest one loses just the final binding word.
    for (size_t size = 0; size < entry.bytes.size(); size += 4)
    {
        std::vector<uint8_t> cut(entry.bytes.begin(), entry.bytes.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(Read(cut), nullptr) << size;
    }
}

TEST(GpuProgramBlobTest, EntryLookupStaysInsideTheBlob)
{
    const std::vector<uint8_t> blob = MakeBlob({{1, 2, 3, 4}, {5, 6, 7, 8}});
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    ASSERT_TRUE(FindGpuProgramBlobEntry(blob.data(), blob.size(), 1, begin, end));
    EXPECT_EQ(*begin, 5u);
    EXPECT_EQ(end - begin, 4);
    EXPECT_FALSE(FindGpuProgramBlobEntry(blob.data(), blob.size(), 2, begin, end));
    EXPECT_FALSE(FindGpuProgramBlobEntry(blob.data(), 0, 0, begin, end));

    // A count larger than the table, and an entry whose range wraps.
    std::vector<uint8_t> damaged(blob);
    const uint32_t count = 1000;
    std::memcpy(damaged.data(), &count, 4);
    // Index 500 is below the damaged count of 1000, so a check against the count alone would read
    // far outside this small blob.
    EXPECT_FALSE(FindGpuProgramBlobEntry(damaged.data(), damaged.size(), 500, begin, end));
    const uint32_t offset = 0xFFFFFFF0u;
    // The word after the count is the offset of entry 0.
    std::memcpy(damaged.data() + 4, &offset, 4);
    EXPECT_FALSE(FindGpuProgramBlobEntry(damaged.data(), damaged.size(), 0, begin, end));
}
