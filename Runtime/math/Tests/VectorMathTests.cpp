/*
 * Checks vector helpers, second-order spherical harmonics and float-to-half conversion against
 * values worked out by hand. The vector tests centre on degenerate input: zero vectors, zero
 * distances, opposite directions and magnitudes whose squares overflow. The harmonics tests fill
 * or light a coefficient set and read it back through the accessors or the shader constants, which
 * pins both the storage order and the packing. The conversion test compares bit patterns, so NaN
 * and signed results can be checked exactly.
 */
#include "Runtime/math/VectorMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Runtime/math/FloatToHalfTables.h"
#include "Runtime/math/SphericalHarmonicsL2.h"
#include "Runtime/math/Tests/MathTestHelpers.h"

TEST(VectorMathTest, OrthoNormalVectorIsPerpendicularUnit)
{
    for (const Vector3f& v : {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0.2f, -3.0f, 0.5f), Vector3f(1, 1, 5)})
    {
        // The axis-aligned samples matter because a cross product with one fixed helper axis would
        // vanish for an input along that axis.
        const Vector3f n = OrthoNormalVector(v);
        EXPECT_NEAR(Dot(n, v), 0.0f, 1e-5f);
        EXPECT_NEAR(Magnitude(n), 1.0f, 1e-6f);
    }
}

TEST(VectorMathTest, MoveTowards)
{
    struct Case
    {
        Vector3f current, target;
        float maxDistance;
        Vector3f expected;
    };
    // The second row has zero distance and a zero limit, where dividing one by the other would
    // give NaN. In the last row the distance is 5, so a limit of 2.5 covers half the way: (1.5, 2,
    // 0).
    const Case cases[] = {
        {Vector3f(1, 2, 3), Vector3f(4, 6, 3), 0.0f, Vector3f(1, 2, 3)},    // no step allowed
        {Vector3f(1, 2, 3), Vector3f(1, 2, 3), 0.0f, Vector3f(1, 2, 3)},    // already there
        {Vector3f(0, 0, 0), Vector3f(3, 4, 0), 5.0f, Vector3f(3, 4, 0)},    // reaches exactly
        {Vector3f(0, 0, 0), Vector3f(3, 4, 0), 2.5f, Vector3f(1.5f, 2, 0)}, // partial step
    };
    for (const Case& c : cases)
        EXPECT_TRUE(VectorNear(MoveTowards(c.current, c.target, c.maxDistance), c.expected, 1e-6f));
}

TEST(VectorMathTest, RotateTowardsLimitsAngleAndLength)
{
    // 90° apart, at most 0.5 rad and 1 unit of length per step.
    const Vector3f turned = RotateTowards(Vector3f(2, 0, 0), Vector3f(0, 5, 0), 0.5f, 1.0f);
    // Angle and length are limited separately: the direction turns 0.5 rad from X towards Y while
    // the length goes from 2 towards 5 but stops at 3, giving about (2.63, 1.44, 0).
    EXPECT_TRUE(VectorNear(turned, Vector3f(std::cos(0.5f), std::sin(0.5f), 0.0f) * 3.0f, 1e-5f));
    // Within reach: lands on the target.
    EXPECT_TRUE(
        VectorNear(RotateTowards(Vector3f(2, 0, 0), Vector3f(0, 2.5f, 0), 2.0f, 1.0f), Vector3f(0, 2.5f, 0), 1e-5f));
    // Opposite directions turn about a perpendicular axis by the max angle.
    const Vector3f away = RotateTowards(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.25f, 0.0f);
    EXPECT_NEAR(Magnitude(away), 1.0f, 1e-6f);
    // Any axis perpendicular to X is valid here, so the test checks the angle turned and not a
    // particular vector.
    EXPECT_NEAR(std::acos(Dot(away, Vector3f(1, 0, 0))), 0.25f, 1e-5f);
    // A zero vector falls back to moving by the length limit.
    EXPECT_TRUE(VectorNear(RotateTowards(Vector3f(0, 0, 0), Vector3f(0, 0, 3), 1.0f, 1.0f), Vector3f(0, 0, 1), 1e-6f));
}

TEST(VectorMathTest, NormalizeRobust)
{
    float inverse = -1.0f;
    // Squaring 1e30 would overflow.
    EXPECT_TRUE(VectorNear(NormalizeRobust(Vector3f(1e30f, -1e30f, 0.0f), inverse),
                           Vector3f(0.70710677f, -0.70710677f, 0.0f), 1e-6f));
    // The inverse length is about 7e-31, which an absolute tolerance of 1e-6 could not tell from
    // zero, so it is scaled back up before comparing.
    EXPECT_NEAR(inverse * 1e30f, 0.70710677f, 1e-6f);
    // Components at or below 1e-5 count as zero.
    EXPECT_EQ(NormalizeRobust(Vector3f(1e-5f, -3.0f, 0.0f), inverse), Vector3f(0, -1, 0));
    EXPECT_FLOAT_EQ(inverse, 1.0f / 3.0f);
    // Here all components count as zero, so the result is the fixed direction (0, 1, 0), and an
    // inverse length of 0 tells the caller there was no usable length.
    EXPECT_EQ(NormalizeRobust(Vector3f(1e-5f, -1e-6f, 0.0f), inverse), Vector3f(0, 1, 0));
    EXPECT_EQ(inverse, 0.0f);
}

TEST(SphericalHarmonicsTest, AmbientAndShaderConstantLayout)
{
    SphericalHarmonicsL2 sh;
    // Each coefficient holds its own index, so the expected constants show where each value comes
    // from. A channel takes nine in a row: 0 to 8, 9 to 17 and 18 to 26.
    for (int i = 0; i < 27; ++i)
        sh.m_Coefficients[i] = float(i);
    Vector4f constants[7];
    sh.GetShaderConstants(constants);
    // Coefficient 6 belongs to a 3z² - 1 term: its constant part is subtracted here, and its z²
    // part appears as 3 * 6 = 18 in constants[3].
    EXPECT_EQ(constants[0], Vector4f(3, 1, 2, 0 - 6));
    EXPECT_EQ(constants[1], Vector4f(12, 10, 11, 9 - 15));
    EXPECT_EQ(constants[2], Vector4f(21, 19, 20, 18 - 24));
    EXPECT_EQ(constants[3], Vector4f(4, 5, 18, 7));
    EXPECT_EQ(constants[5], Vector4f(22, 23, 3 * 24, 25));
    EXPECT_EQ(constants[6], Vector4f(8, 17, 26, 1));

    sh.Clear();
    sh.AddAmbient(ColorRGBAf(0.5f, 0.25f, 2.0f, 1.0f));
    SphericalHarmonicsL2 twice;
    twice.Clear();
    twice.AddWeighted(sh, 2.0f);
    twice.Add(sh);
    // Two weighted copies plus one make three times the ambient colour: 0.5 * 3 = 1.5 in channel 0
    // and 2 * 3 = 6 in channel 2. Ambient light leaves the coefficients after the first at zero.
    EXPECT_EQ(twice.Get(0, 0), 1.5f);
    EXPECT_EQ(twice.Get(2, 0), 6.0f);
    EXPECT_EQ(twice.Get(1, 1), 0.0f);
}

TEST(SphericalHarmonicsTest, DirectionalLightIsEvenInTheBandTwoTerms)
{
    // Flipping the direction negates the linear band and keeps the others.
    SphericalHarmonicsL2 up, down;
    up.Clear();
    down.Clear();
    const Vector3f d = Normalize(Vector3f(0.3f, 0.8f, -0.5f));
    up.AddDirectionalLight(d, ColorRGBAf(1, 1, 1, 1));
    down.AddDirectionalLight(-d, ColorRGBAf(1, 1, 1, 1));
    EXPECT_FLOAT_EQ(up.Get(0, 0), 2.956793f * 0.2820948f * 0.2820948f);
    for (int i = 1; i <= 3; ++i)
        EXPECT_FLOAT_EQ(up.Get(1, i), -down.Get(1, i));
    // These terms are products of two direction components, so negating the direction cancels out.
    for (int i = 4; i <= 8; ++i)
        EXPECT_FLOAT_EQ(up.Get(2, i), down.Get(2, i));
    // Ties coefficient 2 to the z component; d.z is negative here, so a lost sign would show.
    EXPECT_FLOAT_EQ(up.Get(0, 2), 2.956793f * 0.48860252f * d.z * 0.32573497f);
}

TEST(FloatToHalfTablesTest, TruncatingConversion)
{
    struct Case
    {
        uint32_t floatBits;
        uint16_t half;
    };
    // In the denormal row, 1.5 * 2^-16 is 384 steps of 2^-24, hence 0x0180. In the NaN row, the
    // float mantissa 0x400000 shifted right by 13 leaves 0x200, which joins the exponent bits
    // 0x7C00.
    const Case cases[] = {
        {std::bit_cast<uint32_t>(1.0f), 0x3C00},
        {std::bit_cast<uint32_t>(-2.0f), 0xC000},
        {std::bit_cast<uint32_t>(65504.0f), 0x7BFF},
        {std::bit_cast<uint32_t>(65520.0f), 0x7BFF}, // truncated, not rounded to infinity
        {std::bit_cast<uint32_t>(65536.0f), 0x7C00},
        {std::bit_cast<uint32_t>(1e-8f), 0x0000},
        {std::bit_cast<uint32_t>(std::ldexp(1.0f, -14)), 0x0400},
        {std::bit_cast<uint32_t>(std::ldexp(1.0f, -24)), 0x0001},
        {std::bit_cast<uint32_t>(std::ldexp(1.5f, -16)), 0x0180}, // denormal keeps its mantissa
        {std::bit_cast<uint32_t>(std::ldexp(1.0f, -25)), 0x0000},
        {std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity()), 0x7C00},
        {std::bit_cast<uint32_t>(-std::numeric_limits<float>::infinity()), 0xFC00},
        {0x7FC00000u, 0x7E00}, // NaN keeps the top of its payload
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToHalfTruncating(std::bit_cast<float>(c.floatBits)), c.half) << std::hex << c.floatBits;
}
