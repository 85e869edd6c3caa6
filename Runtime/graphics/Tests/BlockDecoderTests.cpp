// PVRTC and ASTC decoding, and pixel reads through the decoders.
#include <astcenc.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/ImagePixels.h"
#include "Runtime/graphics/SoftwareTextureDecompressor.h"

namespace
{
// A PVRTC block: modulation word, then colour word (both little-endian).
void PutPvrtcBlock(uint8_t* at, uint32_t modulation, uint32_t color)
{
    for (int i = 0; i < 4; ++i)
    {
        at[i] = static_cast<uint8_t>(modulation >> (8 * i));
        at[4 + i] = static_cast<uint8_t>(color >> (8 * i));
    }
}

// Colour A opaque white (bits 0-15), colour B opaque black but for its flag.
constexpr uint32_t kPvrtcWhiteA = 0x7FFEu | 0x8000u;
constexpr uint32_t kPvrtcBlackB = 0x80000000u;

TEST(PvrtcDecoderTest, FourByFourFourBitsReadsExactlyTwoByTwoBlocks)
{
    // Exactly 32 bytes on the heap: a read past them is caught by the sanitizer.
    std::unique_ptr<uint8_t[]> data(new uint8_t[32]);
    for (int b = 0; b < 4; ++b)
        PutPvrtcBlock(data.get() + 8 * b, 0x00000000u, kPvrtcWhiteA | kPvrtcBlackB);
    std::vector<uint8_t> out(4 * 4 * 4, 0x11);
    ASSERT_TRUE(SoftwareTextureDecompressor(TextureFormat::PVRTC_RGB_4bpp, TextureFormat::RGBA32, 4, 4, data.get(), 32,
                                            4, 4, out.data()));
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], 255) << i;
}

TEST(PvrtcDecoderTest, ModulationBlendsTowardsColourBAndPunchThroughClearsAlpha)
{
    std::vector<uint8_t> data(32);
    // All modulation values 3 (colour B) in standard mode.
    for (int b = 0; b < 4; ++b)
        PutPvrtcBlock(data.data() + 8 * b, 0xFFFFFFFFu, kPvrtcWhiteA | kPvrtcBlackB);
    std::vector<uint8_t> out(4 * 4 * 4);
    ASSERT_TRUE(SoftwareTextureDecompressor(TextureFormat::PVRTC_RGBA_4bpp, TextureFormat::RGBA32, 4, 4, data.data(),
                                            data.size(), 4, 4, out.data()));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3], 255);
    // Punch-through mode (colour bit 0) with every value 2: half way, alpha 0.
    for (int b = 0; b < 4; ++b)
        PutPvrtcBlock(data.data() + 8 * b, 0xAAAAAAAAu, kPvrtcWhiteA | kPvrtcBlackB | 1u);
    ASSERT_TRUE(SoftwareTextureDecompressor(TextureFormat::PVRTC_RGBA_4bpp, TextureFormat::RGBA32, 4, 4, data.data(),
                                            data.size(), 4, 4, out.data()));
    EXPECT_NEAR(out[0], 127, 1);
    EXPECT_EQ(out[3], 0);
}

TEST(PvrtcDecoderTest, GridsThatAreNotPowersOfTwoNeverReadPastTheirBytes)
{
    struct GridCase
    {
        TextureFormat format;
        int32_t width, height;
    };
    // 12 x 4 at 4 bpp is a 3 x 2 grid whose Morton addresses reach block 6;
    // 24 x 12 at 2 bpp is 3 x 3.
    const GridCase cases[] = {{TextureFormat::PVRTC_RGB_4bpp, 12, 4},
                              {TextureFormat::PVRTC_RGBA_2bpp, 24, 12},
                              {TextureFormat::PVRTC_RGB_2bpp, 8, 4},
                              {TextureFormat::PVRTC_RGB_2bpp, 20, 6}};
    for (const GridCase& c : cases)
    {
        const int32_t blockW = c.format == TextureFormat::PVRTC_RGB_4bpp ? 4 : 8;
        const size_t blocks =
            size_t(std::max((c.width + blockW - 1) / blockW, 2)) * size_t(std::max((c.height + 3) / 4, 2));
        std::unique_ptr<uint8_t[]> data(new uint8_t[blocks * 8]);
        for (size_t b = 0; b < blocks; ++b)
            PutPvrtcBlock(data.get() + 8 * b, 0, kPvrtcWhiteA | kPvrtcBlackB);
        std::vector<uint8_t> out(size_t(c.width) * c.height * 4);
        EXPECT_TRUE(SoftwareTextureDecompressor(c.format, TextureFormat::RGBA32, c.width, c.height, data.get(),
                                                blocks * 8, c.width, c.height, out.data()));
    }
}

TEST(PvrtcDecoderTest, BlockWordIndexInterleavesRowAndColumn)
{
    struct TwiddleCase
    {
        uint32_t rows, columns, row, column, index;
    };
    // Square: row bit 0 to bit 0, column bit 1 to bit 3. Wide 2 x 8: the
    // column's high part 5 >> 1 sits above the one shared bit. Tall 8 x 2:
    // the row's high part does.
    const TwiddleCase cases[] = {{4, 4, 1, 2, 9}, {2, 8, 1, 5, 11}, {8, 2, 5, 1, 11}, {2, 8, 0, 7, 14}};
    for (const TwiddleCase& c : cases)
    {
        const uint32_t rowBits = PVRTCTwiddleRowBits(c.rows, c.columns, c.row);
        const uint32_t columnBits = PVRTCTwiddleColumnBits(c.rows, c.columns, c.column);
        EXPECT_EQ(rowBits & columnBits, 0u) << c.rows << "x" << c.columns;
        EXPECT_EQ(rowBits + columnBits, c.index)
            << c.rows << "x" << c.columns << " (" << c.row << ", " << c.column << ")";
    }
}

TEST(PvrtcDecoderTest, UnpacksOpaqueAndTranslucentColours)
{
    struct UnpackCase
    {
        const char* name;
        uint32_t colorData;
        int32_t a[4];
        int32_t b[4];
    };
    const UnpackCase cases[] = {
        // Opaque A of all ones; B opaque zero.
        {"OpaqueAllOnes", 0x8000FFFFu, {31, 31, 31, 15}, {0, 0, 0, 15}},
        // Translucent B with blue bits 0b1000, translucent A with stored blue
        // 0b100 (bits 1-3) and stored alpha 0b100 (bits 12-14).
        {"TranslucentBlue", 0x00084008u, {0, 0, 18, 8}, {0, 0, 17, 0}},
    };
    for (const UnpackCase& c : cases)
    {
        uint8_t block[8] = {};
        for (int i = 0; i < 4; ++i)
            block[4 + i] = static_cast<uint8_t>(c.colorData >> (8 * i));
        int32_t colors[2][4];
        PVRTCUnpackColors(block, colors);
        for (int channel = 0; channel < 4; ++channel)
        {
            EXPECT_EQ(colors[0][channel], c.a[channel]) << c.name << " A channel " << channel;
            EXPECT_EQ(colors[1][channel], c.b[channel]) << c.name << " B channel " << channel;
        }
    }
}

TEST(PvrtcDecoderTest, InterpolationWidensToEightBits)
{
    const int32_t p[4] = {31, 0, 16, 15};
    const int32_t zero[4] = {0, 0, 0, 0};
    const int32_t r[4] = {0, 31, 16, 0};
    for (bool twoBpp : {false, true})
    {
        int32_t out[4];
        auto interpolate = twoBpp ? PVRTCInterpolate2bpp : PVRTCInterpolate4bpp;
        interpolate(p, zero, r, zero, 0, 0, out);
        EXPECT_EQ(out[0], 255) << twoBpp;
        EXPECT_EQ(out[1], 0) << twoBpp;
        EXPECT_EQ(out[2], 16 * 8 + 4) << twoBpp; // 5-bit 16 widened by its top bits
        EXPECT_EQ(out[3], 255) << twoBpp;
        // Half way down the cell: the mean of the top and bottom rows.
        interpolate(p, zero, r, zero, 0, 2, out);
        EXPECT_NEAR(out[0], 128, 4) << twoBpp;
        EXPECT_NEAR(out[1], 128, 4) << twoBpp;
    }
}

// Four blocks of a 2 x 2 grid with distinct opaque colours A: each block's
// centre pixel decodes to that block's colour, so the word order is row-major
// Morton (row in the even bits).
TEST(PvrtcDecoderTest, BlockCentresTakeTheirOwnBlocksColour)
{
    std::vector<uint8_t> data(32);
    const uint32_t reds[4] = {0, 10, 20, 31}; // by word index
    for (int w = 0; w < 4; ++w)
        PutPvrtcBlock(data.data() + 8 * w, 0, 0x8000u | (reds[w] << 10) | 0x80000000u);
    std::vector<uint8_t> out(8 * 8 * 4);
    ASSERT_TRUE(SoftwareTextureDecompressor(TextureFormat::PVRTC_RGB_4bpp, TextureFormat::RGBA32, 8, 8, data.data(),
                                            data.size(), 8, 8, out.data()));
    auto redAt = [&](int x, int y) { return out[(size_t(y) * 8 + x) * 4]; };
    auto widen = [](uint32_t v) { return int(v * 8 + (v * 8 >> 5)); };
    // Block (row 0, column 1) is word 2, block (row 1, column 0) word 1.
    EXPECT_EQ(redAt(2, 2), widen(reds[0]));
    EXPECT_EQ(redAt(6, 2), widen(reds[2]));
    EXPECT_EQ(redAt(2, 6), widen(reds[1]));
    EXPECT_EQ(redAt(6, 6), widen(reds[3]));
}

// An RGBA gradient compressed by the codec library at a block size.
std::vector<uint8_t> AstcEncodeGradient(int32_t width, int32_t height, int32_t edge, std::vector<uint8_t>& pixels)
{
    pixels.resize(size_t(width) * height * 4);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            uint8_t* p = pixels.data() + (size_t(y) * width + x) * 4;
            p[0] = static_cast<uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / (height - 1));
            p[2] = 64;
            p[3] = 200;
        }
    astcenc_config config;
    EXPECT_EQ(astcenc_config_init(ASTCENC_PRF_LDR, edge, edge, 1, ASTCENC_PRE_MEDIUM, 0, &config), ASTCENC_SUCCESS);
    astcenc_context* context = nullptr;
    EXPECT_EQ(astcenc_context_alloc(&config, 1, &context), ASTCENC_SUCCESS);
    void* slices[1] = {pixels.data()};
    astcenc_image image{static_cast<unsigned>(width), static_cast<unsigned>(height), 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    const size_t blocks = size_t((width + edge - 1) / edge) * size_t((height + edge - 1) / edge);
    std::vector<uint8_t> out(blocks * 16);
    EXPECT_EQ(astcenc_compress_image(context, &image, &identity, out.data(), out.size(), 0), ASTCENC_SUCCESS);
    astcenc_context_free(context);
    return out;
}

TEST(AstcDecoderTest, EveryBlockSizeDecodesCloseToItsSourceInPixelOrder)
{
    const int32_t kEdges[6] = {4, 5, 6, 8, 10, 12};
    for (int32_t i = 0; i < 6; ++i)
    {
        const int32_t width = 13, height = 11;
        std::vector<uint8_t> pixels;
        const std::vector<uint8_t> blocks = AstcEncodeGradient(width, height, kEdges[i], pixels);
        for (TextureFormat format : {static_cast<TextureFormat>(48 + i), static_cast<TextureFormat>(54 + i)})
        {
            // A destination wider than the image: rows land destRowPixels apart.
            std::vector<uint8_t> out(size_t(16) * height * 4, 0x5A);
            ASSERT_TRUE(SoftwareTextureDecompressor(format, TextureFormat::RGBA32, width, height, blocks.data(),
                                                    blocks.size(), 16, height, out.data()));
            int32_t worst = 0;
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    for (int32_t c = 0; c < 4; ++c)
                        worst = std::max(worst, std::abs(int32_t(out[(size_t(y) * 16 + x) * 4 + c]) -
                                                         int32_t(pixels[(size_t(y) * width + x) * 4 + c])));
            EXPECT_LE(worst, 40) << "block " << kEdges[i];
            EXPECT_EQ(out[(size_t(0) * 16 + 15) * 4], 0x5A) << "block " << kEdges[i];
        }
    }
}

TEST(AstcDecoderTest, ShortDataDecodesTheMissingBlocksFromZeros)
{
    std::vector<uint8_t> pixels;
    const std::vector<uint8_t> blocks = AstcEncodeGradient(8, 8, 4, pixels);
    std::unique_ptr<uint8_t[]> first(new uint8_t[16]);
    std::memcpy(first.get(), blocks.data(), 16);
    std::vector<uint8_t> out(8 * 8 * 4);
    EXPECT_TRUE(SoftwareTextureDecompressor(TextureFormat::ASTC_4x4_RGBA, TextureFormat::RGBA32, 8, 8, first.get(), 16,
                                            8, 8, out.data()));
    EXPECT_NEAR(out[0], pixels[0], 40);
}
// ASTC reads decode only the blocks covering the rectangle (6 x 6 blocks
// here) and give the pixels the whole-image decode gives; PVRTC reads decode
// the whole image and are refused for any smaller rectangle.
TEST(CompressedPixelReadTest, AstcRectanglesAndWholePvrtcImagesReadTheDecodedPixels)
{
    const int32_t width = 12, height = 12;
    std::vector<uint8_t> source;
    const std::vector<uint8_t> astc = AstcEncodeGradient(width, height, 6, source);
    std::vector<uint8_t> whole(size_t(width) * height * 4);
    ASSERT_TRUE(SoftwareTextureDecompressor(TextureFormat::ASTC_6x6_RGBA, TextureFormat::RGBA32, width, height,
                                            astc.data(), astc.size(), width, height, whole.data()));
    auto wholeAt = [&](const std::vector<uint8_t>& image, int32_t x, int32_t y)
    {
        const uint8_t* p = image.data() + (size_t(y) * width + x) * 4;
        return ColorRGBA32(p[0], p[1], p[2], p[3]);
    };
    ColorRGBA32 one;
    ASSERT_TRUE(GetImagePixels32(astc.data(), width, height, TextureFormat::ASTC_6x6_RGBA, 7, 7, 1, 1, &one));
    EXPECT_EQ(one, wholeAt(whole, 7, 7));
    // A rectangle across the four blocks, row by row from its bottom row.
    ColorRGBA32 block[3 * 4];
    ASSERT_TRUE(GetImagePixels32(astc.data(), width, height, TextureFormat::ASTC_6x6_RGBA, 4, 5, 3, 4, block));
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 3; ++column)
            EXPECT_EQ(block[row * 3 + column], wholeAt(whole, 4 + column, 5 + row)) << column << "," << row;
    const ColorRGBAf single = GetImagePixel(astc.data(), width, height, TextureFormat::ASTC_6x6_RGBA, true, 11, 0);
    EXPECT_FLOAT_EQ(single.r * 255.0f, wholeAt(whole, 11, 0).r);

    // 8 x 8 PVRTC 4 bits per pixel: 2 x 2 blocks of distinct colours.
    std::vector<uint8_t> pvrtc(32);
    for (int i = 0; i < 4; ++i)
        PutPvrtcBlock(pvrtc.data() + 8 * i, 0x55555555u * uint32_t(i & 1), kPvrtcWhiteA | (uint32_t(i) << 20));
    std::vector<uint8_t> pvrtcWhole(8 * 8 * 4);
    ASSERT_TRUE(SoftwareTextureDecompressor(TextureFormat::PVRTC_RGBA_4bpp, TextureFormat::RGBA32, 8, 8, pvrtc.data(),
                                            pvrtc.size(), 8, 8, pvrtcWhole.data()));
    std::vector<ColorRGBA32> all(8 * 8);
    ASSERT_TRUE(GetImagePixels32(pvrtc.data(), 8, 8, TextureFormat::PVRTC_RGBA_4bpp, 0, 0, 8, 8, all.data()));
    for (int32_t i = 0; i < 8 * 8; ++i)
        EXPECT_EQ(all[i],
                  ColorRGBA32(pvrtcWhole[i * 4], pvrtcWhole[i * 4 + 1], pvrtcWhole[i * 4 + 2], pvrtcWhole[i * 4 + 3]))
            << i;
    const ColorRGBAf pvrtcPixel = GetImagePixel(pvrtc.data(), 8, 8, TextureFormat::PVRTC_RGBA_4bpp, true, 3, 5);
    EXPECT_FLOAT_EQ(pvrtcPixel.g * 255.0f, pvrtcWhole[(5 * 8 + 3) * 4 + 1]);

    ScopedLogCapture log;
    EXPECT_FALSE(GetImagePixels32(pvrtc.data(), 8, 8, TextureFormat::PVRTC_RGBA_4bpp, 0, 0, 4, 4, all.data()));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Cannot access pixel data of compressed texture formats which cannot be partially "
                               "decompressed (such as Crunch).");
}
} // namespace
