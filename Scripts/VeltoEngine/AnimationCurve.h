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
// The engine's key layout: time, value, incoming and outgoing slope.
struct Keyframe
{
    float m_Time = 0.0f;
    float m_Value = 0.0f;
    float m_InTangent = 0.0f;
    float m_OutTangent = 0.0f;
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
