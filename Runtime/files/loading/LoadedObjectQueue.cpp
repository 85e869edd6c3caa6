/*
 * Passes fixed-size items from one thread to another through a chain of ring blocks. Push copies
 * an item into the tail block and then raises that block's write count; Peek finds the item
 * through the head block's read count and Pop raises it. The two counts of a block only grow, so
 * their difference is the bytes in use. RetireHeadIfDone moves the consumer along the chain, while
 * the totals in m_Capacity and m_Used are shared by both sides.
 */
#include "Runtime/files/loading/LoadedObjectQueue.h"

#include <algorithm>
#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// 24 gives 32, 4096 stays 4096 and 0 gives 1. The value must not exceed 2^31, the largest power of
// two that fits.
uint32_t LoadedObjectQueueRoundUpToPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}
} // namespace

LoadedObjectQueue::LoadedObjectQueue(MemoryLabel label, uint32_t itemSize, uint32_t firstBlockBytes, int32_t limit)
    : m_Limit(limit)
    , m_Label(label)
    , m_ItemSize(itemSize)
{
    if (itemSize == 0)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeAssertion, "LoadedObjectQueue: item size 0; using 1");
        m_ItemSize = 1;
    }
    // The larger of the two sizes is taken, so a block can hold at least one item: 24-byte items
    // with 16 requested bytes get a block of 32.
    m_Head = m_Tail = NewBlock(LoadedObjectQueueRoundUpToPowerOfTwo(std::max(firstBlockBytes, m_ItemSize)));
}

LoadedObjectQueue::~LoadedObjectQueue()
{
    Block* block = m_Head;
    while (block != nullptr)
    {
        Block* next = block->next.load(std::memory_order_relaxed);
        FreeBlock(block);
        block = next;
    }
}

LoadedObjectQueue::Block* LoadedObjectQueue::NewBlock(uint32_t capacity)
{
    Block* block = new Block;
    block->data = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(m_Label, capacity, 16));
    block->dataLabel = m_Label;
    block->capacity = capacity;
    m_Capacity.fetch_add(static_cast<int32_t>(capacity), std::memory_order_seq_cst);
    return block;
}

void LoadedObjectQueue::FreeBlock(Block* block)
{
    if (block->ownsData)
        VELTO_FREE(block->dataLabel, block->data);
    delete block;
}

bool LoadedObjectQueue::Push(const void* item)
{
    const uint32_t size = m_ItemSize;
    for (;;)
    {
        // Summed in 64 bits, since the default limit is INT32_MAX and a 32-bit sum could overflow.
        // Tested on every pass, because padding counts too.
        if (static_cast<int64_t>(m_Used.load(std::memory_order_seq_cst)) + size > m_Limit)
            return false;
        Block* block = m_Tail;
        const uint32_t write = block->write.load(std::memory_order_relaxed);
        const uint32_t read = block->read.load(std::memory_order_seq_cst);
        // Unsigned subtraction stays right when the counts wrap past 2^32, and the mask below
        // still gives the position because the capacity is a power of two.
        const uint32_t free = block->capacity - (write - read);
        const uint32_t position = write & (block->capacity - 1);
        const uint32_t toEnd = block->capacity - position;
        if (toEnd >= size && free >= size)
        {
            // The bytes go in before the write count rises; the other way round the consumer could
            // read an unfinished item.
            std::memcpy(block->data + position, item, size);
            block->write.fetch_add(size, std::memory_order_seq_cst);
            m_Used.fetch_add(static_cast<int32_t>(size), std::memory_order_seq_cst);
            return true;
        }
        // Example with 24-byte items in a 32-byte block: after one item 8 bytes remain and are
        // skipped. If that item was already read, 24 bytes are free at position 0 and the loop
        // goes round; if not, a second block of 32 is appended.
        if (toEnd < size && free >= toEnd)
        {
            // Only part of the item fits before the end: skip the remainder, so
            // the item starts at position 0 (or in the next block).
            block->write.fetch_add(toEnd, std::memory_order_seq_cst);
            m_Used.fetch_add(static_cast<int32_t>(toEnd), std::memory_order_seq_cst);
            if (free - toEnd >= size)
                continue;
        }
        // The tail block cannot take the item: append a block as large as the
        // whole queue, so capacity doubles.
        const uint32_t total = static_cast<uint32_t>(m_Capacity.load(std::memory_order_seq_cst));
        Block* next = NewBlock(LoadedObjectQueueRoundUpToPowerOfTwo(std::max(total, size)));
        // From here the consumer may free the old block, so the producer moves to the new one
        // without touching it again. The next pass writes the item.
        block->next.store(next, std::memory_order_seq_cst);
        m_Tail = next;
    }
}

bool LoadedObjectQueue::RetireHeadIfDone(Block* head)
{
    Block* next = head->next.load(std::memory_order_seq_cst);
    // The successor is published after the producer's last write to this block,
    // so once it is seen the write count is final.
    if (next == nullptr || head->read.load(std::memory_order_relaxed) != head->write.load(std::memory_order_seq_cst))
        return false;
    // Without a successor the head is kept even when fully read, so the queue always has a block.
    m_Capacity.fetch_sub(static_cast<int32_t>(head->capacity), std::memory_order_seq_cst);
    m_Head = next;
    FreeBlock(head);
    return true;
}

bool LoadedObjectQueue::Peek(void** item)
{
    const uint32_t size = m_ItemSize;
    for (;;)
    {
        Block* block = m_Head;
        const uint32_t read = block->read.load(std::memory_order_relaxed);
        const uint32_t write = block->write.load(std::memory_order_seq_cst);
        const uint32_t position = read & (block->capacity - 1);
        // Less than a whole item but more than 0 can only be padding, because items are published
        // whole and never cross the block's end.
        const uint32_t available = std::min(block->capacity - position, write - read);
        const uint32_t extent = std::min(available, size);
        if (extent == size)
        {
            *item = block->data + position;
            return true;
        }
        if (extent == 0)
        {
            // The block may have been read to its end before the producer
            // appended the successor; move on then, or the queue stalls.
            if (RetireHeadIfDone(block))
                continue;
            return false;
        }
        // Padding the producer left before the block's end.
        block->read.fetch_add(extent, std::memory_order_seq_cst);
        m_Used.fetch_sub(static_cast<int32_t>(extent), std::memory_order_seq_cst);
        RetireHeadIfDone(block);
    }
}

// Call only after Peek answered true: Peek has skipped any padding, and nothing is checked here.
// The item's address is dead afterwards, as its bytes may be overwritten or its block freed.
void LoadedObjectQueue::Pop()
{
    Block* block = m_Head;
    block->read.fetch_add(m_ItemSize, std::memory_order_seq_cst);
    m_Used.fetch_sub(static_cast<int32_t>(m_ItemSize), std::memory_order_seq_cst);
    RetireHeadIfDone(block);
}

// Goes through Peek, so it may skip padding and free blocks; that makes it a call for the
// consumer's thread only.
bool LoadedObjectQueue::IsEmpty()
{
    void* item = nullptr;
    return !Peek(&item);
}

void LoadedObjectQueue::Clear()
{
    // Taken from the current head, which after growth can be larger than the block the constructor
    // made.
    const uint32_t firstCapacity = m_Head->capacity;
    Block* block = m_Head;
    while (block != nullptr)
    {
        Block* next = block->next.load(std::memory_order_relaxed);
        m_Capacity.fetch_sub(static_cast<int32_t>(block->capacity), std::memory_order_relaxed);
        FreeBlock(block);
        block = next;
    }
    // Unread items are dropped with their blocks, so the count starts again from 0.
    m_Used.store(0, std::memory_order_seq_cst);
    m_Head = m_Tail = NewBlock(firstCapacity);
}

// Walks from m_Head, whose blocks the consumer frees, so it must not run beside a Peek or Pop on
// another thread.
int32_t LoadedObjectQueue::GetBlockCount() const
{
    int32_t count = 0;
    for (const Block* block = m_Head; block != nullptr; block = block->next.load(std::memory_order_seq_cst))
        ++count;
    return count;
}
