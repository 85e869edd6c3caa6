// Per-object light candidates of 10,000 nodes under 8 lights (directional,
// spot and point records of one camera), computed by the range jobs on all
// workers and on one; then the forward light lists of those nodes against a
// std::sort of each node's candidate array, the baseline doing the ordering
// work a list build starts from. Each case checks its output.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Threads/SystemInfo.h"
#include "Runtime/lighting/ForwardLightList.h"
#include "Runtime/lighting/LightCandidates.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// Times light culling and the forward light lists over one world that World() builds on first use
// and keeps. The constructor makes the lights and nodes, counts the candidates serially as a
// reference, and fills the world's own table through the jobs. BM_LightCandidates fills a separate
// local table and compares its size with that count. The two list cases read the world's table,
// node by node through Begin and End, so neither needs the culling case to have run.
constexpr int kLightBenchNodes = 10000;
constexpr int kLightBenchLights = 8;

struct LightBenchWorld
{
    CameraLightList lights;
    std::vector<LightCandidateNode> nodes;
    ObjectLightCandidateTable table;
    size_t expectedCandidates = 0;

    LightBenchWorld()
    {
        for (int i = 0; i < kLightBenchLights; ++i)
        {
            auto* data = VELTO_NEW(SharedLightData, kMemRenderer, kMemRenderer);
            data->type = i == 0 ? kLightDirectional : (i % 2 == 0 ? kLightPoint : kLightSpot);
            data->range = 30.0f;
            data->intensity = 0.5f + 0.1f * static_cast<float>(i);
            data->renderMode = i == 7 ? kLightRenderImportant : kLightRenderAuto;
            data->lightToWorld.MakeTranslation(Vector3f(static_cast<float>(i * 12 - 40), 0.0f, 20.0f));
            data->ComputeDerived();
            CameraLight record;
            MakeDirectionalCameraLight(*data, record);
            const Vector3f p = data->GetPosition();
            record.sphere[0] = p.x;
            record.sphere[1] = p.y;
            record.sphere[2] = p.z;
            record.sphere[3] = data->range;
            if (data->type == kLightSpot)
            {
                record.bounds = AABB(p, Vector3f(data->range, data->range, data->range));
                PrepareSpotPlanes(record);
            }
            // Follows the last read of data, because giving up this reference may destroy the
            // object.
            data->Unref(kMemRenderer);
            lights.lights.push_back(record);
        }
        // These two must agree with the loop above, where light 0 is the one directional light and
        // stands first in the list.
        lights.hasMainLight = true;
        lights.directionalCount = 1;
        nodes.resize(kLightBenchNodes);
        for (int i = 0; i < kLightBenchNodes; ++i)
        {
            // Lays the nodes on a 100 by 10 by 10 grid, each at its own point. Node 1234 sits at x
            // = 34 - 50 = -16, y = 12 % 10 = 2, z = 10 + 1 * 3 = 13.
            nodes[static_cast<size_t>(i)].worldBounds =
                AABB(Vector3f(static_cast<float>(i % 100) - 50.0f, static_cast<float>((i / 100) % 10),
                              10.0f + static_cast<float>(i / 1000) * 3.0f),
                     Vector3f(0.5f, 0.5f, 0.5f));
            nodes[static_cast<size_t>(i)].lightmapped = i % 11 == 0;
        }
        std::vector<LightCandidate> one;
        for (const LightCandidateNode& node : nodes)
        {
            CollectLightCandidates(lights, node.worldBounds, node.layer, node.lightmapped, one);
            // Correct only if the call leaves just this node's candidates in the reused vector.
            expectedCandidates += one.size();
        }
        ScheduleObjectLightCulling(lights, nodes.data(), kLightBenchNodes, table);
        table.Wait();
    }
};

LightBenchWorld& World()
{
    // Held by pointer, so its destructor does not run at exit, and the repeated calls the
    // benchmark library makes to a case share one world.
    static LightBenchWorld* s_World = new LightBenchWorld();
    return *s_World;
}

// Gives a case its own job queue with a chosen worker count and removes it at the end. Declare it
// before a table that uses it, since locals are destroyed in reverse order.
class LightBenchJobs
{
public:
    explicit LightBenchJobs(int32_t workers) { CreateJobSystemQueue(workers); }
    ~LightBenchJobs() { DestroyJobSystemQueue(); }
};

// 0: all workers, 1: one worker.
void BM_LightCandidates(benchmark::State& state)
{
    LightBenchJobs jobs(state.range(0) == 0 ? DefaultJobWorkerCount(ProcessorCount()) : 1);
    LightBenchWorld& world = World();
    ObjectLightCandidateTable table;
    for (auto _ : state)
    {
        ScheduleObjectLightCulling(world.lights, world.nodes.data(), kLightBenchNodes, table);
        table.Wait();
        benchmark::DoNotOptimize(table.candidates.data());
    }
    if (table.candidates.size() != world.expectedCandidates)
        state.SkipWithError("the table lost candidates");
    state.SetItemsProcessed(state.iterations() * kLightBenchNodes);
}
// The culling runs on worker threads, so wall time is used; the calling thread's CPU time would
// not include theirs.
BENCHMARK(BM_LightCandidates)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ObjectLightLists(benchmark::State& state)
{
    LightBenchWorld& world = World();
    ForwardLightSettings settings;
    settings.pixelLightLimit = 2;
    ObjectLightList list;
    int64_t listed = 0;
    for (auto _ : state)
    {
        listed = 0;
        for (uint32_t i = 0; i < kLightBenchNodes; ++i)
        {
            const uint32_t begin = world.table.Begin(i);
            // Node i owns the slice from Begin(i) up to End(i): with 12 and 15, three candidates
            // starting at element 12.
            BuildObjectLightList(list, world.table.candidates.data() + begin,
                                 static_cast<int32_t>(world.table.End(i) - begin), world.lights,
                                 world.nodes[i].worldBounds, 0, world.table.HasOutsideLights(i), settings);
            listed += list.pixelCount + list.vertexCount + (list.mainLight != nullptr ? 1 : 0);
        }
        benchmark::DoNotOptimize(listed);
    }
    if (listed == 0)
        state.SkipWithError("no light was listed");
    state.SetItemsProcessed(state.iterations() * kLightBenchNodes);
}
BENCHMARK(BM_ObjectLightLists)->Unit(benchmark::kMicrosecond);

void BM_ObjectLightLists_SortBaseline(benchmark::State& state)
{
    LightBenchWorld& world = World();
    std::vector<LightCandidate> scratch;
    uint64_t checksum = 0;
    for (auto _ : state)
    {
        checksum = 0;
        for (uint32_t i = 0; i < kLightBenchNodes; ++i)
        {
            // Sorted in a copy, since the table is shared with BM_ObjectLightLists; the copying is
            // part of the measured time.
            scratch.assign(world.table.candidates.begin() + world.table.Begin(i),
                           world.table.candidates.begin() + world.table.End(i));
            std::sort(scratch.begin(), scratch.end(),
                      [](const LightCandidate& a, const LightCandidate& b) { return a.importance > b.importance; });
            // One is added so that light 0 at the front still counts; the sum stays zero only if
            // no node has a candidate.
            checksum += scratch.empty() ? 0 : scratch.front().index + 1;
        }
        benchmark::DoNotOptimize(checksum);
    }
    if (checksum == 0)
        state.SkipWithError("nothing was sorted");
    state.SetItemsProcessed(state.iterations() * kLightBenchNodes);
}
BENCHMARK(BM_ObjectLightLists_SortBaseline)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
