// The line geometry builder over 200 lines of 20 points against copying the
// same number of vertex bytes, and the four-wide gradient evaluation against
// four scalar blend evaluations of the same parameters.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/math/Gradient.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/renderers/LineGeometry.h"
#include "Runtime/renderers/LineParameters.h"

namespace
{
// Holds two comparisons: building line vertices against copying as many bytes, and EvaluateBlend4
// against a scalar blend called once per channel and lane. The first pair shares the static data
// behind LineBench(), where out is cut into one slot of perLine vertices for each line and both
// cases overwrite it. The second pair evaluates equal gradients from LineBenchGradient() at the
// same four starting times.
constexpr int kLineBenchLines = 200;
constexpr int kLineBenchPoints = 20;

struct LineBenchData
{
    std::vector<Vector3f> points;
    LineParameters* parameters = nullptr;
    std::vector<LineVertex> out;
    std::vector<LineVertex> copySource;
    size_t perLine = 0;
    Matrix4x4f toBuildSpace;
    Matrix4x4f toWorld;

    LineBenchData()
    {
        for (int l = 0; l < kLineBenchLines; ++l)
            for (int i = 0; i < kLineBenchPoints; ++i)
                points.push_back(Vector3f(float(i) * 0.3f, std::sin(float(i + l)) * 0.5f, -5.0f - float(l) * 0.01f));
        parameters = VELTO_NEW(LineParameters, kMemRenderer, kMemRenderer);
        const GradientColorKey colors[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
        parameters->colorGradient.SetColorKeys(colors, 2);
        // Uses the same point count, parameters and final flag as the BuildLineGeometry calls; if
        // they differed, a line could write past its slot. The gradient is set first because the
        // count is taken from the parameters.
        perLine = GetLineVertexCount(kLineBenchPoints, *parameters, false);
        out.resize(perLine * kLineBenchLines);
        copySource.resize(out.size());
        toBuildSpace.MakeIdentity();
        toWorld.MakeIdentity();
    }
};

LineBenchData& LineBench()
{
    static LineBenchData data;
    return data;
}

void BM_BuildLineGeometry(benchmark::State& state)
{
    LineBenchData& d = LineBench();
    for (auto _ : state)
    {
        for (int l = 0; l < kLineBenchLines; ++l)
            BuildLineGeometry(d.out.data() + size_t(l) * d.perLine, *d.parameters, d.toBuildSpace, d.toWorld,
                              d.points.data() + size_t(l) * kLineBenchPoints, kLineBenchPoints, false);
        benchmark::DoNotOptimize(d.out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BuildLineGeometry)->Unit(benchmark::kMicrosecond);

void BM_CopyLineVertexBytes(benchmark::State& state)
{
    LineBenchData& d = LineBench();
    for (auto _ : state)
    {
        std::memcpy(static_cast<void*>(d.out.data()), d.copySource.data(), d.out.size() * sizeof(LineVertex));
        benchmark::DoNotOptimize(d.out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyLineVertexBytes)->Unit(benchmark::kMicrosecond);

// The straightforward one-parameter blend: per channel, find the segment and
// interpolate.
float LineBenchScalarChannel(const Gradient& g, const uint16_t* times, int count, int channel, float t)
{
    // With fewer than two keys there is no segment to blend, and the code below would index
    // outside the keys.
    if (count < 2)
        return 1.0f;
    float x = std::clamp(t * 65535.0f, float(times[0]), float(times[count - 1]));
    // Stops at the last key at the latest. With LineBenchGradient and t = 0.4, x is about 26214;
    // key 1 at about 16384 is below it and key 2 at about 32768 is not, so j = 2, f is about 0.6
    // and red is 0.2 + 0.6 * 0.2 = 0.32.
    int j = 1;
    while (j < count - 1 && float(times[j]) < x)
        ++j;
    // The lower limit keeps two keys at the same time from dividing by zero.
    const float span = std::max(float(times[j]) - float(times[j - 1]), 0.00001f);
    const float f = std::min((x - float(times[j - 1])) / span, 1.0f);
    return g.key[j - 1][channel] + f * (g.key[j][channel] - g.key[j - 1][channel]);
}

Gradient LineBenchGradient()
{
    Gradient g;
    GradientColorKey colors[5];
    GradientAlphaKey alphas[3];
    for (int i = 0; i < 5; ++i)
        colors[i] = {ColorRGBAf(float(i) * 0.2f, 1.0f - float(i) * 0.2f, 0.5f, 1.0f), float(i) * 0.25f};
    for (int i = 0; i < 3; ++i)
        alphas[i] = {float(i) * 0.5f, float(i) * 0.5f};
    g.SetColorKeys(colors, 5);
    g.SetAlphaKeys(alphas, 3);
    return g;
}

void BM_EvaluateBlend4(benchmark::State& state)
{
    const Gradient g = LineBenchGradient();
    // One time in each of the four colour segments, whose borders lie at 0.25, 0.5 and 0.75, so
    // the lanes start in different segments.
    float times[4] = {0.1f, 0.4f, 0.6f, 0.9f};
    GradientColors4 out;
    for (auto _ : state)
    {
        g.EvaluateBlend4(times, out);
        benchmark::DoNotOptimize(out);
        // Changes the input a little on each pass, so the result cannot be computed once and
        // reused.
        times[0] += 1e-7f;
    }
}
BENCHMARK(BM_EvaluateBlend4);

void BM_EvaluateBlendScalarTimesFour(benchmark::State& state)
{
    const Gradient g = LineBenchGradient();
    float times[4] = {0.1f, 0.4f, 0.6f, 0.9f};
    GradientColors4 out;
    for (auto _ : state)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            out.r[lane] = LineBenchScalarChannel(g, g.ctime, g.m_NumColorKeys, 0, times[lane]);
            out.g[lane] = LineBenchScalarChannel(g, g.ctime, g.m_NumColorKeys, 1, times[lane]);
            out.b[lane] = LineBenchScalarChannel(g, g.ctime, g.m_NumColorKeys, 2, times[lane]);
            // Alpha has its own key times and count, so channel 3 must go with atime; the colour
            // times would pick the wrong segment.
            out.a[lane] = LineBenchScalarChannel(g, g.atime, g.m_NumAlphaKeys, 3, times[lane]);
        }
        benchmark::DoNotOptimize(out);
        times[0] += 1e-7f;
    }
}
BENCHMARK(BM_EvaluateBlendScalarTimesFour);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, [] { LineBench(); });
}
