// PVRTC version 1 decoding (2 and 4 bits per pixel). Each block holds two
// low-resolution colours and per-pixel modulation; a pixel blends the two
// colours bilinearly upscaled from the four blocks around it.
#include <cstring>
#include <vector>

#include "Runtime/graphics/SoftwareTextureDecompressor.h"

namespace
{
// Keeps a block in two forms: raw bytes for PVRTCUnpackColors and 32-bit words for
// PvrtcUnpackModulation. The zero defaults matter, because a block past the data is returned in
// just that state.
struct PvrtcBlock
{
    uint32_t modulation = 0;
    uint32_t color = 0;
    uint8_t bytes[8] = {};
};

PvrtcBlock PvrtcReadBlock(const uint8_t* source, size_t sourceBytes, uint32_t index)
{
    PvrtcBlock block;
    const size_t offset = size_t(index) * 8;
    // Morton addresses of grids that are not powers of two can lie past the
    // data; such blocks read as zeros.
    if (source == nullptr || offset + 8 > sourceBytes)
        return block;
    const uint8_t* b = source + offset;
    std::memcpy(block.bytes, b, 8);
    block.modulation = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    block.color = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
    return block;
}

// Modulation of one block into the (2W x 2H) grid at (ox, oy): weights 0..8,
// plus 10 where punch-through alpha applies; modes: 0 direct, 1 interpolate
// both ways, 2 horizontally, 3 vertically.
void PvrtcUnpackModulation(const PvrtcBlock& block, int32_t ox, int32_t oy, int32_t values[8][16], int32_t modes[8][16],
                           bool twoBpp)
{
    // For 4bpp, values receives finished weights from these tables; for 2bpp it receives raw 2-bit
    // codes, which PvrtcModulationAt maps to weights later. In kPunchThrough the entry 14 is
    // weight 4 plus the 10 that marks zero alpha.
    static const int32_t kStandard[4] = {0, 3, 5, 8};
    static const int32_t kPunchThrough[4] = {0, 4, 14, 8};
    uint32_t bits = block.modulation;
    int32_t mode = static_cast<int32_t>(block.color & 1);
    if (!twoBpp)
    {
        for (int32_t y = 0; y < 4; ++y)
        {
            for (int32_t x = 0; x < 4; ++x)
            {
                values[oy + y][ox + x] = mode != 0 ? kPunchThrough[bits & 3] : kStandard[bits & 3];
                modes[oy + y][ox + x] = 0;
                bits >>= 2;
            }
        }
        return;
    }
    if (mode == 0)
    {
        for (int32_t y = 0; y < 4; ++y)
        {
            for (int32_t x = 0; x < 8; ++x)
            {
                // One bit a pixel becomes code 0 or 3, which kStandard later maps to weight 0 or
                // 8: pure colour A or pure colour B.
                values[oy + y][ox + x] = (bits & 1) != 0 ? 3 : 0;
                modes[oy + y][ox + x] = 0;
                bits >>= 1;
            }
        }
        return;
    }
    if ((bits & 1) != 0)
    {
        // Bit 20 picks the direction and must be read before it is overwritten with a copy of bit
        // 21. The sample at x 4, y 2 is left with one real bit and becomes code 0 or 3; the first
        // sample loses bit 0 in the same way below. With bit 0 clear, mode stays 1 and bits 20 and
        // 21 are an ordinary sample.
        mode = (bits & (1u << 20)) != 0 ? 3 : 2;
        if ((bits & (1u << 21)) != 0)
            bits |= 1u << 20;
        else
            bits &= ~(1u << 20);
    }
    if ((bits & 2) != 0)
        bits |= 1;
    else
        bits &= ~1u;
    for (int32_t y = 0; y < 4; ++y)
    {
        for (int32_t x = 0; x < 8; ++x)
        {
            modes[oy + y][ox + x] = mode;
            // Sixteen 2-bit samples cover 32 pixels as a checkerboard; the 0 stored between them
            // is replaced by an average in PvrtcModulationAt. Block origins are even on both axes,
            // so the pattern continues across the four blocks.
            if (((x ^ y) & 1) == 0)
            {
                values[oy + y][ox + x] = static_cast<int32_t>(bits & 3);
                bits >>= 2;
            }
            else
            {
                values[oy + y][ox + x] = 0;
            }
        }
    }
}

// Pixels without a sample of their own average their direct neighbours, rounded: in mode 2, left 3
// and right 8 give (3 + 8 + 1) / 2 = 6. For 2bpp the caller stays within x 4..11 and y 2..5, which
// keeps the neighbours inside the arrays.
int32_t PvrtcModulationAt(const int32_t values[8][16], const int32_t modes[8][16], int32_t x, int32_t y, bool twoBpp)
{
    if (!twoBpp)
        return values[y][x];
    static const int32_t kStandard[4] = {0, 3, 5, 8};
    const int32_t mode = modes[y][x];
    if (mode == 0 || ((x ^ y) & 1) == 0)
        return kStandard[values[y][x] & 3];
    if (mode == 1)
        return (kStandard[values[y - 1][x] & 3] + kStandard[values[y + 1][x] & 3] + kStandard[values[y][x - 1] & 3] +
                kStandard[values[y][x + 1] & 3] + 2) /
               4;
    if (mode == 2)
        return (kStandard[values[y][x - 1] & 3] + kStandard[values[y][x + 1] & 3] + 1) / 2;
    return (kStandard[values[y - 1][x] & 3] + kStandard[values[y + 1][x] & 3] + 1) / 2;
}
} // namespace

// Walks over cells that run from the centre of one block to the centres of its right and lower
// neighbours, since all pixels of such a cell blend the same four blocks. The image is decoded
// into a buffer of whole blocks, and the part that fits the destination is copied out at the end.
void DecodePVRTCImage(const uint8_t* source, size_t sourceBytes, int32_t width, int32_t height, int32_t destRowPixels,
                      int32_t destRows, uint8_t* destination, bool twoBitsPerPixel)
{
    if (width <= 0 || height <= 0 || destination == nullptr)
        return;
    const int32_t blockW = twoBitsPerPixel ? 8 : 4;
    const int32_t blockH = 4;
    // Sides that are not whole blocks round up, so every pixel has a block.
    const int32_t blocksX = (width + blockW - 1) / blockW > 2 ? (width + blockW - 1) / blockW : 2;
    // Two blocks per axis are the minimum: a 4 x 4 image in 4bpp is decoded as 8 x 8 pixels and
    // then cropped.
    const int32_t blocksY = (height + blockH - 1) / blockH > 2 ? (height + blockH - 1) / blockH : 2;
    const int32_t fullW = blocksX * blockW;
    const int32_t fullH = blocksY * blockH;
    std::vector<uint8_t> image(static_cast<size_t>(fullW) * fullH * 4);
    for (int32_t wy = 0; wy < blocksY; ++wy)
    {
        for (int32_t wx = 0; wx < blocksX; ++wx)
        {
            // Neighbours wrap round, so the last column blends with the first, and likewise for
            // rows.
            const int32_t xs[2] = {wx, (wx + 1) % blocksX};
            const int32_t ys[2] = {wy, (wy + 1) % blocksY};
            PvrtcBlock blocks[2][2];
            int32_t values[8][16] = {};
            int32_t modes[8][16] = {};
            for (int32_t j = 0; j < 2; ++j)
            {
                for (int32_t i = 0; i < 2; ++i)
                {
                    blocks[j][i] = PvrtcReadBlock(
                        source, sourceBytes,
                        PVRTCTwiddleRowBits(static_cast<uint32_t>(blocksY), static_cast<uint32_t>(blocksX),
                                            static_cast<uint32_t>(ys[j])) +
                            PVRTCTwiddleColumnBits(static_cast<uint32_t>(blocksY), static_cast<uint32_t>(blocksX),
                                                   static_cast<uint32_t>(xs[i])));
                    PvrtcUnpackModulation(blocks[j][i], i * blockW, j * blockH, values, modes, twoBitsPerPixel);
                }
            }
            int32_t colors[2][2][2][4];
            for (int32_t j = 0; j < 2; ++j)
                for (int32_t i = 0; i < 2; ++i)
                    PVRTCUnpackColors(blocks[j][i].bytes, colors[j][i]);
            // Per colour (A, B): P, dQ, R, dS of the cell.
            int32_t p[2][4], dq[2][4], r[2][4], ds[2][4];
            for (int32_t k = 0; k < 2; ++k)
                for (int32_t channel = 0; channel < 4; ++channel)
                {
                    p[k][channel] = colors[0][0][k][channel];
                    dq[k][channel] = colors[0][1][k][channel] - colors[0][0][k][channel];
                    r[k][channel] = colors[1][0][k][channel];
                    ds[k][channel] = colors[1][1][k][channel] - colors[1][0][k][channel];
                }
            for (int32_t y = 0; y < blockH; ++y)
            {
                for (int32_t x = 0; x < blockW; ++x)
                {
                    int32_t colorA[4];
                    int32_t colorB[4];
                    if (twoBitsPerPixel)
                    {
                        PVRTCInterpolate2bpp(p[0], dq[0], r[0], ds[0], x, y, colorA);
                        PVRTCInterpolate2bpp(p[1], dq[1], r[1], ds[1], x, y, colorB);
                    }
                    else
                    {
                        PVRTCInterpolate4bpp(p[0], dq[0], r[0], ds[0], x, y, colorA);
                        PVRTCInterpolate4bpp(p[1], dq[1], r[1], ds[1], x, y, colorB);
                    }
                    int32_t mod = PvrtcModulationAt(values, modes, x + blockW / 2, y + blockH / 2, twoBitsPerPixel);
                    bool punchThrough = false;
                    // Ordinary weights end at 8, so a value above 10 is the punch-through entry
                    // 14: the blend uses weight 4 and alpha is cleared afterwards.
                    if (mod > 10)
                    {
                        punchThrough = true;
                        mod -= 10;
                    }
                    // A cell starts half a block in, as in the modulation lookup above. In 4bpp
                    // with two blocks across, wx 1 and x 3 give 4 + 3 + 2 = 9, which wraps to
                    // column 1.
                    const int32_t px = (wx * blockW + x + blockW / 2) % fullW;
                    const int32_t py = (wy * blockH + y + blockH / 2) % fullH;
                    uint8_t* out = image.data() + (static_cast<size_t>(py) * fullW + px) * 4;
                    for (int32_t channel = 0; channel < 4; ++channel)
                    {
                        const int32_t value = (colorA[channel] * (8 - mod) + colorB[channel] * mod) / 8;
                        out[channel] = static_cast<uint8_t>(value > 255 ? 255 : value);
                    }
                    if (punchThrough)
                        out[3] = 0;
                }
            }
        }
    }
    const int32_t rows = destRows < height ? destRows : height;
    const int32_t columns = destRowPixels < width ? destRowPixels : width;
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(destination + static_cast<size_t>(y) * destRowPixels * 4,
                    image.data() + static_cast<size_t>(y) * fullW * 4, static_cast<size_t>(columns) * 4);
}

namespace
{
// Number of powers of two 1, 2, 4, ... below the shorter side: the bits that
// row and column interleave.
uint32_t PvrtcSharedBitCount(uint32_t blockRows, uint32_t blockColumns)
{
    const uint32_t shorter = blockRows < blockColumns ? blockRows : blockColumns;
    uint32_t bits = 0;
    // k has 64 bits, so the shift cannot wrap to zero and loop for ever when the side is above
    // 2^31. A shorter side of 4 gives 2 bits, one of 5 gives 3.
    for (uint64_t k = 1; k < shorter; k <<= 1)
        ++bits;
    return bits;
}

// Moves bit i of value to bit 2 * i + offset, leaving gaps for the other coordinate. Value 3 with
// 2 bits and offset 1 gives 2 + 8 = 10.
uint32_t PvrtcSpreadBits(uint32_t value, uint32_t bits, uint32_t offset)
{
    uint32_t result = 0;
    for (uint32_t i = 0; i < bits; ++i)
        if ((value >> i) & 1u)
            result |= 1u << (2 * i + offset);
    return result;
}

// Widens a 16-bit colour to 5 bits for red, green and blue and 4 bits for alpha. Bit 15 set means
// opaque; clear means 3 bits of alpha and narrower channels, whose high bits are repeated below.
// Colour A has one blue bit fewer, because its bit 0 holds the mode.
void PvrtcUnpackColor(uint32_t v, bool colorA, int32_t (&out)[4])
{
    if ((v & 0x8000u) != 0)
    {
        out[0] = static_cast<int32_t>((v >> 10) & 31);
        out[1] = static_cast<int32_t>((v >> 5) & 31);
        out[2] = static_cast<int32_t>(v & 31);
        if (colorA)
            out[2] |= out[2] >> 4;
        out[3] = 15;
        return;
    }
    out[0] = static_cast<int32_t>(((v >> 7) & 0x1E) | ((v >> 11) & 1));
    out[1] = static_cast<int32_t>(((v >> 3) & 0x1E) | ((v >> 7) & 1));
    out[2] = static_cast<int32_t>((v & 0xF) << 1);
    out[2] |= out[2] >> (colorA ? 3 : 4);
    out[3] = static_cast<int32_t>((v >> 11) & 0xE);
}
} // namespace

// Row bits take even positions and column bits odd ones, so the caller can add the two results.
// Leftover bits of the longer side go above the shared ones: with 8 rows and 4 columns, row 5
// gives 1 + 16 = 17 and column 3 gives 10, so block 27.
uint32_t PVRTCTwiddleRowBits(uint32_t blockRows, uint32_t blockColumns, uint32_t row)
{
    const uint32_t d = PvrtcSharedBitCount(blockRows, blockColumns);
    uint32_t result = PvrtcSpreadBits(row, d, 0);
    if (blockRows >= blockColumns && d < 16)
        result |= (row >> d) << (2 * d);
    return result;
}

uint32_t PVRTCTwiddleColumnBits(uint32_t blockRows, uint32_t blockColumns, uint32_t column)
{
    const uint32_t d = PvrtcSharedBitCount(blockRows, blockColumns);
    uint32_t result = PvrtcSpreadBits(column, d, 1);
    if (blockRows < blockColumns && d < 16)
        result |= (column >> d) << (2 * d);
    return result;
}

void PVRTCUnpackColors(const uint8_t* block, int32_t (&colors)[2][4])
{
    const uint32_t colorData =
        uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
    // Bit 0 is the modulation mode, not part of colour A.
    PvrtcUnpackColor(colorData & 0xFFFEu, true, colors[0]);
    PvrtcUnpackColor(colorData >> 16, false, colors[1]);
}

// Blends the four corners of a cell; dq and ds are the right corner minus the left. The shifts
// widen 5-bit colour and 4-bit alpha to 0..255. With p 31, r 0, no horizontal change and y 2, v is
// 496 - 248 = 248, halved to 124, plus 124 >> 5, which gives 127.
void PVRTCInterpolate4bpp(const int32_t (&p)[4], const int32_t (&dq)[4], const int32_t (&r)[4], const int32_t (&ds)[4],
                          int32_t x, int32_t y, int32_t (&out)[4])
{
    for (int32_t channel = 0; channel < 4; ++channel)
    {
        const int32_t top = 4 * p[channel] + x * dq[channel];
        const int32_t bottom = 4 * r[channel] + x * ds[channel];
        int32_t v = (bottom - top) * y + 4 * top; // 16 x the colour
        if (channel < 3)
        {
            v >>= 1;
            v += v >> 5;
        }
        else
        {
            v += v >> 4;
        }
        out[channel] = v;
    }
}

void PVRTCInterpolate2bpp(const int32_t (&p)[4], const int32_t (&dq)[4], const int32_t (&r)[4], const int32_t (&ds)[4],
                          int32_t x, int32_t y, int32_t (&out)[4])
{
    for (int32_t channel = 0; channel < 4; ++channel)
    {
        // The cell is 8 wide but still 4 high, so the sum is twice that of 4bpp and needs one more
        // shift: 31 gives 992 >> 2 = 248, plus 7, which is 255.
        const int32_t top = 8 * p[channel] + x * dq[channel];
        const int32_t bottom = 8 * r[channel] + x * ds[channel];
        int32_t v = (bottom - top) * y + 4 * top; // 32 x the colour
        if (channel < 3)
        {
            v >>= 2;
            v += v >> 5;
        }
        else
        {
            v >>= 1;
            v += v >> 4;
        }
        out[channel] = v;
    }
}
