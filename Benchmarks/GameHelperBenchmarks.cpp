// The game helpers on the script runtime alone (no engine objects):
// - TrackerMonsterKilled: AchievementTracker::OnMonsterKilled with an
//   in-process game centre (the simulated service), below the kill limit
//   (a count and a test) and past it with the achievement unlocked already
//   (a count, a test and the service's lookup), against a bare increment.
// - ProfilerBeginEnd: a FrameProfiler Begin/End pair on one section against
//   two reads of the engine's real-time clock.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Benchmarks/BenchmarkMain.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/Flow/FrameProfiler.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace GameHelperBench
{
namespace
{
int32_t GameHelperBenchFrameCount()
{
    return 0;
}

void EnsureGameHelperBenchRuntime()
{
    static bool started = []
    {
        VeltoEngine::RegisterVeltoEngineImage();
        tovanix::RegisterGameImage();
        ambrel::AddInternalCall("VeltoEngine.Time::get_frameCount", &GameHelperBenchFrameCount);
        RuntimeApiInit("AMBREL Root Domain");
        return RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "VeltoEngine.dll") != nullptr &&
               RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), tovanix::kGameImageName) != nullptr;
    }();
    if (!started)
        std::abort();
}

// A tracker and a game centre without game objects; the centre holds the
// kill achievement as unlocked.
Ref<tovanix::AchievementTracker> MakeBenchTracker()
{
    EnsureGameHelperBenchRuntime();
    Ref<tovanix::SocialCenter> centre = New<tovanix::SocialCenter>();
    centre->Ctor();
    centre->achievementProgress->Add(tovanix::Text(tovanix::texts::kAchievementKills), 100.0f);
    Statics<tovanix::SingletonBehaviour<tovanix::SocialCenter>>().m_Instance = centre;
    return New<tovanix::AchievementTracker>();
}

void ReleaseBenchCentre()
{
    Statics<tovanix::SingletonBehaviour<tovanix::SocialCenter>>().m_Instance = nullptr;
}

void BM_TrackerMonsterKilledBelowLimit(benchmark::State& state)
{
    Ref<tovanix::AchievementTracker> tracker = MakeBenchTracker();
    for (auto _ : state)
    {
        if (tracker->monstersKilled > 20000)
            tracker->monstersKilled = 0;
        tracker->OnMonsterKilled(nullptr);
    }
    benchmark::DoNotOptimize(tracker->monstersKilled);
    ReleaseBenchCentre();
}
BENCHMARK(BM_TrackerMonsterKilledBelowLimit);

void BM_TrackerMonsterKilledPastLimit(benchmark::State& state)
{
    Ref<tovanix::AchievementTracker> tracker = MakeBenchTracker();
    for (auto _ : state)
    {
        if (tracker->monstersKilled > 1000000000)
            tracker->monstersKilled = 30000;
        tracker->OnMonsterKilled(nullptr);
    }
    tracker->monstersKilled = 30000;
    benchmark::DoNotOptimize(tracker->monstersKilled);
    ReleaseBenchCentre();
}
BENCHMARK(BM_TrackerMonsterKilledPastLimit);

void BM_BareCounterIncrement(benchmark::State& state)
{
    int32_t counter = 0;
    for (auto _ : state)
    {
        if (counter > 20000)
            counter = 0;
        counter += 1;
        benchmark::DoNotOptimize(counter);
    }
}
BENCHMARK(BM_BareCounterIncrement);

void BM_ProfilerBeginEnd(benchmark::State& state)
{
    EnsureGameHelperBenchRuntime();
    tovanix::FrameProfiler::Reset();
    Ref<System::String> name = tovanix::Text("section");
    for (auto _ : state)
    {
        tovanix::FrameProfiler::Begin(name);
        tovanix::FrameProfiler::End(name);
    }
    tovanix::FrameProfiler::Reset();
}
BENCHMARK(BM_ProfilerBeginEnd);

void BM_TwoClockReads(benchmark::State& state)
{
    for (auto _ : state)
    {
        double first = ElapsedRealtime();
        benchmark::DoNotOptimize(first);
        double second = ElapsedRealtime();
        benchmark::DoNotOptimize(second);
    }
}
BENCHMARK(BM_TwoClockReads);
} // namespace
} // namespace GameHelperBench

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
