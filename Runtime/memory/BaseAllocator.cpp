/*
 * Gives each allocator its ID, supplies the default ownership-checked free, and keeps the counters
 * in pairs: what RegisterAllocation adds, RegisterDeallocation takes off again.
 */
#include "Runtime/memory/BaseAllocator.h"

namespace
{
// Process-wide; the first allocator constructed gets ID 1.
std::atomic<uint32_t> s_NextAllocatorID{0};
} // namespace

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name)
    , m_AllocatorID(s_NextAllocatorID.fetch_add(1, std::memory_order_relaxed) + 1)
{
}

BaseAllocator::~BaseAllocator() = default;

bool BaseAllocator::FreeIfOwned(void* pointer)
{
    if (!Owns(pointer))
        return false;
    Deallocate(pointer);
    return true;
}

void BaseAllocator::RegisterAllocation(uint64_t usedBytes, uint64_t overheadBytes, uint64_t reservedBytes)
{
    m_UsedBytes += usedBytes;
    m_OverheadBytes += overheadBytes;
    m_ReservedBytes += reservedBytes;
    ++m_AllocationCount;
    UpdatePeak();
}

// Callers must pass the same three amounts they registered, since the unsigned totals would wrap
// below zero otherwise. The peak is left as it was.
void BaseAllocator::RegisterDeallocation(uint64_t usedBytes, uint64_t overheadBytes, uint64_t reservedBytes)
{
    m_UsedBytes -= usedBytes;
    m_OverheadBytes -= overheadBytes;
    m_ReservedBytes -= reservedBytes;
    --m_AllocationCount;
}
