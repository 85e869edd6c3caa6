// Script runtime benchmarks: a method without arguments called through a bound
// thunk, the fast path and RuntimeApiInvoke against a C++ virtual call defined
// in another file (the ratios are printed at the end),
// small-object allocation on the collected heap against malloc, and the pause
// of a full collection of a heap of about 100 MB; a delegate made from a lambda
// against one bound to a method and against std::function, and the statics
// accessor on a class whose static constructor ran against a plain static read.
//
// Bound calls before and after a void method's thunk ended in a jump to the
// method (release build on the shared machine under load, taskset -c 2,3; the
// old and new programs alternated five times, each run ten randomly
// interleaved repetitions; ratio of the medians per run, median of the five):
// BM_InvokeBound 2.17x BM_OpaqueVirtualCall before (3.2-4.0 ns), 1.88x after
// (2.6-5.0 ns); BM_InvokeBoundNonVirtual 1.34x before, 1.79x after. Counter's
// Count is inlined into its thunk, so it saves no call; in this loop the bound
// call, now three words and returned through memory, is read again for every
// call, the likely cost of that row (a method not inlined into its thunk, as
// a script's Update, loses a call and return as the virtual one does; no row
// here measures that). Pushing
// the invocation frame is not where the virtual case's time goes: in three
// alternating runs without any frame push it measured 2.11-2.65x, against
// 2.08-2.22x with it.
//
// Why the bound call's ratio moved between notes (1.71-1.84x, then 2.37-2.50x,
// then 1.70-2.54x) without a change of its code: one unchanged binary run
// twelve times on taskset -c 9,10 (load average 44-74), six of them without
// address randomisation (setarch -R), gave 1.44-1.89 ns for the virtual call
// and 2.52-4.83 ns for the bound call, and 1.56-3.12x between them with the
// layout of code, heap and stack fixed: neither code alignment nor placement
// decides the figure, the machine does (time slices of other processes on the
// pinned cores; each of the two cases runs alone for a while, so they do not
// meet the same conditions). BM_InvokeBoundPairedWithVirtual measures the
// two side by side. Old and new programs alternated five times (taskset -c
// 9,10, load average 21-39, five repetitions a run, medians): the separate
// cases 1.93x before (1.80-2.07x), 1.86x after (1.61-2.07x); the paired case
// 1.66x in all five runs (6.03 against 3.64 time-stamp ticks a call).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/OpaqueVirtualCall.h"
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Runtime/memory/AllocationManager.h"

namespace Bench
{
class Ticker : public System::Object
{
public:
    virtual void Tick() { ++m_Ticks; }
    int64_t m_Ticks = 0;
};

// A per-frame message as scripts usually declare it: not virtual.
class Counter : public System::Object
{
public:
    void Count() { ++m_Counts; }
    int64_t m_Counts = 0;
};

class Node : public System::Object
{
public:
    Ref<Node> m_Next;
    int64_t m_Value = 0;
};

class Accumulator : public System::Object
{
public:
    void Add(int32_t amount) { m_Total += amount; }
    int64_t m_Total = 0;
};

class Table : public System::Object
{
public:
    struct StaticFields
    {
        int64_t m_Value;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor() { s_Statics.m_Value = 7; }
};

void DescribeImage(ambrel::ImageBuilder& image)
{
    image.Add<Ticker>("Bench", "Ticker",
                      [](ambrel::ClassBuilder<Ticker>& c)
                      { c.Method<&Ticker::Tick>("Tick", ambrel::kMethodPublic | ambrel::kMethodVirtual); });
    image.Add<Counter>("Bench", "Counter",
                       [](ambrel::ClassBuilder<Counter>& c)
                       { c.Method<&Counter::Count>("Count", ambrel::kMethodPublic); });
    image.Add<Node>("Bench", "Node",
                    [](ambrel::ClassBuilder<Node>& c)
                    { c.Field("m_Next", &Node::m_Next).Field("m_Value", &Node::m_Value); });
    image.Add<Accumulator>("Bench", "Accumulator",
                           [](ambrel::ClassBuilder<Accumulator>& c) { c.VELTO_METHOD(Accumulator, Add); });
    image.Add<Table>("Bench", "Table",
                     [](ambrel::ClassBuilder<Table>& c) { c.StaticConstructor<&Table::StaticConstructor>(); });
}

void EnsureRuntime()
{
    static bool started = []
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        RuntimeApiInit("AMBREL Root Domain");
        RuntimeRegisterImage("Bench.dll", &DescribeImage);
        return RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "Bench.dll") != nullptr;
    }();
    (void)started;
}

ambrel::Method* TickMethod()
{
    ambrel::Image* image = RuntimeApiAssemblyGetImage(RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "Bench.dll"));
    return RuntimeApiClassGetMethodFromName(RuntimeApiClassFromName(image, "Bench", "Ticker"), "Tick", 0);
}
} // namespace Bench

namespace
{
using namespace Bench;

// The baseline of the call benchmarks below: a virtual call defined in another
// file, which the compiler can neither inline nor devirtualise.
void BM_OpaqueVirtualCall(benchmark::State& state)
{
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

// Each call case checks that Tick ran once per iteration.
void CheckRuns(benchmark::State& state, int64_t runs)
{
    if (runs != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("the method did not run once per iteration");
}

// The per-frame message path: the thunk bound once, then one indirect call (and
// here the virtual call of Tick inside it).
void BM_InvokeBound(benchmark::State& state)
{
    EnsureRuntime();
    Ref<Ticker> ticker = New<Ticker>();
    RuntimeBoundCall thunk = RuntimeApiMethodBind(TickMethod());
    if (!thunk)
        state.SkipWithError("Tick has no bound thunk");
    System::Object* exception = nullptr;
    for (auto _ : state)
    {
        RuntimeApiInvokeBound(thunk, ticker.Get(), &exception);
        benchmark::ClobberMemory();
    }
    CheckRuns(state, ticker->m_Ticks);
}
BENCHMARK(BM_InvokeBound);

// The bound call against the opaque virtual call, measured side by side: each
// iteration times a block of virtual calls and then a block of bound calls
// with the time-stamp counter, and the ratio is that of the fastest block of
// each. On the shared machine the two separate cases above swing by half
// from run to run, the same binary without address randomisation included
// (time slices of other processes on the pinned cores, which leave the
// branch and store predictors cold); a block that was interrupted or ran
// slow is never the fastest, and the two blocks of a pair run under the same
// conditions. Both do the same work as the cases above, and both counts are
// checked.
constexpr int kPairedBlockCalls = 256;

uint64_t PairedClock()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_ia32_rdtsc();
#else
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

void BM_InvokeBoundPairedWithVirtual(benchmark::State& state)
{
    EnsureRuntime();
    Ref<Ticker> ticker = New<Ticker>();
    RuntimeBoundCall thunk = RuntimeApiMethodBind(TickMethod());
    if (!thunk)
    {
        state.SkipWithError("Tick has no bound thunk");
        return;
    }
    OpaqueTicker* opaque = NewOpaqueTicker();
    System::Object* exception = nullptr;
    uint64_t fastestVirtual = UINT64_MAX;
    uint64_t fastestBound = UINT64_MAX;
    for (auto _ : state)
    {
        const uint64_t start = PairedClock();
        for (int i = 0; i < kPairedBlockCalls; ++i)
        {
            opaque->Tick();
            benchmark::ClobberMemory();
        }
        const uint64_t middle = PairedClock();
        for (int i = 0; i < kPairedBlockCalls; ++i)
        {
            RuntimeApiInvokeBound(thunk, ticker.Get(), &exception);
            benchmark::ClobberMemory();
        }
        const uint64_t end = PairedClock();
        fastestVirtual = std::min(fastestVirtual, middle - start);
        fastestBound = std::min(fastestBound, end - middle);
    }
    const int64_t calls = static_cast<int64_t>(state.iterations()) * kPairedBlockCalls;
    if (opaque->Ticks() != calls || ticker->m_Ticks != calls)
        state.SkipWithError("a call did not run once per iteration");
    delete opaque;
    if (fastestVirtual != 0 && fastestVirtual != UINT64_MAX)
    {
        state.counters["bound_vs_virtual"] = static_cast<double>(fastestBound) / static_cast<double>(fastestVirtual);
        state.counters["virtual_ticks"] = static_cast<double>(fastestVirtual) / kPairedBlockCalls;
        state.counters["bound_ticks"] = static_cast<double>(fastestBound) / kPairedBlockCalls;
    }
}
BENCHMARK(BM_InvokeBoundPairedWithVirtual);

// The same for a method that is not virtual: one indirect call in all.
void BM_InvokeBoundNonVirtual(benchmark::State& state)
{
    EnsureRuntime();
    Ref<Counter> counter = New<Counter>();
    ambrel::Image* image = RuntimeApiAssemblyGetImage(RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "Bench.dll"));
    RuntimeBoundCall thunk = RuntimeApiMethodBind(
        RuntimeApiClassGetMethodFromName(RuntimeApiClassFromName(image, "Bench", "Counter"), "Count", 0));
    if (!thunk)
        state.SkipWithError("Count has no bound thunk");
    System::Object* exception = nullptr;
    for (auto _ : state)
    {
        RuntimeApiInvokeBound(thunk, counter.Get(), &exception);
        benchmark::ClobberMemory();
    }
    CheckRuns(state, counter->m_Counts);
}
BENCHMARK(BM_InvokeBoundNonVirtual);

void BM_InvokeFastPath(benchmark::State& state)
{
    EnsureRuntime();
    Ref<Ticker> ticker = New<Ticker>();
    ambrel::Method* tick = TickMethod();
    System::Object* exception = nullptr;
    for (auto _ : state)
    {
        RuntimeApiInvokeNoArguments(tick, ticker.Get(), &exception);
        benchmark::ClobberMemory();
    }
    CheckRuns(state, ticker->m_Ticks);
}
BENCHMARK(BM_InvokeFastPath);

void BM_InvokeRuntimeApi(benchmark::State& state)
{
    EnsureRuntime();
    Ref<Ticker> ticker = New<Ticker>();
    ambrel::Method* tick = TickMethod();
    System::Object* exception = nullptr;
    for (auto _ : state)
    {
        RuntimeApiInvoke(tick, ticker.Get(), nullptr, &exception);
        benchmark::ClobberMemory();
    }
    CheckRuns(state, ticker->m_Ticks);
}
BENCHMARK(BM_InvokeRuntimeApi);

// A 32-byte object (header, a reference, a number), dropped at once.
void BM_AllocateSmallObject(benchmark::State& state)
{
    EnsureRuntime();
    ambrel::Class* node = ambrel::ClassOf<Node>();
    for (auto _ : state)
        benchmark::DoNotOptimize(ambrel::AllocateObject(node));
}
BENCHMARK(BM_AllocateSmallObject);

void BM_MallocSmallObject(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* block = std::malloc(32);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}
BENCHMARK(BM_MallocSmallObject);

// Keeps about 100 MB of linked objects and arrays alive and times one full
// collection: every object is marked, so this is the pause a frame would see.
void BM_FullCollection100MB(benchmark::State& state)
{
    EnsureRuntime();
    constexpr int32_t kChains = 1024;
    // 2M nodes of 32 bytes, each taking 48 (a pointer just past an object must
    // still find it), and 1024 arrays of 32 KB: about 100 MB.
    constexpr int32_t kChainLength = 2048;
    Ref<Array<Node>> heads = Array<Node>::New(kChains);
    Ref<Array<Array<int64_t>>> payload = Array<Array<int64_t>>::New(kChains);
    for (int32_t chain = 0; chain < kChains; ++chain)
    {
        Ref<Node> head;
        for (int32_t i = 0; i < kChainLength; ++i)
        {
            Ref<Node> node = New<Node>();
            node->m_Next = head;
            node->m_Value = i;
            head = node;
        }
        (*heads)[chain] = head;
        (*payload)[chain] = Array<int64_t>::New(4096); // 32 KB of pointer-free data each
    }
    RuntimeApiGcCollect(0);
    state.counters["heap_MB"] = static_cast<double>(RuntimeApiGcGetHeapSize()) / (1 << 20);
    state.counters["used_MB"] = static_cast<double>(RuntimeApiGcGetUsedSize()) / (1 << 20);
    for (auto _ : state)
        RuntimeApiGcCollect(0);
    benchmark::DoNotOptimize(heads.Get());
    benchmark::DoNotOptimize(payload.Get());
}
BENCHMARK(BM_FullCollection100MB)->Unit(benchmark::kMillisecond)->Iterations(10);

// One call adding to a counter object, through three kinds of callable.
void BM_DelegateBoundMethod(benchmark::State& state)
{
    EnsureRuntime();
    Ref<Accumulator> counter = New<Accumulator>();
    Ref<System::Action<int32_t>> action = System::Action<int32_t>::Create<&Accumulator::Add>(counter);
    for (auto _ : state)
    {
        action->Invoke(1);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(counter->m_Total);
}
BENCHMARK(BM_DelegateBoundMethod);

void BM_DelegateLambda(benchmark::State& state)
{
    EnsureRuntime();
    Ref<Accumulator> counter = New<Accumulator>();
    Ref<System::Action<int32_t>> action =
        System::Action<int32_t>::FromLambda([counter](int32_t amount) { counter->Add(amount); });
    for (auto _ : state)
    {
        action->Invoke(1);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(counter->m_Total);
}
BENCHMARK(BM_DelegateLambda);

void BM_StdFunction(benchmark::State& state)
{
    EnsureRuntime();
    Ref<Accumulator> counter = New<Accumulator>();
    Accumulator* target = counter.Get(); // kept alive by counter on this stack
    std::function<void(int32_t)> function = [target](int32_t amount) { target->Add(amount); };
    benchmark::DoNotOptimize(function);
    for (auto _ : state)
    {
        function(1);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(counter->m_Total);
}
BENCHMARK(BM_StdFunction);

void BM_StaticsAccessorWarm(benchmark::State& state)
{
    EnsureRuntime();
    EnsureStatics<Table>();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Statics<Table>().m_Value);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StaticsAccessorWarm);

void BM_PlainStaticRead(benchmark::State& state)
{
    EnsureRuntime();
    EnsureStatics<Table>();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Table::s_Statics.m_Value);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainStaticRead);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"BM_InvokeBound", "BM_OpaqueVirtualCall"},
                                    {"BM_InvokeBoundNonVirtual", "BM_OpaqueVirtualCall"},
                                    {"BM_InvokeFastPath", "BM_OpaqueVirtualCall"},
                                    {"BM_InvokeRuntimeApi", "BM_OpaqueVirtualCall"},
                                    {"BM_DelegateBoundMethod", "BM_StdFunction"},
                                    {"BM_DelegateLambda", "BM_StdFunction"},
                                    {"BM_AllocateSmallObject", "BM_MallocSmallObject"},
                                    {"BM_StaticsAccessorWarm", "BM_PlainStaticRead"}});
}
