// The global operator new and delete of the whole program, under the
// NewDelete label: straight to the new/delete allocator while the manager
// routes the label to it, else through the manager (MemoryEntryPoints.cpp).
//
// A throwing form that cannot allocate has already had the failure reported by
// the manager (out-of-memory report, or the overflow message); it then ends the
// process, since returning null from it is undefined and nothing in the engine
// throws. The nothrow forms return null.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "Runtime/memory/AllocationManagerImpl.h"
#include "Runtime/memory/MemoryManager.h"

// Called by the manager's constructor. The global operators live in a static
// library, and a linker that has already seen another definition (the address
// sanitizer's runtime comes first on the link line) would not pull this object
// for them alone; this reference makes every program that allocates take it.
void LinkGlobalOperatorNew() {}

namespace
{
[[noreturn]] void FailedOperatorNew()
{
    std::abort();
}

void* AllocateAligned(size_t size, std::align_val_t alignment, const char* file)
{
    return OperatorNewAligned(size, static_cast<size_t>(alignment), file);
}
} // namespace

void* operator new(size_t size)
{
    void* block = OperatorNew(size);
    if (block == nullptr)
        FailedOperatorNew();
    return block;
}

void* operator new[](size_t size)
{
    void* block = OperatorNewArray(size);
    if (block == nullptr)
        FailedOperatorNew();
    return block;
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return OperatorNewNoThrow(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return OperatorNewNoThrow(size);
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
    OperatorDelete(pointer);
}

void operator delete[](void* pointer) noexcept
{
    OperatorDeleteArray(pointer);
}

void operator delete(void* pointer, size_t) noexcept
{
    OperatorDelete(pointer);
}

void operator delete[](void* pointer, size_t) noexcept
{
    OperatorDeleteArray(pointer);
}

void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    OperatorDelete(pointer);
}

void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    OperatorDeleteArray(pointer);
}

void operator delete(void* pointer, std::align_val_t) noexcept
{
    OperatorDelete(pointer);
}

void operator delete[](void* pointer, std::align_val_t) noexcept
{
    OperatorDeleteArray(pointer);
}

void operator delete(void* pointer, size_t, std::align_val_t) noexcept
{
    OperatorDelete(pointer);
}

void operator delete[](void* pointer, size_t, std::align_val_t) noexcept
{
    OperatorDeleteArray(pointer);
}

void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    OperatorDelete(pointer);
}

void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    OperatorDeleteArray(pointer);
}
