// A drawn frame of the started player on Mesa's llvmpipe (one surfaceless
// context, 64 x 64, the fake clock): the player loop with its will-render
// canvas step, the display's camera and the overlay canvases, then the read-back
// of the picture, as the UI GPU tests draw it. Three cases:
// - no canvas: the loop, the camera's clear and the read-back alone;
// - 25 default-quad graphics on an overlay canvas, drawn by the overlay pass
//   after the cameras (the baseline: the same quads, the same picture);
// - the same 25 graphics on a screen-space camera canvas, drawn inside the
//   camera's own render (culling, render-node queue, forward loop, draw
//   batcher, per-draw property sheet).
// The times are the process's CPU time (Mesa's threads included, a busy
// machine's preemption not). Every case ends by checking three texels of the
// last frame: two quads white, the gap between them black (no canvas: all
// three black).
//
// Measured 2027-01-01, pinned to one core (taskset -c 6: Mesa's and the job
// system's threads share it with the main thread), --benchmark_repetitions=5,
// two builds alternated ten times (A B A B ...): medians of the 50 single
// repetitions of each case, process CPU time, the range of the singles in
// brackets (real time ran far above it whenever the machine's load took the
// core). Allocation calls are the idle-graphics test's count (label Thread left
// out) over 100 such frames.
//   build        no canvas          overlay            camera canvas       load
//   b026675b     26.4 (25.4-28.8)   50.5 (48.1-60.5)   81.0 (76.1-115.9)   13.5-17.7
//   f66bb292     26.3 (24.7-28.8)   50.3 (47.3-62.0)   79.8 (75.4-119.8)   (same runs)
//   f66bb292     38.2 (28.1-53.3)   55.9 (53.1-103.7)  89.8 (84.4-140.5)   32-47
//   ff071df1     30.0 (27.7-59.6)   55.8 (52.9-101.1)  90.0 (84.4-154.7)   (same runs)
//   f66bb292     31.4 (29.7-60.9)   61.4 (56.5-136.5)  100.7 (88.4-221.1)  44.7-77.5
//   ff071df1     31.3 (28.8-67.4)   61.9 (56.0-113.1)  104.0 (88.9-173.5)  (same runs)
// Allocation calls a frame: b026675b 47 with no canvas, +0 for the overlay,
// +17.2 to +17.4 for the camera canvas; f66bb292 9, +0, +0; ff071df1 3, +0, +0
// (the cameras' render alone: 7 a render traced at f66bb292, 0 counted at
// ff071df1). The frame time did not move with either step: an allocation
// here is tens of nanoseconds against a frame of 80 us. Where the camera
// canvas's extra 30 us go (perf, one core, the camera case against the
// overlay case): 62 % the job worker's thread, most of it spinning for work
// after the cull's and the node preparation's short jobs; 19 % kernel time on
// the main thread (waking the worker, switching to it); 10 % the camera
// path's own code; the rest Mesa. Mesa's shaders and rasteriser are 69 % of the overlay case's
// frame and 46 % of the camera case's.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Platform/ambrel/ClassBuilder.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Scripts/UI/Controls/Graphic.h"
#include "Scripts/UI/Tests/UIGpuTestSupport.h"

namespace UIGpuBench
{
// The default quad.
class UIGpuBenchQuadGraphic : public VeltoEngine::UI::Graphic
{
};

namespace
{
using namespace UIGpuSupport;

constexpr int32_t kUIGpuBenchFrameSize = 64;
constexpr int32_t kUIGpuBenchGraphics = 25;

void DescribeUIGpuBenchClasses(ambrel::ImageBuilder& image)
{
    image.Add<UIGpuBenchQuadGraphic>("UIGpuBench", "UIGpuBenchQuadGraphic",
                                     [](ambrel::ClassBuilder<UIGpuBenchQuadGraphic>& c)
                                     { c.Parent<VeltoEngine::UI::Graphic>(); });
}

GlesTestContext* s_Gles = nullptr;
GameObject* s_OverlayCanvas = nullptr;
GameObject* s_CameraCanvas = nullptr;

// A canvas of five rows of five 3 x 3 quads in the lower half of the frame,
// left inactive until a case turns it on.
GameObject* MakeCanvas(bool onCamera, Material* material)
{
    GameObject* object = UIGpuRectObject(onCamera ? "camera canvas" : "overlay", nullptr, 0.0f, 0.0f,
                                         kUIGpuBenchFrameSize, kUIGpuBenchFrameSize);
    auto* canvas = UIGpuNew<UI::Canvas>();
    canvas->SetStoredRenderMode(onCamera ? UI::kRenderModeCamera : UI::kRenderModeOverlay);
    if (onCamera)
    {
        canvas->SetCamera(UIGpuCamera());
        canvas->SetPlaneDistance(100.0f);
    }
    object->AddComponentInternal(canvas);
    canvas->OnLoaded(0);
    for (int32_t at = 0; at < kUIGpuBenchGraphics; ++at)
    {
        GameObject* element = UIGpuRectObject("quad", object->GetTransform(), 4.0f + static_cast<float>(at % 5) * 6.0f,
                                              2.0f + static_cast<float>(at / 5) * 6.0f, 3.0f, 3.0f);
        auto* renderer = UIGpuNew<UI::CanvasRenderer>();
        element->AddComponentInternal(renderer);
        renderer->OnLoaded(0);
        ::MonoBehaviour* behaviour = UIGpuAddScript(*element, ambrel::ClassOf<UIGpuBenchQuadGraphic>());
        if (behaviour == nullptr)
            return nullptr;
        Ref<UIGpuBenchQuadGraphic> graphic = Ref<UIGpuBenchQuadGraphic>::FromObject(behaviour->GetInstance());
        graphic->set_Material(Ref<VeltoEngine::Material>::FromObject(ScriptWrapperOf(material)));
    }
    object->SetActive(false);
    return object;
}

void StartPlayer()
{
    s_Gles = new GlesTestContext();
    if (!StartUIGpuPlayer(*s_Gles, kUIGpuBenchFrameSize, &DescribeUIGpuBenchClasses))
    {
        std::fprintf(stderr, "UIGpuBenchmarks: the player did not start\n");
        return;
    }
    Material* material = Material::CreateWithShader(UIGpuDefaultShader(), 0);
    s_OverlayCanvas = MakeCanvas(false, material);
    s_CameraCanvas = MakeCanvas(true, material);
}

// Frames with the canvas (or none) on; the last frame's picture checked.
void RunFrames(benchmark::State& state, GameObject* canvas, bool needsCanvas)
{
    if (s_Gles == nullptr || (needsCanvas && canvas == nullptr))
    {
        state.SkipWithError("the player or the canvas did not start");
        return;
    }
    if (canvas != nullptr)
        canvas->SetActive(true);
    std::vector<uint8_t> frame;
    for (int32_t i = 0; i < 3; ++i)
        frame = UIGpuFrame(*s_Gles);
    for (auto _ : state)
    {
        frame = UIGpuFrame(*s_Gles);
        benchmark::DoNotOptimize(frame.data());
    }
    if (canvas != nullptr)
        canvas->SetActive(false);
    const std::array<int, 4> quad =
        canvas != nullptr ? std::array<int, 4>{255, 255, 255, 255} : std::array<int, 4>{0, 0, 0, 255};
    const std::array<int, 4> gap{0, 0, 0, 255};
    if (UIGpuTexel(frame, kUIGpuBenchFrameSize, 5, 3) != quad ||
        UIGpuTexel(frame, kUIGpuBenchFrameSize, 29, 27) != quad || UIGpuTexel(frame, kUIGpuBenchFrameSize, 8, 3) != gap)
        state.SkipWithError("the frame does not show the expected quads");
    state.SetItemsProcessed(state.iterations());
}

void BM_UIGpu_NoCanvasFrame(benchmark::State& state)
{
    RunFrames(state, nullptr, false);
}
BENCHMARK(BM_UIGpu_NoCanvasFrame)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_UIGpu_OverlayCanvasFrame(benchmark::State& state)
{
    RunFrames(state, s_OverlayCanvas, true);
}
BENCHMARK(BM_UIGpu_OverlayCanvasFrame)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_UIGpu_CameraCanvasFrame(benchmark::State& state)
{
    RunFrames(state, s_CameraCanvas, true);
}
BENCHMARK(BM_UIGpu_CameraCanvasFrame)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace UIGpuBench

int main(int argc, char** argv)
{
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    return RunBenchmarksWithRatios(
        argc, argv,
        {{"BM_UIGpu_CameraCanvasFrame/process_time/real_time", "BM_UIGpu_OverlayCanvasFrame/process_time/real_time"},
         {"BM_UIGpu_CameraCanvasFrame/process_time/real_time", "BM_UIGpu_NoCanvasFrame/process_time/real_time"}},
        &UIGpuBench::StartPlayer);
}
