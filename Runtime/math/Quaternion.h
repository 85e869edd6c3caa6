#pragma once
// Rotation quaternion (x, y, z, w); identity (0, 0, 0, 1). Products are Hamilton
// products, so a·b applies b first and a second to a vector.
//
// Euler angles are in radians. Rotation orders 0-5 name the axes in the order in
// which their rotations are applied to a vector: 0 X-Y-Z, 1 X-Z-Y, 2 Y-Z-X,
// 3 Y-X-Z, 4 Z-X-Y, 5 Z-Y-X (order 0 composes q = qz·qy·qx).
#include <cmath>

#include "Runtime/math/Vector3.h"

class Matrix3x3f;
class Matrix4x4f;

struct Quaternionf
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternionf() = default;
    constexpr Quaternionf(float inX, float inY, float inZ, float inW)
        : x(inX)
        , y(inY)
        , z(inZ)
        , w(inW)
    {
    }

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    static constexpr Quaternionf Identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }
};

static_assert(sizeof(Quaternionf) == 16, "Quaternionf is read as packed float quadruples");

inline constexpr Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
inline constexpr Quaternionf operator+(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline constexpr Quaternionf operator-(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline constexpr Quaternionf operator-(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, -q.w);
}
inline constexpr Quaternionf operator*(const Quaternionf& q, float s)
{
    return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s);
}
inline constexpr bool operator==(const Quaternionf& a, const Quaternionf& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

inline constexpr float Dot(const Quaternionf& a, const Quaternionf& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline constexpr Quaternionf Conjugate(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, q.w);
}
inline float Magnitude(const Quaternionf& q)
{
    return std::sqrt(Dot(q, q));
}
inline Quaternionf Normalize(const Quaternionf& q)
{
    return q * (1.0f / Magnitude(q));
}
// Rotates v by the unit quaternion q.
Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v);

// Spherical interpolation along the shorter arc; close rotations (cosine at
// least 0.95) use a normalised linear blend.
Quaternionf QuaternionSlerp(const Quaternionf& a, const Quaternionf& b, float t);
Quaternionf QuaternionProduct3(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c);

// Expects an order 0-5.
Quaternionf QuaternionFromEulerOrder(const Vector3f& angles, int order);
// Angles (x, y, z) whose composition in the given order is q. Near a pitch of
// ±90° of the axis applied second, the first axis's angle is 0 and the last one
// carries the combined rotation.
Vector3f QuaternionToEulerOrder(const Quaternionf& q, int order);

// Rotation part of a 4x4 (zero translation, last row 0 0 0 1).
Matrix4x4f RotationMatrixFromQuaternion(const Quaternionf& q);
void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out);
// Expects a rotation matrix; the result is normalised.
Quaternionf QuaternionFromRotationMatrix(const Matrix3x3f& m);
Quaternionf QuaternionFromMatrix4x4(const Matrix4x4f& m);

// Rotation whose z axis looks along view with y towards up. False when the
// basis cannot be built (out is then left alone).
bool QuaternionLookingAlong(const Vector3f& view, const Vector3f& up, Quaternionf& out);
// Shortest rotation turning from onto to; either vector shorter than 1e-5 gives
// the identity.
Quaternionf QuaternionFromToRotation(const Vector3f& from, const Vector3f& to);
