#include "Runtime/objects/Tests/AllocationCallCounter.h"

#include <cstddef>

#include "Runtime/memory/AllocationManager.h"

namespace
{
thread_local uint64_t s_AllocationCalls = 0;
} // namespace

// The linker routes every call of the two members to these wrappers and names the
// originals with the __real_ prefix. Member functions take the object first.
extern "C"
{
    void* __real__ZN17AllocationManager8AllocateEmmijPKci(AllocationManager* manager, size_t size, size_t alignment,
                                                          MemoryLabel label, uint32_t options, const char* file,
                                                          int line);
    void* __real__ZN17AllocationManager10ReallocateEPvmmijPKci(AllocationManager* manager, void* pointer, size_t size,
                                                               size_t alignment, MemoryLabel label, uint32_t options,
                                                               const char* file, int line);

    void* __wrap__ZN17AllocationManager8AllocateEmmijPKci(AllocationManager* manager, size_t size, size_t alignment,
                                                          MemoryLabel label, uint32_t options, const char* file,
                                                          int line)
    {
        ++s_AllocationCalls;
        return __real__ZN17AllocationManager8AllocateEmmijPKci(manager, size, alignment, label, options, file, line);
    }

    void* __wrap__ZN17AllocationManager10ReallocateEPvmmijPKci(AllocationManager* manager, void* pointer, size_t size,
                                                               size_t alignment, MemoryLabel label, uint32_t options,
                                                               const char* file, int line)
    {
        ++s_AllocationCalls;
        return __real__ZN17AllocationManager10ReallocateEPvmmijPKci(manager, pointer, size, alignment, label, options,
                                                                    file, line);
    }
}

uint64_t AllocationCallsOnThisThread()
{
    return s_AllocationCalls;
}
