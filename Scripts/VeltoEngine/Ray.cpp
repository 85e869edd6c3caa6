/*
 * Builds a ray with a normalised direction and finds points along it.
 */
#include "Scripts/VeltoEngine/Ray.h"

#include "Scripts/VeltoEngine/ValueTypeSupport.h"

namespace VeltoEngine
{
Ray::Ray(Vector3 origin, Vector3 direction)
    : m_Origin(origin)
    , m_Direction(direction.Normalized())
{
}

Vector3 Ray::GetOrigin() const
{
    return m_Origin;
}

Vector3 Ray::GetDirection() const
{
    return m_Direction;
}

// As the direction has unit length, distance is a true length; negative values lie behind the
// origin, and a zero direction gives the origin.
Vector3 Ray::PointAt(float distance) const
{
    return Vector3::Add(m_Origin, Vector3::MultiplyByScalar(m_Direction, distance));
}

Ref<System::String> Ray::ToString() const
{
    return FormatBoxedValues("Ray(origin {0}, direction {1})", m_Origin, m_Direction);
}
} // namespace VeltoEngine
