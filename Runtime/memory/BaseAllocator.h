#pragma once
// The root of every allocator. The allocation manager routes labels to allocator
// objects derived from this class; each allocator guards its own state.
#include <atomic>
#include <cstddef>
#include <cstdint>

class StackAllocator;

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator();

    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void* Reallocate(void* pointer, size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* pointer) = 0;
    // Deallocate when the block is ours; false leaves it untouched.
    virtual bool FreeIfOwned(void* pointer);
    virtual bool Owns(const void* pointer) const = 0;
    // The size of the block as it was requested.
    virtual size_t BlockSize(const void* pointer) const = 0;
    // Only active allocators are asked Owns during the owner search.
    virtual bool IsActive() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual uint64_t UsedBytes() const { return m_UsedBytes; }
    virtual uint64_t ReservedBytes() const { return m_ReservedBytes; }
    virtual uint64_t PeakBytes() const { return m_PeakBytes; }
    virtual uint64_t OverheadBytes() const { return m_OverheadBytes; }
    virtual int32_t AllocationCount() const { return m_AllocationCount; }

    // A thread's stack allocator is handed over when the thread starts and
    // released on the same thread when it ends.
    virtual void ThreadBegin(StackAllocator* /*threadStack*/) {}
    virtual void ThreadEnd() {}
    // Once per frame; final is true for the last upkeep before tear-down.
    virtual void EndOfFrameUpkeep(bool /*final*/) {}

    const char* GetName() const { return m_Name; }
    uint32_t GetAllocatorID() const { return m_AllocatorID; }

protected:
    // Counter helpers for allocators that keep the base counters; callers hold
    // the allocator's own lock.
    void RegisterAllocation(uint64_t usedBytes, uint64_t overheadBytes, uint64_t reservedBytes);
    void RegisterDeallocation(uint64_t usedBytes, uint64_t overheadBytes, uint64_t reservedBytes);
    void UpdatePeak()
    {
        if (m_UsedBytes > m_PeakBytes)
            m_PeakBytes = m_UsedBytes;
    }

    const char* m_Name;
    uint32_t m_AllocatorID;
    int32_t m_AllocationCount = 0;
    uint64_t m_UsedBytes = 0;
    uint64_t m_ReservedBytes = 0;
    uint64_t m_PeakBytes = 0;
    uint64_t m_OverheadBytes = 0;
};
