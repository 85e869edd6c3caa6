/*
 * Stores a rectangle as corner and size and derives the far edges on demand, so xMax and yMax are
 * sums and not fields. The setter chosen decides what moves: SetX shifts the whole rectangle,
 * while SetXMin and SetXMax move one edge and resize it. Sizes may become negative, and they stay
 * so until WithPositiveSize, which OverlapsRectOrderingFirst applies on request.
 */
#include "Scripts/VeltoEngine/Rect.h"

#include "Scripts/VeltoEngine/ValueTypeSupport.h"

namespace VeltoEngine
{
void Rect::Set(float x, float y, float width, float height)
{
    *this = Rect(x, y, width, height);
}

Rect Rect::FromMinMax(float xmin, float ymin, float xmax, float ymax)
{
    // An xmax below xmin is kept as a negative width.
    return Rect(xmin, ymin, xmax - xmin, ymax - ymin);
}

float Rect::GetX() const
{
    return m_XMin;
}

void Rect::SetX(float value)
{
    m_XMin = value;
}

float Rect::GetY() const
{
    return m_YMin;
}

void Rect::SetY(float value)
{
    m_YMin = value;
}

float Rect::GetWidth() const
{
    return m_Width;
}

void Rect::SetWidth(float value)
{
    m_Width = value;
}

float Rect::GetHeight() const
{
    return m_Height;
}

void Rect::SetHeight(float value)
{
    m_Height = value;
}

Vector2 Rect::GetPosition() const
{
    return Vector2(m_XMin, m_YMin);
}

Vector2 Rect::GetMin() const
{
    return Vector2(m_XMin, m_YMin);
}

Vector2 Rect::GetSize() const
{
    return Vector2(m_Width, m_Height);
}

Vector2 Rect::GetCenter() const
{
    return Vector2(m_XMin + m_Width * 0.5f, m_YMin + m_Height * 0.5f);
}

Vector2 Rect::GetMax() const
{
    return Vector2(m_Width + m_XMin, m_Height + m_YMin);
}

float Rect::GetXMin() const
{
    return m_XMin;
}

float Rect::GetYMin() const
{
    return m_YMin;
}

float Rect::GetXMax() const
{
    return m_Width + m_XMin;
}

float Rect::GetYMax() const
{
    return m_Height + m_YMin;
}

void Rect::SetXMin(float value)
{
    // The far edge must be read before m_XMin changes, since it is computed from it. With x 2 and
    // width 3, SetXMin(4) keeps xMax at 5 and leaves width 1.
    float xMax = GetXMax();
    m_XMin = value;
    m_Width = xMax - value;
}

void Rect::SetYMin(float value)
{
    float yMax = GetYMax();
    m_YMin = value;
    m_Height = yMax - value;
}

void Rect::SetXMax(float value)
{
    m_Width = value - m_XMin;
}

void Rect::SetYMax(float value)
{
    m_Height = value - m_YMin;
}

bool Rect::ContainsPoint(Vector2 p) const
{
    // Of two rectangles that meet at x = 5, only the right one contains a point on that edge.
    return p.x >= m_XMin && p.x < m_XMin + m_Width && p.y >= m_YMin && p.y < m_YMin + m_Height;
}

bool Rect::ContainsPoint3(Vector3 p) const
{
    return ContainsPoint(Vector2(p.x, p.y));
}

// Changes its own copy, one axis at a time. x 5 with width -3 has xMax 2, so it becomes x 2 with
// width 3 and covers the same span.
Rect Rect::WithPositiveSize(Rect r)
{
    float xMax = r.m_XMin + r.m_Width;
    if (r.m_XMin > xMax)
    {
        float x = r.m_XMin;
        r.m_XMin = xMax;
        r.m_Width = x - xMax;
    }
    float yMax = r.m_YMin + r.m_Height;
    if (r.m_YMin > yMax)
    {
        float y = r.m_YMin;
        r.m_YMin = yMax;
        r.m_Height = y - yMax;
    }
    return r;
}

bool Rect::OverlapsRect(Rect other) const
{
    return other.GetXMax() > GetXMin() && other.GetXMin() < GetXMax() && other.GetYMax() > GetYMin() &&
           other.GetYMin() < GetYMax();
}

// The plain test takes edges as stored: x 5, width -3 against x 3, width 1 fails, since 4 is not
// above 5. Ordered first, the span is 2 to 5 and the x test passes.
bool Rect::OverlapsRectOrderingFirst(Rect other, bool orderFirst) const
{
    if (!orderFirst)
        return OverlapsRect(other);
    return WithPositiveSize(*this).OverlapsRect(WithPositiveSize(other));
}

bool Rect::Equal(Rect a, Rect b)
{
    return a.m_XMin == b.m_XMin && a.m_YMin == b.m_YMin && a.m_Width == b.m_Width && a.m_Height == b.m_Height;
}

bool Rect::NotEqual(Rect a, Rect b)
{
    return !Equal(a, b);
}

int32_t Rect::GetHashCode() const
{
    // m_Width takes the left shift and m_YMin comes after it, which differs from the declaration
    // order.
    return ValueFloatHash(m_XMin) ^ ValueHashShiftLeft(ValueFloatHash(m_Width), 2) ^
           ValueHashShiftRight(ValueFloatHash(m_YMin), 2) ^ ValueHashShiftRight(ValueFloatHash(m_Height), 1);
}

bool Rect::Equals(Ref<System::Object> other) const
{
    const Rect* that = UnboxExactValue<Rect>(other);
    return that != nullptr && ValueFloatEquals(m_XMin, that->m_XMin) && ValueFloatEquals(m_YMin, that->m_YMin) &&
           ValueFloatEquals(m_Width, that->m_Width) && ValueFloatEquals(m_Height, that->m_Height);
}

Ref<System::String> Rect::ToString() const
{
    return FormatBoxedValues("Rect(x {0:F2}, y {1:F2}, width {2:F2}, height {3:F2})", m_XMin, m_YMin, m_Width,
                             m_Height);
}
} // namespace VeltoEngine
