#include "Runtime/analytics/CloudJobScheduler.h"

#include "Runtime/core/Jobs/JobWorkerQueue.h"
#include "Runtime/memory/MemoryManager.h"

namespace VeltoEngine::CloudWebService
{
namespace
{
constexpr int32_t kCloudWorkerCount = 1;
constexpr uint64_t kCloudWorkerStackBytes = 32768;
constexpr uint32_t kBackgroundQueueFlags = 2;
constexpr int32_t kBelowDefaultPriority = 1;
} // namespace

CloudJobScheduler::~CloudJobScheduler()
{
    Shutdown();
}

bool CloudJobScheduler::Initialize()
{
    if (m_Initialized)
        return false;
    JobWorkerQueue* queue = VELTO_NEW(JobWorkerQueue, kMemCloudService, kCloudWorkerCount, kCloudWorkerStackBytes, -1,
                                      kBackgroundQueueFlags, "CloudJobScheduler", "Worker Thread");
    if (!queue->IsValid())
    {
        VELTO_DELETE(queue, kMemCloudService);
        return false;
    }
    queue->SetWorkersPriority(kBelowDefaultPriority);
    m_Queue.store(queue, std::memory_order_release);
    m_Initialized = true;
    return true;
}

bool CloudJobScheduler::Shutdown()
{
    if (!m_Initialized)
        return false;
    // Cleared before the join, so that a late QueueJob is refused instead of
    // reaching a queue that is going away.
    JobWorkerQueue* queue = m_Queue.exchange(nullptr, std::memory_order_acq_rel);
    queue->Shutdown(kJobQueueQuitWhenIdle);
    VELTO_DELETE(queue, kMemCloudService);
    m_Initialized = false;
    return true;
}

bool CloudJobScheduler::QueueJob(CloudJobFunction function, void* userData)
{
    JobWorkerQueue* queue = m_Queue.load(std::memory_order_acquire);
    if (queue == nullptr || function == nullptr)
        return false;
    queue->ScheduleJob(function, userData, JobSyncPoint(), 0);
    return true;
}
} // namespace VeltoEngine::CloudWebService
