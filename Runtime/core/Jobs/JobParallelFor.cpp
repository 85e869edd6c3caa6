#include "Runtime/core/Jobs/JobParallelFor.h"

#include <algorithm>

#include "Runtime/core/Assert.h"
#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Jobs/JobWorkerQueue.h"

namespace
{
// Claims and runs the chunks left in one run.
void RunChunksOf(JobParallelFor& work, JobParallelForRun& run)
{
    for (;;)
    {
        // The counter only orders the claims; the chunks' results reach the
        // waiter through the job group's completion, so a relaxed increment
        // is enough.
        const uint64_t chunk = run.next.fetch_add(1, std::memory_order_relaxed);
        if (chunk >= run.end)
            return;
        const uint64_t begin = chunk * work.chunkSize;
        work.function(work.data, begin, begin + std::min(work.chunkSize, work.itemCount - begin));
    }
}

// One job of the loop: its own thread's run first, then what the others left.
void RunParallelForChunks(void* data, uint32_t /*jobIndex*/)
{
    auto* work = static_cast<JobParallelFor*>(data);
    const int32_t worker = CurrentJobWorkerIndex();
    const uint32_t own = worker < 0 ? 0 : static_cast<uint32_t>(worker + 1) % work->runCount;
    for (uint32_t i = 0; i < work->runCount; ++i)
        RunChunksOf(*work, work->runs[(own + i) % work->runCount]);
}
} // namespace

uint64_t ChooseParallelForChunkSize(uint64_t itemCount, uint32_t jobCount, uint64_t minimumPerChunk)
{
    const uint64_t minimum = std::max<uint64_t>(minimumPerChunk, 1);
    const uint64_t chunks = std::max<uint64_t>(jobCount, 1) * kParallelForChunksPerJob;
    const uint64_t size = itemCount / chunks + (itemCount % chunks != 0 ? 1 : 0);
    return std::max(size, minimum);
}

uint32_t SubmitParallelFor(JobSyncPoint& syncPoint, JobParallelFor& work, JobChunkFunction function, void* data,
                           uint64_t itemCount, uint64_t minimumPerChunk, JobSyncPoint dependency)
{
    if (!VELTO_ASSERT(function != nullptr, "SubmitParallelFor(): no chunk function for %llu items",
                      static_cast<unsigned long long>(itemCount)))
        return 0;
    if (itemCount == 0)
        return 0;
    // The waiting thread helps, so one job more than there are workers keeps
    // every processor busy.
    const uint32_t wanted = static_cast<uint32_t>(GetJobWorkerCount()) + 1;
    work.function = function;
    work.data = data;
    work.itemCount = itemCount;
    work.chunkSize = ChooseParallelForChunkSize(itemCount, wanted, minimumPerChunk);
    work.chunkCount = itemCount / work.chunkSize + (itemCount % work.chunkSize != 0 ? 1 : 0);
    work.jobCount = static_cast<uint32_t>(std::min<uint64_t>(wanted, work.chunkCount));
    work.runCount = std::min(work.jobCount, kParallelForMaxRuns);
    // Run r holds chunks [r x chunks / runs, (r + 1) x chunks / runs).
    for (uint32_t r = 0; r < work.runCount; ++r)
    {
        work.runs[r].next.store(r * work.chunkCount / work.runCount, std::memory_order_relaxed);
        work.runs[r].end = (r + 1) * work.chunkCount / work.runCount;
    }
    SubmitParallelJobAfter(syncPoint, &RunParallelForChunks, &work, work.jobCount, dependency, nullptr, 0);
    return work.jobCount;
}

void RunParallelFor(JobChunkFunction function, void* data, uint64_t itemCount, uint64_t minimumPerChunk)
{
    JobParallelFor work;
    JobSyncPoint syncPoint;
    SubmitParallelFor(syncPoint, work, function, data, itemCount, minimumPerChunk);
    WaitJobSyncPoint(syncPoint);
}
