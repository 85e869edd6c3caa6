#pragma once
// Light probes for the GI tests: the scene's probe positions (all at height
// 1, no tetrahedra) with the probe sets that own their slices.
#include <initializer_list>

#include "Runtime/lighting/LightProbes.h"

// False when the probes refuse the arrays.
inline bool FillGITestLightProbes(LightProbes& probes, int32_t count, std::initializer_list<ProbeSetIndex> sets)
{
    dynamic_array<Vector3f> positions;
    dynamic_array<SphericalHarmonicsL2> baked;
    dynamic_array<Vector3f> rays;
    for (int32_t p = 0; p < count; ++p)
    {
        positions.PushBack(Vector3f(0.0f, 1.0f, 0.0f));
        baked.PushBack(SphericalHarmonicsL2{});
        rays.PushBack(Vector3f(0.0f, 0.0f, 0.0f));
    }
    if (!probes.SetProbeData(positions, baked, dynamic_array<ProbeTetrahedron>(), rays))
        return false;
    dynamic_array<ProbeSetIndex> indices;
    for (const ProbeSetIndex& set : sets)
        indices.PushBack(set);
    probes.SetProbeSets(indices);
    return true;
}
