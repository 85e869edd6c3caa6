/*
 * Builds a plane and finds where a ray crosses it as a quotient of two dot products.
 */
#include "Scripts/VeltoEngine/Plane.h"

#include "Scripts/VeltoEngine/Mathf.h"

namespace VeltoEngine
{
Plane::Plane(Vector3 givenNormal, Vector3 pointOnPlane)
    : m_Normal(Vector3::NormalizeVector(givenNormal))
    , m_Distance(-Vector3::DotProduct(givenNormal, pointOnPlane))
{
}

bool Plane::RayDistance(const Ray& ray, float& enter) const
{
    float a = Vector3::DotProduct(ray.m_Direction, m_Normal);
    float n = -Vector3::DotProduct(ray.m_Origin, m_Normal) - m_Distance;
    // A ray parallel to the plane leaves here, before the division by a near-zero a.
    if (Mathf::NearlyEqual(a, 0.0f))
    {
        enter = 0.0f;
        return false;
    }
    enter = n / a;
    return enter > 0.0f;
}
} // namespace VeltoEngine
