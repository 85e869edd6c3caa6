#pragma once
// VeltoEngine.Mathf: scalar functions of script code. Singles throughout,
// except Sin, Cos, Tan, Acos, Pow, RoundEven, RoundToIntEven and LogBase, which
// compute in double and narrow the result. Conversions to int never leave the
// int range: NaN gives 0 and other values saturate.
#include <cstdint>
#include <limits>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine
{
class Mathf : public System::Object
{
public:
    // The runtime flushes denormals to zero, so the smallest float that
    // tolerances rely on is the smallest normal one.
    static constexpr bool kFlushToZero = true;
    static constexpr float SmallestFloat = kFlushToZero ? 1.1754944e-38f : 1e-45f;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    static float Sin(float f);
    static float Cos(float f);
    static float Tan(float f);
    static float Acos(float f);
    static float Pow(float f, float p);
    static float Sqrt(float f);
    static float Abs(float f);
    static float LogBase(float value, float base);
    static float Ceil(float f);
    static float Floor(float f);
    static int32_t CeilToInt(float f);
    static int32_t FloorToInt(float f);
    // Halves go to the even neighbour.
    static float RoundEven(float f);
    static int32_t RoundToIntEven(float f);
    // 1 for f >= 0, else -1 (NaN gives -1).
    static float SignOf(float f);
    static float MinFloat(float a, float b);
    static float MaxFloat(float a, float b);
    static int32_t MinInt(int32_t a, int32_t b);
    static int32_t MaxInt(int32_t a, int32_t b);
    static float ClampFloat(float value, float min, float max);
    static int32_t ClampInt(int32_t value, int32_t min, int32_t max);
    // [0, 1]; NaN stays NaN.
    static float ClampUnit(float value);
    static float LerpClamped(float a, float b, float t);
    static float InverseLerpClamped(float a, float b, float value);
    // Relative tolerance 1e-6, never below 8 times SmallestFloat.
    static bool NearlyEqual(float a, float b);
    static float Wrap(float t, float length);
    static float TriangleWave(float t, float length);
    // A critically damped spring towards target; velocity is read and written.
    // A deltaTime of 0 (a paused clock) leaves velocity 0 when the step lands
    // on the target, so later steps stay finite.
    static float DampTowards(float current, float target, float& velocity, float smoothing, float speedLimit,
                             float deltaTime);
    // DampTowards with no speed limit over the frame's delta time (an internal
    // call of VeltoEngine.Time).
    static float DampTowardsWithFrameTime(float current, float target, float& velocity, float smoothing);

    static void DescribeClass(ambrel::ClassBuilder<Mathf>& c);

private:
    static int32_t SaturateToInt(double value);
};
} // namespace VeltoEngine
