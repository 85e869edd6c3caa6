#pragma once
// State shared by the runtime's own translation units. Not for engine code.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <pthread.h>

#include "Platform/ambrel/Metadata.h"
#include "Platform/ambrel/RuntimeApi.h"

namespace ambrel
{
struct Domain
{
    std::string name;
    std::mutex handlerMutex;
    std::vector<std::pair<UnhandledExceptionHandler, void*>> unhandledHandlers;
};

struct Assembly
{
    std::string assemblyName; // "VeltoEngine.dll"
    ImageDescribeFunction describe = nullptr;
    Image* image = nullptr;  // set once loaded
    bool loadFailed = false; // registration failed; never loaded again
};

struct Thread
{
    pthread_t id{};
};

// Classes of the class library the runtime itself works with; filled when the
// class library is loaded.
struct CorlibClasses
{
    Class* object = nullptr;
    Class* valueType = nullptr;
    Class* enumClass = nullptr;
    Class* string = nullptr;
    Class* array = nullptr;
    Class* exception = nullptr;
    Class* type = nullptr;
    Class* voidClass = nullptr;
};
CorlibClasses& Corlib();

bool RuntimeIsRunning();
Domain* RootDomain();

// Collector.
// The markers a collection uses unless GC_MARKERS or GC_NPROCS says otherwise:
// one per processor the process may use, at most kMaxDefaultCollectorMarkers.
// Every marker is a thread woken (often on an idle processor) and waited for
// at each collection; the game's collections mark a small heap in one to three
// milliseconds, and with eight markers the two at the exit took about twice
// as long as with two or four (the header of scripts/measure-startup.py).
// Bigger heaps still mark on four.
constexpr int32_t kMaxDefaultCollectorMarkers = 4;
int32_t DefaultCollectorMarkerCount(int32_t processors);
void StartCollector();
void AttachInitialThread();
bool CurrentThreadIsAttached();
// Null when the heap is exhausted. Raises the refusal exception (below) on a
// thread that may not create script objects; debug builds assert first when
// the thread is not attached.
void* AllocateCollected(size_t size, bool pointerFree);
System::Exception* PreallocatedOutOfMemory();
[[noreturn]] void RaiseOutOfMemory();

// Why the calling thread may not create script objects or run script code now:
// it is not attached (the collector would not scan its stack, so objects it
// holds would be freed under it), or it stopped the world for a liveness walk
// and holds the collector's lock (taking it again would hang).
enum class ScriptWorkRefusal : uint8_t
{
    kNone,
    kUnattached,
    kWorldStopped,
};
// The calling thread's refusal, kept current by attaching, detaching and the
// liveness walk. Read on every allocation and invocation, so it is one
// thread-local byte read inline.
extern constinit thread_local ScriptWorkRefusal t_ScriptWorkRefusal;
inline ScriptWorkRefusal CurrentScriptWorkRefusal()
{
    return t_ScriptWorkRefusal;
}
// Builds the exceptions the refusals raise; they are made in advance because
// a refused thread cannot allocate them. Called once at start-up.
void PreallocateRefusalExceptions();
// Raises the InvalidOperationException of the refusal without allocating.
[[noreturn]] void RaiseRefusal(ScriptWorkRefusal refusal);
// For the RuntimeApi entry points: logs "<function>: <reason>" and answers
// true when the calling thread is refused.
bool LogScriptWorkRefusal(const char* function);
inline bool RefuseScriptWork(const char* function)
{
    return t_ScriptWorkRefusal != ScriptWorkRefusal::kNone && LogScriptWorkRefusal(function);
}
// The refusal's exception, for entry points that hand exceptions back.
System::Exception* RefusalException(ScriptWorkRefusal refusal);
// Exceptions pinned for the life of the process (out of memory, refusals):
// thrown without a handle and without recording a stack trace.
bool IsPermanentException(const System::Exception* exception);

// True on the thread that runs a liveness walk while the other threads are
// suspended (between the walk's stopping and resuming of the world).
inline bool WorldStoppedByCurrentThread()
{
    return t_ScriptWorkRefusal == ScriptWorkRefusal::kWorldStopped;
}
// Called by the walk when it stops and resumes the world.
void SetWorldStoppedByCurrentThread(bool stopped);
// Logs "<function>: refused while the calling thread holds the world stopped
// for a liveness walk".
void LogWorldStoppedRefusal(const char* function);

// Handles.
void StartHandleTables();

// Raises without recording a new stack trace (re-raising a kept failure).
[[noreturn]] void ThrowKeepingStackTrace(System::Exception* exception);

// Exceptions: delivers an exception to the exception out, or to the unhandled
// handlers and the log.
void DeliverException(System::Exception* exception, System::Object** exceptionOut);
// The managed exception for whatever C++ exception is in flight; call inside a
// catch block. Never throws.
System::Exception* CurrentExceptionAsManaged();

// Static constructors; raise the constructor's exception.
void EnsureClassInitializedSlow(Class* klass);
inline void EnsureClassInitialized(Class* klass)
{
    if (klass->m_StaticState.load(std::memory_order_acquire) != StaticState::kDone)
        EnsureClassInitializedSlow(klass);
}

// Loads a registered image; the caller holds the registration lock.
Image* LoadImage(Assembly* assembly);
std::vector<Class*> AllClassesSnapshot();

// UTF conversions (UTF-16 to UTF-8: EncodeUtf16AsUtf8, ManagedObject.h).
int32_t Utf16LengthOfUtf8(const char* bytes, size_t byteCount);
void ConvertUtf8ToUtf16(const char* bytes, size_t byteCount, char16_t* out);

// Stack traces of raised exceptions (StackTrace.cpp): records the calling
// thread's return addresses on the exception; never throws.
void RecordStackTrace(System::Exception* exception);
// The text of recorded addresses, one "  at <function>" line per frame from
// the raise point to the script entry.
std::string SymbolizeStackTrace(const int64_t* addresses, size_t count);
// The leak checker scans stacks, globals and the malloc heap, not the
// collected heap, so an engine record that a live script object owns (a
// curve's keys held by a field of a singleton's instance) would look lost to
// it at exit. Hands it the pages of the objects the last collection found
// reachable, as roots; does nothing in builds without the checker.
void ShowLiveObjectsToLeakChecker();
} // namespace ambrel
