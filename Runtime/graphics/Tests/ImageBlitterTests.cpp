/*
 * Checks pixel copying, scaling, format conversion, clearing, flipping and clipped placement on
 * images of a few pixels, with results worked out by hand. A typical test wraps local arrays in
 * ImageView objects, which give width, height, bytes per row, format and address, then runs one
 * call and compares the destination. Where a call has to refuse its work, the destination holds
 * known values beforehand, so that a stray write shows. The level tests at the end build a
 * SharedTextureData, read one level of it into a view and let go of it with Unref.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/graphics/ImageBlitter.h"
#include "Runtime/graphics/SharedTextureData.h"
#include "Runtime/graphics/TextureFormat.h"
#include "Runtime/memory/MemoryLabels.h"

#include "Runtime/core/Hashing/Half.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
template <typename T>
T BlitterTestPixel(const ImageView& image, int32_t x, int32_t y)
{
    T value;
    std::memcpy(&value, image.GetRowPtr(y) + x * sizeof(T), sizeof(T));
    return value;
}

// Copy mode takes the corner that both sizes share and does not scale: a 4 x 4 source and a 2 x 2
// destination have 2 x 2 pixels in common.
TEST(ImageBlitterTest, CopyModeCopiesTheOverlapUnchanged)
{
    uint16_t source[16];
    for (int i = 0; i < 16; ++i)
        source[i] = static_cast<uint16_t>(0x1000 * i + i);
    uint16_t destination[4] = {};
    ImageBlitter::Blit(ImageView(4, 4, 8, TextureFormat::RGB565, source),
                       ImageView(2, 2, 4, TextureFormat::RGB565, destination), BlitMode::Copy);
    EXPECT_EQ(destination[0], source[0]);
    EXPECT_EQ(destination[1], source[1]);
    // Row 1 of the source begins at element 4, because its rows are 8 bytes, or four 16-bit
    // pixels, long. Stepping through the source by the destination's 4 bytes would fetch source[2]
    // here.
    EXPECT_EQ(destination[2], source[4]);
    EXPECT_EQ(destination[3], source[5]);
}

// Halving four pixels steps through the source by 2. Output pixel x reads at (x + 0.5) * 2, which
// gives 1 and 3, hence 20 and 40. Sampling from the left edges would give 10 and 30.
TEST(ImageBlitterTest, PointModeSamplesPixelCentres)
{
    uint8_t source[4] = {10, 20, 30, 40};
    uint8_t destination[2] = {};
    ImageBlitter::Blit(ImageView(4, 1, 4, TextureFormat::Alpha8, source),
                       ImageView(2, 1, 2, TextureFormat::Alpha8, destination), BlitMode::Point);
    EXPECT_EQ(destination[0], 20);
    EXPECT_EQ(destination[1], 40);
}

TEST(ImageBlitterTest, BilinearModeTruncatesWithTheFormatsWeightWidth)
{
    // RGBA32, 2 -> 3 wide: the middle pixel is the truncated average.
    const uint8_t rgba[8] = {10, 0, 255, 1, 21, 255, 0, 2};
    uint8_t out[12] = {};
    ImageBlitter::Blit(ImageView(2, 1, 8, TextureFormat::RGBA32, const_cast<uint8_t*>(rgba)),
                       ImageView(3, 1, 12, TextureFormat::RGBA32, out), BlitMode::Bilinear);
    // The outer pixels equal the source ends, and each middle byte is cut separately: (10 + 21) /
    // 2 = 15.5 becomes 15, 255 / 2 becomes 127, and alpha (1 + 2) / 2 becomes 1. Rounding would
    // give 16, 128 and 2.
    const uint8_t expected[12] = {10, 0, 255, 1, 15, 127, 127, 1, 21, 255, 0, 2};
    EXPECT_EQ(std::memcmp(out, expected, sizeof(out)), 0);

    // RGB565 interpolates the fields with 5-bit weights: red 0 and 31 meet at 15.
    uint16_t packed[2] = {0x0000, 0xF800};
    uint16_t result[3] = {};
    ImageBlitter::Blit(ImageView(2, 1, 4, TextureFormat::RGB565, packed),
                       ImageView(3, 1, 6, TextureFormat::RGB565, result), BlitMode::Bilinear);
    // Halfway is weight 16 of 32, so 31 * 16 / 32 = 15.5 is cut to 15. The shift by 11 puts it in
    // the red field; green and blue stay 0.
    EXPECT_EQ(result[1], 15 << 11);

    // Shrinking to one pixel starts half a step minus half a pixel in: 4 -> 1
    // samples x = 1.5.
    uint8_t wide[4] = {0, 100, 200, 0};
    uint8_t one = 0;
    ImageBlitter::Blit(ImageView(4, 1, 4, TextureFormat::Alpha8, wide), ImageView(1, 1, 1, TextureFormat::Alpha8, &one),
                       BlitMode::Bilinear);
    // Position 1.5 lies midway between the 100 and the 200. The outer pixels have no share in it:
    // averaging all four would give 75.
    EXPECT_EQ(one, 150);
}

TEST(ImageBlitterTest, ScalingBetweenFormatsConvertsAroundTheWorkingFormat)
{
    // RGB24 -> ARGB32 halved bilinearly works in ARGB32; alpha becomes 255.
    const uint8_t rgb[2 * 2 * 3] = {0, 0, 0, 100, 100, 100, 200, 200, 200, 40, 40, 40};
    uint8_t out[4] = {};
    ImageBlitter::Blit(ImageView(2, 2, 6, TextureFormat::RGB24, const_cast<uint8_t*>(rgb)),
                       ImageView(1, 1, 4, TextureFormat::ARGB32, out), BlitMode::Bilinear);
    // ARGB32 stores alpha first, so byte 0 is the channel RGB24 lacks and byte 1 is red.
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 85); // ((0+100)/2 + (200+40)/2) / 2, truncated at each step
}

// Runs at equal sizes, so Copy mode does nothing but convert. Narrowing drops the low bits of a
// channel, and widening fills them again from its top bits.
TEST(ImageBlitterTest, IntegerConversionsExpandAndTruncate)
{
    const uint8_t rgba[4] = {0xAB, 0xCD, 0xEF, 0x12};
    uint16_t packed = 0;
    uint8_t back[4] = {};
    ImageBlitter::Blit(ImageView(1, 1, 4, TextureFormat::RGBA32, const_cast<uint8_t*>(rgba)),
                       ImageView(1, 1, 2, TextureFormat::RGB565, &packed), BlitMode::Copy);
    ImageBlitter::Blit(ImageView(1, 1, 2, TextureFormat::RGB565, &packed),
                       ImageView(1, 1, 4, TextureFormat::RGBA32, back), BlitMode::Copy);
    // 0xAB keeps its top five bits, 0xA8, and the top three of them return as the low bits: 0xA8 |
    // 5 = 0xAD. Repeating bits lets a full field of 31 widen to 255, where a plain shift would
    // stop at 248. Green keeps six bits, so 0xCD becomes 0xCC | 3 = 0xCF.
    EXPECT_EQ(back[0], (0xAB & 0xF8) | (0xAB >> 5));
    EXPECT_EQ(back[1], (0xCD & 0xFC) | (0xCD >> 6));
    EXPECT_EQ(back[2], (0xEF & 0xF8) | (0xEF >> 5));
    EXPECT_EQ(back[3], 255);

    uint8_t alpha = 77;
    // The 9s prove that the colour bytes are really written. A source with no colour gives 0 for
    // it, while a source with no alpha, as in the RGB565 step above, gives 255.
    uint8_t expanded[4] = {9, 9, 9, 9};
    ImageBlitter::Blit(ImageView(1, 1, 1, TextureFormat::Alpha8, &alpha),
                       ImageView(1, 1, 4, TextureFormat::RGBA32, expanded), BlitMode::Copy);
    EXPECT_EQ(expanded[0], 0);
    EXPECT_EQ(expanded[1], 0);
    EXPECT_EQ(expanded[2], 0);
    EXPECT_EQ(expanded[3], 77);

    // ABGR32 is a byte order of its own.
    uint8_t abgr[4] = {};
    ImageBlitter::Blit(ImageView(1, 1, 4, TextureFormat::RGBA32, const_cast<uint8_t*>(rgba)),
                       ImageView(1, 1, 4, TextureFormat::ABGR32, abgr), BlitMode::Copy);
    const uint8_t expectedAbgr[4] = {0x12, 0xEF, 0xCD, 0xAB};
    EXPECT_EQ(std::memcmp(abgr, expectedAbgr, 4), 0);

    // Formats without converters are left alone.
    uint8_t r8 = 200;
    uint8_t untouched[4] = {1, 2, 3, 4};
    ImageBlitter::Blit(ImageView(1, 1, 1, TextureFormat::R8, &r8), ImageView(1, 1, 4, TextureFormat::RGBA32, untouched),
                       BlitMode::Copy);
    EXPECT_EQ(untouched[0], 1);
}

TEST(ImageBlitterTest, FloatConversionsRoundAndClamp)
{
    // The first value is 1 + 0.75 / 1024. Half floats just above 1 are 1 / 1024 apart, so it lies
    // three quarters of the way from 0x3C00 to 0x3C01. The -2 and the 7 fall outside the range a
    // byte channel can hold.
    const float source[4] = {1.000732421875f, -2.0f, 0.5f, 7.0f};
    uint16_t half[4] = {};
    ImageBlitter::Blit(ImageView(1, 1, 16, TextureFormat::RGBAFloat, const_cast<float*>(source)),
                       ImageView(1, 1, 8, TextureFormat::RGBAHalf, half), BlitMode::Copy);
    EXPECT_EQ(half[0], 0x3C01); // rounded, where truncation would give 0x3C00

    uint8_t bytes[4] = {};
    ImageBlitter::Blit(ImageView(1, 1, 16, TextureFormat::RGBAFloat, const_cast<float*>(source)),
                       ImageView(1, 1, 4, TextureFormat::RGBA32, bytes), BlitMode::Copy);
    // Values are limited to 0..1, scaled by 255 and rounded: 1.0007 and 7 end at 255, -2 at 0, and
    // 0.5 * 255 = 127.5 at 128.
    const uint8_t expected[4] = {255, 0, 128, 255};
    EXPECT_EQ(std::memcmp(bytes, expected, 4), 0);

    // A channel the source lacks becomes 1.
    const float red = 0.25f;
    float rgba[4] = {};
    ImageBlitter::Blit(ImageView(1, 1, 4, TextureFormat::RFloat, const_cast<float*>(&red)),
                       ImageView(1, 1, 16, TextureFormat::ARGBFloat, rgba), BlitMode::Copy);
    EXPECT_EQ(rgba[0], 1.0f); // alpha
    EXPECT_EQ(rgba[1], 0.25f);
    // Green is missing from RFloat and becomes 1 just as alpha does. The integer path differs
    // here: it turned the missing colour of Alpha8 into 0.
    EXPECT_EQ(rgba[2], 1.0f);
}

// Float formats may differ when the sizes match, as in the test above. Scaling between two of them
// is refused with a logged error, and the destination is not written.
TEST(ImageBlitterTest, FloatScalingNeedsEqualFormats)
{
    float source[2 * 2 * 4] = {};
    uint16_t destination[4 * 4 * 4];
    // Setting each byte to 0x5A makes every 16-bit element 0x5A5A, so even one written half float
    // would be noticed.
    std::memset(destination, 0x5A, sizeof(destination));
    // The capture has to exist before the blit, or the error would be logged before anything
    // collects it.
    ScopedLogCapture log;
    ImageBlitter::Blit(ImageView(2, 2, 32, TextureFormat::RGBAFloat, source),
                       ImageView(4, 4, 32, TextureFormat::RGBAHalf, destination), BlitMode::Bilinear);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Bilinear floating-point blitter is not supported for different pixel formats");
    for (uint16_t value : destination)
        ASSERT_EQ(value, 0x5A5A);

    // Equal formats scale; point mode also filters on this path.
    float row[2] = {0.0f, 1.0f};
    float out[3] = {};
    ImageBlitter::Blit(ImageView(2, 1, 8, TextureFormat::RFloat, row), ImageView(3, 1, 12, TextureFormat::RFloat, out),
                       BlitMode::Point);
    // The middle output lies halfway between 0 and 1. Picking the nearest pixel could return just
    // one of those two values, so 0.5 shows that Point mode was filtered.
    EXPECT_FLOAT_EQ(out[1], 0.5f);
}

TEST(ImageBlitterTest, ClearImageWritesSelectedChannels)
{
    uint16_t packed[4] = {};
    ClearImage(ImageView(2, 2, 4, TextureFormat::RGB565, packed), ColorRGBA32(255, 128, 0, 255), kClearColorChannels);
    // The colour is packed by dropping low bits: red 255 becomes 31, or 0xF800 in place; green 128
    // >> 2 = 32, or 0x0400 in place; blue is 0. Together that is 0xFC00.
    for (uint16_t value : packed)
        EXPECT_EQ(value, 0xFC00);

    uint8_t rgb[3] = {1, 2, 3};
    // RGB24 has no alpha to write, so a clear limited to alpha must leave its colour bytes alone.
    ClearImage(ImageView(1, 1, 3, TextureFormat::RGB24, rgb), ColorRGBA32(9, 9, 9, 9), kClearAlphaChannel);
    EXPECT_EQ(rgb[0], 1);

    uint8_t rgba[4] = {1, 2, 3, 4};
    ClearImage(ImageView(1, 1, 4, TextureFormat::RGBA32, rgba), ColorRGBA32(9, 9, 9, 200), kClearAlphaChannel);
    const uint8_t expected[4] = {1, 2, 3, 200};
    EXPECT_EQ(std::memcmp(rgba, expected, 4), 0);

    float value = 3.0f;
    ScopedLogCapture log;
    // A float format is refused: the pixel keeps its 3.0 and one error is logged.
    ClearImage(ImageView(1, 1, 4, TextureFormat::RFloat, &value), ColorRGBA32(0, 0, 0, 0), 3);
    EXPECT_EQ(value, 3.0f);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Clearing float images not supported in player");
}

// Whole rows change places while the pixels within a row keep their order. Of three rows, the
// first and last swap and the middle one stays; a single row has no partner and is unchanged.
TEST(ImageBlitterTest, FlipExchangesMirroredRows)
{
    uint8_t one[2] = {1, 2};
    FlipImageVertically(ImageView(2, 1, 2, TextureFormat::Alpha8, one));
    EXPECT_EQ(one[0], 1);
    uint8_t three[3 * 2] = {1, 2, 3, 4, 5, 6};
    FlipImageVertically(ImageView(2, 3, 2, TextureFormat::Alpha8, three));
    const uint8_t expected[6] = {5, 6, 3, 4, 1, 2};
    EXPECT_EQ(std::memcmp(three, expected, 6), 0);
}

// The destination comes first, then the position of the source's corner in it. At (-1, 1) source
// column 0 falls outside, and columns 1 and 2 land on 0 and 1. Source row 0 lands on destination
// row 1 and source row 1 falls off the end, which leaves 2 and 3 in the last row.
TEST(ImageBlitterTest, BlitImageAtClipsToTheDestination)
{
    uint8_t source[3 * 2] = {1, 2, 3, 4, 5, 6};
    uint8_t destination[2 * 2] = {};
    BlitImageAt(ImageView(2, 2, 2, TextureFormat::Alpha8, destination), -1, 1,
                ImageView(3, 2, 3, TextureFormat::Alpha8, source));
    const uint8_t expected[4] = {0, 0, 2, 3};
    EXPECT_EQ(std::memcmp(destination, expected, 4), 0);
    // Starting at column 5 of a destination two pixels wide leaves no overlap, so the earlier
    // result must survive.
    BlitImageAt(ImageView(2, 2, 2, TextureFormat::Alpha8, destination), 5, 0,
                ImageView(3, 2, 3, TextureFormat::Alpha8, source));
    EXPECT_EQ(std::memcmp(destination, expected, 4), 0);
}

TEST(ImageBlitterTest, PixelLayoutsDescribeTheFormats)
{
    EXPECT_EQ(GetPixelLayout(TextureFormat::RGB565).green.mask, 0x07E0u);
    EXPECT_TRUE(GetPixelLayout(TextureFormat::RGBAHalf).half);
    EXPECT_EQ(GetPixelLayout(TextureFormat::ARGBFloat).alpha.shift, 0);
    EXPECT_EQ(GetPixelLayout(TextureFormat::YUY2).alpha.shift, 24); // the RGBA32 record
    // A format with no record still gets a usable layout back, so the layout itself can't reveal
    // the substitution. HasOwnPixelLayout is what tells the two cases apart.
    EXPECT_FALSE(HasOwnPixelLayout(TextureFormat::YUY2));
    // The internal 1000 code: alpha in the low byte, then blue, green, red.
    const PixelLayout& abgr = GetPixelLayout(TextureFormat::ABGR32);
    EXPECT_TRUE(abgr.integer);
    EXPECT_EQ(abgr.bytesPerPixel, 4);
    EXPECT_EQ(abgr.alpha.mask, 0xFFu);
    EXPECT_EQ(abgr.red.mask, 0xFF000000u);
    EXPECT_EQ(abgr.green.mask, 0xFF0000u);
    EXPECT_EQ(abgr.blue.mask, 0xFF00u);
    EXPECT_EQ(abgr.red.shift, 24);
}

// The scratch row is kept while it is large enough; a new one has its spare
// pixel (index n) zeroed, for filters that read one pixel past the row.
TEST(ImageBlitterTest, EnsureScratchRowGrowsOnlyPastItsCapacity)
{
    // This pair of formats is converted in two stages through a row of 4-byte pixels. Construction
    // allocates nothing; the row first appears when a width is asked for.
    ImageBlitter::RowConverter converter(TextureFormat::ARGB4444, TextureFormat::RGB565);
    EXPECT_TRUE(converter.twoStage);
    EXPECT_EQ(converter.scratch, nullptr);
    EXPECT_EQ(converter.scratchCapacity, 0u);
    const uint32_t pixel = uint32_t(converter.scratchPixelBytes);
    ASSERT_EQ(pixel, 4u);

    ImageBlitter::EnsureScratchRow(converter, 8);
    ASSERT_NE(converter.scratch, nullptr);
    EXPECT_EQ(converter.scratchCapacity, 8u);
    // Capacity leaves out the spare pixel. For 8 pixels of 4 bytes the spare occupies bytes 32 to
    // 35, so the buffer holds at least 36 bytes.
    for (uint32_t b = 0; b < pixel; ++b)
        EXPECT_EQ(converter.scratch[8 * pixel + b], 0) << b;
    // Overwrites the eight pixels and the spare, so that clearing the row again on a later call
    // would show in the checks below.
    std::memset(converter.scratch, 0x5A, 9 * pixel);
    const uint8_t* kept = converter.scratch;
    // Both 5 and 8 fit in the capacity of 8, so the same buffer stays and the capacity does not
    // shrink to 5.
    ImageBlitter::EnsureScratchRow(converter, 5);
    ImageBlitter::EnsureScratchRow(converter, 8);
    EXPECT_EQ(converter.scratch, kept);
    EXPECT_EQ(converter.scratchCapacity, 8u);
    EXPECT_EQ(converter.scratch[0], 0x5A); // contents untouched while kept

    ImageBlitter::EnsureScratchRow(converter, 33);
    EXPECT_EQ(converter.scratchCapacity, 33u);
    for (uint32_t b = 0; b < pixel; ++b)
        EXPECT_EQ(converter.scratch[33 * pixel + b], 0) << b;

    // Rows through the two stages convert as a direct conversion would:
    // ARGB4444 0xF0F0 (alpha F, red 0, green F, blue 0) to RGB565.
    const uint16_t source[3] = {0xF0F0, 0x0F0F, 0xFFFF};
    uint16_t destination[3] = {};
    // Each 4-bit F widens to a full field and each 0 stays 0, while alpha is dropped since RGB565
    // can't hold it. Thus 0x0F0F, with red and blue full, becomes 0xF81F.
    converter.ConvertRow(reinterpret_cast<const uint8_t*>(source), reinterpret_cast<uint8_t*>(destination), 3);
    EXPECT_EQ(destination[0], 0x07E0);
    EXPECT_EQ(destination[1], 0xF81F);
    EXPECT_EQ(destination[2], 0xFFFF);
    EXPECT_EQ(converter.scratchCapacity, 33u);

    ImageBlitter::RowConverter same(TextureFormat::RGB565, TextureFormat::RGB565);
    EXPECT_FALSE(same.twoStage);
    // With equal formats there is no middle stage, so the scratch row is never created. Source and
    // destination are the same memory here.
    same.ConvertRow(reinterpret_cast<const uint8_t*>(destination), reinterpret_cast<uint8_t*>(destination), 3);
    EXPECT_EQ(same.scratch, nullptr);
}
} // namespace

namespace
{
TEST(ImageLevelTest, UnlistedFormatsUseTheRgba32Layout)
{
    const PixelLayout& rgba32 = GetPixelLayout(TextureFormat::RGBA32);
    for (int32_t format : {9, 21, 22, 999})
    {
        const PixelLayout& layout = GetPixelLayout(static_cast<TextureFormat>(format));
        EXPECT_TRUE(layout.integer) << format;
        EXPECT_EQ(layout.bytesPerPixel, rgba32.bytesPerPixel) << format;
        EXPECT_EQ(layout.alpha.mask, rgba32.alpha.mask) << format;
        EXPECT_EQ(layout.red.mask, rgba32.red.mask) << format;
        EXPECT_EQ(layout.green.mask, rgba32.green.mask) << format;
        EXPECT_EQ(layout.blue.mask, rgba32.blue.mask) << format;
    }
}

// Mode 0 into a view larger than the level repeats the last column and row.
TEST(ImageLevelTest, ExtractIntoALargerViewRepeatsTheEdges)
{
    SharedTextureData* source =
        new SharedTextureData(kMemTexture, 2, 2, TextureFormat::Alpha8, 4, 1, 1, kSharedTextureAllocate);
    const uint8_t pixels[4] = {1, 2, 3, 4};
    std::memcpy(source->GetData(), pixels, 4);
    uint8_t out[12];
    std::memset(out, 0xEE, sizeof(out));
    ASSERT_TRUE(ExtractImageLevel(*source, ImageView(4, 3, 4, TextureFormat::Alpha8, out), 0, false, 0));
    // Positions past the level are held at its last column and row: output column 3 reads column
    // 1, and output row 2 reads row 1 again, giving 3, 4, 4, 4 twice.
    const uint8_t expected[12] = {1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4};
    EXPECT_EQ(std::memcmp(out, expected, sizeof(out)), 0);
    source->Unref(kMemTexture);
}

// A compressed 5 x 3 level is decoded into a block-padded buffer and only its
// 5 x 3 corner reaches the view; a failed decode leaves the view untouched.
TEST(ImageLevelTest, CompressedLevelUsesTheCornerOfItsPaddedDecode)
{
    const int64_t bytes = ComputeTextureSize(5, 3, TextureFormat::PVRTC_RGB_4bpp);
    SharedTextureData* source =
        new SharedTextureData(kMemTexture, 5, 3, TextureFormat::PVRTC_RGB_4bpp, bytes, 1, 1, kSharedTextureAllocate);
    // Every block opaque white (colour A) with zero modulation.
    for (int64_t at = 0; at + 8 <= bytes; at += 8)
    {
        const uint8_t block[8] = {0, 0, 0, 0, 0xFE, 0xFF, 0x00, 0x80};
        std::memcpy(source->GetData() + at, block, 8);
    }
    // The 0x11 filling differs from the expected 255, so a pixel the call failed to write would be
    // caught.
    std::vector<uint8_t> out(size_t(5) * 3 * 4, 0x11);
    ASSERT_TRUE(ExtractImageLevel(*source, ImageView(5, 3, 5 * 4, TextureFormat::RGBA32, out.data()), 0, false, 0));
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], 255) << i;
    source->Unref(kMemTexture);

    // Two ETC1 blocks side by side: a red one and a dark one (individual
    // mode, zero pixel indices: each channel is its base colour + 2). The
    // decode is 8 pixels wide, so each of the view's rows shows four red
    // pixels, then a dark one.
    const int64_t etcBytes = ComputeTextureSize(5, 3, TextureFormat::ETC1_RGB);
    SharedTextureData* blocks =
        new SharedTextureData(kMemTexture, 5, 3, TextureFormat::ETC1_RGB, etcBytes, 1, 1, kSharedTextureAllocate);
    std::memset(blocks->GetData(), 0, size_t(etcBytes));
    // In ETC1's individual mode this byte holds the 4-bit red bases of both block halves. Each F
    // widens to 255, and adding 2 is clamped back to 255. Green and blue bases are 0 and end at 2.
    blocks->GetData()[0] = 0xFF;
    std::vector<uint8_t> rgba(size_t(5) * 3 * 4, 0x11);
    ASSERT_TRUE(ExtractImageLevel(*blocks, ImageView(5, 3, 5 * 4, TextureFormat::RGBA32, rgba.data()), 0, false, 0));
    // Reading the 8-pixel-wide decode as if it were 5 wide would shift the rows: row 1 would begin
    // at decoded pixel 5, which is dark, and give red 2 where 255 is expected.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
        {
            const uint8_t* pixel = &rgba[size_t(y * 5 + x) * 4];
            EXPECT_EQ(pixel[0], x < 4 ? 255 : 2) << x << "," << y;
            EXPECT_EQ(pixel[1], 2) << x << "," << y;
        }
    blocks->Unref(kMemTexture);
}

// BC6H decodes into half floats where the device samples them, else 8-bit
// RGBA; this build has no BC6H decoder, so either way the read fails cleanly
// and leaves the view as it was.
TEST(ImageLevelTest, Bc6hLevelsFailWithoutTouchingTheView)
{
    // The capabilities are shared by the whole process and are changed below through the returned
    // reference, so a full copy is kept to put back at the end.
    const GraphicsCaps saved = GetGraphicsCaps();
    const int64_t bytes = ComputeTextureSize(5, 3, TextureFormat::BC6H);
    SharedTextureData* source =
        new SharedTextureData(kMemTexture, 5, 3, TextureFormat::BC6H, bytes, 1, 1, kSharedTextureAllocate);
    std::memset(source->GetData(), 0x33, size_t(bytes));
    for (bool halfSupported : {false, true})
    {
        GetGraphicsCaps().textureFormatSupported[int32_t(TextureFormat::RGBAHalf)] = halfSupported;
        std::vector<uint8_t> out(size_t(5) * 3 * 4, 0x11);
        // EXPECT rather than ASSERT lets the test run on after a failure, so the capabilities are
        // still restored and the texture is still released.
        EXPECT_FALSE(
            ExtractImageLevel(*source, ImageView(5, 3, 5 * 4, TextureFormat::RGBA32, out.data()), 0, false, 0));
        EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0x11)) << halfSupported;
    }
    GetGraphicsCaps() = saved;
    source->Unref(kMemTexture);
}
} // namespace
