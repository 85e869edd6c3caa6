// The collected heap (bdwgc): start-up, allocation of objects, strings, arrays
// and boxes, collections, the finaliser queue and attached threads.
//
// Finalisers are queued by the collector (finalize-on-demand) and run only by
// RuntimeDrainFinalizers on the main thread: a finaliser frees engine records,
// and doing that on whichever thread happened to trigger a collection would
// race with the main thread.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "Platform/ambrel/GcIncludes.h"
#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/RuntimeInternal.h"
#include "Runtime/core/Assert.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/SystemInfo.h"
#include "Runtime/core/Threads/ThreadIdentity.h"

#if defined(__SANITIZE_ADDRESS__)
#define AMBREL_COLLECTOR_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define AMBREL_COLLECTOR_LEAK_CHECKED 1
#endif
#endif
#if defined(AMBREL_COLLECTOR_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace ambrel
{
namespace
{
thread_local Thread* t_Current = nullptr;
uint32_t s_OutOfMemoryHandle = 0;
System::Exception* s_OutOfMemory = nullptr;     // pinned by s_OutOfMemoryHandle
System::Exception* s_RefusalExceptions[3] = {}; // by ScriptWorkRefusal, each pinned by a strong handle
constexpr size_t kInitialHeapBytes = size_t(16) << 20;

// A thread that ends while attached would leave the collector signalling a
// thread that no longer exists at the next collection; detach it on the way out.
struct ThreadExitGuard
{
    ~ThreadExitGuard()
    {
        if (armed && t_Current != nullptr && !IsMainThread())
            RuntimeApiThreadDetach(t_Current);
    }
    bool armed = false;
};
thread_local ThreadExitGuard t_ExitGuard;

void GC_CALLBACK IgnoreCollectorWarning(char*, GC_word) {}

void GC_CALLBACK RunFinalizer(void* object, void*)
{
    // Called by GC_invoke_finalizers from RuntimeDrainFinalizers: a C frame sits
    // between here and the drain, so nothing may be thrown out of this function.
    System::Object* instance = static_cast<System::Object*>(object);
    Method* finalizer = instance->GetClass()->m_Finalizer;
    try
    {
        finalizer->m_Invoker(finalizer, instance, nullptr);
    }
    catch (...)
    {
        DeliverException(CurrentExceptionAsManaged(), nullptr);
    }
}

#if defined(__linux__) && defined(MADV_HUGEPAGE)
// Reads a hexadecimal or decimal number at text (before end), moving it past
// the number; false when no digit is there.
bool ReadNumber(const char*& text, const char* end, int base, uintptr_t& value)
{
    const std::from_chars_result read = std::from_chars(text, end, value, base);
    if (read.ec != std::errc())
        return false;
    text = read.ptr;
    return true;
}

// One line of /proc/self/maps ("begin-end perms offset dev inode [path]"):
// true for a private read-write mapping without a file or a name.
bool ReadAnonymousWritableMapping(const char* line, uintptr_t& begin, uintptr_t& end)
{
    const char* const lineEnd = line + std::strlen(line);
    uintptr_t inode = 0;
    if (!ReadNumber(line, lineEnd, 16, begin) || *line++ != '-' || !ReadNumber(line, lineEnd, 16, end) ||
        *line++ != ' ' || std::strncmp(line, "rw-p ", 5) != 0)
        return false;
    line += 5;
    for (int field = 0; field < 2; ++field)
    {
        line = std::strchr(line, ' ');
        if (line == nullptr)
            return false;
        ++line;
    }
    if (!ReadNumber(line, lineEnd, 10, inode) || inode != 0)
        return false;
    while (*line == ' ')
        ++line;
    return *line == '\n' || *line == '\0';
}

// The start of the heap section of bytes that the collector has just mapped:
// the first private anonymous read-write mapping of at least that size that
// starts with it or ends with it (the kernel merges neighbouring mappings),
// checked against the collector's own block headers; 0 when there is none.
// The list is read only up to that mapping: the kernel writes it as it is
// read, and a full read of a few hundred mappings costs most of a
// millisecond at start-up. An earlier match can only be another heap section
// of at least that size, which the advice suits as well.
uintptr_t FindNewHeapSection(size_t bytes)
{
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr)
        return 0;
    uintptr_t found = 0;
    char line[512];
    while (found == 0 && std::fgets(line, sizeof(line), maps) != nullptr)
    {
        uintptr_t begin = 0;
        uintptr_t end = 0;
        if (!ReadAnonymousWritableMapping(line, begin, end) || end - begin < bytes)
            continue;
        for (uintptr_t start : {begin, end - bytes})
        {
            if (found == 0 && GC_is_heap_ptr(reinterpret_cast<void*>(start)) != 0)
                found = start;
        }
    }
    std::fclose(maps);
    return found;
}
#endif

// Grows the heap by bytes in one section, advised for the kernel's large
// pages. The game's first frames fill most of that section at once (its
// start-up allocates megabytes of small arrays), and in small pages the
// kernel would fault it in one 4 KiB page at a time: about 2,800 faults and
// 5 ms on the main thread for 11 MB. Where the section cannot be told apart,
// or the kernel has no large pages, it faults in as before.
void ExpandHeapInLargePages(size_t bytes)
{
    const size_t sizeBefore = GC_get_heap_size();
    if (GC_expand_hp(bytes) == 0)
        return;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const size_t grown = GC_get_heap_size() - sizeBefore;
    if (uintptr_t section = FindNewHeapSection(grown))
        (void)madvise(reinterpret_cast<void*>(section), grown, MADV_HUGEPAGE);
#else
    (void)sizeBefore;
#endif
}

[[noreturn]] void RaiseNotInstantiable(const Class* klass)
{
    std::string message = "Cannot create an instance of " + ClassFullName(klass);
    RaiseInvalidOperation(message.c_str());
}
} // namespace

int32_t DefaultCollectorMarkerCount(int32_t processors)
{
    return std::clamp(processors, 1, kMaxDefaultCollectorMarkers);
}

void StartCollector()
{
    // The collector counts the processors online; a process pinned to fewer
    // (a taskset, a container's cpuset) would run markers it cannot schedule
    // beside the game's threads. Its own variables still choose when set.
    if (std::getenv("GC_MARKERS") == nullptr && std::getenv("GC_NPROCS") == nullptr)
        GC_set_markers_count(static_cast<unsigned>(DefaultCollectorMarkerCount(AvailableProcessorCount())));
    GC_set_all_interior_pointers(1);
    GC_set_finalize_on_demand(1);
    GC_set_warn_proc(&IgnoreCollectorWarning);
    GC_INIT();
    GC_allow_register_threads();
    // Every collection has a fixed cost (roots, stopping the threads); from a
    // tiny starting heap the collector would run every few thousand small
    // allocations and spend ten times the allocation cost on it.
    ExpandHeapInLargePages(kInitialHeapBytes);
}

void AttachInitialThread()
{
    RuntimeApiThreadAttach(nullptr);
}

bool CurrentThreadIsAttached()
{
    return t_Current != nullptr;
}

namespace
{
// Checked before anything that allocates runs, static constructors included,
// so that a refusal leaves no half-done work behind.
void EnsureMayAllocate()
{
    ScriptWorkRefusal refusal = CurrentScriptWorkRefusal();
    if (refusal == ScriptWorkRefusal::kNone)
        return;
    // An unattached thread's stack is not scanned: what it allocates can be
    // freed and reused while it still holds it. That is a caller's bug: it is
    // logged, and the allocation is refused.
    VELTO_ASSERT(refusal != ScriptWorkRefusal::kUnattached,
                 "AllocateCollected(): script objects may only be created on threads attached to the script runtime");
    RaiseRefusal(refusal);
}
} // namespace

void* AllocateCollected(size_t size, bool pointerFree)
{
    EnsureMayAllocate();
    void* memory = pointerFree ? GC_MALLOC_ATOMIC(size) : GC_MALLOC(size);
    if (memory != nullptr && pointerFree)
        std::memset(memory, 0, size);
    return memory;
}

constinit thread_local ScriptWorkRefusal t_ScriptWorkRefusal = ScriptWorkRefusal::kUnattached;

void SetWorldStoppedByCurrentThread(bool stopped)
{
    if (stopped)
        t_ScriptWorkRefusal = ScriptWorkRefusal::kWorldStopped;
    else
        t_ScriptWorkRefusal = t_Current != nullptr ? ScriptWorkRefusal::kNone : ScriptWorkRefusal::kUnattached;
}

namespace
{
const char* RefusalMessage(ScriptWorkRefusal refusal)
{
    return refusal == ScriptWorkRefusal::kUnattached
               ? "Script objects may only be created on threads attached to the script runtime."
               : "Script objects cannot be created while this thread holds the world stopped for a liveness walk.";
}
} // namespace

void PreallocateRefusalExceptions()
{
    for (ScriptWorkRefusal refusal : {ScriptWorkRefusal::kUnattached, ScriptWorkRefusal::kWorldStopped})
    {
        System::Exception*& slot = s_RefusalExceptions[static_cast<int>(refusal)];
        if (slot != nullptr)
            continue;
        System::Exception* exception =
            NewCorlibException("System", "InvalidOperationException", RefusalMessage(refusal));
        if (exception != nullptr && RuntimeApiGcHandleNew(exception, false) != 0)
            slot = exception;
    }
}

System::Exception* RefusalException(ScriptWorkRefusal refusal)
{
    return s_RefusalExceptions[static_cast<int>(refusal)];
}

void RaiseRefusal(ScriptWorkRefusal refusal)
{
    Throw(RefusalException(refusal));
}

void LogWorldStoppedRefusal(const char* function)
{
    EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                    "%s: refused while the calling thread holds the world stopped for a liveness walk", function);
}

bool LogScriptWorkRefusal(const char* function)
{
    ScriptWorkRefusal refusal = CurrentScriptWorkRefusal();
    if (refusal == ScriptWorkRefusal::kNone)
        return false;
    if (refusal == ScriptWorkRefusal::kUnattached)
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "%s: the calling thread is not attached to the script runtime", function);
    else
        LogWorldStoppedRefusal(function);
    return true;
}

bool IsPermanentException(const System::Exception* exception)
{
    if (exception == nullptr)
        return false;
    if (exception == s_OutOfMemory)
        return true;
    for (System::Exception* refusal : s_RefusalExceptions)
    {
        if (exception == refusal)
            return true;
    }
    return false;
}

System::Exception* PreallocatedOutOfMemory()
{
    if (s_OutOfMemoryHandle == 0)
    {
        System::Exception* exception =
            NewCorlibException("System", "OutOfMemoryException", "The script heap is exhausted.");
        if (exception != nullptr)
            s_OutOfMemoryHandle = RuntimeApiGcHandleNew(exception, false);
        if (s_OutOfMemoryHandle != 0)
            s_OutOfMemory = exception;
    }
    return s_OutOfMemory;
}

void RaiseOutOfMemory()
{
    Throw(s_OutOfMemory);
}

System::Object* AllocateObject(Class* klass)
{
    if (klass == nullptr)
        RaiseInvalidOperation("Cannot create an instance of an unregistered class");
    if (klass->m_ConstructInPlace == nullptr || klass->m_IsGenericDefinition)
        RaiseNotInstantiable(klass);
    EnsureMayAllocate();
    EnsureClassInitialized(klass);
    void* memory = AllocateCollected(klass->m_InstanceSize, klass->m_PointerFree);
    if (memory == nullptr)
        RaiseOutOfMemory();
    klass->m_ConstructInPlace(memory);
    System::Object* object = static_cast<System::Object*>(memory);
    ObjectAccess::SetClass(object, klass);
    if (klass->m_Finalizer != nullptr)
        GC_REGISTER_FINALIZER_NO_ORDER(memory, &RunFinalizer, nullptr, nullptr, nullptr);
    return object;
}

System::String* AllocateString(int32_t length)
{
    if (length < 0)
        RaiseArgumentOutOfRange("length");
    size_t bytes = System::String::kCharsOffset + sizeof(char16_t) * (static_cast<size_t>(length) + 1);
    if (bytes < sizeof(System::String))
        bytes = sizeof(System::String);
    void* memory = AllocateCollected(bytes, true);
    if (memory == nullptr)
        RaiseOutOfMemory();
    System::String* string = ::new (memory) System::String();
    ObjectAccess::SetClass(string, Corlib().string);
    string->m_Length = length;
    return string;
}

System::Array* AllocateArray(Class* elementClass, uintptr_t length)
{
    Class* arrayClass = ArrayClassOf(elementClass, 1);
    if (arrayClass == nullptr)
        RaiseInvalidOperation("Cannot create an array of an unregistered class");
    size_t elementSize = arrayClass->m_ElementSize;
    if (elementSize != 0 && length > (SIZE_MAX - System::Array::kDataOffset) / elementSize)
        RaiseOutOfMemory();
    size_t bytes = System::Array::kDataOffset + elementSize * length;
    if (elementClass->m_IsValueType)
        EnsureDescribed(elementClass);
    bool pointerFree = elementClass->m_IsValueType && elementClass->m_PointerFree;
    void* memory = AllocateCollected(bytes, pointerFree);
    if (memory == nullptr)
        RaiseOutOfMemory();
    ConstructInPlace construct =
        elementClass->m_ConstructArray != nullptr ? elementClass->m_ConstructArray : arrayClass->m_ConstructInPlace;
    construct(memory);
    System::Array* array = static_cast<System::Array*>(memory);
    ObjectAccess::SetClass(array, arrayClass);
    array->m_MaxLength = length;
    return array;
}

System::Object* BoxValue(Class* valueClass, const void* value)
{
    if (valueClass == nullptr)
        RaiseInvalidOperation("Cannot box a value of an unregistered class");
    if (!valueClass->m_IsValueType)
        return *static_cast<System::Object* const*>(value);
    EnsureMayAllocate();
    EnsureClassInitialized(valueClass);
    void* memory = AllocateCollected(valueClass->m_InstanceSize, valueClass->m_PointerFree);
    if (memory == nullptr)
        RaiseOutOfMemory();
    valueClass->m_ConstructInPlace(memory);
    System::Object* box = static_cast<System::Object*>(memory);
    ObjectAccess::SetClass(box, valueClass);
    std::memcpy(static_cast<char*>(memory) + sizeof(System::Object), value, valueClass->m_ValueSize);
    return box;
}

void* AllocateTracked(size_t size)
{
    void* memory = AllocateCollected(size, false);
    if (memory == nullptr)
        RaiseOutOfMemory();
    return memory;
}
} // namespace ambrel

#if defined(AMBREL_COLLECTOR_LEAK_CHECKED)
namespace
{
constexpr uintptr_t kLeakRootPageSize = 4096;

void GC_CALLBACK NoteReachablePages(void* object, size_t bytes, void* data)
{
    std::vector<uintptr_t>& pages = *static_cast<std::vector<uintptr_t>*>(data);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(object) & ~(kLeakRootPageSize - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(object) + (bytes == 0 ? 1 : bytes);
    for (uintptr_t page = begin; page < end; page += kLeakRootPageSize)
    {
        if (pages.empty() || pages.back() != page)
            pages.push_back(page);
    }
}

void* EnumerateReachablePages(void* data)
{
    GC_enumerate_reachable_objects_inner(&NoteReachablePages, data);
    return nullptr;
}
} // namespace
#endif

void ambrel::ShowLiveObjectsToLeakChecker()
{
#if defined(AMBREL_COLLECTOR_LEAK_CHECKED)
    // Reachable as of the last collection, which the caller has just run.
    std::vector<uintptr_t> pages;
    GC_call_with_alloc_lock(&EnumerateReachablePages, &pages);
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    for (size_t i = 0; i < pages.size();)
    {
        size_t j = i + 1;
        while (j < pages.size() && pages[j] == pages[j - 1] + kLeakRootPageSize)
            ++j;
        __lsan_register_root_region(reinterpret_cast<const void*>(pages[i]), (j - i) * kLeakRootPageSize);
        i = j;
    }
#endif
}

using namespace ambrel;

void ambrel::ObjectAccess::SetClass(System::Object* object, Class* klass)
{
    object->m_Class = klass;
}

void RuntimeApiGcCollect(int32_t /*generation*/)
{
    if (WorldStoppedByCurrentThread())
    {
        LogWorldStoppedRefusal("RuntimeApiGcCollect");
        return;
    }
    GC_gcollect();
}

namespace
{
// The collector's statistics without its lock, for the thread that already
// holds it (a liveness walk); the world is stopped, so they cannot change.
GC_prof_stats_s StatisticsUnlocked()
{
    GC_prof_stats_s stats{};
    GC_get_prof_stats_unsafe(&stats, sizeof(stats));
    return stats;
}
} // namespace

int64_t RuntimeApiGcGetUsedSize()
{
    GC_word heapSize = 0;
    GC_word freeBytes = 0;
    if (WorldStoppedByCurrentThread())
    {
        GC_prof_stats_s stats = StatisticsUnlocked();
        heapSize = stats.heapsize_full - stats.unmapped_bytes;
        freeBytes = stats.free_bytes_full - stats.unmapped_bytes;
    }
    else
    {
        GC_get_heap_usage_safe(&heapSize, &freeBytes, nullptr, nullptr, nullptr);
    }
    return static_cast<int64_t>(heapSize - freeBytes);
}

int64_t RuntimeApiGcGetHeapSize()
{
    if (WorldStoppedByCurrentThread())
    {
        GC_prof_stats_s stats = StatisticsUnlocked();
        return static_cast<int64_t>(stats.heapsize_full - stats.unmapped_bytes);
    }
    return static_cast<int64_t>(GC_get_heap_size());
}

int32_t RuntimeDrainFinalizers()
{
    if (!IsMainThread())
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Function %s may only be called from main thread!",
                        "RuntimeDrainFinalizers");
        return 0;
    }
    if (!RuntimeIsRunning())
        return 0;
    if (WorldStoppedByCurrentThread())
    {
        LogWorldStoppedRefusal("RuntimeDrainFinalizers");
        return 0;
    }
    return GC_invoke_finalizers();
}

bool RuntimeHasPendingFinalizers()
{
    return RuntimeIsRunning() && GC_should_invoke_finalizers() != 0;
}

Thread* RuntimeApiThreadAttach(Domain* /*domain*/)
{
    if (t_Current != nullptr)
        return t_Current;
    GC_stack_base stackBase;
    if (GC_get_stack_base(&stackBase) != GC_SUCCESS)
    {
        VELTO_LOG_ERROR("RuntimeApiThreadAttach: the thread's stack could not be found");
        return nullptr;
    }
    int result = GC_register_my_thread(&stackBase);
    if (result != GC_SUCCESS && result != GC_DUPLICATE)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "RuntimeApiThreadAttach: the collector refused the thread (%d)", result);
        return nullptr;
    }
    Thread* thread = new Thread();
    thread->id = CurrentThreadId();
    t_Current = thread;
    t_ScriptWorkRefusal = ScriptWorkRefusal::kNone;
    t_ExitGuard.armed = true; // the first use constructs the guard in this thread
    return thread;
}

Thread* RuntimeApiThreadCurrent()
{
    return t_Current;
}

void RuntimeApiThreadDetach(Thread* thread)
{
    if (thread == nullptr || thread != t_Current)
    {
        VELTO_LOG_ERROR("RuntimeApiThreadDetach: a thread can only detach itself");
        return;
    }
    if (WorldStoppedByCurrentThread())
    {
        LogWorldStoppedRefusal("RuntimeApiThreadDetach");
        return;
    }
    GC_unregister_my_thread();
    t_Current = nullptr;
    t_ScriptWorkRefusal = ScriptWorkRefusal::kUnattached;
    delete thread;
}
