/*
 * Stages one chunk of vertices and indices in two vectors and sends it as commands, or forwards
 * the call to the real device's instance when the client isn't serializing. The expected order is
 * GetChunk, writing through the handle's pointers, ReleaseChunk, then DrawChunk with the same
 * handle. ReleaseChunk queues the data and frees the staging, so the pointers are dead after it,
 * and the written vertex count it leaves decides whether a draw without ranges is queued.
 */
#include "Runtime/GfxDevice/ThreadedDynamicVBO.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/core/EngineLog.h"

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& client)
    : DynamicVBO(&client, false)
    , m_Client(client)
{
    // Chunks are numbered with the main thread's counter and frame: the client
    // hands them out on the main thread.
    m_RenderThreadCounter = false;
}

ThreadedDynamicVBO::~ThreadedDynamicVBO() = default;

DynamicVBO* ThreadedDynamicVBO::RealVBO() const
{
    // Fetched anew on each use and null without a real device; GetChunk then fails and
    // ReleaseChunk does nothing.
    GfxDevice* device = m_Client.GetRealDevice();
    return device != nullptr ? &GfxDevice::DynamicVBOInstance(*device) : nullptr;
}

void ThreadedDynamicVBO::FreeStaging()
{
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<uint8_t>().swap(m_VertexStaging);
    std::vector<uint16_t>().swap(m_IndexStaging);
}

bool ThreadedDynamicVBO::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int32_t mode,
                                  DynamicVBOChunkHandle& handle)
{
    if (!m_Client.IsSerializing())
    {
        DynamicVBO* real = RealVBO();
        return real != nullptr && real->GetChunk(stride, vertexCount, indexCount, mode, handle);
    }
    m_Stride = stride;
    m_Mode = mode;
    handle = NewChunkHandle();
    // Both pointers start as null, so a chunk asked for with no indices keeps a null index
    // pointer.
    handle.vertexPointer = handle.indexPointer = nullptr;
    // The products are taken in 64 bits so the limit test can't be fooled by wrapping: 65536
    // vertices of 65536 bytes would be 0 in 32 bits, but here give 4 GiB and are refused.
    const uint64_t vertexBytes = uint64_t(stride) * vertexCount;
    const uint64_t indexBytes = uint64_t(indexCount) * sizeof(uint16_t);
    if (vertexBytes > kThreadedDynamicVBOMaxChunkBytes || indexBytes > kThreadedDynamicVBOMaxChunkBytes)
    {
        VELTO_LOG_ERROR("ThreadedDynamicVBO::GetChunk(): %u vertices of %u bytes and %u indices exceed the chunk limit",
                        vertexCount, stride, indexCount);
        FreeStaging();
        m_ChunkValid = m_LastChunkSucceeded = false;
        return false;
    }
    bool ok = true;
    if (vertexCount != 0)
    {
        m_VertexStaging.resize(static_cast<size_t>(vertexBytes));
        handle.vertexPointer = m_VertexStaging.data();
        ok = handle.vertexPointer != nullptr;
    }
    if (indexCount != 0)
    {
        m_IndexStaging.resize(indexCount);
        handle.indexPointer = m_IndexStaging.data();
        ok = ok && handle.indexPointer != nullptr;
    }
    m_ChunkValid = m_LastChunkSucceeded = ok;
    return ok;
}

void ThreadedDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten)
{
    if (!m_Client.IsSerializing())
    {
        if (DynamicVBO* real = RealVBO())
            real->ReleaseChunk(handle, verticesWritten, indicesWritten);
        return;
    }
    // Never more than the staging holds.
    if (m_Stride != 0 && verticesWritten > m_VertexStaging.size() / m_Stride)
        verticesWritten = static_cast<uint32_t>(m_VertexStaging.size() / m_Stride);
    if (indicesWritten > m_IndexStaging.size())
        indicesWritten = static_cast<uint32_t>(m_IndexStaging.size());
    m_WrittenVertices = verticesWritten;
    m_WrittenIndices = indicesWritten;
    m_ChunkValid = false;
    // Empty index staging marks a chunk without indices, which may be sent with none written. A
    // chunk that reserved indices but wrote none is dropped like one without vertices, and the
    // zero count makes a later draw without ranges return early.
    if (verticesWritten == 0 || (indicesWritten == 0 && !m_IndexStaging.empty()))
    {
        m_WrittenVertices = 0;
        FreeStaging();
        return;
    }
    ThreadedStreamBuffer& stream = *m_Client.GetCurrentStream();
    m_Client.WriteCommandId(kGfxCmdDynamicVBOChunk);
    const ThreadedDynamicVBOChunkPayload payload{m_Stride, verticesWritten, indicesWritten, m_Mode, handle};
    if (void* target = stream.GetWriteData(sizeof(payload), 8))
        std::memcpy(target, &payload, sizeof(payload));
    // Only the written part travels: 40 vertices of 32 bytes send 1280 bytes, even if 100 were
    // reserved. The product fits 32 bits because the count was cut to the staging size. Vertices
    // go first, and indices follow only when the payload's count is not zero.
    m_Client.WriteLargeData(m_VertexStaging.data(), verticesWritten * m_Stride);
    if (indicesWritten != 0)
        m_Client.WriteLargeData(m_IndexStaging.data(), indicesWritten * 2u);
    m_Client.Submit();
    FreeStaging();
}

void ThreadedDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels,
                                   uint32_t availableChannels, VertexDeclaration* declaration,
                                   const DynamicVBODrawRange* ranges, int32_t rangeCount)
{
    if (!m_Client.IsSerializing())
    {
        GfxDevice* device = m_Client.GetRealDevice();
        if (device != nullptr)
            GfxDevice::DynamicVBOInstance(*device).DrawChunk(handle, requestedChannels, availableChannels,
                                                             GfxTranslateRecord(*device, declaration), ranges,
                                                             rangeCount);
        return;
    }
    m_Client.BeforeDrawCall();
    // No ranges means the whole chunk. The count is set to 0, also when it came in negative, so
    // that the payload announces no ranges behind it.
    if (ranges == nullptr || rangeCount <= 0)
    {
        if (m_WrittenVertices == 0)
            return;
        rangeCount = 0;
    }
    else if (ranges[0].vertexCount == 0)
        return;
    ThreadedStreamBuffer& stream = *m_Client.GetCurrentStream();
    m_Client.WriteCommandId(kGfxCmdDynamicVBODraw);
    const ThreadedDynamicVBODrawPayload payload{
        requestedChannels, availableChannels, declaration, handle, rangeCount, 0};
    if (void* target = stream.GetWriteData(sizeof(payload), 8))
        std::memcpy(target, &payload, sizeof(payload));
    // The ranges follow the payload one by one, and its rangeCount is the only record of how many
    // there are.
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        if (void* target = stream.GetWriteData(sizeof(DynamicVBODrawRange)))
            std::memcpy(target, &ranges[i], sizeof(DynamicVBODrawRange));
    }
    m_Client.Submit();
}
