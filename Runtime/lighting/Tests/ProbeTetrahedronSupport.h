#pragma once
// The light-probe fixture the proxy-volume tests share: the scene's probes
// as the light-map service hands them out, and one probe tetrahedron over
// the corners (0, 0, 0), (1, 0, 0), (0, 1, 0) and (0, 0, 1).
#include "Runtime/lighting/LightProbes.h"
#include "Runtime/math/SphericalHarmonicsL2.h"

class TestSceneProbes final : public ILightmapLightProbesService
{
public:
    LightProbes* GetLightProbes() override { return probes; }
    SharedLightmapSettingsData* AcquireSharedLightmapData() override { return nullptr; }
    void GetLightmapDecodeValues(Vector4f& baked, Vector4f& realtime) override
    {
        baked = realtime = Vector4f(1, 1, 0, 0);
    }
    LightProbes* probes = nullptr;
};

// Gives the probes the tetrahedron; probe i (0 at the origin, then along x,
// y and z) holds coefficients(i). False when the probes refuse the data.
template <typename Coefficients>
bool SetUnitProbeTetrahedron(LightProbes& probes, Coefficients coefficients)
{
    dynamic_array<Vector3f> positions;
    dynamic_array<SphericalHarmonicsL2> sh;
    dynamic_array<Vector3f> rays;
    for (int i = 0; i < 4; ++i)
    {
        positions.PushBack(Vector3f(float(i == 1), float(i == 2), float(i == 3)));
        sh.PushBack(coefficients(i));
        rays.PushBack(Vector3f(0, 0, -1));
    }
    dynamic_array<ProbeTetrahedron> cells;
    cells.PushBack(ProbeTetrahedron{{0, 1, 2, 3}, {0, 0, 0, 0}, {-1, 1, 0, -1, 0, 1, -1, 0, 0}});
    return probes.SetProbeData(positions, sh, cells, rays);
}
