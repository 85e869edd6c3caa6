// The module random number, speed ranges and space conversions.
#include <gtest/gtest.h>

#include <bit>

#include "Runtime/particles/ParticleModuleUtilities.h"

namespace
{
TEST(ModuleRandomTest, MatchesTheFirstDrawOfASeededGenerator)
{
    EXPECT_FLOAT_EQ(ModuleRandom(0, 0), 0.58413965f);
    EXPECT_FLOAT_EQ(ModuleRandom(1, 0), 0.99968469f);
    EXPECT_FLOAT_EQ(ModuleRandom(0, 0xF3857F6Fu), 0.40441805f);
    // In 32-bit unsigned arithmetic 5 + 0xFFFFFFFF is 4, the same sum as 4 + 0, so both calls must
    // give the identical float.
    EXPECT_EQ(ModuleRandom(5, 0xFFFFFFFFu), ModuleRandom(4, 0)) << "the sum wraps";
    EXPECT_EQ(ModuleRandom(1234, 99), ModuleRandom(1234, 99)) << "the same every frame";
    const uint32_t seeds[4] = {0, 1, 2, 3};
    float four[4];
    ModuleRandom4(seeds, 0, four);
    EXPECT_EQ(four[1], ModuleRandom(1, 0));
}

TEST(SpeedRangeTest, MapsTheRangeOntoZeroToOne)
{
    // The range 2 to 6 maps by (speed - 2) / 4. Speed 4 gives 0.5, while 0 and 9 would give -0.5
    // and 1.75 and are clamped to the ends.
    const auto so = SpeedRangeToScaleOffset(Vector2f(2.0f, 6.0f));
    EXPECT_EQ(SpeedToCurveInput(2.0f, so), 0.0f);
    EXPECT_EQ(SpeedToCurveInput(4.0f, so), 0.5f);
    EXPECT_EQ(SpeedToCurveInput(0.0f, so), 0.0f);
    EXPECT_EQ(SpeedToCurveInput(9.0f, so), 1.0f);
}

TEST(SpaceConversionTest, PicksTheMatrixOfTheOtherSpace)
{
    Matrix4x4f localToWorld, worldToLocal;
    localToWorld.MakeIdentity();
    worldToLocal.MakeIdentity();
    // Different x scales, 2 and 0.5, show by one element which of the two matrices was picked.
    localToWorld.Get(0, 0) = 2.0f;
    worldToLocal.Get(0, 0) = 0.5f;
    SpaceConversion to, back;
    EXPECT_FALSE(GetModuleSpaceMatrices(true, true, localToWorld, worldToLocal, to, back));
    EXPECT_EQ(to.columns[0][0], 1.0f);
    EXPECT_TRUE(GetModuleSpaceMatrices(true, false, localToWorld, worldToLocal, to, back));
    EXPECT_EQ(to.columns[0][0], 2.0f);
    EXPECT_EQ(back.columns[0][0], 0.5f);
    // With the flags the other way round the result is worldToLocal: x = 4 is scaled by 0.5 to 2,
    // and y passes through unchanged.
    EXPECT_TRUE(GetModuleToSimulationMatrix(false, true, localToWorld, worldToLocal, to));
    float x = 4.0f, y = 1.0f, z = 0.0f;
    to.Apply(x, y, z);
    EXPECT_EQ(x, 2.0f);
    EXPECT_EQ(y, 1.0f);
}
} // namespace
