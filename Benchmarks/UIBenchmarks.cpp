// The layout query: the preferred width of 100 sibling rectangles, each with
// one size source, through LayoutQuery (pooled component list, priority and
// size choice, the minimum and preferred lookups) against a plain loop that
// reads the same two values from the same components and keeps the larger.
// Both check the sum of the widths.
//
// The graphics frame: 200 default-quad graphics marked dirty and rebuilt
// through the canvas rebuild queue (each fills the shared vertex helper,
// writes the work mesh and hands it to its canvas renderer) against 200
// direct fills of a vertex helper with the same quad and WriteToMesh calls.
// Both check the last mesh's four vertices.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Scripts/UI/Controls/Graphic.h"
#include "Scripts/UI/Controls/LayoutQuery.h"
#include "Scripts/UI/Controls/VertexHelper.h"
#include "Scripts/UI/Tests/UITestWorld.h"
#include "Scripts/VeltoEngine/Canvas.h"

namespace UIBench
{
using VeltoEngine::UI::ILayoutSizeSource;

// The expected sum and the widths set in PrepareUIBench both rest on this count: n siblings add up
// to n(n + 1) / 2, so changing it means changing kUIBenchExpectedSum as well.
constexpr int32_t kUIBenchSiblings = 100;

// A size source with a settable preferred width. PrepareUIBench hands out widths from 1 to 100, so
// the fixed minimum of 1 never exceeds the preferred width and the larger of the two is always the
// preferred one.
class UIBenchSource : public VeltoEngine::MonoBehaviour, public ILayoutSizeSource
{
public:
    float width = 0.0f;
    void MeasureHorizontal() override {}
    void MeasureVertical() override {}
    float WidthMinimum() override { return 1.0f; }
    float WidthPreferred() override { return width; }
    float WidthFlexible() override { return -1.0f; }
    float HeightMinimum() override { return -1.0f; }
    float HeightPreferred() override { return -1.0f; }
    float HeightFlexible() override { return -1.0f; }
    int32_t SizePriority() override { return 0; }
};

// The default quad, nothing else.
class UIBenchGraphic : public VeltoEngine::UI::Graphic
{
};

namespace
{
void DescribeUIBenchClasses(ambrel::ImageBuilder& image)
{
    image.Add<UIBenchSource>("UIBench", "UIBenchSource",
                             [](ambrel::ClassBuilder<UIBenchSource>& c)
                             { c.Parent<VeltoEngine::MonoBehaviour>().Implements<ILayoutSizeSource>(); });
    image.Add<UIBenchGraphic>("UIBench", "UIBenchGraphic",
                              [](ambrel::ClassBuilder<UIBenchGraphic>& c) { c.Parent<VeltoEngine::UI::Graphic>(); });
}
// The initializer runs during static initialization, so the classes are handed over before main,
// and therefore before PrepareUIBench calls EnsureUITestWorld.
const bool s_UIBenchClasses = UITests::AddUITestClasses(&DescribeUIBenchClasses);

// Kept where the collector looks: a static managed array.
struct UIBenchStatics
{
    Ref<Array<VeltoEngine::RectTransform>> rects;
    Ref<Array<UIBenchSource>> sources;
    Ref<Array<UIBenchGraphic>> graphics;
    Ref<VeltoEngine::UI::VertexHelper> helper;
    Ref<VeltoEngine::Mesh> mesh;
};
constexpr int32_t kUIBenchGraphics = 200;
// Overwritten for each graphic during set-up, so it ends on the renderer of graphic 199, the one
// whose mesh is checked after the rebuilds.
UI::CanvasRenderer* s_UIBenchLastRenderer = nullptr;
UIBenchStatics s_UIBench;

// 1 + 2 + ... + 100.
constexpr float kUIBenchExpectedSum = 5050.0f;

// Builds everything the four cases read from s_UIBench. It is handed to the runner in main, and
// the cases index the arrays without null checks, so it has to finish before any of them runs.
void PrepareUIBench()
{
    UITests::EnsureUITestWorld();
    GameObject* root = UITests::NewUIRectObject("Root", nullptr, 100.0f, 100.0f);
    s_UIBench.rects = Array<VeltoEngine::RectTransform>::New(kUIBenchSiblings);
    s_UIBench.sources = Array<UIBenchSource>::New(kUIBenchSiblings);
    for (int32_t i = 0; i < kUIBenchSiblings; ++i)
    {
        GameObject* child = UITests::NewUIRectObject("Child", root, 10.0f, 10.0f);
        ::MonoBehaviour* behaviour = AddScript<UIBenchSource>(*child);
        if (behaviour == nullptr)
            std::abort();
        Ref<UIBenchSource> source = Ref<UIBenchSource>::FromObject(behaviour->GetInstance());
        // Child 0 gets width 1 and child 99 gets width 100, which gives the sum the checks expect.
        source->width = static_cast<float>(i + 1);
        (*s_UIBench.sources)[i] = source;
        (*s_UIBench.rects)[i] = As<VeltoEngine::RectTransform>(source->get_transform());
    }

    // An overlay canvas with 200 graphics of 8 × 8.
    GameObject* canvasObject = UITests::NewUIRectObject("Canvas", nullptr, 400.0f, 400.0f);
    auto* canvas = NewTestObject<UI::Canvas>();
    // The render mode is stored before the canvas is attached and loaded, so OnLoaded already
    // finds the overlay mode.
    canvas->SetStoredRenderMode(UI::kRenderModeOverlay);
    canvasObject->AddComponentInternal(canvas);
    canvas->OnLoaded(0);
    s_UIBench.graphics = Array<UIBenchGraphic>::New(kUIBenchGraphics);
    for (int32_t i = 0; i < kUIBenchGraphics; ++i)
    {
        GameObject* child = UITests::NewUIRectObject("Graphic", canvasObject, 8.0f, 8.0f);
        s_UIBenchLastRenderer = NewTestObject<UI::CanvasRenderer>();
        // The renderer is attached and loaded before the graphic script joins the same object, so
        // the graphic has a renderer to hand its mesh to from the start.
        child->AddComponentInternal(s_UIBenchLastRenderer);
        s_UIBenchLastRenderer->OnLoaded(0);
        ::MonoBehaviour* behaviour = AddScript<UIBenchGraphic>(*child);
        if (behaviour == nullptr)
            std::abort();
        (*s_UIBench.graphics)[i] = Ref<UIBenchGraphic>::FromObject(behaviour->GetInstance());
    }
    // One pass ahead of the timing, so that rebuild work queued while the scene was built does not
    // fall into the first measured iteration.
    VeltoEngine::Canvas::ForceWillRenderCanvases();
    s_UIBench.helper = New<VeltoEngine::UI::VertexHelper>();
    s_UIBench.mesh = New<VeltoEngine::Mesh>();
}

void UIBenchCheckMesh(benchmark::State& state, uint32_t vertices)
{
    if (vertices != 4)
        state.SkipWithError("the last mesh is not the quad");
}

void UIBenchCheck(benchmark::State& state, float sum)
{
    // The exact comparison holds because each partial sum is a whole number no larger than 5050,
    // which a float represents without rounding, whatever the order of the additions.
    if (sum != kUIBenchExpectedSum)
        state.SkipWithError("the widths do not add up");
}

void LayoutQueryOverSiblings(benchmark::State& state)
{
    // Declared outside the loop so that the check can read it afterwards. It restarts from zero in
    // each iteration, so the check sees the last pass only.
    float sum = 0.0f;
    for (auto _ : state)
    {
        sum = 0.0f;
        for (int32_t i = 0; i < kUIBenchSiblings; ++i)
            sum += VeltoEngine::UI::LayoutQuery::PreferredWidthOf((*s_UIBench.rects)[i]);
        benchmark::DoNotOptimize(sum);
    }
    UIBenchCheck(state, sum);
    state.SetItemsProcessed(state.iterations() * kUIBenchSiblings);
}
BENCHMARK(LayoutQueryOverSiblings);

void PlainLoopOverSiblings(benchmark::State& state)
{
    float sum = 0.0f;
    for (auto _ : state)
    {
        sum = 0.0f;
        for (int32_t i = 0; i < kUIBenchSiblings; ++i)
        {
            // Going through the interface reference keeps the two lookups below virtual interface
            // calls; the conversion is part of the measured baseline.
            Ref<ILayoutSizeSource> source((*s_UIBench.sources)[i]);
            const float minimum = source->WidthMinimum();
            const float preferred = source->WidthPreferred();
            // For sibling 41 the minimum is 1 and the preferred width 42, so 42 is added; for
            // sibling 0 both are 1 and the tie adds 1.
            sum += minimum > preferred ? minimum : preferred;
        }
        benchmark::DoNotOptimize(sum);
    }
    UIBenchCheck(state, sum);
    state.SetItemsProcessed(state.iterations() * kUIBenchSiblings);
}
BENCHMARK(PlainLoopOverSiblings);

void GraphicsRebuiltThroughTheQueue(benchmark::State& state)
{
    for (auto _ : state)
    {
        // All 200 graphics are marked first and a single pass then rebuilds them, so an iteration
        // includes the cost of queueing as well as that of filling the meshes.
        for (int32_t i = 0; i < kUIBenchGraphics; ++i)
            (*s_UIBench.graphics)[i]->MarkVerticesDirty();
        VeltoEngine::Canvas::ForceWillRenderCanvases();
    }
    const SharedMeshData* data = s_UIBenchLastRenderer->m_MeshData;
    // A renderer without mesh data counts as zero vertices, so a rebuild that never reached it is
    // reported as an error instead of dereferencing null.
    UIBenchCheckMesh(state, data != nullptr ? data->m_VertexData.GetVertexCount() : 0u);
    state.SetItemsProcessed(state.iterations() * kUIBenchGraphics);
}
BENCHMARK(GraphicsRebuiltThroughTheQueue);

void DirectVertexHelperFills(benchmark::State& state)
{
    using VeltoEngine::Color32;
    using VeltoEngine::Vector2;
    using VeltoEngine::Vector3;
    Ref<VeltoEngine::UI::VertexHelper> helper = s_UIBench.helper;
    Ref<VeltoEngine::Mesh> mesh = s_UIBench.mesh;
    const Color32 white(255, 255, 255, 255);
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kUIBenchGraphics; ++i)
        {
            // The one helper serves every fill. Without the reset the second fill would bring it
            // to eight vertices, the final count would not be four, and indices 0 to 3 would still
            // point at the first quad.
            helper->Clear();
            // The corners run (0, 0), (0, 8), (8, 8), (8, 0), the 8 by 8 size given to the
            // graphics in PrepareUIBench, with texture coordinates from 0 to 1 across the quad.
            helper->AddVertex(Vector3(0.0f, 0.0f, 0.0f), white, Vector2(0.0f, 0.0f));
            helper->AddVertex(Vector3(0.0f, 8.0f, 0.0f), white, Vector2(0.0f, 1.0f));
            helper->AddVertex(Vector3(8.0f, 8.0f, 0.0f), white, Vector2(1.0f, 1.0f));
            helper->AddVertex(Vector3(8.0f, 0.0f, 0.0f), white, Vector2(1.0f, 0.0f));
            // The two triangles share the diagonal between corners 0 and 2 and run round the quad
            // in the same direction.
            helper->AddTriangleIndices(0, 1, 2);
            helper->AddTriangleIndices(2, 3, 0);
            helper->WriteToMesh(mesh);
        }
    }
    // Every fill writes to the same mesh, so this reads the result of the last one, outside the
    // timed loop.
    UIBenchCheckMesh(state, static_cast<uint32_t>(mesh->get_vertices()->Count()));
    state.SetItemsProcessed(state.iterations() * kUIBenchGraphics);
}
BENCHMARK(DirectVertexHelperFills);
} // namespace
} // namespace UIBench

int main(int argc, char** argv)
{
    // Each pair names the measured case first and its baseline second. The strings have to match
    // the function names given to BENCHMARK, so renaming a case means editing them here too.
    std::vector<BaselineRatio> ratios = {{"LayoutQueryOverSiblings", "PlainLoopOverSiblings"},
                                         {"GraphicsRebuiltThroughTheQueue", "DirectVertexHelperFills"}};
    return RunBenchmarksWithRatios(argc, argv, std::move(ratios), &UIBench::PrepareUIBench);
}
