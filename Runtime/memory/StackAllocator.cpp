#include "Runtime/memory/StackAllocator.h"

#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/Alignment.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/LowLevelAllocator.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
constexpr size_t kHeaderSize = sizeof(char*) + 8;
// The largest block the full path places (sizes are kept in 32 bits).
constexpr size_t kMaxBlockSize = (size_t(1) << 31) - 1;
constexpr size_t kMinimumAlignment = 16;

BaseAllocator* OverflowAllocator(MemoryLabel label)
{
    return AllocationManagerInstance().GetAllocatorForLabel(label);
}
} // namespace

StackAllocator::StackAllocator(size_t stackSize, MemoryLabel overflowLabel, const char* name)
    : BaseAllocator(name)
    , m_OverflowLabel(overflowLabel)
    , m_OwnerThread(CurrentThreadId())
{
    static_assert(sizeof(Header) == kHeaderSize);
    // The counters hold the use of a stack up to kMaxCapacity, far beyond any
    // temporary stack: a larger request gets a stack of that size.
    if (stackSize > kMaxCapacity)
        stackSize = kMaxCapacity;
    // The system block is 16-aligned, so the rounded top end (m_TopEnd) is
    // 16 bytes before the next block's start.
    static_assert(LowLevelAllocator::kBlockAlignment % 16 == 0);
    m_Block = static_cast<char*>(LowLevelAllocator::Malloc(stackSize));
    // Without a block every request goes to the overflow label.
    m_Capacity = m_Block != nullptr ? stackSize : 0;
    m_End = m_Block + m_Capacity;
    m_TopEnd = m_Block;
    m_InitialSize = m_Capacity;
    m_ReservedBytes = m_Capacity;
}

StackAllocator::~StackAllocator()
{
    LowLevelAllocator::Free(m_Block);
}

size_t StackAllocator::FreeSpaceAfterTop(size_t alignment) const
{
    const size_t space = static_cast<size_t>(m_Block + m_Capacity - TopEnd());
    return space & ~(alignment - 1);
}

bool StackAllocator::InStack(const void* pointer) const
{
    const char* address = static_cast<const char*>(pointer);
    return m_Block != nullptr && address >= m_Block && address < m_Block + m_Capacity;
}

bool StackAllocator::IsForeignThread(const char* function, const void* pointer) const
{
    // A temporary stack is never locked: touching it from another thread would
    // race with its owner, so the request is reported and left undone, in
    // every build.
    if (pthread_equal(CurrentThreadId(), m_OwnerThread) == 0)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeAssertion,
                        "%s called with %p from a thread that does not own this temporary stack", function, pointer);
        return true;
    }
    return false;
}

void* StackAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment < kMinimumAlignment)
        alignment = kMinimumAlignment;
    char* const end = m_Block + m_Capacity;
    char* const start = AlignUp(TopEnd(), alignment);
    const size_t headerSpace = AlignUp(kHeaderSize, alignment);
    if (m_Block != nullptr && size <= kMaxBlockSize && start < end &&
        static_cast<size_t>(end - start) >= AlignUp(size + headerSpace, alignment))
    {
        return PushBlock(start + headerSpace, size);
    }
    // The caller's request reports running out of memory, not this one.
    return AllocateLabeled(size, alignment, m_OverflowLabel, kAllocateOptionMayFail, __FILE__, __LINE__);
}

bool StackAllocator::FreeIfOwned(void* pointer)
{
    if (pointer == nullptr)
        return true;
    if (!InStack(pointer))
    {
        FreeLabeled(pointer, m_OverflowLabel);
        return true;
    }
    // The calling thread's own inline stack needs no thread check.
    if (this != t_TempInlineStack && IsForeignThread("StackAllocator::FreeIfOwned", pointer))
        return true;

    // Only a live block is freed: one past the top, or one freed already,
    // would be counted out twice, and once its space is handed out again its
    // "header" is the inside of a newer block, which marking would corrupt.
    if (!FreeLiveBlock(pointer))
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "StackAllocator::FreeIfOwned(): %p is not a live block of this temporary stack (freed "
                        "twice?); it is left alone",
                        pointer);
    }
    return true;
}

void StackAllocator::Deallocate(void* pointer)
{
    FreeIfOwned(pointer);
}

void* StackAllocator::Reallocate(void* pointer, size_t size, size_t alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (alignment < kMinimumAlignment)
        alignment = kMinimumAlignment;
    if (!InStack(pointer))
        return ReallocateLabeled(pointer, size, alignment, m_OverflowLabel, kAllocateOptionMayFail, __FILE__, __LINE__);

    Header* header = HeaderOf(pointer);
    const size_t oldSize = header->size;
    const bool isTop = header == m_TopHeader;
    const bool mayStay = size <= kMaxBlockSize && (oldSize >= size || isTop) && IsAligned(pointer, alignment);
    // A block below the top only shrinks here, so it never reaches the next block.
    if (mayStay && oldSize + FreeSpaceAfterTop(alignment) > size)
    {
        header->size = static_cast<uint32_t>(size);
        if (isTop)
            m_TopEnd = static_cast<char*>(pointer) + AlignUp(size, 16);
        // The count stays; the bytes move by the difference.
        if (size >= oldSize)
            AddUsage(UsageOf(size - oldSize) - 1);
        else
            SubtractUsage(UsageOf(oldSize - size) - 1);
        return pointer;
    }
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, pointer, oldSize < size ? oldSize : size);
    FreeIfOwned(pointer);
    return moved;
}

bool StackAllocator::Owns(const void* pointer) const
{
    if (InStack(pointer))
    {
        if (IsForeignThread("StackAllocator::Owns", pointer))
            return false;
        return !IsEmpty();
    }
    BaseAllocator* overflow = OverflowAllocator(m_OverflowLabel);
    return overflow != nullptr && overflow->Owns(pointer);
}

size_t StackAllocator::BlockSize(const void* pointer) const
{
    if (InStack(pointer))
        return HeaderOf(pointer)->size;
    // Blocks served by the overflow label carry that allocator's header.
    BaseAllocator* overflow = OverflowAllocator(m_OverflowLabel);
    return overflow != nullptr ? overflow->BlockSize(pointer) : 0;
}

void StackAllocator::EndOfFrameUpkeep(bool /*final*/)
{
    if (!IsEmpty() || m_Capacity == m_InitialSize)
        return;
    char* resized = static_cast<char*>(LowLevelAllocator::Realloc(m_Block, m_InitialSize));
    if (resized == nullptr)
        return;
    m_Block = resized;
    m_TopEnd = m_Block;
    m_Capacity = m_InitialSize;
    m_End = m_Block + m_Capacity;
    m_ReservedBytes = m_InitialSize;
}
