/*
 * Collects text in a list of equal-sized blocks and joins them on request. Only the last block is
 * written to, so the length is a running total of the closed blocks plus what the last one holds.
 * A new block is added only when text is waiting and the last one is full.
 */
#include "Runtime/core/Strings/ChunkedStringBuilder.h"

#include <cstring>

#include "Runtime/memory/MemoryManager.h"

ChunkedStringBuilder::ChunkedStringBuilder(uint64_t blockCapacity, MemoryLabel label)
    : m_ClosedSize(0)
    , m_BlockCapacity(blockCapacity != 0 ? blockCapacity : 1) // 0 would never make room
    , m_Blocks(label)
{
}

ChunkedStringBuilder::~ChunkedStringBuilder()
{
    for (const Block& block : m_Blocks)
        FreeLabeled(block.data, m_Blocks.GetLabel());
}

void ChunkedStringBuilder::Append(const char* text)
{
    Append(text, std::strlen(text));
}

void ChunkedStringBuilder::Append(const char* text, size_t length)
{
    while (length > 0)
    {
        if (m_Blocks.empty() || m_Blocks.back().used == m_Blocks.back().capacity)
        {
            char* data = static_cast<char*>(
                AllocateLabeled(m_BlockCapacity, 16, m_Blocks.GetLabel(), kAllocateOptionNone, __FILE__, __LINE__));
            if (data == nullptr)
                return;
            const size_t before = m_Blocks.size();
            m_Blocks.PushBack(Block{data, 0, m_BlockCapacity});
            // A list that did not grow has not taken the block, so it is freed here or it would
            // leak.
            if (m_Blocks.size() == before)
            {
                FreeLabeled(data, m_Blocks.GetLabel());
                return;
            }
            // The former last block is full and now counts as closed. Adding it after the push
            // keeps the length right if the push fails.
            if (before > 0)
                m_ClosedSize += m_Blocks[before - 1].used;
        }
        Block& last = m_Blocks.back();
        const uint64_t room = last.capacity - last.used;
        const size_t count = length < room ? length : static_cast<size_t>(room);
        std::memcpy(last.data + last.used, text, count);
        last.used += count;
        text += count;
        length -= count;
    }
}

uint64_t ChunkedStringBuilder::GetLength() const
{
    return m_Blocks.empty() ? 0 : m_ClosedSize + m_Blocks.back().used;
}

core::string ChunkedStringBuilder::ToString() const
{
    core::string result(m_Blocks.GetLabel());
    result.Reserve(GetLength());
    for (const Block& block : m_Blocks)
        result.Append(block.data, block.used);
    return result;
}
