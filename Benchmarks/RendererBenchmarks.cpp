// Scene culling through the range jobs against the bare per-node tests over
// the same 10,000 boxes, planes and layer mask, for two cameras.
#include <cmath>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/renderers/SceneCulling.h"

namespace
{
constexpr int kRendererBenchNodes = 10000;

class RendererBenchStandIn : public BaseRenderer
{
public:
    RendererBenchStandIn()
        : BaseRenderer(1)
    {
    }
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialInstanceID(int32_t) const override { return 0; }
};

struct RendererBenchScene
{
    RendererBenchStandIn renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    SceneCullingParameters cameras[2];

    RendererBenchScene()
    {
        for (int i = 0; i < kRendererBenchNodes; ++i)
        {
            SceneNode node;
            node.renderer = &renderer;
            node.layer = static_cast<uint32_t>(i % 8);
            node.flags = 1u << kSceneNodeShadowCastingShift;
            nodes.push_back(node);
            bounds.push_back(AABB(Vector3f(static_cast<float>(i % 100) - 50.0f, 0.0f, static_cast<float>(i / 100)),
                                  Vector3f(0.5f, 0.5f, 0.5f)));
        }
        for (int c = 0; c < 2; ++c)
        {
            SceneCullingParameters& p = cameras[c];
            const float half = c == 0 ? 20.0f : 35.0f;
            p.planes[0] = Plane(1, 0, 0, half);
            p.planes[1] = Plane(-1, 0, 0, half);
            p.planes[2] = Plane(0, 1, 0, 10);
            p.planes[3] = Plane(0, -1, 0, 10);
            p.planes[4] = Plane(0, 0, 1, 0);
            p.planes[5] = Plane(0, 0, -1, 60);
            p.planeCount = 6;
            p.layerMask = c == 0 ? 0xffu : 0x7fu;
            p.cullingType = 0;
            p.sources[kSourceDynamicScene] = {nodes.data(), bounds.data(), kRendererBenchNodes};
        }
    }
};

RendererBenchScene& RendererBenchSceneInstance()
{
    static RendererBenchScene s_Scene;
    return s_Scene;
}

void BM_RendererScheduleSceneCulling(benchmark::State& state)
{
    RendererBenchScene& scene = RendererBenchSceneInstance();
    size_t visible = 0;
    for (auto _ : state)
    {
        for (SceneCullingParameters& camera : scene.cameras)
        {
            CameraCullingOutput output;
            ScheduleSceneCulling(camera, output);
            WaitJobSyncPoint(output.cullingSync);
            visible += output.visible[kSourceDynamicScene].size();
        }
    }
    benchmark::DoNotOptimize(visible);
}
BENCHMARK(BM_RendererScheduleSceneCulling)->Unit(benchmark::kMicrosecond);

void BM_RendererBareCullingLoop(benchmark::State& state)
{
    RendererBenchScene& scene = RendererBenchSceneInstance();
    std::vector<int32_t> list(kRendererBenchNodes);
    size_t visible = 0;
    for (auto _ : state)
    {
        for (const SceneCullingParameters& camera : scene.cameras)
        {
            int32_t count = 0;
            for (int32_t i = 0; i < kRendererBenchNodes; ++i)
            {
                if ((camera.layerMask & (1u << scene.nodes[i].layer)) == 0)
                    continue;
                const AABB& b = scene.bounds[i];
                bool inside = true;
                for (int p = 0; p < 6 && inside; ++p)
                {
                    const Plane& pl = camera.planes[p];
                    inside = pl.d + pl.normal.x * b.m_Center.x + pl.normal.y * b.m_Center.y +
                                 pl.normal.z * b.m_Center.z + std::fabs(pl.normal.x) * b.m_Extent.x +
                                 std::fabs(pl.normal.y) * b.m_Extent.y + std::fabs(pl.normal.z) * b.m_Extent.z >=
                             0.0f;
                }
                if (inside)
                    list[static_cast<size_t>(count++)] = i;
            }
            visible += static_cast<size_t>(count);
        }
    }
    benchmark::DoNotOptimize(visible);
}
BENCHMARK(BM_RendererBareCullingLoop)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, [] { CreateJobSystemQueue(3); });
}
