#pragma once
// EngineThread: the one way engine code starts a thread other than the main
// thread. It names the thread, gives it its own temporary allocator, applies a
// coarse priority level and joins it at the end.
//
// Threading: the owning thread calls Start, SetPriorityLevel and Join; the
// started thread polls IsStopRequested and may set its own priority level
// (its entry runs only once Start has filled in the native thread). Stop requests are cooperative: nothing
// cancels a thread. The owner joins every thread it started before destroying
// the wrapper, which releases nothing itself.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

class EngineThread;

using EngineThreadFunction = void* (*)(void* userData);

struct NativeThread
{
    pthread_t handle = 0;        // 0 when no thread is attached
    int32_t defaultPriority = 0; // read back from the new thread right after creation
    int32_t processorMask = 0;   // -1 = any processor
};

enum : int32_t
{
    kThreadPriorityLowest = 0,
    kThreadPriorityBelowDefault = 1, // halfway between the lowest and the default
    kThreadPriorityDefault = 2,
    kThreadPriorityHighest = 4, // any other level behaves as the lowest
};

class EngineThread
{
public:
    EngineThread();
    ~EngineThread();
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    // Starts entry(userData) on a new thread. stackSize 0 keeps the platform's
    // default. When the platform refuses the thread, logs an error naming the
    // thread and the error number and leaves it not running.
    void Start(EngineThreadFunction entry, void* userData, size_t stackSize, int32_t processorMask);
    // Waits for the thread to end, asking it to stop first when requestStop is
    // set. A thread that was never started (or failed to start) is left alone.
    void Join(bool requestStop);
    void RequestStop();
    void SetPriorityLevel(int32_t level);

    // Set before Start. The name text is not copied and must outlive the thread.
    void SetName(const char* name) { m_Name = name; }
    void SetTempAllocatorSize(uint64_t size) { m_TempAllocatorSize = size; }

    const char* GetName() const { return m_Name; }
    uint64_t GetTempAllocatorSize() const { return m_TempAllocatorSize; }
    int32_t GetPriorityLevel() const { return m_PriorityLevel; }
    bool IsRunning() const { return m_Running.load(std::memory_order_relaxed); }
    bool IsStopRequested() const { return m_StopRequested.load(std::memory_order_relaxed); }
    const NativeThread& GetNativeThread() const { return m_Thread; }

private:
    friend void StartNativeThread(NativeThread& native, EngineThread& thread, size_t stackSize, int32_t processorMask);
    friend void ApplyThreadPriority(NativeThread& native, EngineThread& thread);
    friend void JoinNativeThread(NativeThread& native, EngineThread& thread);
    friend void* EngineThreadEntry(void* thread);

    NativeThread m_Thread;
    void* m_UserData;
    EngineThreadFunction m_Entry;
    std::atomic<bool> m_Running;
    std::atomic<bool> m_StopRequested;
    // Set once Start has written the native thread's fields; the new thread
    // waits for it before running its entry.
    std::atomic<bool> m_NativeReady;
    int32_t m_PriorityLevel;
    uint64_t m_TempAllocatorSize;
    const char* m_Name;
};

void StartNativeThread(NativeThread& native, EngineThread& thread, size_t stackSize, int32_t processorMask);
void ApplyThreadPriority(NativeThread& native, EngineThread& thread);
void JoinNativeThread(NativeThread& native, EngineThread& thread);
// The native thread's entry; the argument is the EngineThread.
void* EngineThreadEntry(void* thread);
// Binds the calling thread to the processors of the mask; does nothing here.
void ApplyThreadAffinity(int32_t processorMask);

// The priority a level asks for within a policy's range, given the default
// priority recorded at creation.
int32_t ThreadPriorityForLevel(int32_t level, int32_t minimum, int32_t maximum, int32_t defaultPriority);

// Linux names hold at most 15 characters; longer names are cut to fit.
constexpr size_t kMaxNativeThreadNameLength = 15;
