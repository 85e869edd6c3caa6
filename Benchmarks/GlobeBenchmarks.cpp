// The level-select globe, on the game's test world (real game objects,
// transforms, script components and a preference file; the input and time
// natives below are stand-ins):
// - StageMapBuild32: StageMap::Build over 32 markers whose first was just
//   completed and unlocks the other 31 (a full reveal queue of 32), the
//   stored states written afresh each time, against StageStatesPlain: the
//   same stored states written and read back in a plain loop. Both check
//   what they read.
// - IdleFrame: one idle frame of the selector (no press), the showcase
//   (nothing shown) and 32 StagePulses, against IdleFrameDisabled: the same
//   scene with its scripts disabled (a frame that only tests each script's
//   enabled flag). IdleFrame also reports the collected heap's bytes and the
//   live native blocks added per frame.
#include <benchmark/benchmark.h>

#include <gc/gc.h>

#include <cstdlib>
#include <string>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/BaseAllocator.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/StageMap.h"
#include "Scripts/Game/Menus/StageSelector.h"
#include "Scripts/Game/Menus/UnlockShowcase.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/GameTestWorld.h"

namespace GlobeBench
{
namespace
{
constexpr int32_t kMarkers = 32;
constexpr float kDelta = 1.0f / 60.0f;

float GlobeBenchDeltaTime()
{
    return kDelta;
}

float GlobeBenchTime()
{
    return 1.0f;
}

int32_t GlobeBenchNoButton(int32_t)
{
    return 0;
}

template <typename T>
Ref<T> GlobeBenchAdd(const char* name)
{
    return GameTests::ScriptOf<T>(AddScript<T>(*NewScriptTestObject(name)));
}

Ref<tovanix::StageMap> s_Map;
Ref<tovanix::StageSelector> s_Selector;
Ref<tovanix::UnlockShowcase> s_Showcase;
Ref<Array<tovanix::StagePulse>> s_Pulses;
std::string s_StatusKeys[kMarkers];
std::string s_CompletedKeys[kMarkers];

// The stored states of a visit after the first stage's win.
void WriteStates()
{
    for (int32_t i = 0; i < kMarkers; ++i)
        tovanix::SaveManager::SetInt(s_StatusKeys[i].c_str(), i == 0 ? 1 : 0);
    tovanix::SaveManager::SetInt(s_CompletedKeys[0].c_str(), 1);
}

void Prepare()
{
    using namespace tovanix;
    GameTests::EnsureGameTestWorld();
    PlayerPrefs::Open("globe-benchmarks-preferences.json"); // in the working folder, never synced
    ambrel::AddInternalCall("VeltoEngine.Time::get_deltaTime", &GlobeBenchDeltaTime);
    ambrel::AddInternalCall("VeltoEngine.Time::get_time", &GlobeBenchTime);
    ambrel::AddInternalCall("VeltoEngine.Input::GetMouseButtonDown", &GlobeBenchNoButton);
    ambrel::AddInternalCall("VeltoEngine.Input::GetMouseButtonUp", &GlobeBenchNoButton);

    // 32 markers over the catalogue's stages (a stage may come twice: the
    // work per marker is the same).
    s_Map = GlobeBenchAdd<StageMap>("Map");
    s_Map->stages = Array<PlanetStageIcon>::New(kMarkers);
    for (int32_t i = 0; i < kMarkers; ++i)
    {
        Ref<PlanetStageIcon> marker = GlobeBenchAdd<PlanetStageIcon>("Marker");
        marker->stageNumber = LevelCatalogue::IdAt(i % LevelCatalogue::Count());
        marker->successors = Array<VeltoEngine::GameObject>::New(0);
        const std::string key = Utf8(LevelCatalogue::NameOf(marker->stageNumber));
        s_StatusKeys[i] = key + keys::kStateSuffix;
        s_CompletedKeys[i] = key + keys::kPlayedSuffix;
        (*s_Map->stages)[i] = marker;
    }
    Ref<PlanetStageIcon> first = (*s_Map->stages)[0];
    first->successors = Array<VeltoEngine::GameObject>::New(kMarkers - 1);
    for (int32_t i = 1; i < kMarkers; ++i)
        (*first->successors)[i - 1] = (*s_Map->stages)[i]->get_gameObject();

    s_Selector = GlobeBenchAdd<StageSelector>("Globe");
    s_Selector->stageMap = s_Map;
    s_Showcase = GlobeBenchAdd<UnlockShowcase>("Showcase");
    s_Pulses = Array<StagePulse>::New(kMarkers);
    for (int32_t i = 0; i < kMarkers; ++i)
    {
        (*s_Pulses)[i] = GlobeBenchAdd<StagePulse>("Pulse");
        (*s_Pulses)[i]->Start();
    }
}

void BM_StageMapBuild32(benchmark::State& state)
{
    for (auto _ : state)
    {
        WriteStates();
        s_Map->revealQueue->Clear();
        s_Map->Build();
        // The queue holds the winner and every stage it opened, in that order.
        if (s_Map->revealQueue->Count() != kMarkers)
            std::abort();
        for (int32_t i = 0; i < kMarkers; ++i)
            (*s_Map->stages)[i]->get_gameObject()->SetActive(true);
    }
    state.SetItemsProcessed(state.iterations() * kMarkers);
}
BENCHMARK(BM_StageMapBuild32);

void BM_StageStatesPlain(benchmark::State& state)
{
    for (auto _ : state)
    {
        WriteStates();
        int32_t sum = 0;
        for (int32_t i = 0; i < kMarkers; ++i)
            sum += tovanix::SaveManager::ReadIntOrReset(s_StatusKeys[i].c_str(), -1) +
                   tovanix::SaveManager::ReadIntOrReset(s_CompletedKeys[i].c_str(), -1);
        if (sum != 2 - (kMarkers - 1))
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * kMarkers);
}
BENCHMARK(BM_StageStatesPlain);

int64_t NativeLiveBlocks()
{
    AllocationManager& manager = AllocationManagerInstance();
    int64_t blocks = 0;
    for (int i = 0; i < manager.GetRegisteredAllocatorCount(); ++i)
        if (BaseAllocator* allocator = manager.GetRegisteredAllocator(i))
            blocks += allocator->AllocationCount();
    return blocks;
}

void IdleFrame()
{
    s_Selector->Update();
    s_Showcase->Update();
    for (int32_t i = 0; i < kMarkers; ++i)
        (*s_Pulses)[i]->Update();
}

void BM_IdleFrame(benchmark::State& state)
{
    IdleFrame();
    const size_t before = GC_get_total_bytes();
    const int64_t blocksBefore = NativeLiveBlocks();
    int64_t frames = 0;
    for (auto _ : state)
    {
        IdleFrame();
        ++frames;
    }
    const double count = frames > 0 ? static_cast<double>(frames) : 1.0;
    state.counters["managed_bytes_per_frame"] = static_cast<double>(GC_get_total_bytes() - before) / count;
    state.counters["native_blocks_per_frame"] = static_cast<double>(NativeLiveBlocks() - blocksBefore) / count;
    // The pulses moved and the selector stayed idle.
    if (s_Selector->state != tovanix::StageSelectorState::Idle || (*s_Pulses)[0]->phase <= 0.0f)
        std::abort();
}
BENCHMARK(BM_IdleFrame);

void BM_IdleFrameDisabled(benchmark::State& state)
{
    s_Selector->set_enabled(false);
    s_Showcase->set_enabled(false);
    for (int32_t i = 0; i < kMarkers; ++i)
        (*s_Pulses)[i]->set_enabled(false);
    for (auto _ : state)
    {
        int32_t running = 0;
        running += s_Selector->get_enabled() ? 1 : 0;
        running += s_Showcase->get_enabled() ? 1 : 0;
        for (int32_t i = 0; i < kMarkers; ++i)
            running += (*s_Pulses)[i]->get_enabled() ? 1 : 0;
        if (running != 0)
            std::abort();
    }
    s_Selector->set_enabled(true);
    s_Showcase->set_enabled(true);
    for (int32_t i = 0; i < kMarkers; ++i)
        (*s_Pulses)[i]->set_enabled(true);
}
BENCHMARK(BM_IdleFrameDisabled);

void PrepareAll()
{
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    Prepare();
}
} // namespace
} // namespace GlobeBench

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(
        argc, argv, {{"BM_StageMapBuild32", "BM_StageStatesPlain"}, {"BM_IdleFrame", "BM_IdleFrameDisabled"}},
        &GlobeBench::PrepareAll);
}
