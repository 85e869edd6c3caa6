/*
 * Checks that a received stream gives back the bytes appended to it, and that a refused append
 * leaves it unchanged. In both tests the bytes go into the ring first and are then announced to
 * the stream.
 */
#include "Runtime/files/archive/ArchiveReceivedStream.h"

#include <gtest/gtest.h>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/archive/Tests/ArchiveTestSupport.h"
#include "Runtime/files/vfs/RingBufferMemoryFileData.h"
#include "Runtime/memory/MemoryManager.h"

TEST_F(ArchiveTest, ReceivedStreamShowsEveryByteReceived)
{
    RingBufferMemoryFileData* ring = VELTO_NEW(RingBufferMemoryFileData, kMemFile, kMemFile);
    // The test fills the ring and reads from it by itself, so nobody else could end a wait.
    ring->SetWaitMode(false);
    ArchiveReceivedStream stream(ring);
    ring->Release(); // the stream holds it
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(ring->Write(0, sizeof(bytes), bytes), sizeof(bytes));
    ASSERT_TRUE(stream.Append(bytes, sizeof(bytes)));
    EXPECT_EQ(stream.Size(), 5u);
    uint8_t out[8] = {};
    uint64_t read = 0;
    // Eight bytes are asked for from offset 1, but only 5 - 1 = 4 follow, so the read is shortened
    // and still succeeds.
    ASSERT_TRUE(stream.ReadAt(1, sizeof(out), out, &read));
    ASSERT_EQ(read, 4u);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[3], 5);
}

// Bytes the stream cannot keep are refused, not half copied: the stream stays
// as it was and says so.
TEST_F(ArchiveTest, ReceivedStreamThatCannotGrowRefusesTheBytes)
{
    RingBufferMemoryFileData* ring = VELTO_NEW(RingBufferMemoryFileData, kMemFile, kMemFile);
    ring->SetWaitMode(false);
    ArchiveReceivedStream stream(ring);
    ring->Release();
    const uint8_t bytes[3] = {7, 8, 9};
    ASSERT_EQ(ring->Write(0, sizeof(bytes), bytes), sizeof(bytes));
    ASSERT_TRUE(stream.Append(bytes, sizeof(bytes)));

    ScopedLogCapture log;
    // The size is far beyond the three bytes in the array, so the refusal has to come before any
    // byte is copied.
    EXPECT_FALSE(stream.Append(bytes, SIZE_MAX - 100));
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Overflow in memory allocator."});
    EXPECT_EQ(stream.Size(), 3u);
    uint8_t out[3] = {};
    uint64_t read = 0;
    ASSERT_TRUE(stream.ReadAt(0, sizeof(out), out, &read));
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(out[2], 9);
}
