/*
 * Creates, refills and deletes the device buffers behind a mesh, always through the current
 * device. Releasing clears the pointer as well, so a second release finds null and does nothing.
 */
#include "Runtime/graphics/mesh/SharedMeshRenderingData.h"

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

namespace
{
void SharedMeshRenderingDataDelete(GfxBuffer*& buffer)
{
    if (buffer == nullptr)
        return;
    if (GfxDevice* device = CurrentGfxDevice())
        device->DeleteBuffer(buffer);
    buffer = nullptr;
}
} // namespace

void SharedMeshRenderingData::ReleaseBuffers()
{
    ReleaseIndexBuffer();
    for (int32_t s = 0; s < kMaxVertexStreams; ++s)
        ReleaseStream(s);
    // The format is only forgotten here; unlike the buffers, it is not deleted.
    m_VertexFormat = nullptr;
}

void SharedMeshRenderingData::ReleaseIndexBuffer()
{
    SharedMeshRenderingDataDelete(m_IndexBuffer);
}

void SharedMeshRenderingData::ReleaseStream(int32_t stream)
{
    SharedMeshRenderingDataDelete(m_Streams[stream].buffer);
    m_Streams[stream].stride = 0;
}

void SharedMeshRenderingData::SetIndexData(const GfxBufferDesc& desc, const void* data, bool dataStaysValid)
{
    GfxDevice* device = CurrentGfxDevice();
    // Without a device the record stays as it was, old buffer included.
    if (device == nullptr)
        return;
    const uint32_t mode = dataStaysValid ? 1u : 0u;
    if (m_IndexBuffer != nullptr)
    {
        const GfxBufferDesc& old = m_IndexBuffer->GetDesc();
        // Index data growing from 600 to 900 bytes fails the size test, so the buffer is replaced.
        // Usage 0 is replaced even when both descriptions are equal.
        if (old.size == desc.size && old.kind == desc.kind && old.usage == desc.usage && old.extra == desc.extra &&
            (old.usage == 1 || old.usage == 2))
        {
            device->UpdateBuffer(m_IndexBuffer, data, mode);
            return;
        }
        device->DeleteBuffer(m_IndexBuffer);
        m_IndexBuffer = nullptr;
    }
    m_IndexBuffer = device->CreateBuffer(desc, data, mode);
}

SharedGfxBuffer::~SharedGfxBuffer()
{
    SharedMeshRenderingDataDelete(m_Buffer);
}
