/*
 * Exercises a slot pool whose registered data and bit columns grow and are filled along with its
 * slots, then the bit-word helpers. The tests allocate and free slots, then read the column
 * storage directly to see which values and bits the pool wrote. Columns are declared after their
 * pool, so they unregister while it still exists.
 */
#include "Runtime/core/Containers/ColumnSlotPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/core/Containers/BitWords.h"

namespace
{
// Index 37 reads bit 5 of word 1.
bool BitOf(const uint32_t* words, int32_t index)
{
    return ((words[index / 32] >> (index % 32)) & 1u) != 0;
}

// Registers the address of its own m_Storage, which the pool fills in as it grows. The object must
// therefore stay in place until its destructor unregisters that address.
struct DataColumn
{
    explicit DataColumn(ColumnSlotPool& pool, int32_t allocateValue = 7, int32_t freeValue = -1)
        : m_Pool(pool)
        , m_AllocateValue(allocateValue)
        , m_FreeValue(freeValue)
    {
        pool.AddDataColumn(sizeof(int32_t), reinterpret_cast<void**>(&m_Storage), &m_AllocateValue, &m_FreeValue);
    }
    ~DataColumn() { m_Pool.RemoveDataColumn(reinterpret_cast<void**>(&m_Storage)); }

    ColumnSlotPool& m_Pool;
    int32_t m_AllocateValue;
    int32_t m_FreeValue;
    int32_t* m_Storage = reinterpret_cast<int32_t*>(0x1); // AddDataColumn must clear it
};
} // namespace

TEST(ColumnSlotPoolTest, CapacityDoublesFromOneAndColumnsFollow)
{
    ColumnSlotPool pool;
    DataColumn data(pool);
    EXPECT_EQ(data.m_Storage, nullptr);
    OwnCountBitColumn flagged(pool, true);
    OwnCountBitColumn unflagged(pool, false);

    // Slots 0, 1, 2 and 4 each find the pool full and make it grow; slot 3 fits in capacity 4.
    const int32_t expectedCapacity[] = {1, 2, 4, 4, 8};
    for (int32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(pool.Allocate(), i);
        EXPECT_EQ(pool.GetCapacity(), expectedCapacity[i]);
        EXPECT_EQ(data.m_Storage[i], 7);
        EXPECT_TRUE(BitOf(flagged.GetWords(), i));
        EXPECT_FALSE(BitOf(unflagged.GetWords(), i));
    }
    EXPECT_EQ(pool.GetCount(), 5);
    EXPECT_EQ(flagged.GetSetCount(), 5);
    EXPECT_EQ(unflagged.GetSetCount(), 0);

    pool.Free(3);
    // Freeing writes the column's free value and clears the slot's bit, taking the flagged count
    // from 5 to 4.
    EXPECT_EQ(data.m_Storage[3], -1);
    EXPECT_FALSE(BitOf(flagged.GetWords(), 3));
    EXPECT_EQ(flagged.GetSetCount(), 4);
}

TEST(ColumnSlotPoolTest, RandomOperationsMatchReference)
{
    ColumnSlotPool pool;
    DataColumn data(pool, 11, 22);
    SharedCountBitColumn sharedOn(pool, true);
    SharedCountBitColumn sharedOff(pool, false);
    OwnCountBitColumn own(pool, true);

    std::vector<int32_t> live;
    std::vector<int32_t> freed; // a stack: last freed is reused first
    // The fixed seed repeats the same sequence on every run.
    std::mt19937 random(3);
    for (int step = 0; step < 3000; ++step)
    {
        // About two steps in three allocate, so the pool keeps growing while frees still leave
        // slots to reuse.
        if (live.empty() || random() % 3 != 0)
        {
            // With no freed slot waiting, the next index is the count, which has to be read before
            // Allocate changes it.
            const int32_t expected = freed.empty() ? pool.GetCount() : freed.back();
            if (!freed.empty())
                freed.pop_back();
            const int32_t index = pool.Allocate();
            ASSERT_EQ(index, expected);
            live.push_back(index);
        }
        else
        {
            const size_t pick = random() % live.size();
            const int32_t index = live[pick];
            live.erase(live.begin() + pick);
            pool.Free(index);
            freed.push_back(index);
        }
        ASSERT_EQ(own.GetSetCount(), int32_t(live.size()));
        // Of the two shared columns only sharedOn sets bits, so the shared total equals the live
        // slots and not twice that.
        ASSERT_EQ(pool.GetSharedSetCount(), int32_t(live.size()));
    }
    ASSERT_GE(pool.GetCapacity(), pool.GetCount());
    for (int32_t index : live)
    {
        EXPECT_EQ(data.m_Storage[index], 11);
        EXPECT_TRUE(BitOf(sharedOn.GetWords(), index));
        EXPECT_FALSE(BitOf(sharedOff.GetWords(), index));
    }
    // Slots still on the stack were not reused, so they must keep the free value.
    for (int32_t index : freed)
    {
        EXPECT_EQ(data.m_Storage[index], 22);
        EXPECT_FALSE(BitOf(own.GetWords(), index));
    }
}

TEST(ColumnSlotPoolTest, ColumnAddedAfterSlotsExistWaitsForTheNextGrowth)
{
    ColumnSlotPool pool;
    EXPECT_EQ(pool.Allocate(), 0); // capacity 1: one bit word

    // Capacity 1 to 2 keeps the word count at 1, yet the late bit column has
    // no words at all and must get them now.
    OwnCountBitColumn lateBits(pool, true);
    DataColumn lateData(pool);
    EXPECT_EQ(lateBits.GetWords(), nullptr);
    EXPECT_EQ(lateData.m_Storage, nullptr);

    // Reusing a freed slot does not grow: the late columns are skipped.
    pool.Free(0);
    EXPECT_EQ(pool.Allocate(), 0);
    EXPECT_EQ(lateBits.GetSetCount(), 0);

    // Slot 1 exceeds capacity 1, and this growth gives both late columns their storage. Only the
    // new slot is filled in; slot 0 gets no bit although it is live.
    EXPECT_EQ(pool.Allocate(), 1);
    EXPECT_EQ(pool.GetCapacity(), 2);
    ASSERT_NE(lateBits.GetWords(), nullptr);
    ASSERT_NE(lateData.m_Storage, nullptr);
    EXPECT_FALSE(BitOf(lateBits.GetWords(), 0)); // older slot reads as clear
    EXPECT_TRUE(BitOf(lateBits.GetWords(), 1));
    EXPECT_EQ(lateData.m_Storage[1], 7);

    // Freeing the older slot must not count down a bit it never set.
    pool.Free(0);
    // The remaining 1 is slot 1's bit; a decrement without looking at slot 0's bit would give 0.
    EXPECT_EQ(lateBits.GetSetCount(), 1);
}

TEST(ColumnSlotPoolTest, RemovingColumnsKeepsTheOthersRegistered)
{
    ColumnSlotPool pool;
    // Held by pointer so that it can be destroyed while the pool and the other columns live on.
    auto first = std::make_unique<OwnCountBitColumn>(pool, true);
    OwnCountBitColumn second(pool, true);
    DataColumn data(pool);
    int32_t* other = nullptr;
    pool.RemoveDataColumn(reinterpret_cast<void**>(&other)); // not registered: nothing

    pool.Allocate();
    first.reset(); // the last record takes its place
    pool.Allocate();
    // Slots 0 and 1 both count, so the column missed no allocation when its neighbour was removed.
    EXPECT_EQ(second.GetSetCount(), 2);
    EXPECT_EQ(data.m_Storage[1], 7);

    // The destructor of data removes the same address again later, which is the harmless
    // unregistered case from above.
    pool.RemoveDataColumn(reinterpret_cast<void**>(&data.m_Storage));
    EXPECT_EQ(data.m_Storage, nullptr);
    // The third slot takes the capacity from 2 to 4, so a column still registered would receive
    // storage here.
    pool.Allocate(); // grows without the removed column
    EXPECT_EQ(data.m_Storage, nullptr);
}

TEST(BitWordsTest, CountsAndWordOperations)
{
    EXPECT_EQ(BitWordCount(0), 0u);
    EXPECT_EQ(BitWordCount(1), 1u);
    EXPECT_EQ(BitWordCount(32), 1u);
    EXPECT_EQ(BitWordCount(33), 2u);

    uint32_t target[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xABCDu};
    const uint32_t mask[3] = {0x0000FFFFu, 0x80000001u, 0xFFFFu};
    // Bit counts round up to whole words: 33 bits cover all of word 1, so mask bit 31 there also
    // applies and leaves 0x7FFFFFFE.
    ClearBitsOf(mask, 33, target); // two words; the third is untouched
    EXPECT_EQ(target[0], 0xFFFF0000u);
    EXPECT_EQ(target[1], 0x7FFFFFFEu);
    EXPECT_EQ(target[2], 0xABCDu);

    uint32_t copy[3] = {1, 1, 1};
    // 64 bits are exactly two words, so the third keeps its 1.
    CopyBitWords(target, 64, copy);
    EXPECT_EQ(copy[1], 0x7FFFFFFEu);
    EXPECT_EQ(copy[2], 1u);
    ClearBitWords(copy, 33);
    EXPECT_EQ(copy[0], 0u);
    EXPECT_EQ(copy[1], 0u);
    EXPECT_EQ(copy[2], 1u);
}
