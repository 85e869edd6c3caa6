#pragma once
// PreloadQueue: runs every PreloadManagerOperation (scene loads, unloads, asset
// bundle operations). The loading thread "VeltoPreload" performs one operation
// at a time, the pending one of highest priority (the first added among equal
// ones); the main thread integrates performed operations in the order they were
// performed, within a per-frame budget (PumpLoadQueue). An operation whose
// scene activation is held stays at the front and holds back everything
// performed after it.
//
// On a clock of the program's own (a headless run that must play the same on
// every machine) the pump can finish every load within its frame instead
// (SetFinishesLoadsEachPump): how many frames a load takes then depends on
// the frames alone, never on how fast the loading thread ran.
//
// Threads: operations are added, pumped, drained and stopped on the main
// thread; the queue lock guards the two lists only, never a step. The thread
// starts at the first pump that finds work, never at creation or Add.
//
// References: the queue holds one reference to each queued operation from Add
// until the operation is integrated or dropped at Stop.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Threads/EngineSemaphore.h"
#include "Runtime/core/Threads/EngineThread.h"
#include "Runtime/core/Threads/RecursiveLock.h"

class PreloadManagerOperation;

class PreloadQueue
{
public:
    static constexpr const char* kThreadName = "VeltoPreload";
    static constexpr size_t kThreadStackSize = 0x20000;
    static constexpr uint64_t kThreadTempAllocatorSize = 0x40000;
    static constexpr int32_t kThreadPriorityLevel = 1;

    // IntegrateFront flags.
    enum IntegrateFlags : int32_t
    {
        kIntegrateStopping = 1,
        kIntegrateForced = 2,
    };

    PreloadQueue();
    ~PreloadQueue();
    PreloadQueue(const PreloadQueue&) = delete;
    PreloadQueue& operator=(const PreloadQueue&) = delete;

    // The single queue, made on first use; the thread is not started.
    static PreloadQueue& Instance();
    // Stops and destroys the queue; the next Instance makes a new one.
    static void Shutdown();
    // True while an instance exists.
    static bool Exists();

    // Takes one reference and queues the operation.
    void Add(PreloadManagerOperation& operation);
    // Completes every queued operation now, at the highest thread priority.
    // Between rounds it waits for the loading thread to finish a step rather
    // than for a fixed time; the rounds and their results are the same.
    void Drain();
    // Lets the thread finish the operation it performs, integrates what was
    // performed, joins the thread, and drops what was never performed: each
    // gets its clean-up (not its completion) and is released once.
    void Stop();
    bool HasWork();

    // Main thread: integrates the front operation; true when it was finished and
    // removed. Flags: kIntegrateStopping, kIntegrateForced.
    bool IntegrateFront(int32_t flags, int32_t budgetMs);
    // Main-thread pump: drains when an operation asks for immediate completion,
    // else integrates within the budget of the thread's priority level, or,
    // with SetFinishesLoadsEachPump, finishes what is queued (FinishUnheld).
    void Pump();

    // Integrates without a time budget until nothing is queued, waiting for
    // the loading thread's steps between rounds. It stops at a performed
    // operation whose scene activation a script holds back (it stays at the
    // front, as in a budgeted pump), unless that operation is the one given
    // as forced. False when work is left that only a loading thread could do
    // and none runs (it failed to start, or a stop ended it). Main thread.
    bool FinishUnheld(const PreloadManagerOperation* forced = nullptr);

    // Every pump finishes what is queued, as FinishUnheld does, instead of
    // integrating within a time budget. Set by the player for its own clock;
    // off by default. Main thread, before the player runs.
    static void SetFinishesLoadsEachPump(bool finishes);
    static bool FinishesLoadsEachPump();

    // The main-thread budget of one pump for the loading thread's priority level.
    static int32_t BudgetForPriorityLevel(int32_t level);

    // For callers that wait for an operation themselves: the loading-thread
    // steps finished so far, and a wait (at most limitSeconds) until that
    // count differs from seen. Read the count before the integration round
    // that found nothing to do, so that a step finished during it is not
    // missed. Main thread.
    uint64_t LoadingThreadSteps();
    void WaitForLoadingThreadStep(uint64_t seen, double limitSeconds);

    const EngineThread& GetThread() const { return m_Thread; }
    size_t GetPendingCount();
    size_t GetIntegrationCount();
    // The operation the next IntegrateFront works on (null when none was
    // performed or started); valid until that call finishes it. Main thread.
    PreloadManagerOperation* GetFrontOperation();

private:
    static void* ThreadEntry(void* userData);
    void StartThreadIfNeeded(bool stopping);
    PreloadManagerOperation* TakeNextOperation();
    void RunNext();
    // Loading thread: wakes a drain waiting for a loading-thread step.
    void NoteLoadingThreadProgress();
    // Loading thread, as its entry returns: wakes a stop waiting for it.
    void NoteLoadingThreadLeaving();
    // Main thread: whether the loading thread has left its loop for good.
    bool LoadingThreadLeft();
    // Main thread: waits at most limitSeconds for a step past seen or for the
    // loading thread to leave.
    void WaitForLoadingThreadStepOrExit(uint64_t seen, double limitSeconds);

    EngineThread m_Thread;
    EngineSemaphore m_WorkAvailable;
    EngineSemaphore m_IntegrationDone;
    RecursiveLock m_QueueLock;
    dynamic_array<PreloadManagerOperation*> m_Pending;
    dynamic_array<PreloadManagerOperation*> m_Integration;
    void* m_ScriptAttachHandle = nullptr;
    bool m_ThreadStarted = false;
    bool m_ToldThreadMissing = false;
    // Loading-thread steps finished, guarded by m_ProgressMutex; a drain
    // waits on m_ProgressChanged for it to move.
    std::mutex m_ProgressMutex;
    std::condition_variable m_ProgressChanged;
    uint64_t m_LoadingThreadSteps = 0;
    // Set by the loading thread when its entry returns, guarded by
    // m_ProgressMutex; cleared before each start.
    bool m_LoadingThreadLeft = false;
};

// The player loop's load-queue phase: one pump of the queue, when it exists or
// has work.
void PumpLoadQueue();
