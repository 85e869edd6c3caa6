/*
 * Checks the memory-backed caches that the stream cursors sit on: a writer over one growing array,
 * a writer over separate blocks, and a reader for each form. Access goes through a lock that
 * yields a start and end pointer, followed by an unlock of the same block; direct reads need no
 * lock. A writer's storage is only settled by CompleteWriting, which cuts it to the size written.
 * The last test joins the pieces: a write cursor fills the blocks, then a block reader and a read
 * cursor take the same values back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/serialize/BlockMemoryCacheWriter.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/serialize/MemoryCacherReadBlocks.h"
#include "Runtime/serialize/StreamReadCursor.h"
#include "Runtime/serialize/StreamWriteCursor.h"

class MemoryCacheTest : public testing::Test
{
protected:
    // The arrays and block writers below allocate through the engine's allocators, which must
    // exist on this thread first.
    void SetUp() override { AllocationManagerInstance().EnsureMainThreadAllocators(); }
};

TEST_F(MemoryCacheTest, MemoryWriterGrowsPerBlockAndCompletesExactly)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    // Locking block 3 first makes the array cover blocks 0 to 3, 4 * 256 = 1024 bytes, so the
    // block starts at 768.
    writer.LockCacheBlock(3, &start, &end);
    EXPECT_EQ(bytes.size(), 1024u);
    EXPECT_EQ(start, bytes.data() + 768);
    EXPECT_EQ(end - start, 256);
    writer.UnlockCacheBlock(3);
    // Completing at 700 cuts both size and capacity, so no slack from the 1024 bytes remains.
    EXPECT_TRUE(writer.CompleteWriting(700));
    EXPECT_EQ(bytes.size(), 700u);
    EXPECT_EQ(bytes.capacity(), 700u);
    EXPECT_EQ(writer.GetPathName(), "MemoryStream");
    EXPECT_FALSE(writer.HasWriteError());

    ScopedLogCapture log;
    // This call is refused with a null result and a logged error, hence the capture set up before
    // it.
    EXPECT_EQ(writer.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(log.Errors(),
              std::vector<std::string>{"GetAddressOfMemory called on CacheWriterBase which does not support it"});
}

TEST_F(MemoryCacheTest, MemoryReaderBlocksAndDirectReads)
{
    dynamic_array<uint8_t> bytes;
    bytes.Resize(600);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    MemoryCacheReader reader(bytes, 256);
    EXPECT_EQ(reader.GetCacheSize(), 256u);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    // Block 2 starts at 512, and with 600 bytes in the array only 88 of its 256 are handed out.
    reader.LockCacheBlock(2, &start, &end);
    EXPECT_EQ(start, bytes.data() + 512);
    EXPECT_EQ(end - start, 88);
    reader.UnlockCacheBlock(2);
    // A block past the end is empty rather than pointing beyond the array.
    reader.LockCacheBlock(3, &start, &end);
    EXPECT_EQ(start, nullptr);
    EXPECT_EQ(end, nullptr);
    reader.UnlockCacheBlock(3);
    EXPECT_EQ(reader.LockCount(), 0);

    // The default block holds the whole array.
    MemoryCacheReader whole(bytes);
    whole.LockCacheBlock(0, &start, &end);
    EXPECT_EQ(start, bytes.data());
    EXPECT_EQ(end - start, 600);
    whole.UnlockCacheBlock(0);
    whole.LockCacheBlock(1, &start, &end);
    EXPECT_EQ(start, nullptr);
    whole.UnlockCacheBlock(1);

    uint8_t out[8];
    // Byte i holds i modulo 256, so the byte at 100 is 100 and the one at 596 is 596 - 512 = 84,
    // or 0x54.
    EXPECT_TRUE(reader.Read(out, 100, 8));
    EXPECT_EQ(out[0], 100);
    // The fill pattern shows that the missing tail is really written as zeros and not just left
    // alone.
    std::memset(out, 0xAB, sizeof(out));
    EXPECT_FALSE(reader.Read(out, 596, 8)); // the part past the array is zero
    const uint8_t expected[8] = {0x54, 0x55, 0x56, 0x57, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
    EXPECT_EQ(reader.GetAddressOfMemory(), bytes.data());
    EXPECT_EQ(reader.GetFileLength(), 600u);

    // A block size the cursors cannot use is refused for the default one.
    ScopedLogCapture log;
    MemoryCacheReader odd(bytes, 6);
    EXPECT_EQ(odd.GetCacheSize(), MemoryCacheReader::kBlockSize);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{
                                "MemoryCacheReader::MemoryCacheReader(): block size 6 is not a nonzero multiple of 4"});
}

TEST_F(MemoryCacheTest, BlockWriterKeepsBlocksForTheWrittenSize)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    writer.LockCacheBlock(4, &start, &end);
    EXPECT_EQ(writer.BlockCount(), 5u);
    EXPECT_EQ(end - start, 256);
    writer.UnlockCacheBlock(4);
    EXPECT_TRUE(writer.CompleteWriting(512));
    // 512 bytes fill two blocks exactly, yet three are kept: the block where position 512 would
    // fall stays.
    EXPECT_EQ(writer.BlockCount(), 3u);
    EXPECT_EQ(writer.GetWrittenSize(), 512u);
}

TEST_F(MemoryCacheTest, ClonePathWritesBlocksAndReadsThemBack)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    {
        StreamWriteCursor cursor;
        cursor.Init(writer);
        for (uint32_t i = 0; i < 300; ++i)
            cursor.Write(i);
        ASSERT_TRUE(cursor.Finish());
    }
    ASSERT_EQ(writer.GetWrittenSize(), 1200u);
    // The block size given here has to match the writer's 256-byte blocks, since positions are
    // split into block and offset by it.
    MemoryCacherReadBlocks reader(writer.Blocks(), static_cast<int32_t>(writer.GetWrittenSize()), 256);
    EXPECT_EQ(reader.GetPathName(), "none");
    // The reader hands out the writer's own block, not a copy, so the writer must outlive it.
    EXPECT_EQ(reader.GetAddressOfMemory(), writer.Blocks()[0]);

    // A direct read over parts of three blocks copies the overlaps in order.
    uint32_t three[80];
    // Bytes 200 to 519 take 56 bytes from block 0, all 256 of block 1 and 8 of block 2. The first
    // value is number 200 / 4 = 50.
    ASSERT_TRUE(reader.Read(three, 200, sizeof(three)));
    for (uint32_t i = 0; i < 80; ++i)
        ASSERT_EQ(three[i], 50 + i);
    // Past the written length: zero-filled and refused.
    uint32_t beyond[4] = {1, 1, 1, 1};
    // 1192 + 16 ends 8 bytes past the 1200 written, so values 298 and 299 arrive and the other two
    // become zero.
    EXPECT_FALSE(ReadFromCacheBlocks(reader, beyond, 1192, sizeof(beyond)));
    EXPECT_EQ(beyond[0], 298u);
    EXPECT_EQ(beyond[1], 299u);
    EXPECT_EQ(beyond[2], 0u);
    EXPECT_EQ(beyond[3], 0u);

    StreamReadCursor cursor;
    cursor.Init(reader, 0, writer.GetWrittenSize());
    for (uint32_t i = 0; i < 300; ++i)
    {
        uint32_t value = 0;
        cursor.Read(value);
        ASSERT_EQ(value, i);
    }
    EXPECT_EQ(cursor.Finish(), 1200u);
    EXPECT_FALSE(cursor.HasFailed());
}
