#pragma once
// A thread's temporary stack: serves TempAlloc in last-in, first-out order from
// one system block without locking. Requests that do not fit go to the overflow
// label's allocator; a block freed out of order is only marked, and its space
// comes back when every block above it has been freed.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/Alignment.h"
#include "Runtime/memory/BaseAllocator.h"
#include "Runtime/memory/MemoryLabels.h"

class StackAllocator : public BaseAllocator
{
    // Precedes every block. link is the header of the block below it (the
    // top before it, or m_Bottom for the first block), with kFreedMark set
    // once this block is freed out of order, so that the walk that pops freed
    // blocks reads one word per block. A marked link may point further down,
    // past blocks that were all freed. Declared first: the inline paths use it.
    struct Header
    {
        uintptr_t link;
        uint32_t size;
        uint32_t unused;
    };
    static constexpr size_t kHeaderBytes = sizeof(Header);
    static constexpr uintptr_t kFreedMark = 1;
    // Larger requests take the full path, which checks the 31-bit size limit.
    static constexpr size_t kMaxInlineSize = size_t(1) << 30;
    static Header* HeaderOf(const void* pointer)
    {
        return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(pointer)) - kHeaderBytes);
    }
    static char* UserOf(Header* header) { return reinterpret_cast<char*>(header) + kHeaderBytes; }

    // The bytes in use and the live-block count share one word, (bytes <<
    // kCountBits) + count, so that a block is counted in and out with one add
    // instead of two, and a reader on another thread sees the two agree. Every
    // block takes at least its 16-byte header of the stack, so up to
    // kMaxCapacity (2 GiB) the count keeps well within its bits and the bytes
    // within the rest.
    static constexpr unsigned kCountBits = 28;
    static constexpr size_t kMaxCapacity = size_t(8) << kCountBits;
    static constexpr uint64_t UsageOf(size_t size) { return (static_cast<uint64_t>(size) << kCountBits) + 1; }
    // Only the owning thread writes the usage and its peak, so a relaxed load
    // and store replace a locked add; other threads only read them.
    void AddUsage(uint64_t delta)
    {
        const uint64_t usage = m_Usage.load(std::memory_order_relaxed) + delta;
        m_Usage.store(usage, std::memory_order_relaxed);
        // The bytes are the high part: the largest word holds the peak bytes.
        if (usage > m_PeakUsage.load(std::memory_order_relaxed))
            m_PeakUsage.store(usage, std::memory_order_relaxed);
    }
    void SubtractUsage(uint64_t delta)
    {
        m_Usage.store(m_Usage.load(std::memory_order_relaxed) - delta, std::memory_order_relaxed);
    }

    // Makes user (with room for its header before it) the new top block of
    // size bytes and counts it; every path that places a block goes here.
    char* PushBlock(char* user, size_t size)
    {
        Header* header = HeaderOf(user);
        header->link = reinterpret_cast<uintptr_t>(m_TopHeader);
        header->size = static_cast<uint32_t>(size);
        m_TopHeader = header;
        m_TopEnd = user + AlignUp(size, 16);
        AddUsage(UsageOf(size));
        return user;
    }

public:
    // The stack belongs to the constructing thread.
    StackAllocator(size_t stackSize, MemoryLabel overflowLabel, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* pointer, size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    bool FreeIfOwned(void* pointer) override;
    bool Owns(const void* pointer) const override;
    size_t BlockSize(const void* pointer) const override;
    uint64_t UsedBytes() const override { return m_Usage.load(std::memory_order_relaxed) >> kCountBits; }
    uint64_t PeakBytes() const override { return m_PeakUsage.load(std::memory_order_relaxed) >> kCountBits; }
    int32_t AllocationCount() const override { return static_cast<int32_t>(LiveBlocks()); }
    // Every block in the stack has one header, so the overhead follows the
    // count and costs the inline paths nothing.
    uint64_t OverheadBytes() const override { return kHeaderBytes * LiveBlocks(); }
    void EndOfFrameUpkeep(bool final) override;

    // True when the pointer lies inside the stack block (live or not).
    bool InStack(const void* pointer) const;

    // The inline allocation of the owning thread for requests aligned to 16
    // at most: a pointer bump, with the same header and statistics as
    // Allocate. Null when the request needs the full path (no room, or 0
    // bytes).
    void* AllocateOnTop(size_t size)
    {
        // The block starts at the first 16-aligned address past the top's end
        // and its header (m_TopEnd is that end rounded up to 16, so the start
        // is one add away from it); its bytes, rounded up to 16, end by the
        // stack's end.
        // A request of 0 bytes, which the full path makes 1, takes that path:
        // the one compare tests both ends of the inline sizes.
        const uintptr_t user = reinterpret_cast<uintptr_t>(m_TopEnd) + kHeaderBytes;
        if (size - 1 >= kMaxInlineSize || user + AlignUp(size, 16) > reinterpret_cast<uintptr_t>(m_End))
            return nullptr;
        return PushBlock(reinterpret_cast<char*>(user), size);
    }
    // The inline free of the owning thread: a live block of this stack is
    // counted out; the top is popped with the freed blocks below it, any other
    // block is marked freed and goes with the top. False, touching nothing,
    // for anything else (outside the stack, past the top, freed already): the
    // full path hands it on or reports it.
    bool FreeLiveBlock(void* pointer)
    {
        // The header's address is the one compared below (a pointer under 16
        // wraps to the top of the address space, which the last test
        // refuses); the top is read once for both of its tests.
        // (In integers: a null pointer must not be offset.)
        const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
        const uintptr_t headerAddress = address - kHeaderBytes;
        Header* const top = m_TopHeader;
        if (headerAddress < reinterpret_cast<uintptr_t>(m_Block) || address >= reinterpret_cast<uintptr_t>(m_TopEnd))
            return false;
        Header* const header = reinterpret_cast<Header*>(headerAddress);
        // No live block's header lies above the top's: this refuses what lies
        // past the top's own bytes up to the rounded m_TopEnd, and a pointer
        // into the top (the stack is not empty here, so the top is a block).
        if (header > top)
            return false;
        const uintptr_t link = header->link;
        if ((link & kFreedMark) != 0)
            return false;
        SubtractUsage(UsageOf(header->size));
        if (header == top)
        {
            PopFreedBlocks(link);
        }
        else
        {
            // Marked, and linked past the block below when that one was
            // freed already: every marked link skips freed blocks only, and
            // the pop's walk takes one step for the pair. The block below is
            // read only where a block of this stack can be, else m_Bottom
            // (never marked) is: a pointer into the middle of a block has no
            // header, and its bytes may hold any address. The bounds test is
            // two branches, not a select: every real block's link but the
            // first one's (which is m_Bottom) passes it, so they are predicted,
            // the read of the block below waits only on the link's load, and
            // the two compares, each fused with its jump, stay off that chain.
            const Header* below = &m_Bottom;
            if (link < reinterpret_cast<uintptr_t>(header) && link >= reinterpret_cast<uintptr_t>(m_Block)) [[likely]]
            {
                below = reinterpret_cast<const Header*>(link);
                // Keeps the compiler from folding the branch into a select.
                __asm__("" : "+r"(below));
            }
            const uintptr_t belowLink = below->link;
            header->link = (belowLink & kFreedMark) != 0 ? belowLink : link | kFreedMark;
        }
        return true;
    }
    bool IsEmpty() const { return m_TopHeader == &m_Bottom; }
    size_t GetCapacity() const { return m_Capacity; }
    MemoryLabel GetOverflowLabel() const { return m_OverflowLabel; }
    ThreadId GetOwnerThread() const { return m_OwnerThread; }

private:
    // Makes the block whose header is at below the top block, after skipping
    // down past blocks under it that were freed out of order; their space
    // comes back with it. m_Bottom is never marked, so the walk needs no other
    // end test.
    void PopFreedBlocks(uintptr_t below)
    {
        auto* header = reinterpret_cast<Header*>(below);
        for (uintptr_t link; ((link = header->link) & kFreedMark) != 0;)
            header = reinterpret_cast<Header*>(link - kFreedMark);
        m_TopHeader = header;
        m_TopEnd = header != &m_Bottom ? UserOf(header) + AlignUp(header->size, 16) : m_Block;
    }
    uint64_t LiveBlocks() const { return m_Usage.load(std::memory_order_relaxed) & ((uint64_t{1} << kCountBits) - 1); }
    // The end of the top block's own bytes (the stack start when empty).
    char* TopEnd() const { return m_TopHeader != &m_Bottom ? UserOf(m_TopHeader) + m_TopHeader->size : m_Block; }
    size_t FreeSpaceAfterTop(size_t alignment) const;
    bool IsForeignThread(const char* function, const void* pointer) const;

    char* m_Block = nullptr;
    // The end of the top block's bytes rounded up to 16 (the stack start when
    // empty), kept with m_TopHeader so that a bump does not read the top's
    // header; the rounding keeps it off the bump's chain of dependent steps
    // from one block to the next (a load and one add). Not next to
    // m_TopHeader: the compiler would pair the two stores of a bump into one
    // wide store, which the next bump's narrow loads cannot be served from.
    char* m_TopEnd = nullptr;
    char* m_End = nullptr; // m_Block + m_Capacity
    size_t m_Capacity = 0;
    size_t m_InitialSize = 0;
    MemoryLabel m_OverflowLabel;
    // Stands below the first block: a header that is never marked, so that
    // the first block's link needs no test. It is the top while the stack is
    // empty.
    Header m_Bottom{0, 0, 0};
    Header* m_TopHeader = &m_Bottom;      // header of the most recent live block
    std::atomic<uint64_t> m_Usage{0};     // see UsageOf
    std::atomic<uint64_t> m_PeakUsage{0}; // the largest m_Usage so far
    ThreadId m_OwnerThread;
};
