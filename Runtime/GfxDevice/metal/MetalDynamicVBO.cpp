/*
 * Places dynamic geometry in the scratch buffer and draws it from there, keeping one record per
 * chunk handle. Space requests fill the record's vertex or index allocation, and the draw reads
 * the same record to wrap that memory and shift the ranges by its offsets. The record has to
 * exist, with its stride set, before space is requested: allocation looks it up without creating
 * it and aligns to that stride. BeginFrame discards records, so a handle from a cleared array no
 * longer draws anything.
 */
#include "Runtime/GfxDevice/metal/MetalDynamicVBO.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceBatching.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"

namespace
{
constexpr uint32_t kRenderThreadBit = 0x80000000u;
}

MetalDynamicVBO::MetalDynamicVBO(GfxDevice* device, MetalScratchBuffer* scratch)
    : DynamicVBO(device, false)
    , m_Scratch(scratch)
{
    // Handles are always judged against the render-thread frame number,
    // whichever thread made this object.
    m_RenderThreadCounter = true;
}

// Frame 7, for example, clears arrays 1 and 2 and leaves array 0 alone.
void MetalDynamicVBO::BeginFrame(uint32_t frame)
{
    SetRenderThreadFrame(frame);
    // The other parity holds what the main thread is making for its next frame.
    m_Records[frame & 1].clear();
    m_Records[2].clear();
}

MetalDynamicVBO::Record* MetalDynamicVBO::FindRecord(const DynamicVBOChunkHandle& handle, bool create)
{
    if (handle.chunkID < 0)
        return nullptr;
    // The top bit of the stamp selects the render-thread array; otherwise the lowest bit gives the
    // parity. Stamp 0x80000005 goes to array 2, stamp 5 to array 1.
    std::deque<Record>& records =
        (handle.frameStamp & kRenderThreadBit) != 0 ? m_Records[2] : m_Records[handle.frameStamp & 1];
    if (records.size() < static_cast<size_t>(handle.chunkID) + 1)
    {
        if (!create)
            return nullptr;
        // Growing a deque at its end leaves references to existing elements valid, so record
        // pointers handed out earlier survive. Skipped ids get default records.
        records.resize(static_cast<size_t>(handle.chunkID) + 1);
    }
    return &records[static_cast<size_t>(handle.chunkID)];
}

DynamicVBOChunk* MetalDynamicVBO::GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create)
{
    Record* record = FindRecord(handle, create);
    return record != nullptr ? &record->chunk : nullptr;
}

void* MetalDynamicVBO::Allocate(size_t bytes, const DynamicVBOChunkHandle& handle, bool vertices)
{
    Record* record = FindRecord(handle, false);
    // The size limit keeps the narrowing to 32 bits lossless.
    if (record == nullptr || m_Scratch == nullptr || bytes > 0x7FFFFFFFu)
        return nullptr;
    MetalScratchAllocation& allocation = vertices ? record->vertices : record->indices;
    allocation = MetalScratchAllocation();
    // Aligning to the stride, which need not be a power of two, puts the data on a whole vertex
    // counted from the buffer's origin: with stride 12 and 100 bytes used, the offset is 108,
    // vertex 9.
    void* memory = m_Scratch->Allocate(static_cast<uint32_t>(bytes), &allocation, record->chunk.stride);
    if (memory == nullptr)
    {
        allocation = MetalScratchAllocation();
        return nullptr;
    }
    (vertices ? record->chunk.vertexByteOffset : record->chunk.indexByteOffset) = allocation.offset;
    if (GfxDevice* device = UnderlyingGfxDevice() != nullptr ? UnderlyingGfxDevice() : m_Device)
    {
        GfxDeviceStats::Counters& counters = device->GetFrameStats().GetCounters();
        if (vertices)
        {
            ++counters.dynamicVertexUploads;
            counters.dynamicVertexBytes += bytes;
        }
        else
        {
            ++counters.dynamicIndexUploads;
            counters.dynamicIndexBytes += bytes;
        }
    }
    return memory;
}

void* MetalDynamicVBO::AllocateVertexSpace(size_t bytes, const DynamicVBOChunkHandle& handle)
{
    return Allocate(bytes, handle, true);
}

void* MetalDynamicVBO::AllocateIndexSpace(size_t bytes, const DynamicVBOChunkHandle& handle)
{
    return Allocate(bytes, handle, false);
}

void MetalDynamicVBO::DrawChunkInternal(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels,
                                        uint32_t availableChannels, VertexDeclaration* declaration, DrawRange* ranges,
                                        int32_t rangeCount, uint32_t stride)
{
    Record* record = FindRecord(handle, false);
    if (record == nullptr)
        return;
    // Wrappers over the scratch memory: they own nothing.
    std::unique_ptr<BufferMetal> vertices, indices;
    if (record->vertices.buffer != nullptr)
        vertices = std::make_unique<BufferMetal>(record->vertices);
    // Index memory alone is not enough: without hasIndices the chunk is drawn unindexed.
    if (record->chunk.hasIndices && record->indices.buffer != nullptr)
        indices = std::make_unique<BufferMetal>(record->indices);
    // The chunk's stream, then default streams for what the declaration feeds
    // from them (at most two).
    constexpr int32_t kStreamCapacity = 3;
    VertexStream streams[kStreamCapacity] = {{vertices.get(), stride}};
    int32_t streamCount = vertices ? 1 : 0;
    uint32_t vertexCount = 0;
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        // The caller's ranges are changed in place, so passing the same array again would add the
        // offsets twice.
        DrawRange& r = ranges[i];
        if (indices)
        {
            r.firstIndexByte += record->indices.offset;
            // The incoming value is added to a byte offset before the division, so it counts as
            // bytes here and leaves as a vertex number. With stride 12, offset 108 and value 24,
            // (11 + 108 + 24) / 12 gives 11.
            r.baseVertex = stride != 0 ? (stride - 1 + record->vertices.offset + r.baseVertex) / stride : 0;
        }
        else
            r.firstVertex = stride != 0 ? (stride - 1 + record->vertices.offset + r.firstVertex) / stride : 0;
        // Computed after the shift, so the count reaches from the buffer's origin to the furthest
        // vertex of the ranges.
        vertexCount = std::max(vertexCount, r.baseVertex + r.firstVertex + r.vertexCount);
    }
    // The streams start at the buffer's origin: the offsets are in the ranges.
    GfxDevice* device = UnderlyingGfxDevice() != nullptr ? UnderlyingGfxDevice() : m_Device;
    if (device == nullptr)
        return;
    if (streamCount == 1)
        AddDefaultVertexStreams(*device, streams, streamCount, kStreamCapacity, vertexCount, requestedChannels,
                                availableChannels);
    device->DrawBuffers(indices.get(), streams, streamCount, ranges, rangeCount, declaration, requestedChannels);
}
