#include "Runtime/core/Jobs/JobSyncPointList.h"

#include "Runtime/core/Assert.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Jobs/JobWorkerQueue.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// Real sync-point versions are always even (pending versions move in steps
// of 2 from 0), so an odd version marks a holder that carries a list.
constexpr uint32_t kOpenListTag = 1;

// The block: this header, then room for capacity sync points and one spare.
struct JobSyncPointListBlock
{
    int32_t capacity;
    int32_t count;
};

JobSyncPoint* Entries(JobSyncPointListBlock* list)
{
    return reinterpret_cast<JobSyncPoint*>(list + 1);
}

JobSyncPointListBlock* OpenList(const JobSyncPoint& holder)
{
    if (holder.version != kOpenListTag)
        return nullptr;
    return reinterpret_cast<JobSyncPointListBlock*>(holder.group);
}

size_t ListBlockSize(int32_t capacity)
{
    return sizeof(JobSyncPointListBlock) + sizeof(JobSyncPoint) * (static_cast<size_t>(capacity) + 1);
}
} // namespace

bool IsJobSyncPointListOpen(const JobSyncPoint& holder)
{
    return OpenList(holder) != nullptr;
}

void BeginJobSyncPointList(JobSyncPoint& holder, int32_t capacity)
{
    if (JobSyncPointListBlock* list = OpenList(holder))
        WaitJobSyncPointList(list);
    else
        WaitJobSyncPoint(holder);
    holder = JobSyncPoint{};
    if (capacity <= 0)
        return;
    void* memory =
        AllocateLabeled(ListBlockSize(capacity), 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return;
    auto* list = static_cast<JobSyncPointListBlock*>(memory);
    list->capacity = capacity;
    list->count = 0;
    for (int32_t i = 0; i <= capacity; ++i)
        Entries(list)[i] = JobSyncPoint{};
    holder = JobSyncPoint{reinterpret_cast<JobGroupRecord*>(list), kOpenListTag};
}

void SubmitParallelJobIntoList(JobSyncPoint& holder, JobIndexedFunction function, void* data, uint32_t count,
                               JobSyncPoint dependency, JobFunction combine, uint32_t flags)
{
    JobSyncPointListBlock* list = OpenList(holder);
    const bool listed = VELTO_ASSERT(list != nullptr, "SubmitParallelJobIntoList(): no sync-point list is open") &&
                        VELTO_ASSERT(list->count < list->capacity,
                                     "SubmitParallelJobIntoList(): the list is full (%d entries)", list->capacity);
    JobSyncPoint syncPoint;
    SubmitParallelJobAfter(syncPoint, function, data, count, dependency, combine, flags);
    if (!listed)
    {
        // Nowhere to keep the handle: finish the work now rather than lose it.
        WaitJobSyncPoint(syncPoint);
        return;
    }
    Entries(list)[list->count++] = syncPoint;
}

void EndJobSyncPointList(JobSyncPoint& holder, uint32_t flags)
{
    JobSyncPointListBlock* list = OpenList(holder);
    if (list == nullptr)
        return;
    holder = JobSyncPoint{};
    // With nothing listed the spare entry, which is empty, is the dependency.
    SubmitJobAfter(holder, WaitJobSyncPointList, list, Entries(list)[0], flags);
}

bool AreJobSyncPointListEntriesDone(const JobSyncPoint& holder)
{
    JobSyncPointListBlock* list = OpenList(holder);
    if (list == nullptr)
        return true;
    for (int32_t i = 0; i < list->count; ++i)
    {
        if (!IsJobSyncPointDone(Entries(list)[i]))
            return false;
    }
    return true;
}

void WaitJobSyncPointListEntries(const JobSyncPoint& holder)
{
    JobSyncPointListBlock* list = OpenList(holder);
    if (list == nullptr)
        return;
    for (int32_t i = 0; i < list->count; ++i)
        WaitJobSyncPointKeep(Entries(list)[i]);
}

void DiscardJobSyncPointList(JobSyncPoint& holder, bool waitFirst)
{
    JobSyncPointListBlock* list = OpenList(holder);
    if (list == nullptr)
        return;
    holder = JobSyncPoint{};
    if (waitFirst)
        WaitJobSyncPointList(list);
    else
        FreeLabeled(list, kMemTempJobAlloc);
}

void WaitJobSyncPointList(void* block)
{
    auto* list = static_cast<JobSyncPointListBlock*>(block);
    JobWorkerQueue* queue = JobWorkerQueueInstance();
    for (int32_t i = 0; i < list->count; ++i)
    {
        if (queue != nullptr)
            queue->Wait(Entries(list)[i]);
    }
    FreeLabeled(list, kMemTempJobAlloc);
}
