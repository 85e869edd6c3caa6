/*
 * Does the arithmetic, measuring, interpolation and text form of three floats in plain C++ and
 * hands the rotation step to the engine. The measuring functions build on each other: normalising
 * divides by Length, and AngleDegrees takes the dot product of two normalised inputs, so the zero
 * given for very short vectors carries through to the angle. Sums are bracketed as x and y first,
 * then z, because float addition is not associative and another grouping could change the last
 * bits.
 */
#include "Scripts/VeltoEngine/Vector3.h"

#include <cmath>

#include "Platform/corlib/Exceptions.h"
#include "Scripts/VeltoEngine/EngineValues.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/ValueTypeSupport.h"

namespace VeltoEngine
{
Vector3 Vector3::Zero()
{
    return Vector3(0.0f, 0.0f, 0.0f);
}

Vector3 Vector3::One()
{
    return Vector3(1.0f, 1.0f, 1.0f);
}

Vector3 Vector3::Up()
{
    return Vector3(0.0f, 1.0f, 0.0f);
}

Vector3 Vector3::Down()
{
    return Vector3(0.0f, -1.0f, 0.0f);
}

Vector3 Vector3::Right()
{
    return Vector3(1.0f, 0.0f, 0.0f);
}

Vector3 Vector3::Left()
{
    return Vector3(-1.0f, 0.0f, 0.0f);
}

Vector3 Vector3::Forward()
{
    return Vector3(0.0f, 0.0f, 1.0f);
}

Vector3 Vector3::Back()
{
    return Vector3(0.0f, 0.0f, -1.0f);
}

Vector3 Vector3::Add(Vector3 a, Vector3 b)
{
    return Vector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

Vector3 Vector3::Subtract(Vector3 a, Vector3 b)
{
    return Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

Vector3 Vector3::Negate(Vector3 a)
{
    return Vector3(-a.x, -a.y, -a.z);
}

Vector3 Vector3::MultiplyByScalar(Vector3 a, float s)
{
    return Vector3(a.x * s, a.y * s, a.z * s);
}

Vector3 Vector3::ScalarTimesVector(float s, Vector3 a)
{
    return Vector3(a.x * s, a.y * s, a.z * s);
}

Vector3 Vector3::DivideByScalar(Vector3 a, float s)
{
    return Vector3(a.x / s, a.y / s, a.z / s);
}

float Vector3::DotProduct(Vector3 a, Vector3 b)
{
    return (a.x * b.x + a.y * b.y) + a.z * b.z;
}

Vector3 Vector3::CrossProduct(Vector3 a, Vector3 b)
{
    // The order of the arguments sets the sign: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and
    // swapped it gives (0, 0, -1).
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Vector3::Length() const
{
    return std::sqrt((x * x + y * y) + z * z);
}

float Vector3::LengthOfVector(Vector3 v)
{
    return v.Length();
}

float Vector3::LengthSquared() const
{
    return (x * x + y * y) + z * z;
}

float Vector3::LengthSquaredOfVector(Vector3 v)
{
    return v.LengthSquared();
}

Vector3 Vector3::NormalizeVector(Vector3 v)
{
    float length = v.Length();
    // The comparison is also false for a NaN length, so such a vector comes out as zero. (3, 0, 4)
    // has length 5 and gives (0.6, 0, 0.8).
    if (length > 1e-5f)
        return Vector3(v.x / length, v.y / length, v.z / length);
    return Vector3(0.0f, 0.0f, 0.0f);
}

Vector3 Vector3::Normalized() const
{
    return NormalizeVector(*this);
}

void Vector3::NormalizeInPlace()
{
    *this = NormalizeVector(*this);
}

float Vector3::DistanceBetween(Vector3 a, Vector3 b)
{
    return std::sqrt(Subtract(a, b).LengthSquared());
}

float Vector3::AngleDegrees(Vector3 from, Vector3 to)
{
    // Rounding can leave the dot product of two unit vectors slightly above 1, where acosf returns
    // NaN; the clamp prevents that. An input no longer than 1e-5 normalises to zero, which makes
    // the cosine 0.
    float cosine = Mathf::ClampFloat(DotProduct(from.Normalized(), to.Normalized()), -1.0f, 1.0f);
    // The factor is 180 divided by pi and turns radians into degrees: a cosine of 0 gives about
    // 1.5708, hence 90.
    return acosf(cosine) * 57.29578f;
}

Vector3 Vector3::LerpClamped(Vector3 a, Vector3 b, float t)
{
    t = Mathf::ClampUnit(t);
    // For x from 2 to 10 and t = 0.25 this gives 2 + 8 * 0.25 = 4. At t = 1 the result is a + (b -
    // a), which rounding can leave a last bit away from b.
    return Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

Vector3 Vector3::StepTowards(Vector3 current, Vector3 target, float maxDelta)
{
    Vector3 d = Subtract(target, current);
    float m = std::sqrt((d.x * d.x + d.y * d.y) + d.z * d.z);
    // The test for zero matters when maxDelta is negative: a distance of 0 then fails the first
    // test and would go on to divide by zero.
    if (m <= maxDelta || std::isnan(m) || m == 0.0f)
        return target;
    // From (0, 0, 0) towards (10, 0, 0) with maxDelta 3, m is 10 and the result is (3, 0, 0). A
    // negative maxDelta steps away from the target.
    return Vector3(current.x + (d.x / m) * maxDelta, current.y + (d.y / m) * maxDelta,
                   current.z + (d.z / m) * maxDelta);
}

Vector3 Vector3::RotateTowards(Vector3 current, Vector3 target, float maxAngleStep, float maxLengthStep)
{
    // A function-local static, so the binding is constructed once, on the first call. The three
    // by-reference parameters in the name are the two inputs and, last, the result.
    static InternalCall<void(Vector3f*, Vector3f*, float, float, Vector3f*)> s_Call(
        "VeltoEngine.Vector3::INTERNAL_CALL_RotateTowards(VeltoEngine.Vector3&,VeltoEngine.Vector3&,System.Single,"
        "System.Single,VeltoEngine.Vector3&)");
    // The call takes addresses, so the inputs are first turned into local engine vectors and the
    // native side works on those.
    Vector3f engineCurrent = ToEngineValue(current);
    Vector3f engineTarget = ToEngineValue(target);
    Vector3f result(0.0f, 0.0f, 0.0f);
    s_Call(&engineCurrent, &engineTarget, maxAngleStep, maxLengthStep, &result);
    return FromEngineValue<Vector3>(result);
}

Vector3 Vector3::ComponentMin(Vector3 a, Vector3 b)
{
    return Vector3(Mathf::MinFloat(a.x, b.x), Mathf::MinFloat(a.y, b.y), Mathf::MinFloat(a.z, b.z));
}

Vector3 Vector3::ComponentMax(Vector3 a, Vector3 b)
{
    return Vector3(Mathf::MaxFloat(a.x, b.x), Mathf::MaxFloat(a.y, b.y), Mathf::MaxFloat(a.z, b.z));
}

bool Vector3::Equal(Vector3 a, Vector3 b)
{
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    float dz = a.z - b.z;
    // Differences of 0.000005 on all three axes sum to 7.5e-11 and pass; 0.000006 on each sums to
    // 1.08e-10 and fails. Matching infinite components subtract to NaN, so those vectors are not
    // equal here.
    return (dx * dx + dy * dy) + dz * dz < 9.9999994e-11f;
}

bool Vector3::NotEqual(Vector3 a, Vector3 b)
{
    return !Equal(a, b);
}

float Vector3::GetComponentAt(int32_t index) const
{
    switch (index)
    {
    case 0:
        return x;
    case 1:
        return y;
    case 2:
        return z;
    default:
        Raise<System::IndexOutOfRangeException>("Invalid Vector3 index.");
        return 0.0f;
    }
}

void Vector3::SetComponentAt(int32_t index, float value)
{
    switch (index)
    {
    case 0:
        x = value;
        break;
    case 1:
        y = value;
        break;
    case 2:
        z = value;
        break;
    default:
        Raise<System::IndexOutOfRangeException>("Invalid Vector3 index.");
    }
}

int32_t Vector3::GetHashCode() const
{
    // Shifting y left and z right keeps equal component hashes from cancelling out. The right
    // shift keeps the sign, so a z hash of -8 contributes -2.
    return ValueFloatHash(x) ^ ValueHashShiftLeft(ValueFloatHash(y), 2) ^ ValueHashShiftRight(ValueFloatHash(z), 2);
}

bool Vector3::Equals(Ref<System::Object> other) const
{
    const Vector3* that = UnboxExactValue<Vector3>(other);
    return that != nullptr && ValueFloatEquals(x, that->x) && ValueFloatEquals(y, that->y) &&
           ValueFloatEquals(z, that->z);
}

Ref<System::String> Vector3::ToString() const
{
    return FormatBoxedValues("({0:F2}, {1:F2}, {2:F2})", x, y, z);
}
} // namespace VeltoEngine
