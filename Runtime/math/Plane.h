#pragma once
// Planes and the culling tests of boxes and spheres against sets of planes.
// A point p is on the inner side of a plane when normal · p + d >= 0, so a
// frustum is six planes with inward normals. Pure functions, any thread.
#include <cstdint>

#include "Runtime/math/Vector3.h"

struct AABB;

struct Plane
{
    Vector3f normal;
    float d = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(const Vector3f& inNormal, float inD)
        : normal(inNormal)
        , d(inD)
    {
    }
    constexpr Plane(float nx, float ny, float nz, float inD)
        : normal(nx, ny, nz)
        , d(inD)
    {
    }

    // Signed distance scaled by the normal's length; negative outside.
    constexpr float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + d; }
};

static_assert(sizeof(Plane) == 16, "Plane is four packed floats: normal, then d");

// Four planes in structure-of-arrays form, so one group is tested lane by lane.
struct alignas(16) OptimizedPlaneGroup
{
    float x[4];
    float y[4];
    float z[4];
    float d[4];
};

// False as soon as the box lies wholly outside one plane (a box that only
// touches a plane from the inner side passes); true for count <= 0.
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count);
bool IntersectAABBFrustumFull(const AABB& box, const Plane (&planes)[6]);
// Tests plane i only where bit i of mask is set; mask 0 gives true. planes must
// hold an entry for the highest bit set.
bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask);

// Packs planes into groups of four; the lanes of a group past the last plane
// repeat the last plane, so they never change a result. Writes (count + 3) / 4
// groups and returns the padded count, a multiple of 4 (0 for count <= 0).
int PrepareOptimizedPlanes(const Plane* planes, int count, OptimizedPlaneGroup* outGroups);
// Both take the count returned by PrepareOptimizedPlanes; true for count <= 0.
bool IntersectAABBOptimizedPlanes(const AABB& box, const OptimizedPlaneGroup* groups, int paddedCount);
bool IntersectSphereOptimizedPlanes(const Vector3f& center, float radius, const OptimizedPlaneGroup* groups,
                                    int paddedCount);

// How far the point must move to get back inside the plane it is least outside
// of: -v for the largest negative plane value v; 0 when it is outside none.
float DistanceInsideNearestPlane(const Vector3f& point, const Plane* planes, int count);

// The point where the segment p0-p1 crosses the plane, end points included;
// false for a segment (nearly) parallel to the plane or one that stops short.
bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f& outPoint);
