// One shadow-map pass over 1,000 casters of four materials on the recording
// device: the records split into the device jobs four workers allow (four
// jobs of 250) against the same records drawn in one job. The casters'
// draw callback only counts; each case checks that every caster drew once.
// Items are casters.
#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

#include "Runtime/camera/Tests/RenderLoopTestSupport.h"
#include "Runtime/lighting/shadows/ShadowMapJob.h"
#include "Runtime/lighting/shadows/ShadowMapRendering.h"

namespace
{
constexpr int32_t kShadowMapBenchCasters = 1000;

int64_t s_ShadowMapBenchDraws = 0;

void CountCasterDraw(RenderNodeQueue&, uint32_t, uint32_t, uint32_t)
{
    ++s_ShadowMapBenchDraws;
}

// The render-loop tests' world, made once: a caster shader, four materials
// and the casters spread over depths, each with its record and entry.
class ShadowMapBenchWorld : public RenderLoopFixture
{
public:
    void TestBody() override {}
    void Build()
    {
        SetUp();
        m_ShaderDevice.m_LogCalls = false;
        Shader* caster = NewShader("Bench/Caster", {{"SHADOWCASTER"}});
        Material* materials[4] = {NewMaterial(caster), NewMaterial(caster), NewMaterial(caster), NewMaterial(caster)};
        for (int32_t i = 0; i < kShadowMapBenchCasters; ++i)
        {
            const Vector3f position(static_cast<float>(i % 20) - 10.0f, static_cast<float>(i / 20 % 10),
                                    -1.0f - static_cast<float>((i * 7919) % 97));
            RenderNode& node = AddNode("caster", {materials[i % 4]}, position);
            node.settings.flags = static_cast<uint32_t>(kRendererMesh) | (1u << kRendererShadowCastingShift);
            node.customRender = &CountCasterDraw;
            ShadowCasterEntry entry;
            entry.shader = caster;
            entry.material = node.materials[0].shared;
            m_Entries.push_back(entry);
            m_Bounds.push_back(node.worldBounds);
            ShadowCasterRecord record;
            record.bounds = &m_Bounds.back();
            record.nodeIndex = static_cast<int32_t>(m_Queue.GetNodeCount() - 1);
            record.firstEntry = static_cast<int64_t>(m_Entries.size() - 1);
            record.endEntry = static_cast<int64_t>(m_Entries.size());
            record.cascadeMask = 1;
            m_Records.push_back(record);
        }
        m_WorldToClip.MakeOrthographic(-12, 12, -2, 12, 0.0f, 100.0f);
    }

    RenderNodeQueue& Queue() { return m_Queue; }
    std::vector<ShadowCasterRecord> m_Records;
    std::vector<ShadowCasterEntry> m_Entries;
    std::deque<AABB> m_Bounds;
    Matrix4x4f m_WorldToClip;
};

ShadowMapBenchWorld& World()
{
    static ShadowMapBenchWorld* s_World = nullptr;
    if (s_World == nullptr)
    {
        s_World = new ShadowMapBenchWorld();
        s_World->Build();
    }
    return *s_World;
}

// Arg: the device jobs allowed (4 workers, or 1).
void BM_ShadowMapPass(benchmark::State& state)
{
    ShadowMapBenchWorld& world = World();
    const int32_t jobs = ShadowCasterJobsPerPass(kShadowMapBenchCasters, static_cast<int32_t>(state.range(0)));
    for (auto _ : state)
    {
        s_ShadowMapBenchDraws = 0;
        RenderShadowCasterPass(*CurrentGfxDevice(), 0, jobs, world.m_WorldToClip, *GetGlobalPassApplyContext(),
                               world.m_Records, world.m_Entries, world.Queue(), true, nullptr);
        if (s_ShadowMapBenchDraws != kShadowMapBenchCasters)
            state.SkipWithError("the pass did not draw every caster once");
    }
    state.counters["jobs"] = jobs;
    state.SetItemsProcessed(state.iterations() * kShadowMapBenchCasters);
}
BENCHMARK(BM_ShadowMapPass)->Arg(4)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace
