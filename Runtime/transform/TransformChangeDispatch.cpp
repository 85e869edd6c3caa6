/*
 * Collects transform changes as bits and hands them to each system once per gather. Writers set
 * bits per slot, and m_CombinedChanged sums them up for the tree, so queueing and gathering can
 * skip a tree without walking it. GatherChanged splits the queue into separate ranges, one per
 * job. Each job clears the system's bits and packs the trees it keeps at the front of its range,
 * after which CompactQueue closes the gaps. A tree's m_QueueIndex mirrors its place in the queue:
 * -1 when out of it, -2 between a job and the compaction.
 */
#include "Runtime/transform/TransformChangeDispatch.h"

#include "Runtime/core/Assert.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobBatcher.h"
#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
TransformChangeDispatch* s_TransformChangeDispatch = nullptr;

constexpr uint32_t kOwnSystemKinds =
    kTransformChangeKindPosition | kTransformChangeKindRotation | kTransformChangeKindScale;

// Guards the shifts by a system index: shifting a 32-bit one by a negative count or by 32 and more
// is undefined. It also turns away the -1 of a failed registration.
bool IsValidSystem(int32_t system)
{
    return system >= 0 && system < TransformChangeDispatch::kMaxSystems;
}
} // namespace

// One gather: what every job of it needs, and its ranges of the queue. Lives in
// temporary job memory for the duration of GatherChanged.
struct TransformChangeDispatch::GatherRecord
{
    // The argument of one job, which reaches the shared record through it. Ranges do not overlap,
    // so each job may rewrite its own part of the queue without a lock.
    struct Range
    {
        GatherRecord* record;
        uint32_t jobIndex;
        uint32_t start;
        // Trees of the range; after the job, the trees it kept (at its front).
        uint32_t count;
        JobSyncPoint syncPoint;
    };

    int32_t system;
    TransformChangeDispatch* dispatch;
    void* userData;
    BatchCallback batchCallback;
    CompletionCallback completion;
    uint32_t rangeCount;
    uint32_t ownSystemBit;
    Range ranges[kMaxJobRanges];
};

TransformChangeDispatch::TransformChangeDispatch()
    : m_Queue(kMemDynamicArray)
    , m_KindMasks{0, 0, 0, 0}
    , m_Registered(0)
    , m_OwnSystemBit(0)
{
    // Nothing is registered yet, so this takes index 0 and the own bit becomes 1. The masks must
    // already be zero, because registering only ORs into them.
    const int32_t own = RegisterSystem(kOwnSystemKinds);
    m_OwnSystemBit = 1u << own;
}

int32_t TransformChangeDispatch::RegisterSystem(uint32_t kinds)
{
    for (int32_t index = 0; index < kMaxSystems; ++index)
    {
        // With m_Registered at 0x7, indices 0 to 2 are skipped and index 3 is taken with bit 0x8.
        const uint32_t bit = 1u << index;
        if (m_Registered & bit)
            continue;
        m_Registered |= bit;
        for (int32_t kind = 0; kind < kKindCount; ++kind)
        {
            // Kinds 0b101 put the bit into m_KindMasks[0] and m_KindMasks[2] only.
            if (kinds & (1u << kind))
                m_KindMasks[kind] |= bit;
        }
        return index;
    }
    EngineLog("Only up to 32 systems are supported in TransformChangeDispatch", 0, __FILE__, __LINE__, kLogModeError);
    return -1;
}

void TransformChangeDispatch::SetSystemInterested(TransformTree& tree, int32_t slot, int32_t system, bool on)
{
    if (!VELTO_ASSERT(IsValidSystem(system),
                      "TransformChangeDispatch::SetSystemInterested(): system %d out of range (%d systems)", system,
                      kMaxSystems))
        return;
    // A tree's copies can predate a later RegisterSystem. MarkSubtreeChanged reads nothing but
    // those copies, so with a stale one the new interest would never be marked.
    CopyKindMasksTo(tree);
    const uint32_t bit = 1u << system;
    if (on)
    {
        tree.m_InterestMasks[slot] |= bit;
    }
    else
    {
        tree.m_InterestMasks[slot] &= ~bit;
        // m_CombinedChanged is left alone and may keep a bit that no slot holds any more. That
        // costs the next gather one fruitless walk of the tree, which then clears it.
        tree.m_ChangedMasks[slot] &= ~bit;
    }
}

bool TransformChangeDispatch::IsSystemInterested(const TransformTree& tree, int32_t slot, int32_t system) const
{
    if (!VELTO_ASSERT(IsValidSystem(system),
                      "TransformChangeDispatch::IsSystemInterested(): system %d out of range (%d systems)", system,
                      kMaxSystems))
        return false;
    return (tree.m_InterestMasks[slot] & (1u << system)) != 0;
}

uint32_t TransformChangeDispatch::GetKindMask(uint32_t kinds) const
{
    uint32_t mask = 0;
    for (int32_t kind = 0; kind < kKindCount; ++kind)
    {
        if (kinds & (1u << kind))
            mask |= m_KindMasks[kind];
    }
    return mask;
}

void TransformChangeDispatch::CopyKindMasksTo(TransformTree& tree) const
{
    for (int32_t kind = 0; kind < kTransformTreeKindMaskCount; ++kind)
        tree.m_KindMasks[kind] = m_KindMasks[kind];
}

void TransformChangeDispatch::MarkSubtreeChanged(TransformTree& tree, int32_t slot, uint32_t kinds)
{
    // Systems that want at least one of the changed kinds. Each slot's interest mask narrows this
    // further below.
    uint32_t mask = 0;
    for (int32_t kind = 0; kind < kTransformTreeKindMaskCount; ++kind)
    {
        if (kinds & (1u << kind))
            mask |= tree.m_KindMasks[kind];
    }
    // Starts from the bits already pending, so changes that other systems have not gathered yet
    // survive.
    uint32_t combined = tree.m_CombinedChanged;
    int32_t current = slot;
    // The chain is depth-first, so the subtree is the slot itself and the entries right behind it:
    // a size of 3 visits the slot and two successors. Marking does not queue the tree; callers
    // follow up with QueueTree.
    for (uint32_t remaining = tree.m_SubtreeSizes[slot]; remaining != 0 && current != -1; --remaining)
    {
        const uint32_t bits = tree.m_InterestMasks[current] & mask;
        tree.m_ChangedMasks[current] |= bits;
        combined |= bits;
        current = tree.m_Next[current];
    }
    tree.m_CombinedChanged = combined;
}

void TransformChangeDispatch::QueueTree(TransformTree& tree)
{
    // With own bit 1, a combined mask of 0b0001 stays out of the queue while 0b0101 goes in. The
    // index test keeps a tree from being queued twice.
    if (tree.m_QueueIndex != -1 || (tree.m_CombinedChanged & ~m_OwnSystemBit) == 0)
        return;
    const size_t position = m_Queue.size();
    m_Queue.PushBack(&tree);
    // A failed growth (already reported) leaves the tree out of the queue; its
    // bits stay set and the next change queues it again.
    if (m_Queue.size() == position + 1)
        tree.m_QueueIndex = static_cast<int32_t>(position);
}

void TransformChangeDispatch::RemoveTreeFromQueue(TransformTree& tree)
{
    const int32_t index = tree.m_QueueIndex;
    if (index < 0)
        return;
    // The queue index is only ever set by this class, next to the queue entry.
    VELTO_INTERNAL_ASSERT(static_cast<size_t>(index) < m_Queue.size() && m_Queue[index] == &tree);
    // When the tree is itself the last entry, these lines merely rewrite its own position. Its
    // index is therefore set to -1 at the very end, or it would still look queued.
    TransformTree* last = m_Queue.back();
    m_Queue[index] = last;
    last->m_QueueIndex = index;
    m_Queue.PopBack();
    tree.m_QueueIndex = -1;
}

void TransformChangeDispatch::GatherRangeJob(void* data)
{
    GatherRecord::Range& range = *static_cast<GatherRecord::Range*>(data);
    const GatherRecord& record = *range.record;
    TransformTree** trees = record.dispatch->m_Queue.data() + range.start;
    const uint32_t bit = 1u << record.system;

    // Lives on the job's stack and is refilled after every callback, so the entries are valid only
    // during the call. One batch can mix slots of several trees.
    TransformTreeRef batch[kGatherBatchSize];
    uint32_t batchCount = 0;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < range.count; ++i)
    {
        TransformTree& tree = *trees[i];
        // The own bit is masked out, so changes that only the dispatch's own system follows do not
        // hold a tree in the queue.
        uint32_t changed = tree.m_CombinedChanged & ~record.ownSystemBit;
        if (changed & bit)
        {
            for (int32_t slot = 0; slot != -1; slot = tree.m_Next[slot])
            {
                if ((tree.m_ChangedMasks[slot] & bit) == 0)
                    continue;
                tree.m_ChangedMasks[slot] &= ~bit;
                batch[batchCount++] = TransformTreeRef{&tree, slot};
                // A range with 70 changed slots calls back with 32, 32 and finally 6 entries, the
                // last from the flush behind the loop.
                if (batchCount == kGatherBatchSize)
                {
                    record.batchCallback(record.userData, range.jobIndex, batch, batchCount);
                    batchCount = 0;
                }
            }
            changed &= ~bit;
            tree.m_CombinedChanged = changed;
        }
        if (changed != 0)
        {
            // Still holds changes for another system: kept at the front of the
            // range, placed for good by the compaction.
            tree.m_QueueIndex = -2;
            // kept never runs ahead of i, so this overwrites only entries that were already read.
            trees[kept++] = &tree;
        }
        else
        {
            tree.m_QueueIndex = -1;
        }
    }
    if (batchCount != 0)
        record.batchCallback(record.userData, range.jobIndex, batch, batchCount);
    range.count = kept;
}

void TransformChangeDispatch::CompactQueue(GatherRecord& record)
{
    // Fill the gap behind each range's kept trees with trees taken from the end
    // of the last non-empty later range, so the kept trees end up dense at the
    // front of the queue.
    const uint32_t rangeCount = record.rangeCount;
    // Example: ranges starting at 0, 4 and 8 kept 2, 1 and 3 trees. Positions 2 and 3 are filled
    // from 10 and 9, position 5 from 8, and the six trees then occupy 0 to 5.
    uint32_t total = 0;
    for (uint32_t r = 0; r < rangeCount; ++r)
        total += record.ranges[r].count;

    uint32_t lastNonEmpty = rangeCount;
    for (uint32_t r = 0; r + 1 < rangeCount; ++r)
    {
        GatherRecord::Range& range = record.ranges[r];
        const uint32_t nextStart = record.ranges[r + 1].start;
        while (range.start + range.count < nextStart)
        {
            while (lastNonEmpty > r + 1 && record.ranges[lastNonEmpty - 1].count == 0)
                --lastNonEmpty;
            // No later range has trees left to give, so the kept trees already end inside this
            // range and both loops can stop.
            if (lastNonEmpty <= r + 1)
                break;
            GatherRecord::Range& donor = record.ranges[lastNonEmpty - 1];
            --donor.count;
            m_Queue[range.start + range.count] = m_Queue[donor.start + donor.count];
            ++range.count;
        }
        if (lastNonEmpty <= r + 1)
            break;
    }

    m_Queue.Resize(total);
    // Replaces the -2 marks and the positions of moved trees. Until this has run,
    // RemoveTreeFromQueue would take a kept tree for an unqueued one.
    for (uint32_t position = 0; position < total; ++position)
        m_Queue[position]->m_QueueIndex = static_cast<int32_t>(position);
}

void TransformChangeDispatch::GatherChanged(int32_t system, BatchCallback batchCallback, void* userData,
                                            CompletionCallback completion)
{
    const bool valid = VELTO_ASSERT(IsValidSystem(system),
                                    "TransformChangeDispatch::GatherChanged(): system %d out of range (%d systems)",
                                    system, kMaxSystems);
    if (m_Queue.empty() || !valid)
    {
        // Completion is called on the early exits too, so a caller can rely on it running once per
        // gather.
        if (completion != nullptr)
            completion(userData);
        return;
    }

    JobRange ranges[kMaxJobRanges];
    const uint64_t rangeCount = SplitIntoJobRanges(ranges, m_Queue.size(), 1);

    GatherRecord* record = static_cast<GatherRecord*>(AllocateLabeled(
        sizeof(GatherRecord), alignof(GatherRecord), kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    if (record == nullptr)
    {
        // Reported by the allocation; the changes stay for the next gather.
        if (completion != nullptr)
            completion(userData);
        return;
    }
    record->system = system;
    record->dispatch = this;
    record->userData = userData;
    record->batchCallback = batchCallback;
    record->completion = completion;
    record->rangeCount = static_cast<uint32_t>(rangeCount);
    record->ownSystemBit = m_OwnSystemBit;
    for (uint32_t r = 0; r < record->rangeCount; ++r)
    {
        // Ranges point back into the record, which is filled in completely before the first job is
        // submitted.
        record->ranges[r] = GatherRecord::Range{record, r, static_cast<uint32_t>(ranges[r].startIndex),
                                                static_cast<uint32_t>(ranges[r].itemCount), JobSyncPoint{}};
    }

    {
        JobBatcher batcher(0, kJobBatchNeverKick);
        for (uint32_t r = 0; r < record->rangeCount; ++r)
            batcher.Submit(record->ranges[r].syncPoint, &GatherRangeJob, &record->ranges[r], JobSyncPoint{});
        batcher.Kick();
    }
    // Every job must have ended before the compaction reads the kept counts and before the record
    // is freed.
    for (uint32_t r = record->rangeCount; r-- > 0;)
        WaitJobSyncPoint(record->ranges[r].syncPoint);

    CompactQueue(*record);
    // Runs after the compaction, so the callback finds a dense queue with valid indices.
    if (completion != nullptr)
        completion(userData);
    FreeLabeled(record, kMemTempJobAlloc);
}

TransformChangeDispatch* GetTransformChangeDispatch()
{
    return s_TransformChangeDispatch;
}

void CreateTransformChangeDispatch()
{
    if (s_TransformChangeDispatch == nullptr)
        s_TransformChangeDispatch = VELTO_NEW(TransformChangeDispatch, kMemTransform);
}

void DestroyTransformChangeDispatch()
{
    VELTO_DELETE(s_TransformChangeDispatch, kMemTransform);
    // Getter callers test for null, and a later create builds a new dispatch only when the pointer
    // is null.
    s_TransformChangeDispatch = nullptr;
}
