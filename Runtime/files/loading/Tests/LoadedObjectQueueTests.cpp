#include "Runtime/files/loading/LoadedObjectQueue.h"

#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace
{
// The upload queue's item: a 16-byte fence and an instance ID.
struct UploadItem
{
    uint64_t fence[2];
    int32_t instanceID;
    int32_t pad;
};
static_assert(sizeof(UploadItem) == 24);

UploadItem MakeUploadItem(int32_t id)
{
    UploadItem item{};
    item.fence[0] = static_cast<uint64_t>(id) * 3u;
    item.fence[1] = ~static_cast<uint64_t>(id);
    item.instanceID = id;
    return item;
}

int32_t PeekID(LoadedObjectQueue& queue)
{
    void* item = nullptr;
    if (!queue.Peek(&item))
        return -1;
    int32_t id = 0;
    std::memcpy(&id, static_cast<uint8_t*>(item) + (queue.GetItemSize() == 24 ? 16 : 0), sizeof(id));
    return id;
}
} // namespace

TEST(LoadedObjectQueueTest, EmptyPeekIsFalseAndChangesNoCount)
{
    LoadedObjectQueue queue(kMemSerialization, 4, 4096);
    void* item = &queue;
    EXPECT_FALSE(queue.Peek(&item));
    EXPECT_EQ(item, &queue);
    EXPECT_EQ(queue.GetCapacity(), 4096);
    EXPECT_EQ(queue.GetUsed(), 0);
    EXPECT_EQ(queue.GetBlockCount(), 1);
}

// A 32-byte block holding one 24-byte item has 8 bytes left at its end: the
// next item pads them and starts at position 0 of the same block once the first
// was read.
TEST(LoadedObjectQueueTest, ItemFacingTooFewBytesWrapsToStartOfSameBlock)
{
    LoadedObjectQueue queue(kMemSerialization, 24, 32);
    UploadItem first = MakeUploadItem(1);
    ASSERT_TRUE(queue.Push(&first));
    EXPECT_EQ(PeekID(queue), 1);
    queue.Pop();
    EXPECT_EQ(queue.GetUsed(), 0);

    UploadItem second = MakeUploadItem(2);
    ASSERT_TRUE(queue.Push(&second));
    EXPECT_EQ(queue.GetUsed(), 8 + 24); // the padding counts until it is skipped
    EXPECT_EQ(queue.GetBlockCount(), 1);
    void* item = nullptr;
    ASSERT_TRUE(queue.Peek(&item));
    EXPECT_EQ(std::memcmp(item, &second, sizeof(second)), 0);
    EXPECT_EQ(queue.GetUsed(), 24);
    queue.Pop();
    EXPECT_EQ(queue.GetUsed(), 0);
    EXPECT_FALSE(queue.Peek(&item));
}

// With the first item still unread the padded block is full: the item goes to a
// new block as large as the queue, and draining the old block retires it.
TEST(LoadedObjectQueueTest, PaddedFullBlockIsSkippedAndRetiredWithItsCapacity)
{
    LoadedObjectQueue queue(kMemSerialization, 24, 32);
    UploadItem first = MakeUploadItem(1);
    UploadItem second = MakeUploadItem(2);
    ASSERT_TRUE(queue.Push(&first));
    ASSERT_TRUE(queue.Push(&second));
    EXPECT_EQ(queue.GetBlockCount(), 2);
    EXPECT_EQ(queue.GetCapacity(), 64);
    EXPECT_EQ(queue.GetUsed(), 24 + 8 + 24);

    EXPECT_EQ(PeekID(queue), 1);
    queue.Pop();
    EXPECT_EQ(queue.GetCapacity(), 64); // padding not yet skipped
    EXPECT_EQ(PeekID(queue), 2);
    EXPECT_EQ(queue.GetCapacity(), 32);
    EXPECT_EQ(queue.GetBlockCount(), 1);
    EXPECT_EQ(queue.GetUsed(), 24);
    queue.Pop();
    EXPECT_EQ(queue.GetUsed(), 0);
}

TEST(LoadedObjectQueueTest, GrowsByDoublingAndDrainsInOrder)
{
    LoadedObjectQueue queue(kMemSerialization, 4, 16);
    for (int32_t id = 0; id < 9; ++id)
        ASSERT_TRUE(queue.Push(&id));
    // 16 (4 items) + 16 (4 items) + 32 (1 item)
    EXPECT_EQ(queue.GetCapacity(), 64);
    EXPECT_EQ(queue.GetBlockCount(), 3);

    for (int32_t id = 0; id < 4; ++id)
    {
        ASSERT_EQ(PeekID(queue), id);
        queue.Pop();
    }
    // The full first block had a successor: its 16 bytes are gone.
    EXPECT_EQ(queue.GetCapacity(), 48);
    for (int32_t id = 4; id < 9; ++id)
    {
        ASSERT_EQ(PeekID(queue), id);
        queue.Pop();
    }
    EXPECT_EQ(queue.GetCapacity(), 32);
    EXPECT_EQ(queue.GetUsed(), 0);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(LoadedObjectQueueTest, LimitRefusesPushUntilConsumerFreesBytes)
{
    LoadedObjectQueue queue(kMemSerialization, 4, 16, 8);
    int32_t ids[] = {1, 2, 3};
    EXPECT_TRUE(queue.Push(&ids[0]));
    EXPECT_TRUE(queue.Push(&ids[1]));
    EXPECT_FALSE(queue.Push(&ids[2]));
    EXPECT_EQ(queue.GetUsed(), 8);
    EXPECT_EQ(PeekID(queue), 1);
    queue.Pop();
    EXPECT_TRUE(queue.Push(&ids[2]));
    EXPECT_EQ(PeekID(queue), 2);
    queue.Pop();
    EXPECT_EQ(PeekID(queue), 3);
}

// A full block that the consumer has read out is written again from position 0:
// no successor is needed.
TEST(LoadedObjectQueueTest, FullBlockReadOutIsReusedInPlace)
{
    LoadedObjectQueue queue(kMemSerialization, 4, 8);
    int32_t ids[] = {1, 2, 3};
    ASSERT_TRUE(queue.Push(&ids[0]));
    ASSERT_TRUE(queue.Push(&ids[1]));
    EXPECT_EQ(PeekID(queue), 1);
    queue.Pop();
    EXPECT_EQ(PeekID(queue), 2);
    queue.Pop();
    EXPECT_EQ(PeekID(queue), -1);
    ASSERT_TRUE(queue.Push(&ids[2]));
    EXPECT_EQ(queue.GetBlockCount(), 1);
    EXPECT_EQ(PeekID(queue), 3);
}

struct QueueThreadCase
{
    const char* name;
    uint32_t itemSize;
    uint32_t firstBlock;
    int32_t limit;
};

class LoadedObjectQueueThreadTest : public testing::TestWithParam<QueueThreadCase>
{
};

// A million items from a producer thread arrive whole and in order.
TEST_P(LoadedObjectQueueThreadTest, MillionItemsArriveWholeAndInOrder)
{
    constexpr int32_t kCount = 1000000;
    const QueueThreadCase& param = GetParam();
    LoadedObjectQueue queue(kMemSerialization, param.itemSize, param.firstBlock, param.limit);

    std::thread producer(
        [&]
        {
            for (int32_t id = 0; id < kCount; ++id)
            {
                UploadItem upload = MakeUploadItem(id);
                const void* item = param.itemSize == 24 ? static_cast<const void*>(&upload) : &id;
                while (!queue.Push(item))
                    std::this_thread::yield();
            }
        });

    int32_t expected = 0;
    int32_t mismatches = 0;
    while (expected < kCount)
    {
        void* item = nullptr;
        if (!queue.Peek(&item))
        {
            std::this_thread::yield();
            continue;
        }
        if (param.itemSize == 24)
        {
            const UploadItem want = MakeUploadItem(expected);
            mismatches += std::memcmp(item, &want, sizeof(want)) != 0 ? 1 : 0;
        }
        else
        {
            int32_t id = 0;
            std::memcpy(&id, item, sizeof(id));
            mismatches += id != expected ? 1 : 0;
        }
        queue.Pop();
        ++expected;
    }
    producer.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.GetUsed(), 0);
}

const QueueThreadCase kQueueThreadCases[] = {
    {"InstanceIDsGrowing", 4, 4096, INT32_MAX},
    {"UploadRecordsLimited", 24, 64, 1024},
};
INSTANTIATE_TEST_SUITE_P(Loading, LoadedObjectQueueThreadTest, testing::ValuesIn(kQueueThreadCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });
