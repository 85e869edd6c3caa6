/*
 * Builds, multiplies and inverts 3x3 matrices in place; the member builders return *this so that
 * calls can be chained. Inversion has no elimination code of its own: the matrix is widened to
 * 4x4, handed to InverseOfMatrix4x4 and cut back to its upper-left part. FromToRotation and
 * LookRotationToMatrix both derive an axis from a cross product, so they branch off early when
 * that product would be too short to give a direction.
 */
#include "Runtime/math/Matrix3x3.h"

#include <cmath>
#include <utility>

#include "Runtime/math/Matrix4x4.h"

Matrix3x3f& Matrix3x3f::MakeIdentity()
{
    for (int i = 0; i < 9; ++i)
        m_Data[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::FromMatrix4x4(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    return *this;
}

bool Matrix3x3f::Invert()
{
    Matrix4x4f wide;
    wide.FromMatrix3x3(*this);
    Matrix4x4f inverse;
    const bool result = InverseOfMatrix4x4(wide, inverse);
    // Runs on failure too: the zeroed 4x4 inverse is what turns a singular matrix into all zeros.
    FromMatrix4x4(inverse);
    return result;
}

bool Matrix3x3f::InvertTranspose()
{
    const bool result = Invert();
    Transpose();
    return result;
}

void Matrix3x3f::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
}

Matrix3x3f& Matrix3x3f::MultiplyInPlace(const Matrix3x3f& b)
{
    // Each new element needs a whole old row, so nothing is overwritten until the end; this also
    // allows b to be *this.
    Matrix3x3f result;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            result.Get(r, c) = Get(r, 0) * b.Get(0, c) + Get(r, 1) * b.Get(1, c) + Get(r, 2) * b.Get(2, c);
    *this = result;
    return *this;
}

// Rodrigues' formula. Axis z with a quarter turn has c = 0, s = 1, t = 1, so element (1, 0) is 1
// and (0, 1) is -1: x turns to y.
Matrix3x3f& Matrix3x3f::FromAxisAngle(const Vector3f& axis, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    Get(0, 0) = t * x * x + c;
    Get(0, 1) = t * x * y - s * z;
    Get(0, 2) = t * x * z + s * y;
    Get(1, 0) = t * x * y + s * z;
    Get(1, 1) = t * y * y + c;
    Get(1, 2) = t * y * z - s * x;
    Get(2, 0) = t * x * z - s * y;
    Get(2, 1) = t * y * z + s * x;
    Get(2, 2) = t * z * z + c;
    return *this;
}

Matrix3x3f& Matrix3x3f::FromToRotation(const Vector3f& from, const Vector3f& to)
{
    const double e = double(from.x) * to.x + double(from.y) * to.y + double(from.z) * to.z;
    // Closer than about 0.08 degrees, the cross product below nearly vanishes and h would approach
    // 0 / 0.
    if (e > 0.999999)
        return MakeIdentity();

    if (e < -0.999999)
    {
        // A half turn about an axis c perpendicular to from: with the orthonormal
        // basis (c, from, w), M = c·cᵀ − from·fromᵀ − w·wᵀ keeps c and flips the
        // other two, a proper rotation (a plain negation would be a reflection).
        Vector3f w =
            from.y * from.y + from.z * from.z < 1e-6f ? Cross(from, Vector3f::YAxis()) : Cross(from, Vector3f::XAxis());
        w = Normalize(w);
        // Already of unit length, since w and from are perpendicular unit vectors.
        const Vector3f c = Cross(w, from);
        for (int col = 0; col < 3; ++col)
            for (int r = 0; r < 3; ++r)
                Get(r, col) = c[r] * c[col] - from[r] * from[col] - w[r] * w[col];
        return *this;
    }

    const float ef = float(e);
    const Vector3f v = Cross(from, to);
    // For unit vectors Dot(v, v) is 1 - e², so h equals 1 / (1 + e). The result is e·I + h·v·vᵀ +
    // [v]x; from x to y gives e = 0, v = (0, 0, 1), h = 1.
    const float h = (1.0f - ef) / Dot(v, v);
    for (int col = 0; col < 3; ++col)
        for (int r = 0; r < 3; ++r)
            Get(r, col) = h * v[r] * v[col] + (r == col ? ef : 0.0f);
    // The cross-product matrix [v]x.
    Get(0, 1) -= v.z;
    Get(0, 2) += v.y;
    Get(1, 0) += v.z;
    Get(1, 2) -= v.x;
    Get(2, 0) -= v.y;
    Get(2, 1) += v.x;
    return *this;
}

float Matrix3x3f::Determinant() const
{
    return Get(0, 0) * (Get(1, 1) * Get(2, 2) - Get(1, 2) * Get(2, 1)) -
           Get(0, 1) * (Get(1, 0) * Get(2, 2) - Get(1, 2) * Get(2, 0)) +
           Get(0, 2) * (Get(1, 0) * Get(2, 1) - Get(1, 1) * Get(2, 0));
}

bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& out)
{
    const float viewLength = Magnitude(view);
    if (viewLength < 1e-5f)
    {
        out.MakeIdentity();
        return false;
    }
    const Vector3f z = view / viewLength;
    Vector3f x = Cross(up, z);
    const float xLength = Magnitude(x);
    // Catches an up parallel to view as well as one that is itself too short.
    if (xLength < 1e-5f)
    {
        out.MakeIdentity();
        return false;
    }
    x /= xLength;
    const Vector3f y = Cross(z, x);
    if (std::fabs(SqrMagnitude(y) - 1.0f) > 1e-6f)
        return false;

    const Vector3f columns[3] = {x, y, z};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out.Get(r, c) = columns[c][r];
    return true;
}
