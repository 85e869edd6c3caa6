#pragma once
// Texture2DArray: a stack of equally sized 2D slices in one plain CPU buffer
// owned by the texture, slice after slice, each slice with its whole mip
// chain. InitTexture validates against the device's limits and gives a
// buffer of 0xFF bytes; the owner writes pixels through GetData and calls
// Apply, which hands the whole buffer to the device in one upload. The CPU
// buffer stays after the upload, readable or not. Main thread only.
//
// Serialized form, after the name: m_Width, m_Height, m_Depth, m_Format,
// m_MipCount, m_DataSize, m_TextureSettings, m_ColorSpace, m_IsReadable
// (padded to 4), "image data" (typeless), m_StreamData. A stored header
// whose data size is below what the device reads for its slices is refused
// on load (no buffer, an error naming it).
#include "Runtime/graphics/PixelBufferTexture.h"

// The limits InitTexture checks, in order, before any buffer is made: device
// support, format, width, height, depth (all against the device), then the
// total of 2147483647 bytes. On failure an error with the instance ID and
// false; else the mip count and the size of one slice with its chain.
bool CheckTexture2DArrayLimits(int32_t instanceID, int32_t width, int32_t height, int32_t depth, int32_t format,
                               bool mipmaps, int32_t& mipCount, int64_t& sliceSize);

class Texture2DArray : public PixelBufferTexture
{
    VELTO_DECLARE_OBJECT_CLASS(Texture2DArray, PixelBufferTexture)
    VELTO_DECLARE_TRANSFERS()

    Texture2DArray(MemoryLabel label, ObjectCreationMode mode);

    // The loading step, run by the persistent manager right after the data is
    // read from its file (and before OnLoaded): queues the upload of streamed
    // pixels.
    void PostReadHook() override { StartStreamedUpload(m_Depth, 0); }
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetElementCount() const override { return m_Depth; }
    int32_t GetDimension() const override { return kTexDim2DArray; }
    void FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t mipsToSkip) override;

    // CheckTexture2DArrayLimits, then a buffer of 0xFF bytes; the old buffer
    // and device texture go only once the new buffer exists.
    bool InitTexture(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmaps);
    void RebuildMipMap() override;
    void UploadTexture() override;

    uint64_t GetSliceSize() const { return m_SliceSize; }
    int32_t GetDepth() const { return m_Depth; }

private:
    bool ReadStoredHeader(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount,
                          uint32_t dataSize);

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
    uint64_t m_SliceSize = 0;
};
