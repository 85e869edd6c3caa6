#pragma once
// BackgroundWorker: long-running work on a pool of 16 low-priority threads,
// whose results come back to the main thread. The threads start with the
// first scheduled job, so a run that schedules none neither creates nor joins
// them. Jobs are scheduled in FIFO order on the worker's own queue;
// completions posted from anywhere run only in RunCompletions, on the main
// thread, in the order they were posted.
//
// Life cycle: created by StartJobSystem right after the engine queue and
// destroyed first by StopJobSystem. At destruction queued background jobs
// still run; completions still queued are dropped without being called.
#include <atomic>
#include <cstdint>

#include "Runtime/core/Jobs/JobTypes.h"

class JobWorkerQueue;
class LockFreeQueue;
class LockFreeStack;

class BackgroundWorker
{
public:
    BackgroundWorker();
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    // False when the worker could not be built (out of memory, reported).
    bool IsValid() const;

    // Runs function(data) on a background thread after the dependency.
    JobSyncPoint ScheduleJob(JobFunction function, void* data, JobSyncPoint dependency);
    // Any thread: queues callback(data) for the main thread.
    void Post(JobFunction callback, void* data);
    // Main thread, once per frame: runs the completions queued on entry, in
    // posting order; those posted meanwhile wait for the next call. Off the
    // main thread it runs nothing (reported).
    void RunCompletions();

    JobWorkerQueue* GetQueue() const { return m_Queue; }

private:
    JobWorkerQueue* m_Queue;
    LockFreeQueue* m_Completions;
    LockFreeStack* m_FreeNodes;
    // Posted and not yet run; counted after the enqueue.
    std::atomic<uint32_t> m_QueuedCompletions;
};

// The process's background worker; null while the job system is stopped.
BackgroundWorker* BackgroundWorkerInstance();
bool CreateBackgroundWorker();
void DestroyBackgroundWorker();
