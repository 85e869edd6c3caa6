#pragma once
// TransformTree: the live local values and the change bookkeeping of every
// transform under one root, kept in one heap block of parallel arrays indexed
// by slot. A Transform object holds only its hierarchy links and the pair
// (tree, slot) naming its entry here.
//
// Rules:
// - Slot 0 holds the root, the one transform of the tree without parent; its
//   parent slot is -1, every other used slot names a used parent slot.
// - The used slots form one chain through m_Next / m_Previous, starting at slot
//   0, in depth-first pre-order with children in sibling order. The subtree of
//   slot i is i followed by the next subtreeSize(i) - 1 slots of the chain.
//   Slot numbers carry no order: only the chain does.
// - The free slots form a second chain from m_FirstFree (-1 when full); the
//   first free slot's previous link is -1.
// - For each used slot i, m_Transforms[i] names (this tree, i) back.
// - Values are local (relative to the parent); world values are computed on
//   demand by walking the parent slots up to slot 0, never cached.
// Threads: everything runs on the main thread, except that during a gather of
// changed transforms job threads read and clear the changed masks of queued
// trees while the main thread waits.
#include <cstddef>
#include <cstdint>

#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"

class Matrix4x4f;
class Transform;
class TransformTree;

// One transform's data: the tree and the slot in it.
struct TransformTreeRef
{
    TransformTree* m_Tree = nullptr;
    int32_t m_Index = -1;
};

// Flags of the "OnTransformChanged" message (one int parameter).
enum TransformChangedFlags : int32_t
{
    kTransformChangedPosition = 0x01,
    kTransformChangedRotation = 0x02,
    kTransformChangedScale = 0x08,
    // Changed only because an ancestor changed.
    kTransformChangedByParent = 0x10,
    // Written by a driver that keeps the dependent values itself (canvas code).
    kTransformChangedByDriver = 0x20,
    kTransformChangedByAnimation = 0x40,
    kTransformChangedParent = 0x80,
    // Written by the rectangle layout itself.
    kTransformChangedByRectLayout = 0x100,
    kTransformChangedSiblingOrder = 0x200,
    // Only these accumulate in a slot's pending byte; higher bits pass through
    // to the one call that carries them.
    kTransformChangedPendingMask = 0x3F,
};

// Bits of the change kinds a change system registers for and that writes mark
// (bit j = kind j).
enum TransformChangeKindBits : uint32_t
{
    kTransformChangeKindPosition = 1u << 0, // local position, rotation or scale, load, new parent
    kTransformChangeKindRotation = 1u << 1, // local rotation or scale, load, new parent
    kTransformChangeKindScale = 1u << 2,    // local scale, load, new parent
    kTransformChangeKind3 = 1u << 3,        // never marked by the transform code
    kTransformChangeKindsAll = kTransformChangeKindPosition | kTransformChangeKindRotation | kTransformChangeKindScale,
};
constexpr int32_t kTransformTreeKindMaskCount = 3;

// Kinds of structural events reported to hierarchy systems.
enum TransformHierarchyEventKind : int32_t
{
    // The transforms now live in another tree or other slots (built, resized).
    kTransformHierarchySlotsMoved = 1,
    // The transform's children changed (added, removed, reordered).
    kTransformHierarchyChildrenChanged = 2,
    // The parent changed; the transforms kept their tree and slots.
    kTransformHierarchyParentChanged = 4,
    // The parent changed and the transforms moved to another tree.
    kTransformHierarchyParentAndSlotsChanged = 5,
    kTransformHierarchyDestroyed = 8,
};

// Scale classification of a slot's local scale (thresholds 1e-4).
enum TransformTypeFlags : uint32_t
{
    kTransformTypeNoScale = 0,
    kTransformTypeUniformScale = 1,
    kTransformTypeNonUniformScale = 2,
    kTransformTypeOddNegativeScale = 4,
};

// A slot's live local values, each in a 16-byte lane.
struct alignas(16) TransformTRS
{
    Vector3f m_Position;
    float m_PositionPad;
    Quaternionf m_Rotation;
    Vector3f m_Scale;
    float m_ScalePad;
};
static_assert(sizeof(TransformTRS) == 48, "TransformTRS is three 16-byte lanes");

class TransformTree
{
public:
    // Header.
    uint32_t m_Capacity;
    int32_t m_FirstFree;
    // Position in the change dispatch's queue; -1 not queued, -2 transiently
    // during a gather.
    int32_t m_QueueIndex;
    // OR of every bit set in m_ChangedMasks since a gather last cleared them.
    uint32_t m_CombinedChanged;
    // Copies of the change dispatch's masks of kinds 0, 1 and 2.
    uint32_t m_KindMasks[kTransformTreeKindMaskCount];
    // Numbers the trees in the order they were made (wrapping), so that a
    // cache of slots can tell a new tree made at a freed one's address.
    uint32_t m_Serial;
    // Counts the writes to m_Transforms and the frees of slots (wrapping):
    // while it stays put, every slot holds the transform it held.
    uint32_t m_SlotChanges;

    // Per-slot arrays, all inside this tree's one block.
    TransformTRS* m_TRS;
    int32_t* m_Parents;
    uint32_t* m_SubtreeSizes;
    // Bit i % 32 of word i / 32: the game object of slot i receives
    // "OnTransformChanged".
    uint32_t* m_ReceiverBits;
    Transform** m_Transforms;
    // "OnTransformChanged" flags accumulated and not yet sent (low six bits).
    uint8_t* m_PendingMessages;
    // Per change system: changed since the system last gathered.
    uint32_t* m_ChangedMasks;
    // Per change system: the system wants to hear about this slot.
    uint32_t* m_InterestMasks;
    // Per hierarchy system: the system wants hierarchy events for this slot.
    uint32_t* m_HierarchyInterestMasks;
    uint32_t* m_TransformTypes;
    int32_t* m_Next;
    int32_t* m_Previous;

    // A new tree (capacity >= 1, memory label 5): all slots free, chained 0, 1,
    // ..., capacity - 1; not queued; kind masks copied from the change dispatch.
    // The per-slot arrays are otherwise uninitialised. Null when the allocation
    // failed.
    static TransformTree* Create(uint32_t capacity);
    // Takes the tree out of the change dispatch's queue, then frees it. Null is
    // accepted.
    static void Destroy(TransformTree* tree);

    // Copies the subtree of slot, in chain order, into slots 0, 1, ... of a
    // freshly created destination (whose free chain is still 0, 1, ...) and takes
    // those slots off its free chain. Parent slots are left to RebindTransforms.
    static void CopySubtree(const TransformTree& source, int32_t slot, TransformTree& destination, uint32_t mask,
                            bool keepMasks);
    // The same into the destination's free slots, in free-chain order; the
    // copied slots stay linked in that order, first / last receive the first and
    // last slot used and the free chain continues after last.
    static void CopySubtreeToFreeSlots(const TransformTree& source, int32_t slot, TransformTree& destination,
                                       int32_t& first, int32_t& last, uint32_t mask, bool keepMasks);
    // One entry; pending := 0. Keeps interest and hierarchy interest and sets
    // changed := source changed | (mask & source interest), OR-ed into the
    // destination's combined mask.
    static void CopyEntry(const TransformTree& source, int32_t sourceSlot, TransformTree& destination,
                          int32_t destinationSlot, uint32_t mask);
    // The same but changed := interest := mask, hierarchy interest := 0, and
    // the destination's combined mask is left alone.
    static void CopyEntryResetMasks(const TransformTree& source, int32_t sourceSlot, TransformTree& destination,
                                    int32_t destinationSlot, uint32_t mask);
    // For the subtree of slot, in chain order: each transform names (tree, its
    // slot); parents from the transforms' fathers (slot 0's parent is -1).
    static void RebindTransforms(TransformTree& tree, int32_t slot);
    // For the chain from slot to its end: each transform's tree, index and
    // father (from its parent slot), and its children rebuilt from the source
    // transform's children through slotMap (source slot -> slot of the clone).
    static void RebindClonedTransforms(TransformTree& tree, Transform* const* sourceTransforms, const int32_t* slotMap,
                                       int32_t slot);
    // Adds delta to the subtree size of slot and every ancestor; nothing for -1.
    static void AddToSubtreeSizes(TransformTree& tree, int32_t slot, int32_t delta);
    // Inserts the linked run first..last right after slot in the chain.
    static void LinkChainAfter(TransformTree& tree, int32_t slot, int32_t first, int32_t last);
    // Takes the run first..last out of the chain (its own links stay as they
    // were inside the run).
    static void UnlinkChain(TransformTree& tree, int32_t first, int32_t last);
    // Puts the run first..last (already unlinked) at the front of the free chain.
    static void FreeChain(TransformTree& tree, int32_t first, int32_t last);
    // The slot of the last transform of slot's subtree in chain order.
    static int32_t GetLastSlotOfSubtree(const TransformTree& tree, int32_t slot);

    // Collects and sends "OnTransformChanged": the flags' low bits are added to
    // the slot's pending byte, passed down the subtree with 0x11 added
    // (0x10 only where a descendant had nothing pending), and every receiver of
    // the subtree gets its flags; all pending bytes of the subtree are cleared.
    static void SendTransformChanged(TransformTree& tree, int32_t slot, int32_t flags);

    bool HasReceiverBit(int32_t slot) const { return (m_ReceiverBits[slot >> 5] >> (slot & 31)) & 1u; }
    void SetReceiverBit(int32_t slot, bool on)
    {
        const uint32_t bit = 1u << (slot & 31);
        if (on)
            m_ReceiverBits[slot >> 5] |= bit;
        else
            m_ReceiverBits[slot >> 5] &= ~bit;
    }

    // Space conversions on a slot (the math of Transform's world queries).
    // Scale flags of the slot's local scale.
    static uint32_t ComputeTransformType(const TransformTree& tree, int32_t slot);
    static void UpdateTransformType(TransformTree& tree, int32_t slot);
    // The slot's flags combined with its ancestors'.
    static uint32_t CombineTransformTypeFlags(const TransformTree& tree, int32_t slot);
    // World point -> the slot's local space (scale components below 1e-9 count as 1).
    static void InverseTransformPoint(const TransformTree& tree, int32_t slot, Vector3f& point);
    // World direction -> the slot's space, ignoring scale magnitudes; with
    // parentLevel the slot's own scale signs flip the result too.
    static Vector3f InverseTransformDirection(const TransformTree& tree, int32_t slot, const Vector3f& direction,
                                              bool parentLevel);
    // World rotation -> the rotation relative to the slot's space.
    static void InverseTransformRotation(const TransformTree& tree, int32_t slot, Quaternionf& rotation);
    static void GetWorldToLocalMatrix(const TransformTree& tree, int32_t slot, Matrix4x4f& out);

private:
    TransformTree() = default;
};

// Bytes of the block of a tree of that capacity (header and arrays).
size_t TransformTreeBlockSize(uint32_t capacity);
