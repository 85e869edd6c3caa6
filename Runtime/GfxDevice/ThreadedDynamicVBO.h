#pragma once
// ThreadedDynamicVBO: the DynamicVBO of a device client. While the client
// serializes, a chunk is staged in CPU memory on the main thread and, when it
// is released, its vertices and indices travel through the command stream in
// pieces; the render thread copies them into a chunk of the real device's
// DynamicVBO and draws from there. While the client does not serialize (it
// owns the real device), every call goes to the real device's DynamicVBO.
//
// Threading: the thread that owns the client; one open chunk at a time.
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"

class GfxDeviceClient;

// Larger chunks are refused: their bytes could not travel as one block.
inline constexpr uint64_t kThreadedDynamicVBOMaxChunkBytes = 256ull << 20;

// The payloads of the two commands.
struct ThreadedDynamicVBOChunkPayload
{
    uint32_t stride;
    uint32_t vertexCount;
    uint32_t indexCount;
    int32_t mode;
    DynamicVBOChunkHandle handle;
};
struct ThreadedDynamicVBODrawPayload
{
    uint32_t requestedChannels;
    uint32_t availableChannels;
    VertexDeclaration* declaration;
    DynamicVBOChunkHandle handle;
    int32_t rangeCount;
    int32_t unused;
};

class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client);
    ~ThreadedDynamicVBO() override;

    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int32_t mode,
                  DynamicVBOChunkHandle& handle) override;
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels, uint32_t availableChannels,
                   VertexDeclaration* declaration, const DynamicVBODrawRange* ranges, int32_t rangeCount) override;

protected:
    void* AllocateVertexSpace(size_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void* AllocateIndexSpace(size_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkInternal(const DynamicVBOChunkHandle&, uint32_t, uint32_t, VertexDeclaration*, DrawRange*, int32_t,
                           uint32_t) override
    {
    }
    void ReleaseChunkInternal(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

private:
    DynamicVBO* RealVBO() const;
    void FreeStaging();

    GfxDeviceClient& m_Client;
    std::vector<uint8_t> m_VertexStaging;
    std::vector<uint16_t> m_IndexStaging;
    uint32_t m_WrittenVertices = 0;
    uint32_t m_WrittenIndices = 0;
    uint32_t m_Stride = 0;
    int32_t m_Mode = 0;
    bool m_ChunkValid = false;
};
