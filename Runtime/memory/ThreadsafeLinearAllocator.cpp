/*
 * Serves short-lived requests by advancing an atomic offset in the current block, and turns to the
 * overflow label when no block can take one. Allocate reserves a range, PlaceBlock writes the
 * header in front of the user pointer, and Deallocate retires that header and drops the block's
 * user count. m_Lock covers switching the current block and the overflow list; a reservation that
 * fits takes no lock. The frame slot kept in the tag ties an allocation to a counter that
 * EndOfFrameUpkeep checks when the slot comes round again.
 */
#include "Runtime/memory/ThreadsafeLinearAllocator.h"

#include <cstring>
#include <new>

#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/Alignment.h"
#include "Runtime/memory/LowLevelAllocator.h"
#include "Runtime/memory/MemoryManager.h"

// Links a live overflow block into the allocator's list; it sits at the start
// of the block taken from the overflow label, before the reservation.
struct ThreadsafeLinearAllocator::OverflowNode
{
    OverflowNode* previous;
    OverflowNode* next;
    void* user;
    // Brings the node to 32 bytes, a multiple of 16, so the reservation behind it keeps the base's
    // 16-byte alignment.
    uint64_t unused;
};

namespace
{
// 16 bytes before every user pointer: the requested size, then the tag.
struct JobHeader
{
    uint64_t size;
    uint64_t tag;
};

constexpr uint64_t kLiveMark = 0xD06F00D;
constexpr uint64_t kFreedMark = 0xDCDCDCD;
// The tag from the low end: bits 0-7 block index, bit 8 overflow, bits 9-31 distance, bits 32-59
// mark, bits 60-63 frame slot. Index 3, distance 16, live, slot 2 gives 0x2D06F00D00002003.
constexpr uint64_t kIndexMask = 0xFF;
constexpr uint64_t kOverflowBit = uint64_t(1) << 8;
constexpr int kDistanceShift = 9;
constexpr uint64_t kDistanceMask = (uint64_t(1) << 23) - 1;
constexpr int kMarkShift = 32;
constexpr uint64_t kMarkMask = (uint64_t(1) << 28) - 1;
constexpr int kSlotShift = 60;
// Must match the length of m_FrameAllocations and fit the tag's top four bits.
constexpr int kFrameSlots = 4;
constexpr size_t kHeaderSize = sizeof(JobHeader);
constexpr size_t kMinimumAlignment = 16;

JobHeader* HeaderOf(const void* pointer)
{
    return reinterpret_cast<JobHeader*>(const_cast<char*>(static_cast<const char*>(pointer)) - kHeaderSize);
}

uint64_t MarkOf(uint64_t tag)
{
    return (tag >> kMarkShift) & kMarkMask;
}

// Writes the header after the reservation start and returns the user pointer.
void* PlaceBlock(char* reservation, size_t size, size_t alignment, uint64_t indexAndOverflow, char* distanceBase,
                 int frameSlot)
{
    // For a 64-aligned reservation, size 100 and alignment 64, the user pointer lands at offset 64
    // with its header at 48. The data ends at 164, inside the 179 bytes that Allocate reserved.
    char* user = AlignUp(reservation + kHeaderSize, alignment);
    const uint64_t distance = static_cast<uint64_t>(user - distanceBase) & kDistanceMask;
    JobHeader* header = HeaderOf(user);
    header->size = size;
    header->tag = indexAndOverflow | (distance << kDistanceShift) | (kLiveMark << kMarkShift) |
                  (static_cast<uint64_t>(frameSlot) << kSlotShift);
    return user;
}

// Turns the live mark into the freed mark; false when the block was not live.
bool RetireTag(JobHeader* header, uint64_t& tag)
{
    // When threads race to free one pointer, the exchange lets one of them win; a loser gets the
    // tag reloaded, sees the freed mark and returns false. The winner keeps the old tag, because
    // the caller still needs its frame slot.
    std::atomic_ref<uint64_t> word(header->tag);
    tag = word.load();
    do
    {
        if (MarkOf(tag) != kLiveMark)
            return false;
    } while (!word.compare_exchange_weak(tag, (tag & ~(kMarkMask << kMarkShift)) | (kFreedMark << kMarkShift)));
    return true;
}

void ReportInvalidPointer()
{
    EngineLog("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!", 0, __FILE__, __LINE__,
              kLogModeError);
}
} // namespace

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(size_t blockSize, int maxBlocks, const char* name)
    : BaseAllocator(name)
    , m_BlockSize(blockSize)
    , m_MaxBlocks(maxBlocks > 0 ? maxBlocks : 0)
{
    static_assert(sizeof(OverflowNode) == 32 && kHeaderSize == 16);
    m_Blocks = static_cast<Block*>(LowLevelAllocator::Malloc(sizeof(Block) * static_cast<size_t>(m_MaxBlocks)));
    // Without the table, m_CurrentBlock stays at -1 and requests go to overflow. The same holds
    // when the first block cannot be had below.
    if (m_Blocks == nullptr)
    {
        m_MaxBlocks = 0;
        return;
    }
    for (int i = 0; i < m_MaxBlocks; ++i)
        new (&m_Blocks[i]) Block{nullptr, {0}, {0}};
    RecursiveLockScope lock(m_Lock);
    MakeNewBlockCurrent();
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    const int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
        LowLevelAllocator::Free(m_Blocks[i].memory);
    for (int i = 0; i < m_MaxBlocks; ++i)
        m_Blocks[i].~Block();
    LowLevelAllocator::Free(m_Blocks);
}

// Callers hold m_Lock. A drained block is preferred over new memory: with block 1 current and
// block 0 at zero users, block 0 restarts at offset 0. On false, m_CurrentBlock is unchanged.
bool ThreadsafeLinearAllocator::MakeNewBlockCurrent()
{
    const int current = m_CurrentBlock.load();
    const int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
    {
        if (i != current && m_Blocks[i].userCount.load() == 0)
        {
            m_Blocks[i].usedOffset.store(0);
            m_CurrentBlock.store(i);
            return true;
        }
    }
    if (count >= m_MaxBlocks)
        return false;
    char* memory = static_cast<char*>(LowLevelAllocator::Malloc(m_BlockSize));
    if (memory == nullptr)
        return false;
    m_Blocks[count].memory = memory;
    m_Blocks[count].usedOffset.store(0);
    m_Blocks[count].userCount.store(0);
    // Published after the block is filled in, because FindBlockIndex scans up to this count
    // without the lock.
    m_BlockCount.store(count + 1);
    m_CurrentBlock.store(count);
    return true;
}

int ThreadsafeLinearAllocator::FindBlockIndex(const void* pointer) const
{
    const char* address = static_cast<const char*>(pointer);
    const int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
    {
        const char* start = m_Blocks[i].memory;
        if (address >= start && address < start + m_BlockSize)
            return i;
    }
    return -1;
}

bool ThreadsafeLinearAllocator::FindOverflow(const void* pointer) const
{
    for (const OverflowNode* node = m_OverflowList; node != nullptr; node = node->next)
    {
        if (node->user == pointer)
            return true;
    }
    return false;
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < kMinimumAlignment)
        alignment = kMinimumAlignment;
    // Leaves room for the header, the alignment slack and the node that AllocateOverflow adds, so
    // those sums cannot wrap.
    if (size > SIZE_MAX - alignment - kHeaderSize - sizeof(OverflowNode))
        return nullptr;
    const size_t need = size + alignment + kHeaderSize - 1;
    if (need < m_BlockSize)
    {
        for (;;)
        {
            const int index = m_CurrentBlock.load();
            if (index == -1)
                break;
            Block& block = m_Blocks[index];
            // The user is counted before space is reserved, so MakeNewBlockCurrent sees the block
            // as occupied while the reservation is made.
            block.userCount.fetch_add(1);
            // The add gives each thread its own range from end - need up to end. In a block of
            // 1000 bytes at offset 900, a need of 131 ends at 1031 and is refused, yet the offset
            // stays at 1031.
            const int32_t end = block.usedOffset.fetch_add(static_cast<int32_t>(need)) + static_cast<int32_t>(need);
            if (end <= static_cast<int32_t>(m_BlockSize))
            {
                const int slot = m_FrameSlot.load();
                void* user = PlaceBlock(block.memory + end - need, size, alignment,
                                        static_cast<uint64_t>(index) & kIndexMask, block.memory + end - need, slot);
                m_FrameAllocations[slot].fetch_add(1);
                return user;
            }
            // Full: switch blocks, or give up on blocks until one drains.
            block.userCount.fetch_sub(1);
            RecursiveLockScope lock(m_Lock);
            // Another thread may have switched blocks already, and then the loop simply retries.
            // If no block is to be had, -1 sends later requests straight to overflow until
            // Deallocate reinstates a block.
            if (m_CurrentBlock.load() == index && !MakeNewBlockCurrent())
            {
                int expected = index;
                m_CurrentBlock.compare_exchange_strong(expected, -1);
                break;
            }
        }
    }
    return AllocateOverflow(need, alignment, size);
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t need, size_t alignment, size_t size)
{
    // Raised before the node is linked and lowered after it is unlinked, so the count is not below
    // the list length and Owns can skip the lock at zero.
    m_OverflowCount.fetch_add(1);
    // The caller's request reports running out of memory, not this one.
    char* base = static_cast<char*>(
        AllocateLabeled(need + sizeof(OverflowNode), 16, kMemTempOverflow, kAllocateOptionMayFail, __FILE__, __LINE__));
    if (base == nullptr)
    {
        m_OverflowCount.fetch_sub(1);
        return nullptr;
    }
    const int slot = m_FrameSlot.load();
    void* user = PlaceBlock(base + sizeof(OverflowNode), size, alignment, kOverflowBit, base, slot);
    OverflowNode* node = reinterpret_cast<OverflowNode*>(base);
    node->user = user;
    node->unused = 0;
    {
        RecursiveLockScope lock(m_Lock);
        node->previous = nullptr;
        node->next = m_OverflowList;
        if (m_OverflowList != nullptr)
            m_OverflowList->previous = node;
        m_OverflowList = node;
    }
    m_FrameAllocations[slot].fetch_add(1);
    return user;
}

void ThreadsafeLinearAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    const int index = FindBlockIndex(pointer);
    if (index < 0)
    {
        // Only blocks in the overflow list are read: anything else may not
        // carry a header at all, or may already be back with its allocator.
        OverflowNode* node = nullptr;
        {
            RecursiveLockScope lock(m_Lock);
            for (node = m_OverflowList; node != nullptr && node->user != pointer;)
                node = node->next;
            if (node != nullptr)
            {
                if (node->previous != nullptr)
                    node->previous->next = node->next;
                else
                    m_OverflowList = node->next;
                if (node->next != nullptr)
                    node->next->previous = node->previous;
            }
        }
        uint64_t tag = 0;
        if (node == nullptr || !RetireTag(HeaderOf(pointer), tag))
        {
            ReportInvalidPointer();
            return;
        }
        m_FrameAllocations[tag >> kSlotShift].fetch_sub(1);
        // The node is the start of the labelled block, so it goes back rather than the user
        // pointer.
        FreeLabeled(node, kMemTempOverflow);
        m_OverflowCount.fetch_sub(1);
        return;
    }

    // A user pointer is aligned and has its header inside the block.
    Block& block = m_Blocks[index];
    uint64_t tag = 0;
    if ((reinterpret_cast<uintptr_t>(pointer) & (kMinimumAlignment - 1)) != 0 ||
        static_cast<const char*>(pointer) < block.memory + kHeaderSize || !RetireTag(HeaderOf(pointer), tag))
    {
        ReportInvalidPointer();
        return;
    }
    // The slot comes from the copied tag: once the user count drops, the block may be reused and
    // its header overwritten.
    m_FrameAllocations[tag >> kSlotShift].fetch_sub(1);
    // The last user reinstates the block only when none is current; otherwise MakeNewBlockCurrent
    // finds it later. The test is repeated under the lock because another thread may have
    // installed a block or counted itself in meanwhile.
    if (block.userCount.fetch_sub(1) - 1 == 0 && m_CurrentBlock.load() == -1)
    {
        RecursiveLockScope lock(m_Lock);
        if (m_CurrentBlock.load() == -1 && block.userCount.load() == 0)
        {
            block.usedOffset.store(0);
            m_CurrentBlock.store(index);
        }
    }
}

// Answers true whatever the pointer, even one that Deallocate reported as invalid, so the result
// says nothing about ownership.
bool ThreadsafeLinearAllocator::FreeIfOwned(void* pointer)
{
    Deallocate(pointer);
    return true;
}

// The pointer must be live, since its size comes from the header. Shrinking in place keeps the
// recorded size: going from 100 to 40 leaves 100, so a later 80 still fits. A move takes the
// current frame slot, and if it fails the old block stays valid.
void* ThreadsafeLinearAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (alignment < kMinimumAlignment)
        alignment = kMinimumAlignment;
    const size_t oldSize = HeaderOf(pointer)->size;
    if (oldSize >= size && (reinterpret_cast<uintptr_t>(pointer) & (alignment - 1)) == 0)
        return pointer;
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, pointer, oldSize < size ? oldSize : size);
    Deallocate(pointer);
    return moved;
}

bool ThreadsafeLinearAllocator::Owns(const void* pointer) const
{
    if (pointer == nullptr)
        return false;
    if (FindBlockIndex(pointer) >= 0)
        return true;
    if (m_OverflowCount.load() == 0)
        return false;
    RecursiveLockScope lock(m_Lock);
    return FindOverflow(pointer);
}

size_t ThreadsafeLinearAllocator::BlockSize(const void* pointer) const
{
    return pointer != nullptr ? HeaderOf(pointer)->size : 0;
}

// Counts reserved ranges, including headers, padding and parts already freed, but no overflow
// blocks. A block without users holds only a stale offset, so it adds nothing.
uint64_t ThreadsafeLinearAllocator::UsedBytes() const
{
    uint64_t total = 0;
    const int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
    {
        if (m_Blocks[i].userCount.load() <= 0)
            continue;
        // A full block's offset runs past its end by the requests it refused.
        const int64_t offset = m_Blocks[i].usedOffset.load();
        total += static_cast<uint64_t>(offset < static_cast<int64_t>(m_BlockSize) ? offset : m_BlockSize);
    }
    return total;
}

uint64_t ThreadsafeLinearAllocator::ReservedBytes() const
{
    return static_cast<uint64_t>(m_BlockSize) * static_cast<uint64_t>(m_BlockCount.load());
}

void ThreadsafeLinearAllocator::EndOfFrameUpkeep(bool final)
{
    // Slots run 0, 1, 2, 3, 0, so the next one was last filled four frames before the frame about
    // to start. A positive count there means survivors. The exchange clears it before the slot is
    // stored, so new allocations are not taken for old ones.
    const int next = (m_FrameSlot.load() + 1) % kFrameSlots;
    if (m_FrameAllocations[next].exchange(0) > 0)
    {
        EngineLog("Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and "
                  "likely a leak",
                  0, __FILE__, __LINE__, kLogModeWarning);
    }
    m_FrameSlot.store(next);
    if (!final || m_LeakReported)
        return;
    const int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
    {
        if (m_Blocks[i].userCount.load() > 0)
        {
            EngineLog("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact "
                      "performance",
                      0, __FILE__, __LINE__, kLogModeWarning);
            m_LeakReported = true;
            break;
        }
    }
}
