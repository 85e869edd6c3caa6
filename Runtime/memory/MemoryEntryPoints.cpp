// The labelled allocation entry points; each goes through the one manager.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/IphoneNewLabelAllocator.h"
#include "Runtime/memory/MemoryManager.h"

void* AllocateLabeledThroughManager(size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                                    const char* file, int line)
{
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
    AllocationManagerInstance().Free(pointer, label);
}

void FreeLabeledNoThrow(void* pointer, MemoryLabel label) noexcept
{
    if (label == kMemTempAlloc && TempFreeInline(pointer))
        return;
    AllocationManagerInstance().Free(pointer, label);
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
