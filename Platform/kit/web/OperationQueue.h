#pragma once
// OperationQueue: a named FIFO of operations run on worker threads, at most a
// fixed number at once (one, in order, unless made wider): the queue sensor
// samples are delivered on, and the web connections' two queues. Workers start
// as operations need them and stay; the destructor lets every queued operation
// run and joins them. The width may be changed at any time: a narrower queue
// starts no new operation until the running ones are below it.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kit
{
class OperationQueue
{
public:
    OperationQueue()
        : OperationQueue(std::string(), 1)
    {
    }
    OperationQueue(std::string name, int32_t maxConcurrentOperations);
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    void AddOperation(std::function<void()> operation);
    // Returns once nothing is queued or running.
    void WaitUntilAllOperationsAreFinished();
    // Values below 1 count as 1.
    void SetMaxConcurrentOperationCount(int32_t count);
    int32_t GetMaxConcurrentOperationCount() const;
    const std::string& GetName() const { return m_Name; }

    // The queue whose operation the calling thread runs, or null.
    static const OperationQueue* Current();

private:
    void Work();
    void StartWorkersLocked();

    const std::string m_Name;
    mutable std::mutex m_Lock;
    std::condition_variable m_Signal;   // workers: an operation may start
    std::condition_variable m_Finished; // WaitUntilAllOperationsAreFinished
    std::deque<std::function<void()>> m_Operations;
    int32_t m_MaxConcurrent;
    int32_t m_Running = 0;
    int32_t m_Idle = 0;
    bool m_Stopping = false;
    std::vector<std::thread> m_Workers;
};
} // namespace kit
