#include "Runtime/memory/tlsf/Tlsf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
// A heap whose first free block has exactly the given size.
struct Pool
{
    explicit Pool(size_t firstBlockSize)
        : bytes(kTlsfPoolOverhead + firstBlockSize)
    {
        memory = std::aligned_alloc(16, (bytes + 15) & ~size_t(15));
        tlsf = tlsf_create(memory, bytes);
    }
    ~Pool() { std::free(memory); }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    size_t bytes;
    void* memory;
    TlsfHandle tlsf;
};

struct WalkedBlock
{
    void* pointer;
    size_t size;
    bool used;
};

std::vector<WalkedBlock> Walk(TlsfHandle tlsf)
{
    std::vector<WalkedBlock> blocks;
    tlsf_walk(
        tlsf,
        [](void* pointer, size_t size, int used, void* user) {
            static_cast<std::vector<WalkedBlock>*>(user)->push_back({pointer, size, used != 0});
        },
        &blocks);
    return blocks;
}

// Each block costs its size word on top of its size; together they tile the
// first block, whose own size word is not part of its size.
size_t TiledBytes(TlsfHandle tlsf)
{
    size_t total = 0;
    for (const WalkedBlock& block : Walk(tlsf))
        total += block.size + 8;
    return total - 8;
}
} // namespace

TEST(Tlsf, CreateChecksThePoolSize)
{
    struct Case
    {
        size_t bytes;
        size_t firstBlock; // 0: refused
    };
    const Case cases[] = {
        {6575, 0},
        {6576, 24},
        {6583, 24}, // rounded down to 8 first
        {6584, 32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        void* memory = std::aligned_alloc(16, 6592);
        ScopedLogCapture capture;
        TlsfHandle tlsf = tlsf_create(memory, c.bytes);
        if (c.firstBlock == 0)
        {
            EXPECT_EQ(tlsf, nullptr);
            EXPECT_EQ(capture.ConsoleText(), "tlsf_create: Pool size must be at least 6576 bytes.\n");
        }
        else
        {
            ASSERT_NE(tlsf, nullptr);
            EXPECT_EQ(capture.ConsoleText(), "");
            const std::vector<WalkedBlock> blocks = Walk(tlsf);
            ASSERT_EQ(blocks.size(), 1u);
            EXPECT_EQ(blocks[0].size, c.firstBlock);
            EXPECT_FALSE(blocks[0].used);
            EXPECT_EQ(tlsf_check(tlsf), 0);
        }
        std::free(memory);
    }
}

TEST(Tlsf, FillsExactlyAndRefusesOnePast)
{
    // 24 is the smallest block; 1024 starts a size class, so that the search
    // for it lands on the one free block.
    for (const size_t capacity : {size_t(24), size_t(1024)})
    {
        SCOPED_TRACE(capacity);
        Pool pool(capacity);
        ASSERT_NE(pool.tlsf, nullptr);
        EXPECT_EQ(tlsf_malloc(pool.tlsf, capacity + 1), nullptr);

        void* full = tlsf_malloc(pool.tlsf, capacity);
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(tlsf_block_size(full), capacity);
        std::memset(full, 0x5A, capacity);
        EXPECT_EQ(tlsf_malloc(pool.tlsf, 1), nullptr);
        EXPECT_EQ(tlsf_check(pool.tlsf), 0);

        tlsf_free(pool.tlsf, full);
        ASSERT_EQ(Walk(pool.tlsf).size(), 1u);
        EXPECT_EQ(tlsf_check(pool.tlsf), 0);
    }
}

TEST(Tlsf, RefusesRequestsOutsideTheSizeClasses)
{
    Pool pool(65536);
    for (const size_t size : {size_t(0), (size_t(1) << 32) - 1, size_t(1) << 32, SIZE_MAX})
    {
        EXPECT_EQ(tlsf_malloc(pool.tlsf, size), nullptr) << size;
        EXPECT_EQ(tlsf_memalign(pool.tlsf, 64, size), nullptr) << size;
    }
    EXPECT_EQ(tlsf_check(pool.tlsf), 0);
}

TEST(Tlsf, SmallRequestsTakeTheMinimumBlockAndSplitOnlyWithRoomForABlock)
{
    Pool pool(4096);
    void* tiny = tlsf_malloc(pool.tlsf, 1);
    EXPECT_EQ(tlsf_block_size(tiny), kTlsfMinimumBlockSize);
    tlsf_free(pool.tlsf, tiny);

    // 4096 - 4072 leaves 24: too little for a block and its size word.
    void* whole = tlsf_malloc(pool.tlsf, 4072);
    EXPECT_EQ(tlsf_block_size(whole), 4096u);
    EXPECT_EQ(Walk(pool.tlsf).size(), 1u);
    tlsf_free(pool.tlsf, whole);

    // 4096 - 4064 leaves 32: split off a minimum block.
    void* split = tlsf_malloc(pool.tlsf, 4064);
    EXPECT_EQ(tlsf_block_size(split), 4064u);
    const std::vector<WalkedBlock> blocks = Walk(pool.tlsf);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].size, kTlsfMinimumBlockSize);
    EXPECT_FALSE(blocks[1].used);
    EXPECT_EQ(tlsf_check(pool.tlsf), 0);
}

TEST(Tlsf, AlignedAllocationsLeaveSoundGaps)
{
    Pool pool(256 * 1024);
    std::vector<void*> blocks;
    for (const size_t alignment : {16, 32, 64, 128, 256, 4096})
    {
        for (const size_t size : {1, 100, 1000})
        {
            void* pointer = tlsf_memalign(pool.tlsf, alignment, size);
            ASSERT_NE(pointer, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer) % alignment, 0u) << alignment;
            EXPECT_GE(tlsf_block_size(pointer), size);
            std::memset(pointer, 0x11, size);
            blocks.push_back(pointer);
            ASSERT_EQ(tlsf_check(pool.tlsf), 0);
        }
    }
    EXPECT_EQ(TiledBytes(pool.tlsf), 256u * 1024);
    for (void* pointer : blocks)
        tlsf_free(pool.tlsf, pointer);
    EXPECT_EQ(Walk(pool.tlsf).size(), 1u);
    EXPECT_EQ(tlsf_check(pool.tlsf), 0);
}

TEST(Tlsf, ReallocateGrowsShrinksOrMoves)
{
    Pool pool(8192);
    char* first = static_cast<char*>(tlsf_malloc(pool.tlsf, 64));
    std::memset(first, 'a', 64);

    // The free successor absorbs the growth in place.
    char* grown = static_cast<char*>(tlsf_realloc_aligned(pool.tlsf, first, 8, 512));
    EXPECT_EQ(grown, first);
    EXPECT_GE(tlsf_block_size(grown), 512u);

    // Shrinking stays in place and gives the tail back.
    char* shrunk = static_cast<char*>(tlsf_realloc_aligned(pool.tlsf, grown, 8, 128));
    EXPECT_EQ(shrunk, first);
    EXPECT_EQ(tlsf_block_size(shrunk), 128u);
    EXPECT_EQ(std::count(shrunk, shrunk + 64, 'a'), 64);

    // A used successor forces a move; the contents come along.
    void* blocker = tlsf_malloc(pool.tlsf, 32);
    ASSERT_EQ(static_cast<char*>(blocker), first + 128 + 8);
    char* moved = static_cast<char*>(tlsf_realloc_aligned(pool.tlsf, shrunk, 8, 1024));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, first);
    EXPECT_EQ(std::count(moved, moved + 64, 'a'), 64);

    // An alignment the block does not meet forces a move as well.
    char* realigned = static_cast<char*>(tlsf_realloc_aligned(pool.tlsf, moved, 4096, 1024));
    if (reinterpret_cast<uintptr_t>(moved) % 4096 != 0)
    {
        ASSERT_NE(realigned, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(realigned) % 4096, 0u);
        EXPECT_EQ(std::count(realigned, realigned + 64, 'a'), 64);
    }

    // Too large: null, and the old block stays whole.
    EXPECT_EQ(tlsf_realloc_aligned(pool.tlsf, realigned, 8, 100000), nullptr);
    EXPECT_EQ(std::count(realigned, realigned + 64, 'a'), 64);
    EXPECT_EQ(tlsf_check(pool.tlsf), 0);

    EXPECT_EQ(tlsf_realloc_aligned(pool.tlsf, realigned, 8, 0), nullptr);
    tlsf_free(pool.tlsf, blocker);
    EXPECT_EQ(Walk(pool.tlsf).size(), 1u);
    EXPECT_EQ(tlsf_check(pool.tlsf), 0);
}

TEST(Tlsf, RandomOperationsMatchAReferenceModel)
{
    constexpr size_t kCapacity = 512 * 1024;
    Pool pool(kCapacity);
    ASSERT_NE(pool.tlsf, nullptr);

    struct Live
    {
        char* pointer;
        size_t size;
        unsigned char fill;
    };
    std::vector<Live> live;
    std::mt19937 random(20240611u);
    auto pick = [&random](size_t bound) { return std::uniform_int_distribution<size_t>(0, bound - 1)(random); };
    auto randomSize = [&]() -> size_t
    {
        switch (pick(8))
        {
        case 0:
            return 1 + pick(24);
        case 1:
            return 4096 + pick(60000);
        default:
            return 1 + pick(1024);
        }
    };
    auto intact = [](const Live& block)
    {
        return std::all_of(block.pointer, block.pointer + block.size,
                           [&block](char c) { return static_cast<unsigned char>(c) == block.fill; });
    };
    unsigned char nextFill = 1;

    for (int step = 0; step < 6000; ++step)
    {
        const size_t choice = pick(10);
        if (choice < 5 || live.empty())
        {
            const size_t alignment = size_t(8) << pick(6);
            const size_t size = randomSize();
            char* pointer = static_cast<char*>(tlsf_memalign(pool.tlsf, alignment, size));
            if (pointer == nullptr)
                continue; // full or fragmented; the heap must stay sound regardless
            ASSERT_EQ(reinterpret_cast<uintptr_t>(pointer) % alignment, 0u);
            ASSERT_GE(tlsf_block_size(pointer), size);
            std::memset(pointer, nextFill, size);
            live.push_back({pointer, size, nextFill});
            nextFill = static_cast<unsigned char>(nextFill % 250 + 1);
        }
        else if (choice < 8)
        {
            const size_t index = pick(live.size());
            ASSERT_TRUE(intact(live[index])) << "step " << step;
            tlsf_free(pool.tlsf, live[index].pointer);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
        }
        else
        {
            Live& block = live[pick(live.size())];
            ASSERT_TRUE(intact(block)) << "step " << step;
            const size_t alignment = size_t(8) << pick(4);
            const size_t size = randomSize();
            char* pointer = static_cast<char*>(tlsf_realloc_aligned(pool.tlsf, block.pointer, alignment, size));
            if (pointer == nullptr)
            {
                ASSERT_TRUE(intact(block)) << "a failed reallocation must keep the block, step " << step;
                continue;
            }
            ASSERT_EQ(reinterpret_cast<uintptr_t>(pointer) % alignment, 0u);
            block.pointer = pointer;
            block.size = std::min(block.size, size);
            ASSERT_TRUE(intact(block)) << "step " << step;
            std::memset(pointer, block.fill, size);
            block.size = size;
        }

        ASSERT_EQ(tlsf_check(pool.tlsf), 0) << "step " << step;
        if (step % 50 == 0)
        {
            // No two live blocks overlap, and the blocks still tile the pool.
            std::vector<Live> sorted = live;
            std::sort(sorted.begin(), sorted.end(), [](const Live& a, const Live& b) { return a.pointer < b.pointer; });
            for (size_t i = 1; i < sorted.size(); ++i)
                ASSERT_LE(sorted[i - 1].pointer + sorted[i - 1].size, sorted[i].pointer) << "step " << step;
            ASSERT_EQ(TiledBytes(pool.tlsf), kCapacity);
            size_t used = 0;
            for (const WalkedBlock& block : Walk(pool.tlsf))
                used += block.used ? 1 : 0;
            ASSERT_EQ(used, live.size());
        }
    }
    for (const Live& block : live)
    {
        ASSERT_TRUE(intact(block));
        tlsf_free(pool.tlsf, block.pointer);
    }
    const std::vector<WalkedBlock> blocks = Walk(pool.tlsf);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size, kCapacity);
    EXPECT_EQ(tlsf_check(pool.tlsf), 0);
}

TEST(Tlsf, CheckCountsDamage)
{
    Pool pool(4096);
    void* a = tlsf_malloc(pool.tlsf, 64);
    void* b = tlsf_malloc(pool.tlsf, 64);
    ASSERT_EQ(tlsf_check(pool.tlsf), 0);
    // Flag a used block as free without listing it: the chain and the lists
    // now disagree.
    reinterpret_cast<size_t*>(a)[-1] |= 1;
    EXPECT_GT(tlsf_check(pool.tlsf), 0);
    reinterpret_cast<size_t*>(a)[-1] &= ~size_t(1);
    EXPECT_EQ(tlsf_check(pool.tlsf), 0);
    tlsf_free(pool.tlsf, b);
    tlsf_free(pool.tlsf, a);
}

TEST(Tlsf, DefaultWalkerPrintsEveryBlock)
{
    Pool pool(4096);
    void* used = tlsf_malloc(pool.tlsf, 1000);
    char expected[256];
    const char* free = static_cast<char*>(used) + 1000 + 8;
    std::snprintf(expected, sizeof(expected), "\t%p used size: %x (%p)\n\t%p free size: %x (%p)\n", used, 1000u,
                  static_cast<void*>(static_cast<char*>(used) - 16), static_cast<const void*>(free), 4096u - 1008u,
                  static_cast<const void*>(free - 16));
    ScopedLogCapture capture;
    tlsf_walk(pool.tlsf, nullptr, nullptr);
    EXPECT_EQ(capture.ConsoleText(), expected);
}
