/*
 * The pool hands out slot indices and walks its column records on each allocation, release and
 * growth. A record holds the address of a column's storage pointer, so Grow can replace the block
 * and the column sees the new one at once. Bit records also point at a counter, either the pool's
 * shared one or the column's own, and Allocate and Free keep it in step with the bits.
 */
#include "Runtime/core/Containers/ColumnSlotPool.h"

#include <cstring>

#include "Runtime/core/Assert.h"
#include "Runtime/core/Containers/BitWords.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
constexpr size_t kColumnAlignment = 16;

// Grow passes null for a column that has no storage yet. On a null result the callers leave the
// column's stored pointer as it was.
void* ResizeColumn(void* storage, size_t bytes)
{
    return ReallocateLabeled(storage, bytes, kColumnAlignment, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
}
} // namespace

ColumnSlotPool::ColumnSlotPool()
    : m_Capacity(0)
    , m_Count(0)
    , m_SharedSetCount(0)
{
}

ColumnSlotPool::~ColumnSlotPool() = default;

int32_t ColumnSlotPool::Allocate()
{
    int32_t index;
    if (!m_FreeIndices.empty())
    {
        index = m_FreeIndices.back();
        m_FreeIndices.PopBack();
    }
    else
    {
        if (m_Count >= m_Capacity && !Grow())
            return -1;
        // m_Count is the number of indices ever handed out, not of live slots: Free does not lower
        // it, so a recycled index is below it and needs no growth.
        index = m_Count++;
    }
    m_Live.Set(size_t(index), true);

    // Slot 37 is bit 5 of word 1.
    const uint32_t mask = 1u << (index % 32);
    for (const BitColumnRecord& column : m_BitColumns)
    {
        uint32_t* words = *column.words;
        if (words == nullptr)
            continue;
        if (column.newSlotValue)
        {
            // Counts without testing the bit, which relies on a free slot's bit being clear: Free
            // clears it, and Grow zeroes new words.
            ++*column.setCount;
            words[index / 32] |= mask;
        }
        else
        {
            words[index / 32] &= ~mask;
        }
    }
    for (const DataColumnRecord& column : m_DataColumns)
    {
        char* storage = static_cast<char*>(*column.storage);
        if (storage != nullptr)
            std::memcpy(storage + size_t(index) * column.elementSize, column.allocateValue, column.elementSize);
    }
    return index;
}

void ColumnSlotPool::Free(int32_t index)
{
    // The range is checked before the live bit, because Test would report a bad index under its
    // own name.
    if (!VELTO_ASSERT(index >= 0 && index < m_Count, "ColumnSlotPool::Free(): index %d out of range (%d slots)", index,
                      m_Count))
        return;
    if (!VELTO_ASSERT(m_Live.Test(size_t(index)), "ColumnSlotPool::Free(): slot %d is already free", index))
        return;
    m_Live.Set(size_t(index), false);
    const uint32_t mask = 1u << (index % 32);
    for (const BitColumnRecord& column : m_BitColumns)
    {
        uint32_t* words = *column.words;
        if (words == nullptr)
            continue;
        // A slot allocated before the column had storage was never counted, and its bit reads as
        // clear. Lowering the count without this test would let it drift below the number of set
        // bits.
        if ((words[index / 32] & mask) != 0)
            --*column.setCount;
        words[index / 32] &= ~mask;
    }
    for (const DataColumnRecord& column : m_DataColumns)
    {
        char* storage = static_cast<char*>(*column.storage);
        if (storage != nullptr)
            std::memcpy(storage + size_t(index) * column.elementSize, column.freeValue, column.elementSize);
    }
    m_FreeIndices.PushBack(index);
}

// Capacity goes 1, 2, 4, ... Bit columns are resized only when their word count
// changes; a column registered since the last growth has no words yet and is
// sized now whatever the counts, since it cannot wait for the word count to
// change (capacities 1 to 32 share one word). New words start clear, so bits of
// slots that predate a column read as clear rather than as leftover memory.
bool ColumnSlotPool::Grow()
{
    const int32_t newCapacity = m_Capacity <= 0 ? 1 : m_Capacity * 2;
    // Going from 16 to 32 slots stays at one word, while 32 to 64 goes from one to two.
    const size_t oldWordCount = BitWordCount(m_Capacity > 0 ? size_t(m_Capacity) : 0);
    const size_t newWordCount = BitWordCount(size_t(newCapacity));

    m_Live.Resize(size_t(newCapacity), false);
    // Resize returns nothing, so a failed allocation shows only in the unchanged size.
    if (m_Live.size() != size_t(newCapacity))
        return false;

    for (const BitColumnRecord& column : m_BitColumns)
    {
        uint32_t* words = *column.words;
        if (words != nullptr && newWordCount == oldWordCount)
            continue;
        // A column without words is cleared from word 0; one that has them keeps its old words and
        // only the added ones are cleared.
        const size_t keptWords = words != nullptr ? oldWordCount : 0;
        uint32_t* grown = static_cast<uint32_t*>(ResizeColumn(words, newWordCount * sizeof(uint32_t)));
        if (grown == nullptr)
            return false;
        std::memset(grown + keptWords, 0, (newWordCount - keptWords) * sizeof(uint32_t));
        *column.words = grown;
    }
    for (const DataColumnRecord& column : m_DataColumns)
    {
        void* grown = ResizeColumn(*column.storage, size_t(newCapacity) * column.elementSize);
        if (grown == nullptr)
            return false;
        *column.storage = grown;
    }
    // Set last, so a failure partway leaves the old capacity in force. The next Allocate that
    // needs a new index then repeats the growth, and columns already enlarged are simply sized to
    // the same target again.
    m_Capacity = newCapacity;
    return true;
}

void ColumnSlotPool::AddDataColumn(uint32_t elementSize, void** storage, const void* allocateValue,
                                   const void* freeValue)
{
    *storage = nullptr;
    if (!VELTO_ASSERT(elementSize > 0, "ColumnSlotPool::AddDataColumn(): element size 0"))
        return;
    // Only the two value addresses are recorded; the bytes are read at each Allocate and Free. A
    // refused element size leaves no record, so a later RemoveDataColumn finds nothing to do.
    m_DataColumns.PushBack(DataColumnRecord{elementSize, storage, allocateValue, freeValue});
}

void ColumnSlotPool::RemoveDataColumn(void** storage)
{
    for (size_t i = 0; i < m_DataColumns.size(); ++i)
    {
        if (m_DataColumns[i].storage != storage)
            continue;
        FreeLabeled(*storage, kMemDefault);
        *storage = nullptr;
        // The last record fills the gap, so the order of columns is not kept.
        m_DataColumns[i] = m_DataColumns.back();
        m_DataColumns.PopBack();
        return;
    }
}

void ColumnSlotPool::AddBitColumn(uint32_t** words, int32_t* setCount, bool newSlotValue)
{
    m_BitColumns.PushBack(BitColumnRecord{words, setCount, newSlotValue});
}

void ColumnSlotPool::RemoveBitColumn(uint32_t** words)
{
    for (size_t i = 0; i < m_BitColumns.size(); ++i)
    {
        if (m_BitColumns[i].words != words)
            continue;
        // Drops the record only; unlike a data column, the words are released by the column's own
        // destructor.
        m_BitColumns[i] = m_BitColumns.back();
        m_BitColumns.PopBack();
        return;
    }
}

SharedCountBitColumn::SharedCountBitColumn(ColumnSlotPool& pool, bool newSlotValue)
    : m_Pool(&pool)
    , m_Words(nullptr)
{
    // Each column of this type in the pool adds to the same counter, so the total cannot be split
    // by column.
    pool.AddBitColumn(&m_Words, &pool.m_SharedSetCount, newSlotValue);
}

SharedCountBitColumn::~SharedCountBitColumn()
{
    FreeLabeled(m_Words, kMemDefault);
    m_Pool->RemoveBitColumn(&m_Words);
}

OwnCountBitColumn::OwnCountBitColumn(ColumnSlotPool& pool, bool newSlotValue)
    : m_Pool(&pool)
    , m_Words(nullptr)
    , m_SetCount(0)
{
    pool.AddBitColumn(&m_Words, &m_SetCount, newSlotValue);
}

OwnCountBitColumn::~OwnCountBitColumn()
{
    FreeLabeled(m_Words, kMemDefault);
    m_Pool->RemoveBitColumn(&m_Words);
}
