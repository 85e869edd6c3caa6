// The start-up device query on the script runtime alone:
// - OsVersionAtLeast: AppBootstrap::IsOsVersionAtLeast on the operating-system
//   text "iPhone OS 10.3.1" (the text comes from a native that hands out one
//   prepared string): the split into words and dotted pieces, the integer
//   reads and the weighted sum.
// - Strtof: the C library's strtof reading the same version text "10.3.1"
//   and the same comparison, the floor of any version read.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Benchmarks/BenchmarkMain.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Scripts/Game/Flow/AppBootstrap.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace
{
constexpr const char* kStartupBenchSystem = "iPhone OS 10.3.1";
constexpr const char* kStartupBenchVersion = "10.3.1";

// The prepared text; a static reference, seen by the collector.
Ref<System::String> s_StartupBenchSystemText;

System::String* StartupBenchOperatingSystem()
{
    return s_StartupBenchSystemText.Get();
}

void PrepareStartupBench()
{
    VeltoEngine::RegisterVeltoEngineImage();
    tovanix::RegisterGameImage();
    ambrel::AddInternalCall("VeltoEngine.SystemInfo::get_operatingSystem", &StartupBenchOperatingSystem);
    RuntimeApiInit("AMBREL Root Domain");
    if (RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "VeltoEngine.dll") == nullptr ||
        RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), tovanix::kGameImageName) == nullptr)
        std::abort();
    s_StartupBenchSystemText = tovanix::Text(kStartupBenchSystem);
}

void BM_OsVersionAtLeast(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(tovanix::AppBootstrap::IsOsVersionAtLeast(10.2f));
}
BENCHMARK(BM_OsVersionAtLeast);

void BM_Strtof(benchmark::State& state)
{
    const char* text = kStartupBenchVersion;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(text);
        const float value = std::strtof(text, nullptr);
        benchmark::DoNotOptimize(10.2f <= value);
    }
}
BENCHMARK(BM_Strtof);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &PrepareStartupBench);
}
