/*
 * Runs queued closures on worker threads that are started on demand. AddOperation queues a closure
 * and wakes one worker, which takes it under m_Lock, runs it unlocked and then gives its slot
 * back. The queue, the width and the counts of running and idle workers change together under that
 * lock.
 */
#include "Platform/kit/web/OperationQueue.h"

#include <algorithm>

namespace kit
{
namespace
{
thread_local const OperationQueue* t_CurrentOperationQueue = nullptr;
}

OperationQueue::OperationQueue(std::string name, int32_t maxConcurrentOperations)
    : m_Name(std::move(name))
    , m_MaxConcurrent(std::max(maxConcurrentOperations, 1))
{
}

OperationQueue::~OperationQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stopping = true;
    }
    m_Signal.notify_all();
    // Joined without holding m_Lock, which the workers need to empty the queue and leave.
    for (std::thread& worker : m_Workers)
        worker.join();
}

void OperationQueue::AddOperation(std::function<void()> operation)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Operations.push_back(std::move(operation));
        StartWorkersLocked();
    }
    // One operation more: one worker is enough (waking every idle worker of
    // a wide queue for each would cost more than the operation).
    m_Signal.notify_one();
}

void OperationQueue::WaitUntilAllOperationsAreFinished()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Finished.wait(lock, [this] { return m_Operations.empty() && m_Running == 0; });
}

void OperationQueue::SetMaxConcurrentOperationCount(int32_t count)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_MaxConcurrent = std::max(count, 1);
        StartWorkersLocked();
    }
    m_Signal.notify_all();
}

int32_t OperationQueue::GetMaxConcurrentOperationCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_MaxConcurrent;
}

const OperationQueue* OperationQueue::Current()
{
    return t_CurrentOperationQueue;
}

void OperationQueue::StartWorkersLocked()
{
    // One worker per operation that could start now and has no idle worker.
    const size_t startable = static_cast<size_t>(std::max(m_MaxConcurrent - m_Running, 0));
    size_t wanted = std::min(m_Operations.size(), startable);
    // With width 4, one worker running, none idle and five operations queued, three could start,
    // none has a worker waiting, and there is room for three more threads, so three are started.
    wanted = wanted > static_cast<size_t>(m_Idle) ? wanted - static_cast<size_t>(m_Idle) : 0;
    const size_t room = static_cast<size_t>(m_MaxConcurrent) > m_Workers.size()
                            ? static_cast<size_t>(m_MaxConcurrent) - m_Workers.size()
                            : 0;
    for (size_t i = 0; i < std::min(wanted, room); ++i)
    {
        // Counted as idle before the thread runs, so another AddOperation in the meantime does not
        // start a second worker for the same operation.
        ++m_Idle;
        m_Workers.emplace_back([this] { Work(); });
    }
}

void OperationQueue::Work()
{
    t_CurrentOperationQueue = this;
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;)
    {
        m_Signal.wait(
            lock, [this]
            { return (!m_Operations.empty() && m_Running < m_MaxConcurrent) || (m_Stopping && m_Operations.empty()); });
        // The wait ends with an empty queue only when stopping, so queued operations still run
        // first.
        if (m_Operations.empty())
            break; // stopping, nothing left
        std::function<void()> operation = std::move(m_Operations.front());
        m_Operations.pop_front();
        --m_Idle;
        ++m_Running;
        lock.unlock();
        operation();
        // Destroys what the closure captured while the lock is free, since a destructor may use
        // this queue, and before the operation counts as finished.
        operation = nullptr;
        lock.lock();
        --m_Running;
        ++m_Idle;
        if (m_Operations.empty() && m_Running == 0)
            m_Finished.notify_all();
        // A slot is free: one waiting worker may take the next operation.
        if (!m_Operations.empty())
            m_Signal.notify_one();
    }
    --m_Idle;
}
} // namespace kit
