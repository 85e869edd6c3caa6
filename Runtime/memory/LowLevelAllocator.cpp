#include "Runtime/memory/LowLevelAllocator.h"

#if !defined(VELTO_SYSTEM_HEAP_UNDER_SANITIZER)

SystemHeapArenaRange g_SystemHeapArena;
constinit thread_local mi_heap_t* t_SystemHeapArenaHeap = nullptr;

namespace
{
// Enough for every block the engine's system-heap allocators hold at once in
// a normal run; past it blocks come from mimalloc's default heap. Committed
// when reserved so that no part of it is ever unreadable (the kernel still
// hands out its pages only when they are first touched).
constexpr size_t kSystemHeapArenaBytes = size_t{1} << 30;

struct SystemHeapArena
{
    bool reserved = false;
    mi_arena_id_t id = 0;
};

const SystemHeapArena& ReserveSystemHeapArena()
{
    static const SystemHeapArena s_Arena = []
    {
        SystemHeapArena arena;
        // Exclusive: only the heaps made in it take its memory, and they take
        // no other (a full arena answers null).
        if (mi_reserve_os_memory_ex(kSystemHeapArenaBytes, true, false, true, &arena.id) != 0)
            return arena;
        size_t size = 0;
        void* start = mi_arena_area(arena.id, &size);
        if (start == nullptr || size < SystemHeapArenaRange::kHeaderBytes)
            return arena;
        arena.reserved = true;
        g_SystemHeapArena.start.store(reinterpret_cast<uintptr_t>(start), std::memory_order_relaxed);
        g_SystemHeapArena.headerOffsets.store(size - (SystemHeapArenaRange::kHeaderBytes - 1),
                                              std::memory_order_release);
        return arena;
    }();
    return s_Arena;
}

// Set once the thread's storage is being torn down: its later blocks come
// from the default heap, and no heap is made for it again.
constinit thread_local bool t_SystemHeapArenaHeapGone = false;

// Hands the thread's heap back when the thread ends. Its live blocks stay
// where they are (mimalloc moves them to the thread's default heap), so they
// may still be freed from any thread, and they stay in the arena's range.
struct ThreadArenaHeapRelease
{
    ~ThreadArenaHeapRelease()
    {
        if (mi_heap_t* heap = t_SystemHeapArenaHeap)
        {
            t_SystemHeapArenaHeap = nullptr;
            mi_heap_delete(heap);
        }
        t_SystemHeapArenaHeapGone = true;
    }
};
thread_local ThreadArenaHeapRelease t_ThreadArenaHeapRelease;

mi_heap_t* ThreadArenaHeap()
{
    if (t_SystemHeapArenaHeap != nullptr || t_SystemHeapArenaHeapGone)
        return t_SystemHeapArenaHeap;
    const SystemHeapArena& arena = ReserveSystemHeapArena();
    if (!arena.reserved)
        return nullptr;
    mi_heap_t* heap = mi_heap_new_in_arena(arena.id);
    if (heap == nullptr)
        return nullptr;
    // Taking the release's address makes the thread register its destructor.
    ThreadArenaHeapRelease* release = &t_ThreadArenaHeapRelease;
    __asm__ volatile("" : : "r"(release) : "memory");
    t_SystemHeapArenaHeap = heap;
    return heap;
}
} // namespace

void* LowLevelAllocator::MallocSlow(size_t rounded)
{
    if (mi_heap_t* heap = ThreadArenaHeap())
    {
        if (void* block = mi_heap_malloc_aligned(heap, rounded, kBlockAlignment))
            return block;
    }
    return mi_malloc_aligned(rounded, kBlockAlignment);
}

void* LowLevelAllocator::Realloc(void* pointer, size_t size)
{
    const size_t rounded = RoundSize(size);
    if (mi_heap_t* heap = ThreadArenaHeap())
    {
        // A failed resize leaves the block as it was, for the default heap to try.
        if (void* block = mi_heap_realloc_aligned(heap, pointer, rounded, kBlockAlignment))
            return block;
    }
    return mi_realloc_aligned(pointer, rounded, kBlockAlignment);
}

#endif
