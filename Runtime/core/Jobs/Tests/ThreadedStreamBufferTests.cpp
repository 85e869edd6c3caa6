#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "Runtime/core/Jobs/Tests/CountingAllocator.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed;
    for (uint8_t& byte : bytes)
    {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// A stream that deadlocks would hang the whole test binary. The work runs on
// its own thread instead, and a stall becomes a failure: the stuck threads
// cannot be recovered, so the process ends. The bound is far beyond what the
// work needs and no result depends on it.
void RunFailingOnDeadlock(const std::function<void()>& work)
{
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    std::thread runner(
        [&]
        {
            work();
            finished.set_value();
        });
    if (done.wait_for(std::chrono::minutes(2)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the stream stalled: both sides wait for each other";
        std::fflush(stdout);
        std::_Exit(1);
    }
    runner.join();
}

struct LargeDataCase
{
    const char* name;
    uint32_t ring;
    uint32_t chunk;
    uint32_t alignment;
};

// Chunks within a marker's size of the ring, or of the room left after the
// size record or a wrap: the writer must never wait for room that only its
// own unpublished chunk could free.
const LargeDataCase kLargeDataCases[] = {
    {"ChunkAsLargeAsTheRing", 4096, 4096, 4},         {"ChunkFillsTheRingAfterTheSizeRecord", 4100, 4096, 4},
    {"ChunkOneMarkerShortOfTheRing", 8192, 8188, 4},  {"ChunkRingMinusFour", 1000, 996, 4},
    {"RoomForSizeChunkAndMarker", 4104, 4096, 4},     {"ChunkLargerThanTheRing", 1024, 5000, 4},
    {"AlignedChunkAsLargeAsTheRing", 4096, 4096, 16}, {"AlignedChunkPaddedPastTheRing", 4160, 4096, 64},
    {"SmallestRingForTheAlignment", 52, 40, 16},
};

class LargeDataTransferTest : public testing::TestWithParam<LargeDataCase>
{
};

TEST_P(LargeDataTransferTest, ArrivesWholeWithoutStalling)
{
    const LargeDataCase& c = GetParam();
    ThreadedStreamBuffer stream(kStreamThreadedRing, c.ring, kMemTest);
    // Several chunks, the last one short, and a record before and after, so
    // that chunks start at many ring positions.
    const std::vector<uint8_t> sent = PatternBytes(3 * static_cast<size_t>(c.chunk) + 52, c.ring);
    std::vector<uint8_t> received(sent.size(), 0);
    uint32_t leading = 0;
    uint32_t trailing = 0;
    ScopedLogCapture capture;

    RunFailingOnDeadlock(
        [&]
        {
            std::thread reader(
                [&]
                {
                    for (int round = 0; round < 3; ++round)
                    {
                        leading = stream.ReadValueType<uint32_t>();
                        stream.ReadLargeData(received.data(), static_cast<uint32_t>(received.size()), c.alignment,
                                             c.chunk);
                        trailing = stream.ReadValueType<uint32_t>();
                        stream.ReleaseReads();
                    }
                });
            for (int round = 0; round < 3; ++round)
            {
                stream.WriteValueType<uint32_t>(0xA11CEu + round);
                stream.WriteLargeData(sent.data(), static_cast<uint32_t>(sent.size()), c.alignment, c.chunk);
                stream.WriteValueType<uint32_t>(0xB0Bu + round);
                stream.SubmitWrites();
            }
            reader.join();
        });

    EXPECT_EQ(received, sent);
    EXPECT_EQ(leading, 0xA11CEu + 2);
    EXPECT_EQ(trailing, 0xB0Bu + 2);
    EXPECT_TRUE(capture.Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Jobs, LargeDataTransferTest, testing::ValuesIn(kLargeDataCases),
                         [](const testing::TestParamInfo<LargeDataCase>& paramInfo)
                         { return std::string(paramInfo.param.name); });

// No chunk could fit at some ring positions: both sides refuse before they
// write or read anything, so neither can wait.
TEST(ThreadedStreamBufferTest, RingTooSmallForTheAlignmentRefusesLargeDataOnBothSides)
{
    ThreadedStreamBuffer stream(kStreamThreadedRing, 64, kMemTest);
    const std::vector<uint8_t> sent = PatternBytes(100, 3);
    std::vector<uint8_t> received(sent.size(), 0);
    ScopedLogCapture capture;
    RunFailingOnDeadlock(
        [&]
        {
            stream.WriteLargeData(sent.data(), 100, 32, 32);
            stream.ReadLargeData(received.data(), 100, 32, 32);
        });
    EXPECT_EQ(stream.GetWritePosition(), 0u);
    EXPECT_EQ(stream.GetReadPosition(), 0u);
    EXPECT_EQ(capture.Errors(),
              (std::vector<std::string>{
                  "ThreadedStreamBuffer::WriteLargeData(): a 64-byte ring cannot carry data aligned to 32 bytes",
                  "ThreadedStreamBuffer::ReadLargeData(): a 64-byte ring cannot carry data aligned to 32 bytes",
              }));
}

TEST(ThreadedStreamBufferTest, LargeBlockCrossesASmallerRingInChunksWhileBothThreadsRun)
{
    ThreadedStreamBuffer stream(kStreamThreadedRing, 65536, kMemTest);
    const std::vector<uint8_t> sent = PatternBytes(100000, 7);
    std::vector<uint8_t> received(sent.size(), 0);
    uint32_t trailer = 0;

    std::thread reader(
        [&]
        {
            stream.ReadLargeData(received.data(), static_cast<uint32_t>(received.size()), 4, 4096);
            trailer = stream.ReadValueType<uint32_t>();
            stream.ReleaseReads();
        });
    stream.WriteLargeData(sent.data(), static_cast<uint32_t>(sent.size()), 4, 4096);
    stream.WriteValueType<uint32_t>(0xC0FFEEu);
    stream.SubmitWrites();
    reader.join();

    EXPECT_EQ(received, sent);
    EXPECT_EQ(trailer, 0xC0FFEEu);
}

// Records of many sizes and alignments lap a small ring thousands of times, so
// that both sides wrap, run out of room or data, and sleep.
TEST(ThreadedStreamBufferTest, MixedRecordsLapASmallRingIntact)
{
    constexpr int kRecords = 20000;
    ThreadedStreamBuffer stream(kStreamThreadedRing, 1024, kMemTest);
    int mismatches = 0;

    std::thread reader(
        [&]
        {
            for (int i = 0; i < kRecords; ++i)
            {
                const uint32_t length = stream.ReadValueType<uint32_t>();
                const uint64_t tag = stream.ReadValueType<uint64_t>();
                const auto* payload = static_cast<const uint8_t*>(stream.GetReadData(length, 16));
                if (tag != static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull || payload == nullptr ||
                    PatternBytes(length, i) != std::vector<uint8_t>(payload, payload + length))
                    ++mismatches;
                // Each side publishes before it can block on the other: a side
                // that sat on unpublished progress while waiting would stall both.
                stream.ReleaseReads();
            }
        });
    for (int i = 0; i < kRecords; ++i)
    {
        const uint32_t length = static_cast<uint32_t>((i * 37) % 300);
        stream.WriteValueType<uint32_t>(length);
        stream.WriteValueType<uint64_t>(static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull);
        void* payload = stream.GetWriteData(length, 16);
        ASSERT_NE(payload, nullptr);
        const std::vector<uint8_t> bytes = PatternBytes(length, i);
        std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(payload));
        stream.SubmitWrites();
    }
    reader.join();
    EXPECT_EQ(mismatches, 0);
}

TEST(ThreadedStreamBufferTest, RecordThatDoesNotFitBeforeTheEndStartsTheNextLapOnBothSides)
{
    ThreadedStreamBuffer stream(kStreamThreadedRing, 64, kMemTest);
    const char* base = static_cast<const char*>(stream.GetBuffer());

    ASSERT_EQ(stream.GetWriteData(40), base);
    stream.SubmitWrites();
    ASSERT_EQ(stream.GetReadData(40), base);
    stream.ReleaseReads();

    // 40 + 32 passes 64: the record goes to offset 0, into the space just read.
    void* wrapped = stream.GetWriteData(32);
    EXPECT_EQ(wrapped, base);
    std::memset(wrapped, 0x5A, 32);
    stream.SubmitWrites();
    const void* read = stream.GetReadData(32);
    EXPECT_EQ(read, base);
    EXPECT_EQ(stream.GetReadPosition(), 32u);
    EXPECT_EQ(static_cast<const uint8_t*>(read)[31], 0x5A);
}

TEST(ThreadedStreamBufferTest, GrowableBufferGrowsByTheLargerOfRecordAndMinimum)
{
    struct Case
    {
        uint32_t initialSize;
        uint32_t filled; // bytes written first in 4-byte records
        uint32_t record;
        uint32_t alignment;
        uint32_t expectedSize;
    };
    const Case cases[] = {
        {0, 0, 4, 4, 8192},
        {0, 0, 20000, 4, 20000},
        {8192, 8192, 4, 4, 16384},
        // Padding puts the start past the old end (100 -> 112): the buffer
        // must still reach the record's end.
        {100, 100, 20000, 16, 20112},
    };
    for (const Case& c : cases)
    {
        ThreadedStreamBuffer stream(kStreamGrowable, c.initialSize, kMemTest);
        for (uint32_t i = 0; i < c.filled / 4; ++i)
            stream.WriteValueType<uint32_t>(i);
        void* record = stream.GetWriteData(c.record, c.alignment);
        ASSERT_NE(record, nullptr);
        std::memset(record, 0xAB, c.record); // the whole record must be ours (ASan)
        EXPECT_EQ(stream.GetBufferSize(), c.expectedSize) << c.initialSize << " + " << c.record;

        // What was recorded reads back on the same thread.
        stream.SubmitWrites();
        for (uint32_t i = 0; i < c.filled / 4; ++i)
            ASSERT_EQ(stream.ReadValueType<uint32_t>(), i);
        EXPECT_EQ(static_cast<const uint8_t*>(stream.GetReadData(c.record, c.alignment))[c.record - 1], 0xAB);
        EXPECT_EQ(stream.GetRecordedSize(), stream.GetWritePosition());
    }
}

TEST(ThreadedStreamBufferTest, DestroyReleasesEverythingTheBufferCreatedInEveryMode)
{
    CountingAllocator allocator;
    for (int32_t mode : {kStreamThreadedRing, kStreamGrowable, kStreamCustomRing, kStreamReadOnlyView})
    {
        for (uint32_t size : {0u, 256u})
        {
            {
                ThreadedStreamBuffer stream;
                ASSERT_TRUE(stream.Create(mode, size, kCountingLabel));
                if (mode == kStreamGrowable)
                    stream.GetWriteData(300); // grows under the same label
                // Creating again releases the first set first.
                ASSERT_TRUE(stream.Create(mode, size, kCountingLabel));
            }
            EXPECT_EQ(allocator.LiveBlocks(), 0u) << "mode " << mode << ", size " << size;
        }
    }
    EXPECT_EQ(allocator.Allocations(), allocator.Frees());
}

TEST(ThreadedStreamBufferTest, ReadOnlyViewReadsItsBlockAndNeverFreesIt)
{
    CountingAllocator allocator;
    void* block = AllocateLabeled(16, 16, kCountingLabel, kAllocateOptionNone, __FILE__, __LINE__);
    const uint32_t values[4] = {11, 22, 33, 44};
    std::memcpy(block, values, sizeof(values));
    {
        ThreadedStreamBuffer view;
        view.CreateReadOnly(block, sizeof(values));
        EXPECT_EQ(view.GetReadBuffer(), block);
        EXPECT_EQ(view.GetMaxInlineDataSize(), 0u);
        EXPECT_EQ(view.GetRecordedSize(), 0u);
        for (uint32_t value : values)
            EXPECT_EQ(view.ReadValueType<uint32_t>(), value);

        ScopedLogCapture capture;
        EXPECT_EQ(view.GetReadData(4), nullptr);
        EXPECT_EQ(capture.Errors(),
                  std::vector<std::string>{
                      "ThreadedStreamBuffer::ReadUnderflow(): read of 4 bytes past the 0 readable bytes"});
        EXPECT_EQ(view.GetWriteData(4), nullptr);
        EXPECT_EQ(capture.Errors().back(), "ThreadedStreamBuffer::WriteOverflow(): a read-only stream takes no writes");
        view.Destroy();
    }
    EXPECT_EQ(allocator.Frees(), 0u);
    EXPECT_EQ(allocator.LiveBlocks(), 1u);
    FreeLabeled(block, kCountingLabel);
}

TEST(ThreadedStreamBufferTest, RecordsThatCanNeverFitAreRefusedInsteadOfWaitingForever)
{
    ScopedLogCapture capture;
    ThreadedStreamBuffer ring(kStreamThreadedRing, 64, kMemTest);
    EXPECT_EQ(ring.GetWriteData(68), nullptr);
    ThreadedStreamBuffer custom(kStreamCustomRing, 64, kMemTest);
    EXPECT_NE(custom.GetWriteData(60), nullptr);
    EXPECT_EQ(custom.GetWriteData(8), nullptr); // the base class makes no room
    ThreadedStreamBuffer unknown;
    EXPECT_FALSE(unknown.Create(3, 64, kMemTest));
    EXPECT_EQ(capture.Errors(),
              (std::vector<std::string>{
                  "ThreadedStreamBuffer::WriteOverflow(): a 68-byte record does not fit a 64-byte ring",
                  "ThreadedStreamBuffer::WriteOverflow(): no room was made for a 8-byte record",
                  "ThreadedStreamBuffer::Create(): unknown mode 3",
              }));
}
} // namespace
