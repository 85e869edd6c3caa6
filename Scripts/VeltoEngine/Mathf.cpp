/*
 * Implements the scalar maths of script code, from trigonometry and rounding to clamping,
 * interpolation and a damped spring. The functions keep no state; the spring's velocity belongs to
 * the caller and is passed in by reference. Conversions to int go through SaturateToInt, and both
 * even-rounding functions share one double-precision helper. DampTowardsWithFrameTime is the one
 * that reads the outside world, taking the frame's delta time from Time.
 */
#include "Scripts/VeltoEngine/Mathf.h"

#include <cmath>

#include "Platform/corlib/Math.h"
#include "Scripts/VeltoEngine/Time.h"

namespace VeltoEngine
{
int32_t Mathf::SaturateToInt(double value)
{
    // Converting a double outside the int range is undefined in C++.
    if (std::isnan(value))
        return 0;
    // The cast truncates towards zero, so 2147483647.9 is still convertible and only values from
    // 2147483648 up need the clamp. On the negative side -2147483648.5 truncates to the minimum,
    // which is why that bound is one lower.
    if (value >= 2147483648.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483649.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

float Mathf::Sin(float f)
{
    return static_cast<float>(std::sin(static_cast<double>(f)));
}

float Mathf::Cos(float f)
{
    return static_cast<float>(std::cos(static_cast<double>(f)));
}

float Mathf::Tan(float f)
{
    return static_cast<float>(std::tan(static_cast<double>(f)));
}

float Mathf::Acos(float f)
{
    return static_cast<float>(std::acos(static_cast<double>(f)));
}

float Mathf::Pow(float f, float p)
{
    return static_cast<float>(std::pow(static_cast<double>(f), static_cast<double>(p)));
}

float Mathf::Sqrt(float f)
{
    return std::sqrt(f);
}

float Mathf::Abs(float f)
{
    return std::fabs(f);
}

float Mathf::LogBase(float value, float base)
{
    return static_cast<float>(System::Math::Log(value, base));
}

float Mathf::Ceil(float f)
{
    return std::ceil(f);
}

float Mathf::Floor(float f)
{
    return std::floor(f);
}

int32_t Mathf::CeilToInt(float f)
{
    return SaturateToInt(std::ceil(static_cast<double>(f)));
}

int32_t Mathf::FloorToInt(float f)
{
    return SaturateToInt(std::floor(static_cast<double>(f)));
}

namespace
{
// Rounds to the nearest whole number with ties to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2
// and -3.5 gives -4. NaN fails the comparisons and comes out of ceil as NaN, which SaturateToInt
// later turns into 0.
double MathfRoundEvenDouble(double x)
{
    double whole = 0.0;
    double fraction = std::modf(x, &whole);
    if (x >= 0.0)
    {
        if (fraction == 0.5)
            return std::fmod(whole, 2.0) == 0.0 ? whole : whole + 1.0;
        // Adding 0.5 has to happen in double. In single precision 0.49999997 + 0.5 rounds up to 1,
        // and the result would be 1 instead of 0.
        return std::floor(x + 0.5);
    }
    if (fraction == -0.5)
        return std::fmod(whole, 2.0) == 0.0 ? whole : whole - 1.0;
    return std::ceil(x - 0.5);
}
} // namespace

float Mathf::RoundEven(float f)
{
    return static_cast<float>(MathfRoundEvenDouble(f));
}

int32_t Mathf::RoundToIntEven(float f)
{
    return SaturateToInt(MathfRoundEvenDouble(f));
}

float Mathf::SignOf(float f)
{
    return f >= 0.0f ? 1.0f : -1.0f;
}

float Mathf::MinFloat(float a, float b)
{
    // A comparison with NaN is false, so if either argument is NaN the result is b. MaxFloat
    // behaves the same way, which makes the argument order matter.
    return a < b ? a : b;
}

float Mathf::MaxFloat(float a, float b)
{
    return a > b ? a : b;
}

int32_t Mathf::MinInt(int32_t a, int32_t b)
{
    return a >= b ? b : a;
}

int32_t Mathf::MaxInt(int32_t a, int32_t b)
{
    return a <= b ? b : a;
}

float Mathf::ClampFloat(float value, float min, float max)
{
    // The lower bound is tested first, so with min 10 and max 0 a value of 5 gives 10. A NaN value
    // passes both tests and is returned unchanged.
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

int32_t Mathf::ClampInt(int32_t value, int32_t min, int32_t max)
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

float Mathf::ClampUnit(float value)
{
    if (value < 0.0f)
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

float Mathf::LerpClamped(float a, float b, float t)
{
    return (b - a) * ClampUnit(t) + a;
}

float Mathf::InverseLerpClamped(float a, float b, float value)
{
    // Equal ends would make the division below 0/0 or infinite, so they give 0 whatever the value.
    if (a == b)
        return 0.0f;
    return ClampUnit((value - a) / (b - a));
}

bool Mathf::NearlyEqual(float a, float b)
{
    float absA = std::fabs(a);
    float absB = std::fabs(b);
    float larger = absA > absB ? absA : absB;
    // The comparison is strict, so the absolute floor is what lets 0 equal 0. For values near 1000
    // the tolerance is about 0.001.
    return std::fabs(b - a) < MaxFloat(9.9999997e-07f * larger, SmallestFloat * 8.0f);
}

float Mathf::Wrap(float t, float length)
{
    // floor rather than truncation keeps negative input in range for a positive length: Wrap(-1,
    // 3) is -1 + 3 = 2.
    return t - std::floor(t / length) * length;
}

float Mathf::TriangleWave(float t, float length)
{
    // Rises from 0 to length and falls back over a period of twice the length. With length 3, t =
    // 5 gives 3 - |5 - 3| = 1.
    return length - std::fabs(Wrap(t, length + length) - length);
}

float Mathf::DampTowards(float current, float target, float& velocity, float smoothing, float speedLimit,
                         float deltaTime)
{
    // The lower limit keeps omega finite when the caller passes zero or a negative smoothing.
    smoothing = MaxFloat(0.0001f, smoothing);
    float omega = 2.0f / smoothing;
    float x = omega * deltaTime;
    // A rational approximation of exp(-x), the decay of the spring over this step. It is 1 at x =
    // 0, so a zero delta leaves the position where it was.
    float k = 1.0f / (((1.0f + x) + x * (0.48f * x)) + x * (x * (0.235f * x)));
    float change = current - target;
    float requestedTarget = target;
    // Limits the distance the spring acts on: a speed limit of 10 with smoothing 0.5 allows 5
    // units. The target is then moved to match the shortened distance, while requestedTarget keeps
    // the real one for the overshoot test.
    float maxChange = speedLimit * smoothing;
    if (change > maxChange)
        change = maxChange;
    if (change < -maxChange)
        change = -maxChange;
    target = current - change;
    float temp = (velocity + omega * change) * deltaTime;
    float output = target + (change + temp) * k;
    float newVelocity;
    // True when the step passes the requested target: going from 9 to 10 with an output of 10.2,
    // both sides are true and the output snaps to 10.
    if ((requestedTarget - current > 0.0f) == (output > requestedTarget))
    {
        output = requestedTarget;
        // Dividing by a zero delta would store NaN and poison every later step.
        newVelocity = deltaTime != 0.0f ? (output - requestedTarget) / deltaTime : 0.0f;
    }
    else
    {
        newVelocity = (velocity - omega * temp) * k;
    }
    velocity = newVelocity;
    return output;
}

float Mathf::DampTowardsWithFrameTime(float current, float target, float& velocity, float smoothing)
{
    // An infinite limit makes maxChange infinite, because smoothing is at least 0.0001 by then, so
    // neither distance clamp takes effect.
    return DampTowards(current, target, velocity, smoothing, Infinity, Time::get_deltaTime());
}

void Mathf::DescribeClass(ambrel::ClassBuilder<Mathf>& c)
{
    c.Flags(ambrel::kTypeAttrSealed);
}
} // namespace VeltoEngine
