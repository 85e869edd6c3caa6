// The sample's third stage as a person watches it: the game's program in
// this process, in a window of 1280 x 720 (needs a display: run it under
// Xvfb; on Mesa that is llvmpipe), on the sample's content as Data/ holds it,
// built and seeded with velto-content into a scratch folder as `velto-content
// seed --watch` seeds it (the debug window's bot plays at speed 1), started
// at Stage_13 ("-stage") on the fake clock with seed 7.
// - DenseStageFrame: once 50 or more monsters are on the field at once (its
//   last waves bring them in on both roads; the sample's towers thin them to
//   at most 55 at once, so the 60 this case once waited for never came and it
//   timed nothing), the wall time from one display-link tick to the next, for
//   up to 120 such frames; the time is their median (counter frame_ms), with
//   the slowest (worst_ms), the median CPU time the process spent on those
//   frames (cpu_ms: the rasteriser's threads, the engine's workers and the
//   main thread, which a busy machine's preemption does not inflate), the
//   most monsters at once (monsters), the frames timed, and the median draw
//   calls (draws), passes set (passes) and page faults of the process
//   (faults) in a timed frame. The case fails
//   unless at least 30 frames held 50 monsters, and unless the 30th of them
//   shows them: its picture, read back, holds the dense waves' colours over
//   an area no fewer monsters could cover (a frame that drew nothing of the
//   battle would time nothing a person sees). The target is 16 ms.
// The engine starts once per process, so the case runs once.
//
// Figures, 2027-01-01, each process pinned to two cores, the machine shared
// with other builds and benchmarks:
// - Before, at 1336d47e: the case as it was (60 monsters) fails, the stage
//   peaking at 55 monsters at once, so it timed no frame.
// - With the 50-monster count, the sample as at 1336d47e, two runs at once on
//   two core pairs (load 14 at their start, 8 at their end): frame_ms 19.7
//   and 19.8, cpu_ms 30.9 and 31.5, 52 monsters at most while timed.
// - Tried: the still ground drawn once into a screen-sized texture and drawn
//   back each frame through depth-writing twins of its pieces (the same
//   pixels at ticks 119-121). Interleaved with the ground drawn each frame
//   (three rounds, load 35-76): frame_ms 29.9 against 22.6, cpu_ms 31.9
//   against 33.4; it saved about 1.5 ms of CPU a frame, inside the runs'
//   spread, and frames did not come sooner: drawing the cached ground back
//   costs the rasteriser about as much per pixel as the lit ground, and
//   58-60 % of the process's CPU in a dense frame is the rasteriser's
//   generated code either way. Not kept.
// The target (16 ms) is not met.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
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
#include "Platform/kit/Device.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/StageStart.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace
{
namespace fs = std::filesystem;
using FrameClock = std::chrono::steady_clock;

constexpr const char* kDenseStage = "Stage_13";
constexpr int32_t kDenseMonsters = 50;
constexpr size_t kDenseFrames = 120;
constexpr size_t kDenseFramesNeeded = 30;
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
// The bodies of the last waves' monsters (make_sample.py's MONSTERS), drawn
// unlit: their vertex colours reach the screen as they are.
constexpr uint8_t kDenseColours[][3] = {{220, 80, 60}, {230, 120, 170}, {170, 220, 50}};
// A small walker seen from above covers some 800 pixels; a crowd's bodies
// overlap, pass under the HUD and under the sparks of the shots that hit
// them, so a sixteenth of that each.
constexpr int64_t kPixelsPerMonster = 50;

struct DenseWatch
{
    bool ended = false;
    int32_t mostMonsters = 0;
    bool lastTickDense = false;
    bool skipNext = false;
    FrameClock::time_point lastTick;
    double lastCpu = 0.0;
    std::vector<double> frames;
    // The process's CPU time over the same frames (the rasteriser's threads
    // and the engine's workers with the main thread): what a busy machine's
    // preemption does not inflate.
    std::vector<double> cpuFrames;
    // What the device drew in each timed frame: its draw calls (a dynamic
    // batch of monsters counts as its one draw) and the passes set.
    GfxDeviceStats::Counters lastCounters;
    std::vector<double> drawFrames;
    std::vector<double> passFrames;
    // The process's page faults in each timed frame (memory the C library
    // handed back to the system and took again).
    long lastFaults = 0;
    std::vector<double> faultFrames;
    int64_t densePixels = -1;
};

DenseWatch& Watch()
{
    static DenseWatch watch;
    return watch;
}

int32_t LiveMonsters()
{
    Ref<tovanix::MonsterManager> monsters = tovanix::MonsterManager::get_Instance();
    return VeltoEngine::Object::Exists(monsters) ? monsters->GetCount() : 0;
}

// Pixels of the frame just shown (the back buffer keeps it) within a step
// or two of the dense waves' colours.
int64_t CountDensePixels()
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return -1;
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    if (!device->ReadPixels(0, 0, kWidth, kHeight, pixels.data()))
        return -1;
    int64_t count = 0;
    for (size_t at = 0; at < pixels.size(); at += 4)
        for (const auto& colour : kDenseColours)
        {
            bool near = true;
            for (int c = 0; c < 3; ++c)
                near = near && std::abs(static_cast<int>(pixels[at + c]) - static_cast<int>(colour[c])) <= 2;
            if (near)
            {
                ++count;
                break;
            }
        }
    return count;
}

GfxDeviceStats::Counters DeviceCounters()
{
    GfxDevice* device = CurrentGfxDevice();
    return device != nullptr ? device->GetFrameStats().GetCounters() : GfxDeviceStats::Counters();
}

long ProcessPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

double ProcessCpuMilliseconds()
{
    timespec spent{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return static_cast<double>(spent.tv_sec) * 1000.0 + static_cast<double>(spent.tv_nsec) / 1.0e6;
}

void OnDenseTick(long)
{
    DenseWatch& watch = Watch();
    const FrameClock::time_point now = FrameClock::now();
    const double cpu = ProcessCpuMilliseconds();
    // The title's level is not the wanted stage's: watch only that one.
    Ref<tovanix::Level> level = tovanix::stagestart::Step() ? tovanix::Level::get_Instance() : nullptr;
    if (!VeltoEngine::Object::Exists(level) || level->GetState() != tovanix::kLevelRunning)
    {
        // The level's end: the frames so far are all there will be.
        if (VeltoEngine::Object::Exists(level) && level->GetState() == tovanix::kLevelEnded && !watch.ended)
        {
            watch.ended = true;
            RequestPlayerStop();
        }
        watch.lastTickDense = false;
        watch.lastTick = now;
        watch.lastCpu = cpu;
        watch.lastCounters = DeviceCounters();
        watch.lastFaults = ProcessPageFaults();
        return;
    }
    const int32_t live = LiveMonsters();
    watch.mostMonsters = std::max(watch.mostMonsters, live);
    // A frame counts when the field held the crowd as it began and as it
    // ended. The picture of the frame that makes the needed count is read
    // back once; the frame after it, which waited for that, is not timed.
    const bool dense = live >= kDenseMonsters;
    if (dense && watch.lastTickDense)
    {
        if (!watch.skipNext)
        {
            watch.frames.push_back(std::chrono::duration<double, std::milli>(now - watch.lastTick).count());
            watch.cpuFrames.push_back(cpu - watch.lastCpu);
            const GfxDeviceStats::Counters counters = DeviceCounters();
            watch.drawFrames.push_back(counters.drawCalls - watch.lastCounters.drawCalls);
            watch.passFrames.push_back(counters.setPassCalls - watch.lastCounters.setPassCalls);
            watch.faultFrames.push_back(static_cast<double>(ProcessPageFaults() - watch.lastFaults));
        }
        watch.skipNext = false;
        if (watch.frames.size() == kDenseFramesNeeded && watch.densePixels < 0)
        {
            watch.densePixels = CountDensePixels();
            watch.skipNext = true;
        }
        if (watch.frames.size() >= kDenseFrames)
        {
            watch.ended = true;
            RequestPlayerStop();
        }
    }
    else
        watch.skipNext = false;
    watch.lastTickDense = dense;
    watch.lastTick = FrameClock::now();
    watch.lastCpu = ProcessCpuMilliseconds();
    watch.lastCounters = DeviceCounters();
    watch.lastFaults = ProcessPageFaults();
}

std::string s_DenseRoot;

bool PrepareStage()
{
    fs::path root;
    if (!MakeGameRunScratch("DenseStageFrameBenchmarks", "/tmp/velto_dense_stage_XXXXXX", root))
        return false;
    s_DenseRoot = root.string();
    return BuildAndSeedGameRun("DenseStageFrameBenchmarks", VELTO_CONTENT_PROGRAM, root, VELTO_SAMPLE_SOURCE_DIR,
                               " --watch");
}

void DenseStageFrame(benchmark::State& state)
{
    if (std::getenv("DISPLAY") == nullptr)
    {
        state.SkipWithError("no display: run it under Xvfb");
        return;
    }
    for (auto _ : state)
    {
        const std::string bundle = EnterGameRunBundle(state, &PrepareStage, s_DenseRoot, "the sample was not built");
        if (bundle.empty())
            return;
        UseDeviceScreen(static_cast<double>(kWidth), static_cast<double>(kHeight));
        const std::vector<std::string> words = {
            "DenseStageFrameBenchmarks", "-bundle", bundle, "-fakeclock", "-seed", "7", "-frames", "30000"};
        tovanix::stagestart::Install(kDenseStage);
        SetPlayerTickObserver(&OnDenseTick);
        RunPlayerWithArguments(words);
        DenseWatch& watch = Watch();
        std::fprintf(stderr, "DenseStageFrameBenchmarks: at most %d monsters at once, %zu frames with %d or more\n",
                     watch.mostMonsters, watch.frames.size(), kDenseMonsters);
        if (watch.frames.size() < kDenseFramesNeeded)
        {
            state.SkipWithError("the stage never held its dense waves for 30 frames");
            return;
        }
        if (watch.densePixels < kPixelsPerMonster * kDenseMonsters)
        {
            std::fprintf(stderr, "DenseStageFrameBenchmarks: the 30th timed frame shows %lld monster pixels\n",
                         static_cast<long long>(watch.densePixels));
            state.SkipWithError("the timed frames do not show the crowd");
            return;
        }
        const double median = Median(watch.frames);
        state.SetIterationTime(median / 1000.0);
        state.counters["frame_ms"] = median;
        state.counters["worst_ms"] = *std::max_element(watch.frames.begin(), watch.frames.end());
        state.counters["monsters"] = watch.mostMonsters;
        state.counters["frames"] = static_cast<double>(watch.frames.size());
        state.counters["cpu_ms"] = Median(watch.cpuFrames);
        state.counters["draws"] = Median(watch.drawFrames);
        state.counters["passes"] = Median(watch.passFrames);
        state.counters["faults"] = Median(watch.faultFrames);
    }
}
BENCHMARK(DenseStageFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    if (!VeltoEngine::RegisterVeltoEngineImage() || !tovanix::RegisterGameImage())
        return 1;
    const int status = RunEngineBenchmarks(argc, argv);
    std::error_code error;
    if (!s_DenseRoot.empty())
        fs::remove_all(s_DenseRoot, error);
    return status;
}
