/*
 * Copies, converts and scales pixel rows between images, and clears or flips them in place. A
 * table of pixel layouts tells the row functions where each channel sits, so one set of loops
 * serves the integer formats and another the half and float formats. Blit chooses the path from
 * the sizes, the mode and the two formats; integer conversions then run through a RowConverter,
 * which owns a scratch row, while floating formats pass through rows of four floats. Scaling walks
 * both axes in 16.16 fixed point. Pairs that have no conversion are skipped rather than reported,
 * except for a float scale between differing formats, which logs an error.
 */
#include "Runtime/graphics/ImageBlitter.h"

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/Half.h"
#include "Runtime/math/FloatToHalfTables.h"
#include "Runtime/memory/MemoryManager.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

// Every integer conversion is "expand to ARGB32, then reduce", so the blitter
// runs each one as exactly those two steps on a row; the results are those of
// a dedicated converter for the pair. Bilinear filtering works per channel on
// the bit fields with the fixed-point weight widths of the format.

namespace
{
// The field order is the byte order of ARGB32 in memory. Scratch rows are raw bytes reinterpreted
// as this struct, so it must stay four bytes with no padding.
struct BlitterPixel32
{
    uint8_t a, r, g, b;
};

// One unpacked pixel of the floating paths. The order r, g, b, a matters because pixels are filled
// by brace initialisation.
struct BlitterFloatPixel
{
    float r, g, b, a;
};

// Describes a bit field within a pixel loaded as a little-endian word. Five bits at shift 11 give
// the mask 0xF800.
PixelChannel BlitterIntChannel(int32_t bits, int32_t shift)
{
    PixelChannel channel;
    channel.bits = bits;
    channel.shift = shift;
    channel.mask = ((1u << bits) - 1u) << shift;
    return channel;
}

// Describes a channel of a half or float pixel. Here shift is an element index, not a bit
// position, and bits is 1 only to mark the channel as present. Element 3 of a 32-bit float pixel
// therefore starts at byte 12.
PixelChannel BlitterElement(int32_t index)
{
    PixelChannel channel;
    channel.bits = 1;
    channel.shift = index;
    channel.mask = 1u << index;
    return channel;
}

// Marks a channel the format does not have. The row functions recognise it by bits being 0, and
// ClearImage by its empty mask.
const PixelChannel kBlitterNone{};

PixelLayout BlitterIntLayout(int32_t bytes, PixelChannel a, PixelChannel r, PixelChannel g, PixelChannel b)
{
    PixelLayout layout;
    layout.integer = true;
    layout.bytesPerPixel = bytes;
    layout.alpha = a;
    layout.red = r;
    layout.green = g;
    layout.blue = b;
    return layout;
}

// Takes the element index of each channel; a negative index means the format lacks it.
PixelLayout BlitterFloatLayout(bool half, int32_t bytes, int32_t a, int32_t r, int32_t g, int32_t b)
{
    PixelLayout layout;
    layout.float32 = !half;
    layout.half = half;
    layout.bytesPerPixel = bytes;
    layout.alpha = a < 0 ? kBlitterNone : BlitterElement(a);
    layout.red = r < 0 ? kBlitterNone : BlitterElement(r);
    layout.green = g < 0 ? kBlitterNone : BlitterElement(g);
    layout.blue = b < 0 ? kBlitterNone : BlitterElement(b);
    return layout;
}

// Each slot starts as RGBA32 so that a lookup always yields a usable layout, and own records which
// formats were really given one. ABGR32 lives outside the array, so lookups must test for it
// before they index.
struct BlitterLayoutTable
{
    std::array<PixelLayout, kTextureFormatCount> layouts;
    std::array<bool, kTextureFormatCount> own{};
    PixelLayout abgr32;

    BlitterLayoutTable()
    {
        auto c = BlitterIntChannel;
        // Shifts count from the first byte in memory, so RGBA32 has red at 0 and alpha at 24. In
        // the 16-bit formats they are positions within the two-byte word.
        const PixelLayout rgba32 = BlitterIntLayout(4, c(8, 24), c(8, 0), c(8, 8), c(8, 16));
        layouts.fill(rgba32);
        auto set = [this](TextureFormat format, const PixelLayout& layout)
        {
            layouts[static_cast<size_t>(format)] = layout;
            own[static_cast<size_t>(format)] = true;
        };
        set(TextureFormat::Alpha8, BlitterIntLayout(1, c(8, 0), kBlitterNone, kBlitterNone, kBlitterNone));
        set(TextureFormat::ARGB4444, BlitterIntLayout(2, c(4, 12), c(4, 8), c(4, 4), c(4, 0)));
        set(TextureFormat::RGB24, BlitterIntLayout(3, kBlitterNone, c(8, 0), c(8, 8), c(8, 16)));
        set(TextureFormat::RGBA32, rgba32);
        set(TextureFormat::ARGB32, BlitterIntLayout(4, c(8, 0), c(8, 8), c(8, 16), c(8, 24)));
        set(TextureFormat::ARGBFloat, BlitterFloatLayout(false, 16, 0, 1, 2, 3));
        set(TextureFormat::RGB565, BlitterIntLayout(2, kBlitterNone, c(5, 11), c(6, 5), c(5, 0)));
        set(TextureFormat::BGR24, BlitterIntLayout(3, kBlitterNone, c(8, 16), c(8, 8), c(8, 0)));
        set(TextureFormat::RGBA4444, BlitterIntLayout(2, c(4, 0), c(4, 12), c(4, 8), c(4, 4)));
        set(TextureFormat::BGRA32, BlitterIntLayout(4, c(8, 24), c(8, 16), c(8, 8), c(8, 0)));
        set(TextureFormat::RHalf, BlitterFloatLayout(true, 2, -1, 0, -1, -1));
        set(TextureFormat::RGHalf, BlitterFloatLayout(true, 4, -1, 0, 1, -1));
        set(TextureFormat::RGBAHalf, BlitterFloatLayout(true, 8, 3, 0, 1, 2));
        set(TextureFormat::RFloat, BlitterFloatLayout(false, 4, -1, 0, -1, -1));
        set(TextureFormat::RGFloat, BlitterFloatLayout(false, 8, -1, 0, 1, -1));
        set(TextureFormat::RGBAFloat, BlitterFloatLayout(false, 16, 3, 0, 1, 2));
        set(TextureFormat::RGBFloat, BlitterFloatLayout(false, 12, -1, 0, 1, 2));
        set(TextureFormat::RG16, BlitterIntLayout(2, kBlitterNone, c(8, 8), c(8, 0), kBlitterNone));
        set(TextureFormat::R8, BlitterIntLayout(1, kBlitterNone, c(8, 0), kBlitterNone, kBlitterNone));
        abgr32 = BlitterIntLayout(4, c(8, 0), c(8, 24), c(8, 16), c(8, 8));
    }
};

const BlitterLayoutTable& BlitterLayouts()
{
    // Built on first use, which the language makes safe across threads, and never changed
    // afterwards, so references into it stay valid.
    static const BlitterLayoutTable table;
    return table;
}

// The formats that convert through the ARGB32 hub; R8, RG16, YUY2 and
// RGB9e5Float have no converters, so conversions involving them write nothing.
bool BlitterHasConverter(TextureFormat format)
{
    switch (format)
    {
    case TextureFormat::Alpha8:
    case TextureFormat::RGB565:
    case TextureFormat::RGB24:
    case TextureFormat::ARGB4444:
    case TextureFormat::ARGB32:
    case TextureFormat::BGR24:
    case TextureFormat::ABGR32:
    case TextureFormat::RGBA4444:
    case TextureFormat::BGRA32:
    case TextureFormat::RGBA32:
        return true;
    default:
        return false;
    }
}

bool BlitterIsFloatish(TextureFormat format)
{
    return IsHalfFormat(format) || IsFloatFormat(format);
}

// Assembles the word byte by byte, which gives the same value on any host byte order and needs no
// alignment. The bytes 10 20 30 (hex) load as 0x302010. At most four bytes fit.
uint32_t BlitterLoadWord(const uint8_t* pixel, int32_t bytes)
{
    uint32_t word = 0;
    for (int32_t i = 0; i < bytes; ++i)
        word |= static_cast<uint32_t>(pixel[i]) << (8 * i);
    return word;
}

// The inverse of BlitterLoadWord; bits above the pixel's size are dropped.
void BlitterStoreWord(uint8_t* pixel, int32_t bytes, uint32_t word)
{
    for (int32_t i = 0; i < bytes; ++i)
        pixel[i] = static_cast<uint8_t>(word >> (8 * i));
}

// Widens a field to 8 bits by repeating its top bits in the gap, so that zero stays 0 and a full
// field becomes 255. A 5-bit 16 becomes 128 | 4 = 132, and a 4-bit 15 becomes 15 * 17 = 255. A
// missing channel yields the caller's absent value.
uint8_t BlitterExpandField(uint32_t word, const PixelChannel& channel, uint8_t absent)
{
    if (channel.bits == 0)
        return absent;
    const uint32_t v = (word & channel.mask) >> channel.shift;
    switch (channel.bits)
    {
    case 4:
        return static_cast<uint8_t>(v * 17);
    case 5:
        return static_cast<uint8_t>(v << 3 | v >> 2);
    case 6:
        return static_cast<uint8_t>(v << 2 | v >> 4);
    default:
        return static_cast<uint8_t>(v);
    }
}

// Keeps the top bits without rounding: 200 becomes 25 in a 5-bit field. This undoes
// BlitterExpandField exactly (132 >> 3 is 16 again), so a trip through the hub does not alter a
// 4-, 5- or 6-bit field.
uint32_t BlitterReduceField(uint8_t value, const PixelChannel& channel)
{
    if (channel.bits == 0)
        return 0;
    return (static_cast<uint32_t>(value) >> (8 - channel.bits)) << channel.shift;
}

void BlitterExpandRow(TextureFormat format, const uint8_t* source, BlitterPixel32* out, int32_t count)
{
    const PixelLayout& layout = GetPixelLayout(format);
    // Alpha8 expands to black with its alpha, while a format without alpha expands to opaque.
    const uint8_t colourAbsent = format == TextureFormat::Alpha8 ? 0 : 255;
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t word = BlitterLoadWord(source + i * layout.bytesPerPixel, layout.bytesPerPixel);
        out[i].a = BlitterExpandField(word, layout.alpha, 255);
        out[i].r = BlitterExpandField(word, layout.red, colourAbsent);
        out[i].g = BlitterExpandField(word, layout.green, colourAbsent);
        out[i].b = BlitterExpandField(word, layout.blue, colourAbsent);
    }
}

// Channels the destination lacks add nothing to the word, so their values are lost here.
void BlitterReduceRow(TextureFormat format, const BlitterPixel32* in, uint8_t* destination, int32_t count)
{
    const PixelLayout& layout = GetPixelLayout(format);
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t word = BlitterReduceField(in[i].a, layout.alpha) | BlitterReduceField(in[i].r, layout.red) |
                              BlitterReduceField(in[i].g, layout.green) | BlitterReduceField(in[i].b, layout.blue);
        BlitterStoreWord(destination + i * layout.bytesPerPixel, layout.bytesPerPixel, word);
    }
}

// The stage functions share one signature so that a RowConverter can hold them as pointers. This
// one uses memcpy, so the two rows must not overlap.
void BlitterCopyRowStage(const ImageBlitter::RowConverter& converter, const uint8_t* in, uint8_t* out, int32_t count)
{
    std::memcpy(out, in, static_cast<size_t>(count) * GetImageBytesPerPixel(converter.sourceFormat));
}

void BlitterExpandStage(const ImageBlitter::RowConverter& converter, const uint8_t* in, uint8_t* out, int32_t count)
{
    BlitterExpandRow(converter.sourceFormat, in, reinterpret_cast<BlitterPixel32*>(out), count);
}

void BlitterReduceStage(const ImageBlitter::RowConverter& converter, const uint8_t* in, uint8_t* out, int32_t count)
{
    BlitterReduceRow(converter.destinationFormat, reinterpret_cast<const BlitterPixel32*>(in), out, count);
}

// A missing channel reads as 1, so RHalf yields (r, 1, 1, 1). Elements go through memcpy because a
// row pointer need not be aligned for the element type.
float BlitterReadElement(const uint8_t* pixel, const PixelLayout& layout, const PixelChannel& channel)
{
    if (channel.bits == 0)
        return 1.0f;
    if (layout.half)
    {
        uint16_t half;
        std::memcpy(&half, pixel + channel.shift * 2, sizeof(half));
        return HalfToFloat(half);
    }
    float value;
    std::memcpy(&value, pixel + channel.shift * 4, sizeof(value));
    return value;
}

// A channel the format lacks is discarded. truncateHalf selects how a half is rounded and has no
// effect on 32-bit floats: bilinear scaling passes true and plain conversion passes false, so
// results depend on that choice.
void BlitterWriteElement(uint8_t* pixel, const PixelLayout& layout, const PixelChannel& channel, float value,
                         bool truncateHalf)
{
    if (channel.bits == 0)
        return;
    if (layout.half)
    {
        const uint16_t half = truncateHalf ? FloatToHalfTruncating(value) : FloatToHalfRounded(value);
        std::memcpy(pixel + channel.shift * 2, &half, sizeof(half));
        return;
    }
    std::memcpy(pixel + channel.shift * 4, &value, sizeof(value));
}

// The format must be half or float, because the layout's shifts are taken as element indices.
void BlitterReadFloatRow(TextureFormat format, const uint8_t* source, BlitterFloatPixel* out, int32_t count)
{
    const PixelLayout& layout = GetPixelLayout(format);
    for (int32_t i = 0; i < count; ++i)
    {
        const uint8_t* pixel = source + i * layout.bytesPerPixel;
        out[i].r = BlitterReadElement(pixel, layout, layout.red);
        out[i].g = BlitterReadElement(pixel, layout, layout.green);
        out[i].b = BlitterReadElement(pixel, layout, layout.blue);
        out[i].a = BlitterReadElement(pixel, layout, layout.alpha);
    }
}

void BlitterWriteFloatRow(TextureFormat format, const BlitterFloatPixel* in, uint8_t* destination, int32_t count,
                          bool truncateHalf)
{
    const PixelLayout& layout = GetPixelLayout(format);
    for (int32_t i = 0; i < count; ++i)
    {
        uint8_t* pixel = destination + i * layout.bytesPerPixel;
        BlitterWriteElement(pixel, layout, layout.red, in[i].r, truncateHalf);
        BlitterWriteElement(pixel, layout, layout.green, in[i].g, truncateHalf);
        BlitterWriteElement(pixel, layout, layout.blue, in[i].b, truncateHalf);
        BlitterWriteElement(pixel, layout, layout.alpha, in[i].a, truncateHalf);
    }
}

uint8_t BlitterFloatToByte(float value)
{
    const float clamped = std::min(std::max(value, 0.0f), 1.0f); // NaN becomes 0
    // Adding one half before the cast rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. Values above
    // 1 have already been clamped and give 255.
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

// The braces follow the a, r, g, b order of BlitterPixel32, not the r, g, b, a order of the input.
void BlitterFloatToHub(const BlitterFloatPixel* in, BlitterPixel32* out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = {BlitterFloatToByte(in[i].a), BlitterFloatToByte(in[i].r), BlitterFloatToByte(in[i].g),
                  BlitterFloatToByte(in[i].b)};
}

void BlitterHubToFloat(const BlitterPixel32* in, BlitterFloatPixel* out, int32_t count)
{
    const float scale = 1.0f / 255.0f;
    for (int32_t i = 0; i < count; ++i)
        out[i] = {in[i].r * scale, in[i].g * scale, in[i].b * scale, in[i].a * scale};
}

// A position and its increment along one axis in 16.16 fixed point: the high half is the source
// pixel, the low half the fraction towards the next one.
struct BlitterSteps
{
    uint32_t start = 0;
    int32_t step = 0;
};

// Both sizes must be positive. The products are formed in 64 bits because a size shifted left by
// 16 can exceed 32.
BlitterSteps BlitterComputeSteps(int32_t source, int32_t destination, BlitMode mode)
{
    BlitterSteps steps;
    const int64_t s = source;
    const int64_t d = destination;
    if (mode == BlitMode::Point)
    {
        // Samples the middle of each destination pixel's span. From 4 to 2 the step is 2.0 and the
        // start 1.0, which picks pixels 1 and 3; from 2 to 4 the positions 0.25, 0.75, 1.25 and
        // 1.75 pick 0, 0, 1, 1.
        steps.step = static_cast<int32_t>((s << 16) / d);
        steps.start = static_cast<uint32_t>(steps.step / 2);
    }
    else if (d < s)
    {
        // When shrinking, the start moves back half a pixel so that the blend is centred. From 4
        // to 2 the positions are 0.5 and 2.5, which average pixels 0 and 1, then 2 and 3. The step
        // is at least 1.0 here, so the start cannot go negative.
        steps.step = static_cast<int32_t>((s << 16) / d);
        steps.start = static_cast<uint32_t>(steps.step / 2 - 0x8000);
    }
    else
    {
        // When enlarging, the end pixels of both images line up. From 2 to 4 the step is 65536 / 3
        // = 21845, so the last position is 65535, just short of pixel 1; rounding down keeps
        // positions from passing the last pixel. The max avoids a division by zero for a single
        // destination pixel.
        steps.step = static_cast<int32_t>(((s << 16) - 0x10000) / std::max<int64_t>(d - 1, 1));
        steps.start = 0;
    }
    return steps;
}

// Fewer bits give coarser blending: RGB565 blends in steps of 1/32, the 4444 formats in 1/16 and
// the rest in 1/256.
int32_t BlitterBilinearWeightBits(TextureFormat format)
{
    switch (format)
    {
    case TextureFormat::RGB565:
        return 5;
    case TextureFormat::ARGB4444:
    case TextureFormat::RGBA4444:
        return 4;
    default:
        return 8;
    }
}

// Formats that can be filtered as they are stored. BlitterScaleIntegerImage tries ARGB32 as the
// working format for the others.
bool BlitterHasBilinear(TextureFormat format)
{
    switch (format)
    {
    case TextureFormat::Alpha8:
    case TextureFormat::RGB24:
    case TextureFormat::BGR24:
    case TextureFormat::ARGB32:
    case TextureFormat::ABGR32:
    case TextureFormat::BGRA32:
    case TextureFormat::RGBA32:
    case TextureFormat::RGB565:
    case TextureFormat::ARGB4444:
    case TextureFormat::RGBA4444:
        return true;
    default:
        return false;
    }
}

// The pixel right of x0 is read at most at the row's last pixel: positions
// never carry a non-zero weight past it, so clamping keeps results while never
// touching memory beyond the row.
void BlitterPointRow(uint8_t* out, const uint8_t* row, int32_t bytes, int32_t width, int32_t count, uint32_t x,
                     int32_t step)
{
    for (int32_t i = 0; i < count; ++i, x += static_cast<uint32_t>(step))
    {
        // The high half is the source pixel. The clamp keeps the read inside the row whatever
        // position the caller's step leads to.
        const int32_t x0 = std::min(static_cast<int32_t>(x >> 16), width - 1);
        std::memcpy(out + i * bytes, row + x0 * bytes, static_cast<size_t>(bytes));
    }
}

// Blends one channel of four neighbours, first along each row and then between the rows, dropping
// the fraction after each pass. With 8-bit weights, 100 and 200 at wx = 128 give (12800 + 25600)
// >> 8 = 150. The two weights of a pass add up to n, so the result cannot outgrow the field or
// spill into its neighbour.
uint32_t BlitterLerpChannel(uint32_t w00, uint32_t w01, uint32_t w10, uint32_t w11, const PixelChannel& channel,
                            uint32_t wx, uint32_t wy, int32_t bits)
{
    if (channel.bits == 0)
        return 0;
    const uint32_t n = 1u << bits;
    auto field = [&channel](uint32_t word) { return (word & channel.mask) >> channel.shift; };
    const uint32_t top = (field(w00) * (n - wx) + field(w01) * wx) >> bits;
    const uint32_t bottom = (field(w10) * (n - wx) + field(w11) * wx) >> bits;
    return (((top * (n - wy) + bottom * wy) >> bits) << channel.shift) & channel.mask;
}

// fraction is the low 16 bits of the vertical position. row0 and row1 may be the same row, in
// which case the vertical weight changes nothing.
void BlitterBilinearRow(TextureFormat format, uint8_t* out, const uint8_t* row0, const uint8_t* row1, int32_t width,
                        int32_t count, uint32_t x, int32_t step, uint32_t fraction)
{
    const PixelLayout& layout = GetPixelLayout(format);
    const int32_t bytes = layout.bytesPerPixel;
    const int32_t bits = BlitterBilinearWeightBits(format);
    const uint32_t wy = fraction >> (16 - bits);
    for (int32_t i = 0; i < count; ++i, x += static_cast<uint32_t>(step))
    {
        const int32_t x0 = std::min(static_cast<int32_t>(x >> 16), width - 1);
        const int32_t x1 = std::min(x0 + 1, width - 1);
        // Takes the top bits of the fraction as the weight. For x = 0x18000 and 5 bits, the pixel
        // is 1 and the weight is 16 out of 32.
        const uint32_t wx = (x >> (16 - bits)) & ((1u << bits) - 1u);
        const uint32_t w00 = BlitterLoadWord(row0 + x0 * bytes, bytes);
        const uint32_t w01 = BlitterLoadWord(row0 + x1 * bytes, bytes);
        const uint32_t w10 = BlitterLoadWord(row1 + x0 * bytes, bytes);
        const uint32_t w11 = BlitterLoadWord(row1 + x1 * bytes, bytes);
        const uint32_t word = BlitterLerpChannel(w00, w01, w10, w11, layout.alpha, wx, wy, bits) |
                              BlitterLerpChannel(w00, w01, w10, w11, layout.red, wx, wy, bits) |
                              BlitterLerpChannel(w00, w01, w10, w11, layout.green, wx, wy, bits) |
                              BlitterLerpChannel(w00, w01, w10, w11, layout.blue, wx, wy, bits);
        BlitterStoreWord(out + i * bytes, bytes, word);
    }
}

// Both images must have the same format, since the byte count comes from the source alone. memmove
// allows a row to be copied onto overlapping memory, and padding between rows is left alone.
void BlitterCopyRows(const ImageView& source, const ImageView& destination)
{
    const int32_t rows = std::min(source.GetHeight(), destination.GetHeight());
    const size_t bytes = static_cast<size_t>(std::min(source.GetWidth(), destination.GetWidth())) *
                         GetImageBytesPerPixel(source.GetFormat());
    for (int32_t y = 0; y < rows; ++y)
        std::memmove(destination.GetRowPtr(y), source.GetRowPtr(y), bytes);
}

// Converts the rows both images have, as many pixels as both rows hold.
void ConvertImageRows(const ImageView& destination, const ImageView& source, ImageBlitter::RowConverter& converter)
{
    const int32_t rows = std::min(source.GetHeight(), destination.GetHeight());
    const int32_t count = std::min(source.GetWidth(), destination.GetWidth());
    for (int32_t y = 0; y < rows; ++y)
        converter.ConvertRow(source.GetRowPtr(y), destination.GetRowPtr(y), count);
}

void BlitterConvertIntegerImage(const ImageView& source, const ImageView& destination)
{
    if (!BlitterHasConverter(source.GetFormat()) || !BlitterHasConverter(destination.GetFormat()))
        return;
    // One converter serves the whole image, so its scratch row is allocated once and reused.
    ImageBlitter::RowConverter converter(source.GetFormat(), destination.GetFormat());
    ConvertImageRows(destination, source, converter);
}

// Scales in a single working format, converting source rows on the way in and destination rows on
// the way out when theirs differs. When both formats are equal and can be scaled directly, no
// conversion takes place.
void BlitterScaleIntegerImage(const ImageView& source, const ImageView& destination, BlitMode mode)
{
    const TextureFormat from = source.GetFormat();
    const TextureFormat to = destination.GetFormat();
    TextureFormat working = TextureFormat::None;
    if (from == to)
        working = from;
    else if (mode == BlitMode::Point)
        working = destination.GetWidth() < source.GetWidth() ? from : to;
    else
    {
        // Order of preference for filtering: four-byte formats first, then 24-bit, then packed
        // 16-bit, with Alpha8 last. RGB565 to RGB24 is thus filtered in RGB24, where blends keep 8
        // bits per channel.
        static const TextureFormat kOrder[] = {TextureFormat::ARGB32, TextureFormat::ABGR32,   TextureFormat::BGRA32,
                                               TextureFormat::RGBA32, TextureFormat::RGB24,    TextureFormat::BGR24,
                                               TextureFormat::RGB565, TextureFormat::ARGB4444, TextureFormat::RGBA4444,
                                               TextureFormat::Alpha8};
        for (TextureFormat candidate : kOrder)
            if (candidate == from || candidate == to)
            {
                working = candidate;
                break;
            }
    }
    // A format that cannot be filtered falls back to ARGB32, which then demands a converter. R8 to
    // R8 therefore scales in Point mode, but in Bilinear mode it stops at the check below and
    // writes nothing.
    if (working == TextureFormat::None || (mode == BlitMode::Bilinear && !BlitterHasBilinear(working)))
        working = TextureFormat::ARGB32;
    const bool convertSource = working != from;
    const bool convertDestination = working != to;
    if ((convertSource && (!BlitterHasConverter(from) || !BlitterHasConverter(working))) ||
        (convertDestination && (!BlitterHasConverter(to) || !BlitterHasConverter(working))))
        return;

    const int32_t srcWidth = source.GetWidth();
    const int32_t srcHeight = source.GetHeight();
    const int32_t dstWidth = destination.GetWidth();
    const int32_t bytes = GetImageBytesPerPixel(working);
    // Room for the wider image plus one pixel, so the same size serves the source-width caches and
    // the destination-width temporary row.
    const size_t rowBytes = static_cast<size_t>(std::max(srcWidth, dstWidth) + 1) * bytes;
    std::vector<uint8_t> cache0(convertSource ? rowBytes : 0);
    std::vector<uint8_t> cache1(convertSource ? rowBytes : 0);
    std::vector<uint8_t> temporary(convertDestination ? rowBytes : 0);
    // The source row held by each cache; -1 matches no row, so the first request converts.
    int32_t cached0 = -1;
    int32_t cached1 = -1;
    ImageBlitter::RowConverter toWorking(from, working);
    ImageBlitter::RowConverter fromWorking(working, to);

    // Returns a source row in the working format, converting only what the caches lack. For each
    // output row the lower row must be asked for first and the upper second: the upper one is
    // converted into cache1, so the pointer to the lower one in cache0 stays good.
    auto sourceRow = [&](int32_t index, bool second) -> const uint8_t*
    {
        if (!convertSource)
            return source.GetRowPtr(index);
        if (index == cached0 && !second)
            return cache0.data();
        if (index == cached1)
        {
            if (!second)
            {
                // The former upper row has become the lower one. With rows 0 and 1 cached, a
                // request for 1 as the lower row swaps the caches, and only row 2 then needs
                // converting.
                std::swap(cache0, cache1);
                std::swap(cached0, cached1);
                return cache0.data();
            }
            return cache1.data();
        }
        if (second && index == cached0)
            return cache0.data();
        std::vector<uint8_t>& slot = second ? cache1 : cache0;
        (second ? cached1 : cached0) = index;
        toWorking.ConvertRow(source.GetRowPtr(index), slot.data(), srcWidth);
        return slot.data();
    };

    const BlitterSteps xs = BlitterComputeSteps(srcWidth, dstWidth, mode);
    const BlitterSteps ys = BlitterComputeSteps(srcHeight, destination.GetHeight(), mode);
    uint32_t y = ys.start;
    for (int32_t row = 0; row < destination.GetHeight(); ++row, y += static_cast<uint32_t>(ys.step))
    {
        const int32_t y0 = std::min(static_cast<int32_t>(y >> 16), srcHeight - 1);
        // At the last source row there is nothing above to blend with, so the row is paired with
        // itself.
        const int32_t y1 = y0 + 1 < srcHeight ? y0 + 1 : y0;
        // Without a conversion the scaler writes straight into the destination row.
        uint8_t* out = convertDestination ? temporary.data() : destination.GetRowPtr(row);
        const uint8_t* row0 = sourceRow(y0, false);
        if (mode == BlitMode::Point)
            BlitterPointRow(out, row0, bytes, srcWidth, dstWidth, xs.start, xs.step);
        else
        {
            const uint8_t* row1 = y1 == y0 ? row0 : sourceRow(y1, true);
            BlitterBilinearRow(working, out, row0, row1, srcWidth, dstWidth, xs.start, xs.step, y & 0xffffu);
        }
        if (convertDestination)
            fromWorking.ConvertRow(temporary.data(), destination.GetRowPtr(row), dstWidth);
    }
}

// Blends in 32-bit float, so values outside 0 to 1 survive. Both images must share one format;
// otherwise an error is logged and the destination is left untouched.
void ScaleFloatImageBilinear(const ImageView& source, const ImageView& destination)
{
    if (source.GetFormat() != destination.GetFormat())
    {
        VELTO_LOG_ERROR("Bilinear floating-point blitter is not supported for different pixel formats");
        return;
    }
    const TextureFormat format = source.GetFormat();
    const int32_t srcWidth = source.GetWidth();
    const int32_t srcHeight = source.GetHeight();
    const int32_t dstWidth = destination.GetWidth();
    const BlitterSteps xs = BlitterComputeSteps(srcWidth, dstWidth, BlitMode::Bilinear);
    const BlitterSteps ys = BlitterComputeSteps(srcHeight, destination.GetHeight(), BlitMode::Bilinear);
    std::vector<BlitterFloatPixel> row0(static_cast<size_t>(srcWidth));
    std::vector<BlitterFloatPixel> row1(static_cast<size_t>(srcWidth));
    std::vector<BlitterFloatPixel> out(static_cast<size_t>(dstWidth));
    uint32_t y = ys.start;
    for (int32_t row = 0; row < destination.GetHeight(); ++row, y += static_cast<uint32_t>(ys.step))
    {
        const int32_t y0 = std::min(static_cast<int32_t>(y >> 16), srcHeight - 1);
        // The upper neighbour is clamped to the last row, which then blends with itself.
        const int32_t y1 = y0 + 1 < srcHeight ? y0 + 1 : y0;
        BlitterReadFloatRow(format, source.GetRowPtr(y0), row0.data(), srcWidth);
        BlitterReadFloatRow(format, source.GetRowPtr(y1), row1.data(), srcWidth);
        const float a = static_cast<float>(y & 0xffffu) / 65536.0f;
        uint32_t x = xs.start;
        for (int32_t i = 0; i < dstWidth; ++i, x += static_cast<uint32_t>(xs.step))
        {
            const int32_t x0 = std::min(static_cast<int32_t>(x >> 16), srcWidth - 1);
            const int32_t x1 = std::min(x0 + 1, srcWidth - 1);
            const float f = static_cast<float>(x & 0xffffu) / 65536.0f;
            // Blends one channel of the four neighbours, chosen by member pointer so that the same
            // formula serves all of them. Channels the format lacks were read as 1 and are dropped
            // again on writing.
            auto mix = [&](float BlitterFloatPixel::*channel)
            {
                return (1 - a) * ((1 - f) * (row0[x0].*channel) + f * (row0[x1].*channel)) +
                       a * ((1 - f) * (row1[x0].*channel) + f * (row1[x1].*channel));
            };
            out[i] = {mix(&BlitterFloatPixel::r), mix(&BlitterFloatPixel::g), mix(&BlitterFloatPixel::b),
                      mix(&BlitterFloatPixel::a)};
        }
        BlitterWriteFloatRow(format, out.data(), destination.GetRowPtr(row), dstWidth, true);
    }
}

// Rows and pixels a conversion covers: the overlap of both images.
int32_t BlitterConvertRows(const ImageView& source, const ImageView& destination)
{
    return std::min(source.GetHeight(), destination.GetHeight());
}

int32_t BlitterConvertCount(const ImageView& source, const ImageView& destination)
{
    return std::min(source.GetWidth(), destination.GetWidth());
}

// Both formats half or float, sizes equal or mode Copy.
void BlitterConvertFloatImage(const ImageView& source, const ImageView& destination)
{
    const int32_t rows = BlitterConvertRows(source, destination);
    const int32_t count = BlitterConvertCount(source, destination);
    std::vector<BlitterFloatPixel> floats(static_cast<size_t>(count));
    for (int32_t y = 0; y < rows; ++y)
    {
        BlitterReadFloatRow(source.GetFormat(), source.GetRowPtr(y), floats.data(), count);
        BlitterWriteFloatRow(destination.GetFormat(), floats.data(), destination.GetRowPtr(y), count, false);
    }
}

// Half or float into an integer format, through ARGB32; nothing when the
// destination has no converter.
void ConvertFloatToIntegerImage(const ImageView& source, const ImageView& destination)
{
    const TextureFormat to = destination.GetFormat();
    if (!BlitterHasConverter(to))
        return;
    const int32_t rows = BlitterConvertRows(source, destination);
    const int32_t count = BlitterConvertCount(source, destination);
    std::vector<BlitterFloatPixel> floats(static_cast<size_t>(count));
    std::vector<BlitterPixel32> hub(static_cast<size_t>(count));
    for (int32_t y = 0; y < rows; ++y)
    {
        BlitterReadFloatRow(source.GetFormat(), source.GetRowPtr(y), floats.data(), count);
        BlitterFloatToHub(floats.data(), hub.data(), count);
        BlitterReduceRow(to, hub.data(), destination.GetRowPtr(y), count);
    }
}

// An integer format into half or float, through ARGB32; nothing when the
// source has no converter.
void ConvertIntegerToFloatImage(const ImageView& source, const ImageView& destination)
{
    const TextureFormat from = source.GetFormat();
    if (!BlitterHasConverter(from))
        return;
    const int32_t rows = BlitterConvertRows(source, destination);
    const int32_t count = BlitterConvertCount(source, destination);
    std::vector<BlitterFloatPixel> floats(static_cast<size_t>(count));
    std::vector<BlitterPixel32> hub(static_cast<size_t>(count));
    for (int32_t y = 0; y < rows; ++y)
    {
        // Expansion fills in absent channels, so Alpha8 reaches a four-channel float format as (0,
        // 0, 0, a) and RGB24 with alpha 1.
        BlitterExpandRow(from, source.GetRowPtr(y), hub.data(), count);
        BlitterHubToFloat(hub.data(), floats.data(), count);
        BlitterWriteFloatRow(destination.GetFormat(), floats.data(), destination.GetRowPtr(y), count, false);
    }
}

// Either format is half or float.
void BlitterFloatPath(const ImageView& source, const ImageView& destination, bool scaling)
{
    const bool fromFloat = BlitterIsFloatish(source.GetFormat());
    const bool toFloat = BlitterIsFloatish(destination.GetFormat());
    if (fromFloat && toFloat)
    {
        if (scaling)
            ScaleFloatImageBilinear(source, destination);
        else
            BlitterConvertFloatImage(source, destination);
    }
    else if (fromFloat)
    {
        if (!scaling)
        {
            ConvertFloatToIntegerImage(source, destination);
            return;
        }
        // Scaled in the source's own format first, because the float scaler needs equal formats;
        // the range is clamped only in the conversion that follows.
        ImageBuffer scaled(destination.GetWidth(), destination.GetHeight(), source.GetFormat());
        ScaleFloatImageBilinear(source, scaled);
        ConvertFloatToIntegerImage(scaled, destination);
    }
    else
    {
        if (!scaling)
        {
            ConvertIntegerToFloatImage(source, destination);
            return;
        }
        // Converted at source size into the destination's format, which gives the scaler the equal
        // formats it requires and lets it write directly into the destination.
        ImageBuffer converted(source.GetWidth(), source.GetHeight(), destination.GetFormat());
        ConvertIntegerToFloatImage(source, converted);
        ScaleFloatImageBilinear(converted, destination);
    }
}

bool BlitterHasPixels(const ImageView& image)
{
    return image.GetWidth() > 0 && image.GetHeight() > 0 && image.GetData() != nullptr;
}
} // namespace

// Does not fail: a value out of range, or a format without an entry of its own, yields the RGBA32
// layout. Callers that must not act on that fallback ask HasOwnPixelLayout first.
const PixelLayout& GetPixelLayout(TextureFormat format)
{
    const BlitterLayoutTable& table = BlitterLayouts();
    if (format == TextureFormat::ABGR32)
        return table.abgr32;
    const int32_t value = static_cast<int32_t>(format);
    if (value < 0 || value >= kTextureFormatCount)
        return table.layouts[static_cast<size_t>(TextureFormat::RGBA32)];
    return table.layouts[static_cast<size_t>(value)];
}

bool HasOwnPixelLayout(TextureFormat format)
{
    const int32_t value = static_cast<int32_t>(format);
    if (format == TextureFormat::ABGR32)
        return true;
    return value >= 0 && value < kTextureFormatCount && BlitterLayouts().own[static_cast<size_t>(value)];
}

// Accepts any pair without checking it; the image functions test BlitterHasConverter before they
// build a converter that has to convert.
ImageBlitter::RowConverter::RowConverter(TextureFormat from, TextureFormat to)
    : sourceFormat(from)
    , destinationFormat(to)
{
    // Integer conversions are "expand to ARGB32, then reduce": equal formats
    // copy in one stage, every other pair takes both stages.
    if (from == to)
    {
        first = BlitterCopyRowStage;
        return;
    }
    twoStage = true;
    first = BlitterExpandStage;
    second = BlitterReduceStage;
    // Tells EnsureScratchRow how wide a hub pixel is. It must match the struct the two stages cast
    // the scratch bytes to.
    scratchPixelBytes = static_cast<int32_t>(sizeof(BlitterPixel32));
}

// The scratch row belongs to the converter and comes from OperatorNewArray, so it must be freed
// with the matching call.
ImageBlitter::RowConverter::~RowConverter()
{
    if (scratch != nullptr)
        OperatorDeleteArray(scratch);
}

// In the two-stage case the row passes through the converter's own scratch, so one converter must
// not run on two threads at once.
void ImageBlitter::RowConverter::ConvertRow(const uint8_t* source, uint8_t* destination, int32_t count)
{
    if (count <= 0 || first == nullptr)
        return;
    if (!twoStage)
    {
        first(*this, source, destination, count);
        return;
    }
    // Has to come before scratch is read, since it may replace the pointer.
    EnsureScratchRow(*this, static_cast<uint32_t>(count));
    first(*this, source, scratch, count);
    second(*this, scratch, destination, count);
}

// Grows the scratch row but never shrinks it, and does not carry old contents over, which is
// enough because each row is rewritten from the start.
void ImageBlitter::EnsureScratchRow(RowConverter& converter, uint32_t pixelCount)
{
    if (converter.scratchCapacity >= pixelCount)
        return;
    if (converter.scratch != nullptr)
        OperatorDeleteArray(converter.scratch);
    // Reset before the new allocation so that the converter does not hold a freed pointer or a
    // stale capacity in between.
    converter.scratch = nullptr;
    converter.scratchCapacity = 0;
    // Sized in 64 bits: a 32-bit product wraps for rows near 2^32 / pixel
    // size and would hand back a row shorter than asked for.
    const size_t pixelBytes = static_cast<size_t>(converter.scratchPixelBytes);
    // One more pixel than asked for, and that one is zeroed. A row of 100 hub pixels takes 404
    // bytes, of which the last 4 are cleared; the recorded capacity stays 100.
    const size_t bytes = (static_cast<size_t>(pixelCount) + 1) * pixelBytes;
    converter.scratch = static_cast<uint8_t*>(OperatorNewArray(bytes));
    std::memset(converter.scratch + static_cast<size_t>(pixelCount) * pixelBytes, 0, pixelBytes);
    converter.scratchCapacity = pixelCount;
}

// Picks the path by whether real scaling is needed. Images without pixels are ignored, and so is
// the Resample mode, which BlitImage breaks down into Copy steps before calling here.
void ImageBlitter::Blit(const ImageView& source, const ImageView& destination, BlitMode mode)
{
    if (!BlitterHasPixels(source) || !BlitterHasPixels(destination))
        return;
    if (mode != BlitMode::Copy && mode != BlitMode::Point && mode != BlitMode::Bilinear)
        return;
    const bool sizesDiffer =
        source.GetWidth() != destination.GetWidth() || source.GetHeight() != destination.GetHeight();
    // Equal sizes turn Point and Bilinear into a plain copy or conversion. In Copy mode, images of
    // different size share only the overlap that starts at pixel (0, 0).
    const bool scaling = sizesDiffer && mode != BlitMode::Copy;
    const bool sameFormat = source.GetFormat() == destination.GetFormat();
    // Tested first so that equal formats are copied byte for byte, which also serves formats such
    // as R8 that have no converter.
    if (!scaling && sameFormat)
        BlitterCopyRows(source, destination);
    else if (BlitterIsFloatish(source.GetFormat()) || BlitterIsFloatish(destination.GetFormat()))
        BlitterFloatPath(source, destination, scaling);
    else if (!scaling)
        BlitterConvertIntegerImage(source, destination);
    else
        BlitterScaleIntegerImage(source, destination, mode);
}

// Places source with its row 0, column 0 at (x, y) and clips it to the destination. Source 10 wide
// at x = -3 on a destination 8 wide covers columns 0 to 6 and starts at source column 3.
void BlitImageAt(const ImageView& destination, int32_t x, int32_t y, const ImageView& source)
{
    if (!BlitterHasPixels(source) || !BlitterHasPixels(destination))
        return;
    // Clipped here, in 64 bits, because GetSubImage does not shorten a rectangle whose origin it
    // clamps.
    const int64_t left = std::max<int64_t>(0, x);
    const int64_t bottom = std::max<int64_t>(0, y);
    const int64_t right = std::min<int64_t>(destination.GetWidth(), int64_t{x} + source.GetWidth());
    const int64_t top = std::min<int64_t>(destination.GetHeight(), int64_t{y} + source.GetHeight());
    if (right <= left || top <= bottom)
        return;
    const int32_t w = static_cast<int32_t>(right - left);
    const int32_t h = static_cast<int32_t>(top - bottom);
    const ImageView from =
        ImageView::GetSubImage(source, static_cast<int32_t>(left - x), static_cast<int32_t>(bottom - y), w, h);
    const ImageView to =
        ImageView::GetSubImage(destination, static_cast<int32_t>(left), static_cast<int32_t>(bottom), w, h);
    ImageBlitter::Blit(from, to, BlitMode::Copy);
}

// Writes the colour into the selected channels and keeps the other bits of each pixel. Float and
// half images are refused with an error.
void ClearImage(const ImageView& image, const ColorRGBA32& color, uint32_t channels)
{
    if (!BlitterHasPixels(image))
        return;
    const TextureFormat format = image.GetFormat();
    if (BlitterIsFloatish(format))
    {
        VELTO_LOG_ERROR("Clearing float images not supported in player");
        return;
    }
    // A format on the RGBA32 fallback would be stepped through four bytes at a time whatever its
    // real pixel size, so it is left alone.
    if (!HasOwnPixelLayout(format))
        return;
    const PixelLayout& layout = GetPixelLayout(format);
    // Moves a colour byte so that its top bit meets the top bit of the field, then masks off the
    // rest. Blue in RGB565 ends at bit 5, so 255 >> 3 gives 31; red ends at bit 16, so 255 << 8
    // masked with 0xF800 gives 0xF800.
    auto place = [](uint8_t byte, const PixelChannel& channel) -> uint32_t
    {
        if (channel.mask == 0)
            return 0;
        const int32_t top = channel.shift + channel.bits; // one past the field's top bit
        const uint32_t shifted = top >= 8 ? static_cast<uint32_t>(byte) << (top - 8) : byte >> (8 - top);
        return shifted & channel.mask;
    };
    const uint32_t value = place(color.r, layout.red) | place(color.g, layout.green) | place(color.b, layout.blue) |
                           place(color.a, layout.alpha);
    uint32_t writeMask = 0;
    if (channels & kClearColorChannels)
        writeMask |= layout.red.mask | layout.green.mask | layout.blue.mask;
    if (channels & kClearAlphaChannel)
        writeMask |= layout.alpha.mask;
    // Nothing was selected that this format stores, such as clearing only alpha in RGB24.
    if (writeMask == 0)
        return;
    const int32_t bytes = layout.bytesPerPixel;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        for (int32_t x = 0; x < image.GetWidth(); ++x)
        {
            uint8_t* pixel = row + x * bytes;
            const uint32_t old = BlitterLoadWord(pixel, bytes);
            // Clearing only alpha of ARGB32 to 0x80 uses the mask 0xFF, so the word 0x11223344
            // becomes 0x11223380.
            BlitterStoreWord(pixel, bytes, (value & writeMask) | (old & ~writeMask));
        }
    }
}

// Swaps rows from the outside in through a one-row buffer. With 5 rows it swaps 0 with 4 and 1
// with 3, and row 2 stays where it is. Only pixel bytes move, not any padding between rows.
void FlipImageVertically(const ImageView& image)
{
    if (!BlitterHasPixels(image))
        return;
    const size_t bytes = static_cast<size_t>(image.GetWidth()) * GetImageBytesPerPixel(image.GetFormat());
    std::vector<uint8_t> swap(bytes);
    for (int32_t i = 0, j = image.GetHeight() - 1; i < j; ++i, --j)
    {
        std::memcpy(swap.data(), image.GetRowPtr(i), bytes);
        std::memcpy(image.GetRowPtr(i), image.GetRowPtr(j), bytes);
        std::memcpy(image.GetRowPtr(j), swap.data(), bytes);
    }
}
