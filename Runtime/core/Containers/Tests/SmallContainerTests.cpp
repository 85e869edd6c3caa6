/*
 * Tests BitArray, SortedIntPairTable and StlAllocator, using a RecordingAllocator for the two that
 * allocate under a label. The BitArray test compares whole 32-bit words, so a stray bit beyond the
 * array's size shows up. The table is searched for repeated and missing keys, and the allocator is
 * exercised through a std::vector.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/core/Containers/BitArray.h"
#include "Runtime/core/Containers/SortedIntPairTable.h"
#include "Runtime/core/Containers/StlAllocator.h"
#include "Runtime/core/Containers/Tests/RecordingAllocator.h"

namespace
{
using Kind = RecordingAllocator::Kind;

std::vector<uint32_t> Words(const BitArray& bits)
{
    return std::vector<uint32_t>(bits.Words(), bits.Words() + bits.WordCount());
}

TEST(BitArray, ResizeFillsNewBitsAndKeepsTheTailClear)
{
    RecordingAllocator recorder;
    {
        BitArray bits(recorder.Label());
        bits.Resize(40, true);
        // 40 bits fill one word and the low 8 bits of the next.
        EXPECT_EQ(Words(bits), (std::vector<uint32_t>{0xFFFFFFFFu, 0x000000FFu}));

        bits.Resize(36, false);
        EXPECT_EQ(Words(bits), (std::vector<uint32_t>{0xFFFFFFFFu, 0x0000000Fu}));

        // Growing with fill set also sets the old last word's unused bits.
        bits.Set(33, false);
        // Clearing bit 33 turned the second word from 0xF into 0xD. Growing to 45 leaves 13 bits
        // in that word and sets bits 4 to 12, which gives 0x1FFD with bit 33 still clear.
        bits.Resize(45, true);
        EXPECT_EQ(Words(bits), (std::vector<uint32_t>{0xFFFFFFFFu, 0x00001FFDu}));
        bits.Resize(70, false);
        EXPECT_EQ(Words(bits), (std::vector<uint32_t>{0xFFFFFFFFu, 0x00001FFDu, 0u}));
        EXPECT_TRUE(bits.Test(44));
        EXPECT_FALSE(bits.Test(45));
        EXPECT_FALSE(bits.Test(33));

        bits.Resize(70, true); // same size: nothing happens
        bits.Resize(0, true);
        EXPECT_EQ(bits.Words(), nullptr);
        EXPECT_EQ(bits.WordCount(), 0u);
        EXPECT_EQ(recorder.LiveBlocks(), 0u);
        // The fifth block: sizes 40, 36, 45, 70 and 3 each took one, while the repeated 70 and the
        // 0 took none.
        bits.Resize(3, true);
    }
    // Every size change took a new block; the last one was freed with the array.
    EXPECT_EQ(recorder.Count(Kind::Allocate), 5u);
    EXPECT_EQ(recorder.LiveBlocks(), 0u);
}

TEST(SortedIntPairTable, FindsTheFirstPairWithTheKey)
{
    SortedIntPairTable table;
    // Filled directly, so the test itself must keep the keys in order. Key 2 appears twice, 3
    // falls between two keys and 10 lies past the last.
    table.m_Pairs = {{-5, 1}, {2, 2}, {2, 3}, {9, 4}};
    ASSERT_NE(table.Find(2), table.end());
    EXPECT_EQ(table.Find(2)->value, 2);
    EXPECT_EQ(table.Find(-5)->value, 1);
    EXPECT_EQ(table.Find(9)->value, 4);
    EXPECT_EQ(table.Find(3), table.end());
    EXPECT_EQ(table.Find(10), table.end());
    EXPECT_EQ(SortedIntPairTable().Find(0), SortedIntPairTable().end());
}

TEST(StlAllocator, StandardContainersAllocateUnderTheLabel)
{
    RecordingAllocator recorder;
    {
        // The label is a template argument here and has to equal the recorder's default label.
        std::vector<int, StlAllocator<int, kRecordingLabel>> values;
        for (int i = 0; i < 100; ++i)
            values.push_back(i);
        EXPECT_EQ(values[99], 99);
    }
    const auto events = recorder.Events();
    ASSERT_FALSE(events.empty());
    for (const RecordingAllocator::Event& event : events)
    {
        // Free events carry alignment 0 and are left out.
        if (event.kind != Kind::Free)
        {
            EXPECT_EQ(event.alignment, 16u);
        }
    }
    EXPECT_EQ(recorder.LiveBlocks(), 0u);
}
} // namespace
