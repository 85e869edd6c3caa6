#pragma once
// Small rules shared by the particle modules: the per-particle random number of
// a module, the mapping of a speed to a curve input, and the conversion of a
// module's space into the system's simulation space. Pure functions; any
// thread.
#include <cstdint>
#include <utility>

#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector2.h"

// The first float of a xorshift generator seeded with seed, in [0, 1] (1.0
// included).
float RandomFromSeed(uint32_t seed);
// RandomFromSeed(randomSeed + offset): the same particle gets the same number
// for the same use on every frame, and different offsets give independent
// numbers.
inline float ModuleRandom(uint32_t randomSeed, uint32_t offset)
{
    return RandomFromSeed(randomSeed + offset);
}
void ModuleRandom4(const uint32_t* randomSeeds, uint32_t offset, float (&out)[4]);

// (scale, offset) that map range.x to 0 and range.y to 1.
std::pair<float, float> SpeedRangeToScaleOffset(const Vector2f& range);
inline float SpeedToCurveInput(float speed, std::pair<float, float> scaleOffset)
{
    const float s = speed * scaleOffset.first + scaleOffset.second;
    return s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
}

// value within [low, high]; the lower bound is tested first so a NaN, which
// fails every comparison, takes it.
inline float ClampParticleSetting(float value, float low, float high)
{
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// A 3x3 conversion as three columns of four floats (fourth component 0).
struct SpaceConversion
{
    float columns[3][4];

    static SpaceConversion Identity();
    static SpaceConversion FromMatrix(const Matrix4x4f& matrix);
    void Apply(float& x, float& y, float& z) const
    {
        const float ox = columns[0][0] * x + columns[1][0] * y + columns[2][0] * z;
        const float oy = columns[0][1] * x + columns[1][1] * y + columns[2][1] * z;
        const float oz = columns[0][2] * x + columns[1][2] * y + columns[2][2] * z;
        x = ox;
        y = oy;
        z = oz;
    }
};

// Module space into simulation space; false (and the identity) when both are
// the same space.
bool GetModuleToSimulationMatrix(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld,
                                 const Matrix4x4f& worldToLocal, SpaceConversion& toSimulation);
// Also the conversion back into module space.
bool GetModuleSpaceMatrices(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld,
                            const Matrix4x4f& worldToLocal, SpaceConversion& toSimulation,
                            SpaceConversion& fromSimulation);
