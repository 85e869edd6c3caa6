#include "Runtime/core/Threads/LockFreeQueue.h"

#include <new>

#include "Runtime/memory/MemoryManager.h"

LockFreeQueue::LockFreeQueue(LockFreeQueueNode* sentinel)
{
    sentinel->next = nullptr;
    m_Head.parts.pointer = sentinel;
    m_Head.parts.version = 0;
    m_Tail = sentinel;
}

void LockFreeQueue::Enqueue(LockFreeQueueNode* node)
{
    EnqueueRange(node, node);
}

void LockFreeQueue::EnqueueRange(LockFreeQueueNode* first, LockFreeQueueNode* last)
{
    __atomic_store_n(&last->next, nullptr, __ATOMIC_RELAXED);
    LockFreeQueueNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
    // Publishing the link releases the payload written before the call.
    __atomic_store_n(&previous->next, static_cast<LockFreeNode*>(first), __ATOMIC_RELEASE);
}

LockFreeQueueNode* LockFreeQueue::Dequeue()
{
    for (;;)
    {
        const VersionedPointer seen = LoadVersionedPointer(m_Head);
        LockFreeQueueNode* head = static_cast<LockFreeQueueNode*>(seen.pointer);
        LockFreeQueueNode* next = static_cast<LockFreeQueueNode*>(__atomic_load_n(&head->next, __ATOMIC_ACQUIRE));
        if (next == nullptr)
            return nullptr;
        // Copied before the swap: once it succeeds, another consumer may take
        // `next` as its returned node and overwrite its payload.
        void* payload[3];
        for (int word = 0; word < 3; ++word)
            payload[word] = __atomic_load_n(&next->payload[word], __ATOMIC_RELAXED);
        if (!CompareAndSwapVersionedPointer(m_Head, seen, next))
            continue;
        // The old sentinel is ours now, but a consumer holding an older snapshot
        // may still read its payload until its own swap fails.
        for (int word = 0; word < 3; ++word)
            __atomic_store_n(&head->payload[word], payload[word], __ATOMIC_RELAXED);
        return head;
    }
}

bool LockFreeQueue::IsEmpty() const
{
    const LockFreeNode* head =
        static_cast<const LockFreeNode*>(__atomic_load_n(&m_Head.parts.pointer, __ATOMIC_ACQUIRE));
    return __atomic_load_n(&head->next, __ATOMIC_ACQUIRE) == nullptr;
}

LockFreeQueue* CreateLockFreeQueue()
{
    void* memory = AllocateLabeled(sizeof(LockFreeQueue), alignof(LockFreeQueue), kMemThread, kAllocateOptionNone,
                                   __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    void* sentinel = AllocateLabeled(sizeof(LockFreeQueueNode), alignof(LockFreeQueueNode), kMemThread,
                                     kAllocateOptionNone, __FILE__, __LINE__);
    if (sentinel == nullptr)
    {
        FreeLabeled(memory, kMemThread);
        return nullptr;
    }
    return new (memory) LockFreeQueue(new (sentinel) LockFreeQueueNode());
}

void DestroyLockFreeQueue(LockFreeQueue* queue)
{
    if (queue == nullptr)
        return;
    FreeLabeled(queue->m_Head.parts.pointer, kMemThread);
    queue->~LockFreeQueue();
    FreeLabeled(queue, kMemThread);
}
