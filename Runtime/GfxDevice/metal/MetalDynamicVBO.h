#pragma once
// MetalDynamicVBO: per-frame dynamic geometry (immediate mode, dynamic
// batching) written straight into the device's scratch buffer, aligned to the
// vertex size, and drawn by wrapping the allocations in temporary buffers.
// No buffer object is made per chunk. Chunk handles are numbered with the
// render-thread frame counter; records of the main thread's counter (handed
// over by the device client) go to the even or odd array by frame parity.
// Device thread only.
#include <deque>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

class MetalDynamicVBO : public DynamicVBO
{
public:
    MetalDynamicVBO(GfxDevice* device, MetalScratchBuffer* scratch);
    ~MetalDynamicVBO() override = default;
    void BeginFrame(uint32_t frame) override;

    struct Record
    {
        DynamicVBOChunk chunk;
        MetalScratchAllocation vertices;
        MetalScratchAllocation indices;
    };
    size_t RecordCount(int32_t array) const { return m_Records[array].size(); }

protected:
    DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create) override;
    void* AllocateVertexSpace(size_t bytes, const DynamicVBOChunkHandle& handle) override;
    void* AllocateIndexSpace(size_t bytes, const DynamicVBOChunkHandle& handle) override;
    void DrawChunkInternal(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels, uint32_t availableChannels,
                           VertexDeclaration* declaration, DrawRange* ranges, int32_t rangeCount,
                           uint32_t stride) override;
    void ReleaseChunkInternal(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

private:
    Record* FindRecord(const DynamicVBOChunkHandle& handle, bool create);
    void* Allocate(size_t bytes, const DynamicVBOChunkHandle& handle, bool vertices);

    MetalScratchBuffer* m_Scratch;
    // 0 and 1: main-counter records by frame parity; 2: render-thread records.
    std::deque<Record> m_Records[3];
};
