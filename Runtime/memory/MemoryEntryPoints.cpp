// The labelled allocation entry points; each goes through the one manager.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/AllocationManager.h"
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

// A zero-byte operator new still takes a few bytes, so every call yields a
// distinct block.
void* OperatorNew(size_t size)
{
    return AllocationManagerInstance().Allocate(size == 0 ? 4 : size, 16, kMemNewDelete, kAllocateOptionNone,
                                                "Overloaded New", 0);
}

void* OperatorNewArray(size_t size)
{
    return AllocationManagerInstance().Allocate(size == 0 ? 4 : size, 16, kMemNewDelete, kAllocateOptionNone,
                                                "Overloaded New[]", 0);
}

void* OperatorNewNoThrow(size_t size) noexcept
{
    return AllocationManagerInstance().Allocate(size, 16, kMemNewDelete, kAllocateOptionNone, "Overloaded New", 0);
}

void OperatorDelete(void* pointer) noexcept
{
    AllocationManagerInstance().Free(pointer, kMemNewDelete);
}

void OperatorDeleteArray(void* pointer) noexcept
{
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
