#pragma once
// The GI kit's parallel work: the kit splits a solve into work items and
// hands one task record per thread to a thread group the engine supplies;
// each thread runs items of the shared context until none are left (or the
// record's stop query says to end early). RunOneWorkItem is safe on any
// number of threads at once.
#include <atomic>
#include <cstdint>

namespace Enlighten
{
class IStopQuery
{
public:
    virtual bool IsStopRequested() const = 0;

protected:
    ~IStopQuery() = default;
};

struct ThreadTask
{
    void* context = nullptr;
    const IStopQuery* stopQuery = nullptr;
    int32_t threadIndex = 0;
};

// A batch of count items: work(user, item, threadIndex) runs once for each
// item, on whichever thread takes it.
struct ParallelWorkContext
{
    std::atomic<int32_t> next{0};
    int32_t count = 0;
    void (*work)(void* user, int32_t item, int32_t threadIndex) = nullptr;
    void* user = nullptr;
};

// Runs the next item of the context (a ParallelWorkContext) when one is
// left; answers whether more items may remain.
bool RunOneWorkItem(void* context, int32_t threadIndex);

class IThreadGroup
{
public:
    virtual void Release() = 0;
    virtual ~IThreadGroup() = default;
    virtual void StartThreads() = 0;
    virtual void StopThreads() = 0;
    virtual int32_t GetThreadCount() const = 0;
    // One record per thread; returns when every thread finished its record.
    virtual void RunTasks(ThreadTask* tasks) = 0;
};
} // namespace Enlighten
