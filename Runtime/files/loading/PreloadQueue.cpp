#include "Runtime/files/loading/PreloadQueue.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <new>

#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/SystemInfo.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/files/loading/PreloadManagerOperation.h"
#include "Runtime/memory/AllocationManager.h"

namespace
{
PreloadQueue* s_PreloadQueue = nullptr;
bool s_FinishesLoadsEachPump = false;

float PreloadQueueTicksToMs(uint64_t ticks)
{
    return static_cast<float>(static_cast<double>(TicksToNanoseconds(ticks)) / 1000000.0);
}

int64_t PreloadQueueWholeMsSince(uint64_t start)
{
    return static_cast<int64_t>(TicksToNanoseconds(GetTicks() - start) / 1000000u);
}

// The longest a finishing pump waits for the loading thread between two
// rounds; work the thread does not report (uploads) is polled at this pace.
constexpr double kFinishRoundLimitSeconds = 0.001;

// The longest a drain waits between two rounds: the pause a round used to
// take. Only work that the loading thread does not report (an upload still in
// flight, procedural materials) waits that long.
constexpr double kDrainRoundLimitSeconds = 0.011;

// The longest a stop waits between two checks of the loading thread.
constexpr double kStopRoundLimitSeconds = 0.010;
} // namespace

PreloadQueue::PreloadQueue()
    : m_Pending(kMemDynamicArray)
    , m_Integration(kMemDynamicArray)
{
    m_Thread.SetName(kThreadName);
    m_Thread.SetPriorityLevel(kThreadPriorityLevel);
}

PreloadQueue::~PreloadQueue()
{
    Stop();
}

PreloadQueue& PreloadQueue::Instance()
{
    if (s_PreloadQueue == nullptr)
        s_PreloadQueue = new PreloadQueue();
    return *s_PreloadQueue;
}

bool PreloadQueue::Exists()
{
    return s_PreloadQueue != nullptr;
}

void PreloadQueue::Shutdown()
{
    if (s_PreloadQueue == nullptr)
        return;
    s_PreloadQueue->Stop();
    PreloadQueue* queue = s_PreloadQueue;
    s_PreloadQueue = nullptr;
    delete queue;
}

int32_t PreloadQueue::BudgetForPriorityLevel(int32_t level)
{
    switch (level)
    {
    case 0:
        return 2;
    case 1:
        return 4;
    case 2:
        return 10;
    case 3:
        return 4;
    case 4:
        return 50;
    default:
        return 4;
    }
}

void PreloadQueue::Add(PreloadManagerOperation& operation)
{
    RecursiveLockScope lock(m_QueueLock);
    operation.AddRef();
    m_Pending.PushBack(&operation);
    m_WorkAvailable.Signal();
}

bool PreloadQueue::HasWork()
{
    RecursiveLockScope lock(m_QueueLock);
    return m_Pending.size() != 0 || m_Integration.size() != 0;
}

size_t PreloadQueue::GetPendingCount()
{
    RecursiveLockScope lock(m_QueueLock);
    return m_Pending.size();
}

size_t PreloadQueue::GetIntegrationCount()
{
    RecursiveLockScope lock(m_QueueLock);
    return m_Integration.size();
}

PreloadManagerOperation* PreloadQueue::GetFrontOperation()
{
    RecursiveLockScope lock(m_QueueLock);
    return m_Integration.size() != 0 ? m_Integration[0] : nullptr;
}

void* PreloadQueue::ThreadEntry(void* userData)
{
    PreloadQueue& queue = *static_cast<PreloadQueue*>(userData);
    ILoadingScriptService& script = LoadingScriptServiceSlot().Get();
    script.AttachThread(queue.m_ScriptAttachHandle);
    queue.m_ScriptAttachHandle = nullptr;
    for (;;)
    {
        queue.m_WorkAvailable.Wait();
        GetEngineCallbacks().LoadingThreadWake.Invoke();
        if (queue.m_Thread.IsStopRequested())
        {
            script.DetachThread();
            queue.NoteLoadingThreadLeaving();
            return nullptr;
        }
        queue.RunNext();
        AllocationManagerInstance().CurrentThreadTempUpkeep();
    }
}

PreloadManagerOperation* PreloadQueue::TakeNextOperation()
{
    RecursiveLockScope lock(m_QueueLock);
    if (m_Pending.size() == 0)
        return nullptr;
    size_t best = 0;
    for (size_t i = 1; i < m_Pending.size(); ++i)
    {
        if (m_Pending[i]->GetPriority() > m_Pending[best]->GetPriority())
            best = i;
    }
    PreloadManagerOperation* operation = m_Pending[best];
    m_Pending.Erase(best);
    m_Integration.PushBack(operation);
    return operation;
}

void PreloadQueue::RunNext()
{
    PreloadManagerOperation* operation = TakeNextOperation();
    if (operation == nullptr)
        return;
    operation->m_StartTicks = GetTicks();
    operation->RunOnLoadingThread();
    operation->m_LoadingThreadTicks = GetTicks() - operation->m_StartTicks;
    const bool continues = operation->LetsLoadingThreadContinue();
    operation->SetStatus(PreloadManagerOperation::kStatusPerformed);
    NoteLoadingThreadProgress();
    if (!continues)
        m_IntegrationDone.Wait();
}

void PreloadQueue::NoteLoadingThreadProgress()
{
    {
        std::lock_guard<std::mutex> lock(m_ProgressMutex);
        ++m_LoadingThreadSteps;
    }
    m_ProgressChanged.notify_all();
}

void PreloadQueue::NoteLoadingThreadLeaving()
{
    {
        std::lock_guard<std::mutex> lock(m_ProgressMutex);
        m_LoadingThreadLeft = true;
    }
    m_ProgressChanged.notify_all();
}

bool PreloadQueue::LoadingThreadLeft()
{
    std::lock_guard<std::mutex> lock(m_ProgressMutex);
    return m_LoadingThreadLeft;
}

void PreloadQueue::WaitForLoadingThreadStepOrExit(uint64_t seen, double limitSeconds)
{
    std::unique_lock<std::mutex> lock(m_ProgressMutex);
    m_ProgressChanged.wait_for(lock, std::chrono::duration<double>(limitSeconds),
                               [&] { return m_LoadingThreadSteps != seen || m_LoadingThreadLeft; });
}

uint64_t PreloadQueue::LoadingThreadSteps()
{
    std::lock_guard<std::mutex> lock(m_ProgressMutex);
    return m_LoadingThreadSteps;
}

void PreloadQueue::WaitForLoadingThreadStep(uint64_t seen, double limitSeconds)
{
    std::unique_lock<std::mutex> lock(m_ProgressMutex);
    m_ProgressChanged.wait_for(lock, std::chrono::duration<double>(limitSeconds),
                               [&] { return m_LoadingThreadSteps != seen; });
}

void PreloadQueue::StartThreadIfNeeded(bool stopping)
{
    if (m_ThreadStarted || stopping)
        return;
    {
        RecursiveLockScope lock(m_QueueLock);
        if (m_Pending.size() == 0)
            return;
    }
    m_ScriptAttachHandle = LoadingScriptServiceSlot().Get().PrepareThreadAttach();
    m_Thread.SetTempAllocatorSize(kThreadTempAllocatorSize);
    {
        std::lock_guard<std::mutex> lock(m_ProgressMutex);
        m_LoadingThreadLeft = false;
    }
    m_Thread.Start(&PreloadQueue::ThreadEntry, this, kThreadStackSize, -1);
    m_ThreadStarted = m_Thread.IsRunning();
}

bool PreloadQueue::IntegrateFront(int32_t flags, int32_t budgetMs)
{
    StartThreadIfNeeded((flags & kIntegrateStopping) != 0);
    if (GetTextureUploadHooks().refreshUploadLimits != nullptr)
        GetTextureUploadHooks().refreshUploadLimits();
    if (ProceduralMaterialsBusy())
        ProceduralMaterialServiceSlot().Get().Update((flags & kIntegrateStopping) != 0);

    PreloadManagerOperation* operation = nullptr;
    {
        RecursiveLockScope lock(m_QueueLock);
        if (m_Integration.size() == 0)
            return false;
        operation = m_Integration[0];
    }
    const int32_t status = operation->GetStatus();
    const uint64_t stepStart = GetTicks();
    const bool finished = operation->IntegrateStep(budgetMs);
    operation->m_TimeSlicedTicks += GetTicks() - stepStart;
    if (!finished)
        return false;
    if (status != PreloadManagerOperation::kStatusPerformed ||
        ((flags & (kIntegrateStopping | kIntegrateForced)) == 0 && !operation->GetAllowSceneActivation()))
        return false;

    {
        RecursiveLockScope lock(m_QueueLock);
        m_Integration.Erase(0);
    }
    const uint64_t finishStart = GetTicks();
    operation->FinishOnMainThread();
    const uint64_t mainThreadTicks = GetTicks() - finishStart;
    if (!operation->LetsLoadingThreadContinue())
        m_IntegrationDone.Signal();
    operation->ReportTimings(PreloadQueueTicksToMs(operation->m_LoadingThreadTicks),
                             PreloadQueueTicksToMs(mainThreadTicks),
                             PreloadQueueTicksToMs(operation->m_TimeSlicedTicks),
                             PreloadQueueTicksToMs(GetTicks() - operation->m_StartTicks));
    operation->SetStatus(PreloadManagerOperation::kStatusDone);
    operation->InvokeCoroutineCallback();
    operation->Release();
    return true;
}

void PreloadQueue::Pump()
{
    bool immediate = false;
    {
        RecursiveLockScope lock(m_QueueLock);
        for (PreloadManagerOperation* operation : m_Pending)
            immediate = immediate || operation->NeedsImmediateCompletion();
        for (PreloadManagerOperation* operation : m_Integration)
            immediate = immediate || operation->NeedsImmediateCompletion();
    }
    if (immediate)
    {
        Drain();
        return;
    }
    if (s_FinishesLoadsEachPump)
    {
        // Said once: every later pump would find the same.
        if (!FinishUnheld() && !m_ToldThreadMissing)
        {
            m_ToldThreadMissing = true;
            VELTO_LOG_ERROR("PreloadQueue: the loading thread is not running; %u queued operations cannot be finished",
                            static_cast<unsigned>(GetPendingCount() + GetIntegrationCount()));
        }
        return;
    }
    const int32_t budget = BudgetForPriorityLevel(m_Thread.GetPriorityLevel());
    const uint64_t start = GetTicks();
    for (;;)
    {
        const int64_t remaining = budget - PreloadQueueWholeMsSince(start);
        if (remaining <= 0 || !IntegrateFront(0, static_cast<int32_t>(remaining)))
            break;
    }
}

bool PreloadQueue::FinishUnheld(const PreloadManagerOperation* forced)
{
    // A performed front that asked for one more pass (a scene shows its
    // activation step once) gets it at once; otherwise the round waits for
    // the loading thread to report a step (the count is read before the
    // round, so a step finished during it is not missed).
    bool frontAskedAgain = false;
    while (HasWork())
    {
        const uint64_t seen = LoadingThreadSteps();
        PreloadManagerOperation* front = GetFrontOperation();
        const bool isForced = front != nullptr && front == forced;
        if (front != nullptr && !isForced && front->GetStatus() == PreloadManagerOperation::kStatusPerformed &&
            !front->GetAllowSceneActivation())
            return true;
        if (IntegrateFront(isForced ? kIntegrateForced : 0, INT32_MAX))
        {
            frontAskedAgain = false;
            continue;
        }
        if (!m_Thread.IsRunning())
            return false;
        front = GetFrontOperation();
        if (front != nullptr && front->GetStatus() == PreloadManagerOperation::kStatusPerformed && !frontAskedAgain)
        {
            frontAskedAgain = true;
            continue;
        }
        frontAskedAgain = false;
        WaitForLoadingThreadStep(seen, kFinishRoundLimitSeconds);
    }
    return true;
}

void PreloadQueue::SetFinishesLoadsEachPump(bool finishes)
{
    s_FinishesLoadsEachPump = finishes;
}

bool PreloadQueue::FinishesLoadsEachPump()
{
    return s_FinishesLoadsEachPump;
}

void PreloadQueue::Drain()
{
    const int32_t level = m_Thread.GetPriorityLevel();
    m_Thread.SetPriorityLevel(kThreadPriorityHighest);
    // A round that finishes an operation goes straight on to the next one. A
    // round that finds the front's loading-thread step unfinished waits for
    // the loading thread to report a step (the count is read before the
    // round, so a step finished during it is not missed). A performed front
    // that asked for another pass (a scene shows its activation step once)
    // gets it at once; when it asks again the round waits as well.
    bool frontAskedAgain = false;
    while (HasWork())
    {
        const uint64_t seen = LoadingThreadSteps();
        if (IntegrateFront(kIntegrateForced, INT32_MAX))
        {
            frontAskedAgain = false;
            continue;
        }
        PreloadManagerOperation* front = GetFrontOperation();
        if (front != nullptr && front->GetStatus() == PreloadManagerOperation::kStatusPerformed && !frontAskedAgain)
        {
            frontAskedAgain = true;
            continue;
        }
        frontAskedAgain = false;
        WaitForLoadingThreadStep(seen, kDrainRoundLimitSeconds);
    }
    m_Thread.SetPriorityLevel(level);
}

void PreloadQueue::Stop()
{
    m_Thread.RequestStop();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_WorkAvailable.Signal();
    // Between two checks the stop waits up to 10 ms, but no longer than the
    // loading thread takes to finish a step or to leave its loop: it leaves
    // within microseconds of the signal, and a fixed sleep would hold every
    // quit for the whole pause. A thread that has left is joined at once (its
    // running flag clears only after the entry returns); work the thread does
    // not report (an upload in flight) is still polled every 10 ms.
    for (;;)
    {
        bool integrating;
        {
            RecursiveLockScope lock(m_QueueLock);
            integrating = m_Integration.size() != 0;
        }
        const bool threadBusy = m_ThreadStarted && m_Thread.IsRunning() && !LoadingThreadLeft();
        if (!threadBusy && !integrating)
            break;
        const uint64_t seen = LoadingThreadSteps();
        IntegrateFront(kIntegrateStopping, INT32_MAX);
        if (m_ThreadStarted && m_Thread.IsRunning() && !LoadingThreadLeft())
            WaitForLoadingThreadStepOrExit(seen, kStopRoundLimitSeconds);
        else if (integrating)
            SleepSeconds(kStopRoundLimitSeconds);
    }
    m_Thread.Join(false);
    m_ThreadStarted = false;
    // Signals left over from adds and the stop request would wake a new thread
    // for nothing: start again from zero.
    m_WorkAvailable.~EngineSemaphore();
    new (&m_WorkAvailable) EngineSemaphore();

    dynamic_array<PreloadManagerOperation*> dropped(kMemTempAlloc);
    {
        RecursiveLockScope lock(m_QueueLock);
        dropped = m_Pending;
        m_Pending.Clear();
        m_ScriptAttachHandle = nullptr;
    }
    // Clean-ups may call back into the queue: run them outside the lock.
    for (PreloadManagerOperation* operation : dropped)
    {
        operation->ClearCoroutineCallback();
        operation->Release();
    }
}

void PumpLoadQueue()
{
    PreloadQueue::Instance().Pump();
}
