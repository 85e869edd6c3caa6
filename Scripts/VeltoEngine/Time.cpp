/*
 * Forwards the script class's clock reads, and its one write, to the engine. Each accessor owns a
 * function-local static InternalCall, constructed with its signature string the first time the
 * accessor runs and reused on later calls. Nothing is cached on this side, so two reads make two
 * engine calls. DescribeClass registers the same accessors as public static methods.
 */
#include "Scripts/VeltoEngine/Time.h"

#include "Platform/ambrel/ClassBuilder.h"

namespace VeltoEngine
{
float Time::get_time()
{
    static InternalCall<float()> s_Call("VeltoEngine.Time::get_time()");
    return s_Call();
}

float Time::get_timeSinceLevelLoad()
{
    static InternalCall<float()> s_Call("VeltoEngine.Time::get_timeSinceLevelLoad()");
    return s_Call();
}

float Time::get_deltaTime()
{
    static InternalCall<float()> s_Call("VeltoEngine.Time::get_deltaTime()");
    return s_Call();
}

float Time::get_unscaledTime()
{
    static InternalCall<float()> s_Call("VeltoEngine.Time::get_unscaledTime()");
    return s_Call();
}

float Time::get_unscaledDeltaTime()
{
    static InternalCall<float()> s_Call("VeltoEngine.Time::get_unscaledDeltaTime()");
    return s_Call();
}

float Time::get_fixedDeltaTime()
{
    static InternalCall<float()> s_Call("VeltoEngine.Time::get_fixedDeltaTime()");
    return s_Call();
}

float Time::get_timeScale()
{
    static InternalCall<float()> s_Call("VeltoEngine.Time::get_timeScale()");
    return s_Call();
}

void Time::set_timeScale(float scale)
{
    // The template type and the signature text must agree: the C++ float parameter is spelled
    // System.Single in the string. Changing one without the other would describe a different call
    // from the one made.
    static InternalCall<void(float)> s_Call("VeltoEngine.Time::set_timeScale(System.Single)");
    // The scale is passed on exactly as given, with no clamping or range check on this side.
    s_Call(scale);
}

int32_t Time::get_frameCount()
{
    // The only accessor here that returns an integer, so the count does not pass through a float.
    static InternalCall<int32_t()> s_Call("VeltoEngine.Time::get_frameCount()");
    return s_Call();
}

float Time::get_realtimeSinceStartup()
{
    static InternalCall<float()> s_Call("VeltoEngine.Time::get_realtimeSinceStartup()");
    return s_Call();
}

void Time::DescribeClass(ambrel::ClassBuilder<Time>& c)
{
    // Every method gets both flags, because none of them takes an instance.
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Flags(ambrel::kTypeAttrSealed)
        .Method<&Time::get_time>("get_time", kStatic)
        .Method<&Time::get_timeSinceLevelLoad>("get_timeSinceLevelLoad", kStatic)
        .Method<&Time::get_deltaTime>("get_deltaTime", kStatic)
        .Method<&Time::get_unscaledTime>("get_unscaledTime", kStatic)
        .Method<&Time::get_unscaledDeltaTime>("get_unscaledDeltaTime", kStatic)
        .Method<&Time::get_fixedDeltaTime>("get_fixedDeltaTime", kStatic)
        .Method<&Time::get_timeScale>("get_timeScale", kStatic)
        .Method<&Time::set_timeScale>("set_timeScale", kStatic)
        .Method<&Time::get_frameCount>("get_frameCount", kStatic)
        .Method<&Time::get_realtimeSinceStartup>("get_realtimeSinceStartup", kStatic);
}
} // namespace VeltoEngine
