#include "Runtime/core/Containers/RecycledPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace
{
// Counts the live instances, so that the tests see what the pool frees.
struct PooledItem
{
    PooledItem() { ++s_Live; }
    ~PooledItem() { --s_Live; }
    std::vector<int> values;
    static inline int s_Live = 0;
};

TEST(RecycledPoolTest, GivesBackWhatWasReturnedWithItsCapacityAndFreesPastTheCap)
{
    std::unique_ptr<PooledItem> first = RecycledPool<PooledItem>::Take();
    first->values.assign(100, 7);
    PooledItem* address = first.get();
    RecycledPool<PooledItem>::GiveBack(std::move(first));
    std::unique_ptr<PooledItem> again = RecycledPool<PooledItem>::Take();
    EXPECT_EQ(again.get(), address);
    EXPECT_GE(again->values.capacity(), 100u) << "the taker resets, the pool keeps";

    // Given back from another thread, taken on this one.
    std::thread([&] { RecycledPool<PooledItem>::GiveBack(std::move(again)); }).join();
    again = RecycledPool<PooledItem>::Take();
    EXPECT_EQ(again.get(), address);
    RecycledPool<PooledItem>::GiveBack(std::move(again));

    // A burst of kKept + 3 given back keeps kKept alive.
    std::vector<std::unique_ptr<PooledItem>> burst;
    for (size_t i = 0; i < RecycledPool<PooledItem>::kKept + 3; ++i)
        burst.push_back(RecycledPool<PooledItem>::Take());
    for (std::unique_ptr<PooledItem>& item : burst)
        RecycledPool<PooledItem>::GiveBack(std::move(item));
    EXPECT_EQ(PooledItem::s_Live, static_cast<int>(RecycledPool<PooledItem>::kKept));
    RecycledPool<PooledItem>::GiveBack(nullptr);
    EXPECT_EQ(PooledItem::s_Live, static_cast<int>(RecycledPool<PooledItem>::kKept));
}

// A type whose own new and delete use the blocks, and a larger one derived
// from it.
struct BlockItem
{
    static void* operator new(size_t size) { return RecycledBlocks<BlockItem>::Take(size); }
    static void operator delete(void* block, size_t size) { RecycledBlocks<BlockItem>::GiveBack(block, size); }
    virtual ~BlockItem() = default;
    int value = 1;
};
struct LargerBlockItem : BlockItem
{
    char more[64] = {};
};

TEST(RecycledBlocksTest, ReusesTheBlockOfADeletedObjectAndFreesPastTheCap)
{
    BlockItem* first = new BlockItem();
    void* address = first;
    // Deleted on another thread, made again on this one: the same block,
    // built afresh.
    std::thread([&] { delete first; }).join();
    auto* again = new BlockItem();
    EXPECT_EQ(static_cast<void*>(again), address);
    EXPECT_EQ(again->value, 1);

    // A larger derived object gets a block of its own and never enters the
    // pool: the next plain object still takes the kept block.
    delete again;
    BlockItem* larger = new LargerBlockItem();
    EXPECT_NE(static_cast<void*>(larger), address);
    delete larger;
    again = new BlockItem();
    EXPECT_EQ(static_cast<void*>(again), address);
    delete again;

    // A burst of kKept + 3 deleted at once: the pool serves kKept of their
    // blocks.
    std::vector<BlockItem*> burst;
    for (size_t i = 0; i < RecycledBlocks<BlockItem>::kKept + 3; ++i)
        burst.push_back(new BlockItem());
    std::vector<void*> kept;
    for (BlockItem* item : burst)
        delete item;
    for (size_t i = 0; i < RecycledBlocks<BlockItem>::kKept; ++i)
        kept.push_back(RecycledBlocks<BlockItem>::Take(sizeof(BlockItem)));
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_NE(std::find(burst.begin(), burst.end(), kept[i]), burst.end()) << i;
    for (void* block : kept)
        RecycledBlocks<BlockItem>::GiveBack(block, sizeof(BlockItem));
}
} // namespace
