/*
 * Grows by taking a new block, copying the used bytes and only then releasing the old block, so a
 * failed allocation leaves the current contents in place. Append decides the new capacity and
 * leaves the move to Reserve.
 */
#include "Runtime/core/Containers/AlignedByteBuffer.h"

#include <cstring>

#include "Runtime/memory/MemoryManager.h"

AlignedByteBuffer::AlignedByteBuffer(MemoryLabel label)
    : m_Label(label)
{
}

AlignedByteBuffer::AlignedByteBuffer(const AlignedByteBuffer& source)
    : m_Label(source.m_Label)
    , m_ExtraWord(source.m_ExtraWord)
{
    if (source.m_Capacity == 0)
        return;
    m_Data = static_cast<uint8_t*>(AllocateLabeled(static_cast<size_t>(source.m_Capacity), kAlignment, m_Label,
                                                   kAllocateOptionMayFail, __FILE__, __LINE__));
    // The size and capacity are still 0 here, so a failed copy is a valid empty buffer that keeps
    // the label and extra word.
    if (m_Data == nullptr)
        return;
    m_Capacity = source.m_Capacity;
    m_Size = source.m_Size;
    if (m_Size != 0)
        std::memcpy(m_Data, source.m_Data, static_cast<size_t>(m_Size));
}

AlignedByteBuffer::~AlignedByteBuffer()
{
    if (m_Data != nullptr)
        FreeLabeled(m_Data, m_Label);
}

bool AlignedByteBuffer::Reserve(uint64_t capacity)
{
    // Requests at or below the current capacity change nothing; the buffer never shrinks here.
    if (capacity <= m_Capacity)
        return true;
    auto* data = static_cast<uint8_t*>(AllocateLabeled(static_cast<size_t>(capacity), kAlignment, m_Label,
                                                       kAllocateOptionMayFail, __FILE__, __LINE__));
    if (data == nullptr)
        return false;
    if (m_Size != 0)
        std::memcpy(data, m_Data, static_cast<size_t>(m_Size));
    if (m_Data != nullptr)
        FreeLabeled(m_Data, m_Label);
    m_Data = data;
    m_Capacity = capacity;
    return true;
}

bool AlignedByteBuffer::Append(const void* bytes, uint64_t length)
{
    if (length == 0)
        return true;
    // Rejects a length whose sum with the size would wrap to a small number and pass the capacity
    // test.
    if (length > UINT64_MAX - m_Size)
        return false;
    const uint64_t needed = m_Size + length;
    if (needed > m_Capacity)
    {
        uint64_t grown = m_Capacity == 0 ? kAlignment : m_Capacity;
        // With capacity 64 and 200 bytes needed, this goes 64, 128, 256. Above half the 64-bit
        // range it takes the exact need, because doubling would wrap.
        while (grown < needed)
            grown = grown > UINT64_MAX / 2 ? needed : grown * 2;
        if (!Reserve(grown))
            return false;
    }
    std::memcpy(m_Data + m_Size, bytes, static_cast<size_t>(length));
    m_Size = needed;
    return true;
}
