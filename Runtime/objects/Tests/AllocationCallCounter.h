#pragma once
// Counts the allocation requests the calling thread makes: every labelled
// allocation, reallocation and engine operator new goes through the allocation
// manager's Allocate or Reallocate, and the test executable is linked with the
// two wrapped (--wrap), so each call passes this counter first. The same
// wrappers let a test make the calling thread's allocations of one label fail.
#include <cstdint>

#include "Runtime/memory/MemoryLabels.h"

uint64_t AllocationCallsOnThisThread();

// While alive, the calling thread's allocations and reallocations of the label
// return null, as a real out-of-memory would, but without the allocation
// manager's report.
class ScopedAllocationFailure
{
public:
    explicit ScopedAllocationFailure(MemoryLabel label);
    ~ScopedAllocationFailure();
    ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
    ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;

    // Requests refused so far.
    uint32_t Failures() const;
};
