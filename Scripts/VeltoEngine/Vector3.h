#pragma once
// VeltoEngine.Vector3: three singles (12 bytes, packed; the engine's own
// 3-float vector has the same layout) for points, directions and scales.
// Results follow the written order of operations bit for bit: the sources are
// built without contraction into fused multiply-adds. Pure values except
// RotateTowards, an internal call.
#include <cstdint>

#include "Platform/ambrel/ManagedObject.h"

namespace VeltoEngine
{
struct Vector3
{
    float x, y, z;

    Vector3() = default;
    constexpr Vector3(float inX, float inY, float inZ)
        : x(inX)
        , y(inY)
        , z(inZ)
    {
    }
    constexpr Vector3(float inX, float inY)
        : x(inX)
        , y(inY)
        , z(0.0f)
    {
    }

    static Vector3 Zero();
    static Vector3 One();
    static Vector3 Up();
    static Vector3 Down();
    static Vector3 Right();
    static Vector3 Left();
    static Vector3 Forward();
    static Vector3 Back();

    static Vector3 Add(Vector3 a, Vector3 b);
    static Vector3 Subtract(Vector3 a, Vector3 b);
    static Vector3 Negate(Vector3 a);
    static Vector3 MultiplyByScalar(Vector3 a, float s);
    static Vector3 ScalarTimesVector(float s, Vector3 a);
    static Vector3 DivideByScalar(Vector3 a, float s);
    static float DotProduct(Vector3 a, Vector3 b);
    static Vector3 CrossProduct(Vector3 a, Vector3 b);
    float Length() const;
    static float LengthOfVector(Vector3 v);
    float LengthSquared() const;
    static float LengthSquaredOfVector(Vector3 v);
    // Zero unless the length is above 1e-5.
    static Vector3 NormalizeVector(Vector3 v);
    Vector3 Normalized() const;
    void NormalizeInPlace();
    static float DistanceBetween(Vector3 a, Vector3 b);
    // 0 to 180 degrees; a zero vector gives 90.
    static float AngleDegrees(Vector3 from, Vector3 to);
    static Vector3 LerpClamped(Vector3 a, Vector3 b, float t);
    // The target itself when within maxDelta (or at it, or the distance is NaN).
    static Vector3 StepTowards(Vector3 current, Vector3 target, float maxDelta);
    // Internal call; raises MissingMethodException while no native is registered.
    static Vector3 RotateTowards(Vector3 current, Vector3 target, float maxAngleStep, float maxLengthStep);
    static Vector3 ComponentMin(Vector3 a, Vector3 b);
    static Vector3 ComponentMax(Vector3 a, Vector3 b);
    // Squared distance below 9.9999994e-11; NotEqual is its negation (true for NaN).
    static bool Equal(Vector3 a, Vector3 b);
    static bool NotEqual(Vector3 a, Vector3 b);
    // Index 0 to 2; any other raises IndexOutOfRangeException and changes nothing.
    float GetComponentAt(int32_t index) const;
    void SetComponentAt(int32_t index, float value);

    int32_t GetHashCode() const;
    bool Equals(Ref<System::Object> other) const;
    Ref<System::String> ToString() const;
};
static_assert(sizeof(Vector3) == 12);

inline Vector3 operator+(Vector3 a, Vector3 b)
{
    return Vector3::Add(a, b);
}
inline Vector3 operator-(Vector3 a, Vector3 b)
{
    return Vector3::Subtract(a, b);
}
inline Vector3 operator-(Vector3 a)
{
    return Vector3::Negate(a);
}
inline Vector3 operator*(Vector3 a, float s)
{
    return Vector3::MultiplyByScalar(a, s);
}
inline Vector3 operator*(float s, Vector3 a)
{
    return Vector3::ScalarTimesVector(s, a);
}
inline Vector3 operator/(Vector3 a, float s)
{
    return Vector3::DivideByScalar(a, s);
}
} // namespace VeltoEngine
