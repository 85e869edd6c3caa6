#pragma once
// The light types every user of the job system shares: job functions, the
// handle of scheduled work and the submit flags. Headers that only hold sync
// points include this file, never the queue.
#include <cstdint>

struct JobGroupRecord;

using JobFunction = void (*)(void* data);
using JobIndexedFunction = void (*)(void* data, uint32_t index);

// The handle of scheduled work. A null group means there is nothing to wait
// for. The version is the group's pending version plus 2, truncated to 32 bits:
// the group reads version - 2 while pending, version - 1 while running and
// version or more once finished. Group records are reused, but their versions
// only grow, so a handle that saw its work finish keeps reporting it finished.
struct JobSyncPoint
{
    JobGroupRecord* group = nullptr;
    uint32_t version = 0;
};

// One plain job of a job list.
struct JobListEntry
{
    JobFunction function;
    void* data;
};

enum JobSubmitFlags : uint32_t
{
    // Push the jobs straight onto the ready stack; otherwise the group is
    // appended to the FIFO of queued groups and started in order.
    kJobSubmitReadyNow = 1,
    // Without an explicit dependency, depend on nothing rather than on the
    // queue's default dependency.
    kJobSubmitNoDefaultDependency = 2,
};
