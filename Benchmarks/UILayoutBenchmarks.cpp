// The layout rebuild of a grid group with 500 children (the measure and
// arrange passes, the children's collection, the cell counts and placement)
// against a plain loop setting the same insets and sizes from the parent's
// edges; and a scroll view's late update springing an overshoot back (with
// inertia on) against the bare smooth-damp step it takes. Each pair checks
// that both sides produced the same result.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/UI/Controls/Layout/LayoutGroups.h"
#include "Scripts/UI/Controls/LayoutRebuildRequest.h"
#include "Scripts/UI/Controls/ScrollRect.h"
#include "Scripts/UI/Tests/UITestWorld.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Time.h"

namespace UILayoutBench
{
namespace
{
using namespace VeltoEngine::UI;
using VeltoEngine::RectTransform;
using VeltoEngine::Vector2;

// 500 children in 25 columns give 20 rows, the factor used for the grid's height. The three
// numbers have to change together.
constexpr int32_t kChildren = 500;
constexpr int32_t kColumns = 25;
constexpr float kCell = 16.0f;
constexpr float kOvershoot = 20.0f;

struct UILayoutBenchStatics
{
    Ref<RectTransform> grid;
    // In creation order, which the plain loop and GridSum rely on: entry i is the grid's cell i.
    Ref<System::Collections::Generic::List<RectTransform>> children;
    Ref<ScrollRect> scroll;
};
UILayoutBenchStatics s_Bench;
// Zero means that no case has stored a result yet. Whichever side runs first sets the value, so
// the two cases of a pair may run in either order.
double s_ExpectedGridSum = 0.0;
float s_ExpectedSpring = 0.0f;
float s_StartSpeed = 0.0f; // read each step, as the scroll view reads its velocity

// Expects an object whose transform is a rectangle transform, as those from NewUIRectObject are.
Ref<RectTransform> RectOfObject(GameObject* object)
{
    return Ref<RectTransform>::FromObject(ScriptWrapperOf(object->GetTransform()));
}

void PrepareUILayoutBench()
{
    UITests::EnsureUITestWorld();
    // 400 × 320, exactly 25 × 20 cells of 16, so the cells fill the rectangle with no space left
    // over.
    GameObject* gridObject = UITests::NewUIRectObject("Grid", nullptr, kColumns * kCell, 20 * kCell);
    ::MonoBehaviour* group = AddScript<GridLayoutGroup>(*gridObject);
    if (group == nullptr)
        std::abort();
    Ref<GridLayoutGroup> grid = Ref<GridLayoutGroup>::FromObject(group->GetInstance());
    grid->set_CellExtent(Vector2(kCell, kCell));
    // A fixed column count puts child i in column i % 25 and row i / 25, the same rule the plain
    // loop applies.
    grid->set_ConstraintKind(GridConstraint::ColumnCount);
    grid->set_ConstraintValue(kColumns);
    s_Bench.grid = RectOfObject(gridObject);
    s_Bench.children = New<System::Collections::Generic::List<RectTransform>>();
    for (int32_t i = 0; i < kChildren; ++i)
        s_Bench.children->Add(RectOfObject(UITests::NewUIRectObject("Cell", gridObject, 1.0f, 1.0f)));

    // A 100 × 100 view over a 100 × 400 content, springing back from an
    // overshoot every step.
    GameObject* viewObject = UITests::NewUIRectObject("View", nullptr, 100.0f, 100.0f);
    // The content is 300 taller than the view, which is its scroll range and the source of the
    // -300 in the two spring cases.
    GameObject* contentObject = UITests::NewUIRectObject("Content", viewObject, 100.0f, 400.0f);
    ::MonoBehaviour* scroll = AddScript<ScrollRect>(*viewObject);
    if (scroll == nullptr)
        std::abort();
    s_Bench.scroll = Ref<ScrollRect>::FromObject(scroll->GetInstance());
    s_Bench.scroll->set_content(RectOfObject(contentObject));
    // Leaves only the vertical axis to spring, to match the single damping step of the baseline.
    s_Bench.scroll->set_horizontal(false);
    UITests::RunUIFrame(); // the first layout, and a frame's real time
}

// Folds all child positions into one number. Weighting x by 3 makes swapped axes show up: a child
// at (2, 5) adds 11, one at (5, 2) adds 17. Sizes do not enter the sum.
double GridSum()
{
    double sum = 0.0;
    for (int32_t i = 0; i < kChildren; ++i)
    {
        const Vector2 p = (*s_Bench.children)[i]->get_anchoredPosition();
        sum += p.x * 3.0 + p.y;
    }
    return sum;
}

void LayoutCheck(benchmark::State& state, bool same)
{
    if (!same)
        state.SkipWithError("the two produced different results");
}

void GridRebuildOf500Children(benchmark::State& state)
{
    for (auto _ : state)
        LayoutRebuildRequest::RebuildNow(s_Bench.grid);
    // Read after the loop, so summing the positions is not part of the measured time.
    const double sum = GridSum();
    // Compared exactly, without a tolerance. The benchmark library may call a case several times,
    // so this also compares a case with its own earlier run.
    LayoutCheck(state, s_ExpectedGridSum == 0.0 || sum == s_ExpectedGridSum);
    s_ExpectedGridSum = sum;
    state.SetItemsProcessed(state.iterations() * kChildren);
}
BENCHMARK(GridRebuildOf500Children);

void PlainInsetAndSizeOf500Children(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kChildren; ++i)
        {
            Ref<RectTransform> child = (*s_Bench.children)[i];
            // Child 26 is in column 1, row 1 and gets 16 for both insets. The last one, 499, gets
            // 384 from the left and 304 from the top, so it ends at the grid's far corner, 400 ×
            // 320.
            child->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Left, kCell * static_cast<float>(i % kColumns),
                                                 kCell);
            child->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, kCell * static_cast<float>(i / kColumns),
                                                 kCell);
        }
    }
    const double sum = GridSum();
    LayoutCheck(state, s_ExpectedGridSum == 0.0 || sum == s_ExpectedGridSum);
    s_ExpectedGridSum = sum;
    state.SetItemsProcessed(state.iterations() * kChildren);
}
BENCHMARK(PlainInsetAndSizeOf500Children);

void ScrollViewLateUpdateSpringingBack(benchmark::State& state)
{
    Ref<RectTransform> content = s_Bench.scroll->get_content();
    // The content's top 20 below the view's: the spring pulls it up.
    const Vector2 start(0.0f, -300.0f - kOvershoot);
    float reached = 0.0f;
    for (auto _ : state)
    {
        // The update moves the content and changes its velocity, so both are reset before each
        // step. Otherwise every iteration would start nearer to rest and the result would depend
        // on the iteration count.
        content->set_anchoredPosition(start);
        s_Bench.scroll->set_velocity(Vector2(0.0f, 0.0f));
        s_Bench.scroll->LateUpdate();
        reached = content->get_anchoredPosition().y;
    }
    LayoutCheck(state, s_ExpectedSpring == 0.0f || reached == s_ExpectedSpring);
    s_ExpectedSpring = reached;
}
BENCHMARK(ScrollViewLateUpdateSpringingBack);

void BareSmoothDampStep(benchmark::State& state)
{
    // The frame time left by the frame run in the preparation. No case runs another frame, so this
    // step and the scroll view's update see the same value.
    const float dt = VeltoEngine::Time::get_unscaledDeltaTime();
    const float from = -300.0f - kOvershoot;
    float reached = 0.0f;
    for (auto _ : state)
    {
        // A fresh copy for each step, so a speed written back by the damping does not carry over
        // into the next iteration.
        float speed = s_StartSpeed;
        // One step from -320 towards -300. The smoothing time of 0.1 has to agree with the scroll
        // view's own setting, which the preparation does not set, or the exact comparison below
        // fails.
        reached =
            VeltoEngine::Mathf::DampTowards(from, from + kOvershoot, speed, 0.1f, VeltoEngine::Mathf::Infinity, dt);
        benchmark::DoNotOptimize(reached);
    }
    LayoutCheck(state, s_ExpectedSpring == 0.0f || reached == s_ExpectedSpring);
    s_ExpectedSpring = reached;
}
BENCHMARK(BareSmoothDampStep);
} // namespace
} // namespace UILayoutBench

int main(int argc, char** argv)
{
    // The names have to match the registered cases. Each pair also shares one expected result, the
    // grid sum or the spring position, so its two cases belong together.
    std::vector<BaselineRatio> ratios = {{"GridRebuildOf500Children", "PlainInsetAndSizeOf500Children"},
                                         {"ScrollViewLateUpdateSpringingBack", "BareSmoothDampStep"}};
    return RunBenchmarksWithRatios(argc, argv, std::move(ratios), &UILayoutBench::PrepareUILayoutBench);
}
