// Player loop and script bridge benchmarks. The script calls (ScriptCall::Run,
// the bound call the engine's repeated callers take, RuntimeApiInvoke) are
// measured against a virtual call defined in another file; the ratios are
// printed at the end.
#include <benchmark/benchmark.h>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/OpaqueVirtualCall.h"
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/MessageRegistry.h"

namespace BenchEngine
{
// Registered in the image as VeltoEngine.Object; it adds nothing to the wrapper base.
class Object : public ambrel::EngineObjectWrapper
{
};

// A script object whose one method counts its calls, so a case can prove after its timed loop that
// each call really reached the method.
class Ticker : public System::Object
{
public:
    void Tick() { ++m_Ticks; }
    int64_t m_Ticks = 0;
};

// Handed to RuntimeRegisterImage as a callback. Prepare finds the class and method by these
// strings, so a name changed here must change there too.
void DescribeImage(ambrel::ImageBuilder& image)
{
    image.Add<Object>("VeltoEngine", "Object");
    image.Add<Ticker>("VeltoEngine", "Ticker",
                      [](ambrel::ClassBuilder<Ticker>& c) { c.Method<&Ticker::Tick>("Tick", ambrel::kMethodPublic); });
}
} // namespace BenchEngine

// The smallest engine object that can own a script wrapper; the wrapper lookup and the plain field
// read both work on one instance of it.
class BridgeBenchThing : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(BridgeBenchThing, EditorExtension)
    BridgeBenchThing(MemoryLabel label, ObjectCreationMode)
        : EditorExtension(label)
    {
    }
};
VELTO_IMPLEMENT_OBJECT_CLASS(BridgeBenchThing, "BridgeBenchThing", "", 9911, kClassFlagsNone)

namespace
{
// The clobber is a compiler barrier, which keeps the phase from counting as a function without
// effect whose calls could be dropped.
void EmptyPhase()
{
    benchmark::ClobberMemory();
}

// Prepare fills these once before the first case. The cases share them and leave the pointers
// alone, but the ticker's count keeps growing from case to case.
MonoManager* s_Manager = nullptr;
ScriptingObjectPtr s_Ticker = nullptr;
ScriptingMethodPtr s_Tick = nullptr;
BridgeBenchThing* s_Thing = nullptr;

// The order matters: every class is registered before the type indices are laid out, the message
// registry is initialised from that finished class registry, and the script image is registered
// before the runtime starts. Only then can the manager load it and the lookups below succeed.
void Prepare()
{
    InitializeObjectModel(nullptr);
    EditorExtension::RegisterClass();
    RegisterGameObjectClasses();
    MonoManager::RegisterClass();
    BridgeBenchThing::RegisterClass();
    RegisterMessageParameterTypes();
    ClassRegistry& registry = *GetClassRegistry();
    registry.InitializeTypeIndices();
    GetMessageRegistry().Initialize(&registry, Object::GetClassInfoStatic());
    registry.CallInitCallbacks();
    registry.CallPostInitCallbacks();
    GetMessageRegistry().BuildBitTable();

    RuntimeRegisterImage("VeltoEngine.dll", &BenchEngine::DescribeImage);
    InitializeScriptRuntime(0, nullptr, "");
    s_Manager = static_cast<MonoManager*>(
        Object::Produce(MonoManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    dynamic_array<core::string> names(kMemTempAlloc);
    core::string name(kMemString);
    // 15 is the length of "VeltoEngine.dll" without its terminator; another image name needs
    // another count.
    name.Assign("VeltoEngine.dll", 15);
    names.PushBack(name);
    s_Manager->SetAssemblyNames(names);
    {
        // The benchmark image has none of the cache's classes; their misses are
        // expected here.
        ConsolePrintCallback quiet = [](int, const char*, va_list) { return false; };
        // The quiet callback covers InitializeAfterLoad alone. It is cleared straight after, so
        // messages from the lookups and the cases are not swallowed.
        SetConsolePrintCallback(quiet);
        s_Manager->InitializeAfterLoad();
        SetConsolePrintCallback(nullptr);
    }
    ScriptingClassPtr tickerClass = FindScriptClass("VeltoEngine.dll", "VeltoEngine", "Ticker");
    s_Ticker = NewScriptObject(tickerClass);
    RuntimeApiGcHandleNew(s_Ticker, true); // kept for the whole run
    s_Tick = FindMethodWithFlags(tickerClass, "Tick", 0);
    s_Thing = static_cast<BridgeBenchThing*>(
        Object::Produce(BridgeBenchThing::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // The result is dropped on purpose: asking once here keeps the first request for the wrapper
    // out of the timed loops.
    ScriptWrapperOf(s_Thing);
}

void BM_PlayerLoopEmptyPhases(benchmark::State& state)
{
    // Whatever the slots held is overwritten, so the figure is the loop's own cost plus one
    // trivial call for each slot.
    for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
        PlayerLoopSlotTable[slot] = &EmptyPhase;
    for (auto _ : state)
        PlayerLoop();
    // The table is global: slots left filled would run EmptyPhase in any later PlayerLoop call.
    for (PlayerLoopFunction& slot : PlayerLoopSlotTable)
        slot = nullptr;
}
BENCHMARK(BM_PlayerLoopEmptyPhases);

void BM_PlainLoopOverTheSamePointers(benchmark::State& state)
{
    // This size is a literal of its own. The ratio to the player loop compares like with like only
    // while both walk the same number of slots.
    PlayerLoopFunction table[110];
    for (PlayerLoopFunction& slot : table)
        slot = &EmptyPhase;
    // Lets the table escape, so the compiler cannot assume what it holds and turn the indirect
    // calls into direct ones.
    benchmark::DoNotOptimize(table);
    for (auto _ : state)
    {
        for (PlayerLoopFunction function : table)
        {
            // Never false here, as each entry was filled above; the test is kept as part of the
            // measured cost per slot.
            if (function != nullptr)
                function();
        }
    }
}
BENCHMARK(BM_PlainLoopOverTheSamePointers);

// Both run Tick once per iteration; each checks that every run reached it.
void CheckTicks(benchmark::State& state, int64_t before)
{
    // All cases share one ticker and its count is never reset, so only the growth counts: from
    // 1,000 before to 1,500 after is 500 ticks, which must equal 500 iterations.
    const int64_t ticks = static_cast<BenchEngine::Ticker*>(s_Ticker)->m_Ticks - before;
    if (ticks != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("Tick did not run once per iteration");
}

void BM_ScriptCallRunNoArguments(benchmark::State& state)
{
    const int64_t before = static_cast<BenchEngine::Ticker*>(s_Ticker)->m_Ticks;
    for (auto _ : state)
    {
        // Built and initialised inside the loop, so the set-up of a one-off call is part of this
        // figure, unlike in the bound case.
        ScriptCall call;
        call.InitForObject(s_Ticker, s_Tick);
        benchmark::DoNotOptimize(call.Run());
    }
    CheckTicks(state, before);
}
BENCHMARK(BM_ScriptCallRunNoArguments);

void BM_RuntimeApiInvokeNoArguments(benchmark::State& state)
{
    const int64_t before = static_cast<BenchEngine::Ticker*>(s_Ticker)->m_Ticks;
    for (auto _ : state)
    {
        // Cleared for each call and not read afterwards; a call that never got to Tick shows up in
        // CheckTicks instead.
        System::Object* exception = nullptr;
        benchmark::DoNotOptimize(RuntimeApiInvoke(s_Tick, s_Ticker, nullptr, &exception));
    }
    CheckTicks(state, before);
}
BENCHMARK(BM_RuntimeApiInvokeNoArguments);

// The path of per-frame messages, engine callbacks and registered messages:
// the method bound once, then the policy of ScriptCall::Run around one call.
void BM_RunBoundScriptCall(benchmark::State& state)
{
    const ScriptingBoundCall bound = BindScriptMethod(s_Tick);
    // An error set before the loop makes the loop run zero times, so an empty binding is never
    // called.
    if (!bound)
        state.SkipWithError("Tick does not bind");
    const int64_t before = static_cast<BenchEngine::Ticker*>(s_Ticker)->m_Ticks;
    for (auto _ : state)
        benchmark::DoNotOptimize(RunBoundScriptCall(bound, s_Ticker, 0));
    CheckTicks(state, before);
}
BENCHMARK(BM_RunBoundScriptCall);

// The baseline: a virtual call the compiler can neither inline nor devirtualise.
void BM_OpaqueVirtualCall(benchmark::State& state)
{
    // A new ticker for each run, so its count can be compared with the iterations directly,
    // without a value taken before the loop.
    OpaqueTicker* ticker = NewOpaqueTicker();
    for (auto _ : state)
    {
        ticker->Tick();
        benchmark::ClobberMemory();
    }
    if (ticker->Ticks() != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("Tick did not run once per iteration");
    delete ticker;
}
BENCHMARK(BM_OpaqueVirtualCall);

void BM_ScriptWrapperOfCached(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptWrapperOf(s_Thing));
}
BENCHMARK(BM_ScriptWrapperOfCached);

void BM_FieldRead(benchmark::State& state)
{
    Object* thing = s_Thing;
    // Hides where the pointer came from; with the clobber in the loop it forces a real load each
    // time instead of one load moved out of the loop.
    benchmark::DoNotOptimize(thing);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(thing->GetScriptWrapperHandle().m_Object);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FieldRead);

// The thread id and the allocators come first because Prepare already creates engine objects.
void PrepareEngine()
{
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    Prepare();
}
} // namespace

int main(int argc, char** argv)
{
    // Each pair names a case and then its baseline. The strings must match the registered function
    // names, so renaming a case means changing it here as well.
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"BM_RunBoundScriptCall", "BM_OpaqueVirtualCall"},
                                    {"BM_ScriptCallRunNoArguments", "BM_OpaqueVirtualCall"},
                                    {"BM_RuntimeApiInvokeNoArguments", "BM_OpaqueVirtualCall"},
                                    {"BM_PlayerLoopEmptyPhases", "BM_PlainLoopOverTheSamePointers"},
                                    {"BM_ScriptWrapperOfCached", "BM_FieldRead"}},
                                   &PrepareEngine);
}
