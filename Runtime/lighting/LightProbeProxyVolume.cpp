#include "Runtime/lighting/LightProbeProxyVolume.h"

#include <algorithm>
#include <cmath>

#include "Runtime/math/SphericalHarmonicsL2.h"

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

void ProxyVolumeRenderExtents(const float extents[3], const int32_t resolution[3], bool exactBounds, float widened[3])
{
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        const int32_t n = resolution[axis];
        widened[axis] =
            exactBounds || n <= 1 ? extents[axis] : extents[axis] * static_cast<float>(n) / static_cast<float>(n - 1);
    }
}

void WriteProxyVolumeCell(float* texels, const int32_t resolution[3], int32_t x, int32_t y, int32_t z,
                          const SphericalHarmonicsL2& sh, const float occlusion[4], bool fourFloatFormat)
{
    const int32_t nx = resolution[0];
    const size_t row = (static_cast<size_t>(z) * static_cast<size_t>(resolution[1]) + static_cast<size_t>(y)) *
                       static_cast<size_t>(4 * nx);
    for (int32_t block = 0; block < 4; ++block)
    {
        float value[4];
        if (block < 3)
        {
            value[0] = sh.Get(block, 3);
            value[1] = sh.Get(block, 1);
            value[2] = sh.Get(block, 2);
            value[3] = sh.Get(block, 0) - sh.Get(block, 6);
        }
        else
        {
            for (int32_t i = 0; i < 4; ++i)
                value[i] = occlusion[i];
        }
        float* texel = texels + (row + static_cast<size_t>(x + block * nx)) * 4;
        for (int32_t i = 0; i < 4; ++i)
            texel[i] = fourFloatFormat ? value[i] : value[(i + 3) % 4];
    }
}
