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
// Under AddressSanitizer and ThreadSanitizer the policy is the C library's
// heap (the sanitizer's) instead, which the sanitizer then checks too: the
// sanitizers' shadow memory takes the part of the address space where
// mimalloc places its memory, and mimalloc's own map (mi_is_in_heap_region)
// does not cover the addresses it then gets. AddressSanitizer answers the
// region question from its own record of which bytes may be read.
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
#if defined(__SANITIZE_THREAD__)
#define VELTO_SYSTEM_HEAP_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELTO_SYSTEM_HEAP_UNDER_TSAN 1
#endif
#endif

#if defined(VELTO_SYSTEM_HEAP_UNDER_ASAN) || defined(VELTO_SYSTEM_HEAP_UNDER_TSAN)
#define VELTO_SYSTEM_HEAP_UNDER_SANITIZER 1
#include <malloc.h>
// The sanitizers' allocator interface (not every compiler ships its header).
extern "C" int __sanitizer_get_ownership(const volatile void* pointer);
#endif
#if defined(VELTO_SYSTEM_HEAP_UNDER_ASAN)
#include <sanitizer/asan_interface.h>
#endif

#if !defined(VELTO_SYSTEM_HEAP_UNDER_SANITIZER)

#include <atomic>

// The arena the system heap reserves for the engine's blocks (the first
// block a thread takes reserves it): one committed mapping, held for the
// life of the process, that mimalloc carves into the blocks of per-thread
// heaps made in it. Every address in it stays readable, so "is this the
// heap's memory" is a compare against its range, without a call; a block
// from outside it (the arena full or never made, a thread past the end of
// its thread-local storage) takes mimalloc's own map instead.
//
// The range is set once, before any block lies in it, and never changes:
// start, and the number of header addresses (offsets) in it whose 16 bytes
// lie wholly inside; 0 while there is no arena.
struct SystemHeapArenaRange
{
    static constexpr size_t kHeaderBytes = 16;
    std::atomic<uintptr_t> start{0};
    std::atomic<uintptr_t> headerOffsets{0};

    // The arena's size (0 while there is none), from its header offsets.
    size_t Bytes() const
    {
        const uintptr_t offsets = headerOffsets.load(std::memory_order_acquire);
        return offsets != 0 ? offsets + (kHeaderBytes - 1) : 0;
    }
};
extern SystemHeapArenaRange g_SystemHeapArena;
// The calling thread's heap in the arena; null until its first block, and
// again once the thread's storage is being torn down.
extern constinit thread_local mi_heap_t* t_SystemHeapArenaHeap;

struct LowLevelAllocator
{
    static constexpr bool kIsMimalloc = true;
    static constexpr size_t kBlockAlignment = 16;

    static void* Malloc(size_t size)
    {
        const size_t rounded = RoundSize(size);
        // mimalloc's size classes for multiples of 16 hold 16-aligned blocks,
        // so the plain call serves them without the aligned path's checks;
        // should one ever not be aligned, the slow path serves it instead.
        mi_heap_t* heap = t_SystemHeapArenaHeap;
        if (heap != nullptr && rounded <= kPlainCallSizeMax) [[likely]]
        {
            void* block = mi_heap_malloc(heap, rounded);
            if (block != nullptr && (reinterpret_cast<uintptr_t>(block) & (kBlockAlignment - 1)) == 0) [[likely]]
                return block;
            mi_free(block);
        }
        return MallocSlow(rounded);
    }
    static void* Realloc(void* pointer, size_t size);
    static void Free(void* pointer) { mi_free(pointer); }
    static size_t UsableSize(const void* block) { return mi_usable_size(block); }
    static bool InHeapRegion(const void* address) { return InArena(address) || mi_is_in_heap_region(address); }
    static bool RefusesSystemFree(const void* pointer) { return InArena(pointer) || mi_is_in_heap_region(pointer); }

    // True when the 16 bytes at address lie in the arena.
    static bool InArena(const void* address)
    {
        // The count is published after the start: read first, it is 0
        // until the start may be read.
        const uintptr_t offsets = g_SystemHeapArena.headerOffsets.load(std::memory_order_acquire);
        const uintptr_t offset =
            reinterpret_cast<uintptr_t>(address) - g_SystemHeapArena.start.load(std::memory_order_relaxed);
        return offset < offsets;
    }

private:
    static constexpr size_t kPlainCallSizeMax = 65536;
    // A size too large to round stays as it is, and mimalloc refuses it.
    static size_t RoundSize(size_t size)
    {
        return size <= SIZE_MAX - (kBlockAlignment - 1) ? (size + kBlockAlignment - 1) & ~(kBlockAlignment - 1) : size;
    }
    // Makes the thread's heap when it has none yet; takes a large request,
    // and a request the arena cannot serve, which the default heap then
    // serves.
    [[gnu::noinline]] static void* MallocSlow(size_t rounded);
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
    // No arena here: every ownership test takes InHeapRegion.
    static bool InArena(const void*) { return false; }
#if defined(VELTO_SYSTEM_HEAP_UNDER_ASAN)
    // Readable bytes: a live block's header; never a redzone, a freed block or
    // the sanitizer's own memory.
    static bool InHeapRegion(const void* address)
    {
        return address != nullptr && __asan_region_is_poisoned(const_cast<void*>(address), 16) == nullptr;
    }
    // A pointer into freed memory or a redzone: a block freed already, which
    // the C library's free must not see again.
    static bool RefusesSystemFree(const void* pointer)
    {
        return __asan_address_is_poisoned(pointer) != 0;
    }
#else
    // ThreadSanitizer keeps no record of readable bytes: any address inside
    // the memory of its heap may be read (the tag decides), any other is not.
    static bool InHeapRegion(const void* address)
    {
        return __sanitizer_get_ownership(address) != 0;
    }
    // The C library's free gets nothing outside its heap. Inside it,
    // ThreadSanitizer cannot tell a block freed already from a live one: a
    // second free reaches the C library's free, which the sanitizer reports.
    static bool RefusesSystemFree(const void* pointer)
    {
        return __sanitizer_get_ownership(pointer) == 0;
    }
#endif
};

#endif
