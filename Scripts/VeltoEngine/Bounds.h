#pragma once
// VeltoEngine.Bounds: an axis-aligned box as centre and extents (half the
// size; 24 bytes, the engine's box layout).
#include <cstdint>

#include "Platform/ambrel/ManagedObject.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
struct Bounds
{
    Vector3 m_Center, m_Extents;

    Bounds() = default;
    Bounds(Vector3 center, Vector3 size);

    Vector3 GetCenter() const;
    void SetCenter(Vector3 value);
    Vector3 GetExtents() const;
    void SetExtents(Vector3 value);
    Vector3 GetSize() const;
    void SetSize(Vector3 value);
    Vector3 GetMin() const;
    Vector3 GetMax() const;
    void SetFromMinMax(Vector3 min, Vector3 max);
    void GrowToInclude(Vector3 point);
    // The Vector3 tolerance on centres and extents.
    static bool Equal(const Bounds& a, const Bounds& b);
    static bool NotEqual(const Bounds& a, const Bounds& b);

    int32_t GetHashCode() const;
    bool Equals(Ref<System::Object> other) const;
    Ref<System::String> ToString() const;
};
static_assert(sizeof(Bounds) == 24);
} // namespace VeltoEngine
