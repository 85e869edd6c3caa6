// Natives of VeltoEngine.Component, VeltoEngine.Behaviour and
// VeltoEngine.Coroutine: every script's road to its transform, game object and
// sibling components, and the enabled state of behaviours.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptMessageSend.h"
#include "Runtime/objects/Behaviour.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/services/ScriptFacingServices.h"
#include "Scripts/VeltoEngine/Behaviour.h"
#include "Scripts/VeltoEngine/Component.h"
#include "Scripts/VeltoEngine/Coroutine.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
using ScriptComponent = VeltoEngine::Component;

// Null here means a component attached to no game object, and callers differ on it: get_transform
// raises, the lookup by name answers null, CompareTag answers false, and the sends do nothing.
GameObject* ComponentNativesGameObjectOf(ScriptComponent* self)
{
    return NativeObjectOrThrow<Velto::Component>(self)->GetGameObject();
}

// The hottest path of script code: the wrapper the transform already holds is
// answered without the general wrapper routine.
VeltoEngine::Transform* ComponentGetTransform(ScriptComponent* self)
{
    GameObject* gameObject = ComponentNativesGameObjectOf(self);
    if (gameObject == nullptr)
        RaiseVeltoException("The component is not attached to any game object!");
    // Guards the read of index 0 below; a game object without components answers null instead of
    // raising.
    if (gameObject->GetComponentCount() == 0)
        return nullptr;
    // The transform is taken to be component 0 and its type is not checked, so the static casts
    // below hold only while the transform stays first in the component list.
    Velto::Component* transform = gameObject->GetComponentAtIndex(0);
    const ManagedHandle& handle = transform->GetScriptWrapperHandle();
    // In this mode the handle stores the object pointer itself; in the others a number has to be
    // resolved through ManagedHandleTarget. A null from either road falls through to
    // ScriptWrapperOf at the end.
    if (handle.m_Mode == kManagedHandleStrongCached)
    {
        if (handle.m_Object != nullptr)
            return static_cast<VeltoEngine::Transform*>(handle.m_Object);
    }
    else if (handle.HasHandle())
    {
        if (ManagedObjectPtr target = ManagedHandleTarget(static_cast<uint32_t>(handle.m_Handle)))
            return static_cast<VeltoEngine::Transform*>(target);
    }
    return WrapperAs<VeltoEngine::Transform>(ScriptWrapperOf(transform));
}

VeltoEngine::GameObject* ComponentGetGameObject(ScriptComponent* self)
{
    // Unlike get_transform, an unattached component raises nothing of its own here: the null game
    // object goes on to ScriptWrapperOf.
    return WrapperAs<VeltoEngine::GameObject>(ScriptWrapperOf(ComponentNativesGameObjectOf(self)));
}

// The slot is the 8 bytes that end at slotEnd. It is written before any
// raise, so a caller that catches reads null, never a stale component.
void ComponentGetComponentFastPath(ScriptComponent* self, System::Type* type, void* slotEnd)
{
    // With 8-byte pointers, a slotEnd of 0x1008 puts the slot at 0x1000.
    System::Object** slot = reinterpret_cast<System::Object**>(static_cast<char*>(slotEnd) - sizeof(void*));
    // The lookup that answers null is needed here: one that throws would leave before the slot is
    // cleared.
    Velto::Component* component = NativeObjectOrNullTyped<Velto::Component>(self);
    GameObject* gameObject = component != nullptr ? component->GetGameObject() : nullptr;
    if (gameObject == nullptr)
    {
        *slot = nullptr;
        RaiseNullObjectException();
    }
    // A missing manager stores null without raising, so only a missing component or game object
    // raises in this function.
    MonoManager* manager = MonoManagerInstance();
    *slot = manager != nullptr ? manager->GetComponentFast(gameObject, type) : nullptr;
}

// An engine component class of that name gives its first component; else the
// script class of the last script component whose class has that name, and
// then the first script component whose instance is of that class or derives
// from it.
VeltoEngine::Component* ComponentGetComponentByName(ScriptComponent* self, System::String* typeName)
{
    GameObject* gameObject = ComponentNativesGameObjectOf(self);
    core::string name = ScriptStringToEngineString(typeName);
    if (gameObject == nullptr)
        return nullptr;
    const RuntimeClassInfo* engineClass = FindClassByName(name.c_str(), 0);
    // MonoBehaviour itself is left to the script search below. The type index is tested before
    // IsDerivedFrom because an unassigned one has no place in the hierarchy. Once an engine class
    // passes, its result is final: a script class of the same name is not tried, even if the game
    // object has no such engine component.
    if (engineClass != nullptr && engineClass != MonoBehaviour::GetClassInfoStatic() &&
        engineClass->GetTypeIndex() != kUnassignedTypeIndex &&
        IsDerivedFrom(engineClass->GetTypeIndex(), Velto::Component::GetClassInfoStatic()))
        return WrapperAs<VeltoEngine::Component>(ScriptWrapperOf(gameObject->FindComponentOfType(engineClass)));
    ScriptingClassPtr scriptClass = nullptr;
    // There is no break, so a later match replaces an earlier one: with two different classes
    // named Foo at indices 1 and 2, scriptClass ends as the one at index 2.
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        auto* behaviour = ObjectCast<MonoBehaviour>(gameObject->GetComponentAtIndex(i));
        ScriptingClassPtr klass = behaviour != nullptr ? behaviour->GetScriptClass() : nullptr;
        if (klass != nullptr && name == ClassName(klass))
            scriptClass = klass;
    }
    if (scriptClass == nullptr)
        return nullptr;
    // The second pass compares classes, not names, so a derived instance can win by position: with
    // Bar, derived from Foo, at index 1 and Foo at index 2, asking for "Foo" returns the Bar
    // instance.
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        auto* behaviour = ObjectCast<MonoBehaviour>(gameObject->GetComponentAtIndex(i));
        // A behaviour can have a script class but no instance; it counts in the first pass and is
        // skipped here, so the result can be null even though the class was found.
        ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        if (instance != nullptr && IsSubclassOf(scripting::ClassOf(instance), scriptClass))
            return WrapperAs<VeltoEngine::Component>(instance);
    }
    return nullptr;
}

void ComponentGetComponentsForListInternal(ScriptComponent* self, System::Type* type, System::Object* list)
{
    GameObject* gameObject = ComponentNativesGameObjectOf(self);
    MonoManager* manager = MonoManagerInstance();
    // Returning early leaves the caller's list as it was; it is not emptied.
    if (gameObject == nullptr || manager == nullptr)
        return;
    ComponentSearch search;
    search.gameObject = gameObject;
    search.type = type;
    search.resultList = list;
    // Components on inactive objects are wanted too; the manager puts its results into resultList,
    // so nothing is returned from here.
    search.includeInactive = true;
    search.useSearchTypeAsArrayType = true;
    manager->SearchComponents(search);
}

// The tag is converted (and may raise) before the self check.
int32_t ComponentCompareTag(ScriptComponent* self, System::String* tag)
{
    // Tags are compared as numbers, so the string is turned into its tag number once and no text
    // comparison with the game object's tag is needed.
    const int32_t number = TagFromScriptString(tag);
    GameObject* gameObject = ComponentNativesGameObjectOf(self);
    return ScriptBooleanResult(gameObject != nullptr && gameObject->GetTag() == number);
}

// Send is a template argument so that each instantiation is a plain function with its own address,
// which the registrar can take. The bool that Send returns is dropped.
template <bool (*Send)(GameObject&, const char*, ScriptingObjectPtr)>
void ComponentSend(ScriptComponent* self, System::String* name, System::Object* value, int32_t /*options*/)
{
    GameObject* gameObject = ComponentNativesGameObjectOf(self);
    // The converted name must live in a local until Send returns, since Send gets a bare pointer
    // into it.
    core::string method = ScriptStringToEngineString(name);
    if (gameObject != nullptr)
        Send(*gameObject, method.c_str(), value);
}

int32_t BehaviourGetEnabled(VeltoEngine::Behaviour* self)
{
    return ScriptBooleanResult(NativeObjectOrThrow<Behaviour>(self)->GetEnabled());
}

void BehaviourSetEnabled(VeltoEngine::Behaviour* self, int32_t enabled)
{
    NativeObjectOrThrow<Behaviour>(self)->SetEnabled(ScriptBoolean(enabled));
}

int32_t BehaviourGetIsActiveAndEnabled(VeltoEngine::Behaviour* self)
{
    // Reads whether the behaviour is added to its manager, not the enabled flag that get_enabled
    // reads, so the two answers can differ.
    return ScriptBooleanResult(NativeObjectOrThrow<Behaviour>(self)->IsAddedToManager());
}

// Called by the wrapper's finaliser, which always has its record.
void CoroutineReleaseCoroutine(VeltoEngine::Coroutine* self)
{
    if (self != nullptr)
        ReleaseCoroutine(static_cast<::Coroutine*>(self->m_Ptr));
}
} // namespace

// The second argument lists the script parameters without self, and must stay in step with the C++
// signature: System.Boolean and enums arrive as int32_t, System.IntPtr as void*.
void RegisterComponentNatives()
{
    RegisterEngineNative("VeltoEngine.Component::get_transform", "", &ComponentGetTransform);
    RegisterEngineNative("VeltoEngine.Component::get_gameObject", "", &ComponentGetGameObject);
    RegisterEngineNative("VeltoEngine.Component::GetComponentFastPath", "System.Type,System.IntPtr",
                         &ComponentGetComponentFastPath);
    RegisterEngineNative("VeltoEngine.Component::GetComponent", "System.String", &ComponentGetComponentByName);
    RegisterEngineNative("VeltoEngine.Component::GetComponentsForListInternal", "System.Type,System.Object",
                         &ComponentGetComponentsForListInternal);
    RegisterEngineNative("VeltoEngine.Component::CompareTag", "System.String", &ComponentCompareTag);
    // The three send natives share one parameter list and one body; the template argument alone
    // decides who gets the message.
    RegisterEngineNative("VeltoEngine.Component::SendMessage",
                         "System.String,System.Object,VeltoEngine.SendMessageOptions",
                         &ComponentSend<&SendScriptMessage>);
    RegisterEngineNative("VeltoEngine.Component::SendMessageUpwards",
                         "System.String,System.Object,VeltoEngine.SendMessageOptions",
                         &ComponentSend<&SendScriptMessageUpwards>);
    RegisterEngineNative("VeltoEngine.Component::BroadcastMessage",
                         "System.String,System.Object,VeltoEngine.SendMessageOptions",
                         &ComponentSend<&BroadcastScriptMessage>);
    RegisterEngineNative("VeltoEngine.Behaviour::get_enabled", "", &BehaviourGetEnabled);
    RegisterEngineNative("VeltoEngine.Behaviour::set_enabled", "System.Boolean", &BehaviourSetEnabled);
    RegisterEngineNative("VeltoEngine.Behaviour::get_isActiveAndEnabled", "", &BehaviourGetIsActiveAndEnabled);
    RegisterEngineNative("VeltoEngine.Coroutine::ReleaseCoroutine", "", &CoroutineReleaseCoroutine);
}
