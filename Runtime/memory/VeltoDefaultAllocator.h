#pragma once
// The general allocator behind most labels: every block is its own system-heap
// block with an 8-byte header in front of the user pointer, and every live user
// pointer is recorded in a sparse pointer table, so Owns answers for any pointer
// without reading the memory it points to.
//
// Block layout: SystemBlockLayout.
//
// Bookkeeping per live block: used += size, overhead += 23 (the estimated cost
// of a system-heap block), reserved += size + 23; the table's nodes count as
// overhead too. Thread-safe: one plain lock guards counters and table, held
// only for the table step and the counters (the system heap is thread-safe on
// its own, and the region notice is logged after the lock is released). A free
// through FreeIfOwned is one locked removal: the table answers whether the
// block is ours and forgets it in the same step.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/memory/AllocationPointerTable.h"
#include "Runtime/memory/AllocatorLock.h"
#include "Runtime/memory/BaseAllocator.h"
#include "Runtime/memory/LowLevelAllocator.h"
#include "Runtime/memory/SystemBlockLayout.h"

template <class LLAlloc = LowLevelAllocator>
class VeltoDefaultAllocator : public BaseAllocator
{
public:
    explicit VeltoDefaultAllocator(const char* name)
        : BaseAllocator(name)
    {
    }
    ~VeltoDefaultAllocator() override = default;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool FreeIfOwned(void* pointer) override;
    bool Owns(const void* pointer) const override;
    size_t BlockSize(const void* pointer) const override;

private:
    // Records the block; false when the table could not grow. Caller holds the
    // lock; when the region notice is due, notice is set and the caller logs it
    // once the lock is released.
    bool Record(void* user, bool& notice);
    // Forgets the block; false when it was not recorded. Caller holds the lock.
    bool Forget(void* user);
    void ReleaseSystemBlock(void* pointer);

    mutable AllocatorLock m_Lock;
    AllocationPointerTable m_Table;
};

// Logs the one-time notice that blocks span more than the table's inline regions.
void LogPointerTableRegionOverflow();

template <class LLAlloc>
bool VeltoDefaultAllocator<LLAlloc>::Record(void* user, bool& notice)
{
    const size_t before = m_Table.NodeBytes();
    if (!m_Table.Insert(user))
        return false;
    m_OverheadBytes += m_Table.NodeBytes() - before;
    if (m_Table.TakeRegionOverflowNotice())
        notice = true;
    return true;
}

template <class LLAlloc>
bool VeltoDefaultAllocator<LLAlloc>::Forget(void* user)
{
    const size_t before = m_Table.NodeBytes();
    if (!m_Table.Remove(user))
        return false;
    m_OverheadBytes -= before - m_Table.NodeBytes();
    return true;
}

template <class LLAlloc>
void* VeltoDefaultAllocator<LLAlloc>::Allocate(size_t size, size_t alignment)
{
    const size_t systemSize = SystemBlockLayout::SystemSize(size, alignment);
    if (systemSize == 0)
        return nullptr;
    void* system = LLAlloc::Malloc(systemSize);
    if (system == nullptr)
        return nullptr;
    void* user = SystemBlockLayout::Place(system, size, alignment);

    bool notice = false;
    bool recorded;
    {
        AllocatorLockScope lock(m_Lock);
        recorded = Record(user, notice);
        if (recorded)
            RegisterAllocation(size, SystemBlockLayout::kHeapCostPerBlock,
                               size + SystemBlockLayout::kHeapCostPerBlock);
    }
    if (notice)
        LogPointerTableRegionOverflow();
    if (!recorded)
    {
        LLAlloc::Free(system);
        return nullptr;
    }
    return user;
}

template <class LLAlloc>
void VeltoDefaultAllocator<LLAlloc>::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    ReleaseSystemBlock(pointer);
}

template <class LLAlloc>
bool VeltoDefaultAllocator<LLAlloc>::FreeIfOwned(void* pointer)
{
    if (pointer == nullptr)
        return false;
    {
        AllocatorLockScope lock(m_Lock);
        if (!Forget(pointer))
            return false;
        const size_t size = SystemBlockLayout::RequestedSize(pointer);
        RegisterDeallocation(size, SystemBlockLayout::kHeapCostPerBlock, size + SystemBlockLayout::kHeapCostPerBlock);
    }
    LLAlloc::Free(SystemBlockLayout::SystemBlock(pointer));
    return true;
}

template <class LLAlloc>
void VeltoDefaultAllocator<LLAlloc>::ReleaseSystemBlock(void* pointer)
{
    const size_t size = SystemBlockLayout::RequestedSize(pointer);
    void* system = SystemBlockLayout::SystemBlock(pointer);
    {
        AllocatorLockScope lock(m_Lock);
        Forget(pointer);
        RegisterDeallocation(size, SystemBlockLayout::kHeapCostPerBlock, size + SystemBlockLayout::kHeapCostPerBlock);
    }
    LLAlloc::Free(system);
}

template <class LLAlloc>
void* VeltoDefaultAllocator<LLAlloc>::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);

    const size_t oldSize = SystemBlockLayout::RequestedSize(pointer);
    const size_t oldPadding = SystemBlockLayout::Padding(pointer);
    const size_t oldOffset = oldPadding + 8;
    size_t systemSize = SystemBlockLayout::SystemSize(size, alignment);
    if (systemSize == 0)
        return nullptr;
    // A smaller alignment than the block was made with must still keep the
    // bytes at their old offset until they are moved.
    const size_t kept = size < oldSize ? size : oldSize;
    if (oldOffset + kept > systemSize)
        systemSize = oldOffset + kept;

    bool notice = false;
    char* user = nullptr;
    {
        AllocatorLockScope lock(m_Lock);
        // Once the system block has moved it must be recorded again, so the
        // table makes room before anything changes.
        if (!m_Table.Reserve())
            return nullptr;
        Forget(pointer);
        void* system = LLAlloc::Realloc(static_cast<char*>(pointer) - oldOffset, systemSize);
        if (system == nullptr)
        {
            Record(pointer, notice);
        }
        else
        {
            const size_t padding = SystemBlockLayout::PaddingFor(system, alignment);
            user = static_cast<char*>(system) + padding + 8;
            if (padding != oldPadding)
                std::memmove(user, static_cast<char*>(system) + oldOffset, kept);
            SystemBlockLayout::WriteHeader(user, size, padding);
            Record(user, notice);
            m_UsedBytes = m_UsedBytes + size - oldSize;
            m_ReservedBytes = m_ReservedBytes + size - oldSize;
            UpdatePeak();
        }
    }
    if (notice)
        LogPointerTableRegionOverflow();
    return user;
}

template <class LLAlloc>
bool VeltoDefaultAllocator<LLAlloc>::Owns(const void* pointer) const
{
    AllocatorLockScope lock(m_Lock);
    return m_Table.Contains(pointer);
}

template <class LLAlloc>
size_t VeltoDefaultAllocator<LLAlloc>::BlockSize(const void* pointer) const
{
    return SystemBlockLayout::RequestedSize(pointer);
}

extern template class VeltoDefaultAllocator<LowLevelAllocator>;
