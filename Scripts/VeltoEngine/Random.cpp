/*
 * Draws random numbers and points from the engine's generator, keeping no state in C++. The scalar
 * draws return their native's result directly; the sphere draws pass the address of a zeroed
 * Vector3f for the native to fill and convert it afterwards.
 */
#include "Scripts/VeltoEngine/Random.h"

#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/EngineValues.h"

namespace VeltoEngine
{
float Random::Range(float min, float max)
{
    static InternalCall<float(float, float)> s_Call("VeltoEngine.Random::Range(System.Single,System.Single)");
    return s_Call(min, max);
}

// With the upper end excluded, RangeInt(0, 3) gives 0, 1 or 2, which suits picking an index from a
// length. The native's name is RandomRangeInt, unlike the name registered in DescribeClass.
int32_t Random::RangeInt(int32_t min, int32_t max)
{
    static InternalCall<int32_t(int32_t, int32_t)> s_Call(
        "VeltoEngine.Random::RandomRangeInt(System.Int32,System.Int32)");
    return s_Call(min, max);
}

float Random::get_value()
{
    static InternalCall<float()> s_Call("VeltoEngine.Random::get_value()");
    return s_Call();
}

Vector3 Random::get_insideUnitSphere()
{
    static InternalCall<void(Vector3f*)> s_Call(
        "VeltoEngine.Random::INTERNAL_get_insideUnitSphere(VeltoEngine.Vector3&)");
    Vector3f result(0.0f, 0.0f, 0.0f);
    s_Call(&result);
    return FromEngineValue<Vector3>(result);
}

Vector3 Random::get_onUnitSphere()
{
    static InternalCall<void(Vector3f*)> s_Call("VeltoEngine.Random::INTERNAL_get_onUnitSphere(VeltoEngine.Vector3&)");
    Vector3f result(0.0f, 0.0f, 0.0f);
    s_Call(&result);
    return FromEngineValue<Vector3>(result);
}

void Random::DescribeClass(ambrel::ClassBuilder<Random>& c)
{
    // The registered members take no instance, so each registration passes the static flag.
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Flags(ambrel::kTypeAttrSealed)
        .Method<&Random::Range>("Range", kStatic)
        .Method<&Random::RangeInt>("RangeInt", kStatic)
        .Method<&Random::get_value>("get_value", kStatic)
        .Method<&Random::get_insideUnitSphere>("get_insideUnitSphere", kStatic)
        .Method<&Random::get_onUnitSphere>("get_onUnitSphere", kStatic);
}
} // namespace VeltoEngine
