// The labelled allocation entry points; each goes through the one manager.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/AllocationManagerImpl.h"
#include "Runtime/memory/IphoneNewLabelAllocator.h"
#include "Runtime/memory/MemoryManager.h"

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
            if (void* block = routes[label].allocator->Allocate(effectiveSize, effectiveAlignment))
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
        if (pointer == nullptr || routes[label].allocator->FreeIfOwned(pointer))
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

namespace
{
// While the manager routes label 8 to the new/delete allocator, the global
// operators call it directly: the same blocks, without the routing. A request
// it cannot serve (or any request while the path is closed) goes through the
// manager, which serves or reports it.
inline void* NewThroughDirectPath(size_t size, size_t alignment)
{
    IphoneNewLabelAllocator* direct = g_DirectNewDeleteAllocator.load(std::memory_order_relaxed);
    return direct != nullptr ? direct->AllocateBlock(size, alignment) : nullptr;
}

inline bool DeleteThroughDirectPath(void* pointer)
{
    IphoneNewLabelAllocator* direct = g_DirectNewDeleteAllocator.load(std::memory_order_relaxed);
    return direct != nullptr && direct->FreeBlock(pointer);
}
} // namespace

// A zero-byte operator new still takes a few bytes, so every call yields a
// distinct block.
void* OperatorNew(size_t size)
{
    if (void* block = NewThroughDirectPath(size == 0 ? 4 : size, 16))
        return block;
    return AllocationManagerInstance().Allocate(size == 0 ? 4 : size, 16, kMemNewDelete, kAllocateOptionNone,
                                                "Overloaded New", 0);
}

void* OperatorNewArray(size_t size)
{
    if (void* block = NewThroughDirectPath(size == 0 ? 4 : size, 16))
        return block;
    return AllocationManagerInstance().Allocate(size == 0 ? 4 : size, 16, kMemNewDelete, kAllocateOptionNone,
                                                "Overloaded New[]", 0);
}

void* OperatorNewNoThrow(size_t size) noexcept
{
    if (void* block = NewThroughDirectPath(size == 0 ? 1 : size, 16))
        return block;
    return AllocationManagerInstance().Allocate(size, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

void* OperatorNewAligned(size_t size, size_t alignment, const char* file) noexcept
{
    // The manager's effective alignment: at least 16.
    alignment = ((alignment - 1) | 15) + 1;
    if (void* block = NewThroughDirectPath(size == 0 ? 4 : size, alignment))
        return block;
    return AllocationManagerInstance().Allocate(size == 0 ? 4 : size, alignment, kMemNewDelete, kAllocateOptionNone,
                                                file, 0);
}

void OperatorDelete(void* pointer) noexcept
{
    if (pointer == nullptr || DeleteThroughDirectPath(pointer))
        return;
    AllocationManagerInstance().Free(pointer, kMemNewDelete);
}

void OperatorDeleteArray(void* pointer) noexcept
{
    if (pointer == nullptr || DeleteThroughDirectPath(pointer))
        return;
    AllocationManagerInstance().Free(pointer, kMemNewDelete);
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
