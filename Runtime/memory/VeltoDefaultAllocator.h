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
// overhead too. The peak is that of the allocator's total.
//
// Thread-safe: the pointer table is cut into stripes by address (64 MB ranges,
// the size of the system heap's per-thread arenas), each with its own plain
// lock, table and counters, so threads allocating from their own arenas do not
// meet; the counters read as the sums of the stripes. A lock is held only for
// the table step and the counters (the system heap is thread-safe on its own,
// and the region notice is logged after the locks are released). A free
// through FreeIfOwned is one locked removal: the table answers whether the
// block is ours and forgets it in the same step. The notice about blocks from
// more 4 GB regions than a table keeps inline counts the distinct regions of
// all stripes.
#include <atomic>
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

    uint64_t UsedBytes() const override;
    uint64_t ReservedBytes() const override;
    uint64_t PeakBytes() const override { return m_Peak.load(std::memory_order_relaxed); }
    uint64_t OverheadBytes() const override;
    int32_t AllocationCount() const override;

private:
    static constexpr int kStripeCount = 16;
    struct alignas(64) Stripe
    {
        mutable AllocatorLock lock;
        AllocationPointerTable table;
        int32_t count = 0;
        uint64_t used = 0;
        uint64_t reserved = 0;
        uint64_t overhead = 0;
    };
    // One 4 GB region and the number of stripes whose table holds it.
    struct RegionUse
    {
        uint32_t key;
        uint32_t stripes;
    };

    Stripe& StripeOf(const void* pointer) const
    {
        return m_Stripes[(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)) >> 26) % kStripeCount];
    }
    // Records the block in its stripe and counts it; false when the table could
    // not grow. Caller holds the stripe's lock; when the region notice is due,
    // notice is set and the caller logs it once the locks are released.
    bool Record(Stripe& stripe, void* user, size_t size, bool& notice);
    // Forgets the block and uncounts it; false when it was not recorded (its
    // header is read only once the table has confirmed it). Caller holds the
    // stripe's lock.
    bool Forget(Stripe& stripe, void* user);
    // The stripe's table began (delta 1) or stopped (-1) holding the region of
    // key; true when the distinct regions of all stripes first exceed the
    // inline ones. Caller holds the stripe's lock.
    bool NoteRegionChange(uint32_t key, int delta);
    void AddUsed(uint64_t size);

    mutable Stripe m_Stripes[kStripeCount];
    std::atomic<uint64_t> m_TotalUsed{0};
    std::atomic<uint64_t> m_Peak{0};
    AllocatorLock m_RegionLock;
    RegionUse m_RegionUses[AllocationPointerTable::kInlineRegions + 1] = {};
    bool m_RegionNoticeGiven = false;
};

// Logs the one-time notice that blocks span more than the table's inline regions.
void LogPointerTableRegionOverflow();

template <class LLAlloc>
bool VeltoDefaultAllocator<LLAlloc>::NoteRegionChange(uint32_t key, int delta)
{
    AllocatorLockScope lock(m_RegionLock);
    if (m_RegionNoticeGiven)
        return false;
    RegionUse* free = nullptr;
    for (RegionUse& use : m_RegionUses)
    {
        if (use.stripes != 0 && use.key == key)
        {
            use.stripes = delta > 0 ? use.stripes + 1 : use.stripes - 1;
            return false;
        }
        if (use.stripes == 0 && free == nullptr)
            free = &use;
    }
    if (delta < 0 || free == nullptr)
        return false;
    free->key = key;
    free->stripes = 1;
    for (const RegionUse& use : m_RegionUses)
    {
        if (use.stripes == 0)
            return false;
    }
    // Every entry, one more than the inline regions, holds a distinct region.
    m_RegionNoticeGiven = true;
    return true;
}

template <class LLAlloc>
void VeltoDefaultAllocator<LLAlloc>::AddUsed(uint64_t size)
{
    const uint64_t total = m_TotalUsed.fetch_add(size, std::memory_order_relaxed) + size;
    uint64_t peak = m_Peak.load(std::memory_order_relaxed);
    while (total > peak && !m_Peak.compare_exchange_weak(peak, total, std::memory_order_relaxed))
    {
    }
}

template <class LLAlloc>
bool VeltoDefaultAllocator<LLAlloc>::Record(Stripe& stripe, void* user, size_t size, bool& notice)
{
    const size_t nodesBefore = stripe.table.NodeBytes();
    const size_t regionsBefore = stripe.table.LiveRegionCount();
    if (!stripe.table.Insert(user))
        return false;
    if (stripe.table.LiveRegionCount() != regionsBefore &&
        NoteRegionChange(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user) >> 32), 1))
        notice = true;
    stripe.overhead += stripe.table.NodeBytes() - nodesBefore + SystemBlockLayout::kHeapCostPerBlock;
    stripe.used += size;
    stripe.reserved += size + SystemBlockLayout::kHeapCostPerBlock;
    ++stripe.count;
    AddUsed(size);
    return true;
}

template <class LLAlloc>
bool VeltoDefaultAllocator<LLAlloc>::Forget(Stripe& stripe, void* user)
{
    const size_t nodesBefore = stripe.table.NodeBytes();
    const size_t regionsBefore = stripe.table.LiveRegionCount();
    if (!stripe.table.Remove(user))
        return false;
    const size_t size = SystemBlockLayout::RequestedSize(user);
    if (stripe.table.LiveRegionCount() != regionsBefore)
        NoteRegionChange(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user) >> 32), -1);
    stripe.overhead -= nodesBefore - stripe.table.NodeBytes() + SystemBlockLayout::kHeapCostPerBlock;
    stripe.used -= size;
    stripe.reserved -= size + SystemBlockLayout::kHeapCostPerBlock;
    --stripe.count;
    m_TotalUsed.fetch_sub(size, std::memory_order_relaxed);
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
        Stripe& stripe = StripeOf(user);
        AllocatorLockScope lock(stripe.lock);
        recorded = Record(stripe, user, size, notice);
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
    FreeIfOwned(pointer);
}

template <class LLAlloc>
bool VeltoDefaultAllocator<LLAlloc>::FreeIfOwned(void* pointer)
{
    if (pointer == nullptr)
        return false;
    {
        Stripe& stripe = StripeOf(pointer);
        AllocatorLockScope lock(stripe.lock);
        if (!Forget(stripe, pointer))
            return false;
    }
    LLAlloc::Free(SystemBlockLayout::SystemBlock(pointer));
    return true;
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

    // The moved block may land in any stripe and must be recorded there once
    // the old one is gone: every stripe is held (in order) and has room for
    // one more record before anything changes.
    for (Stripe& stripe : m_Stripes)
        stripe.lock.Acquire();
    bool ready = true;
    for (Stripe& stripe : m_Stripes)
        ready = ready && stripe.table.Reserve();
    bool notice = false;
    char* user = nullptr;
    if (ready)
    {
        Stripe& oldStripe = StripeOf(pointer);
        Forget(oldStripe, pointer);
        void* system = LLAlloc::Realloc(static_cast<char*>(pointer) - oldOffset, systemSize);
        if (system == nullptr)
        {
            Record(oldStripe, pointer, oldSize, notice);
        }
        else
        {
            const size_t padding = SystemBlockLayout::PaddingFor(system, alignment);
            user = static_cast<char*>(system) + padding + 8;
            if (padding != oldPadding)
                std::memmove(user, static_cast<char*>(system) + oldOffset, kept);
            SystemBlockLayout::WriteHeader(user, size, padding);
            Record(StripeOf(user), user, size, notice);
        }
    }
    for (int i = kStripeCount - 1; i >= 0; --i)
        m_Stripes[i].lock.Release();
    if (notice)
        LogPointerTableRegionOverflow();
    return user;
}

template <class LLAlloc>
bool VeltoDefaultAllocator<LLAlloc>::Owns(const void* pointer) const
{
    Stripe& stripe = StripeOf(pointer);
    AllocatorLockScope lock(stripe.lock);
    return stripe.table.Contains(pointer);
}

template <class LLAlloc>
size_t VeltoDefaultAllocator<LLAlloc>::BlockSize(const void* pointer) const
{
    return SystemBlockLayout::RequestedSize(pointer);
}

template <class LLAlloc>
uint64_t VeltoDefaultAllocator<LLAlloc>::UsedBytes() const
{
    uint64_t sum = 0;
    for (Stripe& stripe : m_Stripes)
    {
        AllocatorLockScope lock(stripe.lock);
        sum += stripe.used;
    }
    return sum;
}

template <class LLAlloc>
uint64_t VeltoDefaultAllocator<LLAlloc>::ReservedBytes() const
{
    uint64_t sum = 0;
    for (Stripe& stripe : m_Stripes)
    {
        AllocatorLockScope lock(stripe.lock);
        sum += stripe.reserved;
    }
    return sum;
}

template <class LLAlloc>
uint64_t VeltoDefaultAllocator<LLAlloc>::OverheadBytes() const
{
    uint64_t sum = 0;
    for (Stripe& stripe : m_Stripes)
    {
        AllocatorLockScope lock(stripe.lock);
        sum += stripe.overhead;
    }
    return sum;
}

template <class LLAlloc>
int32_t VeltoDefaultAllocator<LLAlloc>::AllocationCount() const
{
    int32_t sum = 0;
    for (Stripe& stripe : m_Stripes)
    {
        AllocatorLockScope lock(stripe.lock);
        sum += stripe.count;
    }
    return sum;
}

extern template class VeltoDefaultAllocator<LowLevelAllocator>;
