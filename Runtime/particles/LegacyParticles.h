#pragma once
// The records the three legacy particle components share (emitter, animator,
// renderer), the particle limit and the three process-wide random streams.
// The streams are the engine's xorshift state (RandomState); a draw u is its
// NextFloat, in [0, 1] with both ends reachable, and "between a and b" is
// always a × u + b × (1 − u) with one fresh u. Main thread only.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Random.h"
#include "Runtime/math/Vector3.h"

// One live particle, stored by value in emission order.
struct LegacyParticle
{
    Vector3f position;
    Vector3f velocity;
    float size = 0.0f;
    float rotation = 0.0f;        // radians
    float angularVelocity = 0.0f; // radians per second
    float energy = 0.0f;          // remaining life in seconds
    float startEnergy = 0.0f;
    ColorRGBA32 color;
};
static_assert(sizeof(LegacyParticle) == 48, "particles are copied as plain 48-byte records");

using LegacyParticleArray = dynamic_array<LegacyParticle>;

// The most particles one emitter holds.
inline constexpr uint32_t kMaxLegacyParticles = 16250;

// Written by the emitter, read by the animator and the renderer each frame.
struct LegacyParticleUpdateInfo
{
    Vector3f boundsMin;
    Vector3f boundsMax;
    float maxSize = 0.0f;
    float maxSizeWithGrowth = 0.0f;
    float maxEnergy = 0.0f;
    bool worldSpace = true;
    bool everEmitted = false;
    bool emitting = false;

    LegacyParticleUpdateInfo() { ResetBounds(); }
    // The empty box: min +infinity, max −infinity on every axis.
    void ResetBounds();
    void GrowBounds(const Vector3f& point);
    bool HasEmptyBounds() const { return boundsMin.x > boundsMax.x; }
};

// One draw u of a stream.
inline float LegacyRandomValue(RandomState& stream)
{
    return stream.NextFloat();
}
inline float LegacyRandomBetween(RandomState& stream, float a, float b)
{
    const float u = stream.NextFloat();
    return a * u + b * (1.0f - u);
}

// Emission counts (seed 5), particle start values (seed 3), animator random
// force (seed 2). Seeded at start-up and again after every scene load.
RandomState& EmissionRandom();
RandomState& EllipsoidRandom();
RandomState& AnimatorRandom();
inline constexpr uint32_t kLegacyEmissionSeed = 5;
inline constexpr uint32_t kLegacyEllipsoidSeed = 3;
inline constexpr uint32_t kLegacyAnimatorSeed = 2;
void SeedLegacyEmissionRandom();
void SeedLegacyEllipsoidRandom();
void SeedLegacyAnimatorRandom();

// The class start-up and clean-up callbacks: each puts its stream's reseeding
// into (or takes it out of) the engine list run after a scene load finished.
void RegisterLegacyEmissionReseed();
void UnregisterLegacyEmissionReseed();
void RegisterLegacyEllipsoidReseed();
void UnregisterLegacyEllipsoidReseed();
void RegisterLegacyAnimatorReseed();
void UnregisterLegacyAnimatorReseed();
