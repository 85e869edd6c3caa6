// The collected heap (bdwgc): start-up, allocation of objects, strings, arrays
// and boxes, collections, the finaliser queue and attached threads.
//
// Finalisers are queued by the collector (finalize-on-demand) and run only by
// RuntimeDrainFinalizers on the main thread: a finaliser frees engine records,
// and doing that on whichever thread happened to trigger a collection would
// race with the main thread.
#include <cstring>

#include "Platform/ambrel/GcIncludes.h"
#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/RuntimeInternal.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/ThreadIdentity.h"

namespace ambrel
{
namespace
{
thread_local Thread* t_Current = nullptr;
thread_local bool t_ReportedUnattached = false;
uint32_t s_OutOfMemoryHandle = 0;
constexpr size_t kInitialHeapBytes = size_t(16) << 20;

// A thread that ends while attached would leave the collector signalling a
// thread that no longer exists at the next collection; detach it on the way out.
struct ThreadExitGuard
{
    ~ThreadExitGuard()
    {
        if (t_Current != nullptr && !IsMainThread())
            RuntimeApiThreadDetach(t_Current);
    }
};
thread_local ThreadExitGuard t_ExitGuard;

void GC_CALLBACK IgnoreCollectorWarning(char*, GC_word)
{
}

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

[[noreturn]] void RaiseNotInstantiable(const Class* klass)
{
    std::string message = "Cannot create an instance of " + ClassFullName(klass);
    RaiseInvalidOperation(message.c_str());
}
} // namespace

void StartCollector()
{
    GC_set_all_interior_pointers(1);
    GC_set_finalize_on_demand(1);
    GC_set_warn_proc(&IgnoreCollectorWarning);
    GC_INIT();
    GC_allow_register_threads();
    // Every collection has a fixed cost (roots, stopping the threads); from a
    // tiny starting heap the collector would run every few thousand small
    // allocations and spend ten times the allocation cost on it.
    GC_expand_hp(kInitialHeapBytes);
}

void AttachInitialThread()
{
    RuntimeApiThreadAttach(nullptr);
}

bool CurrentThreadIsAttached()
{
    return t_Current != nullptr;
}

void* AllocateCollected(size_t size, bool pointerFree)
{
    if (t_Current == nullptr && !t_ReportedUnattached)
    {
        t_ReportedUnattached = true;
        VELTO_LOG_ERROR("Script objects may only be created on threads attached to the script runtime");
    }
    void* memory = pointerFree ? GC_MALLOC_ATOMIC(size) : GC_MALLOC(size);
    if (memory != nullptr && pointerFree)
        std::memset(memory, 0, size);
    return memory;
}

System::Exception* PreallocatedOutOfMemory()
{
    if (s_OutOfMemoryHandle == 0)
    {
        System::Exception* exception = NewCorlibException("System", "OutOfMemoryException", "The script heap is exhausted.");
        if (exception != nullptr)
            s_OutOfMemoryHandle = RuntimeApiGcHandleNew(exception, false);
    }
    return static_cast<System::Exception*>(RuntimeApiGcHandleGetTarget(s_OutOfMemoryHandle));
}

void RaiseOutOfMemory()
{
    Throw(s_OutOfMemoryHandle != 0 ? PreallocatedOutOfMemory() : nullptr);
}

System::Object* AllocateObject(Class* klass)
{
    if (klass == nullptr)
        RaiseInvalidOperation("Cannot create an instance of an unregistered class");
    if (klass->m_ConstructInPlace == nullptr || klass->m_IsGenericDefinition)
        RaiseNotInstantiable(klass);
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

using namespace ambrel;

void ambrel::ObjectAccess::SetClass(System::Object* object, Class* klass)
{
    object->m_Class = klass;
}

void RuntimeApiGcCollect(int32_t /*generation*/)
{
    GC_gcollect();
}

int64_t RuntimeApiGcGetUsedSize()
{
    GC_word heapSize = 0;
    GC_word freeBytes = 0;
    GC_get_heap_usage_safe(&heapSize, &freeBytes, nullptr, nullptr, nullptr);
    return static_cast<int64_t>(heapSize - freeBytes);
}

int64_t RuntimeApiGcGetHeapSize()
{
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
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "RuntimeApiThreadAttach: the collector refused the thread (%d)",
            result);
        return nullptr;
    }
    Thread* thread = new Thread();
    thread->id = CurrentThreadId();
    t_Current = thread;
    (void)&t_ExitGuard; // constructs the guard in this thread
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
    GC_unregister_my_thread();
    t_Current = nullptr;
    delete thread;
}
