#pragma once
// Texture2D: the texture with CPU-side pixels in a SharedTextureData store.
// It creates its store (InitTexture or a transfer), uploads it (with mip
// skipping, non-power-of-two handling and a padded second copy when the
// device needs one), and reads and writes its pixels on the CPU. Main thread
// only; the render thread sees only stores handed to UploadTexture2D, which
// writers never touch again (they unshare first).
//
// Serialized form (class version 2), after the name: m_Width, m_Height,
// m_CompleteImageSize, m_TextureFormat, m_MipCount, m_IsReadable (padded to
// 4), m_ImageCount, m_TextureDimension, m_TextureSettings, m_LightmapFormat,
// m_ColorSpace, "image data" (typeless), m_StreamData. A stored header that
// does not describe its pixels (bad format, sizes past 16384, an image size
// that is not the mip chain's) gives a texture without a store and an error
// naming it.
#include <cstdint>
#include <vector>

#include "Runtime/graphics/SharedTextureData.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/math/Color.h"

enum TextureInitFlags : uint32_t
{
    kTextureInitMipmaps = 1u << 0,
    kTextureInitNoFill = 1u << 2,
    kTextureInitKeepDeviceTexture = 1u << 3,
    kTextureInitNoStore = 1u << 4,
};

// Bits of the UploadTexture2D flag word beyond the two upload flags: the low
// four bits of the lightmap code and the colour space.
constexpr uint32_t kTextureUploadLightmapShift = 8;
constexpr uint32_t kTextureUploadColorSpaceShift = 12;

constexpr int32_t kMaxTextureEdge = 16384;

// LoadImage's request to keep a block-compressed format.
constexpr int32_t kLoadImageKeepCompressed = 2;

class Texture2D : public Texture
{
    VELTO_DECLARE_OBJECT_CLASS(Texture2D, Texture)
    VELTO_DECLARE_TRANSFERS()

    Texture2D(MemoryLabel label, ObjectCreationMode mode);
    ~Texture2D() override;

    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;
    // The loading step, run by the persistent manager right after the data is
    // read from its file (and before OnLoaded): queues the upload of streamed
    // pixels.
    void PostReadHook() override { StartStreamedUpload(1, 0); }
    void Reset() override;
    int64_t GetExtraMemorySize() const override { return 256; }

    void ApplySettings() override;
    TextureID GetTextureID() const override { return m_PaddedCopyUploaded ? m_PaddedTexID : m_TexID; }
    int32_t GetGPUWidth() const override { return m_DeviceWidth; }
    int32_t GetGPUHeight() const override { return m_DeviceHeight; }
    Vector2f GetTexelSize() const override;
    bool IsNonPowerOfTwoSupported() const override;
    bool CanReloadDeviceData() const override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return m_TextureDimension; }
    bool FinishStreamedUpload() override;
    void FillAsyncUploadRequest(AsyncUploadRequest& request, int32_t mipsToSkip) override;
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageBuffer& destination, int32_t blitMode, bool pickMipBySize, int32_t element) override;

    virtual void UploadTexture();
    int32_t GetTextureFormat() const { return m_TextureFormat; }
    // The store's format, else m_TextureFormat, else RGBA32... ARGB32 (5).
    TextureFormat GetEffectiveFormat() const;
    virtual bool InitTexture(int32_t width, int32_t height, int32_t format, uint32_t flags, int32_t imageCount,
                             int32_t mipCount, void* nativeTexture = nullptr);
    void RebuildMipMapAndUpload()
    {
        RebuildMipMap();
        UploadTexture();
    }
    void UploadWithoutRebuild() { UploadTexture(); }
    virtual void RebuildMipMap();

    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    void UnshareImageData();
    bool GetWritableImage(ImageView& view, int32_t image, int32_t level);
    void ReleaseStore();
    void UnloadDeviceCopies();

    SharedTextureData* GetStore() { return m_TexData; }
    const SharedTextureData* GetStore() const { return m_TexData; }
    TextureID GetPaddedTextureID() const { return m_PaddedTexID; }
    bool IsUploaded() const { return m_Uploaded; }
    bool IsPaddedCopyUploaded() const { return m_PaddedCopyUploaded; }
    uint32_t GetInitFlags() const { return m_InitFlags; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }

    // ---- Pixel access (Texture2D_Pixels.cpp) ----
    bool CheckPixelAccess();
    void SetPixel(int32_t image, int32_t x, int32_t y, const ColorRGBAf& color);
    ColorRGBAf GetPixel(int32_t image, int32_t x, int32_t y);
    ColorRGBAf GetPixelBilinear(int32_t image, float u, float v);
    void SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t colorCount,
                   const ColorRGBAf* colors, int32_t level, int32_t image);
    bool GetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t level, ColorRGBAf* colors,
                   int32_t image);
    bool GetPixels32(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t level, ColorRGBA32* colors,
                     int32_t image);
    void SetPixels32(int32_t level, const ColorRGBA32* colors, int32_t count);
    // flags byte 0: flip vertically; byte 1: recalculate mip maps.
    void ReadPixels(int32_t image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destX, int32_t destY,
                    uint32_t flags);
    // kind 0 PNG, 1 JPG (parameter = quality), 2 EXR (parameter = flags).
    bool EncodeTo(int32_t kind, int32_t parameter, std::vector<uint8_t>& bytes);
    bool EncodeToPNG(std::vector<uint8_t>& bytes) { return EncodeTo(0, 0, bytes); }
    // Decodes PNG or JPEG bytes into the texture; undecodable bytes give the
    // 8 x 8 question-mark picture and still succeed. compress
    // kLoadImageKeepCompressed asks to keep a block-compressed format; this
    // player has no block compressor, so the decoded pixels are kept in the
    // decoded format instead of being left out of a compressed texture that
    // nothing fills.
    bool LoadImage(const uint8_t* bytes, size_t size, int32_t compress, bool markNonReadable);
    // The decoding half of LoadImage: fills the store (or the fallback
    // picture) and applies markNonReadable, without the mip rebuild and upload.
    bool LoadImageIntoTexture(const uint8_t* bytes, size_t size, int32_t compress, bool markNonReadable);

protected:
    // The checks a block read or write of one level of one image passes first:
    // pixel access, then the level, then the image (named after the caller).
    bool CheckPixelBlock(int32_t level, int32_t image, const char* caller);
    // The first level of an image for a single-pixel read, after the pixel
    // access and image checks (named after the caller); null when one fails.
    const uint8_t* PixelReadImage(int32_t image, const char* caller);
    bool ReadStoredHeader(int32_t width, int32_t height, int32_t imageSize, int32_t format, int32_t mipCount,
                          int32_t imageCount, int32_t byteCount);
    template <typename TTransfer>
    void TransferRead(TTransfer& transfer, bool swapped, bool tolerant);
    template <typename TransferFunction>
    void TransferWrite(TransferFunction& transfer);
    void PrepareUploadImages(SharedTextureData*& primary, SharedTextureData*& secondary);
    SharedTextureData* MakeDeviceSizedImage(TextureFormat format, bool withPixels) const;
    void UploadImageToDevice(TextureID id, SharedTextureData& image, int32_t levels, uint32_t uploadFlags);

    int32_t m_TextureDimension = kTexDimNone;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_TextureFormat = -1;
    int32_t m_CompleteImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_DeviceWidth = 0;
    int32_t m_DeviceHeight = 0;
    uint32_t m_InitFlags = 0;
    bool m_IsPowerOfTwo = true;
    bool m_Uploaded = false;
    bool m_PaddedCopyUploaded = false;
    bool m_IsReadable = true;
    bool m_NotReloadable = false;
    TextureID m_PaddedTexID = 0;
};

// Recomputes levels 1 .. mip count - 1 of one image of a store from its
// level 0, each level filtered from the one above it. A store holding the
// full chain gets what CreateMipMap gives; a shorter chain gets its own levels
// and nothing past them.
void RebuildStoreMipLevels(SharedTextureData& store, int32_t image);
// One side of the device copy of a texture side.
int32_t ComputeDeviceTextureSize(int32_t size, bool hasMips, TextureFormat format);
// Skips up to n levels (never leaving a side below 8, then more while a side
// exceeds the device maximum); false when the last level still does not fit.
bool SkipMipLevels(int32_t n, TextureFormat format, int32_t levels, int64_t& offset, int32_t& width, int32_t& height,
                   int32_t& skipped);
// The level of a source whose size first fits the target.
inline int32_t MipLevelForSize(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight)
{
    return FindMatchingMipLevel(sourceWidth, sourceHeight, targetWidth, targetHeight);
}
