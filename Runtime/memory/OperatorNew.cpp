// The global operator new and delete of the whole program, under the
// NewDelete label, and the OperatorNew family that engine code calls for the
// same blocks.
//
// While the manager routes the label to the new/delete allocator and no
// allocation observer is installed, they call it directly, inline, so that
// nothing but the allocator's own few instructions stands between an
// operator and the system heap. Otherwise, or when the allocator cannot serve
// a request, they go through the manager, which serves or reports it.
//
// A throwing form that cannot allocate has already had the failure reported by
// the manager (out-of-memory report, or the overflow message); it then ends the
// process, since returning null from it is undefined and nothing in the engine
// throws. The nothrow forms return null.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/AllocationManagerImpl.h"
#include "Runtime/memory/IphoneNewLabelAllocator.h"
#include "Runtime/memory/MemoryManager.h"

// Called by the manager's constructor. The global operators live in a static
// library, and a linker that has already seen another definition (the address
// sanitizer's runtime comes first on the link line) would not pull this object
// for them alone; this reference makes every program that allocates take it.
void LinkGlobalOperatorNew() {}

// The address sanitizer's defaults for every program of the sanitizer build
// (this object is in all of them; the environment's ASAN_OPTIONS still add to
// and override them). The runtime's dynamic-TLS tracking guesses the size of
// a block that a loaded library's thread-locals live in from a header it
// expects 16 bytes before the block when the block starts 16 bytes into a
// page; the C library here keeps no such header, so a block that lands there
// by chance (where depends on the heap's layout, even on the length of the
// data folder's path) gets a wild range, which the leak check at exit scans
// and crashes on ("Tracer caught signal 11"). Those blocks come from the heap
// and stay reachable from each thread's vector of them, so the leak check
// still sees the pointers they hold without the tracking.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTO_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELTO_ADDRESS_SANITIZER 1
#endif
#if defined(VELTO_ADDRESS_SANITIZER)
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif

namespace
{
[[noreturn]] void FailedOperatorNew()
{
    std::abort();
}

[[gnu::noinline]] void* NewThroughManager(size_t size, size_t alignment, const char* file)
{
    return AllocationManagerInstance().Allocate(size, alignment, kMemNewDelete, kAllocateOptionNone, file, 0);
}

[[gnu::noinline]] void DeleteThroughManager(void* pointer) noexcept
{
    AllocationManagerInstance().Free(pointer, kMemNewDelete);
}

// directSize is what the allocator is asked for; size what the manager is
// asked for (it makes 0 into 1 itself).
[[gnu::always_inline]] inline void* NewBlock(size_t directSize, size_t size, size_t alignment, const char* file)
{
    if (IphoneNewLabelAllocator* direct = g_DirectNewDeleteAllocator.load(std::memory_order_relaxed)) [[likely]]
    {
        if (void* block = direct->AllocateBlock(directSize, alignment)) [[likely]]
            return block;
    }
    return NewThroughManager(size, alignment, file);
}

// A block from outside the arena, or no block of the allocator's: the full test.
[[gnu::noinline]] void DeleteOutsideArena(void* pointer) noexcept
{
    IphoneNewLabelAllocator* direct = g_DirectNewDeleteAllocator.load(std::memory_order_relaxed);
    if (direct != nullptr && direct->FreeBlock(pointer))
        return;
    DeleteThroughManager(pointer);
}

[[gnu::always_inline]] inline void DeleteBlock(void* pointer)
{
    if (pointer == nullptr)
        return;
    IphoneNewLabelAllocator* direct = g_DirectNewDeleteAllocator.load(std::memory_order_relaxed);
    if (direct != nullptr) [[likely]]
        return direct->FreeArenaBlockElse<DeleteOutsideArena>(pointer);
    DeleteThroughManager(pointer);
}

// A zero-byte operator new still takes a few bytes, so every call yields a
// distinct block.
[[gnu::always_inline]] inline void* NewDefault(size_t size, const char* file)
{
    const size_t taken = size == 0 ? 4 : size;
    return NewBlock(taken, taken, 16, file);
}

void* AllocateAligned(size_t size, std::align_val_t alignment, const char* file)
{
    return OperatorNewAligned(size, static_cast<size_t>(alignment), file);
}
} // namespace

void* OperatorNew(size_t size)
{
    return NewDefault(size, "Overloaded New");
}

void* OperatorNewArray(size_t size)
{
    return NewDefault(size, "Overloaded New[]");
}

void* OperatorNewNoThrow(size_t size) noexcept
{
    return NewBlock(size == 0 ? 1 : size, size, 16, "Overloaded New");
}

void* OperatorNewAligned(size_t size, size_t alignment, const char* file) noexcept
{
    // The manager's effective alignment: at least 16.
    alignment = ((alignment - 1) | 15) + 1;
    const size_t taken = size == 0 ? 4 : size;
    return NewBlock(taken, taken, alignment, file);
}

void OperatorDelete(void* pointer) noexcept
{
    DeleteBlock(pointer);
}

void OperatorDeleteArray(void* pointer) noexcept
{
    DeleteBlock(pointer);
}

void* operator new(size_t size)
{
    void* block = NewDefault(size, "Overloaded New");
    if (block == nullptr)
        FailedOperatorNew();
    return block;
}

void* operator new[](size_t size)
{
    void* block = NewDefault(size, "Overloaded New[]");
    if (block == nullptr)
        FailedOperatorNew();
    return block;
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return NewBlock(size == 0 ? 1 : size, size, 16, "Overloaded New");
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return NewBlock(size == 0 ? 1 : size, size, 16, "Overloaded New");
}

void* operator new(size_t size, std::align_val_t alignment)
{
    void* block = AllocateAligned(size, alignment, "Overloaded New");
    if (block == nullptr)
        FailedOperatorNew();
    return block;
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    void* block = AllocateAligned(size, alignment, "Overloaded New[]");
    if (block == nullptr)
        FailedOperatorNew();
    return block;
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment, "Overloaded New");
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment, "Overloaded New[]");
}

void operator delete(void* pointer) noexcept
{
    DeleteBlock(pointer);
}

void operator delete[](void* pointer) noexcept
{
    DeleteBlock(pointer);
}

void operator delete(void* pointer, size_t) noexcept
{
    DeleteBlock(pointer);
}

void operator delete[](void* pointer, size_t) noexcept
{
    DeleteBlock(pointer);
}

void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    DeleteBlock(pointer);
}

void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    DeleteBlock(pointer);
}

void operator delete(void* pointer, std::align_val_t) noexcept
{
    DeleteBlock(pointer);
}

void operator delete[](void* pointer, std::align_val_t) noexcept
{
    DeleteBlock(pointer);
}

void operator delete(void* pointer, size_t, std::align_val_t) noexcept
{
    DeleteBlock(pointer);
}

void operator delete[](void* pointer, size_t, std::align_val_t) noexcept
{
    DeleteBlock(pointer);
}

void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    DeleteBlock(pointer);
}

void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    DeleteBlock(pointer);
}
