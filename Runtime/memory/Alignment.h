#pragma once
// Rounding of sizes, offsets and addresses to an alignment. Every alignment
// here is a power of two; the allocators guarantee that before they call.
#include <cstddef>
#include <cstdint>

constexpr size_t AlignUp(size_t value, size_t alignment)
{
    return (value + (alignment - 1)) & ~(alignment - 1);
}

inline char* AlignUp(char* pointer, size_t alignment)
{
    return reinterpret_cast<char*>(AlignUp(reinterpret_cast<uintptr_t>(pointer), alignment));
}

inline bool IsAligned(const void* pointer, size_t alignment)
{
    return (reinterpret_cast<uintptr_t>(pointer) & (alignment - 1)) == 0;
}
