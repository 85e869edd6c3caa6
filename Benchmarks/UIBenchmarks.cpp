// The layout query: the preferred width of 100 sibling rectangles, each with
// one size source, through LayoutQuery (pooled component list, priority and
// size choice, the minimum and preferred lookups) against a plain loop that
// reads the same two values from the same components and keeps the larger.
// Both check the sum of the widths.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Scripts/UI/Controls/LayoutQuery.h"
#include "Scripts/UI/Tests/UITestWorld.h"

namespace UIBench
{
using VeltoEngine::UI::ILayoutSizeSource;

constexpr int32_t kUIBenchSiblings = 100;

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

namespace
{
void DescribeUIBenchClasses(ambrel::ImageBuilder& image)
{
    image.Add<UIBenchSource>("UIBench", "UIBenchSource",
                             [](ambrel::ClassBuilder<UIBenchSource>& c)
                             { c.Parent<VeltoEngine::MonoBehaviour>().Implements<ILayoutSizeSource>(); });
}
const bool s_UIBenchClasses = UITests::AddUITestClasses(&DescribeUIBenchClasses);

// Kept where the collector looks: a static managed array.
struct UIBenchStatics
{
    Ref<Array<VeltoEngine::RectTransform>> rects;
    Ref<Array<UIBenchSource>> sources;
};
UIBenchStatics s_UIBench;

// 1 + 2 + ... + 100.
constexpr float kUIBenchExpectedSum = 5050.0f;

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
        source->width = static_cast<float>(i + 1);
        (*s_UIBench.sources)[i] = source;
        (*s_UIBench.rects)[i] = As<VeltoEngine::RectTransform>(source->get_transform());
    }
}

void UIBenchCheck(benchmark::State& state, float sum)
{
    if (sum != kUIBenchExpectedSum)
        state.SkipWithError("the widths do not add up");
}

void LayoutQueryOverSiblings(benchmark::State& state)
{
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
            Ref<ILayoutSizeSource> source((*s_UIBench.sources)[i]);
            const float minimum = source->WidthMinimum();
            const float preferred = source->WidthPreferred();
            sum += minimum > preferred ? minimum : preferred;
        }
        benchmark::DoNotOptimize(sum);
    }
    UIBenchCheck(state, sum);
    state.SetItemsProcessed(state.iterations() * kUIBenchSiblings);
}
BENCHMARK(PlainLoopOverSiblings);
} // namespace
} // namespace UIBench

int main(int argc, char** argv)
{
    std::vector<BaselineRatio> ratios = {{"LayoutQueryOverSiblings", "PlainLoopOverSiblings"}};
    return RunBenchmarksWithRatios(argc, argv, std::move(ratios), &UIBench::PrepareUIBench);
}
