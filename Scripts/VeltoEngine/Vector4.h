/*
 * Declares a plain four-float value whose operations are static functions or const members, apart
 * from SetComponentAt, which writes in place.
 */
#pragma once
// VeltoEngine.Vector4: four singles (16 bytes, packed).
#include <cstdint>

#include "Platform/ambrel/ManagedObject.h"

namespace VeltoEngine
{
// A declaration is enough, since Vector3 appears below just as a reference parameter and a return
// type.
struct Vector3;

struct Vector4
{
    float x, y, z, w;

    // A local declared without an initialiser holds indeterminate floats, while Vector4() gives
    // zeros.
    Vector4() = default;
    constexpr Vector4(float inX, float inY, float inZ, float inW)
        : x(inX)
        , y(inY)
        , z(inZ)
        , w(inW)
    {
    }

    static Vector4 Zero();
    static Vector4 Subtract(Vector4 a, Vector4 b);
    static Vector4 DivideByScalar(Vector4 a, float s);
    static float DotProduct(Vector4 a, Vector4 b);
    float LengthSquared() const;
    static float LengthSquaredOfVector(Vector4 v);
    static bool Equal(Vector4 a, Vector4 b);
    // Index 0 to 3; any other raises IndexOutOfRangeException and changes nothing.
    float GetComponentAt(int32_t index) const;
    void SetComponentAt(int32_t index, float value);
    static Vector4 FromVector3(const Vector3& v);
    static Vector3 ToVector3(Vector4 a);

    int32_t GetHashCode() const;
    bool Equals(Ref<System::Object> other) const;
    Ref<System::String> ToString() const;
};
// UIVertex embeds this type and asserts a total of 76 bytes that counts on these 16.
static_assert(sizeof(Vector4) == 16);
} // namespace VeltoEngine
