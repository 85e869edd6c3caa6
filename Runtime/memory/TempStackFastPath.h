#pragma once
// The inline paths of TempAlloc (label 1): a request aligned to 16 at most is
// a pointer bump on the calling thread's own stack, and the free of a live
// block of that stack (the top or one below it) is a pop or a mark, without
// the manager, a virtual call or a lock. Anything else (no room, a block of
// another thread or allocator, a block freed already, a wider alignment) takes
// the manager's full path, which serves, hands on or reports it.
#include <atomic>
#include <cstddef>

#include "Runtime/memory/StackAllocator.h"

// The calling thread's stack while it may serve the inline paths: it belongs to
// the calling thread and was handed to the temporary-allocator holder.
extern constinit thread_local StackAllocator* t_TempInlineStack;
// Open while the manager routes label 1 to the threads' stacks (the set is
// built, not torn down, not routed to the system heap).
extern std::atomic<bool> g_TempInlinePathOpen;

inline void* TempAllocateInline(size_t size, size_t alignment)
{
    StackAllocator* stack = t_TempInlineStack;
    if (stack == nullptr || alignment > 16 || !g_TempInlinePathOpen.load(std::memory_order_relaxed))
        return nullptr;
    return stack->AllocateOnTop(size);
}

inline bool TempFreeInline(void* pointer)
{
    StackAllocator* stack = t_TempInlineStack;
    return stack != nullptr && g_TempInlinePathOpen.load(std::memory_order_relaxed) && stack->FreeLiveBlock(pointer);
}
