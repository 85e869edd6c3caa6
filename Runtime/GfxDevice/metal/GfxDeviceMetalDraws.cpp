// Buffers, compute buffers and the draw slots.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalDynamicVBO.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"

namespace
{
// Metal primitive types.
uint32_t MetalPrimitive(int32_t topology)
{
    switch (topology)
    {
    case kPrimitiveTriangleStrip:
        return 4;
    case kPrimitiveLines:
        return 1;
    case kPrimitiveLineStrip:
        return 2;
    case kPrimitiveQuads:
    case kPrimitiveTriangles:
        return 3;
    default:
        return 0; // points
    }
}

// Serves the statistics in CountDraw only; the draws themselves pass on the unconverted count.
// Division drops an incomplete last primitive, so 7 indices give 2 triangles.
uint32_t PrimitiveCount(int32_t topology, uint32_t n)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return n / 3;
    // n is unsigned, so the strip cases test it before subtracting: a strip of 1 vertex would
    // otherwise count 1 - 2 = 4294967295 primitives.
    case kPrimitiveTriangleStrip:
        return n >= 2 ? n - 2 : 0;
    case kPrimitiveQuads:
        return n / 4 * 2;
    case kPrimitiveLines:
        return n / 2;
    case kPrimitiveLineStrip:
        return n >= 1 ? n - 1 : 0;
    default:
        return n;
    }
}

// The cast is unchecked, so each GfxBuffer passed in must really be a BufferMetal. Null stays
// null, which lets callers test the result instead of the argument.
BufferMetal* AsBuffer(GfxBuffer* buffer)
{
    return static_cast<BufferMetal*>(buffer);
}

// Every indexed draw here uses this type, so an index takes 2 bytes and cannot exceed 65535.
// Vertices further on are reached through the base vertex.
constexpr uint32_t kIndexType16 = 0;
} // namespace

GfxBuffer* GfxDeviceMetal::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t)
{
    // The caller owns the result and gives it back through DeleteBuffer. Initial data does not go
    // through CountUpload.
    auto* buffer = new BufferMetal(desc, initialData, false);
    GetBufferList().Register(buffer);
    return buffer;
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unregistering comes first so that the buffer list does not keep a pointer to a deleted
    // object.
    GetBufferList().Unregister(buffer);
    delete buffer;
}

// The two kind tests are independent: a buffer with both bits is counted as a vertex and as an
// index upload, and one with neither is not counted.
void GfxDeviceMetal::CountUpload(const GfxBuffer& buffer, uint64_t bytes)
{
    GfxDeviceStats::Counters& counters = GetFrameStats().GetCounters();
    if ((buffer.GetDesc().kind & kGfxBufferVertex) != 0)
    {
        ++counters.dynamicVertexUploads;
        counters.dynamicVertexBytes += bytes;
    }
    if ((buffer.GetDesc().kind & 2) != 0)
    {
        ++counters.dynamicIndexUploads;
        counters.dynamicIndexBytes += bytes;
    }
}

void GfxDeviceMetal::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    // A write replaces the content from offset 0. Null data is still handed to Write, but only a
    // call with data counts as an upload, at the full size of the buffer.
    AsBuffer(buffer)->Write(data, 0);
    if (data != nullptr)
        CountUpload(*buffer, buffer->GetDesc().size);
}

void* GfxDeviceMetal::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    // LockForWrite takes 32-bit values, so larger offsets or sizes are refused here rather than
    // cut off by the casts below.
    if (buffer == nullptr || offset > 0xFFFFFFFFu || size > 0xFFFFFFFFu)
        return nullptr;
    // The requested size is what gets counted, because EndBufferWrite ignores the size it is
    // given.
    CountUpload(*buffer, size);
    return AsBuffer(buffer)->LockForWrite(static_cast<uint32_t>(offset), static_cast<uint32_t>(size));
}

void GfxDeviceMetal::EndBufferWrite(GfxBuffer* buffer, size_t)
{
    if (buffer != nullptr)
        AsBuffer(buffer)->EndWrite();
}

void GfxDeviceMetal::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (buffer != nullptr)
        AsBuffer(buffer)->SetLabel(name);
}

void* GfxDeviceMetal::GetNativeBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr || AsBuffer(buffer)->NativeBuffer() == nullptr)
        return nullptr;
    AsBuffer(buffer)->Stamp();
    metal::Buffer* native = AsBuffer(buffer)->NativeBuffer();
    // Retain followed by Autorelease keeps the native buffer alive until the current autorelease
    // pool drains, even if the BufferMetal is deleted before that. The caller has nothing to
    // release unless it wants to hold the buffer longer.
    native->Retain();
    native->Autorelease();
    return native;
}

void* GfxDeviceMetal::GetNativeBufferSecondary(GfxBuffer* buffer)
{
    return GetNativeBuffer(buffer);
}

// The map owns the buffers. The returned pointer is good until the id is destroyed or created
// again.
ComputeBufferMetal* GfxDeviceMetal::FindComputeBuffer(int32_t id)
{
    auto found = m_ComputeBuffers.find(id);
    return found != m_ComputeBuffers.end() ? found->second.get() : nullptr;
}

void GfxDeviceMetal::CreateComputeBuffer(int32_t id, size_t count, size_t stride, uint32_t flags)
{
    const uint64_t size = static_cast<uint64_t>(count) * stride;
    // Dividing back detects a wrapped product: a count of 2^33 with a stride of 2^31 wraps to 0,
    // and 0 / 2^33 is not the stride. A count of 0 is tested first to avoid dividing by it.
    if (count != 0 && size / count != stride)
        return; // the size does not fit 64 bits
    // Creating an id that already exists destroys the old buffer. Sizes above 0x7FFFFFF0 are
    // clamped, not refused, and either of the two flag bits in 0x6 is enough to make the second
    // argument true.
    m_ComputeBuffers[id] = std::make_unique<ComputeBufferMetal>(
        static_cast<uint32_t>(std::min<uint64_t>(size, 0x7FFFFFF0u)), (flags & 0x6) != 0, id);
}

void GfxDeviceMetal::DestroyComputeBuffer(int32_t id)
{
    m_ComputeBuffers.erase(id);
}

// Makes the CPU wait until the GPU is done with the buffer. The writer is a reference to the
// buffer's own lastWriter or counterWriter, so resetting it at the end makes the next call return
// at once. This can split the current render pass, so encoders fetched before the call must not be
// used after it.
void GfxDeviceMetal::WaitForGpuWriter(ComputeBufferMetal& buffer, metal::Ref<metal::CommandBuffer>& writer)
{
    if (!writer)
        return;
    const uint32_t status = writer->Status();
    // A command buffer that is not committed would never complete, so waiting on it needs a commit
    // first. Writers are copied from m_Encoders.commandBuffer, which is why committing the current
    // one is expected to submit this writer. The pass has to end before the commit, and a new
    // command buffer is begun so that later work has somewhere to go.
    if (status == metal::kCommandBufferNotEnqueued || status == metal::kCommandBufferEnqueued)
    {
        EndCurrentRenderPass();
        buffer.gpuWritten = false;
        CommitCommandBuffer(m_Encoders, false);
        BeginCommandBuffer(m_Encoders);
    }
    writer->WaitUntilCompleted();
    // Reached with the flag set when the writer had already been committed earlier. The current
    // command buffer is then committed as well before the flag is cleared.
    if (buffer.gpuWritten)
    {
        EndCurrentRenderPass();
        CommitCommandBuffer(m_Encoders, true);
        BeginCommandBuffer(m_Encoders);
        buffer.gpuWritten = false;
    }
    writer.Reset();
}

void GfxDeviceMetal::SetComputeBufferData(int32_t id, const void* data, size_t size, size_t offset)
{
    ComputeBufferMetal* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || data == nullptr)
        return;
    // Both writers are waited for. If one command buffer wrote data and counter, the first call
    // commits it and clears gpuWritten, and the second finds it committed and only waits and
    // resets.
    WaitForGpuWriter(*buffer, buffer->lastWriter);
    WaitForGpuWriter(*buffer, buffer->counterWriter);
    if (offset > 0xFFFFFFFFu || size > 0xFFFFFFFFu)
        return;
    // Offsets from callers count from the start of the data, which lies behind the counter, so
    // kCounterOffset is added.
    if (uint8_t* to = buffer->LockForWrite(static_cast<uint32_t>(ComputeBufferMetal::kCounterOffset + offset),
                                           static_cast<uint32_t>(size)))
        std::memcpy(to, data, size);
    buffer->EndWrite();
}

void GfxDeviceMetal::GetComputeBufferData(int32_t id, void* destination, size_t size, size_t offset)
{
    ComputeBufferMetal* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || destination == nullptr || buffer->Contents() == nullptr)
        return;
    WaitForGpuWriter(*buffer, buffer->lastWriter);
    // The counter is not part of the readable data. Testing the offset against this size also
    // keeps data - offset below from wrapping. With 64 data bytes, reading 32 from offset 48
    // copies 16 and leaves the rest of the destination untouched.
    const size_t data = buffer->AllocatedSize() - ComputeBufferMetal::kCounterOffset;
    if (offset >= data)
        return;
    std::memcpy(destination, buffer->Contents() + ComputeBufferMetal::kCounterOffset + offset,
                std::min(data - offset, size));
}

void GfxDeviceMetal::SetComputeBufferCounter(int32_t id, uint32_t value)
{
    ComputeBufferMetal* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || !buffer->HasCounter())
        return;
    // Only the counter's writer matters here, as the write touches just the 4 counter bytes at the
    // start of the buffer.
    WaitForGpuWriter(*buffer, buffer->counterWriter);
    if (uint8_t* to = buffer->LockForWrite(0, 4))
        std::memcpy(to, &value, 4);
    buffer->EndWrite();
}

void* GfxDeviceMetal::GetNativeComputeBuffer(int32_t id)
{
    ComputeBufferMetal* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || buffer->NativeBuffer() == nullptr)
        return nullptr;
    buffer->Stamp();
    buffer->NativeBuffer()->Retain();
    buffer->NativeBuffer()->Autorelease();
    return buffer->NativeBuffer();
}

// The base vertex is applied by moving each stream's byte offset, not by the draw call: stride 32
// and base vertex 100 bind the stream 3200 bytes further on. A changed base vertex therefore needs
// a new bind.
void GfxDeviceMetal::BindStreams(const VertexStream* streams, int32_t streamCount, uint32_t baseVertex,
                                 int32_t firstStreamIndex)
{
    metal::RenderCommandEncoder* encoder = m_Encoders.renderEncoder.Get();
    for (int32_t j = 0; j < streamCount && encoder != nullptr; ++j)
    {
        BufferMetal* buffer = AsBuffer(streams[j].buffer);
        // Metal has 31 buffer slots per stage, 0 to 30. A skipped stream still uses up its slot,
        // so stream j stays at firstStreamIndex + j.
        if (buffer == nullptr || firstStreamIndex + j >= 31)
            continue;
        buffer->Stamp();
        BindBuffer(1, encoder, buffer->NativeBuffer(),
                   buffer->NativeOffset() + static_cast<size_t>(streams[j].stride) * baseVertex,
                   static_cast<uint32_t>(firstStreamIndex + j));
    }
}

// Primitives and vertices are multiplied by the instances: 36 triangle indices drawn twice add 24
// primitives.
void GfxDeviceMetal::CountDraw(int32_t topology, uint32_t count, uint32_t vertices, uint32_t instances, bool batch)
{
    GfxDeviceStats::Counters& counters = GetFrameStats().GetCounters();
    ++counters.drawCalls;
    counters.primitives += static_cast<int32_t>(instances * PrimitiveCount(topology, count));
    counters.vertices += static_cast<int32_t>(instances * vertices);
    if (batch)
        ++counters.batches;
}

void GfxDeviceMetal::DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount,
                                 const DrawRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                                 uint32_t channels)
{
    if (declaration == nullptr)
        return;
    // PrepareDraw runs even when there are no ranges to draw. The encoder is fetched after it and
    // used without a null test, so its success must mean that a render encoder is open.
    if (!PrepareDraw(declaration, streams, streamCount, channels) || ranges == nullptr || rangeCount <= 0)
        return;
    metal::RenderCommandEncoder* encoder = m_Encoders.renderEncoder.Get();
    BufferMetal* indices = AsBuffer(indexBuffer);
    for (int32_t r = 0; r < rangeCount; ++r)
    {
        const DrawRange& range = ranges[r];
        // Streams are bound again only when the base vertex differs from that of the previous
        // range: bases 0, 0, 100 bind for the first and third range.
        if (r == 0 || range.baseVertex != ranges[r - 1].baseVertex)
            BindStreams(streams, streamCount, range.baseVertex, m_FirstStreamIndex);
        // An instance count of 0 stands for a draw without instancing, which is one instance.
        const uint32_t instances = range.instanceCount != 0 ? range.instanceCount : 1;
        const uint32_t primitive = MetalPrimitive(static_cast<int32_t>(range.topology));
        if (indices != nullptr)
        {
            // firstIndexByte is in bytes, so index 6 is given as 12.
            indices->Stamp();
            encoder->DrawIndexedPrimitives(primitive, range.indexCount, kIndexType16, indices->NativeBuffer(),
                                           indices->NativeOffset() + range.firstIndexByte, instances);
        }
        else
            encoder->DrawPrimitives(primitive, range.firstVertex, range.vertexCount, instances);
        // The ranges of one call count as separate draw calls but as a single batch, charged to
        // the first range.
        CountDraw(static_cast<int32_t>(range.topology), indices != nullptr ? range.indexCount : range.vertexCount,
                  range.vertexCount, instances, r == 0);
    }
}

void GfxDeviceMetal::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount,
                                         int32_t topology, int32_t argumentsBufferID, uint32_t argumentsOffset,
                                         VertexDeclaration* declaration, uint32_t channels)
{
    // The arguments are read as a compute buffer is: from byte 4 on.
    BufferMetal* compute = FindComputeBuffer(argumentsBufferID);
    if (declaration == nullptr || compute == nullptr || compute->Contents() == nullptr)
        return;
    if (!PrepareDraw(declaration, streams, streamCount, channels))
        return;
    // The streams are bound from vertex 0, since no base vertex is passed in for an indirect draw.
    BindStreams(streams, streamCount, 0, m_FirstStreamIndex);
    compute->Stamp();
    DrawIndirectFrom(*compute, argumentsOffset, topology, AsBuffer(indexBuffer));
}

// Shared end of the indirect draws. Callers must have run PrepareDraw and stamped the argument
// buffer; the index buffer is stamped here and may be null for a plain draw. CountDraw is not
// called on this path.
void GfxDeviceMetal::DrawIndirectFrom(BufferMetal& compute, uint32_t offset, int32_t topology, BufferMetal* indices)
{
    metal::RenderCommandEncoder* encoder = m_Encoders.renderEncoder.Get();
    if (encoder == nullptr)
        return;
    const uint32_t primitive = MetalPrimitive(topology);
    // The sum is made in 64 bits so that a large offset cannot wrap past the bounds test below.
    // Offset 16 means the fifth word of the data, behind the counter.
    const uint64_t at = uint64_t{ComputeBufferMetal::kCounterOffset} + offset;
    if (indices != nullptr)
        indices->Stamp();
    if (GetGraphicsCaps().metalHasIndirectDraw)
    {
        if (indices != nullptr)
            encoder->DrawIndexedPrimitivesIndirect(primitive, kIndexType16, indices->NativeBuffer(),
                                                   indices->NativeOffset(), compute.NativeBuffer(),
                                                   compute.NativeOffset() + at);
        else
            encoder->DrawPrimitivesIndirect(primitive, compute.NativeBuffer(), compute.NativeOffset() + at);
        return;
    }
    // Without indirect draws the arguments are read on the CPU; they must lie inside the buffer.
    uint32_t args[5] = {};
    // Metal's indirect arguments are five words for an indexed draw and four for a plain one.
    const size_t needed = (indices != nullptr ? 5 : 4) * sizeof(uint32_t);
    if (at + needed > compute.AllocatedSize())
        return;
    std::memcpy(args, compute.Contents() + at, needed);
    // In a plain draw the words are vertex count, instance count and first vertex: 6, 10, 3 draws
    // vertices 3 to 8 ten times.
    if (indices != nullptr)
        encoder->DrawIndexedPrimitives(primitive, args[0], kIndexType16, indices->NativeBuffer(),
                                       indices->NativeOffset(), args[1]);
    else
        encoder->DrawPrimitives(primitive, args[2], args[0], args[1]);
}

void GfxDeviceMetal::DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    // Draws without vertex streams, so the vertex shader has to make its own vertices. Negative
    // counts are refused before the casts to unsigned could turn them into huge ones.
    if (vertexCount < 0 || !PrepareDraw(nullptr, nullptr, 0, 0))
        return;
    const uint32_t instances = instanceCount > 0 ? static_cast<uint32_t>(instanceCount) : 1;
    m_Encoders.renderEncoder->DrawPrimitives(MetalPrimitive(topology), 0, static_cast<uint32_t>(vertexCount),
                                             instances);
    CountDraw(topology, static_cast<uint32_t>(vertexCount), static_cast<uint32_t>(vertexCount), instances, true);
}

void GfxDeviceMetal::DrawNullGeometryIndirect(int32_t topology, int32_t bufferID, uint32_t offset)
{
    ComputeBufferMetal* compute = FindComputeBuffer(bufferID);
    if (compute == nullptr || !PrepareDraw(nullptr, nullptr, 0, 0))
        return;
    compute->Stamp();
    DrawIndirectFrom(*compute, offset, topology, nullptr);
}

void GfxDeviceMetal::DrawProceduralIndexed(GfxBuffer* indexBuffer, int32_t topology, uint32_t indexCount,
                                           uint32_t instanceCount)
{
    BufferMetal* indices = AsBuffer(indexBuffer);
    if (indices == nullptr || !PrepareDraw(nullptr, nullptr, 0, 0))
        return;
    indices->Stamp();
    const uint32_t instances = instanceCount != 0 ? instanceCount : 1;
    m_Encoders.renderEncoder->DrawIndexedPrimitives(MetalPrimitive(topology), indexCount, kIndexType16,
                                                    indices->NativeBuffer(), indices->NativeOffset(), instances);
    // The number of distinct vertices is not known here, so the index count stands in for it in
    // the statistics.
    CountDraw(topology, indexCount, indexCount, instances, true);
}

void GfxDeviceMetal::DrawProceduralIndexedIndirect(GfxBuffer* indexBuffer, int32_t topology, int32_t bufferID,
                                                   uint32_t offset)
{
    ComputeBufferMetal* compute = FindComputeBuffer(bufferID);
    BufferMetal* indices = AsBuffer(indexBuffer);
    if (compute == nullptr || indices == nullptr || !PrepareDraw(nullptr, nullptr, 0, 0))
        return;
    compute->Stamp();
    DrawIndirectFrom(*compute, offset, topology, indices);
}

DynamicVBO* GfxDeviceMetal::CreateDynamicVBO()
{
    // The caller owns the new object. It is handed raw pointers to this device and its scratch
    // object.
    return new MetalDynamicVBO(this, m_Scratch.get());
}

void GfxDeviceMetal::BindComputeBufferToStage(int32_t id, int32_t index, int32_t stage, bool writable)
{
    ComputeBufferMetal* buffer = FindComputeBuffer(id);
    metal::RenderCommandEncoder* encoder = m_Encoders.renderEncoder.Get();
    if (buffer == nullptr || buffer->NativeBuffer() == nullptr || encoder == nullptr || index < 0 || index >= 31)
        return;
    buffer->Stamp();
    BindBuffer(stage, encoder, buffer->NativeBuffer(), buffer->NativeOffset(), static_cast<uint32_t>(index));
    if (writable)
    {
        // Records the command buffer being encoded as the writer, which a later CPU access hands
        // to WaitForGpuWriter. Without this the CPU could read or overwrite the data before the
        // GPU has written it.
        buffer->gpuWritten = true;
        buffer->lastWriter = m_Encoders.commandBuffer;
    }
    // A counter is treated as written even on a read-only bind. Only counterWriter is set in that
    // case, so lastWriter keeps its earlier value.
    if (buffer->HasCounter())
    {
        buffer->gpuWritten = true;
        buffer->counterWriter = m_Encoders.commandBuffer;
    }
}
