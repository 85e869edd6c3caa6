// The worker's hand-written command handlers: the commands that carry client
// records to fill, data blocks, replies or frame signals. Each reads exactly
// what the matching client operation wrote.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxClientRecords.h"
#include "Runtime/GfxDevice/GfxCommandPayloads.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuSkinning.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ThreadedDynamicVBO.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// Gives the real surface behind a client record, or null if the record is null or has no real
// surface yet. The cast assumes a client record; a surface of the real device must not be passed
// in.
RenderSurfaceBase* GfxWorkerNative(RenderSurfaceBase* surface)
{
    return surface != nullptr ? static_cast<ClientRenderSurface*>(surface)->native : nullptr;
}

// Copies the shared base part and nothing more. The native pointer of a client record and whatever
// a device surface adds behind the base stay as they were.
void GfxWorkerCopyDescription(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    std::memcpy(static_cast<void*>(destination), source, sizeof(RenderSurfaceBase));
}

// The length includes the terminator: "Sky" travels as length 4 with its zero at index 3. The
// bytes are consumed even if the text is then refused, so the next command still decodes. The
// result points into the stream and must be used before the reads are released.
const char* GfxWorkerReadText(ThreadedStreamBuffer& stream)
{
    const uint32_t length = stream.ReadValueType<uint32_t>();
    if (length == 0)
        return nullptr;
    const auto* text = static_cast<const char*>(stream.GetReadData(length));
    // Only a terminated name is handed on.
    return text != nullptr && text[length - 1] == '\0' ? text : nullptr;
}

// The command carries just the address of a client record. The client has filled in its
// description, and the real state object is written back into it for later commands that refer to
// the same record.
template <typename Record, typename Real, typename Desc>
void GfxWorkerCreateState(GfxDevice& device, ThreadedStreamBuffer& stream,
                          const Real* (GfxDevice::*create)(const Desc&))
{
    auto* record = static_cast<ClientStateRecord<Desc>*>(stream.ReadValueType<void*>());
    if (record != nullptr)
        record->real = (device.*create)(record->desc);
    stream.ReleaseReads();
}
} // namespace

// Copies a record out of the stream, so the result outlives a release of the reads. Records with
// 8-byte members, such as VertexStream with its pointer, are aligned to 8, and the rest, such as
// TextureBinding, to 4. The writer must use the same alignment or every later field shifts. If the
// stream yields no data, the payload is all zeros.
template <typename Payload>
Payload GfxDeviceWorker::ReadRecord(ThreadedStreamBuffer& stream)
{
    Payload payload{};
    if (const void* source = stream.GetReadData(sizeof(Payload), alignof(Payload) > 4 ? 8 : 4))
        std::memcpy(&payload, source, sizeof(Payload));
    return payload;
}

// The four state handlers share one helper and differ in the description type and the device
// method they pass.
void GfxDeviceWorker::HandleCreateBlendState(ThreadedStreamBuffer& stream)
{
    GfxWorkerCreateState<void, DeviceBlendState, BlendStateDesc>(*m_Device, stream, &GfxDevice::CreateBlendState);
}
void GfxDeviceWorker::HandleCreateDepthState(ThreadedStreamBuffer& stream)
{
    GfxWorkerCreateState<void, DeviceDepthState, DepthStateDesc>(*m_Device, stream, &GfxDevice::CreateDepthState);
}
void GfxDeviceWorker::HandleCreateStencilState(ThreadedStreamBuffer& stream)
{
    GfxWorkerCreateState<void, DeviceStencilState, StencilStateDesc>(*m_Device, stream, &GfxDevice::CreateStencilState);
}
void GfxDeviceWorker::HandleCreateRasterState(ThreadedStreamBuffer& stream)
{
    GfxWorkerCreateState<void, DeviceRasterState, RasterStateDesc>(*m_Device, stream, &GfxDevice::CreateRasterState);
}

void GfxDeviceWorker::HandleSetTextures(ThreadedStreamBuffer& stream)
{
    const int32_t stage = stream.ReadValueType<int32_t>();
    const int32_t count = stream.ReadValueType<int32_t>();
    // A negative count becomes an empty list, and the device receives the size of that list
    // instead of the count from the stream.
    std::vector<TextureBinding> bindings(static_cast<size_t>(count > 0 ? count : 0));
    for (TextureBinding& binding : bindings)
        binding = ReadRecord<TextureBinding>(stream);
    m_Device->SetTextures(stage, static_cast<int32_t>(bindings.size()), bindings.data());
}

void GfxDeviceWorker::HandleCreateGpuProgram(ThreadedStreamBuffer&)
{
    // The command has no payload; the requests themselves wait in m_CallQueue. One command drains
    // the whole queue, so a later one may find it empty and do nothing. Each caller is woken
    // through the semaphore of its own request.
    RunQueuedCalls();
}

void GfxDeviceWorker::HandleSetUniformBlockData(ThreadedStreamBuffer& stream)
{
    GfxBuffer* buffer = stream.ReadValueType<GfxBuffer*>();
    const uint64_t size = stream.ReadValueType<uint64_t>();
    const bool hasData = stream.ReadValueType<uint8_t>() != 0;
    // Presence is a flag of its own, separate from the size. Without data no block follows in the
    // stream, and the device gets the size with a null pointer.
    const void* data = hasData ? ReadDataBlock(stream, static_cast<uint32_t>(size), false) : nullptr;
    m_Device->SetUniformBlockData(GfxTranslateRecord(*m_Device, buffer), size, data);
}

// The block length comes from the record's description, not from the stream, so the client has to
// write exactly that many bytes. Bit 0 of mode says that a pointer was sent in place of the bytes.
void GfxDeviceWorker::HandleCreateBuffer(ThreadedStreamBuffer& stream)
{
    auto* record = static_cast<ThreadedBuffer*>(stream.ReadValueType<GfxBuffer*>());
    const bool hasData = stream.ReadValueType<uint8_t>() != 0;
    const uint32_t mode = stream.ReadValueType<uint32_t>();
    const void* data =
        hasData ? ReadDataBlock(stream, static_cast<uint32_t>(record->GetDesc().size), (mode & 1) != 0) : nullptr;
    // Commands further down the stream reach the buffer through m_Real, which works because
    // creation precedes them in stream order.
    record->m_Real = m_Device->CreateBuffer(record->GetDesc(), data, mode);
}

void GfxDeviceWorker::HandleUpdateBuffer(ThreadedStreamBuffer& stream)
{
    auto* record = static_cast<ThreadedBuffer*>(stream.ReadValueType<GfxBuffer*>());
    // Here mode comes before the data flag and the flag takes four bytes, while creation sends a
    // one-byte flag first. The two layouts are not interchangeable.
    const uint32_t mode = stream.ReadValueType<uint32_t>();
    const bool hasData = stream.ReadValueType<uint32_t>() != 0;
    const void* data =
        hasData ? ReadDataBlock(stream, static_cast<uint32_t>(record->GetDesc().size), (mode & 1) != 0) : nullptr;
    m_Device->UpdateBuffer(record->m_Real, data, mode);
}

// The client's buffer write arrives as one command holding the finished bytes. The real begin,
// copy and end all happen here, so the real buffer is open just for the length of the copy.
void GfxDeviceWorker::HandleEndBufferWrite(ThreadedStreamBuffer& stream)
{
    auto* record = static_cast<ThreadedBuffer*>(stream.ReadValueType<GfxBuffer*>());
    const uint64_t offset = stream.ReadValueType<uint64_t>();
    const uint64_t size = stream.ReadValueType<uint64_t>();
    // Read before the range is checked, so a rejected write still leaves the stream at the next
    // command.
    const void* bytes = ReadDataBlock(stream, static_cast<uint32_t>(size), false);
    GfxBuffer* real = record->m_Real;
    const uint64_t limit = real != nullptr ? real->GetDesc().size : 0;
    // The sum alone is not enough because it can wrap. An offset of 2^64 - 4 with size 8 adds up
    // to 4 and would pass, but the offset itself exceeds the limit. A buffer without a real
    // counterpart is refused as well.
    if (real == nullptr || offset + size > limit || offset > limit || size > limit)
    {
        VELTO_LOG_ERROR("Illegal offset/size in BeginBufferWrite()");
        return;
    }
    void* target = m_Device->BeginBufferWrite(real, offset, size);
    if (target == nullptr)
        return;
    if (size != 0)
        std::memcpy(target, bytes, size);
    // Runs for an empty write too, since a begin that succeeded has to be closed.
    m_Device->EndBufferWrite(real, size);
}

// The record is freed on this side because commands written earlier may still refer to it. By the
// time this one is read, they have all been executed.
void GfxDeviceWorker::HandleDeleteBuffer(ThreadedStreamBuffer& stream)
{
    auto* record = static_cast<ThreadedBuffer*>(stream.ReadValueType<GfxBuffer*>());
    if (record == nullptr)
        return;
    if (record->m_Real != nullptr)
        m_Device->DeleteBuffer(record->m_Real);
    VELTO_DELETE(record, kMemGfxThread);
}

// The payload is a header, then streamCount vertex streams, then rangeCount draw ranges. Both
// arrays are copied out because the device takes contiguous arrays, while the stream may align
// every record separately.
void GfxDeviceWorker::HandleDrawBuffers(ThreadedStreamBuffer& stream)
{
    const auto header = ReadRecord<GfxDrawBuffersPayload>(stream);
    std::vector<VertexStream> streams(static_cast<size_t>(header.streamCount > 0 ? header.streamCount : 0));
    for (VertexStream& each : streams)
    {
        each = ReadRecord<VertexStream>(stream);
        // The client wrote the address of its own record; the device must see the real buffer.
        each.buffer = GfxTranslateRecord(*m_Device, each.buffer);
    }
    std::vector<DrawRange> ranges(static_cast<size_t>(header.rangeCount > 0 ? header.rangeCount : 0));
    for (DrawRange& range : ranges)
        range = ReadRecord<DrawRange>(stream);
    m_Device->DrawBuffers(GfxTranslateRecord(*m_Device, header.indexBuffer), streams.data(),
                          static_cast<int32_t>(streams.size()), ranges.data(), static_cast<int32_t>(ranges.size()),
                          GfxTranslateRecord(*m_Device, header.declaration), header.channels);
}

// Like HandleDrawBuffers but with no ranges in the stream: the device finds them in the arguments
// buffer, whose id and offset pass through untranslated.
void GfxDeviceWorker::HandleDrawBuffersIndirect(ThreadedStreamBuffer& stream)
{
    const auto header = ReadRecord<GfxDrawBuffersIndirectPayload>(stream);
    std::vector<VertexStream> streams(static_cast<size_t>(header.streamCount > 0 ? header.streamCount : 0));
    for (VertexStream& each : streams)
    {
        each = ReadRecord<VertexStream>(stream);
        each.buffer = GfxTranslateRecord(*m_Device, each.buffer);
    }
    m_Device->DrawBuffersIndirect(GfxTranslateRecord(*m_Device, header.indexBuffer), streams.data(),
                                  static_cast<int32_t>(streams.size()), header.topology, header.argumentsBufferID,
                                  header.argumentsOffset, GfxTranslateRecord(*m_Device, header.declaration),
                                  header.channels);
}

// The client already holds its record as the handle; this fills in the real pose buffer behind it.
void GfxDeviceWorker::HandleCreateGpuSkinPoseBuffer(ThreadedStreamBuffer& stream)
{
    auto* record = static_cast<ThreadedGPUSkinPoseBuffer*>(stream.ReadValueType<GPUSkinPoseBuffer*>());
    if (record != nullptr)
        record->m_Real = m_Device->CreateGpuSkinPoseBuffer();
}

// Deletes the real buffer if there is one and then the client's record, which earlier commands in
// the stream could still have needed.
void GfxDeviceWorker::HandleDeleteGpuSkinPoseBuffer(ThreadedStreamBuffer& stream)
{
    auto* record = static_cast<ThreadedGPUSkinPoseBuffer*>(stream.ReadValueType<GPUSkinPoseBuffer*>());
    if (record == nullptr)
        return;
    if (record->m_Real != nullptr)
        m_Device->DeleteGpuSkinPoseBuffer(record->m_Real);
    VELTO_DELETE(record, kMemGfxThread);
}

void GfxDeviceWorker::HandleUpdateSkinPoseBuffer(ThreadedStreamBuffer& stream)
{
    auto* record = static_cast<ThreadedGPUSkinPoseBuffer*>(stream.ReadValueType<GPUSkinPoseBuffer*>());
    const uint32_t count = stream.ReadValueType<uint32_t>();
    // The block is count matrices long and is read even for a null record, which keeps the stream
    // in step.
    const void* bones = ReadDataBlock(stream, count * static_cast<uint32_t>(sizeof(Matrix4x4f)), false);
    m_Device->UpdateSkinPoseBuffer(record != nullptr ? record->m_Real : nullptr, static_cast<const Matrix4x4f*>(bones),
                                   count);
}

void GfxDeviceWorker::HandleStoreBackBufferSurfaces(ThreadedStreamBuffer& stream)
{
    RenderSurfaceBase* color = stream.ReadValueType<RenderSurfaceBase*>();
    RenderSurfaceBase* depth = stream.ReadValueType<RenderSurfaceBase*>();
    m_Device->StoreBackBufferSurfaces(GfxWorkerNative(color), GfxWorkerNative(depth));
}

// Attaches a real surface to the client's record. The create-surface commands that follow do
// nothing for a record whose native pointer is still null.
void GfxDeviceWorker::HandleAllocRenderSurface(ThreadedStreamBuffer& stream)
{
    auto* record = static_cast<ClientRenderSurface*>(stream.ReadValueType<RenderSurfaceBase*>());
    const bool isColor = stream.ReadValueType<uint8_t>() != 0;
    if (record != nullptr)
        record->native = m_Device->AllocRenderSurface(isColor);
}

// The record goes together with its native surface, so a later command must not name it again.
void GfxDeviceWorker::HandleFreeRenderSurface(ThreadedStreamBuffer& stream)
{
    auto* record = static_cast<ClientRenderSurface*>(stream.ReadValueType<RenderSurfaceBase*>());
    if (record == nullptr)
        return;
    m_Device->FreeRenderSurface(record->native);
    VELTO_DELETE(record, kMemGfxThread);
}

void GfxDeviceWorker::HandleCreateColorSurfaceObject(ThreadedStreamBuffer& stream)
{
    RenderSurfaceBase* record = stream.ReadValueType<RenderSurfaceBase*>();
    const int32_t format = stream.ReadValueType<int32_t>();
    RenderSurfaceBase* native = GfxWorkerNative(record);
    if (native == nullptr)
        return;
    // The client filled in size, samples and flags on its own record, so they are carried over
    // before the device reads them from the native surface.
    GfxWorkerCopyDescription(native, record);
    // On failure both copies get the flag, so client and device agree that no texture stands
    // behind the surface. Other bits survive: flags of 0x01 become 0x41.
    if (!m_Device->CreateColorSurfaceObject(native, format))
        record->flags = native->flags = native->flags | kSurfaceNoTextureBacking;
}

void GfxDeviceWorker::HandleCreateDepthSurfaceObject(ThreadedStreamBuffer& stream)
{
    RenderSurfaceBase* record = stream.ReadValueType<RenderSurfaceBase*>();
    const int32_t format = stream.ReadValueType<int32_t>();
    RenderSurfaceBase* native = GfxWorkerNative(record);
    if (native == nullptr)
        return;
    // Same order as for colour surfaces: description first, then creation, and the flag on both
    // copies if creation fails.
    GfxWorkerCopyDescription(native, record);
    if (!m_Device->CreateDepthSurfaceObject(native, format))
        record->flags = native->flags = native->flags | kSurfaceNoTextureBacking;
}

void GfxDeviceWorker::HandleCopyRenderSurface(ThreadedStreamBuffer& stream)
{
    // Destination first, then source, as the client wrote them. Both are read before either is
    // tested, so a missing surface skips the copy without upsetting the stream.
    RenderSurfaceBase* destination = GfxWorkerNative(stream.ReadValueType<RenderSurfaceBase*>());
    RenderSurfaceBase* source = GfxWorkerNative(stream.ReadValueType<RenderSurfaceBase*>());
    if (destination != nullptr && source != nullptr)
        m_Device->CopyRenderSurface(destination, source);
}

void GfxDeviceWorker::HandleInitSurfaceFromExisting(ThreadedStreamBuffer& stream)
{
    RenderSurfaceBase* record = stream.ReadValueType<RenderSurfaceBase*>();
    const int32_t previous = stream.ReadValueType<int32_t>();
    RenderSurfaceBase* native = GfxWorkerNative(record);
    if (native == nullptr)
        return;
    // The native surface takes the client's description first; the previous id is handed to the
    // device unchanged.
    GfxWorkerCopyDescription(native, record);
    m_Device->InitSurfaceFromExisting(native, previous);
}

// Common path of the whole-texture uploads: header, data block, device call, then the scratch
// memory is freed. The data is valid during the call alone, so the callable must not keep the
// pointer. Bit 0 of the header's flags selects a pointer in place of inline bytes, and a negative
// size counts as zero.
template <typename Header, typename Call>
void GfxDeviceWorker::HandleUpload(ThreadedStreamBuffer& stream, Call call)
{
    const auto header = ReadRecord<Header>(stream);
    const uint32_t size = header.size > 0 ? static_cast<uint32_t>(header.size) : 0;
    const void* data = ReadDataBlock(stream, size, (header.flags & 1) != 0);
    call(header, data, size);
    EmptyScratch();
}

void GfxDeviceWorker::HandleUploadTexture2D(ThreadedStreamBuffer& stream)
{
    HandleUpload<GfxUploadTexture2DPayload>(stream,
                                            [&](const auto& h, const void* data, uint32_t size) {
                                                // The flags go on complete, including the bit that
                                                // has already chosen how the data was read.
                                                m_Device->UploadTexture2D(h.textureID, h.dimension, data, size, h.width,
                                                                          h.height, h.format, h.mipCount, h.flags);
                                            });
}

void GfxDeviceWorker::HandleUploadTextureSubData2D(ThreadedStreamBuffer& stream)
{
    const auto h = ReadRecord<GfxUploadTextureSubData2DPayload>(stream);
    const uint32_t size = h.size > 0 ? static_cast<uint32_t>(h.size) : 0;
    // A partial update is sent inline with no pointer form, which is why it does not go through
    // HandleUpload.
    const void* data = ReadDataBlock(stream, size, false);
    m_Device->UploadTextureSubData2D(h.textureID, data, size, h.mipLevel, h.x, h.y, h.width, h.height, h.format);
    EmptyScratch();
}

void GfxDeviceWorker::HandleUploadTextureCube(ThreadedStreamBuffer& stream)
{
    HandleUpload<GfxUploadTextureCubePayload>(stream,
                                              [&](const auto& h, const void* data, uint32_t size) {
                                                  // Size covers the whole block, and faceDataSize is
                                                  // passed beside it so the device can find the
                                                  // individual faces.
                                                  m_Device->UploadTextureCube(h.textureID, data, size, h.faceDataSize,
                                                                              h.edge, h.format, h.mipCount, h.flags);
                                              });
}

void GfxDeviceWorker::HandleUploadTexture3D(ThreadedStreamBuffer& stream)
{
    HandleUpload<GfxUploadTexture3DPayload>(stream,
                                            [&](const auto& h, const void* data, uint32_t size) {
                                                m_Device->UploadTexture3D(h.textureID, data, size, h.width, h.height,
                                                                          h.depth, h.format, h.mipCount, h.flags);
                                            });
}

void GfxDeviceWorker::HandleUploadTexture2DArray(ThreadedStreamBuffer& stream)
{
    // Arrays reuse the 3D payload, so a change to that structure affects both commands. Depth is
    // passed in the same position as for a 3D texture.
    HandleUpload<GfxUploadTexture3DPayload>(stream,
                                            [&](const auto& h, const void* data, uint32_t size)
                                            {
                                                m_Device->UploadTexture2DArray(h.textureID, data, size, h.width,
                                                                               h.height, h.depth, h.format, h.mipCount,
                                                                               h.flags);
                                            });
}

void GfxDeviceWorker::HandleUploadTextureCubeArray(ThreadedStreamBuffer& stream)
{
    HandleUpload<GfxUploadTextureCubeArrayPayload>(
        stream, [&](const auto& h, const void* data, uint32_t size)
        { m_Device->UploadTextureCubeArray(h.textureID, data, size, h.edge, h.count, h.format, h.mipCount, h.flags); });
}

void GfxDeviceWorker::HandleCreateSparseTexture(ThreadedStreamBuffer& stream)
{
    const auto h = ReadRecord<GfxSparseTexturePayload>(stream);
    const SparseTileSize tile = m_Device->CreateSparseTexture(h.textureID, h.width, h.height, h.format, h.mipCount);
    // The reply points into the client's memory and has to stay valid until this command has run.
    // A null reply means the tile size is not wanted.
    if (h.reply != nullptr)
        *h.reply = tile;
}

void GfxDeviceWorker::HandleUploadSparseTextureTile(ThreadedStreamBuffer& stream)
{
    const auto h = ReadRecord<GfxUploadSparseTilePayload>(stream);
    const uint32_t size = h.size > 0 ? static_cast<uint32_t>(h.size) : 0;
    const void* data = size != 0 ? ReadDataBlock(stream, size, false) : nullptr;
    // ReadDataBlock would normally free the consumed stream space. It is bypassed for an empty
    // tile, so the release is done here.
    if (size == 0)
        stream.ReleaseReads();
    m_Device->UploadSparseTextureTile(h.textureID, h.tileX, h.tileY, h.mipLevel, data, size, h.rowBytes);
    EmptyScratch();
}

void GfxDeviceWorker::HandleBeginFrame(ThreadedStreamBuffer&)
{
    m_Device->BeginFrame();
}

void GfxDeviceWorker::HandlePresentFrameToDisplay(ThreadedStreamBuffer& stream)
{
    const bool signal = stream.ReadValueType<uint8_t>() != 0;
    const int32_t display = stream.ReadValueType<int32_t>();
    const int32_t count = stream.ReadValueType<int32_t>();
    // A display of -1 stands for the ordinary present; any other value names the display to
    // present to.
    if (display == -1)
        m_Device->PresentFrame();
    else
        m_Device->PresentFrameToDisplay(display);
    if (signal)
        m_PresentDone.Signal();
    // The count is the client's own number, stored as sent and not incremented here. The release
    // order pairs with the acquire in GetPresentedCount.
    m_PresentedCount.store(count, std::memory_order_release);
}

void GfxDeviceWorker::HandleInsertCpuFence(ThreadedStreamBuffer& stream)
{
    // Released before the signal, so a client woken by the fence also finds the stream space
    // behind it free.
    stream.ReleaseReads();
    // A relaxed load is enough because this thread is the sole writer of the counter. Zero is
    // skipped on wrap-around: 0xFFFFFFFF is followed by 1.
    uint32_t fence = m_FenceCounter.load(std::memory_order_relaxed) + 1;
    if (fence == 0)
        fence = 1;
    m_FenceCounter.store(fence, std::memory_order_release);
    m_FenceDone.Signal();
}

// The client borrows the native context: release it here, answer, and wait
// until the client gives it back before reading on, so that commands written
// meanwhile (the threaded-gate ones) run with the context on this thread.
void GfxDeviceWorker::HandleAcquireThreadOwnership(ThreadedStreamBuffer&)
{
    m_Device->ReleaseThreadOwnership();
    // Cleared before the signal, so a client that wakes up already sees that the context is not
    // held here.
    m_OwnsContext.store(false, std::memory_order_release);
    m_CommandDone.Signal();
    m_OwnershipReturned.Wait();
    m_Device->AcquireThreadOwnership();
    ClaimUnderlyingGfxDevice();
    m_OwnsContext.store(true, std::memory_order_release);
}

void GfxDeviceWorker::HandleReleaseThreadOwnership(ThreadedStreamBuffer&)
{
    // There is nothing left to do but answer: the acquire handler does not return until it has the
    // context back, so this command is read with ownership restored.
    m_CommandDone.Signal();
}

void GfxDeviceWorker::HandleReadPixels(ThreadedStreamBuffer& stream)
{
    const auto h = ReadRecord<GfxReadPixelsPayload>(stream);
    const bool read = m_Device->ReadPixels(h.x, h.y, h.width, h.height, h.destination);
    // The result is stored as 1 or 0 in the client's memory, which must outlive the command. The
    // pixels themselves go straight to the destination named in the payload.
    if (h.reply != nullptr)
        *h.reply = read ? 1 : 0;
}

void GfxDeviceWorker::HandleReadbackImage(ThreadedStreamBuffer& stream)
{
    const auto h = ReadRecord<GfxReadbackImagePayload>(stream);
    const bool read = m_Device->ReadbackImage(h.image, h.x, h.y, h.width, h.height, h.destinationX, h.destinationY);
    if (h.reply != nullptr)
        *h.reply = read ? 1 : 0;
}

void GfxDeviceWorker::HandleSetActiveContext(ThreadedStreamBuffer& stream)
{
    const auto h = ReadRecord<GfxSetActiveContextPayload>(stream);
    m_Device->SetActiveContext(h.context);
    // Switching contexts can change the back buffer, so the client's records are pointed at the
    // surfaces of the new one. Either record may be absent.
    if (h.color != nullptr)
        static_cast<ClientRenderSurface*>(h.color)->native = m_Device->GetBackBufferColorSurface();
    if (h.depth != nullptr)
        static_cast<ClientRenderSurface*>(h.depth)->native = m_Device->GetBackBufferDepthSurface();
}

// The render thread's share of the frame goes to the secondary time, less
// the time it slept waiting for commands (only the command stream waits).
void GfxDeviceWorker::HandleBeginFrameStats(ThreadedStreamBuffer&)
{
    BeginStatsTimer(m_Device->GetFrameStats());
    // Starts the wait count afresh, so that the matching end command subtracts waits of this frame
    // alone.
    m_MainStream->ResetReaderWaitTime();
}

void GfxDeviceWorker::HandleEndFrameStats(ThreadedStreamBuffer&)
{
    GfxDeviceStats& stats = m_Device->GetFrameStats();
    // The elapsed time is added first and the waiting taken out afterwards. If 16 ms passed and
    // the reader slept for 6 of them, 10 ms are left.
    EndSecondaryStatsTimer(stats);
    stats.SubtractSecondaryTime(m_MainStream->GetReaderWaitTime());
}

void GfxDeviceWorker::HandleSynchronizeStats(ThreadedStreamBuffer&)
{
    // The main thread reads this copy under the same lock, so it cannot see counters from two
    // different frames mixed together. The device's live statistics stay private to this thread.
    RecursiveLockScope lock(m_StatsLock);
    m_StatsCopy.CopyCountersFrom(m_Device->GetFrameStats());
}

void GfxDeviceWorker::HandleSetTextureName(ThreadedStreamBuffer& stream)
{
    // Read in a statement of its own because C++ leaves the order of argument evaluation open;
    // reading both values inside the call could swap them. The other name handlers do the same.
    const int32_t textureID = stream.ReadValueType<int32_t>();
    m_Device->SetTextureName(textureID, GfxWorkerReadText(stream));
}
void GfxDeviceWorker::HandleSetRenderSurfaceName(ThreadedStreamBuffer& stream)
{
    RenderSurfaceBase* surface = stream.ReadValueType<RenderSurfaceBase*>();
    m_Device->SetRenderSurfaceName(GfxWorkerNative(surface), GfxWorkerReadText(stream));
}
void GfxDeviceWorker::HandleSetBufferName(ThreadedStreamBuffer& stream)
{
    GfxBuffer* buffer = stream.ReadValueType<GfxBuffer*>();
    m_Device->SetBufferName(GfxTranslateRecord(*m_Device, buffer), GfxWorkerReadText(stream));
}
void GfxDeviceWorker::HandleSetGpuProgramName(ThreadedStreamBuffer& stream)
{
    // Programs need no translation: RunQueuedCalls hands the client the real device's pointer
    // directly.
    GpuProgram* program = stream.ReadValueType<GpuProgram*>();
    m_Device->SetGpuProgramName(program, GfxWorkerReadText(stream));
}

void GfxDeviceWorker::HandleSetComputeBufferData(ThreadedStreamBuffer& stream)
{
    const auto h = ReadRecord<GfxComputeDataPayload>(stream);
    const auto size = static_cast<uint32_t>(h.size);
    m_Scratch.resize(size);
    stream.ReadLargeData(m_Scratch.data(), size, 4, kGfxLargeDataPiece);
    m_Device->SetComputeBufferData(h.id, m_Scratch.data(), size, h.offset);
}

// Shares its payload type with HandleSetComputeBufferData, but no bytes follow in the stream. The
// device writes into the destination, so that memory must remain valid until the command has run.
void GfxDeviceWorker::HandleGetComputeBufferData(ThreadedStreamBuffer& stream)
{
    const auto h = ReadRecord<GfxComputeDataPayload>(stream);
    m_Device->GetComputeBufferData(h.id, h.destination, h.size, h.offset);
}

// Works on a local copy, so replacing the client surfaces with real ones does not alter anything
// the client holds.
void GfxDeviceWorker::HandleApplyRenderTargets(ThreadedStreamBuffer& stream)
{
    RenderTargetSetup setup = ReadRecord<RenderTargetSetup>(stream);
    // Limited to 0..8 so the loop stays inside the colour array; a colorCount of 12 is walked as
    // 8.
    const int32_t count = std::min(std::max(setup.colorCount, 0), kMaxColorRenderTargets);
    for (int32_t i = 0; i < count; ++i)
    {
        RenderSurfaceBase* native = GfxWorkerNative(setup.color[i]);
        // A slot with no real surface means the back buffer, and it is looked up now because the
        // current context decides which surface that is. The depth surface below follows the same
        // rule.
        setup.color[i] = native != nullptr ? native : m_Device->GetBackBufferColorSurface();
    }
    RenderSurfaceBase* depth = GfxWorkerNative(setup.depth);
    setup.depth = depth != nullptr ? depth : m_Device->GetBackBufferDepthSurface();
    m_Device->ApplyRenderTargets(setup);
}

// Copies a chunk the client filled into one obtained from the real DynamicVBO, and remembers which
// real handle belongs to the client's. Draw commands arrive later and find the chunk through that
// map.
void GfxDeviceWorker::HandleDynamicVBOChunk(ThreadedStreamBuffer& stream)
{
    const auto payload = ReadRecord<ThreadedDynamicVBOChunkPayload>(stream);
    // Handles last for one frame, so the first chunk with a new stamp discards all older entries.
    // This also keeps the map from growing.
    if (payload.handle.frameStamp != m_ChunkFrame)
    {
        m_ChunkHandles.clear();
        m_ChunkFrame = payload.handle.frameStamp;
    }
    DynamicVBOChunkHandle real;
    const bool ok = m_Device->IsValidState() &&
                    GfxDevice::DynamicVBOInstance(*m_Device).GetChunk(payload.stride, payload.vertexCount,
                                                                      payload.indexCount, payload.mode, real);
    // A failed request may leave pointers behind, so both are cleared to make the reads below
    // discard their data.
    if (!ok)
        real.vertexPointer = real.indexPointer = nullptr;
    // A null destination consumes the pieces, so the stream stays in step.
    stream.ReadLargeData(real.vertexPointer, payload.vertexCount * payload.stride, 4, kGfxLargeDataPiece);
    // Indices take two bytes each, so 150 of them are 300 bytes. Without indices there is no
    // second block in the stream.
    if (payload.indexCount != 0)
        stream.ReadLargeData(real.indexPointer, payload.indexCount * 2u, 4, kGfxLargeDataPiece);
    if (!ok)
        return;
    GfxDevice::DynamicVBOInstance(*m_Device).ReleaseChunk(real, payload.vertexCount, payload.indexCount);
    // Stored after the release, once the chunk is filled and can be drawn. A failed chunk gets no
    // entry, which is how its draws come to be dropped.
    m_ChunkHandles[{payload.handle.chunkID, payload.handle.frameStamp}] = real;
}

void GfxDeviceWorker::HandleDynamicVBODraw(ThreadedStreamBuffer& stream)
{
    const auto payload = ReadRecord<ThreadedDynamicVBODrawPayload>(stream);
    // The ranges are read before the chunk is looked up, so that a dropped draw still consumes its
    // full payload.
    std::vector<DynamicVBODrawRange> ranges(static_cast<size_t>(payload.rangeCount > 0 ? payload.rangeCount : 0));
    for (DynamicVBODrawRange& range : ranges)
        range = ReadRecord<DynamicVBODrawRange>(stream);
    auto found = m_ChunkHandles.find({payload.handle.chunkID, payload.handle.frameStamp});
    // No entry means that the chunk could not be created or belongs to an earlier frame.
    if (found == m_ChunkHandles.end() || !m_Device->IsValidState())
        return;
    GfxDevice::DynamicVBOInstance(*m_Device).DrawChunk(
        found->second, payload.requestedChannels, payload.availableChannels,
        GfxTranslateRecord(*m_Device, payload.declaration), ranges.empty() ? nullptr : ranges.data(),
        static_cast<int32_t>(ranges.size()));
}

// The stream holds twelve pointers, a program and a parameter pointer per stage, and then a size
// and a data block for each stage that has a program.
void GfxDeviceWorker::HandleSetShadersMainThread(ThreadedStreamBuffer& stream)
{
    struct StagePointers
    {
        GpuProgram* programs[6];
        const GpuProgramParameters* parameters[6];
    };
    const auto pointers = ReadRecord<StagePointers>(stream);
    // Each block is copied out: the data path reuses one scratch array.
    std::vector<uint8_t> blocks[6];
    GpuProgramParameterRecord records[6];
    const void* buffers[6] = {};
    for (int32_t i = 0; i < 6; ++i)
    {
        // A stage without a program has no size or block in the stream, so reading one here would
        // swallow the next stage's data. Its entry in buffers stays null.
        if (pointers.programs[i] == nullptr)
            continue;
        const int32_t size = std::max(stream.ReadValueType<int32_t>(), 0);
        if (const auto* data = static_cast<const uint8_t*>(ReadDataBlock(stream, static_cast<uint32_t>(size), false)))
            blocks[i].assign(data, data + size);
        // Points into this stage's own copy, which is not resized afterwards and lives until the
        // device call below returns.
        records[i] = GpuProgramParameterRecord{pointers.parameters[i], blocks[i].data(), blocks[i].size()};
        buffers[i] = &records[i];
    }
    // The client writes this command only for a threadable device.
    if (m_Device->IsThreadable())
        static_cast<GfxThreadableDevice*>(m_Device)->SetShadersThreadable(pointers.programs, buffers);
    m_Device->ClearDirtyFlags();
}

namespace
{
// A sheet rebuilt from the block 10033/10034 carry; null (logged) for a block
// that does not describe one.
ShaderPropertySheet* GfxWorkerReadSheet(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream)
{
    const uint64_t size = stream.ReadValueType<uint64_t>();
    const void* block = worker.ReadDataBlock(stream, static_cast<uint32_t>(size), false);
    auto* sheet = new ShaderPropertySheet();
    // The block is read with a 32-bit length, so a larger size cannot have been read whole:
    // 0x100000010 would have fetched just 16 bytes. Such a size is refused before the sheet tries
    // to parse it.
    if (size > UINT32_MAX || !sheet->ReadSerialized(block, static_cast<size_t>(size)))
    {
        VELTO_LOG_ERROR("GfxDeviceWorker: a property sheet block of %llu bytes does not describe a sheet",
                        static_cast<unsigned long long>(size));
        sheet->UnrefAndDelete();
        return nullptr;
    }
    return sheet;
}
} // namespace

void GfxDeviceWorker::HandleSetShaderPropertiesCopied(ThreadedStreamBuffer& stream)
{
    if (ShaderPropertySheet* sheet = GfxWorkerReadSheet(*this, stream))
    {
        m_Device->SetShaderPropertiesCopied(*sheet);
        // Drops the reference from GfxWorkerReadSheet; the sheet was needed for this call alone.
        sheet->UnrefAndDelete();
    }
}

void GfxDeviceWorker::HandleSetShaderPropertiesShared(ThreadedStreamBuffer& stream)
{
    // A device that keeps the sheet takes its own reference.
    if (ShaderPropertySheet* sheet = GfxWorkerReadSheet(*this, stream))
    {
        m_Device->SetShaderPropertiesShared(*sheet);
        sheet->UnrefAndDelete();
    }
}

void GfxDeviceWorker::HandleSkinOnGpu(ThreadedStreamBuffer& stream)
{
    // The four references are replaced in a local copy, and the device gets the address of that
    // copy, which is valid until the call returns.
    GpuSkinningInfo info = ReadRecord<GpuSkinningInfo>(stream);
    info.target = GfxTranslateRecord(*m_Device, info.target);
    info.source = GfxTranslateRecord(*m_Device, info.source);
    info.pose = GfxTranslateRecord(*m_Device, info.pose);
    info.destination = GfxTranslateRecord(*m_Device, info.destination);
    m_Device->SkinOnGpu(&info);
}

// The real device runs the writer steps: each job's locks use the real
// buffers of the record copied at the call, and the job function is handed
// the caller's own record, as on the device itself.
void GfxDeviceWorker::HandleScheduleGeometryJobs(ThreadedStreamBuffer& stream)
{
    const auto header = ReadRecord<GfxScheduleGeometryJobsPayload>(stream);
    for (int32_t i = 0; i < header.count; ++i)
    {
        GeometryJob lock = ReadRecord<GeometryJob>(stream);
        // The client publishes the records one by one: make room for the next.
        stream.ReleaseReads();
        // The test comes after the read, so all records are consumed even when there is nothing to
        // run.
        if (header.function == nullptr || header.jobs == nullptr)
            continue;
        lock.vertexBuffer = GfxTranslateRecord(*m_Device, lock.vertexBuffer);
        lock.indexBuffer = GfxTranslateRecord(*m_Device, lock.indexBuffer);
        // Two versions of the job go in: the translated copy for locking the buffers, and the
        // caller's original for the job function. The caller's array has to stay alive for as long
        // as the jobs use it.
        m_Device->ScheduleGeometryJobLocking(header.function, &header.jobs[i], lock);
    }
}

void GfxDeviceWorker::HandleEndGeometryJob(ThreadedStreamBuffer& stream)
{
    // Only the low 24 bits are passed on: 0x02000005 becomes 5.
    m_Device->EndGeometryJob(stream.ReadValueType<uint32_t>() & 0xFFFFFFu);
}

void GfxDeviceWorker::HandleEndAllGeometryJobs(ThreadedStreamBuffer&)
{
    m_Device->EndAllGeometryJobs();
}

namespace
{
// Gives null both for a null handle and for one whose program has not been created, so callers
// need a single test.
void* GfxWorkerComputeProgram(void* handle)
{
    return handle != nullptr ? static_cast<ClientComputeProgram*>(handle)->real : nullptr;
}

// The handles of a constant-buffer command; false (logged, the handles
// consumed) for more than the arrays hold.
bool GfxWorkerReadConstantBuffers(ThreadedStreamBuffer& stream, const char* command, int32_t count,
                                  ClientComputeConstantBuffer** records)
{
    // Runs over the full count, not the array size. Handles past the end are read and dropped,
    // which leaves the stream at the following field.
    for (int32_t i = 0; i < count; ++i)
    {
        auto* record = stream.ReadValueType<ClientComputeConstantBuffer*>();
        if (i < kGfxMaxComputeHandles)
            records[i] = record;
    }
    if (count <= kGfxMaxComputeHandles)
        return true;
    VELTO_LOG_ERROR("GfxDeviceWorker: %s with %d constant buffers; at most %d are handled", command, count,
                    kGfxMaxComputeHandles);
    return false;
}
} // namespace

void GfxDeviceWorker::HandleCreateComputeProgram(ThreadedStreamBuffer& stream)
{
    auto* handle = static_cast<ClientComputeProgram*>(stream.ReadValueType<void*>());
    const uint64_t size = stream.ReadValueType<uint64_t>();
    m_Scratch.resize(static_cast<size_t>(size));
    stream.ReadLargeData(m_Scratch.data(), static_cast<uint32_t>(size), 4, kGfxLargeDataPiece);
    // An empty program is passed as null with size 0 and not as a pointer into an empty array.
    void* real = m_Device->CreateComputeProgram(size != 0 ? m_Scratch.data() : nullptr, static_cast<size_t>(size));
    if (handle != nullptr)
        handle->real = real;
    EmptyScratch();
}

void GfxDeviceWorker::HandleDestroyComputeProgram(ThreadedStreamBuffer& stream)
{
    auto* handle = static_cast<ClientComputeProgram*>(stream.ReadValueType<void*>());
    if (handle == nullptr)
        return;
    // Guards against a handle that never got a real program; the handle itself is freed either
    // way, after earlier commands have finished with it.
    if (handle->real != nullptr)
        m_Device->DestroyComputeProgram(handle->real);
    VELTO_DELETE(handle, kMemGfxThread);
}

void GfxDeviceWorker::HandleResolveComputeProgramResources(ThreadedStreamBuffer& stream)
{
    const auto h = ReadRecord<GfxResolveComputeResourcesPayload>(stream);
    // The resources pointer is passed through as sent, so it must still be valid when this command
    // is reached.
    if (void* real = GfxWorkerComputeProgram(h.program))
        m_Device->ResolveComputeProgramResources(real, h.resources);
}

void GfxDeviceWorker::HandleCreateComputeConstantBuffers(ThreadedStreamBuffer& stream)
{
    const int32_t count = std::max(stream.ReadValueType<int32_t>(), 0);
    ClientComputeConstantBuffer* records[kGfxMaxComputeHandles] = {};
    if (!GfxWorkerReadConstantBuffers(stream, "CreateComputeConstantBuffers", count, records))
        return;
    uint32_t sizes[kGfxMaxComputeHandles] = {};
    int32_t ids[kGfxMaxComputeHandles] = {};
    // A null record keeps its place with size 0, so ids[i] still belongs to records[i]. Records of
    // 256 bytes, null and 64 bytes give the sizes 256, 0, 64.
    for (int32_t i = 0; i < count; ++i)
        sizes[i] = records[i] != nullptr ? records[i]->size : 0;
    m_Device->CreateComputeConstantBuffers(count, sizes, ids);
    for (int32_t i = 0; i < count; ++i)
    {
        if (records[i] != nullptr)
            records[i]->real = ids[i];
    }
}

void GfxDeviceWorker::HandleDestroyComputeConstantBuffers(ThreadedStreamBuffer& stream)
{
    const int32_t count = std::max(stream.ReadValueType<int32_t>(), 0);
    ClientComputeConstantBuffer* records[kGfxMaxComputeHandles] = {};
    if (!GfxWorkerReadConstantBuffers(stream, "DestroyComputeConstantBuffers", count, records))
        return;
    int32_t ids[kGfxMaxComputeHandles] = {};
    int32_t made = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (records[i] == nullptr)
            continue;
        // The id is saved before the record is deleted. Gaps close up on the way: real ids 7 and 9
        // with a null record between them become a list of two, 7 and 9.
        ids[made++] = records[i]->real;
        VELTO_DELETE(records[i], kMemGfxThread);
    }
    if (made != 0)
        m_Device->DestroyComputeConstantBuffers(made, ids);
}

void GfxDeviceWorker::HandleUpdateComputeConstantBuffers(ThreadedStreamBuffer& stream)
{
    const int32_t count = std::max(stream.ReadValueType<int32_t>(), 0);
    const uint32_t dirtyMask = stream.ReadValueType<uint32_t>();
    ClientComputeConstantBuffer* records[kGfxMaxComputeHandles] = {};
    // A count that is too large is remembered instead of returning at once, because the size and
    // the data still have to be read.
    const bool fits = GfxWorkerReadConstantBuffers(stream, "UpdateComputeConstantBuffers", count, records);
    const uint64_t size = stream.ReadValueType<uint64_t>();
    // Consumed whatever happens, so the next command decodes.
    m_Scratch.resize(static_cast<size_t>(size));
    stream.ReadLargeData(m_Scratch.data(), static_cast<uint32_t>(size), 4, kGfxLargeDataPiece);
    if (fits)
    {
        int32_t ids[kGfxMaxComputeHandles] = {};
        // Null records become id 0 and are not left out, so the positions remain as the client
        // sent them.
        for (int32_t i = 0; i < count; ++i)
            ids[i] = records[i] != nullptr ? records[i]->real : 0;
        m_Device->UpdateComputeConstantBuffers(count, ids, dirtyMask, size != 0 ? m_Scratch.data() : nullptr);
    }
    EmptyScratch();
}

void GfxDeviceWorker::HandleUpdateComputeResources(ThreadedStreamBuffer& stream)
{
    int32_t lists[2][kGfxMaxComputeHandles] = {};
    int32_t counts[2] = {};
    bool fits = true;
    // List 0 holds textures and list 1 buffers, each preceded by its own count. Both are read to
    // the end before an oversized one is rejected, so one bad list cannot misalign the stream.
    for (int32_t l = 0; l < 2; ++l)
    {
        counts[l] = std::max(stream.ReadValueType<int32_t>(), 0);
        for (int32_t i = 0; i < counts[l]; ++i)
        {
            const int32_t value = stream.ReadValueType<int32_t>();
            if (i < kGfxMaxComputeHandles)
                lists[l][i] = value;
        }
        fits = fits && counts[l] <= kGfxMaxComputeHandles;
    }
    if (!fits)
    {
        VELTO_LOG_ERROR("GfxDeviceWorker: UpdateComputeResources with %d textures and %d buffers; at most %d of each "
                        "are handled",
                        counts[0], counts[1], kGfxMaxComputeHandles);
        return;
    }
    m_Device->UpdateComputeResources(counts[0], lists[0], counts[1], lists[1]);
}

void GfxDeviceWorker::HandleSetComputeProgram(ThreadedStreamBuffer& stream)
{
    // Without a real program nothing is set, and the device keeps whatever program it had.
    if (void* real = GfxWorkerComputeProgram(stream.ReadValueType<void*>()))
        m_Device->SetComputeProgram(real);
}

void GfxDeviceWorker::HandleDispatchComputeProgram(ThreadedStreamBuffer& stream)
{
    void* real = GfxWorkerComputeProgram(stream.ReadValueType<void*>());
    // The three counts are read in separate statements to fix their order, and before the program
    // is tested, so a skipped dispatch still consumes its arguments.
    const uint32_t x = stream.ReadValueType<uint32_t>();
    const uint32_t y = stream.ReadValueType<uint32_t>();
    const uint32_t z = stream.ReadValueType<uint32_t>();
    if (real != nullptr)
        m_Device->DispatchComputeProgram(real, x, y, z);
}

void GfxDeviceWorker::HandleDispatchComputeProgramIndirect(ThreadedStreamBuffer& stream)
{
    void* real = GfxWorkerComputeProgram(stream.ReadValueType<void*>());
    // The group counts come from the buffer at this offset, so just its id and the offset travel
    // in the stream. Both are read even if the program turns out to be missing.
    const int32_t bufferID = stream.ReadValueType<int32_t>();
    const uint32_t offset = stream.ReadValueType<uint32_t>();
    if (real != nullptr)
        m_Device->DispatchComputeProgramIndirect(real, bufferID, offset);
}
