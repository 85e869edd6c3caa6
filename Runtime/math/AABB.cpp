/*
 * Moves, compares and intersects axis-aligned boxes, working axis by axis and reporting results
 * through out parameters. Transforms rebuild an axis-aligned box around the moved one, so a
 * rotated box usually grows, and chaining several transforms grows it further. The renderer
 * queries at the end therefore join their matrices first and transform once, then pass the result
 * through the shared zero-extent check.
 */
#include "Runtime/math/AABB.h"

#include <cmath>

#include "Runtime/math/Matrix3x3.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Quaternion.h"

// Sums the squared overshoot per axis. For a box at the origin with half sizes 1 and the point (3,
// 0, -2), the overshoots are 2, 0 and -1, giving 5.
float SqrDistancePointAABB(const Vector3f& point, const AABB& box)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float d = point[i] - box.m_Center[i];
        if (d < -box.m_Extent[i])
        {
            const float excess = d + box.m_Extent[i];
            sum += excess * excess;
        }
        else if (d > box.m_Extent[i])
        {
            const float excess = d - box.m_Extent[i];
            sum += excess * excess;
        }
    }
    return sum;
}

void GetAABBCorners(const AABB& box, Vector3f (&outCorners)[8])
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int i = 0; i < 8; ++i)
    {
        outCorners[i] =
            Vector3f((i & 1) ? c.x + e.x : c.x - e.x, (i & 2) ? c.y + e.y : c.y - e.y, (i & 4) ? c.z + e.z : c.z - e.z);
    }
}

void TransformAxisAlignedBox(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    const Vector3f center = m.MultiplyPoint3(box.m_Center);
    Vector3f extent;
    for (int i = 0; i < 3; ++i)
    {
        // Each half size contributes with its largest possible sign, which is what the farthest
        // corner would give. Half sizes of 1 turned 45 degrees about z become 0.707 + 0.707 =
        // 1.414 in x and y.
        extent[i] = std::fabs(m.Get(i, 0)) * box.m_Extent.x + std::fabs(m.Get(i, 1)) * box.m_Extent.y +
                    std::fabs(m.Get(i, 2)) * box.m_Extent.z;
    }
    // Written only after box has been read, so out may be the same object as box.
    out.m_Center = center;
    out.m_Extent = extent;
}

void TransformAxisAlignedBoxSlow(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    MinMaxAABB bounds;
    for (const Vector3f& corner : corners)
        bounds.Encapsulate(m.MultiplyPoint3(corner));
    out.m_Center = (bounds.m_Min + bounds.m_Max) * 0.5f;
    out.m_Extent = (bounds.m_Max - bounds.m_Min) * 0.5f;
}

void TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& out)
{
    MinMaxAABB result;
    if (!box.IsEmpty())
    {
        for (int i = 0; i < 8; ++i)
        {
            const Vector3f corner((i & 1) ? box.m_Max.x : box.m_Min.x, (i & 2) ? box.m_Max.y : box.m_Min.y,
                                  (i & 4) ? box.m_Max.z : box.m_Min.z);
            result.Encapsulate(m.MultiplyPoint3(corner));
        }
    }
    out = result;
}

namespace
{
// The centre is passed separately so that the inverse transform can shift it before the rotation.
void RotateBox(const AABB& box, const Matrix3x3f& r, const Vector3f& center, AABB& out)
{
    Vector3f extent;
    for (int i = 0; i < 3; ++i)
    {
        extent[i] = std::fabs(r.Get(i, 0) * box.m_Extent.x) + std::fabs(r.Get(i, 1) * box.m_Extent.y) +
                    std::fabs(r.Get(i, 2) * box.m_Extent.z);
    }
    out.m_Center = r.MultiplyVector3(center);
    out.m_Extent = extent;
}
} // namespace

void TransformAABBByPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(rotation, r);
    RotateBox(box, r, box.m_Center, out);
    out.m_Center += position;
}

void InverseTransformAABBByPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation,
                                            AABB& out)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(Conjugate(rotation), r);
    // Undoes the forward transform in reverse order: the position is removed first, then the
    // conjugate, which is the inverse of a unit rotation, is applied.
    RotateBox(box, r, box.m_Center - position, out);
}

bool IsAABBInside(const AABB& a, const AABB& b)
{
    const Vector3f aMin = a.GetMin(), aMax = a.GetMax();
    const Vector3f bMin = b.GetMin(), bMax = b.GetMax();
    for (int i = 0; i < 3; ++i)
    {
        // The negated test makes any NaN coordinate count as not inside.
        if (!(aMin[i] >= bMin[i] && aMax[i] <= bMax[i]))
            return false;
    }
    return true;
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        // Centres 2 apart with half sizes 1 and 1 give 2 < 2, so touching boxes fail here and pass
        // in the inclusive form. NaN fails in both.
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    }
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (!(std::fabs(a.m_Center[i] - b.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    }
    return true;
}

bool MinMaxAABBOverlap(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int i = 0; i < 3; ++i)
    {
        // Here the test looks for a gap, so NaN, which compares false, does not separate the
        // boxes.
        if (a.m_Min[i] > b.m_Max[i] || a.m_Max[i] < b.m_Min[i])
            return false;
    }
    return true;
}

bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    if (!MinMaxAABBOverlap(a, b))
        return false;
    for (int i = 0; i < 3; ++i)
    {
        // The larger minimum and the smaller maximum bound the shared part: 0..4 and 3..9 give
        // 3..4.
        out.m_Min[i] = a.m_Min[i] > b.m_Min[i] ? a.m_Min[i] : b.m_Min[i];
        out.m_Max[i] = a.m_Max[i] < b.m_Max[i] ? a.m_Max[i] : b.m_Max[i];
    }
    return true;
}

bool AcceptRendererBounds(const AABB& bounds, AABB& out)
{
    // A flat box with zero size on just one or two axes is still accepted.
    if (bounds.m_Extent == Vector3f::Zero())
    {
        out = AABB::Zero();
        return false;
    }
    out = bounds;
    return true;
}

bool RendererBoundsInTransformSpace(const AABB& rendererLocalBounds, const Matrix4x4f& rendererMatrix,
                                    const Matrix4x4f& worldToLocal, AABB& out)
{
    // Boxing once through the joined matrix stays tighter than boxing twice: turning a unit half
    // size by 45 degrees and back would grow it to 2, while the joined matrix leaves it at 1.
    Matrix4x4f rendererToLocal;
    MatrixProduct4x4(worldToLocal, rendererMatrix, rendererToLocal);
    AABB bounds;
    TransformAxisAlignedBox(rendererLocalBounds, rendererToLocal, bounds);
    return AcceptRendererBounds(bounds, out);
}
