#pragma once
// Transform: the component that places a game object in the parent/child
// hierarchy (class ID 4).
//
// A Transform holds the hierarchy links (the father, the children in sibling
// order), its serialized local values, its link in a scene's list of root
// transforms, and the pair (tree, slot) naming its live entry in a
// TransformTree. The object model sees it only as a HierarchyComponent (the
// links its activation walk follows); the class, its registration
// (RegisterTransformModule), its trees, edits, messages and space conversions
// all belong to this module, so no Transform exists without them.
//
// Rules:
// - The live local values are in the tree; the serialized values are current
//   only while no tree exists, after a load and after SyncSerializedTRS /
//   ReleaseTransformTree.
// - A transform is listed exactly once in its father's children.
// Main thread only.
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Containers/IntrusiveList.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/HierarchyComponent.h"

class Matrix3x3f;
class Matrix4x4f;
class ScriptMessageId;
class Transform;
class TransformTree;
class VeltoScene;
struct MessageData;
struct TransformTreeRef;

// A link in a scene's circular list of root transforms (the scene holds the
// head, whose owner is null); unlinked while the transform is not a listed
// root.
using TransformRootListNode = ListElement<Transform>;

// Flags of Transform::SetParent.
enum TransformSetParentFlags : int32_t
{
    kTransformWorldPositionStays = 1,
    kTransformLocalPositionStays = 2,
};

class Transform : public HierarchyComponent
{
    VELTO_DECLARE_OBJECT_CLASS(Transform, Velto::Component)
    // Serialized form after the component's fields: "m_LocalRotation",
    // "m_LocalPosition", "m_LocalScale", then, unless owner references are
    // skipped, "m_Children" and "m_Father" (TransformSerialization.cpp).
    VELTO_DECLARE_TRANSFERS()

    Transform(MemoryLabel label, ObjectCreationMode mode);
    ~Transform() override;

    // A root leaves its scene's root list; the root slot destroys its tree; the
    // tree pointer becomes null in every case (the index stays).
    void CleanupBeforeDestroy() override;
    // Builds the tree on the first load of a hierarchy; mode 0 writes the
    // serialized values into it and reports the change; a root joins the scene
    // being loaded (else the active one) unless it is persistent.
    void OnLoaded(int32_t loadMode) override;
    // Serialized values := identity rotation, zero position, unit scale.
    void Reset() override;
    int32_t GetMessageBits() const override;
    void SetMessageBits(int32_t bits) override;
    // Nothing here; the rectangle transform clears its own fields.
    virtual void ResetRectFields() {}
    // True for the rectangle transform.
    virtual bool IsRectTransform() const { return false; }
    // After a merge moved another transform's local values here: the rectangle
    // transform takes x and y as its anchored position.
    virtual void TakeMergedLocalPosition(const Vector3f& position) { (void)position; }
    // Repairs loaded values: non-finite numbers become 0, the rotation is
    // normalised, the father lists this transform, and the child list loses
    // null entries, children of other parents and repeated links, each logged.
    void CheckConsistency() override;

    // --- Paths (TransformPaths.cpp) ---
    // The "/"-joined names from below root down to this transform; empty for
    // root itself; up to the top when root is not an ancestor.
    core::string GetPathRelativeTo(const Transform* root) const;
    // The transform the relative path names ("..", names, "/"-separated);
    // activeOnly limits the first level to children active in the hierarchy.
    // Null when nothing matches or the search nests deeper than 2000 calls.
    Transform* FindChildByPath(const char* path, bool activeOnly);
    // Searches the active game objects' transforms; a leading "/" only
    // matches roots.
    static Transform* FindByAbsolutePath(const char* path);
    // Moves d's children (and, when withLocalValues, its local values) to
    // keep, which also takes d's place under d's parent or among the scene's
    // roots when it has none of its own. d keeps no tree.
    static void MergeDuplicateTransform(Transform& d, Transform& keep, bool withLocalValues);

    // --- Links ---
    HierarchyComponent* GetParentLink() const override { return m_Father; }
    size_t GetChildLinkCount() const override { return m_Children.size(); }
    HierarchyComponent* GetChildLink(size_t index) const override { return m_Children[index]; }
    Transform* GetParent() const { return m_Father; }
    size_t GetChildrenCount() const { return m_Children.size(); }
    Transform* GetChild(size_t index) const { return m_Children[index]; }
    const dynamic_array<Transform*>& GetChildren() const { return m_Children; }
    // The bare links, without tree, messages or re-activation: the child goes
    // last among this transform's children. Expects a child without a parent
    // and no trees (for assembling objects before their first load).
    void AppendChildLink(Transform* child);
    // Lists a freshly cloned transform, already bound to this one as its
    // father in the tree, last among the children (instantiation).
    void AppendClonedChild(Transform& child) { m_Children.PushBack(&child); }
    // Leaves the parent's child list (nothing for a root); bare link only.
    void RemoveFromParentLink();
    // Follows the fathers to the top.
    Transform* GetRoot();
    // The link repairs of a load for the whole hierarchy of this transform,
    // for repairs that walk it before the transforms' own checks have run:
    // a circle of fathers is cut and every child list is repaired.
    void RepairStoredHierarchyLinks();
    // True when other is this transform or one of its ancestors.
    bool IsChildOf(const Transform& other) const;
    // The number of ancestors.
    int32_t GetDepth() const;
    // 1 + the counts of all children, recursively.
    int32_t CountHierarchy() const;
    // Position of child among the children, or the child count when absent.
    size_t FindChild(const Transform* child) const;

    // --- Scene root list ---
    TransformRootListNode& GetRootListNode() { return m_RootListNode; }
    const TransformRootListNode& GetRootListNode() const { return m_RootListNode; }
    // The scene whose root list holds this transform (roots only).
    VeltoScene* GetRootListScene() const { return m_Scene; }
    void SetRootListScene(VeltoScene* scene) { m_Scene = scene; }

    // --- Serialized values ---
    const Quaternionf& GetSerializedLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetSerializedLocalPosition() const { return m_LocalPosition; }
    const Vector3f& GetSerializedLocalScale() const { return m_LocalScale; }
    void SetSerializedTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);

    // --- Tree (transform module) ---
    TransformTree* GetTransformTree() const { return m_Tree; }
    int32_t GetTransformIndex() const { return m_Index; }
    TransformTreeRef GetTransformTreeRef() const;
    Transform& EnsureTransformTree();
    void BuildTransformTree();
    void ReleaseTransformTree();
    void SyncSerializedTRS();
    // After taking another transform's place: the serialized values describe
    // the live entry again, and a rectangle transform takes its anchored
    // position from the local one.
    void InitAfterReplacing();
    void EnsureTreeCapacity(uint32_t extra);
    // False (the allocator reported it) when the new tree could not be made;
    // the old one is kept then.
    bool ResizeTransformTree(uint32_t capacity);
    int32_t GetLastDescendantIndex() const;

    // --- Hierarchy edits and messages (transform module) ---
    // flags: kTransformWorldPositionStays keeps the world pose, otherwise the
    // local values stay. False when refused (being destroyed, during
    // activation, onto itself or a descendant), checked before and again after
    // "OnBeforeTransformParentChanged", whose receivers may edit the hierarchy;
    // also false when a tree it needs cannot be allocated. Nothing changes then.
    bool SetParent(Transform* newParent, int32_t flags);
    void SetSiblingIndex(int32_t index, bool notify);
    // Takes a transform whose game object is being destroyed out of its parent
    // and tree; its own tree pointers stay until CleanupBeforeDestroy.
    void RemoveFromParent();
    // This transform's scene when it is a listed root, else its top-most
    // ancestor's.
    VeltoScene* GetScene();
    void MarkChanged(int32_t flags);
    void SendHierarchyMessages(int32_t flags);
    void SendMessageToHierarchy(const ScriptMessageId& message, MessageData& data);
    void FlushPendingTransformChanged(int32_t extraFlags);

    // --- Space conversions (transform module); all expect a tree ---
    Vector3f GetLocalPosition() const;
    Quaternionf GetLocalRotation() const;
    Vector3f GetLocalScale() const;
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    Vector3f GetLossyScale() const;
    Matrix3x3f GetWorldScaleMatrix() const;
    // The 3x3 rotation-and-scale part of the local-to-world matrix (the
    // product up the parent chain).
    Matrix3x3f GetWorldRotationAndScale() const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    void GetLocalToWorldMatrix(Matrix4x4f& out) const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldRigidMatrix() const;
    Matrix4x4f GetWorldToLocalRigidMatrix() const;
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    uint32_t GetTransformType() const;

    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    void SetLocalPositionNoNotify(const Vector3f& position);
    void SetLocalRotationNoNotify(const Quaternionf& rotation);
    void SetLocalScaleNoNotify(const Vector3f& scale);
    void SetPositionNoNotify(const Vector3f& position);
    void SetRotationNoNotify(const Quaternionf& rotation);
    void SetPositionAndRotationNoNotify(const Vector3f& position, const Quaternionf& rotation);
    // The same local writes addressed by tree and slot, for a caller that
    // keeps its targets' slots (checked against the tree's serial and slot
    // changes) and so need not read each transform.
    static void SetLocalPositionNoNotify(TransformTree& tree, int32_t slot, const Vector3f& position);
    static void SetLocalRotationNoNotify(TransformTree& tree, int32_t slot, const Quaternionf& rotation);
    static void SetLocalScaleNoNotify(TransformTree& tree, int32_t slot, const Vector3f& scale);

private:
    friend class ::GameObject;
    friend class TransformTree;

    static void InitializeClass();
    static void CleanupClass();
    bool CanSetParent(Transform* newParent) const;
    // Part of the load repair: cuts a circle of stored fathers.
    void BreakFatherLoop();
    // Clears the father link and every listing of this one in the father's
    // children (the father must not be null). No tree is touched.
    void LeaveFatherLink();
    // Part of the merge of duplicate transforms: every transform naming d as
    // its father names this one instead, listed among its children.
    void AdoptUnlistedChildrenOf(const Transform& d);
    // The child-list repair of CheckConsistency: null children, children
    // naming another father and second listings leave the list, logged.
    void RemoveBadChildLinks();
    // Part of the load repair: a transform detached from its game object
    // leaves its hierarchy (true when it had one).
    bool LeaveHierarchyWithoutGameObject();
    void RepairChildLinksBelow();

    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    dynamic_array<Transform*> m_Children;
    Transform* m_Father;
    TransformRootListNode m_RootListNode;
    VeltoScene* m_Scene;
    // Last, so that a derived class's fields that go with the slot (the
    // rectangle transform's cached corners) share its cache line.
    TransformTree* m_Tree;
    int32_t m_Index;
};
