// Allocate/free throughput of the engine's allocators against the system heap,
// on one mixed workload: batches of 64 blocks of 16 B to 64 KB (log-uniform),
// freed last-in first-out or in a shuffled order, on 1 and 4 threads.
//
//   malloc  - std::malloc / std::free
//   default - label 5 through the manager: routing, the default allocator's
//             pointer table under its lock, then the system heap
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
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
