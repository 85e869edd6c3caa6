#pragma once
// VeltoEngine.Keyframe and VeltoEngine.AnimationCurve: a keyed float curve as
// script code sees it. The curve's one field leads to the engine's curve
// record, which the engine makes from the keys (or from stored scene data)
// and which the wrapper's finaliser frees. Outside its keys the curve clamps.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine
{
// The engine's key layout: time, value, incoming and outgoing slope, so that
// key arrays cross to native code unchanged. The properties neither check nor
// clamp.
struct Keyframe
{
    float time = 0.0f;
    float value = 0.0f;
    float inSlope = 0.0f;
    float outSlope = 0.0f;

    Keyframe() = default;
    // Both slopes 0.
    constexpr Keyframe(float inTime, float inValue)
        : time(inTime)
        , value(inValue)
    {
    }
    constexpr Keyframe(float inTime, float inValue, float inInSlope, float inOutSlope)
        : time(inTime)
        , value(inValue)
        , inSlope(inInSlope)
        , outSlope(inOutSlope)
    {
    }

    // The two script constructors; a key made from time and value has both
    // slopes 0.
    void Ctor(float inTime, float inValue) { *this = Keyframe(inTime, inValue); }
    void CtorWithSlopes(float inTime, float inValue, float inInSlope, float inOutSlope)
    {
        *this = Keyframe(inTime, inValue, inInSlope, inOutSlope);
    }

    float get_time() const { return time; }
    void set_time(float v) { time = v; }
    float get_value() const { return value; }
    void set_value(float v) { value = v; }
    float get_inSlope() const { return inSlope; }
    void set_inSlope(float v) { inSlope = v; }
    float get_outSlope() const { return outSlope; }
    void set_outSlope(float v) { outSlope = v; }
    // No storage: always 0, and what is written is dropped.
    int32_t get_keyMode() const { return 0; }
    void set_keyMode(int32_t) {}
};
static_assert(sizeof(Keyframe) == 16);

class AnimationCurve : public System::Object
{
public:
    void* m_Ptr = nullptr;

    // An empty curve (evaluates to 0), as stored fields are made before their
    // keys are read into them.
    void Ctor();
    // A curve through the keys (sorted by time by the engine).
    static Ref<AnimationCurve> FromKeys(Ref<Array<Keyframe>> keys);
    // A straight line from (timeStart, valueStart) to (timeEnd, valueEnd).
    static Ref<AnimationCurve> Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    // The curve's value at the time; NullReferenceException without a curve.
    float Evaluate(float time);
    void Finalize();

    static void DescribeClass(ambrel::ClassBuilder<AnimationCurve>& c);
};

void DescribeAnimationCurveClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
