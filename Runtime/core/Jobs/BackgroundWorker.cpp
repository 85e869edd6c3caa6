#include "Runtime/core/Jobs/BackgroundWorker.h"

#include <atomic>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobWorkerQueue.h"
#include "Runtime/core/Threads/EngineThread.h"
#include "Runtime/core/Threads/LockFreeQueue.h"
#include "Runtime/core/Threads/LockFreeStack.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
constexpr int32_t kBackgroundWorkerThreads = 16;
constexpr uint64_t kBackgroundTempAllocatorSize = 32768;

std::atomic<BackgroundWorker*> s_BackgroundWorker{nullptr};

struct CompletionRecord
{
    JobFunction callback;
    void* data;
};

// The queue hands back a different node than the one enqueued, carrying the
// same payload, so a node and its record are two blocks that travel together
// through the payload's first word.
CompletionRecord* RecordOf(LockFreeQueueNode* node)
{
    return static_cast<CompletionRecord*>(node->payload[0]);
}

void FreeCompletionNodes(LockFreeNode* node)
{
    while (node != nullptr)
    {
        LockFreeNode* next = node->next;
        FreeLabeled(RecordOf(static_cast<LockFreeQueueNode*>(node)), kMemThread);
        FreeLabeled(node, kMemThread);
        node = next;
    }
}
} // namespace

BackgroundWorker::BackgroundWorker()
    : m_Queue(VELTO_NEW(JobWorkerQueue, kMemJobScheduler, kBackgroundWorkerThreads, kBackgroundTempAllocatorSize, -1,
                        0u, "BackgroundWorker", "BackgroundWorker", kJobWorkersStartOnDemand))
    , m_Completions(CreateLockFreeQueue())
    , m_FreeNodes(CreateLockFreeStack())
    , m_QueuedCompletions(0)
{
    if (m_Queue != nullptr)
        m_Queue->SetWorkersPriority(kThreadPriorityLowest);
}

BackgroundWorker::~BackgroundWorker()
{
    if (m_Queue != nullptr)
    {
        m_Queue->Shutdown(kJobQueueQuitWhenIdle);
        VELTO_DELETE(m_Queue, kMemJobScheduler);
    }
    if (m_Completions != nullptr && m_FreeNodes != nullptr)
    {
        // Dropped, not called: the main thread no longer runs them.
        while (LockFreeQueueNode* node = m_Completions->Dequeue())
            m_FreeNodes->Push(node);
    }
    if (m_FreeNodes != nullptr)
        FreeCompletionNodes(m_FreeNodes->PopAll());
    DestroyLockFreeQueue(m_Completions);
    DestroyLockFreeStack(m_FreeNodes);
}

bool BackgroundWorker::IsValid() const
{
    return m_Queue != nullptr && m_Queue->IsValid() && m_Completions != nullptr && m_FreeNodes != nullptr;
}

JobSyncPoint BackgroundWorker::ScheduleJob(JobFunction function, void* data, JobSyncPoint dependency)
{
    return m_Queue->ScheduleJob(function, data, dependency, 0);
}

void BackgroundWorker::Post(JobFunction callback, void* data)
{
    auto* node = static_cast<LockFreeQueueNode*>(m_FreeNodes->Pop());
    if (node == nullptr)
    {
        void* nodeMemory =
            AllocateLabeled(sizeof(LockFreeQueueNode), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
        void* recordMemory =
            AllocateLabeled(sizeof(CompletionRecord), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
        if (nodeMemory == nullptr || recordMemory == nullptr)
        {
            FreeLabeled(nodeMemory, kMemThread);
            FreeLabeled(recordMemory, kMemThread);
            return;
        }
        node = new (nodeMemory) LockFreeQueueNode();
        node->payload[0] = new (recordMemory) CompletionRecord();
    }
    CompletionRecord* record = RecordOf(node);
    record->callback = callback;
    record->data = data;
    m_Completions->Enqueue(node);
    m_QueuedCompletions.fetch_add(1, std::memory_order_release);
}

void BackgroundWorker::RunCompletions()
{
    if (!IsMainThread())
    {
        // Completions belong to the main thread; running them here would race
        // with everything they touch there.
        EngineLogFormat(__FILE__, __LINE__, kLogModeAssertion,
                        "BackgroundWorker::RunCompletions(): called off the main thread; completions left queued");
        return;
    }
    // Only what was queued on entry: a completion posted during the pass, even
    // by a completion itself, waits for the next frame, so the pass ends.
    uint32_t count = m_QueuedCompletions.load(std::memory_order_acquire);
    for (; count != 0; --count)
    {
        LockFreeQueueNode* node = m_Completions->Dequeue();
        if (node == nullptr)
            break; // counted, but its enqueue is not linked yet: next frame
        m_QueuedCompletions.fetch_sub(1, std::memory_order_relaxed);
        const CompletionRecord record = *RecordOf(node);
        m_FreeNodes->Push(node);
        record.callback(record.data);
    }
}

BackgroundWorker* BackgroundWorkerInstance()
{
    return s_BackgroundWorker.load(std::memory_order_acquire);
}

bool CreateBackgroundWorker()
{
    if (BackgroundWorkerInstance() != nullptr)
        return true;
    BackgroundWorker* worker = VELTO_NEW(BackgroundWorker, kMemThread);
    if (worker == nullptr)
        return false;
    if (!worker->IsValid())
    {
        VELTO_DELETE(worker, kMemThread);
        return false;
    }
    s_BackgroundWorker.store(worker, std::memory_order_release);
    return true;
}

void DestroyBackgroundWorker()
{
    BackgroundWorker* worker = s_BackgroundWorker.exchange(nullptr, std::memory_order_acq_rel);
    VELTO_DELETE(worker, kMemThread);
}
