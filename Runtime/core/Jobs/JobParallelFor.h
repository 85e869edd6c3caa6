#pragma once
// Bulk data-parallel work whose ranges are claimed while it runs. The items
// are cut into chunks of at least the caller's minimum, about
// kParallelForChunksPerJob chunks for each job; one job runs per worker, and
// one more that the waiting thread can take.
//
// The chunks are dealt out in contiguous runs, one run per job: the waiting
// thread owns the first run and worker k the run after it, so a loop over the
// same items that runs again (the next step of a frame, the next frame) hands
// every item to the thread that had it last, whose cache still holds its
// data. A job claims the chunks of its own run in order, then claims what is
// left of the others', so a worker that is slow or busy elsewhere holds back
// at most one chunk, where fixed ranges make every other processor wait for
// its whole range.
//
// This is for work the engine splits on its own account. Where a caller's
// ranges are fixed by their contract (the split of SplitIntoJobRanges, ranges
// whose results are compacted in range order), keep those ranges.
//
// Chunks may run in any order, on any thread, and two chunks may run at the
// same time: a chunk's function writes only what belongs to its items.
// Without a job system every chunk runs at once on the calling thread, in
// order.
#include <atomic>
#include <cstdint>

#include "Runtime/core/Jobs/JobTypes.h"

// Runs items [begin, end) of the work.
using JobChunkFunction = void (*)(void* data, uint64_t begin, uint64_t end);

constexpr uint64_t kParallelForChunksPerJob = 8;
// Runs beyond this many are not made: further jobs only claim from the others.
constexpr uint32_t kParallelForMaxRuns = 16;

// One job's run of chunks, on a cache line of its own so that claims in one
// run do not slow down the others'.
struct alignas(64) JobParallelForRun
{
    std::atomic<uint64_t> next{0};
    uint64_t end = 0;
};

// The claiming state of one submitted loop. The caller owns it; it must stay
// in place until the loop's sync point has been waited for.
struct JobParallelFor
{
    JobChunkFunction function = nullptr;
    void* data = nullptr;
    uint64_t itemCount = 0;
    uint64_t chunkSize = 0;
    uint64_t chunkCount = 0;
    uint32_t jobCount = 0;
    uint32_t runCount = 0;
    JobParallelForRun runs[kParallelForMaxRuns];
};

// The chunk size for n items and `jobs` jobs: ceil(n / (jobs x chunks per
// job)), at least the minimum (a minimum of 0 counts as 1).
uint64_t ChooseParallelForChunkSize(uint64_t itemCount, uint32_t jobCount, uint64_t minimumPerChunk);

// Submits the loop over itemCount items behind the dependency (an empty sync
// point: none) and answers the number of jobs submitted. The sync point
// follows the rules of SubmitParallelJobAfter. With no items nothing is
// submitted, the function is never called and the sync point is left as it
// was; a null function is a contract breach, logged, with the same result.
uint32_t SubmitParallelFor(JobSyncPoint& syncPoint, JobParallelFor& work, JobChunkFunction function, void* data,
                           uint64_t itemCount, uint64_t minimumPerChunk, JobSyncPoint dependency = {});
// Submits and waits: every chunk has run when it returns.
void RunParallelFor(JobChunkFunction function, void* data, uint64_t itemCount, uint64_t minimumPerChunk);
