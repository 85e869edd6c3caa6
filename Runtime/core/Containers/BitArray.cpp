/*
 * Resizing builds the new words in a separate block, swaps it in, and finally masks the last word.
 * That mask restores the rule of zero unused bits, which growth relies on the next time.
 */
#include "Runtime/core/Containers/BitArray.h"

#include <cstring>

#include "Runtime/memory/MemoryManager.h"

BitArray::~BitArray()
{
    if (m_Words != nullptr)
        FreeLabeled(m_Words, m_Label);
}

void BitArray::Resize(size_t bitCount, bool fill)
{
    if (bitCount == m_BitCount)
        return;
    if (bitCount == 0)
    {
        if (m_Words != nullptr)
            FreeLabeled(m_Words, m_Label);
        m_Words = nullptr;
        m_BitCount = 0;
        m_WordCount = 0;
        return;
    }
    // Rounds up: 32 bits take one word, 33 take two.
    const size_t wordCount = (bitCount + 31) / 32;
    uint32_t* words = static_cast<uint32_t*>(
        AllocateLabeled(wordCount * sizeof(uint32_t), 4, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
    if (words == nullptr)
        return;
    if (bitCount < m_BitCount)
    {
        std::memcpy(words, m_Words, wordCount * sizeof(uint32_t));
    }
    else
    {
        if (m_WordCount != 0)
            std::memcpy(words, m_Words, m_WordCount * sizeof(uint32_t));
        std::memset(words + m_WordCount, fill ? 0xFF : 0, (wordCount - m_WordCount) * sizeof(uint32_t));
        // The old last word's unused bits were 0; they now become real bits.
        const uint32_t usedBits = static_cast<uint32_t>(m_BitCount % 32);
        // Growing from 5 bits with fill sets bits 5 to 31 of the old last word; any beyond the new
        // count are cleared at the end.
        if (usedBits != 0 && fill)
            words[m_WordCount - 1] |= ~0u << usedBits;
    }
    if (m_Words != nullptr)
        FreeLabeled(m_Words, m_Label);
    m_Words = words;
    m_BitCount = bitCount;
    m_WordCount = wordCount;
    // For 40 bits the tail is 8 and the mask 0xFF. A tail of 0 means a full last word, which the
    // mask would wipe.
    const uint32_t tailBits = static_cast<uint32_t>(bitCount % 32);
    if (tailBits != 0)
        m_Words[wordCount - 1] &= (1u << tailBits) - 1;
}
