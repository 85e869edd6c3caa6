/*
 * Chains newly built groups through their queue nodes and hands the whole chain to the engine
 * queue in one call. Both submit paths first wait on the caller's sync point, then run the work on
 * the spot if there is no job system, or else build a group for Append. Append fills the sync
 * point and kicks once the job count reaches the limit.
 */
#include "Runtime/core/Jobs/JobBatcher.h"

#include <algorithm>

#include "Runtime/core/Jobs/JobRecords.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Jobs/JobWorkerQueue.h"

JobBatcher::JobBatcher(uint32_t flags, int32_t batchLimit)
    : m_FirstGroup(nullptr)
    , m_LastGroup(nullptr)
    , m_BatchLimit(batchLimit)
    , m_JobCount(0)
{
    const JobWorkerQueue* queue = JobWorkerQueueInstance();
    if (queue != nullptr && !(flags & kJobBatcherNoDefaultDependency))
        m_DefaultDependency = queue->GetDefaultDependency();
    // The limit is fixed here and is at least 1; with 1, every Append kicks at once.
    if (m_BatchLimit == kJobBatchWorkerCount)
        m_BatchLimit = std::max(queue != nullptr ? queue->GetWorkerCount() : 0, 1);
}

JobBatcher::~JobBatcher()
{
    if (m_JobCount != 0 || m_FirstGroup != nullptr)
        Kick();
}

void JobBatcher::Submit(JobSyncPoint& syncPoint, JobFunction function, void* data, JobSyncPoint dependency)
{
    WaitJobSyncPoint(syncPoint);
    if (!JobSystemExists())
    {
        function(data);
        return;
    }
    JobGroupRecord* group =
        CreateSingleJobGroup(function, data, dependency.group != nullptr ? dependency : m_DefaultDependency);
    if (group != nullptr)
        Append(syncPoint, group, 1);
}

void JobBatcher::SubmitParallel(JobSyncPoint& syncPoint, JobIndexedFunction function, void* data, uint32_t count,
                                JobFunction combine, JobSyncPoint dependency)
{
    WaitJobSyncPoint(syncPoint);
    if (count == 0)
        return;
    if (!JobSystemExists())
    {
        for (uint32_t index = 0; index < count; ++index)
            function(data, index);
        if (combine != nullptr)
            combine(data);
        return;
    }
    JobGroupRecord* group = CreateParallelJobGroup(function, data, count, combine,
                                                   dependency.group != nullptr ? dependency : m_DefaultDependency);
    if (group != nullptr)
        Append(syncPoint, group, count);
}

void JobBatcher::Append(JobSyncPoint& syncPoint, JobGroupRecord* group, uint32_t jobCount)
{
    // Queued from creation: the worker that later takes it out of the FIFO
    // clears the bit, even when a waiting thread has run it by then.
    group->pending.fetch_or(kGroupQueuedBit, std::memory_order_relaxed);
    if (m_LastGroup != nullptr)
        SetNodeNext(m_LastGroup->node, group->node);
    else
        m_FirstGroup = group;
    m_LastGroup = group;
    // The group still has its pending version V, and the sync point names V + 2, the finished one:
    // version 6 gives 8. This must come before the kick below, after which a worker may move the
    // version on.
    syncPoint = JobSyncPoint{group, static_cast<uint32_t>(GroupVersion(group) + 2)};

    m_JobCount += static_cast<int32_t>(jobCount);
    // A group is never split: with a limit of 4, a submit of 3 jobs stays, and a further one of 2
    // makes 5 and kicks all of them.
    if (m_BatchLimit != kJobBatchNeverKick && m_JobCount >= m_BatchLimit)
        Kick();
}

void JobBatcher::Kick()
{
    if (m_FirstGroup != nullptr)
    {
        if (JobWorkerQueue* queue = JobWorkerQueueInstance())
            queue->KickBatch(m_FirstGroup, m_LastGroup);
    }
    // The chain now belongs to the queue, so the next Append must start a new one instead of
    // linking onto a node already handed over.
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_JobCount = 0;
}
