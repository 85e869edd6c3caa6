#pragma once
// Device-side records handed between the main thread and the render thread by
// reference count. SharedMeshRenderingData holds a mesh's index buffer, up to
// four vertex-stream buffers and its vertex format; its destruction releases
// no buffer, so the owner deletes them (ReleaseBuffers) before letting go.
// SharedGfxBuffer wraps one buffer and deletes it with the last reference.
// Buffers are created and deleted through the current device.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/graphics/mesh/VertexData.h"

class GfxBuffer;
class MeshVertexFormat;

class SharedMeshRenderingData : public ThreadSharedObject
{
public:
    explicit SharedMeshRenderingData(MemoryLabel label)
        : m_Label(label)
    {
    }

    void ReleaseBuffers();
    void ReleaseIndexBuffer();
    void ReleaseStream(int32_t stream);
    // Updates an equal-description buffer of usage 1 or 2 in place; otherwise
    // deletes the old buffer and creates a new one.
    void SetIndexData(const GfxBufferDesc& desc, const void* data, bool dataStaysValid);

    GfxBuffer* m_IndexBuffer = nullptr;
    VertexStream m_Streams[kMaxVertexStreams];
    MeshVertexFormat* m_VertexFormat = nullptr;
    MemoryLabel m_Label;
};

class SharedGfxBuffer : public ThreadSharedObject
{
public:
    explicit SharedGfxBuffer(GfxBuffer* buffer)
        : m_Buffer(buffer)
    {
    }
    ~SharedGfxBuffer() override;

    GfxBuffer* m_Buffer = nullptr;
};
