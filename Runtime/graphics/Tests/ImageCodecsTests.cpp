/*
 * Encodes small images to PNG and JPEG, decodes them again and checks pixels, row order, error
 * flags and memory use. Much of the decoding goes through CodecsTestDecode, which reads the
 * header, sizes a store from it and then decodes, giving an empty vector if either step fails.
 * Other inputs are built byte by byte, so that a header can declare more than its data holds. The
 * size limit set by SetMaxDecodedImageSize outlives a decoder, so tests that lower it put 16384
 * back at once.
 */
#include "Runtime/graphics/ImageEncoders.h"
#include "Runtime/graphics/JpegDecoder.h"
#include "Runtime/graphics/PngDecoder.h"

#include <gtest/gtest.h>

#include "Runtime/objects/Tests/AllocationCallCounter.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Makes a pattern in which swapped channels or rows show. As 37 is odd, i * 37 + 11 takes 256
// different byte values before it repeats, so the bytes of a 5 x 3 image, 60 in number, all
// differ.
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
    // The header has to be read first, because width and height come from it. A refused header
    // returns here, before any pixel store is allocated.
    if (!decoder.SetMemorySourceAndReadHeader(bytes.data(), bytes.size()))
        return {};
    // Rows are packed without padding, so bytesPerPixel must fit the format: callers asking for
    // RGB24 pass 3.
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
    // Byte 25 is reached after the 8-byte signature, 8 bytes of chunk length and type, 8 bytes of
    // width and height, and the bit depth.
    EXPECT_EQ(png[25], 6); // colour type: RGB with alpha

    PngDecoder flipped;
    // Memory holds the bottom row first and the file the top row first. The encoder turns the rows
    // over, so decoding with flip gives back the original buffer.
    EXPECT_EQ(CodecsTestDecode(flipped, png, true), pixels);
    PngDecoder fileOrder;
    const std::vector<uint8_t> rows = CodecsTestDecode(fileOrder, png, false);
    ASSERT_EQ(rows.size(), pixels.size());
    // Without flip the first decoded row is the last one in memory. It starts at byte 40, after
    // two rows of 20 bytes.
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
    // RGB565 has no alpha, so the file is written as colour type 2, plain RGB. Decoding to RGBA32
    // then supplies alpha 255.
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
    // Alpha8 is stored with black colour, and its values travel in the alpha channel.
    const std::vector<uint8_t> alphaExpected = {0, 0, 0, 10, 0, 0, 0, 200};
    EXPECT_EQ(alphaDecoded, alphaExpected);

    std::vector<uint8_t> none;
    EXPECT_FALSE(EncodeImageToPNG(ImageView(2, 1, 2, TextureFormat::DXT1, alpha), none));
    EXPECT_TRUE(none.empty());
}

// Write callback for libpng: the pointer handed to png_set_write_fn comes back through
// png_get_io_ptr, and each piece is added to the end of that vector.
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
    // Only one transparency entry is written for two palette colours. Index 0 therefore gets alpha
    // 77, and index 1, having no entry, is opaque.
    png_set_tRNS(png, info, transparency, 1, nullptr);
    // Palette and transparency have to be set before this call, which writes the chunks that
    // precede the image data.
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
    // Each index becomes its palette colour with red and blue exchanged for BGRA32, so entry 0,
    // which is 10, 20, 30, reads 30, 20, 10 and then its alpha 77.
    const std::vector<uint8_t> expected = {30, 20, 10, 77, 50, 100, 200, 255, 30, 20, 10, 77};
    EXPECT_EQ(decoded, expected);
}

TEST(ImageCodecsTest, DamagedOrOversizedPngSetsTheErrorFlag)
{
    std::vector<uint8_t> pixels = CodecsTestRgbaImage(32, 2);
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodeImageToPNG(ImageView(32, 2, 128, TextureFormat::RGBA32, pixels.data()), png));
    // The cuts fall at different stages: 0 and 7 are shorter than the 8-byte signature, 20 ends
    // inside the first chunk, and 40 is just past the 33 bytes of signature and header. Leaving
    // off 13 bytes removes the 12-byte end chunk and one byte of the chunk before it.
    for (size_t length : {size_t{0}, size_t{7}, size_t{20}, size_t{40}, png.size() / 2, png.size() - 13})
    {
        PngDecoder decoder;
        const std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<ptrdiff_t>(length));
        EXPECT_TRUE(CodecsTestDecode(decoder, cut, true).empty()) << length;
        EXPECT_TRUE(decoder.HasError()) << length;
        // The width returns to 0 even when the header was read and the failure came later, so a
        // failed decoder reports no size.
        EXPECT_EQ(decoder.GetWidth(), 0u) << length;
    }

    PngDecoder nullBytes;
    EXPECT_FALSE(nullBytes.SetMemorySourceAndReadHeader(nullptr, 0));
    EXPECT_TRUE(nullBytes.HasError());

    // Larger than the configured bound: refused at the header.
    SetMaxDecodedImageSize(16);
    PngDecoder large;
    const bool read = large.SetMemorySourceAndReadHeader(png.data(), png.size());
    // The limit is restored before the checks, so a failing check can't leave 16 in force for
    // later tests. The picture is 32 pixels wide and so exceeds 16.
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
    // One flat colour keeps JPEG's losses small, so a difference of up to 4 per channel is enough
    // for the comparison.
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
    // In BGRA32 red is the third byte. JPEG carries no alpha, so the fourth is filled with 255.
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
        "..####..", ".##..##.", ".##..##.", "....##..", "...##...", "........", "...##...", "...##...",
    };
    const uint8_t* pixels = GetFallbackImage();
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column)
        {
            // The stored picture begins with its bottom row, while kPicture is written top row
            // first. Picture row 0, column 2 is therefore found at (7 * 8 + 2) * 3 = byte 174.
            const uint8_t* pixel = pixels + ((7 - row) * 8 + column) * 3;
            const bool red = kPicture[row][column] == '#';
            // Red and white both have a full first channel, so green and blue alone tell them
            // apart.
            EXPECT_EQ(pixel[0], 255);
            EXPECT_EQ(pixel[1], red ? 0 : 255) << row << "," << column;
            EXPECT_EQ(pixel[2], red ? 0 : 255) << row << "," << column;
        }
}

// Small inputs whose headers declare far more pixels than their bytes can code:
// a decoder that sized a store from the header would allocate a gigabyte.
uint32_t CodecsTestCrc(const uint8_t* bytes, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= bytes[i];
        // Works from the low bit up. 0u - (crc & 1u) is all ones when the low bit is set and zero
        // otherwise, so the polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void CodecsTestAppendBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    // Sends the highest byte first: 16384 in 4 bytes becomes 00 00 40 00.
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void CodecsTestAppendPngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    CodecsTestAppendBigEndian(out, static_cast<uint32_t>(data.size()), 4);
    // Taken after the length is written, because a PNG chunk's checksum covers its type and data
    // but not its length. The length itself counts the data alone.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    CodecsTestAppendBigEndian(out, CodecsTestCrc(out.data() + start, out.size() - start), 4);
}

// 16384 x 16384 RGBA in 65 bytes: the image data is an empty zlib stream.
std::vector<uint8_t> CodecsTestHugePng()
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    CodecsTestAppendBigEndian(header, 16384, 4);
    CodecsTestAppendBigEndian(header, 16384, 4);
    // Bit depth 8 and colour type 6, then the default compression and filter methods and no
    // interlacing. The file adds up to 8 + 25 + 20 + 12 = 65 bytes.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    CodecsTestAppendPngChunk(png, "IHDR", header);
    CodecsTestAppendPngChunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    CodecsTestAppendPngChunk(png, "IEND", {});
    return png;
}

// A 256-byte progressive JPEG of 16384 x 16384 grey: one DC scan whose only
// Huffman code (one bit) means "no change", then the end marker.
std::vector<uint8_t> CodecsTestHugeProgressiveJpeg()
{
    std::vector<uint8_t> jpeg = {0xFF, 0xD8};
    jpeg.insert(jpeg.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
    jpeg.insert(jpeg.end(), 64, 1);
    // The frame header gives 8-bit samples, height and width of 0x4000, which is 16384, and a
    // single component.
    jpeg.insert(jpeg.end(), {0xFF, 0xC2, 0x00, 0x0B, 0x08, 0x40, 0x00, 0x40, 0x00, 0x01, 0x01, 0x11, 0x00});
    std::vector<uint8_t> table = {0xFF, 0xC4, 0x00, 0x14, 0x00, 0x00, 0x01};
    table.insert(table.end(), 15, 0);
    table.push_back(0x00);
    jpeg.insert(jpeg.end(), table.begin(), table.end());
    jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00});
    // Pads with zeros as scan data up to 254 bytes, so that the end marker brings the file to 256.
    jpeg.resize(254, 0x00);
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// The same image with enough entropy bytes to pass the bits-per-block bound
// (one bit per block): decoding it would need a 512 MiB coefficient buffer,
// past the library's working-memory cap, so the decode fails before a row is
// written.
TEST(ImageCodecsTest, ProgressiveJpegPastTheWorkingMemoryCapFailsToDecode)
{
    std::vector<uint8_t> jpeg = CodecsTestHugeProgressiveJpeg();
    // Takes off the end marker so that the extra scan data goes before it. The image has 2048 *
    // 2048 = 4194304 blocks, needing 524288 bytes at one bit each, and 600 KiB is above that. The
    // header is thus accepted, and the failure comes from Decode.
    jpeg.resize(jpeg.size() - 2);
    jpeg.resize(jpeg.size() + 600 * 1024, 0x00);
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    JpegDecoder decoder;
    ASSERT_TRUE(decoder.SetMemorySourceAndReadHeader(jpeg.data(), jpeg.size()));
    EXPECT_EQ(decoder.GetWidth(), 16384u);
    // One row's room, every row aimed at it: nothing may be written anyway.
    std::vector<uint8_t> row(16384 * 4, 0xEE);
    EXPECT_FALSE(decoder.Decode(row.data(), 0, false, TextureFormat::RGBA32));
    EXPECT_TRUE(decoder.HasError());
    EXPECT_EQ(row, std::vector<uint8_t>(16384 * 4, 0xEE));
}

// Legitimate images near the limits: all-zero pixels compress about as well
// as deflate and JPEG allow, and must still decode.
std::vector<uint8_t> CodecsTestFlatPng()
{
    std::vector<uint8_t> pixels(static_cast<size_t>(1024) * 512 * 4, 0);
    std::vector<uint8_t> png;
    // EXPECT is used because ASSERT returns without a value, which a function returning a vector
    // can't do.
    EXPECT_TRUE(EncodeImageToPNG(ImageView(1024, 512, 4096, TextureFormat::RGBA32, pixels.data()), png));
    return png;
}

std::vector<uint8_t> CodecsTestFlatJpeg()
{
    std::vector<uint8_t> pixels(static_cast<size_t>(512) * 512 * 3, 0);
    std::vector<uint8_t> jpeg;
    EXPECT_TRUE(EncodeImageToJPG(ImageView(512, 512, 1536, TextureFormat::RGB24, pixels.data()), jpeg, 50));
    return jpeg;
}

struct DeclaredSizeCase
{
    const char* name;
    // A function rather than the bytes themselves, so the input is built when its test runs and
    // not while the table is set up.
    std::vector<uint8_t> (*bytes)();
    bool png;
    size_t expectedSize; // 0: not checked
    uint32_t width;      // 0: the header is refused
    uint32_t height;
};
const DeclaredSizeCase kDeclaredSizeCases[] = {
    {"HugePng", &CodecsTestHugePng, true, 65, 0, 0},
    {"HugeProgressiveJpeg", &CodecsTestHugeProgressiveJpeg, false, 256, 0, 0},
    {"FlatPng", &CodecsTestFlatPng, true, 0, 1024, 512},
    {"FlatJpeg", &CodecsTestFlatJpeg, false, 0, 512, 512},
};
class ImageDeclaredSizeTest : public testing::TestWithParam<DeclaredSizeCase>
{
};
TEST_P(ImageDeclaredSizeTest, HeadersBeyondWhatTheBytesCanCodeAreRefused)
{
    const DeclaredSizeCase& c = GetParam();
    const std::vector<uint8_t> bytes = c.bytes();
    if (c.expectedSize != 0)
    {
        ASSERT_EQ(bytes.size(), c.expectedSize);
    }
    PngDecoder png;
    JpegDecoder jpeg;
    ImageDecoder& decoder = c.png ? static_cast<ImageDecoder&>(png) : static_cast<ImageDecoder&>(jpeg);
    const bool refused = c.width == 0;
    // Starts counting after the input and the decoders exist, so that their allocations don't
    // enter the measurement.
    ScopedLargestAllocation largest;
    const std::vector<uint8_t> decoded = CodecsTestDecode(decoder, bytes, true);
    // The largest request is the store of an image that decodes.
    EXPECT_LE(largest.Bytes(), refused ? size_t{1} << 20 : decoded.size());
    EXPECT_EQ(decoded.empty(), refused);
    EXPECT_EQ(decoder.HasError(), refused);
    if (!refused)
    {
        EXPECT_EQ(decoder.GetWidth(), c.width);
        EXPECT_EQ(decoded.size(), static_cast<size_t>(c.width) * c.height * 4);
        // The index is a multiple of 4, so this is a red byte from the middle of a black image. Up
        // to 2 is allowed for JPEG's losses; an alpha byte would read 255 there.
        EXPECT_LE(decoded[decoded.size() / 2], 2);
    }
}
// The name function ends each test's name with the case name, such as HugePng, instead of an
// index. The names must differ from one another and hold no spaces.
INSTANTIATE_TEST_SUITE_P(Graphics, ImageDeclaredSizeTest, testing::ValuesIn(kDeclaredSizeCases),
                         [](const auto& param) { return std::string(param.param.name); });
} // namespace
