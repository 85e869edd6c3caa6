/*
 * Turns raw texel bytes into colours and back, and derives data from whole images: mip chains, HDR
 * decode vectors and rebuilt normal maps. PackColor and UnpackColor hold the byte layout of each
 * format, and the pixel and rectangle functions work out an address and then call them. Compressed
 * formats take a detour: DecompressRegion decodes the covering blocks into a temporary RGBA32
 * buffer, which is then unpacked like an ordinary image. Rectangle calls validate everything
 * before they touch a texel, while single-pixel calls bring stray coordinates into range with
 * PixelsAddress. The only file-level data is constant, so calls share nothing but the image they
 * are given.
 */
#include "Runtime/graphics/ImagePixels.h"

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/Half.h"
#include "Runtime/graphics/ImageBlitter.h"
#include "Runtime/graphics/SoftwareTextureDecompressor.h"
#include "Runtime/math/FloatToHalfTables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
const char kPixelsReadFormatError[] = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, "
                                      "Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.";
const char kPixelsWriteFormatError[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
const char kPixelsCompressedError[] =
    "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).";

// A macro rather than a function, so that __FILE__ and __LINE__ name the place that refused the
// request.
#define PIXELS_LOG_ERROR(...) EngineLogFormat(__FILE__, __LINE__, kLogModeErrorNoObject, __VA_ARGS__)

// What the single-pixel readers return when they refuse a request.
const ColorRGBAf kPixelsWhite(1.0f, 1.0f, 1.0f, 1.0f);

uint32_t PixelsQuantize(float value, int bits)
{
    // The negated comparison is deliberate: NaN fails every comparison, so value <= 0 would let it
    // through to the integer conversion, which is undefined for NaN.
    if (!(value > 0.0f)) // NaN and non-positive
        return 0;
    const float clamped = std::min(value, 1.0f);
    // At the upper limit 255 + 0.5 truncates back to 255, so the result fits its bit count and
    // callers can shift and OR it without masking.
    return static_cast<uint32_t>(clamped * static_cast<float>((1u << bits) - 1u) + 0.5f);
}

uint16_t PixelsHalf(float value)
{
    return FloatToHalfTruncating(value);
}

// Writes the values back to back in list order, so the caller's list is the channel order in
// memory. memcpy is used because pixel need not be aligned for a float.
void PixelsStoreFloats(uint8_t* pixel, std::initializer_list<float> values)
{
    size_t offset = 0;
    for (float value : values)
    {
        std::memcpy(pixel + offset, &value, sizeof(value));
        offset += sizeof(value);
    }
}

void PixelsStoreHalves(uint8_t* pixel, std::initializer_list<float> values)
{
    size_t offset = 0;
    for (float value : values)
    {
        const uint16_t half = PixelsHalf(value);
        std::memcpy(pixel + offset, &half, sizeof(half));
        offset += sizeof(half);
    }
}

// index counts channels, not bytes: index 2 reads bytes 8 to 11.
float PixelsFloatAt(const uint8_t* pixel, int index)
{
    float value;
    std::memcpy(&value, pixel + index * 4, sizeof(value));
    return value;
}

float PixelsHalfAt(const uint8_t* pixel, int index)
{
    uint16_t half;
    std::memcpy(&half, pixel + index * 2, sizeof(half));
    return HalfToFloat(half);
}

// Assembles the word low byte first on any host, matching store16 in PackColor.
uint16_t PixelsWord16(const uint8_t* pixel)
{
    return static_cast<uint16_t>(pixel[0] | pixel[1] << 8);
}

// Packs three 9-bit mantissas and one shared 5-bit exponent into a word. For (1, 0.5, 0.25) the
// largest channel gives exponent 0 and scale 1/256, so the mantissas are 256, 128 and 64 and the
// stored exponent is 16. PixelsDecodeRGB9e5 then scales by 2^(16 - 24) = 1/256 and returns the
// same colour.
uint32_t PixelsEncodeRGB9e5(float r, float g, float b)
{
    // The largest value the format can hold: mantissa 511 times 2^7. Clamping to it also keeps the
    // stored exponent at 31 or below, so it fits its five bits.
    const float kMax = 65408.0f;
    // NaN and negative channels become 0, since the format has no sign bit.
    auto clampChannel = [kMax](float c) { return c > 0.0f ? std::min(c, kMax) : 0.0f; };
    r = clampChannel(r);
    g = clampChannel(g);
    b = clampChannel(b);
    const float largest = std::max({r, g, b});
    uint32_t bits;
    std::memcpy(&bits, &largest, sizeof(bits));
    // Reads the exponent straight from the float's bits, which is floor(log2) for normal values.
    // Zero yields -127 and is raised to -16, stored as 0, so black encodes as an all-zero word.
    int exponent = std::max(static_cast<int>((bits >> 23) & 0xFF) - 127, -16);
    float scale = std::ldexp(1.0f, exponent - 8);
    // Rounding can push the largest mantissa to 512, which the 9-bit mask would turn into 0. For
    // 1.999, 511.74 rounds to 512; doubling the scale makes it 256 with exponent 1 instead.
    if (std::floor(largest / scale + 0.5f) == 512.0f)
    {
        scale *= 2.0f;
        ++exponent;
    }
    auto mantissa = [scale](float c) { return static_cast<uint32_t>(std::floor(c / scale + 0.5f)) & 0x1FFu; };
    return mantissa(r) | mantissa(g) << 9 | mantissa(b) << 18 | static_cast<uint32_t>(exponent + 16) << 27;
}

ColorRGBAf PixelsDecodeRGB9e5(uint32_t word)
{
    // The 24 is the exponent bias of 15 plus the 9 mantissa bits; it undoes the + 16 and - 8 used
    // by the encoder.
    const float scale = std::ldexp(1.0f, static_cast<int>(word >> 27) - 24);
    return ColorRGBAf(static_cast<float>(word & 0x1FF) * scale, static_cast<float>((word >> 9) & 0x1FF) * scale,
                      static_cast<float>((word >> 18) & 0x1FF) * scale, 1.0f);
}

// Brings a coordinate into 0..size - 1, either by clamping to the nearest edge or by repeating the
// image. An empty size gives 0 in both modes, so callers must reject empty images before using the
// result as an address.
int32_t PixelsAddress(int32_t c, int32_t size, bool clamp)
{
    if (c >= 0 && c < size)
        return c;
    if (clamp)
        return (c < 0 || size < 1) ? 0 : size - 1;
    if (size <= 0)
        return 0;
    // C++ division truncates towards zero and % keeps the sign, so negative values are first
    // lifted by whole multiples of size. With size 4, -5 gains (1 + 1) * 4 and becomes 3; -4
    // becomes 4, which the final % turns into 0. The 64-bit type keeps the sum from overflowing
    // for extreme coordinates.
    int64_t wrapped = c;
    if (wrapped < 0)
        wrapped += (1 - wrapped / size) * static_cast<int64_t>(size);
    return static_cast<int32_t>(wrapped % size);
}

// Assumes tightly packed rows and an uncompressed format, and does no bounds check. The offset is
// computed in 64 bits because large images can exceed the int32 range.
const uint8_t* PixelsAt(const uint8_t* data, int32_t width, TextureFormat format, int32_t x, int32_t y)
{
    return data + (static_cast<int64_t>(y) * width + x) * GetImageBytesPerPixel(format);
}

// Gates rectangle reads only. UnpackColor accepts more formats, such as ARGB4444 and RFloat, and
// the single-pixel readers reach those without asking here.
bool PixelsReadable(TextureFormat format)
{
    switch (format)
    {
    case TextureFormat::Alpha8:
    case TextureFormat::RGB24:
    case TextureFormat::RGBA32:
    case TextureFormat::ARGB32:
    case TextureFormat::RGB565:
    case TextureFormat::BGRA32:
    case TextureFormat::RGBAHalf:
    case TextureFormat::RGBAFloat:
    case TextureFormat::RGB9e5Float:
        return true;
    default:
        return false;
    }
}

// Gates SetImagePixels only, and differs from PixelsReadable: RFloat can be written as a rectangle
// but not read, BGRA32 the reverse.
bool PixelsWritable(TextureFormat format)
{
    switch (format)
    {
    case TextureFormat::Alpha8:
    case TextureFormat::RGB24:
    case TextureFormat::RGBA32:
    case TextureFormat::ARGB32:
    case TextureFormat::RGB565:
    case TextureFormat::RHalf:
    case TextureFormat::RGHalf:
    case TextureFormat::RGBAHalf:
    case TextureFormat::RFloat:
    case TextureFormat::RGFloat:
    case TextureFormat::RGBAFloat:
    case TextureFormat::RGB9e5Float:
        return true;
    default:
        return false;
    }
}

// Formats whose blocks this build can decode for any rectangle.
bool PixelsIsPVRTC(TextureFormat format)
{
    // A range test, so the PVRTC enumerators must stay contiguous.
    return format >= TextureFormat::PVRTC_RGB_2bpp && format <= TextureFormat::PVRTC_RGBA_4bpp;
}

bool PixelsIsASTC(TextureFormat format)
{
    // Also a range test; PixelsRegionBlockEdge further relies on the order inside this range.
    return format >= TextureFormat::ASTC_4x4_RGB && format <= TextureFormat::ASTC_12x12_RGBA;
}

// Formats the software decoders read: ETC and ASTC for any rectangle (their
// blocks decode on their own), PVRTC only as a whole image (each pixel
// blends four neighbouring blocks).
bool PixelsRegionDecodable(TextureFormat format)
{
    return format == TextureFormat::ETC1_RGB || format == TextureFormat::ETC2_RGB8 ||
           format == TextureFormat::ETC2_RGB8A1 || format == TextureFormat::ETC2_RGBA8 || PixelsIsASTC(format) ||
           PixelsIsPVRTC(format);
}

int32_t PixelsRegionBlockEdge(TextureFormat format)
{
    // Indexed by distance from ASTC_4x4_RGB modulo 6. This needs the enumerators to list the six
    // RGB sizes in this order and then the six RGBA sizes in the same order, so that offsets 0 and
    // 6 both give an edge of 4.
    static const int32_t kAstcEdges[6] = {4, 5, 6, 8, 10, 12};
    if (PixelsIsASTC(format))
        return kAstcEdges[(static_cast<int32_t>(format) - static_cast<int32_t>(TextureFormat::ASTC_4x4_RGB)) % 6];
    // ETC blocks are 4x4. PVRTC does not get here from DecompressRegion, which handles it earlier.
    return 4;
}

// Validates a rectangle read; logs and returns false on the first failure.
bool PixelsCheckRead(int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0)
    {
        PIXELS_LOG_ERROR("Width and height must be positive");
        return false;
    }
    // Each failing test below overwrites the buffer, so when several bounds are broken the last
    // one tested is logged. An empty message means that all of them passed.
    char message[255] = {};
    if (x < 0)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y);
    // Summed in 64 bits: with x at the int32 maximum and w = 1, a 32-bit sum would overflow and
    // could pass the test.
    if (int64_t{x} + w > width)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x, w, width);
    if (int64_t{y} + h > height)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y, h, height);
    if (message[0] != '\0')
    {
        PIXELS_LOG_ERROR("%s", message);
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        // PVRTC passes only as the full rectangle. GetImagePixel skips this check and reads single
        // PVRTC pixels by decoding the whole image.
        const bool wholeImage = x == 0 && y == 0 && w == width && h == height;
        if (PixelsRegionDecodable(format) && (!PixelsIsPVRTC(format) || wholeImage))
            return true;
        PIXELS_LOG_ERROR("%s", kPixelsCompressedError);
        return false;
    }
    if (!PixelsReadable(format))
    {
        PIXELS_LOG_ERROR("%s", kPixelsReadFormatError);
        return false;
    }
    return true;
}

// A decoded RGBA32 piece of a compressed image. Its first pixel is image pixel (x0, y0), and
// PixelsRegionAt translates image coordinates into it.
struct PixelsRegion
{
    std::vector<uint8_t> rgba;
    int32_t x0 = 0;
    int32_t y0 = 0;
    // Row length in pixels, not bytes: whole blocks for ETC and ASTC, the image width for PVRTC.
    int32_t bufferWidth = 0;
};

// Decodes the blocks covering (x, y, w, h), block row by block row (PVRTC:
// the whole image), reading no further than the image's stored size.
PixelsRegion DecompressRegion(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x,
                              int32_t y, int32_t w, int32_t h)
{
    PixelsRegion region;
    // x0 and y0 stay 0 here, so PixelsRegionAt works with unchanged image coordinates.
    if (PixelsIsPVRTC(format))
    {
        region.bufferWidth = width;
        region.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
        SoftwareTextureDecompressor(format, TextureFormat::RGBA32, width, height, data,
                                    static_cast<size_t>(ComputeTextureSize(width, height, format)), width, height,
                                    region.rgba.data());
        return region;
    }
    const int32_t edge = PixelsRegionBlockEdge(format);
    // Widens the rectangle to block borders. With edge 4, x = 5 and w = 6, x0 is 4 and the decoded
    // width is (5 + 6 - 4 + 3) / 4 * 4 = 8, covering columns 4 to 11. The remainder is only right
    // for non-negative x and y, so callers must bring coordinates into range first.
    region.x0 = x - x % edge;
    region.y0 = y - y % edge;
    const int32_t decodedWidth = (x + w - region.x0 + edge - 1) / edge * edge;
    const int32_t decodedHeight = (y + h - region.y0 + edge - 1) / edge * edge;
    region.bufferWidth = decodedWidth;
    region.rgba.assign(static_cast<size_t>(decodedWidth) * decodedHeight * 4, 0);
    const int64_t imageBytes = ComputeTextureSize(width, height, format);
    // Blocks of one row lie next to each other, but the region's next block row starts a full
    // image row of blocks later. Each row therefore needs its own decode call and its own offset.
    for (int32_t k = 0; k * edge < decodedHeight; ++k)
    {
        // Bytes of the full block rows above plus the blocks to the left. For ETC1, with 8 bytes
        // per block, width 16, x0 = 8 and block row y = 4, that is 32 + 16 = 48. The width is
        // raised to edge because an image narrower than a block still stores a whole one.
        const int64_t offset = ComputeTextureSize(std::max(width, edge), region.y0 + k * edge, format) +
                               ComputeTextureSize(region.x0, edge, format);
        // A block row starting at or beyond the stored data gets size 0 and a null source, so no
        // pointer past the end is formed.
        const size_t available = offset < imageBytes ? static_cast<size_t>(imageBytes - offset) : 0;
        SoftwareTextureDecompressor(format, TextureFormat::RGBA32, decodedWidth, edge,
                                    available != 0 ? data + offset : nullptr, available, decodedWidth, edge,
                                    region.rgba.data() + static_cast<size_t>(k) * edge * decodedWidth * 4);
    }
    return region;
}

// Takes image coordinates, not region ones; they must lie inside the decoded area, as nothing is
// checked here.
const uint8_t* PixelsRegionAt(const PixelsRegion& region, int32_t x, int32_t y)
{
    return region.rgba.data() + (static_cast<size_t>(y - region.y0) * region.bufferWidth + (x - region.x0)) * 4;
}

// Converts sRGB to linear up to 1 and uses a plain 2.2 power above it, so HDR intensities over 1
// are accepted: 2.0 gives about 4.5948.
float PixelsLinear(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 2.2f);
}
} // namespace

// Works down the chain, each level being made from the one just written, so the levels must be
// produced in order. data must already have room for the whole chain. An 8x4 RGBA32 image takes
// 128 bytes, so level 1 starts at byte 128 and level 2 at byte 160.
void CreateMipMap(uint8_t* data, int32_t width, int32_t height, int32_t depth, TextureFormat format)
{
    if (width <= 0 || height <= 0)
    {
        VELTO_LOG_WARNING("Invalid width (%d) or height (%d) used for creating mipmaps.", width, height);
        return;
    }
    if (data == nullptr || !IsBlittableFormat(format))
        return;
    depth = std::max(depth, 1);
    const int32_t count = ComputeMipCount(width, height, depth);
    const int64_t bpp = GetImageBytesPerPixel(format);
    const PixelLayout& layout = GetPixelLayout(format);
    int32_t w = width;
    int32_t h = height;
    int32_t d = depth;
    uint8_t* level = data;
    std::vector<uint8_t> slice;
    for (int32_t i = 0; i + 1 < count; ++i)
    {
        const int32_t nw = std::max(w / 2, 1);
        const int32_t nh = std::max(h / 2, 1);
        const int32_t nd = std::max(d / 2, 1);
        const int64_t sliceBytes = static_cast<int64_t>(w) * h * bpp;
        const int64_t nextSliceBytes = static_cast<int64_t>(nw) * nh * bpp;
        // The next level begins right after all d slices of the current one, without padding.
        uint8_t* next = level + sliceBytes * d;
        if (d < 2)
            BlitImage(ImageView(nw, nh, nw * static_cast<int32_t>(bpp), format, next),
                      ImageView(w, h, w * static_cast<int32_t>(bpp), format, level), BlitMode::Bilinear);
        else
        {
            slice.assign(static_cast<size_t>(nextSliceBytes + bpp), 0);
            // Points into slice, so it has to be built after assign, which may move the storage.
            const ImageView temporary(nw, nh, nw * static_cast<int32_t>(bpp), format, slice.data());
            // Slices 2j and 2j + 1 are each halved, one into the target and one into the
            // temporary, and then averaged. When d is odd the last slice is not used: d = 5 gives
            // two pairs and skips slice 4.
            for (int32_t j = 0; j < nd; ++j)
            {
                uint8_t* out = next + nextSliceBytes * j;
                const ImageView target(nw, nh, nw * static_cast<int32_t>(bpp), format, out);
                BlitImage(target, ImageView(w, h, w * static_cast<int32_t>(bpp), format, level + sliceBytes * 2 * j),
                          BlitMode::Bilinear);
                BlitImage(temporary,
                          ImageView(w, h, w * static_cast<int32_t>(bpp), format, level + sliceBytes * (2 * j + 1)),
                          BlitMode::Bilinear);
                // The average is taken on decoded values for half and float channels, since
                // averaging their raw bytes would mix exponent and mantissa bits. Other formats
                // are averaged byte by byte, rounding down: 255 and 254 give 254.
                if (layout.half)
                    for (int64_t k = 0; k < nextSliceBytes; k += 2)
                    {
                        const float average = (PixelsHalfAt(out + k, 0) + PixelsHalfAt(slice.data() + k, 0)) * 0.5f;
                        const uint16_t half = PixelsHalf(average);
                        std::memcpy(out + k, &half, sizeof(half));
                    }
                else if (layout.float32)
                    for (int64_t k = 0; k < nextSliceBytes; k += 4)
                    {
                        const float average = (PixelsFloatAt(out + k, 0) + PixelsFloatAt(slice.data() + k, 0)) * 0.5f;
                        std::memcpy(out + k, &average, sizeof(average));
                    }
                else
                    for (int64_t k = 0; k < nextSliceBytes; ++k)
                        out[k] = static_cast<uint8_t>((out[k] + slice[static_cast<size_t>(k)]) >> 1);
            }
        }
        level = next;
        w = nw;
        h = nh;
        d = nd;
    }
}

void PackColor(uint8_t* pixel, const ColorRGBAf& color, TextureFormat format)
{
    auto q8 = [](float value) { return static_cast<uint8_t>(PixelsQuantize(value, 8)); };
    // Low byte first whatever the host. Opaque red in ARGB4444 is the word 0xFF00, stored as the
    // bytes 00 FF.
    auto store16 = [pixel](uint32_t word)
    {
        pixel[0] = static_cast<uint8_t>(word);
        pixel[1] = static_cast<uint8_t>(word >> 8);
    };
    switch (format)
    {
    case TextureFormat::Alpha8:
        pixel[0] = q8(color.a);
        return;
    case TextureFormat::ARGB4444:
        store16(PixelsQuantize(color.a, 4) << 12 | PixelsQuantize(color.r, 4) << 8 | PixelsQuantize(color.g, 4) << 4 |
                PixelsQuantize(color.b, 4));
        return;
    case TextureFormat::RGBA4444:
        store16(PixelsQuantize(color.r, 4) << 12 | PixelsQuantize(color.g, 4) << 8 | PixelsQuantize(color.b, 4) << 4 |
                PixelsQuantize(color.a, 4));
        return;
    case TextureFormat::RGB24:
        pixel[0] = q8(color.r), pixel[1] = q8(color.g), pixel[2] = q8(color.b);
        return;
    case TextureFormat::BGR24:
        pixel[0] = q8(color.b), pixel[1] = q8(color.g), pixel[2] = q8(color.r);
        return;
    case TextureFormat::RGBA32:
        pixel[0] = q8(color.r), pixel[1] = q8(color.g), pixel[2] = q8(color.b), pixel[3] = q8(color.a);
        return;
    case TextureFormat::ARGB32:
        pixel[0] = q8(color.a), pixel[1] = q8(color.r), pixel[2] = q8(color.g), pixel[3] = q8(color.b);
        return;
    case TextureFormat::BGRA32:
        pixel[0] = q8(color.b), pixel[1] = q8(color.g), pixel[2] = q8(color.r), pixel[3] = q8(color.a);
        return;
    case TextureFormat::ABGR32:
        pixel[0] = q8(color.a), pixel[1] = q8(color.b), pixel[2] = q8(color.g), pixel[3] = q8(color.r);
        return;
    case TextureFormat::RGB565:
        // Green has six bits, the others five: (1, 0.5, 0) gives 31, 32 and 0, which is the word
        // 0xFC00.
        store16(PixelsQuantize(color.r, 5) << 11 | PixelsQuantize(color.g, 6) << 5 | PixelsQuantize(color.b, 5));
        return;
    case TextureFormat::ARGBFloat:
        PixelsStoreFloats(pixel, {color.a, color.r, color.g, color.b});
        return;
    case TextureFormat::RHalf:
        PixelsStoreHalves(pixel, {color.r});
        return;
    case TextureFormat::RGHalf:
        PixelsStoreHalves(pixel, {color.r, color.g});
        return;
    case TextureFormat::RGBAHalf:
        PixelsStoreHalves(pixel, {color.r, color.g, color.b, color.a});
        return;
    case TextureFormat::RFloat:
        PixelsStoreFloats(pixel, {color.r});
        return;
    case TextureFormat::RGFloat:
        PixelsStoreFloats(pixel, {color.r, color.g});
        return;
    case TextureFormat::RGBFloat:
        PixelsStoreFloats(pixel, {color.r, color.g, color.b});
        return;
    case TextureFormat::RGBAFloat:
        PixelsStoreFloats(pixel, {color.r, color.g, color.b, color.a});
        return;
    case TextureFormat::RGB9e5Float:
    {
        const uint32_t word = PixelsEncodeRGB9e5(color.r, color.g, color.b);
        std::memcpy(pixel, &word, sizeof(word));
        return;
    }
    default:
        PIXELS_LOG_ERROR("%s", kPixelsWriteFormatError);
        return;
    }
}

// The inverse of PackColor for the formats listed here. Channels the format lacks read as 1, so
// Alpha8 gives white with the stored alpha and RHalf gives green, blue and alpha of 1.
ColorRGBAf UnpackColor(const uint8_t* pixel, TextureFormat format)
{
    const float k255 = 1.0f / 255.0f;
    const float k15 = 0.06666667f;
    auto byte = [pixel, k255](int i) { return pixel[i] * k255; };
    switch (format)
    {
    case TextureFormat::Alpha8:
        return ColorRGBAf(1, 1, 1, byte(0));
    case TextureFormat::ARGB4444:
    {
        const uint16_t v = PixelsWord16(pixel);
        return ColorRGBAf(((v >> 8) & 15) * k15, ((v >> 4) & 15) * k15, (v & 15) * k15, (v >> 12) * k15);
    }
    case TextureFormat::RGBA4444:
    {
        const uint16_t v = PixelsWord16(pixel);
        return ColorRGBAf((v >> 12) * k15, ((v >> 8) & 15) * k15, ((v >> 4) & 15) * k15, (v & 15) * k15);
    }
    case TextureFormat::RGB24:
        return ColorRGBAf(byte(0), byte(1), byte(2), 1);
    case TextureFormat::BGR24:
        return ColorRGBAf(byte(2), byte(1), byte(0), 1);
    case TextureFormat::RGBA32:
        return ColorRGBAf(byte(0), byte(1), byte(2), byte(3));
    case TextureFormat::ARGB32:
        return ColorRGBAf(byte(1), byte(2), byte(3), byte(0));
    case TextureFormat::BGRA32:
        return ColorRGBAf(byte(2), byte(1), byte(0), byte(3));
    case TextureFormat::RGB565:
    {
        const uint16_t v = PixelsWord16(pixel);
        // The factors are 1/31 for the five-bit channels and 1/63 for green, so a full field reads
        // as about 1.
        return ColorRGBAf((v >> 11) * 0.032258064f, ((v >> 5) & 63) * 0.015873017f, (v & 31) * 0.032258064f, 1);
    }
    case TextureFormat::ARGBFloat:
        return ColorRGBAf(PixelsFloatAt(pixel, 1), PixelsFloatAt(pixel, 2), PixelsFloatAt(pixel, 3),
                          PixelsFloatAt(pixel, 0));
    case TextureFormat::RHalf:
        return ColorRGBAf(PixelsHalfAt(pixel, 0), 1, 1, 1);
    case TextureFormat::RGHalf:
        return ColorRGBAf(PixelsHalfAt(pixel, 0), PixelsHalfAt(pixel, 1), 1, 1);
    case TextureFormat::RGBAHalf:
        return ColorRGBAf(PixelsHalfAt(pixel, 0), PixelsHalfAt(pixel, 1), PixelsHalfAt(pixel, 2),
                          PixelsHalfAt(pixel, 3));
    case TextureFormat::RFloat:
        return ColorRGBAf(PixelsFloatAt(pixel, 0), 1, 1, 1);
    case TextureFormat::RGFloat:
        return ColorRGBAf(PixelsFloatAt(pixel, 0), PixelsFloatAt(pixel, 1), 1, 1);
    case TextureFormat::RGBFloat:
        return ColorRGBAf(PixelsFloatAt(pixel, 0), PixelsFloatAt(pixel, 1), PixelsFloatAt(pixel, 2), 1);
    case TextureFormat::RGBAFloat:
        return ColorRGBAf(PixelsFloatAt(pixel, 0), PixelsFloatAt(pixel, 1), PixelsFloatAt(pixel, 2),
                          PixelsFloatAt(pixel, 3));
    case TextureFormat::RGB9e5Float:
    {
        uint32_t word;
        std::memcpy(&word, pixel, sizeof(word));
        return PixelsDecodeRGB9e5(word);
    }
    default:
        PIXELS_LOG_ERROR("%s", kPixelsReadFormatError);
        return kPixelsWhite;
    }
}

// Stays in integers for the common 8-bit and packed formats, which avoids a trip through float and
// its rounding. The rest go through UnpackColor, including its error and white result for
// unsupported formats.
ColorRGBA32 UnpackColor32(const uint8_t* pixel, TextureFormat format)
{
    switch (format)
    {
    case TextureFormat::Alpha8:
        return ColorRGBA32(255, 255, 255, pixel[0]);
    case TextureFormat::RGB24:
        return ColorRGBA32(pixel[0], pixel[1], pixel[2], 255);
    case TextureFormat::BGR24:
        return ColorRGBA32(pixel[2], pixel[1], pixel[0], 255);
    case TextureFormat::RGBA32:
        return ColorRGBA32(pixel[0], pixel[1], pixel[2], pixel[3]);
    case TextureFormat::ARGB32:
        return ColorRGBA32(pixel[1], pixel[2], pixel[3], pixel[0]);
    case TextureFormat::BGRA32:
        return ColorRGBA32(pixel[2], pixel[1], pixel[0], pixel[3]);
    case TextureFormat::ARGB4444:
    {
        const uint16_t v = PixelsWord16(pixel);
        // Multiplying by 17 repeats the nibble: 0xF becomes 0xFF and 8 becomes 0x88, so 0..15
        // spans exactly 0..255.
        return ColorRGBA32(static_cast<uint8_t>(((v >> 8) & 15) * 17), static_cast<uint8_t>(((v >> 4) & 15) * 17),
                           static_cast<uint8_t>((v & 15) * 17), static_cast<uint8_t>((v >> 12) * 17));
    }
    case TextureFormat::RGBA4444:
    {
        const uint16_t v = PixelsWord16(pixel);
        return ColorRGBA32(static_cast<uint8_t>((v >> 12) * 17), static_cast<uint8_t>(((v >> 8) & 15) * 17),
                           static_cast<uint8_t>(((v >> 4) & 15) * 17), static_cast<uint8_t>((v & 15) * 17));
    }
    case TextureFormat::RGB565:
    {
        const uint32_t v = PixelsWord16(pixel);
        const uint32_t r = v >> 11;
        const uint32_t g = (v >> 5) & 63;
        const uint32_t b = v & 31;
        // Fills the low bits with a copy of the high bits so that the full range is reached: r =
        // 31 gives 248 | 7 = 255, and r = 16 gives 128 | 4 = 132. A bare shift would stop at 248.
        return ColorRGBA32(static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
                           static_cast<uint8_t>(b << 3 | b >> 2), 255);
    }
    default:
        return ColorRGBA32::FromColorRGBA(UnpackColor(pixel, format));
    }
}

void SetImagePixel(const ImageView& image, int32_t x, int32_t y, bool clamp, const ColorRGBAf& color)
{
    if (image.GetData() == nullptr)
        return;
    x = PixelsAddress(x, image.GetWidth(), clamp);
    y = PixelsAddress(y, image.GetHeight(), clamp);
    // Addresses through GetRowPtr, so the view's own row stride is used, unlike PixelsAt, which
    // assumes packed rows.
    PackColor(image.GetRowPtr(y) + x * GetImageBytesPerPixel(image.GetFormat()), color, image.GetFormat());
}

ColorRGBAf GetViewPixel(const ImageView& image, int32_t x, int32_t y)
{
    return UnpackColor(image.GetRowPtr(y) + x * GetImageBytesPerPixel(image.GetFormat()), image.GetFormat());
}

ColorRGBAf GetImagePixel(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, bool clamp,
                         int32_t x, int32_t y)
{
    if ((IsCompressedTextureFormat(format) && !PixelsRegionDecodable(format)) || data == nullptr || width <= 0 ||
        height <= 0)
    {
        PIXELS_LOG_ERROR("%s", kPixelsReadFormatError);
        return kPixelsWhite;
    }
    // Must come before the decode and PixelsAt, neither of which checks its coordinates.
    x = PixelsAddress(x, width, clamp);
    y = PixelsAddress(y, height, clamp);
    if (IsCompressedTextureFormat(format))
    {
        // A 1x1 request decodes a single block for ETC and ASTC but the whole image for PVRTC, and
        // the result is not kept. GetImagePixels is much cheaper for reading many compressed
        // pixels.
        const PixelsRegion region = DecompressRegion(data, width, height, format, x, y, 1, 1);
        return UnpackColor(PixelsRegionAt(region, x, y), TextureFormat::RGBA32);
    }
    return UnpackColor(PixelsAt(data, width, format, x, y), format);
}

ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, bool clamp,
                                 float u, float v)
{
    if ((IsCompressedTextureFormat(format) && !PixelsRegionDecodable(format)) || data == nullptr || width <= 0 ||
        height <= 0)
    {
        PIXELS_LOG_ERROR("%s", kPixelsReadFormatError);
        return kPixelsWhite;
    }
    // With width 4, u = 0.5 gives 2.0 and returns texel 2 unblended, while u = 0.625 gives 2.5 and
    // mixes texels 2 and 3 equally. At u = 1 the position is 4, which wraps to texel 0 or clamps
    // to texel 3.
    const float fx = u * static_cast<float>(width);
    const float fy = v * static_cast<float>(height);
    const float floorX = std::floor(fx);
    const float floorY = std::floor(fy);
    const float tu = fx - floorX;
    const float tv = fy - floorY;
    // Far-out or NaN coordinates are pinned before the integer conversion.
    const int32_t x0 = static_cast<int32_t>(std::isfinite(floorX) ? std::clamp(floorX, -1.0e9f, 1.0e9f) : 0.0f);
    // The 1e9 limit also leaves room for the + 1 on the neighbour coordinates below without
    // overflowing int32.
    const int32_t y0 = static_cast<int32_t>(std::isfinite(floorY) ? std::clamp(floorY, -1.0e9f, 1.0e9f) : 0.0f);
    // Applies wrapping or clamping to each neighbour separately, so blending across the border
    // picks the right texel. For compressed formats each of the four samples is a decode of its
    // own.
    auto sample = [&](int32_t x, int32_t y)
    {
        if (IsCompressedTextureFormat(format))
            return GetImagePixel(data, width, height, format, clamp, x, y);
        return UnpackColor(
            PixelsAt(data, width, format, PixelsAddress(x, width, clamp), PixelsAddress(y, height, clamp)), format);
    };
    const ColorRGBAf p00 = sample(x0, y0);
    const ColorRGBAf p10 = sample(x0 + 1, y0);
    const ColorRGBAf p01 = sample(x0, y0 + 1);
    const ColorRGBAf p11 = sample(x0 + 1, y0 + 1);
    ColorRGBAf result;
    for (int c = 0; c < 4; ++c)
        result[c] = (p00[c] * (1 - tu) + p10[c] * tu) * (1 - tv) + (p01[c] * (1 - tu) + p11[c] * tu) * tv;
    return result;
}

namespace
{
// A rectangle of pixels unpacked by unpack: compressed formats through a
// decompressed RGBA32 region, the others in place.
template <typename TColor>
bool GetImagePixelsAs(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
                      int32_t w, int32_t h, TColor* out, TColor (*unpack)(const uint8_t*, TextureFormat))
{
    // The rectangle is checked first, so a bad one is logged even when data is null; null data
    // with a valid rectangle fails silently. out is not written in either case.
    if (!PixelsCheckRead(width, height, format, x, y, w, h) || data == nullptr)
        return false;
    if (IsCompressedTextureFormat(format))
    {
        const PixelsRegion region = DecompressRegion(data, width, height, format, x, y, w, h);
        // The region stays alive for the whole loop, since the pointers passed to unpack point
        // into its buffer.
        for (int32_t row = 0; row < h; ++row)
            for (int32_t column = 0; column < w; ++column)
                *out++ = unpack(PixelsRegionAt(region, x + column, y + row), TextureFormat::RGBA32);
        return true;
    }
    for (int32_t row = 0; row < h; ++row)
        for (int32_t column = 0; column < w; ++column)
            *out++ = unpack(PixelsAt(data, width, format, x + column, y + row), format);
    return true;
}
} // namespace

bool GetImagePixels(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
                    int32_t w, int32_t h, ColorRGBAf* out)
{
    return GetImagePixelsAs(data, width, height, format, x, y, w, h, out, &UnpackColor);
}

bool GetImagePixels32(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
                      int32_t w, int32_t h, ColorRGBA32* out)
{
    return GetImagePixelsAs(data, width, height, format, x, y, w, h, out, &UnpackColor32);
}

// All checks come before the first write, so a false result means that no texel was changed.
bool SetImagePixels(uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w,
                    int32_t h, int32_t count, const ColorRGBAf* colors)
{
    if (IsCompressedTextureFormat(format))
    {
        PIXELS_LOG_ERROR("%s", kPixelsWriteFormatError);
        return false;
    }
    if (w <= 0 || h <= 0)
    {
        PIXELS_LOG_ERROR("Width and height must be positive");
        return false;
    }
    // The product is taken in 64 bits: 65536 x 65536 would overflow int32, and a short array could
    // then appear long enough.
    if (count < int64_t{w} * h)
    {
        PIXELS_LOG_ERROR("Array size must be at least width*height");
        return false;
    }
    if (x < 0 || y < 0 || int64_t{x} + w > width || int64_t{y} + h > height)
    {
        PIXELS_LOG_ERROR("Texture rectangle is out of bounds");
        return false;
    }
    // Checking once here keeps PackColor from logging the same refusal for every pixel.
    if (!PixelsWritable(format))
    {
        PIXELS_LOG_ERROR("%s", kPixelsWriteFormatError);
        return false;
    }
    if (data == nullptr)
        return false;
    // The cast only undoes the const that PixelsAt adds for its readers; data itself is writable.
    for (int32_t row = 0; row < h; ++row)
        for (int32_t column = 0; column < w; ++column)
            PackColor(const_cast<uint8_t*>(PixelsAt(data, width, format, x + column, y + row)), *colors++, format);
    return true;
}

// Gives the same vectors as GetHDRDecodeValuesForIntensity at intensity 1, up to rounding, so a
// change to one must be repeated in the other.
Vector4f GetHDRDecodeValues(int32_t kind, int32_t linear)
{
    switch (kind)
    {
    case 1:
    case 7:
        // 4.5947938 is 2 raised to 2.2, the linear counterpart of the plain factor 2.
        return Vector4f(linear ? 4.5947938f : 2.0f, 1.0f, 0.0f, 0.0f);
    case 2:
    case 5:
        // 34.493244 is 5 raised to 2.2, the linear counterpart of 5; in linear the exponent 2.2 is
        // also passed on in y.
        return Vector4f(linear ? 34.493244f : 5.0f, linear ? 2.2f : 1.0f, 0.0f, 1.0f);
    case 4:
        return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
}

Vector4f GetHDRDecodeValuesForIntensity(int32_t kind, int32_t linear, int32_t activeColorSpace, float intensity)
{
    // Depends on the active colour space, not on the texture's linear flag; the two are separate
    // inputs and may differ.
    const float adjusted = activeColorSpace == 1 ? PixelsLinear(intensity) : intensity;
    Vector4f result(1.0f, 1.0f, 0.0f, 0.0f);
    switch (kind)
    {
    case 0:
        result.x = adjusted;
        break;
    case 1:
    case 7:
        // The doubling happens before the conversion, because the curve is not linear: intensity
        // 1.5 gives 3 raised to 2.2, about 11.2, not twice the converted 1.5.
        result.x = linear ? PixelsLinear(2.0f * intensity) : 2.0f * intensity;
        break;
    case 2:
    case 5:
        result.w = 1.0f;
        if (linear)
        {
            result.x = PixelsLinear(intensity) * 34.493244f;
            result.y = 2.2f;
        }
        else
            result.x = 5.0f * adjusted;
        break;
    // This kind ignores intensity and returns constants.
    case 4:
        result.x = 2.0f;
        result.z = -1.0f;
        break;
    default:
        break;
    }
    return result;
}

// Works in place and must run only once per image: it sets alpha to 255, so a second pass would
// read X as 1 everywhere. Null data and formats other than RGBA32 are left alone without a log
// message.
void DecodeDXT5nmImage(const ImageView& image)
{
    if (image.GetData() == nullptr || image.GetFormat() != TextureFormat::RGBA32)
        return;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* pixel = image.GetRowPtr(y);
        for (int32_t x = 0; x < image.GetWidth(); ++x, pixel += 4)
        {
            const float nx = pixel[3] / 255.0f * 2.0f - 1.0f;
            const float ny = pixel[1] / 255.0f * 2.0f - 1.0f;
            // A unit normal has x² + y² + z² = 1, so z² is what the other two leave over.
            // Quantised or filtered input can make it negative: alpha and green both at 255 give 1
            // - 1 - 1 = -1. The test below then stores 0 instead of taking the root of a negative
            // number.
            const float z2 = 1.0f - nx * nx - ny * ny;
            // X has to be copied out of alpha before alpha is overwritten below. Green already
            // holds Y and stays as it is.
            pixel[0] = pixel[3];
            pixel[2] = z2 < 0.0f ? 0 : static_cast<uint8_t>(std::min(255.0f, std::sqrt(z2) * 255.0f));
            pixel[3] = 255;
        }
    }
}
