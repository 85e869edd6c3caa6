#pragma once
// Points and pixels as doubles, like the platform's CGFloat geometry.
namespace kit
{
struct Point
{
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Point&) const = default;
};
struct Size
{
    double width = 0.0;
    double height = 0.0;
    bool operator==(const Size&) const = default;
};
struct Rect
{
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    Size size() const { return {width, height}; }
    bool operator==(const Rect&) const = default;
};
// An affine transform [a b; c d] with translation (tx, ty).
struct AffineTransform
{
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, tx = 0.0, ty = 0.0;
    static AffineTransform Rotation(double radians);
    AffineTransform Concat(const AffineTransform& other) const; // this, then other
    AffineTransform Inverted() const;
};
} // namespace kit
