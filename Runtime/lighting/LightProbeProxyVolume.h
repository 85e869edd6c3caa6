#pragma once
// Light-probe proxy volumes: a 3D grid of interpolated light probes that
// lights a large renderer. The volume component is not part of the game, so
// the grid's sizing, its box and the texels a cell writes live here. Pure
// functions, any thread.
#include <cstdint>

struct SphericalHarmonicsL2;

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

// The box the volume's cells fill: each half-size widened to extent x n /
// (n - 1) for n cells on that axis (unchanged for one cell) unless the box
// is exact, so the outermost cell centres lie on the box faces.
void ProxyVolumeRenderExtents(const float extents[3], const int32_t resolution[3], bool exactBounds, float widened[3]);

// The four texels of cell (x, y, z) in a coefficient texture of
// 4 x nx by ny by nz texels of four floats: blocks 0-2 hold the red, green
// and blue L1 vectors (c3, c1, c2, c0 - c6), block 3 the probe occlusion.
// Without four-float textures every texel is rotated by one place, the last
// value first.
void WriteProxyVolumeCell(float* texels, const int32_t resolution[3], int32_t x, int32_t y, int32_t z,
                          const SphericalHarmonicsL2& sh, const float occlusion[4], bool fourFloatFormat);
