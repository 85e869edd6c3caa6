#include "Runtime/math/Intersection.h"

#include <algorithm>
#include <cmath>

#include "Runtime/math/AABB.h"
#include "Runtime/math/Matrix3x3.h"
#include "Runtime/math/Matrix4x4.h"

bool IntersectSphereAABB(const Vector3f& center, float radius, const AABB& box)
{
    return SqrDistancePointAABB(center, box) < radius * radius;
}

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(Cross(b - a, c - a));
}

bool IntersectRayTriangle(const Vector3f& origin, const Vector3f& direction, const Vector3f& a, const Vector3f& b,
                          const Vector3f& c, float* outDistance)
{
    const Vector3f e1 = b - a;
    const Vector3f e2 = c - a;
    const Vector3f p = Cross(direction, e2);
    const float det = Dot(e1, p);
    if (std::fabs(det) < 1e-6f)
        return false;
    const float inverseDet = 1.0f / det;
    const Vector3f s = origin - a;
    const float u = Dot(s, p) * inverseDet;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, e1);
    const float v = Dot(direction, q) * inverseDet;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float t = Dot(e2, q) * inverseDet;
    if (t < 0.0f)
        return false;
    if (outDistance != nullptr)
        *outDistance = t;
    return true;
}

namespace
{
bool IntersectSphereGeneralBox(const AABB& localBox, const Matrix4x4f& m, const Vector3f& center, float radius)
{
    const Vector3f v = center - m.MultiplyPoint3(localBox.m_Center);
    const float radiusSqr = radius * radius;
    if (SqrMagnitude(v) < radiusSqr)
        return true;

    const Vector3f columns[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
    float lengths[3];
    Vector3f axes[3];
    for (int j = 0; j < 3; ++j)
    {
        lengths[j] = Magnitude(columns[j]);
        axes[j] = lengths[j] > 0.0f ? columns[j] / lengths[j] : columns[j];
    }

    const float skew = std::max(std::fabs(Dot(axes[0], axes[1])),
                                std::max(std::fabs(Dot(axes[1], axes[2])), std::fabs(Dot(axes[2], axes[0]))));
    const bool orthogonal = skew <= 1e-4f;
    if (!orthogonal)
    {
        // A skewed box is a parallelepiped: its separating directions are its
        // face normals, the dual basis of the axes (the rows of the inverse of
        // the matrix whose columns are the axes). Axis j's face normal is at
        // right angles to the other two axes, so the box's half size along it
        // comes from axis j alone.
        Matrix3x3f axisMatrix;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                axisMatrix.Get(i, j) = axes[j][i];
        axisMatrix.Invert(); // a degenerate box gives all-zero normals, and so "touching"
        for (int j = 0; j < 3; ++j)
        {
            const Vector3f row(axisMatrix.Get(j, 0), axisMatrix.Get(j, 1), axisMatrix.Get(j, 2));
            const float length = Magnitude(row);
            axes[j] = length < 1e-5f ? Vector3f::Zero() : row / length;
        }
    }

    float separations[3];
    for (int j = 0; j < 3; ++j)
    {
        const float halfSize =
            orthogonal ? localBox.m_Extent[j] * lengths[j] : localBox.m_Extent[j] * Dot(columns[j], axes[j]);
        separations[j] = std::max(0.0f, std::fabs(Dot(v, axes[j])) - std::fabs(halfSize));
    }
    if (orthogonal)
    {
        return separations[0] * separations[0] + separations[1] * separations[1] + separations[2] * separations[2] <
               radiusSqr;
    }
    return std::max(separations[0], std::max(separations[1], separations[2])) < radius;
}
} // namespace

bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& m, int kindBits, const Vector3f& center,
                                    float radius)
{
    if ((kindBits & kSphereBoxGeneralMatrix) != 0)
        return IntersectSphereGeneralBox(localBox, m, center, radius);

    // Rotation with at most a uniform scale k: R^T maps a world offset to k
    // times the local one, so s * s with s = 1 / k undoes both the scale in R^T
    // and the scale of the box.
    const float s = (kindBits & kSphereBoxUniformScale) != 0 ? 1.0f / Magnitude(m.GetAxisX()) : 1.0f;
    const Vector3f offset = center - m.GetPosition();
    const Vector3f rotated(Dot(m.GetAxisX(), offset), Dot(m.GetAxisY(), offset), Dot(m.GetAxisZ(), offset));
    const Vector3f localCenter = rotated * (s * s);
    const float localRadius = s * radius;
    return SqrDistancePointAABB(localCenter, localBox) < localRadius * localRadius;
}
