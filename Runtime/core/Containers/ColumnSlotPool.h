#pragma once
// Dense slot indices with any number of per-slot columns kept at the pool's
// capacity, so that a module can add a field to every slot without knowing the
// other modules' fields. Bit columns hold one bit per slot and count their set
// bits; data columns hold one fixed-size element per slot.
//
// Rules:
// - Allocate reuses the most recently freed index first, else hands out the
//   next new index, doubling the capacity (from 1) when it is reached. Every
//   column receives its new-slot bit or allocate value for the slot; Free clears
//   the bit (adjusting the count) and writes the free value.
// - Column storage is taken under label Default (alignment 16) and sized only
//   when the pool grows. A column registered while slots exist therefore has no
//   storage until the next growth, and after it its values for the slots that
//   existed before registration are unspecified (bits read as clear). Until it
//   has storage, Allocate and Free skip it.
// - Columns register in their constructors and unregister in their
//   destructors; they must not outlive the pool. The pool does not own the
//   columns' storage. A column records the address of its storage pointer, so
//   columns never move.
// - Not synchronised.
#include <cstdint>

#include "Runtime/core/Containers/BitArray.h"
#include "Runtime/core/Containers/DynamicArray.h"

class ColumnSlotPool
{
public:
    ColumnSlotPool();
    ~ColumnSlotPool();
    ColumnSlotPool(const ColumnSlotPool&) = delete;
    ColumnSlotPool& operator=(const ColumnSlotPool&) = delete;

    // The slot index, or -1 when growing a column failed (already reported by
    // the allocator; the pool is unchanged).
    int32_t Allocate();
    // Expects a live index from Allocate; an index out of range or already free
    // is refused (reported), since putting it on the free list twice would hand
    // one slot to two later allocations.
    void Free(int32_t index);

    // The values are copied from elementSize bytes at the given addresses
    // whenever a slot is allocated or freed; they must outlive the column. The
    // storage pointer is set to null and sized on the next growth.
    void AddDataColumn(uint32_t elementSize, void** storage, const void* allocateValue, const void* freeValue);
    // Frees the storage, clears the pointer and forgets the column; nothing when
    // the pointer was not registered.
    void RemoveDataColumn(void** storage);

    int32_t GetCapacity() const { return m_Capacity; }
    int32_t GetCount() const { return m_Count; }
    // The number of set bits over every SharedCountBitColumn of this pool.
    int32_t GetSharedSetCount() const { return m_SharedSetCount; }

private:
    friend class SharedCountBitColumn;
    friend class OwnCountBitColumn;

    struct BitColumnRecord
    {
        uint32_t** words;
        int32_t* setCount;
        bool newSlotValue;
    };
    struct DataColumnRecord
    {
        uint32_t elementSize;
        void** storage;
        const void* allocateValue;
        const void* freeValue;
    };

    void AddBitColumn(uint32_t** words, int32_t* setCount, bool newSlotValue);
    void RemoveBitColumn(uint32_t** words);
    bool Grow();

    int32_t m_Capacity;
    int32_t m_Count;
    int32_t m_SharedSetCount;
    dynamic_array<int32_t> m_FreeIndices;
    // One bit per slot up to the capacity: set while the slot is allocated.
    BitArray m_Live;
    dynamic_array<BitColumnRecord> m_BitColumns;
    dynamic_array<DataColumnRecord> m_DataColumns;
};

// A bit per slot whose set bits are counted in the pool's shared counter.
class SharedCountBitColumn
{
public:
    SharedCountBitColumn(ColumnSlotPool& pool, bool newSlotValue);
    ~SharedCountBitColumn();
    SharedCountBitColumn(const SharedCountBitColumn&) = delete;
    SharedCountBitColumn& operator=(const SharedCountBitColumn&) = delete;

    // Null until the pool has grown since registration.
    const uint32_t* GetWords() const { return m_Words; }

private:
    ColumnSlotPool* m_Pool;
    uint32_t* m_Words;
};

// A bit per slot with a set-bit counter of its own.
class OwnCountBitColumn
{
public:
    OwnCountBitColumn(ColumnSlotPool& pool, bool newSlotValue);
    ~OwnCountBitColumn();
    OwnCountBitColumn(const OwnCountBitColumn&) = delete;
    OwnCountBitColumn& operator=(const OwnCountBitColumn&) = delete;

    const uint32_t* GetWords() const { return m_Words; }
    int32_t GetSetCount() const { return m_SetCount; }

private:
    ColumnSlotPool* m_Pool;
    uint32_t* m_Words;
    int32_t m_SetCount;
};
