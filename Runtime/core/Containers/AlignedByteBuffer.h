#pragma once
// A growable byte store whose data is 64-byte aligned, for recorded command
// data that is read with wide loads. A copy owns data of its own under the
// source's label; the extra word travels with the copy unchanged.
//
// Not synchronised. A copy whose block cannot be had is left empty; a failed
// Reserve or Append answers false and keeps the bytes held so far.
#include <cstddef>
#include <cstdint>

#include "Runtime/memory/MemoryLabels.h"

class AlignedByteBuffer
{
public:
    static constexpr size_t kAlignment = 64;

    explicit AlignedByteBuffer(MemoryLabel label);
    AlignedByteBuffer(const AlignedByteBuffer& source);
    AlignedByteBuffer& operator=(const AlignedByteBuffer&) = delete;
    ~AlignedByteBuffer();

    // Keeps the bytes held so far; false (unchanged) when the block cannot be had.
    bool Reserve(uint64_t capacity);
    // Appends length bytes, growing by doubling.
    bool Append(const void* bytes, uint64_t length);

    MemoryLabel GetLabel() const { return m_Label; }
    const uint8_t* GetData() const { return m_Data; }
    uint64_t GetCapacity() const { return m_Capacity; }
    uint64_t GetSize() const { return m_Size; }
    uint64_t GetExtraWord() const { return m_ExtraWord; }
    void SetExtraWord(uint64_t word) { m_ExtraWord = word; }

private:
    MemoryLabel m_Label;
    uint8_t* m_Data = nullptr;
    uint64_t m_Capacity = 0;
    uint64_t m_Size = 0;
    uint64_t m_ExtraWord = 0;
};
