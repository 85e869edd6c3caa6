// Transform's hierarchy edits: reparenting with its four tree surgeries,
// sibling order and the removal of a transform that is being destroyed.
#include <algorithm>

#include "Runtime/core/EngineLog.h"
#include "Runtime/math/Matrix3x3.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformChangeDispatch.h"
#include "Runtime/transform/TransformHierarchy.h"
#include "Runtime/transform/TransformTree.h"
#include "Runtime/transform/WorldPose.h"

namespace
{
bool IsBeingDestroyed(const Transform* transform)
{
    const GameObject* gameObject = transform != nullptr ? transform->GetGameObject() : nullptr;
    return gameObject != nullptr && gameObject->IsBeingDestroyed();
}

bool IsInActivationPass(const Transform* transform)
{
    const GameObject* gameObject = transform != nullptr ? transform->GetGameObject() : nullptr;
    return gameObject != nullptr && gameObject->IsActivationPassRunning();
}

// The transform when it still exists after a message: found again by its
// instance ID, since a receiver may have destroyed it (IDs are never reused).
// A transform without an ID cannot be looked up and counts as alive.
Transform* StillAlive(Transform* transform, InstanceID instanceID)
{
    if (transform == nullptr || instanceID == 0)
        return transform;
    return ResolveInstanceIDThreadSafe(instanceID, 1) == transform ? transform : nullptr;
}

void SendChildrenChanged(Transform* transform)
{
    if (transform == nullptr)
        return;
    if (GameObject* gameObject = transform->GetGameObject())
    {
        MessageData data;
        gameObject->DispatchMessage(kOnTransformChildrenChanged, data);
    }
}

void RemoveFromChildList(dynamic_array<Transform*>& children, const Transform* child)
{
    for (size_t i = 0; i < children.size(); ++i)
    {
        if (children[i] == child)
        {
            children.Erase(i);
            return;
        }
    }
}

// Takes the run s..e of k slots out of its tree's chain, frees it and shrinks
// the subtree sizes from parentSlot up.
void ReleaseSubtreeSlots(TransformTree& tree, int32_t s, int32_t e, int32_t parentSlot, int32_t k)
{
    TransformTree::UnlinkChain(tree, s, e);
    TransformTree::FreeChain(tree, s, e);
    TransformTree::AddToSubtreeSizes(tree, parentSlot, -k);
}
} // namespace

// The refusals that leave everything as it was (nothing logged except the
// activation case). Checked before the message and again after it: a receiver
// of "OnBeforeTransformParentChanged" may have edited the hierarchy.
bool Transform::CanSetParent(Transform* newParent) const
{
    if (IsBeingDestroyed(this) || IsBeingDestroyed(newParent))
        return false;
    if (IsInActivationPass(m_Father) || IsInActivationPass(newParent))
    {
        EngineLog("Cannot change GameObject hierarchy while activating or deactivating the parent.", 0, __FILE__,
                  __LINE__, kLogModeError, GetInstanceID());
        return false;
    }
    return newParent == nullptr || !newParent->IsChildOf(*this);
}

bool Transform::SetParent(Transform* newParent, int32_t flags)
{
    if (newParent == m_Father)
        return true;
    if (!CanSetParent(newParent))
        return false;

    MessageData noData;
    SendMessageToHierarchy(kOnBeforeTransformParentChanged, noData);

    // Receivers are scripts: they may have added or removed children, moved
    // this transform, or grown, shrunk or replaced any tree involved. Nothing
    // read before the message is used after it.
    if (newParent == m_Father)
        return true;
    if (!CanSetParent(newParent))
        return false;
    Transform* const old = m_Father;

    // Transforms made without a load have no tree yet.
    EnsureTransformTree();
    if (newParent != nullptr)
        newParent->EnsureTransformTree();
    if (m_Tree == nullptr || (newParent != nullptr && newParent->m_Tree == nullptr))
        return false; // the allocator reported it

    const bool keepWorld = (flags & kTransformWorldPositionStays) != 0;
    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldScale;
    if (keepWorld)
    {
        GetPositionAndRotation(worldPosition, worldRotation);
        worldScale = GetWorldScaleMatrix();
    }
    // The rectangle transform also keeps its world rectangle (its size would
    // otherwise follow the new parent's rectangle).
    UI::RectTransform* const rect =
        GetClassInfo() == UI::RectTransform::GetClassInfoStatic() ? static_cast<UI::RectTransform*>(this) : nullptr;
    Vector3f rectPosition;
    Vector2f rectSize;
    if (keepWorld && rect != nullptr)
        rect->GetWorldRectPositionAndSize(rectPosition, rectSize);

    // Every tree this call needs is made before anything is unlinked, so that a
    // failed allocation refuses the call instead of leaving half a surgery.
    // Nothing from here on sends a message to scripts until the surgery is done.
    const int32_t k = static_cast<int32_t>(m_Tree->m_SubtreeSizes[m_Index]);
    const bool sameTree = old != nullptr && newParent != nullptr && newParent->m_Tree == m_Tree;
    TransformTree* detachedTree = nullptr;
    if (newParent == nullptr)
    {
        detachedTree = TransformTree::Create(static_cast<uint32_t>(k));
        if (detachedTree == nullptr)
            return false;
    }
    else if (!sameTree)
    {
        const uint32_t needed = static_cast<uint32_t>(k) + newParent->m_Tree->m_SubtreeSizes[0];
        if (needed > newParent->m_Tree->m_Capacity && !newParent->ResizeTransformTree(2 * needed))
            return false;
    }

    if (old != nullptr)
        RemoveFromChildList(old->m_Children, this);

    int32_t insertAfter = -1;
    if (newParent != nullptr)
    {
        // This transform is no longer among old's children, so the last
        // descendant never lies inside its own subtree.
        insertAfter = newParent->GetLastDescendantIndex();
        newParent->m_Children.PushBack(this);
    }
    m_Father = newParent;

    TransformTree* const oldTree = m_Tree;
    const int32_t s = m_Index;
    const int32_t e = TransformTree::GetLastSlotOfSubtree(*oldTree, s);
    int32_t kind = kTransformHierarchyParentAndSlotsChanged;
    if (sameTree)
    {
        TransformTree& tree = *oldTree;
        TransformTree::UnlinkChain(tree, s, e);
        TransformTree::AddToSubtreeSizes(tree, old->m_Index, -k);
        TransformTree::LinkChainAfter(tree, insertAfter, s, e);
        TransformTree::AddToSubtreeSizes(tree, newParent->m_Index, k);
        TransformTree::RebindTransforms(tree, s);
        kind = kTransformHierarchyParentChanged;
    }
    else if (newParent == nullptr)
    {
        TransformTree::CopySubtree(*oldTree, s, *detachedTree, 0, true);
        ReleaseSubtreeSlots(*oldTree, s, e, old->m_Index, k);
        TransformTree::RebindTransforms(*detachedTree, 0);
    }
    else
    {
        TransformTree& tree = *newParent->m_Tree;
        int32_t first = -1;
        int32_t last = -1;
        TransformTree::CopySubtreeToFreeSlots(*oldTree, s, tree, first, last, 0, true);
        if (old != nullptr)
            ReleaseSubtreeSlots(*oldTree, s, e, old->m_Index, k);
        TransformTree::LinkChainAfter(tree, insertAfter, first, last);
        TransformTree::AddToSubtreeSizes(tree, newParent->m_Index, k);
        TransformTree::RebindTransforms(tree, first);
        if (old == nullptr)
            TransformTree::Destroy(oldTree);
    }

    // The receivers of the messages below are scripts as well: any of them may
    // destroy the old or the new parent, or move this transform again. Each is
    // looked up again after every send.
    const InstanceID selfID = GetInstanceID();
    const InstanceID oldID = old != nullptr ? old->GetInstanceID() : 0;
    const InstanceID newParentID = newParent != nullptr ? newParent->GetInstanceID() : 0;

    TransformChangeDispatch::MarkSubtreeChanged(*m_Tree, m_Index, kTransformChangeKindsAll);
    if (keepWorld)
    {
        SetWorldPoseWithScaleMatrix(*m_Tree, m_Index, worldPosition, worldRotation, worldScale);
        // Announces a changed rectangle, to scripts too.
        if (rect != nullptr)
            rect->SetWorldRectPositionAndSize(rectPosition, rectSize, true);
        if (StillAlive(this, selfID) == nullptr)
            return true;
    }
    TransformTree& tree = *m_Tree;
    QueueTransformTree(tree);

    DispatchHierarchyEventSubtree(tree, m_Index, kind);
    if (Transform* oldNow = StillAlive(old, oldID); oldNow != nullptr && oldNow->m_Tree != nullptr)
        DispatchHierarchyEventParents(*oldNow->m_Tree, oldNow->m_Index, kTransformHierarchyChildrenChanged);
    if (Transform* parentNow = StillAlive(newParent, newParentID); parentNow != nullptr && parentNow->m_Tree != nullptr)
        DispatchHierarchyEventParents(*parentNow->m_Tree, parentNow->m_Index, kTransformHierarchyChildrenChanged);
    SendHierarchyMessages(kTransformChangedParent | kTransformChangedPosition | kTransformChangedRotation |
                          kTransformChangedScale);
    SendChildrenChanged(StillAlive(old, oldID));
    SendChildrenChanged(StillAlive(newParent, newParentID));

    // A receiver that moved this transform again has put it in (or taken it out
    // of) its root list itself.
    if (StillAlive(this, selfID) == nullptr || m_Father != newParent)
        return true;
    if (old == nullptr)
    {
        RemoveRootTransform(*this);
    }
    else if (newParent == nullptr)
    {
        Transform* oldNow = StillAlive(old, oldID);
        VeltoScene* scene = oldNow != nullptr ? oldNow->GetScene() : nullptr;
        if (scene == nullptr)
            scene = GetActiveSceneForTransforms();
        if (scene != nullptr && !IsPersistent())
            AddRootTransform(*scene, *this);
    }
    return true;
}

void Transform::SetSiblingIndex(int32_t index, bool notify)
{
    Transform* const parent = m_Father;
    if (parent == nullptr)
        return;
    dynamic_array<Transform*>& siblings = parent->m_Children;
    const int32_t count = static_cast<int32_t>(siblings.size());
    // A negative index counts as 0: it would otherwise read and insert before
    // the start of the child list.
    const int32_t wanted = std::max(index, 0);
    if (wanted < count && siblings[static_cast<size_t>(wanted)] == this)
        return;

    const int32_t b = std::min(wanted, count - 1);
    RemoveFromChildList(siblings, this);
    siblings.Insert(static_cast<size_t>(b), 1, this);

    if (m_Tree != nullptr)
    {
        TransformTree& tree = *m_Tree;
        const Transform* before = parent;
        if (b > 0)
        {
            before = siblings[static_cast<size_t>(b - 1)];
            while (before->GetChildrenCount() != 0)
                before = before->m_Children.back();
        }
        const int32_t s = m_Index;
        const int32_t e = TransformTree::GetLastSlotOfSubtree(tree, s);
        TransformTree::UnlinkChain(tree, s, e);
        TransformTree::LinkChainAfter(tree, before->m_Index, s, e);
    }

    if (notify)
    {
        if (parent->m_Tree != nullptr)
            DispatchHierarchyEventParents(*parent->m_Tree, parent->m_Index, kTransformHierarchyChildrenChanged);
        SendHierarchyMessages(kTransformChangedSiblingOrder);
    }
}

void Transform::RemoveFromParent()
{
    Transform* const parent = m_Father;
    if (m_Tree != nullptr)
        DispatchHierarchyEventSubtree(*m_Tree, m_Index, kTransformHierarchyDestroyed);
    if (parent == nullptr)
        return;
    RemoveFromChildList(parent->m_Children, this);
    if (m_Tree == nullptr)
        return;

    TransformTree& tree = *m_Tree;
    const int32_t s = m_Index;
    const int32_t e = TransformTree::GetLastSlotOfSubtree(tree, s);
    ReleaseSubtreeSlots(tree, s, e, parent->m_Index, static_cast<int32_t>(tree.m_SubtreeSizes[s]));
    DispatchHierarchyEventParents(tree, parent->m_Index, kTransformHierarchyChildrenChanged);
    SendChildrenChanged(parent);
}
