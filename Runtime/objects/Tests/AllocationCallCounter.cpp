#include "Runtime/objects/Tests/AllocationCallCounter.h"

#include <cstddef>

#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/TempInlinePathSwitch.h"

namespace
{
thread_local uint64_t s_AllocationCalls = 0;
constexpr MemoryLabel kNoLabel = static_cast<MemoryLabel>(-1);
thread_local MemoryLabel s_FailingLabel = kNoLabel;
thread_local uint32_t s_Failures = 0;

// The temporary stack's inline paths skip the manager, so they would skip
// these wrappers too: this program sends every request through it.
const bool s_ManagerPathOnly = []
{
    KeepTempAllocationsOnTheManagerPath();
    return true;
}();

bool RefuseRequest(MemoryLabel label)
{
    if (label != s_FailingLabel)
        return false;
    ++s_Failures;
    return true;
}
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
        if (RefuseRequest(label))
            return nullptr;
        return __real__ZN17AllocationManager8AllocateEmmijPKci(manager, size, alignment, label, options, file, line);
    }

    void* __wrap__ZN17AllocationManager10ReallocateEPvmmijPKci(AllocationManager* manager, void* pointer, size_t size,
                                                               size_t alignment, MemoryLabel label, uint32_t options,
                                                               const char* file, int line)
    {
        ++s_AllocationCalls;
        if (RefuseRequest(label))
            return nullptr;
        return __real__ZN17AllocationManager10ReallocateEPvmmijPKci(manager, pointer, size, alignment, label, options,
                                                                    file, line);
    }
}

uint64_t AllocationCallsOnThisThread()
{
    return s_AllocationCalls;
}

ScopedAllocationFailure::ScopedAllocationFailure(MemoryLabel label)
{
    s_FailingLabel = label;
    s_Failures = 0;
}

ScopedAllocationFailure::~ScopedAllocationFailure()
{
    s_FailingLabel = kNoLabel;
}

uint32_t ScopedAllocationFailure::Failures() const
{
    return s_Failures;
}
