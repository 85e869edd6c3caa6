// The labelled allocation entry points; each goes through the one manager.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/AllocationManagerImpl.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/memory/VeltoDefaultAllocator.h"

namespace
{
using SystemHeapDefault = VeltoDefaultAllocator<LowLevelAllocator>;

// The direct path's other requests: a wider alignment, or an allocator other
// than a default one, which takes the virtual call.
[[gnu::noinline]] void* AllocateFromRoute(const AllocationManager::Impl::LabelEntry& route, size_t size,
                                          size_t alignment)
{
    if (route.systemHeapDefault)
        return static_cast<SystemHeapDefault*>(route.allocator)->AllocateBlock(size, alignment);
    return route.allocator->Allocate(size, alignment);
}
} // namespace

uintptr_t AllocateDefaultDirect(size_t size, MemoryLabel label) noexcept
{
    const AllocationManager::Impl::LabelEntry* routes = g_DirectLabelRoutes.load(std::memory_order_acquire);
    if (routes != nullptr)
    {
        const AllocationManager::Impl::LabelEntry& route = routes[label];
        if (route.systemHeapDefault)
        {
            // A block is 16-aligned, so never one of the two answers below.
            if (void* block = static_cast<SystemHeapDefault*>(route.allocator)->AllocateBlock16(size)) [[likely]]
                return reinterpret_cast<uintptr_t>(block);
            return kDirectAllocationRefused;
        }
    }
    return kDirectAllocationNotRouted;
}

bool FreeDefaultDirect(void* pointer, MemoryLabel label) noexcept
{
    const AllocationManager::Impl::LabelEntry* routes = g_DirectLabelRoutes.load(std::memory_order_acquire);
    if (routes == nullptr)
        return false;
    const AllocationManager::Impl::LabelEntry& route = routes[label];
    return route.systemHeapDefault && static_cast<SystemHeapDefault*>(route.allocator)->FreeBlock(pointer);
}

// While the standard set routes the labels and no observer is installed, a
// built-in label above TempOverflow goes straight to its allocator: the same
// allocator and blocks as through the manager, without its routing steps. An
// overflowing size, a failed request or any other label takes the manager's
// full path, which serves or reports it.
void* AllocateLabeledThroughManager(size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                                    const char* file, int line)
{
    const AllocationManager::Impl::LabelEntry* routes = g_DirectLabelRoutes.load(std::memory_order_acquire);
    if (routes != nullptr && label > kMemTempOverflow && label < kMemLabelCount)
    {
        const size_t effectiveSize = size == 0 ? 1 : size;
        const size_t effectiveAlignment = ((alignment - 1) | 15) + 1;
        if (effectiveSize <= SIZE_MAX - (effectiveAlignment + 65536))
        {
            const AllocationManager::Impl::LabelEntry& route = routes[label];
            void* block = route.systemHeapDefault && effectiveAlignment == 16
                              ? static_cast<SystemHeapDefault*>(route.allocator)->AllocateBlock16(effectiveSize)
                              : AllocateFromRoute(route, effectiveSize, effectiveAlignment);
            if (block != nullptr) [[likely]]
                return block;
        }
    }
    return AllocationManagerInstance().Allocate(size, alignment, label, options, file, line);
}

void* NewLabeled(size_t size, MemoryLabel label, size_t alignment, const char* file, int line)
{
    return AllocationManagerInstance().Allocate(size, alignment, label, kAllocateOptionNone, file, line);
}

void* ReallocateLabeled(void* pointer, size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                        const char* file, int line)
{
    return AllocationManagerInstance().Reallocate(pointer, size, alignment, label, options, file, line);
}

void FreeLabeledThroughManager(void* pointer, MemoryLabel label)
{
    if (label == kMemTempAlloc)
    {
        // A pointer into the calling thread's own stack that the inline free
        // refused (freed already, past the top) is reported by that stack, as
        // the manager would through the holder.
        StackAllocator* stack = t_TempInlineStack;
        if (stack != nullptr && g_TempInlinePathOpen.load(std::memory_order_relaxed) && stack->InStack(pointer))
        {
            stack->StackAllocator::FreeIfOwned(pointer);
            return;
        }
    }
    // As the manager frees these labels: the label's allocator when it owns
    // the block, else the owner search.
    const AllocationManager::Impl::LabelEntry* routes = g_DirectLabelRoutes.load(std::memory_order_acquire);
    if (routes != nullptr && label > kMemTempOverflow && label < kMemLabelCount)
    {
        if (pointer == nullptr)
            return;
        const AllocationManager::Impl::LabelEntry& route = routes[label];
        if (route.systemHeapDefault ? static_cast<SystemHeapDefault*>(route.allocator)->FreeBlock(pointer)
                                    : route.allocator->FreeIfOwned(pointer)) [[likely]]
            return;
    }
    AllocationManagerInstance().Free(pointer, label);
}

void FreeLabeledNoThrow(void* pointer, MemoryLabel label) noexcept
{
    if (label == kMemTempAlloc && TempFreeInline(pointer))
        return;
    FreeLabeledThroughManager(pointer, label);
}

void* CallocChecked(size_t count, size_t size)
{
    if (count != 0 && SIZE_MAX / count < size)
    {
        EngineLog("Overflow in memory allocator.", 0, __FILE__, __LINE__, kLogModeErrorNoObject);
        return nullptr;
    }
    void* block = std::malloc(count * size);
    if (block != nullptr)
        std::memset(block, 0, count * size);
    return block;
}
