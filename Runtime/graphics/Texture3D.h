#pragma once
// Texture3D: a volume in one plain CPU buffer owned by the texture, the whole
// mip chain level after level, each level with all its depth planes (the
// buffer one pixel longer than its data size). InitTexture validates against
// fixed limits (edges up to 2048, no compressed formats) and gives a buffer
// of 0xCD bytes; the owner writes pixels through GetData and calls Apply. A
// volume that is not readable drops its CPU buffer once uploaded. Main
// thread only.
//
// Serialized form (version 2), after the name: m_Width, m_Height, m_Depth,
// m_Format, m_MipCount (padded to 4), m_DataSize, m_TextureSettings,
// m_IsReadable (padded to 4), "image data" (typeless), m_StreamData; version
// 1 stored m_MipMap in place of m_MipCount. A stored header whose data size
// is below its volume mip chain is refused on load (no buffer, an error).
#include "Runtime/graphics/PixelBufferTexture.h"

class Texture3D : public PixelBufferTexture
{
    VELTO_DECLARE_OBJECT_CLASS(Texture3D, PixelBufferTexture)
    VELTO_DECLARE_TRANSFERS()

    Texture3D(MemoryLabel label, ObjectCreationMode mode);

    // The loading step, run by the persistent manager right after the data is
    // read from its file (and before OnLoaded): queues the upload of streamed
    // pixels.
    void PostReadHook() override { StartStreamedUpload(m_Depth, 0); }
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetElementCount() const override { return m_Depth; }
    int32_t GetDimension() const override { return kTexDim3D; }
    void FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t mipsToSkip) override;

    // The checks made before any buffer is made, in order; on failure an
    // error with the instance ID and false.
    bool InitTexture(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmaps);
    void RebuildMipMap() override;
    void UploadTexture() override;

    int32_t GetDepth() const { return m_Depth; }

private:
    bool ReadStoredHeader(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount,
                          uint32_t dataSize);

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
};

// A new volume registered under a fresh instance ID, reset and brought
// through its on-loaded step with the given load mode; null when the program
// does not register the class.
Texture3D* CreateTexture3DObject(int32_t loadMode, MemoryLabel label);
