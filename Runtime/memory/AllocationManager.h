#pragma once
// The one process-wide allocation manager: maps every label to an allocator,
// builds the standard (or debug) allocator set on the main thread, gives every
// engine thread its own temporary stack, reports running out of memory and tears
// everything down at the end.
//
// Life cycle: created on first use (fallback heap only, not ready) -> built and
// ready (BeginThread on the main thread) -> running -> torn down (EndThread on
// the main thread; only the fallback heap remains). The label table, the flags
// and the registered list are written only on the main thread while no other
// engine thread runs; routing reads them without a lock.
#include <cstddef>
#include <cstdint>

#include "Runtime/memory/MemoryLabels.h"

class BaseAllocator;

// Sees every allocation and reallocation request that comes to the manager,
// on the requesting thread and before the manager serves it: a test's count of
// allocation calls, or its injected allocation failures. The manager's own
// inner steps (a reallocation served by a new block, say) are not separate
// requests. With no observer set a request costs one predictable branch more.
class IAllocationObserver
{
public:
    // False refuses the request: the call answers null without the
    // out-of-memory report, as a request that may fail would. size is the
    // byte count asked for (a reallocation's new size).
    virtual bool OnAllocationRequest(MemoryLabel label, size_t size) = 0;

protected:
    ~IAllocationObserver() = default;
};

// Installs the observer (null removes it) and answers the one it replaces.
// Set it before the threads whose requests it should see start (a test sets
// it during static initialisation); it must outlive every request it sees.
IAllocationObserver* SetAllocationObserver(IAllocationObserver* observer);

class AllocationManager
{
public:
    void* Allocate(size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file, int line);
    void* Reallocate(void* pointer, size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                     const char* file, int line);
    void Free(void* pointer, MemoryLabel label);

    MemoryLabel LabelRemap(MemoryLabel label) const;
    void EndOfFrameUpkeep(bool final);
    void CurrentThreadTempUpkeep();

    void EnsureMainThreadAllocators();
    // On the main thread, the first call builds the allocator set.
    void BeginThread(size_t stackSize);
    void EndThread();

    BaseAllocator* FindOwningAllocator(const void* pointer);
    void FreeUnderOwner(void* pointer);

    // The allocator a built-in label is routed to (the debug allocator in debug
    // mode); null for a custom label without an allocator.
    BaseAllocator* GetAllocatorForLabel(MemoryLabel label) const;
    int GetRegisteredAllocatorCount() const;
    BaseAllocator* GetRegisteredAllocator(int index) const;
    bool IsReady() const;
    bool IsDebugMode() const;

    // Installs or removes the allocator of a custom label (131 and above).
    // No engine code creates custom labels; tests use them to record traffic.
    bool SetCustomLabelAllocator(MemoryLabel label, BaseAllocator* allocator);

    struct Impl;

private:
    AllocationManager();
    friend AllocationManager& AllocationManagerInstance();

    void BuildAllocatorSet();
    // Allocate without the observer, for requests the manager makes of itself.
    void* AllocateUnobserved(size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file,
                             int line);
    void* ReallocateUnobserved(void* pointer, size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                               const char* file, int line);
    // Reallocation of a block the label's allocator does not own: a new block
    // under the label, the contents copied, the old block freed by its owner.
    void* ReallocateIntoNewBlock(void* pointer, size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                                 const char* file, int line);
    void* ReallocateWith(BaseAllocator* allocator, void* pointer, size_t size, size_t alignment, MemoryLabel label,
                         uint32_t options, const char* file, int line);

    Impl* m_Impl;
};

// Creates the manager (in its static arena) on first call.
AllocationManager& AllocationManagerInstance();

void ReportOutOfMemory(size_t size, size_t alignment, MemoryLabel label, int line, const char* file);
