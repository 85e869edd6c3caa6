/*
 * Checks the pixel helpers against small hand-made buffers whose expected bytes can be worked out
 * on paper. Mip building runs on a flat image, a volume and an empty size; packing is driven by a
 * table and unpacking by direct calls. Access by coordinate and by rectangle follows, then HDR
 * decode factors and normal decoding. Refused input is checked through a ScopedLogCapture, which
 * must exist before the call whose message it is to hold.
 */
#include "Runtime/graphics/ImagePixels.h"

#include "Runtime/core/TestSupport/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
TEST(CreateMipMapTest, HalvesEachLevelWithTruncatedAverages)
{
    // The chain for 4 x 4 Alpha8 takes 16 + 4 + 1 = 21 bytes, so the extra byte at index 21 is a
    // sentinel for writes past the last level.
    std::vector<uint8_t> data(static_cast<size_t>(ComputeFullMipChainSize(4, 4, TextureFormat::Alpha8)) + 1, 0xCC);
    const uint8_t level0[16] = {0, 10, 20, 31, 1, 1, 40, 41, 100, 100, 0, 0, 101, 102, 255, 254};
    std::memcpy(data.data(), level0, 16);
    CreateMipMap(data.data(), 4, 4, 1, TextureFormat::Alpha8);
    // Each 2 x 2 block, averaged along x then y with truncation at each step.
    EXPECT_EQ(data[16], ((0 + 10) / 2 + (1 + 1) / 2) / 2);
    // Truncating at each step shows here: 51 / 2 = 25 and 81 / 2 = 40 give 65 / 2 = 32, while one
    // division of the sum 132 by 4 would give 33.
    EXPECT_EQ(data[17], ((20 + 31) / 2 + (40 + 41) / 2) / 2);
    EXPECT_EQ(data[18], ((100 + 100) / 2 + (101 + 102) / 2) / 2);
    EXPECT_EQ(data[19], ((0 + 0) / 2 + (255 + 254) / 2) / 2);
    EXPECT_EQ(data[20], ((data[16] + data[17]) / 2 + (data[18] + data[19]) / 2) / 2);
    EXPECT_EQ(data[21], 0xCC); // the tail stays
}

TEST(CreateMipMapTest, VolumesAverageSlicePairsAndDropAnOddLastSlice)
{
    // 2 x 2 x 3 RGBA32: the 1 x 1 x 1 level comes from slices 0 and 1 only.
    std::vector<uint8_t> data(2 * 2 * 3 * 4 + 4, 0);
    for (int slice = 0; slice < 3; ++slice)
        std::memset(data.data() + slice * 16, slice == 0 ? 10 : slice == 1 ? 31 : 200, 16);
    CreateMipMap(data.data(), 2, 2, 3, TextureFormat::RGBA32);
    // Level 0 fills 3 slices of 16 bytes, so the next level starts at byte 48. The result is 41 >>
    // 1 = 20; the value 200 in the third slice would pull it up if it took part.
    EXPECT_EQ(data[48], (10 + 31) >> 1);
    EXPECT_EQ(data[51], (10 + 31) >> 1);
}

TEST(CreateMipMapTest, ZeroSizeLogsAWarningAndWritesNothing)
{
    uint8_t data[4] = {1, 2, 3, 4};
    ScopedLogCapture log;
    CreateMipMap(data, 0, 4, 1, TextureFormat::RGBA32);
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_EQ(log.Warnings()[0], "Invalid width (0) or height (4) used for creating mipmaps.");
    EXPECT_EQ(data[0], 1);
}

struct PackCase
{
    const char* name;
    TextureFormat format;
    ColorRGBAf color;
    std::vector<uint8_t> bytes;
};

// In Rgb565, red 31, green 31.5 rounded to 32 and blue 0 make 0xFC00, stored low byte first.
// Argb4444 clamps blue 2.0 to 15 and makes 0x8F0F. RHalf drops the fraction instead: the input is
// 1 plus three quarters of a half-float step, yet 0x3C00 is exactly 1. Rgb9e5 shares exponent 16,
// which makes red 256 / 256 and blue 128 / 256.
const PackCase kPackCases[] = {
    {"Alpha8", TextureFormat::Alpha8, {0.2f, 0.2f, 0.2f, 0.5f}, {128}},
    {"Rgb565", TextureFormat::RGB565, {1.0f, 0.5f, 0.0f, 1.0f}, {0x00, 0xFC}},
    {"Argb4444", TextureFormat::ARGB4444, {1.0f, 0.0f, 2.0f, 0.5f}, {0x0F, 0x8F}},
    {"Bgra32ClampsAndNaN", TextureFormat::BGRA32, {-1.0f, 0.5f, NAN, 1.0f}, {0, 128, 0, 255}},
    {"RHalfTruncates", TextureFormat::RHalf, {1.000732421875f, 0, 0, 0}, {0x00, 0x3C}},
    {"Rgb9e5One", TextureFormat::RGB9e5Float, {1.0f, 0.0f, 0.5f, 0.0f}, {0x00, 0x01, 0x00, 0x82}},
};

class PackColorTest : public testing::TestWithParam<PackCase>
{
};

TEST_P(PackColorTest, WritesTheFormatsBytes)
{
    const PackCase& c = GetParam();
    // No expected byte is 0xEE, so a byte that PackColor leaves alone fails the comparison.
    std::vector<uint8_t> pixel(c.bytes.size(), 0xEE);
    PackColor(pixel.data(), c.color, c.format);
    EXPECT_EQ(pixel, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Graphics, PackColorTest, testing::ValuesIn(kPackCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(PixelColorTest, UnpackReadsEachLayout)
{
    const uint8_t alpha = 51;
    EXPECT_EQ(UnpackColor(&alpha, TextureFormat::Alpha8), ColorRGBAf(1, 1, 1, 51 * (1.0f / 255.0f)));
    EXPECT_EQ(UnpackColor32(&alpha, TextureFormat::Alpha8), ColorRGBA32(255, 255, 255, 51));
    const uint8_t rgb565[2] = {0x1F, 0xF8}; // R 31, G 0, B 31
    EXPECT_EQ(UnpackColor32(rgb565, TextureFormat::RGB565), ColorRGBA32(255, 0, 255, 255));
    EXPECT_FLOAT_EQ(UnpackColor(rgb565, TextureFormat::RGB565).r, 31 * 0.032258064f);

    uint8_t argbFloat[16];
    const ColorRGBAf color(-3.5f, 70000.0f, 0.25f, 2.0f);
    PackColor(argbFloat, color, TextureFormat::ARGBFloat);
    EXPECT_EQ(UnpackColor(argbFloat, TextureFormat::ARGBFloat), color);

    uint8_t shared[4];
    // The largest channel, 3.0, sets a step of 1/128, which holds 3.0 as 384 and 0.5 as 64 without
    // loss. The format stores no alpha, so 0 goes in and 1 comes back.
    PackColor(shared, ColorRGBAf(3.0f, 0.5f, 0.0f, 0.0f), TextureFormat::RGB9e5Float);
    EXPECT_EQ(UnpackColor(shared, TextureFormat::RGB9e5Float), ColorRGBAf(3.0f, 0.5f, 0.0f, 1.0f));

    const uint8_t r8 = 3;
    ScopedLogCapture log;
    EXPECT_EQ(UnpackColor(&r8, TextureFormat::R8), ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(log.Errors().size(), 1u);
}

TEST(PixelAccessTest, SinglePixelsClampOrWrap)
{
    const uint8_t row[4] = {10, 20, 30, 40};
    auto read = [&row](bool clamp, int32_t x)
    { return GetImagePixel(row, 4, 1, TextureFormat::Alpha8, clamp, x, 0).a * 255.0f; };
    EXPECT_FLOAT_EQ(read(false, -1), 40.0f);
    EXPECT_FLOAT_EQ(read(true, -1), 10.0f);
    // Wrapping must bring a negative index back into range, which the C++ remainder alone does
    // not: -9 % 4 is -1, and adding 4 gives column 3.
    EXPECT_FLOAT_EQ(read(false, -9), 40.0f);
    EXPECT_FLOAT_EQ(read(false, 6), 30.0f);
    EXPECT_FLOAT_EQ(read(true, 6), 40.0f);

    uint8_t target[4] = {};
    SetImagePixel(ImageView(2, 2, 2, TextureFormat::Alpha8, target), 3, -1, false, ColorRGBAf(0, 0, 0, 1));
    EXPECT_EQ(target[3], 255); // (1, 1)
}

TEST(PixelAccessTest, BilinearSamplesWithoutHalfPixelOffset)
{
    const uint8_t image[4] = {0, 100, 200, 50};
    const ColorRGBAf corner = GetImagePixelBilinear(image, 2, 2, TextureFormat::Alpha8, true, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(corner.a, 0.0f);
    // 0.25 of width 2 is position 0.5, halfway between 0 and 100. Texel centres at half positions
    // would put it on texel 0 and give 0.
    const ColorRGBAf quarter = GetImagePixelBilinear(image, 2, 2, TextureFormat::Alpha8, true, 0.25f, 0.0f);
    EXPECT_FLOAT_EQ(quarter.a, 50.0f / 255.0f);
}

TEST(PixelAccessTest, RectangleReadsReportTheLastFailingBound)
{
    uint8_t data[4 * 4 * 4] = {};
    std::vector<ColorRGBAf> out(16);
    struct BoundCase
    {
        int32_t x, y, w, h;
        const char* message;
    };
    // The second row breaks both the left and the upper bound, yet just the later check is
    // reported. In the last row a 32-bit sum would wrap to a negative number and pass as below 4,
    // so the bound must be tested without that overflow.
    const BoundCase cases[] = {
        {0, 0, 0, 1, "Width and height must be positive"},
        {-1, 0, 2, 2, "Texture rectangle is out of bounds (-1 < 0)"},
        {-1, 3, 2, 2, "Texture rectangle is out of bounds (3 + 2 > 4)"},
        {3, 0, 2, 1, "Texture rectangle is out of bounds (3 + 2 > 4)"},
        {2147483647, 0, 2, 1, "Texture rectangle is out of bounds (2147483647 + 2 > 4)"},
    };
    for (const BoundCase& c : cases)
    {
        ScopedLogCapture log;
        EXPECT_FALSE(GetImagePixels(data, 4, 4, TextureFormat::RGBA32, c.x, c.y, c.w, c.h, out.data()));
        ASSERT_EQ(log.Errors().size(), 1u) << c.message;
        EXPECT_EQ(log.Errors()[0], c.message);
    }

    ScopedLogCapture log;
    EXPECT_FALSE(GetImagePixels(data, 4, 4, TextureFormat::DXT5, 0, 0, 4, 4, out.data()));
    EXPECT_FALSE(GetImagePixels(data, 4, 4, TextureFormat::BGR24, 0, 0, 1, 1, out.data()));
    ASSERT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(log.Errors()[0],
              "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as "
              "Crunch).");
    EXPECT_EQ(
        log.Errors()[1],
        "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of "
        "supported compressed formats.");
}

TEST(PixelAccessTest, RectangleWriteThenReadRoundTrips)
{
    uint8_t data[3 * 2 * 4] = {};
    const ColorRGBAf colors[2] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 0.5f)};
    ASSERT_TRUE(SetImagePixels(data, 3, 2, TextureFormat::RGBA32, 1, 1, 2, 1, 2, colors));
    ColorRGBA32 out[2];
    ASSERT_TRUE(GetImagePixels32(data, 3, 2, TextureFormat::RGBA32, 1, 1, 2, 1, out));
    EXPECT_EQ(out[0], ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(out[1], ColorRGBA32(0, 0, 255, 128));
    EXPECT_EQ(data[0], 0);

    struct WriteCase
    {
        TextureFormat format;
        int32_t x, w, count;
        const char* message;
    };
    // Rows break one rule at a time: format, colour count (2 x 1 needs two) and right edge (2 + 2
    // > 3). BGRA32 is refused for rectangle writes although PackColor can write it.
    const WriteCase refused[] = {
        {TextureFormat::DXT1, 0, 1, 1,
         "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"},
        {TextureFormat::RGBA32, 0, 2, 1, "Array size must be at least width*height"},
        {TextureFormat::RGBA32, 2, 2, 2, "Texture rectangle is out of bounds"},
        {TextureFormat::BGRA32, 0, 1, 1,
         "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats"},
    };
    for (const WriteCase& c : refused)
    {
        ScopedLogCapture log;
        EXPECT_FALSE(SetImagePixels(data, 3, 2, c.format, c.x, 0, c.w, 1, c.count, colors));
        ASSERT_EQ(log.Errors().size(), 1u) << c.message;
        EXPECT_EQ(log.Errors()[0], c.message);
    }
}

TEST(PixelAccessTest, HdrDecodeValuesPerKind)
{
    auto same = [](const Vector4f& v, float x, float y, float z, float w)
    { return v.x == x && v.y == y && v.z == z && v.w == w; };
    EXPECT_TRUE(same(GetHDRDecodeValues(2, 1), 34.493244f, 2.2f, 0, 1));
    EXPECT_TRUE(same(GetHDRDecodeValues(2, 0), 5, 1, 0, 1));
    EXPECT_TRUE(same(GetHDRDecodeValues(7, 1), 4.5947938f, 1, 0, 0));
    EXPECT_TRUE(same(GetHDRDecodeValues(4, 0), 2, 1, -1, 0));
    EXPECT_TRUE(same(GetHDRDecodeValues(3, 1), 1, 1, 0, 0));
    // Intensity is turned linear before it scales the factor: 2.0 goes through a power of 2.2,
    // while 0.5 goes through the sRGB curve. The last call, with third argument 0, gives 1.5 * 2
    // with no curve.
    EXPECT_FLOAT_EQ(GetHDRDecodeValuesForIntensity(2, 1, 1, 2.0f).x, std::pow(2.0f, 2.2f) * 34.493244f);
    EXPECT_FLOAT_EQ(GetHDRDecodeValuesForIntensity(0, 0, 1, 0.5f).x, std::pow((0.5f + 0.055f) / 1.055f, 2.4f));
    EXPECT_FLOAT_EQ(GetHDRDecodeValuesForIntensity(1, 0, 0, 1.5f).x, 3.0f);
}

TEST(PixelAccessTest, DecodeDxt5nmRebuildsBlue)
{
    uint8_t pixels[8] = {9, 128, 9, 128, 9, 255, 9, 255};
    DecodeDXT5nmImage(ImageView(2, 1, 8, TextureFormat::RGBA32, pixels));
    EXPECT_EQ(pixels[0], 128);
    // X comes from alpha and Y from green. Z is near 0.99998, which maps to about 254.998 and is
    // truncated, not rounded, to 254.
    EXPECT_EQ(pixels[2], 254); // X, Y just above 0: z just below 1
    EXPECT_EQ(pixels[3], 255);
    EXPECT_EQ(pixels[6], 0); // X = Y = 1: no real root
}
} // namespace
