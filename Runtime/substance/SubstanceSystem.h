#pragma once
// SubstanceSystem: the one object that drives the procedural-texture kit for
// every procedural material.
//
// Threads: generation runs on one worker thread; the main thread owns the
// engine objects. The two sides meet only through command queues. The main
// thread posts to the worker queue (PostToWorker) and hands it over in Update
// when the worker is idle; the worker posts to the main queue under the queue
// lock (PostToMain), and the main thread runs that queue in its per-frame
// Update, trying the lock once and never waiting on it.
//
// Counters: pending commands (incremented before each push, decremented after
// each command ran), outstanding results (results received, not yet applied)
// and device fences. HasPendingWork is true while any is above 0; the loading
// code keeps a load unfinished meanwhile.
//
// Memory: result pixels and kit allocations are taken under the "Substance"
// label (OnMalloc) and released with FreeSubstanceMemory.
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Platform/proctex/ProcTexKit.h"
#include "Runtime/core/Threads/EngineSemaphore.h"
#include "Runtime/core/Threads/EngineThread.h"
#include "Runtime/memory/MemoryLabels.h"

class ImageBuffer;
struct SubstanceJob;
struct LinkedSubstance;

enum SubstanceCommandType : int32_t
{
    kSubstanceAddHandleUser = 0,
    kSubstanceReleaseJob = 1,
    kSubstanceReportError = 2,
    kSubstanceLinkPending = 3,
    kSubstanceWorkerReady = 5,
    kSubstanceRunJob = 6,
    kSubstanceReleasePass = 7,
    kSubstanceQueueLink = 8,
    kSubstanceLinked = 9,
    kSubstanceRenderHandleRelease = 10,
    kSubstanceJobBack = 11,
    kSubstanceResult = 12,
    kSubstanceDeviceFence = 13,
    kSubstanceRequestAnswered = 14,
};

struct SubstanceCommand
{
    int32_t type = 0;
    SubstanceJob* job = nullptr;
    ProcTexHandle* handle = nullptr;
    int32_t materialID = 0;
    int32_t textureID = 0; // or the code of an error report, or the fence
    const char* text = nullptr;
    SubstanceTextureResult result;
};

// A growable command array under a memory label. The top bit of the capacity
// marks storage the queue does not own.
class SubstanceCommandQueue
{
public:
    static constexpr uint64_t kNotOwned = 1ull << 63;
    static constexpr uint64_t kKeepStorageUpTo = 32;

    SubstanceCommandQueue() = default;
    ~SubstanceCommandQueue();
    SubstanceCommandQueue(const SubstanceCommandQueue&) = delete;
    SubstanceCommandQueue& operator=(const SubstanceCommandQueue&) = delete;

    void Push(const SubstanceCommand& command);
    uint64_t Count() const { return m_Count; }
    uint64_t Capacity() const { return m_Capacity & ~kNotOwned; }
    bool Empty() const { return m_Count == 0; }
    SubstanceCommand& operator[](uint64_t index) { return m_Entries[index]; }
    const SubstanceCommand& operator[](uint64_t index) const { return m_Entries[index]; }
    // After a run of ran commands: storage is released above the limit, else
    // only the count goes back to 0.
    void FinishRun(uint64_t ran);
    void Swap(SubstanceCommandQueue& other);

private:
    SubstanceCommand* m_Entries = nullptr;
    int32_t m_Label = kMemSubstance;
    uint64_t m_Count = 0;
    uint64_t m_Capacity = 0;
};

class SubstanceSystem
{
public:
    static constexpr int32_t kMaxMaterialsPerUpdate = 40;

    // Creates the kit context and starts the worker, then posts command 5.
    SubstanceSystem();
    // Stops and joins the worker, releases everything still queued.
    ~SubstanceSystem();
    // Ends the worker after its current batch and joins it (idempotent).
    void StopWorker();
    SubstanceSystem(const SubstanceSystem&) = delete;
    SubstanceSystem& operator=(const SubstanceSystem&) = delete;

    // Main thread; bit 0 of flags: asked by the loading step.
    void Update(int32_t flags);
    bool HasPendingWork() const;
    void WaitForCompletion();

    // Main thread only.
    void PostToWorker(const SubstanceCommand& command);
    // Any thread; with lock the queue lock is taken (the worker always does).
    void PostToMain(const SubstanceCommand& command, bool lock);
    void LockQueue();
    void UnlockQueue();

    void SetMemoryBudget(LinkedSubstance& linked, bool active, bool raise);
    void MakeCurrentPackage(LinkedSubstance* linked);
    void ReleaseRenderHandle(ProcTexHandle* handle);
    void ReleaseSharedImages(ProcTexHandle* handle);
    void AddHandleUser(ProcTexHandle* handle, int32_t materialID);
    void RemoveHandleUser(ProcTexHandle* handle, int32_t materialID);
    void ForgetHandle(ProcTexHandle* handle);
    void ClearCurrentPackageIf(LinkedSubstance* linked);

    void AddAnimated(int32_t materialID, bool animated);
    void RemoveAnimated(int32_t materialID);

    ProcTexContext* GetKitContext() const { return m_KitContext; }
    int32_t GetProcessorUseMode() const { return m_ProcessorUseMode; }
    void SetProcessorUseMode(int32_t mode) { m_ProcessorUseMode = mode; }

    // Worker side: results of the job being run, by texture instance ID.
    std::map<int32_t, SubstanceTextureResult>& JobResults() { return m_JobResults; }
    std::map<uint32_t, int32_t>& JobOutputs() { return m_JobOutputs; }
    SubstanceJob* CurrentJob() const { return m_CurrentJob; }
    void SetCurrentJob(SubstanceJob* job) { m_CurrentJob = job; }
    std::vector<SubstanceJob*>& LinkList() { return m_LinkList; }
    void IncrementLinkRequests() { m_LinkRequests.fetch_add(1); }

    // Fills image with the pixels of the texture through the main thread
    // (worker only; blocks until the main thread served the request).
    void RequestTextureInput(int32_t materialID, int32_t textureID, ImageBuffer* image);

    // Inspection for tests and the benchmark.
    int32_t PendingCommandCount() const { return m_PendingCommands.load(); }
    int32_t OutstandingResultCount() const { return m_OutstandingResults.load(); }
    int32_t DeviceFenceCount() const { return m_DeviceFences.load(); }
    const SubstanceCommandQueue& MainQueue() const { return m_MainQueue; }
    const SubstanceCommandQueue& WorkerQueue() const { return m_WorkerQueue; }
    size_t FinishedMaterialCount() const { return m_FinishedResults.size(); }
    const std::vector<int32_t>& AnimatedMaterials() const { return m_Animated; }
    bool IsWorkerBusy() const { return m_WorkerBusy.load() != 0; }
    bool IsWorkerReady() const { return m_WorkerReady.load() > 0; }
    // Pauses the worker before its next batch (tests that need the main
    // queue to fill while the worker waits).
    void HoldWorkerForTests(bool hold);

    // Runs the commands in order; commands appended meanwhile run in the
    // same pass. Then the queue's storage rule applies.
    void ProcessCommands(SubstanceCommandQueue& queue);

private:
    static void* WorkerEntry(void* user);
    void WorkerLoop();
    void RunCommand(SubstanceCommand& command);
    void ServiceTextureInputRequest();
    void ApplyFinishedResults();

    static void OnOutputComputed(ProcTexHandle* handle, void* handleUser, uint32_t uid,
                                 const SubstanceTextureResult& result);

    ProcTexContext* m_KitContext = nullptr;
    std::map<uint32_t, int32_t> m_JobOutputs; // runtime output UID -> texture ID
    EngineSemaphore m_WorkerWake;
    EngineSemaphore m_MainToWorker;
    std::atomic<int32_t> m_PendingCommands{0};
    std::atomic<int32_t> m_WorkerBusy{0};
    SubstanceCommandQueue m_WorkerQueue;
    SubstanceCommandQueue m_WorkerBatch;
    SubstanceCommandQueue m_MainQueue;
    std::atomic<int32_t> m_QueueLock{0};
    std::atomic<int32_t> m_Waiter{0};
    std::atomic<int32_t> m_LinkRequests{0};
    std::vector<SubstanceJob*> m_LinkList;
    SubstanceJob* m_CurrentJob = nullptr;
    std::map<int32_t, SubstanceTextureResult> m_JobResults;
    struct FinishedEntry
    {
        int32_t textureID;
        SubstanceTextureResult result;
    };
    std::map<int32_t, std::vector<FinishedEntry>> m_FinishedResults;
    std::atomic<int32_t> m_OutstandingResults{0};
    std::atomic<int32_t> m_DeviceFences{0};
    std::atomic<int32_t> m_WorkerReady{0};
    struct TextureInputRequest
    {
        int32_t materialID = 0;
        int32_t textureID = 0;
        ImageBuffer* image = nullptr;
        std::atomic<int32_t> flag{0};
    } m_TextureRequest;
    std::vector<int32_t> m_Animated;
    std::atomic<LinkedSubstance*> m_CurrentPackage{nullptr};
    int32_t m_ProcessorUseMode = 0;
    bool m_Waiting = false;
    // Changed from either thread (a linked substance may be released on
    // both), so guarded by its own lock.
    std::atomic<int32_t> m_HandleUsersLock{0};
    std::map<ProcTexHandle*, std::set<int32_t>> m_HandleUsers;

    EngineThread m_Worker;
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_HoldWorker{false};
};

// The system or null; every caller outside the module tests for null.
SubstanceSystem* SubstanceSystemInstance();
// Creates the system (once) and registers it as the procedural-material and
// procedural-texture services; DestroySubstanceSystem undoes both.
SubstanceSystem* CreateSubstanceSystem();
void DestroySubstanceSystem();

// Kit memory under the "Substance" label; null after logging on failure.
void* OnMalloc(size_t size, size_t alignment);
void FreeSubstanceMemory(void* memory);
// Blocks taken through OnMalloc and not yet freed (leak checks in tests).
int64_t SubstanceLiveBlockCount();
