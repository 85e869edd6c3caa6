/*
 * Computes products, vector rotation and comparisons directly and leaves the other constructions
 * to engine natives. Those wrappers share one pattern: inputs are copied into engine value types,
 * the native gets their addresses and fills an output value, and that is converted back. The Euler
 * and axis-angle natives work in radians, so FromEulerDegrees, EulerDegrees and ToAxisAngle add
 * the conversion. Equality exists twice: Equal tests the dot product with a tolerance, while
 * Equals compares the components of a boxed value and belongs with GetHashCode.
 */
#include "Scripts/VeltoEngine/Quaternion.h"

#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/EngineValues.h"
#include "Scripts/VeltoEngine/ValueTypeSupport.h"

namespace VeltoEngine
{
Quaternion Quaternion::Identity()
{
    return Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
}

// Hamilton product, where order matters: for unit quaternions, rotating by Multiply(a, b) applies
// b first and then a. The brackets fix the order of the float additions, so regrouping them can
// change the last bits.
Quaternion Quaternion::Multiply(Quaternion a, Quaternion b)
{
    return Quaternion(
        ((a.w * b.x + a.x * b.w) + a.y * b.z) - a.z * b.y, ((a.w * b.y + a.y * b.w) + a.z * b.x) - a.x * b.z,
        ((a.w * b.z + a.z * b.w) + a.x * b.y) - a.y * b.x, ((a.w * b.w - a.x * b.x) - a.y * b.y) - a.z * b.z);
}

// Expands the rotation matrix of q, sharing the doubled products between its entries. For a
// quarter turn about z, q = (0, 0, 0.7071, 0.7071), zz and wz are about 1, so (1, 0, 0) becomes
// about (0, 1, 0).
Vector3 Quaternion::RotateVector(Quaternion q, Vector3 v)
{
    float tx = q.x * 2.0f;
    float ty = q.y * 2.0f;
    float tz = q.z * 2.0f;
    float xx = q.x * tx;
    float yy = q.y * ty;
    float zz = q.z * tz;
    float xy = q.x * ty;
    float xz = q.x * tz;
    float yz = q.y * tz;
    float wx = q.w * tx;
    float wy = q.w * ty;
    float wz = q.w * tz;
    return Vector3(((1.0f - (yy + zz)) * v.x + (xy - wz) * v.y) + (xz + wy) * v.z,
                   ((xy + wz) * v.x + (1.0f - (xx + zz)) * v.y) + (yz - wx) * v.z,
                   ((xz - wy) * v.x + (yz + wx) * v.y) + (1.0f - (xx + yy)) * v.z);
}

float Quaternion::DotProduct(Quaternion a, Quaternion b)
{
    return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w;
}

// For unit quaternions the dot product is the cosine of half the angle between the rotations, so
// the limit accepts differences up to about 0.16 degrees. Length counts too: the all-zero
// quaternion is not Equal to itself.
bool Quaternion::Equal(Quaternion a, Quaternion b)
{
    return DotProduct(a, b) > 0.999999f;
}

bool Quaternion::NotEqual(Quaternion a, Quaternion b)
{
    // The negated form makes NotEqual true when a component is NaN, keeping it the exact opposite
    // of Equal; a plain <= would give false for both.
    return !(DotProduct(a, b) > 0.999999f);
}

Quaternion Quaternion::AngleAxis(float angleDegrees, Vector3 axis)
{
    static InternalCall<void(float, Vector3f*, Quaternionf*)> s_Call(
        "VeltoEngine.Quaternion::INTERNAL_CALL_AngleAxis(System.Single,VeltoEngine.Vector3&,VeltoEngine.Quaternion&)");
    Vector3f engineAxis = ToEngineValue(axis);
    Quaternionf result = ToEngineValue(Quaternion(0.0f, 0.0f, 0.0f, 0.0f));
    s_Call(angleDegrees, &engineAxis, &result);
    return FromEngineValue<Quaternion>(result);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to)
{
    static InternalCall<void(Vector3f*, Vector3f*, Quaternionf*)> s_Call(
        "VeltoEngine.Quaternion::INTERNAL_CALL_FromToRotation(VeltoEngine.Vector3&,VeltoEngine.Vector3&,"
        "VeltoEngine.Quaternion&)");
    Vector3f engineFrom = ToEngineValue(from);
    Vector3f engineTo = ToEngineValue(to);
    Quaternionf result = ToEngineValue(Quaternion(0.0f, 0.0f, 0.0f, 0.0f));
    s_Call(&engineFrom, &engineTo, &result);
    return FromEngineValue<Quaternion>(result);
}

void Quaternion::SetFromToRotation(Vector3 from, Vector3 to)
{
    *this = FromToRotation(from, to);
}

Quaternion Quaternion::LookRotation(Vector3 forward)
{
    static InternalCall<void(Vector3f*, Vector3f*, Quaternionf*)> s_Call(
        "VeltoEngine.Quaternion::INTERNAL_CALL_LookRotation(VeltoEngine.Vector3&,VeltoEngine.Vector3&,"
        "VeltoEngine.Quaternion&)");
    Vector3f engineForward = ToEngineValue(forward);
    // Up is fixed to the y axis; callers cannot choose another.
    Vector3f up(0.0f, 1.0f, 0.0f);
    Quaternionf result = ToEngineValue(Quaternion(0.0f, 0.0f, 0.0f, 0.0f));
    s_Call(&engineForward, &up, &result);
    return FromEngineValue<Quaternion>(result);
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t)
{
    static InternalCall<void(Quaternionf*, Quaternionf*, float, Quaternionf*)> s_Call(
        "VeltoEngine.Quaternion::INTERNAL_CALL_Slerp(VeltoEngine.Quaternion&,VeltoEngine.Quaternion&,System.Single,"
        "VeltoEngine.Quaternion&)");
    Quaternionf engineA = ToEngineValue(a);
    Quaternionf engineB = ToEngineValue(b);
    Quaternionf result = ToEngineValue(Quaternion(0.0f, 0.0f, 0.0f, 0.0f));
    // t goes over as given, with no clamping on this side.
    s_Call(&engineA, &engineB, t, &result);
    return FromEngineValue<Quaternion>(result);
}

Quaternion Quaternion::Inverse(Quaternion q)
{
    static InternalCall<void(Quaternionf*, Quaternionf*)> s_Call(
        "VeltoEngine.Quaternion::INTERNAL_CALL_Inverse(VeltoEngine.Quaternion&,VeltoEngine.Quaternion&)");
    Quaternionf engineQ = ToEngineValue(q);
    Quaternionf result = ToEngineValue(Quaternion(0.0f, 0.0f, 0.0f, 0.0f));
    s_Call(&engineQ, &result);
    return FromEngineValue<Quaternion>(result);
}

Quaternion Quaternion::Internal_FromEulerRad(Vector3 euler)
{
    static InternalCall<void(Vector3f*, Quaternionf*)> s_Call(
        "VeltoEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad(VeltoEngine.Vector3&,VeltoEngine.Quaternion&)");
    Vector3f engineEuler = ToEngineValue(euler);
    Quaternionf result = ToEngineValue(Quaternion(0.0f, 0.0f, 0.0f, 0.0f));
    s_Call(&engineEuler, &result);
    return FromEngineValue<Quaternion>(result);
}

Quaternion Quaternion::FromEulerDegrees(float inX, float inY, float inZ)
{
    // The factor is pi / 180: 90 degrees becomes about 1.5708 radians.
    return Internal_FromEulerRad(Vector3(inX * 0.017453292f, inY * 0.017453292f, inZ * 0.017453292f));
}

Quaternion Quaternion::FromEulerVector(Vector3 euler)
{
    return FromEulerDegrees(euler.x, euler.y, euler.z);
}

Vector3 Quaternion::Internal_ToEulerRad(Quaternion q)
{
    static InternalCall<void(Quaternionf*, Vector3f*)> s_Call(
        "VeltoEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad(VeltoEngine.Quaternion&,VeltoEngine.Vector3&)");
    Quaternionf engineQ = ToEngineValue(q);
    Vector3f result(0.0f, 0.0f, 0.0f);
    s_Call(&engineQ, &result);
    return FromEngineValue<Vector3>(result);
}

Vector3 Quaternion::EulerDegrees() const
{
    Vector3 radians = Internal_ToEulerRad(*this);
    // The factor is 180 / pi: about -1.5708 radians becomes -90, which then folds to 270.
    return FoldEulerDegrees(Vector3(radians.x * 57.29578f, radians.y * 57.29578f, radians.z * 57.29578f));
}

namespace
{
float QuaternionFoldDegrees(float degrees)
{
    if (degrees < -0.005729578f)
        return degrees + 360.0f;
    if (degrees > 359.99426f)
        return degrees + -360.0f;
    return degrees;
}
} // namespace

Vector3 Quaternion::FoldEulerDegrees(Vector3 euler)
{
    return Vector3(QuaternionFoldDegrees(euler.x), QuaternionFoldDegrees(euler.y), QuaternionFoldDegrees(euler.z));
}

// The axis is copied in and back out, while the native writes angle, in radians, straight through
// the caller's reference.
void Quaternion::Internal_ToAxisAngleRad(Quaternion q, Vector3& axis, float& angle)
{
    static InternalCall<void(Quaternionf*, Vector3f*, float*)> s_Call(
        "VeltoEngine.Quaternion::INTERNAL_CALL_Internal_ToAxisAngleRad(VeltoEngine.Quaternion&,VeltoEngine.Vector3&,"
        "System.Single&)");
    Quaternionf engineQ = ToEngineValue(q);
    Vector3f engineAxis = ToEngineValue(axis);
    s_Call(&engineQ, &engineAxis, &angle);
    axis = FromEngineValue<Vector3>(engineAxis);
}

void Quaternion::ToAxisAngle(float& angle, Vector3& axis) const
{
    // The argument order here is the reverse of this method's own: axis first, then angle.
    Internal_ToAxisAngleRad(*this, axis, angle);
    angle = angle * 57.29578f;
}

int32_t Quaternion::GetHashCode() const
{
    // Without the differing shifts, two equal components would cancel each other out in the xor.
    return ValueFloatHash(x) ^ ValueHashShiftLeft(ValueFloatHash(y), 2) ^ ValueHashShiftRight(ValueFloatHash(z), 2) ^
           ValueHashShiftRight(ValueFloatHash(w), 1);
}

bool Quaternion::Equals(Ref<System::Object> other) const
{
    const Quaternion* that = UnboxExactValue<Quaternion>(other);
    // The null test must stay first, since it ends the comparison before a component is read
    // through that.
    return that != nullptr && ValueFloatEquals(x, that->x) && ValueFloatEquals(y, that->y) &&
           ValueFloatEquals(z, that->z) && ValueFloatEquals(w, that->w);
}

Ref<System::String> Quaternion::ToString() const
{
    return FormatBoxedValues(kFourComponentFormat, x, y, z, w);
}
} // namespace VeltoEngine
