// Provisional: plain malloc behind the entry points until the allocation
// manager lands (being written now). Replaced wholesale.
#include "Runtime/memory/AllocationManager.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/memory/MemoryManager.h"

void* AllocateLabeled(size_t size, size_t alignment, MemoryLabel, uint32_t, const char*, int)
{
    alignment = ((alignment - 1) | 15) + 1;
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size == 0 ? 1 : size) != 0)
        return nullptr;
    return p;
}
void* NewLabeled(size_t size, MemoryLabel label, size_t alignment, const char* file, int line)
{
    return AllocateLabeled(size, alignment, label, 0, file, line);
}
void* ReallocateLabeled(void* pointer, size_t size, size_t, MemoryLabel, uint32_t, const char*, int)
{
    return realloc(pointer, size);
}
void FreeLabeled(void* pointer, MemoryLabel)
{
    free(pointer);
}
void FreeLabeledNoThrow(void* pointer, MemoryLabel) noexcept
{
    free(pointer);
}
void* CallocChecked(size_t count, size_t size)
{
    return calloc(count, size);
}
