#include "Runtime/graphics/PngDecoder.h"

#include <png.h>

#include <csetjmp>

// libpng reports errors by longjmp back to the set jump point. The functions
// that set one hold only trivially destructible locals, so a jump never skips
// a destructor.

namespace
{
constexpr uint64_t kPngDeflateMaxRatio = 1032;

void PngDecoderIgnoreWarning(png_structp, png_const_charp) {}

// Decoding logs nothing: a library error only jumps back, and the caller sees
// the decoder's error flag.
void PngDecoderSilentError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}
} // namespace

PngDecoder::~PngDecoder()
{
    DestroyLibraryState();
}

void PngDecoder::DestroyLibraryState()
{
    if (m_Png != nullptr)
        png_destroy_read_struct(&m_Png, m_Info != nullptr ? &m_Info : nullptr, nullptr);
    m_Png = nullptr;
    m_Info = nullptr;
}

void PngDecoder::ReadCallback(png_structp png, png_bytep destination, size_t count)
{
    PngDecoder* decoder = static_cast<PngDecoder*>(png_get_io_ptr(png));
    if (decoder->Read(destination, count) < count)
        png_error(png, "Read Error");
}

bool PngDecoder::ReadHeader()
{
    if (m_Error)
        return false;
    m_Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngDecoderSilentError, PngDecoderIgnoreWarning);
    if (m_Png == nullptr)
    {
        Fail();
        return false;
    }
    m_Info = png_create_info_struct(m_Png);
    if (m_Info == nullptr)
    {
        Fail();
        return false;
    }
    jmp_buf* jump = png_set_longjmp_fn(m_Png, longjmp, sizeof(jmp_buf));
    if (jump == nullptr || setjmp(*jump))
    {
        Fail();
        return false;
    }
    // Decoded sizes are bounded before the caller sizes a store from them.
    const uint32_t limit = GetMaxDecodedImageSize();
    png_set_user_limits(m_Png, limit, limit);
    png_set_read_fn(m_Png, this, ReadCallback);
    png_read_info(m_Png, m_Info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(m_Png, m_Info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    // Deflate expands at most 1032:1, so the filtered rows (a filter byte
    // each) bound the input from below; a header declaring more is refused
    // before the caller sizes a store from it.
    const uint64_t rowBytes = (static_cast<uint64_t>(width) * png_get_channels(m_Png, m_Info) * bitDepth + 7) / 8;
    const uint64_t filteredBytes = static_cast<uint64_t>(height) * (rowBytes + 1);
    if (!SourceCanHoldBits((filteredBytes + kPngDeflateMaxRatio - 1) / kPngDeflateMaxRatio * 8))
    {
        Fail();
        return false;
    }
    m_Width = width;
    m_Height = height;
    return true;
}

bool PngDecoder::Decode(uint8_t* destination, int32_t rowBytes, bool flipVertically, TextureFormat format)
{
    if (m_Error || m_Png == nullptr || destination == nullptr)
    {
        if (!m_Error)
            Fail();
        return false;
    }
    if (format != TextureFormat::BGRA32 && format != TextureFormat::ARGB32 && format != TextureFormat::RGBA32)
    {
        Fail();
        return false;
    }
    jmp_buf* jump = png_set_longjmp_fn(m_Png, longjmp, sizeof(jmp_buf));
    if (jump == nullptr || setjmp(*jump))
    {
        Fail();
        return false;
    }
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(m_Png, m_Info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    if (format == TextureFormat::BGRA32)
    {
        png_set_bgr(m_Png);
        if (!hasAlpha)
            png_set_filler(m_Png, 255, PNG_FILLER_AFTER);
    }
    else if (format == TextureFormat::ARGB32)
    {
        if (!hasAlpha)
            png_set_filler(m_Png, 255, PNG_FILLER_BEFORE);
        png_set_swap_alpha(m_Png);
    }
    else if (!hasAlpha)
        png_set_filler(m_Png, 255, PNG_FILLER_AFTER);
    png_set_strip_16(m_Png);
    png_set_packing(m_Png);
    if (!m_StrictCRC)
        png_set_crc_action(m_Png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_expand(m_Png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8)
        png_set_expand(m_Png);
    if (png_get_valid(m_Png, m_Info, PNG_INFO_tRNS))
        png_set_expand(m_Png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(m_Png);
    double fileGamma = 0.0;
    if (png_get_gAMA(m_Png, m_Info, &fileGamma))
        png_set_gamma(m_Png, 2.0, fileGamma);
    const int passes = png_set_interlace_handling(m_Png);
    png_read_update_info(m_Png, m_Info);
    // A palette's filler comes before expansion in the transform order, so a
    // row is always four bytes per pixel here; anything else is refused
    // rather than written past the caller's rows.
    if (png_get_rowbytes(m_Png, m_Info) > static_cast<size_t>(width) * 4)
        png_error(m_Png, "Unexpected row size");
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 row = 0; row < height; ++row)
        {
            const png_uint_32 target = flipVertically ? height - 1 - row : row;
            png_read_row(m_Png, destination + static_cast<ptrdiff_t>(rowBytes) * target, nullptr);
        }
    png_read_end(m_Png, nullptr);
    DestroyLibraryState();
    return true;
}
