// The vector value types: tolerances, normalisation and evaluation order bit
// for bit, hash codes, component access and the by-reference layout the
// engine's natives read.
#include <cmath>
#include <cstddef>
#include <limits>

#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"
#include "Scripts/VeltoEngine/Color32.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Matrix4x4.h"
#include "Scripts/VeltoEngine/Plane.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Tests/ValueTypeTestSupport.h"
#include "Scripts/VeltoEngine/ValueTypeSupport.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector4.h"

namespace
{
using velto_values_test::CatchRaised;
using velto_values_test::ValueTypeTest;
using VeltoEngine::Vector2;
using VeltoEngine::Vector3;
using VeltoEngine::Vector4;

const float kVectorNaN = std::numeric_limits<float>::quiet_NaN();

// One row of a comparison table. The result is computed while the table is built, and the name is
// printed when the row fails.
struct VectorBoolCase
{
    const char* name;
    bool actual;
    bool expected;
};

TEST_F(ValueTypeTest, VectorTolerancesAndExactEqualityFollowTheirThresholds)
{
    const Vector3 zero(0.0f, 0.0f, 0.0f);
    const Vector3 nan(kVectorNaN, 0.0f, 0.0f);
    // Equal compares the squared distance with a limit: 9.9e-6 squared is about 9.8e-11, just
    // under 1e-10. Equals on a boxed value has no tolerance and also requires the same type, so a
    // difference of 1e-7 already fails it.
    const VectorBoolCase cases[] = {
        {"9.9e-6 apart is equal", Vector3::Equal(zero, Vector3(9.9e-6f, 0.0f, 0.0f)), true},
        // 1e-5 squared is 9.9999994e-11 exactly, not below the threshold; the
        // single nearest 1e-10 would call these equal.
        {"1e-5 apart is not equal", Vector3::Equal(zero, Vector3(1e-5f, 0.0f, 0.0f)), false},
        {"threshold is not the single nearest 1e-10", Vector2::Equal(Vector2(0.0f, 0.0f), Vector2(1e-5f, 0.0f)), false},
        {"NaN is not Equal to itself", Vector3::Equal(nan, nan), false},
        {"NaN is NotEqual to itself", Vector3::NotEqual(nan, nan), true},
        {"boxed NaN Equals itself", nan.Equals(VeltoEngine::BoxValueOf(nan)), true},
        {"Equals is exact", zero.Equals(VeltoEngine::BoxValueOf(Vector3(1e-7f, 0.0f, 0.0f))), false},
        {"Equals wants the same type", Vector4(0, 0, 0, 0).Equals(VeltoEngine::BoxValueOf(zero)), false},
        {"Vector4 tolerance", Vector4::Equal(Vector4(1, 1, 1, 1), Vector4(1, 1, 1, 1.000001f)), true},
    };
    for (const VectorBoolCase& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST_F(ValueTypeTest, VectorArithmeticFollowsTheWrittenOrderBitForBit)
{
    // Normalisation needs a length strictly above 1e-5.
    EXPECT_VECTOR3_BITS(Vector3::NormalizeVector(Vector3(1e-6f, 0.0f, 0.0f)), 0.0f, 0.0f, 0.0f);
    // A length of 2e-5 is just above the limit, so this short vector still becomes a full unit
    // vector.
    EXPECT_VECTOR3_BITS(Vector3(2e-5f, 0.0f, 0.0f).Normalized(), 1.0f, 0.0f, 0.0f);
    // The in-place form must also leave a zero vector at zero; dividing by its length would fill
    // it with NaN.
    Vector3 inPlace(0.0f, 0.0f, 0.0f);
    inPlace.NormalizeInPlace();
    EXPECT_VECTOR3_BITS(inPlace, 0.0f, 0.0f, 0.0f);

    // (1 + 1e8) rounds to 1e8 before the last term cancels it.
    EXPECT_BITS_EQ(Vector3::DotProduct(Vector3(1.0f, 1e8f, -1e8f), Vector3(1.0f, 1.0f, 1.0f)), 0.0f);
    // Each product is rounded on its own: a fused multiply-add keeps 2^-24.
    const float a = 1.0f + std::ldexp(1.0f, -12);
    // a * a is 1 + 2^-11 + 2^-24 exactly, and rounding to single drops the last term. The second
    // product is -(1 + 2^-11), so the sum is exactly 0 only when the first product was rounded
    // before the addition.
    EXPECT_BITS_EQ(Vector2::DotProduct(Vector2(a, 1.0f), Vector2(a, -(1.0f + std::ldexp(1.0f, -11)))), 0.0f);

    // Only z contributes here. Its hash 0xBF800000 shifted right by two with the sign kept is
    // 0xEFE00000, which is -270532608; a logical shift would give 803209216 instead.
    EXPECT_EQ(Vector3(0.0f, 0.0f, -1.0f).GetHashCode(), -270532608); // arithmetic shift of a negative hash
    EXPECT_EQ(VeltoEngine::BoxValueOf(Vector3(0.0f, 0.0f, -1.0f))->GetHashCode(), -270532608);

    // Parallel vectors of different lengths must give exactly 0, so the bits are compared; the 180
    // and 90 degree cases allow a small rounding error.
    EXPECT_BITS_EQ(Vector3::AngleDegrees(Vector3(0, 0, 2), Vector3(0, 0, 5)), 0.0f);
    EXPECT_FLOAT_EQ(Vector3::AngleDegrees(Vector3(1, 0, 0), Vector3(-3, 0, 0)), 180.0f);
    // A zero vector has no direction. Its dot product with anything is 0, and the arc cosine of 0
    // is 90 degrees.
    EXPECT_FLOAT_EQ(Vector3::AngleDegrees(Vector3(0, 0, 0), Vector3(1, 2, 3)), 90.0f);

    const Vector3 target(0.1f, 0.2f, 0.3f);
    // The target is about 0.374 away, less than the step of 1, so the step stops at the target
    // with its exact bits instead of overshooting.
    EXPECT_VECTOR3_BITS(Vector3::StepTowards(Vector3(0, 0, 0), target, 1.0f), 0.1f, 0.2f, 0.3f);
    // Start and target coincide, so the distance is 0 and must not be used as a divisor.
    EXPECT_VECTOR3_BITS(Vector3::StepTowards(target, target, 0.0f), 0.1f, 0.2f, 0.3f);
    EXPECT_VECTOR3_BITS(Vector3::StepTowards(Vector3(0, 0, 0), Vector3(10, 0, 0), 2.0f), 2.0f, 0.0f, 0.0f);
    // A negative step moves away from the target by that length: from 0 towards 10 with -2 ends at
    // -2.
    EXPECT_VECTOR3_BITS(Vector3::StepTowards(Vector3(0, 0, 0), Vector3(10, 0, 0), -2.0f), -2.0f, 0.0f, 0.0f);

    // The factor is clamped to the range 0 to 1, so 2 gives the end vector and -1 the start
    // vector. The components were chosen so that both ends come out exactly.
    EXPECT_VECTOR3_BITS(Vector3::LerpClamped(Vector3(1, 2, 3), Vector3(0.5f, 4, -1), 2.0f), 0.5f, 4.0f, -1.0f);
    EXPECT_VECTOR3_BITS(Vector3::LerpClamped(Vector3(1, 2, 3), Vector3(0.5f, 4, -1), -1.0f), 1.0f, 2.0f, 3.0f);
    EXPECT_VECTOR3_BITS(Vector3::CrossProduct(Vector3(1, 0, 0), Vector3(0, 1, 0)), 0.0f, 0.0f, 1.0f);

    // The two-component form drops z, so the way back fills it with 0 and the original 3 is lost.
    EXPECT_VECTOR3_BITS(Vector2::ToVector3(Vector2::FromVector3(Vector3(1, 2, 3))), 1.0f, 2.0f, 0.0f);
    EXPECT_BITS_EQ(Vector4::FromVector3(Vector3(1, 2, 3)).w, 0.0f);
}

TEST_F(ValueTypeTest, AComponentIndexOutOfRangeRaisesAndChangesNothing)
{
    Vector3 v(1.0f, 2.0f, 3.0f);
    // The index must be checked before anything is written; the comparison after the raise shows
    // that no component took the 9.
    auto raised = CatchRaised([&] { v.SetComponentAt(3, 9.0f); });
    EXPECT_EQ(raised.className, "IndexOutOfRangeException");
    EXPECT_VECTOR3_BITS(v, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(CatchRaised([&] { v.GetComponentAt(-1); }).className, "IndexOutOfRangeException");
    // Index 2 is the last valid one for this type. The limit follows the component count, so 2 is
    // already out of range for Vector2 and 4 for Vector4.
    v.SetComponentAt(2, 9.0f);
    EXPECT_BITS_EQ(v.GetComponentAt(2), 9.0f);

    Vector2 flat(1.0f, 2.0f);
    EXPECT_EQ(CatchRaised([&] { flat.GetComponentAt(2); }).className, "IndexOutOfRangeException");
    Vector4 wide(1, 2, 3, 4);
    EXPECT_EQ(CatchRaised([&] { wide.SetComponentAt(4, 0.0f); }).className, "IndexOutOfRangeException");
    EXPECT_BITS_EQ(wide.GetComponentAt(3), 4.0f);
}

// Natives written against the engine's own math types, registered by address
// as the engine registers its natives.
void VectorNativeRotateTowards(const Vector3f* current, const Vector3f* target, float angle, float length,
                               Vector3f* result)
{
    *result = *current + *target * (angle + length);
}

// Builds the quaternion with the engine's own function, so the test below can compare the script's
// rotation with the engine's on the same input.
void VectorNativeFromEulerRad(const Vector3f* euler, Quaternionf* result)
{
    *result = QuaternionFromEulerOrder(*euler, 4);
}

// Written by the transpose native and read by the test, to show which element the native found at
// row 1, column 2 of the matrix it was handed.
int s_VectorNativeSeenElement = 0;

void VectorNativeTranspose(const Matrix4x4f* m, Matrix4x4f* result)
{
    s_VectorNativeSeenElement = static_cast<int>(m->Get(1, 2));
    // The whole source is copied before the result is written, so the input stays unchanged and
    // the two pointers could even name the same matrix.
    Matrix4x4f copy = *m;
    copy.Transpose();
    *result = copy;
}

// The natives receive plain pointers to the script types and read them as engine types. A
// different size or member offset would make them read the wrong memory, so a mismatch stops the
// build here.
static_assert(sizeof(Vector3) == sizeof(Vector3f) && offsetof(Vector3, z) == offsetof(Vector3f, z));
static_assert(sizeof(VeltoEngine::Quaternion) == sizeof(Quaternionf) &&
              offsetof(VeltoEngine::Quaternion, w) == offsetof(Quaternionf, w));
// Only the size is checked at compile time for the matrix; its element order is checked at run
// time below.
static_assert(sizeof(VeltoEngine::Matrix4x4) == sizeof(Matrix4x4f));

TEST_F(ValueTypeTest, ValueTypesReachByReferenceNativesAsTheEngineTypes)
{
    // This call has to come before the registration below, because it expects that no native is
    // found. The error names the full signature with its parameter types, while registration uses
    // the name without them.
    auto missing = CatchRaised([] { Vector3::RotateTowards(Vector3(1, 0, 0), Vector3(0, 1, 0), 0.5f, 0.5f); });
    EXPECT_EQ(missing.className, "MissingMethodException");
    EXPECT_EQ(
        missing.message,
        "VeltoEngine.Vector3::INTERNAL_CALL_RotateTowards(VeltoEngine.Vector3&,VeltoEngine.Vector3&,System.Single,"
        "System.Single,VeltoEngine.Vector3&)");

    velto_values_test::RegisterTestNative("VeltoEngine.Vector3::INTERNAL_CALL_RotateTowards",
                                          reinterpret_cast<const void*>(&VectorNativeRotateTowards));
    velto_values_test::RegisterTestNative("VeltoEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad",
                                          reinterpret_cast<const void*>(&VectorNativeFromEulerRad));
    velto_values_test::RegisterTestNative("VeltoEngine.Matrix4x4::INTERNAL_CALL_Transpose",
                                          reinterpret_cast<const void*>(&VectorNativeTranspose));

    // The registered native does not rotate; it computes current + target * (angle + length), here
    // (1, 2, 3) + (1, 0, 0) * 2 = (3, 2, 3). That result needs every argument to arrive in its
    // place and the output pointer to reach the caller.
    EXPECT_VECTOR3_BITS(Vector3::RotateTowards(Vector3(1, 2, 3), Vector3(1, 0, 0), 0.5f, 1.5f), 3.0f, 2.0f, 3.0f);

    // The script's rotation of a vector agrees with the engine's on the
    // quaternion the engine built.
    VeltoEngine::Quaternion turn = VeltoEngine::Quaternion::FromEulerDegrees(0.0f, 90.0f, 0.0f);
    // A quarter turn about y carries +z to +x, so (0, 0, 4) becomes (4, 0, 0). The last check
    // fixes the direction of the turn, which agreement between the two sides alone would not.
    Vector3 rotated = VeltoEngine::Quaternion::RotateVector(turn, Vector3(0.0f, 0.0f, 4.0f));
    Vector3f engine = RotateVectorByQuat(Quaternionf(turn.x, turn.y, turn.z, turn.w), Vector3f(0.0f, 0.0f, 4.0f));
    EXPECT_NEAR(rotated.x, engine.x, 1e-5f);
    EXPECT_NEAR(rotated.z, engine.z, 1e-5f);
    EXPECT_NEAR(rotated.x, 4.0f, 1e-5f);

    // Element (r, c) sits at r + 4c on both sides.
    VeltoEngine::Matrix4x4 m{};
    // Row 1, column 2 is 1 + 4 * 2 = 9 in the flat order. If the two sides disagreed on rows and
    // columns, the native would read some other element, which is zero, instead of the 7.
    m.SetElementRowColumn(1, 2, 7.0f);
    EXPECT_BITS_EQ(m.GetElementAt(9), 7.0f);
    VeltoEngine::Matrix4x4 t = m.Transposed();
    EXPECT_EQ(s_VectorNativeSeenElement, 7);
    // Transposing moves the 7 from row 1, column 2 to row 2, column 1, and the named member m21
    // must be that same element.
    EXPECT_BITS_EQ(t.GetElementRowColumn(2, 1), 7.0f);
    EXPECT_BITS_EQ(t.m21, 7.0f);
}
} // namespace

namespace
{
// The per-frame math of a script that circles a pivot and marks where its
// view ray meets the ground, without the transform.
TEST_F(ValueTypeTest, AnOrbitingScriptsMathComposes)
{
    // Registered here as well, so this test can run alone and does not depend on the test above
    // having run first.
    velto_values_test::RegisterTestNative("VeltoEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad",
                                          reinterpret_cast<const void*>(&VectorNativeFromEulerRad));
    // 359 + 1.5 is 360.5, which wraps to 0.5. The second step gives 90, below the limit, so it
    // passes through unchanged.
    float angle = VeltoEngine::Mathf::Wrap(359.0f + 1.5f, 360.0f);
    EXPECT_FLOAT_EQ(angle, 0.5f);
    angle = VeltoEngine::Mathf::Wrap(88.5f + 1.5f, 360.0f);
    VeltoEngine::Quaternion turn = VeltoEngine::Quaternion::FromEulerDegrees(0.0f, angle, 0.0f);
    const Vector3 pivot(0.0f, 3.0f, 0.0f);
    // The offset (0, 0, 4) turns to (4, 0, 0), and adding the pivot puts the position at about (4,
    // 3, 0).
    Vector3 position = Vector3::Add(pivot, VeltoEngine::Quaternion::RotateVector(turn, Vector3(0.0f, 0.0f, 4.0f)));
    EXPECT_NEAR(position.x, 4.0f, 1e-5f);
    EXPECT_NEAR(position.z, 0.0f, 1e-5f);

    VeltoEngine::Plane ground(Vector3::Up(), Vector3::Zero());
    float enter = 0.0f;
    // The ray points straight down from height 3 with a raw direction of (0, -3, 0). The expected
    // distance of 3 holds because it counts along a unit direction; measured in lengths of the raw
    // vector it would be 1.
    ASSERT_TRUE(ground.RayDistance(VeltoEngine::Ray(position, Vector3::Subtract(Vector3(4, 0, 0), position)), enter));
    EXPECT_FLOAT_EQ(enter, 3.0f);
    // The factor is 3 / 10 = 0.3, so red falls to 0.7 and green rises to 0.3.
    VeltoEngine::Color32 mark = VeltoEngine::Color32::FromColor(
        VeltoEngine::Color::LerpClamped(VeltoEngine::Color::Red(), VeltoEngine::Color::Green(), enter / 10.0f));
    EXPECT_EQ(mark.r, 178); // 0.7 * 255 = 178.5, truncated
    // 0.3 * 255 is 76.5 and is truncated as well.
    EXPECT_EQ(mark.g, 76);
}
} // namespace
