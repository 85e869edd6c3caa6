/*
 * Computes interpolation, nearest points and tolerance tests from the arguments alone, with no
 * shared state. The three basic eases shape t and pass it to one clamped lerp, while the
 * overshoot, unclamped and angle versions do their own blending so that results may leave the
 * range between the ends.
 */
#include "Scripts/Game/Effects/EaseMath.h"

#include <cmath>

#include "Scripts/VeltoEngine/Mathf.h"

namespace tovanix
{
using VeltoEngine::Vector3;

namespace
{
constexpr float kEasePi = 3.1415927f;

float ClampedLerp(float a, float b, float s)
{
    return VeltoEngine::Mathf::LerpClamped(a, b, s);
}

// v over its length, or zero when the length is not above 1e-5.
Vector3 Direction(Vector3 v)
{
    const float length = Vector3::LengthOfVector(v);
    // Written as a negated test so that a NaN length also yields zero.
    if (!(length > 1e-5f))
        return Vector3::Zero();
    return v / length;
}
} // namespace

float EaseMath::SmoothLerp(float a, float b, float t)
{
    // For t = 0.25 the fraction is 0.0625 * 2.5 = 0.15625. Past 1 the polynomial turns back: t = 2
    // gives -4, which clamps to a, not b.
    return ClampedLerp(a, b, t * t * (3.0f - 2.0f * t));
}

float EaseMath::EaseOutLerp(float a, float b, float t)
{
    // A quarter sine wave, fast first: t = 0.5 gives about 0.707.
    return ClampedLerp(a, b, std::sin(t * kEasePi * 0.5f));
}

float EaseMath::EaseInLerp(float a, float b, float t)
{
    // The mirrored curve, slow first: t = 0.5 gives about 0.293.
    return ClampedLerp(a, b, 1.0f - std::cos(t * kEasePi * 0.5f));
}

float EaseMath::OvershootLerp(float a, float b, float t)
{
    // Without this clamp, t above 1 would give pow a negative base with a fractional exponent,
    // which is NaN.
    const float c = VeltoEngine::Mathf::ClampUnit(t);
    const float s =
        (std::sin(c * kEasePi * (0.2f + 2.5f * c * c * c)) * std::pow(1.0f - c, 2.2f) + c) * (1.0f + 1.2f * (1.0f - c));
    return a + (b - a) * s;
}

float EaseMath::SmoothStep(float x, float min, float max)
{
    const float c = VeltoEngine::Mathf::ClampFloat(x, min, max);
    // For x = 15 between 10 and 20, u is 0.5 and the result 0.75 - 0.25 = 0.5.
    const float u = (c - min) / (max - min);
    return 3.0f * u * u - 2.0f * u * u * u;
}

float EaseMath::LerpUnclamped(float a, float b, float t)
{
    return (1.0f - t) * a + b * t;
}

Vector3 EaseMath::NearestPointOnLine(Vector3 lineStart, Vector3 lineEnd, Vector3 point)
{
    const Vector3 dir = Direction(lineEnd - lineStart);
    const float along = Vector3::DotProduct(point - lineStart, dir) / Vector3::DotProduct(dir, dir);
    return lineStart + dir * along;
}

Vector3 EaseMath::NearestPointOnSegment(Vector3 lineStart, Vector3 lineEnd, Vector3 point)
{
    const Vector3 span = lineEnd - lineStart;
    const Vector3 dir = Direction(span);
    const float along = Vector3::DotProduct(point - lineStart, dir) / Vector3::DotProduct(dir, dir);
    // Limits the distance to the segment: for ends at x = 0 and x = 10, a point at x = 14 projects
    // to 14 and returns the end at 10.
    return lineStart + dir * VeltoEngine::Mathf::ClampFloat(along, 0.0f, Vector3::LengthOfVector(span));
}

float EaseMath::DecayingBounce(float x)
{
    // The squared term makes the bounces quicken as x goes from 0 to 1, while the factor 1 - x
    // shrinks them to zero at x = 1.
    return std::fabs(std::sin(6.28f * (x + 1.0f) * (x + 1.0f)) * (1.0f - x));
}

bool EaseMath::ApproxEqual(float value, float target, float range)
{
    return std::fabs(value - target) < range;
}

bool EaseMath::ApproxEqualVector(Vector3 value, Vector3 target, float range)
{
    // Compares squares to avoid a square root; a negative range therefore acts as its magnitude,
    // while in ApproxEqual it never matches.
    return Vector3::LengthSquaredOfVector(value - target) < range * range;
}

float EaseMath::AngleLerp(float start, float end, float t)
{
    const float d = end - start;
    // Going from 350 to 10, d is -340, so the path is 350 + 20 * t and the midpoint is 360. The
    // mirrored case below goes from 10 down to 350 with midpoint 0. Both expect angles within one
    // turn.
    if (d < -180.0f)
        return start + ((360.0f - start) + end) * t;
    if (d > 180.0f)
        return start - ((360.0f - end) + start) * t;
    return start + d * t;
}

void EaseMath::DescribeClass(ambrel::ClassBuilder<EaseMath>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.VELTO_METHOD(EaseMath, SmoothLerp, kStatic)
        .VELTO_METHOD(EaseMath, EaseOutLerp, kStatic)
        .VELTO_METHOD(EaseMath, EaseInLerp, kStatic)
        .VELTO_METHOD(EaseMath, OvershootLerp, kStatic)
        .VELTO_METHOD(EaseMath, SmoothStep, kStatic)
        .VELTO_METHOD(EaseMath, LerpUnclamped, kStatic)
        .VELTO_METHOD(EaseMath, NearestPointOnLine, kStatic)
        .VELTO_METHOD(EaseMath, NearestPointOnSegment, kStatic)
        .VELTO_METHOD(EaseMath, DecayingBounce, kStatic)
        .Method<&EaseMath::ApproxEqual>("ApproxEqual", kStatic)
        .Method<&EaseMath::ApproxEqualVector>("ApproxEqual", kStatic);
}
} // namespace tovanix
