#pragma once
// The script clock of the effect GPU tests. A script's internal call is bound
// once per process, on its first use, so every case of the program must
// register the same functions and set the time through them.
#include "Platform/ambrel/Script.h"

namespace GameTests
{
inline float& EffectGpuTime()
{
    static float s_Time = 1.0f;
    return s_Time;
}

inline float& EffectGpuDelta()
{
    static float s_Delta = 0.1f;
    return s_Delta;
}

inline float EffectGpuTimeCall()
{
    return EffectGpuTime();
}

inline float EffectGpuDeltaCall()
{
    return EffectGpuDelta();
}

// Binds Time.time and Time.deltaTime to the clock and sets it to 1 s.
inline void InstallEffectGpuClock()
{
    ambrel::AddInternalCall("VeltoEngine.Time::get_time", &EffectGpuTimeCall);
    ambrel::AddInternalCall("VeltoEngine.Time::get_deltaTime", &EffectGpuDeltaCall);
    EffectGpuTime() = 1.0f;
    EffectGpuDelta() = 0.1f;
}
} // namespace GameTests
