#pragma once
// Axis-aligned rectangle as position and size (x, y, width, height), four packed
// floats. Width and height may be negative; nothing here normalises them.

struct Rectf
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    constexpr Rectf() = default;
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight)
        : x(inX)
        , y(inY)
        , width(inWidth)
        , height(inHeight)
    {
    }

    constexpr float GetXMax() const { return x + width; }
    constexpr float GetYMax() const { return y + height; }
};

static_assert(sizeof(Rectf) == 16, "Rectf is four packed floats");

inline constexpr bool operator==(const Rectf& a, const Rectf& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
