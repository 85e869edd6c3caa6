#pragma once
// Makes the calling thread's labelled allocations of one label fail while a
// ScopedAllocationFailure lives: the test executable is linked with the
// allocation manager's Allocate wrapped (--wrap), so every request passes
// here first. A refused request returns null, as a real out-of-memory would,
// but without the allocation manager's report.
#include <cstdint>

#include "Runtime/memory/MemoryLabels.h"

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
