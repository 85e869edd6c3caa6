#pragma once
// A growable array of bits in 32-bit words taken under the array's memory label.
// Bit i is bit (i mod 32) of word i / 32; the bits of the last word at and above
// the bit count are always 0. Not synchronised.
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Assert.h"
#include "Runtime/memory/MemoryLabels.h"

class BitArray
{
public:
    explicit BitArray(MemoryLabel label = kMemDefault)
        : m_Label(label)
        , m_Words(nullptr)
        , m_BitCount(0)
        , m_WordCount(0)
    {
    }
    ~BitArray();
    BitArray(const BitArray&) = delete;
    BitArray& operator=(const BitArray&) = delete;

    // New bits take the fill value. Every size change takes a new block; a failed
    // allocation (already reported) leaves the array as it was.
    void Resize(size_t bitCount, bool fill);

    bool Test(size_t index) const
    {
        if (!VELTO_ASSERT(index < m_BitCount, "BitArray::Test(): index %zu out of range (%zu bits)", index, size()))
            return false;
        return (m_Words[index / 32] >> (index % 32)) & 1u;
    }
    void Set(size_t index, bool value)
    {
        if (!VELTO_ASSERT(index < m_BitCount, "BitArray::Set(): index %zu out of range (%zu bits)", index, size()))
            return;
        const uint32_t mask = 1u << (index % 32);
        if (value)
            m_Words[index / 32] |= mask;
        else
            m_Words[index / 32] &= ~mask;
    }

    size_t size() const { return m_BitCount; }
    size_t WordCount() const { return m_WordCount; }
    const uint32_t* Words() const { return m_Words; }
    MemoryLabel GetLabel() const { return m_Label; }

private:
    MemoryLabel m_Label;
    uint32_t* m_Words;
    uint64_t m_BitCount;
    uint64_t m_WordCount;
};
