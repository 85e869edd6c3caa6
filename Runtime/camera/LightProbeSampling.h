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

// One cell of the tetrahedral mesh over the probes. indices: four probe
// indices; the fourth is negative for an outer cell (a hull face extruded along
// its probes' rays), -1 for one whose extrusion is solved as a cubic, any other
// negative value for the quadratic or linear case. neighbours[k]: the cell
// opposite indices[k]. coefficients: for an inner cell the 3 x 3 matrix taking
// (p - position of indices[3]) to the first three weights, column by column
// (w0 from 0, 3, 6; w1 from 1, 4, 7; w2 from 2, 5, 8); for an outer cell three
// affine functions of p (k2 from 0, 3, 6 and 9; k1 from 1, 4, 7, 10; k0 from
// 2, 5, 8, 11).
struct ProbeTetrahedron
{
    int32_t indices[4] = {-1, -1, -1, -1};
    int32_t neighbours[4] = {-1, -1, -1, -1};
    float coefficients[12] = {};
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
    const float* realtimeSH = nullptr;  // kProbeSHFloats per probe, or null
    const Vector3f* hullRays = nullptr; // one per probe, or null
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
// Locates p in the probes' tetrahedral mesh by walking from the hint cell
// (outside 0..count - 1 it starts at 0) towards the weights' most negative
// side, at most one step per cell. Answers the cell the walk ended in (also
// stored in hint) with its four weights (the fourth 0 in an outer cell) and,
// for an outer cell, the extrusion t; -1 without cells. The walk ends early,
// with the last weights, when it swings back to the cell of two steps before
// or when stored data names a neighbour that does not exist.
int32_t FindProbeInTetrahedra(const LightProbeArrays& probes, const Vector3f& p, int32_t& hint, float weights[4],
                              float& t);
// The draws' form of the search: 0 with record index -1 without probes or
// cells; else 1 with the cell FindProbeInTetrahedra ends in and its weights.
int32_t FindProbeCell(const LightProbeArrays* probes, const Vector3f& position, int32_t hint, ProbeCellRecord& record);
// Barycentric weights (u, v, w) of p for the triangle a, b, c, measured in the
// plane of the two axes along which the triangle's normal is smallest.
Vector3f TriangleBarycentric(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p);
void MakeProbeCellRecord(int32_t index, ProbeCellRecord& record);
