/*
 * Finds images and mip levels inside one byte buffer and copies levels from one store to another.
 * Access to a level goes through GetLevelData, whose null result makes the copy routines stop
 * without writing. CopyImageLevel chooses the path: whole blocks through CopyImageLevelBlocks when
 * source and destination share a compressed format, otherwise pixels through ExtractImageLevel,
 * which decodes a compressed source into a temporary image before blitting. Both paths choose the
 * source level by comparing sizes, so source and destination may have different dimensions.
 */
#include "Runtime/graphics/SharedTextureData.h"

#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/graphics/SoftwareTextureDecompressor.h"

SharedTextureData::SharedTextureData(MemoryLabel label, int32_t width, int32_t height, TextureFormat format,
                                     int64_t imageSize, int32_t imageCount, int32_t mipCount, uint32_t flags)
    : m_Bytes(label)
    , m_Width(width)
    , m_Height(height)
    , m_Format(format)
    , m_ImageSize(imageSize)
    , m_ImageCount(imageCount)
    , m_MipCount(mipCount)
{
    // The sizes are recorded even when no bytes are allocated; HasBytes tells the two states
    // apart.
    if ((flags & kSharedTextureAllocate) == 0 || imageSize <= 0 || imageCount <= 0)
        return;
    // The spare pixel of an uncompressed store: one 4 by 4 image at 4 bytes per pixel without
    // smaller levels takes 64 + 4 = 68 bytes.
    const int64_t extra = IsCompressedTextureFormat(format) ? 0 : GetBytesPerPixel(format);
    const size_t bytes = static_cast<size_t>(imageSize * imageCount + extra);
    if ((flags & kSharedTextureFill) != 0)
        m_Bytes.ResizeFill(bytes, 0xCD, true);
    else
        m_Bytes.Resize(bytes, true);
}

// The base is constructed afresh instead of copied, so references held on the other store do not
// carry over.
SharedTextureData::SharedTextureData(const SharedTextureData& other)
    : ThreadSharedObject()
    , m_Bytes(other.m_Bytes)
    , m_Width(other.m_Width)
    , m_Height(other.m_Height)
    , m_Format(other.m_Format)
    , m_ImageSize(other.m_ImageSize)
    , m_ImageCount(other.m_ImageCount)
    , m_MipCount(other.m_MipCount)
{
}

// A size never drops below 1: a 256 by 64 store has level 7 at 2 by 1, because 64 >> 7 is 0.
int32_t SharedTextureData::GetLevelWidth(int32_t level) const
{
    const int32_t w = m_Width >> level;
    return w > 0 ? w : 1;
}

int32_t SharedTextureData::GetLevelHeight(int32_t level) const
{
    const int32_t h = m_Height >> level;
    return h > 0 ? h : 1;
}

// Whole images are skipped first, then the levels above the wanted one. For a 4 by 4 image at 4
// bytes per pixel, level 1 starts 64 bytes into its image. Nothing is range-checked here;
// GetLevelData does that.
int64_t SharedTextureData::GetLevelOffset(int32_t image, int32_t level) const
{
    return int64_t(image) * m_ImageSize + ComputeMipChainSize(m_Width, m_Height, m_Format, level);
}

uint8_t* SharedTextureData::GetLevelData(int32_t image, int32_t level)
{
    return const_cast<uint8_t*>(static_cast<const SharedTextureData*>(this)->GetLevelData(image, level));
}

const uint8_t* SharedTextureData::GetLevelData(int32_t image, int32_t level) const
{
    if (image < 0 || image >= m_ImageCount || level < 0 || level >= m_MipCount || m_Bytes.empty())
        return nullptr;
    const int64_t offset = GetLevelOffset(image, level);
    const int64_t size = ComputeTextureSize(GetLevelWidth(level), GetLevelHeight(level), m_Format);
    // Valid image and level numbers are not enough, since the image size and mip count come from
    // the constructor's caller. The level's last byte must lie inside the buffer too.
    if (offset < 0 || offset + size > static_cast<int64_t>(m_Bytes.size()))
        return nullptr;
    return m_Bytes.data() + offset;
}

// The view points straight into the store, with rows packed without padding, so writing to it
// changes the store and it must not outlive the bytes. On false the view is unchanged.
bool SharedTextureData::GetImageView(ImageView& view, int32_t image, int32_t level)
{
    if (m_Bytes.empty() || IsCompressedTextureFormat(m_Format))
        return false;
    uint8_t* data = GetLevelData(image, level);
    if (data == nullptr)
        return false;
    const int32_t width = GetLevelWidth(level);
    view = ImageView(width, GetLevelHeight(level), width * GetBytesPerPixel(m_Format), m_Format, data);
    return true;
}

namespace
{
// Rounds down, so 300 gives 8. Zero and negative values give 0.
int32_t SharedTextureFloorLog2(int32_t value)
{
    int32_t result = 0;
    while (value > 1)
    {
        value >>= 1;
        ++result;
    }
    return result;
}
} // namespace

// Compares sizes by their rounded-down powers of two and takes the larger step of the two axes.
// From 1024 by 512 to 128 by 128 the steps are 3 and 2, so level 3 (128 by 64) is chosen. A source
// smaller than the target gives level 0.
int32_t FindMatchingMipLevel(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight)
{
    const int32_t byWidth = SharedTextureFloorLog2(sourceWidth) - SharedTextureFloorLog2(targetWidth);
    const int32_t byHeight = SharedTextureFloorLog2(sourceHeight) - SharedTextureFloorLog2(targetHeight);
    const int32_t level = byWidth > byHeight ? byWidth : byHeight;
    return level > 0 ? level : 0;
}

bool ExtractImageLevel(const SharedTextureData& source, const ImageView& view, int32_t blitMode, bool matchLevel,
                       int32_t image)
{
    int32_t level =
        matchLevel ? FindMatchingMipLevel(source.GetWidth(), source.GetHeight(), view.GetWidth(), view.GetHeight()) : 0;
    if (level > source.GetMipCount() - 1)
        level = source.GetMipCount() - 1;
    // A mip count of 0 makes the limit above -1; this brings it back to 0, and GetLevelData then
    // refuses the level.
    if (level < 0)
        level = 0;
    const uint8_t* data = source.GetLevelData(image, level);
    if (data == nullptr)
        return false;
    const int32_t w = source.GetLevelWidth(level);
    const int32_t h = source.GetLevelHeight(level);
    const TextureFormat format = source.GetFormat();
    ImageBuffer decoded;
    ImageView from;
    if (!IsCompressedTextureFormat(format))
    {
        from = ImageView(w, h, w * GetBytesPerPixel(format), format, const_cast<uint8_t*>(data));
    }
    else
    {
        // HDR blocks keep their range in half floats where the device samples
        // them; everything else decodes to 8-bit RGBA.
        const TextureFormat decodedFormat =
            format == TextureFormat::BC6H &&
                    GetGraphicsCaps().textureFormatSupported[static_cast<int32_t>(TextureFormat::RGBAHalf)]
                ? TextureFormat::RGBAHalf
                : TextureFormat::RGBA32;
        // The temporary image is rounded up to whole 4 by 4 blocks: a width of 5 becomes 8, and 8
        // stays 8. The decoder gets these values as its row length and row count.
        const int32_t paddedWidth = (w + 3) / 4 * 4;
        const int32_t paddedHeight = (h + 3) / 4 * 4;
        decoded.Reformat(paddedWidth, paddedHeight, decodedFormat, true);
        const size_t levelBytes = static_cast<size_t>(ComputeTextureSize(w, h, format));
        if (!SoftwareTextureDecompressor(format, decodedFormat, w, h, data, levelBytes, paddedWidth, paddedHeight,
                                         decoded.GetData()))
            return false;
        // Only the real w by h pixels are passed on, so the padding of the last blocks does not
        // reach the view.
        from = ImageView::GetSubImage(decoded, 0, 0, w, h);
    }
    BlitImage(view, from, static_cast<BlitMode>(blitMode));
    // The size passed is the part the level really covers, cut to the view: a 100-wide level in a
    // 128-wide view has its edge at 100.
    if (blitMode == 0)
        ExtendImageEdges(view, w < view.GetWidth() ? w : view.GetWidth(), h < view.GetHeight() ? h : view.GetHeight());
    return true;
}

void CopyImageLevelBlocks(const SharedTextureData& source, uint8_t* target, int32_t w, int32_t h, int32_t image)
{
    const TextureFormat format = source.GetFormat();
    int32_t sourceLevel = FindMatchingMipLevel(source.GetWidth(), source.GetHeight(), w, h);
    if (sourceLevel > source.GetMipCount() - 1)
        sourceLevel = source.GetMipCount() - 1;
    const uint8_t* from = source.GetLevelData(image, sourceLevel);
    if (from == nullptr)
        return;
    const int32_t sw = source.GetLevelWidth(sourceLevel);
    const int32_t sh = source.GetLevelHeight(sourceLevel);
    // The padded copy must hold the source's blocks; a smaller target (a
    // source level larger than the device level) is left zeroed.
    const int32_t block = GetFormatBlockSize(format);
    // Sizes are compared in blocks, rounded up. With 4-pixel blocks a source 10 wide needs 3
    // blocks, which a target of 12 holds and a target of 8 does not.
    if ((sw + block - 1) / block > (w + block - 1) / block || (sh + block - 1) / block > (h + block - 1) / block)
    {
        std::memset(target, 0, static_cast<size_t>(ComputeTextureSize(w, h, format)));
        return;
    }
    CopyCompressedImagePadded(format, from, ComputeTextureSize(sw, sh, format), sw, sh, target,
                              ComputeTextureSize(w, h, format), w, h, true);
}

void CopyImageLevel(const SharedTextureData& source, SharedTextureData& destination, int32_t image, int32_t level,
                    bool blockCopy, bool convertMode)
{
    if (source.GetWidth() == 0 || source.GetHeight() == 0)
        return;
    const int32_t w = destination.GetLevelWidth(level);
    const int32_t h = destination.GetLevelHeight(level);
    uint8_t* target = destination.GetLevelData(image, level);
    if (target == nullptr)
        return;
    const TextureFormat format = destination.GetFormat();
    if (blockCopy && IsCompressedTextureFormat(format))
    {
        // Blocks cannot be converted, so with different formats the destination level keeps its
        // old contents.
        if (source.GetFormat() == format)
            CopyImageLevelBlocks(source, target, w, h, image);
        return;
    }
    ImageView view;
    // This also ends the call for a compressed destination when blockCopy is off, since a view
    // needs plain pixels.
    if (!destination.GetImageView(view, image, level))
        return;
    // The source level follows from the view's size, not from the level argument: level 1 of a
    // 256-wide destination is 128 wide, which in a 512-wide square source is level 2.
    ExtractImageLevel(source, view, convertMode ? 2 : 0, true, image);
}
