#pragma once
// Arithmetic shared by the appearance modules (colour, size and rotation over
// lifetime and by speed, trails): the mapping of a speed onto a curve input,
// the 8-bit colour products and the walk of a gradient's lookup table. Pure
// functions; any thread; no allocation.
#include <cstdint>
#include <cstring>

#include "Runtime/math/Color.h"
#include "Runtime/math/Gradient.h"
#include "Runtime/math/Vector2.h"

class MinMaxGradient;
class ParticleArrays;

inline ColorRGBA32 UnpackParticleColor(uint32_t packed)
{
    // Bytes r, g, b, a in memory order, as the packed colour stores them.
    uint8_t bytes[4];
    std::memcpy(bytes, &packed, sizeof(bytes));
    return ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
}

inline uint32_t PackParticleColor32(ColorRGBA32 c)
{
    const uint8_t bytes[4] = {c.r, c.g, c.b, c.a};
    uint32_t packed;
    std::memcpy(&packed, bytes, sizeof(packed));
    return packed;
}

// The curve input of a speed for a by-speed module: range.x maps to 0,
// range.y to 1, clamped. A range of no width (the bindings write the ends
// without validation) has no slope; it steps from 0 to 1 just above range.x
// instead of producing a NaN. A NaN speed gives 0.
float AppearanceSpeedParameter(float speed, const Vector2f& range);

// |velocity + animatedVelocity| of particle i.
float AppearanceParticleSpeed(const ParticleArrays& particles, size_t i);

// Normalized age of a particle from its export values: 0 for a start lifetime
// of 0 (and for anything that is not a number).
float AppearanceAgeFraction(float startLifetime, float remainingLifetime);

// The per-particle product p × m / 255 rounded to nearest: m = 255 keeps p.
inline uint8_t AppearanceMultiplyChannel(uint8_t p, uint8_t m)
{
    const uint32_t x = uint32_t(p) * uint32_t(m) + 128u;
    return uint8_t((x + (x >> 8)) >> 8);
}
inline uint32_t AppearanceMultiplyColor(uint32_t packed, ColorRGBA32 m)
{
    const ColorRGBA32 p = UnpackParticleColor(packed);
    return PackParticleColor32(ColorRGBA32(AppearanceMultiplyChannel(p.r, m.r), AppearanceMultiplyChannel(p.g, m.g),
                                           AppearanceMultiplyChannel(p.b, m.b), AppearanceMultiplyChannel(p.a, m.a)));
}
// The cheaper product of the single-particle forms, (c × (m + 1)) >> 8: at
// most one step from the per-particle product.
inline uint32_t AppearanceMultiplyColorSingle(uint32_t packed, ColorRGBA32 m)
{
    const ColorRGBA32 c = UnpackParticleColor(packed);
    auto channel = [](uint8_t value, uint8_t factor)
    { return uint8_t((uint32_t(value) * (uint32_t(factor) + 1u)) >> 8); };
    return PackParticleColor32(ColorRGBA32(channel(c.r, m.r), channel(c.g, m.g), channel(c.b, m.b), channel(c.a, m.a)));
}

// a towards b by weight w in 0..255: a + floor(((b − a) × w + 128) / 256) per
// channel, so w = 255 stops one step short of b.
ColorRGBA32 AppearanceLerp8(ColorRGBA32 a, ColorRGBA32 b, int w);

// A gradient's lookup table read at t: blended between the two keys around t,
// or, in fixed mode, the colour of the first key after t.
ColorRGBA32 AppearanceTableBlend(const GradientLookupTable& table, float t);
ColorRGBA32 AppearanceTableFixed(const GradientLookupTable& table, float t);

// The tables a gradient's state reads, built once per pass on the caller's
// stack: state 1 fills upper, state 3 upper and lower.
struct AppearanceGradientTables
{
    GradientLookupTable upper;
    GradientLookupTable lower;
    bool upperFixed = false;
    bool lowerFixed = false;

    void Prepare(const MinMaxGradient& gradient);
};

// Multiplies the colour the gradient gives each of count particles into
// colors[i]: parameters[i] is the particle's curve input, seeds[i] its random
// seed and randomOffset the module's purpose constant. States 1 and 3 read the
// 8-bit tables; the others MinMaxGradient::Evaluate4.
void AppearanceApplyGradient(const MinMaxGradient& gradient, const AppearanceGradientTables& tables,
                             const float* parameters, const uint32_t* seeds, size_t count, uint32_t randomOffset,
                             uint32_t* colors);

// Particles per stack block of curve inputs in the per-particle passes.
constexpr size_t kAppearanceBlock = 64;

// The colour of one particle for the single-particle forms, by
// MinMaxGradient::Evaluate4 with the same parameter and random value in every
// lane.
ColorRGBA32 AppearanceEvaluateSingle(const MinMaxGradient& gradient, float t, float r);

class MinMaxCurve;

// sizes[axis][first + i] *= max(0, curves[axis] at parameters[i]) for the n
// particles from first: x alone unless the sizes are stored per axis.
void ScaleParticleSizes(const MinMaxCurve* const (&curves)[3], const ParticleArrays& particles, uint32_t randomOffset,
                        const float* parameters, size_t first, size_t n, float* x, float* y, float* z);

// +1 when the particle's direction value exceeds randomizeRotationDirection,
// else −1 (so 1 reverses every particle).
float RotationSpinSign(uint32_t seed, float randomizeRotationDirection);

// angularVelocity[axis] += sign × curves[axis] at parameters[i] for the n
// particles from first; z alone (curves[2]) without separate axes.
void AddAngularVelocity(const MinMaxCurve* const (&curves)[3], bool separateAxes, ParticleArrays& particles,
                        uint32_t randomOffset, const float* parameters, size_t first, size_t n,
                        float randomizeRotationDirection);
