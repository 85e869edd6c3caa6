#include "Runtime/core/Jobs/JobSystem.h"

#include <algorithm>
#include <atomic>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/BackgroundWorker.h"
#include "Runtime/core/Jobs/JobRecords.h"
#include "Runtime/core/Jobs/JobSyncPointList.h"
#include "Runtime/core/Jobs/JobWorkerQueue.h"
#include "Runtime/core/Threads/SystemInfo.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
constexpr int32_t kMaxJobWorkers = 128;
constexpr uint64_t kJobWorkerTempAllocatorSize = 262144;

constexpr uint32_t kLogModeContractAssert = 2; // the assert log type

std::atomic<JobWorkerQueue*> s_JobQueue{nullptr};

// A holder with an open sync-point list is not a sync point: read as one it
// would look done, and clearing it would lose the list's memory. The caller
// broke the contract; every build reports it, and the callers then do what
// keeps the listed work and the memory safe.
bool IsOpenListHolder(const JobSyncPoint& syncPoint, const char* function)
{
    if (!IsJobSyncPointListOpen(syncPoint))
        return false;
    EngineLogFormat(__FILE__, __LINE__, kLogModeContractAssert,
                    "%s(): the sync point holds an open sync-point list; close it with EndJobSyncPointList", function);
    return true;
}

// Waits for what the sync point holds, then empties it.
void WaitAndClear(JobWorkerQueue* queue, JobSyncPoint& syncPoint, const char* function)
{
    if (IsOpenListHolder(syncPoint, function))
    {
        DiscardJobSyncPointList(syncPoint, true);
        return;
    }
    if (syncPoint.group != nullptr && queue != nullptr)
        queue->Wait(syncPoint);
    syncPoint = JobSyncPoint{};
}

JobSyncPoint DependencyOrDefault(JobWorkerQueue* queue, JobSyncPoint dependency, uint32_t flags)
{
    if (dependency.group != nullptr)
        return dependency;
    return (flags & kJobSubmitNoDefaultDependency) ? JobSyncPoint{} : queue->GetDefaultDependency();
}

void RunParallelInline(JobIndexedFunction function, void* data, uint32_t count, JobFunction combine)
{
    for (uint32_t index = 0; index < count; ++index)
        function(data, index);
    if (combine != nullptr && count != 0)
        combine(data);
}
} // namespace

JobWorkerQueue* JobWorkerQueueInstance()
{
    return s_JobQueue.load(std::memory_order_acquire);
}

bool JobSystemExists()
{
    return JobWorkerQueueInstance() != nullptr;
}

int32_t DefaultJobWorkerCount(int32_t processorCount)
{
    return std::max(std::clamp(processorCount - 1, 0, kMaxJobWorkers), 1);
}

bool CreateJobSystemQueue(int32_t workerCount)
{
    if (JobSystemExists())
        return true;
    workerCount = std::clamp(workerCount, 0, kMaxJobWorkers);
    JobWorkerQueue* queue = VELTO_NEW(JobWorkerQueue, kMemNewDelete, workerCount, kJobWorkerTempAllocatorSize, -1, 3u,
                                      "Velto Job System", "Worker Thread");
    if (queue == nullptr)
        return false;
    if (!queue->IsValid())
    {
        VELTO_DELETE(queue, kMemNewDelete);
        return false;
    }
    s_JobQueue.store(queue, std::memory_order_release);
    return true;
}

void DestroyJobSystemQueue()
{
    JobWorkerQueue* queue = s_JobQueue.exchange(nullptr, std::memory_order_acq_rel);
    if (queue == nullptr)
        return;
    queue->Shutdown(kJobQueueQuitNow);
    VELTO_DELETE(queue, kMemNewDelete);
}

void StartJobSystem()
{
    if (!CreateJobSystemQueue(DefaultJobWorkerCount(ProcessorCount())))
        return;
    CreateBackgroundWorker();
}

void StopJobSystem()
{
    DestroyBackgroundWorker();
    DestroyJobSystemQueue();
}

void SubmitJob(JobSyncPoint& syncPoint, JobFunction function, void* data, uint32_t flags)
{
    SubmitJobAfter(syncPoint, function, data, JobSyncPoint{}, flags);
}

void SubmitJobAfter(JobSyncPoint& syncPoint, JobFunction function, void* data, JobSyncPoint dependency, uint32_t flags)
{
    JobWorkerQueue* queue = JobWorkerQueueInstance();
    WaitAndClear(queue, syncPoint, "SubmitJobAfter");
    if (queue == nullptr)
    {
        function(data);
        return;
    }
    syncPoint = queue->ScheduleJob(function, data, DependencyOrDefault(queue, dependency, flags), flags);
}

void SubmitParallelJob(JobSyncPoint& syncPoint, JobIndexedFunction function, void* data, uint32_t count,
                       JobFunction combine, uint32_t flags)
{
    SubmitParallelJobAfter(syncPoint, function, data, count, JobSyncPoint{}, combine, flags);
}

void SubmitParallelJobAfter(JobSyncPoint& syncPoint, JobIndexedFunction function, void* data, uint32_t count,
                            JobSyncPoint dependency, JobFunction combine, uint32_t flags)
{
    JobWorkerQueue* queue = JobWorkerQueueInstance();
    WaitAndClear(queue, syncPoint, "SubmitParallelJobAfter");
    if (queue == nullptr)
    {
        RunParallelInline(function, data, count, combine);
        return;
    }
    syncPoint =
        queue->ScheduleParallel(function, data, count, combine, DependencyOrDefault(queue, dependency, flags), flags);
}

void SubmitJobListAfter(JobSyncPoint& syncPoint, const JobListEntry* jobs, uint32_t count, JobSyncPoint dependency,
                        uint32_t flags)
{
    if (count == 0)
        return;
    JobWorkerQueue* queue = JobWorkerQueueInstance();
    WaitAndClear(queue, syncPoint, "SubmitJobListAfter");
    if (queue == nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
            jobs[i].function(jobs[i].data);
        return;
    }
    JobGroupRecord* group = AllocateJobGroup(count, DependencyOrDefault(queue, dependency, flags));
    if (group == nullptr)
        return;
    uint32_t index = 0;
    for (auto* job = static_cast<JobRecord*>(LoadGroupHead(group).pointer); job != nullptr; job = NextJob(job))
    {
        job->function.plain = jobs[index].function;
        job->data = jobs[index].data;
        job->flags = kJobFlagListed;
        ++index;
    }
    syncPoint = queue->Schedule(group, flags);
}

void SubmitJobList(JobSyncPoint& syncPoint, const JobListEntry* jobs, uint32_t count, uint32_t flags)
{
    SubmitJobListAfter(syncPoint, jobs, count, JobSyncPoint{}, flags);
}

void WaitJobSyncPoint(JobSyncPoint& syncPoint)
{
    WaitAndClear(JobWorkerQueueInstance(), syncPoint, "WaitJobSyncPoint");
}

void WaitJobSyncPointKeep(const JobSyncPoint& syncPoint)
{
    if (IsOpenListHolder(syncPoint, "WaitJobSyncPointKeep"))
    {
        WaitJobSyncPointListEntries(syncPoint);
        return;
    }
    JobWorkerQueue* queue = JobWorkerQueueInstance();
    if (syncPoint.group != nullptr && queue != nullptr)
        queue->Wait(syncPoint);
}

bool IsJobSyncPointDone(const JobSyncPoint& syncPoint)
{
    if (IsOpenListHolder(syncPoint, "IsJobSyncPointDone"))
        return AreJobSyncPointListEntriesDone(syncPoint);
    // The default dependency is never started: depending on it is depending
    // on nothing.
    return !IsRealDependency(syncPoint.group) || IsGroupFinishedFor(GroupVersion(syncPoint.group), syncPoint.version);
}

void ResetJobSyncPoint(JobSyncPoint& syncPoint)
{
    if (IsOpenListHolder(syncPoint, "ResetJobSyncPoint"))
    {
        DiscardJobSyncPointList(syncPoint, false);
        return;
    }
    syncPoint = JobSyncPoint{};
}

bool HelpRunOneJob()
{
    JobWorkerQueue* queue = JobWorkerQueueInstance();
    return queue != nullptr && queue->RunOneJob();
}
