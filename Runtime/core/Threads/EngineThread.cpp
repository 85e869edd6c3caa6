/*
 * Runs an entry function on a pthread and keeps the wrapper's flags in step with it. Start records
 * the entry and goes through StartNativeThread, which creates the thread, fills in the native
 * fields and then raises m_NativeReady. EngineThreadEntry waits for that flag, sets up the
 * allocator and name, runs the entry and clears m_Running. Join waits for the end and drops the
 * handle; a new Start overwrites the handle, so Join has to come first.
 */
#include "Runtime/core/Threads/EngineThread.h"

#include <cstring>
#include <dlfcn.h>
#include <sched.h>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/AllocationManager.h"

namespace
{
using SetThreadNameFunction = int (*)(pthread_t thread, const char* name);

// Looked up at run time so that a C library without it leaves threads unnamed
// instead of failing to load.
SetThreadNameFunction FindSetThreadName()
{
    return reinterpret_cast<SetThreadNameFunction>(dlsym(RTLD_DEFAULT, "pthread_setname_np"));
}

void NameCurrentThread(const char* name)
{
    // Looked up once, by the first thread that is named; C++ makes this initialization
    // thread-safe.
    static const SetThreadNameFunction s_SetThreadName = FindSetThreadName();
    if (s_SetThreadName == nullptr)
        return;
    // The kernel refuses names longer than its limit outright; a cut name still
    // tells the thread apart in debuggers and process lists.
    char shortName[kMaxNativeThreadNameLength + 1];
    // strncpy writes no terminator once the name fills all 15 characters, hence the explicit one
    // below: "BackgroundWorker" becomes "BackgroundWorke".
    strncpy(shortName, name, kMaxNativeThreadNameLength);
    shortName[kMaxNativeThreadNameLength] = '\0';
    s_SetThreadName(pthread_self(), shortName);
}

const char* DisplayName(const EngineThread& thread)
{
    return thread.GetName() != nullptr ? thread.GetName() : "(unnamed)";
}
} // namespace

EngineThread::EngineThread()
    : m_UserData(nullptr)
    , m_Entry(nullptr)
    , m_Running(false)
    , m_StopRequested(false)
    , m_NativeReady(false)
    , m_PriorityLevel(kThreadPriorityDefault)
    , m_TempAllocatorSize(65536)
    , m_Name(nullptr)
{
}

EngineThread::~EngineThread() = default;

void EngineThread::Start(EngineThreadFunction entry, void* userData, size_t stackSize, int32_t processorMask)
{
    // Clears a request left from an earlier run; otherwise a restarted entry would see a stop at
    // its first poll.
    m_StopRequested.store(false, std::memory_order_relaxed);
    m_Entry = entry;
    m_UserData = userData;
    // Set before the thread exists: a short entry could finish and store false first, and a later
    // true would then stay set for a thread that has ended.
    m_Running.store(true, std::memory_order_seq_cst);
    StartNativeThread(m_Thread, *this, stackSize, processorMask);
}

void EngineThread::Join(bool requestStop)
{
    if (requestStop && IsRunning())
        RequestStop();
    JoinNativeThread(m_Thread, *this);
    m_Running.store(false, std::memory_order_seq_cst);
}

void EngineThread::RequestStop()
{
    m_StopRequested.store(true, std::memory_order_seq_cst);
}

void EngineThread::SetPriorityLevel(int32_t level)
{
    if (level == m_PriorityLevel)
        return;
    m_PriorityLevel = level;
    // Before Start the level is only stored; StartNativeThread applies it once there is a handle.
    if (IsRunning())
        ApplyThreadPriority(m_Thread, *this);
}

int32_t ThreadPriorityForLevel(int32_t level, int32_t minimum, int32_t maximum, int32_t defaultPriority)
{
    switch (level)
    {
    case kThreadPriorityBelowDefault:
        // With a range of 1 to 99 and a default of 51 this gives 1 + 50 / 2 = 26.
        return minimum + (defaultPriority - minimum) / 2;
    case kThreadPriorityDefault:
        return defaultPriority;
    case kThreadPriorityHighest:
        return maximum;
    default:
        return minimum;
    }
}

void StartNativeThread(NativeThread& native, EngineThread& thread, size_t stackSize, int32_t processorMask)
{
    native.defaultPriority = 0;
    native.processorMask = processorMask;
    // Lowered before pthread_create, because on a reused wrapper it is still true and the new
    // thread would run its entry without waiting for the new handle.
    thread.m_NativeReady.store(false, std::memory_order_relaxed);

    pthread_attr_t attributes;
    pthread_attr_t* attributesUsed = nullptr;
    if (stackSize != 0)
    {
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, stackSize);
        attributesUsed = &attributes;
    }
    pthread_t handle = 0;
    // pthread_create returns its error number directly and does not report through errno.
    const int error = pthread_create(&handle, attributesUsed, EngineThreadEntry, &thread);
    if (attributesUsed != nullptr)
        pthread_attr_destroy(attributesUsed);
    if (error != 0)
    {
        // Nothing will run the entry, so nothing would ever clear the flag.
        native.handle = 0;
        thread.m_Running.store(false, std::memory_order_seq_cst);
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Failed to create thread '%s': error %d",
                        DisplayName(thread), error);
        return;
    }
    native.handle = handle;

    int policy = 0;
    sched_param parameters;
    if (pthread_getschedparam(handle, &policy, &parameters) == 0)
        native.defaultPriority = parameters.sched_priority;

    if (thread.m_PriorityLevel != kThreadPriorityDefault)
        ApplyThreadPriority(native, thread);
    // The handle and default priority are written after the thread exists;
    // its entry may read them (a worker setting its own priority), so it
    // starts only now.
    thread.m_NativeReady.store(true, std::memory_order_release);
    thread.m_NativeReady.notify_one();
}

void ApplyThreadPriority(NativeThread& native, EngineThread& thread)
{
    if (native.handle == 0)
        return;
    int policy = 0;
    sched_param parameters;
    if (pthread_getschedparam(native.handle, &policy, &parameters) != 0)
        return;
    const int32_t target = ThreadPriorityForLevel(thread.m_PriorityLevel, sched_get_priority_min(policy),
                                                  sched_get_priority_max(policy), native.defaultPriority);
    // Under Linux's SCHED_OTHER the range is 0 to 0, so every level yields 0 and the function ends
    // here; levels make a difference only under policies with a real range.
    if (target == parameters.sched_priority)
        return;
    parameters.sched_priority = target;
    pthread_setschedparam(native.handle, policy, &parameters);
}

void JoinNativeThread(NativeThread& native, EngineThread& thread)
{
    const bool selfJoin = native.handle != 0 && pthread_equal(native.handle, CurrentThreadId()) != 0;
    if (selfJoin)
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "***Thread '%s' tried to join itself!***",
                        DisplayName(thread));
    if (native.handle == 0)
        return;
    // On a self-join glibc returns EDEADLK here instead of blocking, so the code goes on to the
    // detach below.
    const int error = pthread_join(native.handle, nullptr);
    if (error != 0)
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Error joining threads: %d", error);
    // Once the handle is dropped nobody can join this thread any more; detached,
    // it releases its stack when it ends instead of lingering.
    if (selfJoin)
        pthread_detach(native.handle);
    native.handle = 0;
}

void ApplyThreadAffinity(int32_t) {}

void* EngineThreadEntry(void* argument)
{
    EngineThread& thread = *static_cast<EngineThread*>(argument);
    thread.m_NativeReady.wait(false, std::memory_order_acquire);
    // BeginThread and EndThread bracket the entry and both run on the new thread itself, so the
    // entry must return normally for EndThread to be reached.
    AllocationManagerInstance().BeginThread(static_cast<size_t>(thread.m_TempAllocatorSize));
    ApplyThreadAffinity(thread.m_Thread.processorMask);
    if (thread.m_Name != nullptr)
        NameCurrentThread(thread.m_Name);

    void* result = thread.m_Entry(thread.m_UserData);

    // IsRunning turns false while EndThread is still to come, so only Join tells the owner that
    // the thread is done with the wrapper and the allocator.
    thread.m_Running.store(false, std::memory_order_seq_cst);
    AllocationManagerInstance().EndThread();
    return result;
}
