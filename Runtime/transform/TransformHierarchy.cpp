/*
 * Ties Transform objects to the TransformTree that stores the local position, rotation and scale
 * of a whole hierarchy. A transform names its place by m_Tree and m_Index; without a tree its
 * serialized fields hold the values. Building, resizing and releasing all copy first, then repoint
 * the transforms, and destroy the old tree last. Changes are marked or sent before the tree is
 * queued, because the queue refuses a tree without pending bits. The scene root list and the
 * script messages about hierarchy changes are handled here as well.
 */
#include "Runtime/transform/TransformHierarchy.h"

#include "Runtime/core/Assert.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformChangeDispatch.h"
#include "Runtime/transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/transform/TransformTree.h"

ScriptMessageId kOnTransformChanged("OnTransformChanged", kMessageUsesMessageBit,
                                    GetMessageParameterClass(kMessageParameterInt));
ScriptMessageId kOnBeforeTransformParentChanged("OnBeforeTransformParentChanged", kMessageSendToScripts);
ScriptMessageId kOnTransformParentChanged("OnTransformParentChanged", kMessageSendToScripts);
ScriptMessageId kOnTransformChildrenChanged("OnTransformChildrenChanged", kMessageSendToScripts);

const ScriptMessageId& GetOnTransformChangedMessage()
{
    return kOnTransformChanged;
}

namespace
{
// Only the pointer is kept, so the table must stay alive while it is set. Users check both the
// table and the entry they call.
const TransformSceneServices* s_SceneServices = nullptr;

// The message bit of "OnTransformChanged"; 0 while it has none (the registry
// is not numbered yet, or the message lost its bit option).
int32_t OnTransformChangedBit()
{
    const int32_t index = kOnTransformChanged.GetIndex();
    if (!kOnTransformChanged.HasOption(kMessageUsesMessageBit) || index < 0 || index >= 32)
        return 0;
    // Index 5 gives 32. Index 31 gives the sign bit and thus a negative number, which is why
    // callers compare with 0 by inequality.
    return static_cast<int32_t>(1u << index);
}

bool ReceivesOnTransformChanged(const Transform& transform)
{
    GameObject* gameObject = transform.GetGameObject();
    return OnTransformChangedBit() != 0 && gameObject != nullptr && gameObject->HasMessageReceiver(kOnTransformChanged);
}

// Builds the slots of t's subtree in pre-order, so that the chain 0, 1, ...
// that Create made is already the depth-first chain.
void AssignSlots(TransformTree& tree, Transform& t, int32_t parentSlot, int32_t& position, uint32_t ownMask)
{
    // The slot is taken before the children recurse. A root with children A and B, where A has a
    // child A1, numbers them root 0, A 1, A1 2, B 3.
    const int32_t s = position++;
    // The transform still refers to its old tree at this point; BuildTransformTree repoints it
    // only after the whole copy.
    const TransformTree* previous = t.GetTransformTree();
    const int32_t previousSlot = t.GetTransformIndex();
    tree.m_Parents[s] = parentSlot;
    tree.m_Transforms[s] = &t;
    ++tree.m_SlotChanges;
    tree.m_PendingMessages[s] = 0;
    if (previous != nullptr)
    {
        // Taken from the old slot and not from the serialized fields, which may lag behind the
        // tree until SyncSerializedTRS runs.
        tree.m_TRS[s] = previous->m_TRS[previousSlot];
        tree.m_TransformTypes[s] = previous->m_TransformTypes[previousSlot];
        tree.SetReceiverBit(s, previous->HasReceiverBit(previousSlot));
        tree.m_ChangedMasks[s] = previous->m_ChangedMasks[previousSlot];
        tree.m_InterestMasks[s] = previous->m_InterestMasks[previousSlot];
        tree.m_HierarchyInterestMasks[s] = previous->m_HierarchyInterestMasks[previousSlot];
    }
    else
    {
        TransformTRS& trs = tree.m_TRS[s];
        trs.m_Position = t.GetSerializedLocalPosition();
        trs.m_Rotation = t.GetSerializedLocalRotation();
        trs.m_Scale = t.GetSerializedLocalScale();
        trs.m_PositionPad = 0.0f;
        trs.m_ScalePad = 0.0f;
        TransformTree::UpdateTransformType(tree, s);
        tree.SetReceiverBit(s, ReceivesOnTransformChanged(t));
        // A new slot is followed by the dispatch's own system alone and counts as changed for it.
        // Other systems join through SetSystemInterested.
        tree.m_ChangedMasks[s] = ownMask;
        tree.m_InterestMasks[s] = ownMask;
        tree.m_HierarchyInterestMasks[s] = 0;
    }
    // The children CountHierarchy counts: those naming t as their father.
    for (size_t i = 0; i < t.GetChildrenCount(); ++i)
    {
        Transform* child = t.GetChild(i);
        if (child != nullptr && child->GetParent() == &t)
            AssignSlots(tree, *child, s, position, ownMask);
    }
    // position has moved past all descendants by now, so the difference counts the slot and
    // everything below it: in a hierarchy where A in slot 1 has one child, it is 3 - 1 = 2.
    tree.m_SubtreeSizes[s] = static_cast<uint32_t>(position - s);
}
} // namespace

void RegisterTransformModule()
{
    Transform::RegisterClass();
    UI::RectTransform::RegisterClass();
}

// ---------------------------------------------------------------------------
// Transform: class set-up and the object life cycle

void RegisterGameObjectTransformRepair();
void UnregisterGameObjectTransformRepair();

void Transform::InitializeClass()
{
    // The dispatches come before the repair, which can build trees: slots built without a dispatch
    // would get an own-system mask of 0. CleanupClass undoes the steps in reverse.
    CreateTransformChangeDispatch();
    CreateTransformHierarchyChangeDispatch();
    RegisterGameObjectTransformRepair();
}

void Transform::CleanupClass()
{
    UnregisterGameObjectTransformRepair();
    DestroyTransformHierarchyChangeDispatch();
    DestroyTransformChangeDispatch();
}

void Transform::OnLoaded(int32_t loadMode)
{
    Velto::Component::OnLoaded(loadMode);
    if (m_Tree == nullptr)
        BuildTransformTree();
    // The build can fail and leave no tree. In the default mode the loaded fields overwrite the
    // slot, since the tree may have existed before this load.
    if (m_Tree != nullptr && loadMode == kLoadModeDefault)
    {
        TransformTree& tree = *m_Tree;
        TransformTRS& trs = tree.m_TRS[m_Index];
        trs.m_Position = m_LocalPosition;
        trs.m_Rotation = m_LocalRotation;
        trs.m_Scale = m_LocalScale;
        TransformTree::UpdateTransformType(tree, m_Index);
        // The whole subtree is marked because moving a parent moves its descendants in the world.
        // It has to happen before QueueTransformTree, which looks at the resulting bits.
        TransformChangeDispatch::MarkSubtreeChanged(tree, m_Index, kTransformChangeKindsAll);
        TransformTree::SendTransformChanged(tree, m_Index,
                                            kTransformChangedParent | kTransformChangedPosition |
                                                kTransformChangedRotation | kTransformChangedScale);
        QueueTransformTree(tree);
    }

    // A transform already linked keeps its place and its scene.
    if (m_RootListNode.IsInList())
        return;
    VeltoScene* scene = GetLoadingSceneForTransforms();
    if (scene == nullptr)
        scene = GetActiveSceneForTransforms();
    // Only fatherless, non-persistent transforms are listed; the scene being loaded takes
    // precedence over the active one.
    if (m_Father == nullptr && scene != nullptr && !IsPersistent())
        AddRootTransform(*scene, *this);
}

void Transform::CleanupBeforeDestroy()
{
    Velto::Component::CleanupBeforeDestroy();
    if (m_Father == nullptr)
        RemoveRootTransform(*this);
    // The transform in slot 0 takes the tree with it; one in any other slot merely lets go of its
    // pointer.
    if (m_Index == 0)
        TransformTree::Destroy(m_Tree);
    // No destroyed transform may keep naming a tree.
    m_Tree = nullptr;
}

int32_t Transform::GetMessageBits() const
{
    // Asks the game object afresh and does not read the tree's receiver bit, so it also works
    // without a tree.
    return ReceivesOnTransformChanged(*this) ? OnTransformChangedBit() : 0;
}

void Transform::SetMessageBits(int32_t bits)
{
    // Nothing is lost without a tree: AssignSlots asks the game object for its receivers when one
    // is built.
    if (m_Tree == nullptr)
        return;
    const int32_t bit = OnTransformChangedBit();
    m_Tree->SetReceiverBit(m_Index, bit != 0 && (bits & bit) != 0);
}

// ---------------------------------------------------------------------------
// Dispatch helpers

void QueueTransformTree(TransformTree& tree)
{
    // The dispatch exists only between InitializeClass and CleanupClass. Outside that span the
    // tree keeps its change bits but is not queued.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->QueueTree(tree);
}

void DispatchHierarchyEventSubtree(TransformTree& tree, int32_t slot, int32_t kind)
{
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
        dispatch->DispatchSelfAndAllChildren(tree, slot, kind);
}

void DispatchHierarchyEventParents(TransformTree& tree, int32_t slot, int32_t kind)
{
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
        dispatch->DispatchSelfAndParents(tree, slot, kind);
}

uint32_t GetTransformSystemMask()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    // With 0, newly built slots start with no interested system and no pending change.
    return dispatch != nullptr ? dispatch->TransformSystemMask() : 0;
}

// ---------------------------------------------------------------------------
// Scene root list

void SetTransformSceneServices(const TransformSceneServices* services)
{
    s_SceneServices = services;
}

VeltoScene* GetLoadingSceneForTransforms()
{
    return s_SceneServices != nullptr && s_SceneServices->getLoadingScene != nullptr
               ? s_SceneServices->getLoadingScene()
               : nullptr;
}

VeltoScene* GetActiveSceneForTransforms()
{
    return s_SceneServices != nullptr && s_SceneServices->getActiveScene != nullptr ? s_SceneServices->getActiveScene()
                                                                                    : nullptr;
}

void AddRootTransform(VeltoScene& scene, Transform& transform)
{
    TransformRootListNode& node = transform.GetRootListNode();
    // Also makes a repeated call harmless to the list: a linked node is not inserted a second
    // time.
    if (node.IsInList() || s_SceneServices == nullptr || s_SceneServices->getRootList == nullptr)
        return;
    TransformRootListNode* sentinel = s_SceneServices->getRootList(&scene);
    if (sentinel == nullptr)
        return;
    // Inserting in front of the sentinel appends the transform as the last root. The scene is
    // recorded only once the node is linked, so a failed lookup above changes neither.
    node.InsertBefore(*sentinel);
    transform.SetRootListScene(&scene);
}

void RemoveRootTransform(Transform& transform)
{
    // Also reached for transforms that were never listed, since CleanupBeforeDestroy calls it for
    // every one without a father.
    transform.GetRootListNode().RemoveFromList();
    transform.SetRootListScene(nullptr);
}

// ---------------------------------------------------------------------------
// Transform: the tree's life cycle

TransformTreeRef Transform::GetTransformTreeRef() const
{
    // Does not build a tree, so the reference can carry a null one; call EnsureTransformTree first
    // where a tree is needed.
    return TransformTreeRef{m_Tree, m_Index};
}

Transform& Transform::EnsureTransformTree()
{
    // A failed build leaves m_Tree null, so callers still have to test it.
    if (m_Tree == nullptr)
        BuildTransformTree();
    return *this;
}

void Transform::BuildTransformTree()
{
    // The load repairs of game objects build trees before the transforms'
    // own checks have run: stored fathers may still lead in a circle.
    BreakFatherLoop();
    // The build covers the hierarchy from its root, whichever member asked for it.
    Transform* root = GetRoot();
    TransformTree* old = root->m_Tree;
    // Must count exactly the transforms AssignSlots visits, as the tree is created with room for
    // that many.
    const int32_t count = root->CountHierarchy();
    TransformTree* tree = TransformTree::Create(static_cast<uint32_t>(count));
    if (tree == nullptr)
        return; // the allocator reported it; the transforms keep their old state
    // The tree is exactly as large as the hierarchy, so no slot is left over to be free.
    tree->m_FirstFree = -1;

    int32_t position = 0;
    AssignSlots(*tree, *root, -1, position, GetTransformSystemMask());
    // Rebinding after the copy: AssignSlots reads each transform's old slot.
    for (int32_t s = 0; s < count; ++s)
    {
        tree->m_Transforms[s]->m_Tree = tree;
        tree->m_Transforms[s]->m_Index = s;
    }
    // Waits until the copy and the rebinding are done, because AssignSlots reads from it. The
    // notice below then goes out when the transforms already name their new slots.
    TransformTree::Destroy(old);
    DispatchHierarchyEventSubtree(*tree, 0, kTransformHierarchySlotsMoved);
}

void Transform::ReleaseTransformTree()
{
    TransformTree* tree = m_Tree;
    if (tree == nullptr)
        return;
    // Runs from slot 0 along the chain, so the call releases the whole hierarchy and not just this
    // transform's subtree.
    for (int32_t s = 0; s >= 0; s = tree->m_Next[s])
    {
        Transform* transform = tree->m_Transforms[s];
        // Has to precede clearing m_Tree, through which it reads the slot; the other way round the
        // current values would be lost.
        transform->SyncSerializedTRS();
        transform->m_Tree = nullptr;
    }
    TransformTree::Destroy(tree);
}

void Transform::SyncSerializedTRS()
{
    // Without a tree the fields already are the current values.
    if (m_Tree == nullptr)
        return;
    const TransformTRS& trs = m_Tree->m_TRS[m_Index];
    m_LocalPosition = trs.m_Position;
    m_LocalRotation = trs.m_Rotation;
    m_LocalScale = trs.m_Scale;
}

void Transform::EnsureTreeCapacity(uint32_t extra)
{
    EnsureTransformTree();
    if (m_Tree == nullptr)
        return;
    // Slot 0's subtree size is the number of transforms in the tree. With 5 of them and 3 extra, 8
    // are needed: a capacity of 8 is kept, while 6 is resized to 16, leaving room for later
    // additions.
    const uint32_t needed = extra + m_Tree->m_SubtreeSizes[0];
    if (m_Tree->m_Capacity < needed)
        ResizeTransformTree(2 * needed);
}

bool Transform::ResizeTransformTree(uint32_t capacity)
{
    TransformTree* old = m_Tree;
    // Having no tree or already the right capacity counts as success. False means the old tree is
    // still in place, untouched.
    if (old == nullptr || old->m_Capacity == capacity)
        return true;
    // Shrinking is allowed down to the number of transforms in use; anything smaller could not
    // hold the copy.
    if (!VELTO_ASSERT(capacity >= old->m_SubtreeSizes[0],
                      "Transform::ResizeTransformTree(): capacity %u below the transform count %u", capacity,
                      old->m_SubtreeSizes[0]))
        return false;
    TransformTree* tree = TransformTree::Create(capacity);
    if (tree == nullptr)
        return false;
    TransformTree::CopySubtree(*old, 0, *tree, 0, true);
    TransformTree::RebindTransforms(*tree, 0);
    // The transforms have been repointed by now, so none of them names the tree being destroyed.
    // Tree pointers and slot numbers held from before the call are stale afterwards.
    TransformTree::Destroy(old);
    // The old tree left the queue when it was destroyed. The new one has its own entry to gain,
    // which it gets only if it holds changes for other systems.
    QueueTransformTree(*tree);
    DispatchHierarchyEventSubtree(*tree, 0, kTransformHierarchySlotsMoved);
    return true;
}

int32_t Transform::GetLastDescendantIndex() const
{
    const Transform* t = this;
    // Following the last child down to a leaf gives the final entry of the subtree in depth-first
    // order. A transform without children returns its own index.
    while (t->GetChildrenCount() != 0)
        t = t->m_Children.back();
    return t->m_Index;
}

VeltoScene* Transform::GetScene()
{
    // AddRootTransform stores the scene on the listed root only, so other transforms climb to
    // theirs. A listed one saves the climb.
    Transform* holder = m_RootListNode.IsInList() ? this : GetRoot();
    return holder->m_Scene;
}

// ---------------------------------------------------------------------------
// Transform: messages

void Transform::MarkChanged(int32_t flags)
{
    if (m_Tree == nullptr)
        return;
    // Sent before queueing, so that bits set on the way are seen when QueueTree decides.
    TransformTree::SendTransformChanged(*m_Tree, m_Index, flags);
    QueueTransformTree(*m_Tree);
}

void Transform::SendHierarchyMessages(int32_t flags)
{
    if (m_Tree != nullptr)
        TransformTree::SendTransformChanged(*m_Tree, m_Index, flags);
    // A new parent outranks a new sibling order: with both flags set, only this branch runs.
    // Activation is re-evaluated before the scripts hear of the new parent.
    if (flags & kTransformChangedParent)
    {
        if (GameObject* gameObject = GetGameObject())
            gameObject->ReevaluateActivation();
        MessageData data;
        SendMessageToHierarchy(kOnTransformParentChanged, data);
    }
    else if ((flags & kTransformChangedSiblingOrder) && m_Father != nullptr)
    {
        // A reordering concerns the father's list, so only the father's game object is told, not
        // the subtree. A root has no father and sends nothing.
        if (GameObject* parentObject = m_Father->GetGameObject())
        {
            MessageData data;
            parentObject->DispatchMessage(kOnTransformChildrenChanged, data);
        }
    }
}

void Transform::SendMessageToHierarchy(const ScriptMessageId& message, MessageData& data)
{
    // The transform comes before its children. One without a game object is passed over, but its
    // children still get the message.
    if (GameObject* gameObject = GetGameObject())
        gameObject->DispatchMessage(message, data);
    // By index, re-reading the count: a handler may add or remove children.
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->SendMessageToHierarchy(message, data);
}

void Transform::FlushPendingTransformChanged(int32_t extraFlags)
{
    if (m_Tree == nullptr)
        return;
    TransformTree& tree = *m_Tree;
    // Happens even when no slot has a pending byte, so change bits alone are enough to get the
    // tree gathered.
    QueueTransformTree(tree);
    const uint32_t count = tree.m_SubtreeSizes[m_Index];
    // Only these four flags are taken from the caller. Position, rotation and scale flags in
    // extraFlags are dropped, since what changed is told by each slot's pending byte.
    const int32_t passedFlags = extraFlags & (kTransformChangedByAnimation | kTransformChangedParent |
                                              kTransformChangedByRectLayout | kTransformChangedSiblingOrder);
    // Counts the slots dealt with, which ends the walk at the subtree's edge. With 5 slots and a
    // pending subtree of 3 behind the first, it goes 1, 4, 5.
    uint32_t covered = 0;
    int32_t s = m_Index;
    while (covered < count && s >= 0)
    {
        const uint8_t pending = tree.m_PendingMessages[s];
        // Only this slot is passed, not its subtree: a descendant may have a pending byte under an
        // unchanged parent.
        if (pending == 0)
        {
            ++covered;
            s = tree.m_Next[s];
            continue;
        }
        const uint32_t size = tree.m_SubtreeSizes[s];
        // A leaf that nobody listens to has only its byte to clear (an
        // animated hierarchy is mostly such leaves).
        if (size == 1 && !tree.HasReceiverBit(s))
        {
            tree.m_PendingMessages[s] = 0;
            ++covered;
            s = tree.m_Next[s];
            continue;
        }
        // The sent subtree is skipped as a whole: its pending bytes are cleared.
        const int32_t after = tree.m_Next[TransformTree::GetLastSlotOfSubtree(tree, s)];
        TransformTree::SendTransformChanged(tree, s, passedFlags | pending);
        // The send accounted for the slot and all its descendants, so the walk advances by the
        // full size and resumes at the slot behind them.
        covered += size;
        s = after;
    }
}
