#pragma once
// Counts the allocation requests the calling thread makes: every labelled
// allocation, reallocation and engine operator new goes through the allocation
// manager's Allocate or Reallocate, and the test executable is linked with the
// two wrapped (--wrap), so each call passes this counter first.
#include <cstdint>

uint64_t AllocationCallsOnThisThread();
