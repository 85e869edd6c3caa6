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
    Image* image = nullptr;   // set once loaded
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
void StartCollector();
void AttachInitialThread();
bool CurrentThreadIsAttached();
void* AllocateCollected(size_t size, bool pointerFree); // null when the heap is exhausted
System::Exception* PreallocatedOutOfMemory();
[[noreturn]] void RaiseOutOfMemory();

// Handles.
void StartHandleTables();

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

// UTF conversions.
int32_t Utf16LengthOfUtf8(const char* bytes, size_t byteCount);
void ConvertUtf8ToUtf16(const char* bytes, size_t byteCount, char16_t* out);
std::string ConvertUtf16ToUtf8(const char16_t* units, int32_t length);
} // namespace ambrel
