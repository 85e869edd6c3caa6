#include "Runtime/files/cache/FileCacherRead.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/cache/Tests/CacheTestSupport.h"
#include "Runtime/serialize/StreamReadCursor.h"

namespace
{
constexpr uint64_t kCacheSize = 7168;

class FileCacherReadTest : public CacheTest
{
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        m_Path = m_Temp.Join("level.bin");
        WritePatternFile(m_Path, 10000);
    }

    std::string m_Path;
};
} // namespace

TEST_F(FileCacherReadTest, BlocksWithReadAhead)
{
    FileCacherRead reader(m_Path.c_str(), kCacheSize);
    EXPECT_EQ(reader.GetFileLength(), 10000u);
    EXPECT_EQ(reader.GetPathName(), m_Path.c_str());

    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    reader.LockCacheBlock(0, &start, &end);
    ASSERT_EQ(end - start, 7168);
    constexpr int32_t kLast = FileCacherRead::kSlotCount - 1;
    EXPECT_EQ(reader.SlotBlockIndex(kLast), 0); // the block itself into the last slot
    EXPECT_EQ(reader.SlotBlockIndex(0), 1);     // and the next one ahead into the first
    EXPECT_EQ(start[7167], CacheTestByte(7167));
    reader.UnlockCacheBlock(0);

    reader.LockCacheBlock(1, &start, &end);
    ASSERT_EQ(end - start, 2832);
    EXPECT_EQ(start[0], CacheTestByte(7168));
    EXPECT_EQ(end[-1], CacheTestByte(9999));
    EXPECT_EQ(reader.SlotBlockIndex(kLast), 0); // no read-ahead of a block past the end
    reader.UnlockCacheBlock(1);

    std::vector<uint8_t> direct(7168 + 100);
    EXPECT_TRUE(reader.Read(direct.data(), 50, direct.size()));
    for (size_t i = 0; i < direct.size(); ++i)
        ASSERT_EQ(direct[i], CacheTestByte(50 + i)) << i;
}

TEST_F(FileCacherReadTest, CursorReadsAcrossBlocksAndStopsAtTheEnd)
{
    FileCacherRead reader(m_Path.c_str(), kCacheSize);
    StreamReadCursor cursor;
    cursor.Init(reader, 0, 10000);
    cursor.SetPosition(7166);
    uint32_t joined = 0;
    cursor.Read(joined);
    const uint32_t expected = CacheTestByte(7166) | CacheTestByte(7167) << 8 | CacheTestByte(7168) << 16 |
                              uint32_t(CacheTestByte(7169)) << 24;
    EXPECT_EQ(joined, expected);

    std::vector<uint8_t> all(10000);
    cursor.SetPosition(0);
    cursor.ReadBlock(all.data(), all.size());
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], CacheTestByte(i)) << i;
    EXPECT_EQ(cursor.Finish(), 10000u);
    EXPECT_FALSE(cursor.HasFailed());

    // The block past the end is empty: its bytes never come from another block.
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    reader.LockCacheBlock(2, &start, &end);
    EXPECT_EQ(start, end);
    reader.UnlockCacheBlock(2);
}

TEST_F(FileCacherReadTest, ShortReadsGiveZerosNotEarlierBytes)
{
    // The file shrinks under the reader: block 1 comes back short.
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    ASSERT_EQ(::truncate(m_Path.c_str(), 7500), 0);
    FileCacherRead shrunk(m_Path.c_str(), kCacheSize);
    ASSERT_EQ(::truncate(m_Path.c_str(), 7200), 0);
    ScopedLogCapture log;
    shrunk.LockCacheBlock(1, &start, &end);
    ASSERT_EQ(end - start, 332);
    EXPECT_TRUE(std::all_of(start, end, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Could not read 332 bytes at 7168 of '" + m_Path + "'"});
    shrunk.UnlockCacheBlock(1);
}

TEST_F(FileCacherReadTest, DirectReadPastTheEndZeroFillsTheRest)
{
    FileCacherRead reader(m_Path.c_str(), kCacheSize);
    ScopedLogCapture log;
    std::vector<uint8_t> out(100, 0xEE);
    EXPECT_FALSE(reader.Read(out.data(), 9950, out.size()));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "m_FileSize - position < size");
    EXPECT_EQ(log.Entries()[0].mode, 0x8011u);
    for (size_t i = 0; i < 50; ++i)
        ASSERT_EQ(out[i], CacheTestByte(9950 + i));
    EXPECT_TRUE(std::all_of(out.begin() + 50, out.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(FileCacherReadTest, DefaultMemoryAddressIsRefused)
{
    FileCacherRead reader(m_Path.c_str(), kCacheSize);
    ScopedLogCapture log;
    EXPECT_EQ(reader.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(log.Errors(),
              std::vector<std::string>{"GetAddressOfMemory called on CacheReaderBase which does not support it"});
}

namespace
{
// Whether the locked span holds the file's bytes of the block.
bool HoldsBlock(const uint8_t* start, const uint8_t* end, int32_t block)
{
    if (end - start != static_cast<ptrdiff_t>(kCacheSize))
        return false;
    for (size_t i = 0; i < kCacheSize; ++i)
    {
        if (start[i] != CacheTestByte(block * kCacheSize + i))
            return false;
    }
    return true;
}
} // namespace

// An object read keeps its block locked while a read nested in it (the script
// a script component names) locks other blocks of the same file: no lock may
// refill a slot another cursor still holds, and two cursors on one block hold
// it until both let go.
TEST_F(FileCacherReadTest, NestedLocksNeverRefillAHeldBlock)
{
    const std::string path = m_Temp.Join("shared.bin");
    WritePatternFile(path, 8 * kCacheSize);
    FileCacherRead reader(path.c_str(), kCacheSize);
    uint8_t* outerStart = nullptr;
    uint8_t* outerEnd = nullptr;
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;

    // Sequential reading puts the object's block into the read-ahead slot.
    reader.LockCacheBlock(2, &start, &end);
    reader.UnlockCacheBlock(2);
    reader.LockCacheBlock(3, &outerStart, &outerEnd);
    ASSERT_TRUE(HoldsBlock(outerStart, outerEnd, 3));
    // The nested read goes elsewhere in the file, once and again.
    for (int32_t block : {7, 0})
    {
        reader.LockCacheBlock(block, &start, &end);
        EXPECT_TRUE(HoldsBlock(start, end, block)) << block;
        EXPECT_TRUE(HoldsBlock(outerStart, outerEnd, 3)) << block;
        reader.UnlockCacheBlock(block);
    }

    // A second cursor on the held block; the first lets go, the second keeps it.
    uint8_t* sharedStart = nullptr;
    uint8_t* sharedEnd = nullptr;
    reader.LockCacheBlock(3, &sharedStart, &sharedEnd);
    EXPECT_EQ(sharedStart, outerStart);
    reader.UnlockCacheBlock(3);
    reader.LockCacheBlock(5, &start, &end);
    EXPECT_TRUE(HoldsBlock(start, end, 5));
    EXPECT_TRUE(HoldsBlock(sharedStart, sharedEnd, 3));

    // An object read across a block boundary (3 and 5 here) while the read
    // nested in it crosses another (1 and 7): four blocks held at once, each
    // served with its own bytes.
    uint8_t* nestedStart = nullptr;
    uint8_t* nestedEnd = nullptr;
    uint8_t* nextStart = nullptr;
    uint8_t* nextEnd = nullptr;
    reader.LockCacheBlock(1, &nestedStart, &nestedEnd);
    reader.LockCacheBlock(7, &nextStart, &nextEnd);
    EXPECT_TRUE(HoldsBlock(nestedStart, nestedEnd, 1));
    EXPECT_TRUE(HoldsBlock(nextStart, nextEnd, 7));
    // Every kept slot held: one more block still gets its own bytes, from a
    // slot made for it, and never a held slot refilled.
    {
        ScopedLogCapture log;
        uint8_t* deeperStart = nullptr;
        uint8_t* deeperEnd = nullptr;
        reader.LockCacheBlock(6, &deeperStart, &deeperEnd);
        EXPECT_TRUE(HoldsBlock(deeperStart, deeperEnd, 6));
        EXPECT_EQ(reader.AllocatedBlockCount(), FileCacherRead::kSlotCount + 1);
        reader.UnlockCacheBlock(6);
        EXPECT_TRUE(log.Errors().empty());
    }
    EXPECT_EQ(reader.AllocatedBlockCount(), FileCacherRead::kSlotCount);
    EXPECT_TRUE(HoldsBlock(start, end, 5));
    EXPECT_TRUE(HoldsBlock(sharedStart, sharedEnd, 3));
    EXPECT_TRUE(HoldsBlock(nestedStart, nestedEnd, 1));
    EXPECT_TRUE(HoldsBlock(nextStart, nextEnd, 7));
    reader.UnlockCacheBlock(7);
    reader.UnlockCacheBlock(1);
    reader.UnlockCacheBlock(5);
    reader.UnlockCacheBlock(3);

    // Through cursors, as the serialized file reads: the outer object's bytes
    // after a nested read of an object far away in the file.
    StreamReadCursor outer;
    outer.Init(reader, 3 * kCacheSize + 100, 64);
    uint32_t before = 0;
    outer.Read(before);
    {
        StreamReadCursor nested;
        nested.Init(reader, 7 * kCacheSize + 8, 16);
        uint64_t far = 0;
        nested.Read(far);
        uint64_t expected = 0;
        for (int i = 7; i >= 0; --i)
            expected = expected << 8 | CacheTestByte(7 * kCacheSize + 8 + i);
        EXPECT_EQ(far, expected);
        nested.Finish();
    }
    uint32_t after = 0;
    outer.Read(after);
    uint32_t expectedAfter = 0;
    for (int i = 3; i >= 0; --i)
        expectedAfter = expectedAfter << 8 | CacheTestByte(3 * kCacheSize + 104 + i);
    EXPECT_EQ(after, expectedAfter);
    EXPECT_EQ(outer.Finish(), 3 * kCacheSize + 108);
    EXPECT_FALSE(outer.HasFailed());
}

// Reads nest without a fixed depth (an object whose field names a script
// component stored further on, read at once with the script it names and the
// components its own fields name): every nested cursor is served its own
// bytes, across block boundaries too, nothing is reported, and the blocks
// made for the depth are given back as the reads end.
TEST_F(FileCacherReadTest, ReadsNestedDeeperThanTheSlotsEachKeepTheirBytes)
{
    constexpr int32_t kDepth = 3 * FileCacherRead::kSlotCount;
    const std::string path = m_Temp.Join("deep.bin");
    WritePatternFile(path, uint64_t(kDepth + 1) * kCacheSize);
    FileCacherRead reader(path.c_str(), kCacheSize);
    ScopedLogCapture log;

    // Cursor i reads 8 bytes straddling the end of block i into block i + 1,
    // then, after every deeper read has run, 8 bytes more: its blocks must
    // still hold the file's bytes.
    auto expected = [](uint64_t position)
    {
        uint64_t value = 0;
        for (int i = 7; i >= 0; --i)
            value = value << 8 | CacheTestByte(position + uint64_t(i));
        return value;
    };
    std::vector<StreamReadCursor> cursors(kDepth);
    for (int32_t i = 0; i < kDepth; ++i)
    {
        const uint64_t position = uint64_t(i + 1) * kCacheSize - 4;
        cursors[size_t(i)].Init(reader, position, 16);
        uint64_t value = 0;
        cursors[size_t(i)].Read(value);
        EXPECT_EQ(value, expected(position)) << i;
    }
    EXPECT_GE(reader.AllocatedBlockCount(), kDepth);
    for (int32_t i = kDepth - 1; i >= 0; --i)
    {
        const uint64_t position = uint64_t(i + 1) * kCacheSize + 4;
        uint64_t value = 0;
        cursors[size_t(i)].Read(value);
        EXPECT_EQ(value, expected(position)) << i;
        EXPECT_EQ(cursors[size_t(i)].Finish(), position + 8) << i;
        EXPECT_FALSE(cursors[size_t(i)].HasFailed()) << i;
    }
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(reader.AllocatedBlockCount(), FileCacherRead::kSlotCount);

    // A block past the end is handed out uncounted: giving it back must not
    // release a block another cursor holds.
    uint8_t* heldStart = nullptr;
    uint8_t* heldEnd = nullptr;
    reader.LockCacheBlock(2, &heldStart, &heldEnd);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    reader.LockCacheBlock(kDepth + 5, &start, &end);
    EXPECT_EQ(start, end);
    reader.UnlockCacheBlock(kDepth + 5);
    for (int32_t block = 3; block < 3 + FileCacherRead::kSlotCount; ++block)
    {
        reader.LockCacheBlock(block, &start, &end);
        reader.UnlockCacheBlock(block);
    }
    EXPECT_TRUE(HoldsBlock(heldStart, heldEnd, 2));
    reader.UnlockCacheBlock(2);
}
