/*
 * Checks how archive headers are written, recognised and parsed, and how the positions of the
 * block record and the data follow from them. Tests build their input byte by byte with the Append
 * helpers, or with WrittenHeader, and read it through a MemoryAccessor. Parsing takes two steps on
 * the same accessor: ReadArchiveSignature comes first and leaves the position where the parser for
 * that layout goes on. A result of 0 means success.
 */
#include "Runtime/files/archive/ArchiveFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/files/archive/Tests/ArchiveTestSupport.h"
#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/MemoryFile.h"

namespace
{
// An accessor over a copy of the bytes, positioned at 0.
class MemoryAccessor
{
public:
    // The entry points into m_Bytes, so that vector must not change its size or storage while the
    // accessor is in use.
    explicit MemoryAccessor(std::vector<uint8_t> bytes)
        : m_Bytes(std::move(bytes))
    {
        // An empty vector may return a null data pointer; reserving one byte gives the entry a
        // real address while its size stays 0.
        if (m_Bytes.empty())
            m_Bytes.reserve(1);
        m_Entry = MakeMemoryFileEntry(kMemFile, kFileModeReadWrite, m_Bytes.data(), m_Bytes.size(), false);
        m_Accessor.Open(m_Entry, kFileModeReadWrite, 0);
    }
    FileAccessor& operator*() { return m_Accessor; }

private:
    std::vector<uint8_t> m_Bytes;
    FileEntry m_Entry;
    FileAccessor m_Accessor;
};

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Adds the text with its terminating zero, as header strings are stored; Bytes leaves the zero
// out.
void Append(std::vector<uint8_t>& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

// Most significant byte first: 0x01020304 is added as 1, 2, 3, 4.
void AppendU32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendU64(std::vector<uint8_t>& bytes, uint64_t value)
{
    AppendU32(bytes, static_cast<uint32_t>(value >> 32));
    AppendU32(bytes, static_cast<uint32_t>(value));
}

// Returns exactly the bytes written. The accessor works on its own copy, so buffer stays zero and
// the result is read back through the accessor, with the position after writing as its length.
std::vector<uint8_t> WrittenHeader(const ArchiveHeader& header)
{
    std::vector<uint8_t> buffer(256);
    MemoryAccessor accessor(buffer);
    EXPECT_TRUE(WriteArchiveHeader(*accessor, header));
    const uint64_t size = (*accessor).Position();
    std::vector<uint8_t> bytes(size);
    uint64_t read = 0;
    (*accessor).ReadAt(0, size, bytes.data(), &read);
    return bytes;
}

TEST_F(ArchiveTest, DefaultHeaderWritesAndReadsBack)
{
    ArchiveHeader header;
    header.totalSize = 0x123456789AULL;
    header.compressedBlocksInfoSize = 70;
    header.uncompressedBlocksInfoSize = 90;
    header.flags = 0xC2;
    // In bytes: signature 8, version 4, the two version strings 6 and 8 with their zeros, total
    // size 8, and three 4-byte fields, which makes 46.
    const std::vector<uint8_t> bytes = WrittenHeader(header);
    // 34 + 5 + 7: "VeltoFS", version 6, "5.x.x", "5.6.3f1".
    EXPECT_EQ(bytes.size(), 46u);
    EXPECT_EQ(ArchiveHeaderSize(header), 46u);

    MemoryAccessor accessor(bytes);
    ArchiveHeader read;
    // Empties the default signature, so that what the header parser works with comes from the
    // data.
    read.signature = "";
    ASSERT_EQ(ReadArchiveSignature(*accessor, read), 0);
    ASSERT_EQ(ReadArchiveHeader(*accessor, read), 0);
    EXPECT_EQ(read.version, 6u);
    EXPECT_EQ(read.engineVersion, "5.x.x");
    EXPECT_EQ(read.engineRevision, "5.6.3f1");
    EXPECT_EQ(read.totalSize, header.totalSize);
    EXPECT_EQ(read.compressedBlocksInfoSize, 70u);
    EXPECT_EQ(read.uncompressedBlocksInfoSize, 90u);
    EXPECT_EQ(read.flags, 0xC2u);
}

// Any field cut short by the end of the data is a read failure (1), never a
// format error.
TEST_F(ArchiveTest, HeaderCutShortAnywhereIsAReadFailure)
{
    const std::vector<uint8_t> bytes = WrittenHeader(ArchiveHeader());
    // Starts at 8 because "VeltoFS" and its zero fill the first 8 bytes; the signature is then
    // always whole and the cut falls in the fields after it.
    for (size_t length = 8; length < bytes.size(); ++length)
    {
        MemoryAccessor accessor(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length)));
        ArchiveHeader header;
        ASSERT_EQ(ReadArchiveSignature(*accessor, header), 0) << length;
        EXPECT_EQ(ReadArchiveHeader(*accessor, header), 1) << length;
    }
}

TEST_F(ArchiveTest, WebSignatureOfVersionSixUsesTheCurrentLayout)
{
    std::vector<uint8_t> bytes;
    Append(bytes, "VeltoWeb");
    AppendU32(bytes, 6);
    MemoryAccessor accessor(bytes);
    ArchiveHeader header;
    ASSERT_EQ(ReadArchiveSignature(*accessor, header), 0);
    EXPECT_EQ(header.signature, "VeltoFS");
    EXPECT_EQ(header.flags, 0x100u);
    // 9 is "VeltoWeb" with its zero: the version was looked at to choose the layout, but not
    // consumed.
    EXPECT_EQ((*accessor).Position(), 9u); // the version is read again by the header parser
    EXPECT_EQ(ArchiveHeaderSize(header), 36u + 5 + 7);
}

struct SignatureCase
{
    const char* text;
    bool isArchive;
};

// The rejected texts are near misses: one letter too many, another case, a mere beginning and an
// empty string.
const SignatureCase kSignatureCases[] = {
    {"VeltoFS", true},  {"VeltoWeb", true}, {"VeltoRaw", true}, {"VeltoArchive", true},   {"VeltoFSX", false},
    {"veltofs", false}, {"Velto", false},   {"", false},        {"VeltoArchiveX", false},
};

TEST_F(ArchiveTest, IsArchiveSignatureAcceptsExactlyTheFourSignatures)
{
    for (const SignatureCase& c : kSignatureCases)
    {
        std::vector<uint8_t> bytes;
        Append(bytes, c.text);
        AppendU32(bytes, 1);
        MemoryAccessor accessor(bytes);
        EXPECT_EQ(IsArchiveSignature(*accessor), c.isArchive) << c.text;
    }
    // All the letters are there but the data ends before the zero, so the signature is incomplete.
    MemoryAccessor unterminated(Bytes("VeltoFS"));
    EXPECT_FALSE(IsArchiveSignature(*unterminated));
}

TEST_F(ArchiveTest, LegacyNodeFlagsLookAtTheLastComponentsExtension)
{
    // Only an extension in the last component counts: the dot in "dir.x/name" is ignored, and a
    // missing or empty extension gives 4 like the asset ones. The comparison is case-sensitive,
    // hence 0 for "z.Assets".
    const struct
    {
        const char* path;
        uint32_t flags;
    } cases[] = {{"a/b.resS", 0},   {"a/b", 4},      {"x.assets", 4},  {"y.sharedAssets", 4},
                 {"dir.x/name", 4}, {"z.Assets", 0}, {"trailing.", 4}, {"archive.velto", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(LegacyNodeFlags(c.path), c.flags) << c.path;
}

TEST_F(ArchiveTest, PlacementFollowsTheHeaderFlags)
{
    ArchiveHeader header; // H = 46
    header.compressedBlocksInfoSize = 100;
    header.totalSize = 1000;
    // The record follows the header, and the data follows the record: 46 + 100 = 146.
    EXPECT_EQ(BlocksInfoPosition(header), 46);
    EXPECT_EQ(DataStart(header), 146u);
    EXPECT_EQ(HeaderBytesNeeded(header), 146u);

    // With the record at the end it starts at 1000 - 100 = 900 and the data directly follows the
    // header. Reaching the record then takes the whole archive, so all 1000 bytes are needed.
    header.flags = kArchiveBlocksInfoAtEnd;
    EXPECT_EQ(BlocksInfoPosition(header), 900);
    EXPECT_EQ(DataStart(header), 46u);
    EXPECT_EQ(HeaderBytesNeeded(header), 1000u);

    // Without a total size the end is unknown, so there is no position to give and the bytes
    // needed are reported as 0.
    header.totalSize = 0;
    EXPECT_EQ(BlocksInfoPosition(header), -1);
    EXPECT_EQ(HeaderBytesNeeded(header), 0u);
    header.totalSize = 50; // smaller than the record it should end with
    EXPECT_EQ(BlocksInfoPosition(header), -1);

    ArchiveHeader legacy;
    legacy.signature = "VeltoRaw";
    legacy.compressedBlocksInfoSize = 77; // the recorded data position
    legacy.uncompressedBlocksInfoSize = 77;
    // In the legacy layout the field is itself the data position, so no header size is added to
    // it.
    EXPECT_EQ(DataStart(legacy), 77u);
    EXPECT_EQ(HeaderBytesNeeded(legacy), 77u);
}

TEST_F(ArchiveTest, BlockArchiveWithoutBlocksReadsNoOffsetTables)
{
    std::vector<uint8_t> bytes;
    Append(bytes, "VeltoArchive");
    // 21 is the signature with its zero, 13 bytes, plus the 8 of this field. Adding the directory
    // offset below, 46, gives 67, where the data start value is stored.
    AppendU64(bytes, 21); // directory base: right after this field
    AppendU32(bytes, 5);
    Append(bytes, "5.x.x");
    Append(bytes, "5.6.3f1");
    bytes.insert(bytes.end(), 24, 0);     // hash and two ignored values
    AppendU32(bytes, 4 + 6 + 8 + 24 + 4); // directory offset: after these fields
    AppendU32(bytes, 99);                 // data start
    AppendU32(bytes, 1);                  // one node
    AppendU64(bytes, 0);
    AppendU64(bytes, 0);
    AppendU32(bytes, 1);
    Append(bytes, "folder");
    AppendU32(bytes, 0); // no blocks, and nothing after

    MemoryAccessor accessor(bytes);
    ArchiveHeader header;
    ASSERT_EQ(ReadArchiveSignature(*accessor, header), 0);
    ArchiveBlockArray blocks(kMemTempAlloc);
    ArchiveNodeArray nodes(kMemTempAlloc);
    ASSERT_EQ(ReadLegacyArchiveHeader(*accessor, header, blocks, nodes), 0);
    EXPECT_TRUE(blocks.empty());
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].path, "folder");
    EXPECT_EQ(header.flags, 0x40u);
    EXPECT_EQ(DataStart(header), 99u);
    // Trying to read an offset table would run past the end of the data. Stopping exactly there
    // shows that the block count was the last thing read.
    EXPECT_EQ((*accessor).Position(), bytes.size());
}

TEST_F(ArchiveTest, OldestWebHeaderHasNoSizeFields)
{
    std::vector<uint8_t> bytes;
    Append(bytes, "VeltoWeb");
    AppendU32(bytes, 1);
    Append(bytes, "5.x.x");
    Append(bytes, "5.6.3f1");
    AppendU32(bytes, 0);  // minimum streamed bytes
    AppendU32(bytes, 60); // header size
    AppendU32(bytes, 1);  // levels before streaming
    AppendU32(bytes, 2);  // two levels; only the last counts
    AppendU32(bytes, 10);
    AppendU32(bytes, 20);
    AppendU32(bytes, 300);
    AppendU32(bytes, 4000);
    MemoryAccessor accessor(bytes);
    ArchiveHeader header;
    ASSERT_EQ(ReadArchiveSignature(*accessor, header), 0);
    ArchiveBlockArray blocks(kMemTempAlloc);
    ASSERT_EQ(ReadLegacyWebHeader(*accessor, header, blocks), 0);
    EXPECT_EQ((*accessor).Position(), bytes.size());
    // This layout stores no total size, so it stays 0. The recorded header size lands in
    // compressedBlocksInfoSize, and of the pairs 10/20 and 300/4000 only the second becomes a
    // block.
    EXPECT_EQ(header.totalSize, 0u);
    EXPECT_EQ(header.compressedBlocksInfoSize, 60u);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].compressedSize, 300u);
    EXPECT_EQ(blocks[0].uncompressedSize, 4000u);
    EXPECT_EQ(blocks[0].flags, 0x41);
}
} // namespace
