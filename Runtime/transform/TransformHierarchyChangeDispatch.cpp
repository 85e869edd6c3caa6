/*
 * Holds the table that links change kinds to system callbacks and walks a tree's slots to report
 * an event at once, before the dispatch call returns. A system first takes a record with
 * RegisterSystem, then uses the returned index as its bit in the per-slot interest masks. Both
 * public dispatch methods only choose a starting slot, a count and a step; the shared Dispatch
 * filters by kind and by interest. One instance lives behind a file-level pointer, so it has to be
 * created before the getter returns anything but null.
 */
#include "Runtime/transform/TransformHierarchyChangeDispatch.h"

#include "Runtime/core/Assert.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
TransformHierarchyChangeDispatch* s_TransformHierarchyChangeDispatch = nullptr;

bool IsValidSystem(int32_t system)
{
    return system >= 0 && system < TransformHierarchyChangeDispatch::kMaxSystems;
}
} // namespace

// Zeroed records have kinds 0, so every index starts out free.
TransformHierarchyChangeDispatch::TransformHierarchyChangeDispatch()
    : m_Registered(0)
    , m_Records{}
{
}

int32_t TransformHierarchyChangeDispatch::RegisterSystem(int32_t kinds, Callback callback)
{
    // Kinds 0 would leave the record looking free.
    if (!VELTO_ASSERT(kinds != 0, "TransformHierarchyChangeDispatch::RegisterSystem(): no change kinds"))
        return -1;
    if (!VELTO_ASSERT(callback != nullptr, "TransformHierarchyChangeDispatch::RegisterSystem(): null callback"))
        return -1;
    // The lowest free index wins, so systems registered one after another get 0, 1, 2 and so on.
    // Dispatch calls them in that same order.
    for (int32_t index = 0; index < kMaxSystems; ++index)
    {
        if (m_Records[index].kinds != 0)
            continue;
        m_Records[index] = Record{kinds, callback};
        m_Registered |= 1u << index;
        return index;
    }
    EngineLog("TransformHierarchyChangeDispatch only supports up to 31 systems", 0, __FILE__, __LINE__, kLogModeError);
    return -1;
}

void TransformHierarchyChangeDispatch::SetSystemInterested(TransformTree& tree, int32_t slot, int32_t system, bool on)
{
    // Checked before the shift, since shifting by a negative index would be undefined. Only this
    // system's bit changes below; the other systems' interest in the slot stays.
    if (!VELTO_ASSERT(IsValidSystem(system),
                      "TransformHierarchyChangeDispatch::SetSystemInterested(): system %d out of range (%d systems)",
                      system, kMaxSystems))
        return;
    if (on)
        tree.m_HierarchyInterestMasks[slot] |= 1u << system;
    else
        tree.m_HierarchyInterestMasks[slot] &= ~(1u << system);
}

// Visits count slots from slot on, stepping with nextSlot; each system whose
// kinds meet the event's gets the slots interested in it, if any.
template <typename NextSlot>
void TransformHierarchyChangeDispatch::Dispatch(TransformTree& tree, int32_t slot, uint32_t count, int32_t kind,
                                                NextSlot nextSlot)
{
    if (count == 0)
        return;
    TransformTreeRef stackBuffer[kStackBufferCount];
    TransformTreeRef* buffer = stackBuffer;
    // No system can collect more than count slots, so one buffer of that size serves them all. 124
    // slots still fit on the stack; 125 take a temporary block.
    if (count > kStackBufferCount)
    {
        buffer =
            static_cast<TransformTreeRef*>(AllocateLabeled(count * sizeof(TransformTreeRef), alignof(TransformTreeRef),
                                                           kMemTempAlloc, kAllocateOptionMayFail, __FILE__, __LINE__));
        if (buffer == nullptr)
        {
            // The systems miss this event; say which one, so that their stale
            // transform data can be traced back to it.
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "TransformHierarchyChangeDispatch: hierarchy event of kind %d for %u transforms dropped: "
                            "its buffer could not be allocated",
                            kind, count);
            return;
        }
    }

    for (int32_t system = 0; system < kMaxSystems; ++system)
    {
        const Record& record = m_Records[system];
        // One shared bit is enough: a record with kinds 6 is called for kind 4 but not for kind 1.
        // Free records have kinds 0 and drop out here too.
        if ((record.kinds & kind) == 0)
            continue;
        const uint32_t bit = 1u << system;
        uint32_t found = 0;
        int32_t current = slot;
        // The chain is walked afresh for each system, reading the masks as they are now, so
        // interest changed by an earlier callback counts for later systems.
        for (uint32_t visited = 0; visited < count && current != -1; ++visited)
        {
            if (tree.m_HierarchyInterestMasks[current] & bit)
                buffer[found++] = TransformTreeRef{&tree, current};
            current = nextSlot(current);
        }
        if (found != 0)
            record.callback(buffer, found);
    }

    if (buffer != stackBuffer)
        FreeLabeled(buffer, kMemTempAlloc);
}

void TransformHierarchyChangeDispatch::DispatchSelfAndAllChildren(TransformTree& tree, int32_t slot, int32_t kind)
{
    // The size includes the slot itself and a subtree is one unbroken run of the chain, so a slot
    // with two leaf children takes exactly three steps along m_Next.
    Dispatch(tree, slot, tree.m_SubtreeSizes[slot], kind, [&tree](int32_t current) { return tree.m_Next[current]; });
}

void TransformHierarchyChangeDispatch::DispatchSelfAndParents(TransformTree& tree, int32_t slot, int32_t kind)
{
    // Counted first because Dispatch sizes its buffer before walking. A slot two levels below the
    // root gives 3; slot -1 gives 0 and ends there.
    uint32_t count = 0;
    for (int32_t current = slot; current != -1; current = tree.m_Parents[current])
        ++count;
    Dispatch(tree, slot, count, kind, [&tree](int32_t current) { return tree.m_Parents[current]; });
}

TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatch()
{
    return s_TransformHierarchyChangeDispatch;
}

void CreateTransformHierarchyChangeDispatch()
{
    // A repeated call keeps the existing dispatcher together with its registrations.
    if (s_TransformHierarchyChangeDispatch == nullptr)
        s_TransformHierarchyChangeDispatch = VELTO_NEW(TransformHierarchyChangeDispatch, kMemTransform);
}

void DestroyTransformHierarchyChangeDispatch()
{
    VELTO_DELETE(s_TransformHierarchyChangeDispatch, kMemTransform);
    s_TransformHierarchyChangeDispatch = nullptr;
}
