/*
 * Makes the named colours and does the arithmetic, comparison, hashing and text form of a colour.
 * Equal and GetHashCode both go through ToVector4 and leave the work to Vector4, while Equals
 * unboxes the other object and compares it channel by channel.
 */
#include "Scripts/VeltoEngine/Color.h"

#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/ValueTypeSupport.h"

namespace VeltoEngine
{
Color Color::Red()
{
    return Color(1.0f, 0.0f, 0.0f, 1.0f);
}

Color Color::Green()
{
    return Color(0.0f, 1.0f, 0.0f, 1.0f);
}

Color Color::Blue()
{
    return Color(0.0f, 0.0f, 1.0f, 1.0f);
}

Color Color::White()
{
    return Color(1.0f, 1.0f, 1.0f, 1.0f);
}

Color Color::Black()
{
    return Color(0.0f, 0.0f, 0.0f, 1.0f);
}

Color Color::Grey()
{
    return Color(0.5f, 0.5f, 0.5f, 1.0f);
}

Color Color::Cyan()
{
    return Color(0.0f, 1.0f, 1.0f, 1.0f);
}

Color Color::Magenta()
{
    return Color(1.0f, 0.0f, 1.0f, 1.0f);
}

Color Color::Yellow()
{
    // Not pure (1, 1, 0): green is about 0.92 and blue slightly above 0.
    return Color(1.0f, 0.92156863f, 0.015686275f, 1.0f);
}

Color Color::TransparentBlack()
{
    return Color(0.0f, 0.0f, 0.0f, 0.0f);
}

Vector4 Color::ToVector4(Color c)
{
    return Vector4(c.r, c.g, c.b, c.a);
}

Color Color::MultiplyByScalar(Color c, float s)
{
    // Alpha is scaled too: White times 0.5 gives (0.5, 0.5, 0.5, 0.5).
    return Color(c.r * s, c.g * s, c.b * s, c.a * s);
}

Color Color::LerpClamped(Color from, Color to, float t)
{
    // Without this, t = 2 from 0.2 to 0.6 would run on to 1.0; limited to 1 it stops at 0.6.
    t = Mathf::ClampUnit(t);
    return Color(from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
                 from.a + (to.a - from.a) * t);
}

bool Color::Equal(Color first, Color second)
{
    return Vector4::Equal(ToVector4(first), ToVector4(second));
}

int32_t Color::GetHashCode() const
{
    return ToVector4(*this).GetHashCode();
}

bool Color::Equals(Ref<System::Object> other) const
{
    // Null here means there is no Color to compare with, and the result is false.
    const Color* that = UnboxExactValue<Color>(other);
    return that != nullptr && ValueFloatEquals(r, that->r) && ValueFloatEquals(g, that->g) &&
           ValueFloatEquals(b, that->b) && ValueFloatEquals(a, that->a);
}

Ref<System::String> Color::ToString() const
{
    return FormatBoxedValues("Color({0:F3}, {1:F3}, {2:F3}, {3:F3})", r, g, b, a);
}
} // namespace VeltoEngine
