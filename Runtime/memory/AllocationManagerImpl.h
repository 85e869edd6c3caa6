#pragma once
// The allocation manager's state, shared by its translation units only.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Threads/RecursiveLock.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/DynamicHeapAllocator.h"
#include "Runtime/memory/StackAllocator.h"
#include "Runtime/memory/TLSAllocator.h"

struct AllocationManager::Impl
{
    static constexpr int kMaxRegisteredAllocators = 16;

    struct LabelEntry
    {
        BaseAllocator* allocator;
        MemoryLabel remap; // 0 = none
    };

    Impl();

    // The allocator of a label for routing (custom slot, debug allocator or the
    // label table); null for a custom label without an allocator or a label
    // outside every range.
    BaseAllocator* RoutedAllocator(MemoryLabel label) const;
    BaseAllocator* CustomAllocator(MemoryLabel label) const;
    void Register(BaseAllocator* allocator);
    void RouteEveryLabelTo(BaseAllocator* allocator);

    int registeredCount = 0;
    BaseAllocator* registered[kMaxRegisteredAllocators] = {};
    bool built = false;
    bool ready = false;
    bool debug = false;
    TLSAllocator<StackAllocator>* tempHolder = nullptr;
    DynamicHeapAllocator<LowLevelAllocator>* fallback = nullptr;

    // Slots of labels 131-642. A value up to kMemCustomLabelSlots is the next
    // free slot (the slot has no allocator); anything else is an allocator.
    mutable RecursiveLock customLock;
    std::atomic<uintptr_t> customSlots[kMemCustomLabelSlots];

    LabelEntry labels[kMemLabelCount] = {};
    // Read once: every built-in label goes to the system heap (sanitizer builds).
    bool routeEveryLabelToMalloc = false;
};

// Places an object of the manager in its static arena; past the arena's end the
// process traps (a program error: the arena is sized for the allocator sets).
void* PlaceInAllocationArena(size_t size, size_t alignment);

template <class T, class... Args>
T* CreateInAllocationArena(Args&&... args)
{
    return new (PlaceInAllocationArena(sizeof(T), alignof(T))) T(static_cast<Args&&>(args)...);
}

class IphoneNewLabelAllocator;
// Called on the main thread when label 8 is routed to the new/delete allocator
// (null: no longer); with no allocation observer installed, the global
// operators then call it directly.
void SetRoutedNewDeleteAllocator(IphoneNewLabelAllocator* allocator);

// Defined beside the global operator new and delete (see there).
void LinkGlobalOperatorNew();

// The guard mode requested by the process argument "debugallocator" (the first
// character of its value: '0' -> 0, '1' -> 1, anything else or no value -> 2),
// or -1 when the argument is absent. Read from the process's own command line.
int ReadDebugAllocatorArgument();

inline bool IsBuiltinLabel(MemoryLabel label)
{
    return label >= 0 && label < kMemLabelCount;
}

inline bool IsCustomLabel(MemoryLabel label)
{
    return label >= kMemFirstCustomLabel && label < kMemFirstCustomLabel + kMemCustomLabelSlots;
}
