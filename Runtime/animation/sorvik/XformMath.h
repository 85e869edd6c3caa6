#pragma once
// Quaternion, vector and xform arithmetic shared by the value-array, skeleton
// and human-pose code. Quaternions are float4 (x, y, z, w), w the scalar part.
// Positions and scales are float3 slots whose fourth lane is kept 0: nothing
// here reads lane w of a position or scale, and every float3 result has w 0.
// Pure inline functions; no state.
#include <cmath>

#include "Runtime/animation/sorvik/Xform.h"

namespace sorvik
{
inline float4 QuatIdentity()
{
    return {0.0f, 0.0f, 0.0f, 1.0f};
}

inline xform XformIdentity()
{
    return xform{};
}

inline float4 operator+(const float4& a, const float4& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline float4 operator-(const float4& a, const float4& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline float4 operator*(const float4& a, float k)
{
    return {a.x * k, a.y * k, a.z * k, a.w * k};
}
inline float4 operator-(const float4& a)
{
    return {-a.x, -a.y, -a.z, -a.w};
}
inline float4 Mul(const float4& a, const float4& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}

inline float3 operator+(const float3& a, const float3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, 0.0f};
}
inline float3 operator-(const float3& a, const float3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}
inline float3 operator*(const float3& a, float k)
{
    return {a.x * k, a.y * k, a.z * k, 0.0f};
}
inline float3 Mul(const float3& a, const float3& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z, 0.0f};
}

inline float Dot3(const float3& a, const float3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float3 Cross(const float3& a, const float3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
inline float Length3(const float3& a)
{
    return std::sqrt(Dot3(a, a));
}
// Zero for a zero vector.
inline float3 Normalize3(const float3& a)
{
    const float length = Length3(a);
    return length > 0.0f ? a * (1.0f / length) : float3{};
}

inline float Dot4(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// Hamilton product p ⊗ m.
inline float4 QuatMul(const float4& p, const float4& m)
{
    return {p.w * m.x + p.x * m.w + p.y * m.z - p.z * m.y, p.w * m.y + p.y * m.w + p.z * m.x - p.x * m.z,
            p.w * m.z + p.z * m.w + p.x * m.y - p.y * m.x, p.w * m.w - p.x * m.x - p.y * m.y - p.z * m.z};
}

inline float4 QuatConj(const float4& q)
{
    return {-q.x, -q.y, -q.z, q.w};
}

// A quaternion of zero (or non-finite) length has no direction: it normalises
// to the identity instead of to lanes multiplied by infinity.
inline float4 QuatNormalize(const float4& q)
{
    const float lengthSquared = Dot4(q, q);
    if (!(lengthSquared > 0.0f) || !std::isfinite(lengthSquared))
        return QuatIdentity();
    return q * (1.0f / std::sqrt(lengthSquared));
}

// q negated when it lies in the other hemisphere than the reference (the sign
// bit of the dot product, so -0 flips too).
inline float4 QuatAlign(const float4& reference, const float4& q)
{
    return std::signbit(Dot4(reference, q)) ? -q : q;
}

// The rotation q weighted by w: the vector part scaled, then normalised.
inline float4 QuatWeight(const float4& q, float w)
{
    return QuatNormalize({q.x * w, q.y * w, q.z * w, q.w});
}

inline float3 AsFloat3(const float4& v)
{
    return {v.x, v.y, v.z, 0.0f};
}

// The vector v rotated by the unit quaternion q: v + (R(q) − I)·v. A
// non-unit q is used as given.
inline float3 QuatRotate(const float4& q, const float3& v)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return {v.x + (-2 * y * y - 2 * z * z) * v.x + (2 * x * y - 2 * w * z) * v.y + (2 * x * z + 2 * w * y) * v.z,
            v.y + (2 * x * y + 2 * w * z) * v.x + (-2 * z * z - 2 * x * x) * v.y + (2 * y * z - 2 * w * x) * v.z,
            v.z + (2 * x * z - 2 * w * y) * v.x + (2 * y * z + 2 * w * x) * v.y + (-2 * x * x - 2 * y * y) * v.z, 0.0f};
}

// The shortest-arc rotation turning a towards b, normalised.
inline float4 QuatFromTo(const float3& a, const float3& b)
{
    const float3 axis = Cross(a, b);
    return QuatNormalize({axis.x, axis.y, axis.z, Dot3(a, b) + Length3(a) * Length3(b)});
}

// 1 for a lane whose magnitude is below 1e-9, so a collapsed scale never
// divides.
inline float SafeRcp(float x)
{
    return 1.0f / (std::fabs(x) < 1e-9f ? 1.0f : x);
}
inline float3 SafeRcp(const float3& v)
{
    return {SafeRcp(v.x), SafeRcp(v.y), SafeRcp(v.z), 0.0f};
}

// Parent global ∘ child local → child global (rotation not normalised).
inline xform XformMul(const xform& parent, const xform& local)
{
    xform result;
    result.t = parent.t + QuatRotate(parent.q, Mul(parent.s, local.t));
    result.q = QuatMul(parent.q, local.q);
    result.s = Mul(parent.s, local.s);
    return result;
}

// The child's local from its global and the parent's global.
inline xform XformInvMul(const xform& parent, const xform& global)
{
    const float3 inverseScale = SafeRcp(parent.s);
    xform result;
    result.t = Mul(QuatRotate(QuatConj(parent.q), global.t - parent.t), inverseScale);
    result.q = QuatMul(QuatConj(parent.q), global.q);
    result.s = Mul(global.s, inverseScale);
    return result;
}
} // namespace sorvik
