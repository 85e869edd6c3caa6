#pragma once
// BufferGLES: the GL back end's vertex and index buffers. The object holds no
// GL name of its own: it owns one pooled DataBufferGLES and trades it for a
// fresh one whenever the old one is too small or the GPU may still read it,
// so a buffer rewritten every frame never waits on the driver.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class DataBufferGLES;

class BufferGLES : public GfxBuffer
{
public:
    BufferGLES(const GfxBufferDesc& desc, const void* initialData);
    ~BufferGLES() override;

    // The GL usage of a description: vertex usages 0-3 as they are, others 1;
    // index usages 0-2 plus 4, others 5; any other kind 0.
    static int32_t UsageOf(const GfxBufferDesc& desc);

    // Makes the storage a buffer of at least size bytes the GPU is not reading.
    void EnsureStorage(size_t size);
    DataBufferGLES* Data() const { return m_Data; }
    // Hands the storage back to the pool (device teardown).
    void DropStorage();
    int32_t Usage() const { return m_Usage; }

    // CPU writes (BeginBufferWrite / EndBufferWrite): a mapping of the GL
    // storage, or the shadow copy when the range cannot be mapped or the
    // buffer takes plain uploads.
    void* BeginWrite(size_t offset, size_t size, bool canMap);
    void EndWrite(size_t bytesWritten);
    // A dynamic or stream buffer with the secondary usage flag set (the
    // per-frame geometry's): its writes go through the shadow copy and end
    // with one sub-data upload of the bytes written, never through a mapping.
    // Its writes are many and small, and the driver's map, flush and unmap
    // cost several times the one upload.
    bool TakesPlainUploads() const { return m_PlainUploads; }

private:
    DataBufferGLES* m_Data = nullptr;
    int32_t m_Usage = 0;
    std::vector<uint8_t> m_Shadow;
    bool m_Mapped = false;
    bool m_FlushExplicit = false;
    bool m_PlainUploads = false;
    size_t m_WriteOffset = 0;
};

// The layout a declaration was made for; the attribute set-up reads it.
struct VertexDeclarationGLES
{
    VertexChannelLayout layout;
};

class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheGLES() override { Clear(); }
    static const VertexDeclarationGLES* FromDeclaration(const VertexDeclaration* declaration)
    {
        return reinterpret_cast<const VertexDeclarationGLES*>(declaration);
    }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};
