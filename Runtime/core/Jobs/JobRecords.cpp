/*
 * Keeps job and group records in two process-wide lock-free stacks and builds groups out of them.
 * Building takes a group node, chains the jobs to it and publishes them in the group's head, whose
 * version carries over from the previous use. Later changes to the head go through one
 * compare-and-swap, which the exchange and attach functions retry until it succeeds or the version
 * no longer fits. The pools must have been acquired before a record is taken or returned, because
 * those paths use the pool pointers without a null check.
 */
#include "Runtime/core/Jobs/JobRecords.h"

#include <new>

#include "Runtime/core/Assert.h"
#include "Runtime/core/Threads/RecursiveLock.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// Written only under the lock, while no queue uses the pools (the first
// acquire, the last release); read on the hot path without it.
std::atomic<LockFreeStack*> s_GroupPool{nullptr};
std::atomic<LockFreeStack*> s_JobPool{nullptr};
// Acquires not yet matched by a release; read and changed only under PoolLock.
int32_t s_PoolUsers = 0;

// The function-local static is built by the first caller, so the lock does not depend on the
// initialisation order of other globals.
RecursiveLock& PoolLock()
{
    static RecursiveLock s_Lock;
    return s_Lock;
}

// Reaches only records that sit in the pools; one still held elsewhere is not freed here. The
// group pool holds nodes, and each group record hangs from its node's payload, so it is freed
// before the node. The next link is read first because it lies in the memory being freed.
void FreePooledRecords(LockFreeStack* groupPool, LockFreeStack* jobPool)
{
    for (LockFreeNode* node = groupPool->PopAll(); node != nullptr;)
    {
        LockFreeNode* next = node->next;
        FreeLabeled(static_cast<LockFreeQueueNode*>(node)->payload[0], kMemThread);
        FreeLabeled(node, kMemThread);
        node = next;
    }
    for (LockFreeNode* job = jobPool->PopAll(); job != nullptr;)
    {
        LockFreeNode* next = job->next;
        FreeLabeled(job, kMemThread);
        job = next;
    }
}

LockFreeQueueNode* NewGroupNode()
{
    void* nodeMemory =
        AllocateLabeled(sizeof(LockFreeQueueNode), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    void* groupMemory =
        AllocateLabeled(sizeof(JobGroupRecord), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    if (nodeMemory == nullptr || groupMemory == nullptr)
    {
        FreeLabeled(nodeMemory, kMemThread);
        FreeLabeled(groupMemory, kMemThread);
        return nullptr;
    }
    auto* node = new (nodeMemory) LockFreeQueueNode();
    auto* group = new (groupMemory) JobGroupRecord();
    // Zeroed once: a recycled record keeps its version, so that sync points
    // of its earlier uses stay finished.
    group->head.parts.pointer = nullptr;
    group->head.parts.version = 0;
    group->pending.store(0, std::memory_order_relaxed);
    group->lastJob = nullptr;
    group->combine = nullptr;
    group->combineData = nullptr;
    group->isDefaultDependency.store(false, std::memory_order_relaxed);
    node->payload[0] = group;
    return node;
}
} // namespace

bool AcquireJobRecordPools()
{
    RecursiveLockScope scope(PoolLock());
    if (s_PoolUsers == 0)
    {
        LockFreeStack* groupPool = CreateLockFreeStack();
        LockFreeStack* jobPool = CreateLockFreeStack();
        if (groupPool == nullptr || jobPool == nullptr)
        {
            DestroyLockFreeStack(groupPool);
            DestroyLockFreeStack(jobPool);
            return false;
        }
        // Stored only once both stacks exist, so a failed acquire leaves the pointers null and the
        // user count at 0, and a later call can try again.
        s_GroupPool.store(groupPool, std::memory_order_release);
        s_JobPool.store(jobPool, std::memory_order_release);
    }
    ++s_PoolUsers;
    return true;
}

void ReleaseJobRecordPools()
{
    RecursiveLockScope scope(PoolLock());
    if (!VELTO_ASSERT(s_PoolUsers > 0, "ReleaseJobRecordPools(): the pools are not in use"))
        return;
    if (--s_PoolUsers > 0)
        return;
    LockFreeStack* groupPool = s_GroupPool.exchange(nullptr, std::memory_order_acq_rel);
    LockFreeStack* jobPool = s_JobPool.exchange(nullptr, std::memory_order_acq_rel);
    FreePooledRecords(groupPool, jobPool);
    DestroyLockFreeStack(groupPool);
    DestroyLockFreeStack(jobPool);
}

bool JobRecordPoolsExist()
{
    return s_GroupPool.load(std::memory_order_acquire) != nullptr;
}

// Allocates only when the pool is empty; such a record joins the pool when it is returned. A
// recycled record can still carry the function, data and flags of its last use, so the taker must
// set them.
JobRecord* TakeJobRecord()
{
    LockFreeNode* pooled = s_JobPool.load(std::memory_order_acquire)->Pop();
    if (pooled != nullptr)
        return static_cast<JobRecord*>(pooled);
    void* memory = AllocateLabeled(sizeof(JobRecord), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) JobRecord() : nullptr;
}

void ReturnJobRecord(JobRecord* job)
{
    s_JobPool.load(std::memory_order_acquire)->Push(job);
}

// Expects first to lead to last through the next links, as the list built in AllocateJobGroup
// does.
void ReturnJobRecords(JobRecord* first, JobRecord* last)
{
    s_JobPool.load(std::memory_order_acquire)->PushRange(first, last);
}

// The payload keeps pointing at the group record, so pushing the node returns both together.
void ReturnGroupNode(LockFreeQueueNode* node)
{
    s_GroupPool.load(std::memory_order_acquire)->Push(node);
}

JobGroupRecord* AllocateJobGroup(uint32_t count, JobSyncPoint dependency)
{
    auto* node = static_cast<LockFreeQueueNode*>(s_GroupPool.load(std::memory_order_acquire)->Pop());
    if (node == nullptr)
        node = NewGroupNode();
    if (node == nullptr)
        return nullptr;
    auto* group = static_cast<JobGroupRecord*>(node->payload[0]);
    group->node = node;
    // Drops the link left from the node's earlier use, so that it does not lead to an unrelated
    // node.
    SetNodeNext(node, nullptr);

    JobRecord* first = nullptr;
    JobRecord* last = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        JobRecord* job = TakeJobRecord();
        if (job == nullptr)
        {
            // Out of memory was reported by the allocator; hand back what
            // was taken so that nothing is lost.
            if (first != nullptr)
                ReturnJobRecords(first, last);
            ReturnGroupNode(node);
            return nullptr;
        }
        job->group = group;
        SetNextJob(job, nullptr);
        if (last != nullptr)
            SetNextJob(last, job);
        else
            first = job;
        last = job;
    }

    group->lastJob = last;
    group->pending.store(count, std::memory_order_relaxed);
    group->combine = nullptr;
    group->combineData = nullptr;
    group->dependency = dependency.group;
    group->dependencyVersion = dependency.version;
    group->isDefaultDependency.store(false, std::memory_order_relaxed);
    // The version stays: it is the pending version of this use.
    for (;;)
    {
        // The two halves of the head are read separately; a mismatched pair only fails the swap
        // and is read again. Keeping the version separates old uses from new: if the last use
        // ended at 8, its sync point (8) still sees a finished group, while the new use's sync
        // point (10) sees a pending one.
        const VersionedPointer seen = LoadGroupHead(group);
        if (CompareAndSwapGroupHead(group, seen, VersionedPointer{first, seen.version}))
            break;
    }
    return group;
}

JobGroupRecord* CreateParallelJobGroup(JobIndexedFunction function, void* data, uint32_t count, JobFunction combine,
                                       JobSyncPoint dependency)
{
    // A larger count could let an index run into the flag bits that share the word with it.
    if (!VELTO_ASSERT(count <= kJobIndexMask, "CreateParallelJobGroup(): %u jobs exceed the index bits (at most %u)",
                      count, static_cast<uint32_t>(kJobIndexMask)))
        return nullptr;
    JobGroupRecord* group = AllocateJobGroup(count, dependency);
    if (group == nullptr)
        return nullptr;
    uint32_t index = 0;
    // The list is in creation order, so indices rise from 0 along it; job 5 gets the flags
    // 0x40000005.
    for (auto* job = static_cast<JobRecord*>(LoadGroupHead(group).pointer); job != nullptr; job = NextJob(job))
    {
        job->function.indexed = function;
        job->data = data;
        job->flags = index++ | kJobFlagIndexed;
    }
    group->combine = combine;
    group->combineData = data;
    // The combine job is counted before anything runs, so the count cannot reach zero when the
    // last indexed job ends: 8 jobs with a combine job start at 9.
    if (combine != nullptr)
        group->pending.fetch_add(1, std::memory_order_relaxed);
    return group;
}

JobGroupRecord* CreateSingleJobGroup(JobFunction function, void* data, JobSyncPoint dependency)
{
    JobGroupRecord* group = AllocateJobGroup(1, dependency);
    if (group == nullptr)
        return nullptr;
    JobRecord* job = group->lastJob;
    job->function.plain = function;
    job->data = data;
    job->flags = 0;
    return group;
}

bool CompareAndSwapGroupHead(JobGroupRecord* group, VersionedPointer expected, VersionedPointer desired)
{
    // Pointer and version are compared as one value, so a head that holds the same pointer again
    // under another version does not match.
    return __sync_bool_compare_and_swap(&group->head.whole, PackVersionedPointer(expected),
                                        PackVersionedPointer(desired));
}

// Taking the list and setting the version is a single step. When the version changes, a job being
// attached at that moment is either in the returned list or refused by AttachToGroup, so none is
// lost.
JobRecord* ExchangeGroupHead(JobGroupRecord* group, uint64_t version)
{
    for (;;)
    {
        const VersionedPointer seen = LoadGroupHead(group);
        if (CompareAndSwapGroupHead(group, seen, VersionedPointer{nullptr, version}))
            return static_cast<JobRecord*>(seen.pointer);
    }
}

bool AttachToGroup(JobGroupRecord* group, JobRecord* first, JobRecord* last, uint32_t version)
{
    for (;;)
    {
        const VersionedPointer seen = LoadGroupHead(group);
        if (static_cast<uint32_t>(seen.version) != version)
            return false;
        // Set again on each try, since another thread may have changed the list in between. After
        // a false result, last can still link to jobs of a list it never joined, so the caller
        // must not follow that link.
        SetNextJob(last, static_cast<JobRecord*>(seen.pointer));
        if (CompareAndSwapGroupHead(group, seen, VersionedPointer{first, seen.version}))
            return true;
    }
}

uint32_t GroupJobCount(const JobGroupRecord* group)
{
    // The mask removes the queued bit: 0x80000005 with a combine job gives 5 and then 4. The test
    // for a count above 0 keeps a finished group from wrapping around.
    uint32_t count = group->pending.load(std::memory_order_acquire) & kGroupCountMask;
    if (group->combine != nullptr && count > 0)
        --count;
    return count;
}
