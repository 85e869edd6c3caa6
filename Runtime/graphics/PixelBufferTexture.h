#pragma once
// PixelBufferTexture: what 2D arrays, cube arrays and volumes share. Each
// keeps all its pixels in one TexturePixelBuffer, hands it to the device in
// one upload, drops the device texture the same way, reloads it from the
// side file when the CPU copy is gone, and reads and writes the same "image
// data" block with the same refusals. The subclasses keep their sizes, their
// limits and their device call. Not a registered class of its own: the
// subclasses name Texture's class record as their parent. Main thread only.
#include <cstdint>

#include "Runtime/graphics/Texture.h"
#include "Runtime/graphics/TexturePixelBuffer.h"

// The checks an array texture's size passes first, each logged naming kind
// ("Texture2DArray", "TextureCubeArray"): the platform supports the kind,
// the format is valid, width and height lie in 1 to the caps' maximum.
bool CheckArrayTextureLimits(int32_t instanceID, const char* kind, bool supported, int32_t format, int32_t width,
                             int32_t height);

class PixelBufferTexture : public Texture
{
public:
    PixelBufferTexture(MemoryLabel label, ObjectCreationMode mode)
        : Texture(label, mode)
    {
    }
    ~PixelBufferTexture() override;

    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;
    void Reset() override;
    int64_t GetExtraMemorySize() const override { return static_cast<int64_t>(m_Buffer.GetSize()); }
    bool CanReloadDeviceData() const override;
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override;
    // The first image (slice, face or depth plane 0) at the top level.
    bool ExtractImage(ImageBuffer& destination, int32_t blitMode, bool pickMipBySize, int32_t element) override;

    void Apply(bool updateMipmaps);
    virtual void RebuildMipMap() = 0;
    virtual void UploadTexture() = 0;
    void DestroyGPUTexture();

    uint8_t* GetData() { return m_Buffer.GetData(); }
    const uint8_t* GetData() const { return m_Buffer.GetData(); }
    // The size the texture describes; it stays when a volume drops its CPU
    // pixels at upload, so its stored header still names them.
    uint64_t GetDataSize() const { return m_DataSize; }
    int32_t GetTextureFormat() const { return m_Format; }
    bool IsUploaded() const { return m_Uploaded; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }

protected:
    // The streamed request's shared fields: the whole block of elements is
    // one image (the queue reads image count x byte size), blockSize bytes
    // unless the format is crunched (then the stored size).
    void FillPixelBlockRequest(AsyncUploadRequest& request, int32_t elements, uint64_t blockSize);
    // After a successful device upload: the texture is known under its ID.
    void FinishDeviceUpload();
    // Takes a new pixel buffer of size bytes (alignment and fill byte as
    // TexturePixelBuffer::Allocate takes them) in place of the old one and
    // drops the device copy. False, with the old buffer kept, when the
    // allocation fails.
    bool ReplacePixelBuffer(uint64_t size, uint64_t alignment, uint8_t fill);
    // Whether RebuildMipMap has a chain to rebuild: more than one level and a
    // buffer; a compressed format logs compressedMessage and is refused.
    bool MipMapRebuildWanted(const char* compressedMessage);

    // The "image data" block and the streaming record after a stored header
    // (valid: the header passed its checks). False when fewer bytes are
    // stored than dataSize, which is logged naming kind; the side file is
    // forgotten whenever the header or the block was refused.
    template <typename TTransfer>
    bool ReadPixelBlock(TTransfer& transfer, uint32_t dataSize, uint64_t extra, bool valid, const char* kind);
    template <typename TTransfer>
    void WritePixelBlock(TTransfer& transfer);

    int32_t m_Format = 5;
    TexturePixelBuffer m_Buffer;
    uint64_t m_DataSize = 0;
    bool m_Uploaded = false;
    bool m_IsReadable = true;

private:
    void LogShortPixelBlock(const char* kind, uint32_t dataSize);
};

template <typename TTransfer>
bool PixelBufferTexture::ReadPixelBlock(TTransfer& transfer, uint32_t dataSize, uint64_t extra, bool valid,
                                        const char* kind)
{
    const bool complete = ReadTexturePixelBlock(transfer, m_Buffer, dataSize, extra);
    if (!complete)
        LogShortPixelBlock(kind, dataSize);
    TransferStreamingInfo(transfer, "m_StreamData", m_StreamData);
    if (!valid || !complete)
        m_StreamData = StreamingInfo();
    return complete;
}

template <typename TTransfer>
void PixelBufferTexture::WritePixelBlock(TTransfer& transfer)
{
    WriteTexturePixelBlock(transfer, m_Buffer);
    TransferStreamingInfo(transfer, "m_StreamData", m_StreamData);
}
