#pragma once
// A thread's temporary stack: serves TempAlloc in last-in, first-out order from
// one system block without locking. Requests that do not fit go to the overflow
// label's allocator; a block freed out of order is only marked, and its space
// comes back when every block above it has been freed.
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/BaseAllocator.h"
#include "Runtime/memory/MemoryLabels.h"

class StackAllocator : public BaseAllocator
{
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
    void EndOfFrameUpkeep(bool final) override;

    // True when the pointer lies inside the stack block (live or not).
    bool InStack(const void* pointer) const;
    bool IsEmpty() const { return m_Top == nullptr; }
    size_t GetCapacity() const { return m_Capacity; }
    MemoryLabel GetOverflowLabel() const { return m_OverflowLabel; }
    ThreadId GetOwnerThread() const { return m_OwnerThread; }

private:
    struct Header;

    static Header* HeaderOf(const void* pointer);
    char* TopEnd() const;
    size_t FreeSpaceAfterTop(size_t alignment) const;
    bool IsForeignThread(const char* function, const void* pointer) const;

    char* m_Block = nullptr;
    size_t m_Capacity = 0;
    size_t m_InitialSize = 0;
    MemoryLabel m_OverflowLabel;
    char* m_Top = nullptr;  // user pointer of the most recent live block
    ThreadId m_OwnerThread;
};
