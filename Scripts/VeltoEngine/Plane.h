#pragma once
// VeltoEngine.Plane: a unit normal and the signed distance of the origin
// along it (16 bytes).
#include "Scripts/VeltoEngine/Ray.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
struct Plane
{
    Vector3 m_Normal;
    float m_Distance;

    Plane() = default;
    // The distance is taken with the normal as given, before normalising.
    Plane(Vector3 givenNormal, Vector3 pointOnPlane);

    // True when the ray meets the plane ahead of its origin; enter is the
    // distance along the ray (negative behind it, 0 for a parallel ray).
    bool RayDistance(const Ray& ray, float& enter) const;
};
static_assert(sizeof(Plane) == 16);
} // namespace VeltoEngine
