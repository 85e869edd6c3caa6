#pragma once
// The system heap as seen by the allocators: a policy class, so that tests can
// put a failing or counting heap underneath an allocator.
#include <cstddef>
#include <cstdlib>

struct LowLevelAllocator
{
    static void* Malloc(size_t size) { return std::malloc(size); }
    static void* Realloc(void* pointer, size_t size) { return std::realloc(pointer, size); }
    static void Free(void* pointer) { std::free(pointer); }
};
