#pragma once
// The general allocator behind most labels: every block is its own system-heap
// block (mimalloc, LowLevelAllocator.h) laid out by TaggedBlockLayout: the
// owner's tag and the header word in the 16 bytes in front of the user
// pointer. Owns answers from the heap's own map of its memory and the tag
// (BlockTag.h), so no table of pointers is kept and nothing is locked.
//
// Bookkeeping per live block: used += size, overhead += 23 (the estimated cost
// of a system-heap block), reserved += size + 23; the peak is that of the
// bytes in use. The bytes in use and the block count are atomics updated
// without a lock, so every counter is exact; the peak is raised from the total
// each allocation's update answers, so it is exact too. Overhead and reserved
// bytes follow from the count and the bytes in use.
//
// Thread-safe: the system heap is thread-safe on its own, and a block's header
// is written before the block is handed out and read only by whoever frees it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/memory/BaseAllocator.h"
#include "Runtime/memory/BlockTag.h"
#include "Runtime/memory/LowLevelAllocator.h"
#include "Runtime/memory/SystemBlockLayout.h"

template <class LLAlloc = LowLevelAllocator>
class VeltoDefaultAllocator : public BaseAllocator
{
public:
    static constexpr uint64_t kHeapCostPerBlock = 23;

    explicit VeltoDefaultAllocator(const char* name)
        : BaseAllocator(name)
        , m_Cookie(BlockTag::CookieFor(this))
    {
    }
    ~VeltoDefaultAllocator() override = default;

    void* Allocate(size_t size, size_t alignment) override;
    // A block this allocator does not own is left alone and null returned.
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    // A block this allocator does not own (or no longer owns) is left alone.
    void Deallocate(void* pointer) override { FreeIfOwned(pointer); }
    bool FreeIfOwned(void* pointer) override;
    bool Owns(const void* pointer) const override { return BlockTag::IsLive<LLAlloc>(pointer, m_Cookie); }
    // The requested size of an owned block; 0 otherwise.
    size_t BlockSize(const void* pointer) const override
    {
        return Owns(pointer) ? TaggedBlockLayout::RequestedSize(pointer) : 0;
    }

    uint64_t UsedBytes() const override { return m_Usage.used.load(std::memory_order_relaxed); }
    uint64_t ReservedBytes() const override
    {
        return UsedBytes() + kHeapCostPerBlock * static_cast<uint64_t>(AllocationCount());
    }
    uint64_t PeakBytes() const override { return m_Peak.load(std::memory_order_relaxed); }
    uint64_t OverheadBytes() const override { return kHeapCostPerBlock * static_cast<uint64_t>(AllocationCount()); }
    int32_t AllocationCount() const override { return m_Usage.count.load(std::memory_order_relaxed); }

private:
    // Raises the peak to total when total is above it.
    void RaisePeak(uint64_t total)
    {
        uint64_t peak = m_Peak.load(std::memory_order_relaxed);
        while (total > peak && !m_Peak.compare_exchange_weak(peak, total, std::memory_order_relaxed))
        {
        }
    }

    const uint64_t m_Cookie;
    // Written by every allocation and free: a line of their own, apart from
    // the peak, which changes only while the bytes in use climb.
    struct alignas(64) Usage
    {
        std::atomic<uint64_t> used{0};
        std::atomic<int32_t> count{0};
    };
    Usage m_Usage;
    alignas(64) std::atomic<uint64_t> m_Peak{0};
};

template <class LLAlloc>
void* VeltoDefaultAllocator<LLAlloc>::Allocate(size_t size, size_t alignment)
{
    const size_t systemSize = TaggedBlockLayout::SystemSize(size, alignment, LLAlloc::kBlockAlignment);
    if (systemSize == 0 || size > (SIZE_MAX >> 1))
        return nullptr;
    void* system = LLAlloc::Malloc(systemSize);
    if (system == nullptr)
        return nullptr;
    // The counters first: a locked update waits for the stores before it,
    // and the header's stores need not be among them.
    m_Usage.count.fetch_add(1, std::memory_order_relaxed);
    RaisePeak(m_Usage.used.fetch_add(size, std::memory_order_relaxed) + size);
    char* user = TaggedBlockLayout::UserFor(system, alignment);
    TaggedBlockLayout::WriteHeader(user, size, static_cast<size_t>(user - static_cast<char*>(system)) - 16);
    BlockTag::Write(user, m_Cookie);
    return user;
}

template <class LLAlloc>
bool VeltoDefaultAllocator<LLAlloc>::FreeIfOwned(void* pointer)
{
    if (!Owns(pointer))
        return false;
    const size_t size = TaggedBlockLayout::RequestedSize(pointer);
    void* system = TaggedBlockLayout::SystemBlock(pointer);
    m_Usage.used.fetch_sub(size, std::memory_order_relaxed);
    m_Usage.count.fetch_sub(1, std::memory_order_relaxed);
    BlockTag::Clear(pointer, m_Cookie);
    LLAlloc::Free(system);
    return true;
}

template <class LLAlloc>
void* VeltoDefaultAllocator<LLAlloc>::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (!Owns(pointer))
        return nullptr;

    const size_t oldSize = TaggedBlockLayout::RequestedSize(pointer);
    const size_t oldPadding = TaggedBlockLayout::Padding(pointer);
    const size_t oldOffset = oldPadding + TaggedBlockLayout::kHeaderBytes;
    size_t systemSize = TaggedBlockLayout::SystemSize(size, alignment, LLAlloc::kBlockAlignment);
    if (systemSize == 0 || size > (SIZE_MAX >> 1))
        return nullptr;
    // A smaller alignment than the block was made with must still keep the
    // bytes at their old offset until they are moved.
    const size_t kept = size < oldSize ? size : oldSize;
    if (oldOffset + kept > systemSize)
        systemSize = oldOffset + kept;

    // The old address stops being a live block before the heap may move it;
    // a failed resize leaves the block where it was, tagged again.
    BlockTag::Clear(pointer, m_Cookie);
    char* system = static_cast<char*>(LLAlloc::Realloc(TaggedBlockLayout::SystemBlock(pointer), systemSize));
    if (system == nullptr)
    {
        BlockTag::Write(pointer, m_Cookie);
        return nullptr;
    }
    char* user = TaggedBlockLayout::UserFor(system, alignment);
    const size_t padding = static_cast<size_t>(user - system) - TaggedBlockLayout::kHeaderBytes;
    if (padding != oldPadding)
        std::memmove(user, system + oldOffset, kept);
    TaggedBlockLayout::WriteHeader(user, size, padding);
    BlockTag::Write(user, m_Cookie);
    if (size >= oldSize)
        RaisePeak(m_Usage.used.fetch_add(size - oldSize, std::memory_order_relaxed) + (size - oldSize));
    else
        m_Usage.used.fetch_sub(oldSize - size, std::memory_order_relaxed);
    return user;
}

extern template class VeltoDefaultAllocator<LowLevelAllocator>;
