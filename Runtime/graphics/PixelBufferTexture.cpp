/*
 * Keeps a texture's pixels in one CPU buffer and manages the device copy made from it. Subclasses
 * supply UploadTexture and RebuildMipMap; the shared code decides when to call them and tracks the
 * result. m_Uploaded ties the paths together: FinishDeviceUpload and FillPixelBlockRequest set it,
 * and DestroyGPUTexture deletes the device texture only while it is set. Replacing the buffer
 * drops the device copy, so an upload has to follow before the new pixels can be drawn.
 */
#include "Runtime/graphics/PixelBufferTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/graphics/AsyncUploadQueue.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/graphics/ImageBlitter.h"
#include "Runtime/graphics/ImagePixels.h"

PixelBufferTexture::~PixelBufferTexture()
{
    m_Buffer.Free();
    // Does nothing if CleanupBeforeDestroy already dropped the device texture, because that call
    // cleared m_Uploaded.
    DestroyGPUTexture();
}

void PixelBufferTexture::CleanupBeforeDestroy()
{
    DestroyGPUTexture();
    Texture::CleanupBeforeDestroy();
}

void PixelBufferTexture::Reset()
{
    Texture::Reset();
    m_TextureSettings.m_FilterMode = 1;
    m_TextureSettings.m_Aniso = 1;
    m_TextureSettings.m_MipBias = 0.0f;
    m_TextureSettings.m_WrapMode = 0;
}

void PixelBufferTexture::Apply(bool updateMipmaps)
{
    // Levels are rebuilt before the upload so that the device receives the new chain.
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

// Stops at the first failed check, so one call logs at most one error.
bool CheckArrayTextureLimits(int32_t instanceID, const char* kind, bool supported, int32_t format, int32_t width,
                             int32_t height)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!supported)
    {
        TextureLogError(instanceID, "%s is not supported on this platform/GPU", kind);
        return false;
    }
    if (!IsValidTextureFormat(static_cast<TextureFormat>(format)))
    {
        TextureLogError(instanceID, "Invalid texture format (%i) for %s", format, kind);
        return false;
    }
    if (width < 1 || width > caps.maxTextureSize)
    {
        TextureLogError(instanceID, "%s has out of range width (got %i max supported %i)", kind, width,
                        caps.maxTextureSize);
        return false;
    }
    if (height < 1 || height > caps.maxTextureSize)
    {
        TextureLogError(instanceID, "%s has out of range height (got %i max supported %i)", kind, height,
                        caps.maxTextureSize);
        return false;
    }
    return true;
}

bool PixelBufferTexture::ReplacePixelBuffer(uint64_t size, uint64_t alignment, uint8_t fill)
{
    // Allocating into a local first means a failure returns before the old pixels or the device
    // copy are touched.
    TexturePixelBuffer buffer;
    if (!buffer.Allocate(size, alignment, fill))
        return false;
    DestroyGPUTexture();
    m_Buffer.Swap(buffer);
    m_DataSize = m_Buffer.GetSize();
    return true;
}

bool PixelBufferTexture::MipMapRebuildWanted(const char* compressedMessage)
{
    // Tested before the format, so a compressed texture with one level or no pixels is turned down
    // without an error.
    if (m_MipCount == 1 || !m_Buffer.HasData())
        return false;
    if (IsCompressedTextureFormat(static_cast<TextureFormat>(m_Format)))
    {
        TextureLogError(GetInstanceID(), "%s", compressedMessage);
        return false;
    }
    return true;
}

void PixelBufferTexture::DestroyGPUTexture()
{
    if (!m_Uploaded)
        return;
    if (GfxDevice* device = CurrentGfxDevice())
        device->DeleteTexture(m_TexID);
    // Cleared even when there is no device, so a later call will not try to delete the same ID
    // again.
    m_Uploaded = false;
}

void PixelBufferTexture::FinishDeviceUpload()
{
    TextureIDRegistry::Register(m_TexID, this);
    ApplySettings();
    if (GfxDevice* device = CurrentGfxDevice())
        device->SetTextureName(m_TexID, GetName());
    m_Uploaded = true;
}

void PixelBufferTexture::OnLoaded(int32_t loadMode)
{
    // Loads of kinds 0 and 4 without pixels have nothing to upload yet.
    if ((loadMode & ~4) == 0 && !m_Buffer.HasData())
        return;
    // The buffer is uploaded only when no streamed upload was there to finish.
    if (!FinishStreamedUpload())
        UploadTexture();
}

void PixelBufferTexture::FillPixelBlockRequest(AsyncUploadRequest& request, int32_t elements, uint64_t blockSize)
{
    const auto format = static_cast<TextureFormat>(m_Format);
    request.format = m_Format;
    request.filePath = m_StreamData.path;
    request.fileOffset = m_StreamData.offset;
    request.imageCount = 1;
    request.depth = elements;
    request.uploadFlags = 0;
    if (format == TextureFormat::DXT1Crunched || format == TextureFormat::DXT5Crunched)
        request.byteSize = m_StreamData.size;
    else
        request.byteSize = blockSize;
    // Adds to the flags already in the request, whereas uploadFlags above is overwritten.
    if (HasMipMap())
        request.flags |= kAsyncUploadHasMips;
    // Set as soon as the request is filled, not when it completes, so DestroyGPUTexture will
    // delete the ID from here on.
    m_Uploaded = true;
}

bool PixelBufferTexture::CanReloadDeviceData() const
{
    return m_Buffer.HasData() || IsReloadableFromFile();
}

void PixelBufferTexture::UnloadFromGfxDevice(bool)
{
    DestroyGPUTexture();
}

void PixelBufferTexture::UploadToGfxDevice()
{
    // Only a non-readable texture without CPU pixels goes back to its file; a readable one calls
    // UploadTexture even with an empty buffer.
    if (!m_Buffer.HasData() && !m_IsReadable)
        ReloadFromFileKeepingSettings(nullptr, false);
    else
        UploadTexture();
}

bool PixelBufferTexture::ExtractImage(ImageBuffer& destination, int32_t blitMode, bool, int32_t)
{
    const auto format = static_cast<TextureFormat>(m_Format);
    if (!m_Buffer.HasData() || !IsBlittableFormat(format))
        return false;
    const int32_t width = GetDataWidth();
    // The view points straight into the buffer with tightly packed rows; pixels are copied only by
    // the blit.
    const ImageView source(width, GetDataHeight(), width * GetBytesPerPixel(format), format, m_Buffer.GetData());
    BlitImage(destination, source, static_cast<BlitMode>(blitMode));
    return true;
}

void PixelBufferTexture::LogShortPixelBlock(const char* kind, uint32_t dataSize)
{
    TextureLogError(GetInstanceID(), "%s '%s': stored image data shorter than its header (%u bytes)", kind, GetName(),
                    dataSize);
}
