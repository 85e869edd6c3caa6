#pragma once
// Test fixtures of the script runtime: a runtime started once per test
// executable, and helpers that keep conservative stack scanning from seeing
// stale pointers in tests that expect objects to be collected.
#include <functional>

#include "Platform/ambrel/RuntimeApi.h"

namespace ambrel_test
{
// Builds the allocator set, starts the runtime and attaches the main thread.
void EnsureTestRuntime();

// Runs the function on a fresh attached thread that detaches and ends before
// this returns: pointers it leaves in registers or stack slots vanish with it.
void RunOnAttachedThread(const std::function<void()>& function);

// Overwrites a stretch of this thread's unused stack, then runs several full
// collections.
void CollectThoroughly();
} // namespace ambrel_test
