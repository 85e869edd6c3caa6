#include "Runtime/core/Utilities/BlockPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/BaseAllocator.h"

namespace
{
// Serves a custom label from the system heap, keeps the live blocks and can be
// told to refuse.
class CountingAllocator : public BaseAllocator
{
public:
    CountingAllocator()
        : BaseAllocator("BLOCKPOOL_TEST")
    {
    }
    ~CountingAllocator() override
    {
        for (const auto& [block, size] : m_Live)
            std::free(block);
    }
    void* Allocate(size_t size, size_t alignment) override
    {
        void* block = nullptr;
        if (refuse || posix_memalign(&block, alignment, size) != 0)
            return nullptr;
        m_Live[block] = size;
        return block;
    }
    void* Reallocate(void* pointer, size_t size, size_t alignment) override
    {
        void* block = Allocate(size, alignment);
        if (block != nullptr && pointer != nullptr)
        {
            std::memcpy(block, pointer, std::min(size, m_Live[pointer]));
            Deallocate(pointer);
        }
        return block;
    }
    void Deallocate(void* pointer) override
    {
        if (m_Live.erase(pointer) != 0)
            std::free(pointer);
    }
    bool Owns(const void* pointer) const override { return m_Live.count(const_cast<void*>(pointer)) != 0; }
    size_t BlockSize(const void* pointer) const override
    {
        const auto found = m_Live.find(const_cast<void*>(pointer));
        return found != m_Live.end() ? found->second : 0;
    }

    size_t LiveBlocks() const { return m_Live.size(); }
    bool refuse = false;

private:
    std::map<void*, size_t> m_Live;
};

class BlockPoolTest : public testing::Test
{
protected:
    static constexpr MemoryLabel kLabel = static_cast<MemoryLabel>(kMemFirstCustomLabel + 17);

    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        ASSERT_TRUE(AllocationManagerInstance().SetCustomLabelAllocator(kLabel, &m_Allocator));
    }
    void TearDown() override { AllocationManagerInstance().SetCustomLabelAllocator(kLabel, nullptr); }

    CountingAllocator m_Allocator;
};

TEST_F(BlockPoolTest, SizesAreRoundedAtConstruction)
{
    struct Case
    {
        uint32_t blockSize, chunkSize;
        uint32_t expectedBlock, expectedChunk, expectedPerChunk;
    };
    const Case cases[] = {
        {32, 4096, 32, 4096, 128},
        {4, 5000, 8, 8192, 1024},
        {0, 0, 8, 4096, 512},
        {5000, 4096, 5000, 8192, 1},                         // a chunk always holds one block at least
        {16, UINT32_MAX, 16, 0xFFFFF000u, 0xFFFFF000u / 16}, // no wrap to 0
    };
    for (const Case& c : cases)
    {
        const BlockPool pool(kLabel, "test", c.blockSize, c.chunkSize, 16);
        EXPECT_EQ(pool.GetBlockSize(), c.expectedBlock) << c.blockSize << "/" << c.chunkSize;
        EXPECT_EQ(pool.GetChunkSize(), c.expectedChunk) << c.blockSize << "/" << c.chunkSize;
        EXPECT_EQ(pool.GetBlocksPerChunk(), c.expectedPerChunk) << c.blockSize << "/" << c.chunkSize;
        EXPECT_EQ(pool.GetChunkCount(), 0u);
    }
}

TEST_F(BlockPoolTest, ServesAChunkInAddressOrderThenAddsAnother)
{
    {
        BlockPool pool(kLabel, "test", 32, 4096, 64);
        char* first = static_cast<char*>(pool.AllocateBlock());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
        for (int i = 1; i < 128; ++i)
            ASSERT_EQ(pool.Allocate(32), first + 32 * i) << i;
        EXPECT_EQ(pool.GetChunkCount(), 1u);

        void* next = pool.Allocate(1);
        ASSERT_NE(next, nullptr);
        EXPECT_TRUE(next < first || next >= first + 4096);
        EXPECT_EQ(pool.GetChunkCount(), 2u);
        EXPECT_EQ(m_Allocator.LiveBlocks(), 3u); // two chunks and the chunk array

        // Freed blocks come back last in, first out; null is ignored.
        pool.Free(first + 64);
        pool.Free(nullptr);
        pool.Free(first);
        EXPECT_EQ(pool.AllocateBlock(), first);
        EXPECT_EQ(pool.AllocateBlock(), first + 64);
    }
    EXPECT_EQ(m_Allocator.LiveBlocks(), 0u);
}

TEST_F(BlockPoolTest, OddBlockSizesKeepTheirLinks)
{
    // 12-byte blocks put most link words off 8-byte alignment.
    BlockPool pool(kLabel, "test", 12, 4096, 16);
    std::set<void*> blocks;
    for (int i = 0; i < 700; ++i)
        blocks.insert(pool.AllocateBlock());
    EXPECT_EQ(blocks.size(), 700u);
    EXPECT_EQ(blocks.count(nullptr), 0u);
    for (void* block : blocks)
        pool.Free(block);
    std::set<void*> again;
    for (int i = 0; i < 700; ++i)
        again.insert(pool.AllocateBlock());
    EXPECT_EQ(again, blocks);
    EXPECT_EQ(pool.GetChunkCount(), 3u);
}

TEST_F(BlockPoolTest, RefusesOversizedRequestsAndFailedChunks)
{
    BlockPool pool(kLabel, "test", 32, 4096, 16);
    {
        ScopedLogCapture log;
        EXPECT_EQ(pool.Allocate(33), nullptr);
        EXPECT_EQ(log.Errors(),
                  std::vector<std::string>{"requested larger amount than block size! requested: 33, blocksize: 32"});
        EXPECT_EQ(pool.GetChunkCount(), 0u);
    }
    {
        m_Allocator.refuse = true;
        ScopedLogCapture log;
        EXPECT_EQ(pool.AllocateBlock(), nullptr);
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"out of memory!"});
        EXPECT_EQ(pool.GetChunkCount(), 0u);
        m_Allocator.refuse = false;
    }
    EXPECT_NE(pool.AllocateBlock(), nullptr);
}

TEST_F(BlockPoolTest, RegistryDestroysItsPoolsAtCleanup)
{
    RunRuntimeInitCallbacks(); // makes the registry, once per process
    BlockPool* pool = VELTO_NEW(BlockPool, kMemPoolAlloc, kLabel, "registered", 64, 4096, 16);
    ASSERT_NE(pool->AllocateBlock(), nullptr);
    ASSERT_TRUE(RegisterBlockPool(pool));
    EXPECT_EQ(m_Allocator.LiveBlocks(), 2u); // the chunk and the chunk array

    DestroyBlockPoolRegistry(nullptr);
    EXPECT_EQ(m_Allocator.LiveBlocks(), 0u);

    // Without a registry the caller keeps the pool.
    BlockPool orphan(kLabel, "orphan", 8, 4096, 16);
    {
        ScopedLogCapture log;
        EXPECT_FALSE(RegisterBlockPool(&orphan));
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"RegisterBlockPool(): the block pool registry does not "
                                                         "exist (runtime initialisation has not run)"});
    }
    CreateBlockPoolRegistry(nullptr); // for later tests in this process
}
} // namespace
