/*
 * Clones an object, or for a game object or component the whole transform subtree of its game
 * object. CloneObjectImpl first produces bare clones and notes each source and clone ID in a
 * table, then copies the fields through a memory buffer and redirects references inside the cloned
 * set to the clones. The public functions then rename the result, place it if asked, and only at
 * the end run the clones' callbacks through AwakeClonedObjects. The table links the stages; it is
 * filled unsorted and must be sorted before an ID is looked up in it.
 */
#include "Runtime/transform/ObjectInstantiation.h"

#include <algorithm>
#include <utility>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/PostLoadQueue.h"
#include "Runtime/serialize/BlockMemoryCacheWriter.h"
#include "Runtime/serialize/DirectBinaryRead.h"
#include "Runtime/serialize/DirectBinaryWrite.h"
#include "Runtime/serialize/IDRemapTransfer.h"
#include "Runtime/serialize/MemoryCacherReadBlocks.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformChangeDispatch.h"
#include "Runtime/transform/TransformHierarchy.h"
#include "Runtime/transform/TransformTree.h"

namespace
{
constexpr TransferOptions kCloneWriteOptions = kTransferSkipOwnerReferences;
constexpr TransferOptions kCloneReadOptions =
    kTransferNoSerializationCallbacks | kTransferSkipOwnerReferences | kTransferInstantiation;
// All three passes skip owner references: each cloned component is attached to its game object
// before its fields are copied, and that link must stay as it is.
constexpr TransferOptions kCloneRemapOptions = kTransferNoSerializationCallbacks | kTransferSkipOwnerReferences;

using RemapPair = std::pair<InstanceID, InstanceID>;
using RemapTable = dynamic_array<RemapPair>;

// Answers the clone of a source in the table, or the ID unchanged.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const RemapTable& table)
        : m_Table(table)
    {
    }
    // The binary search needs the table sorted by source ID. With the pairs (10, -4) and (12, -6),
    // 12 becomes -6 while 11 stays 11, so a reference to something outside the cloned set still
    // leads to the shared object.
    InstanceID GenerateInstanceID(InstanceID instanceID, FieldMetaFlags) override
    {
        const RemapPair* found =
            std::lower_bound(m_Table.begin(), m_Table.end(), instanceID,
                             [](const RemapPair& pair, InstanceID key) { return pair.first < key; });
        return found != m_Table.end() && found->first == instanceID ? found->second : instanceID;
    }

private:
    // Held by reference: the table has to outlive the functor and keep its order while it is in
    // use.
    const RemapTable& m_Table;
};

// Stands in the slot until a real service is put there, so ProduceCloneOfSameClass can call it
// without a test.
class NullCloneOfSameClassService final : public ICloneOfSameClassService
{
public:
    void PrepareCloneOfSameClass(Object&, Object&) override {}
};
NullCloneOfSameClassService s_NullCloneOfSameClass;
OwnerServiceSlot<ICloneOfSameClassService> s_CloneOfSameClassSlot("CloneOfSameClass", s_NullCloneOfSameClass);

Object* ProduceCloneOfSameClass(Object& source)
{
    // This creation mode takes no lock itself; CloneObjectImpl holds the object registry lock
    // around it.
    Object* clone = Object::Produce(source.GetClassInfo(), 0, kMemBaseObject, kCreateObjectDefaultNoLock);
    if (clone != nullptr)
        s_CloneOfSameClassSlot.Get().PrepareCloneOfSameClass(source, *clone);
    return clone;
}

} // namespace

OwnerServiceSlot<ICloneOfSameClassService>& CloneOfSameClassServiceSlot()
{
    return s_CloneOfSameClassSlot;
}

namespace
{
bool IsExactlyRectTransform(const Transform* transform)
{
    // Compares the class itself, so a class derived from RectTransform does not count.
    return transform != nullptr && transform->GetClassInfo() == UI::RectTransform::GetClassInfoStatic();
}

Transform* TransformOf(Object* object)
{
    if (object == nullptr)
        return nullptr;
    // Tested before the general component case, so a transform is returned directly, even if it
    // has no game object.
    if (Transform* transform = ObjectCast<Transform>(object))
        return transform;
    if (GameObject* gameObject = ObjectCast<GameObject>(object))
        return gameObject->GetTransform();
    if (Velto::Component* component = ObjectCast<Velto::Component>(object))
        return component->GetGameObject() != nullptr ? component->GetGameObject()->GetTransform() : nullptr;
    return nullptr;
}
} // namespace

// Copies root's subtree into new slots (of a new tree, or of parent's), makes a
// game object with clones of its components for each slot and binds the new
// transforms into the tree.
void CloneTransformHierarchy(Transform& root, Transform* parent, RemapTable& table);

// Works in passes over the new slots. They come out of the copy still pointing to the source
// transforms; the first pass makes the clones and swaps the pointers, the second translates the
// parent links. Only then is the chain hooked into the parent's tree, so its links do not lead to
// half-made slots.
void CloneTransformHierarchy(Transform& root, Transform* parent, RemapTable& table)
{
    root.EnsureTransformTree();
    // The count includes root itself: a root with two children gives 3.
    const uint32_t n = root.GetTransformTree()->m_SubtreeSizes[root.GetTransformIndex()];
    const uint32_t mask =
        GetTransformChangeDispatch() != nullptr ? GetTransformChangeDispatch()->TransformSystemMask() : 0;

    TransformTree* tree = nullptr;
    // These values fit a new tree, which the copy fills from slot 0 to n - 1. With a parent, the
    // copy into free slots sets first and last itself.
    int32_t first = 0;
    int32_t last = static_cast<int32_t>(n) - 1;
    int32_t parentSlot = -1;
    int32_t parentLast = -1;
    if (parent != nullptr)
    {
        // Growing the parent's tree may move the source too (one tree): the
        // source slot is read after it.
        parent->EnsureTreeCapacity(n);
        tree = parent->GetTransformTree();
        // Read before the clones are linked in: it is the end of the parent's subtree, behind
        // which the new chain is hung.
        parentLast = parent->GetLastDescendantIndex();
        parentSlot = parent->GetTransformIndex();
        TransformTree::CopySubtreeToFreeSlots(*root.GetTransformTree(), root.GetTransformIndex(), *tree, first, last,
                                              mask, false);
    }
    else
    {
        tree = TransformTree::Create(n);
        if (tree == nullptr)
            return;
        TransformTree::CopySubtree(*root.GetTransformTree(), root.GetTransformIndex(), *tree, mask, false);
    }

    // Holds the source transform for each new slot, in spite of its name, since the tree's own
    // pointer is replaced in the loop below.
    dynamic_array<Transform*> cloneBySlot(kMemTempAlloc);
    cloneBySlot.Resize(tree->m_Capacity, true);
    dynamic_array<int32_t> destinationBySourceSlot(kMemTempAlloc);
    // The reverse map, from source slot to new slot. Slots outside the cloned subtree keep -1.
    destinationBySourceSlot.ResizeFill(root.GetTransformTree()->m_Capacity, -1, true);

    for (int32_t s = first; s != -1; s = tree->m_Next[s])
    {
        Transform* sourceTransform = tree->m_Transforms[s];
        cloneBySlot[static_cast<size_t>(s)] = sourceTransform;
        destinationBySourceSlot[static_cast<size_t>(sourceTransform->GetTransformIndex())] = s;

        GameObject& sourceObject = *sourceTransform->GetGameObject();
        GameObject* clone = static_cast<GameObject*>(ProduceCloneOfSameClass(sourceObject));
        // Game objects and components both get a pair, so a reference to either kind can be
        // redirected.
        table.PushBack(RemapPair(sourceObject.GetInstanceID(), clone->GetInstanceID()));
        clone->CopyActiveStateFrom(sourceObject);
        Transform* cloneTransform = nullptr;
        for (size_t i = 0; i < sourceObject.GetComponentCount(); ++i)
        {
            Velto::Component* component = sourceObject.GetComponentAtIndex(i);
            Velto::Component* copy = static_cast<Velto::Component*>(ProduceCloneOfSameClass(*component));
            // Attached without notice, because the copy has no field values yet.
            clone->AttachComponentNoNotify(copy);
            table.PushBack(RemapPair(component->GetInstanceID(), copy->GetInstanceID()));
            // The transform is one of the components, so its clone is picked out on the way and
            // needs no second search.
            if (component == sourceTransform)
                cloneTransform = static_cast<Transform*>(copy);
        }
        tree->m_Transforms[s] = cloneTransform;
        ++tree->m_SlotChanges;
        if (s == last)
            break;
    }

    // The root's parent is set apart, since its source parent lies outside the subtree; in a new
    // tree it is -1.
    tree->m_Parents[first] = parentSlot;
    for (int32_t s = tree->m_Next[first]; s != -1; s = tree->m_Next[s])
    {
        const Transform* father = cloneBySlot[static_cast<size_t>(s)]->GetParent();
        // If source slots 5 and 7, parent and child, were copied to 0 and 1, the parent of slot 1
        // is found as destinationBySourceSlot[5] = 0.
        tree->m_Parents[s] = destinationBySourceSlot[static_cast<size_t>(father->GetTransformIndex())];
        if (s == last)
            break;
    }
    TransformTree::RebindClonedTransforms(*tree, cloneBySlot.data(), destinationBySourceSlot.data(), first);

    if (parent != nullptr)
    {
        parent->AppendClonedChild(*tree->m_Transforms[first]);
        TransformTree::LinkChainAfter(*tree, parentLast, first, last);
        // The parent's count has to cover the new slots, or walks bounded by it would stop short:
        // 4 becomes 7 for 3 clones.
        TransformTree::AddToSubtreeSizes(*tree, parentSlot, static_cast<int32_t>(n));
    }
    // The clones' stored values describe their live entries, as after a load.
    for (int32_t s = first; s != -1; s = tree->m_Next[s])
    {
        tree->m_Transforms[s]->SyncSerializedTRS();
        // Once linked under a parent, the chain can run on into slots that are no clones, so the
        // walk must end at last.
        if (s == last)
            break;
    }
}

namespace
{
// A hierarchy loaded from damaged data can hold a transform whose game object
// did not load (its reference read as null): cloning it would give a
// component no owner, so such a hierarchy is not cloned at all.
bool EveryTransformHasAGameObject(Transform& root)
{
    root.EnsureTransformTree();
    const TransformTree& tree = *root.GetTransformTree();
    const int32_t first = root.GetTransformIndex();
    uint32_t left = tree.m_SubtreeSizes[first];
    // The counter keeps the walk inside root's subtree; m_Next alone can lead on to whatever
    // follows it in the tree.
    for (int32_t s = first; s != -1 && left > 0; s = tree.m_Next[s], --left)
    {
        if (tree.m_Transforms[s] == nullptr || tree.m_Transforms[s]->GetGameObject() == nullptr)
            return false;
    }
    return true;
}

Object* CloneObjectImpl(Object& source, Transform* parent, RemapTable& table)
{
    {
        // Covers only the producing of the clones. The scope ends before the fields are copied.
        ObjectRegistryLockScope lock;
        table.Reserve(64);
        // A component is cloned along with its game object and everything below it, not on its
        // own.
        Transform* hierarchy = nullptr;
        if (GameObject* gameObject = ObjectCast<GameObject>(&source))
            hierarchy = gameObject->GetTransform();
        else if (Velto::Component* component = ObjectCast<Velto::Component>(&source))
            hierarchy = component->GetGameObject() != nullptr ? component->GetGameObject()->GetTransform() : nullptr;
        // Checked before anything is produced, so a refusal leaves no half-made clones and an
        // empty table, which the later steps accept along with the null result.
        if (hierarchy != nullptr && !EveryTransformHasAGameObject(*hierarchy))
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "CloneObject: '%s' is not cloned: a transform of its hierarchy has no game object",
                            source.GetName());
            return nullptr;
        }
        if (hierarchy != nullptr)
        {
            CloneTransformHierarchy(*hierarchy, parent, table);
        }
        else
        {
            // An object without a transform is cloned alone, and parent plays no part.
            Object* clone = ProduceCloneOfSameClass(source);
            if (clone == nullptr)
                return nullptr;
            table.PushBack(RemapPair(source.GetInstanceID(), clone->GetInstanceID()));
        }
    }
    // The pairs were added in the order of creation; RemapFunctorTempRemapTable finds nothing
    // reliably before this sort.
    std::sort(table.begin(), table.end(), [](const RemapPair& a, const RemapPair& b) { return a.first < b.first; });

    BlockMemoryCacheWriter writer(kMemTempAlloc);
    RemapFunctorTempRemapTable functor(table);
    IDRemapTransfer remap(kCloneRemapOptions, true);
    remap.SetGenerateIDFunctor(&functor);
    for (const RemapPair& pair : table)
    {
        Object* original = ResolveInstanceID(pair.first);
        if (original == nullptr)
            continue;
        const RuntimeClassInfo* classInfo = original->GetClassInfo();
        // These two got their state from CopyActiveStateFrom, the attached components and the
        // copied tree slots. A RectTransform is not of exactly this class, so its own fields do go
        // through the copy.
        if (classInfo == GameObject::GetClassInfoStatic() || classInfo == Transform::GetClassInfoStatic())
            continue;
        Object* clone = ResolveInstanceID(pair.second);
        if (clone == nullptr)
            continue;
        DirectBinaryWrite write(kCloneWriteOptions);
        write.GetCursor().Init(writer);
        original->Transfer(write);
        const uint64_t length = write.GetCursor().GetPosition();
        write.GetCursor().Finish();

        // The writer is reused for all objects, so the reader starts at 0 and is bounded by this
        // object's length; bytes left by a longer one before it stay out of reach.
        MemoryCacherReadBlocks blocks(writer.Blocks(), static_cast<int32_t>(length), writer.GetCacheSize());
        DirectBinaryRead read(kCloneReadOptions, clone->GetMemoryLabel());
        read.GetCursor().Init(blocks, 0, length);
        clone->Transfer(read);
        read.GetCursor().Finish();

        // The fields just read still name the source objects. This pass turns each ID found in the
        // table into its clone's, so it has to come after the read.
        clone->Transfer(remap);
    }
    RemapFunctorTempRemapTable lookup(table);
    // Maps the object the caller passed in: for a component the result is that component's clone,
    // not the root of the hierarchy.
    return ResolveInstanceID(lookup.GenerateInstanceID(source.GetInstanceID(), 0));
}

void Rename(Object* clone)
{
    if (clone == nullptr)
        return;
    core::string name(clone->GetName());
    // "Door" becomes "Door(Clone)", and a clone of that "Door(Clone)(Clone)".
    name.Append("(Clone)");
    clone->SetName(name.c_str());
}

// The clones' Awake and OnEnable may destroy any of them, the result
// included: the result is looked up again by its ID afterwards (null when it
// is gone).
Object* AwakeClonedObjects(Object* result, const RemapTable& table)
{
    PostLoadQueue queue;
    queue.Reserve(table.size());
    const InstanceID resultID = result != nullptr ? result->GetInstanceID() : 0;
    InstanceID transformOwnerID = 0;
    // A transform is remembered through its game object: if a callback gives that object another
    // transform, the current one is returned.
    if (Transform* transform = ObjectCast<Transform>(result))
        transformOwnerID = transform->GetGameObject() != nullptr ? transform->GetGameObject()->GetInstanceID() : 0;
    for (const RemapPair& pair : table)
    {
        if (Object* clone = ResolveInstanceID(pair.second))
        {
            // The clones start without hide flags, whatever the source had.
            clone->SetHideFlags(0);
            queue.Add(clone);
        }
    }
    // Callbacks run only from here on, when the clones have their fields, name and place. After
    // this call result may dangle and must not be used.
    queue.ActivateInIDOrder(kLoadModeInstantiated);
    if (transformOwnerID != 0)
    {
        GameObject* owner = ObjectCast<GameObject>(FindInstanceIDInMemory(transformOwnerID));
        return owner != nullptr ? owner->GetTransform() : nullptr;
    }
    return resultID != 0 ? FindInstanceIDInMemory(resultID) : nullptr;
}

void CopyWorldTransform(Object& source, Object* clone)
{
    Transform* from = TransformOf(&source);
    Transform* to = TransformOf(clone);
    if (from == nullptr || to == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    from->GetPositionAndRotation(position, rotation);
    const Vector3f scale = from->GetLossyScale();
    // A rectangle transform's world rectangle is read before the destination
    // moves and given back to it afterwards.
    UI::RectTransform* rectFrom = IsExactlyRectTransform(from) ? static_cast<UI::RectTransform*>(from) : nullptr;
    UI::RectTransform* rectTo = ObjectCast<UI::RectTransform>(to);
    Vector3f rectPosition;
    Vector2f rectSize;
    if (rectFrom != nullptr)
        rectFrom->GetWorldRectPositionAndSize(rectPosition, rectSize);
    to->SetPositionAndRotation(position, rotation);
    Transform* toParent = to->GetParent();
    const Vector3f parentScale = toParent != nullptr ? toParent->GetLossyScale() : Vector3f(1, 1, 1);
    // World scale 6 under a parent of scale 2 gives the local scale 3. A parent scale of 0 cannot
    // be undone, so the world value is kept for that axis.
    auto divide = [](float a, float b) { return b != 0.0f ? a / b : a; };
    to->SetLocalScale(
        Vector3f(divide(scale.x, parentScale.x), divide(scale.y, parentScale.y), divide(scale.z, parentScale.z)));
    if (rectFrom != nullptr && rectTo != nullptr)
        rectTo->SetWorldRectPositionAndSize(rectPosition, rectSize, true);
}

void Place(Object* clone, const Vector3f& position, const Quaternionf& rotation)
{
    Transform* transform = TransformOf(clone);
    // Clones without a transform, such as assets, have no place and are left as they are.
    if (transform == nullptr)
        return;
    // The rectangle transform places its pivot from its rectangle first, so
    // that the position set below is the one it keeps.
    if (IsExactlyRectTransform(transform))
        transform->OnLoaded(kLoadModeDefault);
    transform->SetPosition(position);
    transform->SetRotation(rotation);
}

// The parent is named by its ID: the clones' callbacks, run since it was
// given, may have destroyed it.
void NotifyParentChildrenChanged(InstanceID parentID)
{
    Transform* parent = parentID != 0 ? ObjectCast<Transform>(FindInstanceIDInMemory(parentID)) : nullptr;
    if (parent == nullptr || parent->GetGameObject() == nullptr)
        return;
    MessageData data;
    parent->GetGameObject()->DispatchMessage(kOnTransformChildrenChanged, data);
}
} // namespace

Object* CloneObject(Object& source)
{
    RemapTable table(kMemTempAlloc);
    Object* clone = CloneObjectImpl(source, nullptr, table);
    Rename(clone);
    return AwakeClonedObjects(clone, table);
}

Object* CloneObjectWithParent(Object& source, Transform* parent, bool worldPositionStays)
{
    RemapTable table(kMemTempAlloc);
    Object* clone = CloneObjectImpl(source, parent, table);
    Rename(clone);
    // Done before the callbacks, which thus see the final place. Without it the clone keeps the
    // source's local values under the new parent.
    if (worldPositionStays)
        CopyWorldTransform(source, clone);
    const InstanceID parentID = parent != nullptr ? parent->GetInstanceID() : 0;
    clone = AwakeClonedObjects(clone, table);
    // Sent after the clones' own callbacks, so a handler on the parent meets children that are
    // already awake.
    NotifyParentChildrenChanged(parentID);
    return clone;
}

Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    RemapTable table(kMemTempAlloc);
    Object* clone = CloneObjectImpl(source, nullptr, table);
    Rename(clone);
    // The clone is placed before it is awakened, so its first callbacks already see the requested
    // position and rotation.
    Place(clone, position, rotation);
    return AwakeClonedObjects(clone, table);
}

Object* InstantiateObjectWithParent(Object& source, Transform* parent, const Vector3f& position,
                                    const Quaternionf& rotation)
{
    RemapTable table(kMemTempAlloc);
    Object* clone = CloneObjectImpl(source, parent, table);
    Rename(clone);
    // By now the clone hangs under parent, so position and rotation are applied with that parent
    // in effect.
    Place(clone, position, rotation);
    const InstanceID parentID = parent != nullptr ? parent->GetInstanceID() : 0;
    clone = AwakeClonedObjects(clone, table);
    NotifyParentChildrenChanged(parentID);
    return clone;
}
