/*
 * Supplies the component-wise arithmetic and the length and product functions for three-float
 * vectors. The compound operators change their left operand and return it, while the free
 * operators take constant references and return a new value. The measuring functions build on one
 * another: SqrMagnitude is the Dot of a vector with itself, Magnitude is the square root of that,
 * and Normalize divides by Magnitude.
 */
#pragma once
// Three-float vector used for points, directions and scales. A plain value type:
// 12 bytes, no padding, so arrays of it can be read as packed float triples.
#include <cmath>

struct Vector3f
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3f() = default;
    constexpr Vector3f(float inX, float inY, float inZ)
        : x(inX)
        , y(inY)
        , z(inZ)
    {
    }

    // i must be 0, 1 or 2 for x, y or z; it is not checked. NormalizeRobust loops over the
    // components this way.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector3f& operator+=(const Vector3f& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3f& operator-=(const Vector3f& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3f& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3f& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }

    static constexpr Vector3f Zero() { return Vector3f(0.0f, 0.0f, 0.0f); }
    static constexpr Vector3f XAxis() { return Vector3f(1.0f, 0.0f, 0.0f); }
    static constexpr Vector3f YAxis() { return Vector3f(0.0f, 1.0f, 0.0f); }
    static constexpr Vector3f ZAxis() { return Vector3f(0.0f, 0.0f, 1.0f); }
};

static_assert(sizeof(Vector3f) == 12, "Vector3f is read as packed float triples");

inline constexpr Vector3f operator+(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline constexpr Vector3f operator-(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline constexpr Vector3f operator-(const Vector3f& v)
{
    return Vector3f(-v.x, -v.y, -v.z);
}
inline constexpr Vector3f operator*(const Vector3f& v, float s)
{
    return Vector3f(v.x * s, v.y * s, v.z * s);
}
inline constexpr Vector3f operator*(float s, const Vector3f& v)
{
    return Vector3f(v.x * s, v.y * s, v.z * s);
}
// s is not tested. Dividing by 0 yields infinities or NaN rather than an error, so a caller that
// may hold 0 has to test for it first.
inline constexpr Vector3f operator/(const Vector3f& v, float s)
{
    return Vector3f(v.x / s, v.y / s, v.z / s);
}
// Exact comparison with no tolerance: 0.0 equals -0.0, and a vector that holds a NaN is unequal
// even to itself.
inline constexpr bool operator==(const Vector3f& a, const Vector3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline constexpr bool operator!=(const Vector3f& a, const Vector3f& b)
{
    return !(a == b);
}

inline constexpr float Dot(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// The order of the operands matters, since swapping them flips the sign. For a = (1, 0, 0) and b =
// (0, 1, 0) only the last term survives, 1 * 1 - 0 * 0, which gives (0, 0, 1).
inline constexpr Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline constexpr Vector3f Scale(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}
// Saves the square root where a squared limit will do, as in MoveTowards.
inline constexpr float SqrMagnitude(const Vector3f& v)
{
    return Dot(v, v);
}
inline float Magnitude(const Vector3f& v)
{
    return std::sqrt(Dot(v, v));
}
// Expects a vector of non-zero length; see NormalizeRobust for the guarded form.
inline Vector3f Normalize(const Vector3f& v)
{
    return v / Magnitude(v);
}
