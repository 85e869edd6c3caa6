// The game's shared bases on the script runtime alone (no engine objects):
// - ManagerInstance: SingletonBehaviour's Instance of a live manager against a
//   plain read of a static reference (the floor Instance is held to: one
//   static read and a null test).
// - IDEventRaise: IDEvent<int>::Raise to three listeners against three direct
//   calls of the same member function (no inlining on either side).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/memory/AllocationManager.h"
#include "Scripts/Game/Flow/IDEvent.h"
#include "Scripts/Game/Flow/SingletonBehaviour.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace GameBench
{
class BenchManager : public tovanix::SingletonBehaviour<BenchManager>
{
};

class BenchListener : public System::Object
{
public:
    [[gnu::noinline]] void OnValue(int32_t value) { m_Sum += value; }
    int64_t m_Sum = 0;
};

namespace
{
void DescribeGameBenchClasses(ambrel::ImageBuilder& image)
{
    image.Add<BenchManager>("GameBench", "BenchManager",
                            [](ambrel::ClassBuilder<BenchManager>& c)
                            { c.Parent<tovanix::SingletonBehaviour<BenchManager>>(); });
    image.Add<BenchListener>("GameBench", "BenchListener");
}

void EnsureGameBenchRuntime()
{
    static bool started = []
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        VeltoEngine::RegisterVeltoEngineImage();
        tovanix::SetGameImageExtension(&DescribeGameBenchClasses);
        tovanix::RegisterGameImage();
        RuntimeApiInit("AMBREL Root Domain");
        return RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "VeltoEngine.dll") != nullptr
            && RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), tovanix::kGameImageName) != nullptr;
    }();
    if (!started)
        std::abort();
}

// The baseline's static: a reference read and tested the same way.
Ref<BenchManager> s_GameBenchStaticManager;

void BM_ManagerInstance(benchmark::State& state)
{
    EnsureGameBenchRuntime();
    // A live manager: its Awake stored it in the slot.
    Ref<BenchManager> manager = New<BenchManager>();
    manager->Awake();
    for (auto _ : state)
    {
        Ref<BenchManager> found = BenchManager::get_Instance();
        benchmark::DoNotOptimize(found.GetObject());
    }
}
BENCHMARK(BM_ManagerInstance);

void BM_StaticRead(benchmark::State& state)
{
    EnsureGameBenchRuntime();
    s_GameBenchStaticManager = New<BenchManager>();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&s_GameBenchStaticManager);
        Ref<BenchManager> found = s_GameBenchStaticManager;
        if (found.GetObject() == nullptr)
            std::abort();
        benchmark::DoNotOptimize(found.GetObject());
    }
    s_GameBenchStaticManager = nullptr;
}
BENCHMARK(BM_StaticRead);

tovanix::IDEvent<int32_t> s_GameBenchEvent;

void BM_IDEventRaise(benchmark::State& state)
{
    EnsureGameBenchRuntime();
    using Event = tovanix::IDEvent<int32_t>;
    Ref<BenchListener> listeners[3] = {New<BenchListener>(), New<BenchListener>(), New<BenchListener>()};
    s_GameBenchEvent = Event();
    for (const Ref<BenchListener>& listener : listeners)
        s_GameBenchEvent = s_GameBenchEvent + IDEVENT_LISTENER(Event, BenchListener, OnValue, listener);
    int32_t value = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(value);
        s_GameBenchEvent.Raise(value);
    }
    benchmark::DoNotOptimize(listeners[0]->m_Sum);
    s_GameBenchEvent = Event();
}
BENCHMARK(BM_IDEventRaise);

void BM_ThreeDirectCalls(benchmark::State& state)
{
    EnsureGameBenchRuntime();
    Ref<BenchListener> listeners[3] = {New<BenchListener>(), New<BenchListener>(), New<BenchListener>()};
    int32_t value = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(value);
        for (const Ref<BenchListener>& listener : listeners)
        {
            BenchListener* target = listener.Get();
            benchmark::DoNotOptimize(target);
            target->OnValue(value);
        }
    }
    benchmark::DoNotOptimize(listeners[0]->m_Sum);
}
BENCHMARK(BM_ThreeDirectCalls);
} // namespace
} // namespace GameBench

BENCHMARK_MAIN();
