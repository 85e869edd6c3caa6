#include "Runtime/lighting/LightProbeProxyVolume.h"

#include <algorithm>
#include <cmath>

namespace
{
uint32_t NextPowerOfTwo(uint32_t n)
{
    uint32_t p = 1;
    while (p < n && p < (1u << 31))
        p <<= 1;
    return p;
}
} // namespace

bool UpdateProxyVolumeResolution(const ProxyVolumeResolutionInput& input, int32_t stored[3])
{
    bool dirty = false;
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        uint32_t count = 0;
        if (input.resolutionMode != 0)
        {
            // Counts compare as unsigned: a negative one ends at the cap.
            count = static_cast<uint32_t>(input.customResolution[axis]);
            if (count <= 1)
                count = 1;
        }
        else
        {
            const float density = std::clamp(input.probeDensity, 0.01f, 1.0f);
            const float cells = std::max(0.0f, input.size[axis] * density + 0.5f);
            // Sizes past a million cells are capped below anyway.
            const uint32_t n = static_cast<uint32_t>(std::min(cells, 1.0e6f));
            const uint32_t p = NextPowerOfTwo(n);
            count = (n - p / 2 < p - n) ? p / 2 : p;
            if (count < 2)
                count = 1;
        }
        if (input.automaticRefresh && count != static_cast<uint32_t>(stored[axis]))
            dirty = true;
        stored[axis] = static_cast<int32_t>(std::min<uint32_t>(count, kProxyVolumeMaxResolution));
    }
    return dirty;
}
