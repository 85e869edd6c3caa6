// Shadow-caster culling of 10,000 nodes for 4 shadow-casting lights (one
// directional, three point) of one camera: the range jobs of every light and
// renderer source on all workers against the same jobs on one worker. Each
// case checks that every light found its casters.
#include <random>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Threads/SystemInfo.h"
#include "Runtime/culling/BaseRenderer.h"
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/lighting/shadows/ShadowCasterCulling.h"

namespace
{
// Ten thousand nodes times four lights gives the 40,000 items counted per iteration; Cull also
// uses the node count as its exclusive upper limit.
constexpr int32_t kShadowBenchNodes = 10000;
constexpr int32_t kShadowBenchLights = 4;

// A renderer with no materials that never fills a render node. One instance serves all nodes,
// since only their flags and bounds differ in use here.
class ShadowBenchRenderer : public BaseRenderer
{
public:
    ShadowBenchRenderer()
        : BaseRenderer(1)
    {
    }
    int32_t FillRenderNode(RenderNodeQueue&, const RenderNodeFillItem&) override { return -1; }
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialInstanceID(int32_t) const override { return 0; }
};

// Holds everything the culling jobs work on. The parameters keep raw pointers into nodes and
// bounds, so neither vector may grow after construction and the world must not be copied.
struct ShadowBenchWorld
{
    ShadowBenchRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    SceneCullingParameters parameters;
    ShadowCullingData data;
    std::vector<SharedLightData*> lights;
    ShadowCasterCullingRecord records[kShadowBenchLights];

    ShadowBenchWorld()
    {
        // A camera at the origin looking along -z, shadows to 60 units.
        Matrix4x4f projection;
        projection.MakePerspective(60.0f, 1.5f, 0.3f, 200.0f);
        Matrix4x4f view;
        view.MakeIdentity();
        MatrixProduct4x4(projection, view, data.worldToClip);
        data.cullingWorldToClip = data.worldToClip;
        InverseOfMatrix4x4(data.worldToClip, data.clipToWorld);
        data.viewDirection = Vector3f(0, 0, -1);
        data.nearClip = data.projectionNear = 0.3f;
        data.farClip = data.projectionFar = 200.0f;
        data.shadowDistance = 60.0f;
        // 60 / 200 = 0.3, the shadow distance as a share of the far plane.
        data.shadowDistanceRatio = data.shadowDistance / data.projectionFar;
        ExtractProjectionPlanes(data.worldToClip, data.shadowCullingPlanes);
        // Must follow ExtractProjectionPlanes, which would overwrite it. It replaces the plane at
        // 200 units by one at 60: with normal (0, 0, 1), a point at z = -50 gives -50 + 60 = 10
        // and is inside, while z = -70 gives -10 and is outside.
        data.shadowCullingPlanes[5] = Plane(Vector3f(0, 0, 1), data.shadowDistance);

        // A fixed seed gives every run of the same build the same scene, so both worker counts
        // cull identical nodes.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> side(-80.0f, 80.0f);
        std::uniform_real_distribution<float> depth(-150.0f, 10.0f);
        for (int32_t i = 0; i < kShadowBenchNodes; ++i)
        {
            SceneNode node;
            node.renderer = &renderer;
            node.flags = 1u << kSceneNodeShadowCastingShift;
            nodes.push_back(node);
            // Heights are squeezed to -16 to 16. Depths run from 10 behind the camera to 150
            // ahead, so some nodes lie outside the shadow range.
            bounds.push_back(AABB(Vector3f(side(random), side(random) * 0.2f, depth(random)), Vector3f(1, 1, 1)));
        }
        // Taken only after both vectors are complete, because a push_back could move their
        // storage.
        parameters.sources[kSourceDynamicScene] = {nodes.data(), bounds.data(), kShadowBenchNodes};
        // Light 0 is the directional one; lights 1 to 3 stand at z = -15, -30 and -45, all within
        // the 60 units.
        for (int32_t l = 0; l < kShadowBenchLights; ++l)
        {
            auto* light = new SharedLightData(kMemRenderer);
            light->type = l == 0 ? kLightDirectional : kLightPoint;
            light->lightToWorld.MakeIdentity();
            // The sun points down and forward; the lamps stand along the view.
            if (l == 0)
            {
                light->lightToWorld.Get(1, 2) = -0.7071f;
                light->lightToWorld.Get(2, 2) = -0.7071f;
            }
            else
                light->lightToWorld.Get(2, 3) = -15.0f * static_cast<float>(l);
            lights.push_back(light);
        }
    }
    ~ShadowBenchWorld()
    {
        // Jobs may still be reading the lights and nodes, so every record is waited for before the
        // lights are released and the members destroyed.
        for (ShadowCasterCullingRecord& record : records)
            WaitJobSyncPoint(record.sync);
        for (SharedLightData* light : lights)
            light->Unref(kMemRenderer);
    }
    bool Cull()
    {
        ShadowCasterCullingRecord* list[kShadowBenchLights];
        for (int32_t l = 0; l < kShadowBenchLights; ++l)
            list[l] = &records[l];
        const SharedLightData* lightList[kShadowBenchLights];
        for (int32_t l = 0; l < kShadowBenchLights; ++l)
            lightList[l] = lights[static_cast<size_t>(l)];
        CullShadowCasters(data, parameters, lightList, list, kShadowBenchLights);
        bool found = true;
        for (ShadowCasterCullingRecord& record : records)
        {
            // The counts are valid only after the wait. It runs for every record even once found
            // is false, so no job is left running when the records are reused by the next Cull.
            WaitJobSyncPoint(record.sync);
            found = found && record.casterCounts[kSourceDynamicScene] > 0 &&
                    record.casterCounts[kSourceDynamicScene] < kShadowBenchNodes;
        }
        return found;
    }
};

struct ShadowBenchJobs
{
    explicit ShadowBenchJobs(int32_t workers) { CreateJobSystemQueue(workers); }
    ~ShadowBenchJobs() { DestroyJobSystemQueue(); }
};

// Arg 1: one worker; arg 0: all workers.
void BM_ShadowCasterCulling(benchmark::State& state)
{
    // Declared before the world, hence destroyed after it: the world's destructor still waits on
    // sync points and needs the job system alive.
    ShadowBenchJobs jobs(state.range(0) == 0 ? DefaultJobWorkerCount(ProcessorCount()) : 1);
    ShadowBenchWorld world;
    bool found = true;
    // Cull stands on the left of && so that it runs in every iteration; the other way round, one
    // failure would skip all later work.
    for (auto _ : state)
        found = world.Cull() && found;
    if (!found)
        state.SkipWithError("a light found no casters or every node");
    state.SetItemsProcessed(state.iterations() * kShadowBenchNodes * kShadowBenchLights);
}
// Wall-clock time is used because much of the work happens on worker threads, which the main
// thread's CPU time leaves out.
BENCHMARK(BM_ShadowCasterCulling)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
