#include "Runtime/math/Random.h"

#include <bit>
#include <ctime>

namespace
{
const uint32_t kSeedMultiplier = 1812433253u;

RandomState s_GlobalRandomState;

// Seeds the global state once, before main.
struct GlobalRandomSeeder
{
    GlobalRandomSeeder() { RandomState::SeedFromTime(); }
} s_GlobalRandomSeeder;
} // namespace

void RandomState::Seed(uint32_t seed)
{
    x = seed;
    y = x * kSeedMultiplier + 1u;
    z = y * kSeedMultiplier + 1u;
    w = z * kSeedMultiplier + 1u;
}

void RandomState::SeedFromTime()
{
    s_GlobalRandomState.Seed(uint32_t(std::time(nullptr)));
}

void RandomState::SeedLanes(RandomLanes& lanes, uint32_t seed)
{
    for (uint32_t lane = 0; lane < 4; ++lane)
    {
        RandomState state;
        state.Seed(seed + 367u * lane);
        lanes.x[lane] = state.x;
        lanes.y[lane] = state.y;
        lanes.z[lane] = state.z;
        lanes.w[lane] = state.w;
    }
}

uint32_t RandomState::Next()
{
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
}

float RandomBitsToFloat(uint32_t bits)
{
    // The float nearest 1/8388607 (bits 0x34000001): the largest 23-bit value
    // maps to 1.0, so both ends of [0, 1] are reachable.
    const float kScale = std::bit_cast<float>(0x34000001u);
    return float(bits & 0x7FFFFFu) * kScale;
}

float RandomState::NextFloat()
{
    return RandomBitsToFloat(Next());
}

// Lane by lane, the same step as RandomState::Next, written over whole words so
// the compiler can keep each word in one vector register.
void RandomLanes::Next4(uint32_t (&out)[4])
{
    for (int lane = 0; lane < 4; ++lane)
    {
        const uint32_t t = x[lane] ^ (x[lane] << 11);
        x[lane] = y[lane];
        y[lane] = z[lane];
        z[lane] = w[lane];
        w[lane] = w[lane] ^ (w[lane] >> 19) ^ t ^ (t >> 8);
        out[lane] = w[lane];
    }
}

void RandomLanes::NextFloat4(float (&out)[4])
{
    uint32_t words[4];
    Next4(words);
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = RandomBitsToFloat(words[lane]);
}

RandomState& GetGlobalRandomState()
{
    return s_GlobalRandomState;
}
