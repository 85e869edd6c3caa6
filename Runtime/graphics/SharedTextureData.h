#pragma once
// SharedTextureData: the reference-counted CPU image store of a 2D texture
// (or cube map). All images lie one after another, each with its mip levels
// largest first; uncompressed stores carry one spare pixel after the last
// image. The render thread may hold a reference while it uploads, so writers
// copy the store first when it is shared (Texture2D::UnshareImageData). The
// reference count is atomic; the pixels are not synchronised.
//
// The image-level routines below copy one image and level of a store into
// another store or a view; they serve padded and decompressed upload copies
// and pixel read-back.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/graphics/Image.h"

enum SharedTextureDataFlags : uint32_t
{
    kSharedTextureAllocate = 1,
    kSharedTextureFill = 2, // with allocate: every byte 0xCD
};

class SharedTextureData : public ThreadSharedObject
{
public:
    SharedTextureData(MemoryLabel label, int32_t width, int32_t height, TextureFormat format, int64_t imageSize,
                      int32_t imageCount, int32_t mipCount, uint32_t flags);
    // A copy of other's bytes (under the same label) and sizes, count 1.
    explicit SharedTextureData(const SharedTextureData& other);

    uint8_t* GetData() { return m_Bytes.data(); }
    const uint8_t* GetData() const { return m_Bytes.data(); }
    size_t GetDataSize() const { return m_Bytes.size(); }
    bool HasBytes() const { return !m_Bytes.empty(); }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    int64_t GetImageSize() const { return m_ImageSize; }
    int32_t GetImageCount() const { return m_ImageCount; }
    int32_t GetMipCount() const { return m_MipCount; }
    int32_t GetLevelWidth(int32_t level) const;
    int32_t GetLevelHeight(int32_t level) const;
    // Byte offset of a level of an image.
    int64_t GetLevelOffset(int32_t image, int32_t level) const;
    // Null when the level does not lie inside the bytes.
    uint8_t* GetLevelData(int32_t image, int32_t level);
    const uint8_t* GetLevelData(int32_t image, int32_t level) const;

    // False without bytes, for compressed formats and out-of-range levels.
    bool GetImageView(ImageView& view, int32_t image, int32_t level);

private:
    ~SharedTextureData() override = default;

    dynamic_array<uint8_t> m_Bytes;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    TextureFormat m_Format = TextureFormat::None;
    int64_t m_ImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_MipCount = 1;
};

// The level of a (sourceWidth x sourceHeight) image whose size first fits
// (targetWidth x targetHeight).
int32_t FindMatchingMipLevel(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight);

// Fills view from one image of source: level 0, or the best-matching level
// when matchLevel. Compressed levels are decoded in software first (false
// when that fails; the view is then untouched). Mode 0 copies and repeats the
// edge pixels past the level's size.
bool ExtractImageLevel(const SharedTextureData& source, const ImageView& view, int32_t blitMode, bool matchLevel,
                       int32_t image);

// Copies one image and level of source into the same image and level of
// destination: whole blocks padded with zeros when blockCopy and the
// destination is compressed, else through ExtractImageLevel (mode 2 when
// convertMode, else 0).
void CopyImageLevel(const SharedTextureData& source, SharedTextureData& destination, int32_t image, int32_t level,
                    bool blockCopy, bool convertMode);
// The whole-block copy of CopyImageLevel: the source level best matching
// w x h of the image into target (w x h of the same compressed format),
// padded with zero blocks; all zeros when the source level does not fit.
void CopyImageLevelBlocks(const SharedTextureData& source, uint8_t* target, int32_t w, int32_t h, int32_t image);
