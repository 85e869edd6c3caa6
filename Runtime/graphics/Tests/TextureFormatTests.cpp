/*
 * Checks the texture size arithmetic, the format predicates and the padded copy of compressed
 * images on plain byte buffers, without a device or texture objects. The stored size of one image
 * comes first, followed by mip counts, the sums over mip chains and the lookups by format. The
 * copy tests then rely on that stored size for their buffers, because some formats store fewer
 * bytes than their blocks span. The last test covers the size in whole blocks that a device image
 * takes, which differs from the stored size for just those formats.
 */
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
    // 64 bits wide because the largest case, 65536 x 65536 at 16 bytes a pixel, is 2^36 bytes.
    int64_t expected;
};

// Block formats round each side up: DXT5 at 5 x 3 is 2 x 1 blocks of 16 bytes, 32 in all, and ASTC
// 12x12 at 13 x 12 is also two blocks. ETC1 counts pixels at half a byte, so 6 x 6 gives 18 and
// not the 32 of its four blocks, while 2 x 2 would give 2 and is raised to one block of 8. PVRTC
// never goes below 2 x 2 blocks of 8 bytes. Crunched and unknown formats, and sides of zero or
// less, give 0.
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

// The count is the number of bits in the largest edge: 256 needs nine bits and 255 eight, and 5
// gives three levels with edges 5, 2 and 1. One zero edge does not matter while another is larger.
// As unsigned, -1 has all 32 bits set.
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
    // Asking for no levels gives 0, and a zero side gives 0 for the whole chain instead of being
    // raised to 1.
    EXPECT_EQ(ComputeMipChainSize(4, 4, TextureFormat::RGBA32, 0), 0);
    EXPECT_EQ(ComputeMipChainSize(0, 4, TextureFormat::RGBA32, 3), 0);
    // The levels are 4 x 2, 2 x 1 and 1 x 1 pixels of 4 bytes.
    EXPECT_EQ(ComputeFullMipChainSize(4, 2, TextureFormat::RGBA32), 32 + 8 + 4);
    // Block formats keep their minimum size on small levels.
    EXPECT_EQ(ComputeFullMipChainSize(8, 8, TextureFormat::DXT1), 32 + 8 + 8 + 8);
    // 100 >> 6 is 1 and 60 >> 6 is 0, which is raised to 1, leaving one pixel of 3 bytes.
    EXPECT_EQ(ComputeMipLevelSize(100, 60, TextureFormat::RGB24, 6), 3);
    // A level of 40 exceeds the bit width of the int32_t sides, where a plain shift is undefined
    // in C++; the result must still be the 1 x 1 level.
    EXPECT_EQ(ComputeMipLevelSize(100, 60, TextureFormat::RGB24, 40), 3);
}

TEST(TextureFormatTest, PredicatesAndTablesGuardTheirRange)
{
    // Neither predicate implies the other: the crunched format is compressed but not valid, the
    // platform ETC1 format valid but not compressed.
    EXPECT_FALSE(IsValidTextureFormat(TextureFormat::DXT1Crunched));
    EXPECT_TRUE(IsCompressedTextureFormat(TextureFormat::DXT1Crunched));
    EXPECT_FALSE(IsCompressedTextureFormat(TextureFormat::ETC1_RGB_Platform));
    EXPECT_TRUE(IsValidTextureFormat(TextureFormat::ETC1_RGB_Platform));
    // Values from below zero to far above the formats used here: a lookup must answer false or 0
    // for them and not index a table with them.
    for (int32_t value : {0, 37, 40, 64, -1, 1000})
    {
        EXPECT_FALSE(IsValidTextureFormat(static_cast<TextureFormat>(value))) << value;
        EXPECT_EQ(GetBytesPerPixel(static_cast<TextureFormat>(value)), 0) << value;
    }
    // PVRTC reports 1 here although its data is copied in larger blocks, so this value alone does
    // not give its block layout.
    EXPECT_EQ(GetFormatBlockSize(TextureFormat::PVRTC_RGB_4bpp), 1);
    EXPECT_EQ(GetFormatBlockSize(TextureFormat::DXT5Crunched), 4);
    EXPECT_EQ(GetFormatMinimumSize(TextureFormat::PVRTC_RGBA_2bpp), 16);
    EXPECT_EQ(GetFormatMinimumSize(TextureFormat::ETC_RGBA8_Platform), 8);
    EXPECT_EQ(GetFormatMinimumSize(TextureFormat::ASTC_12x12_RGB), 1);
    EXPECT_TRUE(IsValidReadPixelsFormat(TextureFormat::RGBAHalf, 0));
    // The second argument can decide the answer: Alpha8 is refused with 0 and accepted with 11.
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
    // Counting from 1 keeps zero out of the source, so a copied byte cannot be mistaken for a
    // cleared one.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> destination(48, 0xEE);
    CopyCompressedImagePadded(TextureFormat::DXT1, source.data(), 16, 4, 8, destination.data(), 48, 8, 12, true);
    std::vector<uint8_t> expected(48, 0);
    std::copy(source.begin(), source.begin() + 8, expected.begin());
    // A destination row is two blocks of 8 bytes, so the second source row starts at byte 16 and
    // not at 8.
    std::copy(source.begin() + 8, source.end(), expected.begin() + 16);
    EXPECT_EQ(destination, expected);

    // Without zeroFill only the copied blocks change; ASTC uses its own block edge.
    std::vector<uint8_t> astc(32, 7);
    std::vector<uint8_t> padded(64, 0xEE);
    // With 6 x 6 blocks the source is one row of two 16-byte blocks and the destination two such
    // rows; a block edge of 4 would give other offsets.
    CopyCompressedImagePadded(TextureFormat::ASTC_6x6_RGB, astc.data(), 32, 12, 6, padded.data(), 64, 12, 12, false);
    EXPECT_EQ(std::vector<uint8_t>(padded.begin(), padded.begin() + 32), astc);
    EXPECT_EQ(std::vector<uint8_t>(padded.begin() + 32, padded.end()), std::vector<uint8_t>(32, 0xEE));
}

TEST(TextureFormatTest, CopyCompressedImagePaddedReadsNoFurtherThanTheSourceBytes)
{
    // 6 x 6 ETC1 stores 18 bytes though its 2 x 2 blocks span 32: the bytes
    // past the count must not reach the destination, which gets zeros there.
    std::vector<uint8_t> source(32, 0xAB);
    // Bytes 18 to 31 keep 0xAB, so reading past the count would show up in the destination.
    for (size_t i = 0; i < 18; ++i)
        source[i] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> destination(32, 0xEE);
    CopyCompressedImagePadded(TextureFormat::ETC1_RGB, source.data(), 18, 6, 6, destination.data(), 32, 8, 8, true);
    std::vector<uint8_t> expected(32, 0);
    std::copy(source.begin(), source.begin() + 18, expected.begin());
    EXPECT_EQ(destination, expected);

    // A count of zero copies nothing and still zeroes every block.
    std::vector<uint8_t> cleared(32, 0xEE);
    // zeroFill is false here, yet zeros are expected: the 2 x 2 source blocks cover all four
    // destination blocks, and source bytes missing from the count come out as zeros.
    CopyCompressedImagePadded(TextureFormat::ETC1_RGB, source.data(), 0, 6, 6, cleared.data(), 32, 8, 8, false);
    EXPECT_EQ(cleared, std::vector<uint8_t>(32, 0));
}

// A destination level holds ComputeTextureSize bytes of its own size: PVRTC in
// its 8 x 4 or 4 x 4 pixel blocks of 8 bytes from a 2 x 2 block minimum, an
// ETC or EAC level counted by pixels and so shorter than its blocks. Nothing
// may be written past it.
struct PaddedCopyCase
{
    const char* name;
    TextureFormat format;
    int32_t sourceWidth;
    int32_t sourceHeight;
    int32_t destinationWidth;
    int32_t destinationHeight;
    // The leading source bytes that land at the start (the first block row, or
    // all of a source whose rows are as wide as the destination's), and the
    // bytes of the destination's first row.
    size_t sourceRowBytes;
    size_t destinationRowBytes;
};
// PVRTC 4bpp at 12 pixels has three 8-byte blocks in a row, 24 bytes, against 32 at 16 pixels; at
// 2bpp the blocks are 8 pixels wide, so 20 pixels also need three. ETC1 at 5 x 5 has a block row
// of 16 bytes, but its 25 half-byte pixels take less than that, so the level ends inside its first
// row.
const PaddedCopyCase kPaddedCopyCases[] = {
    {"Pvrtc4TwelveIntoSixteen", TextureFormat::PVRTC_RGB_4bpp, 12, 12, 16, 16, 24, 32},
    {"Pvrtc2TwentyByEightIntoThirtyTwo", TextureFormat::PVRTC_RGB_2bpp, 20, 8, 32, 8, 24, 32},
    {"Pvrtc2BelowTheMinimum", TextureFormat::PVRTC_RGBA_2bpp, 2, 1, 4, 2, 32, 32},
    {"Pvrtc4BelowTheMinimum", TextureFormat::PVRTC_RGBA_4bpp, 1, 1, 2, 2, 32, 32},
    {"Etc1FourIntoFive", TextureFormat::ETC1_RGB, 4, 4, 5, 5, 8, 16},
    {"EacR11NineIntoTen", TextureFormat::EAC_R11, 9, 9, 10, 10, 24, 24},
    {"Etc2Rgba8SixIntoSeven", TextureFormat::ETC2_RGBA8, 6, 6, 7, 7, 32, 32},
};
// googletest finds this through the parameter's namespace and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const PaddedCopyCase& c, std::ostream* out)
{
    *out << c.name;
}
class PaddedCopyTest : public testing::TestWithParam<PaddedCopyCase>
{
};
TEST_P(PaddedCopyTest, WritesNoFurtherThanTheDestinationLevel)
{
    const PaddedCopyCase& c = GetParam();
    const int64_t sourceBytes = ComputeTextureSize(c.sourceWidth, c.sourceHeight, c.format);
    const int64_t destinationBytes = ComputeTextureSize(c.destinationWidth, c.destinationHeight, c.format);
    std::vector<uint8_t> source(static_cast<size_t>(sourceBytes));
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i + 1);
    // 64 guard bytes after the level.
    std::vector<uint8_t> destination(static_cast<size_t>(destinationBytes) + 64, 0xEE);
    CopyCompressedImagePadded(c.format, source.data(), sourceBytes, c.sourceWidth, c.sourceHeight, destination.data(),
                              destinationBytes, c.destinationWidth, c.destinationHeight, true);
    EXPECT_EQ(std::vector<uint8_t>(destination.begin() + destinationBytes, destination.end()),
              std::vector<uint8_t>(64, 0xEE));
    // Clamped because a small ETC level can be shorter than its first block row; the clearing
    // check below has the same limit.
    const size_t first = std::min(c.sourceRowBytes, static_cast<size_t>(destinationBytes));
    EXPECT_EQ(std::vector<uint8_t>(destination.begin(), destination.begin() + static_cast<ptrdiff_t>(first)),
              std::vector<uint8_t>(source.begin(), source.begin() + static_cast<ptrdiff_t>(first)));
    // The rest of the first block row is cleared.
    for (size_t i = first; i < std::min(c.destinationRowBytes, static_cast<size_t>(destinationBytes)); ++i)
        ASSERT_EQ(destination[i], 0) << i;
}
INSTANTIATE_TEST_SUITE_P(Graphics, PaddedCopyTest, testing::ValuesIn(kPaddedCopyCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(TextureFormatTest, DeviceImageSizesAreWholeBlocks)
{
    struct DeviceSizeCase
    {
        TextureFormat format;
        int32_t width;
        int32_t height;
        int64_t bytes;
    };
    // ETC1 at 6 x 6 takes all four blocks, 32 bytes, where the stored size is 18. ETC2_RGBA8 at 10
    // x 3 is 3 x 1 blocks of 16 bytes, and PVRTC keeps its 2 x 2 block minimum even at 1 x 1.
    // RGBA32 has no blocks and stays at 3 x 3 x 4 = 36.
    const DeviceSizeCase cases[] = {
        {TextureFormat::ETC1_RGB, 6, 6, 32},       {TextureFormat::ETC1_RGB, 12, 12, 72},
        {TextureFormat::ETC1_RGB, 2, 1, 8},        {TextureFormat::EAC_R11, 5, 5, 32},
        {TextureFormat::EAC_RG11, 6, 6, 64},       {TextureFormat::ETC2_RGBA8, 10, 3, 48},
        {TextureFormat::DXT1, 6, 6, 32},           {TextureFormat::PVRTC_RGB_4bpp, 12, 12, 72},
        {TextureFormat::PVRTC_RGB_2bpp, 1, 1, 32}, {TextureFormat::RGBA32, 3, 3, 36},
    };
    for (const DeviceSizeCase& c : cases)
        EXPECT_EQ(ComputeDeviceImageSize(c.width, c.height, c.format), c.bytes)
            << static_cast<int>(c.format) << " " << c.width << "x" << c.height;
}
} // namespace
