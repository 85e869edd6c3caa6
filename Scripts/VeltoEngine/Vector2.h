#pragma once
// VeltoEngine.Vector2: two singles (8 bytes, packed) for points, sizes and
// texture coordinates. Pure values: any thread, nothing allocated except by
// ToString.
#include <cstdint>

#include "Platform/ambrel/ManagedObject.h"

namespace VeltoEngine
{
struct Vector3;

struct Vector2
{
    float x, y;

    Vector2() = default;
    constexpr Vector2(float inX, float inY)
        : x(inX)
        , y(inY)
    {
    }

    static Vector2 Zero();
    static Vector2 One();
    static Vector2 Up();
    static Vector2 Right();

    static Vector2 Add(Vector2 a, Vector2 b);
    static Vector2 Subtract(Vector2 a, Vector2 b);
    static Vector2 MultiplyByScalar(Vector2 a, float s);
    static Vector2 ScalarTimesVector(float s, Vector2 a);
    // No check for zero: the floating-point rules give infinities or NaN.
    static Vector2 DivideByScalar(Vector2 a, float s);
    static Vector2 MultiplyComponents(Vector2 a, Vector2 b);
    static float DotProduct(Vector2 a, Vector2 b);
    float Length() const;
    float LengthSquared() const;
    // Squared distance below 9.9999994e-11; NotEqual is its negation (true for NaN).
    static bool Equal(Vector2 a, Vector2 b);
    static bool NotEqual(Vector2 a, Vector2 b);
    // Index 0 or 1; any other raises IndexOutOfRangeException and changes nothing.
    float GetComponentAt(int32_t index) const;
    void SetComponentAt(int32_t index, float value);
    static Vector2 FromVector3(const Vector3& v);
    static Vector3 ToVector3(Vector2 a);

    int32_t GetHashCode() const;
    // Exact: a boxed Vector2 whose components are equal (NaN equals NaN).
    bool Equals(Ref<System::Object> other) const;
    Ref<System::String> ToString() const;
};
static_assert(sizeof(Vector2) == 8);

inline Vector2 operator+(Vector2 a, Vector2 b)
{
    return Vector2::Add(a, b);
}
inline Vector2 operator-(Vector2 a, Vector2 b)
{
    return Vector2::Subtract(a, b);
}
inline Vector2 operator*(Vector2 a, float s)
{
    return Vector2::MultiplyByScalar(a, s);
}
inline Vector2 operator*(float s, Vector2 a)
{
    return Vector2::ScalarTimesVector(s, a);
}
inline Vector2 operator/(Vector2 a, float s)
{
    return Vector2::DivideByScalar(a, s);
}
} // namespace VeltoEngine
