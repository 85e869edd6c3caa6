// The spline path's per-frame work, as its tube and ribbon owners run it:
// four node positions pushed in, one SplinePath::Rebuild, then ten PointAt
// (one per ring). The baseline does the same fitting, segment coefficients
// and walks in plain C++ over the same nodes. Both sum every sampled point
// into a checksum that must agree, so neither measures nothing.
// Each case reports, per frame after a warm-up frame, the collected heap's
// bytes allocated ("managed_bytes_per_frame") and the change in live native
// blocks ("native_blocks_per_frame"); a frame is meant to allocate nothing.
#include <benchmark/benchmark.h>

#include <gc/gc.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/BaseAllocator.h"
#include "Scripts/Game/Effects/SplinePaths.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace SplineBench
{
namespace
{
using VeltoEngine::Vector3;

constexpr int kNodes = 4;
constexpr int kRings = 10;

void EnsureSplineBenchRuntime()
{
    static bool started = []
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        VeltoEngine::RegisterVeltoEngineImage();
        tovanix::RegisterGameImage();
        RuntimeApiInit("AMBREL Root Domain");
        return RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "VeltoEngine.dll") != nullptr &&
               RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), tovanix::kGameImageName) != nullptr;
    }();
    if (!started)
        std::abort();
}

int64_t NativeLiveBlocks()
{
    AllocationManager& manager = AllocationManagerInstance();
    int64_t blocks = 0;
    for (int i = 0; i < manager.GetRegisteredAllocatorCount(); ++i)
        if (BaseAllocator* allocator = manager.GetRegisteredAllocator(i))
            blocks += allocator->AllocationCount();
    return blocks;
}

// The nodes of frame f: a line from the origin to (9, 0, 0) whose inner
// nodes drift a little each frame.
Vector3 NodeAt(int i, int64_t f)
{
    const float drift = 0.01f * static_cast<float>(f % 50);
    return Vector3(3.0f * static_cast<float>(i), (i == 1 || i == 2) ? drift * static_cast<float>(i) : 0.0f,
                   i == 2 ? 0.5f - drift : 0.0f);
}

float Checksum(Vector3 p)
{
    return p.x + 2.0f * p.y + 3.0f * p.z;
}

double s_ScriptChecksum = 0.0;
double s_PlainChecksum = 0.0;

template <typename Frame>
void RunFrames(benchmark::State& state, Frame frame)
{
    int64_t f = 0;
    frame(f++);
    const size_t before = GC_get_total_bytes();
    const int64_t blocksBefore = NativeLiveBlocks();
    int64_t frames = 0;
    for (auto _ : state)
    {
        frame(f++);
        ++frames;
    }
    const int64_t blocksAfter = NativeLiveBlocks();
    const size_t after = GC_get_total_bytes();
    const double count = frames > 0 ? static_cast<double>(frames) : 1.0;
    state.counters["managed_bytes_per_frame"] = static_cast<double>(after - before) / count;
    state.counters["native_blocks_per_frame"] = static_cast<double>(blocksAfter - blocksBefore) / count;
}

// The checksum of the first 64 frames, the same for both cases.
template <typename Frame>
double FirstFramesChecksum(Frame frame)
{
    double sum = 0.0;
    for (int64_t f = 0; f < 64; ++f)
        sum += frame(f);
    return sum;
}

void BM_SplinePathTubeSweep(benchmark::State& state)
{
    EnsureSplineBenchRuntime();
    Ref<tovanix::SplinePath> path = New<tovanix::SplinePath>();
    path->Awake();
    path->ResetNodes(kNodes);
    auto frame = [&](int64_t f)
    {
        for (int i = 0; i < kNodes; ++i)
            path->SetNodePosition(i, NodeAt(i, f));
        path->Rebuild();
        float sum = 0.0f;
        float t = 0.0f;
        for (int k = 0; k < kRings; ++k)
        {
            sum += Checksum(path->PointAt(t));
            t += 1.0f / static_cast<float>(kRings - 1);
        }
        return static_cast<double>(sum);
    };
    s_ScriptChecksum = FirstFramesChecksum(frame);
    RunFrames(state, [&](int64_t f) { benchmark::DoNotOptimize(frame(f)); });
    state.counters["checksum"] = s_ScriptChecksum;
}
BENCHMARK(BM_SplinePathTubeSweep);

// Plain Hermite: the same tangents, segment coefficients and walk on C++ arrays.
struct PlainNode
{
    Vector3 p, t;
    float d;
    Vector3 c[4];
};

Vector3 Unit(Vector3 v)
{
    const float l = Vector3::LengthOfVector(v);
    return l > 1e-5f ? v / l : Vector3::Zero();
}

void BM_SplinePathTubeSweepPlain(benchmark::State& state)
{
    EnsureSplineBenchRuntime();
    PlainNode nodes[kNodes] = {};
    auto frame = [&](int64_t f)
    {
        float total = 0.0f;
        for (int i = 0; i < kNodes; ++i)
            nodes[i].p = NodeAt(i, f);
        for (int i = 1; i < kNodes; ++i)
        {
            nodes[i - 1].d = Vector3::DistanceBetween(nodes[i - 1].p, nodes[i].p);
            total += nodes[i - 1].d;
        }
        for (int i = 1; i + 1 < kNodes; ++i)
            nodes[i].t = Unit(Unit(nodes[i + 1].p - nodes[i].p) - Unit(nodes[i - 1].p - nodes[i].p));
        nodes[0].t = ((nodes[1].p - nodes[0].p) * 3.0f / nodes[0].d - nodes[1].t) * 0.5f;
        const int l = kNodes - 1;
        nodes[l].t = ((nodes[l].p - nodes[l - 1].p) * 3.0f / nodes[l - 1].d - nodes[l - 1].t) * 0.5f;
        for (int k = 0; k + 1 < kNodes; ++k)
        {
            const Vector3 p0 = nodes[k].p, p1 = nodes[k + 1].p;
            const Vector3 v0 = nodes[k].t * nodes[k].d, v1 = nodes[k + 1].t * nodes[k].d;
            // Rows of basis x geometry, summed in the same order.
            nodes[k].c[0] = p0 * 2.0f + p1 * -2.0f + v0 * 1.0f + v1 * 1.0f;
            nodes[k].c[1] = p0 * -3.0f + p1 * 3.0f + v0 * -2.0f + v1 * -1.0f;
            nodes[k].c[2] = p0 * 0.0f + p1 * 0.0f + v0 * 1.0f + v1 * 0.0f;
            nodes[k].c[3] = p0 * 1.0f + p1 * 0.0f + v0 * 0.0f + v1 * 0.0f;
        }
        float sum = 0.0f;
        float t = 0.0f;
        for (int r = 0; r < kRings; ++r)
        {
            Vector3 point;
            if (t >= 1.0f)
                point = nodes[l].p;
            else if (t <= 0.0f)
                point = nodes[0].p;
            else
            {
                const float target = total * t;
                float walked = 0.0f;
                int i = 0;
                while (i < kNodes && walked + nodes[i].d < target)
                    walked += nodes[i++].d;
                const int s = i < kNodes - 1 ? i : kNodes - 2;
                const float u = (target - walked) / nodes[s].d;
                const Vector3* c = nodes[s].c;
                point = c[0] * (u * u * u) + c[1] * (u * u) + c[2] * u + c[3];
            }
            sum += Checksum(point);
            t += 1.0f / static_cast<float>(kRings - 1);
        }
        return static_cast<double>(sum);
    };
    s_PlainChecksum = FirstFramesChecksum(frame);
    RunFrames(state, [&](int64_t f) { benchmark::DoNotOptimize(frame(f)); });
    state.counters["checksum"] = s_PlainChecksum;
    // Both cases sample the same curve: their checksums agree to rounding.
    if (s_ScriptChecksum != 0.0 && std::fabs(s_ScriptChecksum - s_PlainChecksum) > 1e-2)
        state.SkipWithError("plain Hermite loop disagrees with SplinePath");
}
BENCHMARK(BM_SplinePathTubeSweepPlain);
} // namespace
} // namespace SplineBench

BENCHMARK_MAIN();
