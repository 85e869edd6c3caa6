/*
 * Refuses allocations of one chosen label on the current thread and counts the refusals. The
 * constructor arms the thread-local label, the wrapper compares it with that of each request, and
 * the destructor disarms it. One scope at a time per thread: an inner one would disarm the outer
 * when it ends.
 */
#include "Runtime/transform/Tests/AllocationFailureInjector.h"

#include <cstddef>

#include "Runtime/memory/AllocationManager.h"

namespace
{
constexpr MemoryLabel kNoLabel = static_cast<MemoryLabel>(-1);
// Per thread, so allocations of the same label on other threads still succeed.
thread_local MemoryLabel s_FailingLabel = kNoLabel;
thread_local uint32_t s_Failures = 0;
} // namespace

// The linker routes every call of the member to this wrapper and names the
// original with the __real_ prefix. Member functions take the object first.
extern "C"
{
    void* __real__ZN17AllocationManager8AllocateEmmijPKci(AllocationManager* manager, size_t size, size_t alignment,
                                                          MemoryLabel label, uint32_t options, const char* file,
                                                          int line);

    // The suffix is the mangled name of Allocate and must match its signature exactly.
    void* __wrap__ZN17AllocationManager8AllocateEmmijPKci(AllocationManager* manager, size_t size, size_t alignment,
                                                          MemoryLabel label, uint32_t options, const char* file,
                                                          int line)
    {
        if (label == s_FailingLabel)
        {
            ++s_Failures;
            return nullptr;
        }
        return __real__ZN17AllocationManager8AllocateEmmijPKci(manager, size, alignment, label, options, file, line);
    }
}

ScopedAllocationFailure::ScopedAllocationFailure(MemoryLabel label)
{
    s_FailingLabel = label;
    // The count outlives the scope and restarts here.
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
