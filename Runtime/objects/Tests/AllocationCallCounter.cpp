/*
 * Watches every request that reaches the allocation manager, counts it for the calling thread and
 * can refuse it. Static initialisers put the observer in place, and the functions and scope
 * classes below only read or switch thread-local state, so a test sees its own thread's requests
 * alone. Each thread has a single failing label and a single recording switch, so use one scope of
 * each kind at a time.
 */
#include "Runtime/objects/Tests/AllocationCallCounter.h"

#include <cstddef>

#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/TempInlinePathSwitch.h"

namespace
{
thread_local uint64_t s_AllocationCalls = 0;
thread_local uint64_t s_LabelCalls[kMemLabelCount] = {};
constexpr MemoryLabel kNoLabel = static_cast<MemoryLabel>(-1);
thread_local MemoryLabel s_FailingLabel = kNoLabel;
thread_local uint32_t s_Failures = 0;
thread_local bool s_RecordingLargest = false;
thread_local size_t s_Largest = 0;

// The temporary stack's inline paths skip the manager, so they would skip
// this counter too: this program sends every request through it.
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

// Counts each request and refuses those of the failing label; installed
// during static initialisation, before any test allocates.
class CountingObserver final : public IAllocationObserver
{
public:
    // Counting comes before the refusal, so refused requests are included in the totals and in the
    // largest size.
    bool OnAllocationRequest(MemoryLabel label, size_t size) override
    {
        ++s_AllocationCalls;
        // The unsigned cast turns a negative label into a huge value, so one comparison keeps out
        // both ends; such requests still count in the total.
        if (static_cast<size_t>(label) < static_cast<size_t>(kMemLabelCount))
            ++s_LabelCalls[static_cast<size_t>(label)];
        if (s_RecordingLargest && size > s_Largest)
            s_Largest = size;
        return !RefuseRequest(label);
    }
};

CountingObserver s_Counter;
const bool s_CounterInstalled = []
{
    SetAllocationObserver(&s_Counter);
    return true;
}();
} // namespace

uint64_t AllocationCallsOnThisThread()
{
    return s_AllocationCalls;
}

uint64_t AllocationCallsOnThisThread(MemoryLabel label)
{
    if (static_cast<size_t>(label) >= static_cast<size_t>(kMemLabelCount))
        return 0;
    return s_LabelCalls[static_cast<size_t>(label)];
}

ScopedAllocationFailure::ScopedAllocationFailure(MemoryLabel label)
{
    s_FailingLabel = label;
    // The count starts afresh with each scope, so Failures reports only the refusals of the
    // current one.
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

ScopedLargestAllocation::ScopedLargestAllocation()
{
    s_RecordingLargest = true;
    s_Largest = 0;
}

ScopedLargestAllocation::~ScopedLargestAllocation()
{
    s_RecordingLargest = false;
}

size_t ScopedLargestAllocation::Bytes() const
{
    return s_Largest;
}
