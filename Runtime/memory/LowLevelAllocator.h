#pragma once
// The system heap as seen by the allocators: mimalloc, called by name (plain
// malloc stays the C library's). A policy class, so that tests can put a
// failing, counting or placed heap underneath an allocator.
//
// A policy gives Malloc, Realloc and Free; kBlockAlignment, the alignment
// every block it hands out has; and InHeapRegion, true when the 16 bytes at
// an address lie in memory the heap has mapped for its blocks (a test that
// reads nothing there), which the allocators that tag their blocks ask before
// they read a header in front of a pointer they are given. The system heap's
// policy also gives UsableSize, and RefusesSystemFree, true for a pointer that
// the C library's free must never see because it is the engine heap's memory.
//
// Under AddressSanitizer the policy is the C library's heap instead, so that
// the sanitizer checks the allocators' blocks too: the sanitizer's shadow
// memory takes the part of the address space where mimalloc places its
// memory, and mimalloc's own map (mi_is_in_heap_region) does not cover the
// addresses it then gets. The sanitizer answers the region question from its
// own record of which bytes may be read.
#include <mimalloc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define VELTO_SYSTEM_HEAP_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTO_SYSTEM_HEAP_UNDER_ASAN 1
#endif
#endif

#if defined(VELTO_SYSTEM_HEAP_UNDER_ASAN)
#include <malloc.h>
#include <sanitizer/asan_interface.h>
#endif

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

// ThreadSanitizer does not see the heap's own synchronisation (mimalloc is not
// instrumented), so a block freed on one thread and handed out again on
// another would look like a race on its bytes: a free releases, and taking a
// block acquires, the block's 64 KB slice of the heap.
inline void NoteHeapBlockTaken([[maybe_unused]] const void* block)
{
#if defined(__SANITIZE_THREAD__)
    if (block != nullptr)
        __tsan_acquire(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t{0xFFFF}));
#endif
}

inline void NoteHeapBlockReturned([[maybe_unused]] const void* block)
{
#if defined(__SANITIZE_THREAD__)
    if (block != nullptr)
        __tsan_release(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t{0xFFFF}));
#endif
}

#if !defined(VELTO_SYSTEM_HEAP_UNDER_ASAN)

struct LowLevelAllocator
{
    static constexpr bool kIsMimalloc = true;
    static constexpr size_t kBlockAlignment = 16;

    static void* Malloc(size_t size)
    {
        const size_t rounded = RoundSize(size);
        // mimalloc's size classes for multiples of 16 hold 16-aligned blocks,
        // so the plain call serves them without the aligned path's checks;
        // should one ever not be aligned, the aligned call serves it instead.
        void* block = rounded <= kPlainCallSizeMax ? mi_malloc(rounded) : nullptr;
        if (block == nullptr || (reinterpret_cast<uintptr_t>(block) & (kBlockAlignment - 1)) != 0)
        {
            mi_free(block);
            block = mi_malloc_aligned(rounded, kBlockAlignment);
        }
        NoteHeapBlockTaken(block);
        return block;
    }
    static void* Realloc(void* pointer, size_t size)
    {
        NoteHeapBlockReturned(pointer);
        void* block = mi_realloc_aligned(pointer, RoundSize(size), kBlockAlignment);
        NoteHeapBlockTaken(block != nullptr ? block : pointer);
        return block;
    }
    static void Free(void* pointer)
    {
        NoteHeapBlockReturned(pointer);
        mi_free(pointer);
    }
    static size_t UsableSize(const void* block) { return mi_usable_size(block); }
    static bool InHeapRegion(const void* address) { return mi_is_in_heap_region(address); }
    static bool RefusesSystemFree(const void* pointer) { return mi_is_in_heap_region(pointer); }

private:
    static constexpr size_t kPlainCallSizeMax = 65536;
    // A size too large to round stays as it is, and mimalloc refuses it.
    static size_t RoundSize(size_t size)
    {
        return size <= SIZE_MAX - (kBlockAlignment - 1) ? (size + kBlockAlignment - 1) & ~(kBlockAlignment - 1) : size;
    }
};

#else

struct LowLevelAllocator
{
    static constexpr bool kIsMimalloc = false;
    static constexpr size_t kBlockAlignment = 16;

    static void* Malloc(size_t size)
    {
        void* block = nullptr;
        return posix_memalign(&block, kBlockAlignment, size == 0 ? 1 : size) == 0 ? block : nullptr;
    }
    // The C library's realloc keeps only its own alignment; this one keeps 16.
    static void* Realloc(void* pointer, size_t size)
    {
        if (pointer == nullptr)
            return Malloc(size);
        void* block = Malloc(size);
        if (block == nullptr)
            return nullptr;
        const size_t old = malloc_usable_size(pointer);
        std::memcpy(block, pointer, old < size ? old : size);
        std::free(pointer);
        return block;
    }
    static void Free(void* pointer) { std::free(pointer); }
    static size_t UsableSize(const void* block) { return malloc_usable_size(const_cast<void*>(block)); }
    // Readable bytes: a live block's header; never a redzone, a freed block or
    // the sanitizer's own memory.
    static bool InHeapRegion(const void* address)
    {
        return address != nullptr && __asan_region_is_poisoned(const_cast<void*>(address), 16) == nullptr;
    }
    // A pointer into freed memory or a redzone: a block freed already, which
    // the C library's free must not see again.
    static bool RefusesSystemFree(const void* pointer) { return __asan_address_is_poisoned(pointer) != 0; }
};

#endif
