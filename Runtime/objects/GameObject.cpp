/*
 * Implements a scene object as an ordered list of components plus a cached active state. Setting
 * the object active or inactive starts a pass over its subtree: the pass recomputes each cached
 * state, deactivates components on the spot and collects newly active ones in a queue that is run
 * after the walk. The hierarchy component found in the list supplies the parent and child links
 * that the activation code and the upward component search follow. Active objects are also linked
 * into one of two lists shared by the whole class, so the class initializer has to run before
 * linking has any effect. Adding or removing a component refreshes the combined message bits, and
 * loaded data is repaired by CheckConsistency.
 */
#include "Runtime/objects/GameObject.h"

#include "Runtime/core/Assert.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/objects/HierarchyComponent.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/PostLoadQueue.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(GameObject, "GameObject", "", 1, kClassFlagsNone,
                                            &GameObject::InitializeClass, nullptr, &GameObject::CleanupClass)

ScriptMessageId kOnLayersChanged("OnLayersChanged", kMessageNoOptions);
ScriptMessageId kOnDidAddComponent("OnDidAddComponent", kMessageNoOptions, Velto::Component::GetClassInfoStatic());
// The class given here is the parameter type of the message; RemoveComponentAtIndex puts the same
// class into m_ParameterClass when it sends it.
ScriptMessageId kOnDidRemoveComponent("OnDidRemoveComponent", kMessageNoOptions,
                                      Velto::Component::GetClassInfoStatic());

namespace
{
// Shared by all game objects and null outside the span between InitializeClass and CleanupClass.
// UpdateActiveListLink tests for null and then leaves the object unlinked.
ActiveGameObjectLists* s_ActiveLists = nullptr;

} // namespace

// The type index is taken once, here, so that searches by class can read the pair without touching
// the component. A pair must be rebuilt if its component changes, as CheckConsistency does for the
// whole list.
ComponentPair ComponentPair::FromComponent(Velto::Component* component)
{
    if (component == nullptr)
        return ComponentPair();
    return ComponentPair{static_cast<int32_t>(component->GetTypeIndex()), component};
}

void GameObject::InitializeClass()
{
    // A second call keeps the existing lists; replacing them would strand every object already
    // linked into the old ones.
    if (s_ActiveLists != nullptr)
        return;
    s_ActiveLists = VELTO_NEW(ActiveGameObjectLists, kMemBaseObject);
    if (s_ActiveLists == nullptr)
        return;
    // Both heads must form valid empty rings before UpdateActiveListLink inserts the first object
    // after them.
    s_ActiveLists->tagged.MakeEmptyList();
    s_ActiveLists->untagged.MakeEmptyList();
}

void GameObject::CleanupClass()
{
    if (s_ActiveLists == nullptr)
        return;
    // Objects that outlive the lists must not keep links into the freed block.
    s_ActiveLists->tagged.DetachAll();
    s_ActiveLists->untagged.DetachAll();
    VELTO_DELETE(s_ActiveLists, kMemBaseObject);
    // Back to null, so later link updates skip the lists and InitializeClass can allocate them
    // again.
    s_ActiveLists = nullptr;
}

ActiveGameObjectLists* GameObject::GetActiveLists()
{
    return s_ActiveLists;
}

// A new object starts with its own flag off, no layer or tag, and an unknown cached state, which
// the first IsActiveInHierarchy call resolves. It is in neither active list yet.
GameObject::GameObject(MemoryLabel label, ObjectCreationMode /*mode*/)
    : EditorExtension(label)
    , m_Components(label)
    , m_Layer(0)
    , m_Tag(0)
    , m_IsActive(0)
    , m_ActiveCache(kActiveCacheUnknown)
    , m_ActivationState(kActivationIdle)
    , m_MessageBits(0)
{
    // The owner pointer leads from a list node back to its game object; the list heads have a null
    // owner, which tells them apart.
    m_ActiveListNode.SetOwner(this);
}

GameObject::~GameObject()
{
    // A list must never keep a link to freed memory, whatever path destroyed us.
    UnlinkFromActiveList();
}

void GameObject::OnLoaded(int32_t loadMode)
{
    // Loading may have replaced the own flag, so a cached answer from before it can't be kept.
    // UpdateActiveListLink below asks for the state again and thereby fills the cache.
    if (loadMode == kLoadModeLoaded)
        m_ActiveCache = kActiveCacheUnknown;
    UpdateMessageBits();
    UpdateActiveListLink();
}

// Touches only the layer and the tag. The name, own active flag and components stay as they are,
// and no message is sent.
void GameObject::Reset()
{
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::SetName(const char* name)
{
    m_Name.Assign(name, GetMemoryLabel());
}

void GameObject::SetHideFlags(uint32_t flags)
{
    Object::SetHideFlags(flags);
    for (size_t i = 0; i < m_Components.size(); ++i)
        m_Components[i].component->SetHideFlags(flags);
}

// ---------------------------------------------------------------------------
// Component list

void GameObject::InsertComponentPair(size_t index, Velto::Component* component)
{
    m_Components.Insert(index, 1, ComponentPair::FromComponent(component));
}

// The pair goes into the list first because FinishAddingComponent recomputes the message bits from
// the list, and the new component has to be counted.
void GameObject::AddComponentInternal(Velto::Component* component)
{
    InsertComponentPair(m_Components.size(), component);
    FinishAddingComponent(component);
}

void GameObject::InsertComponentAtFront(Velto::Component* component)
{
    InsertComponentPair(0, component);
    FinishAddingComponent(component);
}

// The order matters: the back reference is set first, so code run by the later calls can reach the
// game object, and OnLoaded comes last, when hide flags and message bits are already up to date.
void GameObject::FinishAddingComponent(Velto::Component* component)
{
    component->m_GameObject = this;
    component->SetHideFlags(GetHideFlags());
    UpdateMessageBits();
    component->OnLoaded(IsActiveInHierarchy() ? kLoadModeActivated : kLoadModeDefault);
}

// Hide flags, message bits and OnLoaded are all left out. The object's message bits therefore
// don't include this component until UpdateMessageBits next runs, for example from OnLoaded.
void GameObject::AttachComponentNoNotify(Velto::Component* component)
{
    InsertComponentPair(m_Components.size(), component);
    component->m_GameObject = this;
}

void GameObject::RemoveComponentAtIndex(size_t index)
{
    // The index must be below the count: with three components, index 3 is refused and the list
    // stays unchanged.
    if (!VELTO_ASSERT(index < m_Components.size(),
                      "GameObject::RemoveComponentAtIndex(): index %zu out of range (%zu components)", index,
                      m_Components.size()))
        return;
    // Fetched before the erase, since the entry is gone afterwards. The component itself is not
    // destroyed here; that is left to the caller, as in DestroyEngineGameObject.
    Velto::Component* component = m_Components[index].component;
    m_Components.Erase(index);
    if (component != nullptr)
        component->m_GameObject = nullptr;

    // Sent after the erase, so the removed component doesn't receive the message itself, while the
    // others can still read its pointer from the data.
    MessageData data;
    data.m_ParameterClass = Velto::Component::GetClassInfoStatic();
    data.m_Pointer = component;
    DispatchMessage(kOnDidRemoveComponent, data);
    UpdateMessageBits();
}

void GameObject::ForgetComponentEntries(const Velto::Component* component)
{
    // Runs from the back so that an erase only shifts entries already checked. For [A, B, B] and
    // B, index 2 goes, then index 1, then A is compared and kept. The decrement inside the
    // condition lets the unsigned index stop at 0 without wrapping.
    for (size_t i = m_Components.size(); i-- > 0;)
    {
        if (m_Components[i].component == component)
            m_Components.Erase(i);
    }
}

int32_t GameObject::GetComponentIndex(const Velto::Component* component) const
{
    for (size_t i = 0; i < m_Components.size(); ++i)
    {
        if (m_Components[i].component == component)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Earlier entries win when several match. Only the cached type index is compared, so the component
// pointers are not followed.
Velto::Component* GameObject::FindComponentOfType(const RuntimeClassInfo* classInfo) const
{
    for (const ComponentPair& pair : m_Components)
    {
        if (IsDerivedFrom(static_cast<uint32_t>(pair.typeIndex), classInfo))
            return pair.component;
    }
    return nullptr;
}

// A component of a derived class does not match here, unlike in FindComponentOfType, because the
// indices must be equal.
Velto::Component* GameObject::FindComponentOfExactType(const RuntimeClassInfo* classInfo) const
{
    const int32_t typeIndex = static_cast<int32_t>(classInfo->m_TypeIndex);
    for (const ComponentPair& pair : m_Components)
    {
        if (pair.typeIndex == typeIndex)
            return pair.component;
    }
    return nullptr;
}

HierarchyComponent* GameObject::GetHierarchyComponent() const
{
    // A loaded game object's list may still hold null entries: a repair of
    // another object can ask before this one's own check has dropped them.
    for (const ComponentPair& pair : m_Components)
    {
        if (pair.component == nullptr)
            continue;
        if (HierarchyComponent* links = pair.component->AsHierarchyComponent())
            return links;
    }
    return nullptr;
}

Velto::Component* FindComponentInParents(GameObject& gameObject, const RuntimeClassInfo* classInfo)
{
    if (Velto::Component* own = gameObject.FindComponentOfType(classInfo))
        return own;
    HierarchyComponent* links = gameObject.GetHierarchyComponent();
    if (links == nullptr)
        return nullptr;
    // Climbs through the hierarchy components, not the game objects, so a parent link without a
    // game object is skipped and the climb goes on above it. Active state plays no part: inactive
    // ancestors are searched too.
    for (HierarchyComponent* parent = links->GetParentLink(); parent != nullptr; parent = parent->GetParentLink())
    {
        GameObject* owner = parent->GetGameObject();
        if (owner == nullptr)
            continue;
        if (Velto::Component* found = owner->FindComponentOfType(classInfo))
            return found;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Activation

bool GameObject::IsActiveInHierarchy()
{
    // Holds 0, 1 or 255; only 255 makes the code below run. Whoever changes the own flag or the
    // parent must therefore reset the cache or run the activation pass, or the old answer stays.
    if (m_ActiveCache != kActiveCacheUnknown)
        return m_ActiveCache != 0;

    // An object of a loaded asset is never active in the hierarchy.
    const bool own = m_IsActive != 0 && !IsPersistent();
    // Provisional value, which stands when there is no parent game object. With one, the parent's
    // answer is combined in below: own flag 1 under an inactive parent stores 1 here, then 0.
    m_ActiveCache = own ? 1 : 0;

    HierarchyComponent* links = GetHierarchyComponent();
    if (links != nullptr && links->GetParentLink() != nullptr)
    {
        GameObject* parentObject = links->GetParentLink()->GetGameObject();
        if (parentObject != nullptr)
        {
            // The parent is asked only if the own flag allows activity, and the recursion fills
            // the cache of each ancestor it visits.
            const bool result = own && parentObject->IsActiveInHierarchy();
            m_ActiveCache = result ? 1 : 0;
            return result;
        }
    }
    return own;
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(kDeactivateNormal);
}

// Looks at this object's state alone, so a callback may still activate an object the pass isn't
// currently in. The being-destroyed state does not count as a running pass.
bool GameObject::RefuseWhilePassRuns() const
{
    if (!IsActivationPassRunning())
        return false;
    EngineLog("GameObject is already being activated or deactivated.", 0, __FILE__, __LINE__, kLogModeError,
              GetInstanceID());
    return true;
}

void GameObject::Activate()
{
    // Besides the early exit, this call resolves an unknown cache, so the pass below compares
    // against a real earlier state. If the own flag is already 1 but an ancestor is inactive, the
    // pass runs and finds no change.
    if (IsActiveInHierarchy())
        return;
    if (IsBeingDestroyed())
    {
        EngineLog("GameObjects can not be made active when they are being destroyed.", 0, __FILE__, __LINE__,
                  kLogModeError, GetInstanceID());
        return;
    }
    // Refused before the own flag changes: a request from inside the running pass
    // leaves the object as it was.
    if (RefuseWhilePassRuns())
        return;
    m_IsActive = 1;
    ActivateAwakeRecursively(kDeactivateNormal);
}

void GameObject::Deactivate(int32_t deactivationMode)
{
    if (RefuseWhilePassRuns())
        return;
    // An object already inactive through an ancestor has nothing to shut down, so only its flag is
    // cleared. That flag keeps it inactive when the ancestor becomes active again.
    if (IsActiveInHierarchy())
    {
        m_IsActive = 0;
        ActivateAwakeRecursively(deactivationMode);
    }
    else
    {
        m_IsActive = 0;
    }
}

// Writes flags only; the cached states stay outdated until the caller runs the pass, which needs
// those old values to detect what changed.
void GameObject::SetSelfActiveRecursively(bool active)
{
    m_IsActive = active ? 1 : 0;
    HierarchyComponent* links = GetHierarchyComponent();
    if (links == nullptr)
        return;
    for (size_t i = 0; i < links->GetChildLinkCount(); ++i)
    {
        if (GameObject* child = links->GetChildLink(i)->GetGameObject())
            child->SetSelfActiveRecursively(active);
    }
}

void GameObject::SetActiveRecursively(bool active)
{
    SetSelfActiveRecursively(active);
    ActivateAwakeRecursively(kDeactivateNormal);
}

void GameObject::ReevaluateActivation()
{
    // With an unknown cache there is no earlier state to compare with, and the pass would treat
    // the object as changed and notify its components. The next IsActiveInHierarchy call computes
    // the state from the new parent anyway.
    if (m_ActiveCache != kActiveCacheUnknown)
        ActivateAwakeRecursively(kDeactivateNormal);
}

// Components are not copied, nothing is notified and the active-list link is not updated. Since
// the cache is now unknown, a later pass over this object counts as a change.
void GameObject::CopyActiveStateFrom(const GameObject& source)
{
    m_Layer = source.m_Layer;
    m_Tag = source.m_Tag;
    m_IsActive = source.m_IsActive;
    m_Name.Assign(source.m_Name.c_str(), GetMemoryLabel());
    m_ActiveCache = kActiveCacheUnknown;
}

void GameObject::MarkBeingDestroyed()
{
    // Set before the WillDestroy calls, so a component can't bring an inactive object back to life
    // from there.
    m_ActivationState = kBeingDestroyed;
    for (size_t i = 0; i < m_Components.size(); ++i)
        m_Components[i].component->WillDestroy();
}

void DestroyEngineGameObject(GameObject& gameObject)
{
    gameObject.MarkBeingDestroyed();
    // Taking the last entry each time avoids shifting the rest and leaves index 0, the Transform
    // in a consistent object, until the end. Each component is detached before it is destroyed.
    while (gameObject.GetComponentCount() != 0)
    {
        const size_t last = gameObject.GetComponentCount() - 1;
        Velto::Component* component = gameObject.GetComponentAtIndex(last);
        gameObject.RemoveComponentAtIndex(last);
        DestroyObject(component);
    }
    DestroyObject(&gameObject);
}

void GameObject::ActivateAwakeRecursively(int32_t deactivationMode)
{
    // Newly active components are woken only after the whole subtree has been
    // walked, class by class, so each sees its game object (and the children's)
    // already in their final state.
    PostLoadQueue queue(kMemTempAlloc);
    // By the time the queue runs, the objects walked are idle again, so an OnLoaded callback may
    // change their active state. Component Deactivate calls happen inside the walk, where such a
    // request on the same object is refused.
    ActivateAwakeRecursivelyInternal(deactivationMode, queue);
    queue.ActivateWithScriptOrder(kLoadModeActivated);
}

void GameObject::ActivateAwakeRecursivelyInternal(int32_t deactivationMode, PostLoadQueue& queue)
{
    if (RefuseWhilePassRuns())
        return;

    bool active;
    bool changed;
    const uint8_t old = m_ActiveCache;
    // An unknown state always counts as a change, so the components are notified whatever the
    // result is.
    if (old == kActiveCacheUnknown)
    {
        active = IsActiveInHierarchy();
        changed = true;
    }
    else
    {
        // The cache must be cleared first, or IsActiveInHierarchy would just return the old value.
        // Example: old 1 with the own flag now 0 gives active false and changed true; old 0 under
        // a still inactive parent gives changed false.
        m_ActiveCache = kActiveCacheUnknown;
        active = IsActiveInHierarchy();
        changed = (old != 0) != active;
    }

    m_ActivationState = active ? kActivatingWalkingChildren : kDeactivatingWalkingChildren;

    // Children are visited even if this object did not change. Their own IsActiveInHierarchy calls
    // read this object's cache, which is why it was refreshed before the walk.
    if (HierarchyComponent* links = GetHierarchyComponent())
    {
        // By index: a child's callbacks may not reparent during the walk, but the
        // count is read again all the same.
        for (size_t i = 0; i < links->GetChildLinkCount(); ++i)
        {
            GameObject* child = links->GetChildLink(i)->GetGameObject();
            if (child != nullptr)
                child->ActivateAwakeRecursivelyInternal(deactivationMode, queue);
        }
    }

    if (changed)
    {
        m_ActivationState = active ? kActivatingNotifyingComponents : kDeactivatingNotifyingComponents;
        for (size_t i = 0; i < m_Components.size(); ++i)
        {
            Velto::Component* component = m_Components[i].component;
            if (active)
            {
                component->m_GameObject = this;
                // Only queued, not woken. Components deactivated in the other branch are told at
                // once.
                queue.Add(component);
            }
            else
            {
                component->Deactivate(deactivationMode);
            }
        }
        if (active)
            UpdateActiveListLink();
        else
            UnlinkFromActiveList();
    }
    m_ActivationState = kActivationIdle;
}

// ---------------------------------------------------------------------------
// Layer, tag, message bits and the active lists

void GameObject::SetLayer(uint32_t layer)
{
    // Layer 31 is accepted and 32 refused. A refused call keeps the old layer and sends no
    // message.
    if (layer >= kLayerCount)
    {
        EngineLog("A game object can only be in one layer. The layer needs to be in the range [0...31]", 0, __FILE__,
                  __LINE__, kLogModeError);
        return;
    }
    m_Layer = layer;
    MessageData data;
    DispatchMessage(kOnLayersChanged, data);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    // Relinking moves an active object between the lists, for example from untagged to tagged when
    // the tag goes from 0 to 5. It is done before the message, so handlers see the new placement.
    // Tag changes share the message used for layers.
    UpdateActiveListLink();
    MessageData data;
    DispatchMessage(kOnLayersChanged, data);
}

void GameObject::UpdateMessageBits()
{
    const int32_t old = m_MessageBits;
    // Cleared before the test below, so an object being destroyed reports no bits at all.
    m_MessageBits = 0;
    if (IsBeingDestroyed())
        return;

    int32_t bits = 0;
    for (const ComponentPair& pair : m_Components)
    {
        if (pair.component != nullptr)
            bits |= pair.component->GetMessageBits();
    }
    m_MessageBits = bits;
    // Components are told only when the combined value changes. With bits 1 and 4 the union is 5;
    // adding another component with bit 4 leaves it at 5 and ends here.
    if (bits == old)
        return;
    for (size_t i = 0; i < m_Components.size(); ++i)
    {
        if (Velto::Component* component = m_Components[i].component)
            component->SetMessageBits(bits);
    }
}

void GameObject::UnlinkFromActiveList()
{
    m_ActiveListNode.RemoveFromList();
}

void GameObject::UpdateActiveListLink()
{
    // Unlinking first covers both cases below: an inactive object ends up in no list, and an
    // active one can't be in two.
    UnlinkFromActiveList();
    if (s_ActiveLists == nullptr || !IsActiveInHierarchy())
        return;
    m_ActiveListNode.InsertAfter(m_Tag != 0 ? s_ActiveLists->tagged : s_ActiveLists->untagged);
}

// ---------------------------------------------------------------------------
// Messages and reachability

void GameObject::DispatchMessage(const ScriptMessageId& message, MessageData& data)
{
    const MessageRegistry& registry = GetMessageRegistry();
    const int32_t messageIndex = message.GetIndex();
    // The count is read on every step: a handler may add or remove components.
    for (size_t i = 0; i < m_Components.size(); ++i)
    {
        // Copied, not referenced: a handler that adds or removes components can move the array's
        // storage while the pair is still in use.
        const ComponentPair pair = m_Components[i];
        if (registry.CanHandle(static_cast<uint32_t>(pair.typeIndex), messageIndex))
            registry.Dispatch(static_cast<uint32_t>(pair.typeIndex), pair.component, messageIndex, data);
    }
}

bool GameObject::HasMessageReceiver(const ScriptMessageId& message)
{
    const MessageRegistry& registry = GetMessageRegistry();
    for (const ComponentPair& pair : m_Components)
    {
        MessageData data;
        const uint32_t typeIndex = static_cast<uint32_t>(pair.typeIndex);
        // Handling by class is not enough; the particular component must also accept the message.
        // Each one is tested with fresh message data.
        if (registry.CanHandle(typeIndex, message) && registry.Accepts(typeIndex, pair.component, message, data))
            return true;
    }
    return false;
}

void GameObject::MarkComponentsReachable(MarkReachableFunction mark, void* collector) const
{
    // A null entry is reported as ID 0 instead of being skipped.
    for (const ComponentPair& pair : m_Components)
        mark(pair.component != nullptr ? pair.component->GetInstanceID() : 0, collector);
}

namespace
{
class NullAddComponentWithoutChecksService final : public IAddComponentWithoutChecksService
{
public:
    Velto::Component* AddComponentWithoutChecks(GameObject&, const RuntimeClassInfo*) override
    {
        LogServiceSkippedOnce("GameObject: no AddComponentWithoutChecks, component not added");
        return nullptr;
    }
};
// Defined ahead of the slot, which takes it as its fallback until a real service is registered.
NullAddComponentWithoutChecksService s_NullAddComponentWithoutChecks;
OwnerServiceSlot<IAddComponentWithoutChecksService> s_AddComponentWithoutChecksSlot("AddComponentWithoutChecks",
                                                                                    s_NullAddComponentWithoutChecks);
} // namespace

OwnerServiceSlot<IAddComponentWithoutChecksService>& AddComponentWithoutChecksServiceSlot()
{
    return s_AddComponentWithoutChecksSlot;
}

Velto::Component* AddComponentWithoutChecks(GameObject& gameObject, const RuntimeClassInfo* classInfo)
{
    return s_AddComponentWithoutChecksSlot.Get().AddComponentWithoutChecks(gameObject, classInfo);
}

// ---- Consistency repair ------------------------------------------------------

namespace
{
class NullEnsureUniqueTransformService final : public IEnsureUniqueTransformService
{
public:
    bool EnsureUniqueTransform(GameObject&, int32_t, int32_t) override
    {
        LogServiceSkippedOnce("GameObject: no EnsureUniqueTransform, transforms left as they are");
        return true;
    }
};
NullEnsureUniqueTransformService s_NullEnsureUniqueTransform;
OwnerServiceSlot<IEnsureUniqueTransformService> s_EnsureUniqueTransformSlot("EnsureUniqueTransform",
                                                                            s_NullEnsureUniqueTransform);
} // namespace

OwnerServiceSlot<IEnsureUniqueTransformService>& EnsureUniqueTransformServiceSlot()
{
    return s_EnsureUniqueTransformSlot;
}

bool GameObject::EnsureUniqueTransform(int32_t keepLater, int32_t options)
{
    return s_EnsureUniqueTransformSlot.Get().EnsureUniqueTransform(*this, keepLater, options);
}

void GameObject::MoveComponentToFront(size_t index)
{
    if (index == 0 || index >= m_Components.size())
        return;
    // The pair is copied out before the erase destroys its slot. Index 2 of [A, B, C] gives [C, A,
    // B]; index 0 or one past the end changes nothing.
    const ComponentPair pair = m_Components[index];
    m_Components.Erase(index);
    m_Components.Insert(0, 1, pair);
}

// The steps build on each other: null entries must be gone after step 2, because steps 4 and 5
// work on entries that are expected to hold a component.
void GameObject::CheckConsistency()
{
    // 1. Components listed twice (two nulls count as the same).
    for (size_t i = 0; i < m_Components.size(); ++i)
    {
        for (size_t j = i + 1; j < m_Components.size();)
        {
            const InstanceID a = m_Components[i].component ? m_Components[i].component->GetInstanceID() : 0;
            const InstanceID b = m_Components[j].component ? m_Components[j].component->GetInstanceID() : 0;
            if (a != b)
            {
                ++j;
                continue;
            }
            const Velto::Component* first = m_Components[i].component;
            const core::string message =
                PrintfToString("Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                               GetClassName(), GetName(), first != nullptr ? first->GetClassName() : "");
            EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
            // The later entry goes and j stays, because the next pair has moved into its place.
            // For [A, B, A] the entry at index 2 is removed and A keeps index 0.
            m_Components.Erase(j);
        }
    }

    // 2. Components that cannot be loaded (null ones always).
    for (size_t i = 0; i < m_Components.size();)
    {
        Velto::Component* component = m_Components[i].component;
        if (!IsInstanceIDAvailable(component != nullptr ? component->GetInstanceID() : 0))
        {
            EngineLog("Component could not be loaded when loading game object. Cleaning up!", 0, __FILE__, __LINE__,
                      kLogModeError, GetInstanceID());
            m_Components.Erase(i);
            continue;
        }
        ++i;
    }

    // 3. Type indices from the components' classes.
    for (ComponentPair& pair : m_Components)
        pair = ComponentPair::FromComponent(pair.component);

    // 4. Back references.
    for (size_t i = 0; i < m_Components.size();)
    {
        Velto::Component* component = m_Components[i].component;
        if (component->m_GameObject == this)
        {
            ++i;
            continue;
        }
        // A missing back reference is repaired in favour of this object, since its list names the
        // component. One that points to another game object is left alone, and the entry is
        // dropped from this list below.
        if (component->m_GameObject == nullptr)
        {
            component->m_GameObject = this;
            const core::string message =
                PrintfToString("Component (%s) has a broken GameObject reference. Fixing!", component->GetClassName());
            EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
            ++i;
            continue;
        }
        const core::string message =
            PrintfToString("Failed to load component (%s)! Removing it!", component->GetClassName());
        EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        component->SetHideFlags(61);
        m_Components.Erase(i);
    }

    // 5. Exactly one Transform, first.
    if (!EnsureUniqueTransform(0, 0))
    {
        // Reached when several transforms were found. The options value 0 passed above doesn't
        // permit changes to a persistent object, hence the separate wording for prefabs.
        EngineLog(IsPersistent() ? "Prefab has multiple Transform components! Removing them automatically would not "
                                   "be safe."
                                 : "GameObject has multiple Transform components! Merged into single one.",
                  0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
    }
}
