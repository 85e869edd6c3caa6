/*
 * A smaller set of operations on four floats: subtracting, dividing, measuring, comparing and
 * converting to and from three floats. Equal runs through Subtract and LengthSquared, so the order
 * of the sums there also decides its result. Going to three floats drops w and coming back sets it
 * to 0, so a round trip loses it.
 */
#include "Scripts/VeltoEngine/Vector4.h"

#include "Platform/corlib/Exceptions.h"
#include "Scripts/VeltoEngine/ValueTypeSupport.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
Vector4 Vector4::Zero()
{
    return Vector4(0.0f, 0.0f, 0.0f, 0.0f);
}

Vector4 Vector4::Subtract(Vector4 a, Vector4 b)
{
    return Vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}

Vector4 Vector4::DivideByScalar(Vector4 a, float s)
{
    return Vector4(a.x / s, a.y / s, a.z / s, a.w / s);
}

float Vector4::DotProduct(Vector4 a, Vector4 b)
{
    return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w;
}

float Vector4::LengthSquared() const
{
    return ((x * x + y * y) + z * z) + w * w;
}

float Vector4::LengthSquaredOfVector(Vector4 v)
{
    return v.LengthSquared();
}

bool Vector4::Equal(Vector4 a, Vector4 b)
{
    // A NaN component makes the sum NaN and the comparison false, so such a vector is not Equal to
    // itself.
    return Subtract(a, b).LengthSquared() < 9.9999994e-11f;
}

float Vector4::GetComponentAt(int32_t index) const
{
    switch (index)
    {
    case 0:
        return x;
    case 1:
        return y;
    case 2:
        return z;
    case 3:
        return w;
    default:
        Raise<System::IndexOutOfRangeException>("Invalid Vector4 index.");
        return 0.0f;
    }
}

void Vector4::SetComponentAt(int32_t index, float value)
{
    switch (index)
    {
    case 0:
        x = value;
        break;
    case 1:
        y = value;
        break;
    case 2:
        z = value;
        break;
    case 3:
        w = value;
        break;
    default:
        Raise<System::IndexOutOfRangeException>("Invalid Vector4 index.");
    }
}

Vector4 Vector4::FromVector3(const Vector3& v)
{
    return Vector4(v.x, v.y, v.z, 0.0f);
}

Vector3 Vector4::ToVector3(Vector4 a)
{
    return Vector3(a.x, a.y, a.z);
}

int32_t Vector4::GetHashCode() const
{
    // The components are moved by different amounts so that equal hashes do not cancel: four
    // hashes of 8 combine as 8 ^ 32 ^ 2 ^ 4 = 46.
    return ValueFloatHash(x) ^ ValueHashShiftLeft(ValueFloatHash(y), 2) ^ ValueHashShiftRight(ValueFloatHash(z), 2) ^
           ValueHashShiftRight(ValueFloatHash(w), 1);
}

bool Vector4::Equals(Ref<System::Object> other) const
{
    const Vector4* that = UnboxExactValue<Vector4>(other);
    return that != nullptr && ValueFloatEquals(x, that->x) && ValueFloatEquals(y, that->y) &&
           ValueFloatEquals(z, that->z) && ValueFloatEquals(w, that->w);
}

Ref<System::String> Vector4::ToString() const
{
    // The arguments must follow the order of the placeholders in the shared format, which prints
    // two decimals for each.
    return FormatBoxedValues(kFourComponentFormat, x, y, z, w);
}
} // namespace VeltoEngine
