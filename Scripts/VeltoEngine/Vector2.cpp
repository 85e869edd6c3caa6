/*
 * Arithmetic, comparison and text form for a pair of floats, with no state kept between calls. Two
 * kinds of equality live here: Equal accepts a small distance, while Equals compares component by
 * component. GetHashCode works on the separate component hashes, so two vectors that merely pass
 * Equal can hash differently.
 */
#include "Scripts/VeltoEngine/Vector2.h"

#include <cmath>

#include "Platform/corlib/Exceptions.h"
#include "Scripts/VeltoEngine/ValueTypeSupport.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
Vector2 Vector2::Zero()
{
    return Vector2(0.0f, 0.0f);
}

Vector2 Vector2::One()
{
    return Vector2(1.0f, 1.0f);
}

Vector2 Vector2::Up()
{
    return Vector2(0.0f, 1.0f);
}

Vector2 Vector2::Right()
{
    return Vector2(1.0f, 0.0f);
}

Vector2 Vector2::Add(Vector2 a, Vector2 b)
{
    return Vector2(a.x + b.x, a.y + b.y);
}

Vector2 Vector2::Subtract(Vector2 a, Vector2 b)
{
    return Vector2(a.x - b.x, a.y - b.y);
}

Vector2 Vector2::MultiplyByScalar(Vector2 a, float s)
{
    return Vector2(a.x * s, a.y * s);
}

Vector2 Vector2::ScalarTimesVector(float s, Vector2 a)
{
    return Vector2(a.x * s, a.y * s);
}

Vector2 Vector2::DivideByScalar(Vector2 a, float s)
{
    return Vector2(a.x / s, a.y / s);
}

Vector2 Vector2::MultiplyComponents(Vector2 a, Vector2 b)
{
    return Vector2(a.x * b.x, a.y * b.y);
}

float Vector2::DotProduct(Vector2 a, Vector2 b)
{
    return a.x * b.x + a.y * b.y;
}

float Vector2::Length() const
{
    return std::sqrt(x * x + y * y);
}

float Vector2::LengthSquared() const
{
    return x * x + y * y;
}

bool Vector2::Equal(Vector2 a, Vector2 b)
{
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    // The limit applies to the squared distance, about 1e-5 in plain distance: x values 0.000005
    // apart give 2.5e-11 and pass, 0.00002 apart give 4e-10 and fail.
    return dx * dx + dy * dy < 9.9999994e-11f;
}

bool Vector2::NotEqual(Vector2 a, Vector2 b)
{
    return !Equal(a, b);
}

float Vector2::GetComponentAt(int32_t index) const
{
    switch (index)
    {
    case 0:
        return x;
    case 1:
        return y;
    default:
        Raise<System::IndexOutOfRangeException>("Invalid Vector2 index.");
        return 0.0f;
    }
}

void Vector2::SetComponentAt(int32_t index, float value)
{
    switch (index)
    {
    case 0:
        x = value;
        break;
    case 1:
        y = value;
        break;
    default:
        Raise<System::IndexOutOfRangeException>("Invalid Vector2 index.");
    }
}

Vector2 Vector2::FromVector3(const Vector3& v)
{
    return Vector2(v.x, v.y);
}

Vector3 Vector2::ToVector3(Vector2 a)
{
    return Vector3(a.x, a.y, 0.0f);
}

int32_t Vector2::GetHashCode() const
{
    // Without the shift, (a, b) and (b, a) would hash alike, and a vector with x equal to y would
    // hash to 0.
    return ValueFloatHash(x) ^ ValueHashShiftLeft(ValueFloatHash(y), 2);
}

bool Vector2::Equals(Ref<System::Object> other) const
{
    // A null or a box of another type yields null here, and the && below then stops before reading
    // it.
    const Vector2* that = UnboxExactValue<Vector2>(other);
    return that != nullptr && ValueFloatEquals(x, that->x) && ValueFloatEquals(y, that->y);
}

Ref<System::String> Vector2::ToString() const
{
    return FormatBoxedValues("({0:F2}, {1:F2})", x, y);
}
} // namespace VeltoEngine
