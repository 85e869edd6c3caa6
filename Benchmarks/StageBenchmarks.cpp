// A whole stage played headless by the game's program, in this process: the
// sample's content (Data/) with its first stage's scene replaced by the battle of
// StageBenchmarks/level0.json (the first stage's field with 20 waves of 6 to
// 25 monsters, written by `Data/Tools/make_sample.py --bench-stage`), built and
// seeded with velto-content into a scratch folder, started at that stage (the
// build opens at the title; "-stage" goes straight to it), then played by the debug
// window's bot on the fake clock with seed 7 until the level's end screen
// shows, as
// `tovanix -batchmode -fakeclock -seed 7 -report` plays it.
// - BotPlays20WaveStage: the timed part is the battle, from the first tick
//   that finds the level to the stop at its end screen (start-up and content
//   loading are left out). The run must be won with the wave manager's 20
//   waves finished, or the case fails. Counters: game_s (the game's own time
//   over the battle), wall_s, and game_per_wall (how many times faster than
//   real time the battle played; the target is at least 100).
// The engine starts once per process, so the case runs once.
// Items are game seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/GameRunPlayer.h"
#include "Benchmarks/GameRunScratch.h"
#include "Classes/PlayerMain.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/RunReport.h"
#include "Scripts/Game/StageStart.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace
{
namespace fs = std::filesystem;
using StageClock = std::chrono::steady_clock;

constexpr int kStageBenchWaves = 20;

struct StageWatch
{
    bool battleSeen = false;
    StageClock::time_point wallStart;
    StageClock::time_point wallLast;
    float gameStart = 0.0f;
    float gameLast = 0.0f;
    bool wavesFinished = false;
    int32_t waveCount = 0;
};

StageWatch& Watch()
{
    static StageWatch watch;
    return watch;
}

std::string s_StageBenchRoot;

// The stage's sources built and seeded in a scratch folder that is also the
// run's home.
// The first stage and the source of its scene in the sample's build order.
constexpr const char* kStageBenchStage = "Stage_11";
constexpr const char* kStageBenchSceneFile = "level6.json";

bool PrepareStage()
{
    fs::path root;
    if (!MakeGameRunScratch("StageBenchmarks", "/tmp/velto_stage_benchmark_XXXXXX", root))
        return false;
    s_StageBenchRoot = root.string();
    // The sample's sources (with their pictures) and the 20-wave scene over them.
    const fs::path sources = root / "source";
    std::error_code error;
    fs::copy(VELTO_SAMPLE_SOURCE_DIR, sources, fs::copy_options::recursive, error);
    if (!error)
        fs::copy_file(fs::path(VELTO_STAGE_SOURCE_DIR) / "level0.json", sources / kStageBenchSceneFile,
                      fs::copy_options::overwrite_existing, error);
    if (error)
    {
        std::fprintf(stderr, "StageBenchmarks: the stage's sources were not assembled: %s\n", error.message().c_str());
        return false;
    }
    return BuildAndSeedGameRun("StageBenchmarks", VELTO_CONTENT_PROGRAM, root, sources, "");
}

// Passes each tick on to the run report and notes the battle's game and wall
// time from the first tick that finds the level.
void OnStageTick(long tick)
{
    tovanix::runreport::OnPlayerTick(tick);
    StageWatch& watch = Watch();
    Ref<tovanix::Level> level = tovanix::Level::get_Instance();
    if (!VeltoEngine::Object::Exists(level))
        return;
    const float game = VeltoEngine::Time::get_time();
    const StageClock::time_point now = StageClock::now();
    if (!watch.battleSeen)
    {
        watch.battleSeen = true;
        watch.wallStart = now;
        watch.gameStart = game;
    }
    watch.wallLast = now;
    watch.gameLast = game;
    Ref<tovanix::WaveManager> waves = tovanix::WaveManager::get_Instance();
    if (VeltoEngine::Object::Exists(waves))
    {
        watch.waveCount = waves->GetWaveCount();
        watch.wavesFinished = waves->IsFinished();
    }
}

void BotPlays20WaveStage(benchmark::State& state)
{
    for (auto _ : state)
    {
        const std::string bundle =
            EnterGameRunBundle(state, &PrepareStage, s_StageBenchRoot, "the stage's content was not built");
        if (bundle.empty())
            return;
        const std::vector<std::string> words = {"StageBenchmarks", "-batchmode", "-bundle", bundle,  "-fakeclock",
                                                "-seed",           "7",          "-frames", "100000"};
        tovanix::stagestart::Install(kStageBenchStage);
        SetPlayerTickObserver(&OnStageTick);
        const int status = tovanix::runreport::Finish(RunPlayerWithArguments(words));
        const StageWatch& watch = Watch();
        if (status != tovanix::runreport::kExitWon)
        {
            state.SkipWithError("the bot did not win the stage");
            return;
        }
        if (watch.waveCount != kStageBenchWaves || !watch.wavesFinished)
        {
            state.SkipWithError("the stage did not play its 20 waves");
            return;
        }
        const double wall = std::chrono::duration<double>(watch.wallLast - watch.wallStart).count();
        const double game = static_cast<double>(watch.gameLast - watch.gameStart);
        state.SetIterationTime(wall);
        state.counters["game_s"] = game;
        state.counters["wall_s"] = wall;
        state.counters["game_per_wall"] = wall > 0.0 ? game / wall : 0.0;
        state.SetItemsProcessed(static_cast<int64_t>(game));
    }
}
BENCHMARK(BotPlays20WaveStage)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    if (!VeltoEngine::RegisterVeltoEngineImage() || !tovanix::RegisterGameImage())
        return 1;
    const int status = RunEngineBenchmarks(argc, argv);
    std::error_code error;
    if (!s_StageBenchRoot.empty())
        fs::remove_all(s_StageBenchRoot, error);
    return status;
}
