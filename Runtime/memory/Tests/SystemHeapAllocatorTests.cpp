#include <gtest/gtest.h>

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
// addresses (and thus the padding and the pointer-table nodes) are known.
struct PlacedLowLevel
{
    static inline char* s_Next = nullptr;
    static inline size_t s_LastSize = 0;
    static inline bool s_Fail = false;
    static inline int s_Frees = 0;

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
};

using PlacedAllocator = VeltoDefaultAllocator<PlacedLowLevel>;

// 1 MB of address space aligned to 256 KB: one third-level node of the table
// covers 256 KB, a leaf 8 KB.
class PlacedHeapTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Mapping = mmap(nullptr, 2 * kSpan, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(m_Mapping, MAP_FAILED);
        const uintptr_t start = reinterpret_cast<uintptr_t>(m_Mapping);
        m_Base = reinterpret_cast<char*>((start + 262143) & ~uintptr_t{262143});
        PlacedLowLevel::s_Next = m_Base;
        PlacedLowLevel::s_Fail = false;
        PlacedLowLevel::s_Frees = 0;
    }
    void TearDown() override { munmap(m_Mapping, 2 * kSpan); }

    void* AllocateAt(PlacedAllocator& allocator, size_t offset, size_t size, size_t alignment)
    {
        PlacedLowLevel::s_Next = m_Base + offset;
        return allocator.Allocate(size, alignment);
    }

    static constexpr size_t kSpan = 1048576;
    void* m_Mapping = nullptr;
    char* m_Base = nullptr;
};

struct LayoutCase
{
    size_t alignment;
    size_t systemOffset; // from a 256 KB boundary
    size_t padding;
};

class DefaultAllocatorLayoutTest : public PlacedHeapTest, public testing::WithParamInterface<LayoutCase>
{
};

TEST_P(DefaultAllocatorLayoutTest, PlacesHeaderAndPadding)
{
    const LayoutCase c = GetParam();
    PlacedAllocator allocator("TEST");
    char* user = static_cast<char*>(AllocateAt(allocator, c.systemOffset, 100, c.alignment));
    ASSERT_NE(user, nullptr);
    char* system = m_Base + c.systemOffset;

    EXPECT_EQ(PlacedLowLevel::s_LastSize, 100 + c.alignment + 7);
    EXPECT_EQ(user, system + 8 + c.padding);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(user) % c.alignment, 0u);
    uint64_t header;
    std::memcpy(&header, user - 8, sizeof(header));
    EXPECT_EQ(header, (uint64_t{100} << 1) | (c.padding != 0 ? 1u : 0u));
    if (c.padding != 0)
    {
        for (size_t i = 0; i < c.padding - 4; ++i)
            EXPECT_EQ(static_cast<uint8_t>(system[i]), 0xAA) << "byte " << i;
        uint32_t length;
        std::memcpy(&length, user - 12, sizeof(length));
        EXPECT_EQ(length, c.padding);
    }
    EXPECT_EQ(allocator.BlockSize(user), 100u);
    EXPECT_TRUE(allocator.Owns(user));

    allocator.Deallocate(user);
    EXPECT_EQ(PlacedLowLevel::s_Frees, 1);
    EXPECT_FALSE(allocator.Owns(user));
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultAllocatorLayoutTest,
                         testing::Values(LayoutCase{16, 0, 8}, LayoutCase{8, 0, 0}, LayoutCase{16, 8, 0},
                                         LayoutCase{64, 0, 56}, LayoutCase{32, 8, 16}));

TEST_F(PlacedHeapTest, NodesAreSharedAndFreedWithTheirLastBlock)
{
    PlacedAllocator allocator("TEST");
    constexpr uint64_t kPathBytes = 1032 + 1032 + 264 + 136;
    void* first = AllocateAt(allocator, 0, 64, 16);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(allocator.OverheadBytes(), kPathBytes + 23);

    // Another 8 KB leaf in the same 256 KB range adds only a leaf node.
    void* second = AllocateAt(allocator, 16384, 32, 16);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(allocator.OverheadBytes(), kPathBytes + 136 + 23 + 23);
    EXPECT_EQ(allocator.UsedBytes(), 96u);
    EXPECT_EQ(allocator.ReservedBytes(), 96u + 46u);
    EXPECT_EQ(allocator.AllocationCount(), 2);

    EXPECT_FALSE(allocator.Owns(static_cast<char*>(first) + 16));
    EXPECT_FALSE(allocator.Owns(static_cast<char*>(second) - 16));

    // A pointer the table does not hold is left alone: no header is read,
    // nothing is freed or uncounted.
    allocator.Deallocate(static_cast<char*>(first) + 4096);
    EXPECT_EQ(PlacedLowLevel::s_Frees, 0);
    EXPECT_EQ(allocator.AllocationCount(), 2);
    EXPECT_EQ(allocator.UsedBytes(), 96u);

    const uint64_t before = allocator.OverheadBytes();
    allocator.Deallocate(first);
    EXPECT_EQ(before - allocator.OverheadBytes(), 136u + 23u);
    EXPECT_FALSE(allocator.Owns(first));
    EXPECT_TRUE(allocator.Owns(second));

    allocator.Deallocate(second);
    EXPECT_EQ(allocator.OverheadBytes(), 0u);
    EXPECT_EQ(allocator.UsedBytes(), 0u);
    EXPECT_EQ(allocator.ReservedBytes(), 0u);
    EXPECT_EQ(allocator.AllocationCount(), 0);
    EXPECT_EQ(allocator.PeakBytes(), 96u);
}

TEST_F(PlacedHeapTest, ReallocateMovesContentsWhenThePaddingChanges)
{
    PlacedAllocator allocator("TEST");
    char* old = static_cast<char*>(AllocateAt(allocator, 0, 100, 16)); // padding 8
    ASSERT_NE(old, nullptr);
    for (int i = 0; i < 100; ++i)
        old[i] = static_cast<char>(i);

    PlacedLowLevel::s_Next = m_Base + 4096 + 8; // the new system block needs no padding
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

// Pointers spread over more 4 GB regions than the table keeps inline: the
// notice is logged once and every block stays owned and freeable. The blocks
// lie either at the same offset of each region or each in another 64 MB range
// (so in other stripes of the table): the notice counts the distinct regions
// of all stripes, and the counters and the peak are those of the whole.
TEST(DefaultAllocatorTest, KeepsEveryRegionPastTheFifth)
{
    constexpr int kRegions = 7;
    const size_t page = static_cast<size_t>(getpagesize());
    for (const uint64_t rangeStep : {uint64_t{0}, uint64_t{1} << 26})
    {
        SCOPED_TRACE(rangeStep);
        std::vector<char*> pages;
        for (int i = 0; i < kRegions; ++i)
        {
            void* hint = reinterpret_cast<void*>(0x300000000000ull + (static_cast<uint64_t>(i) << 32) +
                                                 static_cast<uint64_t>(i) * rangeStep);
            void* mapped =
                mmap(hint, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            if (mapped == MAP_FAILED || mapped != hint)
            {
                if (mapped != MAP_FAILED)
                    munmap(mapped, page);
                for (char* p : pages)
                    munmap(p, page);
                GTEST_SKIP() << "address range not available";
            }
            pages.push_back(static_cast<char*>(mapped));
        }

        ScopedLogCapture capture;
        std::vector<void*> blocks;
        {
            PlacedAllocator allocator("TEST");
            for (char* p : pages)
            {
                PlacedLowLevel::s_Next = p;
                blocks.push_back(allocator.Allocate(32, 16));
                ASSERT_NE(blocks.back(), nullptr);
            }
            for (void* block : blocks)
                EXPECT_TRUE(allocator.Owns(block));
            EXPECT_EQ(capture.Errors(), std::vector<std::string>{"Using memoryadresses from more that 16GB of memory"});
            EXPECT_EQ(allocator.UsedBytes(), 32u * kRegions);
            EXPECT_EQ(allocator.AllocationCount(), kRegions);
            for (void* block : blocks)
            {
                allocator.Deallocate(block);
                EXPECT_FALSE(allocator.Owns(block));
            }
            EXPECT_EQ(allocator.OverheadBytes(), 0u);
            EXPECT_EQ(allocator.AllocationCount(), 0);
            EXPECT_EQ(allocator.PeakBytes(), 32u * kRegions);
        }
        for (char* p : pages)
            munmap(p, page);
    }
}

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
