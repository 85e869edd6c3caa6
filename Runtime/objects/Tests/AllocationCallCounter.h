#pragma once
// Counts the allocation requests the calling thread makes: every labelled
// allocation, reallocation and engine operator new goes through the allocation
// manager's Allocate or Reallocate, and a program linking this counter has it
// installed as the manager's allocation observer, so each call passes it
// first. The same observer lets a test make the calling thread's allocations
// of one label fail.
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
