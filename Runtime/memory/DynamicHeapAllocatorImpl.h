/*
 * Serves a request from the front pool of the list chosen by its size, then from the other pools,
 * then from a new pool, and last from the system heap through AllocateDirect. Each pool stands
 * both in a circular list and in the sorted range table; CreatePool and ReleasePool change the two
 * together, so that FindPool can route frees, size queries and resizes by address. Direct blocks
 * are found through a linked list of records instead. With locking on, the lock covers all of this
 * except the wait for the system heap in AllocateDirect.
 */
#pragma once
// Member definitions of DynamicHeapAllocator (see DynamicHeapAllocator.h).
#include <cstdlib>
#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/Alignment.h"
#include "Runtime/memory/DynamicHeapAllocator.h"
#include "Runtime/memory/SystemBlockLayout.h"
#include "Runtime/memory/tlsf/Tlsf.h"

namespace DynamicHeapDetail
{
constexpr int kProbeRetries = 4;
constexpr double kProbeSleepStep = 0.05;

// Size rounded to the alignment and then to its TLSF class boundary, so that a
// pool search and the request agree on the class; false on overflow.
inline bool RoundRequest(size_t size, size_t alignment, size_t& rounded)
{
    if (size > SIZE_MAX - (alignment - 1))
        return false;
    rounded = AlignUp(size, alignment);
    // Each power of two is split into 32 classes. For 5000 bytes aligned to 16, the first rounding
    // gives 5008, the step is 4096 / 32 = 128, and the result is 5120. Small sizes are left out
    // because the shift would turn negative below 32. With power-of-two alignments the second
    // rounding never undoes the first.
    if (rounded >= 64)
    {
        const size_t step = size_t(1) << ((63 - __builtin_clzll(rounded)) - 5);
        if (rounded > SIZE_MAX - (step - 1))
            return false;
        rounded = AlignUp(rounded, step);
    }
    return true;
}

// Pauses between probes through the heap policy when it has its own clock.
template <class LLAlloc>
void ProbeSleep(double seconds)
{
    if constexpr (requires { LLAlloc::Sleep(seconds); })
        LLAlloc::Sleep(seconds);
    else
        SleepSeconds(seconds);
}
} // namespace DynamicHeapDetail

// Takes the allocator's lock when asked to; Release gives it back early.
template <class LLAlloc>
class DynamicHeapAllocator<LLAlloc>::Lock
{
public:
    Lock(RecursiveLock& lock, bool take)
        : m_Lock(lock)
        , m_Held(take)
    {
        if (m_Held)
            m_Lock.Acquire();
    }
    ~Lock() { Release(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    // Does nothing when the lock is already held through this object, so one scope never holds it
    // twice.
    void Acquire(bool take)
    {
        if (take && !m_Held)
        {
            m_Lock.Acquire();
            m_Held = true;
        }
    }
    void Release()
    {
        if (m_Held)
        {
            m_Lock.Release();
            // Cleared so that the destructor does not release a second time after an early
            // Release.
            m_Held = false;
        }
    }

private:
    RecursiveLock& m_Lock;
    bool m_Held;
};

// Takes no memory: both lists stay empty until a request small enough for a pool makes Allocate
// call CreatePool.
template <class LLAlloc>
DynamicHeapAllocator<LLAlloc>::DynamicHeapAllocator(size_t poolSize, size_t splitSize, bool useLocking,
                                                    MemoryLabel label, const char* name)
    : BaseAllocator(name)
    , m_Label(label)
    , m_SplitSize(splitSize)
    , m_UseLocking(useLocking)
    , m_PoolSize(poolSize)
{
}

template <class LLAlloc>
DynamicHeapAllocator<LLAlloc>::~DynamicHeapAllocator()
{
    Lock lock(m_Lock, true);
    for (PoolElement** list : {&m_FirstPoolList, &m_SecondPoolList})
    {
        // ReleasePool moves the head on, or sets it to null for the last pool, which ends the
        // loop.
        while (*list != nullptr)
            ReleasePool(*list, *list);
    }
    // Only after the pools, because ReleasePool still edits the table.
    std::free(m_PoolRanges);
    m_PoolRanges = nullptr;
    m_PoolRangeCapacity = 0;
    // Direct blocks still alive stay valid for whoever holds them.
}

// With locking off, queries from the main thread go without the lock, while other threads still
// take it.
template <class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::LockNeededForQuery() const
{
    return m_UseLocking || !IsMainThread();
}

template <class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::PoolElement* DynamicHeapAllocator<LLAlloc>::FindPool(const void* pointer,
                                                                                             PoolElement*** list) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    // The last range starting at or below the address is the only candidate.
    int low = 0;
    int high = m_PoolRangeCount;
    // Afterwards low is the number of ranges that start at or below the address. With ranges
    // 100-200 and 300-400, address 350 gives 2 and lies in the second range; 250 gives 1, but is
    // past the end of the first, so no pool holds it.
    while (low < high)
    {
        const int middle = low + (high - low) / 2;
        if (m_PoolRanges[middle].start <= address)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == 0 || address >= m_PoolRanges[low - 1].end)
        return nullptr;
    const PoolRange& range = m_PoolRanges[low - 1];
    // Hands out the address of the head member itself, so that FreeIfOwned can let ReleasePool
    // change the head.
    if (list != nullptr)
        *list = const_cast<PoolElement**>(range.secondList ? &m_SecondPoolList : &m_FirstPoolList);
    return range.pool;
}

template <class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::ReservePoolRange()
{
    if (m_PoolRangeCount < m_PoolRangeCapacity)
        return true;
    // Grows 8, 16, 32 and so on. The old table is replaced only once the new one exists, so a
    // failure loses nothing.
    const int capacity = m_PoolRangeCapacity == 0 ? 8 : 2 * m_PoolRangeCapacity;
    // From the C library's heap rather than the policy's, so that a test's
    // heap sees only the pools and records it always saw.
    auto* ranges = static_cast<PoolRange*>(std::malloc(sizeof(PoolRange) * static_cast<size_t>(capacity)));
    if (ranges == nullptr)
        return false;
    // The first time there is no old table, and memcpy must not be given a null pointer even for 0
    // bytes.
    if (m_PoolRangeCount != 0)
        std::memcpy(ranges, m_PoolRanges, sizeof(PoolRange) * static_cast<size_t>(m_PoolRangeCount));
    std::free(m_PoolRanges);
    m_PoolRanges = ranges;
    m_PoolRangeCapacity = capacity;
    return true;
}

// Needs a free entry, which ReservePoolRange must have secured. Higher ranges move up one place to
// keep the order: putting 200 between 100 and 300 shifts 300 to index 2 and stores 200 at index 1.
template <class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::InsertPoolRange(PoolElement* pool, bool secondList)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(pool->memory);
    int index = m_PoolRangeCount;
    while (index > 0 && m_PoolRanges[index - 1].start > start)
    {
        m_PoolRanges[index] = m_PoolRanges[index - 1];
        --index;
    }
    m_PoolRanges[index] = PoolRange{start, start + pool->size, pool, secondList};
    ++m_PoolRangeCount;
}

template <class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::RemovePoolRange(PoolElement* pool)
{
    int index = 0;
    while (index < m_PoolRangeCount && m_PoolRanges[index].pool != pool)
        ++index;
    if (index == m_PoolRangeCount)
        return;
    // Closes the gap by shifting rather than swapping in the last entry, because the binary search
    // needs the table sorted.
    for (; index + 1 < m_PoolRangeCount; ++index)
        m_PoolRanges[index] = m_PoolRanges[index + 1];
    --m_PoolRangeCount;
}

// Matches only the exact user pointer; an address inside a direct block is not found. The walk is
// linear in the number of direct blocks.
template <class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::LargeAllocation*
DynamicHeapAllocator<LLAlloc>::FindLargeAllocation(const void* pointer) const
{
    for (LargeAllocation* record = m_LargeAllocations; record != nullptr; record = record->next)
    {
        if (record->userPointer == pointer)
            return record;
    }
    return nullptr;
}

template <class LLAlloc>
typename DynamicHeapAllocator<LLAlloc>::PoolElement* DynamicHeapAllocator<LLAlloc>::CreatePool(PoolElement*& list,
                                                                                               size_t size)
{
    // Done first, so that InsertPoolRange at the end cannot fail once the pool is built.
    if (!ReservePoolRange())
        return nullptr;
    // Halve the pool while the system refuses and the request still fits twice.
    size_t poolSize = m_PoolSize;
    void* memory = LLAlloc::Malloc(poolSize);
    while (memory == nullptr)
    {
        poolSize /= 2;
        // With 1024 KB pools and a 100 KB request, 512 and 256 KB are tried in turn; 128 KB is
        // not, since 200 is no longer below it, and the caller falls back to a direct block.
        if (2 * size >= poolSize)
            return nullptr;
        memory = LLAlloc::Malloc(poolSize);
    }
    if (poolSize < kTlsfMinimumPoolSize)
    {
        LLAlloc::Free(memory);
        return nullptr;
    }
    PoolElement* pool = static_cast<PoolElement*>(LLAlloc::Malloc(sizeof(PoolElement)));
    TlsfHandle tlsf = pool != nullptr ? tlsf_create(memory, poolSize) : nullptr;
    // Reached when either the record or the TLSF heap could not be made. No list or counter has
    // been touched yet, so returning the memory is all the undoing needed.
    if (tlsf == nullptr)
    {
        LLAlloc::Free(pool);
        LLAlloc::Free(memory);
        return nullptr;
    }
    m_ReservedBytes += poolSize;
    pool->tlsf = tlsf;
    pool->memory = memory;
    pool->size = static_cast<uint32_t>(poolSize);
    pool->allocationCount = 0;
    if (list == nullptr)
    {
        pool->prev = pool;
        pool->next = pool;
    }
    else
    {
        // Linked in just before the old head; moving the head to it below makes it the front pool,
        // which Allocate tries first.
        pool->next = list;
        pool->prev = list->prev;
        list->prev->next = pool;
        list->prev = pool;
    }
    list = pool;
    // The parameter is a reference to one of the two head members, so its address tells which list
    // this is.
    InsertPoolRange(pool, &list == &m_SecondPoolList);
    return pool;
}

template <class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::ReleasePool(PoolElement*& list, PoolElement* pool)
{
    // The only pool of its list points to itself.
    if (pool->next == pool)
    {
        list = nullptr;
    }
    else
    {
        pool->prev->next = pool->next;
        pool->next->prev = pool->prev;
        if (list == pool)
            list = pool->next;
    }
    // The range goes before the memory does, so that FindPool cannot return a pool that is gone.
    // The record is freed last because its size and memory pointer are still read here.
    RemovePoolRange(pool);
    m_ReservedBytes -= pool->size;
    LLAlloc::Free(pool->memory);
    LLAlloc::Free(pool);
}

template <class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::Allocate(size_t size, size_t alignment)
{
    using namespace DynamicHeapDetail;
    if (alignment < kTlsfAlignment)
        alignment = kTlsfAlignment;
    // An empty request still gets a block of its own.
    if (size == 0)
        size = 1;

    Lock lock(m_Lock, m_UseLocking);
    size_t rounded = 0;
    if (!RoundRequest(size, alignment, rounded))
    {
        EngineLog("Size overflow in allocator.", 0, __FILE__, __LINE__, kLogModeErrorNoObject);
        return nullptr;
    }
    // A reference, so that assigning to it below changes the member head itself.
    PoolElement*& list = rounded < m_SplitSize ? m_FirstPoolList : m_SecondPoolList;
    PoolElement* pool = nullptr;
    void* pointer = nullptr;
    // How far the search goes depends on the size. With 1024 KB pools, a 200 KB request may try
    // every pool of its list and create one; 300 KB tries only the front pool and then goes
    // direct; 1024 KB or more goes direct at once.
    if (size < m_PoolSize && list != nullptr)
    {
        pointer = tlsf_memalign(static_cast<TlsfHandle>(list->tlsf), alignment, rounded);
        if (pointer != nullptr)
            pool = list;
    }
    if (pointer == nullptr && size < m_PoolSize / 4)
    {
        // The front pool was just tried; search the others, then grow.
        for (PoolElement* candidate = list != nullptr ? list->next : nullptr; candidate != nullptr && candidate != list;
             candidate = candidate->next)
        {
            pointer = tlsf_memalign(static_cast<TlsfHandle>(candidate->tlsf), alignment, rounded);
            if (pointer != nullptr)
            {
                pool = candidate;
                break;
            }
        }
        if (pool != nullptr && pool != list)
        {
            // Most recently successful first.
            pool->prev->next = pool->next;
            pool->next->prev = pool->prev;
            pool->next = list;
            pool->prev = list->prev;
            list->prev->next = pool;
            list->prev = pool;
            list = pool;
        }
        if (pointer == nullptr && 2 * size < m_PoolSize)
        {
            pool = CreatePool(list, size);
            if (pool != nullptr)
            {
                pointer = tlsf_memalign(static_cast<TlsfHandle>(pool->tlsf), alignment, rounded);
                // The pool may have been halved, or the alignment may need too much room. An
                // unused pool must go now, because pools are otherwise released only when their
                // last block is freed.
                if (pointer == nullptr)
                {
                    ReleasePool(list, pool);
                    pool = nullptr;
                }
            }
        }
    }
    if (pointer == nullptr)
        return AllocateDirect(size, alignment, lock);

    ++pool->allocationCount;
    // Counts the size TLSF reports, not the requested one; FreeIfOwned subtracts the same figure.
    // Reserved bytes do not change, since CreatePool already counted the whole pool.
    m_UsedBytes += tlsf_block_size(pointer);
    UpdatePeak();
    ++m_AllocationCount;
    return pointer;
}

// Expects the caller's lock object and returns with it in the caller's state, except on failure,
// when the lock stays released. Other threads can thus use the pools during the pauses.
template <class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::AllocateDirect(size_t size, size_t alignment, Lock& lock)
{
    using namespace DynamicHeapDetail;
    // Direct blocks have the default allocator's layout.
    const size_t systemSize = SystemBlockLayout::SystemSize(size, alignment);
    if (systemSize == 0 || size > (SIZE_MAX >> 1))
    {
        EngineLog("Size overflow in allocator.", 0, __FILE__, __LINE__, kLogModeErrorNoObject);
        return nullptr;
    }
    // The system heap guards itself; the lock is needed again only for the list.
    lock.Release();
    void* systemBlock = LLAlloc::Malloc(systemSize);
    // Up to four more tries after pauses of 0.05, 0.10, 0.15 and 0.20 seconds, half a second in
    // all.
    for (int probe = 1; systemBlock == nullptr && probe <= kProbeRetries; ++probe)
    {
        ConsolePrintf(
            "DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n",
            probe, static_cast<unsigned long long>(size));
        ProbeSleep<LLAlloc>(probe * kProbeSleepStep);
        systemBlock = LLAlloc::Malloc(systemSize);
    }
    LargeAllocation* record =
        systemBlock != nullptr ? static_cast<LargeAllocation*>(LLAlloc::Malloc(sizeof(LargeAllocation))) : nullptr;
    // Without a record the block could never be found again for its free, so it is given back.
    if (record == nullptr)
    {
        LLAlloc::Free(systemBlock);
        ConsolePrintf("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
                      static_cast<unsigned long long>(size));
        return nullptr;
    }
    void* user = SystemBlockLayout::Place(systemBlock, size, alignment);
    record->systemBlock = systemBlock;
    record->userPointer = user;
    record->systemSize = systemSize;
    record->requestedSize = size;

    lock.Acquire(m_UseLocking);
    record->next = m_LargeAllocations;
    m_LargeAllocations = record;
    // Reserved and used both grow by the requested size; the rest of the system block counts as
    // overhead.
    m_ReservedBytes += size;
    m_UsedBytes += size;
    m_OverheadBytes += systemSize - size;
    UpdatePeak();
    ++m_AllocationCount;
    return user;
}

template <class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::FreeIfOwned(void* pointer)
{
    if (pointer == nullptr)
        return true;
    Lock lock(m_Lock, m_UseLocking);
    PoolElement** list = nullptr;
    if (PoolElement* pool = FindPool(pointer, &list))
    {
        // Read before tlsf_free, while the block is still live.
        m_UsedBytes -= tlsf_block_size(pointer);
        --m_AllocationCount;
        --pool->allocationCount;
        tlsf_free(static_cast<TlsfHandle>(pool->tlsf), pointer);
        // An emptied pool goes back to the system heap at once; none is kept for later.
        if (pool->allocationCount == 0)
            ReleasePool(*list, pool);
        return true;
    }
    // Walks the links rather than the records, so the first record is unlinked like any other.
    LargeAllocation** link = &m_LargeAllocations;
    while (*link != nullptr && (*link)->userPointer != pointer)
        link = &(*link)->next;
    LargeAllocation* record = *link;
    if (record == nullptr)
        return false;
    *link = record->next;
    m_UsedBytes -= record->requestedSize;
    m_ReservedBytes -= record->requestedSize;
    // Exactly what the allocation added, so the overhead returns to its level.
    m_OverheadBytes -= record->systemSize - record->requestedSize;
    --m_AllocationCount;
    LLAlloc::Free(record->systemBlock);
    LLAlloc::Free(record);
    return true;
}

// The result is dropped: a pointer this allocator does not own is left alone without notice.
template <class LLAlloc>
void DynamicHeapAllocator<LLAlloc>::Deallocate(void* pointer)
{
    FreeIfOwned(pointer);
}

// Any address inside a pool counts as owned, but a direct block only by its user pointer.
template <class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::Owns(const void* pointer) const
{
    Lock lock(m_Lock, LockNeededForQuery());
    return FindPool(pointer, nullptr) != nullptr || FindLargeAllocation(pointer) != nullptr;
}

// The caller handles the lock. Pool blocks report their TLSF size, which can exceed the request;
// for anything else the size is read from the layout AllocateDirect placed, so the pointer must be
// a live block of this allocator.
template <class LLAlloc>
size_t DynamicHeapAllocator<LLAlloc>::BlockSizeLocked(const void* pointer) const
{
    if (FindPool(pointer, nullptr) != nullptr)
        return tlsf_block_size(pointer);
    return SystemBlockLayout::RequestedSize(pointer);
}

template <class LLAlloc>
size_t DynamicHeapAllocator<LLAlloc>::BlockSize(const void* pointer) const
{
    Lock lock(m_Lock, LockNeededForQuery());
    return BlockSizeLocked(pointer);
}

// Tries to resize within the block's own pool, and otherwise allocates, copies and frees. Direct
// blocks always move. A size of 0 frees the block and returns null; on failure the old block stays
// valid.
template <class LLAlloc>
void* DynamicHeapAllocator<LLAlloc>::Reallocate(void* pointer, size_t size, size_t alignment)
{
    using namespace DynamicHeapDetail;
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(pointer);
        return nullptr;
    }
    if (alignment < kTlsfAlignment)
        alignment = kTlsfAlignment;

    Lock lock(m_Lock, m_UseLocking);
    if (PoolElement* pool = FindPool(pointer, nullptr))
    {
        const size_t oldSize = tlsf_block_size(pointer);
        if (size <= SIZE_MAX - (alignment - 1))
        {
            void* moved =
                tlsf_realloc_aligned(static_cast<TlsfHandle>(pool->tlsf), pointer, alignment, AlignUp(size, alignment));
            if (moved != nullptr)
            {
                // The block stays in the same pool, so only the used bytes change, not the block
                // counts.
                m_UsedBytes += tlsf_block_size(moved);
                m_UsedBytes -= oldSize;
                UpdatePeak();
                return moved;
            }
        }
    }
    const size_t oldSize = BlockSizeLocked(pointer);
    // The lock is recursive: kept here, it would still be held while AllocateDirect sleeps between
    // its probes.
    lock.Release();
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, pointer, oldSize < size ? oldSize : size);
    Deallocate(pointer);
    return moved;
}

// Covers the pools of both lists, not the direct blocks; with no pools the result is true.
template <class LLAlloc>
bool DynamicHeapAllocator<LLAlloc>::CheckIntegrity()
{
    Lock lock(m_Lock, m_UseLocking);
    int inconsistencies = 0;
    for (PoolElement* head : {m_FirstPoolList, m_SecondPoolList})
    {
        PoolElement* pool = head;
        if (pool == nullptr)
            continue;
        // The lists are circular, so the walk handles the head first and stops on coming back to
        // it.
        do
        {
            // The check walks every block of the pool in address order.
            inconsistencies += tlsf_check(static_cast<TlsfHandle>(pool->tlsf));
            pool = pool->next;
        } while (pool != head);
    }
    return inconsistencies == 0;
}

template <class LLAlloc>
int DynamicHeapAllocator<LLAlloc>::GetPoolCount() const
{
    Lock lock(m_Lock, LockNeededForQuery());
    int count = 0;
    for (PoolElement* head : {m_FirstPoolList, m_SecondPoolList})
    {
        PoolElement* pool = head;
        if (pool == nullptr)
            continue;
        do
        {
            ++count;
            pool = pool->next;
        } while (pool != head);
    }
    return count;
}
