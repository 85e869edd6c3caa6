#include "Runtime/serialize/StreamReadCursor.h"
#include "Runtime/serialize/StreamWriteCursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/serialize/CacheReaderBase.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/MemoryCacheWriter.h"

namespace
{
const char kCorrupted[] =
    "The file 'test.bin' is corrupted! Remove it and launch velto again!\n[Position out of bounds!]";

// A reader over bytes i & 0xFF in blocks of 16, which records what the cursor
// asks of it. A block listed in shortBlocks comes back with only its first 2
// bytes, as after a failed file read.
class RecordingReader : public CacheReaderBase
{
public:
    static constexpr uint64_t kBlock = 16;

    explicit RecordingReader(size_t length)
        : m_Bytes(length)
    {
        for (size_t i = 0; i < length; ++i)
            m_Bytes[i] = static_cast<uint8_t>(i);
    }

    bool Read(void* destination, uint64_t position, uint64_t size) override
    {
        reads.push_back({position, size});
        if (failBulkReads)
        {
            std::memset(destination, 0, size);
            return false;
        }
        std::memcpy(destination, m_Bytes.data() + position, size);
        return true;
    }
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override
    {
        ++locked;
        lockedBlocks.push_back(block);
        const uint64_t offset = uint64_t(block) * kBlock;
        if (offset >= m_Bytes.size())
        {
            *start = *end = nullptr;
            return;
        }
        uint64_t size = std::min<uint64_t>(kBlock, m_Bytes.size() - offset);
        if (std::find(shortBlocks.begin(), shortBlocks.end(), block) != shortBlocks.end())
            size = 2;
        *start = m_Bytes.data() + offset;
        *end = *start + size;
    }
    void UnlockCacheBlock(int32_t) override { --locked; }
    uint64_t GetCacheSize() const override { return kBlock; }
    core::string GetPathName() const override { return core::string("test.bin"); }
    uint64_t GetFileLength() const override { return claimedLength != 0 ? claimedLength : m_Bytes.size(); }

    struct Span
    {
        uint64_t position;
        uint64_t size;
    };
    std::vector<Span> reads;
    std::vector<int32_t> lockedBlocks;
    std::vector<int32_t> shortBlocks;
    bool failBulkReads = false;
    int locked = 0;
    // When nonzero, the length the reader gives while its blocks still hand
    // out all the bytes it holds.
    uint64_t claimedLength = 0;

private:
    std::vector<uint8_t> m_Bytes;
};

uint32_t Bytes4(uint8_t first)
{
    const uint8_t bytes[4] = {first, uint8_t(first + 1), uint8_t(first + 2), uint8_t(first + 3)};
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}
// On a cursor that has not failed, the next 4-byte read is refused: it reads
// zero, fails the cursor and makes the reports seen so far come to reports.
void ExpectReadRefused(StreamReadCursor& cursor, const ScopedLogCapture& log, size_t reports)
{
    EXPECT_FALSE(cursor.HasFailed());
    uint32_t value = 0xFFFFFFFFu;
    cursor.Read(value);
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(cursor.HasFailed());
    EXPECT_EQ(log.Count(kCorrupted), reports);
}
} // namespace

TEST(StreamReadCursorTest, FastPathEndsAtBlockEndAndStraddlingValuesAreJoined)
{
    RecordingReader reader(64);
    StreamReadCursor cursor;
    cursor.Init(reader, 0, 64);
    cursor.SetPosition(12);
    uint32_t value = 0;
    cursor.Read(value); // ends exactly at the block end: no second block
    EXPECT_EQ(value, Bytes4(12));
    EXPECT_EQ(cursor.GetBlockIndex(), 0);
    EXPECT_EQ(reader.lockedBlocks, std::vector<int32_t>{0});

    cursor.SetPosition(30);
    cursor.Read(value);
    EXPECT_EQ(value, Bytes4(30));
    EXPECT_EQ(cursor.GetBlockIndex(), 2);
    EXPECT_EQ(cursor.GetPosition(), 34u);

    EXPECT_EQ(cursor.ReadUInt16At(47), 47 | (48 << 8));
    EXPECT_EQ(cursor.ReadUInt8At(5), 5);
    EXPECT_EQ(cursor.ReadUInt64At(40), 0x2F2E2D2C2B2A2928ull);
    EXPECT_EQ(cursor.Finish(), 48u);
    EXPECT_EQ(reader.locked, 0);
}

TEST(StreamReadCursorTest, OutOfRangeReadsReportOnceAndYieldZeros)
{
    struct RangeCase
    {
        const char* name;
        uint64_t start, length, readAt;
    };
    const RangeCase cases[] = {
        {"PastRangeEndInFirstBlock", 4, 6, 8},
        {"BeforeRangeStart", 16, 20, 15}, // in the block before: a locked block is not range-checked
        {"PastReaderLength", 0, 200, 62},
    };
    for (const RangeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingReader reader(64);
        ScopedLogCapture log;
        StreamReadCursor cursor;
        cursor.Init(reader, c.start, c.length);
        uint32_t value = 0xFFFFFFFF;
        cursor.ReadAt(c.readAt, value);
        EXPECT_EQ(value, 0u);
        EXPECT_TRUE(cursor.HasFailed());
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, kCorrupted);
        EXPECT_EQ(log.Entries()[0].mode, 0x8011u);

        // Later reads return zeros at once and report nothing more.
        uint8_t block[40];
        std::memset(block, 0xAB, sizeof(block));
        cursor.ReadBlock(block, sizeof(block));
        EXPECT_TRUE(std::all_of(block, block + sizeof(block), [](uint8_t b) { return b == 0; }));
        cursor.ReadAt(c.readAt + 20, value);
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(log.Entries().size(), 1u);
        cursor.Finish();
        EXPECT_EQ(reader.locked, 0);
    }
}

// Once failed, a read inside the locked block yields zeros as a read outside
// it does (two readers of one object, holding different blocks, must read the
// same values after a failure), while the position moves over it as it moved
// before the failure; the next range reads real bytes again.
TEST(StreamReadCursorTest, AFailedCursorReadsZerosInsideItsLockedBlock)
{
    using ReadKind = uint64_t (*)(StreamReadCursor&, uint32_t&);
    struct ReadCase
    {
        const char* name;
        ReadKind read;
        uint64_t positionAfter; // from position 4
    };
    const ReadCase cases[] = {
        {"Read",
         [](StreamReadCursor& c, uint32_t& v)
         {
             c.Read(v);
             return uint64_t(1);
         },
         8},
        {"ReadAt",
         [](StreamReadCursor& c, uint32_t& v)
         {
             c.ReadAt(8, v);
             return uint64_t(1);
         },
         12},
        {"ReadBlock",
         [](StreamReadCursor& c, uint32_t& v)
         {
             c.ReadBlock(&v, sizeof(v));
             return uint64_t(1);
         },
         8},
        {"ReadBlock past the block",
         [](StreamReadCursor& c, uint32_t& v)
         {
             uint8_t bytes[20];
             std::memset(bytes, 0xAB, sizeof(bytes));
             c.ReadBlock(bytes, sizeof(bytes));
             std::memcpy(&v, bytes + 16, sizeof(v));
             return uint64_t(std::all_of(bytes, bytes + sizeof(bytes), [](uint8_t b) { return b == 0; }));
         },
         4},
        {"TryRead", [](StreamReadCursor& c, uint32_t& v) { return uint64_t(!c.TryRead(v)); }, 4},
        {"TryReadAt", [](StreamReadCursor& c, uint32_t& v) { return uint64_t(!c.TryReadAt(8, v)); }, 4},
        {"TryReadBytesAt", [](StreamReadCursor& c, uint32_t& v) { return uint64_t(!c.TryReadBytesAt(8, &v, 4)); }, 4},
        {"OpenRun", [](StreamReadCursor& c, uint32_t&) { return uint64_t(c.OpenRun(4) == nullptr); }, 4},
        {"Skip",
         [](StreamReadCursor& c, uint32_t&)
         {
             c.Skip(4);
             return uint64_t(1);
         },
         8},
    };
    for (const ReadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingReader reader(64);
        ScopedLogCapture log;
        StreamReadCursor cursor;
        cursor.Init(reader, 0, 32);
        cursor.SetPosition(4);
        uint32_t value = 0xFFFFFFFF;
        // Past the range: fails the cursor, which stays at 4 in block 0.
        cursor.ReadAt(40, value);
        ASSERT_TRUE(cursor.HasFailed());
        ASSERT_EQ(cursor.GetPosition(), 4u);
        ASSERT_EQ(cursor.GetBlockIndex(), 0);

        value = 0xFFFFFFFF;
        EXPECT_EQ(c.read(cursor, value), 1u) << "read real bytes from the locked block";
        // (A read that answers false leaves the value alone.)
        EXPECT_TRUE(value == 0xFFFFFFFF || value == 0u) << value;
        EXPECT_EQ(cursor.GetPosition(), c.positionAfter);
        EXPECT_EQ(log.Entries().size(), 1u);

        // The next object's range: a sound read again, from the same block.
        cursor.FinishRange();
        cursor.MoveToRange(reader, 8, 8);
        EXPECT_FALSE(cursor.HasFailed());
        cursor.Read(value);
        EXPECT_EQ(value, 0x0B0A0908u);
        cursor.Finish();
        EXPECT_EQ(reader.locked, 0);
    }
}

TEST(StreamReadCursorTest, SeveralViolationsInOneCallEachReport)
{
    RecordingReader reader(32);
    ScopedLogCapture log;
    StreamReadCursor cursor;
    cursor.Init(reader, 8, 8);
    uint8_t bytes[32];
    cursor.SetPosition(8);
    cursor.ReadBlock(bytes, 30); // past the range end and past the reader's length
    EXPECT_EQ(log.Count(kCorrupted), 2u);
}

TEST(StreamReadCursorTest, BulkReadGoesStraightToTheReaderForWholeBlocks)
{
    RecordingReader reader(128);
    StreamReadCursor cursor;
    cursor.Init(reader, 0, 128);
    cursor.SetPosition(11); // 5 bytes before the boundary at 16
    std::vector<uint8_t> out(3 * RecordingReader::kBlock + 10);
    cursor.ReadBlock(out.data(), out.size());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], static_cast<uint8_t>(11 + i)) << i;
    ASSERT_EQ(reader.reads.size(), 1u);
    EXPECT_EQ(reader.reads[0].position, 16u);
    EXPECT_EQ(reader.reads[0].size, 48u);
    EXPECT_EQ(cursor.GetPosition(), 11 + out.size());
    cursor.Finish();
    EXPECT_EQ(reader.locked, 0);
}

TEST(StreamReadCursorTest, ShortBlockReadsAsZerosAndFailsTheStream)
{
    ScopedLogCapture log;
    RecordingReader reader(64);
    reader.shortBlocks = {1};
    StreamReadCursor cursor;
    cursor.Init(reader, 0, 64);
    cursor.SetPosition(14);
    uint8_t out[8];
    cursor.ReadSlow(out, 8); // 14..15 from block 0, 16..17 from the short block, the rest missing
    const uint8_t expected[8] = {14, 15, 16, 17, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
    EXPECT_TRUE(cursor.HasFailed());
    uint32_t value = 0xFFFFFFFF;
    cursor.ReadAt(20, value);
    EXPECT_EQ(value, 0u);
    cursor.Finish();

    // A read that starts inside the short block fails the same way.
    StreamReadCursor inside;
    inside.Init(reader, 0, 64);
    inside.SetPosition(16);
    uint64_t wide = 0;
    inside.Read(wide);
    EXPECT_EQ(wide, 0x1110u) << "the two bytes the block holds, then zeros";
    EXPECT_TRUE(inside.HasFailed());
    inside.Finish();

    // A bulk read whose first piece lies in the short block: the whole blocks
    // after it read as zeros too, not from the reader.
    StreamReadCursor bulk;
    bulk.Init(reader, 0, 64);
    bulk.SetPosition(18);
    reader.reads.clear();
    uint8_t bytes[30];
    std::memset(bytes, 0xAB, sizeof(bytes));
    bulk.ReadBlock(bytes, sizeof(bytes));
    EXPECT_TRUE(bulk.HasFailed());
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(bytes), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(reader.reads.empty());
    bulk.Finish();

    ASSERT_EQ(log.Errors().size(), 3u) << "once per cursor";
    for (const std::string& message : log.Errors())
        EXPECT_EQ(message, "The file 'test.bin' is corrupted! Remove it and launch velto again!\n[Read failed!]");
}

TEST(StreamReadCursorTest, FailedBulkReadFailsTheStream)
{
    ScopedLogCapture log;
    RecordingReader reader(64);
    reader.failBulkReads = true;
    StreamReadCursor cursor;
    cursor.Init(reader, 0, 64);
    cursor.SetPosition(4);
    std::vector<uint8_t> out(56, 0xEE);
    cursor.ReadBlock(out.data(), out.size()); // 12 bytes by block, then whole blocks straight from the reader
    EXPECT_TRUE(cursor.HasFailed());
    EXPECT_EQ(std::count(out.begin() + 12, out.end(), 0), 44) << "nothing the reader did not deliver survives";
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "The file 'test.bin' is corrupted! Remove it and launch velto again!\n[Read failed!]");
    cursor.Finish();
}

TEST(StreamReadCursorTest, SkipAlignAndFinish)
{
    RecordingReader reader(64);
    StreamReadCursor cursor;
    cursor.Init(reader, 0, 64);
    const uint64_t expected[] = {0, 4, 4, 4, 4};
    for (uint64_t start = 0; start < 5; ++start)
    {
        cursor.SetPosition(start);
        cursor.AlignTo4();
        EXPECT_EQ(cursor.GetPosition(), expected[start]);
    }
    cursor.SetPosition(10);
    cursor.Skip(30);
    EXPECT_EQ(cursor.GetPosition(), 40u);
    EXPECT_EQ(cursor.GetBlockIndex(), 2);
    EXPECT_EQ(cursor.ReadUInt8At(40), 40);

    // Finish still answers the position of a failed cursor.
    ScopedLogCapture log;
    StreamReadCursor failed;
    failed.Init(reader, 0, 8);
    failed.ReadUInt32At(6);
    EXPECT_TRUE(failed.HasFailed());
    EXPECT_EQ(failed.Finish(), 6u);
}

// The objects of one source read one after another through one cursor: each
// range is policed as Init polices it, and only a range that starts outside
// the locked block locks another.
TEST(StreamReadCursorTest, ConsecutiveRangesKeepTheLockedBlock)
{
    RecordingReader reader(64);
    ScopedLogCapture log;
    StreamReadCursor cursor;
    uint32_t value = 0;
    cursor.Init(reader, 0, 8);
    cursor.SetPosition(4);
    cursor.Read(value);
    EXPECT_EQ(cursor.FinishRange(), 8u);
    EXPECT_EQ(reader.locked, 1);

    // The next range in the same block: no new lock, and its own end bounds
    // the fast path.
    cursor.MoveToRange(reader, 8, 4);
    cursor.Read(value);
    EXPECT_EQ(value, Bytes4(8));
    ExpectReadRefused(cursor, log, 1);
    cursor.FinishRange();

    // A failed range leaves the next one whole, and a wider range sees the
    // bytes the last one's end hid.
    cursor.MoveToRange(reader, 4, 12);
    EXPECT_FALSE(cursor.HasFailed());
    cursor.SetPosition(8);
    uint64_t wide = 0;
    cursor.Read(wide);
    EXPECT_EQ(wide, 0x0F0E0D0C0B0A0908ull);
    EXPECT_EQ(cursor.FinishRange(), 16u);
    EXPECT_EQ(reader.lockedBlocks, std::vector<int32_t>{0});

    // Ranges in other blocks lock theirs and give the last one back.
    cursor.MoveToRange(reader, 36, 8);
    cursor.Read(value);
    EXPECT_EQ(value, Bytes4(36));
    cursor.FinishRange();
    cursor.MoveToRange(reader, 2, 4);
    cursor.Read(value);
    EXPECT_EQ(value, Bytes4(2));
    EXPECT_EQ(cursor.FinishRange(), 6u);
    EXPECT_EQ(reader.lockedBlocks, (std::vector<int32_t>{0, 2, 0}));
    EXPECT_EQ(reader.locked, 1);

    // A range that starts past the source's end fails as Init's does.
    cursor.MoveToRange(reader, 70, 4);
    EXPECT_TRUE(cursor.HasFailed());
    EXPECT_EQ(log.Count(kCorrupted), 2u);

    // Another source takes the full Init; a cursor handed over keeps its block.
    RecordingReader other(64);
    cursor.MoveToRange(other, 20, 4);
    EXPECT_EQ(reader.locked, 0);
    StreamReadCursor taken;
    taken.Swap(cursor);
    EXPECT_FALSE(cursor.HoldsBlock());
    taken.Read(value);
    EXPECT_EQ(value, Bytes4(20));
    EXPECT_EQ(other.locked, 1);
    taken.Finish();
    EXPECT_EQ(other.locked, 0);
}

// A range moved to inside the locked block shows the fast paths that block's
// bytes up to the range end and no further: a range that ends past the block
// reads its tail from the next block, whatever its length.
TEST(StreamReadCursorTest, AMovedRangeSeesTheLockedBlockUpToItsOwnEnd)
{
    struct RangeCase
    {
        const char* name;
        uint64_t length;
        int reads; // 4-byte reads from byte 8
        std::vector<int32_t> lockedBlocks;
        // One more read fails the range (in the first block only: a block
        // locked later is not clipped, FinishRange reports an end past it).
        bool lastRefused;
    };
    const RangeCase kCases[] = {
        {"EndsAtTheBlockEnd", 8, 2, {0}, true},
        {"EndsPastTheBlockEnd", 12, 3, {0, 1}, false},
        {"EndsOneBytePastTheBlockEnd", 9, 2, {0}, true},
        {"EndSaturates", UINT64_MAX - 4, 3, {0, 1}, false},
    };
    for (const RangeCase& test : kCases)
    {
        SCOPED_TRACE(test.name);
        ScopedLogCapture log;
        RecordingReader reader(64);
        StreamReadCursor cursor;
        cursor.Init(reader, 0, 4);
        cursor.FinishRange();
        cursor.MoveToRange(reader, 8, test.length);
        uint32_t value = 0;
        for (int i = 0; i < test.reads; ++i)
        {
            cursor.Read(value);
            EXPECT_EQ(value, Bytes4(uint8_t(8 + 4 * i)));
        }
        EXPECT_FALSE(cursor.HasFailed());
        EXPECT_EQ(reader.lockedBlocks, test.lockedBlocks);
        if (test.lastRefused)
            ExpectReadRefused(cursor, log, 1);
        cursor.Finish();
        EXPECT_EQ(reader.locked, 0);
    }
}

// A range moved to inside the locked block keeps its bounds when the cursor
// leaves that block (its end may start the next one) and after Finish.
TEST(StreamReadCursorTest, AMovedRangeKeepsItsBoundsPastItsBlock)
{
    ScopedLogCapture log;
    RecordingReader reader(64);
    StreamReadCursor cursor;
    cursor.Init(reader, 0, 4);
    cursor.FinishRange();
    cursor.MoveToRange(reader, 8, 8);
    EXPECT_EQ(cursor.GetRangeStart(), 8u);
    EXPECT_EQ(cursor.GetRangeEnd(), 16u);
    cursor.SetPosition(16);
    EXPECT_EQ(reader.lockedBlocks, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(cursor.GetRangeStart(), 8u);
    EXPECT_EQ(cursor.GetRangeEnd(), 16u);
    // (The later block is not clipped to the range: the end is reported.)
    uint32_t value = 0;
    cursor.Read(value);
    EXPECT_EQ(value, Bytes4(16));
    EXPECT_FALSE(cursor.HasFailed());
    EXPECT_EQ(cursor.FinishRange(), 20u);
    EXPECT_TRUE(cursor.HasFailed());
    EXPECT_EQ(log.Count(kCorrupted), 1u);
    cursor.Finish();
    EXPECT_EQ(cursor.GetRangeStart(), 8u);
    EXPECT_EQ(cursor.GetRangeEnd(), 16u);

    // Finished inside the range's own block.
    cursor.Init(reader, 0, 4);
    cursor.FinishRange();
    cursor.MoveToRange(reader, 4, 8);
    cursor.Finish();
    EXPECT_EQ(cursor.GetRangeStart(), 4u);
    EXPECT_EQ(cursor.GetRangeEnd(), 12u);
    EXPECT_EQ(reader.locked, 0);
}

// A reader whose blocks reach past the length it gives: no read sees the bytes
// beyond it, and a range that starts there fails as Init's does, also when the
// cursor already holds that block.
TEST(StreamReadCursorTest, BlockBytesPastTheSourceLengthStayUnread)
{
    RecordingReader reader(64);
    reader.claimedLength = 40;
    ScopedLogCapture log;
    StreamReadCursor cursor;
    uint32_t value = 0;
    cursor.Init(reader, 32, 16);
    cursor.Read(value);
    cursor.Read(value);
    EXPECT_EQ(value, Bytes4(36));
    ExpectReadRefused(cursor, log, 1);

    cursor.MoveToRange(reader, 32, 4);
    EXPECT_FALSE(cursor.HasFailed());
    cursor.FinishRange();
    cursor.MoveToRange(reader, 44, 4);
    EXPECT_TRUE(cursor.HasFailed());
    EXPECT_EQ(log.Count(kCorrupted), 2u);
    cursor.Finish();
    EXPECT_EQ(reader.locked, 0);
}

// A reader with one cache slot, as a file's cache has: every block is copied
// into the same buffer when it is locked, so blocks share their address.
class OneSlotReader : public CacheReaderBase
{
public:
    static constexpr uint64_t kBlock = 16;
    static constexpr uint64_t kLength = 64;

    bool Read(void* destination, uint64_t position, uint64_t size) override
    {
        uint8_t* out = static_cast<uint8_t*>(destination);
        for (uint64_t i = 0; i < size; ++i)
            out[i] = static_cast<uint8_t>(position + i);
        return true;
    }
    void LockCacheBlock(int32_t block, uint8_t** start, uint8_t** end) override
    {
        Read(m_Slot, uint64_t(block) * kBlock, kBlock);
        *start = m_Slot;
        *end = m_Slot + kBlock;
    }
    void UnlockCacheBlock(int32_t) override {}
    uint64_t GetCacheSize() const override { return kBlock; }
    core::string GetPathName() const override { return core::string("test.bin"); }
    uint64_t GetFileLength() const override { return kLength; }

private:
    uint8_t m_Slot[kBlock];
};

// FinishRange reports an end outside the range however the cursor got there,
// also in a block locked after the range's first one.
TEST(StreamReadCursorTest, FinishRangeReportsAnEndOutsideTheRange)
{
    struct EndCase
    {
        const char* name;
        uint64_t start;
        uint64_t length;
        int reads;  // 4-byte reads from the start
        bool align; // then one byte and a move to the next multiple of 4
        uint64_t end;
        bool reported;
    };
    const EndCase kCases[] = {
        {"AtTheRangeEnd", 4, 8, 2, false, 12, false},
        {"AlignedPastTheRangeEnd", 0, 5, 1, true, 8, true},
        {"InALaterBlockAtTheRangeEnd", 8, 16, 4, false, 24, false},
        {"InALaterBlockPastTheRangeEnd", 8, 14, 4, false, 24, true},
    };
    OneSlotReader reader;
    for (const EndCase& test : kCases)
    {
        SCOPED_TRACE(test.name);
        ScopedLogCapture log;
        StreamReadCursor cursor;
        // Another range first, so that the case's range is a moved-to one.
        cursor.Init(reader, 0, 4);
        cursor.FinishRange();
        cursor.MoveToRange(reader, test.start, test.length);
        uint32_t value = 0;
        for (int i = 0; i < test.reads; ++i)
            cursor.Read(value);
        EXPECT_EQ(value, Bytes4(uint8_t(test.start + 4 * (test.reads - 1))));
        if (test.align)
        {
            uint8_t byte = 0;
            cursor.Read(byte);
            cursor.AlignTo4();
        }
        EXPECT_FALSE(cursor.HasFailed());
        EXPECT_EQ(cursor.FinishRange(), test.end);
        EXPECT_EQ(cursor.HasFailed(), test.reported);
        EXPECT_EQ(log.Count(kCorrupted), test.reported ? 1u : 0u);
        cursor.Finish();
    }
}

// A positioned read before the range start but inside the locked block is
// served by the fast path; the end it leaves is still reported.
TEST(StreamReadCursorTest, FinishRangeReportsAnEndBeforeTheRangeStart)
{
    ScopedLogCapture log;
    RecordingReader reader(64);
    StreamReadCursor cursor;
    cursor.Init(reader, 0, 4);
    cursor.FinishRange();
    cursor.MoveToRange(reader, 8, 8);
    EXPECT_EQ(cursor.ReadUInt8At(4), 4u);
    EXPECT_FALSE(cursor.HasFailed());
    EXPECT_EQ(cursor.FinishRange(), 5u);
    EXPECT_TRUE(cursor.HasFailed());
    EXPECT_EQ(log.Count(kCorrupted), 1u);
    cursor.Finish();
}

// A span is checked once against the locked block and then reads values at
// distances from its position with one compare; whatever changes the locked
// block or its clipped end, and any failure, closes it, so that no value is
// read through it from a block that is gone or past an end that moved.
TEST(StreamReadCursorTest, ASpanReadsOnlyInsideTheBlockItWasCheckedAgainst)
{
    struct SpanCase
    {
        const char* name;
        void (*change)(StreamReadCursor& cursor, RecordingReader& reader);
        bool staysOpen;
    };
    const SpanCase kCases[] = {
        {"NothingChanged", [](StreamReadCursor&, RecordingReader&) {}, true},
        {"MovedInsideTheBlock", [](StreamReadCursor& cursor, RecordingReader&) { cursor.SetPosition(14); }, true},
        {"MovedToAnotherBlock", [](StreamReadCursor& cursor, RecordingReader&) { cursor.SetPosition(20); }, false},
        {"ReadAcrossTheBlockEnd", [](StreamReadCursor& cursor, RecordingReader&) { cursor.ReadUInt32At(14); }, false},
        {"RangeMovedInsideTheBlock",
         [](StreamReadCursor& cursor, RecordingReader& reader) { cursor.MoveToRange(reader, 4, 40); }, false},
        {"RangeMovedToAnotherBlock",
         [](StreamReadCursor& cursor, RecordingReader& reader) { cursor.MoveToRange(reader, 16, 8); }, false},
        {"InitAgain", [](StreamReadCursor& cursor, RecordingReader& reader) { cursor.Init(reader, 0, 64); }, false},
        {"Finished", [](StreamReadCursor& cursor, RecordingReader&) { cursor.Finish(); }, false},
        {"Swapped",
         [](StreamReadCursor& cursor, RecordingReader& reader)
         {
             StreamReadCursor other;
             other.Init(reader, 0, 64);
             cursor.Swap(other);
             cursor.Swap(other);
             other.Finish();
         },
         false},
        {"FailedRead", [](StreamReadCursor& cursor, RecordingReader&) { cursor.ReadUInt32At(60); }, false},
        // From the block end (where the read before left the cursor) into
        // whole blocks the source fails to read.
        {"FailedBulkRead",
         [](StreamReadCursor& cursor, RecordingReader& reader)
         {
             reader.failBulkReads = true;
             uint8_t bytes[32];
             cursor.ReadBlock(bytes, sizeof(bytes));
         },
         false},
    };
    for (const SpanCase& test : kCases)
    {
        SCOPED_TRACE(test.name);
        ScopedLogCapture log;
        RecordingReader reader(64);
        StreamReadCursor cursor;
        cursor.Init(reader, 0, 48);
        // Bytes 4..15 of block 0: 12 bytes from the span's position.
        ASSERT_TRUE(cursor.OpenSpan(4));
        uint32_t value = 0;
        EXPECT_TRUE(cursor.TryReadInSpan(8, value));
        EXPECT_EQ(value, Bytes4(12));
        EXPECT_EQ(cursor.GetPosition(), 16u);
        EXPECT_FALSE(cursor.TryReadInSpan(9, value)); // would end past the block
        test.change(cursor, reader);
        EXPECT_EQ(cursor.HasOpenSpan(), test.staysOpen);
        value = 0;
        EXPECT_EQ(cursor.TryReadInSpan(0, value), test.staysOpen);
        EXPECT_EQ(value, test.staysOpen ? Bytes4(4) : 0u);
        cursor.Finish();
        EXPECT_EQ(reader.locked, 0);
    }

    ScopedLogCapture log;
    RecordingReader reader(64);
    StreamReadCursor cursor;
    // The span ends where the range clips the block, and a position outside the
    // block, or on a failed cursor, opens none.
    cursor.Init(reader, 0, 10);
    ASSERT_TRUE(cursor.OpenSpan(4));
    uint16_t half = 0;
    EXPECT_TRUE(cursor.TryReadInSpan(4, half));
    EXPECT_EQ(half, 8 | (9 << 8));
    uint32_t value = 0;
    EXPECT_FALSE(cursor.TryReadInSpan(4, value));
    EXPECT_TRUE(cursor.OpenSpan(10)); // the end: an empty span
    EXPECT_FALSE(cursor.TryReadInSpan(0, half));
    EXPECT_FALSE(cursor.OpenSpan(11));
    EXPECT_FALSE(cursor.OpenSpan(20));
    // Before the locked block (block 1 from 16): none either.
    cursor.MoveToRange(reader, 16, 16);
    EXPECT_TRUE(cursor.OpenSpan(16));
    EXPECT_FALSE(cursor.OpenSpan(4));
    EXPECT_FALSE(cursor.TryReadInSpan(0, half));
    cursor.MoveToRange(reader, 0, 64);
    cursor.ReadUInt32At(64);
    ASSERT_TRUE(cursor.HasFailed());
    EXPECT_FALSE(cursor.OpenSpan(0));
    EXPECT_FALSE(cursor.TryReadInSpan(0, half));
    cursor.Finish();
}

// Values of sizes that are no power of two are copied in pieces: each piece
// lands where it belongs.
template <size_t N>
struct OddBytes
{
    uint8_t bytes[N];
};

template <size_t... Sizes>
void ExpectOddSizesReadTheirBytes(std::index_sequence<Sizes...>)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    dynamic_array<uint8_t> bytes;
    bytes.Resize(64);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    MemoryCacheReader reader(bytes);
    auto readOne = [&reader](auto value)
    {
        constexpr size_t kSize = sizeof(value.bytes);
        StreamReadCursor cursor;
        cursor.Init(reader, 1, 40); // an odd address as well
        ASSERT_TRUE(cursor.TryRead(value)) << kSize;
        for (size_t i = 0; i < kSize; ++i)
            EXPECT_EQ(value.bytes[i], uint8_t(1 + i)) << kSize << " bytes, byte " << i;
        EXPECT_EQ(cursor.GetPosition(), 1 + kSize);
        cursor.Finish();
    };
    (readOne(OddBytes<Sizes + 1>{}), ...);
}

TEST(StreamReadCursorTest, ValuesOfAnySizeReadTheirBytes)
{
    ExpectOddSizesReadTheirBytes(std::make_index_sequence<36>());
}

TEST(StreamReadCursorTest, DefaultMemoryAddressIsRefused)
{
    RecordingReader reader(4);
    ScopedLogCapture log;
    EXPECT_EQ(reader.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(log.Errors(),
              std::vector<std::string>{"GetAddressOfMemory called on CacheReaderBase which does not support it"});
}

class StreamWriteCursorTest : public testing::Test
{
protected:
    void SetUp() override { AllocationManagerInstance().EnsureMainThreadAllocators(); }
};

TEST_F(StreamWriteCursorTest, WriteEndingAtBlockEndMovesToTheNextBlock)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    StreamWriteCursor cursor;
    cursor.Init(writer);
    cursor.SetPosition(252);
    cursor.Write(uint32_t(0x44332211));
    EXPECT_EQ(cursor.GetPosition(), 256u);
    EXPECT_EQ(writer.LockCount(), 1);
    EXPECT_EQ(bytes.size(), 512u); // block 1 is locked already
    EXPECT_TRUE(cursor.Finish());
    EXPECT_EQ(writer.LockCount(), 0);
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(bytes[252], 0x11);
    EXPECT_EQ(bytes[255], 0x44);
}

TEST_F(StreamWriteCursorTest, AlignPadsWithZeros)
{
    const uint64_t padding[] = {0, 3, 2, 1, 0};
    for (uint64_t start = 0; start < 5; ++start)
    {
        dynamic_array<uint8_t> bytes;
        MemoryCacheWriter writer(bytes);
        StreamWriteCursor cursor;
        cursor.Init(writer);
        for (uint64_t i = 0; i < start; ++i)
            cursor.Write(uint8_t(0xAA));
        cursor.AlignTo4();
        EXPECT_EQ(cursor.GetPosition(), start + padding[start]);
        cursor.Finish();
        for (uint64_t i = start; i < bytes.size(); ++i)
            EXPECT_EQ(bytes[i], 0);
    }
}

TEST_F(StreamWriteCursorTest, BulkWritesAcrossBlocksReadBackThroughTheReadCursor)
{
    std::vector<uint8_t> source(1000);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 7);
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    StreamWriteCursor cursor;
    cursor.Init(writer);
    cursor.Write(uint16_t(0xBEEF));
    cursor.WriteBlock(source.data(), source.size());
    cursor.AlignTo4();
    cursor.Write(uint64_t(0x0102030405060708));
    ASSERT_TRUE(cursor.Finish());
    ASSERT_EQ(bytes.size(), 2 + 1000 + 2 + 8u);

    MemoryCacheReader reader(bytes);
    StreamReadCursor read;
    read.Init(reader, 0, bytes.size());
    uint16_t head = 0;
    read.Read(head);
    EXPECT_EQ(head, 0xBEEF);
    std::vector<uint8_t> back(source.size());
    read.ReadBlock(back.data(), back.size());
    EXPECT_EQ(back, source);
    read.AlignTo4();
    uint64_t tail = 0;
    read.Read(tail);
    EXPECT_EQ(tail, 0x0102030405060708u);
    EXPECT_EQ(read.Finish(), bytes.size());
    EXPECT_FALSE(read.HasFailed());
    EXPECT_EQ(reader.LockCount(), 0);
}
