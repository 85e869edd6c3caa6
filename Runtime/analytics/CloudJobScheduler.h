#pragma once
// The cloud transport's worker: one thread ("Worker Thread") on which a
// handler's session intake, archiving and request preparation run one job at
// a time, in the order queued. Work that only these jobs touch needs no lock.
//
// Threading: Initialize and Shutdown on the owner's thread; QueueJob from any
// thread, but only between Initialize and Shutdown. Memory under CloudService.
#include <atomic>

class JobWorkerQueue;

namespace VeltoEngine::CloudWebService
{
using CloudJobFunction = void (*)(void* userData);

class ICloudJobScheduler
{
public:
    virtual bool Initialize() = 0;
    virtual bool Shutdown() = 0;
    virtual bool QueueJob(CloudJobFunction function, void* userData) = 0;
    virtual ~ICloudJobScheduler() = default;
};

class CloudJobScheduler final : public ICloudJobScheduler
{
public:
    CloudJobScheduler() = default;
    ~CloudJobScheduler() override;
    CloudJobScheduler(const CloudJobScheduler&) = delete;
    CloudJobScheduler& operator=(const CloudJobScheduler&) = delete;

    // False when already initialised (no second thread is started).
    bool Initialize() override;
    // Runs every job still queued, then joins the worker. False when not
    // initialised.
    bool Shutdown() override;
    // False (nothing queued) outside Initialize .. Shutdown.
    bool QueueJob(CloudJobFunction function, void* userData) override;

    bool IsInitialized() const { return m_Initialized; }

private:
    bool m_Initialized = false;
    std::atomic<JobWorkerQueue*> m_Queue{nullptr};
};
} // namespace VeltoEngine::CloudWebService
