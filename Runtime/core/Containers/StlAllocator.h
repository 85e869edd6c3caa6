#pragma once
// Allocator for standard containers: every block is taken with alignment 16 (or
// the type's, when larger) under a fixed memory label and freed under the same
// label. Containers behave as the standard ones otherwise. TempAlloc (label 1)
// is thread-local: a container under it must be filled and destroyed on one
// thread, last in first out with the thread's other temporary blocks.
#include <cstddef>

#include "Runtime/memory/MemoryManager.h"

template <typename T, MemoryLabel kLabel>
class StlAllocator
{
public:
    using value_type = T;

    template <typename U>
    struct rebind
    {
        using other = StlAllocator<U, kLabel>;
    };

    StlAllocator() = default;
    template <typename U>
    StlAllocator(const StlAllocator<U, kLabel>&) // NOLINT(google-explicit-constructor)
    {
    }

    T* allocate(size_t count)
    {
        constexpr size_t kAlignment = alignof(T) > 16 ? alignof(T) : 16;
        return static_cast<T*>(
            AllocateLabeled(count * sizeof(T), kAlignment, kLabel, kAllocateOptionNone, __FILE__, __LINE__));
    }
    void deallocate(T* pointer, size_t) { FreeLabeled(pointer, kLabel); }

    template <typename U>
    bool operator==(const StlAllocator<U, kLabel>&) const
    {
        return true;
    }
};
