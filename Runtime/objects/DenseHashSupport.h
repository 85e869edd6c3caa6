#pragma once
// What the object model's sparsehash tables share: Robert Jenkins' 32-bit
// integer hash and an allocator that takes the bucket storage under a memory
// label (alignment 16) and frees it under the same label.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "Runtime/memory/MemoryManager.h"

// The six-step add/xor/shift integer mix.
inline uint32_t JenkinsHash32(uint32_t a)
{
    a = (a + 0x7ed55d16u) + (a << 12);
    a = (a ^ 0xc761c23cu) ^ (a >> 19);
    a = (a + 0x165667b1u) + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = (a + 0xfd7046c5u) + (a << 3);
    a = (a ^ 0xb55a4f09u) ^ (a >> 16);
    return a;
}

struct JenkinsIntHash
{
    size_t operator()(int32_t key) const { return JenkinsHash32(static_cast<uint32_t>(key)); }
};

// The allocator interface sparsehash's tables expect (pre-C++11 typedefs and
// rebind). A failed allocation has already been reported by the entry point.
template <typename T, MemoryLabel kLabel>
class DenseHashAllocator
{
public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using pointer = T*;
    using const_pointer = const T*;
    using reference = T&;
    using const_reference = const T&;

    template <typename U>
    struct rebind
    {
        using other = DenseHashAllocator<U, kLabel>;
    };

    DenseHashAllocator() = default;
    template <typename U>
    DenseHashAllocator(const DenseHashAllocator<U, kLabel>&) // NOLINT(google-explicit-constructor)
    {
    }

    pointer allocate(size_type count, const_pointer = nullptr)
    {
        constexpr size_t kAlignment = alignof(T) > 16 ? alignof(T) : 16;
        return static_cast<pointer>(
            AllocateLabeled(count * sizeof(T), kAlignment, kLabel, kAllocateOptionNone, __FILE__, __LINE__));
    }
    void deallocate(pointer block, size_type) { FreeLabeled(block, kLabel); }
    size_type max_size() const { return std::numeric_limits<size_type>::max() / sizeof(T); }

    template <typename U>
    bool operator==(const DenseHashAllocator<U, kLabel>&) const
    {
        return true;
    }
    template <typename U>
    bool operator!=(const DenseHashAllocator<U, kLabel>&) const
    {
        return false;
    }
};
