#pragma once
// tovanix.EaseMath: stateless easing curves, angle interpolation, nearest
// points and approximate comparisons for effect code. Single precision
// throughout (pi is the single-precision 3.1415927), so results match the
// curves the effects were tuned with. Degenerate inputs are not guarded:
// SmoothStep with min == max and NearestPointOnLine with equal ends give
// non-finite results, as the callers' data never produces them.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
class EaseMath : public System::Object
{
public:
    // The eased fraction is formed from t first, then clamped by the lerp.
    static float SmoothLerp(float a, float b, float t);
    static float EaseOutLerp(float a, float b, float t);
    static float EaseInLerp(float a, float b, float t);
    // t is clamped first; the curve overshoots b and settles on it at t = 1.
    static float OvershootLerp(float a, float b, float t);
    static float SmoothStep(float x, float min, float max);
    static float LerpUnclamped(float a, float b, float t);
    static VeltoEngine::Vector3 NearestPointOnLine(VeltoEngine::Vector3 lineStart, VeltoEngine::Vector3 lineEnd,
                                                   VeltoEngine::Vector3 point);
    static VeltoEngine::Vector3 NearestPointOnSegment(VeltoEngine::Vector3 lineStart, VeltoEngine::Vector3 lineEnd,
                                                      VeltoEngine::Vector3 point);
    static float DecayingBounce(float x);
    static bool ApproxEqual(float value, float target, float range);
    static bool ApproxEqualVector(VeltoEngine::Vector3 value, VeltoEngine::Vector3 target, float range);
    // Takes the shorter way round; the result is not wrapped into [0, 360).
    static float AngleLerp(float start, float end, float t);

    static void DescribeClass(ambrel::ClassBuilder<EaseMath>& c);
};
} // namespace tovanix
