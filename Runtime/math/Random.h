#pragma once
// The engine's xorshift random generator (period 2^128 - 1).
//
// One global state serves the scripting API on the main thread and is seeded
// from the calendar time at start-up; it is not synchronised. Worker code keeps
// states of its own, such as the 4-lane form used by particle code.
#include <cstdint>

// Four generators side by side, stored as all x words, then the y words, the z
// words and the w words, so each word can be loaded as one 4-wide vector.
struct RandomLanes
{
    uint32_t x[4];
    uint32_t y[4];
    uint32_t z[4];
    uint32_t w[4];

    // One xorshift step of every lane; lane i of out is lane i's new w word.
    void Next4(uint32_t (&out)[4]);
    // The next word of every lane mapped as RandomState::NextFloat does.
    void NextFloat4(float (&out)[4]);
};

// The low 23 bits times the float with bits 0x34000001: [0, 1], both ends
// included.
float RandomBitsToFloat(uint32_t bits);

struct RandomState
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
    uint32_t w = 0;

    void Seed(uint32_t seed);
    // Seeds the global state with the current calendar time in seconds.
    static void SeedFromTime();
    // Lane i is seeded with seed + 367·i by the rule of Seed.
    static void SeedLanes(RandomLanes& lanes, uint32_t seed);

    uint32_t Next();
    // A value in [0, 1], both ends included.
    float NextFloat();
};

RandomState& GetGlobalRandomState();
