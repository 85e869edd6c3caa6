#pragma once
// The pooled records behind every job and group, shared by all job queues of
// the process. Only the job machinery includes this file.
//
// A group record cycles: in the pool -> pending (version V, its jobs listed,
// perhaps queued in a FIFO) -> running (V + 1, its list now holds dependents:
// jobs of other groups and waiter records) -> finished (V + 2, empty list) ->
// back in the pool once no FIFO holds it any more. V + 2 is also the pending
// version of the record's next use.
//
// Records are never freed while a queue runs: a thread that lost a race may
// still read a record's next word, so records only move between pools and
// users. The pools live from the first queue's construction until the last
// queue's shutdown.
#include <atomic>
#include <cstdint>

#include "Runtime/core/Jobs/JobTypes.h"
#include "Runtime/core/Threads/LockFreeQueue.h"
#include "Runtime/core/Threads/LockFreeStack.h"
#include "Runtime/core/Threads/VersionedPointer.h"

enum : uint32_t
{
    kJobFlagIndexed = 1u << 30, // called as function(data, index)
    kJobFlagListed = 1u << 31,  // a plain job of a job list
    kJobIndexMask = kJobFlagIndexed - 1,

    kGroupQueuedBit = 0x80000000u, // the group's node sits in a FIFO (or a batch)
    kGroupCountMask = 0x7fffffffu, // jobs not yet finished, the combine job counting as one
};

struct JobRecord : LockFreeNode
{
    union
    {
        JobFunction plain;
        JobIndexedFunction indexed;
    } function;
    void* data;
    uint32_t flags;
    JobGroupRecord* group; // null in waiter records
};

struct alignas(16) JobGroupRecord
{
    // {job list while pending, dependents while running; 64-bit version}
    AtomicVersionedPointer head;
    std::atomic<uint32_t> pending;
    JobRecord* lastJob;
    JobFunction combine;
    void* combineData;
    // The four-word node that carries the group through a FIFO and the group
    // pool; its first payload word points back at the group.
    LockFreeQueueNode* node;
    JobGroupRecord* dependency;
    uint32_t dependencyVersion;
    // Set on the empty groups queues hand out as their default dependency,
    // which count as no dependency on every queue.
    std::atomic<bool> isDefaultDependency;
};

// The pools are counted by the queues that use them: created by the first
// queue, emptied and destroyed when the last one shuts down. False when they
// could not be created.
bool AcquireJobRecordPools();
void ReleaseJobRecordPools();
bool JobRecordPoolsExist();

// A group of count jobs (fields other than the job list, count, dependency and
// group left to the caller), its head {first job, version unchanged}. Expects
// the pools to exist.
JobGroupRecord* AllocateJobGroup(uint32_t count, JobSyncPoint dependency);
// count indexed jobs (index i for job i) and the optional combine job, all on
// the same data.
JobGroupRecord* CreateParallelJobGroup(JobIndexedFunction function, void* data, uint32_t count, JobFunction combine,
                                       JobSyncPoint dependency);
// A one-job group of a plain job.
JobGroupRecord* CreateSingleJobGroup(JobFunction function, void* data, JobSyncPoint dependency);

JobRecord* TakeJobRecord();
void ReturnJobRecord(JobRecord* job);
void ReturnJobRecords(JobRecord* first, JobRecord* last);
void ReturnGroupNode(LockFreeQueueNode* node);

// Reads of a record's list links: atomic, since a thread that lost a pool race
// may be reading them.
inline JobRecord* NextJob(const JobRecord* job)
{
    return static_cast<JobRecord*>(__atomic_load_n(&job->next, __ATOMIC_ACQUIRE));
}

inline void SetNextJob(JobRecord* job, JobRecord* next)
{
    __atomic_store_n(&job->next, static_cast<LockFreeNode*>(next), __ATOMIC_RELEASE);
}

inline bool IsRealDependency(const JobGroupRecord* dependency)
{
    return dependency != nullptr && !dependency->isDefaultDependency.load(std::memory_order_relaxed);
}

inline uint64_t GroupVersion(const JobGroupRecord* group)
{
    return __atomic_load_n(&group->head.parts.version, __ATOMIC_ACQUIRE);
}

// The group's state as seen by a sync point with version S.
inline bool IsGroupPendingFor(uint64_t groupVersion, uint32_t syncVersion)
{
    return static_cast<uint32_t>(groupVersion) == syncVersion - 2;
}

inline bool IsGroupRunningFor(uint64_t groupVersion, uint32_t syncVersion)
{
    return static_cast<uint32_t>(groupVersion) == syncVersion - 1;
}

inline bool IsGroupFinishedFor(uint64_t groupVersion, uint32_t syncVersion)
{
    return static_cast<uint32_t>(static_cast<uint32_t>(groupVersion) - (syncVersion - 2)) >= 2;
}

// The group head. Reads take the two halves one at a time (version first), so
// a decision that needs both goes through a compare-and-swap that checks them.
inline VersionedPointer LoadGroupHead(const JobGroupRecord* group)
{
    return LoadVersionedPointer(group->head);
}
bool CompareAndSwapGroupHead(JobGroupRecord* group, VersionedPointer expected, VersionedPointer desired);
// Sets the head to {null, version} and returns the list it held.
JobRecord* ExchangeGroupHead(JobGroupRecord* group, uint64_t version);
// Links first..last in front of the group's list, keeping the version, while
// the low 32 bits of the version equal the given one; false once they differ.
bool AttachToGroup(JobGroupRecord* group, JobRecord* first, JobRecord* last, uint32_t version);

// The number of jobs a group adds to the pending-job count: its unfinished
// jobs, the combine job not counted.
uint32_t GroupJobCount(const JobGroupRecord* group);
