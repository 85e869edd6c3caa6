// The stored forms of Transform and GameObject for every transfer back end, and
// the repairs run on loaded objects: Transform::CheckConsistency,
// GameObject::CheckConsistency and GameObject::EnsureUniqueTransform. The game
// object's parts live here because they name the Transform class, which the
// object model does not know.
#include <cmath>
#include <type_traits>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/ObjectPointerTransfers.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchy.h"

namespace
{
constexpr FieldMetaFlags kFatherMetaFlags = kMetaFlagMember;
} // namespace

// ---- Transform ---------------------------------------------------------------

template <typename TransferFunction>
void Transform::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    if constexpr (std::is_same_v<TransferFunction, DirectBinaryWrite>)
    {
        if (m_Tree != nullptr)
            SyncSerializedTRS();
    }
    TransferField(transfer, "m_LocalRotation", m_LocalRotation);
    TransferField(transfer, "m_LocalPosition", m_LocalPosition);
    TransferField(transfer, "m_LocalScale", m_LocalScale);
    if (transfer.HasOption(kTransferSkipOwnerReferences))
        return;
    // A hierarchy never spans files: a father or child in another file (damaged
    // data) is read as none, so the transform is a root and the other file's
    // hierarchy does not gain it.
    TransferObjectPointerArray(transfer, "m_Children", m_Children, kOwnerReferenceMetaFlags,
                               StoredReferenceScope::kOwnFile);
    if (TransferObjectPointer(transfer, "m_Father", m_Father, kFatherMetaFlags, StoredReferenceScope::kOwnFile))
    {
        EngineLog("Transform's parent is stored in another file; the transform is read as a root", 0, __FILE__,
                  __LINE__, kLogModeError, GetInstanceID());
    }
}

VELTO_IMPLEMENT_TRANSFERS(Transform)

// The rectangle transform's fields follow these in its own unit.
template void Transform::TransferFields<DirectBinaryWrite>(DirectBinaryWrite&);
template void Transform::TransferFields<DirectBinaryRead>(DirectBinaryRead&);
template void Transform::TransferFields<IDRemapTransfer>(IDRemapTransfer&);
template void Transform::TransferFields<TypeTreeBuilder>(TypeTreeBuilder&);
template void Transform::TransferFields<SwappedBinaryRead>(SwappedBinaryRead&);
template void Transform::TransferFields<TolerantBinaryRead>(TolerantBinaryRead&);

// Stored fathers may lead in a circle (a transform among its own ancestors),
// and every walk up the fathers would then never end. The circle is cut where
// the walk from here meets it: this transform when it is on the circle, else
// the meeting point, which leaves its father and becomes a root.
void Transform::BreakFatherLoop()
{
    Transform* slow = this;
    Transform* fast = this;
    bool loops = false;
    while (fast->m_Father != nullptr && fast->m_Father->m_Father != nullptr)
    {
        slow = slow->m_Father;
        fast = fast->m_Father->m_Father;
        if (slow == fast)
        {
            loops = true;
            break;
        }
    }
    if (!loops)
        return;
    Transform* cut = slow;
    for (Transform* t = slow->m_Father; t != slow; t = t->m_Father)
    {
        if (t == this)
            cut = this;
    }
    if (slow == this)
        cut = this;
    EngineLog("CheckConsistency: Transform is its own ancestor; it leaves its parent", 0, __FILE__, __LINE__,
              kLogModeError, cut->GetInstanceID());
    cut->LeaveFatherLink();
}

void Transform::CheckConsistency()
{
    const bool bound = GetGameObject() != nullptr;
    Velto::Component::CheckConsistency();

    float* values[] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
                       &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x,
                       &m_LocalScale.y,    &m_LocalScale.z};
    for (float* value : values)
    {
        if (!std::isfinite(*value))
            *value = 0.0f;
    }
    Quaternionf& q = m_LocalRotation;
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length < 1e-5f)
        q = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    else
        q = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);

    BreakFatherLoop();
    if (bound && GetGameObject() == nullptr && LeaveHierarchyWithoutGameObject())
        return;
    if (m_Father != nullptr && m_Father->FindChild(this) == m_Father->m_Children.size())
        m_Father->m_Children.PushBack(this);

    RemoveBadChildLinks();
}

// A transform detached from a game object that does not list it is never
// destroyed with a hierarchy: the destruction of its root
// would skip it, free the tree, and leave the game objects below it bound to
// the freed tree. It leaves its father and its children become roots. A tree
// already built over the old links is released and built again over the new
// ones: the transforms that shared it (the old root's, already loaded) are
// read through their tree from now on.
bool Transform::LeaveHierarchyWithoutGameObject()
{
    if (m_Father == nullptr && m_Children.empty())
        return false;
    EngineLog("CheckConsistency: Transform has no game object; it leaves its hierarchy", 0, __FILE__, __LINE__,
              kLogModeError, GetInstanceID());
    const bool hadTree = m_Tree != nullptr;
    if (hadTree)
        ReleaseTransformTree();
    Transform* father = m_Father;
    if (father != nullptr)
        LeaveFatherLink();
    for (Transform* child : m_Children)
    {
        if (child != nullptr && child->m_Father == this)
        {
            if (child->m_Tree != nullptr)
                child->ReleaseTransformTree();
            child->m_Father = nullptr;
            if (hadTree)
                child->EnsureTransformTree();
        }
    }
    m_Children.Clear();
    if (hadTree)
    {
        EnsureTransformTree();
        if (father != nullptr)
            father->EnsureTransformTree();
    }
    return true;
}

void Transform::RemoveBadChildLinks()
{
    size_t i = 0;
    while (i < m_Children.size())
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            EngineLog("CheckConsistency: Transform child can't be loaded", 0, __FILE__, __LINE__, kLogModeError,
                      GetInstanceID());
            m_Children.Erase(i);
            continue;
        }
        if (child->m_Father != this)
        {
            m_Children.Erase(i);
            EngineLog("CheckConsistency: Transform child has another parent", 0, __FILE__, __LINE__, kLogModeError,
                      child->GetInstanceID());
            continue;
        }
        bool removed = false;
        for (size_t j = m_Children.size(); j-- > i + 1;)
        {
            if (m_Children[j] == child)
            {
                m_Children.Erase(j);
                removed = true;
            }
        }
        if (removed)
            EngineLog("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous "
                      "links from parent",
                      0, __FILE__, __LINE__, kLogModeError, child->GetInstanceID());
        ++i;
    }
}

void Transform::RepairChildLinksBelow()
{
    RemoveBadChildLinks();
    // Every child left names this transform as its father, so the walk down
    // cannot come back here.
    for (Transform* child : m_Children)
        child->RepairChildLinksBelow();
}

void Transform::RepairStoredHierarchyLinks()
{
    BreakFatherLoop();
    // Each transform on the way up is listed by its father, as its own check
    // will list it: a tree is built from the root down, and would leave out a
    // transform whose father does not list it.
    for (Transform* t = this; t->m_Father != nullptr; t = t->m_Father)
    {
        if (t->m_Father->FindChild(t) == t->m_Father->m_Children.size())
            t->m_Father->m_Children.PushBack(t);
    }
    GetRoot()->RepairChildLinksBelow();
}

void Transform::MergeDuplicateTransform(Transform& d, Transform& keep, bool withLocalValues)
{
    d.EnsureTransformTree();
    keep.EnsureTransformTree();
    // Without a tree (none could be allocated) the stored values are the local ones.
    const Vector3f position = d.m_Tree != nullptr ? d.GetLocalPosition() : d.m_LocalPosition;
    const Quaternionf rotation = d.m_Tree != nullptr ? d.GetLocalRotation() : d.m_LocalRotation;
    const Vector3f scale = d.m_Tree != nullptr ? d.GetLocalScale() : d.m_LocalScale;
    d.ReleaseTransformTree();
    keep.ReleaseTransformTree();

    // The two may stand in one line of fathers (damaged data). keep below d
    // first leaves its father, or taking d's children would close a circle;
    // d below keep leaves keep where it is, or taking d's place would put keep
    // under its own descendant (or itself).
    if (keep.m_Father != nullptr && keep.m_Father->IsChildOf(d))
        keep.LeaveFatherLink();
    const bool dBelowKeep = d.IsChildOf(keep);

    if (d.m_RootListNode.IsInList() && d.m_Scene != keep.m_Scene)
    {
        VeltoScene* scene = d.m_Scene;
        if (keep.m_RootListNode.IsInList())
            RemoveRootTransform(keep);
        RemoveRootTransform(d);
        AddRootTransform(*scene, keep);
    }

    if (Transform* parent = d.m_Father)
    {
        d.m_Father = nullptr;
        const size_t slot = parent->FindChild(&d);
        if (keep.m_Father == nullptr && !dBelowKeep && slot < parent->m_Children.size())
        {
            if (keep.m_RootListNode.IsInList())
                RemoveRootTransform(keep);
            parent->m_Children[slot] = &keep;
            keep.m_Father = parent;
        }
        else if (slot < parent->m_Children.size())
        {
            parent->m_Children.Erase(slot);
        }
    }

    for (Transform* child : d.m_Children)
    {
        if (child == nullptr || child == &keep || keep.FindChild(child) < keep.m_Children.size())
            continue;
        keep.m_Children.PushBack(child);
        child->m_Father = &keep;
    }
    d.m_Children.Clear();
    keep.AdoptUnlistedChildrenOf(d);

    keep.BuildTransformTree();
    if (withLocalValues && keep.m_Tree == nullptr)
    {
        keep.m_LocalPosition = position;
        keep.m_LocalRotation = rotation;
        keep.m_LocalScale = scale;
    }
    else if (withLocalValues)
    {
        keep.SetLocalPositionNoNotify(position);
        keep.SetLocalRotationNoNotify(rotation);
        keep.SetLocalScaleNoNotify(scale);
        keep.TakeMergedLocalPosition(position);
    }
}

void Transform::LeaveFatherLink()
{
    Transform* father = m_Father;
    m_Father = nullptr;
    for (size_t i = father->m_Children.size(); i-- > 0;)
    {
        if (father->m_Children[i] == this)
            father->m_Children.Erase(i);
    }
}

// A transform may name d as its father without d listing it (damaged data
// whose own check has not run yet, which would list it). d is destroyed after
// the merge, so such a transform would keep a pointer to a dead object: it
// follows d's listed children to this one. Only a merge of duplicate
// transforms, itself a repair of damaged data, pays for the walk over every
// transform.
void Transform::AdoptUnlistedChildrenOf(const Transform& d)
{
    dynamic_array<Object*> transforms(kMemTempAlloc);
    {
        ObjectRegistryLockScope lock;
        FindObjectsOfType(Transform::GetClassInfoStatic(), transforms, false);
    }
    for (Object* object : transforms)
    {
        auto* t = static_cast<Transform*>(object);
        if (t->m_Father != &d || t == this)
            continue;
        t->m_Father = this;
        if (FindChild(t) == m_Children.size())
            m_Children.PushBack(t);
    }
}

// ---- GameObject --------------------------------------------------------------

namespace
{
// Damaged data may list d in another game object too, one whose own check has
// not run yet: it would keep a pointer to the destroyed transform and its check
// would read it. Only this repair of damaged data pays for the walk over every
// game object.
void ForgetInOtherGameObjects(const GameObject& owner, const Transform& d)
{
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    {
        ObjectRegistryLockScope lock;
        FindObjectsOfType(GameObject::GetClassInfoStatic(), gameObjects, false);
    }
    for (Object* object : gameObjects)
    {
        if (object != &owner)
            static_cast<GameObject*>(object)->ForgetComponentEntries(&d);
    }
}

// Discards d in favour of keep: the hierarchy (and with withLocalValues the
// local values) move to keep, d's pair is removed and d destroyed. A root game
// object already awake (linked into an active list) is deactivated meanwhile so
// no half-merged hierarchy is active, and activated again afterwards. A
// hierarchy still being loaded is left as it is: the load wakes it once every
// object's checks have run, and an activation here would run the load steps of
// components whose own checks had not run yet.
void DiscardTransform(GameObject& gameObject, Transform& d, Transform& keep, bool withLocalValues)
{
    // The game objects are checked before their transforms: the walks below
    // need the stored links repaired first.
    d.RepairStoredHierarchyLinks();
    keep.RepairStoredHierarchyLinks();
    InstanceID deactivated = 0;
    GameObject* rootObject = d.GetRoot()->GetGameObject();
    if (rootObject != nullptr && rootObject->GetActiveListNode().IsInList() && rootObject->IsActiveInHierarchy())
    {
        rootObject->Deactivate(kDeactivateNormal);
        deactivated = rootObject->GetInstanceID();
    }
    Transform::MergeDuplicateTransform(d, keep, withLocalValues);
    const int32_t index = gameObject.GetComponentIndex(&d);
    if (index >= 0)
        gameObject.RemoveComponentAtIndex(static_cast<size_t>(index));
    ForgetInOtherGameObjects(gameObject, d);
    DestroyObject(&d);
    // The object put to sleep is woken again, not keep's root: that one may be
    // another hierarchy, inactive on purpose. Looked up again, as the
    // deactivation's callbacks may have destroyed it.
    if (auto* sleeping = ObjectCast<GameObject>(ResolveInstanceID(deactivated)))
        sleeping->Activate();
}
bool EnsureUniqueTransform(GameObject& gameObject, int32_t keepLater, int32_t options)
{
    const RuntimeClassInfo* transformClass = Transform::GetClassInfoStatic();
    int32_t found = 0;
    Transform* kept = nullptr;
    size_t keptIndex = 0;
    bool replaced = false;

    size_t c = 0;
    while (c < gameObject.GetComponentCount())
    {
        Velto::Component* component = gameObject.GetComponentAtIndex(c);
        if (component == nullptr || !IsDerivedFrom(component->GetTypeIndex(), transformClass))
        {
            ++c;
            continue;
        }
        Transform* t = static_cast<Transform*>(component);
        ++found;
        if (kept == nullptr)
        {
            kept = t;
            keptIndex = c;
            ++c;
            continue;
        }
        if ((options & 1) == 0 && gameObject.IsPersistent())
            return false;
        const size_t countBefore = gameObject.GetComponentCount();
        const bool keptIsRect = kept->IsRectTransform();
        if (replaced || t->GetClassInfo() == kept->GetClassInfo())
        {
            DiscardTransform(gameObject, *t, *kept, false);
        }
        else if (keptIsRect && keepLater == 0)
        {
            DiscardTransform(gameObject, *t, *kept, true);
            replaced = true;
        }
        else
        {
            Transform* old = kept;
            kept = t;
            keptIndex = c - 1;
            DiscardTransform(gameObject, *old, *t, true);
            replaced = true;
        }
        // The removed pair was at c or before it: the walk goes on at the pair
        // that followed the removed one, which now sits at c. A receiver of
        // the removal message that put a pair back cannot stall the walk.
        if (gameObject.GetComponentCount() >= countBefore)
            ++c;
    }

    if (found == 0)
    {
        EngineLog("Transform component could not be found on game object. Adding one!", 0, __FILE__, __LINE__,
                  kLogModeError, gameObject.GetInstanceID());
        AddComponentWithoutChecks(gameObject, transformClass);
        keptIndex = gameObject.GetComponentCount() == 0 ? 0 : gameObject.GetComponentCount() - 1;
    }

    if (keptIndex != 0 && keptIndex < gameObject.GetComponentCount())
        gameObject.MoveComponentToFront(keptIndex);
    return found <= 1;
}

class TransformRepairService final : public IEnsureUniqueTransformService
{
public:
    bool EnsureUniqueTransform(GameObject& gameObject, int32_t keepLater, int32_t options) override
    {
        return ::EnsureUniqueTransform(gameObject, keepLater, options);
    }
};
TransformRepairService s_TransformRepairService;
} // namespace

void RegisterGameObjectTransformRepair()
{
    EnsureUniqueTransformServiceSlot().Register(&s_TransformRepairService);
}

void UnregisterGameObjectTransformRepair()
{
    EnsureUniqueTransformServiceSlot().Unregister(&s_TransformRepairService);
}
