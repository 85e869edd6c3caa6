#include "Runtime/graphics/TextureFormat.h"

#include <algorithm>
#include <cstring>

namespace
{
const int32_t kTextureFormatBytesPerPixel[kTextureFormatCount] = {
    0,  1, 2, 3,  4, 4, 16, 2, 3, 2, // 0-9
    0,  0, 0, 2,  4, 2, 4,  8, 4, 8, // 10-19
    16, 2, 4, 12, 0, 0, 0,  0, 0, 0, // 20-29
    0,  0, 0, 0,  0, 0, 0,  0, 0, 0, // 30-39
    0,  0, 0, 0,  0, 0, 0,  0, 0, 0, // 40-49
    0,  0, 0, 0,  0, 0, 0,  0, 0, 0, // 50-59
    0,  0, 2, 1,                     // 60-63
};

int32_t TextureFormatValue(TextureFormat format)
{
    return static_cast<int32_t>(format);
}

bool TextureFormatIn(TextureFormat format, int32_t first, int32_t last)
{
    const int32_t value = TextureFormatValue(format);
    return value >= first && value <= last;
}

bool TextureFormatIsOneOf(TextureFormat format, std::initializer_list<int32_t> values)
{
    const int32_t value = TextureFormatValue(format);
    return std::find(values.begin(), values.end(), value) != values.end();
}

bool TextureFormatIsAstc(TextureFormat format)
{
    return TextureFormatIn(format, 48, 59);
}

int32_t TextureFormatAstcBlockEdge(TextureFormat format)
{
    static const int32_t kEdges[6] = {4, 5, 6, 8, 10, 12};
    return kEdges[(TextureFormatValue(format) - 48) % 6];
}

int64_t TextureFormatCeilDiv(int64_t value, int64_t divisor)
{
    return (value + divisor - 1) / divisor;
}
} // namespace

int32_t GetBytesPerPixel(TextureFormat format)
{
    const int32_t value = TextureFormatValue(format);
    if (value < 0 || value >= kTextureFormatCount)
        return 0;
    return kTextureFormatBytesPerPixel[value];
}

bool IsValidTextureFormat(TextureFormat format)
{
    return TextureFormatIn(format, 1, 27) || TextureFormatIn(format, 30, 36) || TextureFormatIn(format, 41, 63);
}

bool IsCompressedTextureFormat(TextureFormat format)
{
    return TextureFormatIn(format, 10, 12) || TextureFormatIn(format, 24, 36) || TextureFormatIn(format, 41, 59);
}

bool IsHalfFormat(TextureFormat format)
{
    return TextureFormatIn(format, 15, 17);
}

bool IsFloatFormat(TextureFormat format)
{
    return TextureFormatIsOneOf(format, {6, 18, 19, 20, 23});
}

bool IsHDRFormat(TextureFormat format)
{
    return TextureFormatIsOneOf(format, {6, 22, 23, 24}) || TextureFormatIn(format, 15, 20);
}

bool HasAlphaChannel(TextureFormat format)
{
    return TextureFormatIsOneOf(format, {1, 2, 4, 5, 6, 9, 11, 12, 13, 14, 17, 20, 25, 31, 33, 36, 46, 47, 61}) ||
           TextureFormatIn(format, 54, 59);
}

int32_t GetFormatBlockSize(TextureFormat format)
{
    return TextureFormatIn(format, 10, 12) || TextureFormatIn(format, 24, 29) || TextureFormatIn(format, 34, 36) ||
                   TextureFormatIn(format, 41, 47)
               ? 4
               : 1;
}

int32_t GetFormatMinimumSize(TextureFormat format)
{
    if (TextureFormatIn(format, 30, 31))
        return 16;
    if (TextureFormatIsOneOf(format, {32, 33, 60, 61}))
        return 8;
    if (TextureFormatIn(format, 10, 12) || TextureFormatIn(format, 24, 27) || TextureFormatIn(format, 34, 36) ||
        TextureFormatIn(format, 41, 47))
        return 4;
    return 1;
}

bool IsValidReadPixelsFormat(TextureFormat format, int32_t rendererKind)
{
    if (TextureFormatIsOneOf(format, {3, 4, 5, 6, 17, 20}))
        return true;
    return format == TextureFormat::Alpha8 && (rendererKind == 8 || rendererKind == 11 || rendererKind == 16);
}

bool IsDepthRenderTextureFormat(int32_t renderTextureFormat)
{
    return renderTextureFormat == 1 || renderTextureFormat == 3;
}

bool IsFloatOrDepthRenderTextureFormat(int32_t renderTextureFormat)
{
    return (renderTextureFormat >= 1 && renderTextureFormat <= 3) ||
           (renderTextureFormat >= 11 && renderTextureFormat <= 15) || renderTextureFormat == 22;
}

bool IsBlittableFormat(TextureFormat format)
{
    return TextureFormatIn(format, 1, 8) || TextureFormatIn(format, 13, 23) || TextureFormatIn(format, 62, 63) ||
           format == TextureFormat::ABGR32;
}

int32_t ComputeRowBytes(int32_t width, TextureFormat format)
{
    return width * GetBytesPerPixel(format);
}

int64_t ComputeTextureSize(int32_t width, int32_t height, TextureFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    const int64_t w = width;
    const int64_t h = height;
    const int64_t blocks = TextureFormatCeilDiv(w, 4) * TextureFormatCeilDiv(h, 4);
    if (TextureFormatIsOneOf(format, {10, 26, 35}))
        return blocks * 8;
    if (TextureFormatIsOneOf(format, {11, 12, 24, 25, 27, 36}))
        return blocks * 16;
    if (TextureFormatIn(format, 30, 31))
        return (std::max<int64_t>(w, 16) * std::max<int64_t>(h, 8) * 2 + 7) / 8;
    if (TextureFormatIn(format, 32, 33))
        return (std::max<int64_t>(w, 8) * std::max<int64_t>(h, 8) * 4 + 7) / 8;
    // ETC and EAC count pixels from a 4 x 4 minimum, not whole blocks.
    if (TextureFormatIsOneOf(format, {34, 41, 42, 45, 46, 60}))
        return (std::max<int64_t>(w, 4) * std::max<int64_t>(h, 4) * 4 + 7) / 8;
    if (TextureFormatIsOneOf(format, {43, 44, 47, 61}))
        return std::max<int64_t>(w, 4) * std::max<int64_t>(h, 4);
    if (TextureFormatIsAstc(format))
    {
        const int32_t edge = TextureFormatAstcBlockEdge(format);
        return TextureFormatCeilDiv(w, edge) * TextureFormatCeilDiv(h, edge) * 16;
    }
    if (format == TextureFormat::YUY2)
        return w * h * 2;
    return h * w * GetBytesPerPixel(format);
}

int32_t ComputeMipCount(int32_t width, int32_t height, int32_t depth)
{
    const uint32_t largest =
        std::max({static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(depth)});
    int32_t count = 0;
    for (uint32_t size = largest; size != 0; size >>= 1)
        ++count;
    return count;
}

int64_t ComputeMipChainSize(int32_t width, int32_t height, TextureFormat format, int32_t count)
{
    if (width == 0 || height == 0)
        return 0;
    int64_t total = 0;
    for (int32_t level = 0; level < count && level < 32; ++level)
        total += ComputeMipLevelSize(width, height, format, level);
    return total;
}

int64_t ComputeFullMipChainSize(int32_t width, int32_t height, TextureFormat format)
{
    return ComputeMipChainSize(width, height, format, ComputeMipCount(width, height, 1));
}

int64_t ComputeMipLevelSize(int32_t width, int32_t height, TextureFormat format, int32_t level)
{
    if (level < 0 || level >= 32)
        return ComputeTextureSize(width > 0 ? 1 : width, height > 0 ? 1 : height, format);
    return ComputeTextureSize(std::max(width >> level, 1), std::max(height >> level, 1), format);
}

namespace
{
// The block layout a padded copy walks: blocks of blockWidth x blockHeight
// pixels of blockBytes each, row by row, over an image first raised to the
// format's smallest size (PVRTC codes at least 2 x 2 blocks).
struct TextureFormatBlockLayout
{
    int64_t blockWidth = 4;
    int64_t blockHeight = 4;
    int64_t blockBytes = 16;
    int64_t minimumWidth = 1;
    int64_t minimumHeight = 1;

    int64_t RowBytes(int64_t width) const
    {
        return TextureFormatCeilDiv(std::max(width, minimumWidth), blockWidth) * blockBytes;
    }
    int64_t Rows(int64_t height) const { return TextureFormatCeilDiv(std::max(height, minimumHeight), blockHeight); }
};

TextureFormatBlockLayout TextureFormatBlocksOf(TextureFormat format)
{
    TextureFormatBlockLayout layout;
    if (TextureFormatIsAstc(format))
    {
        layout.blockWidth = layout.blockHeight = TextureFormatAstcBlockEdge(format);
    }
    else if (TextureFormatIn(format, 30, 31))
    {
        // 2 bits per pixel: 8 x 4 pixels in 8 bytes, at least 16 x 8 pixels.
        layout = {8, 4, 8, 16, 8};
    }
    else if (TextureFormatIn(format, 32, 33))
    {
        // 4 bits per pixel: 4 x 4 pixels in 8 bytes, at least 8 x 8 pixels.
        layout = {4, 4, 8, 8, 8};
    }
    else if (TextureFormatIsOneOf(format, {10, 26, 34, 35, 41, 42, 45, 46}))
    {
        layout.blockBytes = 8;
    }
    return layout;
}
} // namespace

int64_t ComputeDeviceImageSize(int32_t width, int32_t height, TextureFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    // ETC and EAC stores count pixels; a device takes whole 4 x 4 blocks.
    if (TextureFormatIsOneOf(format, {34, 41, 42, 43, 44, 45, 46, 47}))
    {
        const TextureFormatBlockLayout layout = TextureFormatBlocksOf(format);
        return layout.RowBytes(width) * layout.Rows(height);
    }
    return ComputeTextureSize(width, height, format);
}

void CopyCompressedImagePadded(TextureFormat format, const uint8_t* source, int64_t sourceBytes, int32_t sourceWidth,
                               int32_t sourceHeight, uint8_t* destination, int64_t destinationBytes,
                               int32_t destinationWidth, int32_t destinationHeight, bool zeroFill)
{
    if (source == nullptr || destination == nullptr || sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 ||
        destinationHeight <= 0 || destinationBytes <= 0)
        return;
    const TextureFormatBlockLayout layout = TextureFormatBlocksOf(format);
    const int64_t sourceRowBytes = layout.RowBytes(sourceWidth);
    const int64_t destinationRowBytes = layout.RowBytes(destinationWidth);
    const int64_t sourceRows = layout.Rows(sourceHeight);
    const int64_t destinationRows = layout.Rows(destinationHeight);
    // A smaller destination would be written past its end; copy only what fits.
    const int64_t copyBytes = std::min(sourceRowBytes, destinationRowBytes);
    const int64_t copyRows = std::min(sourceRows, destinationRows);
    // ETC and EAC sizes count pixels, not whole blocks, so a side that is not
    // a multiple of 4 stores fewer bytes than its blocks span, in the source
    // and in a destination level alike: read no further than the source
    // holds, zero the blocks it lacks, and write no further than the
    // destination holds.
    const int64_t available = std::max<int64_t>(sourceBytes, 0);
    auto zero = [&](int64_t from, int64_t count)
    {
        const int64_t end = std::min(from + count, destinationBytes);
        if (end > from)
            std::memset(destination + from, 0, static_cast<size_t>(end - from));
    };
    for (int64_t row = 0; row < copyRows; ++row)
    {
        const int64_t targetStart = row * destinationRowBytes;
        if (targetStart >= destinationBytes)
            return;
        const int64_t room = std::min(copyBytes, destinationBytes - targetStart);
        const int64_t rowStart = row * sourceRowBytes;
        const int64_t present = std::clamp<int64_t>(available - rowStart, 0, room);
        if (present > 0)
            std::memcpy(destination + targetStart, source + rowStart, static_cast<size_t>(present));
        zero(targetStart + present, room - present);
        if (zeroFill)
            zero(targetStart + copyBytes, destinationRowBytes - copyBytes);
    }
    if (zeroFill && destinationRows > copyRows)
        zero(copyRows * destinationRowBytes, (destinationRows - copyRows) * destinationRowBytes);
}
