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
// Second round, 2027-01-01, each process pinned to four cores (7-10, taskset),
// no build of mine running, the machine shared with other helpers' builds
// and two other benchmarks:
// - Before, at 796569b6 (12:45, load 1.6): frame_ms 16.4, cpu_ms 39.7,
//   worst_ms 20.9, 52 monsters at most.
// - Where a dense frame goes, before (perf at 300 Hz over the 120 timed
//   frames, load 1): the rasteriser's four threads 74 % of the process's
//   samples (55 % its generated fragment code, 81 % of that in two adjacent
//   functions, run from the first frame on; 17 % its own tile code), the
//   main thread 23 % (the driver's per-draw vertex and binning work 6 %, the
//   engine 7 %, the kernel 6.5 %), the engine's workers 4 %. The main thread was on a core
//   54 % of the time and each rasteriser thread 43 %: the frame is the main
//   thread recording it, then the rasteriser drawing it. With call graphs,
//   of the main thread: the render phase 65 % (draws into the driver 35 %:
//   dynamic batches 17, single meshes 12, particles 4), the present 10 %,
//   the scripts' update 12 %; 20 % page faults and heap growth and trimming
//   inside the driver's draws, 6 % waking the workers.
// - A dense frame makes 72.5 draw calls and sets 66 passes (medians). The
//   monsters are already combined: body, eyes, pupils and feet share one
//   material, and dynamic batching draws each run of them as one draw
//   (DrawDynamicBatches in the profile); they have no shadow object to merge
//   (the evening sun casts none), and no generated shader has an instanced
//   variant.
// - Shader variants (gdb on glLinkProgram and on the driver's compiles, the
//   stage started with -trace on a cold cache): the warm-up builds 44
//   programs before the first frame; the stage's scene load builds 4 more
//   (shaders its level file holds) before its first frame; no program is
//   built in a battle frame. The software driver compiles 14 modules of its
//   own state variants in the stage's first frame and 2 in tick 211 (the
//   first dynamic batch of a new vertex layout), none with its disk cache
//   warm: those are the driver's, keyed by render state, not the engine's.
// - Kept: the C library keeps its freed heap on a software driver (the EGL
//   display's set-up), so the driver's per-draw vertex memory is not handed
//   back and faulted in again each draw: page faults a dense frame 677-719
//   before (0 in one run of nine: glibc's own threshold moves with what was
//   freed before), 0 after. Interleaved with the build before it (binaries
//   of e4583db6 and of its parent with the same counters), nine rounds from
//   13:05 to 13:47 (load 2.4-24.7), before against after:
//   frame_ms 16.75/12.66, 14.80/13.49, 15.59/13.06, 10.19/10.16,
//   10.93/11.32, 12.56/10.23, 12.28/9.68, 8.60 (no faults)/11.22,
//   11.65/10.08: medians 12.28 and 11.22 (spread 8.60-16.75 and
//   9.68-13.49), the median of the rounds' differences 1.57 ms (1.95 over
//   the rounds whose before had its faults); cpu_ms medians 29.4 and 28.5.
//   The machine got faster for both after the first three rounds: what a
//   page fault costs follows the host's state, so the same 690 faults cost
//   2-4 ms a frame at first and about nothing later.
// - Tried: a flush to the rasteriser every 6 or 16 draw calls, so that its
//   threads draw the first part of the frame while the rest is recorded
//   (the same picture). Interleaved with no such flush: frame_ms 13.0 and
//   13.5 (every 6) and 12.0 (every 16) against 13.5 and 11.2; no gain
//   beyond the runs' spread. Not kept.
// - Captures of Stage_13 at ticks 300, 2000, 4500 and 6000 (1334 x 750 in a
//   window, seed 7) from the player before and after the kept change: 0
//   pixels differ.
// On two cores (5-6, taskset), main at 2043a29e against the same build with
// the heap settings taken out, four rounds alternating from 14:05 to 14:16
// (load 3.4-11.9), before against after: frame_ms 14.18/11.76,
// 17.28/12.68, 12.68 (no faults)/13.51, 15.44/12.92: medians 14.81 and
// 12.80; cpu_ms medians 24.1 and 21.8; faults a frame 660-690 (0 in one
// run) against 0; 52 monsters at most.
// The target (16 ms median) is met on four and on two cores; what is left
// of a frame is the rasteriser's generated fragment code (about 55 % of the
// process's CPU) behind the main thread's recording of the frame.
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
