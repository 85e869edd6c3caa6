#pragma once
// GameObject: a named scene object made of components.
//
// Rules:
// - The component list holds (type index, component) pairs; index 0 is the
//   Transform once the object is consistent. Lookups by class compare the cached
//   type indices and never fetch a component's class.
// - Active in the hierarchy = the own active flag is set, every ancestor is
//   active, and the object is not part of a loaded asset (persistent). The state
//   is cached (255 = not known) and changes only through the activation pass,
//   which walks the subtree (children before their parent's components), queues
//   every newly active component and calls OnLoaded(8) on them after the walk.
// - While active in the hierarchy the object is linked into one of the two
//   active lists (tagged or untagged); otherwise into neither.
// - Once marked as being destroyed, activation is refused and message-bit
//   changes are no longer propagated.
// Main thread only; no locks. The activation state only guards against
// re-entry through callbacks on the same thread.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/IntrusiveList.h"
#include "Runtime/core/Containers/SharedConstString.h"
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/objects/Component.h"

class HierarchyComponent;
class PostLoadQueue;
class ScriptMessageId;
class Transform;
struct MessageData;

struct ComponentPair
{
    int32_t typeIndex = -1;
    Velto::Component* component = nullptr;

    // (type index of its class, component); (-1, null) for null.
    static ComponentPair FromComponent(Velto::Component* component);
};

// A link in one of the active lists (circular, with a sentinel head whose
// owner is null); unlinked while the object is not active in the hierarchy.
using GameObjectListNode = ListElement<GameObject>;

struct ActiveGameObjectLists
{
    GameObjectListNode tagged;   // active objects whose tag is not 0
    GameObjectListNode untagged; // the others
};

enum GameObjectActivationState : int32_t
{
    kActivationIdle = 0,
    kActivatingWalkingChildren = 1,
    kActivatingNotifyingComponents = 2,
    kDeactivatingWalkingChildren = 4,
    kDeactivatingNotifyingComponents = 8,
    kBeingDestroyed = 16,
};

// Load modes passed to Object::OnLoaded.
enum ObjectLoadMode : int32_t
{
    kLoadModeDefault = 0,
    kLoadModeLoaded = 3,
    kLoadModeInstantiated = 4,
    kLoadModeActivated = 8,
};

// Deactivation modes: the destruction rules pass kDeactivateForDestroy.
enum DeactivationMode : int32_t
{
    kDeactivateNormal = 0,
    kDeactivateForDestroy = 2,
};

class GameObject : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(GameObject, EditorExtension)

    static constexpr uint8_t kActiveCacheUnknown = 255;
    static constexpr uint32_t kLayerCount = 32;

    GameObject(MemoryLabel label, ObjectCreationMode mode);
    ~GameObject() override;

    // Serialized form (version 5): "m_Component" (the components' PPtrs),
    // "m_Layer", "m_Name", "m_Tag", "m_IsActive"; defined by the serialization
    // module (Runtime/serialize/GameObjectTransfer.cpp).
    VELTO_DECLARE_TRANSFERS()

    // Mode 3 (loaded) forgets the cached active state; every mode then refreshes
    // the message bits and the active-list link.
    void OnLoaded(int32_t loadMode) override;
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    // Stores the flags, then passes them to every component.
    void SetHideFlags(uint32_t flags) override;
    // Drops duplicate and unloadable components, repairs the components' back
    // references and leaves exactly one Transform, at index 0.
    void CheckConsistency() override;
    // Makes the object hold exactly one Transform, at index 0. keepLater: a
    // later plain transform wins over a rectangle transform found first.
    // Option bit 0 allows changing a persistent object. False when several
    // transforms were found. The transform module owns the work (it names the
    // Transform class, see IEnsureUniqueTransformService); without it the
    // answer is true and nothing changes.
    bool EnsureUniqueTransform(int32_t keepLater, int32_t options);
    // Moves the pair at index to the front; the pairs before it shift up.
    void MoveComponentToFront(size_t index);

    // Component list.
    void AddComponentInternal(Velto::Component* component);
    // Used when a Transform is added to an object that has none.
    void InsertComponentAtFront(Velto::Component* component);
    // Binds the component, passes the hide flags, refreshes the message bits and
    // calls the component's OnLoaded: mode 8 when this object is active in the
    // hierarchy, else 0.
    void FinishAddingComponent(Velto::Component* component);
    // Appends and binds without any notification (internal assembly).
    void AttachComponentNoNotify(Velto::Component* component);
    // Puts newTransform (of another Transform class) in the place of the game
    // object's Transform: its slot in the component list, its parent, children,
    // scene root link and tree slot; then adds it and destroys the old one. With
    // no Transform yet the new one is inserted at the front. Defined by the
    // transform module (Runtime/transform), which callers link.
    void ReplaceTransform(Transform* newTransform);
    // Leaves the object with one transform component, a rectangle transform
    // when it has one: that one takes over the others' place (parent,
    // children, tree slot, local values) and index 0, the others are
    // destroyed. For components that need a RectTransform where a plain
    // Transform was added first. Defined by the transform module, like
    // ReplaceTransform.
    void ReduceTransforms();
    // Detaches the component, sends "OnDidRemoveComponent" to the remaining
    // components and refreshes the message bits. Expects index < component count.
    void RemoveComponentAtIndex(size_t index);
    // Removes every entry of the component from the list, without a message
    // and without touching the component: for the repair of damaged data,
    // where another game object lists a component about to be destroyed.
    void ForgetComponentEntries(const Velto::Component* component);
    // The index of the component, or -1.
    int32_t GetComponentIndex(const Velto::Component* component) const;
    size_t GetComponentCount() const { return m_Components.size(); }
    Velto::Component* GetComponentAtIndex(size_t index) const { return m_Components[index].component; }
    const ComponentPair& GetComponentPairAtIndex(size_t index) const { return m_Components[index]; }

    // The first component whose class derives from / is exactly the class; null
    // when there is none.
    Velto::Component* FindComponentOfType(const RuntimeClassInfo* classInfo) const;
    Velto::Component* FindComponentOfExactType(const RuntimeClassInfo* classInfo) const;
    // The first component of the class Transform or one derived from it; defined
    // by the transform module, like ReplaceTransform.
    Transform* GetTransform() const;
    // The same component as the object model sees it (the first component that
    // is a hierarchy component); null when there is none.
    HierarchyComponent* GetHierarchyComponent() const;

    // Activation.
    bool IsActiveInHierarchy();
    bool IsSelfActive() const { return m_IsActive != 0; }
    void SetActive(bool active);
    // Refused with a logged error while the object is being destroyed.
    void Activate();
    void Deactivate(int32_t deactivationMode);
    // Sets the own flag on this object and every object below it, then runs one
    // activation pass from here.
    void SetActiveRecursively(bool active);
    // Runs the activation pass unless the cached state is unknown (the hierarchy
    // calls it after a change of parent).
    void ReevaluateActivation();
    // Copies layer, tag, own active flag and name; the cached state becomes unknown.
    void CopyActiveStateFrom(const GameObject& source);
    // From here on activation is refused; every component hears WillDestroy.
    void MarkBeingDestroyed();
    int32_t GetActivationState() const { return m_ActivationState; }
    // True while an activation or deactivation pass walks or notifies this object.
    bool IsActivationPassRunning() const
    {
        return (m_ActivationState & (kActivatingWalkingChildren | kActivatingNotifyingComponents |
                                     kDeactivatingWalkingChildren | kDeactivatingNotifyingComponents)) != 0;
    }
    bool IsBeingDestroyed() const { return (m_ActivationState & kBeingDestroyed) != 0; }

    // Layer, tag and message bits.
    uint32_t GetLayer() const { return m_Layer; }
    // Layers of 32 or more are refused with a logged error.
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);
    int32_t GetMessageBits() const { return m_MessageBits; }
    void UpdateMessageBits();
    void UpdateActiveListLink();
    const GameObjectListNode& GetActiveListNode() const { return m_ActiveListNode; }

    // Messages: each component whose class handles the message receives it, in
    // list order; components added or removed by a handler are seen.
    void DispatchMessage(const ScriptMessageId& message, MessageData& data);
    bool HasMessageReceiver(const ScriptMessageId& message);

    // Unused-asset collection: marks every component's ID.
    void MarkComponentsReachable(MarkReachableFunction mark, void* collector) const;

    // The two active lists; null before the class init callback ran.
    static ActiveGameObjectLists* GetActiveLists();

private:
    static void InitializeClass();
    static void CleanupClass();

    void InsertComponentPair(size_t index, Velto::Component* component);
    void SetSelfActiveRecursively(bool active);
    // Logs and answers true while an activation pass runs on this object.
    bool RefuseWhilePassRuns() const;
    void ActivateAwakeRecursively(int32_t deactivationMode);
    void ActivateAwakeRecursivelyInternal(int32_t deactivationMode, PostLoadQueue& queue);
    void UnlinkFromActiveList();

    dynamic_array<ComponentPair> m_Components;
    uint32_t m_Layer;
    uint16_t m_Tag;
    uint8_t m_IsActive;
    uint8_t m_ActiveCache;
    int32_t m_ActivationState;
    int32_t m_MessageBits;
    SharedConstString m_Name;
    GameObjectListNode m_ActiveListNode;
};

// The first component of the class on the game object, else on the game object
// of its Transform's parent, and so on up to the root; null when there is none
// (and when the object has no Transform).
Velto::Component* FindComponentInParents(GameObject& gameObject, const RuntimeClassInfo* classInfo);

// GameObject::EnsureUniqueTransform's work: an owner service. Owner:
// Runtime/transform (the transform's class start-up). The null object changes
// nothing and answers true (logged once).
class IEnsureUniqueTransformService
{
public:
    virtual bool EnsureUniqueTransform(GameObject& gameObject, int32_t keepLater, int32_t options) = 0;

protected:
    ~IEnsureUniqueTransformService() = default;
};
OwnerServiceSlot<IEnsureUniqueTransformService>& EnsureUniqueTransformServiceSlot();

// The component addition without the checks of a script's addition: an owner
// service. Owner: Runtime/services (its component-addition start-up). The null
// object adds nothing and answers null (logged once).
class IAddComponentWithoutChecksService
{
public:
    // Null when the class cannot be made.
    virtual Velto::Component* AddComponentWithoutChecks(GameObject& gameObject, const RuntimeClassInfo* classInfo) = 0;

protected:
    ~IAddComponentWithoutChecksService() = default;
};
OwnerServiceSlot<IAddComponentWithoutChecksService>& AddComponentWithoutChecksServiceSlot();

// Adds a new component of the class to the game object through the service
// above; null when none is registered or the class cannot be made.
Velto::Component* AddComponentWithoutChecks(GameObject& gameObject, const RuntimeClassInfo* classInfo);

// Destroys a childless game object the engine made for itself (hidden
// helpers) with its components, last component first: each hears
// WillDestroy, none of the scene's destruction messages are sent.
void DestroyEngineGameObject(GameObject& gameObject);

// Messages this module defines.
extern ScriptMessageId kOnLayersChanged;
extern ScriptMessageId kOnDidAddComponent;
extern ScriptMessageId kOnDidRemoveComponent;
