#pragma once
// JobBatcher: collects one-job and parallel groups and hands them to the engine
// queue in batches (one FIFO append and one wake-up per batch) instead of one
// by one. Each submit fills its sync point at once; a thread that waits on it
// before the batch is kicked starts the group itself.
//
// Threading: a batcher belongs to the thread that made it; the groups it kicks
// run anywhere. Without a job system the jobs run at once on that thread.
#include <cstdint>

#include "Runtime/core/Jobs/JobTypes.h"

enum JobBatcherFlags : uint32_t
{
    // Jobs without a dependency depend on nothing rather than on the queue's
    // default dependency.
    kJobBatcherNoDefaultDependency = 2,
};

// Batch limits: never kick automatically, or kick after as many jobs as there
// are workers.
constexpr int32_t kJobBatchNeverKick = -1;
constexpr int32_t kJobBatchWorkerCount = -2;

class JobBatcher
{
public:
    JobBatcher(uint32_t flags, int32_t batchLimit);
    // Kicks what is still pending.
    ~JobBatcher();
    JobBatcher(const JobBatcher&) = delete;
    JobBatcher& operator=(const JobBatcher&) = delete;

    // Waits for what the sync point holds, then adds a job running
    // function(data) after the dependency (or the batcher's default).
    void Submit(JobSyncPoint& syncPoint, JobFunction function, void* data, JobSyncPoint dependency);
    // The same with count indexed jobs and an optional combine job; count 0
    // adds nothing.
    void SubmitParallel(JobSyncPoint& syncPoint, JobIndexedFunction function, void* data, uint32_t count,
                        JobFunction combine, JobSyncPoint dependency);
    void Kick();

    int32_t GetBatchLimit() const { return m_BatchLimit; }
    int32_t GetPendingJobCount() const { return m_JobCount; }

private:
    void Append(JobSyncPoint& syncPoint, JobGroupRecord* group, uint32_t jobCount);

    JobGroupRecord* m_FirstGroup;
    JobGroupRecord* m_LastGroup;
    JobSyncPoint m_DefaultDependency;
    int32_t m_BatchLimit;
    int32_t m_JobCount;
};
