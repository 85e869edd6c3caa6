/*
 * Hands out successive constant blocks from a scratch allocation. BeginLayout, AddBuffer for each
 * buffer and EndLayout shape a block; values are then written through BufferData, and AdvanceBlock
 * moves on to a copy once a draw has bound the block. m_Position is the block's start within
 * m_Contents, and m_Offsets count from that start.
 */
#include "Runtime/GfxDevice/metal/MetalConstantRing.h"

#include <cstring>
#include <vector>

namespace
{
int32_t RoundUp64(int32_t value)
{
    return (value + 63) & ~63;
}
} // namespace

void ConstantRing::Allocate(uint32_t size)
{
    // Rounds up to whole granules: 1 byte takes 0x40000, 0x40001 bytes take 0x80000.
    const uint32_t rounded = (size + kAllocationGranule - 1) / kAllocationGranule * kAllocationGranule;
    MetalScratchAllocation allocation;
    uint8_t* memory =
        m_Scratch != nullptr ? static_cast<uint8_t*>(m_Scratch->Allocate(rounded, &allocation, 64)) : nullptr;
    // After a failure the null pointers make BufferData return null and Bind do nothing.
    if (memory == nullptr)
    {
        m_Allocation = MetalScratchAllocation();
        m_Buffer = nullptr;
        m_Contents = nullptr;
        m_BaseOffset = 0;
        m_Position = 0;
        return;
    }
    // The scratch chunk keeps the buffer alive for the frame; the ring only points at it.
    m_Allocation = allocation;
    m_Buffer = allocation.buffer;
    m_BaseOffset = allocation.offset;
    m_Contents = memory;
    m_Position = 0;
}

void ConstantRing::Reset()
{
    Allocate(512);
    std::memset(m_Offsets, 0, sizeof(m_Offsets));
    m_BlockSize = 0;
}

void ConstantRing::Release()
{
    m_Allocation = MetalScratchAllocation();
    m_Buffer = nullptr;
    m_Contents = nullptr;
    m_BaseOffset = 0;
    m_Position = 0;
}

void ConstantRing::BeginLayout()
{
    // Steps past the old block, which recorded draws may still read; this needs the old size, so
    // it comes before the clearing.
    m_Position += m_BlockSize;
    std::memset(m_Offsets, 0, sizeof(m_Offsets));
    m_BlockSize = 0;
}

void ConstantRing::AddBuffer(int32_t stage, int32_t size, int32_t bindIndex)
{
    if (!ValidSlot(stage, bindIndex) || size < 0)
        return;
    // Buffers of 100 and then 20 bytes get offsets 0 and 128, and the block grows to 192.
    m_Offsets[stage][bindIndex] = m_BlockSize;
    m_BlockSize = RoundUp64(m_BlockSize + size);
}

void ConstantRing::EndLayout()
{
    m_BlockSize = RoundUp64(m_BlockSize);
    if (m_Contents == nullptr || static_cast<int64_t>(m_Allocation.size) < int64_t{m_Position} + m_BlockSize)
        Allocate(static_cast<uint32_t>(m_BlockSize));
}

void ConstantRing::AdvanceBlock()
{
    if (m_BlockSize > 0 && m_Contents != nullptr)
        CopyForward(m_Contents + m_Position, m_BlockSize);
}

void ConstantRing::CopyForward(const uint8_t* source, int32_t size)
{
    // Steps by the current block's size, which can differ from size when RestoreLayout brings back
    // another layout.
    m_Position += m_BlockSize;
    if (size <= 0 || source == nullptr)
        return;
    if (static_cast<int64_t>(m_Allocation.size) < int64_t{m_Position} + size)
    {
        // The new allocation may come from a chunk that replaces the one the
        // source lies in: carry the bytes over through a copy of their own.
        std::vector<uint8_t> carried(source, source + size);
        Allocate(static_cast<uint32_t>(size));
        if (m_Contents != nullptr)
            std::memcpy(m_Contents + m_Position, carried.data(), carried.size());
        return;
    }
    if (m_Contents != nullptr)
        std::memmove(m_Contents + m_Position, source, static_cast<size_t>(size));
}

void ConstantRing::SaveLayout()
{
    m_SavedPosition = m_Position;
    std::memcpy(m_SavedOffsets, m_Offsets, sizeof(m_Offsets));
    m_SavedBlockSize = m_BlockSize;
    m_SavedContents = m_Contents;
}

void ConstantRing::RestoreLayout()
{
    if (m_SavedBlockSize > 0)
    {
        // Runs before m_BlockSize is replaced, because it must step over the temporary block. The
        // saved pointer is used since the ring may have moved to another allocation meanwhile.
        CopyForward(m_SavedContents + m_SavedPosition, m_SavedBlockSize);
        m_BlockSize = m_SavedBlockSize;
        std::memcpy(m_Offsets, m_SavedOffsets, sizeof(m_Offsets));
    }
    // Zero marks that nothing is saved, so a second restore changes nothing.
    m_SavedBlockSize = 0;
    m_SavedPosition = 0;
    m_SavedContents = nullptr;
}

uint8_t* ConstantRing::BufferData(int32_t stage, int32_t bindIndex) const
{
    if (m_Contents == nullptr || !ValidSlot(stage, bindIndex))
        return nullptr;
    return m_Contents + m_Position + m_Offsets[stage][bindIndex];
}
