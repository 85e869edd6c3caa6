#pragma once
// JobWorkerQueue: a job queue with its own worker threads, without locks.
//
// Ready jobs live on a lock-free stack (last pushed runs first); scheduled
// groups wait in a lock-free FIFO until a worker, or a thread waiting for them,
// starts them. A group may depend on another group: its jobs are chained
// behind that group and become ready when it finishes, so no job ever runs
// before its dependency. A waiting thread never idles: it runs ready jobs until
// its own work is done, and only the main thread sleeps when there is nothing
// to run. Idle workers spin briefly, then sleep on a SpinSemaphore only while
// fewer jobs are pending than workers are active; a submit wakes sleepers only
// for the jobs the spinning workers do not cover.
//
// Threading: any thread may schedule and wait; jobs run on the workers and on
// waiting threads. The owner constructs, shuts down and destroys the queue.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "Runtime/core/Jobs/JobTypes.h"
#include "Runtime/core/Jobs/SpinSemaphore.h"

class EngineThread;
class LockFreeQueue;
class LockFreeStack;
struct JobRecord;
struct JobWaiter;

// When a queue's worker threads come into being. A pool that may see no work
// for a whole run (the background worker's) starts them with its first
// scheduled work instead of at construction, so a process that never uses it
// neither creates nor joins its threads. The worker count is the same either
// way.
enum JobWorkerStart : int32_t
{
    kJobWorkersStartAtOnce = 0,
    kJobWorkersStartOnDemand = 1,
};

enum JobQueueQuitMode : int32_t
{
    kJobQueueRunning = 0,
    kJobQueueQuitNow = 1,      // workers leave at once; queued work never runs
    kJobQueueQuitWhenIdle = 2, // workers leave once they find no work
};

class JobWorkerQueue
{
public:
    // Starts the workers, or with kJobWorkersStartOnDemand prepares them and
    // starts them all when the first work is scheduled or kicked. firstProcessor
    // -1 lets them run anywhere; otherwise worker i is bound to processor
    // (firstProcessor + i - 1) mod 32. The flags are kept for callers shared
    // with other platforms and change nothing here.
    JobWorkerQueue(int32_t workerCount, uint64_t tempAllocatorSizePerWorker, int32_t firstProcessor, uint32_t flags,
                   const char* queueName, const char* threadName, JobWorkerStart start = kJobWorkersStartAtOnce);
    // Shuts down in quit mode 1 unless already shut down.
    ~JobWorkerQueue();
    JobWorkerQueue(const JobWorkerQueue&) = delete;
    JobWorkerQueue& operator=(const JobWorkerQueue&) = delete;

    // A one-job group running function(data) after the dependency (null group
    // = none). mode bit kJobSubmitReadyNow pushes it straight onto the ready
    // stack; otherwise it joins the FIFO, except in a queue without workers,
    // where nobody would take it out again and every group is ready at once.
    JobSyncPoint ScheduleJob(JobFunction function, void* data, JobSyncPoint dependency, uint32_t mode);
    // count indexed jobs and the optional combine job, which runs once after
    // all of them on the thread that finished the last. count 0 schedules
    // nothing and returns an empty sync point.
    JobSyncPoint ScheduleParallel(JobIndexedFunction function, void* data, uint32_t count, JobFunction combine,
                                  JobSyncPoint dependency, uint32_t mode);
    // Schedules a filled group; an empty one goes back to the pool and yields
    // an empty sync point.
    JobSyncPoint Schedule(JobGroupRecord* group, uint32_t mode);
    // Appends a batch of pending groups, chained through their nodes from
    // first to last and marked queued, to the FIFO in one step. A queue
    // without workers makes their jobs ready instead.
    void KickBatch(JobGroupRecord* first, JobGroupRecord* last);

    // Returns once the group is finished, running ready jobs meanwhile.
    void Wait(JobGroupRecord* group, uint32_t version);
    void Wait(const JobSyncPoint& syncPoint) { Wait(syncPoint.group, syncPoint.version); }
    // Runs one ready job, else starts one queued group; true when work was done.
    bool RunOneJob();

    void SetWorkersPriority(int32_t level);
    // Stores the quit mode (1 or 2) and joins the workers (none when they were
    // never started); later calls do nothing. The last queue to shut down
    // frees the shared record pools.
    void Shutdown(int32_t quitMode);

    // False when the queue could not be built (out of memory, reported).
    bool IsValid() const;
    int32_t GetWorkerCount() const { return m_WorkerCount; }
    // True once the worker threads were started (at construction, or for an
    // on-demand queue with its first work).
    bool AreWorkersStarted() const { return m_WorkersStarted.load(std::memory_order_acquire); }
    // The empty group every job depends on when the caller names no
    // dependency; it counts as no dependency everywhere.
    JobSyncPoint GetDefaultDependency() const { return m_DefaultDependency; }
    const char* GetQueueName() const { return m_QueueName; }
    const char* GetThreadName() const { return m_ThreadName; }

private:
    friend struct JobTestAccess;

    static void* WorkerEntry(void* queue);
    void WorkerLoop();

    void PushReady(JobRecord* first, JobRecord* last);
    void ChainBehindDependency(JobGroupRecord* group, JobRecord* first, JobRecord* last);
    int StartGroup(JobGroupRecord* group, JobRecord* list, uint64_t version, uint32_t decrement);
    int ExecuteJob(JobRecord* job, uint64_t doneVersion, uint32_t decrement);
    int ExecuteReadyJob(JobRecord* job);
    void FinishDependencyFirst(JobGroupRecord* group);
    void ClearQueuedBit(JobGroupRecord* group);
    void StartBatchWithoutFifo(JobGroupRecord* first, JobGroupRecord* last);
    bool RunReadyJob();
    bool RunQueuedGroup();
    bool AddWaiter(JobGroupRecord* group, uint32_t version, JobWaiter* waiter);
    void ReleaseWorkers(uint32_t jobCount);
    // Starts the worker threads unless they run already or the queue quit.
    void EnsureWorkersStarted()
    {
        if (!m_WorkersStarted.load(std::memory_order_acquire))
            StartWorkers();
    }
    void StartWorkers();
    // Spins briefly while nothing is pending; true when work (or quitting)
    // turned up.
    bool SpinForWork();

    LockFreeStack* m_ReadyStack;
    LockFreeQueue* m_QueuedGroups;
    JobSyncPoint m_DefaultDependency;
    int32_t m_WorkerCount;
    EngineThread* m_Threads;
    SpinSemaphore m_Semaphore;
    std::atomic<int32_t> m_PendingJobCount;
    std::atomic<int32_t> m_ActiveWorkerCount;
    std::atomic<int32_t> m_SpinningWorkerCount;
    std::atomic<int32_t> m_QuitMode;
    std::atomic<int32_t> m_StartedWorkerCount;
    const char* m_QueueName;
    const char* m_ThreadName;
    int32_t m_FirstProcessor;
    std::atomic<bool> m_WorkersStarted;
    // Held while the workers start and while Shutdown stores its mode, so a
    // start racing a shutdown either finishes before the joins or starts none.
    std::mutex m_StartLock;
    bool m_HasPools;
};

// The calling thread's index among its queue's workers (0 to the worker count
// less one, in the order the workers started), or -1 on any other thread.
int32_t CurrentJobWorkerIndex();

// The job function of waiter records: signals the waiting thread.
void SignalJobWaiter(void* waiter);
