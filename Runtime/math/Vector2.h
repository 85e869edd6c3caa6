#pragma once
// Two-float vector: UI positions, sizes, anchors and texture coordinates. A plain
// value type of 8 bytes, so arrays of it can be read as packed float pairs.

struct Vector2f
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2f() = default;
    constexpr Vector2f(float inX, float inY)
        : x(inX)
        , y(inY)
    {
    }

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
};

static_assert(sizeof(Vector2f) == 8, "Vector2f is read as packed float pairs");

inline constexpr bool operator==(const Vector2f& a, const Vector2f& b)
{
    return a.x == b.x && a.y == b.y;
}
inline constexpr bool operator!=(const Vector2f& a, const Vector2f& b)
{
    return !(a == b);
}
