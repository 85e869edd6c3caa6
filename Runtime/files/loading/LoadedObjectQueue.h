#pragma once
// LoadedObjectQueue: hands fixed-size items (instance IDs, upload records) from
// the loading thread to the main thread without a lock.
//
// Threads: exactly one producer (Push) and one consumer (Peek, Pop, IsEmpty).
// Construction, destruction and Clear need both sides quiet.
//
// Storage is a chain of blocks whose capacities are powers of two. The producer
// writes at the tail block; an item never straddles a block's end: when only part
// of an item fits before the end, the producer skips that remainder as padding
// and goes on at position 0. When the tail block is full a new block is appended
// whose capacity is the queue's total capacity rounded up to a power of two, so
// the queue doubles as it grows. The consumer reads at the head block and frees a
// block once it has read all of it and a successor exists; the producer never
// touches a block again after appending its successor.
//
// Counts are published with sequentially consistent atomic adds after the item's
// bytes are written, and read by the other side before it touches the bytes.
#include <atomic>
#include <cstdint>

#include "Runtime/memory/MemoryLabels.h"

class LoadedObjectQueue
{
public:
    // itemSize: bytes per item (4 for an instance ID, 24 for an upload record),
    // at most firstBlockBytes. firstBlockBytes is rounded up to a power of two.
    // limit: the most bytes the queue may hold, padding included.
    LoadedObjectQueue(MemoryLabel label, uint32_t itemSize, uint32_t firstBlockBytes, int32_t limit = INT32_MAX);
    ~LoadedObjectQueue();
    LoadedObjectQueue(const LoadedObjectQueue&) = delete;
    LoadedObjectQueue& operator=(const LoadedObjectQueue&) = delete;

    // Producer. Copies itemSize bytes from item; false (nothing written) when the
    // item would take the queue past its limit.
    bool Push(const void* item);
    // Consumer. True with the address of the next whole item, valid until Pop;
    // false when none is available now.
    bool Peek(void** item);
    // Consumer. Consumes the item Peek answered.
    void Pop();
    // Consumer. True when no item is available now.
    bool IsEmpty();

    // Frees every block but an empty first one. Both sides must be quiet.
    void Clear();

    uint32_t GetItemSize() const { return m_ItemSize; }
    int32_t GetLimit() const { return m_Limit; }
    void SetLimit(int32_t limit) { m_Limit = limit; }
    int32_t GetCapacity() const { return m_Capacity.load(std::memory_order_seq_cst); }
    int32_t GetUsed() const { return m_Used.load(std::memory_order_seq_cst); }
    int32_t GetBlockCount() const;

private:
    struct Block
    {
        uint8_t* data = nullptr;
        bool ownsData = true;
        MemoryLabel dataLabel = kMemDefault;
        uint32_t capacity = 0;
        std::atomic<uint32_t> read{0};
        std::atomic<uint32_t> write{0};
        std::atomic<Block*> next{nullptr};
    };

    Block* NewBlock(uint32_t capacity);
    void FreeBlock(Block* block);
    // Consumer: frees the head block when it is fully read and has a successor;
    // true when it did.
    bool RetireHeadIfDone(Block* head);

    int32_t m_Limit;
    MemoryLabel m_Label;
    std::atomic<int32_t> m_Capacity{0};
    std::atomic<int32_t> m_Used{0};
    Block* m_Head; // consumer's
    Block* m_Tail; // producer's
    uint32_t m_ItemSize;
};
