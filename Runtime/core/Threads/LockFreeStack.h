#pragma once
// LockFreeStack: a LIFO of caller-owned nodes, safe for any number of concurrent
// pushers and poppers. A node is any record whose first word is its next
// pointer; the stack never allocates or frees nodes.
//
// A popping thread may still read a node that another thread has just taken (its
// compare-and-swap then fails), so nodes must not go back to the general
// allocator while other threads can reach the stack: owners pool popped nodes
// and free them at shutdown.
#include <cstdint>

#include "Runtime/core/Threads/VersionedPointer.h"

struct LockFreeNode
{
    LockFreeNode* next;
};

// Stores the node's next pointer atomically and returns the previous one.
LockFreeNode* SetNodeNext(LockFreeNode* node, LockFreeNode* next);

class LockFreeStack
{
public:
    LockFreeStack();
    LockFreeStack(const LockFreeStack&) = delete;
    LockFreeStack& operator=(const LockFreeStack&) = delete;

    void Push(LockFreeNode* node);
    // Expects first..last already linked through their next pointers; the chain
    // goes on top in one step, first on top.
    void PushRange(LockFreeNode* first, LockFreeNode* last);
    // The top node, or null when empty.
    LockFreeNode* Pop();
    // The whole chain, top first, or null; the stack is left empty.
    LockFreeNode* PopAll();
    bool IsEmpty() const;

private:
    // One pop split into its read and its commit, so that a test can interleave
    // other operations between them.
    struct PopAttempt
    {
        VersionedPointer seen;
        LockFreeNode* next;
    };
    PopAttempt ReadForPop() const;
    bool CommitPop(const PopAttempt& attempt);
    friend struct LockFreeTestAccess;

    AtomicVersionedPointer m_Head;
};

// Allocates an empty stack (label Thread, alignment 16); null when out of memory.
LockFreeStack* CreateLockFreeStack();
// Frees the record only; the nodes still on it stay with their owner.
void DestroyLockFreeStack(LockFreeStack* stack);
