#pragma once
// Counts the allocation requests the calling thread makes: every labelled
// allocation, reallocation and engine operator new goes through the allocation
// manager's Allocate or Reallocate, and a program linking this counter has it
// installed as the manager's allocation observer, so each call passes it
// first. The same observer lets a test make the calling thread's allocations
// of one label fail, and records the largest request it makes. (Blocks C
// libraries take from malloc themselves do not pass the manager.)
#include <cstddef>
#include <cstdint>

#include "Runtime/memory/MemoryLabels.h"

uint64_t AllocationCallsOnThisThread();
// The same for one built-in label only (0 for a custom label).
uint64_t AllocationCallsOnThisThread(MemoryLabel label);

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

// While alive, records the largest single allocation or reallocation request
// of the calling thread, in bytes (0 when it made none).
class ScopedLargestAllocation
{
public:
    ScopedLargestAllocation();
    ~ScopedLargestAllocation();
    ScopedLargestAllocation(const ScopedLargestAllocation&) = delete;
    ScopedLargestAllocation& operator=(const ScopedLargestAllocation&) = delete;

    size_t Bytes() const;
};
