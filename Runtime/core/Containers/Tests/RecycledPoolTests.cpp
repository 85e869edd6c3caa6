#include "Runtime/core/Containers/RecycledPool.h"

#include <gtest/gtest.h>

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

} // namespace
