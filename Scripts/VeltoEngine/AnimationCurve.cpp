/*
 * Binds the script classes Keyframe and AnimationCurve to the engine's native curve calls. Both
 * ways of making a curve meet in one native Init, which receives the wrapper object and its keys;
 * evaluation and cleanup later pass that same wrapper. Linear only computes two keys and then
 * takes the keyed route. The describe functions register the fields and methods under the names
 * script code uses.
 */
#include "Scripts/VeltoEngine/AnimationCurve.h"

namespace VeltoEngine
{
namespace
{
void InitCurve(System::Object* curve, System::Array* keys)
{
    static InternalCall<void(System::Object*, System::Array*)> s_Init(
        "VeltoEngine.AnimationCurve::Init(VeltoEngine.Keyframe[])");
    s_Init(curve, keys);
}
} // namespace

void AnimationCurve::Ctor()
{
    // Null stands for "no keys"; the native Init still runs, so the wrapper is set up before any
    // keys are read into it.
    InitCurve(this, nullptr);
}

Ref<AnimationCurve> AnimationCurve::FromKeys(Ref<Array<Keyframe>> keys)
{
    Ref<AnimationCurve> curve = New<AnimationCurve>();
    InitCurve(curve.Get(), keys.Get());
    return curve;
}

Ref<AnimationCurve> AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd, float valueEnd)
{
    Ref<Array<Keyframe>> keys = Array<Keyframe>::New(2);
    // Rise over run, used on both sides of both keys: (0, 1) to (2, 5) gives 4 / 2 = 2. Equal
    // times would divide by zero, so they get slope 0.
    const float slope = timeEnd != timeStart ? (valueEnd - valueStart) / (timeEnd - timeStart) : 0.0f;
    (*keys)[0] = Keyframe{timeStart, valueStart, slope, slope};
    (*keys)[1] = Keyframe{timeEnd, valueEnd, slope, slope};
    return FromKeys(keys);
}

float AnimationCurve::Evaluate(float time)
{
    static InternalCall<float(System::Object*, float)> s_Evaluate(
        "VeltoEngine.AnimationCurve::Evaluate(System.Single)");
    return s_Evaluate(this, time);
}

void AnimationCurve::Finalize()
{
    static InternalCall<void(System::Object*)> s_Cleanup("VeltoEngine.AnimationCurve::Cleanup()");
    s_Cleanup(this);
    // Cleared only after the native call: Cleanup receives just the wrapper, and this field is its
    // way to the curve record.
    m_Ptr = nullptr;
}

void AnimationCurve::DescribeClass(ambrel::ClassBuilder<AnimationCurve>& c)
{
    // Only the parameterless constructor is registered; FromKeys and Linear are helpers for C++
    // callers and get no script name here.
    c.Flags(ambrel::kTypeAttrSerializable | ambrel::kTypeAttrSealed)
        .Field("m_Ptr", &AnimationCurve::m_Ptr, ambrel::kFieldPrivate)
        .Constructor<&AnimationCurve::Ctor>()
        .Method<&AnimationCurve::Evaluate>("Evaluate")
        .Finalizer<&AnimationCurve::Finalize>();
}

void DescribeAnimationCurveClasses(ambrel::ImageBuilder& image)
{
    image.Add<Keyframe>("VeltoEngine", "Keyframe",
                        [](ambrel::ClassBuilder<Keyframe>& c)
                        {
                            c.Field("time", &Keyframe::time, ambrel::kFieldPrivate)
                                .Field("value", &Keyframe::value, ambrel::kFieldPrivate)
                                .Field("inSlope", &Keyframe::inSlope, ambrel::kFieldPrivate)
                                .Field("outSlope", &Keyframe::outSlope, ambrel::kFieldPrivate)
                                .Constructor<&Keyframe::Ctor>()
                                .Constructor<&Keyframe::CtorWithSlopes>()
                                .Method<&Keyframe::get_time>("get_time")
                                .Method<&Keyframe::set_time>("set_time")
                                .Method<&Keyframe::get_value>("get_value")
                                .Method<&Keyframe::set_value>("set_value")
                                .Method<&Keyframe::get_inSlope>("get_inSlope")
                                .Method<&Keyframe::set_inSlope>("set_inSlope")
                                .Method<&Keyframe::get_outSlope>("get_outSlope")
                                .Method<&Keyframe::set_outSlope>("set_outSlope")
                                .Method<&Keyframe::get_keyMode>("get_keyMode")
                                .Method<&Keyframe::set_keyMode>("set_keyMode");
                        });
    image.Add<AnimationCurve>("VeltoEngine", "AnimationCurve");
}
} // namespace VeltoEngine
