// Camera work on a scene of 10,000 renderers (the tests' culling-scene fake:
// node and bounds arrays culled by six planes and the layer mask in ranges of
// 64 as jobs):
// - RenderNodeQueue preparation of the 10,000 visible renderers, split for
//   one worker and for all workers, against a memcpy of the nodes' bytes;
// - Camera::Cull of the scene with one worker and with all workers.
// Items are renderers. Compare the times across the worker argument.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Threads/SystemInfo.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
constexpr int kCameraBenchRenderers = 10000;

int32_t CameraBenchAllWorkers()
{
    return DefaultJobWorkerCount(ProcessorCount());
}

// The scene fake is installed by pointer, so this world has to outlive every cull.
struct CameraBenchWorld
{
    CullingSceneFake scene;
    GameObject* gameObject = nullptr;
    Camera* camera = nullptr;
};

// Built on first use and never freed, so all cases see the same scene and camera. The callers ask
// for it before their timed loops, after the job system has been created.
CameraBenchWorld& World()
{
    static CameraBenchWorld* s_World = nullptr;
    if (s_World == nullptr)
    {
        s_World = new CameraBenchWorld();
        EnsureObjectModelForTests();
        InstallCameraTestHooks();
        CreateCameraRegistry();
        // Renderer 12,345 lands at x = 5 - 10 = -5, y = 7 - 5 = 2 and z = 20 + 45 = 65. The
        // positions repeat every 200 renderers.
        for (int i = 0; i < kCameraBenchRenderers; ++i)
            s_World->scene.Add(Vector3f(static_cast<float>(i % 20) - 10.0f, static_cast<float>((i / 20) % 10) - 5.0f,
                                        20.0f + static_cast<float>(i % 50)));
        SetCullingSceneFake(&s_World->scene);
        s_World->gameObject = NewTransformObject("camera");
        s_World->camera = static_cast<Camera*>(
            Object::Produce(Camera::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        s_World->camera->Reset();
        s_World->gameObject->AddComponentInternal(s_World->camera);
        // Comes last, when the camera has its defaults and is attached to its game object.
        s_World->camera->OnLoaded(0);
    }
    return *s_World;
}

// Holds the global job queue for one run, so only one may exist at a time. The cases declare it
// first, so it is destroyed after the outputs and queues that used the workers.
class CameraBenchJobs
{
public:
    explicit CameraBenchJobs(int32_t workers)
    {
        CreateJobSystemQueue(workers);
        // Must match the worker count of the job queue, or the split would not fit the threads
        // that run it.
        RenderNodeQueue::SetWorkerCountForSplit(workers);
    }
    ~CameraBenchJobs()
    {
        RenderNodeQueue::SetWorkerCountForSplit(-1);
        DestroyJobSystemQueue();
    }
};

// Stands in for a cull in which everything was visible: indices 0 to 9,999 over the scene's own
// arrays. Those are passed by pointer, so no renderer may be added while the output is in use.
void CameraBenchVisibleOutput(CameraCullingOutput& output)
{
    CullingSceneFake& scene = World().scene;
    output.parameters.sources[kSourceDynamicScene] = {scene.nodes.data(), scene.bounds.data(),
                                                      static_cast<int32_t>(scene.nodes.size())};
    for (int32_t i = 0; i < kCameraBenchRenderers; ++i)
        output.visible[kSourceDynamicScene].PushBack(i);
}

void BM_RenderNodeQueue_Prepare(benchmark::State& state)
{
    CameraBenchJobs jobs(state.range(0) == 0 ? CameraBenchAllWorkers() : 1);
    CameraCullingOutput output;
    CameraBenchVisibleOutput(output);
    for (auto _ : state)
    {
        // A new queue for each iteration, so its construction and destruction are timed too; the
        // culling output is reused.
        RenderNodeQueue queue(kMemTempJobAlloc);
        PrepareRenderNodeQueue(output, 0, queue);
        benchmark::DoNotOptimize(queue.GetNodeCount());
    }
    state.SetItemsProcessed(state.iterations() * kCameraBenchRenderers);
}
// 0: all workers, 1: one worker.
BENCHMARK(BM_RenderNodeQueue_Prepare)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RenderNodeQueue_MemcpyBaseline(benchmark::State& state)
{
    std::vector<RenderNode> source(kCameraBenchRenderers);
    std::vector<RenderNode> destination(kCameraBenchRenderers);
    for (auto _ : state)
    {
        // Copies as many nodes as the preparation makes, as a floor for moving that many bytes.
        // The cast to void* marks the raw copy over a class type as intended.
        std::memcpy(static_cast<void*>(destination.data()), source.data(), sizeof(RenderNode) * source.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCameraBenchRenderers);
}
BENCHMARK(BM_RenderNodeQueue_MemcpyBaseline)->Unit(benchmark::kMicrosecond);

void BM_Camera_Cull(benchmark::State& state)
{
    CameraBenchJobs jobs(state.range(0) == 0 ? CameraBenchAllWorkers() : 1);
    Camera& camera = *World().camera;
    for (auto _ : state)
    {
        // New each time, so the visible lists start empty and do not grow from one cull to the
        // next.
        CameraCullingOutput output;
        Camera::CullWithFlags(camera, output, 0);
        benchmark::DoNotOptimize(output.GetVisibleCount());
    }
    state.SetItemsProcessed(state.iterations() * kCameraBenchRenderers);
}
// Wall-clock time, because work done on the worker threads does not show in the calling thread's
// CPU time.
BENCHMARK(BM_Camera_Cull)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // No prepare function is passed: World builds itself inside the first case, when the
    // allocators already exist.
    return RunEngineBenchmarks(argc, argv);
}
