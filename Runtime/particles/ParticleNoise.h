#pragma once
// Four-lane gradient noise in one, two and three dimensions that returns the
// analytic partial derivatives of the noise along its first and second input
// coordinate (not its value), and a fractal sum of it over octaves. The noise
// module combines three samples into a curl.
//
// Pure functions over constant tables: any thread, no allocation. A lattice
// cell index wraps every 256 cells, negative cells included.
#include <cstdint>

struct NoiseLanes
{
    float v[4];
};

// A point of four lanes: first, second and third coordinate.
struct NoisePoint4
{
    NoiseLanes a, b, c;
};

// d1 and d2: the derivatives along the first and the second coordinate.
struct NoiseDerivatives4
{
    NoiseLanes d1, d2;
};

// 512 entries: the 256-entry permutation of the improved-noise reference,
// then the same 256 again so every index formed by the kernels is in range.
const int32_t* NoisePermutation();
extern const float kNoiseGradients1D[2];
extern const float kNoiseGradients2D[8][2];
extern const float kNoiseGradients3D[16][3];

// The 1D forms read only the first coordinate and return d2 = 0; the 2D forms
// read the first two.
NoiseDerivatives4 GradientNoise1D(const NoisePoint4& point, const NoiseLanes& frequency);
NoiseDerivatives4 GradientNoise2D(const NoisePoint4& point, const NoiseLanes& frequency);
NoiseDerivatives4 GradientNoise3D(const NoisePoint4& point, const NoiseLanes& frequency);

// The first octave at frequency, then octaves − 1 more, each at octaveScale
// times the previous frequency and octaveMultiplier times the previous
// amplitude; the sum divided by the total amplitude.
NoiseDerivatives4 FractalNoise1D(const NoisePoint4& point, const NoiseLanes& frequency, int32_t octaves,
                                 const NoiseLanes& octaveScale, const NoiseLanes& octaveMultiplier);
NoiseDerivatives4 FractalNoise2D(const NoisePoint4& point, const NoiseLanes& frequency, int32_t octaves,
                                 const NoiseLanes& octaveScale, const NoiseLanes& octaveMultiplier);
NoiseDerivatives4 FractalNoise3D(const NoisePoint4& point, const NoiseLanes& frequency, int32_t octaves,
                                 const NoiseLanes& octaveScale, const NoiseLanes& octaveMultiplier);
