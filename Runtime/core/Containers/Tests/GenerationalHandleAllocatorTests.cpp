/*
 * Checks handles that carry an 8-bit generation above a 24-bit index. Indices start at 1, and
 * freed ones go to a list from which the last freed is taken first. Allocate raises the generation
 * of the index it hands out, so an earlier handle to the same index stops being valid until the
 * generation has wrapped round to its value. The last test compares random use with a map of
 * expected generations.
 */
#include "Runtime/core/Containers/GenerationalHandleAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

TEST(GenerationalHandleAllocatorTest, ReuseBumpsTheGeneration)
{
    GenerationalHandleAllocator handles(kMemDefault);
    const uint32_t first = handles.Allocate();
    // Generation 1 in the top byte, index 1 in the lower 24 bits.
    EXPECT_EQ(first, 0x01000001u);
    EXPECT_TRUE(handles.IsValid(first));
    // Index 0 is never handed out, so a zero handle can stand for none.
    EXPECT_FALSE(handles.IsValid(0));

    handles.Free(first);
    EXPECT_FALSE(handles.IsValid(first));
    const uint32_t second = handles.Allocate();
    EXPECT_EQ(second, 0x02000001u);
    EXPECT_FALSE(handles.IsValid(first)); // stale generation
    EXPECT_TRUE(handles.IsValid(second));
    // Index 1 is in use again, so the next one is 2. AllocateIndex answers the bare index, without
    // generation bits.
    EXPECT_EQ(handles.AllocateIndex(), 2u);
    EXPECT_FALSE(handles.IsValid(0x01000007u)); // index never handed out
}

TEST(GenerationalHandleAllocatorTest, GenerationWrapsAfter256Uses)
{
    GenerationalHandleAllocator handles(kMemDefault);
    uint32_t handle = 0;
    for (int use = 1; use <= 256; ++use)
    {
        handle = handles.Allocate();
        // Freeing at once brings index 1 back each time. Use 255 gives generation 255 and use 256
        // gives 0, but the handle is still not zero because its index is 1.
        EXPECT_EQ(handle >> 24, uint32_t(use % 256));
        handles.Free(handle);
    }
    EXPECT_EQ(handle, 0x00000001u);
}

TEST(GenerationalHandleAllocatorTest, FreedIndicesComeBackLastFreedFirst)
{
    GenerationalHandleAllocator handles(kMemDefault);
    const uint32_t a = handles.AllocateIndex();
    handles.AllocateIndex();
    const uint32_t c = handles.AllocateIndex();
    // Free accepts a bare index here as well as a full handle.
    handles.Free(a);
    handles.Free(c);
    EXPECT_EQ(handles.AllocateIndex(), c);
    EXPECT_EQ(handles.AllocateIndex(), a);
    // The list is empty by now, so a fresh index follows the three used before.
    EXPECT_EQ(handles.AllocateIndex(), 4u);
}

TEST(GenerationalHandleAllocatorTest, FreeAllLiveFreesInIncreasingOrder)
{
    GenerationalHandleAllocator handles(kMemDefault);
    std::vector<uint32_t> live;
    for (int i = 0; i < 5; ++i)
        live.push_back(handles.Allocate());
    handles.Free(live[1]);
    handles.Free(live[3]);
    handles.FreeAllLive();
    for (uint32_t handle : live)
        EXPECT_FALSE(handles.IsValid(handle));
    // Indices 2 and 4 were already free; the live 1, 3 and 5 are freed in
    // increasing order, so 5 heads the free list.
    EXPECT_EQ(handles.AllocateIndex(), 5u);
    // The free list reads 5, 3, 1, then 4 and 2 from the two earlier frees. Once it is used up, 6
    // is new.
    EXPECT_EQ(handles.AllocateIndex(), 3u);
    EXPECT_EQ(handles.AllocateIndex(), 1u);
    EXPECT_EQ(handles.AllocateIndex(), 4u);
    EXPECT_EQ(handles.AllocateIndex(), 2u);
    EXPECT_EQ(handles.AllocateIndex(), 6u);
}

TEST(GenerationalHandleAllocatorTest, RandomOperationsMatchReference)
{
    GenerationalHandleAllocator handles(kMemDefault);
    std::map<uint32_t, uint32_t> generationOf; // index -> current generation
    std::vector<uint32_t> live;
    std::vector<uint32_t> stale;
    std::mt19937 random(11);
    for (int step = 0; step < 5000; ++step)
    {
        if (live.empty() || random() % 2 == 0)
        {
            const uint32_t handle = handles.Allocate();
            const uint32_t index = handle & 0xFFFFFFu;
            ASSERT_NE(index, 0u);
            // An index not seen before starts from the map's default of 0, so its first generation
            // is 1; the mask wraps 255 to 0.
            const uint32_t generation = (generationOf[index] + 1) & 0xFFu;
            ASSERT_EQ(handle >> 24, generation);
            generationOf[index] = generation;
            live.push_back(handle);
        }
        else
        {
            const size_t pick = random() % live.size();
            handles.Free(live[pick]);
            stale.push_back(live[pick]);
            live.erase(live.begin() + pick);
        }
    }
    for (uint32_t handle : live)
        ASSERT_TRUE(handles.IsValid(handle));
    for (uint32_t handle : stale)
    {
        // After 256 uses of one index the same handle value appears again, so a freed handle may
        // equal a live one and must then count as valid.
        const bool reissued =
            std::find(live.begin(), live.end(), handle) != live.end(); // same index and generation again
        ASSERT_EQ(handles.IsValid(handle), reissued);
    }
}
