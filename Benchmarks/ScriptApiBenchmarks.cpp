// A VeltoEvent<int> raised to three runtime listeners against a loop over
// three std::function objects doing the same work, and a Debug message that
// the logger's type filter drops against an empty call. The raise boxes its
// argument into the event's one array on every call (as the event must); the
// dropped message must not build its text.
#include <benchmark/benchmark.h>

#include <functional>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/memory/AllocationManager.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Events.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace
{
class ScriptApiBenchListener : public System::Object
{
public:
    void OnValue(int32_t value) { m_Sum += value; }
    int64_t m_Sum = 0;

    static void DescribeClass(ambrel::ClassBuilder<ScriptApiBenchListener>& c)
    {
        c.Method<&ScriptApiBenchListener::OnValue>("OnValue");
    }
};

void DescribeScriptApiBenchImage(ambrel::ImageBuilder& image)
{
    image.Add<ScriptApiBenchListener>("Bench", "ScriptApiBenchListener");
}

void EnsureScriptApiRuntime()
{
    static bool started = []
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        VeltoEngine::RegisterVeltoEngineImage();
        RuntimeRegisterImage("ScriptApiBench.dll", &DescribeScriptApiBenchImage);
        RuntimeApiInit("AMBREL Root Domain");
        return RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "VeltoEngine.dll") != nullptr &&
               RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "ScriptApiBench.dll") != nullptr;
    }();
    if (!started)
        std::abort();
}

void BM_EventRaiseToThreeRuntimeListeners(benchmark::State& state)
{
    using namespace VeltoEngine::Events;
    EnsureScriptApiRuntime();
    Ref<VeltoEvent<int32_t>> event = New<VeltoEvent<int32_t>>();
    Ref<ScriptApiBenchListener> listener = New<ScriptApiBenchListener>();
    for (int i = 0; i < 3; ++i)
        event->AddRuntimeListener(ListenerAction<int32_t>::Create<&ScriptApiBenchListener::OnValue>(listener));
    int32_t value = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(value);
        event->Raise(value);
    }
    benchmark::DoNotOptimize(listener->m_Sum);
}
BENCHMARK(BM_EventRaiseToThreeRuntimeListeners);

struct ScriptApiPlainListener
{
    int64_t m_Sum = 0;
    void OnValue(int32_t value) { m_Sum += value; }
};

void BM_ThreeStdFunctions(benchmark::State& state)
{
    ScriptApiPlainListener listener;
    std::function<void(int32_t)> calls[3];
    for (auto& call : calls)
        call = [&listener](int32_t value) { listener.OnValue(value); };
    int32_t value = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(value);
        for (auto& call : calls)
            call(value);
    }
    benchmark::DoNotOptimize(listener.m_Sum);
}
BENCHMARK(BM_ThreeStdFunctions);

void BM_DebugMessageDroppedByTheFilter(benchmark::State& state)
{
    EnsureScriptApiRuntime();
    Ref<VeltoEngine::ScriptLogger> logger = Cast<VeltoEngine::ScriptLogger>(VeltoEngine::Debug::get_DefaultLogger());
    logger->set_typeFilter(VeltoEngine::LogType::Error);
    Ref<System::Object> message(System::String::New("dropped"));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(message);
        VeltoEngine::Debug::LogAsMessage(message);
    }
    logger->set_typeFilter(VeltoEngine::LogType::Log);
}
BENCHMARK(BM_DebugMessageDroppedByTheFilter);

[[gnu::noinline]] void ScriptApiEmptyCall(System::Object* message)
{
    benchmark::DoNotOptimize(message);
}

void BM_EmptyCall(benchmark::State& state)
{
    EnsureScriptApiRuntime();
    Ref<System::Object> message(System::String::New("dropped"));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(message);
        ScriptApiEmptyCall(message.GetObject());
    }
}
BENCHMARK(BM_EmptyCall);
} // namespace

BENCHMARK_MAIN();
