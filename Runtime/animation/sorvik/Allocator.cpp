/*
 * Hands out memory from the labelled heap, from a chain of blocks or from a caller's buffer. The
 * two bump allocators share one scheme: pad the cursor up to the alignment, check the rest against
 * a fixed end, then advance. The chain adds a block when the tail is too small and gives memory
 * back only in Release, while the in-place one returns null.
 */
#include "Runtime/animation/sorvik/Allocator.h"

#include <algorithm>

#include "Runtime/memory/MemoryManager.h"

namespace sorvik::memory
{
namespace
{
// Offset that rounds address up to the power-of-two alignment.
uintptr_t SorvikAlignPadding(uintptr_t address, size_t alignment)
{
    // The unsigned negation wraps, and the mask keeps the distance to the next multiple: address
    // 0x1009 with alignment 16 gives 7, and an aligned address gives 0.
    return (0 - address) & (uintptr_t(alignment) - 1);
}
} // namespace

void* SorvikAllocator::Allocate(size_t size, size_t alignment)
{
    return AllocateLabeled(size, alignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
}

void SorvikAllocator::Deallocate(void* pointer)
{
    if (pointer != nullptr)
        FreeLabeled(pointer, m_Label);
}

ChainedAllocator::Block* ChainedAllocator::NewBlock(uint64_t capacity, size_t alignment)
{
    // Header, worst-case slack and data; a size that overflows is refused.
    // The data area starts at the request's own alignment, so a small
    // alignment wastes nothing behind the header.
    const uint64_t overhead = sizeof(Block) + std::max<size_t>(alignment, 16);
    // The first test keeps the sum in the second from wrapping, and the second keeps the cast to
    // size_t from cutting the value.
    if (capacity > UINT64_MAX - overhead || capacity + overhead > SIZE_MAX / 2)
        return nullptr;
    void* memory =
        AllocateLabeled(size_t(capacity + overhead), 16, m_Label, kAllocateOptionMayFail, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    auto* block = static_cast<Block*>(memory);
    const uintptr_t end = reinterpret_cast<uintptr_t>(block + 1);
    block->next = nullptr;
    // For a header at a 16-byte boundary, alignment 16 adds 8 bytes after the 24-byte header,
    // while alignment 8 adds none.
    block->data = reinterpret_cast<uint8_t*>(end + SorvikAlignPadding(end, alignment));
    block->capacity = capacity;
    return block;
}

void ChainedAllocator::AppendBlock(Block* block)
{
    if (m_Head == nullptr)
        m_Head = block;
    else
        m_Tail->next = block;
    m_Tail = block;
    // This gives up the free rest of the former tail, since Allocate looks at the tail block
    // alone.
    m_Cursor = block->data;
}

void* ChainedAllocator::Allocate(size_t size, size_t alignment)
{
    if (m_Head != nullptr)
    {
        const uintptr_t cursor = reinterpret_cast<uintptr_t>(m_Cursor);
        const uintptr_t start = cursor + SorvikAlignPadding(cursor, alignment);
        const uintptr_t end = reinterpret_cast<uintptr_t>(m_Tail->data) + uintptr_t(m_Tail->capacity);
        // start is compared first because end - start would wrap when padding passes the end.
        if (start <= end && size <= end - start)
        {
            m_Cursor = reinterpret_cast<uint8_t*>(start + size);
            return reinterpret_cast<void*>(start);
        }
    }
    Block* block = NewBlock(std::max<uint64_t>(m_BlockSize, size), alignment);
    if (block == nullptr)
        return nullptr;
    AppendBlock(block);
    // NewBlock already aligned the data area for this request, so no padding is needed.
    const uintptr_t start = reinterpret_cast<uintptr_t>(m_Cursor);
    m_Cursor = reinterpret_cast<uint8_t*>(start + size);
    return reinterpret_cast<void*>(start);
}

void ChainedAllocator::Reserve(size_t size)
{
    if (size == 0)
        return;
    // With a block size of 1024, reserving 100 opens a 100-byte block in an empty arena and a
    // 1024-byte one later.
    const uint64_t capacity = m_Head == nullptr ? uint64_t(size) : std::max<uint64_t>(size, m_BlockSize);
    if (Block* block = NewBlock(capacity, 16))
        AppendBlock(block);
}

void ChainedAllocator::Release()
{
    Block* block = m_Head;
    while (block != nullptr)
    {
        // The link lives inside the block, so it is read before the block is freed.
        Block* next = block->next;
        FreeLabeled(block, m_Label);
        block = next;
    }
    m_Head = m_Tail = nullptr;
    m_Cursor = nullptr;
}

size_t ChainedAllocator::GetBlockCount() const
{
    size_t count = 0;
    for (const Block* block = m_Head; block != nullptr; block = block->next)
        ++count;
    return count;
}

void* InPlaceAllocator::Allocate(size_t size, size_t alignment)
{
    const uintptr_t cursor = reinterpret_cast<uintptr_t>(m_Cursor);
    const uintptr_t start = cursor + SorvikAlignPadding(cursor, alignment);
    const uintptr_t end = reinterpret_cast<uintptr_t>(m_Begin) + m_Size;
    // A refused request leaves the cursor where it was, so a smaller one may still fit.
    if (start > end || size > end - start)
        return nullptr;
    m_Cursor = reinterpret_cast<uint8_t*>(start + size);
    return reinterpret_cast<void*>(start);
}
} // namespace sorvik::memory
