/*
 * Owns pixel stores and moves pixels between images. A view pairs a size, format and row stride
 * with a data pointer, and that pointer is null whenever the size or format cannot hold pixels,
 * which later operations test. A buffer adds a 16-byte-aligned store and its recorded size, so
 * that Reformat can keep the store when a new shape fits. BlitImage hands copies and plain scales
 * to ImageBlitter and runs the Resample mode itself, converting before or after ResampleImage as
 * the two formats require.
 */
#include "Runtime/graphics/Image.h"

#include "Runtime/graphics/ImageBlitter.h"
#include "Runtime/memory/MemoryLabels.h"
#include "Runtime/memory/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace
{
uint8_t* ImageDataIfValid(int32_t width, int32_t height, TextureFormat format, void* data)
{
    if (width <= 0 || height <= 0 || !IsBlittableFormat(format))
        return nullptr;
    return static_cast<uint8_t*>(data);
}

// Pixel bytes plus one spare pixel, worked out in 64 bits. Allocate records this figure and
// Reformat compares against it, so both must use the same formula; 4x4 RGBA32 gives 64 + 4 = 68.
int64_t ImageStoreBytes(int32_t width, int32_t height, TextureFormat format)
{
    return static_cast<int64_t>(height) * width * GetImageBytesPerPixel(format) + GetImageBytesPerPixel(format);
}

// Picks source or destination, whichever comes first among the candidates, but the destination
// only if filtering in it would not drop the source's alpha. Packed 16-bit formats are not
// candidates and are widened, so RGB565 to ARGB4444 runs in ARGB32.
TextureFormat ImageIntermediateFormat(TextureFormat source, TextureFormat destination)
{
    const bool alphaOk = !HasAlphaChannel(source) || HasAlphaChannel(destination);
    static const TextureFormat kCandidates[] = {
        TextureFormat::Alpha8,   TextureFormat::RGB24,     TextureFormat::BGR24,
        TextureFormat::RGBA32,   TextureFormat::BGRA32,    TextureFormat::ARGB32,
        TextureFormat::RGBFloat, TextureFormat::ARGBFloat, TextureFormat::RGBAFloat};
    for (TextureFormat candidate : kCandidates)
        if (candidate == source || (alphaOk && candidate == destination))
            return candidate;
    auto either = [&](TextureFormat format) { return source == format || destination == format; };
    if (either(TextureFormat::ARGB4444))
        return TextureFormat::ARGB32;
    if (either(TextureFormat::RGBA4444))
        return TextureFormat::RGBA32;
    if (either(TextureFormat::RGB565))
        return TextureFormat::RGB24;
    return TextureFormat::None;
}
} // namespace

int32_t GetImageBytesPerPixel(TextureFormat format)
{
    return format == TextureFormat::ABGR32 ? 4 : GetBytesPerPixel(format);
}

ImageView::ImageView(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* data)
    : m_Format(format)
    , m_Width(width)
    , m_Height(height)
    , m_RowBytes(rowBytes)
    , m_Data(ImageDataIfValid(width, height, format, data))
{
}

// The width and height count from the clamped origin: x = -5 with width 10 on an image 8 wide
// gives x 0 and width 8. The view keeps the parent's row stride, so stepping a row skips the
// pixels outside it. An empty rectangle ends with null data.
ImageView ImageView::GetSubImage(const ImageView& image, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (image.m_Data == nullptr)
        return ImageView(0, 0, image.m_RowBytes, image.m_Format, nullptr);
    const int64_t cx = std::clamp<int64_t>(x, 0, image.m_Width);
    const int64_t cy = std::clamp<int64_t>(y, 0, image.m_Height);
    const int64_t w = std::max<int64_t>(std::min<int64_t>(cx + width, image.m_Width) - cx, 0);
    const int64_t h = std::max<int64_t>(std::min<int64_t>(cy + height, image.m_Height) - cy, 0);
    uint8_t* data = image.m_Data + cy * image.m_RowBytes + cx * GetImageBytesPerPixel(image.m_Format);
    return ImageView(static_cast<int32_t>(w), static_cast<int32_t>(h), image.m_RowBytes, image.m_Format, data);
}

ImageBuffer::ImageBuffer(int32_t width, int32_t height, TextureFormat format)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = ComputeRowBytes(width, format);
    if (format == TextureFormat::ABGR32)
        m_RowBytes = width * 4;
    Allocate();
}

ImageBuffer::~ImageBuffer()
{
    Release();
}

void ImageBuffer::Release()
{
    if (m_Data != nullptr)
        VELTO_FREE(kMemNewDelete, m_Data);
    m_Data = nullptr;
    m_AllocatedBytes = 0;
}

// Drops the old pointer without freeing it, so a caller that holds a store must call Release
// first. It reads the size, format and stride already set in the members. Only the trailing bytes
// are zeroed; a stride of 12 over 2 rows allocates 24 + 16 bytes.
void ImageBuffer::Allocate()
{
    m_Data = nullptr;
    m_AllocatedBytes = 0;
    if (m_Width <= 0 || m_Height <= 0 || !IsBlittableFormat(m_Format))
        return;
    const int64_t pixels = static_cast<int64_t>(m_RowBytes) * m_Height;
    m_Data = static_cast<uint8_t*>(
        VELTO_MALLOC_ALIGNED(kMemNewDelete, static_cast<size_t>(pixels + kImageTrailingBytes), 16));
    std::memset(m_Data + pixels, 0, kImageTrailingBytes);
    m_AllocatedBytes = ImageStoreBytes(m_Width, m_Height, m_Format);
}

void ImageBuffer::Reformat(int32_t width, int32_t height, TextureFormat format, bool exact)
{
    const int64_t needed = ImageStoreBytes(width, height, format);
    // Decided before the members change. A 4x4 RGBA32 buffer records 68 bytes and 4x4 RGB24 needs
    // 51, so the store is kept unless exact is set. A kept store keeps its recorded size, so the
    // buffer can grow back without allocating.
    const bool keep = m_Data != nullptr && IsBlittableFormat(format) && width > 0 && height > 0 &&
                      (exact ? needed == m_AllocatedBytes : needed <= m_AllocatedBytes);
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = width * GetImageBytesPerPixel(format);
    if (keep)
        return;
    Release();
    Allocate();
}

// Reformat may free the store before the copy reads source, so source must not be a view of this
// buffer's own pixels.
void ImageBuffer::Assign(const ImageView& source, bool exact)
{
    if (&source == this)
        return;
    Reformat(source.GetWidth(), source.GetHeight(), source.GetFormat(), exact);
    BlitImage(*this, source, BlitMode::Copy);
}

void ImageBuffer::RescaleFrom(const ImageView& source, int32_t width, int32_t height, TextureFormat format,
                              BlitMode mode)
{
    // Built in a separate buffer because source may be this very buffer, as it is when Rescale
    // calls; the old store can go only once the blit has read it.
    ImageBuffer fresh(width, height, format);
    BlitImage(fresh, source, mode);
    Release();
    m_Format = fresh.m_Format;
    m_Width = fresh.m_Width;
    m_Height = fresh.m_Height;
    m_RowBytes = fresh.m_RowBytes;
    m_Data = fresh.m_Data;
    m_AllocatedBytes = fresh.m_AllocatedBytes;
    // The store now belongs to this buffer; without this the destructor of fresh would free it.
    fresh.m_Data = nullptr;
    fresh.m_AllocatedBytes = 0;
}

void ImageBuffer::Rescale(int32_t width, int32_t height, TextureFormat format, BlitMode mode)
{
    if (width == m_Width && height == m_Height && format == m_Format)
        return;
    RescaleFrom(*this, width, height, format, mode);
}

void BlitImage(const ImageView& destination, const ImageView& source, BlitMode mode)
{
    if (destination.GetData() == nullptr || source.GetData() == nullptr)
        return;
    if (mode != BlitMode::Resample)
    {
        ImageBlitter::Blit(source, destination, mode);
        return;
    }
    const TextureFormat from = source.GetFormat();
    const TextureFormat to = destination.GetFormat();
    const TextureFormat intermediate = ImageIntermediateFormat(from, to);
    if (source.GetWidth() == destination.GetWidth() && source.GetHeight() == destination.GetHeight())
    {
        ImageBlitter::Blit(source, destination, BlitMode::Copy);
        return;
    }
    if (intermediate != from && intermediate != to)
    {
        // Neither end can be filtered directly, as with RGB565 to ARGB4444: widen at source size,
        // filter, then convert at destination size.
        ImageBuffer a(source.GetWidth(), source.GetHeight(), intermediate);
        ImageBuffer b(destination.GetWidth(), destination.GetHeight(), intermediate);
        ImageBlitter::Blit(source, a, BlitMode::Copy);
        ResampleImage(a, b, false);
        ImageBlitter::Blit(b, destination, BlitMode::Copy);
    }
    else if (intermediate == from && intermediate != to)
    {
        ImageBuffer b(destination.GetWidth(), destination.GetHeight(), intermediate);
        ResampleImage(source, b, false);
        ImageBlitter::Blit(b, destination, BlitMode::Copy);
    }
    else if (intermediate != from)
    {
        // The destination is the working format, as in RGB565 to RGBA32, so the filter writes
        // straight into it.
        ImageBuffer a(source.GetWidth(), source.GetHeight(), intermediate);
        ImageBlitter::Blit(source, a, BlitMode::Copy);
        ResampleImage(a, destination, false);
    }
    else
        ResampleImage(source, destination, false);
}

void ExtendImageEdges(const ImageView& image, int32_t validWidth, int32_t validHeight)
{
    if (image.GetData() == nullptr || validWidth <= 0 || validHeight <= 0)
        return;
    const int32_t width = image.GetWidth();
    const int32_t height = image.GetHeight();
    const int32_t vw = std::min(validWidth, width);
    const int32_t vh = std::min(validHeight, height);
    const int32_t bpp = GetImageBytesPerPixel(image.GetFormat());
    auto fillRight = [&](uint8_t* row, const uint8_t* edge)
    {
        for (int32_t x = vw; x < width; ++x)
            std::memmove(row + x * bpp, edge, static_cast<size_t>(bpp));
    };
    if (vw < width)
        for (int32_t y = 0; y < vh; ++y)
            fillRight(image.GetRowPtr(y), image.GetRowPtr(y) + (vw - 1) * bpp);
    const uint8_t* last = image.GetRowPtr(vh - 1);
    // Rows above the valid ones repeat the top valid row, and their right part repeats that row's
    // last valid pixel. With 2 valid pixels in a row of 4, A B becomes A B B B.
    for (int32_t y = vh; y < height; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        std::memcpy(row, last, static_cast<size_t>(vw) * bpp);
        if (vw < width)
            fillRight(row, last + (vw - 1) * bpp);
    }
}
