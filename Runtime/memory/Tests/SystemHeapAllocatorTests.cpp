#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/DebugAllocator.h"
#include "Runtime/memory/IphoneNewLabelAllocator.h"
#include "Runtime/memory/VeltoDefaultAllocator.h"

namespace
{
// A system heap whose next block is placed by the test, so that block
// addresses (and thus the padding) are known. Its blocks are 8-byte aligned,
// and its region is the test's mapping.
struct PlacedLowLevel
{
    static constexpr size_t kBlockAlignment = 8;
    static inline char* s_Next = nullptr;
    static inline size_t s_LastSize = 0;
    static inline bool s_Fail = false;
    static inline int s_Frees = 0;
    static inline const char* s_RegionStart = nullptr;
    static inline const char* s_RegionEnd = nullptr;

    static void* Malloc(size_t size)
    {
        if (s_Fail)
            return nullptr;
        s_LastSize = size;
        return s_Next;
    }
    static void* Realloc(void* pointer, size_t size)
    {
        if (s_Fail)
            return nullptr;
        std::memmove(s_Next, pointer, size < s_LastSize ? size : s_LastSize);
        s_LastSize = size;
        return s_Next;
    }
    static void Free(void*) { ++s_Frees; }
    static bool InHeapRegion(const void* address) { return address >= s_RegionStart && address < s_RegionEnd; }
};

using PlacedAllocator = VeltoDefaultAllocator<PlacedLowLevel>;

class PlacedHeapTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Mapping = mmap(nullptr, kSpan, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(m_Mapping, MAP_FAILED);
        m_Base = static_cast<char*>(m_Mapping) + 4096; // page aligned, with room in front
        PlacedLowLevel::s_Next = m_Base;
        PlacedLowLevel::s_Fail = false;
        PlacedLowLevel::s_Frees = 0;
        PlacedLowLevel::s_RegionStart = static_cast<char*>(m_Mapping);
        PlacedLowLevel::s_RegionEnd = static_cast<char*>(m_Mapping) + kSpan;
    }
    void TearDown() override
    {
        PlacedLowLevel::s_RegionStart = PlacedLowLevel::s_RegionEnd = nullptr;
        munmap(m_Mapping, kSpan);
    }

    void* AllocateAt(PlacedAllocator& allocator, size_t offset, size_t size, size_t alignment)
    {
        PlacedLowLevel::s_Next = m_Base + offset;
        return allocator.Allocate(size, alignment);
    }

    static constexpr size_t kSpan = 262144;
    void* m_Mapping = nullptr;
    char* m_Base = nullptr;
};

struct LayoutCase
{
    size_t alignment;
    size_t systemOffset; // from a page boundary
    size_t padding;
    size_t systemSize;
};

class DefaultAllocatorLayoutTest : public PlacedHeapTest, public testing::WithParamInterface<LayoutCase>
{
};

// The tag and the header word take the 16 bytes in front of the user pointer;
// padding (0xAA, its length in its last 4 bytes) goes in front of them only
// when the heap's block is not aligned as asked.
TEST_P(DefaultAllocatorLayoutTest, PlacesHeaderAndPadding)
{
    const LayoutCase c = GetParam();
    PlacedAllocator allocator("TEST");
    char* user = static_cast<char*>(AllocateAt(allocator, c.systemOffset, 100, c.alignment));
    ASSERT_NE(user, nullptr);
    char* system = m_Base + c.systemOffset;

    EXPECT_EQ(PlacedLowLevel::s_LastSize, c.systemSize);
    EXPECT_EQ(user, system + 16 + c.padding);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(user) % c.alignment, 0u);
    uint64_t header;
    std::memcpy(&header, user - 8, sizeof(header));
    EXPECT_EQ(header, (uint64_t{100} << 1) | (c.padding != 0 ? 1u : 0u));
    if (c.padding != 0)
    {
        for (size_t i = 0; i < c.padding - 4; ++i)
            EXPECT_EQ(static_cast<uint8_t>(system[i]), 0xAA) << "byte " << i;
        uint32_t length;
        std::memcpy(&length, user - 20, sizeof(length));
        EXPECT_EQ(length, c.padding);
    }
    EXPECT_EQ(allocator.BlockSize(user), 100u);
    EXPECT_TRUE(allocator.Owns(user));

    allocator.Deallocate(user);
    EXPECT_EQ(PlacedLowLevel::s_Frees, 1);
    EXPECT_FALSE(allocator.Owns(user));
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultAllocatorLayoutTest,
                         testing::Values(LayoutCase{16, 0, 0, 128}, LayoutCase{8, 0, 0, 128}, LayoutCase{16, 8, 8, 128},
                                         LayoutCase{64, 0, 48, 176}, LayoutCase{32, 8, 8, 144}));

// Ownership is the tag of this allocator in front of a block start: a pointer
// into a live block, a block freed already and another allocator's block are
// all refused, read nothing outside the heap's region, free nothing and
// change no counter.
TEST_F(PlacedHeapTest, RefusesWhatIsNotItsLiveBlock)
{
    PlacedAllocator allocator("TEST");
    PlacedAllocator other("OTHER");
    char* first = static_cast<char*>(AllocateAt(allocator, 0, 64, 16));
    char* second = static_cast<char*>(AllocateAt(allocator, 1024, 32, 16));
    char* theirs = static_cast<char*>(AllocateAt(other, 2048, 48, 16));
    ASSERT_TRUE(first != nullptr && second != nullptr && theirs != nullptr);
    std::memset(first, 0, 64);
    EXPECT_EQ(allocator.UsedBytes(), 96u);
    EXPECT_EQ(allocator.OverheadBytes(), 46u);
    EXPECT_EQ(allocator.ReservedBytes(), 96u + 46u);
    EXPECT_EQ(allocator.AllocationCount(), 2);

    EXPECT_FALSE(allocator.Owns(first + 16));
    EXPECT_FALSE(allocator.Owns(first + 1));
    EXPECT_FALSE(allocator.Owns(theirs));
    EXPECT_FALSE(other.Owns(first));
    EXPECT_FALSE(allocator.Owns(nullptr));
    // Outside the heap's region nothing is read at all.
    EXPECT_FALSE(allocator.Owns(m_Base - 4096));
    int onStack[8] = {};
    EXPECT_FALSE(allocator.Owns(&onStack[4]));
    EXPECT_EQ(allocator.BlockSize(first + 16), 0u);
    EXPECT_EQ(allocator.Reallocate(theirs, 100, 16), nullptr);

    allocator.Deallocate(first + 16);
    allocator.Deallocate(theirs);
    EXPECT_FALSE(allocator.FreeIfOwned(&onStack[4]));
    EXPECT_EQ(PlacedLowLevel::s_Frees, 0);
    EXPECT_EQ(allocator.AllocationCount(), 2);
    EXPECT_EQ(allocator.UsedBytes(), 96u);

    EXPECT_TRUE(allocator.FreeIfOwned(first));
    EXPECT_FALSE(allocator.FreeIfOwned(first));
    allocator.Deallocate(first);
    EXPECT_EQ(PlacedLowLevel::s_Frees, 1);
    EXPECT_EQ(allocator.AllocationCount(), 1);
    EXPECT_EQ(allocator.UsedBytes(), 32u);

    allocator.Deallocate(second);
    other.Deallocate(theirs);
    EXPECT_EQ(allocator.OverheadBytes(), 0u);
    EXPECT_EQ(allocator.ReservedBytes(), 0u);
    EXPECT_EQ(allocator.AllocationCount(), 0);
    EXPECT_EQ(allocator.PeakBytes(), 96u);
}

TEST_F(PlacedHeapTest, ReallocateMovesContentsWhenThePaddingChanges)
{
    PlacedAllocator allocator("TEST");
    char* old = static_cast<char*>(AllocateAt(allocator, 8, 100, 16)); // padding 8
    ASSERT_EQ(old, m_Base + 32);
    for (int i = 0; i < 100; ++i)
        old[i] = static_cast<char>(i);

    PlacedLowLevel::s_Next = m_Base + 4096; // the new system block needs no padding
    char* moved = static_cast<char*>(allocator.Reallocate(old, 200, 16));
    ASSERT_EQ(moved, m_Base + 4096 + 16);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(moved[i], static_cast<char>(i)) << "byte " << i;
    uint64_t header;
    std::memcpy(&header, moved - 8, sizeof(header));
    EXPECT_EQ(header, uint64_t{200} << 1);
    EXPECT_TRUE(allocator.Owns(moved));
    EXPECT_FALSE(allocator.Owns(old));
    EXPECT_EQ(allocator.UsedBytes(), 200u);
    EXPECT_EQ(allocator.PeakBytes(), 200u);

    // A failed resize keeps the block where it was, owned and intact.
    PlacedLowLevel::s_Fail = true;
    EXPECT_EQ(allocator.Reallocate(moved, 5000, 16), nullptr);
    EXPECT_TRUE(allocator.Owns(moved));
    EXPECT_EQ(allocator.BlockSize(moved), 200u);
    EXPECT_EQ(moved[99], static_cast<char>(99));
    EXPECT_EQ(allocator.UsedBytes(), 200u);
    EXPECT_EQ(allocator.Allocate(10, 16), nullptr);
    EXPECT_EQ(allocator.AllocationCount(), 1);
    PlacedLowLevel::s_Fail = false;
    allocator.Deallocate(moved);
    EXPECT_EQ(allocator.OverheadBytes(), 0u);
}

// The bytes in use and the block count share one word, so one allocator holds
// at most kMaxUsedBytes at once. A request past it is refused whole, whichever
// way it counts in (a small one by an add taken back, a large one by a
// compare-exchange, a growth by a check before the heap is asked): the counters
// stay as they were and a block the heap gave is handed back.
TEST_F(PlacedHeapTest, RequestsPastTheUsageLimitAreRefusedAndCountNothing)
{
    constexpr uint64_t kLimit = PlacedAllocator::kMaxUsedBytes;
    PlacedAllocator allocator("TEST");
    // The placed heap hands out its block for any size, so nothing this large
    // is really taken.
    void* big = AllocateAt(allocator, 0, kLimit - 100, 16);
    ASSERT_NE(big, nullptr);
    struct Case
    {
        size_t size;
        bool heapAsked;
    };
    const Case cases[] = {{101, true}, {size_t{1} << 21, true}, {kLimit + 1, false}};
    for (const Case& c : cases)
    {
        const int freesBefore = PlacedLowLevel::s_Frees;
        PlacedLowLevel::s_LastSize = 0;
        EXPECT_EQ(AllocateAt(allocator, 4096, c.size, 16), nullptr) << c.size;
        EXPECT_EQ(PlacedLowLevel::s_LastSize != 0, c.heapAsked) << c.size;
        EXPECT_EQ(PlacedLowLevel::s_Frees - freesBefore, c.heapAsked ? 1 : 0) << c.size;
        EXPECT_EQ(allocator.UsedBytes(), kLimit - 100) << c.size;
        EXPECT_EQ(allocator.AllocationCount(), 1) << c.size;
        EXPECT_EQ(allocator.PeakBytes(), kLimit - 100) << c.size;
    }

    // Up to the limit exactly is served.
    char* last = static_cast<char*>(AllocateAt(allocator, 8192, 100, 16));
    ASSERT_NE(last, nullptr);
    last[99] = 7;
    EXPECT_EQ(allocator.UsedBytes(), kLimit);
    EXPECT_EQ(allocator.AllocationCount(), 2);
    EXPECT_EQ(allocator.PeakBytes(), kLimit);

    PlacedLowLevel::s_LastSize = 0;
    EXPECT_EQ(allocator.Reallocate(last, 101, 16), nullptr);
    EXPECT_EQ(PlacedLowLevel::s_LastSize, 0u);
    EXPECT_TRUE(allocator.Owns(last));
    EXPECT_EQ(allocator.BlockSize(last), 100u);
    EXPECT_EQ(last[99], 7);
    EXPECT_EQ(allocator.UsedBytes(), kLimit);

    // A shrink makes room that a growth may take again.
    PlacedLowLevel::s_Next = m_Base + 8192;
    last = static_cast<char*>(allocator.Reallocate(last, 50, 16));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(allocator.UsedBytes(), kLimit - 50);
    last = static_cast<char*>(allocator.Reallocate(last, 100, 16));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(allocator.UsedBytes(), kLimit);

    allocator.Deallocate(last);
    allocator.Deallocate(big);
    EXPECT_EQ(allocator.UsedBytes(), 0u);
    EXPECT_EQ(allocator.AllocationCount(), 0);
    EXPECT_EQ(allocator.PeakBytes(), kLimit);
}

// A placed heap whose blocks are 16-byte aligned, as the system heap's are.
struct Placed16LowLevel : PlacedLowLevel
{
    static constexpr size_t kBlockAlignment = 16;
};

// Requests aligned to 16, nearly all of them, have a path of their own. On
// both sides of where it hands larger sizes to the general path it asks the
// heap for the same size, lays out the same block and counts the same; past
// the usage limit it is refused, hands the heap's block back and counts
// nothing.
TEST_F(PlacedHeapTest, AlignedRequestsTakeTheGeneralPathsBlock)
{
    const size_t sizes[] = {1, 15, 16, 100, size_t{1} << 20, (size_t{1} << 20) + 1};
    for (const size_t size : sizes)
    {
        VeltoDefaultAllocator<Placed16LowLevel> general("GENERAL");
        VeltoDefaultAllocator<Placed16LowLevel> own("OWN");
        char* expected = static_cast<char*>(general.AllocateBlock(size, 16));
        const size_t expectedSystemSize = PlacedLowLevel::s_LastSize;
        uint64_t expectedHeader;
        std::memcpy(&expectedHeader, expected - 8, sizeof(expectedHeader));
        general.FreeBlock(expected);

        char* user = static_cast<char*>(own.AllocateBlock16(size));
        ASSERT_EQ(user, expected) << size;
        EXPECT_EQ(PlacedLowLevel::s_LastSize, expectedSystemSize) << size;
        uint64_t header;
        std::memcpy(&header, user - 8, sizeof(header));
        EXPECT_EQ(header, expectedHeader) << size;
        EXPECT_TRUE(own.Owns(user)) << size;
        EXPECT_EQ(own.BlockSize(user), size);
        EXPECT_EQ(own.UsedBytes(), size);
        EXPECT_EQ(own.AllocationCount(), 1);
        EXPECT_EQ(own.PeakBytes(), size);
        EXPECT_TRUE(own.FreeBlock(user)) << size;
        EXPECT_EQ(own.UsedBytes(), 0u);
        EXPECT_EQ(own.AllocationCount(), 0);
    }

    VeltoDefaultAllocator<Placed16LowLevel> allocator("TEST");
    constexpr uint64_t kLimit = VeltoDefaultAllocator<Placed16LowLevel>::kMaxUsedBytes;
    ASSERT_NE(allocator.AllocateBlock16(kLimit - 100), nullptr);
    PlacedLowLevel::s_Next = m_Base + 4096;
    const int freesBefore = PlacedLowLevel::s_Frees;
    EXPECT_EQ(allocator.AllocateBlock16(101), nullptr);
    EXPECT_EQ(PlacedLowLevel::s_Frees - freesBefore, 1);
    EXPECT_EQ(allocator.UsedBytes(), kLimit - 100);
    EXPECT_EQ(allocator.AllocationCount(), 1);
    EXPECT_EQ(allocator.PeakBytes(), kLimit - 100);
}

// The counters are atomics without a lock; from four threads they stay exact,
// and the peak is exactly the most that was ever live: every thread holds its
// blocks until all threads have taken theirs.
TEST(DefaultAllocatorTest, CountersStayExactFromFourThreads)
{
    constexpr int kThreads = 4;
    constexpr int kBlocks = 400;
    VeltoDefaultAllocator<> allocator("TEST");
    std::barrier allTaken(kThreads + 1);
    std::barrier mayFree(kThreads + 1);
    uint64_t expectedPeak = 0;
    for (int t = 0; t < kThreads; ++t)
    {
        for (int i = 0; i < kBlocks; ++i)
            expectedPeak += 16 + static_cast<uint64_t>((i * 37 + t) % 3000);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                std::vector<void*> blocks;
                for (int round = 0; round < 3; ++round)
                {
                    // Churn first: blocks taken and given back many times over.
                    for (int i = 0; i < kBlocks; ++i)
                        allocator.Deallocate(allocator.Allocate(16 + static_cast<size_t>(i % 700), 16));
                }
                for (int i = 0; i < kBlocks; ++i)
                    blocks.push_back(allocator.Allocate(16 + static_cast<size_t>((i * 37 + t) % 3000), 16));
                allTaken.arrive_and_wait();
                mayFree.arrive_and_wait();
                for (void* block : blocks)
                    allocator.Deallocate(block);
            });
    }
    allTaken.arrive_and_wait();
    EXPECT_EQ(allocator.UsedBytes(), expectedPeak);
    EXPECT_EQ(allocator.AllocationCount(), kThreads * kBlocks);
    EXPECT_EQ(allocator.OverheadBytes(), 23u * kThreads * kBlocks);
    EXPECT_EQ(allocator.PeakBytes(), expectedPeak);
    mayFree.arrive_and_wait();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(allocator.AllocationCount(), 0);
    EXPECT_EQ(allocator.UsedBytes(), 0u);
    EXPECT_EQ(allocator.ReservedBytes(), 0u);
    EXPECT_EQ(allocator.PeakBytes(), expectedPeak);
}

// The heap under the allocators is mimalloc, called by name; plain malloc is
// still the C library's (mimalloc's shared library defines malloc too, and the
// link keeps the C library first).
TEST(DefaultAllocatorTest, PlainMallocStaysTheSystemHeap)
{
    if (!LowLevelAllocator::kIsMimalloc)
        GTEST_SKIP() << "under a sanitizer the allocators' heap is the C library's";
    void* system = std::malloc(64);
    void* heap = LowLevelAllocator::Malloc(64);
    ASSERT_TRUE(system != nullptr && heap != nullptr);
    EXPECT_FALSE(mi_is_in_heap_region(system));
    EXPECT_TRUE(mi_is_in_heap_region(heap));
    std::free(system);
    LowLevelAllocator::Free(heap);
}

#if !defined(VELTO_SYSTEM_HEAP_UNDER_SANITIZER)
// The heap's arena answers "is this heap memory" by its range: a header
// counts only when all of its 16 bytes lie inside, and every address inside
// may be read, so the owner test refuses a pointer anywhere in it (most of it
// never held a block) without a fault.
TEST(SystemHeapArenaTest, RangeHoldsWholeReadableHeadersOnly)
{
    VeltoDefaultAllocator<> allocator("TEST");
    void* block = allocator.Allocate(64, 16);
    ASSERT_NE(block, nullptr);
    const uintptr_t start = g_SystemHeapArena.start.load();
    const uintptr_t end = start + g_SystemHeapArena.Bytes();
    ASSERT_NE(start, end) << "the first block reserves the arena";
    EXPECT_TRUE(LowLevelAllocator::InArena(static_cast<char*>(block) - 16));

    struct Probe
    {
        const char* name;
        uintptr_t header;
        bool inArena;
    };
    const Probe probes[] = {
        {"BeforeStart", start - 8, false},           {"Start", start, true},
        {"Middle", start + (end - start) / 2, true}, {"LastWholeHeader", end - 16, true},
        {"CrossesTheEnd", end - 8, false},           {"End", end, false},
    };
    for (const Probe& probe : probes)
    {
        EXPECT_EQ(LowLevelAllocator::InArena(reinterpret_cast<const void*>(probe.header)), probe.inArena) << probe.name;
        if (probe.inArena)
        {
            EXPECT_FALSE(allocator.FreeIfOwned(reinterpret_cast<void*>(probe.header + 16))) << probe.name;
        }
    }
    allocator.Deallocate(block);
    EXPECT_EQ(allocator.AllocationCount(), 0);
}

// Once the arena is full, blocks come from mimalloc's default heap: they are
// served, owned (the heap's own map answers for them) and freed like any other.
TEST(SystemHeapArenaTest, FullArenaFallsBackToTheDefaultHeap)
{
    VeltoDefaultAllocator<> allocator("TEST");
    constexpr size_t kBlock = size_t{16} << 20;
    std::vector<char*> blocks;
    char* outside = nullptr;
    // The arena holds at most its size in blocks; twice as many requests must
    // reach past it.
    const size_t attempts = 2 * (g_SystemHeapArena.Bytes() / kBlock) + 2;
    for (size_t i = 0; i < attempts && outside == nullptr; ++i)
    {
        char* block = static_cast<char*>(allocator.Allocate(kBlock, 16));
        ASSERT_NE(block, nullptr);
        blocks.push_back(block);
        if (!LowLevelAllocator::InArena(block - 16))
            outside = block;
    }
    ASSERT_NE(outside, nullptr) << "no block came from outside the arena";
    char* small = static_cast<char*>(allocator.Allocate(100, 16));
    ASSERT_NE(small, nullptr);
    for (char* block : {outside, small})
    {
        block[0] = 1;
        EXPECT_TRUE(allocator.Owns(block));
    }
    allocator.Deallocate(small);
    for (char* block : blocks)
        EXPECT_TRUE(allocator.FreeIfOwned(block));
    EXPECT_FALSE(allocator.Owns(outside));
    EXPECT_EQ(allocator.AllocationCount(), 0);
    EXPECT_EQ(allocator.UsedBytes(), 0u);
}

// A thread's heap is handed back when the thread ends: its blocks stay owned
// and are freed from another thread, and a destructor that runs after the
// release still gets (and frees) blocks, from the default heap.
TEST(SystemHeapArenaTest, ThreadEndKeepsItsBlocksAndLaterRequestsServed)
{
    VeltoDefaultAllocator<> allocator("TEST");
    struct LateUser
    {
        VeltoDefaultAllocator<>* allocator = nullptr;
        bool* served = nullptr;
        ~LateUser()
        {
            if (allocator == nullptr)
                return;
            char* block = static_cast<char*>(allocator->Allocate(100, 16));
            *served = block != nullptr && allocator->Owns(block);
            if (block != nullptr)
            {
                std::memset(block, 1, 100);
                allocator->Deallocate(block);
            }
        }
    };
    std::vector<void*> blocks;
    bool served = false;
    std::thread thread(
        [&]
        {
            // Made before the thread's first block, so destroyed after the
            // thread's heap is released.
            thread_local LateUser lateUser;
            lateUser.allocator = &allocator;
            lateUser.served = &served;
            for (int i = 0; i < 100; ++i)
                blocks.push_back(allocator.Allocate(16 + static_cast<size_t>(i) * 8, 16));
        });
    thread.join();
    EXPECT_TRUE(served);
    for (void* block : blocks)
    {
        EXPECT_TRUE(LowLevelAllocator::InArena(static_cast<char*>(block) - 16));
        EXPECT_TRUE(allocator.Owns(block));
        allocator.Deallocate(block);
    }
    EXPECT_EQ(allocator.AllocationCount(), 0);
}
#endif

TEST(DefaultAllocatorTest, OwnsNeverReadsForeignMemoryAndCountsFromThreads)
{
    VeltoDefaultAllocator<> allocator("TEST");
    // Under the address sanitizer, reading a header in front of these would fault.
    char* foreign = static_cast<char*>(std::malloc(64));
    EXPECT_FALSE(allocator.Owns(foreign));
    EXPECT_FALSE(allocator.Owns(foreign + 16));
    std::free(foreign);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&allocator, t]
            {
                std::vector<void*> blocks;
                for (int i = 0; i < 500; ++i)
                    blocks.push_back(allocator.Allocate(16 + static_cast<size_t>((i * 37 + t) % 3000), 16));
                for (void* block : blocks)
                {
                    EXPECT_TRUE(allocator.Owns(block));
                    allocator.Deallocate(block);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(allocator.AllocationCount(), 0);
    EXPECT_EQ(allocator.UsedBytes(), 0u);
    EXPECT_EQ(allocator.OverheadBytes(), 0u);
}

TEST(IphoneNewLabelAllocatorTest, OwnsOnlyItsOwnLiveBlocks)
{
    IphoneNewLabelAllocator allocator("IOS new_delete");
    VeltoDefaultAllocator<> other("OTHER");
    char* own = static_cast<char*>(allocator.Allocate(40, 16));
    void* small = allocator.Allocate(10, 8);
    char* foreign = static_cast<char*>(std::malloc(64));
    void* otherBlock = other.Allocate(64, 16);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(small, nullptr);

    EXPECT_TRUE(allocator.Owns(own));
    EXPECT_TRUE(allocator.Owns(small));
    EXPECT_GE(allocator.BlockSize(own), 40u);
    // Neither a system block it did not make, nor a pointer into one, nor
    // another allocator's block: the system heap is never asked about them.
    EXPECT_FALSE(allocator.Owns(foreign));
    EXPECT_FALSE(allocator.Owns(foreign + 32));
    EXPECT_FALSE(allocator.Owns(otherBlock));
    EXPECT_FALSE(allocator.Owns(nullptr));
    EXPECT_EQ(allocator.BlockSize(foreign + 32), 0u);

    // A foreign block is left alone (freeing it below would otherwise be a
    // double free).
    allocator.Deallocate(foreign);
    std::free(foreign);
    other.Deallocate(otherBlock);

    allocator.Deallocate(own);
    allocator.Deallocate(small);
    EXPECT_FALSE(allocator.Owns(own));
    EXPECT_EQ(allocator.UsedBytes(), 0u);
    EXPECT_EQ(allocator.AllocationCount(), 0);
}

TEST(IphoneNewLabelAllocatorTest, ReallocateKeepsContentsInBothForms)
{
    IphoneNewLabelAllocator allocator("IOS new_delete");
    for (size_t alignment : {size_t{64}, size_t{8}})
    {
        char* block = static_cast<char*>(allocator.Allocate(50, alignment));
        ASSERT_NE(block, nullptr);
        std::memset(block, 'q', 50);
        char* grown = static_cast<char*>(allocator.Reallocate(block, 5000, alignment));
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % alignment, 0u);
        EXPECT_EQ(std::string(grown, 50), std::string(50, 'q'));
        EXPECT_TRUE(allocator.Owns(grown));
        if (grown != block)
        {
            EXPECT_FALSE(allocator.Owns(block));
        }
        EXPECT_EQ(allocator.Reallocate(grown, 0, alignment), nullptr);
        EXPECT_FALSE(allocator.Owns(grown));
    }
}

// A widely aligned block's system block starts before the 16 bytes in front
// of its user pointer; its free must give the heap that block, not the
// address 16 bytes in front. Were a padded block's inner address freed, the
// heap would hand it out again over the start of the next block: blocks of
// that size taken afterwards would overlap.
TEST(IphoneNewLabelAllocatorTest, WidelyAlignedBlocksGiveTheirWholeBlockBack)
{
    IphoneNewLabelAllocator allocator("IOS new_delete");
    for (size_t alignment : {size_t{64}, size_t{256}})
    {
        // A 100-byte request aligned so takes a system block of its size
        // class, the one asked for again below.
        const size_t systemSize = AlignUp(100 + 16 + (alignment - 16), 16);
        std::vector<char*> aligned;
        for (int i = 0; i < 256; ++i)
        {
            char* block = static_cast<char*>(allocator.Allocate(100, alignment));
            ASSERT_NE(block, nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
            aligned.push_back(block);
        }
        for (char* block : aligned)
            allocator.Deallocate(block);

        std::vector<char*> blocks;
        for (int i = 0; i < 1024; ++i)
        {
            char* block = static_cast<char*>(allocator.Allocate(systemSize - 16, 16));
            ASSERT_NE(block, nullptr);
            blocks.push_back(block);
        }
        std::vector<char*> sorted = blocks;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 1; i < sorted.size(); ++i)
        {
            ASSERT_LE(sorted[i - 1] + (systemSize - 16), sorted[i] - 16)
                << "alignment " << alignment << ": two blocks overlap";
        }
        for (char* block : blocks)
        {
            EXPECT_TRUE(allocator.Owns(block));
            allocator.Deallocate(block);
        }
    }
}

class DebugAllocatorTest : public testing::Test
{
protected:
    size_t m_Page = static_cast<size_t>(getpagesize());
};

TEST_F(DebugAllocatorTest, BlockEndsAtTheGuardPage)
{
    DebugAllocator allocator("ALLOC_DEBUG");
    EXPECT_EQ(allocator.GetGuardMode(), DebugAllocator::kGuardNoAccess);
    char* block = static_cast<char*>(allocator.Allocate(64, 16));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block + 64) % m_Page, 0u);
    EXPECT_TRUE(allocator.Owns(block));
    EXPECT_EQ(allocator.BlockSize(block), 64u);
    uint32_t mark;
    std::memcpy(&mark, block - 4, sizeof(mark));
    EXPECT_EQ(mark, DebugAllocator::kBlockMark);

    const uint64_t length = (64 + 16 + 2 * m_Page + 15 + m_Page - 1) / m_Page * m_Page;
    EXPECT_EQ(allocator.UsedBytes(), 64u);
    EXPECT_EQ(allocator.ReservedBytes(), length);
    EXPECT_EQ(allocator.OverheadBytes(), length - 64);

    // Alignment wins over ending exactly at the guard page.
    char* aligned = static_cast<char*>(allocator.Allocate(100, 64));
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
    const uintptr_t guard = (reinterpret_cast<uintptr_t>(aligned) + 100 + m_Page - 1) / m_Page * m_Page;
    EXPECT_LT(guard - (reinterpret_cast<uintptr_t>(aligned) + 100), 64u);

    int onStack = 0;
    char* foreign = static_cast<char*>(std::malloc(32));
    EXPECT_FALSE(allocator.Owns(&onStack));
    EXPECT_FALSE(allocator.Owns(foreign));
    EXPECT_FALSE(allocator.Owns(nullptr));
    std::free(foreign);

    std::memset(block, 'z', 64);
    char* moved = static_cast<char*>(allocator.Reallocate(block, 200, 16));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(std::string(moved, 64), std::string(64, 'z'));
    allocator.Deallocate(moved);
    allocator.Deallocate(aligned);
    EXPECT_EQ(allocator.UsedBytes(), 0u);
    EXPECT_EQ(allocator.ReservedBytes(), 0u);
    EXPECT_EQ(allocator.AllocationCount(), 0);
}

TEST_F(DebugAllocatorTest, GuardModesDecideWhatFaults)
{
    DebugAllocator allocator("ALLOC_DEBUG");
    char* guarded = static_cast<char*>(allocator.Allocate(64, 16));
    ASSERT_NE(guarded, nullptr);
    EXPECT_DEATH(guarded[64] = 1, "");

    allocator.SetGuardMode(DebugAllocator::kGuardReadOnly);
    char* readOnly = static_cast<char*>(allocator.Allocate(32, 16));
    ASSERT_NE(readOnly, nullptr);
    EXPECT_EQ(static_cast<volatile char*>(readOnly)[32], 0);
    EXPECT_DEATH(readOnly[32] = 1, "");

    allocator.SetGuardMode(DebugAllocator::kGuardNone);
    char* open = static_cast<char*>(allocator.Allocate(32, 16));
    ASSERT_NE(open, nullptr);
    static_cast<volatile char*>(open)[32] = 1;

    allocator.Deallocate(guarded);
    allocator.Deallocate(readOnly);
    allocator.Deallocate(open);
}

TEST_F(DebugAllocatorTest, RefusesAnAlignmentItsHeaderCannotRecord)
{
    DebugAllocator allocator("ALLOC_DEBUG");
    ScopedLogCapture capture;
    EXPECT_EQ(allocator.Allocate(16, size_t{1} << 17), nullptr);
    EXPECT_EQ(
        capture.Errors(),
        std::vector<std::string>{"DebugAllocator::Allocate(): alignment 131072 is too large for a block of 16 bytes"});
    EXPECT_EQ(allocator.AllocationCount(), 0);
}
} // namespace
