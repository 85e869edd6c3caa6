// The player's frame and start-up costs. The engine starts once per process
// (its classes register once), so start-up is timed as a single iteration on
// the data folder velto_make_data writes, against reading the same files with
// fread; the loop pass runs on that started engine in batch mode, with no
// later subsystem registered, against calling 48 empty functions through
// pointers.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/player/PlayerFramePhases.h"
#include "Runtime/player/PlayerStartup.h"

namespace
{
const std::string kPlayerBenchBundle = "/tmp/velto_player_benchmark_bundle";
bool g_PlayerBenchStarted = false;

void PlayerBenchMakeData()
{
    const std::string command = std::string(VELTO_MAKE_DATA_PROGRAM) + " " + kPlayerBenchBundle;
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "PlayerBenchmarks: velto_make_data failed\n");
}

void StartupToFirstFrame(benchmark::State& state)
{
    for (auto _ : state)
    {
        SetBatchMode(true);
        PlayerInitRuntime();
        const std::string data = kPlayerBenchBundle + "/Data";
        g_PlayerBenchStarted = PlayerInitEngineNoGraphics(data.c_str(), kPlayerBenchBundle.c_str()) &&
                               PlayerInitEngineGraphics();
        PlayerLoadFirstLevel(false);
        SetIsRenderingEnabledThisFrame(0);
        PlayerLoop();
    }
    if (!g_PlayerBenchStarted)
        state.SkipWithError("the engine did not start on the data folder");
}
BENCHMARK(StartupToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

void FreadDataFolder(benchmark::State& state)
{
    std::vector<char> buffer(1 << 16);
    for (auto _ : state)
    {
        size_t total = 0;
        for (const char* name : {"/Data/globalgamemanagers", "/Data/globalgamemanagers.assets"})
        {
            std::FILE* file = std::fopen((kPlayerBenchBundle + name).c_str(), "rb");
            if (file == nullptr)
                continue;
            size_t read = 0;
            while ((read = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
                total += read;
            std::fclose(file);
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(FreadDataFolder)->Unit(benchmark::kMicrosecond);

void BatchModePlayerLoopPass(benchmark::State& state)
{
    if (!g_PlayerBenchStarted)
    {
        state.SkipWithError("the engine did not start");
        return;
    }
    SetBatchMode(true);
    SetIsRenderingEnabledThisFrame(0);
    for (auto _ : state)
        PlayerLoop();
}
BENCHMARK(BatchModePlayerLoopPass);

void PlayerBenchEmpty() { benchmark::ClobberMemory(); }

void EmptyFunctionPointers(benchmark::State& state)
{
    PlayerLoopFunction functions[kCorePlayerLoopSlotCount];
    for (PlayerLoopFunction& function : functions)
        function = &PlayerBenchEmpty;
    benchmark::DoNotOptimize(functions);
    for (auto _ : state)
        for (PlayerLoopFunction function : functions)
            function();
}
BENCHMARK(EmptyFunctionPointers);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &PlayerBenchMakeData);
}
