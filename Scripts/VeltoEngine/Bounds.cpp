/*
 * Keeps a box as centre and half size and derives size, minimum and maximum from them on demand,
 * so there is no second copy to keep in step. Growing the box goes through its corners and back.
 */
#include "Scripts/VeltoEngine/Bounds.h"

#include "Scripts/VeltoEngine/ValueTypeSupport.h"

namespace VeltoEngine
{
// Takes the full size and stores half of it: a size of (4, 2, 2) gives extents (2, 1, 1).
Bounds::Bounds(Vector3 center, Vector3 size)
    : m_Center(center)
    , m_Extents(Vector3::MultiplyByScalar(size, 0.5f))
{
}

Vector3 Bounds::GetCenter() const
{
    return m_Center;
}

void Bounds::SetCenter(Vector3 value)
{
    m_Center = value;
}

Vector3 Bounds::GetExtents() const
{
    return m_Extents;
}

void Bounds::SetExtents(Vector3 value)
{
    m_Extents = value;
}

Vector3 Bounds::GetSize() const
{
    return Vector3::MultiplyByScalar(m_Extents, 2.0f);
}

void Bounds::SetSize(Vector3 value)
{
    m_Extents = Vector3::MultiplyByScalar(value, 0.5f);
}

Vector3 Bounds::GetMin() const
{
    return Vector3::Subtract(m_Center, m_Extents);
}

Vector3 Bounds::GetMax() const
{
    return Vector3::Add(m_Center, m_Extents);
}

void Bounds::SetFromMinMax(Vector3 min, Vector3 max)
{
    // The extents must come first because the centre is built from them: min (0, 0, 0) and max (4,
    // 2, 2) give extents (2, 1, 1) and centre (2, 1, 1). The corners aren't sorted, so a min above
    // max yields negative extents.
    m_Extents = Vector3::MultiplyByScalar(Vector3::Subtract(max, min), 0.5f);
    m_Center = Vector3::Add(min, m_Extents);
}

void Bounds::GrowToInclude(Vector3 point)
{
    // Both new corners are worked out from the old box before SetFromMinMax changes it.
    SetFromMinMax(Vector3::ComponentMin(GetMin(), point), Vector3::ComponentMax(GetMax(), point));
}

bool Bounds::Equal(const Bounds& a, const Bounds& b)
{
    return Vector3::Equal(a.m_Center, b.m_Center) && Vector3::Equal(a.m_Extents, b.m_Extents);
}

bool Bounds::NotEqual(const Bounds& a, const Bounds& b)
{
    return !Equal(a, b);
}

int32_t Bounds::GetHashCode() const
{
    // The shift keeps a box whose centre equals its extents from hashing to zero, as a plain XOR
    // would.
    return m_Center.GetHashCode() ^ ValueHashShiftLeft(m_Extents.GetHashCode(), 2);
}

bool Bounds::Equals(Ref<System::Object> other) const
{
    // Null unless the object is a boxed Bounds, so other types compare unequal.
    const Bounds* that = UnboxExactValue<Bounds>(other);
    return that != nullptr && m_Center.Equals(BoxValueOf(that->m_Center)) &&
           m_Extents.Equals(BoxValueOf(that->m_Extents));
}

Ref<System::String> Bounds::ToString() const
{
    return FormatBoxedValues("Bounds(centre {0}, extents {1})", m_Center, m_Extents);
}
} // namespace VeltoEngine
