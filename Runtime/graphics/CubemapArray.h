#pragma once
// CubemapArray: an array of cube maps in one plain CPU buffer owned by the
// texture: face f of cube c is element c * 6 + f, each face a square of the
// width with its whole mip chain. Made by code only (the class has no
// registered name; the builtin default cube array is its user): InitTexture
// validates against the device's limits and gives a buffer of 0xFF bytes,
// the owner fills the faces and calls Apply. The CPU buffer stays after the
// upload. Messages name it "TextureCubeArray", as the device does. Main
// thread only.
//
// Serialized form, after the name: m_Width, m_CubemapCount, m_Format,
// m_MipCount, m_DataSize, m_TextureSettings, m_ColorSpace, m_IsReadable
// (padded to 4), "image data" (typeless), m_StreamData. A stored header
// whose data size is below what the device reads for its faces is refused
// on load (no buffer, an error naming it).
#include "Runtime/graphics/PixelBufferTexture.h"

class CubemapArray : public PixelBufferTexture
{
    VELTO_DECLARE_OBJECT_CLASS(CubemapArray, PixelBufferTexture)
    VELTO_DECLARE_TRANSFERS()

    CubemapArray(MemoryLabel label, ObjectCreationMode mode);

    // The loading step, run by the persistent manager right after the data is
    // read from its file (and before OnLoaded): queues the upload of streamed
    // pixels.
    void PostReadHook() override { StartStreamedUpload(m_CubemapCount * 6, 0); }
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Width; }
    int32_t GetElementCount() const override { return m_CubemapCount * 6; }
    int32_t GetDimension() const override { return kTexDimCubeArray; }
    void FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t mipsToSkip) override;
    virtual int32_t GetCubemapCount() const { return m_CubemapCount; }

    // height is only validated: faces are width x width.
    bool InitTexture(int32_t width, int32_t height, int32_t cubemapCount, int32_t format, bool mipmaps);
    void RebuildMipMap() override;
    void UploadTexture() override;

    uint64_t GetFaceSize() const { return m_FaceSize; }

private:
    bool ReadStoredHeader(int32_t width, int32_t cubemapCount, int32_t format, int32_t mipCount, uint32_t dataSize);

    int32_t m_Width = 0;
    int32_t m_CubemapCount = 0;
    uint64_t m_FaceSize = 0;
};
