/*
 * Keeps a 2D texture's pixels in a reference-counted store and turns them into one or two device
 * textures. InitTexture checks the request, works out the sizes and creates the store;
 * UploadTexture then gets a primary image for m_TexID and a secondary one for m_PaddedTexID from
 * PrepareUploadImages and sends them through UploadImageToDevice. When the image already suits the
 * device, both are the store itself and no padded copy is sent. Pixels kept in a side file go
 * through FillAsyncUploadRequest and FinishStreamedUpload instead. m_Uploaded and
 * m_PaddedCopyUploaded record which device copies have to be deleted on unload, and m_IsReadable
 * decides whether the store outlives an upload.
 */
#include "Runtime/graphics/Texture2D.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/AsyncUploadQueue.h"
#include "Runtime/graphics/ImageBlitter.h"
#include "Runtime/graphics/ImagePixels.h"

VELTO_IMPLEMENT_OBJECT_CLASS(Texture2D, "Texture2D", "", 28, kClassFlagsNone)

namespace
{
GfxDevice* Texture2DDevice()
{
    return CurrentGfxDevice();
}

// Clearing the lowest set bit leaves zero only for a single-bit value: 64 & 63 is 0, while 96 & 95
// is 64. Zero also counts as a power of two here.
bool Texture2DIsPowerOfTwo(int32_t value)
{
    return (value & (value - 1)) == 0;
}

// Rounds up, leaving exact powers alone, by copying the top set bit of value - 1 into all lower
// bits and adding one: 100 gives 99, then 127, then 128, and 64 gives 63, then 64. The subtraction
// is what keeps 64 from becoming 128. Zero wraps around and comes back as zero.
int32_t Texture2DNextPowerOfTwo(int32_t value)
{
    uint32_t v = static_cast<uint32_t>(value) - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int32_t>(v + 1);
}

// Gives up one reference and clears the caller's pointer, so a second call on the same pointer
// does nothing. Other holders of the store keep it.
void Texture2DDropStore(SharedTextureData*& store)
{
    if (store != nullptr)
        store->UnrefAndDelete();
    store = nullptr;
}

// The single pixel uploaded in place of an image the device cannot hold.
const uint8_t kTexture2DFallbackPixel[4] = {255, 128, 128, 255};
} // namespace

// Gives the edge length the device will hold for a requested edge. The size is first rounded up to
// whole blocks (5 with a block of 4 becomes 8), then to a power of two unless the device takes
// other sizes. Support level 2 is needed with mips, any level above 0 without: at level 1, an edge
// of 100 in an uncompressed format becomes 128 with mips and stays 100 without.
int32_t ComputeDeviceTextureSize(int32_t size, bool hasMips, TextureFormat format)
{
    const int32_t block = GetFormatBlockSize(format);
    int32_t s = (size + block - 1) / block * block;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (IsCompressedTextureFormat(format) && caps.npotTextureSupport <= 1 && caps.npotCompressedTexturesUnsupported)
        s = Texture2DNextPowerOfTwo(s);
    if ((hasMips && caps.npotTextureSupport == 2) || (!hasMips && caps.npotTextureSupport > 0))
        return s;
    return Texture2DNextPowerOfTwo(s);
}

// Drops up to n of the largest levels, moving offset past their bytes and shrinking width and
// height to the first level kept. The caller sets offset to where level 0 starts, which may be a
// position in a file. Returns false when even the last level exceeds the device's maximum size.
bool SkipMipLevels(int32_t n, TextureFormat format, int32_t levels, int64_t& offset, int32_t& width, int32_t& height,
                   int32_t& skipped)
{
    // Lowers the request until both edges keep at least 8 pixels: for 64x16 and n = 3, the height
    // would be 2, then 4, then 8, so one level is skipped.
    while (n > 0 && !((width >> n) >= 8 && (height >> n) >= 8))
        --n;
    // At least one level has to remain, whatever was asked for; a negative request ends up as
    // zero.
    skipped = levels - 1 < n ? levels - 1 : n;
    if (skipped < 0)
        skipped = 0;
    auto skipOne = [&]()
    {
        // The size must be added before the edges are halved, since it belongs to the level being
        // left behind.
        offset += ComputeTextureSize(width, height, format);
        width = width / 2 > 1 ? width / 2 : 1;
        height = height / 2 > 1 ? height / 2 : 1;
    };
    for (int32_t i = 0; i < skipped; ++i)
        skipOne();
    // Levels too large for the device are dropped even beyond the request, and the 8 pixel floor
    // does not apply here.
    const int32_t maxSize = GetGraphicsCaps().maxTextureSize;
    while (skipped < levels - 1 && (width > maxSize || height > maxSize))
    {
        skipOne();
        ++skipped;
    }
    return width <= maxSize && height <= maxSize;
}

void RebuildStoreMipLevels(SharedTextureData& store, int32_t image)
{
    // CreateMipMap writes the full chain: only a store that holds it may be
    // given to it. A shorter chain (a stored mip count) is filtered level by
    // level the same way, and never past its last level.
    if (store.GetMipCount() >= ComputeMipCount(store.GetWidth(), store.GetHeight(), 1))
    {
        if (uint8_t* data = store.GetLevelData(image, 0))
            CreateMipMap(data, store.GetWidth(), store.GetHeight(), 1, store.GetFormat());
        return;
    }
    // Each level is filtered from the one just above it, so the levels must be built in ascending
    // order.
    for (int32_t level = 1; level < store.GetMipCount(); ++level)
    {
        ImageView above;
        ImageView below;
        if (!store.GetImageView(above, image, level - 1) || !store.GetImageView(below, image, level))
            return;
        BlitImage(below, above, BlitMode::Bilinear);
    }
}

// The second identifier is reserved up front, although it is only used once a padded copy is
// uploaded.
Texture2D::Texture2D(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode)
{
    if (GfxDevice* device = UnderlyingGfxDevice())
        m_PaddedTexID = device->CreateTextureID();
}

Texture2D::~Texture2D()
{
    ReleaseStore();
}

// The device copies go first, because deleting the padded one still needs m_PaddedTexID. Only then
// is the identifier taken out of the registry, given back to the device and zeroed.
void Texture2D::CleanupBeforeDestroy()
{
    UnloadDeviceCopies();
    TextureIDRegistry::Unregister(m_PaddedTexID);
    if (GfxDevice* device = UnderlyingGfxDevice())
        device->ReleaseTextureID(m_PaddedTexID);
    m_PaddedTexID = 0;
    Super::CleanupBeforeDestroy();
}

void Texture2D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

TextureFormat Texture2D::GetEffectiveFormat() const
{
    if (m_TexData != nullptr)
        return m_TexData->GetFormat();
    // Without a store the serialized format is used, with 5 standing in for -1.
    return static_cast<TextureFormat>(m_TextureFormat == -1 ? 5 : m_TextureFormat);
}

// While a padded copy is in use, the texel size follows the image's own size and not the device
// size. An image 100 wide held in a device texture 128 wide reports 1/100, although m_TexelSize
// was set to 1/128 by InitTexture.
Vector2f Texture2D::GetTexelSize() const
{
    if (m_PaddedCopyUploaded && m_Width > 0 && m_Height > 0)
        return Vector2f(1.0f / static_cast<float>(m_Width), 1.0f / static_cast<float>(m_Height));
    return m_TexelSize;
}

// Applies the same capability rules as ComputeDeviceTextureSize, but to this texture's format and
// mip count. PrepareUploadImages and FillAsyncUploadRequest rely on the answer to decide whether
// device-sized copies are needed.
bool Texture2D::IsNonPowerOfTwoSupported() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.npotTextureSupport == 0)
        return false;
    if (caps.npotTextureSupport == 1 && caps.npotCompressedTexturesUnsupported &&
        IsCompressedTextureFormat(GetEffectiveFormat()))
        return false;
    return HasMipMap() ? caps.npotTextureSupport == 2 : caps.npotTextureSupport > 0;
}

bool Texture2D::CanReloadDeviceData() const
{
    if (m_NotReloadable)
        return false;
    if (m_TexData != nullptr || m_IsReadable)
        return true;
    return IsReloadableFromFile();
}

// A texture marked by Apply as not reloadable keeps its device copy unless forced, because
// UploadToGfxDevice would refuse to bring it back.
void Texture2D::UnloadFromGfxDevice(bool force)
{
    if (m_NotReloadable && !force)
        return;
    UnloadDeviceCopies();
}

// The side file is tried first; the pixels in memory are uploaded only when that reload reports
// failure.
void Texture2D::UploadToGfxDevice()
{
    if (m_NotReloadable)
        return;
    if (!ReloadFromFileKeepingSettings(m_TexData, m_IsReadable))
        UploadTexture();
}

bool Texture2D::ExtractImage(ImageBuffer& destination, int32_t blitMode, bool pickMipBySize, int32_t element)
{
    if (m_TexData == nullptr)
    {
        TextureLogError(GetInstanceID(), "Texture is not accessible.");
        return false;
    }
    return ExtractImageLevel(*m_TexData, destination, blitMode, pickMipBySize, element);
}

// Validates everything before touching the current state, so a false return leaves the old store
// and fields in place. A mipCount of -1 asks for the count to be worked out: the full chain of the
// device size with mipmaps, otherwise 1.
bool Texture2D::InitTexture(int32_t width, int32_t height, int32_t format, uint32_t flags, int32_t imageCount,
                            int32_t mipCount, void* nativeTexture)
{
    // The unsigned casts turn negative sizes into huge ones, so a single comparison rejects both
    // ends of the range.
    if (static_cast<uint32_t>(width) > kMaxTextureEdge || static_cast<uint32_t>(height) > kMaxTextureEdge)
    {
        TextureLogError(GetInstanceID(), "Texture has out of range width / height");
        return false;
    }
    const TextureFormat textureFormat = static_cast<TextureFormat>(format);
    if (!IsValidTextureFormat(textureFormat))
    {
        TextureLogError(GetInstanceID(), "TextureFormat is invalid!");
        return false;
    }
    if (format >= 15 && format <= 22 && !GetGraphicsCaps().textureFormatSupported[format])
    {
        TextureLogError(GetInstanceID(), "TextureFormat %d is not supported on this platform", format);
        return false;
    }
    // A negative image count would size a store from nonsense.
    if (imageCount < 0)
        return false;
    const bool mipmaps = (flags & kTextureInitMipmaps) != 0;
    int64_t imageSize;
    if (mipCount != -1)
    {
        imageSize = mipmaps ? ComputeMipChainSize(width, height, textureFormat, mipCount)
                            : ComputeTextureSize(width, height, textureFormat);
    }
    else if (mipmaps)
    {
        mipCount = ComputeMipCount(ComputeDeviceTextureSize(width, true, textureFormat),
                                   ComputeDeviceTextureSize(height, true, textureFormat), 1);
        imageSize = ComputeMipChainSize(width, height, textureFormat, mipCount);
    }
    else
    {
        imageSize = ComputeTextureSize(width, height, textureFormat);
        mipCount = 1;
    }
    // The total has to fit a signed 32-bit size with room for one more pixel in uncompressed
    // formats. The sums are done in 64 bits so the comparison sees the real value, and the later
    // cast to m_CompleteImageSize cannot truncate.
    const int64_t extra = IsCompressedTextureFormat(textureFormat) ? 0 : GetBytesPerPixel(textureFormat);
    const int64_t total = imageSize * imageCount;
    if (imageSize > INT32_MAX || total > INT32_MAX || total + extra > INT32_MAX)
        return false;

    if (nativeTexture != nullptr)
    {
        if (GfxDevice* device = Texture2DDevice())
            device->RegisterNativeTexture(m_TexID, nativeTexture, kTexDim2D);
        // A wrapped native texture gets no pixel store. UnloadDeviceCopies later reads this flag
        // to know that the identifier must be unregistered.
        flags |= kTextureInitNoStore;
    }
    // With the keep flag only the pixels are dropped, and the uploaded flags stay set, so the
    // existing device texture remains until a later upload or unload.
    if ((flags & kTextureInitKeepDeviceTexture) != 0)
        Texture2DDropStore(m_TexData);
    else
        ReleaseStore();

    m_InitFlags = flags;
    m_TextureDimension = kTexDim2D;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_CompleteImageSize = static_cast<int32_t>(imageSize);
    m_ImageCount = imageCount;
    m_DeviceWidth = ComputeDeviceTextureSize(width, mipmaps, textureFormat);
    m_DeviceHeight = ComputeDeviceTextureSize(height, mipmaps, textureFormat);
    // A count that is not positive, or is longer than the device size's full chain, falls back to
    // 1 and is not trimmed: 64x64 has 7 levels, so a request for 8 gives 1.
    m_MipCount = mipCount > 0 && ComputeMipCount(m_DeviceWidth, m_DeviceHeight, 1) >= mipCount ? mipCount : 1;
    if ((flags & kTextureInitNoStore) == 0)
    {
        const MemoryLabel label = GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
        uint32_t storeFlags = kSharedTextureAllocate;
        if ((flags & kTextureInitNoFill) == 0)
            storeFlags |= kSharedTextureFill;
        m_TexData =
            new SharedTextureData(label, width, height, textureFormat, imageSize, imageCount, m_MipCount, storeFlags);
    }
    // The fallback to 1 avoids dividing by zero for an empty texture.
    m_TexelSize = Vector2f(m_DeviceWidth > 0 ? 1.0f / static_cast<float>(m_DeviceWidth) : 1.0f,
                           m_DeviceHeight > 0 ? 1.0f / static_cast<float>(m_DeviceHeight) : 1.0f);
    m_IsPowerOfTwo = Texture2DIsPowerOfTwo(m_Width) && Texture2DIsPowerOfTwo(m_Height);
    return true;
}

// Copy on write: a store held by others is duplicated before this texture changes it, and a store
// with a single holder is used as it is. The copy is made before the old reference is dropped,
// since it reads from that store.
void Texture2D::UnshareImageData()
{
    if (m_TexData == nullptr || m_TexData->GetRefCount() == 1)
        return;
    SharedTextureData* copy = new SharedTextureData(*m_TexData);
    m_TexData->UnrefAndDelete();
    m_TexData = copy;
}

// Unsharing comes before the view is taken; a view taken earlier would point into the shared
// pixels, and writes through it would reach the other holders.
bool Texture2D::GetWritableImage(ImageView& view, int32_t image, int32_t level)
{
    if (m_TexData == nullptr)
        return false;
    UnshareImageData();
    return m_TexData->GetImageView(view, image, level);
}

void Texture2D::ReleaseStore()
{
    Texture2DDropStore(m_TexData);
    UnloadDeviceCopies();
}

// Each uploaded flag is cleared even when there is no device, so repeated calls do not delete a
// texture twice.
void Texture2D::UnloadDeviceCopies()
{
    GfxDevice* device = Texture2DDevice();
    if ((m_InitFlags & kTextureInitNoStore) != 0 && m_TexID != 0 && device != nullptr)
        device->UnregisterNativeTexture(m_TexID);
    if (m_Uploaded)
    {
        if (device != nullptr)
            device->DeleteTexture(m_TexID);
        m_Uploaded = false;
    }
    if (m_PaddedCopyUploaded)
    {
        if (device != nullptr)
            device->DeleteTexture(m_PaddedTexID);
        m_PaddedCopyUploaded = false;
    }
}

// Creates an empty store of the device's size for the given format, with a full mip chain when the
// texture has mips, even if m_MipCount is shorter. Without withPixels it carries only sizes and
// counts. The caller owns the returned reference.
SharedTextureData* Texture2D::MakeDeviceSizedImage(TextureFormat format, bool withPixels) const
{
    const bool hasMips = HasMipMap();
    const int32_t w = ComputeDeviceTextureSize(m_Width, hasMips, format);
    const int32_t h = ComputeDeviceTextureSize(m_Height, hasMips, format);
    int32_t levels = 1;
    int64_t size;
    if (hasMips)
    {
        levels = ComputeMipCount(w, h, 1);
        size = ComputeFullMipChainSize(w, h, format);
    }
    else
    {
        size = ComputeTextureSize(w, h, format);
    }
    const int32_t images = m_TexData != nullptr ? m_TexData->GetImageCount() : 0;
    return new SharedTextureData(kMemTexture, w, h, format, size, images, levels,
                                 withPixels ? kSharedTextureAllocate | kSharedTextureFill : 0u);
}

// Needs a store to be present. Both results come back with a reference of their own that the
// caller must release, even when they point to the same store.
void Texture2D::PrepareUploadImages(SharedTextureData*& primary, SharedTextureData*& secondary)
{
    if (m_TextureDimension == kTexDimAny)
        m_TextureDimension = kTexDim2D;
    const TextureFormat format = m_TexData->GetFormat();
    const int32_t block = GetFormatBlockSize(format);
    if (GetDataWidth() % block == 0 && GetDataHeight() % block == 0 && (m_IsPowerOfTwo || IsNonPowerOfTwoSupported()))
    {
        // One reference for each result, on top of the one m_TexData holds.
        m_TexData->AddRef();
        m_TexData->AddRef();
        primary = secondary = m_TexData;
        m_TexelSize = Vector2f(1.0f / static_cast<float>(m_Width), 1.0f / static_cast<float>(m_Height));
        return;
    }
    // With lightmap code 6 no separate primary is built: the device-sized copy in the source
    // format takes that place below, and the untouched store becomes the secondary.
    const bool lightmapPadded = m_LightmapFormat == 6;
    // Without a device (batch mode) nothing receives the device-sized copies:
    // only their sizes and level counts are used, so their pixels are neither
    // allocated nor scaled.
    const bool withPixels = Texture2DDevice() != nullptr;
    primary = nullptr;
    // A compressed source gets an RGBA32 primary, while the secondary keeps the source format.
    if (!lightmapPadded)
        primary = MakeDeviceSizedImage(IsCompressedTextureFormat(format) ? TextureFormat::RGBA32 : format, withPixels);
    secondary = MakeDeviceSizedImage(format, withPixels);
    for (int32_t image = 0; withPixels && image < m_TexData->GetImageCount(); ++image)
    {
        for (int32_t level = 0; level < m_MipCount; ++level)
        {
            if (primary != nullptr && level < primary->GetMipCount())
                CopyImageLevel(*m_TexData, *primary, image, level, false, true);
            if (level < secondary->GetMipCount())
                CopyImageLevel(*m_TexData, *secondary, image, level, true, false);
        }
    }
    if (lightmapPadded)
    {
        primary = secondary;
        m_TexData->AddRef();
        secondary = m_TexData;
    }
}

// Sends one image, leaving out the largest levels as the global mip limit and the device's maximum
// size demand. For a 1024x1024 image with 11 levels and a limit of 1, the data starts after level
// 0 and 10 levels go out from 512x512. If no level fits, or the image has no bytes, the single
// fallback pixel is sent so the identifier still gets a texture.
void Texture2D::UploadImageToDevice(TextureID id, SharedTextureData& image, int32_t levels, uint32_t uploadFlags)
{
    TextureFormat format = image.GetFormat();
    int64_t offset = 0;
    int32_t w = image.GetWidth();
    int32_t h = image.GetHeight();
    int32_t skipped = 0;
    // The limit may not reach the last level's end: a one-level image skips nothing, whatever the
    // global setting.
    const int32_t limit = GetTextureMipLimit() < levels - 1 ? GetTextureMipLimit() : levels - 1;
    const uint8_t* data;
    int64_t dataSize = image.GetImageSize();
    if (SkipMipLevels(limit, format, levels, offset, w, h, skipped) && image.HasBytes())
    {
        data = image.GetData() + offset;
        dataSize -= offset;
    }
    else
    {
        data = kTexture2DFallbackPixel;
        dataSize = 4;
        w = h = 1;
        format = TextureFormat::ARGB32;
        levels = 1;
        skipped = 0;
    }
    const uint32_t flags = uploadFlags |
                           (static_cast<uint32_t>(m_LightmapFormat & 0xF) << kTextureUploadLightmapShift) |
                           (static_cast<uint32_t>(GetActiveTextureColorSpace()) << kTextureUploadColorSpaceShift);
    if (GfxDevice* device = Texture2DDevice())
        device->UploadTexture2D(id, kTexDim2D, data, static_cast<size_t>(dataSize), w, h, static_cast<int32_t>(format),
                                levels - skipped, flags);
}

void Texture2D::UploadTexture()
{
    if (m_TexData == nullptr)
    {
        TextureLogError(GetInstanceID(), "No texture data available to upload");
        return;
    }
    // A store that only describes its image (pixels streamed or absent) has
    // nothing to upload; device-sized copies of it would be sized from the
    // header alone.
    if (m_TexData->GetWidth() == 0 || m_TexData->GetHeight() == 0 || !m_TexData->HasBytes())
        return;
    SharedTextureData* primary = nullptr;
    SharedTextureData* secondary = nullptr;
    PrepareUploadImages(primary, secondary);
    // With code 6 the primary is the image the shader sees, so the device and texel sizes are
    // taken from it.
    if (m_LightmapFormat == 6)
    {
        m_DeviceWidth = primary->GetWidth();
        m_DeviceHeight = primary->GetHeight();
        m_TexelSize = Vector2f(1.0f / static_cast<float>(m_DeviceWidth), 1.0f / static_cast<float>(m_DeviceHeight));
    }
    int32_t levels = m_MipCount;
    const GfxDevice* device = Texture2DDevice();
    const int32_t renderer = device != nullptr ? device->GetRenderer() : 0;
    // These renderers are asked for the whole chain of the device size when texture storage is
    // missing, in place of the stored mip count.
    if ((renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
         renderer == kGfxRendererOpenGLCore) &&
        !GetGraphicsCaps().gles.hasTextureStorage)
        levels = HasMipMap() ? ComputeMipCount(m_DeviceWidth, m_DeviceHeight, 1) : 1;
    // A primary image may hold fewer levels than asked (a padded store built
    // for a different mip count); never send more levels than it has.
    if (levels > primary->GetMipCount())
        levels = primary->GetMipCount();
    const int32_t colorSpace = GetActiveTextureColorSpace();
    UploadImageToDevice(m_TexID, *primary, levels, m_IsReadable ? 3u : 1u);
    TextureIDRegistry::Register(m_TexID, this);
    const bool primaryNpot =
        !Texture2DIsPowerOfTwo(primary->GetWidth()) || !Texture2DIsPowerOfTwo(primary->GetHeight());
    ApplySamplerSettings(m_TextureSettings, m_TexID, GetDimension(), primary->GetMipCount() > 1, colorSpace,
                         GetShadowSamplingMode(), primaryNpot);
    m_Uploaded = true;
    // The reference is handed to the device and not dropped here, because a recorded upload may
    // still have to read the pixels on the render thread.
    if (GfxDevice* releaser = Texture2DDevice())
        releaser->ReleaseSharedTextureData(primary);
    else
        primary->UnrefAndDelete();

    // No padded copy is needed when the store already has the device's size. The secondary was not
    // sent to the device in this branch, so its reference can be dropped directly. A 100x60 store
    // with a 128x64 device size takes the other branch.
    if ((m_TexData->GetWidth() == m_DeviceWidth && m_TexData->GetHeight() == m_DeviceHeight) || m_LightmapFormat == 6)
    {
        secondary->UnrefAndDelete();
    }
    else
    {
        m_PaddedCopyUploaded = true;
        int32_t paddedLevels = levels < secondary->GetMipCount() ? levels : secondary->GetMipCount();
        UploadImageToDevice(m_PaddedTexID, *secondary, paddedLevels, 1u);
        TextureIDRegistry::Register(m_PaddedTexID, this);
        const bool secondaryNpot =
            !Texture2DIsPowerOfTwo(secondary->GetWidth()) || !Texture2DIsPowerOfTwo(secondary->GetHeight());
        ApplySamplerSettings(m_TextureSettings, m_PaddedTexID, GetDimension(), secondary->GetMipCount() > 1, colorSpace,
                             GetShadowSamplingMode(), secondaryNpot);
        if (GfxDevice* releaser = Texture2DDevice())
            releaser->ReleaseSharedTextureData(secondary);
        else
            secondary->UnrefAndDelete();
    }
    if (GfxDevice* namer = Texture2DDevice())
        namer->SetTextureName(m_TexID, GetName());
    // This has to come last, since the size check above still reads the store. Any reference
    // passed to the device keeps the pixels alive on its own.
    if (!m_IsReadable)
        Texture2DDropStore(m_TexData);
}

// Pixels from a side file take precedence; the store is uploaded only when no streamed upload was
// finished. Bit 0x20 in loadMode skips both.
void Texture2D::OnLoaded(int32_t loadMode)
{
    if ((loadMode & 0x20) != 0)
        return;
    if (!FinishStreamedUpload() && m_TexData != nullptr)
        UploadTexture();
}

bool Texture2D::FinishStreamedUpload()
{
    if (m_StreamData.path.empty())
        return false;
    if (m_TexData != nullptr && (m_TexData->GetWidth() != m_DeviceWidth || m_TexData->GetHeight() != m_DeviceHeight) &&
        m_LightmapFormat != 6)
        TextureIDRegistry::Register(GetTextureID(), this);
    const bool result = Texture::FinishStreamedUpload();
    Texture2DDropStore(m_TexData);
    return result;
}

// Describes the streamed upload without reading any pixels, applying the size rules of
// PrepareUploadImages to the file's image. It also changes this texture: the texel size, the
// uploaded flags and, for code 6, the device size are set here, before the pixels arrive.
void Texture2D::FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t mipsToSkip)
{
    const TextureFormat format = GetEffectiveFormat();
    int32_t levels = GetMipmapCount();
    int32_t w = m_Width;
    int32_t h = m_Height;
    // Starts at the image's position in the file, so SkipMipLevels moves it straight to the first
    // level to be read.
    int64_t offset = m_StreamData.offset;
    if (mipsToSkip > 0 && GetDimension() != kTexDimCube)
    {
        int32_t skipped = 0;
        SkipMipLevels(mipsToSkip, format, levels, offset, w, h, skipped);
        levels -= skipped;
    }
    request.format = static_cast<int32_t>(format);
    request.filePath = m_StreamData.path;
    request.fileOffset = static_cast<uint64_t>(offset);
    request.width = w;
    request.height = h;
    request.mipsToSkip = mipsToSkip;
    request.imageCount = m_ImageCount > 0 ? m_ImageCount : 1;
    if (HasMipMap())
        request.flags |= kAsyncUploadHasMips;
    // Crunched data has a variable length that cannot be worked out from the dimensions, so the
    // stored size is used.
    if (format == TextureFormat::DXT1Crunched || format == TextureFormat::DXT5Crunched)
        request.byteSize = m_StreamData.size;
    else
        request.byteSize = static_cast<uint64_t>(HasMipMap() ? ComputeFullMipChainSize(w, h, format)
                                                             : ComputeTextureSize(w, h, format));
    const int32_t block = GetFormatBlockSize(format);
    const bool hasMips = HasMipMap();
    const int32_t deviceW = ComputeDeviceTextureSize(w, hasMips, format);
    const int32_t deviceH = ComputeDeviceTextureSize(h, hasMips, format);
    if (w % block == 0 && h % block == 0 && (m_IsPowerOfTwo || IsNonPowerOfTwoSupported()))
    {
        // Uses the full data size, not the reduced w and h, so skipping levels does not change the
        // texel size.
        m_TexelSize = Vector2f(1.0f / static_cast<float>(GetDataWidth()), 1.0f / static_cast<float>(GetDataHeight()));
    }
    else
    {
        request.flags |= kAsyncUploadNeedsPreparedCopies;
        auto describe = [&](AsyncUploadImage& image, TextureFormat imageFormat)
        {
            image.format = static_cast<int32_t>(imageFormat);
            image.width = ComputeDeviceTextureSize(w, hasMips, imageFormat);
            image.height = ComputeDeviceTextureSize(h, hasMips, imageFormat);
            image.levels = hasMips ? ComputeMipCount(image.width, image.height, 1) : 1;
            image.byteSize =
                static_cast<uint64_t>(hasMips ? ComputeFullMipChainSize(image.width, image.height, imageFormat)
                                              : ComputeTextureSize(image.width, image.height, imageFormat));
            image.imageCount = request.imageCount;
        };
        describe(request.convertedImage, IsCompressedTextureFormat(format) ? TextureFormat::RGBA32 : format);
        describe(request.paddedImage, format);
        if (m_LightmapFormat == 6)
        {
            m_DeviceWidth = request.convertedImage.width;
            m_DeviceHeight = request.convertedImage.height;
        }
    }
    // The low byte of the flags carries the number of levels left after skipping; the mask keeps
    // the flag bits set above it.
    request.flags = (request.flags & ~0xFFu) | (static_cast<uint32_t>(levels) & 0xFF);
    if (w == deviceW && h == deviceH)
    {
        if (m_LightmapFormat != 6)
            m_Uploaded = true;
    }
    else if (m_LightmapFormat != 6)
    {
        m_PaddedCopyUploaded = true;
        request.paddedTexID = GetTextureID();
        request.flags |= kAsyncUploadPaddedCopy;
        m_Uploaded = true;
    }
    if (m_LightmapFormat == 6)
    {
        m_TexelSize = Vector2f(1.0f / static_cast<float>(m_DeviceWidth), 1.0f / static_cast<float>(m_DeviceHeight));
        m_Uploaded = true;
    }
}

// The filter is clamped in the stored settings themselves, before they are applied, so the main
// and the padded copy get the same values.
void Texture2D::ApplySettings()
{
    ClampFilterForTextureFormat(m_TextureSettings, static_cast<int32_t>(GetEffectiveFormat()));
    const int32_t colorSpace = GetActiveTextureColorSpace();
    ApplySamplerSettings(m_TextureSettings, m_TexID, GetDimension(), HasMipMap(), colorSpace, GetShadowSamplingMode(),
                         !m_IsPowerOfTwo);
    if (m_PaddedCopyUploaded)
        ApplySamplerSettings(m_TextureSettings, GetTextureID(), GetDimension(), HasMipMap(), colorSpace,
                             GetShadowSamplingMode(), !m_IsPowerOfTwo);
}

// Does nothing for a texture without mipmaps or without pixels in memory. The store is unshared
// first because the levels are rewritten in place.
void Texture2D::RebuildMipMap()
{
    if ((m_InitFlags & kTextureInitMipmaps) == 0 && !HasMipMap())
        return;
    if (m_TexData == nullptr || !m_TexData->HasBytes())
        return;
    UnshareImageData();
    if (IsCompressedTextureFormat(m_TexData->GetFormat()))
    {
        TextureLogError(GetInstanceID(), "Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    for (int32_t image = 0; image < m_TexData->GetImageCount(); ++image)
        RebuildStoreMipLevels(*m_TexData, image);
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    // Both flags are set before the upload starts: UploadTexture reads m_IsReadable to decide
    // whether to drop the store at its end. From then on the texture is neither unloaded without
    // force nor uploaded again through UploadToGfxDevice.
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_NotReloadable = true;
    }
    // Compressed levels cannot be rebuilt, so they are uploaded as stored even when new mipmaps
    // were asked for, which also avoids the error RebuildMipMap would log.
    if (IsCompressedTextureFormat(GetEffectiveFormat()) || !updateMipmaps)
        UploadWithoutRebuild();
    else
        RebuildMipMapAndUpload();
}
