// The state packer's cost per view: 100 transform states (position, rotation,
// scale) packed against their previous state, half of them moved, against a
// plain copy of the same native bytes. And an arriving remote call of five
// parameters matched against its receiving script method's declaration and
// run, against reading the same bits from the stream into the same sum by
// hand. Each side checks what it produced.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Platform/raknet/BitStream.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/networking/NetworkRPCInvoke.h"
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

// The five parameters' wire form: 32-bit integer, float, bit, Vector3,
// player.
raknet::BitStream BenchFiveParameters()
{
    raknet::BitStream stream;
    StatePacker packer(stream, nullptr, false);
    int32_t number = 7;
    float scale = 0.5f;
    bool flag = true;
    Vector3f position(1.0f, 2.0f, 3.0f);
    int32_t player = 2;
    packer.Serialize(number);
    packer.Serialize(scale, 0.0f);
    packer.Serialize(flag);
    packer.Serialize(position, 0.0f);
    packer.Serialize(player);
    return stream;
}
constexpr float kBenchFiveSum = 7.0f + 0.5f + 1.0f + 6.0f + 2.0f;

void BM_InvokeRPCOfFiveParameters(benchmark::State& state)
{
    GameObject* object = NewScriptTestObject("Receiver");
    ::MonoBehaviour* behaviour = AddScript<GameScripts::RPCReceiver>(*object);
    dynamic_array<ScriptingMethodPtr> methods(kMemTempAlloc);
    ClassMethods(ambrel::ClassOf<GameScripts::RPCReceiver>(), methods);
    ScriptingMethodPtr takeFive = nullptr;
    for (ScriptingMethodPtr method : methods)
        if (std::strcmp(MethodName(method), "TakeFive") == 0)
            takeFive = method;
    raknet::BitStream stream = BenchFiveParameters();
    const NetworkMessageInfo info;
    for (auto _ : state)
    {
        stream.ResetReadPointer();
        GameScripts::RPCReceiver::s_FiveSum = 0.0f;
        if (!InvokeNetworkRPC(*behaviour, takeFive, stream, info, 0) ||
            GameScripts::RPCReceiver::s_FiveSum != kBenchFiveSum)
        {
            state.SkipWithError("the call did not reach the receiver with its arguments");
            break;
        }
    }
    DestroyScriptTestObject(object);
}
BENCHMARK(BM_InvokeRPCOfFiveParameters)->Unit(benchmark::kNanosecond);

void BM_ReadFiveParametersByHand(benchmark::State& state)
{
    raknet::BitStream stream = BenchFiveParameters();
    for (auto _ : state)
    {
        stream.ResetReadPointer();
        int32_t number = 0;
        float scale = 0.0f;
        bool flag = false;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        int32_t player = 0;
        const bool read = stream.ReadInt32(number) && stream.ReadFloat(scale) && stream.ReadBit(flag) &&
                          stream.ReadFloat(x) && stream.ReadFloat(y) && stream.ReadFloat(z) && stream.ReadInt32(player);
        float sum = number + scale + (flag ? 1.0f : 0.0f) + x + y + z + player;
        benchmark::DoNotOptimize(sum);
        if (!read || sum != kBenchFiveSum)
        {
            state.SkipWithError("the hand-read values are not the written ones");
            break;
        }
    }
}
BENCHMARK(BM_ReadFiveParametersByHand)->Unit(benchmark::kNanosecond);
} // namespace

int main(int argc, char** argv)
{
    EnsureScriptComponentWorld();
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"BM_PackViewStatesAgainstDeltaBase", "BM_CopyViewStateBytes"},
                                    {"BM_InvokeRPCOfFiveParameters", "BM_ReadFiveParametersByHand"}});
}
