/*
 * Computes frustum corners, slices between the near and far faces, spheres around slices, and
 * pyramid points. The functions share no mutable state, but they depend on one corner order, in
 * which corner i + 4 is the far partner of near corner i. Corners from the matrix function can be
 * fed to the split, and its output to the sphere function, which tries cheap spheres centred
 * between two corners before it solves for one through four points.
 */
#include "Runtime/math/Frustum.h"

#include <algorithm>
#include <cmath>

#include "Runtime/math/Matrix4x4.h"

namespace
{
// Entries i and i + 4 differ only in z; SplitFrustumCorners pairs corners by that offset, so
// reordering this table breaks it.
const float kCubeCorners[8][3] = {
    {-1.0f, -1.0f, -1.0f}, {1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, -1.0f}, {-1.0f, 1.0f, -1.0f},
    {-1.0f, -1.0f, 1.0f},  {1.0f, -1.0f, 1.0f},  {1.0f, 1.0f, 1.0f},  {-1.0f, 1.0f, 1.0f},
};

// The fraction is not clamped; for finite points 0 returns p and 1 returns q exactly.
inline Vector3f Lerp(const Vector3f& p, const Vector3f& q, float f)
{
    return q * f + p * (1.0f - f);
}

double Determinant3(const double (&m)[3][3])
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Laplace expansion along the first row.
double Determinant4(const double (&m)[4][4])
{
    double result = 0.0;
    for (int skip = 0; skip < 4; ++skip)
    {
        // The minor leaves out row 0 and column skip; terms of odd columns are subtracted.
        double minor[3][3];
        for (int r = 1; r < 4; ++r)
        {
            int column = 0;
            for (int c = 0; c < 4; ++c)
            {
                if (c != skip)
                    minor[r - 1][column++] = m[r][c];
            }
        }
        const double term = m[0][skip] * Determinant3(minor);
        result += (skip & 1) ? -term : term;
    }
    return result;
}

// The sphere through four points, from the determinant form of its equation.
// False when the points are (nearly) coplanar: no such sphere exists, and a
// tiny determinant would only give a huge, meaningless one.
bool Circumsphere(const Vector3f (&points)[4], Vector3f& outCenter, float& outRadius)
{
    // Doubles, because the squared lengths and the products of four columns would lose too much
    // precision in float.
    double x[4], y[4], z[4], w[4];
    for (int i = 0; i < 4; ++i)
    {
        x[i] = points[i].x;
        y[i] = points[i].y;
        z[i] = points[i].z;
        w[i] = x[i] * x[i] + y[i] * y[i] + z[i] * z[i];
    }
    // mx, my and mz are ma with the x, y or z column replaced by the squared lengths; mc drops the
    // column of ones instead. Column order matters, since swapping two columns flips a
    // determinant's sign.
    double ma[4][4], mx[4][4], my[4][4], mz[4][4], mc[4][4];
    for (int i = 0; i < 4; ++i)
    {
        const double rowA[4] = {x[i], y[i], z[i], 1.0};
        const double rowX[4] = {w[i], y[i], z[i], 1.0};
        const double rowY[4] = {x[i], w[i], z[i], 1.0};
        const double rowZ[4] = {x[i], y[i], w[i], 1.0};
        const double rowC[4] = {w[i], x[i], y[i], z[i]};
        for (int c = 0; c < 4; ++c)
        {
            ma[i][c] = rowA[c];
            mx[i][c] = rowX[c];
            my[i][c] = rowY[c];
            mz[i][c] = rowZ[c];
            mc[i][c] = rowC[c];
        }
    }
    const double a = Determinant4(ma);

    // a is six times the signed volume of the tetrahedron; compare it with the
    // volume scale of its edges from the first point.
    double edgeProduct = 1.0;
    for (int i = 1; i < 4; ++i)
    {
        const double dx = x[i] - x[0], dy = y[i] - y[0], dz = z[i] - z[0];
        edgeProduct *= std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    // Both sides grow with the cube of the size, so the test does not depend on scale. Repeated
    // points give 0 > 0 and are refused, and the negated form refuses NaN as well.
    if (!(std::fabs(a) > 1e-9 * edgeProduct))
        return false;

    // For (0,0,0), (1,0,0), (0,1,0) and (0,0,1), a and the three numerators are -1 and c is 0,
    // which gives the centre (0.5, 0.5, 0.5) and a squared radius of 0.75.
    const double cx = Determinant4(mx) * 0.5 / a;
    const double cy = Determinant4(my) * 0.5 / a;
    const double cz = Determinant4(mz) * 0.5 / a;
    const double c = Determinant4(mc);
    const double radiusSqr = cx * cx + cy * cy + cz * cz - c / a;
    outCenter = Vector3f(static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(cz));
    // Rounding can push a tiny squared radius below zero; the clamp keeps the root from becoming
    // NaN.
    outRadius = static_cast<float>(std::sqrt(std::max(radiusSqr, 0.0)));
    return true;
}
} // namespace

void GetFrustumCornersFromMatrix(const Matrix4x4f& clipToWorld, Vector3f (&outCorners)[8])
{
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f p(kCubeCorners[i][0], kCubeCorners[i][1], kCubeCorners[i][2]);
        const Vector3f v = clipToWorld.MultiplyPoint3(p);
        // Row 3 of the matrix gives the w that the point is divided by below.
        const float w = clipToWorld.Get(3, 0) * p.x + clipToWorld.Get(3, 1) * p.y + clipToWorld.Get(3, 2) * p.z +
                        clipToWorld.Get(3, 3);
        outCorners[i] = std::fabs(w) > 1e-7f ? v / w : Vector3f::Zero();
    }
}

void SplitFrustumCorners(const Vector3f (&corners)[8], Vector3f (&outCorners)[8], float nearFraction, float farFraction)
{
    for (int i = 0; i < 4; ++i)
    {
        // Both inputs are read before either output is written, so the corners
        // may be split in place.
        const Vector3f nearCorner = corners[i];
        const Vector3f farCorner = corners[i + 4];
        // With a near corner at z = 1 and its far partner at z = 101, fractions 0.1 and 0.5 give z
        // = 11 and z = 51.
        outCorners[i] = Lerp(nearCorner, farCorner, nearFraction);
        outCorners[i + 4] = Lerp(nearCorner, farCorner, farFraction);
    }
}

void BoundingSphereOfFrustumSlice(const Vector3f (&corners)[8], Vector3f& outCenter, float& outRadius)
{
    const Vector3f& p0 = corners[0];
    const Vector3f& p3 = corners[3];
    const Vector3f& p5 = corners[5];
    const Vector3f& p7 = corners[7];

    // Corners 5 and 7 are diagonal on the far face, so their midpoint is its centre. With a far
    // half diagonal of 5, a near one of 3 and a depth of 4, the near corners lie at sqrt(9 + 16) =
    // 5 and just fit; a greater depth fails this test.
    Vector3f center = (p5 + p7) * 0.5f;
    float radiusSqr = SqrMagnitude(p5 - center);
    if (SqrMagnitude(p0 - center) <= radiusSqr && SqrMagnitude(p3 - center) <= radiusSqr)
    {
        outCenter = center;
        outRadius = std::sqrt(radiusSqr);
        return;
    }

    center = (p0 + p3) * 0.5f;
    radiusSqr = SqrMagnitude(p0 - center);
    if (SqrMagnitude(p5 - center) <= radiusSqr && SqrMagnitude(p7 - center) <= radiusSqr)
    {
        outCenter = center;
        outRadius = std::sqrt(radiusSqr);
        return;
    }

    const Vector3f points[4] = {p0, p3, p5, p7};
    // On success the outputs are already written. In a slice symmetric about its axis the other
    // four corners are as far from the centre as these.
    if (Circumsphere(points, outCenter, outRadius))
        return;

    // Coplanar points (a slice of zero depth): the centroid and the farthest of
    // the four still give a finite sphere that holds them.
    center = (p0 + p3 + p5 + p7) * 0.25f;
    radiusSqr = 0.0f;
    for (const Vector3f& p : points)
        radiusSqr = std::max(radiusSqr, SqrMagnitude(p - center));
    outCenter = center;
    outRadius = std::sqrt(radiusSqr);
}

void GetPyramidPoints(const Matrix4x4f& localToWorld, float distance, float divisor, Vector3f (&outPoints)[5])
{
    // A distance of 10 with divisor 2 gives a base from -5 to 5 in local x and y; the divisor must
    // not be zero.
    const float h = distance / divisor;
    outPoints[0] = localToWorld.GetPosition();
    outPoints[1] = localToWorld.MultiplyPoint3(Vector3f(-h, -h, distance));
    outPoints[2] = localToWorld.MultiplyPoint3(Vector3f(h, -h, distance));
    outPoints[3] = localToWorld.MultiplyPoint3(Vector3f(h, h, distance));
    outPoints[4] = localToWorld.MultiplyPoint3(Vector3f(-h, h, distance));
}
