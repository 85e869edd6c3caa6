#pragma once
// The GI kit's solver: a small deterministic CPU solve of a system's output
// and of probe sets, from the environment, the lights the engine sent and
// the light the system's own surfaces pass on.
//
// A system's points are solved in three steps:
// 1. Direct light. A directional light gives colour × max(0, n·l), with l
//    against its direction. A point or spot light gives colour × falloff ×
//    max(0, n·l) for a point closer than its range. The falloff table is
//    read at the point's distance over the range (kFalloffDistance names the
//    distance of each entry, linear in between). A spot light is also faded
//    from full inside half its inner angle to nothing at half its outer
//    angle (both angles are full cone angles). Nothing casts shadows: the
//    kit's visibility data is not read.
// 2. Environment. The environment's face averages (+X, −X, +Y, −Y, +Z, −Z)
//    are weighted by how much the point's normal faces each axis.
// 3. Bounce: kBounceGathers gathers over the system's form factors. The kit
//    keeps no stored form factors. It groups the points into clusters of up
//    to kClusterPoints consecutive points of near-equal normal (the
//    precompute stores a chart's points together), and each input point
//    stands for kPointArea square metres. Each cluster r gathers, at its
//    centre and facing, from every other cluster c:
//        F = cos_r · cos_c · A_c / (π d² + A_c)
//    and, when the sum of F passes 1, the sum is scaled back to 1, so a
//    cluster never gathers more than the surfaces round it give off. Its
//    points take what it gathered on top of their own light. A
//    cluster gives off the mean of albedo × irradiance × bounce scale +
//    emission of its points. A system without albedo data bounces as
//    kDefaultAlbedo grey.
// The output is the sum of the three, times the indirect output scale.
//
// Probes take the same light in second-order spherical harmonics, nine
// coefficients a colour channel, red first. Each coefficient is the factor
// of 1, y, z, x, xy, yz, 3z² − 1, xz and x² − y² in turn, so evaluating the
// polynomial at a unit normal gives the irradiance of a surface facing that
// way. The three kinds of light are:
// - the environment's point model, projected and scaled by the probe's sky
//   visibility;
// - each light as a cosine lobe, windowed so that the lobe's own direction
//   gives the light's full value, as a point facing it would;
// - every cluster of every system solved with it, as a lobe of the light
//   the cluster gives off towards the probe.
// A probe set without positions takes only the environment.
//
// Irradiance is written as RGB9E5 (format 11) or RGBM with a range of 5
// (format 3); the directionality output holds the point's normal, encoded
// as a colour. Work is split over the thread group's threads by runs of
// input points; without a group it runs on the calling thread. Any thread.
#include <cstdint>
#include <vector>

#include "Platform/enlighten/EnlightenData.h"
#include "Platform/enlighten/EnlightenThreads.h"

namespace Enlighten
{
// The kit's light types.
enum LightKind : int32_t
{
    kLightKindSpot = 0,
    kLightKindPoint = 1,
    kLightKindDirectional = 2,
};

constexpr int32_t kFalloffTableSize = 16;
// The distance over the light's range that each falloff entry is for.
constexpr float kFalloffDistance[kFalloffTableSize] = {
    1.0f,  0.8406926f,  0.68138516f, 0.53452247f, 0.44320264f, 0.37796447f, 0.32732683f, 0.2857143f,
    0.25f, 0.21821789f, 0.18898223f, 0.1611646f,  0.13363062f, 0.10482848f, 0.07142857f, 0.0f};

// One light as the kit keeps it; the falloff table (kFalloffTableSize floats)
// is shared by the engine's point and spot lights and outlives them.
struct LightRecord
{
    GeoGuid guid;
    int32_t kind = kLightKindPoint;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float direction[3] = {0.0f, 0.0f, 1.0f};
    float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float range = 0.0f;
    float outerAngle = 0.0f;
    float innerAngle = 0.0f;
    const float* falloff = nullptr;
};

constexpr int32_t kBounceGathers = 2;
constexpr int32_t kClusterPoints = 16;
constexpr float kPointArea = 1.0f;
constexpr float kDefaultAlbedo = 0.5f;
constexpr int32_t kProbeCoefficients = 9;
constexpr int32_t kProbeFloats = kProbeCoefficients * 3;

struct SolveOutput
{
    uint8_t* memory = nullptr; // first texel
    int32_t rowPitch = 0;
    int32_t format = 0; // kGpuTextureFormatRGB9E5 or kGpuTextureFormatRGBA8
};

// What lights a solve: the environment's six face averages (null for none),
// the lights, and the worker's scales.
struct SolveLighting
{
    const float (*environment)[3] = nullptr;
    const LightRecord* lights = nullptr;
    int32_t lightCount = 0;
    float indirectScale = 1.0f;
    float bounceScale = 1.0f;
};

// A system's materials: four floats a point (albedo 0 to 1, emission); null
// for the default albedo and no emission.
struct SolveMaterials
{
    const float* albedo = nullptr;
    const float* emission = nullptr;
};

// A run of points a solve gathers from, with the light it gives off.
struct SolveCluster
{
    float position[3] = {0.0f, 0.0f, 0.0f};
    float normal[3] = {0.0f, 0.0f, 0.0f};
    float area = 0.0f;
    float exitance[3] = {0.0f, 0.0f, 0.0f};
};

// The six face averages (+X, −X, +Y, −Y, +Z, −Z) of an environment cube of
// res × res texels a face, four floats a texel.
void ComputeEnvironmentFaceAverages(const float* environment, int32_t resolution, float averages[6][3]);
// Solves one system: the output value of each point into `points` (three
// floats a point, may be null), then the outputs (either may have null
// memory). When `clusters` is not null the system's clusters are appended
// with what they give off, for the probes. When `directLight` is not null
// it takes each point's direct light (step 1 alone, unscaled; three floats
// a point): the system's input lighting.
void SolveSystem(const InputWorkspace& workspace, const RadSystemCore& core, const SolveLighting& lighting,
                 const SolveMaterials& materials, const SolveOutput& irradiance, const SolveOutput& directionality,
                 IThreadGroup* threads, float* points, std::vector<SolveCluster>* clusters,
                 float* directLight = nullptr);
// Solves count probes at positions (four floats a probe, null for none) with
// their sky visibility (null for full) into output (kProbeFloats floats a
// probe).
void SolveProbes(const float* positions, const float* skyVisibility, uint32_t count, const SolveLighting& lighting,
                 const SolveCluster* clusters, size_t clusterCount, float* output);
// The irradiance the polynomial of one probe's channel gives a unit normal.
float EvaluateProbe(const float* coefficients, const float normal[3]);

uint32_t PackRGB9E5(float r, float g, float b);
void UnpackRGB9E5(uint32_t packed, float& r, float& g, float& b);
} // namespace Enlighten
