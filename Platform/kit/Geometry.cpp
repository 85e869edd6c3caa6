/*
 * Builds, chains and inverts affine transforms that map (x, y) to (a*x + c*y + tx, b*x + d*y +
 * ty).
 */
#include "Platform/kit/Geometry.h"

#include <cmath>

namespace kit
{
AffineTransform AffineTransform::Rotation(double radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0.0, 0.0};
}

AffineTransform AffineTransform::Concat(const AffineTransform& t) const
{
    return {a * t.a + b * t.c, a * t.b + b * t.d,          c * t.a + d * t.c,
            c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::Inverted() const
{
    const double det = a * d - b * c;
    // With a zero determinant no inverse exists, and the transform comes back unchanged.
    if (det == 0.0)
        return *this;
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}
} // namespace kit
