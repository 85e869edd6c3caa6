/*
 * Decodes compressed textures on the CPU into 4-byte RGBA pixels. SoftwareTextureDecompressor
 * picks a decoder by format; the ETC variants all end in EtcDecodeImage, which walks the blocks in
 * row order, reads each as a 64-bit word, decodes colour and then, where present, alpha, and
 * copies the visible pixels out. PVRTC and ASTC go to decoders of their own. Nothing is kept
 * between calls, and ETC data that is too short is read as zeros instead of failing.
 */
#include "Runtime/graphics/SoftwareTextureDecompressor.h"

#include "Runtime/core/EngineLog.h"

#include <algorithm>
#include <cstring>

namespace
{
// The row is the 3-bit table number of a half block; the column is the small or the large step.
// The sign comes from the pixel index.
const int kEtcModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
// Distances for T and H mode, chosen by a 3-bit number that each mode puts together differently.
const int kEtcDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
// The row is chosen by a 4-bit field of the alpha block, the column by the 3-bit index of each
// pixel.
const int kEacModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8},
};

// Decides what bit 33 of a colour block means. For RGB it selects individual or differential base
// colours; for PunchThrough the colours are differential throughout and the bit says whether the
// block is opaque.
enum class EtcKind
{
    RGB,
    PunchThrough,
};

// Copied byte for byte into the destination, so the order and the size of 4 bytes are the output
// format.
struct EtcPixel
{
    uint8_t r, g, b, a;
};

uint8_t EtcClamp(int value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// Both ends are included: high 63 and low 60 give the top four bits. The range must be narrower
// than 64 bits, or the mask shift would be undefined.
uint32_t EtcBits(uint64_t word, int high, int low)
{
    return static_cast<uint32_t>((word >> low) & ((uint64_t{1} << (high - low + 1)) - 1));
}

// A big-endian 64-bit block word; bytes past the end of the data read as 0.
uint64_t EtcReadWord(const uint8_t* source, size_t sourceBytes, size_t offset)
{
    uint64_t word = 0;
    for (size_t i = 0; i < 8; ++i)
        word = word << 8 | (offset + i < sourceBytes ? source[offset + i] : 0);
    return word;
}

// Repeats the bits so that the full range maps to 0 to 255: 15 becomes 255 and 10 becomes 170. The
// three helpers below do the same for wider fields by appending their top bits, so 16 of 31
// becomes 132.
int EtcExtend4(uint32_t v)
{
    return static_cast<int>(v << 4 | v);
}

int EtcExtend5(uint32_t v)
{
    return static_cast<int>(v << 3 | v >> 2);
}

int EtcExtend6(uint32_t v)
{
    return static_cast<int>(v << 2 | v >> 4);
}

int EtcExtend7(uint32_t v)
{
    return static_cast<int>(v << 1 | v >> 6);
}

// Reads three bits as two's complement: 3 stays 3, 4 becomes -4 and 7 becomes -1.
int EtcSigned3(uint32_t v)
{
    return v >= 4 ? static_cast<int>(v) - 8 : static_cast<int>(v);
}

// Decodes one colour block into out[y][x] (y = row within the block).
void EtcDecodeColorBlock(uint64_t w, EtcKind kind, EtcPixel out[4][4])
{
    const bool diffBit = EtcBits(w, 33, 33) != 0;
    const bool opaque = kind == EtcKind::RGB || diffBit;
    const bool differential = kind == EtcKind::PunchThrough || diffBit;
    // Pixels are numbered down the columns, and the two bits of an index lie 16 apart. The pixel
    // at x 1, y 2 is number 6 and takes its high bit from bit 22 and its low bit from bit 6.
    auto pixelIndex = [w](int x, int y)
    {
        const int i = x * 4 + y;
        return static_cast<int>(((w >> (16 + i)) & 1) << 1 | ((w >> i) & 1));
    };
    // Used by T and H mode, where the index picks one of four finished colours. In a block that is
    // not opaque, index 2 means a transparent pixel instead.
    auto paintBlock = [&](const EtcPixel paints[4])
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const int index = pixelIndex(x, y);
                out[y][x] = (!opaque && index == 2) ? EtcPixel{0, 0, 0, 0} : paints[index];
            }
    };
    int base[2][3];
    if (!differential)
    {
        for (int c = 0; c < 3; ++c)
        {
            // Each channel has one byte holding two independent 4-bit values, the first half
            // block's in the upper four bits.
            base[0][c] = EtcExtend4(EtcBits(w, 63 - 8 * c, 60 - 8 * c));
            base[1][c] = EtcExtend4(EtcBits(w, 59 - 8 * c, 56 - 8 * c));
        }
    }
    else
    {
        int first[3];
        int second[3];
        for (int c = 0; c < 3; ++c)
        {
            // The second colour is a 5-bit base plus a signed 3-bit step. A sum outside 0 to 31 is
            // no colour but the sign of another mode: a red of 30 with step 3 gives 33 and selects
            // T mode. The order of the tests matters, as green counts only when red is in range,
            // and blue only when both are.
            first[c] = static_cast<int>(EtcBits(w, 63 - 8 * c, 59 - 8 * c));
            second[c] = first[c] + EtcSigned3(EtcBits(w, 58 - 8 * c, 56 - 8 * c));
        }
        if (second[0] < 0 || second[0] > 31)
        {
            // T mode.
            const int c1[3] = {EtcExtend4(EtcBits(w, 60, 59) << 2 | EtcBits(w, 57, 56)), EtcExtend4(EtcBits(w, 55, 52)),
                               EtcExtend4(EtcBits(w, 51, 48))};
            const int c2[3] = {EtcExtend4(EtcBits(w, 47, 44)), EtcExtend4(EtcBits(w, 43, 40)),
                               EtcExtend4(EtcBits(w, 39, 36))};
            // Bit 33 is left out of the distance number because it holds the flag read at the top.
            // T mode has one colour on its own and three shades of the second.
            const int d = kEtcDistances[EtcBits(w, 35, 34) << 1 | EtcBits(w, 32, 32)];
            const EtcPixel paints[4] = {
                {EtcClamp(c1[0]), EtcClamp(c1[1]), EtcClamp(c1[2]), 255},
                {EtcClamp(c2[0] + d), EtcClamp(c2[1] + d), EtcClamp(c2[2] + d), 255},
                {EtcClamp(c2[0]), EtcClamp(c2[1]), EtcClamp(c2[2]), 255},
                {EtcClamp(c2[0] - d), EtcClamp(c2[1] - d), EtcClamp(c2[2] - d), 255},
            };
            paintBlock(paints);
            return;
        }
        if (second[1] < 0 || second[1] > 31)
        {
            // H mode.
            const uint32_t r1 = EtcBits(w, 62, 59);
            // Green and blue are stored in pieces, because the bits between them are what pushes
            // the green sum out of range.
            const uint32_t g1 = EtcBits(w, 58, 56) << 1 | EtcBits(w, 52, 52);
            const uint32_t b1 = EtcBits(w, 51, 51) << 3 | EtcBits(w, 49, 47);
            const uint32_t r2 = EtcBits(w, 46, 43);
            const uint32_t g2 = EtcBits(w, 42, 39);
            const uint32_t b2 = EtcBits(w, 38, 35);
            // The lowest bit of the distance number is not stored but follows from the order of
            // the two colours: a first colour of 0x123 against 0x122 gives 1. The 4-bit values are
            // compared, before they are widened.
            const uint32_t order = (r1 << 8 | g1 << 4 | b1) >= (r2 << 8 | g2 << 4 | b2) ? 1 : 0;
            const int d = kEtcDistances[EtcBits(w, 34, 34) << 2 | EtcBits(w, 32, 32) << 1 | order];
            const int c1[3] = {EtcExtend4(r1), EtcExtend4(g1), EtcExtend4(b1)};
            const int c2[3] = {EtcExtend4(r2), EtcExtend4(g2), EtcExtend4(b2)};
            const EtcPixel paints[4] = {
                {EtcClamp(c1[0] + d), EtcClamp(c1[1] + d), EtcClamp(c1[2] + d), 255},
                {EtcClamp(c1[0] - d), EtcClamp(c1[1] - d), EtcClamp(c1[2] - d), 255},
                {EtcClamp(c2[0] + d), EtcClamp(c2[1] + d), EtcClamp(c2[2] + d), 255},
                {EtcClamp(c2[0] - d), EtcClamp(c2[1] - d), EtcClamp(c2[2] - d), 255},
            };
            paintBlock(paints);
            return;
        }
        if (second[2] < 0 || second[2] > 31)
        {
            // Planar mode: always opaque, values clamped.
            const int o[3] = {EtcExtend6(EtcBits(w, 62, 57)), EtcExtend7(EtcBits(w, 56, 56) << 6 | EtcBits(w, 54, 49)),
                              EtcExtend6(EtcBits(w, 48, 48) << 5 | EtcBits(w, 44, 43) << 3 | EtcBits(w, 41, 39))};
            const int h[3] = {EtcExtend6(EtcBits(w, 38, 34) << 1 | EtcBits(w, 32, 32)), EtcExtend7(EtcBits(w, 31, 25)),
                              EtcExtend6(EtcBits(w, 24, 19))};
            const int v[3] = {EtcExtend6(EtcBits(w, 18, 13)), EtcExtend7(EtcBits(w, 12, 6)),
                              EtcExtend6(EtcBits(w, 5, 0))};
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    uint8_t c[3];
                    // Blends in quarters, with 2 added for rounding. With o 100, h 120 and v 100,
                    // the pixel at x 2, y 0 gives (40 + 400 + 2) >> 2 = 110.
                    for (int k = 0; k < 3; ++k)
                        c[k] = EtcClamp((x * (h[k] - o[k]) + y * (v[k] - o[k]) + 4 * o[k] + 2) >> 2);
                    out[y][x] = {c[0], c[1], c[2], 255};
                }
            return;
        }
        for (int c = 0; c < 3; ++c)
        {
            // Every sum is within 0 to 31 here, so the casts to unsigned lose nothing.
            base[0][c] = EtcExtend5(static_cast<uint32_t>(first[c]));
            base[1][c] = EtcExtend5(static_cast<uint32_t>(second[c]));
        }
    }
    const int tables[2] = {static_cast<int>(EtcBits(w, 39, 37)), static_cast<int>(EtcBits(w, 36, 34))};
    const bool flip = EtcBits(w, 32, 32) != 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Flip splits the block into an upper and a lower half; otherwise the halves are left
            // and right. Each half has its own base colour and modifier row.
            const int sub = flip ? (y >= 2) : (x >= 2);
            const int index = pixelIndex(x, y);
            if (!opaque && index == 2)
            {
                out[y][x] = {0, 0, 0, 0};
                continue;
            }
            const int* modifiers = kEtcModifiers[tables[sub]];
            // The low index bit selects the large step and the high bit makes it negative: table 0
            // with index 3 gives -8.
            int modifier = (index & 1) ? modifiers[1] : modifiers[0];
            if (index & 2)
                modifier = -modifier;
            // In a block with transparency, index 0 is the plain base colour and index 2 was
            // handled above, which leaves 1 and 3 for plus and minus the large step.
            if (!opaque && (index & 1) == 0)
                modifier = 0;
            out[y][x] = {EtcClamp(base[sub][0] + modifier), EtcClamp(base[sub][1] + modifier),
                         EtcClamp(base[sub][2] + modifier), 255};
        }
}

// Replaces only the alpha of each pixel, so it has to run after EtcDecodeColorBlock, which writes
// all four bytes. Base 128, multiplier 2, table 0 and index 7 give 128 + 14 * 2 = 156.
void EtcDecodeAlphaBlock(uint64_t w, EtcPixel out[4][4])
{
    const int base = static_cast<int>(EtcBits(w, 63, 56));
    const int multiplier = static_cast<int>(EtcBits(w, 55, 52));
    const int* modifiers = kEacModifiers[EtcBits(w, 51, 48)];
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
        {
            const int i = x * 4 + y;
            // Three bits per pixel, again down the columns: pixel 0 uses bits 47 to 45 and pixel
            // 15 uses bits 2 to 0.
            const int index = static_cast<int>((w >> (45 - 3 * i)) & 7);
            out[y][x].a = EtcClamp(base + modifiers[index] * multiplier);
        }
}

// Width and height describe the compressed image and set the number of blocks to read;
// destRowPixels and destRows describe the buffer and limit what is written. Destination pixels
// outside the image are left as they were.
void EtcDecodeImage(const uint8_t* source, size_t sourceBytes, int32_t width, int32_t height, int32_t destRowPixels,
                    int32_t destRows, uint8_t* destination, EtcKind kind, bool eacAlpha)
{
    if (source == nullptr)
        sourceBytes = 0;
    if (destination == nullptr || width <= 0 || height <= 0)
        return;
    // Partial blocks count as whole ones, so an image 5 pixels wide has 2 blocks in each row.
    const int32_t blocksAcross = (width + 3) / 4;
    const int32_t blocksDown = (height + 3) / 4;
    const size_t blockBytes = eacAlpha ? 16 : 8;
    const int32_t clipWidth = std::min(width, destRowPixels);
    const int32_t clipHeight = std::min(height, destRows);
    size_t offset = 0;
    // The offset advances for each block, even one that lies wholly outside the destination, so
    // that the following blocks are still read from their own place.
    for (int32_t by = 0; by < blocksDown; ++by)
        for (int32_t bx = 0; bx < blocksAcross; ++bx, offset += blockBytes)
        {
            EtcPixel block[4][4];
            // In a 16-byte block the alpha word comes first and the colour word 8 bytes later.
            const uint64_t colour = EtcReadWord(source, sourceBytes, offset + (eacAlpha ? 8 : 0));
            EtcDecodeColorBlock(colour, kind, block);
            if (eacAlpha)
                EtcDecodeAlphaBlock(EtcReadWord(source, sourceBytes, offset), block);
            for (int y = 0; y < 4; ++y)
            {
                const int32_t row = by * 4 + y;
                if (row >= clipHeight)
                    break;
                for (int x = 0; x < 4; ++x)
                {
                    const int32_t column = bx * 4 + x;
                    if (column >= clipWidth)
                        break;
                    // destRowPixels counts pixels, so the position is multiplied by 4 for bytes.
                    // The 64-bit cast keeps large images from overflowing the product.
                    std::memcpy(destination + (static_cast<int64_t>(row) * destRowPixels + column) * 4, &block[y][x],
                                4);
                }
            }
        }
}
} // namespace

// Only prints a message; it neither decodes nor stops the caller. The family name comes from the
// format's number, and a format in none of the ranges is printed as that number.
void WarnSoftwareDecompression(TextureFormat format)
{
    const int32_t value = static_cast<int32_t>(format);
    const char* family = nullptr;
    if (value >= 10 && value <= 12)
        family = "DXT";
    else if (value >= 30 && value <= 33)
        family = "PVRTC";
    else if (value == 34)
        family = "ETC";
    else if (value == 35 || value == 36)
        family = "ATC";
    else if (value >= 41 && value <= 44)
        family = "EAC";
    else if (value >= 45 && value <= 47)
        family = "ETC2";
    else if (value >= 48 && value <= 59)
        family = "ASTC";
    else if (value == 24 || value == 25)
        family = "BC6H/BC7";
    else if (value == 26 || value == 27)
        family = "BC4/BC5";
    else if (value == 28 || value == 29)
        family = "Crunch";
    if (family != nullptr)
        ConsolePrintf("WARNING: %s texture format is not supported, decompressing texture\n", family);
    else
        ConsolePrintf("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", value);
}

bool SoftwareTextureDecompressor(TextureFormat format, TextureFormat requestedFormat, int32_t width, int32_t height,
                                 const uint8_t* source, size_t sourceBytes, int32_t destRowPixels, int32_t destRows,
                                 uint8_t* destination)
{
    // Every decoder here writes 4-byte RGBA pixels; a caller that sized its
    // buffer for another layout (half-float HDR output) would get rows at the
    // wrong pitch.
    if (requestedFormat != TextureFormat::RGBA32)
        return false;
    switch (format)
    {
    // ETC1 shares the ETC2 decoder, because ETC2 adds its modes only through sums that valid ETC1
    // blocks do not produce.
    case TextureFormat::ETC1_RGB:
    case TextureFormat::ETC2_RGB8:
        DecodeETC2RGBImage(source, sourceBytes, width, height, destRowPixels, destRows, destination);
        return true;
    case TextureFormat::ETC2_RGB8A1:
        DecodeETC2PunchThroughImage(source, sourceBytes, width, height, destRowPixels, destRows, destination);
        return true;
    case TextureFormat::ETC2_RGBA8:
        DecodeETC2RGBAImage(source, sourceBytes, width, height, destRowPixels, destRows, destination);
        return true;
    case TextureFormat::PVRTC_RGB_2bpp:
    case TextureFormat::PVRTC_RGBA_2bpp:
        // The last argument tells 2 bits per pixel from 4; the variants with and without alpha
        // share one decoder.
        DecodePVRTCImage(source, sourceBytes, width, height, destRowPixels, destRows, destination, true);
        return true;
    case TextureFormat::PVRTC_RGB_4bpp:
    case TextureFormat::PVRTC_RGBA_4bpp:
        DecodePVRTCImage(source, sourceBytes, width, height, destRowPixels, destRows, destination, false);
        return true;
    default:
        // Twelve consecutive formats form two runs of six with the same square block sizes: 50 and
        // 56 both give entry 2, an edge of 6. Unlike the cases above, this one passes on the
        // decoder's own result.
        if (static_cast<int32_t>(format) >= 48 && static_cast<int32_t>(format) <= 59)
        {
            static const int32_t kEdges[6] = {4, 5, 6, 8, 10, 12};
            const int32_t edge = kEdges[(static_cast<int32_t>(format) - 48) % 6];
            return DecodeASTCImage(source, sourceBytes, width, height, destRowPixels, destRows, destination, edge,
                                   edge);
        }
        return false;
    }
}

// Uses 8-byte blocks and gives every pixel it writes an alpha of 255.
void DecodeETC2RGBImage(const uint8_t* source, size_t sourceBytes, int32_t width, int32_t height, int32_t destRowPixels,
                        int32_t destRows, uint8_t* destination)
{
    EtcDecodeImage(source, sourceBytes, width, height, destRowPixels, destRows, destination, EtcKind::RGB, false);
}

// Alpha comes out as either 0 or 255, decided by the block's opaque bit and the pixel index.
void DecodeETC2PunchThroughImage(const uint8_t* source, size_t sourceBytes, int32_t width, int32_t height,
                                 int32_t destRowPixels, int32_t destRows, uint8_t* destination)
{
    EtcDecodeImage(source, sourceBytes, width, height, destRowPixels, destRows, destination, EtcKind::PunchThrough,
                   false);
}

// The colour half is decoded as plain RGB, so bit 33 keeps its mode meaning and transparency comes
// from the separate alpha word alone.
void DecodeETC2RGBAImage(const uint8_t* source, size_t sourceBytes, int32_t width, int32_t height,
                         int32_t destRowPixels, int32_t destRows, uint8_t* destination)
{
    EtcDecodeImage(source, sourceBytes, width, height, destRowPixels, destRows, destination, EtcKind::RGB, true);
}
