#pragma once
// Word arithmetic of plain bit arrays: n bits live in (n + 31) / 32 unsigned
// 32-bit words, bit i in bit (i mod 32) of word i / 32. The operations work on
// whole words, so bits at and above n in the last word take part too.
#include <cstddef>
#include <cstdint>
#include <cstring>

inline size_t BitWordCount(size_t bitCount)
{
    return (bitCount + 31) / 32;
}

inline void ClearBitWords(uint32_t* words, size_t bitCount)
{
    if (bitCount != 0)
        std::memset(words, 0, BitWordCount(bitCount) * sizeof(uint32_t));
}

inline void CopyBitWords(const uint32_t* source, size_t bitCount, uint32_t* destination)
{
    if (bitCount != 0)
        std::memcpy(destination, source, BitWordCount(bitCount) * sizeof(uint32_t));
}

// target &= ~mask, word by word.
inline void ClearBitsOf(const uint32_t* mask, size_t bitCount, uint32_t* target)
{
    const size_t wordCount = BitWordCount(bitCount);
    for (size_t i = 0; i < wordCount; ++i)
        target[i] &= ~mask[i];
}
