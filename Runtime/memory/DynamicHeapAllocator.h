#pragma once
// A heap for small and medium blocks: requests are carved out of large pools,
// each managed by a TLSF heap, and requests too large for a pool go straight to
// the system heap. The pool of a pointer is found in a table of the pools'
// address ranges, sorted by address. LLAlloc is the system heap (a policy class, so that tests can
// put a failing heap underneath); when it also provides a static
// Sleep(double seconds), the pause between out-of-memory probes goes through it.
// The members are defined in DynamicHeapAllocatorImpl.h; the system-heap form is
// compiled once, and another policy includes that file to instantiate its own.
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Threads/RecursiveLock.h"
#include "Runtime/memory/BaseAllocator.h"
#include "Runtime/memory/LowLevelAllocator.h"
#include "Runtime/memory/MemoryLabels.h"

template <class LLAlloc = LowLevelAllocator>
class DynamicHeapAllocator : public BaseAllocator
{
public:
    // Requests whose rounded size is below splitSize use the first pool list,
    // all others the second; pools are poolSize bytes each.
    DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool useLocking, MemoryLabel label, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool FreeIfOwned(void* pointer) override;
    bool Owns(const void* pointer) const override;
    size_t BlockSize(const void* pointer) const override;
    bool CheckIntegrity() override;

    // Pools alive now, over both lists.
    int GetPoolCount() const;
    size_t GetPoolSize() const { return m_PoolSize; }
    MemoryLabel GetLabel() const { return m_Label; }

private:
    // One per pool, from the system heap (40 bytes).
    struct PoolElement
    {
        PoolElement* prev;
        PoolElement* next;
        void* tlsf;
        void* memory;
        uint32_t size;
        int32_t allocationCount;
    };

    // One per direct allocation, from the system heap (40 bytes).
    struct LargeAllocation
    {
        LargeAllocation* next;
        void* systemBlock;
        void* userPointer;
        size_t systemSize;
        size_t requestedSize;
    };

    // One per pool, in the address-range table sorted by start address.
    struct PoolRange
    {
        uintptr_t start;
        uintptr_t end;
        PoolElement* pool;
        bool secondList;
    };

    class Lock;
    friend struct DynamicHeapAllocatorTestAccess;

    // The pool holding the pointer and the list it is in, or null: a binary
    // search of the address-range table.
    PoolElement* FindPool(const void* pointer, PoolElement*** list) const;
    // Makes room for one more range; false when the table could not grow.
    bool ReservePoolRange();
    void InsertPoolRange(PoolElement* pool, bool secondList);
    void RemovePoolRange(PoolElement* pool);
    LargeAllocation* FindLargeAllocation(const void* pointer) const;
    PoolElement* CreatePool(PoolElement*& list, size_t size);
    void ReleasePool(PoolElement*& list, PoolElement* pool);
    void* AllocateDirect(size_t size, size_t alignment, Lock& lock);
    size_t BlockSizeLocked(const void* pointer) const;
    bool LockNeededForQuery() const;

    MemoryLabel m_Label;
    size_t m_SplitSize;
    PoolElement* m_FirstPoolList = nullptr; // circular; the most recently successful pool first
    PoolElement* m_SecondPoolList = nullptr;
    mutable RecursiveLock m_Lock;
    bool m_UseLocking;
    size_t m_PoolSize;
    LargeAllocation* m_LargeAllocations = nullptr;
    // Every pool's memory range, from the system heap, grown by doubling.
    PoolRange* m_PoolRanges = nullptr;
    int m_PoolRangeCount = 0;
    int m_PoolRangeCapacity = 0;
};

extern template class DynamicHeapAllocator<LowLevelAllocator>;
