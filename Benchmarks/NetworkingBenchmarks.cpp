// The state packer's cost per view: 100 transform states (position, rotation,
// scale) packed against their previous state, half of them moved, against a
// plain copy of the same native bytes. Both sides check what they produced.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Platform/raknet/BitStream.h"
#include "Runtime/networking/StatePacker.h"

namespace
{
constexpr int kBenchViewCount = 100;

struct BenchViewState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

void BenchSerialize(StatePacker& packer, BenchViewState& state)
{
    packer.Serialize(state.position, 0.00001f);
    packer.Serialize(state.rotation, 0.0001f);
    packer.Serialize(state.scale, 0.00001f);
}

struct BenchViews
{
    std::vector<BenchViewState> states;
    std::vector<StatePacker::StateBuffer> bases;
};

BenchViews BenchMakeViews()
{
    BenchViews views;
    for (int i = 0; i < kBenchViewCount; ++i)
    {
        BenchViewState state;
        state.position = Vector3f(static_cast<float>(i), 2.0f, -static_cast<float>(i));
        state.rotation = Quaternionf(0.0f, 0.38268f, 0.0f, 0.92388f);
        state.scale = Vector3f(1.0f, 1.0f, 1.0f);
        raknet::BitStream stream;
        const StatePacker::StateBuffer empty;
        StatePacker packer(stream, &empty, false);
        BenchSerialize(packer, state);
        views.bases.push_back(packer.GetNewState());
        // Every other view has moved since its base.
        if (i % 2 == 0)
            state.position.y += 0.5f;
        views.states.push_back(state);
    }
    return views;
}

void BM_PackViewStatesAgainstDeltaBase(benchmark::State& state)
{
    BenchViews views = BenchMakeViews();
    raknet::BitStream stream;
    for (auto _ : state)
    {
        int changed = 0;
        size_t newStateBytes = 0;
        for (int i = 0; i < kBenchViewCount; ++i)
        {
            stream.Reset();
            StatePacker packer(stream, &views.bases[i], false);
            BenchSerialize(packer, views.states[i]);
            changed += packer.HasChanged() ? 1 : 0;
            newStateBytes += packer.GetNewState().size();
            benchmark::DoNotOptimize(stream.GetData());
        }
        if (changed != kBenchViewCount / 2 || newStateBytes != kBenchViewCount * sizeof(BenchViewState))
        {
            state.SkipWithError("the packer's output is not the expected one");
            break;
        }
    }
}
BENCHMARK(BM_PackViewStatesAgainstDeltaBase)->Unit(benchmark::kMicrosecond);

void BM_CopyViewStateBytes(benchmark::State& state)
{
    BenchViews views = BenchMakeViews();
    std::vector<uint8_t> out(sizeof(BenchViewState));
    for (auto _ : state)
    {
        size_t copied = 0;
        for (int i = 0; i < kBenchViewCount; ++i)
        {
            std::memcpy(out.data(), &views.states[i], sizeof(BenchViewState));
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
            copied += sizeof(BenchViewState);
        }
        if (copied != kBenchViewCount * sizeof(BenchViewState) ||
            std::memcmp(out.data(), &views.states.back(), sizeof(BenchViewState)) != 0)
        {
            state.SkipWithError("the copy is not the expected one");
            break;
        }
    }
}
BENCHMARK(BM_CopyViewStateBytes)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv, {{"BM_PackViewStatesAgainstDeltaBase", "BM_CopyViewStateBytes"}});
}
