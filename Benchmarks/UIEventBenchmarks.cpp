// An event-system frame over 500 graphics: the pointer moves to one of eight
// places, every registered raycaster is asked (here the canvas's graphic
// raycaster, which tests each graphic's rectangle and filters), the hits are
// sorted and the pointer's enter/exit chain follows the topmost hit. The
// baseline tests the same 500 rectangles in a plain loop and keeps the
// topmost. Both check the sum of the instance IDs of the objects found.
//
// Measured on the shared build machine (busy), both cases interleaved in one
// process: --benchmark_enable_random_interleaving=true
// --benchmark_repetitions=9 --benchmark_min_time=0.1, ratio of the medians,
// two runs each. The rectangle test walking the hierarchy once per corner,
// with a distance to each edge per miss: 156.5x and 172.4x. One walk up the
// transform tree for a local-to-world map (scale and offset alone while no
// level rotates), a bounds reject, then an exact side test: 35.2x and 35.7x.
// The walk keeping scale and offset in locals while no level rotates, and
// one bit test for a rotation instead of three float comparisons, measured
// against the build before it on the busier machine (load average 36-48 on
// 15 cores), taskset to 2 cores, 5 interleaved repetitions, the two builds
// run one after the other twice: before 47.3x and 46.9x (frame medians
// 161.7 and 153.5 us), after 40.6x and 39.9x (141.6 and 132.2 us).
// Then each rectangle transform keeps its world corners and their bounds
// between hit tests (valid while the change dispatch marks no write on its
// slot and the rectangle keeps its bits), and the raycaster asks the engine
// once per graphic for the cull flag, the depth and the rectangle test, with
// the accepts-raycasts flag read only for graphics under the point. Measured
// against the build before it (e2b8b6bd) on the shared machine fully loaded
// (load average 56-66 on 15 cores, every core busy), taskset to 2 cores, 5
// interleaved runs of the two builds, CPU time, two sessions on other cores:
// before 38.0x and 37.1x (frame medians 135.6 and 134.1 us, plain loop 3.57
// and 3.61 us), after 22.1x and 18.3x (74.9 and 62.9 us, plain loop 3.39
// and 3.43 us). The goal of 5x is not met: what remains is the memory traffic
// of five objects per graphic (the script graphic, the renderer's and the
// rectangle transform's wrappers, and their two engine objects), scattered
// across the heap, against the plain loop's 20 bytes a rectangle.
// Then the canvas keeps a table of its graphics' world bounds (eight rows a
// block, tested with vector compares, valid while no watched slot is marked
// and the candidate list, the tree and its slots stay put) and the raycaster
// walks it from one graphic whose bounds hold the point to the next, and the
// component searches keep the engine's MonoBehaviour class per thread.
// Measured against the build before it (a320bc51) on the shared machine
// (load average 27-31 on 15 cores), taskset to 2 cores, the two builds run
// one after the other 5 times (5 interleaved repetitions each), CPU time,
// medians of the 5 runs: before 18.3x (frame 63.1 us, plain loop 3.39 us),
// after 3.78x (frame 12.98 us, plain loop 3.44 us). What remains of the
// frame (profile of the new build) is the work on the graphics under the
// point and the pointer's enter/exit: each hit's filter walk (34 %) and the
// enter/exit dispatch (26 %) search the objects' components through the
// script API, with its class tests and the engine class of each script
// type; the table walk is 13 %.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/UI/Controls/Graphic.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/GraphicRaycaster.h"
#include "Scripts/UI/EventSystem/StandaloneInputModule.h"
#include "Scripts/UI/Tests/UITestWorld.h"
#include "Scripts/VeltoEngine/Canvas.h"

namespace UIEventBench
{
// The default quad.
class UIEventBenchGraphic : public VeltoEngine::UI::Graphic
{
};

namespace
{
using namespace VeltoEngine::UI;

void DescribeUIEventBenchClasses(ambrel::ImageBuilder& image)
{
    image.Add<UIEventBenchGraphic>("UIEventBench", "UIEventBenchGraphic",
                                   [](ambrel::ClassBuilder<UIEventBenchGraphic>& c) { c.Parent<Graphic>(); });
}
const bool s_UIEventBenchClasses = UITests::AddUITestClasses(&DescribeUIEventBenchClasses);

constexpr int32_t kColumns = 25;
constexpr int32_t kRows = 20;
constexpr int32_t kGraphics = kColumns * kRows;
constexpr float kCell = 16.0f;
constexpr int32_t kPlaces = 8;

struct UIEventBenchStatics
{
    Ref<EventSystem> system;
    Ref<StandaloneInputModule> module;
    Ref<PointerEvent> pointer;
    Ref<EventSystem::ResultList> results;
};
UIEventBenchStatics s_Bench;

struct BenchRect
{
    float x0, y0, x1, y1;
    int32_t id;
};
std::vector<BenchRect> s_Rects;
VeltoEngine::Vector2 s_Places[kPlaces];
int64_t s_ExpectedSum = 0;

void PrepareUIEventBench()
{
    UITests::EnsureUITestWorld();
    // The screen the overlay canvas covers.
    if (ScreenManagerInstance() == nullptr)
        CreateScreenManager();
    GetScreenState().width = static_cast<int32_t>(kColumns * kCell);
    GetScreenState().height = static_cast<int32_t>(kRows * kCell);
    GameObject* systemObject = UITests::NewUIRectObject("System", nullptr, 1.0f, 1.0f);
    ::MonoBehaviour* system = AddScript<EventSystem>(*systemObject);
    ::MonoBehaviour* module = AddScript<StandaloneInputModule>(*systemObject);
    if (system == nullptr || module == nullptr)
        std::abort();
    s_Bench.system = Ref<EventSystem>::FromObject(system->GetInstance());
    s_Bench.module = Ref<StandaloneInputModule>::FromObject(module->GetInstance());

    GameObject* canvasObject = UITests::NewUIRectObject("Canvas", nullptr, kColumns * kCell, kRows * kCell);
    auto* canvas = NewTestObject<UI::Canvas>();
    canvas->SetStoredRenderMode(UI::kRenderModeOverlay);
    canvasObject->AddComponentInternal(canvas);
    canvas->OnLoaded(0);
    if (AddScript<GraphicRaycaster>(*canvasObject) == nullptr)
        std::abort();
    // A grid of 16 × 16 graphics, each row overlapping the next by half.
    for (int32_t i = 0; i < kGraphics; ++i)
    {
        GameObject* child = UITests::NewUIRectObject("Graphic", canvasObject, kCell, kCell * 1.5f);
        const float x = (i % kColumns) * kCell;
        const float y = (i / kColumns) * kCell;
        child->GetTransform()->SetLocalPosition(Vector3f(x, y, 0.0f));
        auto* renderer = NewTestObject<UI::CanvasRenderer>();
        child->AddComponentInternal(renderer);
        renderer->OnLoaded(0);
        if (AddScript<UIEventBenchGraphic>(*child) == nullptr)
            std::abort();
        s_Rects.push_back(BenchRect{x, y, x + kCell, y + kCell * 1.5f, child->GetInstanceID()});
    }
    // The graphics' rebuild, then the element list, which gives each its
    // drawing depth (no device draws here).
    VeltoEngine::Canvas::ForceWillRenderCanvases();
    canvas->RebuildElementList();
    s_Bench.pointer = New<PointerEvent>(s_Bench.system);
    s_Bench.results = New<EventSystem::ResultList>();
    for (int32_t p = 0; p < kPlaces; ++p)
        s_Places[p] = VeltoEngine::Vector2(5.0f + 47.0f * p, 3.0f + 37.0f * p);
}

void UIEventBenchCheck(benchmark::State& state, int64_t sum)
{
    if (sum == 0)
        state.SkipWithError("nothing was hit");
    else if (s_ExpectedSum != 0 && sum != s_ExpectedSum)
        state.SkipWithError("the two found different objects");
    s_ExpectedSum = sum;
}

int32_t InstanceIDOfObject(Ref<VeltoEngine::GameObject> gameObject)
{
    if (gameObject.GetObject() == nullptr || !gameObject->HasLiveNativeObject())
        return 0;
    return static_cast<::Object*>(gameObject->NativePointer())->GetInstanceID();
}

void EventSystemFrameOver500Graphics(benchmark::State& state)
{
    int64_t sum = 0;
    for (auto _ : state)
    {
        sum = 0;
        for (int32_t p = 0; p < kPlaces; ++p)
        {
            s_Bench.pointer->position = s_Places[p];
            s_Bench.system->GatherRaycasts(s_Bench.pointer, s_Bench.results);
            const RaycastResult top = InputModuleBase::FindFirstRaycast(s_Bench.results);
            s_Bench.pointer->currentRaycast = top;
            s_Bench.module->HandleEnterExit(s_Bench.pointer, top.m_GameObject);
            sum += InstanceIDOfObject(top.m_GameObject);
        }
        benchmark::DoNotOptimize(sum);
    }
    UIEventBenchCheck(state, sum);
    state.SetItemsProcessed(state.iterations() * kPlaces);
}
BENCHMARK(EventSystemFrameOver500Graphics);

void PlainLoopOver500Rectangles(benchmark::State& state)
{
    int64_t sum = 0;
    for (auto _ : state)
    {
        sum = 0;
        for (int32_t p = 0; p < kPlaces; ++p)
        {
            const VeltoEngine::Vector2 at = s_Places[p];
            int32_t top = 0;
            // Later siblings draw over earlier ones.
            for (const BenchRect& r : s_Rects)
                if (at.x >= r.x0 && at.x <= r.x1 && at.y >= r.y0 && at.y <= r.y1)
                    top = r.id;
            sum += top;
        }
        benchmark::DoNotOptimize(sum);
    }
    UIEventBenchCheck(state, sum);
    state.SetItemsProcessed(state.iterations() * kPlaces);
}
BENCHMARK(PlainLoopOver500Rectangles);
} // namespace
} // namespace UIEventBench

int main(int argc, char** argv)
{
    std::vector<BaselineRatio> ratios = {{"EventSystemFrameOver500Graphics", "PlainLoopOver500Rectangles"}};
    return RunBenchmarksWithRatios(argc, argv, std::move(ratios), &UIEventBench::PrepareUIEventBench);
}
