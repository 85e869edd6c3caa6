/*
 * Exercises the heap allocator through its public calls and compares the pool count and byte
 * totals with figures worked out by hand. Most tests run it over the real low-level allocator.
 * Those that need refused requests, recorded pauses or a view of the raw system block use a
 * scripted heap whose state is static, so it has to be reset before such a test builds its
 * allocator. The expected numbers depend on the order of the calls, since each allocation or free
 * can reorder, add or drop pools. Tests generally end by freeing what they took and checking that
 * the totals return to zero.
 */
#include "Runtime/memory/DynamicHeapAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/DynamicHeapAllocatorImpl.h"

// Reaches the allocator's lock from the outside, to show it is not held.
struct DynamicHeapAllocatorTestAccess
{
    template <class Heap>
    static bool LockIsFree(DynamicHeapAllocator<Heap>& allocator)
    {
        // Written by the other thread and read after the join, so the two accesses cannot race.
        bool free = false;
        // The try runs on a second thread because a lock that lets its owner in again would look
        // free to the calling thread even while held.
        std::thread other(
            [&]
            {
                free = allocator.m_Lock.TryAcquire();
                if (free)
                    allocator.m_Lock.Release();
            });
        other.join();
        return free;
    }
};

namespace
{
constexpr size_t kPoolSize = 1048576;

// The system heap with a switch: the next s_Failures requests fail. It records
// the blocks handed out and the pauses asked for.
struct ScriptedHeap
{
    // Static, as the allocator calls the heap through static functions; all scripted allocators
    // therefore share these three members, and a leftover failure count would leak into the next
    // test.
    static inline int s_Failures = 0;
    static inline std::vector<std::pair<void*, size_t>> s_Blocks;
    static inline std::vector<double> s_Sleeps;

    static void Reset()
    {
        s_Failures = 0;
        s_Blocks.clear();
        s_Sleeps.clear();
    }
    static void* Malloc(size_t size)
    {
        // A refused request uses up one failure and leaves no entry, so the indexes in s_Blocks
        // count served requests alone.
        if (s_Failures > 0)
        {
            --s_Failures;
            return nullptr;
        }
        void* block = std::malloc(size);
        s_Blocks.emplace_back(block, size);
        return block;
    }
    // Reallocation neither uses up a failure nor is recorded.
    static void* Realloc(void* pointer, size_t size) { return std::realloc(pointer, size); }
    static void Free(void* pointer) { std::free(pointer); }
    // Notes the pause without waiting, so the tests can check the durations and still run at full
    // speed.
    static void Sleep(double seconds) { s_Sleeps.push_back(seconds); }
};

using Heap = DynamicHeapAllocator<LowLevelAllocator>;
using ScriptedHeapAllocator = DynamicHeapAllocator<ScriptedHeap>;

// Builds the exact console line for one failed probe, newline included, because the tests compare
// the whole captured text.
std::string ProbeText(int probe, size_t size)
{
    char line[160];
    std::snprintf(line, sizeof(line),
                  "DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %zu.\n",
                  probe, size);
    return line;
}
} // namespace

TEST(DynamicHeapAllocator, PoolPolicyTriesTheFrontPoolForLargeRequests)
{
    Heap heap(kPoolSize, 0, true, kMemDefault, "test heap");
    void* small = heap.Allocate(100, 16);
    // The first request creates the pool, and the whole pool counts as reserved, not just the 100
    // bytes.
    ASSERT_EQ(heap.GetPoolCount(), 1);
    EXPECT_EQ(heap.ReservedBytes(), kPoolSize);

    // Pool A: most of it taken; a 250000-byte request no longer fits, so pool B
    // is made and becomes the front.
    void* bigA = heap.Allocate(800000, 16);
    // 1048576 - 100 - 800000 leaves at most 248476 bytes in pool A, which is why the next request
    // of 250000 needs a new pool.
    EXPECT_EQ(heap.GetPoolCount(), 1);
    void* inB = heap.Allocate(250000, 16);
    EXPECT_EQ(heap.GetPoolCount(), 2);
    EXPECT_EQ(heap.ReservedBytes(), 2 * kPoolSize);
    // Pool B holds 250000 bytes, so 700000 more still fit and leave fewer than 98576 free.
    void* bigB = heap.Allocate(700000, 16);
    EXPECT_EQ(heap.ReservedBytes(), 2 * kPoolSize);

    // Pool A has room again, but a request of a quarter pool or more tries only
    // the front pool (B) and then goes straight to the system heap.
    heap.Deallocate(bigA);
    // A quarter pool is 262144 bytes, so 300000 counts as large while the 200000 requested later
    // does not.
    void* direct = heap.Allocate(300000, 16);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(heap.GetPoolCount(), 2);
    // A direct block adds its requested size to the reserved total; header and padding are counted
    // as overhead instead.
    EXPECT_EQ(heap.ReservedBytes(), 2 * kPoolSize + 300000);
    EXPECT_EQ(heap.BlockSize(direct), 300000u);
    EXPECT_TRUE(heap.Owns(direct));

    // A smaller request searches on, and the pool that serves it moves to the
    // front, where the next large request now finds room.
    void* searched = heap.Allocate(200000, 16);
    EXPECT_EQ(heap.ReservedBytes(), 2 * kPoolSize + 300000);
    void* pooled = heap.Allocate(300000, 16);
    EXPECT_EQ(heap.ReservedBytes(), 2 * kPoolSize + 300000);
    // At least, not exactly: a pooled block may be larger than the request, while a direct one
    // reports the exact size.
    EXPECT_GE(heap.BlockSize(pooled), 300000u);

    // Larger than a pool: always direct.
    void* huge = heap.Allocate(2000000, 16);
    EXPECT_EQ(heap.GetPoolCount(), 2);
    EXPECT_EQ(heap.ReservedBytes(), 2 * kPoolSize + 2300000);
    EXPECT_TRUE(heap.CheckIntegrity());

    // A pool goes back to the system with its last block.
    heap.Deallocate(inB);
    heap.Deallocate(bigB);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    EXPECT_EQ(heap.ReservedBytes(), kPoolSize + 2300000);
    // These three blocks all sit in pool A, so it goes with the last of them and just the two
    // direct blocks remain reserved.
    heap.Deallocate(small);
    heap.Deallocate(searched);
    heap.Deallocate(pooled);
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.ReservedBytes(), 2300000u);

    heap.Deallocate(direct);
    heap.Deallocate(huge);
    EXPECT_EQ(heap.ReservedBytes(), 0u);
    EXPECT_EQ(heap.UsedBytes(), 0u);
    EXPECT_EQ(heap.OverheadBytes(), 0u);
    EXPECT_EQ(heap.AllocationCount(), 0);
    // The peak outlives the frees: the two direct blocks alone were live together with 300000 +
    // 2000000 bytes.
    EXPECT_GE(heap.PeakBytes(), 2300000u);
}

TEST(DynamicHeapAllocator, SplitSizeChoosesTheList)
{
    // Below the split size requests share one list; the others get their own
    // pools, so a large block never sits among small ones.
    Heap heap(65536, 256, false, kMemDefault, "split heap");
    void* small = heap.Allocate(100, 16);
    void* medium = heap.Allocate(1000, 16);
    // 100 lies below the split of 256 and 1000 above it, hence two pools although both requests
    // would fit in one.
    EXPECT_EQ(heap.GetPoolCount(), 2);
    // Joins the first small block, although the pool for the medium one was made later.
    void* small2 = heap.Allocate(120, 16);
    EXPECT_EQ(heap.GetPoolCount(), 2);
    heap.Deallocate(medium);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    heap.Deallocate(small);
    heap.Deallocate(small2);
    EXPECT_EQ(heap.GetPoolCount(), 0);
}

TEST(DynamicHeapAllocator, AlignedRequests)
{
    Heap heap(kPoolSize, 0, true, kMemDefault, "aligned heap");
    void* pooled = heap.Allocate(100, 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pooled) % 64, 0u);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    void* direct = heap.Allocate(2000000, 4096);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(direct) % 4096, 0u);
    EXPECT_EQ(heap.BlockSize(direct), 2000000u);
    // Writes the full requested size, so a system block too short to absorb the shift to a 4096
    // boundary would be overrun here.
    std::memset(direct, 0, 2000000);
    heap.Deallocate(pooled);
    heap.Deallocate(direct);
    EXPECT_EQ(heap.ReservedBytes(), 0u);
}

TEST(DynamicHeapAllocator, DirectBlocksUseTheDefaultLayout)
{
    for (const size_t alignment : {size_t(8), size_t(16), size_t(64)})
    {
        SCOPED_TRACE(alignment);
        ScriptedHeap::Reset();
        ScriptedHeapAllocator heap(kPoolSize, 0, true, kMemDefault, "layout heap");
        char* user = static_cast<char*>(heap.Allocate(2000000, alignment));
        ASSERT_NE(user, nullptr);
        // The block, then its 40-byte record.
        ASSERT_EQ(ScriptedHeap::s_Blocks.size(), 2u);
        // The surplus is 8 bytes for the header word plus alignment - 1 for the worst shift: 23
        // bytes at alignment 16, 71 at 64.
        ASSERT_EQ(ScriptedHeap::s_Blocks[0].second, 2000000 + alignment + 7);
        EXPECT_EQ(ScriptedHeap::s_Blocks[1].second, 40u);
        EXPECT_EQ(heap.OverheadBytes(), alignment + 7);

        // The first aligned address with room for the header word.
        const char* system = static_cast<const char*>(ScriptedHeap::s_Blocks[0].first);
        // For example, at alignment 64 a system address 16 past a boundary gives 16 + 8 = 24,
        // rounded up to 64. The user pointer is then 48 bytes into the block, with 40 bytes of
        // padding before the header word.
        const uintptr_t expected = (reinterpret_cast<uintptr_t>(system) + 8 + alignment - 1) & ~(alignment - 1);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(user), expected);
        const size_t padding = static_cast<size_t>(user - 8 - system);

        uint64_t word = 0;
        std::memcpy(&word, user - 8, 8);
        // The size is shifted left by one to free the low bit, which tells whether padding
        // precedes the word: 4000000 without padding, 4000001 with it.
        EXPECT_EQ(word, (uint64_t(2000000) << 1) | (padding != 0 ? 1 : 0));
        if (padding != 0)
        {
            uint32_t length = 0;
            // The padding length takes the last four padding bytes, right before the header word,
            // so the start of the system block can be found from the user pointer. The remaining
            // padding is filled with 0xAA.
            std::memcpy(&length, user - 12, 4);
            EXPECT_EQ(length, padding);
            EXPECT_EQ(std::count(system, system + padding - 4, static_cast<char>(0xAA)),
                      static_cast<std::ptrdiff_t>(padding - 4));
        }
        heap.Deallocate(user);
        EXPECT_EQ(heap.OverheadBytes(), 0u);
    }
}

TEST(DynamicHeapAllocator, ProbesTheSystemHeapThenGivesUp)
{
    struct Case
    {
        int failures;
        bool served;
    };
    // Two failures are outlasted by the retries. With five the request must return null, which
    // also shows that no sixth try is made, as that one would succeed.
    for (const Case c : {Case{2, true}, Case{5, false}})
    {
        SCOPED_TRACE(c.failures);
        ScriptedHeap::Reset();
        ScriptedHeapAllocator heap(kPoolSize, 0, true, kMemDefault, "probe heap");
        ScriptedHeap::s_Failures = c.failures;
        ScopedLogCapture capture;
        void* pointer = heap.Allocate(2000000, 16);

        std::string expected;
        // Each failed probe logs one line and pauses once, so the same count drives both checks;
        // it stops at four even when five failures are set.
        const int probes = c.served ? c.failures : 4;
        for (int probe = 1; probe <= probes; ++probe)
            expected += ProbeText(probe, 2000000);
        if (!c.served)
            expected += "DynamicHeapAllocator out of memory - Could not get memory for large allocation 2000000!\n";
        EXPECT_EQ(capture.ConsoleText(), expected);
        EXPECT_EQ(pointer != nullptr, c.served);
        // The pause grows by 0.05 seconds with each probe.
        const std::vector<double> pauses = {0.05, 0.1, 0.15, 0.2};
        ASSERT_EQ(ScriptedHeap::s_Sleeps.size(), static_cast<size_t>(probes));
        for (int i = 0; i < probes; ++i)
            EXPECT_DOUBLE_EQ(ScriptedHeap::s_Sleeps[i], pauses[i]);
        EXPECT_TRUE(DynamicHeapAllocatorTestAccess::LockIsFree(heap));
        EXPECT_EQ(heap.AllocationCount(), c.served ? 1 : 0);
        // In the refused case this passes null, which Deallocate has to accept.
        heap.Deallocate(pointer);
    }
}

TEST(DynamicHeapAllocator, SmallRequestFallsBackWhenNoPoolCanBeMade)
{
    ScriptedHeap::Reset();
    ScriptedHeapAllocator heap(kPoolSize, 0, true, kMemDefault, "no pool heap");
    // Every pool size from 1 MB down to 256 bytes (13 of them) is refused, then
    // the first try for the block itself.
    ScriptedHeap::s_Failures = 14;
    ScopedLogCapture capture;
    void* pointer = heap.Allocate(100, 16);
    ASSERT_NE(pointer, nullptr);
    // Refused pool sizes log nothing; the single line comes from the block's own first try, and
    // the second try succeeds.
    EXPECT_EQ(capture.ConsoleText(), ProbeText(1, 100));
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.BlockSize(pointer), 100u);
    heap.Deallocate(pointer);
    EXPECT_EQ(heap.ReservedBytes(), 0u);
}

TEST(DynamicHeapAllocator, RefusesSizesThatOverflowTheRounding)
{
    Heap heap(kPoolSize, 0, true, kMemDefault, "overflow heap");
    ScopedLogCapture capture;
    // Rounding this size up to a multiple of 16 would wrap around to 0, and a tiny block would be
    // handed out for a huge request.
    EXPECT_EQ(heap.Allocate(SIZE_MAX - 8, 16), nullptr);
    // One entry in all: the request is turned down before any probe could log.
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].message, "Size overflow in allocator.");
    EXPECT_EQ(capture.Entries()[0].mode, 17u);
    EXPECT_TRUE(DynamicHeapAllocatorTestAccess::LockIsFree(heap));
}

TEST(DynamicHeapAllocator, ReallocateKeepsContentsAcrossPoolsAndDirectBlocks)
{
    Heap heap(kPoolSize, 0, true, kMemDefault, "realloc heap");
    // A null pointer makes Reallocate act as a plain allocation.
    char* block = static_cast<char*>(heap.Reallocate(nullptr, 100, 16));
    std::memset(block, 'x', 100);
    const uint64_t usedBefore = heap.UsedBytes();
    block = static_cast<char*>(heap.Reallocate(block, 1000, 16));
    EXPECT_EQ(std::count(block, block + 100, 'x'), 100);
    EXPECT_GT(heap.UsedBytes(), usedBefore);
    std::memset(block, 'y', 1000);

    // Into a direct block: the pool empties and goes back.
    block = static_cast<char*>(heap.Reallocate(block, 2000000, 16));
    EXPECT_EQ(std::count(block, block + 1000, 'y'), 1000);
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.ReservedBytes(), 2000000u);

    // And back into a pool.
    block = static_cast<char*>(heap.Reallocate(block, 64, 16));
    // When shrinking, just the first 64 bytes can be kept.
    EXPECT_EQ(std::count(block, block + 64, 'y'), 64);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    // The total is one pool exactly, so the 2000000-byte direct block has been given back.
    EXPECT_EQ(heap.ReservedBytes(), kPoolSize);

    // Size zero frees the block and returns null, and the pool goes with it.
    EXPECT_EQ(heap.Reallocate(block, 0, 16), nullptr);
    EXPECT_EQ(heap.AllocationCount(), 0);
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.UsedBytes(), 0u);
}

TEST(DynamicHeapAllocator, OwnershipAndIntegrity)
{
    Heap heap(65536, 0, false, kMemDefault, "owner heap");
    void* pooled = heap.Allocate(64, 16);
    // Larger than the 65536-byte pool, so it becomes a direct block.
    void* direct = heap.Allocate(100000, 16);
    void* foreign = std::malloc(64);
    EXPECT_TRUE(heap.Owns(pooled));
    EXPECT_TRUE(heap.Owns(direct));
    EXPECT_FALSE(heap.Owns(foreign));
    // A direct block is recognised by its start address, not by an address inside it.
    EXPECT_FALSE(heap.Owns(static_cast<char*>(direct) + 16));
    EXPECT_FALSE(heap.FreeIfOwned(foreign));
    // Null counts as handled, and the allocation count below shows that nothing was released.
    EXPECT_TRUE(heap.FreeIfOwned(nullptr));
    EXPECT_EQ(heap.AllocationCount(), 2);

    EXPECT_TRUE(heap.CheckIntegrity());
    // A damaged size word is reported, not passed over.
    reinterpret_cast<size_t*>(pooled)[-1] |= 1;
    EXPECT_FALSE(heap.CheckIntegrity());
    // The word is restored before the block is freed, as the allocator relies on it.
    reinterpret_cast<size_t*>(pooled)[-1] &= ~size_t(1);
    EXPECT_TRUE(heap.CheckIntegrity());

    EXPECT_TRUE(heap.FreeIfOwned(pooled));
    EXPECT_TRUE(heap.FreeIfOwned(direct));
    EXPECT_FALSE(heap.Owns(direct));
    // FreeIfOwned turned this block down, so it still belongs to the test.
    std::free(foreign);
}

// Many pools in both lists (more than the range table first holds), emptied
// in a shuffled order: every pointer is found in its own pool until that pool
// goes, addresses between and past the pools in none.
TEST(DynamicHeapAllocator, FindsThePoolOfEveryBlockAmongManyPools)
{
    constexpr size_t kSmallPool = 16384;
    Heap heap(kSmallPool, 512, false, kMemDefault, "many pools");
    std::vector<char*> blocks;
    for (int i = 0; i < 64; ++i)
    {
        // 3000 bytes: three to a pool; the two sizes go to the two lists.
        char* block = static_cast<char*>(heap.Allocate(i % 2 == 0 ? 3000 : 256, 16));
        ASSERT_NE(block, nullptr);
        std::memset(block, i, i % 2 == 0 ? 3000 : 256);
        blocks.push_back(block);
    }
    ASSERT_GT(heap.GetPoolCount(), 10);
    std::mt19937 random(5);
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        // Looks up all blocks still live before each free, so a range table left out of step by a
        // removed pool shows up at once.
        for (size_t j = i; j < blocks.size(); ++j)
            ASSERT_TRUE(heap.Owns(blocks[j])) << i << " " << j;
        ASSERT_TRUE(heap.FreeIfOwned(blocks[i]));
        ASSERT_TRUE(heap.CheckIntegrity());
    }
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.ReservedBytes(), 0u);
    EXPECT_EQ(heap.AllocationCount(), 0);
    // With all pools gone, no old address may match a leftover range.
    for (char* block : blocks)
        EXPECT_FALSE(heap.Owns(block));
}

TEST(DynamicHeapAllocator, ThreadsShareALockingHeap)
{
    Heap heap(65536, 0, true, kMemDefault, "shared heap");
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    // One slot per thread, sized up front, so the threads write to separate elements without a
    // lock. The result is read after the joins.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&heap, &failures, t]
            {
                std::mt19937 random(static_cast<unsigned>(t + 1));
                std::vector<std::pair<unsigned char*, size_t>> live;
                for (int step = 0; step < 3000; ++step)
                {
                    // Allocates when nothing is live and otherwise about two times in three, so
                    // the live set grows and pools fill up.
                    if (live.empty() || random() % 3 != 0)
                    {
                        // Mostly 1 to 2000 bytes, with about one in sixteen drawn from up to
                        // 40000. That passes a quarter of the 65536-byte pool (16384), so the path
                        // for large requests is used as well.
                        const size_t size = 1 + random() % (random() % 16 == 0 ? 40000 : 2000);
                        auto* pointer = static_cast<unsigned char*>(heap.Allocate(size, 16));
                        // Each thread fills with its own value, so a block handed to two threads
                        // would show foreign bytes in the count before the free.
                        std::memset(pointer, t + 1, size);
                        live.emplace_back(pointer, size);
                    }
                    else
                    {
                        const size_t index = random() % live.size();
                        // The binding copies the pair, so pointer and size stay valid when the
                        // entry is erased.
                        auto [pointer, size] = live[index];
                        if (std::count(pointer, pointer + size, static_cast<unsigned char>(t + 1)) !=
                            static_cast<std::ptrdiff_t>(size))
                            ++failures[t];
                        heap.Deallocate(pointer);
                        live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
                    }
                }
                // The rest has to be freed here for the totals after the joins to reach zero.
                for (auto [pointer, size] : live)
                    heap.Deallocate(pointer);
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
    EXPECT_EQ(heap.AllocationCount(), 0);
    EXPECT_EQ(heap.UsedBytes(), 0u);
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.ReservedBytes(), 0u);
}
