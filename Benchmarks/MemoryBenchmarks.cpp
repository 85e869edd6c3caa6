// Allocate/free throughput of the engine's allocators against the system heap,
// on one mixed workload: batches of 64 blocks of 16 B to 64 KB (log-uniform),
// freed last-in first-out or in a shuffled order, on 1 and 4 threads.
//
//   malloc  - std::malloc / std::free
//   default - label 5 through the labelled entry points: the default
//             allocator's tag and its one locked counter update around the
//             system heap
//   tlsf    - one DynamicHeapAllocator (1 MB pools, locking on), called directly
//   tlsf_resident - the same on a heap of its own that keeps one block alive
//             for the whole run, so its first pool is never emptied and handed
//             back to the system: the steady-state cost, without the pool
//             creation that every emptied pool costs the plain tlsf case
//   temp    - label 1 through the manager: the calling thread's stack (1 MB on
//             the main thread and on the others), spilling to its overflow
//             label when full
//
// The small cases use batches of 64 blocks of 16 B to 528 B (the sizes most
// engine objects have), whose live set fits every thread's stack, and add the
// global operator new/delete; the pair cases take and give back one 64-byte
// block per iteration.
//
// The versus_malloc cases time an allocator and the system heap on the same
// batches in alternating rounds of one run and print their ratio:
// time_vs_malloc (the allocator's time over malloc's) and speed_vs_malloc
// (its inverse), from the sums of the two sides' times, and
// median_speed_vs_malloc, from the median of the iterations' own ratios,
// which a preemption of one phase on a busy machine does not move. The
// system heap is called through pointers the compiler cannot see through, so
// its pairs are never folded away, and both sides write and read back every
// block: a checksum that differs stops the case.
// exact_peak prints what keeping an exact peak costs the counters an
// allocation updates (peak_ns per update), beside the same updates without it.
//
// versus_malloc/temp/small_random on one thread (the temporary stack against
// glibc malloc; release build, benchmarks at -O2, every run five repetitions
// of 0.2 s pinned to one core, the figure of a run the median of its
// repetitions):
//   2027-01-01, commit 1336d47e, taskset -c 3, load average 15-17, 24 runs:
//   speed_vs_malloc 1.857 median, single runs 1.816-2.010. The profile of
//   the stack's phase (perf, one core): the 64 bumps 40 %, this benchmark's
//   own writes and reads of the blocks 23 %, the frees 27 %, the pop's walk
//   over blocks freed out of order 11 %.
//   The top's end kept rounded up to 16 (a bump's start is then one add from
//   it), against 1336d47e alternately, 10 pairs, same core and load: 1.845
//   (1.831-1.900) before, 1.892 (1.889-1.924) after.
//   Then a 0-byte request sent to the full path by the compare that bounds
//   the size, and the inline free reading the top once. median_speed_vs_malloc,
//   both programs built with this file, 20 alternating pairs, taskset -c 3,
//   load average 30-48: 1.982 (1.838-2.062) with 1336d47e's stack, 2.022
//   (1.943-2.129) with 87b224e0's; the pairs' ratio after over before 1.046
//   (0.994-1.105); speed_vs_malloc from the sums 1.971 (1.842-2.054) before,
//   2.045 (1.944-2.122) after. On a busier machine both sides run slower, the
//   heap more, so the figure rises with the load: compare figures of one
//   session only.
//   Tried and dropped (slower): a freed block's upper neighbour relinked past
//   it (1.86 to 1.76), pops left to the next bump (1.92 to 1.80).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/DynamicHeapAllocator.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
constexpr int kBatch = 64;
constexpr int kSizeCount = 1024;
constexpr int kOrderCount = 16;
constexpr size_t kEngineThreadStack = 1048576;

struct Workload
{
    size_t sizes[kSizeCount];
    uint8_t orders[kOrderCount][kBatch]; // shuffled free orders

    size_t smallSizes[kSizeCount];

    Workload()
    {
        uint64_t state = 0x9E3779B97F4A7C15ull;
        auto next = [&state]
        {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        };
        // 2^(4 + 12 u): 16 B to 64 KB, as many small as large powers of two.
        for (size_t& size : sizes)
        {
            const double exponent = 4.0 + 12.0 * static_cast<double>(next() % 100000) / 100000.0;
            size = static_cast<size_t>(__builtin_exp2(exponent));
        }
        for (size_t& size : smallSizes)
            size = 16 + 16 * static_cast<size_t>(next() % 33);
        for (auto& order : orders)
        {
            for (int i = 0; i < kBatch; ++i)
                order[i] = static_cast<uint8_t>(i);
            for (int i = kBatch - 1; i > 0; --i)
            {
                const int j = static_cast<int>(next() % static_cast<uint64_t>(i + 1));
                const uint8_t swap = order[i];
                order[i] = order[j];
                order[j] = swap;
            }
        }
    }
};

const Workload& GetWorkload()
{
    static const Workload s_Workload;
    return s_Workload;
}

DynamicHeapAllocator<LowLevelAllocator>& GetTlsfHeap()
{
    static DynamicHeapAllocator<LowLevelAllocator> s_Heap(1048576, 0, true, kMemDefault, "BENCH_TLSF");
    return s_Heap;
}

DynamicHeapAllocator<LowLevelAllocator>& GetResidentTlsfHeap()
{
    static DynamicHeapAllocator<LowLevelAllocator> s_Heap(1048576, 0, true, kMemDefault, "BENCH_TLSF_RESIDENT");
    static void* const s_Resident = s_Heap.Allocate(16, 16);
    benchmark::DoNotOptimize(s_Resident);
    return s_Heap;
}

struct SystemHeap
{
    static void* Allocate(size_t size) { return std::malloc(size); }
    static void Free(void* pointer) { std::free(pointer); }
};

struct DefaultLabel
{
    static void* Allocate(size_t size)
    {
        return AllocateLabeled(size, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    }
    static void Free(void* pointer) { FreeLabeled(pointer, kMemDefault); }
};

struct TlsfHeap
{
    static void* Allocate(size_t size) { return GetTlsfHeap().Allocate(size, 16); }
    static void Free(void* pointer) { GetTlsfHeap().Deallocate(pointer); }
};

struct ResidentTlsfHeap
{
    static void* Allocate(size_t size) { return GetResidentTlsfHeap().Allocate(size, 16); }
    static void Free(void* pointer) { GetResidentTlsfHeap().Deallocate(pointer); }
};

struct TempLabel
{
    static void* Allocate(size_t size)
    {
        return AllocateLabeled(size, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    }
    static void Free(void* pointer) { FreeLabeled(pointer, kMemTempAlloc); }
};

struct NewDelete
{
    static void* Allocate(size_t size) { return ::operator new(size); }
    static void Free(void* pointer) { ::operator delete(pointer); }
};

// Benchmark threads other than the main one are engine threads with their own
// temporary stack for the length of the run.
class EngineThreadScope
{
public:
    EngineThreadScope()
        : m_Engine(!IsMainThread())
    {
        if (m_Engine)
            AllocationManagerInstance().BeginThread(kEngineThreadStack);
    }
    ~EngineThreadScope()
    {
        if (m_Engine)
            AllocationManagerInstance().EndThread();
    }

private:
    bool m_Engine;
};

template <class Heap, bool kLastInFirstOut, bool kSmall = false>
void MixedSizes(benchmark::State& state)
{
    EngineThreadScope engineThread;
    const Workload& workload = GetWorkload();
    const size_t* sizes = kSmall ? workload.smallSizes : workload.sizes;
    void* blocks[kBatch];
    unsigned cursor = static_cast<unsigned>(state.thread_index()) * 331u;
    unsigned batchNumber = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            char* block = static_cast<char*>(Heap::Allocate(sizes[(cursor + i) % kSizeCount]));
            block[0] = 1;
            blocks[i] = block;
        }
        benchmark::DoNotOptimize(blocks);
        if (kLastInFirstOut)
        {
            for (int i = kBatch - 1; i >= 0; --i)
                Heap::Free(blocks[i]);
        }
        else
        {
            const uint8_t* order = workload.orders[batchNumber % kOrderCount];
            for (int i = 0; i < kBatch; ++i)
                Heap::Free(blocks[order[i]]);
        }
        cursor += kBatch;
        ++batchNumber;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

#define VELTO_MEMORY_BENCHMARK(heap, name)                                                                             \
    BENCHMARK_TEMPLATE(MixedSizes, heap, true)->Name(name "/lifo")->Threads(1)->Threads(4)->UseRealTime();             \
    BENCHMARK_TEMPLATE(MixedSizes, heap, false)->Name(name "/random")->Threads(1)->Threads(4)->UseRealTime()

VELTO_MEMORY_BENCHMARK(SystemHeap, "malloc");
VELTO_MEMORY_BENCHMARK(DefaultLabel, "default");
VELTO_MEMORY_BENCHMARK(TlsfHeap, "tlsf");
VELTO_MEMORY_BENCHMARK(ResidentTlsfHeap, "tlsf_resident");
VELTO_MEMORY_BENCHMARK(TempLabel, "temp");

#define VELTO_SMALL_MEMORY_BENCHMARK(heap, name)                                                                       \
    BENCHMARK_TEMPLATE(MixedSizes, heap, true, true)->Name(name "/small_lifo")->Threads(1)->Threads(4)->UseRealTime(); \
    BENCHMARK_TEMPLATE(MixedSizes, heap, false, true)->Name(name "/small_random")->Threads(1)->Threads(4)->UseRealTime()

VELTO_SMALL_MEMORY_BENCHMARK(SystemHeap, "malloc");
VELTO_SMALL_MEMORY_BENCHMARK(NewDelete, "newdelete");
VELTO_SMALL_MEMORY_BENCHMARK(DefaultLabel, "default");
VELTO_SMALL_MEMORY_BENCHMARK(TlsfHeap, "tlsf");
VELTO_SMALL_MEMORY_BENCHMARK(ResidentTlsfHeap, "tlsf_resident");
VELTO_SMALL_MEMORY_BENCHMARK(TempLabel, "temp");

template <class Heap>
void SinglePair(benchmark::State& state)
{
    EngineThreadScope engineThread;
    for (auto _ : state)
    {
        char* block = static_cast<char*>(Heap::Allocate(64));
        block[0] = 1;
        benchmark::DoNotOptimize(block);
        Heap::Free(block);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(SinglePair, SystemHeap)->Name("malloc/pair64")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(SinglePair, NewDelete)->Name("newdelete/pair64")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(SinglePair, DefaultLabel)->Name("default/pair64")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(SinglePair, TlsfHeap)->Name("tlsf/pair64")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(SinglePair, ResidentTlsfHeap)->Name("tlsf_resident/pair64")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_TEMPLATE(SinglePair, TempLabel)->Name("temp/pair64")->Threads(1)->Threads(4)->UseRealTime();

// The system heap, behind pointers the optimiser may not assume anything about.
void* (*volatile s_SystemMalloc)(size_t) = &std::malloc;
void (*volatile s_SystemFree)(void*) = &std::free;

struct OpaqueSystemHeap
{
    static void* Allocate(size_t size) { return s_SystemMalloc(size); }
    static void Free(void* pointer) { s_SystemFree(pointer); }
};

constexpr int kRoundsPerPhase = 16;

// One phase: kRoundsPerPhase batches taken, written, read back and freed in
// the given order; answers the checksum of what was read.
template <class Heap, bool kLastInFirstOut>
uint64_t RunPhase(const size_t* sizes, unsigned& cursor, unsigned& batchNumber)
{
    const Workload& workload = GetWorkload();
    void* blocks[kBatch];
    uint64_t checksum = 0;
    for (int round = 0; round < kRoundsPerPhase; ++round)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            const size_t size = sizes[(cursor + static_cast<unsigned>(i)) % kSizeCount];
            auto* block = static_cast<unsigned char*>(Heap::Allocate(size));
            block[0] = static_cast<unsigned char>(i);
            block[size - 1] = static_cast<unsigned char>(size);
            blocks[i] = block;
        }
        benchmark::DoNotOptimize(blocks);
        for (int i = 0; i < kBatch; ++i)
        {
            const int index = kLastInFirstOut ? kBatch - 1 - i : workload.orders[batchNumber % kOrderCount][i];
            const size_t size = sizes[(cursor + static_cast<unsigned>(index)) % kSizeCount];
            const auto* block = static_cast<const unsigned char*>(blocks[index]);
            checksum += block[0] + 3u * block[size - 1];
            Heap::Free(blocks[index]);
        }
        cursor += kBatch;
        ++batchNumber;
    }
    return checksum;
}

// All threads of a case start each phase together, so that on several threads
// the allocator and the system heap each run against themselves.
std::unique_ptr<std::barrier<>> s_PhaseBarrier;

template <class Heap, bool kLastInFirstOut, bool kSmall>
void VersusMalloc(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    EngineThreadScope engineThread;
    if (state.thread_index() == 0)
        s_PhaseBarrier = std::make_unique<std::barrier<>>(state.threads());
    const Workload& workload = GetWorkload();
    const size_t* sizes = kSmall ? workload.smallSizes : workload.sizes;
    const unsigned start = static_cast<unsigned>(state.thread_index()) * 331u;
    Clock::duration heapTime{};
    Clock::duration systemTime{};
    // The two phases' ratio in every iteration: their median is what a
    // preemption in the middle of one phase (milliseconds, against phases of
    // microseconds) cannot move, where the ratio of the sums can.
    std::vector<double> ratios;
    bool heapFirst = false;
    for (auto _ : state)
    {
        Clock::duration heapPhase{};
        Clock::duration systemPhase{};
        // Both sides see the same sizes and free orders in every iteration.
        unsigned heapCursor = start, heapBatch = 0;
        unsigned systemCursor = start, systemBatch = 0;
        uint64_t heapSum = 0;
        uint64_t systemSum = 0;
        for (int side = 0; side < 2; ++side)
        {
            s_PhaseBarrier->arrive_and_wait();
            const Clock::time_point begin = Clock::now();
            if ((side == 0) == heapFirst)
            {
                heapSum = RunPhase<Heap, kLastInFirstOut>(sizes, heapCursor, heapBatch);
                heapPhase = Clock::now() - begin;
            }
            else
            {
                systemSum = RunPhase<OpaqueSystemHeap, kLastInFirstOut>(sizes, systemCursor, systemBatch);
                systemPhase = Clock::now() - begin;
            }
        }
        heapTime += heapPhase;
        systemTime += systemPhase;
        if (systemPhase.count() > 0)
            ratios.push_back(static_cast<double>(heapPhase.count()) / static_cast<double>(systemPhase.count()));
        heapFirst = !heapFirst;
        if (heapSum != systemSum)
        {
            state.SkipWithError("the allocator and the system heap read back different contents");
            break;
        }
    }
    if (systemTime.count() > 0 && heapTime.count() > 0)
    {
        const double ratio = static_cast<double>(heapTime.count()) / static_cast<double>(systemTime.count());
        state.counters["time_vs_malloc"] = benchmark::Counter(ratio, benchmark::Counter::kAvgThreads);
        state.counters["speed_vs_malloc"] = benchmark::Counter(1.0 / ratio, benchmark::Counter::kAvgThreads);
    }
    if (!ratios.empty())
    {
        std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
        const double median = ratios[ratios.size() / 2];
        if (median > 0.0)
            state.counters["median_speed_vs_malloc"] =
                benchmark::Counter(1.0 / median, benchmark::Counter::kAvgThreads);
    }
    state.SetItemsProcessed(state.iterations() * kBatch * kRoundsPerPhase * 2);
}

#define VELTO_VERSUS_MALLOC(heap, name, lifo, small)                                                                   \
    BENCHMARK_TEMPLATE(VersusMalloc, heap, lifo, small)                                                                \
        ->Name("versus_malloc/" name)                                                                                  \
        ->Threads(1)                                                                                                   \
        ->Threads(4)                                                                                                   \
        ->UseRealTime()

VELTO_VERSUS_MALLOC(NewDelete, "newdelete/small_lifo", true, true);
VELTO_VERSUS_MALLOC(NewDelete, "newdelete/small_random", false, true);
VELTO_VERSUS_MALLOC(DefaultLabel, "default/small_lifo", true, true);
VELTO_VERSUS_MALLOC(DefaultLabel, "default/small_random", false, true);
VELTO_VERSUS_MALLOC(DefaultLabel, "default/mixed_random", false, false);
VELTO_VERSUS_MALLOC(TempLabel, "temp/small_random", false, true);

// The counters an allocation of the default allocator updates (one word of
// bytes in use above 26 bits of block count, whose add answers the total),
// with and without keeping the exact peak of the bytes in use; the peak rises
// only while the bytes in use do, as it does in a running program.
constexpr unsigned kUsageCountBits = 26;
alignas(64) std::atomic<uint64_t> s_Usage{0};
alignas(64) std::atomic<uint64_t> s_Peak{0};

template <bool kKeepPeak>
void UpdateUsage(uint64_t size)
{
    const uint64_t add = (size << kUsageCountBits) | 1;
    const uint64_t total = (s_Usage.fetch_add(add, std::memory_order_relaxed) >> kUsageCountBits) + size;
    if constexpr (kKeepPeak)
    {
        uint64_t peak = s_Peak.load(std::memory_order_relaxed);
        while (total > peak && !s_Peak.compare_exchange_weak(peak, total, std::memory_order_relaxed))
        {
        }
    }
    else
    {
        benchmark::DoNotOptimize(total);
    }
    s_Usage.fetch_sub(add, std::memory_order_relaxed);
}

void ExactPeak(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kUpdates = 4096;
    Clock::duration withPeak{};
    Clock::duration withoutPeak{};
    bool peakFirst = false;
    for (auto _ : state)
    {
        // Alternating which goes first, so that neither always runs against
        // the other threads' first half.
        for (int side = 0; side < 2; ++side)
        {
            const bool keepPeak = (side == 0) == peakFirst;
            const Clock::time_point begin = Clock::now();
            for (int i = 0; i < kUpdates; ++i)
            {
                if (keepPeak)
                    UpdateUsage<true>(16 + static_cast<uint64_t>(i & 511));
                else
                    UpdateUsage<false>(16 + static_cast<uint64_t>(i & 511));
            }
            (keepPeak ? withPeak : withoutPeak) += Clock::now() - begin;
        }
        peakFirst = !peakFirst;
    }
    // With one thread nothing else can be halfway through an update.
    if (state.threads() == 1 && s_Usage.load() != 0)
        state.SkipWithError("the counters did not return to zero");
    const double updates = static_cast<double>(state.iterations()) * kUpdates;
    const double extra = std::chrono::duration<double, std::nano>(withPeak - withoutPeak).count() / updates;
    state.counters["peak_ns"] = benchmark::Counter(extra, benchmark::Counter::kAvgThreads);
    state.counters["update_ns"] = benchmark::Counter(
        std::chrono::duration<double, std::nano>(withoutPeak).count() / updates, benchmark::Counter::kAvgThreads);
}
BENCHMARK(ExactPeak)->Name("exact_peak")->Threads(1)->Threads(4)->UseRealTime();
} // namespace

namespace
{
void PrepareFixtures()
{
    GetTlsfHeap();
    GetResidentTlsfHeap();
}
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &PrepareFixtures);
}
