/*
 * Keeps one word per slot that serves both as the live handle and as the free-list link, so no
 * side table is needed. Allocate pops the slot at m_FreeHead, or appends an entry when the head
 * equals the entry count; Free pushes the slot back. IsValid compares the whole word, which covers
 * liveness and generation at once.
 */
#include "Runtime/core/Containers/GenerationalHandleAllocator.h"

#include "Runtime/core/Assert.h"

namespace
{
// Entry 0 is reserved so that no handle is ever 0.
constexpr uint32_t kReservedEntry = 0x00FFFFFFu;
constexpr uint32_t kGenerationMask = 0xFF000000u;
} // namespace

GenerationalHandleAllocator::GenerationalHandleAllocator(MemoryLabel label)
    : m_Entries(label)
    , m_FreeHead(1)
{
    // Its index bits are not 0, so IsValid rejects handle 0.
    m_Entries.PushBack(kReservedEntry);
}

GenerationalHandleAllocator::~GenerationalHandleAllocator() = default;

uint32_t GenerationalHandleAllocator::Allocate()
{
    const uint32_t index = m_FreeHead;
    if (index == m_Entries.size())
    {
        // No free slot: a new entry at generation 0 whose "next free" is the
        // entry after it.
        const size_t before = m_Entries.size();
        m_Entries.PushBack((index + 1) & kIndexMask);
        // m_FreeHead has not moved yet, so a later call tries the same index again.
        if (m_Entries.size() == before)
            return 0; // the allocation failed and was reported; 0 is never valid
    }
    uint32_t& entry = m_Entries[index];
    m_FreeHead = entry & kIndexMask;
    // Slot 1 first yields 0x01000001, then 0x02000001 after a free; generation 255 wraps to 0.
    const uint32_t generation = ((entry >> kGenerationShift) + 1) & 0xFFu;
    entry = index | (generation << kGenerationShift);
    return entry;
}

void GenerationalHandleAllocator::Free(uint32_t handleOrIndex)
{
    const uint32_t index = handleOrIndex & kIndexMask;
    if (!VELTO_ASSERT(index != 0 && index < m_Entries.size(),
                      "GenerationalHandleAllocator::Free(): index %u out of range (%zu entries)", index,
                      m_Entries.size()))
        return;
    uint32_t& entry = m_Entries[index];
    // The low bits no longer hold the slot's own index, which invalidates the old handle at once.
    entry = (entry & kGenerationMask) | m_FreeHead;
    m_FreeHead = index;
}

void GenerationalHandleAllocator::FreeAllLive()
{
    for (uint32_t index = 1; index < m_Entries.size(); ++index)
    {
        if ((m_Entries[index] & kIndexMask) == index)
            Free(index);
    }
}

bool GenerationalHandleAllocator::IsValid(uint32_t handle) const
{
    const uint32_t index = handle & kIndexMask;
    return index < m_Entries.size() && m_Entries[index] == handle;
}
