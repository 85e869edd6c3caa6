#include "Runtime/graphics/ImageEncoders.h"
#include "Runtime/graphics/JpegDecoder.h"
#include "Runtime/graphics/PngDecoder.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> CodecsTestRgbaImage(int32_t width, int32_t height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 37 + 11);
    return pixels;
}

// Decodes into a fresh RGBA32 store; empty on failure.
std::vector<uint8_t> CodecsTestDecode(ImageDecoder& decoder, const std::vector<uint8_t>& bytes, bool flip,
    TextureFormat format = TextureFormat::RGBA32, int32_t bytesPerPixel = 4)
{
    if (!decoder.SetMemorySourceAndReadHeader(bytes.data(), bytes.size()))
        return {};
    const int32_t rowBytes = static_cast<int32_t>(decoder.GetWidth()) * bytesPerPixel;
    std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * decoder.GetHeight());
    if (!decoder.Decode(pixels.data(), rowBytes, flip, format))
        return {};
    return pixels;
}

TEST(ImageCodecsTest, PngRoundTripKeepsPixelsAndWritesTheTopRowFirst)
{
    std::vector<uint8_t> pixels = CodecsTestRgbaImage(5, 3);
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodeImageToPNG(ImageView(5, 3, 20, TextureFormat::RGBA32, pixels.data()), png));
    EXPECT_EQ(png[25], 6); // colour type: RGB with alpha

    PngDecoder flipped;
    EXPECT_EQ(CodecsTestDecode(flipped, png, true), pixels);
    PngDecoder fileOrder;
    const std::vector<uint8_t> rows = CodecsTestDecode(fileOrder, png, false);
    ASSERT_EQ(rows.size(), pixels.size());
    EXPECT_EQ(std::memcmp(rows.data(), pixels.data() + 40, 20), 0); // file row 0 = picture top

    // Other orders of the channels.
    PngDecoder argb;
    const std::vector<uint8_t> argbPixels = CodecsTestDecode(argb, png, true, TextureFormat::ARGB32);
    ASSERT_EQ(argbPixels.size(), pixels.size());
    EXPECT_EQ(argbPixels[0], pixels[3]);
    EXPECT_EQ(argbPixels[1], pixels[0]);
}

TEST(ImageCodecsTest, PngEncodingPicksRgbOrRgbaByAlpha)
{
    uint16_t rgb565[2] = {0xF800, 0x001F};
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodeImageToPNG(ImageView(2, 1, 4, TextureFormat::RGB565, rgb565), png));
    EXPECT_EQ(png[25], 2);
    PngDecoder decoder;
    const std::vector<uint8_t> decoded = CodecsTestDecode(decoder, png, true);
    const std::vector<uint8_t> expected = {255, 0, 0, 255, 0, 0, 255, 255};
    EXPECT_EQ(decoded, expected);

    uint8_t alpha[2] = {10, 200};
    std::vector<uint8_t> alphaPng;
    ASSERT_TRUE(EncodeImageToPNG(ImageView(2, 1, 2, TextureFormat::Alpha8, alpha), alphaPng));
    EXPECT_EQ(alphaPng[25], 6);
    PngDecoder alphaDecoder;
    const std::vector<uint8_t> alphaDecoded = CodecsTestDecode(alphaDecoder, alphaPng, true);
    const std::vector<uint8_t> alphaExpected = {0, 0, 0, 10, 0, 0, 0, 200};
    EXPECT_EQ(alphaDecoded, alphaExpected);

    std::vector<uint8_t> none;
    EXPECT_FALSE(EncodeImageToPNG(ImageView(2, 1, 2, TextureFormat::DXT1, alpha), none));
    EXPECT_TRUE(none.empty());
}

void CodecsTestPngAppend(png_structp png, png_bytep bytes, size_t count)
{
    auto* output = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    output->insert(output->end(), bytes, bytes + count);
}

std::vector<uint8_t> CodecsTestPalettePng()
{
    std::vector<uint8_t> output;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &output, CodecsTestPngAppend, nullptr);
    png_set_IHDR(png, info, 3, 1, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_color palette[2] = {{10, 20, 30}, {200, 100, 50}};
    png_set_PLTE(png, info, palette, 2);
    png_byte transparency[1] = {77};
    png_set_tRNS(png, info, transparency, 1, nullptr);
    png_write_info(png, info);
    png_byte row[3] = {0, 1, 0};
    png_write_row(png, row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return output;
}

TEST(ImageCodecsTest, PalettePngExpandsTransparencyToAlpha)
{
    PngDecoder decoder;
    const std::vector<uint8_t> decoded = CodecsTestDecode(decoder, CodecsTestPalettePng(), true, TextureFormat::BGRA32);
    const std::vector<uint8_t> expected = {30, 20, 10, 77, 50, 100, 200, 255, 30, 20, 10, 77};
    EXPECT_EQ(decoded, expected);
}

TEST(ImageCodecsTest, DamagedOrOversizedPngSetsTheErrorFlag)
{
    std::vector<uint8_t> pixels = CodecsTestRgbaImage(32, 2);
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodeImageToPNG(ImageView(32, 2, 128, TextureFormat::RGBA32, pixels.data()), png));
    for (size_t length : {size_t{0}, size_t{7}, size_t{20}, size_t{40}, png.size() / 2, png.size() - 13})
    {
        PngDecoder decoder;
        const std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<ptrdiff_t>(length));
        EXPECT_TRUE(CodecsTestDecode(decoder, cut, true).empty()) << length;
        EXPECT_TRUE(decoder.HasError()) << length;
        EXPECT_EQ(decoder.GetWidth(), 0u) << length;
    }

    PngDecoder nullBytes;
    EXPECT_FALSE(nullBytes.SetMemorySourceAndReadHeader(nullptr, 0));
    EXPECT_TRUE(nullBytes.HasError());

    // Larger than the configured bound: refused at the header.
    SetMaxDecodedImageSize(16);
    PngDecoder large;
    const bool read = large.SetMemorySourceAndReadHeader(png.data(), png.size());
    SetMaxDecodedImageSize(16384);
    EXPECT_FALSE(read);
    EXPECT_TRUE(large.HasError());

    // Only RGBA-family destinations.
    PngDecoder rgb;
    EXPECT_TRUE(CodecsTestDecode(rgb, png, true, TextureFormat::RGB24, 3).empty());
    EXPECT_TRUE(rgb.HasError());
}

TEST(ImageCodecsTest, JpegRoundTripAndShortInput)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(32) * 16 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3)
    {
        rgb[i] = 200;
        rgb[i + 1] = 60;
        rgb[i + 2] = 20;
    }
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(EncodeImageToJPG(ImageView(32, 16, 96, TextureFormat::RGB24, rgb.data()), jpeg, 95));
    ASSERT_GE(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[0], 0xFF);

    JpegDecoder decoder;
    const std::vector<uint8_t> decoded = CodecsTestDecode(decoder, jpeg, true, TextureFormat::RGB24, 3);
    ASSERT_EQ(decoded.size(), rgb.size());
    for (size_t i = 0; i < decoded.size(); ++i)
        ASSERT_NEAR(decoded[i], rgb[i], 4) << i;

    JpegDecoder bgra;
    const std::vector<uint8_t> fourBytes = CodecsTestDecode(bgra, jpeg, true, TextureFormat::BGRA32);
    ASSERT_EQ(fourBytes.size(), static_cast<size_t>(32) * 16 * 4);
    EXPECT_NEAR(fourBytes[2], 200, 4);
    EXPECT_EQ(fourBytes[3], 255);

    // Cut short: the appended end-of-image marker lets the decode finish.
    const std::vector<uint8_t> cut(jpeg.begin(), jpeg.end() - 12); // inside the entropy-coded data
    JpegDecoder shortInput;
    EXPECT_EQ(CodecsTestDecode(shortInput, cut, true, TextureFormat::RGB24, 3).size(), rgb.size());
    EXPECT_FALSE(shortInput.HasError());

    const std::vector<uint8_t> notJpeg = {0xFF, 0x00, 0x12};
    JpegDecoder broken;
    EXPECT_FALSE(broken.SetMemorySourceAndReadHeader(notJpeg.data(), notJpeg.size()));
    EXPECT_TRUE(broken.HasError());

    SetMaxDecodedImageSize(16);
    JpegDecoder large;
    const bool read = large.SetMemorySourceAndReadHeader(jpeg.data(), jpeg.size());
    SetMaxDecodedImageSize(16384);
    EXPECT_FALSE(read);
}

TEST(ImageCodecsTest, OneRowImagesEncode)
{
    uint8_t row[3 * 2] = {1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> png;
    std::vector<uint8_t> jpeg;
    EXPECT_TRUE(EncodeImageToPNG(ImageView(2, 1, 6, TextureFormat::RGB24, row), png));
    EXPECT_TRUE(EncodeImageToJPG(ImageView(2, 1, 6, TextureFormat::RGB24, row), jpeg, 75));
}

TEST(ImageCodecsTest, FallbackImageIsARedQuestionMarkOnWhite)
{
    const char* const kPicture[8] = {
        // top row first
        "..####..",
        ".##..##.",
        ".##..##.",
        "....##..",
        "...##...",
        "........",
        "...##...",
        "...##...",
    };
    const uint8_t* pixels = GetFallbackImage();
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
        {
            const uint8_t* pixel = pixels + ((7 - row) * 8 + column) * 3;
            const bool red = kPicture[row][column] == '#';
            EXPECT_EQ(pixel[0], 255);
            EXPECT_EQ(pixel[1], red ? 0 : 255) << row << "," << column;
            EXPECT_EQ(pixel[2], red ? 0 : 255) << row << "," << column;
        }
}
} // namespace
