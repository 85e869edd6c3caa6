/*
 * Builds each block in a fresh mapping whose last page is the guard. Allocate gets the mapping
 * from MapNear, pushes the block up against the guard, writes the header and widens the span of
 * known addresses; the lock is taken only for the counters. Deallocate and BlockSize work from the
 * header alone, so it must stay intact while the block lives. Owns tests the span first and reads
 * the mark only for addresses inside it.
 */
#include "Runtime/memory/DebugAllocator.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "Runtime/core/EngineLog.h"

namespace
{
struct DebugBlockHeader
{
    uint64_t size;
    uint16_t distance;
    uint16_t tail;
    uint32_t mark;
};
static_assert(sizeof(DebugBlockHeader) == 16);

constexpr int kMappingAttempts = 33;

// Works for any unit but 0, not just powers of two.
uintptr_t RoundDown(uintptr_t value, uintptr_t unit)
{
    return value - value % unit;
}

DebugBlockHeader* HeaderOf(const void* user)
{
    return reinterpret_cast<DebugBlockHeader*>(const_cast<char*>(static_cast<const char*>(user)) - 16);
}

// Owns reads a header in front of a pointer that may belong to another
// allocator; the address sanitizer must not treat that probe as an access.
__attribute__((no_sanitize("address"))) uint32_t ReadMark(const void* user)
{
    // Copied bytewise because a foreign pointer may have any alignment. The mark is the last 4
    // bytes of the header.
    uint32_t mark;
    std::memcpy(&mark, static_cast<const char*>(user) - 4, sizeof(mark));
    return mark;
}
} // namespace

DebugAllocator::DebugAllocator(const char* name)
    : BaseAllocator(name)
    , m_PageSize(static_cast<size_t>(getpagesize()))
    , m_Granularity(m_PageSize)
    , m_GuardMode(kGuardNoAccess)
    , m_NextMappingAddress(0)
    , m_LowestMapping(UINTPTR_MAX)
    , m_HighestMappingEnd(0)
{
    // Start the address hints just above where the system places a fresh page.
    void* probe = mmap(nullptr, m_PageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // If the probe fails the hints start at 0, and the system picks the first place itself.
    if (probe != MAP_FAILED)
    {
        m_NextMappingAddress = reinterpret_cast<uintptr_t>(probe) + m_PageSize;
        munmap(probe, m_PageSize);
    }
}

DebugAllocator::~DebugAllocator() = default;

void* DebugAllocator::MapNear(size_t length)
{
    for (int attempt = 0; attempt < kMappingAttempts; ++attempt)
    {
        // The extra gap doubles with each attempt, to jump over occupied addresses. With 4096-byte
        // pages and a length of 12288, the steps are 12288, 16384, 24576 and so on.
        const uint64_t step = RoundDown(
            length + (static_cast<uint64_t>(m_PageSize) << attempt) + m_Granularity - m_PageSize - 1, m_Granularity);
        const uint64_t hint = m_NextMappingAddress.fetch_add(step);
        void* mapping =
            mmap(reinterpret_cast<void*>(hint), length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            continue;
        // The system may ignore a hint. A mapping more than one page below it is given back, which
        // keeps new blocks from landing on recently freed addresses.
        if (reinterpret_cast<uintptr_t>(mapping) + m_Granularity >= hint)
            return mapping;
        munmap(mapping, length);
    }
    return nullptr;
}

void* DebugAllocator::Allocate(size_t size, size_t alignment)
{
    // Keeps the sums below from wrapping.
    if (size > SIZE_MAX / 2 - alignment - 2 * m_PageSize)
        return nullptr;
    // Room for the block, its alignment, the header and the guard. With 4096-byte pages, 100 bytes
    // aligned to 16 give 12288: the guard starts at 8192, the block at 8080 (8092 rounded down)
    // and ends at 8180, 12 bytes short of the guard. The header always fits, as at least a page
    // and 16 bytes remain in front of the block.
    const size_t length = (size + alignment + 2 * m_PageSize + 15 + m_PageSize - 1) / m_PageSize * m_PageSize;
    void* mapping = MapNear(length);
    if (mapping == nullptr)
        return nullptr;
    char* start = static_cast<char*>(mapping);
    char* guard = start + length - m_PageSize;

    const uintptr_t end = RoundDown(reinterpret_cast<uintptr_t>(start + length), m_PageSize);
    char* user = reinterpret_cast<char*>(RoundDown(end - m_PageSize - size, alignment));
    const size_t distance = static_cast<size_t>(user - start);
    // The header keeps both lengths in 16 bits; a block that does not fit them
    // (a very large alignment) could not be unmapped correctly, so it is refused.
    if (distance > UINT16_MAX || length - size > UINT16_MAX)
    {
        munmap(mapping, length);
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "DebugAllocator::Allocate(): alignment %zu is too large for a block of %zu bytes", alignment,
                        size);
        return nullptr;
    }

    if (m_GuardMode == kGuardNoAccess)
    {
        mprotect(guard, m_PageSize, PROT_NONE);
        madvise(guard, m_PageSize, MADV_DONTNEED);
    }
    else if (m_GuardMode == kGuardReadOnly)
    {
        mprotect(guard, m_PageSize, PROT_READ);
    }

    DebugBlockHeader* header = HeaderOf(user);
    header->size = size;
    header->distance = static_cast<uint16_t>(distance);
    header->tail = static_cast<uint16_t>(length - size);
    header->mark = kBlockMark;

    // A failed exchange reloads the current value, so the loop ends as soon as another thread has
    // stored a lower bound.
    uintptr_t low = m_LowestMapping.load();
    while (reinterpret_cast<uintptr_t>(start) < low &&
           !m_LowestMapping.compare_exchange_weak(low, reinterpret_cast<uintptr_t>(start)))
    {
    }
    uintptr_t high = m_HighestMappingEnd.load();
    const uintptr_t mappingEnd = reinterpret_cast<uintptr_t>(start + length);
    while (mappingEnd > high && !m_HighestMappingEnd.compare_exchange_weak(high, mappingEnd))
    {
    }

    RecursiveLockScope lock(m_Lock);
    RegisterAllocation(size, length - size, length);
    return user;
}

void DebugAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    // Copied out first, because the header lies in the mapping that is about to go. Size plus tail
    // gives back the exact mapping length.
    const DebugBlockHeader header = *HeaderOf(pointer);
    const size_t length = header.size + header.tail;
    {
        RecursiveLockScope lock(m_Lock);
        RegisterDeallocation(header.size, header.tail, length);
    }
    munmap(static_cast<char*>(pointer) - header.distance, length);
}

// Always moves, even when shrinking. If the new block cannot be had, the old one stays valid and
// null is returned.
void* DebugAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    void* block = Allocate(size, alignment);
    if (block != nullptr && pointer != nullptr)
    {
        const size_t oldSize = BlockSize(pointer);
        std::memcpy(block, pointer, oldSize < size ? oldSize : size);
        Deallocate(pointer);
    }
    return block;
}

bool DebugAllocator::Owns(const void* pointer) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    if (pointer == nullptr || address < m_LowestMapping.load() || address >= m_HighestMappingEnd.load())
        return false;
    return ReadMark(pointer) == kBlockMark;
}

size_t DebugAllocator::BlockSize(const void* pointer) const
{
    if (pointer == nullptr)
        return 0;
    return static_cast<size_t>(HeaderOf(pointer)->size);
}
