// A windowed frame of a battle on the game's program, in this process, at
// 1280 x 720 (needs a display: run it under Xvfb; on Mesa that is llvmpipe).
// The content is the stage benchmark's (StageBenchmarks/) with the battle
// scene and the monster prefab of BattleFrameBenchmarks/: one wave of 104
// slow walkers too tough to die (an active prefab, so the clones show; half a
// unit a second, fast enough to leave the arrival path, which starts just
// outside the battle camera's view, before the frames are timed), 12
// tower places free from the start and money for all of them; seeded
// without the bot, so the game runs at speed 1 on the fake clock with seed 7.
// Its quality settings select the sample's level ("Simple", no multisampling)
// and its cameras are set up as the sample's: a backdrop camera that draws
// nothing clears the colour, the battle camera (every layer but the GUI's)
// and the GUI camera (the GUI layer) clear depth only, so the frame shows
// the battle under the GUI and draws each object once.
// When the level runs, the case builds a tower on each of the 12 places (the
// level's three kinds in turn) and gives every monster and tower a box (a
// mesh of 12 triangles with the "Standard" shader) so the frame draws them;
// once 100 monsters walk with the 12 towers standing, it times 120 frames
// and stops the player.
// - BattleFrameOf100MonstersAnd12Towers: the median frame (wall time from
//   one display-link tick to the next) and, per frame, its split: game code
//   (the script phases: behaviours, late and fixed behaviours, delayed calls
//   and coroutines), culling (Camera::Cull), drawing (the render phase less
//   culling, and the present phases, which present_ms gives on its own) and
//   the rest of the loop; each counter is the median of its own in
//   milliseconds, plus the draw calls of the last frame. The case fails
//   unless 100 monsters and 12 towers were there in every timed frame, and
//   unless the last frame shows them: its picture, read back, holds the
//   monsters' and the towers' colours (a frame whose battle a later camera
//   wiped would time drawing that nobody sees). The target is 16 ms.
// The engine starts once per process, so the case runs once.
//
// The sample's own battle at the device's 1334 x 750 pixels is timed from
// the player's "-trace" lines instead: `tovanix -stage Stage_11 -fakeclock
// -seed 7 -frames 560 -trace` in a window under Xvfb (1400x800x24, llvmpipe),
// cores 0-3 reserved with taskset, the time from one "PlayerLoop pass" line
// to the next over ticks 60-550 (the bot wins at 556; the frames after that
// show the end dialog and are not timed), and the process's CPU time over
// the whole run (perf stat task-clock). Per frame the player then issues 49
// draws, 4 framebuffer binds, 3 clears, 3 invalidates, one glReadPixels for
// the present and no glGetStringi (apitrace, tick 250); before the two
// changes below it was 53 draws and 4 clears. The loading cover's
// full-screen quad, drawn at alpha 0 after every reveal, cost the run about
// a third of its CPU time (30.4 s against 20.8 s with the cover's own camera
// off while the cover is down, same binary, medians of 5), and the present's
// masked alpha clear, which a 24-bit window no longer gets, about 8 % of the
// perf samples (one JIT-compiled shader of its own). Measured 2026-12-31 on a
// shared machine under heavy load (load average 40-70 on 15 cores), two
// sets of 5 runs of each, interleaved; the median of the runs' medians:
//   before: frame 43.96 / 33.71 ms (runs 34.58-67.52 / 27.25-38.28),
//           run CPU 26.57 / 26.77 s
//   after:  frame 29.58 / 21.81 ms (runs 23.25-49.63 / 19.94-26.62),
//           run CPU 17.30 / 19.02 s
// The wall figures follow the machine's load far more than the code; the CPU
// time (29-35 % less) is the steadier measure of the work cut.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/GameRunPlayer.h"
#include "Benchmarks/GameRunScratch.h"
#include "Classes/PlayerMain.h"
#include "Platform/kit/Device.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/camera/CameraCulling.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Combat/TowerManager.h"
#include "Scripts/Game/Combat/TowerPlace.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace
{
namespace fs = std::filesystem;
using FrameClock = std::chrono::steady_clock;

constexpr int32_t kFrameBenchMonsters = 100;
constexpr int32_t kFrameBenchTowers = 12;
constexpr size_t kFrameBenchFrames = 120;
// The script phases of the player loop.
constexpr int kFrameBenchGameSlots[] = {27, 37, 44, 56, 58, 68, 75};
constexpr int kFrameBenchRenderSlot = 90;
constexpr int kFrameBenchPresentSlots[] = {16, 94};

// ---- player-loop phase timing ----

PlayerLoopFunction s_PhaseFunctions[kPlayerLoopSlotCount] = {};
uint64_t s_PhaseNanoseconds[kPlayerLoopSlotCount] = {};

uint64_t NanosecondsSince(FrameClock::time_point start)
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(FrameClock::now() - start).count());
}

template <int Slot>
void TimedPhase()
{
    const FrameClock::time_point start = FrameClock::now();
    s_PhaseFunctions[Slot]();
    s_PhaseNanoseconds[Slot] += NanosecondsSince(start);
}

template <int... Slots>
constexpr std::array<PlayerLoopFunction, sizeof...(Slots)> TimedPhases(std::integer_sequence<int, Slots...>)
{
    return {&TimedPhase<Slots>...};
}

// Wraps every filled slot once the modules have registered theirs.
void TimeEveryPhase()
{
    static constexpr auto kTimed = TimedPhases(std::make_integer_sequence<int, kPlayerLoopSlotCount>());
    for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
    {
        PlayerLoopFunction function = GetPlayerLoopSlot(slot);
        if (function == nullptr || function == kTimed[static_cast<size_t>(slot)])
            continue;
        s_PhaseFunctions[slot] = function;
        SetPlayerLoopSlot(slot, kTimed[static_cast<size_t>(slot)]);
    }
}

struct PhaseTotals
{
    uint64_t all = 0;
    uint64_t game = 0;
    uint64_t render = 0;
    uint64_t present = 0;
    uint64_t culling = 0;
};

PhaseTotals ReadTotals()
{
    PhaseTotals totals;
    for (uint64_t nanoseconds : s_PhaseNanoseconds)
        totals.all += nanoseconds;
    for (int slot : kFrameBenchGameSlots)
        totals.game += s_PhaseNanoseconds[slot];
    totals.render = s_PhaseNanoseconds[kFrameBenchRenderSlot];
    for (int slot : kFrameBenchPresentSlots)
        totals.present += s_PhaseNanoseconds[slot];
    totals.culling = CameraCullingNanoseconds();
    return totals;
}

// ---- the battle's boxes ----

// Unlit by any light, the boxes show their materials' colours as they are.
constexpr VeltoEngine::Color kMonsterColour(0.8f, 0.2f, 0.1f, 1.0f);
constexpr VeltoEngine::Color kTowerColour(0.2f, 0.4f, 0.9f, 1.0f);

Ref<VeltoEngine::Mesh> s_BoxMesh;
Ref<VeltoEngine::Material> s_MonsterMaterial;
Ref<VeltoEngine::Material> s_TowerMaterial;

Ref<VeltoEngine::Mesh> MakeBox(float half, float height)
{
    using VeltoEngine::Vector3;
    Ref<Array<Vector3>> corners = Array<Vector3>::New(8);
    for (int32_t i = 0; i < 8; ++i)
        (*corners)[i] = Vector3((i & 1) != 0 ? half : -half, (i & 2) != 0 ? height : 0.0f, (i & 4) != 0 ? half : -half);
    // Two triangles per face, each face wound outwards.
    static constexpr int32_t kFaces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                              {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    Ref<Array<int32_t>> triangles = Array<int32_t>::New(36);
    for (int32_t f = 0; f < 12; ++f)
        for (int32_t k = 0; k < 3; ++k)
            (*triangles)[3 * f + k] = kFaces[f][k];
    Ref<VeltoEngine::Mesh> mesh = New<VeltoEngine::Mesh>();
    mesh->set_vertices(corners);
    mesh->set_triangles(triangles);
    mesh->RecalculateBounds();
    return mesh;
}

Ref<VeltoEngine::Material> MakeMaterial(VeltoEngine::Color colour)
{
    Ref<VeltoEngine::Shader> shader = VeltoEngine::Shader::Find(tovanix::Text("Standard"));
    if (!VeltoEngine::Object::Exists(shader))
        return nullptr;
    Ref<VeltoEngine::Material> material = New<VeltoEngine::Material>(shader);
    material->set_color(colour);
    return material;
}

// Gives the object a box once.
void GiveBox(Ref<VeltoEngine::GameObject> object, Ref<VeltoEngine::Material> material)
{
    if (!VeltoEngine::Object::Exists(object) ||
        VeltoEngine::Object::Exists(object->GetComponent<VeltoEngine::MeshFilter>()))
        return;
    object->AddComponent<VeltoEngine::MeshFilter>()->set_mesh(s_BoxMesh);
    object->AddComponent<VeltoEngine::MeshRenderer>()->set_material(material);
}

// ---- the watch ----

struct FrameSample
{
    double frame = 0.0;
    double game = 0.0;
    double culling = 0.0;
    double drawing = 0.0;
    double present = 0.0;
    double rest = 0.0;
};

struct FrameWatch
{
    bool prepared = false;
    bool timing = false;
    bool shortOfObjects = false;
    int32_t towersBuilt = 0;
    int32_t mostMonsters = 0;
    int32_t mostTowers = 0;
    FrameClock::time_point lastTick;
    PhaseTotals lastTotals;
    std::vector<FrameSample> samples;
    double drawCalls = 0.0;
    // Pixels of the last timed frame in the boxes' colours; -1 when it could
    // not be read back.
    int64_t monsterPixels = -1;
    int64_t towerPixels = -1;
};

FrameWatch& Watch()
{
    static FrameWatch watch;
    return watch;
}

// Each of the first 12 places gets its tower once it is free (the scene's
// places are free from the start).
void BuildTowers(FrameWatch& watch, Ref<tovanix::Level> level)
{
    Ref<tovanix::TowerPlaceManager> places = tovanix::TowerPlaceManager::get_Instance();
    if (!VeltoEngine::Object::Exists(places) || level->towerPrefabs.GetObject() == nullptr ||
        level->towerPrefabs->Length() == 0)
        return;
    const int32_t count = std::min(places->GetPlaceCount(), kFrameBenchTowers);
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<tovanix::TowerPlace> place = (*places->Places())[i];
        if (!VeltoEngine::Object::Exists(place) || !place->IsFree())
            continue;
        Ref<VeltoEngine::GameObject> prefab = (*level->towerPrefabs)[i % level->towerPrefabs->Length()];
        if (tovanix::TowerManager::BuildOnPlace(prefab, place))
            watch.towersBuilt += 1;
    }
}

void GiveBoxes()
{
    Ref<tovanix::MonsterManager> monsters = tovanix::MonsterManager::get_Instance();
    if (VeltoEngine::Object::Exists(monsters))
        for (int32_t i = 0; i < monsters->active->Count(); ++i)
            GiveBox((*monsters->active)[i]->get_gameObject(), s_MonsterMaterial);
    Ref<tovanix::TowerManager> towers = tovanix::TowerManager::get_Instance();
    if (VeltoEngine::Object::Exists(towers))
        for (int32_t i = 0; i < towers->Towers()->Count(); ++i)
            GiveBox((*towers->Towers())[i]->get_gameObject(), s_TowerMaterial);
}

int32_t LiveMonsters()
{
    Ref<tovanix::MonsterManager> monsters = tovanix::MonsterManager::get_Instance();
    return VeltoEngine::Object::Exists(monsters) ? monsters->GetCount() : 0;
}

int32_t StandingTowers()
{
    Ref<tovanix::TowerManager> towers = tovanix::TowerManager::get_Instance();
    return VeltoEngine::Object::Exists(towers) ? towers->Towers()->Count() : 0;
}

double Milliseconds(uint64_t nanoseconds)
{
    return static_cast<double>(nanoseconds) / 1.0e6;
}

// Counts the pixels of the frame just shown (the back buffer keeps it) that
// are within a step or two of each box colour.
void CountShownColours(FrameWatch& watch)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    constexpr int32_t kWidth = 1280;
    constexpr int32_t kHeight = 720;
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    if (!device->ReadPixels(0, 0, kWidth, kHeight, pixels.data()))
        return;
    auto near = [](const uint8_t* pixel, const VeltoEngine::Color& colour)
    {
        const float channels[3] = {colour.r, colour.g, colour.b};
        for (int c = 0; c < 3; ++c)
            if (std::abs(static_cast<int>(pixel[c]) - static_cast<int>(channels[c] * 255.0f + 0.5f)) > 2)
                return false;
        return true;
    };
    watch.monsterPixels = 0;
    watch.towerPixels = 0;
    for (size_t at = 0; at < pixels.size(); at += 4)
    {
        watch.monsterPixels += near(&pixels[at], kMonsterColour) ? 1 : 0;
        watch.towerPixels += near(&pixels[at], kTowerColour) ? 1 : 0;
    }
}

void OnFrameTick(long)
{
    FrameWatch& watch = Watch();
    Ref<tovanix::Level> level = tovanix::Level::get_Instance();
    if (!VeltoEngine::Object::Exists(level) || level->GetState() != 2)
        return;
    if (!watch.prepared)
    {
        watch.prepared = true;
        TimeEveryPhase();
        s_BoxMesh = MakeBox(0.4f, 0.8f);
        s_MonsterMaterial = MakeMaterial(kMonsterColour);
        s_TowerMaterial = MakeMaterial(kTowerColour);
    }
    if (watch.towersBuilt < kFrameBenchTowers)
        BuildTowers(watch, level);
    GiveBoxes();
    watch.mostMonsters = std::max(watch.mostMonsters, LiveMonsters());
    watch.mostTowers = std::max(watch.mostTowers, StandingTowers());

    const FrameClock::time_point now = FrameClock::now();
    const PhaseTotals totals = ReadTotals();
    if (watch.timing)
    {
        FrameSample sample;
        sample.frame = std::chrono::duration<double, std::milli>(now - watch.lastTick).count();
        const uint64_t all = totals.all - watch.lastTotals.all;
        const uint64_t game = totals.game - watch.lastTotals.game;
        const uint64_t render = totals.render - watch.lastTotals.render;
        const uint64_t present = totals.present - watch.lastTotals.present;
        const uint64_t culling = totals.culling - watch.lastTotals.culling;
        sample.game = Milliseconds(game);
        sample.culling = Milliseconds(culling);
        sample.drawing = Milliseconds(render + present - std::min(culling, render));
        sample.present = Milliseconds(present);
        sample.rest = Milliseconds(all - std::min(all, game + render + present));
        watch.samples.push_back(sample);
        if (LiveMonsters() < kFrameBenchMonsters || StandingTowers() < kFrameBenchTowers)
            watch.shortOfObjects = true;
        if (GfxDevice* device = CurrentGfxDevice())
            watch.drawCalls = static_cast<double>(device->GetFrameStats().GetCounters().drawCalls);
        if (watch.samples.size() >= kFrameBenchFrames)
        {
            CountShownColours(watch);
            RequestPlayerStop();
        }
    }
    else if (LiveMonsters() >= kFrameBenchMonsters && StandingTowers() >= kFrameBenchTowers)
        watch.timing = true;
    // The device counts from its last reset: one frame's draws at a time.
    if (GfxDevice* device = CurrentGfxDevice())
        device->GetFrameStats().ResetFrameStats();
    watch.lastTick = now;
    watch.lastTotals = totals;
}

// ---- set-up ----

std::string s_FrameBenchRoot;

// This case's scene and prefabs, built and seeded without the bot in a
// scratch folder that is also the run's home.
bool PrepareBattle()
{
    fs::path root;
    if (!MakeGameRunScratch("BattleFrameBenchmarks", "/tmp/velto_frame_benchmark_XXXXXX", root))
        return false;
    s_FrameBenchRoot = root.string();
    const fs::path source = root / "source";
    std::error_code error;
    fs::create_directories(source, error);
    for (const fs::directory_entry& entry : fs::directory_iterator(VELTO_FRAME_SOURCE_DIR, error))
        if (entry.path().extension() == ".json")
            fs::copy_file(entry.path(), source / entry.path().filename(), fs::copy_options::overwrite_existing, error);
    if (error)
    {
        std::fprintf(stderr, "BattleFrameBenchmarks: the battle's source was not assembled: %s\n",
                     error.message().c_str());
        return false;
    }
    return BuildAndSeedGameRun("BattleFrameBenchmarks", VELTO_CONTENT_PROGRAM, root, source, " --without-bot");
}

void BattleFrameOf100MonstersAnd12Towers(benchmark::State& state)
{
    if (std::getenv("DISPLAY") == nullptr)
    {
        state.SkipWithError("no display: run it under Xvfb");
        return;
    }
    for (auto _ : state)
    {
        const std::string bundle =
            EnterGameRunBundle(state, &PrepareBattle, s_FrameBenchRoot, "the battle's content was not built");
        if (bundle.empty())
            return;
        UseDeviceScreen(1280.0, 720.0);
        const std::vector<std::string> words = {
            "BattleFrameBenchmarks", "-bundle", bundle, "-fakeclock", "-seed", "7", "-frames", "1500"};
        SetPlayerTickObserver(&OnFrameTick);
        RunPlayerWithArguments(words);
        const FrameWatch& watch = Watch();
        if (watch.samples.size() < kFrameBenchFrames)
        {
            std::fprintf(
                stderr,
                "BattleFrameBenchmarks: at most %d monsters and %d towers at once, %d towers built, %zu frames\n",
                watch.mostMonsters, watch.mostTowers, watch.towersBuilt, watch.samples.size());
            state.SkipWithError("the battle never had 100 monsters and 12 towers for 120 frames");
            return;
        }
        if (watch.shortOfObjects)
        {
            state.SkipWithError("monsters or towers went missing while the frames were timed");
            return;
        }
        // A box seen from above covers some 680 pixels: at least one monster
        // and most of every tower must show.
        if (watch.monsterPixels < 300 || watch.towerPixels < 300 * kFrameBenchTowers)
        {
            std::fprintf(stderr, "BattleFrameBenchmarks: the last frame shows %lld monster and %lld tower pixels\n",
                         static_cast<long long>(watch.monsterPixels), static_cast<long long>(watch.towerPixels));
            state.SkipWithError("the timed frames do not show the battle");
            return;
        }
        std::vector<double> frame, game, culling, drawing, present, rest;
        for (const FrameSample& sample : watch.samples)
        {
            frame.push_back(sample.frame);
            game.push_back(sample.game);
            culling.push_back(sample.culling);
            drawing.push_back(sample.drawing);
            present.push_back(sample.present);
            rest.push_back(sample.rest);
        }
        const double median = Median(frame);
        state.SetIterationTime(median / 1000.0);
        state.counters["frame_ms"] = median;
        state.counters["game_ms"] = Median(game);
        state.counters["culling_ms"] = Median(culling);
        state.counters["drawing_ms"] = Median(drawing);
        state.counters["present_ms"] = Median(present);
        state.counters["rest_ms"] = Median(rest);
        state.counters["draws"] = watch.drawCalls;
    }
}
BENCHMARK(BattleFrameOf100MonstersAnd12Towers)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    if (!VeltoEngine::RegisterVeltoEngineImage() || !tovanix::RegisterGameImage())
        return 1;
    const int status = RunEngineBenchmarks(argc, argv);
    std::error_code error;
    if (!s_FrameBenchRoot.empty())
        fs::remove_all(s_FrameBenchRoot, error);
    return status;
}
