#pragma once
// The GI kit's solver: a small deterministic CPU solve of a system's output
// from the environment. Each input point takes the environment's face
// averages weighted by how much its normal faces each axis; each output
// texel takes the value of its input point (kNoPoint texels are black),
// scaled by the indirect output scale. Irradiance is written as RGB9E5
// (format 11) or RGBM with a range of 5 (format 3); the directionality
// output holds the point's normal, encoded as a colour.
//
// Work is split over the thread group's threads by rows of input points;
// without a group it runs on the calling thread. Any thread.
#include <cstdint>

#include "Platform/enlighten/EnlightenData.h"
#include "Platform/enlighten/EnlightenThreads.h"

namespace Enlighten
{
struct SolveOutput
{
    uint8_t* memory = nullptr; // first texel
    int32_t rowPitch = 0;
    int32_t format = 0; // kGpuTextureFormatRGB9E5 or kGpuTextureFormatRGBA8
};

// The six face averages (+X, −X, +Y, −Y, +Z, −Z) of an environment cube of
// res × res texels a face, four floats a texel.
void ComputeEnvironmentFaceAverages(const float* environment, int32_t resolution, float averages[6][3]);
// Solves one system: point irradiance into `points` (three floats a point,
// may be null), then the outputs (either may have null memory).
void SolveSystem(const InputWorkspace& workspace, const RadSystemCore& core, const float averages[6][3],
                 float indirectScale, const SolveOutput& irradiance, const SolveOutput& directionality,
                 IThreadGroup* threads, float* points);

uint32_t PackRGB9E5(float r, float g, float b);
void UnpackRGB9E5(uint32_t packed, float& r, float& g, float& b);
} // namespace Enlighten
