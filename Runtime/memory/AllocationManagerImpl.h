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
        // The allocator is a VeltoDefaultAllocator<LowLevelAllocator>, which
        // the direct paths call without the virtual call.
        bool systemHeapDefault = false;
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
    // How many slots hold an allocator (written under customLock). The owner
    // search skips the slots while it is 0, as it is in a player: otherwise
    // every free of a block no allocator owns (those of the torn-down set that
    // static destructors free at exit) would walk all 512 slots under the lock.
    std::atomic<int> customInstalled{0};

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
// Called on the main thread once the standard set routes the labels (with the
// label table and the new/delete allocator it routes label 8 to) and with
// nulls when it no longer does. With no allocation observer installed, the
// labelled entry points then call the built-in labels' allocators directly
// (g_DirectLabelRoutes) and the global operators the new/delete allocator.
void SetDirectRoutes(const AllocationManager::Impl::LabelEntry* labels, IphoneNewLabelAllocator* newDelete);

// The label table while the labelled entry points may skip the manager for
// the labels above TempOverflow; null otherwise.
extern std::atomic<const AllocationManager::Impl::LabelEntry*> g_DirectLabelRoutes;

// The aligned forms of the global operator new (alignment at least 16 in
// effect); null when the request cannot be served, after the manager reported
// it.
void* OperatorNewAligned(size_t size, size_t alignment, const char* file) noexcept;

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
