/*
 * Keeps a linked stack whose whole state is one head word pair, a pointer and a version, changed
 * by compare-and-swap. Each operation takes a snapshot of the head, prepares its change from it
 * and tries to swap; if another thread got in between, it starts over with a fresh snapshot. Pop
 * is built from ReadForPop and CommitPop.
 */
#include "Runtime/core/Threads/LockFreeStack.h"

#include <new>

#include "Runtime/memory/MemoryManager.h"

LockFreeNode* SetNodeNext(LockFreeNode* node, LockFreeNode* next)
{
    return __atomic_exchange_n(&node->next, next, __ATOMIC_ACQ_REL);
}

LockFreeStack::LockFreeStack()
{
    // Plain writes are enough as long as no other thread can reach the stack yet.
    m_Head.parts.pointer = nullptr;
    m_Head.parts.version = 0;
}

void LockFreeStack::Push(LockFreeNode* node)
{
    PushRange(node, node);
}

void LockFreeStack::PushRange(LockFreeNode* first, LockFreeNode* last)
{
    for (;;)
    {
        const VersionedPointer seen = LoadVersionedPointer(m_Head);
        // Atomic because a popper that lost the node may still be reading it.
        __atomic_store_n(&last->next, static_cast<LockFreeNode*>(seen.pointer), __ATOMIC_RELAXED);
        // The link to the old top is stored before the swap, so the chain is complete when it
        // becomes visible; a failed swap relinks to the new top.
        if (CompareAndSwapVersionedPointer(m_Head, seen, first))
            return;
    }
}

LockFreeStack::PopAttempt LockFreeStack::ReadForPop() const
{
    PopAttempt attempt;
    attempt.seen = LoadVersionedPointer(m_Head);
    attempt.next = nullptr;
    // The successor is read after the version: if the head changes in between,
    // the version moved and the commit fails, so a stale successor is never linked.
    if (attempt.seen.pointer != nullptr)
        attempt.next = __atomic_load_n(&static_cast<LockFreeNode*>(attempt.seen.pointer)->next, __ATOMIC_ACQUIRE);
    return attempt;
}

bool LockFreeStack::CommitPop(const PopAttempt& attempt)
{
    // Comparing the pointer alone would not do. With A above B, others may pop both and push A
    // back after the read: the pointer matches again, but the version has moved, so B is not
    // linked in.
    return CompareAndSwapVersionedPointer(m_Head, attempt.seen, attempt.next);
}

LockFreeNode* LockFreeStack::Pop()
{
    for (;;)
    {
        const PopAttempt attempt = ReadForPop();
        if (attempt.seen.pointer == nullptr)
            return nullptr;
        if (CommitPop(attempt))
            return static_cast<LockFreeNode*>(attempt.seen.pointer);
    }
}

LockFreeNode* LockFreeStack::PopAll()
{
    for (;;)
    {
        const VersionedPointer seen = LoadVersionedPointer(m_Head);
        if (seen.pointer == nullptr)
            return nullptr;
        // No node is read here, so unlike Pop this needs no successor.
        if (CompareAndSwapVersionedPointer(m_Head, seen, nullptr))
            return static_cast<LockFreeNode*>(seen.pointer);
    }
}

bool LockFreeStack::IsEmpty() const
{
    // Only a snapshot: another thread may push or pop before the caller acts on it.
    return __atomic_load_n(&m_Head.parts.pointer, __ATOMIC_ACQUIRE) == nullptr;
}

LockFreeStack* CreateLockFreeStack()
{
    void* memory = AllocateLabeled(sizeof(LockFreeStack), alignof(LockFreeStack), kMemThread, kAllocateOptionNone,
                                   __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    return new (memory) LockFreeStack();
}

void DestroyLockFreeStack(LockFreeStack* stack)
{
    if (stack == nullptr)
        return;
    // The object was built by placement new in labelled memory, so it is destroyed by hand and
    // freed under the same label.
    stack->~LockFreeStack();
    FreeLabeled(stack, kMemThread);
}
