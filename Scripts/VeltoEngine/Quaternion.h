#pragma once
// VeltoEngine.Quaternion: a rotation as four singles (x, y, z, w; 16 bytes,
// the engine's layout). Products and the rotation of a vector are computed
// here; constructions that need trigonometry are internal calls, each raising
// MissingMethodException while its native is not registered.
#include <cstdint>

#include "Platform/ambrel/ManagedObject.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
struct Quaternion
{
    float x, y, z, w;

    Quaternion() = default;
    constexpr Quaternion(float inX, float inY, float inZ, float inW)
        : x(inX)
        , y(inY)
        , z(inZ)
        , w(inW)
    {
    }

    static Quaternion Identity();
    static Quaternion Multiply(Quaternion a, Quaternion b);
    // No normalisation: a non-unit quaternion scales as well as rotates.
    static Vector3 RotateVector(Quaternion q, Vector3 v);
    static float DotProduct(Quaternion a, Quaternion b);
    // Dot product above 0.999999: q and -q are not Equal.
    static bool Equal(Quaternion a, Quaternion b);
    static bool NotEqual(Quaternion a, Quaternion b);

    static Quaternion AngleAxis(float angleDegrees, Vector3 axis);
    static Quaternion FromToRotation(Vector3 from, Vector3 to);
    void SetFromToRotation(Vector3 from, Vector3 to);
    static Quaternion LookRotation(Vector3 forward);
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    static Quaternion Inverse(Quaternion q);
    static Quaternion Internal_FromEulerRad(Vector3 euler);
    static Quaternion FromEulerDegrees(float x, float y, float z);
    static Quaternion FromEulerVector(Vector3 euler);
    static Vector3 Internal_ToEulerRad(Quaternion q);
    // Degrees, each folded once into about [-0.0057, 359.9943].
    Vector3 EulerDegrees() const;
    static Vector3 FoldEulerDegrees(Vector3 euler);
    static void Internal_ToAxisAngleRad(Quaternion q, Vector3& axis, float& angle);
    // The angle in degrees; the axis as the engine gives it.
    void ToAxisAngle(float& angle, Vector3& axis) const;

    int32_t GetHashCode() const;
    bool Equals(Ref<System::Object> other) const;
    Ref<System::String> ToString() const;
};
static_assert(sizeof(Quaternion) == 16);

inline Quaternion operator*(Quaternion a, Quaternion b)
{
    return Quaternion::Multiply(a, b);
}
inline Vector3 operator*(Quaternion q, Vector3 v)
{
    return Quaternion::RotateVector(q, v);
}
} // namespace VeltoEngine
