#pragma once
// Light-probe proxy volumes: a 3D grid of interpolated light probes that
// lights a large renderer. The volume component is not part of the game, so
// only the grid's sizing lives here for now. Pure functions, any thread.
#include <cstdint>

constexpr int32_t kProxyVolumeMaxResolution = 32;

struct ProxyVolumeResolutionInput
{
    // 0 automatic (from density), otherwise custom counts.
    int32_t resolutionMode = 0;
    int32_t customResolution[3] = {1, 1, 1};
    float probeDensity = 1.0f;
    // The box's size on each axis (scaled where the volume is local).
    float size[3] = {1.0f, 1.0f, 1.0f};
    // Refresh mode 0: the volume recomputes itself when its grid changes.
    bool automaticRefresh = true;
};

// Updates the stored cell counts (each 1..32); answers whether the volume
// must be recomputed (automatic refresh and a computed count, before the cap,
// differing from the stored one).
bool UpdateProxyVolumeResolution(const ProxyVolumeResolutionInput& input, int32_t stored[3]);
