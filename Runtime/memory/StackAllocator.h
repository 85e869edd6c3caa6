#pragma once
// A thread's temporary stack: serves TempAlloc in last-in, first-out order from
// one system block without locking. Requests that do not fit go to the overflow
// label's allocator; a block freed out of order is only marked, and its space
// comes back when every block above it has been freed.
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/Alignment.h"
#include "Runtime/memory/BaseAllocator.h"
#include "Runtime/memory/MemoryLabels.h"

class StackAllocator : public BaseAllocator
{
    // Precedes every block: the top before this block, then (size << 1) | freed.
    // Declared first: the inline paths use it.
    struct Header
    {
        char* previousTop;
        uint32_t sizeWord;
        uint32_t reserved;
    };
    static constexpr size_t kHeaderBytes = sizeof(Header);
    // Larger requests take the full path, which checks the 31-bit size field.
    static constexpr size_t kMaxInlineSize = size_t(1) << 30;
    static Header* HeaderOf(const void* pointer)
    {
        return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(pointer)) - kHeaderBytes);
    }

    // Makes user (with room for its header before it) the new top block of
    // size bytes and counts it; every path that places a block goes here.
    char* PushBlock(char* user, size_t size)
    {
        Header* header = HeaderOf(user);
        header->previousTop = m_Top;
        header->sizeWord = static_cast<uint32_t>(size << 1);
        header->reserved = 0;
        m_Top = user;
        m_TopEnd = user + size;
        m_UsedBytes += size;
        UpdatePeak();
        ++m_AllocationCount;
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
    // Every block in the stack has one header, so the overhead follows the
    // count and costs the inline paths nothing.
    uint64_t OverheadBytes() const override { return kHeaderBytes * static_cast<uint64_t>(m_AllocationCount); }
    void EndOfFrameUpkeep(bool final) override;

    // True when the pointer lies inside the stack block (live or not).
    bool InStack(const void* pointer) const;

    // The inline allocation of the owning thread for requests aligned to 16
    // at most: a pointer bump, with the same header and statistics as
    // Allocate. Null when the request needs the full path (no room).
    void* AllocateOnTop(size_t size)
    {
        // The room is measured from the top's end, which never passes the
        // stack's end: its 16-aligned start may, when the stack's size is not
        // a multiple of 16.
        const size_t padding = (0 - reinterpret_cast<uintptr_t>(m_TopEnd)) & 15;
        const size_t need = padding + AlignUp(size, 16) + kHeaderBytes;
        if (size > kMaxInlineSize || static_cast<size_t>(m_Block + m_Capacity - m_TopEnd) < need)
            return nullptr;
        return PushBlock(m_TopEnd + padding + kHeaderBytes, size);
    }
    // The inline free of the owning thread: a live block of this stack is
    // counted out; the top is popped with the freed blocks below it, any other
    // block is marked freed and goes with the top. False, touching nothing,
    // for anything else (outside the stack, past the top, freed already): the
    // full path hands it on or reports it.
    bool FreeLiveBlock(void* pointer)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
        if (address < reinterpret_cast<uintptr_t>(m_Block) + kHeaderBytes ||
            address >= reinterpret_cast<uintptr_t>(m_TopEnd))
            return false;
        Header* header = HeaderOf(pointer);
        const uint32_t sizeWord = header->sizeWord;
        if ((sizeWord & 1u) != 0)
            return false;
        m_UsedBytes -= sizeWord >> 1;
        --m_AllocationCount;
        if (pointer == m_Top)
            PopFreedBlocks(header->previousTop);
        else
            header->sizeWord = sizeWord | 1u;
        return true;
    }
    bool IsEmpty() const { return m_Top == nullptr; }
    size_t GetCapacity() const { return m_Capacity; }
    MemoryLabel GetOverflowLabel() const { return m_OverflowLabel; }
    ThreadId GetOwnerThread() const { return m_OwnerThread; }

private:
    // Makes top the top block, after skipping down past blocks below it that
    // were freed out of order; their space comes back with it.
    void PopFreedBlocks(char* top)
    {
        while (top != nullptr && (HeaderOf(top)->sizeWord & 1u) != 0)
            top = HeaderOf(top)->previousTop;
        m_Top = top;
        m_TopEnd = top != nullptr ? top + (HeaderOf(top)->sizeWord >> 1) : m_Block;
    }
    char* TopEnd() const { return m_TopEnd; }
    size_t FreeSpaceAfterTop(size_t alignment) const;
    bool IsForeignThread(const char* function, const void* pointer) const;

    char* m_Block = nullptr;
    size_t m_Capacity = 0;
    size_t m_InitialSize = 0;
    MemoryLabel m_OverflowLabel;
    char* m_Top = nullptr; // user pointer of the most recent live block
    // The end of the top block's bytes (the stack start when empty), kept with
    // m_Top so that a bump does not read the top's header.
    char* m_TopEnd = nullptr;
    ThreadId m_OwnerThread;
};
