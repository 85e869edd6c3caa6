#pragma once
// VeltoEngine.Ray: an origin and a normalised direction (24 bytes).
#include "Platform/ambrel/ManagedObject.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
struct Ray
{
    Vector3 m_Origin, m_Direction;

    Ray() = default;
    // A direction not longer than 1e-5 becomes zero.
    Ray(Vector3 origin, Vector3 direction);

    Vector3 GetOrigin() const;
    Vector3 GetDirection() const;
    Vector3 PointAt(float distance) const;

    Ref<System::String> ToString() const;
};
static_assert(sizeof(Ray) == 24);
} // namespace VeltoEngine
