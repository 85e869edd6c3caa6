// Gradient noise with analytic derivatives: the tables, the three kernels
// and their fractal sums.
#include "Runtime/particles/ParticleNoise.h"

#include <cmath>

namespace
{
constexpr int32_t kPermutation256[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

struct PermutationTable
{
    // The largest index a kernel forms is 255 + 255 + 1 = 511: a table value, plus a cell, plus
    // the upper corner.
    int32_t entries[512];
    constexpr PermutationTable()
        : entries()
    {
        // Entry 256 repeats entry 0, so the upper corner of cell 255 is the lower corner of cell 0
        // and the noise tiles without a seam.
        for (int i = 0; i < 512; ++i)
            entries[i] = kPermutation256[i & 255];
    }
};
constexpr PermutationTable kTable;

// Gives the diagonal 2D gradients unit length, like the axis ones.
constexpr float kHalfRoot = 0.70710677f;
constexpr float kRootTwo = 1.4142135f;

// The lattice cell (wrapped to 0..255) and the fraction within it. Cells of
// coordinates too large for an int wrap exactly through fmod (such floats are
// whole numbers); a coordinate that is not finite reads as cell 0.
inline void Cell(float x, int32_t& cell, float& fraction)
{
    const float floored = std::floor(x);
    // Written as a negated comparison so that NaN also enters the branch. The limit is the largest
    // float below 2^31, so the int32 conversion further down stays in range.
    if (!(std::fabs(floored) < 2147483520.0f))
    {
        cell = 0;
        fraction = 0.0f;
        if (std::isfinite(floored))
        {
            const float wrapped = std::fmod(floored, 256.0f);
            // fmod keeps the sign of its input, so the remainder lies between -255 and 255. Adding
            // 256 makes it positive before the mask: -3 becomes 253.
            cell = (int32_t(wrapped) + 256) & 255;
            fraction = x - floored;
        }
        return;
    }
    // The mask wraps negative cells as well: x = -0.25 floors to -1, which gives cell 255 and
    // fraction 0.75.
    cell = int32_t(floored) & 255;
    fraction = x - floored;
}

// Quintic blend from 0 at t = 0 to 1 at t = 1, with 0.5 at the middle. Its first and second
// derivatives are zero at both ends, which keeps the returned noise derivatives continuous across
// cell borders.
inline float Fade(float t)
{
    return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f);
}

// The exact derivative of Fade, 30 t² (t - 1)², which is 1.875 at t = 0.5. The two must change
// together or the kernels no longer return the slope of the noise.
inline float FadeSlope(float t)
{
    return 30.0f * t * t * (t * (t - 2.0f) + 1.0f);
}

using NoiseKernel = NoiseDerivatives4 (*)(const NoisePoint4&, const NoiseLanes&);

// Runs one kernel per octave and keeps frequency and amplitude separately for each lane. With
// octaves at 1 or below the loop is skipped and the first sample comes back unchanged, since it is
// divided by 1.
NoiseDerivatives4 Fractal(NoiseKernel kernel, const NoisePoint4& point, const NoiseLanes& frequency, int32_t octaves,
                          const NoiseLanes& octaveScale, const NoiseLanes& octaveMultiplier)
{
    NoiseDerivatives4 sum = kernel(point, frequency);
    NoiseLanes amplitude, total, q = frequency;
    for (int lane = 0; lane < 4; ++lane)
        amplitude.v[lane] = total.v[lane] = 1.0f;
    for (int32_t octave = 1; octave < octaves; ++octave)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            q.v[lane] *= octaveScale.v[lane];
            amplitude.v[lane] *= octaveMultiplier.v[lane];
        }
        // Each kernel multiplies its result by the frequency it is given, so the samples are all
        // derivatives by the point itself and can be added directly.
        const NoiseDerivatives4 next = kernel(point, q);
        for (int lane = 0; lane < 4; ++lane)
        {
            sum.d1.v[lane] += amplitude.v[lane] * next.d1.v[lane];
            sum.d2.v[lane] += amplitude.v[lane] * next.d2.v[lane];
            total.v[lane] += amplitude.v[lane];
        }
    }
    for (int lane = 0; lane < 4; ++lane)
    {
        // With a multiplier of 0.5 and three octaves the divisor is 1 + 0.5 + 0.25 = 1.75.
        sum.d1.v[lane] /= total.v[lane];
        sum.d2.v[lane] /= total.v[lane];
    }
    return sum;
}
} // namespace

const int32_t* NoisePermutation()
{
    return kTable.entries;
}

// The extern declarations in the header give these const arrays external linkage; without them
// each would be private to this translation unit.
const float kNoiseGradients1D[2] = {1.0f, -1.0f};

const float kNoiseGradients2D[8][2] = {{1.0f, 0.0f},
                                       {-1.0f, 0.0f},
                                       {0.0f, 1.0f},
                                       {0.0f, -1.0f},
                                       {kHalfRoot, kHalfRoot},
                                       {-kHalfRoot, kHalfRoot},
                                       {kHalfRoot, -kHalfRoot},
                                       {-kHalfRoot, -kHalfRoot}};

// Twelve cube-edge directions, then four of them again so an index of four
// bits needs no modulo.
const float kNoiseGradients3D[16][3] = {{1, 1, 0},  {-1, 1, 0},  {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                                        {1, 0, -1}, {-1, 0, -1}, {0, 1, 1},  {0, -1, 1},  {0, 1, -1}, {0, -1, -1},
                                        {1, 1, 0},  {-1, 1, 0},  {0, -1, 1}, {0, -1, -1}};

// Differentiates the blend of two corner ramps, g0 * t and g1 * (t - 1). The result has a part
// from the ramps' own slopes and a part from the changing blend weight.
NoiseDerivatives4 GradientNoise1D(const NoisePoint4& point, const NoiseLanes& frequency)
{
    const int32_t* perm = kTable.entries;
    NoiseDerivatives4 out;
    for (int lane = 0; lane < 4; ++lane)
    {
        int32_t i;
        float t;
        Cell(point.a.v[lane] * frequency.v[lane], i, t);
        const float g0 = kNoiseGradients1D[perm[i] & 1];
        const float g1 = kNoiseGradients1D[perm[i + 1] & 1];
        const float f = Fade(t);
        const float slope = FadeSlope(t);
        const float far = g1 * (t - 1.0f) - g0 * t;
        // With g0 = g1 = 1, t = 0.5 and frequency 1, far is -1 and the result is 2 * (1 - 1.875) =
        // -1.75.
        out.d1.v[lane] = 2.0f * frequency.v[lane] * (g0 + f * (g1 - g0) + slope * far);
        // The output starts uninitialized and Fractal sums both derivatives, so the unused one has
        // to be set.
        out.d2.v[lane] = 0.0f;
    }
    return out;
}

NoiseDerivatives4 GradientNoise2D(const NoisePoint4& point, const NoiseLanes& frequency)
{
    const int32_t* perm = kTable.entries;
    NoiseDerivatives4 out;
    for (int lane = 0; lane < 4; ++lane)
    {
        const float q = frequency.v[lane];
        int32_t ix, iy;
        float tx, ty;
        Cell(point.a.v[lane] * q, ix, tx);
        Cell(point.b.v[lane] * q, iy, ty);
        float gx[2][2], gy[2][2], e[2][2];
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
            {
                // The x cell is hashed first and the y cell is added to the result, so a corner
                // shared by neighbouring cells gets the same gradient from each of them.
                const float* g = kNoiseGradients2D[perm[perm[ix + a] + iy + b] & 7];
                gx[a][b] = g[0];
                gy[a][b] = g[1];
                e[a][b] = g[0] * (tx - float(a)) + g[1] * (ty - float(b));
            }
        const float fx = Fade(tx), fy = Fade(ty);
        // The cross term of the bilinear blend e00 + fx (e10 - e00) + fy (e01 - e00) + fx fy k.
        const float k = e[0][0] - e[1][0] - e[0][1] + e[1][1];
        // Product rule along x: the first two lines blend the x parts of the corner gradients, and
        // the last is the slope of the x weight times the change in corner values.
        const float dx = gx[0][0] + fx * (gx[1][0] - gx[0][0]) + fy * (gx[0][1] - gx[0][0]) +
                         fx * fy * (gx[0][0] - gx[1][0] - gx[0][1] + gx[1][1]) +
                         FadeSlope(tx) * ((e[1][0] - e[0][0]) + fy * k);
        const float dy = gy[0][0] + fx * (gy[1][0] - gy[0][0]) + fy * (gy[0][1] - gy[0][0]) +
                         fx * fy * (gy[0][0] - gy[1][0] - gy[0][1] + gy[1][1]) +
                         FadeSlope(ty) * ((e[0][1] - e[0][0]) + fx * k);
        // The factor q is the chain rule from lattice coordinates back to the coordinates of the
        // point.
        out.d1.v[lane] = kRootTwo * q * dx;
        out.d2.v[lane] = kRootTwo * q * dy;
    }
    return out;
}

NoiseDerivatives4 GradientNoise3D(const NoisePoint4& point, const NoiseLanes& frequency)
{
    const int32_t* perm = kTable.entries;
    NoiseDerivatives4 out;
    for (int lane = 0; lane < 4; ++lane)
    {
        const float q = frequency.v[lane];
        int32_t ix, iy, iz;
        float t[3];
        Cell(point.a.v[lane] * q, ix, t[0]);
        Cell(point.b.v[lane] * q, iy, t[1]);
        Cell(point.c.v[lane] * q, iz, t[2]);
        // Weights of the lower and upper corner along each axis, and their
        // slopes.
        float w[3][2], dw[3][2];
        // The two weights of an axis add up to 1 at every t, so their slopes must cancel, hence -s
        // and s.
        for (int axis = 0; axis < 3; ++axis)
        {
            const float f = Fade(t[axis]);
            const float s = FadeSlope(t[axis]);
            w[axis][0] = 1.0f - f;
            w[axis][1] = f;
            dw[axis][0] = -s;
            dw[axis][1] = s;
        }
        float dx = 0.0f, dy = 0.0f;
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                for (int c = 0; c < 2; ++c)
                {
                    const float* g = kNoiseGradients3D[perm[perm[perm[ix + a] + iy + b] + iz + c] & 15];
                    const float value = g[0] * (t[0] - float(a)) + g[1] * (t[1] - float(b)) + g[2] * (t[2] - float(c));
                    const float weight = w[0][a] * w[1][b] * w[2][c];
                    // Product rule per corner: the weight times the gradient, plus the slope of
                    // the weight times the corner value. Summing over the eight corners needs no
                    // expanded cross terms as in the 2D kernel.
                    dx += weight * g[0] + dw[0][a] * w[1][b] * w[2][c] * value;
                    dy += weight * g[1] + w[0][a] * dw[1][b] * w[2][c] * value;
                }
        // No amplitude factor here, unlike the 2 in 1D and the root of two in 2D.
        out.d1.v[lane] = q * dx;
        out.d2.v[lane] = q * dy;
    }
    return out;
}

NoiseDerivatives4 FractalNoise1D(const NoisePoint4& point, const NoiseLanes& frequency, int32_t octaves,
                                 const NoiseLanes& octaveScale, const NoiseLanes& octaveMultiplier)
{
    return Fractal(&GradientNoise1D, point, frequency, octaves, octaveScale, octaveMultiplier);
}

NoiseDerivatives4 FractalNoise2D(const NoisePoint4& point, const NoiseLanes& frequency, int32_t octaves,
                                 const NoiseLanes& octaveScale, const NoiseLanes& octaveMultiplier)
{
    return Fractal(&GradientNoise2D, point, frequency, octaves, octaveScale, octaveMultiplier);
}

NoiseDerivatives4 FractalNoise3D(const NoisePoint4& point, const NoiseLanes& frequency, int32_t octaves,
                                 const NoiseLanes& octaveScale, const NoiseLanes& octaveMultiplier)
{
    return Fractal(&GradientNoise3D, point, frequency, octaves, octaveScale, octaveMultiplier);
}
