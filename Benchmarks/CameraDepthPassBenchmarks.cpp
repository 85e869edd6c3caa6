// The depth pass over 10,000 nodes of one caster material: entries built,
// sorted on a worker job and drawn in a device job (the nodes' draw callback
// only counts), against std::sort of the same 10,000 64-bit keys. Items are
// nodes. Both cases check what they produced.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/DepthPass.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/camera/Tests/RenderLoopTestSupport.h"
#include "Runtime/core/Jobs/JobSystem.h"

namespace
{
// Builds a scene of custom-drawn nodes in a render-loop test fixture and times the depth pass over
// it beside a plain sort of its keys. DepthWorld makes the fixture on first use, and both cases
// then share the same nodes and entries. The pass case runs RenderScene on the scene with one job
// worker and compares an atomic draw count with the node count. The baseline takes only the keys
// out of the prepared entries and sorts a fresh copy in each iteration.
constexpr int kDepthBenchNodes = 10000;

std::atomic<int64_t> s_DepthBenchDraws{0};

void CountDraw(RenderNodeQueue&, uint32_t, uint32_t, uint32_t)
{
    // Relaxed order is enough because only the total matters; the increment itself must be atomic
    // since draws may run off the main thread.
    s_DepthBenchDraws.fetch_add(1, std::memory_order_relaxed);
}

// The render-loop tests' world, made once: a caster shader and material,
// a camera, and a shared scene of the nodes spread over depths.
class DepthBenchWorld : public RenderLoopFixture
{
public:
    void TestBody() override {}
    // The fixture is made with new and not by a test runner, so Build calls SetUp itself and
    // TestBody stays empty.
    void Build()
    {
        SetUp();
        m_ShaderDevice.m_LogCalls = false;
        Shader* caster = NewShader("Bench/Caster", {{"ShadowCaster"}});
        Material* material = NewMaterial(caster);
        m_Camera = &NewCamera("bench");
        CameraCullingOutput output;
        m_Scene = new SharedRendererScene(output);
        RenderNodeQueue& queue = m_Scene->nodes;
        for (int i = 0; i < kDepthBenchNodes; ++i)
        {
            const uint32_t index = queue.AddNode();
            RenderNode& node = queue.GetNode(index);
            node.worldMatrix.MakeIdentity();
            // Depths run from 1 to 997 in scrambled order: node 1 lands at 1 + 7919 % 997 = 941
            // and node 2 at 884. As 997 is prime, any 997 consecutive nodes have distinct depths,
            // and over 10,000 nodes each depth comes up ten or eleven times, so the order has
            // ties.
            const Vector3f position(static_cast<float>(i % 20), static_cast<float>(i / 20 % 10),
                                    1.0f + static_cast<float>((i * 7919) % 997));
            node.worldBounds = AABB(position, Vector3f(0.5f, 0.5f, 0.5f));
            node.materialCount = 1;
            node.materials =
                static_cast<RenderNodeMaterial*>(queue.MainThreadBuffer().Allocate(sizeof(RenderNodeMaterial)));
            node.materials[0].shared = material->AcquireSharedData();
            node.materials[0].customRenderQueue = -1;
            node.customRender = &CountDraw;
            node.batchingKey[0] = 0;
        }
        Matrix4x4f view = m_Camera->GetWorldToCameraMatrix();
        // Needs the finished queue. Only the sort baseline reads these entries, for their keys.
        m_Entries = DepthPass::BuildSceneEntries(queue, view, ReplacementShaderSelection());
    }

    Camera* m_Camera = nullptr;
    SharedRendererScene* m_Scene = nullptr;
    std::vector<DepthPassEntry> m_Entries;
};

DepthBenchWorld& DepthWorld()
{
    static DepthBenchWorld* s_World = nullptr;
    if (s_World == nullptr)
    {
        s_World = new DepthBenchWorld();
        s_World->Build();
    }
    return *s_World;
}

void BM_DepthPass_JobLoop(benchmark::State& state)
{
    DepthBenchWorld& world = DepthWorld();
    // The world is fetched before the worker exists, so neither first-time building nor starting
    // the worker is timed.
    CreateJobSystemQueue(1);
    for (auto _ : state)
    {
        // Reset for each pass, since the check below expects one pass's draws and not a running
        // total.
        s_DepthBenchDraws = 0;
        DepthPass::RenderScene(*world.m_Scene, *world.m_Camera, ReplacementShaderSelection(), false,
                               *GetGlobalPassApplyContext());
        if (s_DepthBenchDraws.load() != kDepthBenchNodes || DepthPass::LastStats().entries != kDepthBenchNodes)
            state.SkipWithError("the pass did not draw every node");
    }
    DestroyJobSystemQueue();
    state.SetItemsProcessed(state.iterations() * kDepthBenchNodes);
}
BENCHMARK(BM_DepthPass_JobLoop)->Unit(benchmark::kMicrosecond);

void BM_DepthPass_StdSortBaseline(benchmark::State& state)
{
    std::vector<uint64_t> keys;
    for (const DepthPassEntry& entry : DepthWorld().m_Entries)
        keys.push_back(entry.key);
    std::vector<uint64_t> work;
    for (auto _ : state)
    {
        // The sort works in place, so without this copy every iteration after the first would get
        // keys already in order. The copy and the check are part of the measured time.
        work = keys;
        std::sort(work.begin(), work.end());
        if (!std::is_sorted(work.begin(), work.end()) || work.size() != static_cast<size_t>(kDepthBenchNodes))
            state.SkipWithError("not sorted");
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * kDepthBenchNodes);
}
BENCHMARK(BM_DepthPass_StdSortBaseline)->Unit(benchmark::kMicrosecond);
} // namespace
