#pragma once
// PreloadManagerOperation: an operation run by the PreloadQueue. It has one step
// on the loading thread (RunOnLoadingThread) and main-thread steps
// (IntegrateStep until it answers finished, then FinishOnMainThread). The
// status moves 0 queued -> 1 loading-thread step done -> 2 done; the queue
// writes it after a full barrier, so a main thread that reads 1 also sees what
// the loading-thread step wrote.
#include <atomic>
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/files/loading/AsyncOperation.h"

class PreloadManagerOperation : public AsyncOperation
{
public:
    enum Status : int32_t
    {
        kStatusQueued = 0,
        kStatusPerformed = 1,
        kStatusDone = 2,
    };

    bool IsDone() override { return GetStatus() == kStatusDone; }
    float GetProgress() override { return m_Progress; }
    int32_t GetPriority() override { return m_Priority; }
    void SetPriority(int32_t priority) override { m_Priority = priority; }

    virtual void ReportTimings(float loadingThreadMs, float mainThreadMs, float timeSlicedMs, float totalMs)
    {
        (void)loadingThreadMs, (void)mainThreadMs, (void)timeSlicedMs, (void)totalMs;
    }
    virtual void RunOnLoadingThread() = 0;
    // Main thread, within the budget; true when finished.
    virtual bool IntegrateStep(int32_t budgetMs)
    {
        (void)budgetMs;
        return true;
    }
    virtual void FinishOnMainThread() {}
    virtual bool NeedsImmediateCompletion() { return false; }
    // False: the loading thread waits until the main thread has finished this one.
    virtual bool LetsLoadingThreadContinue() { return true; }
    virtual core::string Describe() { return core::string(); }

    int32_t GetStatus() const { return m_Status.load(std::memory_order_acquire); }
    // Full barrier, then the status.
    void SetStatus(int32_t status);

    uint64_t m_StartTicks = 0;
    uint64_t m_TimeSlicedTicks = 0;
    uint64_t m_LoadingThreadTicks = 0;

protected:
    PreloadManagerOperation() = default;

    void SetProgress(float progress) { m_Progress = progress; }
    float* GetProgressField() { return &m_Progress; }

private:
    std::atomic<int32_t> m_Status{kStatusQueued};
    int32_t m_Priority = 0;
    float m_Progress = 0.0f;
};
