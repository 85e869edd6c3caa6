// Scene culling through the range jobs against the bare per-node tests over
// the same 10,000 boxes, planes and layer mask, for two cameras; and the
// renderer update pass over 10,000 moved renderers against a loop carrying the
// same boxes through the same matrices.
#include <cmath>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/culling/SceneCulling.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/renderers/Tests/RenderersTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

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
    int32_t FillRenderNode(RenderNodeQueue&, const RenderNodeFillItem&) override { return -1; }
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
            // The lists a camera's culling output holds.
            dynamic_array<int32_t> lists[kRendererSourceCount];
            for (dynamic_array<int32_t>& list : lists)
                list.SetLabel(kMemTempJobAlloc);
            JobSyncPoint sync;
            ScheduleSceneCulling(camera, lists, sync);
            WaitJobSyncPoint(sync);
            visible += lists[kSourceDynamicScene].size();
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
// 10,000 renderers, each on a game object of its own, registered in the
// culling scene; every iteration moves them all, then one update pass runs.
struct RendererUpdateBenchWorld
{
    std::vector<GameObject*> objects;
    std::vector<TestMeshRenderer*> renderers;
    std::vector<Matrix4x4f> matrices;
    std::vector<AABB> boxes;
};

RendererUpdateBenchWorld& UpdateWorld()
{
    static RendererUpdateBenchWorld* s_World = nullptr;
    if (s_World == nullptr)
    {
        s_World = new RendererUpdateBenchWorld();
        EnsureTransformTestEnvironment();
        for (int i = 0; i < kRendererBenchNodes; ++i)
        {
            GameObject* gameObject = NewTransformObject("moved");
            gameObject->GetTransform()->SetPosition(Vector3f(static_cast<float>(i % 100), 0.0f, float(i / 100)));
            auto* renderer = NewTestObject<TestMeshRenderer>();
            gameObject->AddComponentInternal(renderer);
            renderer->OnLoaded(0);
            s_World->objects.push_back(gameObject);
            s_World->renderers.push_back(renderer);
            s_World->matrices.push_back(gameObject->GetTransform()->GetLocalToWorldMatrix());
            AABB local;
            renderer->GetLocalAABB(local);
            s_World->boxes.push_back(local);
        }
        GetRendererUpdateManager().UpdateAll(GetCullingScene());
    }
    return *s_World;
}

void MoveAll(RendererUpdateBenchWorld& world, int64_t step)
{
    const float offset = (step & 1) != 0 ? 0.25f : -0.25f;
    for (size_t i = 0; i < world.objects.size(); ++i)
        world.objects[i]->GetTransform()->SetPosition(
            Vector3f(static_cast<float>(i % 100) + offset, 0.0f, static_cast<float>(i / 100)));
}

void BM_RendererUpdateAllMoved(benchmark::State& state)
{
    RendererUpdateBenchWorld& world = UpdateWorld();
    int64_t step = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        MoveAll(world, ++step);
        state.ResumeTiming();
        GetRendererUpdateManager().UpdateAll(GetCullingScene());
    }
    benchmark::DoNotOptimize(world.renderers[0]->GetRendererData().worldBounds);
    state.SetItemsProcessed(state.iterations() * kRendererBenchNodes);
}
BENCHMARK(BM_RendererUpdateAllMoved)->Unit(benchmark::kMicrosecond);

void BM_RendererBareBoxTransformLoop(benchmark::State& state)
{
    RendererUpdateBenchWorld& world = UpdateWorld();
    std::vector<AABB> out(world.boxes.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < world.boxes.size(); ++i)
            TransformAxisAlignedBox(world.boxes[i], world.matrices[i], out[i]);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kRendererBenchNodes);
}
BENCHMARK(BM_RendererBareBoxTransformLoop)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, [] { CreateJobSystemQueue(3); });
}
