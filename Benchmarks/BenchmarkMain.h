#pragma once
// The shared main of the engine's benchmark programs: the calling thread is the
// engine's main thread and the allocator set is built before any case runs, so
// every case measures the running engine rather than its fallback heap.
#include <benchmark/benchmark.h>

#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/AllocationManager.h"

// prepare runs once after the allocators exist and before the first case, for
// fixtures that must not be built inside a timed loop.
inline int RunEngineBenchmarks(int argc, char** argv, void (*prepare)() = nullptr)
{
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    if (prepare != nullptr)
        prepare();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
