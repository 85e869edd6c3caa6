/*
 * Blocks come from posix_memalign and their addresses go into one set, which alone decides
 * ownership: freeing an address outside the set does nothing, and its size reads as 0. One
 * non-recursive mutex guards the set and both counters, so methods that call other methods must
 * not hold it.
 */
#include "Runtime/core/Jobs/Tests/CountingAllocator.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include "Runtime/memory/AllocationManager.h"

CountingAllocator::CountingAllocator()
    : BaseAllocator("Counting")
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    AllocationManagerInstance().SetCustomLabelAllocator(kCountingLabel, this);
}

CountingAllocator::~CountingAllocator()
{
    // The label is detached first, so it no longer points here while the leftover blocks are
    // freed.
    AllocationManagerInstance().SetCustomLabelAllocator(kCountingLabel, nullptr);
    for (const void* block : m_Live)
        std::free(const_cast<void*>(block));
}

size_t CountingAllocator::LiveBlocks() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Live.size();
}

size_t CountingAllocator::Allocations() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Allocations;
}

size_t CountingAllocator::Frees() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Frees;
}

void* CountingAllocator::Allocate(size_t size, size_t alignment)
{
    void* block = nullptr;
    // posix_memalign rejects alignments below the pointer size, so 4 is raised to 8 on a 64-bit
    // target.
    if (posix_memalign(&block, alignment < sizeof(void*) ? sizeof(void*) : alignment, size == 0 ? 1 : size) != 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Live.insert(block);
    ++m_Allocations;
    return block;
}

void* CountingAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    void* block = Allocate(size, alignment);
    if (block == nullptr || pointer == nullptr)
        return block;
    const size_t oldSize = malloc_usable_size(pointer);
    std::memcpy(block, pointer, oldSize < size ? oldSize : size);
    Deallocate(pointer);
    return block;
}

void CountingAllocator::Deallocate(void* pointer)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The erase comes before the heap free, so a reused address cannot be inserted while its
        // old entry remains.
        if (m_Live.erase(pointer) == 0)
            return;
        ++m_Frees;
    }
    std::free(pointer);
}

bool CountingAllocator::Owns(const void* pointer) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Live.count(pointer) != 0;
}

size_t CountingAllocator::BlockSize(const void* pointer) const
{
    return Owns(pointer) ? malloc_usable_size(const_cast<void*>(pointer)) : 0;
}
