#pragma once
// The switch of TempAlloc's inline paths (TempStackFastPath.h).
#include <atomic>

// Sends every later TempAlloc request through the manager, for a program that
// intercepts the manager's Allocate (the tests that count or refuse
// allocations). Call before the allocator set is built, or at any time after.
void KeepTempAllocationsOnTheManagerPath();

// Set by KeepTempAllocationsOnTheManagerPath; the manager leaves the inline
// paths closed when it builds the allocator set.
extern std::atomic<bool> g_TempInlinePathKeptClosed;
