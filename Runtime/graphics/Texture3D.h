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
#include "Runtime/graphics/Texture.h"
#include "Runtime/graphics/TexturePixelBuffer.h"

class Texture3D : public Texture
{
    VELTO_DECLARE_OBJECT_CLASS(Texture3D, Texture)
    VELTO_DECLARE_TRANSFERS()

    Texture3D(MemoryLabel label, ObjectCreationMode mode);
    ~Texture3D() override;

    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;
    // The loading step: queues the upload of streamed pixels.
    void OnLoadingThreadLoaded() { StartStreamedUpload(m_Depth, 0); }
    void Reset() override;
    int64_t GetExtraMemorySize() const override { return static_cast<int64_t>(m_Buffer.GetSize()); }
    bool CanReloadDeviceData() const override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetElementCount() const override { return m_Depth; }
    int32_t GetDimension() const override { return kTexDim3D; }
    void FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t mipsToSkip) override;
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageBuffer& destination, int32_t blitMode, bool pickMipBySize, int32_t element) override;

    // The checks made before any buffer is made, in order; on failure an
    // error with the instance ID and false.
    bool InitTexture(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmaps);
    void Apply(bool updateMipmaps);
    void RebuildMipMap();
    void UploadTexture();
    void DestroyGPUTexture();

    uint8_t* GetData() { return m_Buffer.GetData(); }
    const uint8_t* GetData() const { return m_Buffer.GetData(); }
    // The size the texture describes; it stays when a volume drops its CPU
    // pixels at upload, so its stored header still names them.
    uint64_t GetDataSize() const { return m_DataSize; }
    int32_t GetDepth() const { return m_Depth; }
    int32_t GetTextureFormat() const { return m_Format; }
    bool IsUploaded() const { return m_Uploaded; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }

private:
    bool ReadStoredHeader(int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipCount,
                          uint32_t dataSize);

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
    int32_t m_Format = 5;
    TexturePixelBuffer m_Buffer;
    uint64_t m_DataSize = 0;
    bool m_Uploaded = false;
    bool m_IsReadable = true;
};
