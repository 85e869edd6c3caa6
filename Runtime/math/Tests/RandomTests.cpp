#include "Runtime/math/Random.h"

#include <gtest/gtest.h>

TEST(RandomTest, SeedUsesUnsignedWrapAround)
{
    RandomState state;
    state.Seed(0);
    EXPECT_EQ(state.x, 0u);
    EXPECT_EQ(state.y, 1u);
    EXPECT_EQ(state.z, 1812433254u);
    EXPECT_EQ(state.w, 1900727103u);
}

TEST(RandomTest, NextIsTheXorshiftStep)
{
    // The reference state and first outputs of the 128-bit xorshift generator.
    RandomState state;
    state.x = 123456789u;
    state.y = 362436069u;
    state.z = 521288629u;
    state.w = 88675123u;
    EXPECT_EQ(state.Next(), 3701687786u);
    EXPECT_EQ(state.Next(), 458299110u);
    EXPECT_EQ(state.Next(), 2500872618u);

    // Seeded sequences repeat.
    RandomState a, b;
    a.Seed(12345);
    b.Seed(12345);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.Next(), b.Next());
}

TEST(RandomTest, NextFloatReachesBothEnds)
{
    // The next output is w ^ (w >> 19) ^ t ^ (t >> 8) with t from x; with x = 0
    // it is w ^ (w >> 19), so w picks the low 23 bits.
    RandomState state;
    state.x = 0;
    state.w = 0x007FFFF0u; // w >> 19 = 0xF sets the low 4 bits
    EXPECT_EQ(state.NextFloat(), 1.0f);
    state.x = state.y = state.z = state.w = 0;
    EXPECT_EQ(state.NextFloat(), 0.0f);

    RandomState seeded;
    seeded.Seed(7);
    for (int i = 0; i < 1000; ++i)
    {
        const float value = seeded.NextFloat();
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
    }
}

TEST(RandomTest, SeedLanesOffsetsEachLane)
{
    RandomLanes lanes;
    RandomState::SeedLanes(lanes, 1000);
    for (uint32_t lane = 0; lane < 4; ++lane)
    {
        RandomState expected;
        expected.Seed(1000 + 367 * lane);
        EXPECT_EQ(lanes.x[lane], expected.x);
        EXPECT_EQ(lanes.y[lane], expected.y);
        EXPECT_EQ(lanes.z[lane], expected.z);
        EXPECT_EQ(lanes.w[lane], expected.w);
    }
}

TEST(RandomTest, FourLaneStepMatchesFourSeparateGenerators)
{
    RandomLanes lanes;
    RandomState::SeedLanes(lanes, 0);
    // Seed 0 in lane 0: the fresh state every module generator starts in.
    EXPECT_EQ(lanes.x[0], 0u);
    EXPECT_EQ(lanes.y[0], 1u);
    EXPECT_EQ(lanes.z[0], 0x6C078966u);
    EXPECT_EQ(lanes.w[0], 0x714ACB3Fu);
    RandomState separate[4];
    for (uint32_t lane = 0; lane < 4; ++lane)
        separate[lane].Seed(367 * lane);
    for (int step = 0; step < 50; ++step)
    {
        float values[4];
        lanes.NextFloat4(values);
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ(values[lane], separate[lane].NextFloat()) << "step " << step << " lane " << lane;
    }
    EXPECT_EQ(RandomBitsToFloat(0xFF7FFFFFu), 1.0f);
    EXPECT_EQ(RandomBitsToFloat(0xFF800000u), 0.0f);
}
