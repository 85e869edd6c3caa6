// Script-side vector math against the engine's: Quaternion::RotateVector
// against RotateVectorByQuat, Vector3::Normalized against Normalize. The script
// forms are compiled apart (no inlining into the loop) and keep the written
// order of operations; the ratio is the price of both.
#include <benchmark/benchmark.h>

#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace
{
void BM_ScriptRotateVector(benchmark::State& state)
{
    VeltoEngine::Quaternion q(0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f);
    VeltoEngine::Vector3 v(1.0f, 2.0f, 3.0f);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(q);
        benchmark::DoNotOptimize(v);
        VeltoEngine::Vector3 r = VeltoEngine::Quaternion::RotateVector(q, v);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ScriptRotateVector);

void BM_EngineRotateVectorByQuat(benchmark::State& state)
{
    Quaternionf q(0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f);
    Vector3f v(1.0f, 2.0f, 3.0f);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(q);
        benchmark::DoNotOptimize(v);
        Vector3f r = RotateVectorByQuat(q, v);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_EngineRotateVectorByQuat);

void BM_ScriptNormalized(benchmark::State& state)
{
    VeltoEngine::Vector3 v(1.0f, 2.0f, 3.0f);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(v);
        VeltoEngine::Vector3 r = v.Normalized();
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ScriptNormalized);

void BM_EngineNormalize(benchmark::State& state)
{
    Vector3f v(1.0f, 2.0f, 3.0f);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(v);
        Vector3f r = Normalize(v);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_EngineNormalize);
} // namespace

BENCHMARK_MAIN();
