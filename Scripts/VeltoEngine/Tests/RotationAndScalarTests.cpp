// Quaternions, matrices, Mathf and Random: exact results of the scalar
// functions, their mended conversions and damping, and element access.
#include <cmath>
#include <limits>

#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Matrix4x4.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Tests/ValueTypeTestSupport.h"

namespace
{
using velto_values_test::CatchRaised;
using velto_values_test::ValueTypeTest;
using VeltoEngine::Mathf;
using VeltoEngine::Matrix4x4;
using VeltoEngine::Quaternion;
using VeltoEngine::Vector3;
using VeltoEngine::Vector4;

const float kScalarNaN = std::numeric_limits<float>::quiet_NaN();
const float kScalarInfinity = std::numeric_limits<float>::infinity();

TEST_F(ValueTypeTest, QuaternionEqualityAndRotationOfAVector)
{
    // A quarter turn about y: x and z are 0, and y and w are both the square root of one half.
    const Quaternion q(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    const Quaternion minusQ(-q.x, -q.y, -q.z, -q.w);
    EXPECT_TRUE(Quaternion::Equal(q, q));
    EXPECT_FALSE(Quaternion::Equal(q, minusQ)); // the same rotation, but the dot product is -1
    EXPECT_TRUE(Quaternion::NotEqual(q, minusQ));
    // A NaN component makes the dot product NaN, and NaN fails every ordered comparison, so two
    // quaternions with identical members still count as different.
    EXPECT_TRUE(Quaternion::NotEqual(Quaternion(kScalarNaN, 0, 0, 1), Quaternion(kScalarNaN, 0, 0, 1)));

    const Vector3 v(0.3f, -7.25f, 1e-3f);
    EXPECT_VECTOR3_BITS(Quaternion::RotateVector(Quaternion::Identity(), v), v.x, v.y, v.z);
    // A half turn about y; a non-unit quaternion scales as well.
    EXPECT_VECTOR3_BITS(Quaternion::RotateVector(Quaternion(0, 1, 0, 0), Vector3(1, 0, 0)), -1.0f, 0.0f, 0.0f);
    // With y = 2 the x factor is 1 - 2 * (y * y + z * z) = 1 - 8 = -7; the unit quaternion above
    // gives 1 - 2 = -1 by the same formula.
    EXPECT_VECTOR3_BITS(Quaternion::RotateVector(Quaternion(0, 2, 0, 0), Vector3(1, 0, 0)), -7.0f, 0.0f, 0.0f);

    // Two quarter turns make a half turn: y becomes 2 * w * y = 1 and w becomes w * w - y * y = 0,
    // give or take rounding.
    const Quaternion product = Quaternion::Multiply(q, q);
    EXPECT_FLOAT_EQ(product.y, 1.0f);
    EXPECT_NEAR(product.w, 0.0f, 1e-7f);
}

Vector3 s_ScalarEulerRadians;

void ScalarNativeToEulerRad(const Quaternionf*, Vector3f* result)
{
    *result = Vector3f(s_ScalarEulerRadians.x, s_ScalarEulerRadians.y, s_ScalarEulerRadians.z);
}

TEST_F(ValueTypeTest, EulerDegreesFoldEachComponentOnce)
{
    // The cast drops the function's type, so the compiler can't check it: ScalarNativeToEulerRad
    // has to keep the parameters with which the native is called.
    velto_values_test::RegisterTestNative("VeltoEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad",
                                          reinterpret_cast<const void*>(&ScalarNativeToEulerRad));
    s_ScalarEulerRadians = Vector3(0.0f, 0.0f, 0.0f);
    EXPECT_VECTOR3_BITS(Quaternion::Identity().EulerDegrees(), 0.0f, 0.0f, 0.0f);

    // Dividing by 57.29578 makes the conversion to degrees land on the wanted inputs: -0.001,
    // -0.01 and 360. The second is negative enough to gain a turn, -0.01 + 360 = 359.99, while the
    // first is left alone.
    s_ScalarEulerRadians = Vector3(-0.001f / 57.29578f, -0.01f / 57.29578f, 6.2831855f);
    Vector3 degrees = Quaternion::Identity().EulerDegrees();
    EXPECT_NEAR(degrees.x, -0.001f, 1e-7f); // tiny negatives stay
    EXPECT_NEAR(degrees.y, 359.99f, 1e-4f);
    EXPECT_NEAR(degrees.z, 0.0f, 1e-4f); // a full turn folds to 0
    // Once only: two turns below zero come back one turn below.
    EXPECT_BITS_EQ(Quaternion::FoldEulerDegrees(Vector3(-720.0f, 0.0f, 0.0f)).x, -360.0f);
}

// One input with the result expected from each of the three conversions.
struct ScalarIntCase
{
    float input;
    int32_t roundEven;
    int32_t floor;
    int32_t ceil;
};

TEST_F(ValueTypeTest, ConversionsToIntRoundHalvesToEvenAndSaturate)
{
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    const ScalarIntCase cases[] = {
        {2.5f, 2, 2, 3},
        {3.5f, 4, 3, 4},
        {-2.5f, -2, -3, -2},
        {-3.5f, -4, -4, -3},
        {2.4f, 2, 2, 3},
        {-2.6f, -3, -3, -2},
        // Out of range: NaN gives 0, the rest saturate (undefined behaviour otherwise).
        {kScalarNaN, 0, 0, 0},
        {3e9f, kMax, kMax, kMax},
        {-3e9f, kMin, kMin, kMin},
        {kScalarInfinity, kMax, kMax, kMax},
        {-kScalarInfinity, kMin, kMin, kMin},
        {-2147483648.0f, kMin, kMin, kMin},
    };
    // The value -2147483648 is exactly representable as a float and is the smallest int32, so it
    // is the last input in range, whereas 3e9 lies above 2147483647. The streamed input names the
    // failing row.
    for (const ScalarIntCase& c : cases)
    {
        EXPECT_EQ(Mathf::RoundToIntEven(c.input), c.roundEven) << c.input;
        EXPECT_EQ(Mathf::FloorToInt(c.input), c.floor) << c.input;
        EXPECT_EQ(Mathf::CeilToInt(c.input), c.ceil) << c.input;
    }
    // The comparison is by bits because 0.0f == -0.0f is true; it shows that rounding -0.5 keeps
    // the sign of zero.
    EXPECT_BITS_EQ(Mathf::RoundEven(-0.5f), -0.0f);
    EXPECT_BITS_EQ(Mathf::RoundEven(1.5f), 2.0f);
}

// A pair of floats and whether they should count as nearly equal.
struct ScalarNearlyCase
{
    float a;
    float b;
    bool expected;
};

TEST_F(ValueTypeTest, ScalarFunctionsGiveTheirExactResults)
{
    // Wrapping -1 into a length of 3 adds one length, giving 2, where fmod would keep the negative
    // sign.
    EXPECT_BITS_EQ(Mathf::Wrap(-1.0f, 3.0f), 2.0f);
    // The wave climbs to 3 and comes back down: 4 is one past the top, so the result is 3 - 1 = 2.
    EXPECT_BITS_EQ(Mathf::TriangleWave(4.0f, 3.0f), 2.0f);
    // Equal ends leave no span to divide by, so the answer is 0 whatever the value.
    EXPECT_BITS_EQ(Mathf::InverseLerpClamped(5.0f, 5.0f, 7.0f), 0.0f);
    EXPECT_BITS_EQ(Mathf::LerpClamped(2.0f, 4.0f, 3.0f), 4.0f);
    // NaN takes the negative branch and -0.0 the positive one, which is what a test for >= 0
    // gives.
    EXPECT_BITS_EQ(Mathf::SignOf(kScalarNaN), -1.0f);
    EXPECT_BITS_EQ(Mathf::SignOf(-0.0f), 1.0f);
    EXPECT_BITS_EQ(Mathf::LogBase(8.0f, 2.0f), 3.0f);
    // Since ln 1 is 0, a plain quotient of logarithms would be infinite; base 1 gives NaN instead.
    EXPECT_TRUE(std::isnan(Mathf::LogBase(8.0f, 1.0f)));
    EXPECT_EQ(Mathf::SmallestFloat * 8.0f, 9.403955e-38f);

    // The rows bracket two tolerances. For larger numbers it is relative, about one millionth: at
    // 1e6 a gap of 0.5 passes and 1.5 fails. Near zero it is absolute, which lets 1e-38 pass and
    // 1e-37 fail, on either side of the 9.4e-38 checked above.
    const ScalarNearlyCase cases[] = {
        {0.0f, 1e-38f, true},    {1.0f, 1.000001f, true},    {1e6f, 1e6f + 0.5f, true},
        {1.0f, 1.00001f, false}, {1e6f, 1e6f + 1.5f, false}, {0.0f, 1e-37f, false},
    };
    for (const ScalarNearlyCase& c : cases)
        EXPECT_EQ(Mathf::NearlyEqual(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST_F(ValueTypeTest, DampTowardsStepsTheSpringAndStaysFiniteWhenTheClockStops)
{
    float velocity = 0.0f;
    // The velocity is passed by reference and is the spring's memory between frames: this step
    // moves the value by 0.056 of the 10 units and leaves a speed of about 6.63 for the next one.
    float output = Mathf::DampTowards(0.0f, 10.0f, velocity, 0.3f, Mathf::Infinity, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(output, 0.0559206f);
    EXPECT_FLOAT_EQ(velocity, 6.6293869f);

    // A speed limit caps the change.
    velocity = 0.0f;
    EXPECT_LT(Mathf::DampTowards(0.0f, 10.0f, velocity, 0.3f, 1.0f, 1.0f / 60.0f), 0.0559206f);

    // At the target with a stopped clock the step lands on the target; the
    // velocity is 0, not NaN, so the next frames go on normally.
    velocity = 3.0f;
    // With no time passed and no distance left, a velocity taken as distance over time would be 0
    // / 0. The 3 held before is replaced by 0.
    EXPECT_BITS_EQ(Mathf::DampTowards(5.0f, 5.0f, velocity, 0.3f, Mathf::Infinity, 0.0f), 5.0f);
    EXPECT_BITS_EQ(velocity, 0.0f);
    float next = Mathf::DampTowards(5.0f, 6.0f, velocity, 0.3f, Mathf::Infinity, 1.0f / 60.0f);
    EXPECT_TRUE(std::isfinite(next) && std::isfinite(velocity));
    EXPECT_GT(next, 5.0f);
}

TEST_F(ValueTypeTest, MatrixElementAccessTestsOnlyTheLinearIndex)
{
    Matrix4x4 m{};
    // Each element holds its own linear index, so every value read below tells which element was
    // reached.
    for (int32_t i = 0; i < 16; ++i)
        m.SetElementAt(i, static_cast<float>(i));
    EXPECT_BITS_EQ(m.GetElementRowColumn(3, 3), 15.0f);
    EXPECT_BITS_EQ(m.GetElementRowColumn(4, 0), 4.0f); // row 4 is row 0 of the next column
    EXPECT_EQ(CatchRaised([&] { m.GetElementAt(16); }).className, "IndexOutOfRangeException");
    // The linear index is row + column * 4, here 0 - 4 = -4.
    EXPECT_EQ(CatchRaised([&] { m.GetElementRowColumn(0, -1); }).className, "IndexOutOfRangeException");
    // Column 1 is made of elements 4 to 7, so its y is element 5.
    EXPECT_BITS_EQ(m.GetColumnVector(1).y, 5.0f);

    // Row 4 writes elements 4, 8 and 12, then raises on 16.
    auto raised = CatchRaised([&] { m.SetRowValues(4, Vector4(-1.0f, -2.0f, -3.0f, -4.0f)); });
    EXPECT_EQ(raised.className, "IndexOutOfRangeException");
    // The three writes made before the raise remain; nothing is rolled back.
    EXPECT_BITS_EQ(m.GetElementAt(4), -1.0f);
    EXPECT_BITS_EQ(m.GetElementAt(8), -2.0f);
    EXPECT_BITS_EQ(m.GetElementAt(12), -3.0f);
    EXPECT_BITS_EQ(m.GetElementAt(15), 15.0f);

    Matrix4x4 identity{};
    for (int32_t i = 0; i < 4; ++i)
        identity.SetElementRowColumn(i, i, 1.0f);
    identity.SetElementRowColumn(0, 3, 10.0f); // translation
    EXPECT_VECTOR3_BITS(identity.TransformPointAffine(Vector3(1, 2, 3)), 11.0f, 2.0f, 3.0f);
    // Multiplying adds the translations, 10 + 10 = 20.
    Matrix4x4 product = Matrix4x4::Multiply(identity, identity);
    EXPECT_BITS_EQ(product.GetElementRowColumn(0, 3), 20.0f);
    // The w of 1 lets the translation in: 1 * 1 + 10 * 1 = 11.
    EXPECT_BITS_EQ(Matrix4x4::MultiplyVector4(identity, Vector4(1, 2, 3, 1)).x, 11.0f);

    Matrix4x4 copy = m;
    EXPECT_TRUE(m.Equals(VeltoEngine::BoxValueOf(copy)));
    EXPECT_EQ(m.GetHashCode(), copy.GetHashCode());
    copy.SetElementAt(15, kScalarNaN);
    EXPECT_FALSE(m.Equals(VeltoEngine::BoxValueOf(copy)));
}

int32_t ScalarNativeRangeInt(int32_t min, int32_t max)
{
    // Weighting the first argument shows the order in which they arrive: 3 and 7 give 307, swapped
    // they would give 703.
    return min * 100 + max;
}

TEST_F(ValueTypeTest, RandomMembersAreInternalCallsBoundOnFirstUse)
{
    // This has to come before the registration below, as the call is looked up when first used.
    // The message carries the parameter types, while the name registered has none.
    auto missing = CatchRaised([] { VeltoEngine::Random::RangeInt(5, 5); });
    EXPECT_EQ(missing.className, "MissingMethodException");
    EXPECT_EQ(missing.message, "VeltoEngine.Random::RandomRangeInt(System.Int32,System.Int32)");
    velto_values_test::RegisterTestNative("VeltoEngine.Random::RandomRangeInt",
                                          reinterpret_cast<const void*>(&ScalarNativeRangeInt));
    EXPECT_EQ(VeltoEngine::Random::RangeInt(3, 7), 307);
}
} // namespace
