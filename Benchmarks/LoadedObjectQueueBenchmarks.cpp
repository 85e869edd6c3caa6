// The loaded-object queue carrying instance IDs from a producer thread to the
// consumer, against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/files/loading/LoadedObjectQueue.h"

namespace
{
// Times 1,048,576 four-byte IDs going through the queue one at a time, then a memcpy of the same 4
// MiB. In the queue case a producer thread pushes while the benchmark's own thread peeks, copies
// and pops. Both sides count to the same constant, so neither needs an end marker.
constexpr int32_t kLoadedObjectQueueBenchItems = 1 << 20;

void BM_LoadedObjectQueueAcrossTwoThreads(benchmark::State& state)
{
    for (auto _ : state)
    {
        LoadedObjectQueue queue(kMemSerialization, 4, 4096);
        std::thread producer(
            [&queue]
            {
                for (int32_t id = 0; id < kLoadedObjectQueueBenchItems; ++id)
                    queue.Push(&id);
            });
        int64_t sum = 0;
        for (int32_t received = 0; received < kLoadedObjectQueueBenchItems;)
        {
            void* item = nullptr;
            // An empty queue is polled again without counting, so the loop ends only after the
            // full number of items has arrived.
            if (!queue.Peek(&item))
                continue;
            int32_t id = 0;
            // Copied out before Pop, after which the producer may reuse the slot.
            std::memcpy(&id, item, sizeof(id));
            sum += id;
            queue.Pop();
            ++received;
        }
        // Joined before producer and queue go out of scope; destroying a joinable thread would end
        // the process.
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kLoadedObjectQueueBenchItems * 4);
}
BENCHMARK(BM_LoadedObjectQueueAcrossTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyOfTheSameBytes(benchmark::State& state)
{
    std::vector<int32_t> source(kLoadedObjectQueueBenchItems);
    std::vector<int32_t> destination(kLoadedObjectQueueBenchItems);
    for (int32_t id = 0; id < kLoadedObjectQueueBenchItems; ++id)
        source[static_cast<size_t>(id)] = id;
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size() * sizeof(int32_t));
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kLoadedObjectQueueBenchItems * 4);
}
BENCHMARK(BM_MemcpyOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
