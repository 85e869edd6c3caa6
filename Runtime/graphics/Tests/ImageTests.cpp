/*
 * Exercises views and owning buffers of pixels together with the blits between them. A view that
 * cannot address its pixels reports null data, and blits treat that as nothing to do; a buffer
 * keeps its allocation across a Reformat when it is large enough. The resample tests compare a
 * one-call blit with the same work done in separate steps, which pins down the order of filtering
 * and conversion.
 */
#include "Runtime/graphics/Image.h"

#include "Runtime/graphics/ImageBlitter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
TEST(ImageViewTest, UnaddressableFormatsAndSizesHoldNoData)
{
    uint8_t pixels[64] = {};
    for (TextureFormat format : {TextureFormat::R16, TextureFormat::DXT1, TextureFormat::DXT1Crunched,
                                 TextureFormat::None, static_cast<TextureFormat>(64)})
        EXPECT_EQ(ImageView(2, 2, 8, format, pixels).GetData(), nullptr) << static_cast<int>(format);
    EXPECT_EQ(ImageView(0, 2, 8, TextureFormat::RGBA32, pixels).GetData(), nullptr);
    EXPECT_NE(ImageView(2, 2, 8, TextureFormat::ABGR32, pixels).GetData(), nullptr);

    // Blitting into or from such a view changes nothing.
    uint8_t target[16];
    std::memset(target, 0x55, sizeof(target));
    const ImageView destination(2, 2, 8, TextureFormat::RGBA32, target);
    // The source bytes are zero, so a stray copy would replace the 0x55 pattern. The two calls put
    // the null view first on the source side, then on the destination side.
    BlitImage(destination, ImageView(2, 2, 8, TextureFormat::DXT1, pixels), BlitMode::Copy);
    BlitImage(ImageView(0, 2, 8, TextureFormat::RGBA32, pixels), destination, BlitMode::Copy);
    for (uint8_t byte : target)
        EXPECT_EQ(byte, 0x55);
}

TEST(ImageViewTest, SubImageClampsToTheImage)
{
    uint8_t pixels[4 * 3 * 3] = {};
    const ImageView image(4, 3, 12, TextureFormat::RGB24, pixels);
    // Width 10 from column 1 is cut to the 3 columns left; the data pointer moves by one row of 12
    // bytes and one pixel of 3.
    const ImageView inner = ImageView::GetSubImage(image, 1, 1, 10, 1);
    EXPECT_EQ(inner.GetWidth(), 3);
    EXPECT_EQ(inner.GetHeight(), 1);
    EXPECT_EQ(inner.GetData(), pixels + 12 + 3);
    // A negative origin is clamped without shortening the size.
    const ImageView clamped = ImageView::GetSubImage(image, -2, -5, 2, 2);
    EXPECT_EQ(clamped.GetWidth(), 2);
    EXPECT_EQ(clamped.GetHeight(), 2);
    EXPECT_EQ(clamped.GetData(), pixels);
    const ImageView outside = ImageView::GetSubImage(image, 9, 0, 2, 2);
    EXPECT_EQ(outside.GetWidth(), 0);
    EXPECT_EQ(outside.GetData(), nullptr);
}

TEST(ImageBufferTest, AllocatesZeroedTailAndReusesLargeEnoughStores)
{
    ImageBuffer buffer(3, 2, TextureFormat::RGB24);
    ASSERT_NE(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetRowBytes(), 9);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.GetData()) % 16, 0u);
    for (int i = 0; i < GetImageTrailingBytes(); ++i)
        EXPECT_EQ(buffer.GetData()[18 + i], 0) << i;

    uint8_t* store = buffer.GetData();
    buffer.Reformat(2, 2, TextureFormat::RGB24, false); // 12 + 3 <= 18 + 3
    EXPECT_EQ(buffer.GetData(), store);
    EXPECT_EQ(buffer.GetRowBytes(), 6);
    // The exact flag accepts the old store because the buffer still goes by the size it allocated,
    // 18 bytes plus tail, not by the smaller image it held in between.
    buffer.Reformat(3, 2, TextureFormat::RGB24, true); // exact: the original size again
    EXPECT_EQ(buffer.GetData(), store);
    buffer.Reformat(2, 2, TextureFormat::DXT1, false);
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(ImageBuffer(4, 4, TextureFormat::DXT5).GetData(), nullptr);
}

TEST(ImageBufferTest, AssignAndRescaleCopyPixels)
{
    uint32_t pixels[4] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
    const ImageView source(2, 2, 8, TextureFormat::RGBA32, pixels);
    ImageBuffer copy;
    copy.Assign(source, false);
    ASSERT_EQ(copy.GetWidth(), 2);
    EXPECT_EQ(std::memcmp(copy.GetData(), pixels, sizeof(pixels)), 0);
    // Source and target share one store here, so the pixels must survive being assigned onto
    // themselves.
    copy.Assign(copy, false);
    EXPECT_EQ(std::memcmp(copy.GetData(), pixels, sizeof(pixels)), 0);

    // Point sampling looks up the centre of the target pixel: (0 + 0.5) * 2 = 1, hence column 1
    // and not 0.
    copy.Rescale(1, 2, TextureFormat::RGBA32, BlitMode::Point);
    ASSERT_EQ(copy.GetWidth(), 1);
    uint32_t first;
    std::memcpy(&first, copy.GetRowPtr(1), 4);
    EXPECT_EQ(first, pixels[3]); // column 1 of the top row
    copy.Rescale(2, 2, TextureFormat::DXT1, BlitMode::Point);
    EXPECT_EQ(copy.GetFormat(), TextureFormat::DXT1);
    EXPECT_EQ(copy.GetData(), nullptr);
}

// Needs 4 bytes per pixel. Stripes with period 3 do not line up with a halving, so different
// filters give different bytes; y * 4 fits a byte for up to 64 rows.
void FillStripes(const ImageView& image)
{
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        for (int32_t x = 0; x < image.GetWidth(); ++x)
        {
            uint8_t* p = image.GetRowPtr(y) + x * 4;
            p[0] = (x % 3 == 0) ? 250 : 10;
            p[1] = static_cast<uint8_t>(y * 4);
            p[2] = static_cast<uint8_t>((x * 7 + y * 3) & 255);
            p[3] = (y % 2) ? 255 : 0;
        }
}

TEST(BlitImageTest, ResampleModeFiltersInTheSourceFormatThenConverts)
{
    ImageBuffer source(64, 64, TextureFormat::RGBA32);
    FillStripes(source);
    ImageBuffer result(32, 32, TextureFormat::RGB24);
    BlitImage(result, source, BlitMode::Resample);

    ImageBuffer filtered(32, 32, TextureFormat::RGBA32);
    ResampleImage(source, filtered, false);
    ImageBuffer expected(32, 32, TextureFormat::RGB24);
    BlitImage(expected, filtered, BlitMode::Copy);
    // Comparing in one block works because RGB24 rows are packed without padding: 32 * 3 = 96
    // bytes.
    EXPECT_EQ(std::memcmp(result.GetData(), expected.GetData(), 32 * 32 * 3), 0);

    // A plain bilinear halving gives other pixels: the filter really ran.
    ImageBuffer bilinear(32, 32, TextureFormat::RGB24);
    BlitImage(bilinear, source, BlitMode::Bilinear);
    EXPECT_NE(std::memcmp(result.GetData(), bilinear.GetData(), 32 * 32 * 3), 0);
}

TEST(BlitImageTest, ResampleModeKeepsShrunkFloatStepsNonNegative)
{
    ImageBuffer source(16, 16, TextureFormat::RGBAFloat);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
        {
            // A hard step is where a filter with negative weights would dip below 0 or rise above
            // 100. A target column covers 16 / 5 = 3.2 source columns, so column 2 spans 6.4 to
            // 9.6 and mixes both sides of the edge at 8.
            const float v = x < 8 ? 0.0f : 100.0f;
            const float pixel[4] = {v, v, v, 1.0f};
            std::memcpy(source.GetRowPtr(y) + x * 16, pixel, sizeof(pixel));
        }
    ImageBuffer result(5, 5, TextureFormat::RGBAFloat);
    BlitImage(result, source, BlitMode::Resample);
    // Guards against a result that merely picks source pixels, which would satisfy the range
    // checks too.
    bool sawBlend = false;
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x)
        {
            float pixel[4];
            std::memcpy(pixel, result.GetRowPtr(y) + x * 16, sizeof(pixel));
            EXPECT_GE(pixel[0], 0.0f) << x << "," << y;
            EXPECT_LE(pixel[0], 100.0f) << x << "," << y;
            EXPECT_NEAR(pixel[3], 1.0f, 1e-5f);
            sawBlend |= pixel[0] > 1.0f && pixel[0] < 99.0f;
        }
    EXPECT_TRUE(sawBlend);
}

TEST(BlitImageTest, ResampleModeWithEqualSizesOnlyConverts)
{
    uint8_t rgb[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const ImageView source(2, 2, 6, TextureFormat::RGB24, rgb);
    ImageBuffer resampled(2, 2, TextureFormat::ARGB32);
    ImageBuffer converted(2, 2, TextureFormat::ARGB32);
    BlitImage(resampled, source, BlitMode::Resample);
    BlitImage(converted, source, BlitMode::Copy);
    EXPECT_EQ(std::memcmp(resampled.GetData(), converted.GetData(), 16), 0);
    // ARGB32 keeps alpha in the first byte; the source has none, so it becomes 255 and red 1
    // follows.
    EXPECT_EQ(resampled.GetData()[0], 255);
    EXPECT_EQ(resampled.GetData()[1], 1);
}

TEST(ImageTest, ExtendImageEdgesRepeatsTheValidEdges)
{
    uint8_t pixels[4 * 3] = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0};
    // Columns 2 and 3 repeat column 1, and row 2 repeats row 1 in its widened form, which is how
    // the corner gets 4 and not 0.
    ExtendImageEdges(ImageView(4, 3, 4, TextureFormat::Alpha8, pixels), 2, 2);
    const uint8_t expected[4 * 3] = {1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4};
    EXPECT_EQ(std::memcmp(pixels, expected, sizeof(pixels)), 0);
}
} // namespace
