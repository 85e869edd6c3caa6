#pragma once
// The general allocator behind most labels: every block is its own system-heap
// block (mimalloc, LowLevelAllocator.h) laid out by TaggedBlockLayout: the
// owner's tag and the header word in the 16 bytes in front of the user
// pointer. Owns answers from the heap's own map of its memory and the tag
// (BlockTag.h), so no table of pointers is kept and nothing is locked.
//
// Bookkeeping per live block: used += size, overhead += 23 (the estimated cost
// of a system-heap block), reserved += size + 23; the peak is that of the
// bytes in use. The bytes in use and the block count share one atomic word,
// so an allocation and a free each update both with one locked add, without a
// lock, and every counter is exact; the peak is raised from the total that
// add answers, so it is exact too. Overhead and reserved bytes follow from the
// count and the bytes in use.
//
// The word's widths bound what one allocator holds at once: kMaxUsedBytes
// (128 GiB) in use and kMaxBlocks (67,043,327) live blocks. A request that
// would pass either is refused (null, as when the heap has no memory), and
// the word has room above both for the updates of requests racing each other
// at the limit, so neither field ever runs into the other. (While requests
// are being refused there, the counters may for an instant count one of them;
// see CountIn.)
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
class VeltoDefaultAllocator final : public BaseAllocator
{
    // The usage word: bytes in use above kCountBits, live blocks below.
    static constexpr unsigned kCountBits = 26;
    static constexpr uint64_t kCountMask = (uint64_t{1} << kCountBits) - 1;

public:
    static constexpr uint64_t kHeapCostPerBlock = 23;
    static constexpr uint64_t kMaxUsedBytes = uint64_t{1} << 37;
    static constexpr int32_t kMaxBlocks = static_cast<int32_t>(kCountMask - 65536);

    explicit VeltoDefaultAllocator(const char* name)
        : BaseAllocator(name)
        , m_Cookie(BlockTag::CookieFor(this))
    {
    }
    ~VeltoDefaultAllocator() override = default;

    void* Allocate(size_t size, size_t alignment) override { return AllocateBlock(size, alignment); }
    // A block this allocator does not own is left alone and null returned.
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    // A block this allocator does not own (or no longer owns) is left alone.
    void Deallocate(void* pointer) override { FreeBlock(pointer); }
    bool FreeIfOwned(void* pointer) override { return FreeBlock(pointer); }
    bool Owns(const void* pointer) const override { return BlockTag::IsLive<LLAlloc>(pointer, m_Cookie); }
    // The requested size of an owned block; 0 otherwise.
    size_t BlockSize(const void* pointer) const override
    {
        return Owns(pointer) ? TaggedBlockLayout::RequestedSize(pointer) : 0;
    }

    uint64_t UsedBytes() const override { return m_Usage.load(std::memory_order_relaxed) >> kCountBits; }
    uint64_t ReservedBytes() const override
    {
        const uint64_t usage = m_Usage.load(std::memory_order_relaxed);
        return (usage >> kCountBits) + kHeapCostPerBlock * (usage & kCountMask);
    }
    uint64_t PeakBytes() const override { return m_Peak.load(std::memory_order_relaxed); }
    uint64_t OverheadBytes() const override { return kHeapCostPerBlock * static_cast<uint64_t>(AllocationCount()); }
    int32_t AllocationCount() const override
    {
        return static_cast<int32_t>(m_Usage.load(std::memory_order_relaxed) & kCountMask);
    }

    // The bodies of Allocate and FreeIfOwned, called without the virtual call
    // by the labelled entry points while they route directly.
    void* AllocateBlock(size_t size, size_t alignment)
    {
        const size_t systemSize = TaggedBlockLayout::SystemSize(size, alignment, LLAlloc::kBlockAlignment);
        if (systemSize == 0 || size > kMaxUsedBytes)
            return nullptr;
        void* system = LLAlloc::Malloc(systemSize);
        if (system == nullptr)
            return nullptr;
        if (!CountIn(size)) [[unlikely]]
        {
            LLAlloc::Free(system);
            return nullptr;
        }
        char* user = TaggedBlockLayout::UserFor(system, alignment);
        TaggedBlockLayout::WriteHeader(user, size, static_cast<size_t>(user - static_cast<char*>(system)) - 16);
        BlockTag::Write(user, m_Cookie);
        return user;
    }
    // AllocateBlock (size, 16), which nearly every request is, for a size
    // from 1 byte up: a heap whose blocks are 16-aligned gives the user
    // pointer 16 bytes in, without padding, and a size up to
    // kRacingRequestMax counts in with one add.
    void* AllocateBlock16(size_t size)
    {
        if constexpr (LLAlloc::kBlockAlignment % 16 != 0)
        {
            return AllocateBlock(size, 16);
        }
        else
        {
            if (size > kRacingRequestMax) [[unlikely]]
                return AllocateBlock(size, 16);
            auto* system = static_cast<char*>(LLAlloc::Malloc(AlignUp(size, 16) + TaggedBlockLayout::kHeaderBytes));
            if (system == nullptr)
                return nullptr;
            if (!CountInRacing(size)) [[unlikely]]
            {
                LLAlloc::Free(system);
                return nullptr;
            }
            char* user = system + TaggedBlockLayout::kHeaderBytes;
            TaggedBlockLayout::WriteHeader(user, size, 0);
            BlockTag::Write(user, m_Cookie);
            return user;
        }
    }
    bool FreeBlock(void* pointer)
    {
        if (!BlockTag::Claim<LLAlloc>(pointer, m_Cookie))
            return false;
        // Both read from the header before the locked subtract, which later
        // reads would wait for.
        const size_t size = TaggedBlockLayout::RequestedSize(pointer);
        void* system = TaggedBlockLayout::SystemBlock(pointer);
        m_Usage.fetch_sub(UsageOf(size, 1), std::memory_order_relaxed);
        LLAlloc::Free(system);
        return true;
    }

private:
    // Requests up to this size count in with one add and take it back when
    // it went past a limit: however many threads race at the limit (up to
    // 65,536), their adds stay inside the word. Larger ones are admitted by a
    // compare-exchange before they count.
    static constexpr uint64_t kRacingRequestMax = uint64_t{1} << 20;

    static constexpr uint64_t UsageOf(uint64_t bytes, uint64_t blocks) { return (bytes << kCountBits) | blocks; }
    static bool Admits(uint64_t usage, uint64_t bytes, uint64_t blocks)
    {
        return (usage & kCountMask) + blocks <= static_cast<uint64_t>(kMaxBlocks) &&
               (usage >> kCountBits) + bytes <= kMaxUsedBytes;
    }

    // Counts a new block of size bytes in and raises the peak; false (and
    // nothing counted) when that would pass a limit. A refused add is taken
    // back at once, but until then a request racing it sees it: only while
    // requests are being refused at a limit may a counter read, or a peak
    // raised, at that moment include one.
    bool CountIn(uint64_t size)
    {
        if (size <= kRacingRequestMax) [[likely]]
            return CountInRacing(size);
        const uint64_t add = UsageOf(size, 1);
        uint64_t before = m_Usage.load(std::memory_order_relaxed);
        do
        {
            if (!Admits(before, size, 1))
                return false;
        } while (!m_Usage.compare_exchange_weak(before, before + add, std::memory_order_relaxed));
        RaisePeak((before >> kCountBits) + size);
        return true;
    }
    // CountIn for a size up to kRacingRequestMax.
    bool CountInRacing(uint64_t size)
    {
        const uint64_t add = UsageOf(size, 1);
        const uint64_t before = m_Usage.fetch_add(add, std::memory_order_relaxed);
        if (!Admits(before, size, 1)) [[unlikely]]
        {
            m_Usage.fetch_sub(add, std::memory_order_relaxed);
            return false;
        }
        RaisePeak((before >> kCountBits) + size);
        return true;
    }

    // Raises the peak to total when total is above it: a relaxed load, and a
    // compare-exchange only while the bytes in use climb past it.
    void RaisePeak(uint64_t total)
    {
        uint64_t peak = m_Peak.load(std::memory_order_relaxed);
        while (total > peak && !m_Peak.compare_exchange_weak(peak, total, std::memory_order_relaxed))
        {
        }
    }

    const uint64_t m_Cookie;
    // Written by every allocation and free: a line of its own, apart from the
    // peak, which changes only while the bytes in use climb.
    alignas(64) std::atomic<uint64_t> m_Usage{0};
    alignas(64) std::atomic<uint64_t> m_Peak{0};
};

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
    if (systemSize == 0 || size > kMaxUsedBytes)
        return nullptr;
    // A growth is checked against the limit before the heap may move the
    // block (once moved it cannot be refused) and counted once it is made,
    // so no failed growth is ever counted. Growths racing at the limit may
    // pass it together; each holds the heap memory it counts, and the word
    // has room for 256 GiB in use.
    if (size > oldSize && !Admits(m_Usage.load(std::memory_order_relaxed), size - oldSize, 0))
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
    {
        const uint64_t growth = size - oldSize;
        RaisePeak((m_Usage.fetch_add(UsageOf(growth, 0), std::memory_order_relaxed) >> kCountBits) + growth);
    }
    else
    {
        m_Usage.fetch_sub(UsageOf(oldSize - size, 0), std::memory_order_relaxed);
    }
    return user;
}

extern template class VeltoDefaultAllocator<LowLevelAllocator>;
