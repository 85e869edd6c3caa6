/*
 * Keeps a transform hierarchy as slots in one memory block and moves, relinks and frees those
 * slots when the hierarchy changes. Data enters by copying a subtree's entries into a new tree or
 * into free slots; a rebind pass must follow, because the copies write neither parent slots nor
 * the transforms' own tree and index. Chain edits, subtree sizes and parent slots are updated by
 * separate functions, so a caller has to combine them until all three agree again. Every subtree
 * walk depends on that agreement: it starts at a slot and follows the next links for as many steps
 * as the stored size says. The change message uses the same walk to merge flags downwards and then
 * notify the receivers.
 */
#include "Runtime/transform/TransformTree.h"

#include <atomic>
#include <cstring>
#include <new>

#include "Runtime/core/Assert.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformChangeDispatch.h"
#include "Runtime/transform/TransformHierarchy.h"

namespace
{
constexpr size_t kTreeAlignment = 16;

// Works only for an alignment that is a power of two, since the mask clears the low bits. With
// alignment 16, 37 becomes 52 and then 48, while 48 stays 48.
size_t RoundUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// Offsets of the arrays inside one block: the TRS lanes first (16-byte aligned
// right after the header), then the pointer array, then the 32-bit arrays and
// the bytes, so that no array needs padding of its own.
struct TreeLayout
{
    size_t trs;
    size_t transforms;
    size_t parents;
    size_t subtreeSizes;
    size_t changed;
    size_t interest;
    size_t hierarchyInterest;
    size_t types;
    size_t next;
    size_t previous;
    size_t receiverBits;
    size_t pending;
    size_t total;

    explicit TreeLayout(uint32_t capacity)
    {
        // Widened first so that the products below are computed in size_t rather than in 32 bits.
        const size_t n = capacity;
        size_t offset = RoundUp(sizeof(TransformTree), kTreeAlignment);
        trs = offset;
        offset += n * sizeof(TransformTRS);
        transforms = offset;
        offset += n * sizeof(Transform*);
        // These arrays share one element size, so their order among themselves is free. Create has
        // to assign a pointer for each offset laid out here.
        size_t* const intArrays[] = {&parents,           &subtreeSizes, &changed, &interest,
                                     &hierarchyInterest, &types,        &next,    &previous};
        for (size_t* array : intArrays)
        {
            *array = offset;
            offset += n * sizeof(uint32_t);
        }
        receiverBits = offset;
        // One bit per slot, rounded up to whole words: 32 slots take one word, 33 take two.
        offset += ((n + 31) / 32) * sizeof(uint32_t);
        pending = offset;
        offset += n;
        total = RoundUp(offset, kTreeAlignment);
    }
};

// A stack buffer for the common case, a temporary allocation beyond it.
constexpr uint32_t kStackEntries = 124;
} // namespace

// Uses the same layout as Create, so the result is exactly the size Create requests from the
// allocator.
size_t TransformTreeBlockSize(uint32_t capacity)
{
    return TreeLayout(capacity).total;
}

TransformTree* TransformTree::Create(uint32_t capacity)
{
    // Every caller sizes the tree for the transforms it holds, at least one.
    VELTO_INTERNAL_ASSERT(capacity >= 1);
    const TreeLayout layout(capacity);
    char* block = static_cast<char*>(
        AllocateLabeled(layout.total, kTreeAlignment, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__));
    if (block == nullptr)
        return nullptr;

    // The header sits at the very start of the block, so the tree's address is also the block's
    // address. Destroy relies on this when it hands the tree pointer to the allocator.
    TransformTree* tree = new (block) TransformTree();
    tree->m_Capacity = capacity;
    tree->m_FirstFree = 0;
    tree->m_QueueIndex = -1;
    tree->m_CombinedChanged = 0;
    // Atomic in case a loading thread builds a tree.
    static std::atomic<uint32_t> s_LastSerial{0};
    // The first tree gets serial 1. Relaxed order is enough because only the uniqueness of the
    // number matters; no other data is published through it.
    tree->m_Serial = s_LastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    tree->m_SlotChanges = 0;
    tree->m_TRS = reinterpret_cast<TransformTRS*>(block + layout.trs);
    tree->m_Transforms = reinterpret_cast<Transform**>(block + layout.transforms);
    tree->m_Parents = reinterpret_cast<int32_t*>(block + layout.parents);
    tree->m_SubtreeSizes = reinterpret_cast<uint32_t*>(block + layout.subtreeSizes);
    tree->m_ChangedMasks = reinterpret_cast<uint32_t*>(block + layout.changed);
    tree->m_InterestMasks = reinterpret_cast<uint32_t*>(block + layout.interest);
    tree->m_HierarchyInterestMasks = reinterpret_cast<uint32_t*>(block + layout.hierarchyInterest);
    tree->m_TransformTypes = reinterpret_cast<uint32_t*>(block + layout.types);
    tree->m_Next = reinterpret_cast<int32_t*>(block + layout.next);
    tree->m_Previous = reinterpret_cast<int32_t*>(block + layout.previous);
    tree->m_ReceiverBits = reinterpret_cast<uint32_t*>(block + layout.receiverBits);
    tree->m_PendingMessages = reinterpret_cast<uint8_t*>(block + layout.pending);

    const int32_t n = static_cast<int32_t>(capacity);
    // Chains all slots in ascending order. For capacity 3 the next links are 1, 2, -1 and the
    // previous links are -1, 0, 1. CopySubtree counts on this order.
    for (int32_t i = 0; i < n; ++i)
    {
        tree->m_Next[i] = i + 1 < n ? i + 1 : -1;
        tree->m_Previous[i] = i - 1;
    }
    // Receiver bits are set and cleared one by one, so the words start clear.
    std::memset(tree->m_ReceiverBits, 0, ((capacity + 31) / 32) * sizeof(uint32_t));

    // Without a dispatch the masks must still be defined, as the block comes uninitialised from
    // the allocator.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->CopyKindMasksTo(*tree);
    else
        std::memset(tree->m_KindMasks, 0, sizeof(tree->m_KindMasks));
    return tree;
}

void TransformTree::Destroy(TransformTree* tree)
{
    if (tree == nullptr)
        return;
    // A queued tree has to leave the queue before its memory goes, or the queue would keep a
    // pointer to a freed block. The negative states -1 and -2 skip this step.
    if (tree->m_QueueIndex >= 0)
    {
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
            dispatch->RemoveTreeFromQueue(*tree);
    }
    tree->~TransformTree();
    // Frees the header and all arrays together. The Transform objects named in the slots are not
    // touched, so they must be rebound or destroyed by the caller.
    FreeLabeled(tree, kMemDefault);
}

void TransformTree::CopyEntry(const TransformTree& source, int32_t sourceSlot, TransformTree& destination,
                              int32_t destinationSlot, uint32_t mask)
{
    const int32_t s = sourceSlot;
    const int32_t d = destinationSlot;
    destination.m_TRS[d] = source.m_TRS[s];
    destination.m_TransformTypes[d] = source.m_TransformTypes[s];
    destination.m_SubtreeSizes[d] = source.m_SubtreeSizes[s];
    destination.m_Transforms[d] = source.m_Transforms[s];
    ++destination.m_SlotChanges;
    // Writes the bit in both directions, so a reused slot does not keep the bit of its former
    // occupant.
    destination.SetReceiverBit(d, source.HasReceiverBit(s));
    destination.m_PendingMessages[d] = 0;
    destination.m_InterestMasks[d] = source.m_InterestMasks[s];
    destination.m_HierarchyInterestMasks[d] = source.m_HierarchyInterestMasks[s];
    // The mask marks a change only for systems interested in this slot, while changes already
    // recorded in the source survive. With mask 7, interest 5 and source changed 2, the result is
    // 7; with source changed 0 it is 5.
    const uint32_t changed = source.m_ChangedMasks[s] | (mask & source.m_InterestMasks[s]);
    destination.m_ChangedMasks[d] = changed;
    // The combined mask must cover every bit set in a slot, so it is extended along with the
    // slot's own mask.
    destination.m_CombinedChanged |= changed;
}

void TransformTree::CopyEntryResetMasks(const TransformTree& source, int32_t sourceSlot, TransformTree& destination,
                                        int32_t destinationSlot, uint32_t mask)
{
    const int32_t s = sourceSlot;
    const int32_t d = destinationSlot;
    destination.m_TRS[d] = source.m_TRS[s];
    destination.m_TransformTypes[d] = source.m_TransformTypes[s];
    destination.m_SubtreeSizes[d] = source.m_SubtreeSizes[s];
    destination.m_Transforms[d] = source.m_Transforms[s];
    ++destination.m_SlotChanges;
    destination.SetReceiverBit(d, source.HasReceiverBit(s));
    destination.m_PendingMessages[d] = 0;
    destination.m_ChangedMasks[d] = mask;
    destination.m_InterestMasks[d] = mask;
    destination.m_HierarchyInterestMasks[d] = 0;
}

namespace
{
void CopyOne(const TransformTree& source, int32_t sourceSlot, TransformTree& destination, int32_t destinationSlot,
             uint32_t mask, bool keepMasks)
{
    if (keepMasks)
        TransformTree::CopyEntry(source, sourceSlot, destination, destinationSlot, mask);
    else
        TransformTree::CopyEntryResetMasks(source, sourceSlot, destination, destinationSlot, mask);
}
} // namespace

void TransformTree::CopySubtree(const TransformTree& source, int32_t slot, TransformTree& destination, uint32_t mask,
                                bool keepMasks)
{
    const int32_t count = static_cast<int32_t>(source.m_SubtreeSizes[slot]);
    // The destination is a tree just made for this subtree: fresh and large enough.
    VELTO_INTERNAL_ASSERT(destination.m_FirstFree == 0 && static_cast<uint32_t>(count) <= destination.m_Capacity);
    int32_t s = slot;
    for (int32_t d = 0; d < count; ++d)
    {
        // Destination slots are numbered by chain position, so the subtree's root lands in slot 0
        // even if the source slots were scattered.
        CopyOne(source, s, destination, d, mask, keepMasks);
        s = source.m_Next[s];
    }
    // Slots 0 .. count-1 are still chained in order by Create; cut the run off
    // the free chain.
    destination.m_Next[count - 1] = -1;
    // Copying 3 entries into capacity 5 leaves the used chain 0, 1, 2 and the free chain 3, 4,
    // with slot 3 as its new head.
    if (static_cast<uint32_t>(count) < destination.m_Capacity)
    {
        destination.m_FirstFree = count;
        destination.m_Previous[count] = -1;
    }
    else
    {
        destination.m_FirstFree = -1;
    }
}

// Needs a subtree size of at least 1, because the final link write indexes with last. With free
// slots 4, 2, 7 and a subtree of two, first is 4, last is 2 and slot 7 heads the free chain. The
// run is not yet part of the used chain; LinkChainAfter can insert it.
void TransformTree::CopySubtreeToFreeSlots(const TransformTree& source, int32_t slot, TransformTree& destination,
                                           int32_t& first, int32_t& last, uint32_t mask, bool keepMasks)
{
    const uint32_t count = source.m_SubtreeSizes[slot];
    first = destination.m_FirstFree;
    int32_t d = first;
    int32_t s = slot;
    last = -1;
    for (uint32_t i = 0; i < count; ++i)
    {
        // The caller made room for the subtree (EnsureTreeCapacity) before the copy.
        VELTO_INTERNAL_ASSERT(d >= 0);
        CopyOne(source, s, destination, d, mask, keepMasks);
        last = d;
        // Reading the free chain during the copy is valid because copying an entry writes no
        // links.
        d = destination.m_Next[d];
        s = source.m_Next[s];
    }
    destination.m_FirstFree = d;
    if (d >= 0)
        destination.m_Previous[d] = -1;
    destination.m_Next[last] = -1;
}

// Reads the transforms' father links, so these must be set beforehand. If slot is not 0, the
// father of its transform lies outside the walk and must already carry its index in this tree.
void TransformTree::RebindTransforms(TransformTree& tree, int32_t slot)
{
    const uint32_t count = tree.m_SubtreeSizes[slot];
    int32_t s = slot;
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = tree.m_Transforms[s];
        transform->m_Tree = &tree;
        transform->m_Index = s;
        // Parents come before their children in the chain, so the father is
        // already rebound.
        tree.m_Parents[s] = s == 0 ? -1 : transform->m_Father->m_Index;
        s = tree.m_Next[s];
    }
}

// The two lookup tables are indexed differently: sourceTransforms by slot of the clone, slotMap by
// slot of the source. The tree's parent slots and transform pointers must already describe the
// clone, since fathers and children are taken from them.
void TransformTree::RebindClonedTransforms(TransformTree& tree, Transform* const* sourceTransforms,
                                           const int32_t* slotMap, int32_t slot)
{
    for (int32_t s = slot; s >= 0; s = tree.m_Next[s])
    {
        Transform* transform = tree.m_Transforms[s];
        const Transform* source = sourceTransforms[s];
        transform->m_Tree = &tree;
        transform->m_Index = s;
        const int32_t parent = tree.m_Parents[s];
        transform->m_Father = parent >= 0 ? tree.m_Transforms[parent] : nullptr;
        const size_t childCount = source->m_Children.size();
        transform->m_Children.Resize(childCount);
        // Goes from source child to its source slot, through the map to the clone's slot, and from
        // there to the cloned child. Sibling order is kept.
        for (size_t c = 0; c < childCount; ++c)
            transform->m_Children[c] = tree.m_Transforms[slotMap[source->m_Children[c]->m_Index]];
    }
}

// For a subtree of three being removed, pass its former parent's slot and -3. The walk climbs
// through the parent slots, so these must still be valid when it runs.
void TransformTree::AddToSubtreeSizes(TransformTree& tree, int32_t slot, int32_t delta)
{
    for (int32_t s = slot; s >= 0; s = tree.m_Parents[s])
        tree.m_SubtreeSizes[s] = static_cast<uint32_t>(static_cast<int32_t>(tree.m_SubtreeSizes[s]) + delta);
}

// Inserting run 5, 6 after slot 1 in the chain 0, 1, 2 gives 0, 1, 5, 6, 2. To append a last
// child, slot must be the last slot of the parent's subtree; using the parent itself makes the run
// its first child.
void TransformTree::LinkChainAfter(TransformTree& tree, int32_t slot, int32_t first, int32_t last)
{
    const int32_t after = tree.m_Next[slot];
    tree.m_Next[slot] = first;
    tree.m_Previous[first] = slot;
    tree.m_Next[last] = after;
    if (after >= 0)
        tree.m_Previous[after] = last;
}

void TransformTree::UnlinkChain(TransformTree& tree, int32_t first, int32_t last)
{
    // Both outer neighbours may be -1 at the ends of the chain. The run's own outer links stay
    // stale until LinkChainAfter or FreeChain overwrites them; parents and subtree sizes are not
    // adjusted here.
    const int32_t before = tree.m_Previous[first];
    const int32_t after = tree.m_Next[last];
    if (before >= 0)
        tree.m_Next[before] = after;
    if (after >= 0)
        tree.m_Previous[after] = before;
}

// Freed slots go to the front, so they are the next ones to be reused. Their transform pointers
// are not cleared, which is why the change counter has to move here as well.
void TransformTree::FreeChain(TransformTree& tree, int32_t first, int32_t last)
{
    const int32_t oldFirst = tree.m_FirstFree;
    ++tree.m_SlotChanges;
    tree.m_Previous[first] = -1;
    tree.m_Next[last] = oldFirst;
    if (oldFirst >= 0)
        tree.m_Previous[oldFirst] = last;
    tree.m_FirstFree = first;
}

// Takes one step per descendant and returns slot itself for a leaf. The stored size must match the
// chain at the time of the call: raising it before the new run is linked would carry the walk past
// the subtree.
int32_t TransformTree::GetLastSlotOfSubtree(const TransformTree& tree, int32_t slot)
{
    int32_t s = slot;
    for (uint32_t i = 1; i < tree.m_SubtreeSizes[slot]; ++i)
        s = tree.m_Next[s];
    return s;
}

void TransformTree::SendTransformChanged(TransformTree& tree, int32_t slot, int32_t flags)
{
    const uint32_t count = tree.m_SubtreeSizes[slot];
    uint8_t* pending = tree.m_PendingMessages;
    // Higher flags are kept out of the byte. A call with 0x82 stores 0x02, and the 0x80 is added
    // again when the receivers are collected.
    pending[slot] = static_cast<uint8_t>(pending[slot] | (flags & kTransformChangedPendingMask));

    // Parents come before their children in the chain, so a descendant always
    // sees its parent's final byte.
    int32_t s = tree.m_Next[slot];
    for (uint32_t i = 1; i < count; ++i)
    {
        // If the parent's byte is 0x02, a child with nothing pending gets 0x13. A child that
        // already had 0x01 gets 0x03, because it also changed by itself.
        const uint8_t old = pending[s];
        uint8_t combined = static_cast<uint8_t>(old | pending[tree.m_Parents[s]] |
                                                (kTransformChangedPosition | kTransformChangedByParent));
        if (old != 0)
            combined = static_cast<uint8_t>(combined & ~kTransformChangedByParent);
        pending[s] = combined;
        s = tree.m_Next[s];
    }

    struct Receiver
    {
        Transform* transform;
        int32_t flags;
    };
    Receiver stackReceivers[kStackEntries];
    Receiver* receivers = stackReceivers;
    Receiver* heapReceivers = nullptr;
    uint32_t received = 0;
    bool collecting = true;
    // A second walk is needed because the first one reads parent bytes while merging; only now can
    // each byte be cleared.
    s = slot;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (collecting && tree.HasReceiverBit(s))
        {
            // Reached at most once with success, when the 125th receiver turns up. The new buffer
            // has room for the whole subtree, so it never has to grow.
            if (received == kStackEntries && heapReceivers == nullptr)
            {
                // At most the whole subtree can be collected.
                heapReceivers =
                    static_cast<Receiver*>(AllocateLabeled(count * sizeof(Receiver), alignof(Receiver), kMemTempAlloc,
                                                           kAllocateOptionNone, __FILE__, __LINE__));
                // If this fails, the receivers already gathered on the stack still get their
                // message.
                if (heapReceivers != nullptr)
                {
                    std::memcpy(heapReceivers, stackReceivers, sizeof(stackReceivers));
                    receivers = heapReceivers;
                }
                else
                {
                    // Reported by the allocator; the pending bytes are still cleared.
                    collecting = false;
                }
            }
            // The call's flags are added for descendants too: with flags 0x82, a child whose byte
            // became 0x13 receives 0x93.
            if (collecting)
                receivers[received++] = Receiver{tree.m_Transforms[s], flags | pending[s]};
        }
        pending[s] = 0;
        s = tree.m_Next[s];
    }

    // Sending after collecting: a receiver may edit the hierarchy, which would
    // change the chain under a running walk.
    const ScriptMessageId& message = GetOnTransformChangedMessage();
    for (uint32_t i = 0; i < received; ++i)
    {
        GameObject* gameObject = receivers[i].transform->GetGameObject();
        if (gameObject == nullptr)
            continue;
        MessageData data;
        data.m_ParameterClass = GetMessageParameterClass(kMessageParameterInt);
        data.m_Int = receivers[i].flags;
        gameObject->DispatchMessage(message, data);
    }
    if (heapReceivers != nullptr)
        FreeLabeled(heapReceivers, kMemTempAlloc);
}
