#include "Runtime/core/Jobs/JobWorkerQueue.h"

#include <algorithm>
#include <new>
#include <pthread.h>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobRecords.h"
#include "Runtime/core/Threads/EngineSemaphore.h"
#include "Runtime/core/Threads/EngineThread.h"
#include "Runtime/core/Threads/LockFreeQueue.h"
#include "Runtime/core/Threads/LockFreeStack.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/MemoryManager.h"

// What a sleeping waiter waits on: one per thread that ever slept in Wait.
struct JobWaiter
{
    EngineSemaphore semaphore;
};

namespace
{
thread_local int32_t t_JobWorkerIndex = -1;

pthread_key_t s_JobWaiterKey;
pthread_once_t s_JobWaiterKeyOnce = PTHREAD_ONCE_INIT;

void DestroyJobWaiter(void* waiter)
{
    VELTO_DELETE(static_cast<JobWaiter*>(waiter), kMemThread);
}

void CreateJobWaiterKey()
{
    pthread_key_create(&s_JobWaiterKey, DestroyJobWaiter);
}

JobWaiter* CurrentThreadJobWaiter()
{
    pthread_once(&s_JobWaiterKeyOnce, CreateJobWaiterKey);
    auto* waiter = static_cast<JobWaiter*>(pthread_getspecific(s_JobWaiterKey));
    if (waiter == nullptr)
    {
        waiter = VELTO_NEW(JobWaiter, kMemThread);
        if (waiter != nullptr)
            pthread_setspecific(s_JobWaiterKey, waiter);
    }
    return waiter;
}

void CallJob(const JobRecord* job)
{
    if (job->flags & kJobFlagIndexed)
        job->function.indexed(job->data, job->flags & kJobIndexMask);
    else
        job->function.plain(job->data);
}

int32_t ProcessorMaskForWorker(int32_t firstProcessor, int32_t worker)
{
    if (firstProcessor < 0)
        return -1;
    return static_cast<int32_t>(1u << ((firstProcessor + worker - 1) % 32));
}
} // namespace

int32_t CurrentJobWorkerIndex()
{
    return t_JobWorkerIndex;
}

void SignalJobWaiter(void* waiter)
{
    static_cast<JobWaiter*>(waiter)->semaphore.Signal();
}

JobWorkerQueue::JobWorkerQueue(int32_t workerCount, uint64_t tempAllocatorSizePerWorker, int32_t firstProcessor,
                               uint32_t /*flags*/, const char* queueName, const char* threadName, JobWorkerStart start)
    : m_ReadyStack(nullptr)
    , m_QueuedGroups(nullptr)
    , m_WorkerCount(std::max(workerCount, 0))
    , m_Threads(nullptr)
    , m_Semaphore(static_cast<uint64_t>(std::max(workerCount, 0)))
    , m_PendingJobCount(0)
    , m_ActiveWorkerCount(0)
    , m_SpinningWorkerCount(0)
    , m_QuitMode(kJobQueueRunning)
    , m_StartedWorkerCount(0)
    , m_QueueName(queueName)
    , m_ThreadName(threadName)
    , m_FirstProcessor(firstProcessor)
    , m_WorkersStarted(false)
    , m_HasPools(AcquireJobRecordPools())
{
    m_ReadyStack = CreateLockFreeStack();
    m_QueuedGroups = CreateLockFreeQueue();
    const bool built = m_HasPools && m_ReadyStack != nullptr && m_QueuedGroups != nullptr;
    JobGroupRecord* defaultGroup = built ? AllocateJobGroup(0, JobSyncPoint{}) : nullptr;
    if (defaultGroup == nullptr)
    {
        VELTO_LOG_ERROR("JobWorkerQueue: could not create the queue '%s'", queueName != nullptr ? queueName : "");
        m_WorkerCount = 0;
        return;
    }
    defaultGroup->isDefaultDependency.store(true, std::memory_order_relaxed);
    m_DefaultDependency = JobSyncPoint{defaultGroup, static_cast<uint32_t>(GroupVersion(defaultGroup) + 2)};

    if (m_WorkerCount == 0)
        return;
    void* memory = AllocateLabeled(sizeof(EngineThread) * static_cast<size_t>(m_WorkerCount), alignof(EngineThread),
                                   kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
    {
        m_WorkerCount = 0;
        return;
    }
    m_Threads = static_cast<EngineThread*>(memory);
    for (int32_t i = 0; i < m_WorkerCount; ++i)
        new (&m_Threads[i]) EngineThread();
    for (int32_t i = 0; i < m_WorkerCount; ++i)
    {
        m_Threads[i].SetTempAllocatorSize(tempAllocatorSizePerWorker);
        m_Threads[i].SetName(threadName);
    }
    if (start == kJobWorkersStartAtOnce)
        StartWorkers();
}

void JobWorkerQueue::StartWorkers()
{
    std::lock_guard<std::mutex> lock(m_StartLock);
    if (m_WorkersStarted.load(std::memory_order_relaxed) || m_Threads == nullptr ||
        m_QuitMode.load(std::memory_order_acquire) != kJobQueueRunning)
        return;
    for (int32_t i = 0; i < m_WorkerCount; ++i)
        m_Threads[i].Start(WorkerEntry, this, 0, ProcessorMaskForWorker(m_FirstProcessor, i + 1));
    m_WorkersStarted.store(true, std::memory_order_release);
}

JobWorkerQueue::~JobWorkerQueue()
{
    Shutdown(kJobQueueQuitNow);
}

bool JobWorkerQueue::IsValid() const
{
    return m_DefaultDependency.group != nullptr;
}

void* JobWorkerQueue::WorkerEntry(void* queue)
{
    static_cast<JobWorkerQueue*>(queue)->WorkerLoop();
    return nullptr;
}

void JobWorkerQueue::WorkerLoop()
{
    t_JobWorkerIndex = m_StartedWorkerCount.fetch_add(1, std::memory_order_relaxed);
    m_ActiveWorkerCount.fetch_add(1, std::memory_order_seq_cst);
    while (m_QuitMode.load(std::memory_order_acquire) != kJobQueueQuitNow)
    {
        if (RunReadyJob() || RunQueuedGroup())
            continue;
        if (m_QuitMode.load(std::memory_order_acquire) == kJobQueueQuitWhenIdle)
            break;
        if (SpinForWork())
            continue;
        if (m_PendingJobCount.load(std::memory_order_seq_cst) < m_ActiveWorkerCount.load(std::memory_order_seq_cst))
        {
            m_ActiveWorkerCount.fetch_sub(1, std::memory_order_seq_cst);
            m_Semaphore.Acquire();
            m_ActiveWorkerCount.fetch_add(1, std::memory_order_seq_cst);
        }
        else
        {
            SleepSeconds(0.0);
        }
    }
    m_ActiveWorkerCount.fetch_sub(1, std::memory_order_seq_cst);
}

void JobWorkerQueue::PushReady(JobRecord* first, JobRecord* last)
{
    m_ReadyStack->PushRange(first, last);
}

// A worker that finds no work spins this many pauses (some tens of
// microseconds) before it considers sleeping, so a job submitted right after
// another finished starts without a kernel wake-up.
constexpr int kWorkerSpinRounds = 300;

bool JobWorkerQueue::SpinForWork()
{
    // Spinning workers stay active: the sleep test after the spin still sees
    // them, and a submit that counted on one of them is picked up by it or by
    // the last active worker, which never sleeps while jobs are pending. Only
    // new jobs end the spin: jobs already pending wait for a dependency that
    // spinning would not hurry.
    const int32_t pendingBefore = m_PendingJobCount.load(std::memory_order_seq_cst);
    m_SpinningWorkerCount.fetch_add(1, std::memory_order_seq_cst);
    bool found = false;
    for (int round = 0; round < kWorkerSpinRounds && !found; ++round)
    {
        SpinWaitPause();
        found = m_PendingJobCount.load(std::memory_order_relaxed) > pendingBefore ||
                m_QuitMode.load(std::memory_order_relaxed) != kJobQueueRunning;
    }
    m_SpinningWorkerCount.fetch_sub(1, std::memory_order_seq_cst);
    return found || m_PendingJobCount.load(std::memory_order_seq_cst) > pendingBefore;
}

void JobWorkerQueue::ReleaseWorkers(uint32_t jobCount)
{
    // Spinning workers take new jobs without being woken; only the jobs
    // beyond them need a sleeper.
    const uint32_t spinning = static_cast<uint32_t>(std::max(m_SpinningWorkerCount.load(std::memory_order_seq_cst), 0));
    const uint32_t unserved = jobCount > spinning ? jobCount - spinning : 0;
    const uint32_t wake = std::min<uint32_t>(static_cast<uint32_t>(m_WorkerCount), unserved);
    if (wake != 0)
        m_Semaphore.Release(static_cast<int32_t>(wake));
}

JobSyncPoint JobWorkerQueue::ScheduleJob(JobFunction function, void* data, JobSyncPoint dependency, uint32_t mode)
{
    JobGroupRecord* group = CreateSingleJobGroup(function, data, dependency);
    return group != nullptr ? Schedule(group, mode) : JobSyncPoint{};
}

JobSyncPoint JobWorkerQueue::ScheduleParallel(JobIndexedFunction function, void* data, uint32_t count,
                                              JobFunction combine, JobSyncPoint dependency, uint32_t mode)
{
    if (count == 0)
        return JobSyncPoint{};
    JobGroupRecord* group = CreateParallelJobGroup(function, data, count, combine, dependency);
    return group != nullptr ? Schedule(group, mode) : JobSyncPoint{};
}

JobSyncPoint JobWorkerQueue::Schedule(JobGroupRecord* group, uint32_t mode)
{
    const VersionedPointer head = LoadGroupHead(group);
    if (head.pointer == nullptr)
    {
        // Nothing will ever run or finish it, so nothing else would recycle it.
        ReturnGroupNode(group->node);
        return JobSyncPoint{};
    }
    const JobSyncPoint syncPoint{group, static_cast<uint32_t>(head.version + 2)};
    const uint32_t jobCount = GroupJobCount(group);
    m_PendingJobCount.fetch_add(static_cast<int32_t>(jobCount), std::memory_order_seq_cst);

    // Without workers nobody would take the group out of the FIFO, and a
    // waiter that runs it would leave its node there for good: such a queue
    // makes every group ready at once.
    if ((mode & kJobSubmitReadyNow) || m_WorkerCount == 0)
    {
        auto* first = static_cast<JobRecord*>(head.pointer);
        JobRecord* last = group->lastJob;
        // No other thread knows the group yet, so the swap cannot fail.
        CompareAndSwapGroupHead(group, head, VersionedPointer{nullptr, head.version + 1});
        if (IsRealDependency(group->dependency))
            ChainBehindDependency(group, first, last);
        else
            PushReady(first, last);
    }
    else
    {
        group->pending.fetch_or(kGroupQueuedBit, std::memory_order_seq_cst);
        m_QueuedGroups->Enqueue(group->node);
    }
    if (m_WorkerCount != 0)
        EnsureWorkersStarted();
    ReleaseWorkers(jobCount);
    return syncPoint;
}

void JobWorkerQueue::KickBatch(JobGroupRecord* first, JobGroupRecord* last)
{
    uint32_t jobCount = 0;
    for (JobGroupRecord* group = first;;)
    {
        jobCount += GroupJobCount(group);
        if (group == last)
            break;
        auto* next = static_cast<LockFreeQueueNode*>(__atomic_load_n(&group->node->next, __ATOMIC_ACQUIRE));
        group = static_cast<JobGroupRecord*>(next->payload[0]);
    }
    m_PendingJobCount.fetch_add(static_cast<int32_t>(jobCount), std::memory_order_seq_cst);
    if (m_WorkerCount == 0)
    {
        StartBatchWithoutFifo(first, last);
        return;
    }
    m_QueuedGroups->EnqueueRange(first->node, last->node);
    EnsureWorkersStarted();
    ReleaseWorkers(jobCount);
}

void JobWorkerQueue::StartBatchWithoutFifo(JobGroupRecord* first, JobGroupRecord* last)
{
    for (JobGroupRecord* group = first; group != nullptr;)
    {
        // Read before the group may go back to the pool, which reuses its node.
        JobGroupRecord* next = nullptr;
        if (group != last)
        {
            auto* nextNode = static_cast<LockFreeQueueNode*>(__atomic_load_n(&group->node->next, __ATOMIC_ACQUIRE));
            next = static_cast<JobGroupRecord*>(nextNode->payload[0]);
        }
        const VersionedPointer head = LoadGroupHead(group);
        auto* list = static_cast<JobRecord*>(head.pointer);
        if (list != nullptr && (head.version & 1) == 0 &&
            CompareAndSwapGroupHead(group, head, VersionedPointer{nullptr, head.version + 1}))
        {
            // None of its jobs has run, so the count stays above 0 here.
            group->pending.fetch_sub(kGroupQueuedBit, std::memory_order_seq_cst);
            if (IsRealDependency(group->dependency))
                ChainBehindDependency(group, list, group->lastJob);
            else
                PushReady(list, group->lastJob);
        }
        else
        {
            ClearQueuedBit(group); // a waiting thread started it already
        }
        group = next;
    }
}

void JobWorkerQueue::ChainBehindDependency(JobGroupRecord* group, JobRecord* first, JobRecord* last)
{
    JobGroupRecord* dependency = group->dependency;
    uint32_t dependencyVersion = group->dependencyVersion;
    for (;;)
    {
        if (!IsRealDependency(dependency))
        {
            PushReady(first, last);
            return;
        }
        const VersionedPointer head = LoadGroupHead(dependency);
        if (IsGroupPendingFor(head.version, dependencyVersion))
        {
            const uint64_t running = head.version + 1;
            if (head.pointer != nullptr &&
                CompareAndSwapGroupHead(dependency, head, VersionedPointer{nullptr, running}))
            {
                // The dependency cannot finish before its own jobs run, and we
                // hold them, so attaching cannot fail.
                AttachToGroup(dependency, first, last, static_cast<uint32_t>(running));
                first = static_cast<JobRecord*>(head.pointer);
                last = dependency->lastJob;
                dependencyVersion = dependency->dependencyVersion;
                dependency = dependency->dependency;
                continue;
            }
            if (!AttachToGroup(dependency, first, last, static_cast<uint32_t>(running)))
                PushReady(first, last);
            return;
        }
        if (IsGroupRunningFor(head.version, dependencyVersion))
        {
            if (!AttachToGroup(dependency, first, last, static_cast<uint32_t>(head.version)))
                PushReady(first, last);
            return;
        }
        PushReady(first, last);
        return;
    }
}

int JobWorkerQueue::StartGroup(JobGroupRecord* group, JobRecord* list, uint64_t version, uint32_t decrement)
{
    if (list != nullptr &&
        CompareAndSwapGroupHead(group, VersionedPointer{list, version}, VersionedPointer{nullptr, version + 1}))
    {
        JobRecord* last = group->lastJob;
        if (IsRealDependency(group->dependency))
        {
            ChainBehindDependency(group, list, last);
        }
        else
        {
            JobRecord* second = NextJob(list);
            if (second == nullptr)
            {
                ExecuteJob(list, version + 2, decrement);
                return 1;
            }
            // The workers were woken when the group was scheduled.
            PushReady(second, last);
            ExecuteJob(list, version + 2, decrement);
            return -1;
        }
    }
    if (decrement & kGroupQueuedBit)
        ClearQueuedBit(group);
    return 0;
}

void JobWorkerQueue::ClearQueuedBit(JobGroupRecord* group)
{
    const uint32_t remaining = group->pending.fetch_sub(kGroupQueuedBit, std::memory_order_seq_cst) - kGroupQueuedBit;
    if (remaining != 0)
        return;
    // Every job is done, but the thread that finished the last one may not
    // have published the finished version yet; the record is ours once it has.
    while (GroupVersion(group) & 1)
        SpinWaitPause();
    ReturnGroupNode(group->node);
}

int JobWorkerQueue::ExecuteJob(JobRecord* job, uint64_t doneVersion, uint32_t decrement)
{
    m_PendingJobCount.fetch_sub(1, std::memory_order_seq_cst);
    JobGroupRecord* group = job->group;
    // Read before the count drops: from then on another thread may finish the
    // group and hand the record to new work.
    const JobFunction combine = group->combine;
    void* const combineData = group->combineData;
    if (IsRealDependency(group->dependency))
        FinishDependencyFirst(group);

    CallJob(job);

    uint32_t remaining = group->pending.fetch_sub(decrement, std::memory_order_seq_cst) - decrement;
    if (combine != nullptr && (remaining & kGroupCountMask) == 1)
    {
        combine(combineData);
        remaining = group->pending.fetch_sub(1, std::memory_order_seq_cst) - 1;
    }
    else if ((remaining & kGroupCountMask) != 0)
    {
        ReturnJobRecord(job);
        return 0;
    }

    // The group is finished: publish it and release what waited for it.
    JobRecord* dependents = ExchangeGroupHead(group, doneVersion);
    JobRecord* readyFirst = nullptr;
    JobRecord* readyLast = nullptr;
    JobRecord* waitersFirst = nullptr;
    JobRecord* waitersLast = nullptr;
    uint32_t readyCount = 0;
    for (JobRecord* record = dependents; record != nullptr;)
    {
        JobRecord* next = NextJob(record);
        SetNextJob(record, nullptr);
        const bool isWaiter = record->group == nullptr && record->function.plain == SignalJobWaiter;
        JobRecord*& first = isWaiter ? waitersFirst : readyFirst;
        JobRecord*& last = isWaiter ? waitersLast : readyLast;
        if (last != nullptr)
            SetNextJob(last, record);
        else
            first = record;
        last = record;
        if (isWaiter)
            SignalJobWaiter(record->data);
        else
            ++readyCount;
        record = next;
    }
    if (readyFirst != nullptr)
    {
        PushReady(readyFirst, readyLast);
        ReleaseWorkers(readyCount);
    }
    if (waitersFirst != nullptr)
        ReturnJobRecords(waitersFirst, waitersLast);
    if (remaining == 0)
        ReturnGroupNode(group->node);
    ReturnJobRecord(job);
    return 1;
}

int JobWorkerQueue::ExecuteReadyJob(JobRecord* job)
{
    // Ready jobs belong to running groups; finishing takes the version one
    // step further.
    return ExecuteJob(job, GroupVersion(job->group) + 1, 1);
}

void JobWorkerQueue::FinishDependencyFirst(JobGroupRecord* group)
{
    JobGroupRecord* dependency = group->dependency;
    const uint32_t dependencyVersion = group->dependencyVersion;
    const VersionedPointer head = LoadGroupHead(dependency);
    if (IsGroupPendingFor(head.version, dependencyVersion) &&
        StartGroup(dependency, static_cast<JobRecord*>(head.pointer), head.version, 1) > 0)
        return;
    while (IsGroupRunningFor(GroupVersion(dependency), dependencyVersion))
    {
        auto* job = static_cast<JobRecord*>(m_ReadyStack->Pop());
        if (job != nullptr)
            ExecuteReadyJob(job);
        else
            SpinWaitPause();
    }
}

bool JobWorkerQueue::RunReadyJob()
{
    auto* job = static_cast<JobRecord*>(m_ReadyStack->Pop());
    if (job == nullptr)
        return false;
    ExecuteReadyJob(job);
    return true;
}

bool JobWorkerQueue::RunQueuedGroup()
{
    LockFreeQueueNode* node = m_QueuedGroups->Dequeue();
    if (node == nullptr)
        return false;
    // The FIFO hands back another node carrying the same payload; it is the
    // group's node from now on.
    auto* group = static_cast<JobGroupRecord*>(node->payload[0]);
    group->node = node;
    const VersionedPointer head = LoadGroupHead(group);
    if (head.pointer != nullptr && (head.version & 1) == 0)
        StartGroup(group, static_cast<JobRecord*>(head.pointer), head.version, kGroupQueuedBit | 1);
    else
        ClearQueuedBit(group); // started meanwhile by a waiting thread or by chaining
    return true;
}

bool JobWorkerQueue::RunOneJob()
{
    return RunReadyJob() || RunQueuedGroup();
}

constexpr int kWaiterSpinRounds = 1000;

void JobWorkerQueue::Wait(JobGroupRecord* group, uint32_t version)
{
    // The default dependency is never started: it counts as done.
    if (!IsRealDependency(group))
        return;
    const bool maySleep = IsMainThread();
    // The main thread spins a little before it sleeps: a short job usually
    // finishes within that, and then neither side pays for a kernel wake-up.
    int spinsLeft = kWaiterSpinRounds;
    for (;;)
    {
        const VersionedPointer head = LoadGroupHead(group);
        if (IsGroupPendingFor(head.version, version))
        {
            // A pending group always lists its jobs: an empty list is a torn
            // read of a group another thread has just started, so look again.
            if (head.pointer == nullptr)
                continue;
            if (StartGroup(group, static_cast<JobRecord*>(head.pointer), head.version, 1) > 0)
                return;
            continue;
        }
        if (!IsGroupRunningFor(head.version, version))
            return;

        auto* job = static_cast<JobRecord*>(m_ReadyStack->Pop());
        if (job != nullptr)
        {
            ExecuteReadyJob(job);
            continue;
        }
        // Only the main thread sleeps: a worker that slept here would hold
        // back the jobs it could otherwise run.
        if (maySleep && spinsLeft > 0)
        {
            --spinsLeft;
            SpinWaitPause();
        }
        else if (maySleep)
        {
            JobWaiter* waiter = CurrentThreadJobWaiter();
            if (waiter != nullptr && AddWaiter(group, version, waiter))
                waiter->semaphore.Wait();
        }
        else
        {
            SpinWaitPause();
        }
    }
}

bool JobWorkerQueue::AddWaiter(JobGroupRecord* group, uint32_t version, JobWaiter* waiter)
{
    JobRecord* record = TakeJobRecord();
    if (record == nullptr)
        return false;
    record->function.plain = SignalJobWaiter;
    record->data = waiter;
    record->flags = 0;
    record->group = nullptr;
    if (AttachToGroup(group, record, record, version - 1))
        return true;
    ReturnJobRecord(record);
    return false;
}

void JobWorkerQueue::SetWorkersPriority(int32_t level)
{
    // Workers not started yet take the level when they start.
    std::lock_guard<std::mutex> lock(m_StartLock);
    for (int32_t i = 0; i < m_WorkerCount; ++i)
        m_Threads[i].SetPriorityLevel(level);
}

void JobWorkerQueue::Shutdown(int32_t quitMode)
{
    {
        std::lock_guard<std::mutex> lock(m_StartLock);
        int32_t running = kJobQueueRunning;
        if (!m_QuitMode.compare_exchange_strong(running, quitMode, std::memory_order_seq_cst))
            return;
    }
    for (int32_t i = 0; i < m_WorkerCount; ++i)
        m_Semaphore.Release(1);
    for (int32_t i = 0; i < m_WorkerCount; ++i)
        m_Threads[i].Join(true);
    if (m_Threads != nullptr)
    {
        for (int32_t i = m_WorkerCount - 1; i >= 0; --i)
            m_Threads[i].~EngineThread();
        FreeLabeled(m_Threads, kMemThread);
        m_Threads = nullptr;
    }

    // Groups still queued were started by waiting threads or never run;
    // finished ones go back to the pool, the rest stay with their holders.
    if (m_QueuedGroups != nullptr)
    {
        while (LockFreeQueueNode* node = m_QueuedGroups->Dequeue())
        {
            auto* group = static_cast<JobGroupRecord*>(node->payload[0]);
            group->node = node;
            ClearQueuedBit(group);
        }
    }

    if (JobGroupRecord* defaultGroup = m_DefaultDependency.group)
    {
        // Finished before it goes back to the pool, so that a dependency on it
        // still reads "finished" once the record serves other work.
        ExchangeGroupHead(defaultGroup, GroupVersion(defaultGroup) + 2);
        ReturnGroupNode(defaultGroup->node);
    }
    m_DefaultDependency = JobSyncPoint{};
    // Other queues may still be running on the shared pools; only the last
    // one to stop frees them.
    if (m_HasPools)
        ReleaseJobRecordPools();
    m_HasPools = false;
    DestroyLockFreeQueue(m_QueuedGroups);
    DestroyLockFreeStack(m_ReadyStack);
    m_QueuedGroups = nullptr;
    m_ReadyStack = nullptr;
}
