// PVRTC version 1 decoding (2 and 4 bits per pixel). Each block holds two
// low-resolution colours and per-pixel modulation; a pixel blends the two
// colours bilinearly upscaled from the four blocks around it.
#include <cstring>
#include <vector>

#include "Runtime/graphics/SoftwareTextureDecompressor.h"

namespace
{
struct PvrtcColor
{
    int32_t r, g, b, a; // 5-bit colour, 4-bit alpha
};

PvrtcColor PvrtcColorA(uint32_t c)
{
    if ((c & 0x8000) != 0)
        return {static_cast<int32_t>((c & 0x7C00) >> 10), static_cast<int32_t>((c & 0x3E0) >> 5),
            static_cast<int32_t>((c & 0x1E) | ((c & 0x1E) >> 4)), 0xF};
    return {static_cast<int32_t>(((c & 0xF00) >> 7) | ((c & 0xF00) >> 11)),
        static_cast<int32_t>(((c & 0xF0) >> 3) | ((c & 0xF0) >> 7)),
        static_cast<int32_t>(((c & 0xE) << 1) | ((c & 0xE) >> 2)), static_cast<int32_t>((c & 0x7000) >> 11)};
}

PvrtcColor PvrtcColorB(uint32_t c)
{
    if ((c & 0x80000000u) != 0)
        return {static_cast<int32_t>((c & 0x7C000000) >> 26), static_cast<int32_t>((c & 0x3E00000) >> 21),
            static_cast<int32_t>((c & 0x1F0000) >> 16), 0xF};
    return {static_cast<int32_t>(((c & 0xF000000) >> 23) | ((c & 0xF000000) >> 27)),
        static_cast<int32_t>(((c & 0xF00000) >> 19) | ((c & 0xF00000) >> 23)),
        static_cast<int32_t>(((c & 0xF0000) >> 15) | ((c & 0xF0000) >> 19)),
        static_cast<int32_t>((c & 0x70000000) >> 27)};
}

// Index of block (x, y) in Morton order: x in the even bits, y in the odd
// bits while both sides have bits, then the rest of the larger coordinate.
uint32_t PvrtcTwiddle(uint32_t blocksX, uint32_t blocksY, uint32_t x, uint32_t y)
{
    const uint32_t minimum = blocksX < blocksY ? blocksX : blocksY;
    uint32_t larger = blocksX < blocksY ? y : x;
    uint32_t result = 0;
    uint32_t source = 1;
    uint32_t target = 1;
    int32_t shift = 0;
    while (source < minimum)
    {
        if ((x & source) != 0)
            result |= target;
        if ((y & source) != 0)
            result |= target << 1;
        source <<= 1;
        target <<= 2;
        ++shift;
    }
    larger >>= shift;
    return result | (larger << (2 * shift));
}

struct PvrtcBlock
{
    uint32_t modulation = 0;
    uint32_t color = 0;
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
    block.modulation = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    block.color = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
    return block;
}

// Modulation of one block into the (2W x 2H) grid at (ox, oy): weights 0..8,
// plus 10 where punch-through alpha applies; modes: 0 direct, 1 interpolate
// both ways, 2 horizontally, 3 vertically.
void PvrtcUnpackModulation(const PvrtcBlock& block, int32_t ox, int32_t oy, int32_t values[8][16],
    int32_t modes[8][16], bool twoBpp)
{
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
                values[oy + y][ox + x] = (bits & 1) != 0 ? 3 : 0;
                modes[oy + y][ox + x] = 0;
                bits >>= 1;
            }
        }
        return;
    }
    if ((bits & 1) != 0)
    {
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

void DecodePVRTCImage(const uint8_t* source, size_t sourceBytes, int32_t width, int32_t height, int32_t destRowPixels,
    int32_t destRows, uint8_t* destination, bool twoBitsPerPixel)
{
    if (width <= 0 || height <= 0 || destination == nullptr)
        return;
    const int32_t blockW = twoBitsPerPixel ? 8 : 4;
    const int32_t blockH = 4;
    // Sides that are not whole blocks round up, so every pixel has a block.
    const int32_t blocksX = (width + blockW - 1) / blockW > 2 ? (width + blockW - 1) / blockW : 2;
    const int32_t blocksY = (height + blockH - 1) / blockH > 2 ? (height + blockH - 1) / blockH : 2;
    const int32_t fullW = blocksX * blockW;
    const int32_t fullH = blocksY * blockH;
    std::vector<uint8_t> image(static_cast<size_t>(fullW) * fullH * 4);
    const int32_t weightSum = blockW * blockH;
    for (int32_t wy = 0; wy < blocksY; ++wy)
    {
        for (int32_t wx = 0; wx < blocksX; ++wx)
        {
            const int32_t xs[2] = {wx, (wx + 1) % blocksX};
            const int32_t ys[2] = {wy, (wy + 1) % blocksY};
            PvrtcBlock blocks[2][2];
            int32_t values[8][16] = {};
            int32_t modes[8][16] = {};
            for (int32_t j = 0; j < 2; ++j)
            {
                for (int32_t i = 0; i < 2; ++i)
                {
                    blocks[j][i] = PvrtcReadBlock(source, sourceBytes,
                        PvrtcTwiddle(static_cast<uint32_t>(blocksX), static_cast<uint32_t>(blocksY),
                            static_cast<uint32_t>(xs[i]), static_cast<uint32_t>(ys[j])));
                    PvrtcUnpackModulation(blocks[j][i], i * blockW, j * blockH, values, modes, twoBitsPerPixel);
                }
            }
            const PvrtcColor a[4] = {PvrtcColorA(blocks[0][0].color), PvrtcColorA(blocks[0][1].color),
                PvrtcColorA(blocks[1][0].color), PvrtcColorA(blocks[1][1].color)};
            const PvrtcColor b[4] = {PvrtcColorB(blocks[0][0].color), PvrtcColorB(blocks[0][1].color),
                PvrtcColorB(blocks[1][0].color), PvrtcColorB(blocks[1][1].color)};
            for (int32_t y = 0; y < blockH; ++y)
            {
                for (int32_t x = 0; x < blockW; ++x)
                {
                    // Bilinear weights of P, Q, R, S (sum blockW x blockH).
                    const int32_t wP = (blockW - x) * (blockH - y);
                    const int32_t wQ = x * (blockH - y);
                    const int32_t wR = (blockW - x) * y;
                    const int32_t wS = x * y;
                    auto expand = [&](const PvrtcColor* c, int32_t channel) {
                        auto pick = [&](const PvrtcColor& color) {
                            return channel == 0 ? color.r : channel == 1 ? color.g : channel == 2 ? color.b : color.a;
                        };
                        const int32_t sum = pick(c[0]) * wP + pick(c[1]) * wQ + pick(c[2]) * wR + pick(c[3]) * wS;
                        // 5-bit colours and 4-bit alpha widened to 8 bits.
                        if (channel == 3)
                            return sum * 17 / weightSum;
                        return (sum * 8 + sum / 4) / weightSum;
                    };
                    int32_t mod = PvrtcModulationAt(values, modes, x + blockW / 2, y + blockH / 2, twoBitsPerPixel);
                    bool punchThrough = false;
                    if (mod > 10)
                    {
                        punchThrough = true;
                        mod -= 10;
                    }
                    const int32_t px = (wx * blockW + x + blockW / 2) % fullW;
                    const int32_t py = (wy * blockH + y + blockH / 2) % fullH;
                    uint8_t* out = image.data() + (static_cast<size_t>(py) * fullW + px) * 4;
                    for (int32_t channel = 0; channel < 4; ++channel)
                    {
                        const int32_t value = (expand(a, channel) * (8 - mod) + expand(b, channel) * mod) / 8;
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
        std::memcpy(destination + static_cast<size_t>(y) * destRowPixels * 4, image.data() + static_cast<size_t>(y) * fullW * 4,
            static_cast<size_t>(columns) * 4);
}
