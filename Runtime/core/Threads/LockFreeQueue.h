#pragma once
// LockFreeQueue: a FIFO of four-word nodes, safe for any number of concurrent
// producers and consumers.
//
// The queue always holds one sentinel node: the head points at it and the first
// element is its successor. Nodes change hands: a node given to Enqueue belongs
// to the queue; Dequeue returns the former sentinel carrying the first element's
// three payload words, and the node that held them becomes the new sentinel. So
// callers keep what they need in the payload words, never in a node's identity.
//
// As with LockFreeStack, a consumer may still read a node another thread has
// taken, so dequeued nodes are pooled by their owners and freed at shutdown.
#include "Runtime/core/Threads/LockFreeStack.h"

struct LockFreeQueueNode : LockFreeNode
{
    void* payload[3];
};

class LockFreeQueue
{
public:
    // Expects a sentinel node; the queue owns it from now on.
    explicit LockFreeQueue(LockFreeQueueNode* sentinel);
    LockFreeQueue(const LockFreeQueue&) = delete;
    LockFreeQueue& operator=(const LockFreeQueue&) = delete;

    void Enqueue(LockFreeQueueNode* node);
    // Expects first..last already linked through their next pointers; the chain
    // is appended in one step.
    void EnqueueRange(LockFreeQueueNode* first, LockFreeQueueNode* last);
    // A node carrying the first element's payload, or null when empty. Nodes
    // whose enqueue has swapped the tail but not yet linked itself are not seen.
    LockFreeQueueNode* Dequeue();
    bool IsEmpty() const;

private:
    friend struct LockFreeTestAccess;
    friend void DestroyLockFreeQueue(LockFreeQueue* queue);

    AtomicVersionedPointer m_Head;
    LockFreeQueueNode* m_Tail;
};

// Allocates the queue and its first sentinel (label Thread); null when out of
// memory.
LockFreeQueue* CreateLockFreeQueue();
// Frees the current sentinel and the record. Expects an empty queue.
void DestroyLockFreeQueue(LockFreeQueue* queue);
