#pragma once
// Light-probe sampling for draws: a per-camera snapshot of the scene's probe
// data, spherical-harmonics (SH) and baked-occlusion lookups per probe and
// interpolated over a probe cell, and the cell search. The probe arrays are
// stored scene data: every index read from them is checked against the
// array it reaches into.
// The snapshot is taken on the main thread and read by draw jobs.
#include <cstdint>

#include "Runtime/math/Vector3.h"

inline constexpr int32_t kProbeSHFloats = 27;

// One cell: four probe indices (the fourth negative for an outer cell, which
// interpolates over three).
struct ProbeTetrahedron
{
    int32_t indices[4] = {-1, -1, -1, -1};
};

// Per probe: four light slots, each with the light's index, its occlusion and
// its shadow-mask channel (-1 none).
struct ProbeOcclusion
{
    int32_t lightIndices[4] = {-1, -1, -1, -1};
    float occlusion[4] = {0, 0, 0, 0};
    int8_t channels[4] = {-1, -1, -1, -1};
};

// The scene's light probes (the lights module owns them; tests build them).
struct LightProbeArrays
{
    const Vector3f* positions = nullptr;
    uint32_t probeCount = 0;
    const ProbeTetrahedron* tetrahedra = nullptr;
    uint32_t tetrahedronCount = 0;
    const float* bakedSH = nullptr; // kProbeSHFloats per probe
    const ProbeOcclusion* occlusion = nullptr;
    uint32_t occlusionCount = 0;
    const float* realtimeSH = nullptr; // kProbeSHFloats per probe, or null
};

struct LightProbeSnapshot
{
    float ambientSH[kProbeSHFloats] = {};
    float realtimeWeight = 1.0f;
    LightProbeArrays probes;
    // Bit 0 probes with data; bit 1 with occlusion data too.
    uint8_t flags = 0;
};

// A renderer's place among the probes.
struct ProbeCellRecord
{
    float weights[4] = {0, 0, 0, 0};
    int32_t tetrahedron = -1;
};

void CaptureLightProbeSnapshot(LightProbeSnapshot& snapshot, const LightProbeArrays* probes, const float* ambientSH,
                               float realtimeWeight);
void GetProbeSH(const LightProbeSnapshot& snapshot, int32_t probe, float out[kProbeSHFloats]);
void InterpolateProbeSH(const LightProbeSnapshot& snapshot, const ProbeCellRecord& record, float out[kProbeSHFloats]);
void GetProbeOcclusion(const LightProbeSnapshot& snapshot, int32_t probe, float out[4]);
void InterpolateProbeOcclusion(const LightProbeSnapshot& snapshot, const ProbeCellRecord& record, float out[4]);
float GetProbeLightOcclusion(const LightProbeSnapshot& snapshot, const ProbeCellRecord& record, int32_t light);
float GetSingleProbeLightOcclusion(const LightProbeSnapshot& snapshot, int32_t probe, int32_t light);
// 0 with record index -1 without probes or cells (or outside every inner
// cell); else 1 with the cell and its barycentric weights. The hint cell is
// tried first.
int32_t FindProbeCell(const LightProbeArrays* probes, const Vector3f& position, int32_t hint, ProbeCellRecord& record);
void MakeProbeCellRecord(int32_t index, ProbeCellRecord& record);
