/*
 * Pins down the edge behaviour of two arena allocators. The chained one adds a block when a
 * request does not fit, while the in-place one serves a caller's buffer and returns null once that
 * is full. The tests read block counts, capacities and the cursor as well as the returned
 * pointers, so a change in how space is rounded or grown shows up here.
 */
#include "Runtime/animation/sorvik/Allocator.h"

#include <cstdint>
#include <random>

#include <gtest/gtest.h>

namespace
{
using sorvik::memory::ChainedAllocator;
using sorvik::memory::InPlaceAllocator;

TEST(SorvikChainedAllocatorTest, FirstLargeRequestMakesOneBlockOfItsSize)
{
    ChainedAllocator arena(4096, kMemAnimation);
    // The request exceeds the 4096 given to the constructor, so the block grows to exactly 10000
    // instead of being a multiple of it.
    ASSERT_NE(arena.Allocate(10000, 16), nullptr);
    ASSERT_EQ(arena.GetBlockCount(), 1u);
    EXPECT_EQ(arena.GetHead()->capacity, 10000u);
    // An allocation that ends exactly at the block's end still fits.
    ChainedAllocator exact(64, kMemAnimation);
    exact.Allocate(32, 16);
    EXPECT_NE(exact.Allocate(32, 16), nullptr);
    EXPECT_EQ(exact.GetBlockCount(), 1u);
    exact.Allocate(1, 1);
    EXPECT_EQ(exact.GetBlockCount(), 2u);
}

TEST(SorvikChainedAllocatorTest, ZeroRequestAndWideAlignment)
{
    ChainedAllocator arena(64, kMemAnimation);
    auto* first = static_cast<uint8_t*>(arena.Allocate(3, 1));
    EXPECT_EQ(first, reinterpret_cast<const uint8_t*>(arena.GetHead() + 1)) << "data right behind the header";
    // The cursor stands at 3 and is rounded up to 4 for the alignment; the empty request then
    // takes no bytes.
    auto* empty = static_cast<uint8_t*>(arena.Allocate(0, 4));
    EXPECT_EQ(empty, first + 4);
    EXPECT_EQ(arena.GetCursor(), first + 4);
    arena.Allocate(61, 1); // does not fit: a second block
    // The second block has 3 bytes left, so a third is opened, and its data must itself start on a
    // 32-byte boundary.
    void* wide = arena.Allocate(40, 32);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 32, 0u);
    EXPECT_EQ(arena.GetBlockCount(), 3u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(arena.GetTail()->data) % 32, 0u);
}

TEST(SorvikChainedAllocatorTest, ReleaseEmptiesAndAllowsReuse)
{
    ChainedAllocator arena(128, kMemAnimation);
    // No block exists yet, so this releases an empty chain.
    arena.Release();
    EXPECT_EQ(arena.GetHead(), nullptr);
    EXPECT_NE(arena.Allocate(8, 8), nullptr);
    arena.Release();
    EXPECT_EQ(arena.GetBlockCount(), 0u);
    arena.Reserve(0);
    EXPECT_EQ(arena.GetBlockCount(), 0u);
    arena.Reserve(1000);
    EXPECT_EQ(arena.GetHead()->capacity, 1000u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(arena.GetCursor()) % 16, 0u);
    // A size no block can hold is refused without changing the arena.
    EXPECT_EQ(arena.Allocate(SIZE_MAX - 8, 16), nullptr);
    // Adding a header or padding to such a size would wrap around to a small number; the count of
    // 1 is the block from Reserve(1000).
    arena.Reserve(SIZE_MAX - 8);
    EXPECT_EQ(arena.GetBlockCount(), 1u);
}

TEST(SorvikChainedAllocatorTest, RandomRequestsNeverOverlap)
{
    std::mt19937 random(46);
    ChainedAllocator arena(256, kMemAnimation);
    std::vector<std::pair<uintptr_t, size_t>> taken;
    for (int i = 0; i < 500; ++i)
    {
        // Sizes run from 0 to 299, so some exceed the 256-byte block size; alignments run from 1
        // to 32.
        const size_t size = random() % 300;
        const size_t alignment = size_t(1) << (random() % 6);
        auto* block = static_cast<uint8_t*>(arena.Allocate(size, alignment));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        for (size_t b = 0; b < size; ++b)
            block[b] = uint8_t(i);
        taken.push_back({reinterpret_cast<uintptr_t>(block), size});
    }
    // Once sorted by address, comparing neighbours is enough. An empty block sharing an address
    // with a filled one sorts first, and ranges that merely touch pass.
    std::sort(taken.begin(), taken.end());
    for (size_t i = 1; i < taken.size(); ++i)
        EXPECT_LE(taken[i - 1].first + taken[i - 1].second, taken[i].first);
}

TEST(SorvikInPlaceAllocatorTest, FillsBufferExactlyThenRefusesKeepingCursor)
{
    alignas(16) uint8_t buffer[64];
    InPlaceAllocator allocator(buffer, sizeof(buffer));
    EXPECT_EQ(allocator.Allocate(64, 4), buffer);
    EXPECT_EQ(allocator.Allocate(1, 1), nullptr);
    EXPECT_EQ(allocator.GetCursor(), buffer + 64);
    InPlaceAllocator other(buffer, sizeof(buffer));
    // Cursor plus size would wrap here, so a plain comparison of end addresses could wrongly
    // accept it.
    EXPECT_EQ(other.Allocate(SIZE_MAX, 1), nullptr);
    EXPECT_EQ(other.GetCursor(), buffer);
}
} // namespace
