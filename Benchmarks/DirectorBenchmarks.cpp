// Playable graphs. A playing graph of one mixer over eight leaves, evaluated
// by the graph manager's stage (safe point, traversal, time advance of every
// leaf, the output callback that blends the leaves by their input weights),
// against advancing and blending the same eight leaves by hand; both end on
// the same blended value. The allocations under label Director per
// steady-state frame are counted (expected 0).
#include <atomic>
#include <cmath>
#include <cstdio>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/director/PlayableGraphManager.h"
#include "Runtime/memory/AllocationManager.h"

namespace
{
constexpr int32_t kDirectorBenchLeaves = 8;
// Held as a double but narrowed to float wherever it is used, for the manager's time source as
// well as for the hand-advanced times.
constexpr double kDirectorBenchDelta = 1.0 / 60.0;
constexpr int32_t kDirectorStage2Slot = 57;
constexpr int32_t kDirectorFrameSlot = 31;

// Counts allocation requests by label and ignores their sizes. Relaxed atomics are enough, because
// only the total matters and no other data is published through the counter.
class DirectorBenchAllocationCounter final : public IAllocationObserver
{
public:
    bool OnAllocationRequest(MemoryLabel label, size_t) override
    {
        if (label == kMemDirector)
            m_Director.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    uint64_t Director() const { return m_Director.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> m_Director{0};
};
// Has static storage because main hands its address to the allocation system before the benchmarks
// run.
DirectorBenchAllocationCounter s_DirectorBenchAllocations;

// A leaf samples a curve of its own at its time in PrepareFrame.
class DirectorBenchLeaf : public Playable
{
public:
    explicit DirectorBenchLeaf(float frequency)
        : Playable(kPlayableOutputTypeAnimation)
        , m_Frequency(frequency)
    {
    }
    void PrepareFrame(PlayableTraversalNode&) override
    {
        // The value stays in the leaf until the blend callback reads it later in the same frame.
        // At frequency 0 the sine is 0, whatever the time.
        value = std::sin(static_cast<float>(GetTime()) * m_Frequency);
    }
    float value = 0.0f;

private:
    float m_Frequency;
};

// Keeps only the latest result: each frame overwrites it, and so does each further output in the
// callback's loop.
float s_DirectorBenchBlended = 0.0f;

// After the stage: the mixer's leaves blended by their input weights.
void DirectorBenchBlend(PlayableOutput* const* outputs, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        Playable* mixer = outputs[i]->GetSourcePlayable();
        float blended = 0.0f;
        // The cast is unchecked and relies on each input of the mixer being a DirectorBenchLeaf,
        // which is how DirectorBenchBuildGraph connects them.
        for (int32_t input = 0; input < mixer->GetInputCount(); ++input)
            blended += mixer->GetInputWeight(input) * static_cast<DirectorBenchLeaf*>(mixer->GetInput(input))->value;
        s_DirectorBenchBlended = blended;
    }
}

class DirectorBenchOutput : public PlayableOutput
{
public:
    DirectorBenchOutput()
        : PlayableOutput(0u)
    {
    }
    int32_t GetOutputType() const override { return kPlayableOutputTypeAnimation; }
    void CollectCallbacks(dynamic_array<PlayableOutputCallbackStage>& list) override
    {
        // Registers the blend as a plain function, so it takes no state from the output and
        // reaches the leaves through the source playable.
        list.PushBack(PlayableOutputCallbackStage{&DirectorBenchBlend, 2});
    }
    void OnSourceChanged() override {}
};

// Runs from 0.5 for leaf 0 to 5.75 for leaf 7. As the frequencies differ, a leaf blended with
// another's weight changes the result.
float DirectorBenchFrequency(int32_t leaf)
{
    return 0.5f + 0.75f * static_cast<float>(leaf);
}

// Runs from 1/8 for leaf 0 to 1/15 for leaf 7. The weights add up to about 0.725 and not to 1, so
// the blend is a weighted sum, not an average.
float DirectorBenchWeight(int32_t leaf)
{
    return 1.0f / static_cast<float>(kDirectorBenchLeaves + leaf);
}

PlayableGraph* DirectorBenchBuildGraph()
{
    PlayableGraph* graph = PlayableGraph::Create();
    // The mixer is a leaf class too, with frequency 0. Its own value is not part of the blend,
    // which reads only its inputs.
    Playable* mixer = CreatePlayable<DirectorBenchLeaf>(*graph, 0.0f);
    CreatePlayableOutput<DirectorBenchOutput>(*graph)->SetSourcePlayable(mixer);
    for (int32_t leaf = 0; leaf < kDirectorBenchLeaves; ++leaf)
    {
        // Leaves are connected in order, and the next line sets the weight by the leaf's number,
        // so leaf n has to end up at input n.
        ConnectPlayables(CreatePlayable<DirectorBenchLeaf>(*graph, DirectorBenchFrequency(leaf)), mixer, 0, -1);
        mixer->SetInputWeight(leaf, DirectorBenchWeight(leaf));
    }
    graph->Play();
    return graph;
}

// One frame is two phases in a fixed order, the frame slot first and the stage slot second. The
// blended value is read only after both have run.
void DirectorBenchFrame(PlayableGraphManager& manager)
{
    const PlayableFrameConditions playing;
    manager.RunPhase(kDirectorFrameSlot, playing);
    manager.RunPhase(kDirectorStage2Slot, playing);
}

// The leaves' time and value after the given number of frames, blended by
// hand; time advances by the time source's float delta, as in the graph.
float DirectorBenchBlendByHand(int64_t frames)
{
    double times[kDirectorBenchLeaves] = {};
    float values[kDirectorBenchLeaves] = {};
    for (int64_t frame = 0; frame < frames; ++frame)
    {
        for (int32_t leaf = 0; leaf < kDirectorBenchLeaves; ++leaf)
        {
            // The narrowing to float must stay. The float nearest to 1/60 is about 8.7e-10 larger
            // than the double, which adds up to roughly 0.0009 s after a million frames, and the
            // graph's leaves would drift away from this replay.
            times[leaf] += static_cast<double>(static_cast<float>(kDirectorBenchDelta));
            // Time advances before the sample is taken, so after one frame leaf 0 holds
            // sin(0.5/60), about 0.0083, and not sin(0).
            values[leaf] = std::sin(static_cast<float>(times[leaf]) * DirectorBenchFrequency(leaf));
        }
        benchmark::DoNotOptimize(values);
    }
    float blended = 0.0f;
    // Blending once after the last frame is enough, since the graph's side also keeps only its
    // last result.
    for (int32_t leaf = 0; leaf < kDirectorBenchLeaves; ++leaf)
        blended += DirectorBenchWeight(leaf) * values[leaf];
    return blended;
}

void BM_DirectorMixerGraphStage(benchmark::State& state)
{
    // Each run creates its own manager and destroys it at the end, so the leaves start at time
    // zero, as the replay by hand does.
    CreatePlayableGraphManager();
    PlayableGraphManager& manager = *GetPlayableGraphManager();
    manager.SetFrameTimeSource({static_cast<float>(kDirectorBenchDelta), static_cast<float>(kDirectorBenchDelta)});
    DirectorBenchBuildGraph();
    // Done before the loop, so that operations left pending by the build are not charged to the
    // first timed frame.
    manager.ApplyPendingOperations();
    int64_t frames = 0;
    for (auto _ : state)
    {
        DirectorBenchFrame(manager);
        ++frames;
    }
    // Replays the same number of frames outside the timed loop. The tolerance of 1e-3 allows for
    // rounding differences between the two sums.
    const float expected = DirectorBenchBlendByHand(frames);
    if (std::fabs(s_DirectorBenchBlended - expected) > 1e-3f)
        state.SkipWithError("the graph's blend and the hand blend disagree");
    DestroyPlayableGraphManager();
    state.SetItemsProcessed(state.iterations() * kDirectorBenchLeaves);
}
BENCHMARK(BM_DirectorMixerGraphStage);

void BM_DirectorMixerByHand(benchmark::State& state)
{
    // Declared outside the loop because time accumulates over the frames, while the blend starts
    // again from zero in each one.
    double times[kDirectorBenchLeaves] = {};
    float values[kDirectorBenchLeaves] = {};
    float blended = 0.0f;
    int64_t frames = 0;
    for (auto _ : state)
    {
        blended = 0.0f;
        for (int32_t leaf = 0; leaf < kDirectorBenchLeaves; ++leaf)
        {
            times[leaf] += static_cast<double>(static_cast<float>(kDirectorBenchDelta));
            values[leaf] = std::sin(static_cast<float>(times[leaf]) * DirectorBenchFrequency(leaf));
            blended += DirectorBenchWeight(leaf) * values[leaf];
        }
        benchmark::DoNotOptimize(blended);
        ++frames;
    }
    if (std::fabs(blended - DirectorBenchBlendByHand(frames)) > 1e-3f)
        state.SkipWithError("the hand blend did not advance its leaves");
    state.SetItemsProcessed(state.iterations() * kDirectorBenchLeaves);
}
BENCHMARK(BM_DirectorMixerByHand);

// Fifty playing graphs of the mixer after a warm-up frame: what the frames
// ask of label Director afterwards.
void BM_DirectorSteadyStateFrameAllocations(benchmark::State& state)
{
    CreatePlayableGraphManager();
    PlayableGraphManager& manager = *GetPlayableGraphManager();
    manager.SetFrameTimeSource({static_cast<float>(kDirectorBenchDelta), static_cast<float>(kDirectorBenchDelta)});
    // Fifty graphs with one mixer and eight leaves each make 450 playables, so an allocation made
    // per graph or per leaf would show clearly in the count.
    for (int32_t graph = 0; graph < 50; ++graph)
        DirectorBenchBuildGraph();
    manager.ApplyPendingOperations();
    // The warm-up frame comes before the count is read, so memory first requested by that frame is
    // not charged to the steady state.
    DirectorBenchFrame(manager);
    const uint64_t before = s_DirectorBenchAllocations.Director();
    int64_t frames = 0;
    for (auto _ : state)
    {
        DirectorBenchFrame(manager);
        ++frames;
    }
    const uint64_t allocations = s_DirectorBenchAllocations.Director() - before;
    // Graphs that had stopped would do less work and could make a low allocation count
    // meaningless.
    if (manager.GetPlayingGraphCount() != 50)
        state.SkipWithError("the graphs stopped playing");
    DestroyPlayableGraphManager();
    state.counters["director_allocations_per_frame"] =
        frames > 0 ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_DirectorSteadyStateFrameAllocations);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    // Installed before any benchmark runs, so the counter sees their requests. The allocation
    // benchmark takes a difference, so what earlier ones requested does not matter.
    SetAllocationObserver(&s_DirectorBenchAllocations);
    return RunBenchmarksWithRatios(argc, argv, {{"BM_DirectorMixerGraphStage", "BM_DirectorMixerByHand"}});
}
