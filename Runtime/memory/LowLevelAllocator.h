#pragma once
// The system heap as seen by the allocators: mimalloc, called by name (plain
// malloc stays the C library's). A policy class, so that tests can put a
// failing, counting or placed heap underneath an allocator.
//
// A policy gives Malloc, Realloc and Free; kBlockAlignment, the alignment
// every block it hands out has; and InHeapRegion, true when an address lies in
// memory the heap has mapped for its blocks (a cheap range test that reads no
// block), which the allocators that tag their blocks ask before they read a
// header in front of a pointer they are given.
#include <mimalloc.h>

#include <cstddef>
#include <cstdint>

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

struct LowLevelAllocator
{
    static constexpr size_t kBlockAlignment = 16;

    // Sizes go up to a multiple of the alignment: mimalloc then serves an
    // aligned request from its ordinary size classes, without over-allocating.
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
    static bool InHeapRegion(const void* address) { return mi_is_in_heap_region(address); }

private:
    static constexpr size_t kPlainCallSizeMax = 65536;
    // A size too large to round stays as it is, and mimalloc refuses it.
    static size_t RoundSize(size_t size)
    {
        return size <= SIZE_MAX - (kBlockAlignment - 1) ? (size + kBlockAlignment - 1) & ~(kBlockAlignment - 1) : size;
    }
};
