#pragma once
// TransformHierarchyChangeDispatch: reports structural events of the transform
// hierarchy at once to the systems that keep (tree, slot) pairs, so that they
// can refresh them: transforms moved to another tree or other slots, children
// changed, parent changed, transform destroyed (TransformHierarchyEventKind).
//
// A system registers a set of event kinds and a callback, receives a record
// index 0-30 and sets its bit in the hierarchy interest of the transforms it
// follows. An event of kind k reaches every system whose kinds share a bit with
// k, with the interested transforms among those affected, in chain order.
//
// Threads: main thread only. Systems never unregister.
#include <cstdint>

#include "Runtime/transform/TransformTree.h"

class TransformHierarchyChangeDispatch
{
public:
    static constexpr int32_t kMaxSystems = 31;
    // Events on up to this many transforms collect them on the stack.
    static constexpr uint32_t kStackBufferCount = 124;

    using Callback = void (*)(const TransformTreeRef* items, uint32_t count);

    TransformHierarchyChangeDispatch();
    TransformHierarchyChangeDispatch(const TransformHierarchyChangeDispatch&) = delete;
    TransformHierarchyChangeDispatch& operator=(const TransformHierarchyChangeDispatch&) = delete;

    // The first free record, or -1 with the error
    // "TransformHierarchyChangeDispatch only supports up to 31 systems". Expects
    // kinds other than 0 (a record with kinds 0 counts as free).
    int32_t RegisterSystem(int32_t kinds, Callback callback);
    // Expects a record index 0-30.
    void SetSystemInterested(TransformTree& tree, int32_t slot, int32_t system, bool on);

    // The event for the subtree of slot, in chain order.
    void DispatchSelfAndAllChildren(TransformTree& tree, int32_t slot, int32_t kind);
    // The event for slot, its parent, ... up to slot 0; nothing for slot -1.
    void DispatchSelfAndParents(TransformTree& tree, int32_t slot, int32_t kind);

private:
    struct Record
    {
        int32_t kinds;
        Callback callback;
    };

    template <typename NextSlot>
    void Dispatch(TransformTree& tree, int32_t slot, uint32_t count, int32_t kind, NextSlot nextSlot);

    uint32_t m_Registered;
    Record m_Records[kMaxSystems];
};

// The engine's dispatch: created by the Transform class set-up, destroyed by
// its clean-up. Null outside that span.
TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatch();
void CreateTransformHierarchyChangeDispatch();
void DestroyTransformHierarchyChangeDispatch();
