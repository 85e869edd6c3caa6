#pragma once
// The allocator that replaces every other one when the process runs with
// "debugallocator": each block gets its own mapping, placed so that the block
// ends at (or just before, for alignment) a guard page, and an overrun faults at
// once. Mappings are never placed below earlier ones, so a freed block's
// addresses are not handed out again soon.
//
// Block header, 16 bytes before the user pointer: requested size (64-bit),
// distance from the mapping's start to the user pointer (16-bit), mapping
// length minus requested size (16-bit), the mark 0xD09F00D (32-bit).
//
// Thread-safe: a recursive lock guards the counters; the next mapping address
// is advanced atomically, so threads never get overlapping address hints.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Threads/RecursiveLock.h"
#include "Runtime/memory/BaseAllocator.h"

class DebugAllocator : public BaseAllocator
{
public:
    // 0: no guard page protection; 1: read-only guard page; 2: inaccessible
    // guard page whose memory is discarded.
    enum GuardMode : int32_t
    {
        kGuardNone = 0,
        kGuardReadOnly = 1,
        kGuardNoAccess = 2,
    };
    static constexpr uint32_t kBlockMark = 0xD09F00D;

    explicit DebugAllocator(const char* name);
    ~DebugAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool Owns(const void* pointer) const override;
    size_t BlockSize(const void* pointer) const override;

    int32_t GetGuardMode() const { return m_GuardMode; }
    // Applies to blocks allocated afterwards.
    void SetGuardMode(int32_t mode) { m_GuardMode = mode; }

private:
    void* MapNear(size_t length);

    size_t m_PageSize;
    size_t m_Granularity;
    int32_t m_GuardMode;
    mutable RecursiveLock m_Lock;
    std::atomic<uint64_t> m_NextMappingAddress;
    // The span of every mapping made so far; pointers outside it are not ours
    // and their memory is never read.
    std::atomic<uintptr_t> m_LowestMapping;
    std::atomic<uintptr_t> m_HighestMappingEnd;
};
