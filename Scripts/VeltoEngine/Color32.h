#pragma once
// VeltoEngine.Color32: four byte channels (r, g, b, a; 4 bytes).
#include <cstdint>

#include "Platform/ambrel/ManagedObject.h"
#include "Scripts/VeltoEngine/Color.h"

namespace VeltoEngine
{
struct Color32
{
    uint8_t r, g, b, a;

    Color32() = default;
    constexpr Color32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA)
        : r(inR)
        , g(inG)
        , b(inB)
        , a(inA)
    {
    }

    // Each channel clamped to [0, 1], times 255, truncated: only 1 gives 255,
    // and NaN gives 0.
    static Color32 FromColor(Color c);
    static Color ToColor(Color32 c);

    Ref<System::String> ToString() const;
};
static_assert(sizeof(Color32) == 4);
} // namespace VeltoEngine
