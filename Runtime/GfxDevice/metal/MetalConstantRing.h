#pragma once
// ConstantRing: shader constants as a stream of blocks in scratch memory. A
// layout places each stage's constant buffers in one block; every draw binds
// the current block and then copies it forward, so the GPU reads an unchanging
// copy per draw while later changes go into the next copy. The ring takes
// 256 KiB or more at a time from the scratch buffer and moves to a new
// allocation only when a block does not fit. Device thread only.
#include <cstdint>

#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

class ConstantRing
{
public:
    static constexpr int32_t kStages = 6;
    static constexpr int32_t kBindIndices = 31;
    static constexpr uint32_t kAllocationGranule = 0x40000;

    void SetScratchBuffer(MetalScratchBuffer* scratch) { m_Scratch = scratch; }
    void Reset();
    void Allocate(uint32_t size);
    void Release();
    void BeginLayout();
    void AddBuffer(int32_t stage, int32_t size, int32_t bindIndex);
    void EndLayout();
    // Binds the block's buffer of (stage, bind index) through bind (stage, buffer, offset, index).
    template <typename BindFunction>
    void Bind(int32_t stage, int32_t bindIndex, BindFunction&& bind) const
    {
        if (m_Buffer != nullptr && ValidSlot(stage, bindIndex))
            bind(stage, m_Buffer, m_BaseOffset + static_cast<uint32_t>(m_Position + m_Offsets[stage][bindIndex]),
                 bindIndex);
    }
    void AdvanceBlock();
    void CopyForward(const uint8_t* source, int32_t size);
    void SaveLayout();
    void RestoreLayout();

    // Where a stage's buffer of the current block starts (null without an allocation).
    uint8_t* BufferData(int32_t stage, int32_t bindIndex) const;
    uint8_t* Contents() const { return m_Contents; }
    int32_t Position() const { return m_Position; }
    int32_t BlockSize() const { return m_BlockSize; }
    const MetalScratchAllocation& CurrentAllocation() const { return m_Allocation; }
    metal::Buffer* CurrentBuffer() const { return m_Buffer; }
    uint32_t BaseOffset() const { return m_BaseOffset; }

private:
    static bool ValidSlot(int32_t stage, int32_t bindIndex)
    {
        return stage >= 0 && stage < kStages && bindIndex >= 0 && bindIndex < kBindIndices;
    }

    metal::Buffer* m_Buffer = nullptr; // held by the scratch chunk for the frame
    uint32_t m_BaseOffset = 0;
    uint8_t* m_Contents = nullptr;
    uint8_t* m_SavedContents = nullptr;
    int32_t m_Position = 0;
    int32_t m_SavedPosition = 0;
    int32_t m_Offsets[kStages][kBindIndices] = {};
    int32_t m_SavedOffsets[kStages][kBindIndices] = {};
    int32_t m_BlockSize = 0;
    int32_t m_SavedBlockSize = 0;
    MetalScratchAllocation m_Allocation;
    MetalScratchBuffer* m_Scratch = nullptr;
};
