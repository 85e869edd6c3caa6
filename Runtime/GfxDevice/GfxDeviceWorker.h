#pragma once
// GfxDeviceWorker: the reading side of a device client's command stream. It
// reads one command at a time, decodes the payload the client wrote, turns
// client records into the real device's objects and calls the real device. It
// runs the render thread's loop, or is run by its owner when the client has
// no thread.
//
// Threading: the loop and the handlers run on one thread (the render thread);
// the client reads the semaphores, the fence counter, the presented count and
// the statistics copy (under its lock) from the main thread.
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/metal/Object.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

#include "Runtime/GfxDevice/GfxDeviceClientCommands.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/core/Threads/EngineSemaphore.h"
#include "Runtime/core/Threads/RecursiveLock.h"

class EngineThread;
class GfxDevice;
class LockFreeQueue;
class ThreadedStreamBuffer;
class ThreadedDisplayList;
struct GpuProgramCreateOutput;
class GpuProgram;

// One program creation that must run on the render thread.
struct QueuedProgramCall
{
    int32_t kind = 0;
    const char* source = nullptr;
    GpuProgramCreateOutput* output = nullptr;
    GpuProgram* result = nullptr;
    EngineSemaphore done;
};

inline constexpr uint32_t kGfxLargeDataPiece = 4096;
inline constexpr int32_t kGfxWorkerReleaseInterval = 128;

class GfxDeviceWorker
{
public:
    GfxDeviceWorker(int32_t maxDepth, ThreadedStreamBuffer* mainStream);
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    virtual void ReportUnhandledCommand(int32_t lastId, int32_t id, ThreadedStreamBuffer& stream);
    virtual int32_t GetThreadProcessorMask() { return -1; }
    virtual int32_t GetThreadPriorityLevel() { return 2; }
    // Runs commands until Quit.
    virtual void RunCommandLoop();

    // Reads and executes exactly one command.
    void GfxWorkerDispatch(ThreadedStreamBuffer& stream);
    // The bytes of a data block: by pointer, through the large-data path into
    // the scratch array, or inline (empty blocks, display lists).
    const void* ReadDataBlock(ThreadedStreamBuffer& stream, uint32_t size, bool byPointer);
    void RunQueuedCalls();
    // Replays a list to its end on this thread (a client without render
    // thread); the caller has patched it.
    void PlayDisplayList(ThreadedDisplayList* list);
    int32_t GetPlaybackDepth() const { return m_PlaybackDepth; }
    // Starts the render thread on the entry below.
    void StartThread();
    static void* GfxDeviceWorkerThreadEntry(void* userData);

    void SetDevice(GfxDevice* device) { m_Device = device; }
    GfxDevice* GetDevice() const { return m_Device; }
    bool HasThread() const { return m_Thread != nullptr; }
    EngineThread* GetThread() const { return m_Thread; }
    bool HasQuit() const { return m_Quit; }
    int32_t GetLastCommand() const { return m_LastCommand; }
    ThreadedStreamBuffer* GetMainStream() const { return m_MainStream; }
    ThreadedStreamBuffer* GetCurrentStream() const { return m_CurrentStream; }
    uint32_t GetExecutedFence() const { return m_FenceCounter.load(std::memory_order_acquire); }
    int32_t GetPresentedCount() const { return m_PresentedCount.load(std::memory_order_acquire); }
    bool OwnsContext() const { return m_OwnsContext.load(std::memory_order_acquire); }
    // The number of times the loop released its reads on its own.
    uint64_t GetLoopReleaseCount() const { return m_LoopReleases; }
    uint64_t GetPoolPushCount() const { return m_PoolPushes; }
    std::vector<uint8_t>& GetScratch() { return m_Scratch; }

    EngineSemaphore m_PresentDone;
    EngineSemaphore m_FenceDone;
    EngineSemaphore m_CommandDone;
    // Signalled by the client when it gives the native context back, so that
    // commands written while the main thread held it run only afterwards.
    EngineSemaphore m_OwnershipReturned;
    RecursiveLock m_StatsLock;
    GfxDeviceStats m_StatsCopy;
    LockFreeQueue* m_CallQueue = nullptr;

private:
    // The hand-written handlers, one per HAND entry of the command table.
#define VELTO_WORKER_HANDLER_GEN(Name)
#define VELTO_WORKER_HANDLER_PRE(Name)
#define VELTO_WORKER_HANDLER_HAND(Name) void Handle##Name(ThreadedStreamBuffer& stream);
#define VELTO_WORKER_HANDLER_OWNED(Name)
#define VELTO_WORKER_HANDLER_ANSWER(Name)
#define VELTO_WORKER_HANDLER_NONE(Name)
#define VELTO_WORKER_HANDLER(Id, Gate, Flags, Mode, Name) VELTO_WORKER_HANDLER_##Mode(Name)
#define VELTO_WORKER_HANDLER_SLOT(Index, Kind, Ret, Name, Params, Args) VELTO_GFX_CMD_##Name(VELTO_WORKER_HANDLER, Name)
    VELTO_GFX_DEVICE_SLOTS(VELTO_WORKER_HANDLER_SLOT)
#undef VELTO_WORKER_HANDLER_SLOT

    bool DispatchGenerated(uint32_t id, ThreadedStreamBuffer& stream);
    void PushDisplayList(ThreadedDisplayList* list);
    void HandleDisplayListCall(ThreadedStreamBuffer& stream);
    void HandleDisplayListEnd();
    void HandleDynamicVBOChunk(ThreadedStreamBuffer& stream);
    void HandleDynamicVBODraw(ThreadedStreamBuffer& stream);
    // Runs one step of the command loop on this worker inside an
    // object-runtime pool, so objects the back end hands out autoreleased
    // during it go when it ends.
    void RunInAutoreleasePool(void (GfxDeviceWorker::*step)(ThreadedStreamBuffer&), ThreadedStreamBuffer& stream)
    {
        m_Pool.emplace();
        ++m_PoolPushes;
        (this->*step)(stream);
        m_Pool.reset();
    }
    void EmptyScratch();
    template <typename Payload>
    Payload ReadRecord(ThreadedStreamBuffer& stream);
    template <typename Header, typename Call>
    void HandleUpload(ThreadedStreamBuffer& stream, Call call);

    std::vector<uint8_t> m_Scratch;
    int32_t m_LastCommand = 0;
    GfxDevice* m_Device = nullptr;
    EngineThread* m_Thread = nullptr;
    ThreadedStreamBuffer* m_CurrentStream;
    ThreadedStreamBuffer* m_MainStream;
    int32_t m_PlaybackDepth = 0;
    std::vector<ThreadedStreamBuffer*> m_PlaybackStreams;
    std::vector<ThreadedDisplayList*> m_PlaybackLists;
    int32_t m_MaxDepth;
    std::atomic<uint32_t> m_FenceCounter{0};
    std::atomic<int32_t> m_PresentedCount{0};
    std::atomic<bool> m_OwnsContext{true};
    bool m_Quit = false;
    uint64_t m_LoopReleases = 0;
    uint64_t m_PoolPushes = 0;
    std::optional<metal::AutoreleasePool> m_Pool;
    // The real DynamicVBO numbers its chunks itself: the client's handle of
    // each chunk of the frame -> the real one, for the draws that follow.
    std::map<std::pair<int32_t, uint32_t>, DynamicVBOChunkHandle> m_ChunkHandles;
    uint32_t m_ChunkFrame = 0;
};
