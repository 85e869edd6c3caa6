#pragma once
// VeltoEngine.Random: the engine's shared random generator, every member an
// internal call (main thread only).
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
class Random : public System::Object
{
public:
    // Both ends reachable.
    static float Range(float min, float max);
    // min inclusive, max exclusive; min when they are equal.
    static int32_t RangeInt(int32_t min, int32_t max);
    static float get_value();
    static Vector3 get_insideUnitSphere();
    static Vector3 get_onUnitSphere();

    static void DescribeClass(ambrel::ClassBuilder<Random>& c);
};
} // namespace VeltoEngine
