#pragma once
// TransformChangeDispatch: tells the systems that cache transform-derived data
// (renderers, colliders, audio sources ...) which transforms moved since they
// last looked.
//
// Each system registers once for a set of change kinds (TransformChangeKindBits)
// and receives a system index 0-31, whose bit it sets in the interest mask of
// the transforms it follows. A write to a transform marks the bit of every
// interested system on the transform's subtree (MarkSubtreeChanged) and queues
// the tree; once per frame each system gathers its changed transforms in
// parallel jobs (GatherChanged), which clears its bits as they are handed over.
//
// The dispatch registers a system of its own (kinds 0, 1 and 2) when it is
// created. Slots made from serialized data start with that bit alone, and that
// bit alone never queues a tree: changes only the transform code cares about
// cost no gather.
//
// Threads: registration, marking, queueing and the queue upkeep run on the main
// thread. During GatherChanged the batch callback runs on job threads, several
// at once, each call with its own job index; the main thread waits for them and
// no transform may be edited meanwhile. Systems never unregister.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/transform/TransformTree.h"

class TransformChangeDispatch
{
public:
    static constexpr int32_t kMaxSystems = 32;
    static constexpr int32_t kKindCount = 4;
    // Changed transforms are handed to a gather's batch callback in batches of
    // at most this many entries.
    static constexpr uint32_t kGatherBatchSize = 32;

    // items and count describe one batch; jobIndex is the gather job that found
    // them (below the number of job ranges, at most 16).
    using BatchCallback = void (*)(void* userData, uint32_t jobIndex, const TransformTreeRef* items, uint32_t count);
    using CompletionCallback = void (*)(void* userData);

    // An empty queue and all masks 0, then the dispatch's own system registered
    // for kinds 0, 1 and 2.
    TransformChangeDispatch();
    TransformChangeDispatch(const TransformChangeDispatch&) = delete;
    TransformChangeDispatch& operator=(const TransformChangeDispatch&) = delete;

    // The lowest free system index, interested in the kinds given (bits 0-3).
    // -1 with the error "Only up to 32 systems are supported in
    // TransformChangeDispatch" when all 32 are in use.
    int32_t RegisterSystem(uint32_t kinds);

    // Refreshes the tree's copies of the kind masks, then sets or clears the
    // system's interest in the slot; clearing also drops a change the slot still
    // holds for the system. Expects a system index 0-31.
    void SetSystemInterested(TransformTree& tree, int32_t slot, int32_t system, bool on);
    bool IsSystemInterested(const TransformTree& tree, int32_t slot, int32_t system) const;

    // OR of the masks of the kinds given (bits 0-3).
    uint32_t GetKindMask(uint32_t kinds) const;
    // The bit of the dispatch's own system; the initial masks of new slots.
    uint32_t TransformSystemMask() const { return m_OwnSystemBit; }
    // Writes the masks of kinds 0-2 into the tree's copies.
    void CopyKindMasksTo(TransformTree& tree) const;

    // Marks the kinds given (bits 0-2) on the subtree of slot: every slot gains
    // the bits of the systems that registered for one of them and are
    // interested in it. Uses the tree's copies of the masks only; one OR per
    // slot, no allocation.
    static void MarkSubtreeChanged(TransformTree& tree, int32_t slot, uint32_t kinds);
    // Queues the tree when it is not queued and holds a change for a system
    // other than the dispatch's own.
    void QueueTree(TransformTree& tree);
    // Takes a queued tree out of the queue; the last queued tree takes its
    // position. Nothing for a tree that is not queued. TransformTree::Destroy
    // calls it.
    void RemoveTreeFromQueue(TransformTree& tree);

    // Hands every (tree, slot) holding a change for the system to the batch
    // callback, clearing the system's bit, then calls completion (when given).
    // Runs the jobs on the job system (inline without one) and returns when all
    // are done. Trees that still hold changes for other systems stay queued, at
    // new dense positions. Expects a system index 0-31; main thread only.
    void GatherChanged(int32_t system, BatchCallback batchCallback, void* userData, CompletionCallback completion);

    size_t GetQueueSize() const { return m_Queue.size(); }
    TransformTree* GetQueuedTree(size_t index) const { return m_Queue[index]; }

private:
    struct GatherRecord;
    static void GatherRangeJob(void* data);
    void CompactQueue(GatherRecord& record);

    dynamic_array<TransformTree*> m_Queue;
    uint32_t m_KindMasks[kKindCount];
    uint32_t m_Registered;
    uint32_t m_OwnSystemBit;
};

// The engine's dispatch: created by the Transform class set-up, destroyed by
// its clean-up. Null outside that span.
TransformChangeDispatch* GetTransformChangeDispatch();
// Creates the dispatch (nothing when it exists) / destroys it (nothing when it
// does not).
void CreateTransformChangeDispatch();
void DestroyTransformChangeDispatch();
