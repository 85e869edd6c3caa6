// The content builder on the sample sources (Data/), in memory:
// - BuildSample: reading and checking the JSON sources, making every object
//   through the class registry and the script field tables, and serializing
//   every file (what `velto-content build` does before it writes the folder);
// - BareWriter: the serialized-file writer alone writing the same objects,
//   made once beforehand, file by file.
// - WriterAddObjects: 100,000 objects added to one writer (a scene of that
//   size), each add checked against the path IDs added before; the output
//   check is that every add is taken and a repeated path ID refused;
// - RecordList: the baseline, the same 100,000 records appended to a plain
//   list with no check.
// Items are objects.
// - MenuPathToStage: the built sample played by the game's program, a child
//   process (headless, fake clock, seed 7, the run's seeding and events
//   file), from the title through the main menu's Play and the level select
//   up to the stage's first frame (the tick after its scene and the battle
//   GUI have loaded, found once beforehand from a traced run);
// - StageDirectly: the baseline, the same program starting the stage with
//   "-stage" up to its first frame found the same way.
//   Both are timed by the child's wall time (manual time) and report its
//   processor time (user and system, "cpu_s") and the ticks it ran; each
//   run's output must show the stage's level waking.
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/core/EngineLog.h"
#include "Tools/ContentBuilder/ContentBuilder.h"
#include "Tools/ContentBuilder/ProgramRun.h"
#include "Tools/ContentBuilder/TovanixContent.h"
#include "Tools/writer/SerializedFileWriter.h"

namespace
{
std::unique_ptr<ContentBuilder> s_Made;

void PrepareContentBench()
{
    SetContentGameSteps(TovanixContentSteps());
    if (!StartContentRuntime())
        std::abort();
    s_Made = std::make_unique<ContentBuilder>(VELTO_CONTENT_SOURCE_DIR);
    if (!s_Made->Load() || !s_Made->Check())
        std::abort();
}

void BM_BuildSample(benchmark::State& state)
{
    for (auto _ : state)
    {
        ContentBuilder builder(VELTO_CONTENT_SOURCE_DIR);
        ContentBuilder::FileBytes files;
        if (!builder.Load() || !builder.Check() || !builder.Serialize(files))
            std::abort();
        benchmark::DoNotOptimize(files);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s_Made->Objects().size()));
}
BENCHMARK(BM_BuildSample)->Unit(benchmark::kMillisecond);

void BM_BareWriter(benchmark::State& state)
{
    std::map<std::string, std::vector<const ContentBuilder::MadeObject*>> byFile;
    for (const auto& made : s_Made->Objects())
        byFile[made->file].push_back(made.get());
    for (auto _ : state)
    {
        for (const auto& [file, objects] : byFile)
        {
            SerializedFileWriter writer{SerializedFileWriterSettings()};
            for (const ContentBuilder::MadeObject* made : objects)
                writer.AddObject(made->pathID, *made->object, made->script);
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            if (!writer.Write(bytes))
                std::abort();
            benchmark::DoNotOptimize(bytes.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s_Made->Objects().size()));
}
BENCHMARK(BM_BareWriter)->Unit(benchmark::kMillisecond);

constexpr int64_t kWriterBenchObjects = 100000;

void BM_WriterAddObjects(benchmark::State& state)
{
    Object& object = *s_Made->Objects().front()->object;
    for (auto _ : state)
    {
        SerializedFileWriter writer{SerializedFileWriterSettings()};
        int64_t taken = 0;
        for (int64_t pathID = 1; pathID <= kWriterBenchObjects; ++pathID)
            taken += writer.AddObject(pathID, object) ? 1 : 0;
        state.PauseTiming();
        const ConsolePrintCallback previous = GetConsolePrintCallback();
        SetConsolePrintCallback([](int, const char*, va_list) { return false; });
        const bool refused = !writer.AddObject(kWriterBenchObjects / 2, object);
        SetConsolePrintCallback(previous);
        if (taken != kWriterBenchObjects || !refused)
            state.SkipWithError("the writer's duplicate check went wrong");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kWriterBenchObjects);
}
BENCHMARK(BM_WriterAddObjects)->Unit(benchmark::kMillisecond);

void BM_RecordList(benchmark::State& state)
{
    struct Record
    {
        int64_t pathID;
        Object* object;
        SerializedScriptType script;
        const void* data;
    };
    Object* object = s_Made->Objects().front()->object;
    for (auto _ : state)
    {
        dynamic_array<Record> records(kMemTempAlloc);
        for (int64_t pathID = 1; pathID <= kWriterBenchObjects; ++pathID)
            records.PushBack({pathID, object, {-1, 0}, nullptr});
        if (static_cast<int64_t>(records.size()) != kWriterBenchObjects || records.back().pathID != kWriterBenchObjects)
            state.SkipWithError("the list lost records");
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * kWriterBenchObjects);
}
BENCHMARK(BM_RecordList)->Unit(benchmark::kMillisecond);
// ---- the sample played by the game's program ----

namespace fs = std::filesystem;

constexpr const char* kPathBenchStage = "Stage_11";

struct ChildRun
{
    int status = -1;
    double wallSeconds = 0.0;
    double cpuSeconds = 0.0;
    std::string output;
};

// Runs a program with HOME and the engine's folders below home, its output
// read back.
ChildRun RunChild(const std::vector<std::string>& args, const std::string& home)
{
    const std::map<std::string, std::string> env = {{"HOME", home},
                                                    {"XDG_DATA_HOME", home + "/data"},
                                                    {"XDG_CACHE_HOME", home + "/cache"},
                                                    {"XDG_CONFIG_HOME", home + "/config"},
                                                    {"VELTO_LIBRARY_PATH", home + "/library"},
                                                    {"VELTO_CACHES_PATH", home + "/caches"}};
    const std::string outputPath = home + "/output.txt";
    const ProgramRun program = RunProgramWith(args, env, outputPath);
    ChildRun run;
    run.status = program.status;
    run.wallSeconds = program.wallSeconds;
    run.cpuSeconds = program.cpuSeconds;
    std::ifstream in(outputPath);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}

struct PathBench
{
    std::string root;
    std::string bundle;
    bool ready = false;
    bool failed = false;
};

PathBench& PathBenchState()
{
    static PathBench bench;
    return bench;
}

// The sample built once into a folder of its own.
bool PreparePathBench()
{
    PathBench& bench = PathBenchState();
    if (bench.ready || bench.failed)
        return bench.ready;
    bench.failed = true;
    char pattern[] = "/tmp/velto-menu-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return false;
    bench.root = pattern;
    bench.bundle = bench.root + "/bundle";
    fs::create_directories(bench.root + "/build");
    if (RunChild({VELTO_CONTENT_PROGRAM, "build", bench.bundle + "/Data"}, bench.root + "/build").status != 0)
        return false;
    bench.ready = true;
    bench.failed = false;
    return true;
}

// A fresh home with the run's seeded preferences.
bool SeedHome(const std::string& home)
{
    std::error_code error;
    fs::remove_all(home, error);
    fs::create_directories(home);
    return RunChild({VELTO_CONTENT_PROGRAM, "seed", home + "/library/Preferences"}, home).status == 0;
}

// The player's arguments of one way to the stage: through the menus with the
// run's events file, or straight to it with "-stage".
std::vector<std::string> StageRunArgs(bool throughMenus, long frames, bool trace)
{
    std::vector<std::string> args = {TOVANIX_PROGRAM, "-batchmode", "-bundle", PathBenchState().bundle,
                                     "-fakeclock",    "-seed",      "7"};
    if (throughMenus)
        args.insert(args.end(), {"-events", std::string(VELTO_CONTENT_SOURCE_DIR) + "/run_events.txt"});
    else
        args.insert(args.end(), {"-stage", kPathBenchStage});
    if (trace)
        args.push_back("-trace");
    args.insert(args.end(), {"-frames", std::to_string(frames)});
    return args;
}

// The tick of the stage's first frame: the one after the pass in which the
// later of the stage's scene and the battle GUI loaded; -1 when they did not.
long StageFirstFrameTick(const std::string& trace)
{
    const std::regex pass(R"(^PlayerLoop pass \d+ at tick (\d+)$)");
    const std::regex loaded(R"(^  scene loaded: (\S+) \((\w+)\)$)");
    std::istringstream lines(trace);
    std::string line;
    long tick = -1, stageAt = -1, guiAt = -1;
    std::smatch match;
    while (std::getline(lines, line))
    {
        if (std::regex_match(line, match, pass))
            tick = std::stol(match[1]);
        else if (std::regex_match(line, match, loaded))
        {
            if (match[1] == kPathBenchStage)
                stageAt = tick;
            else if (match[1] == "BattleGUI")
                guiAt = tick;
        }
    }
    return stageAt < 0 || guiAt < 0 ? -1 : std::max(stageAt, guiAt) + 1;
}

void PlayToStage(benchmark::State& state, bool throughMenus)
{
    if (!PreparePathBench())
    {
        state.SkipWithError("the sample was not built");
        return;
    }
    const std::string home = PathBenchState().root + (throughMenus ? "/menus" : "/direct");
    if (!SeedHome(home))
    {
        state.SkipWithError("the run's preferences were not seeded");
        return;
    }
    const ChildRun traced = RunChild(StageRunArgs(throughMenus, 20000, true), home);
    const long frames = StageFirstFrameTick(traced.output);
    if (traced.status != 0 || frames < 0)
    {
        state.SkipWithError("the traced run did not reach the stage");
        return;
    }
    const std::string woke = std::string("Level: stage ") + kPathBenchStage + " starts";
    double cpu = 0.0;
    for (auto _ : state)
    {
        if (!SeedHome(home))
        {
            state.SkipWithError("the run's preferences were not seeded");
            return;
        }
        const ChildRun run = RunChild(StageRunArgs(throughMenus, frames, false), home);
        if (run.status != 0 || run.output.find(woke) == std::string::npos)
        {
            state.SkipWithError("the run did not reach the stage's first frame");
            return;
        }
        state.SetIterationTime(run.wallSeconds);
        cpu += run.cpuSeconds;
    }
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["ticks"] = static_cast<double>(frames);
}

void BM_MenuPathToStage(benchmark::State& state)
{
    PlayToStage(state, true);
}
BENCHMARK(BM_MenuPathToStage)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StageDirectly(benchmark::State& state)
{
    PlayToStage(state, false);
}
BENCHMARK(BM_StageDirectly)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    const int status = RunEngineBenchmarks(argc, argv, &PrepareContentBench);
    std::error_code error;
    if (!PathBenchState().root.empty())
        fs::remove_all(PathBenchState().root, error);
    return status;
}
