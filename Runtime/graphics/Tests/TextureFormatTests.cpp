#include "Runtime/graphics/TextureFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct TextureSizeCase
{
    const char* name;
    int32_t width;
    int32_t height;
    TextureFormat format;
    int64_t expected;
};

const TextureSizeCase kTextureSizeCases[] = {
    {"Dxt1OneBlock", 2, 2, TextureFormat::DXT1, 8},
    {"Dxt5NonMultiple", 5, 3, TextureFormat::DXT5, 32},
    {"Etc1Minimum", 2, 2, TextureFormat::ETC1_RGB, 8},
    {"Etc1CountsPixels", 6, 6, TextureFormat::ETC1_RGB, 18},
    {"Etc2Rgba8CountsPixels", 6, 6, TextureFormat::ETC2_RGBA8, 36},
    {"Pvrtc2bppMinimum", 1, 1, TextureFormat::PVRTC_RGBA_2bpp, 32},
    {"Pvrtc4bppMinimum", 1, 1, TextureFormat::PVRTC_RGB_4bpp, 32},
    {"AstcPartialBlock", 3, 3, TextureFormat::ASTC_4x4_RGB, 16},
    {"AstcTwoByTwoBlocks", 5, 5, TextureFormat::ASTC_4x4_RGB, 64},
    {"Astc12RgbaEdge", 13, 12, TextureFormat::ASTC_12x12_RGBA, 32},
    {"CrunchedIsVariable", 4, 4, TextureFormat::DXT1Crunched, 0},
    {"InvalidFormat", 4, 4, static_cast<TextureFormat>(37), 0},
    {"Yuy2", 2, 3, TextureFormat::YUY2, 12},
    {"Rgb24", 3, 2, TextureFormat::RGB24, 18},
    {"ZeroWidth", 0, 4, TextureFormat::RGBA32, 0},
    {"NegativeHeight", 4, -1, TextureFormat::RGBA32, 0},
    {"LargeDoesNotOverflow", 65536, 65536, TextureFormat::RGBAFloat, int64_t{65536} * 65536 * 16},
};

class ComputeTextureSizeTest : public testing::TestWithParam<TextureSizeCase>
{
};

TEST_P(ComputeTextureSizeTest, GivesStoredSize)
{
    const TextureSizeCase& c = GetParam();
    EXPECT_EQ(ComputeTextureSize(c.width, c.height, c.format), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Graphics, ComputeTextureSizeTest, testing::ValuesIn(kTextureSizeCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(TextureFormatTest, MipCountFollowsLargestEdge)
{
    EXPECT_EQ(ComputeMipCount(0, 0, 0), 0);
    EXPECT_EQ(ComputeMipCount(1, 1, 1), 1);
    EXPECT_EQ(ComputeMipCount(0, 4, 1), 3);
    EXPECT_EQ(ComputeMipCount(256, 256, 1), 9);
    EXPECT_EQ(ComputeMipCount(255, 1, 1), 8);
    EXPECT_EQ(ComputeMipCount(1024, 512, 1), 11);
    EXPECT_EQ(ComputeMipCount(3, 5, 1), 3);
    EXPECT_EQ(ComputeMipCount(-1, 1, 1), 32); // taken as unsigned
}

TEST(TextureFormatTest, MipChainSizesSumLevels)
{
    EXPECT_EQ(ComputeMipChainSize(4, 4, TextureFormat::RGBA32, 0), 0);
    EXPECT_EQ(ComputeMipChainSize(0, 4, TextureFormat::RGBA32, 3), 0);
    EXPECT_EQ(ComputeFullMipChainSize(4, 2, TextureFormat::RGBA32), 32 + 8 + 4);
    // Block formats keep their minimum size on small levels.
    EXPECT_EQ(ComputeFullMipChainSize(8, 8, TextureFormat::DXT1), 32 + 8 + 8 + 8);
    EXPECT_EQ(ComputeMipLevelSize(100, 60, TextureFormat::RGB24, 6), 3);
    EXPECT_EQ(ComputeMipLevelSize(100, 60, TextureFormat::RGB24, 40), 3);
}

TEST(TextureFormatTest, PredicatesAndTablesGuardTheirRange)
{
    EXPECT_FALSE(IsValidTextureFormat(TextureFormat::DXT1Crunched));
    EXPECT_TRUE(IsCompressedTextureFormat(TextureFormat::DXT1Crunched));
    EXPECT_FALSE(IsCompressedTextureFormat(TextureFormat::ETC1_RGB_Platform));
    EXPECT_TRUE(IsValidTextureFormat(TextureFormat::ETC1_RGB_Platform));
    for (int32_t value : {0, 37, 40, 64, -1, 1000})
    {
        EXPECT_FALSE(IsValidTextureFormat(static_cast<TextureFormat>(value))) << value;
        EXPECT_EQ(GetBytesPerPixel(static_cast<TextureFormat>(value)), 0) << value;
    }
    EXPECT_EQ(GetFormatBlockSize(TextureFormat::PVRTC_RGB_4bpp), 1);
    EXPECT_EQ(GetFormatBlockSize(TextureFormat::DXT5Crunched), 4);
    EXPECT_EQ(GetFormatMinimumSize(TextureFormat::PVRTC_RGBA_2bpp), 16);
    EXPECT_EQ(GetFormatMinimumSize(TextureFormat::ETC_RGBA8_Platform), 8);
    EXPECT_EQ(GetFormatMinimumSize(TextureFormat::ASTC_12x12_RGB), 1);
    EXPECT_TRUE(IsValidReadPixelsFormat(TextureFormat::RGBAHalf, 0));
    EXPECT_FALSE(IsValidReadPixelsFormat(TextureFormat::Alpha8, 0));
    EXPECT_TRUE(IsValidReadPixelsFormat(TextureFormat::Alpha8, 11));
    EXPECT_TRUE(IsHDRFormat(TextureFormat::BC6H));
    EXPECT_FALSE(IsHDRFormat(TextureFormat::BC7));
    EXPECT_TRUE(HasAlphaChannel(TextureFormat::R16));
    EXPECT_TRUE(IsFloatOrDepthRenderTextureFormat(22));
    EXPECT_FALSE(IsDepthRenderTextureFormat(2));
}

TEST(TextureFormatTest, CopyCompressedImagePaddedCopiesBlockRowsAndZeroesTheRest)
{
    // DXT1 4 x 8 (one block wide, two high) into 8 x 12 (two by three blocks).
    std::vector<uint8_t> source(16);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> destination(48, 0xEE);
    CopyCompressedImagePadded(TextureFormat::DXT1, source.data(), 16, 4, 8, destination.data(), 8, 12, true);
    std::vector<uint8_t> expected(48, 0);
    std::copy(source.begin(), source.begin() + 8, expected.begin());
    std::copy(source.begin() + 8, source.end(), expected.begin() + 16);
    EXPECT_EQ(destination, expected);

    // Without zeroFill only the copied blocks change; ASTC uses its own block edge.
    std::vector<uint8_t> astc(32, 7);
    std::vector<uint8_t> padded(64, 0xEE);
    CopyCompressedImagePadded(TextureFormat::ASTC_6x6_RGB, astc.data(), 32, 12, 6, padded.data(), 12, 12, false);
    EXPECT_EQ(std::vector<uint8_t>(padded.begin(), padded.begin() + 32), astc);
    EXPECT_EQ(std::vector<uint8_t>(padded.begin() + 32, padded.end()), std::vector<uint8_t>(32, 0xEE));
}

TEST(TextureFormatTest, CopyCompressedImagePaddedReadsNoFurtherThanTheSourceBytes)
{
    // 6 x 6 ETC1 stores 18 bytes though its 2 x 2 blocks span 32: the bytes
    // past the count must not reach the destination, which gets zeros there.
    std::vector<uint8_t> source(32, 0xAB);
    for (size_t i = 0; i < 18; ++i)
        source[i] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> destination(32, 0xEE);
    CopyCompressedImagePadded(TextureFormat::ETC1_RGB, source.data(), 18, 6, 6, destination.data(), 8, 8, true);
    std::vector<uint8_t> expected(32, 0);
    std::copy(source.begin(), source.begin() + 18, expected.begin());
    EXPECT_EQ(destination, expected);

    // A count of zero copies nothing and still zeroes every block.
    std::vector<uint8_t> cleared(32, 0xEE);
    CopyCompressedImagePadded(TextureFormat::ETC1_RGB, source.data(), 0, 6, 6, cleared.data(), 8, 8, false);
    EXPECT_EQ(cleared, std::vector<uint8_t>(32, 0));
}
} // namespace
