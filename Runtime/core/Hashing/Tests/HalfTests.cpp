/*
 * Pins the conversions between 32-bit floats and 16-bit halves to exact results. A table of named
 * cases drives one parameterised test from float to half, covering rounding, overflow, underflow
 * and NaN. The plain tests cover the slow path, the overflow flag, the way back to float and a
 * round trip over the finite halves.
 */
#include "Runtime/core/Hashing/Half.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

namespace
{
float FloatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint32_t BitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

struct ToHalfCase
{
    // Becomes part of the test's name, so it must be unique in the table and alphanumeric.
    const char* name;
    float value;
    uint16_t half;
};

// Halves just above 1 are 2^-10 apart, so 1.00048828125, which is 1 + 2^-11, lies midway between
// 0x3C00 and 0x3C01 and is expected to round away from zero, not to even. Likewise 65520 lies
// midway between 65504 and 65536, which no finite half can hold, and so becomes infinity.
const ToHalfCase kToHalfCases[] = {
    {"One", 1.0f, 0x3C00},
    {"MinusTwo", -2.0f, 0xC000},
    {"PointOne", 0.1f, 0x2E66},
    {"LargestHalf", 65504.0f, 0x7BFF},
    {"JustBelowRoundingToInfinity", 65519.0f, 0x7BFF},
    {"RoundsToInfinity", 65520.0f, 0x7C00},
    {"MinusRoundsToInfinity", -65520.0f, 0xFC00},
    {"SmallestNormal", std::ldexp(1.0f, -14), 0x0400},
    {"LargestDenormalRoundsUpToNormal", std::ldexp(1.0f, -14) - std::ldexp(1.0f, -26), 0x0400},
    {"SmallestDenormal", std::ldexp(1.0f, -24), 0x0001},
    {"MinusSmallestDenormal", -std::ldexp(1.0f, -24), 0x8001},
    {"HalfSmallestDenormalTieRoundsUp", std::ldexp(1.0f, -25), 0x0001},
    {"Underflow", 1e-8f, 0x0000},
    {"NegativeUnderflowLosesSign", -1e-8f, 0x0000},
    {"NegativeZeroLosesSign", -0.0f, 0x0000},
    {"FloatDenormal", std::numeric_limits<float>::denorm_min(), 0x0000},
    {"TieBetweenHalvesRoundsAway", 1.00048828125f, 0x3C01},
    {"MinusTieRoundsAway", -1.00048828125f, 0xBC01},
    {"MantissaCarryIntoExponent", 2047.9f, 0x6800},
    {"Infinity", std::numeric_limits<float>::infinity(), 0x7C00},
    {"MinusInfinity", -std::numeric_limits<float>::infinity(), 0xFC00},
    {"QuietNaN", FloatFromBits(0x7FC00000), 0x7E00},
    {"NegativeNaNKeepsSign", FloatFromBits(0xFFC00000), 0xFE00},
    {"NaNWithOnlyLowBitsBecomesInfinity", FloatFromBits(0x7F800001), 0x7C00},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ToHalfCase.
void PrintTo(const ToHalfCase& value, std::ostream* out)
{
    *out << value.name;
}

class FloatToHalfTest : public testing::TestWithParam<ToHalfCase>
{
};

TEST_P(FloatToHalfTest, GivesExpectedBits)
{
    EXPECT_EQ(FloatToHalfRounded(GetParam().value), GetParam().half);
}

INSTANTIATE_TEST_SUITE_P(Half, FloatToHalfTest, testing::ValuesIn(kToHalfCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });
} // namespace

TEST(HalfTest, TablesAreReadyBeforeMain)
{
    EXPECT_TRUE(HalfConversionReady);
}

TEST(HalfTest, SlowPathResultIsSignExtended)
{
    // 0xFC00 read as a signed 16-bit number is 64512 - 65536 = -1024.
    EXPECT_EQ(FloatToHalfSlow(BitsOf(-std::numeric_limits<float>::infinity())), static_cast<int16_t>(-1024));
    EXPECT_EQ(FloatToHalfSlow(BitsOf(65520.0f)), 0x7C00);
}

TEST(HalfTest, OverflowRaisesTheFloatingPointFlag)
{
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(FloatToHalfRounded(1e6f), 0x7C00);
    EXPECT_NE(std::fetestexcept(FE_OVERFLOW), 0);

    // Floating-point flags are sticky: without a second clear, the overflow raised by 1e6 would
    // still be set below.
    std::feclearexcept(FE_ALL_EXCEPT);
    // 60000 is 1875 * 32 and halves of this size are 32 apart, so it converts exactly.
    EXPECT_EQ(FloatToHalfRounded(60000.0f), 0x7B53);
    EXPECT_EQ(std::fetestexcept(FE_OVERFLOW), 0);
}

TEST(HalfTest, HalfToFloatIsExact)
{
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    // Compared as bits because -0.0f == 0.0f holds, which would hide a lost sign.
    EXPECT_EQ(BitsOf(HalfToFloat(0x8000)), 0x80000000u);
    EXPECT_EQ(HalfToFloat(0x7C00), std::numeric_limits<float>::infinity());
    EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(HalfToFloat(0x7BFF), 65504.0f);
    EXPECT_EQ(HalfToFloat(0x03FF), std::ldexp(1023.0f, -24));
    // A NaN is unequal even to itself, so only its bits can be compared.
    EXPECT_EQ(BitsOf(HalfToFloat(0x7E00)), 0x7FC00000u);
}

TEST(HalfTest, EveryFiniteHalfSurvivesTheRoundTrip)
{
    // Each finite half is exactly representable as a float, so converting back
    // must land on the same bits (negative zero aside, which becomes +0).
    for (uint32_t half = 0; half < 65536; ++half)
    {
        // Skips infinities and NaNs, whose five exponent bits are all set.
        if ((half & 0x7C00u) == 0x7C00u || half == 0x8000u)
            continue;
        // ASSERT stops at the first mismatch instead of reporting thousands.
        ASSERT_EQ(FloatToHalfRounded(HalfToFloat(static_cast<uint16_t>(half))), half) << std::hex << half;
    }
}
