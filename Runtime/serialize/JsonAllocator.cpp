/*
 * Forwards the JSON library's memory requests to the engine's labelled allocation functions,
 * settling zero sizes and null blocks before they get there.
 */
#include "Runtime/serialize/JsonAllocator.h"

#include "Runtime/memory/MemoryManager.h"

void* JsonAllocator::Malloc(size_t size)
{
    if (size == 0)
        return nullptr;
    return AllocateLabeled(size, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
}

void* JsonAllocator::Realloc(void* block, size_t, size_t newSize)
{
    // Tested before the block, so a null block with size 0 allocates nothing.
    if (newSize == 0)
    {
        Free(block);
        return nullptr;
    }
    if (block == nullptr)
        return Malloc(newSize);
    return ReallocateLabeled(block, newSize, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
}

void JsonAllocator::Free(void* block)
{
    if (block != nullptr)
        FreeLabeled(block, kMemTempAlloc);
}
