#pragma once
// VeltoEngine.Time: the engine's clocks, each read through an internal call.
// The engine keeps them in double precision and narrows them on return.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine
{
class Time : public System::Object
{
public:
    static float get_time();
    static float get_timeSinceLevelLoad();
    static float get_deltaTime();
    static float get_unscaledTime();
    static float get_unscaledDeltaTime();
    static float get_fixedDeltaTime();
    static float get_timeScale();
    static void set_timeScale(float scale);
    static int32_t get_frameCount();
    static float get_realtimeSinceStartup();

    static void DescribeClass(ambrel::ClassBuilder<Time>& c);
};
} // namespace VeltoEngine
