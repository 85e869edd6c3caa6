/*
 * Decodes small hand-made ETC1, ETC2 and EAC blocks on the CPU and compares single RGBA pixels
 * with values worked out from the block bits. One individual-mode block is reused throughout,
 * alone, inside larger images and behind an alpha block, so the same expected colours recur.
 * Output buffers start filled with 0xEE, which makes unwritten bytes visible. The remaining tests
 * cover data shorter than its whole blocks, refused formats, pixel reads through GetImagePixels32
 * and GetImagePixel, and the warning text.
 */
#include "Runtime/graphics/SoftwareTextureDecompressor.h"

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/ImagePixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Individual mode: base colours (A, 3, 0) and (5, C, F), tables 0 and 1,
// side-by-side sub-blocks; every pixel index 0 except (0, 0), which is 3.
const uint8_t kEtcIndividualBlock[8] = {0xA5, 0x3C, 0x0F, 0x04, 0x00, 0x01, 0x00, 0x01};

struct EtcRgba
{
    uint8_t r, g, b, a;
    bool operator==(const EtcRgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// The row length is counted in pixels of 4 bytes. In a 6-wide image, pixel (5, 5) starts at byte
// (5 * 6 + 5) * 4 = 140.
EtcRgba DecodedPixel(const std::vector<uint8_t>& image, int32_t rowPixels, int32_t x, int32_t y)
{
    const uint8_t* p = image.data() + (y * rowPixels + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(SoftwareTextureDecompressorTest, Etc1IndividualAndDifferentialBlocks)
{
    std::vector<uint8_t> out(4 * 4 * 4, 0xEE);
    ASSERT_TRUE(SoftwareTextureDecompressor(TextureFormat::ETC1_RGB, TextureFormat::RGBA32, 4, 4, kEtcIndividualBlock,
                                            8, 4, 4, out.data()));
    // A 4-bit base repeats its digit, so A becomes 0xAA. Index 3 of table 0 subtracts 8, and blue,
    // already 0, is clamped there.
    EXPECT_EQ(DecodedPixel(out, 4, 0, 0), (EtcRgba{0xAA - 8, 0x33 - 8, 0, 255}));
    EXPECT_EQ(DecodedPixel(out, 4, 1, 3), (EtcRgba{0xAA + 2, 0x33 + 2, 2, 255}));
    // Columns 2 and 3 belong to the second sub-block, whose table 1 adds 5 for index 0. Blue is
    // 0xFF already and stays at 255.
    EXPECT_EQ(DecodedPixel(out, 4, 2, 0), (EtcRgba{0x55 + 5, 0xCC + 5, 255, 255}));

    // Differential: (16, 8, 0) and (16 + 1, 8 - 1, 0) in 5 bits.
    const uint8_t differential[8] = {0x81, 0x47, 0x00, 0x02, 0, 0, 0, 0};
    ASSERT_TRUE(SoftwareTextureDecompressor(TextureFormat::ETC2_RGB8, TextureFormat::RGBA32, 4, 4, differential, 8, 4,
                                            4, out.data()));
    // Five bits widen by repeating their top bits: 16 gives 128 + 4 = 132 and 8 gives 64 + 2 = 66.
    // Index 0 of table 0 then adds 2.
    EXPECT_EQ(DecodedPixel(out, 4, 0, 0), (EtcRgba{134, 68, 2, 255}));
    // The second base is (17, 7, 0), which widens to (140, 57, 0) before the same 2 is added.
    EXPECT_EQ(DecodedPixel(out, 4, 3, 3), (EtcRgba{142, 59, 2, 255}));
}

TEST(SoftwareTextureDecompressorTest, Etc1SizedByPixelsNeverReadsPastItsBytes)
{
    // 6 x 6 ETC1 holds 18 bytes; the blocks the data does not reach decode as
    // zero bytes. The exact-size vector lets the sanitizer catch any overread.
    std::vector<uint8_t> data(static_cast<size_t>(ComputeTextureSize(6, 6, TextureFormat::ETC1_RGB)), 0);
    // 36 pixels at 4 bits make 18 bytes, yet the image spans 2 x 2 blocks, or 32 bytes. The third
    // block has only two bytes of data and the fourth has none.
    ASSERT_EQ(data.size(), 18u);
    std::memcpy(data.data(), kEtcIndividualBlock, 8);
    std::vector<uint8_t> out(6 * 6 * 4, 0xEE);
    ASSERT_TRUE(SoftwareTextureDecompressor(TextureFormat::ETC1_RGB, TextureFormat::RGBA32, 6, 6, data.data(),
                                            data.size(), 6, 6, out.data()));
    // An alpha of 255 everywhere shows that each pixel was written, including those in blocks
    // without data, since the fill value is 238.
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(DecodedPixel(out, 6, x, y).a, 255) << x << "," << y;
    EXPECT_EQ(DecodedPixel(out, 6, 0, 0), (EtcRgba{0xAA - 8, 0x33 - 8, 0, 255}));
    // This pixel lies in the fourth block. Zero bytes mean a black base with index 0 of table 0,
    // hence 2 in each channel.
    EXPECT_EQ(DecodedPixel(out, 6, 5, 5), (EtcRgba{2, 2, 2, 255}));

    // Clipped to a smaller destination.
    std::vector<uint8_t> small(3 * 2 * 4, 0xEE);
    // The destination is 3 pixels wide, so rows are packed at that width and the rest of each
    // block is dropped.
    ASSERT_TRUE(SoftwareTextureDecompressor(TextureFormat::ETC1_RGB, TextureFormat::RGBA32, 6, 6, data.data(),
                                            data.size(), 3, 2, small.data()));
    EXPECT_EQ(DecodedPixel(small, 3, 2, 1), (EtcRgba{0x55 + 5, 0xCC + 5, 255, 255}));
}

TEST(SoftwareTextureDecompressorTest, PunchThroughAndEacAlpha)
{
    // Not opaque: index 2 is transparent, indices 0 add nothing.
    const uint8_t punch[8] = {0x81, 0x47, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
    std::vector<uint8_t> out(4 * 4 * 4, 0xEE);
    ASSERT_TRUE(SoftwareTextureDecompressor(TextureFormat::ETC2_RGB8A1, TextureFormat::RGBA32, 4, 4, punch, 8, 4, 4,
                                            out.data()));
    // A transparent pixel has its colour cleared too, not just its alpha.
    EXPECT_EQ(DecodedPixel(out, 4, 0, 0), (EtcRgba{0, 0, 0, 0}));
    // The bases match the differential block above, 132 and 66, but here index 0 adds 0 where the
    // opaque form adds 2.
    EXPECT_EQ(DecodedPixel(out, 4, 1, 0), (EtcRgba{132, 66, 0, 255}));

    // EAC alpha: base 100, multiplier 2, table 0, every index 4 (+2).
    uint8_t rgba[16] = {100, 0x20, 0x92, 0x49, 0x24, 0x92, 0x49, 0x24};
    std::memcpy(rgba + 8, kEtcIndividualBlock, 8);
    ASSERT_TRUE(SoftwareTextureDecompressor(TextureFormat::ETC2_RGBA8, TextureFormat::RGBA32, 4, 4, rgba, 16, 4, 4,
                                            out.data()));
    // Alpha is 100 + 2 * 2 = 104. The colour half follows the 8 alpha bytes and decodes just as it
    // does alone.
    EXPECT_EQ(DecodedPixel(out, 4, 1, 3), (EtcRgba{0xAA + 2, 0x33 + 2, 2, 104}));
    EXPECT_EQ(DecodedPixel(out, 4, 3, 0).a, 104);
}

TEST(SoftwareTextureDecompressorTest, UndecodableFormatsWriteNothing)
{
    const uint8_t block[16] = {};
    std::vector<uint8_t> out(4 * 4 * 4, 0xEE);
    // RGBA32 is in the list as well: uncompressed input is refused, not copied through.
    for (TextureFormat format : {TextureFormat::DXT1, TextureFormat::DXT5, TextureFormat::BC7, TextureFormat::EAC_R11,
                                 TextureFormat::ATC_RGB, TextureFormat::RGBA32})
        EXPECT_FALSE(SoftwareTextureDecompressor(format, TextureFormat::RGBA32, 4, 4, block, 16, 4, 4, out.data()));
    // The decoders write 4-byte RGBA only: a buffer sized for half floats is
    // refused rather than filled at the wrong pitch.
    EXPECT_FALSE(SoftwareTextureDecompressor(TextureFormat::ETC1_RGB, TextureFormat::RGBAHalf, 4, 4, block, 16, 4, 4,
                                             out.data()));
    // One comparison at the end is enough, because a write by any of the refused calls would have
    // left its mark in the shared buffer.
    EXPECT_EQ(out, std::vector<uint8_t>(4 * 4 * 4, 0xEE));
}

TEST(SoftwareTextureDecompressorTest, PixelReadsDecodeTheCoveringBlocks)
{
    // 8 x 8 ETC1: block 3 (top right) is the individual-mode block.
    std::vector<uint8_t> data(32, 0);
    std::memcpy(data.data() + 24, kEtcIndividualBlock, 8);
    ColorRGBA32 pixels[2];
    // The read starts at (5, 4) and is 2 wide. Inside block 3 that is columns 1 and 2, so the two
    // pixels fall on either side of the sub-block border.
    ASSERT_TRUE(GetImagePixels32(data.data(), 8, 8, TextureFormat::ETC1_RGB, 5, 4, 2, 1, pixels));
    EXPECT_EQ(pixels[0], ColorRGBA32(0xAA + 2, 0x33 + 2, 2, 255));
    EXPECT_EQ(pixels[1], ColorRGBA32(0x55 + 5, 0xCC + 5, 255, 255));
    // Pixel (4, 4) is the block's own (0, 0), the one with index 3, so red is 170 - 8 = 162 out of
    // 255.
    const ColorRGBAf single = GetImagePixel(data.data(), 8, 8, TextureFormat::ETC1_RGB, true, 4, 4);
    EXPECT_FLOAT_EQ(single.r * 255.0f, 0xAA - 8);

    // A 6 x 6 image holds 18 bytes; reading its top right stays inside them.
    std::vector<uint8_t> small(18, 0);
    // Pixel (5, 5) needs the fourth block, which would begin at byte 24, past the end of the data.
    // It decodes as zero bytes.
    ASSERT_TRUE(GetImagePixels32(small.data(), 6, 6, TextureFormat::ETC1_RGB, 5, 5, 1, 1, pixels));
    EXPECT_EQ(pixels[0], ColorRGBA32(2, 2, 2, 255));

    // Formats without a decoder here are refused with the partial-decode text.
    ScopedLogCapture log;
    EXPECT_FALSE(GetImagePixels32(data.data(), 8, 8, TextureFormat::DXT5, 0, 0, 1, 1, pixels));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Cannot access pixel data of compressed texture formats which cannot be partially "
                               "decompressed (such as Crunch).");
}

TEST(SoftwareTextureDecompressorTest, WarningNamesTheFamily)
{
    ScopedLogCapture log;
    // The value 37 is reported by number, while the two formats after it are reported by family
    // name only.
    WarnSoftwareDecompression(static_cast<TextureFormat>(37));
    WarnSoftwareDecompression(TextureFormat::ETC2_RGBA8);
    WarnSoftwareDecompression(TextureFormat::DXT5Crunched);
    EXPECT_EQ(log.ConsoleText(), "WARNING: Compressed texture format (37) is not supported, decompressing texture\n"
                                 "WARNING: ETC2 texture format is not supported, decompressing texture\n"
                                 "WARNING: Crunch texture format is not supported, decompressing texture\n");
}
} // namespace
