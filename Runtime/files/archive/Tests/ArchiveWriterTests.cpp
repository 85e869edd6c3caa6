/*
 * Writes archives with ArchiveWriter, opens them again with the reader and compares stream,
 * header, blocks and nodes with what went in. The writer is driven in the order Begin, BeginBlock,
 * AddData, AddNode, Finish, and some tests break that order or pass bad arguments to see what is
 * refused and logged. Both output modes are covered: writing straight to the target, and going
 * through a ".tmp" file beside it. The node tests at the end need no file, since AddNode checks a
 * new node against the nodes already held in memory.
 */
#include "Runtime/files/archive/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <random>

#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/archive/ArchiveStorageReader.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/files/archive/Tests/ArchiveTestSupport.h"

namespace
{
// Text that LZ4 can shrink but that isn't one plain repeat. The index steps by 3 through 16
// characters and shifts by one more every 97 bytes: byte 1 takes index 3 ('e'), byte 97 takes (291
// + 1) % 16 = 4, a space. The modulus equals the text's length, so the terminating zero is never
// picked.
std::vector<uint8_t> Compressible(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>("wave tower path "[(i * 3 + i / 97) % 16]);
    return bytes;
}

// The same seed gives the same bytes on each run, so a failure can be repeated.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

class ArchiveWriterTest : public ArchiveTest
{
protected:
    // Opens the written archive and reads its whole stream back.
    std::vector<uint8_t> ReadBack(const std::string& path, ArchiveHeader* header = nullptr,
                                  ArchiveBlockArray* blocks = nullptr, ArchiveNodeArray* nodes = nullptr)
    {
        ArchiveStorageReader* reader = OpenArchiveReader(path);
        // An empty stream makes the caller's comparison fail, on top of the failure
        // OpenArchiveReader has already recorded.
        if (reader == nullptr)
            return {};
        // The piece size doesn't line up with the block sizes used here, so reads cross block
        // borders: with 131072-byte blocks the second read covers 100000 to 200000.
        std::vector<uint8_t> stream = ReadStreamInPieces(*reader, 100000);
        // Header, blocks and nodes are copied out before the reader is released, because the
        // caller looks at them afterwards.
        if (header != nullptr)
            *header = reader->GetHeader();
        if (blocks != nullptr)
            *blocks = reader->GetBlocks();
        if (nodes != nullptr)
            *nodes = reader->GetNodes();
        reader->ReleaseFile();
        reader->Release();
        return stream;
    }
};

TEST_F(ArchiveWriterTest, DirectModeCutsLz4ChunksAndPutsTheBlocksInfoLast)
{
    const std::string path = m_Temp.Join("direct.velto");
    const std::vector<uint8_t> data = Compressible(300000);
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Begin(path.c_str(), false));
    ASSERT_TRUE(writer.BeginBlock(false, kCompressionLz4, 1, 131072));
    // Pieces that do not line up with the chunks.
    ASSERT_TRUE(writer.AddData(data.data(), 1000));
    // This piece runs from 1000 to 201000: it fills up the first chunk and ends inside the second,
    // so the writer must carry a partly filled chunk from call to call.
    ASSERT_TRUE(writer.AddData(data.data() + 1000, 200000));
    ASSERT_TRUE(writer.AddData(data.data() + 201000, 99000));
    ASSERT_TRUE(writer.AddNode("CAB-x/level0", 4, 0, 250000));
    // The second node starts at 250000, exactly where the first one ends. Nodes are ranges of the
    // whole stream and need not match the chunk borders.
    ASSERT_TRUE(writer.AddNode("CAB-x/level0.resS", 0, 250000, 50000));
    // Starts at 1 so that the 0 checked below proves Finish wrote the value; direct mode reports
    // no checksum.
    uint32_t crc = 1;
    ASSERT_TRUE(writer.Finish(&crc));
    EXPECT_EQ(crc, 0u);
    EXPECT_FALSE(PathIsPresent(path + ".tmp"));

    ArchiveHeader header;
    ArchiveBlockArray blocks;
    ArchiveNodeArray nodes;
    EXPECT_TRUE(ReadBack(path, &header, &blocks, &nodes) == data);
    // 0x40 says that the directory is inside the blocks info. The added 0x80 goes with the blocks
    // info at the end; the temporary-file test below expects 0x40 alone.
    EXPECT_EQ(header.flags, 0xC0u);
    EXPECT_EQ(header.totalSize, ReadWholeFile(path).size());
    // The data follows the header; the blocks info ends the file.
    const uint64_t headerSize = ArchiveHeaderSize(header);
    EXPECT_EQ(DataStart(header), headerSize);
    uint64_t stored = 0;
    for (const ArchiveBlockInfo& block : blocks)
        stored += block.compressedSize;
    // The stored sizes of all blocks added to the header size must lead exactly to the blocks
    // info, with no gap between.
    EXPECT_EQ(static_cast<uint64_t>(BlocksInfoPosition(header)), headerSize + stored);
    ASSERT_EQ(blocks.size(), 3u);
    // 300000 bytes cut at 131072 give two full chunks and a rest of 300000 - 262144 = 37856.
    const uint32_t expectedSizes[] = {131072, 131072, 37856};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(blocks[i].uncompressedSize, expectedSizes[i]);
        EXPECT_EQ(blocks[i].flags, kCompressionLz4);
        EXPECT_LT(blocks[i].compressedSize, blocks[i].uncompressedSize);
    }
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[1].path, "CAB-x/level0.resS");
    EXPECT_EQ(nodes[1].offset, 250000u);
}

TEST_F(ArchiveWriterTest, TemporaryFileModePutsTheBlocksInfoFirstAndComputesTheCrc)
{
    const std::string path = m_Temp.Join("temporary.velto");
    const std::vector<uint8_t> data = Compressible(200000);
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Begin(path.c_str(), true));
    // The temporary file exists from Begin on and must be gone once Finish has succeeded.
    EXPECT_TRUE(PathIsPresent(path + ".tmp"));
    ASSERT_TRUE(writer.BeginBlock(false, kCompressionLz4, 1, 65536));
    ASSERT_TRUE(writer.AddData(data.data(), data.size()));
    ASSERT_TRUE(writer.AddNode("all", 0, 0, data.size()));
    uint32_t crc = 0;
    ASSERT_TRUE(writer.Finish(&crc));
    // The checksum covers the uncompressed data, not the compressed bytes in the file.
    EXPECT_EQ(crc, Crc32End(Crc32Update(Crc32Begin(), data.data(), data.size())));
    EXPECT_FALSE(PathIsPresent(path + ".tmp"));

    ArchiveHeader header;
    EXPECT_TRUE(ReadBack(path, &header) == data);
    EXPECT_EQ(header.flags, 0x40u);
    EXPECT_EQ(writer.GetDataOffset(), DataStart(header));
}

// A chunk that does not shrink is stored as it is; the next chunk of the same
// block is compressed again.
TEST_F(ArchiveWriterTest, IncompressibleChunksAreStoredWithoutChangingTheBlockType)
{
    const std::string path = m_Temp.Join("random.velto");
    // The random part is exactly one 65536-byte chunk long, so the chunk border falls between
    // random bytes and text, and each chunk is of one kind.
    std::vector<uint8_t> data = RandomBytes(65536, 7);
    const std::vector<uint8_t> text = Compressible(65536);
    data.insert(data.end(), text.begin(), text.end());
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Begin(path.c_str(), false));
    ASSERT_TRUE(writer.BeginBlock(false, kCompressionLz4, 1, 65536));
    ASSERT_TRUE(writer.AddData(data.data(), data.size()));
    ASSERT_TRUE(writer.Finish(nullptr));

    ArchiveBlockArray blocks;
    EXPECT_TRUE(ReadBack(path, nullptr, &blocks) == data);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].flags, kCompressionNone);
    EXPECT_EQ(blocks[0].compressedSize, blocks[0].uncompressedSize);
    EXPECT_EQ(blocks[1].flags, kCompressionLz4);
}

TEST_F(ArchiveWriterTest, StreamedBlocksCanOnlyBeUncompressed)
{
    const std::string path = m_Temp.Join("streamed.velto");
    const std::vector<uint8_t> data = Compressible(100000);
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Begin(path.c_str(), false));
    // The refused call must leave the writer usable, because the next line begins a valid block on
    // it.
    EXPECT_FALSE(writer.BeginBlock(true, kCompressionLz4, 1, 0));
    ASSERT_TRUE(writer.BeginBlock(true, kCompressionNone, 1, 0));
    ASSERT_TRUE(writer.AddData(data.data(), 40000));
    ASSERT_TRUE(writer.AddData(data.data() + 40000, 60000));
    // A second, chunked block after the streamed one.
    ASSERT_TRUE(writer.BeginBlock(false, kCompressionLz4, 1, 131072));
    ASSERT_TRUE(writer.AddData(data.data(), data.size()));
    ASSERT_TRUE(writer.Finish(nullptr));

    std::vector<uint8_t> expected = data;
    expected.insert(expected.end(), data.begin(), data.end());
    ArchiveBlockArray blocks;
    EXPECT_TRUE(ReadBack(path, nullptr, &blocks) == expected);
    ASSERT_EQ(blocks.size(), 2u);
    // 0x40 in a block's flags marks it as streamed, with the compression type none beside it. The
    // chunked block carries its type alone.
    EXPECT_EQ(blocks[0].flags, 0x40);
    EXPECT_EQ(blocks[0].uncompressedSize, 100000u);
    EXPECT_EQ(blocks[1].flags, kCompressionLz4);
}

TEST_F(ArchiveWriterTest, DataWithoutABlockIsRefused)
{
    const std::string path = m_Temp.Join("noblock.velto");
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Begin(path.c_str(), false));
    const std::vector<uint8_t> data = Compressible(100);
    ScopedLogCapture log;
    EXPECT_FALSE(writer.AddData(data.data(), data.size()));
    // Finish fails as well and logs the missing block a second time, followed by its own message.
    // That is why the expected list below holds the same text twice.
    EXPECT_FALSE(writer.Finish(nullptr));
    const std::string missing = "BeginBlock must be called before adding any data to the archive '" + path + "'!";
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{
                                missing, missing, "Unable to process final block of to archive file: '" + path + "'"}));
    // Only the reserved header is in the file.
    EXPECT_EQ(ReadWholeFile(path).size(), ArchiveHeaderSize(ArchiveHeader()));
}

TEST_F(ArchiveWriterTest, UnwritablePathIsReported)
{
    const std::string path = m_Temp.Join("missing-folder/a.velto");
    ScopedLogCapture log;
    ArchiveWriter writer;
    // The folder doesn't exist, so the open fails. In this mode the file being opened is the
    // temporary one, hence the ".tmp" in the message.
    EXPECT_FALSE(writer.Begin(path.c_str(), true));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Unable to open archive file for writing: '" + path + ".tmp'");
}

// One node to add and the answer expected. Ranges are half-open, so touching at a border is
// allowed: 50 to 100 fits before "a". An empty node counts as a point, refused at 150 inside "a"
// but accepted at its start, 100. The case near the top ends exactly at UINT64_MAX, so offset plus
// size doesn't wrap.
struct NodeCase
{
    const char* name;
    const char* path;
    uint64_t offset;
    uint64_t size;
    const char* expectedError; // null: accepted
};

// Against the nodes "a" [100, 200) and "empty" (size 0 at 300).
const NodeCase kNodeCases[] = {
    {"SamePath", "a", 500, 10, "Node 'a' already exists in the archive"},
    {"EndsWhereOtherStarts", "before", 50, 50, nullptr},
    {"StartsWhereOtherEnds", "after", 200, 50, nullptr},
    {"OverlapsStart", "x", 90, 20, "Node 'x' overlaps with existing node 'a' in the archive"},
    {"EmptyStrictlyInside", "inside", 150, 0, "Node 'inside' overlaps with existing node 'a' in the archive"},
    {"EmptyAtStart", "start", 100, 0, nullptr},
    {"CoversEmptyNode", "cover", 250, 100, "Node 'cover' overlaps with existing node 'empty' in the archive"},
    {"NearTopOfRange", "top", UINT64_MAX - 5, 5, nullptr},
};

class ArchiveWriterNodeTest : public ArchiveTest, public testing::WithParamInterface<NodeCase>
{
};

TEST_P(ArchiveWriterNodeTest, AcceptsOrRefusesTheNode)
{
    const NodeCase& c = GetParam();
    ArchiveWriter writer;
    ASSERT_TRUE(writer.AddNode("a", 0, 100, 100));
    ASSERT_TRUE(writer.AddNode("empty", 0, 300, 0));
    // Capturing starts after the two base nodes are in, so the log holds messages from the tested
    // call alone.
    ScopedLogCapture log;
    EXPECT_EQ(writer.AddNode(c.path, 0, c.offset, c.size), c.expectedError == nullptr);
    if (c.expectedError == nullptr)
        EXPECT_TRUE(log.Errors().empty());
    else
        EXPECT_EQ(log.Errors(), std::vector<std::string>{c.expectedError});
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, ArchiveWriterNodeTest, testing::ValuesIn(kNodeCases),
                         [](const auto& param) { return std::string(param.param.name); });
} // namespace
