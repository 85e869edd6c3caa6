#pragma once
// The draw order of a sorted particle system. Keys are compared as 32-bit
// patterns read as unsigned integers, descending: the non-negative age keys
// sort by value, and the depth keys, all clamped below zero, by magnitude
// (deepest first), with everything behind the camera sharing the smallest.
#include <cstdint>

#include "Runtime/math/Matrix4x4.h"

class ParticleArrays;

enum ParticleSortMode : uint16_t
{
    kParticleSortNone = 0,
    kParticleSortByDepth = 1,
    kParticleSortYoungestFirst = 2,
    kParticleSortOldestFirst = 3,
};

struct ParticleSortEntry
{
    uint32_t index;
    float key;
};
static_assert(sizeof(ParticleSortEntry) == 8, "index and key");

// Fills entries 0 … count − 1 in draw order and repeats the last one up to the
// next multiple of four, so the writers may read whole groups; entries has
// room for that many. simulationToView maps the particles' space to the
// camera's, viewToSimulation is its affine inverse.
void BuildSortedOrder(const Matrix4x4f& simulationToView, const Matrix4x4f& viewToSimulation,
                      const ParticleArrays& particles, int32_t mode, ParticleSortEntry* entries);
