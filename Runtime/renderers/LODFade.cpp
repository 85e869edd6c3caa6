#include "Runtime/renderers/LODFade.h"

#include <algorithm>
#include <bit>

float ComputeLODFade(uint32_t rendererMask, uint32_t activeMask, float fade)
{
    const int bits = std::popcount(activeMask);
    if (bits == 1)
        return std::min(-fade, 0.0f);
    if ((rendererMask & activeMask) == activeMask || bits != 2)
        return 0.0f;
    const uint32_t highest = std::bit_floor(activeMask);
    const uint32_t finer = highest >> 1;
    const float y = fade <= 0.5f ? std::clamp(fade, 0.001f, 0.499f) : std::clamp(fade, 0.501f, 0.999f);
    return (rendererMask & finer) != 0 ? y : 1.0f - y;
}
