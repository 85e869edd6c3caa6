/*
 * Holds four packed floats, reached by name or by index, with an exact comparison and no
 * arithmetic.
 */
#pragma once
// Four-float vector: shader constants and homogeneous coordinates.

struct Vector4f
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4f() = default;
    constexpr Vector4f(float inX, float inY, float inZ, float inW)
        : x(inX)
        , y(inY)
        , z(inZ)
        , w(inW)
    {
    }

    // i runs from 0 for x to 3 for w and is not checked.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
};

static_assert(sizeof(Vector4f) == 16, "Vector4f is read as packed float quadruples");

inline constexpr bool operator==(const Vector4f& a, const Vector4f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
