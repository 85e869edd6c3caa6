/*
 * Turns a seed, a speed range or a pair of transforms into the plain values the particle modules
 * work with, keeping no state between calls. Each random number comes from a generator seeded
 * afresh. Both space functions end in GetModuleSpaceMatrices, which gives the identity when the
 * two spaces agree and otherwise picks between localToWorld and worldToLocal.
 */
#include "Runtime/particles/ParticleModuleUtilities.h"

#include "Runtime/math/Random.h"

float RandomFromSeed(uint32_t seed)
{
    RandomState state;
    state.Seed(seed);
    return state.NextFloat();
}

void ModuleRandom4(const uint32_t* randomSeeds, uint32_t offset, float (&out)[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = ModuleRandom(randomSeeds[i], offset);
}

std::pair<float, float> SpeedRangeToScaleOffset(const Vector2f& range)
{
    // A range of (2, 6) gives scale 0.25 and offset -0.5, so speed 4 maps to 0.5.
    const float scale = 1.0f / (range.y - range.x);
    return {scale, -range.x * scale};
}

SpaceConversion SpaceConversion::Identity()
{
    SpaceConversion c = {};
    c.columns[0][0] = c.columns[1][1] = c.columns[2][2] = 1.0f;
    return c;
}

SpaceConversion SpaceConversion::FromMatrix(const Matrix4x4f& matrix)
{
    SpaceConversion c = {};
    // Only the first three rows and columns are copied, so Apply adds no translation.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            c.columns[column][row] = matrix.Get(row, column);
    return c;
}

bool GetModuleToSimulationMatrix(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld,
                                 const Matrix4x4f& worldToLocal, SpaceConversion& toSimulation)
{
    SpaceConversion unused;
    return GetModuleSpaceMatrices(simulationInWorld, moduleInWorld, localToWorld, worldToLocal, toSimulation, unused);
}

bool GetModuleSpaceMatrices(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld,
                            const Matrix4x4f& worldToLocal, SpaceConversion& toSimulation,
                            SpaceConversion& fromSimulation)
{
    if (simulationInWorld == moduleInWorld)
    {
        toSimulation = fromSimulation = SpaceConversion::Identity();
        return false;
    }
    // The spaces differ here, so a world simulation means a local module.
    toSimulation = SpaceConversion::FromMatrix(simulationInWorld ? localToWorld : worldToLocal);
    fromSimulation = SpaceConversion::FromMatrix(simulationInWorld ? worldToLocal : localToWorld);
    return true;
}
