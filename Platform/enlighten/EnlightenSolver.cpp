#include "Platform/enlighten/EnlightenSolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/enlighten/EnlightenGpuTexture.h"

namespace Enlighten
{
namespace
{
constexpr float kRGBMRange = 5.0f;
// Input points per work item.
constexpr int32_t kPointsPerItem = 256;

struct SolveJob
{
    const InputWorkspace* workspace;
    const float (*averages)[3];
    float indirectScale;
    float* points;
};

void SolvePoint(const SolveJob& job, uint32_t p, float out[3])
{
    const float* n = job.workspace->normals + size_t(p) * 3;
    // Face axes +X, −X, +Y, −Y, +Z, −Z.
    const float facing[6] = {std::max(n[0], 0.0f),  std::max(-n[0], 0.0f), std::max(n[1], 0.0f),
                             std::max(-n[1], 0.0f), std::max(n[2], 0.0f),  std::max(-n[2], 0.0f)};
    float total = 0.0f;
    out[0] = out[1] = out[2] = 0.0f;
    for (int32_t f = 0; f < 6; ++f)
    {
        total += facing[f];
        for (int32_t c = 0; c < 3; ++c)
            out[c] += job.averages[f][c] * facing[f];
    }
    const float scale = total > 0.0f ? job.indirectScale / total : 0.0f;
    for (int32_t c = 0; c < 3; ++c)
        out[c] *= scale;
}

void SolveItem(void* user, int32_t item, int32_t)
{
    const SolveJob& job = *static_cast<const SolveJob*>(user);
    const uint32_t first = uint32_t(item) * kPointsPerItem;
    const uint32_t last = std::min<uint32_t>(first + kPointsPerItem, job.workspace->pointCount);
    for (uint32_t p = first; p < last; ++p)
        SolvePoint(job, p, job.points + size_t(p) * 3);
}

void WriteRGBM(uint8_t* texel, const float rgb[3])
{
    const float peak = std::max({rgb[0], rgb[1], rgb[2], 1e-6f});
    float m = std::clamp(peak / kRGBMRange, 1.0f / 255.0f, 1.0f);
    m = std::ceil(m * 255.0f) / 255.0f;
    for (int32_t c = 0; c < 3; ++c)
        texel[c] = uint8_t(std::clamp(rgb[c] / (m * kRGBMRange), 0.0f, 1.0f) * 255.0f + 0.5f);
    texel[3] = uint8_t(m * 255.0f + 0.5f);
}

void WriteTexel(const SolveOutput& output, int32_t x, int32_t y, const float rgb[3], bool black)
{
    uint8_t* texel = output.memory + int64_t(y) * output.rowPitch + int64_t(x) * 4;
    if (black)
    {
        std::memset(texel, 0, 4);
        return;
    }
    if (output.format == kGpuTextureFormatRGB9E5)
    {
        const uint32_t packed = PackRGB9E5(rgb[0], rgb[1], rgb[2]);
        std::memcpy(texel, &packed, 4);
    }
    else
        WriteRGBM(texel, rgb);
}
} // namespace

void ComputeEnvironmentFaceAverages(const float* environment, int32_t resolution, float averages[6][3])
{
    const int64_t texels = int64_t(resolution) * resolution;
    for (int32_t f = 0; f < 6; ++f)
    {
        double sum[3] = {0, 0, 0};
        for (int64_t t = 0; environment != nullptr && t < texels; ++t)
            for (int32_t c = 0; c < 3; ++c)
                sum[c] += environment[(f * texels + t) * 4 + c];
        for (int32_t c = 0; c < 3; ++c)
            averages[f][c] = texels > 0 ? float(sum[c] / double(texels)) : 0.0f;
    }
}

void SolveSystem(const InputWorkspace& workspace, const RadSystemCore& core, const float averages[6][3],
                 float indirectScale, const SolveOutput& irradiance, const SolveOutput& directionality,
                 IThreadGroup* threads, float* points)
{
    std::vector<float> own;
    if (points == nullptr)
    {
        own.resize(size_t(workspace.pointCount) * 3);
        points = own.data();
    }
    SolveJob job{&workspace, averages, indirectScale, points};
    ParallelWorkContext context;
    context.count = int32_t((workspace.pointCount + kPointsPerItem - 1) / kPointsPerItem);
    context.work = &SolveItem;
    context.user = &job;
    const int32_t threadCount = threads != nullptr ? threads->GetThreadCount() : 0;
    if (threadCount > 0)
    {
        std::vector<ThreadTask> tasks(static_cast<size_t>(threadCount));
        for (int32_t i = 0; i < threadCount; ++i)
            tasks[size_t(i)] = {&context, nullptr, i};
        threads->RunTasks(tasks.data());
    }
    else
    {
        while (RunOneWorkItem(&context, 0))
        {
        }
    }

    for (int32_t y = 0; y < core.outputHeight; ++y)
    {
        for (int32_t x = 0; x < core.outputWidth; ++x)
        {
            const uint32_t point = core.texelPoint[int64_t(y) * core.outputWidth + x];
            const bool none = point == kNoPoint || point >= workspace.pointCount;
            if (irradiance.memory != nullptr)
                WriteTexel(irradiance, x, y, none ? nullptr : points + size_t(point) * 3, none);
            if (directionality.memory != nullptr)
            {
                uint8_t* texel = directionality.memory + int64_t(y) * directionality.rowPitch + int64_t(x) * 4;
                if (none)
                    std::memset(texel, 0, 4);
                else
                {
                    const float* n = workspace.normals + size_t(point) * 3;
                    for (int32_t c = 0; c < 3; ++c)
                        texel[c] = uint8_t(std::clamp(n[c] * 0.5f + 0.5f, 0.0f, 1.0f) * 255.0f + 0.5f);
                    texel[3] = 255;
                }
            }
        }
    }
}

uint32_t PackRGB9E5(float r, float g, float b)
{
    constexpr float kMax = 65408.0f; // (2^9 − 1) / 2^9 × 2^16
    r = std::clamp(std::isnan(r) ? 0.0f : r, 0.0f, kMax);
    g = std::clamp(std::isnan(g) ? 0.0f : g, 0.0f, kMax);
    b = std::clamp(std::isnan(b) ? 0.0f : b, 0.0f, kMax);
    const float peak = std::max({r, g, b});
    // floor(log2(peak)) is frexp's exponent minus one.
    int peakExponent = 0;
    std::frexp(std::max(peak, 1e-30f), &peakExponent);
    int32_t exponent = std::max(-16, peakExponent - 1) + 1 + 15;
    float scale = std::ldexp(1.0f, exponent - 15 - 9);
    if (int32_t(std::floor(peak / scale + 0.5f)) == 512)
    {
        ++exponent;
        scale *= 2.0f;
    }
    exponent = std::clamp(exponent, 0, 31);
    const auto channel = [&](float v) { return uint32_t(std::min(511.0f, std::floor(v / scale + 0.5f))); };
    return channel(r) | (channel(g) << 9) | (channel(b) << 18) | (uint32_t(exponent) << 27);
}

void UnpackRGB9E5(uint32_t packed, float& r, float& g, float& b)
{
    const float scale = std::ldexp(1.0f, int32_t(packed >> 27) - 15 - 9);
    r = float(packed & 511u) * scale;
    g = float((packed >> 9) & 511u) * scale;
    b = float((packed >> 18) & 511u) * scale;
}
} // namespace Enlighten
