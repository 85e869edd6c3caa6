#pragma once
// Temporary memory that may cross threads within a few frames (TempJobAlloc): a
// lock-free bump allocator over a set of large blocks. A block is recycled whole
// once its last user frees; requests that do not fit any block spill into the
// TempOverflow label. Once per frame it checks that nothing outlives four frames.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Threads/RecursiveLock.h"
#include "Runtime/memory/BaseAllocator.h"

class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    ThreadsafeLinearAllocator(size_t blockSize, int maxBlocks, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool FreeIfOwned(void* pointer) override;
    // Exact: true inside one of the blocks or for a live overflow block.
    bool Owns(const void* pointer) const override;
    size_t BlockSize(const void* pointer) const override;
    uint64_t UsedBytes() const override;
    uint64_t ReservedBytes() const override;
    void EndOfFrameUpkeep(bool final) override;

    int GetBlockCount() const { return m_BlockCount.load(std::memory_order_acquire); }
    int GetOverflowCount() const { return m_OverflowCount.load(std::memory_order_acquire); }

private:
    struct Block
    {
        char* memory;
        std::atomic<int32_t> usedOffset;
        std::atomic<int32_t> userCount;
    };
    struct OverflowNode;

    int FindBlockIndex(const void* pointer) const;
    bool MakeNewBlockCurrent();
    void* AllocateOverflow(size_t need, size_t alignment, size_t size);
    bool FindOverflow(const void* pointer) const;

    Block* m_Blocks = nullptr;
    std::atomic<int32_t> m_CurrentBlock{-1};
    std::atomic<int32_t> m_BlockCount{0};
    std::atomic<int32_t> m_OverflowCount{0};
    size_t m_BlockSize;
    int m_MaxBlocks;
    mutable RecursiveLock m_Lock;
    std::atomic<int32_t> m_FrameSlot{0};
    std::atomic<int32_t> m_FrameAllocations[4] = {};
    OverflowNode* m_OverflowList = nullptr; // live overflow blocks, under m_Lock
    bool m_LeakReported = false;
};
