/*
 * Culls boxes and spheres against sets of planes, and answers two point and segment queries. A
 * volume is rejected once its furthest reach towards the inner side of some plane is still
 * negative. The grouped tests read planes that PrepareOptimizedPlanes has packed, so that call
 * comes first. A true result means that no single plane excludes the volume; near a corner it may
 * still miss the space the planes enclose.
 */
#include "Runtime/math/Plane.h"

#include <cmath>

#include "Runtime/math/AABB.h"

namespace
{
// The box's most inward point against the plane: positive when the box reaches
// the inner side at all.
inline float BoxPlaneReach(const AABB& box, const Plane& plane)
{
    const Vector3f& n = plane.normal;
    // The absolute values pick the box corner furthest along the normal. With normal (1, 0, 0), d
    // = -5 and centre x = 3, an extent of 1 gives -1 (outside), while 2 gives 0 and passes.
    return plane.d + Dot(n, box.m_Center) + std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y +
           std::fabs(n.z) * box.m_Extent.z;
}
} // namespace

bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (BoxPlaneReach(box, planes[i]) < 0.0f)
            return false;
    }
    return true;
}

bool IntersectAABBFrustumFull(const AABB& box, const Plane (&planes)[6])
{
    return IntersectAABBPlanes(box, planes, 6);
}

bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask)
{
    // Stop after the highest set bit; bit 31 ends the loop without shifting a
    // 32-bit value out of range.
    for (int i = 0; i < 32 && (mask >> i) != 0; ++i)
    {
        if ((mask & (1u << i)) != 0 && BoxPlaneReach(box, planes[i]) < 0.0f)
            return false;
    }
    return true;
}

int PrepareOptimizedPlanes(const Plane* planes, int count, OptimizedPlaneGroup* outGroups)
{
    if (count <= 0)
        return 0;
    // Rounds up to whole groups: 6 planes become 8 entries, and lanes 2 and 3 of the second group
    // repeat plane 5.
    const int paddedCount = (count + 3) & ~3;
    for (int i = 0; i < paddedCount; ++i)
    {
        const Plane& plane = planes[i < count ? i : count - 1];
        OptimizedPlaneGroup& group = outGroups[i >> 2];
        const int lane = i & 3;
        group.x[lane] = plane.normal.x;
        group.y[lane] = plane.normal.y;
        group.z[lane] = plane.normal.z;
        group.d[lane] = plane.d;
    }
    return paddedCount;
}

bool IntersectAABBOptimizedPlanes(const AABB& box, const OptimizedPlaneGroup* groups, int paddedCount)
{
    // A count that is not a multiple of 4 still covers its last, partly filled
    // group: PrepareOptimizedPlanes always writes it whole.
    const int groupCount = paddedCount > 0 ? (paddedCount + 3) >> 2 : 0;
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int g = 0; g < groupCount; ++g)
    {
        const OptimizedPlaneGroup& group = groups[g];
        bool outside = false;
        for (int lane = 0; lane < 4; ++lane)
        {
            const float reach = group.x[lane] * c.x + group.y[lane] * c.y + group.z[lane] * c.z + group.d[lane] +
                                std::fabs(group.x[lane]) * e.x + std::fabs(group.y[lane]) * e.y +
                                std::fabs(group.z[lane]) * e.z;
            outside |= reach < 0.0f;
        }
        if (outside)
            return false;
    }
    return true;
}

bool IntersectSphereOptimizedPlanes(const Vector3f& center, float radius, const OptimizedPlaneGroup* groups,
                                    int paddedCount)
{
    const int groupCount = paddedCount > 0 ? (paddedCount + 3) >> 2 : 0;
    for (int g = 0; g < groupCount; ++g)
    {
        const OptimizedPlaneGroup& group = groups[g];
        bool outside = false;
        for (int lane = 0; lane < 4; ++lane)
        {
            // Unlike the box test, where a longer normal scales every term alike, this comparison
            // with a radius needs unit normals.
            const float distance =
                group.x[lane] * center.x + group.y[lane] * center.y + group.z[lane] * center.z + group.d[lane];
            outside |= distance < -radius;
        }
        if (outside)
            return false;
    }
    return true;
}

float DistanceInsideNearestPlane(const Vector3f& point, const Plane* planes, int count)
{
    bool found = false;
    float nearest = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float v = planes[i].GetDistanceToPoint(point);
        // The found flag lets the first negative value in, since none exceeds the initial 0.
        // Values -3, -1 and 4 leave nearest at -1, so the result is 1.
        if (v < 0.0f && (!found || v > nearest))
        {
            nearest = v;
            found = true;
        }
    }
    return found ? -nearest : 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f& outPoint)
{
    const Vector3f segment = p1 - p0;
    const float m = Dot(plane.normal, segment);
    // m also shrinks with the segment's length, so a very short segment is refused like a parallel
    // one.
    if (std::fabs(m) <= 1e-6f)
        return false;
    // Plane values of 2 at p0 and -6 at p1 give m = -8 and t = 0.25.
    const float t = (-Dot(plane.normal, p0) - plane.d) / m;
    if (t < 0.0f || t > 1.0f)
        return false;
    outPoint = p0 + segment * t;
    return true;
}
