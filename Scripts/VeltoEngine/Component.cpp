/*
 * Forwards a component's requests along two routes. Some methods bind an internal call and pass
 * the component itself to the engine; the others fetch the game object with get_gameObject and let
 * it do the search or tag access. The templates in the header end in GetComponentFastPath,
 * GetComponentsIntoList, QueryOwner or one of the single searches here. No result is kept between
 * calls, so each request asks again.
 */
#include "Scripts/VeltoEngine/Component.h"

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace VeltoEngine
{
Ref<Transform> Component::get_transform()
{
    // The function-local static is built on the first call and reused for every later component.
    // Its text spells out the engine function with its parameter types, so it has to change
    // together with the engine's own name for the call.
    static InternalCall<Transform*(Component*)> s_Call("VeltoEngine.Component::get_transform()");
    return s_Call(this);
}

Ref<GameObject> Component::get_gameObject()
{
    static InternalCall<GameObject*(Component*)> s_Call("VeltoEngine.Component::get_gameObject()");
    return s_Call(this);
}

Ref<Component> Component::GetComponentOfType(Ref<System::Type> type)
{
    // A component without a game object fails on this dereference with NullReferenceException,
    // before any search starts.
    return get_gameObject()->GetComponentOfType(type);
}

Ref<Component> Component::GetComponentByName(Ref<System::String> name)
{
    // The engine's name for this call is GetComponent with a string parameter, not the C++ method
    // name; the text has to keep that spelling.
    static InternalCall<Component*(Component*, System::String*)> s_Call(
        "VeltoEngine.Component::GetComponent(System.String)");
    return s_Call(this, name.Get());
}

void Component::GetComponentFastPath(Ref<System::Type> type, void* slotEnd)
{
    // The address passed is the one just after the slot for the answer. GetComponent passes
    // &record.next, so the answer lands in record.result, which starts as null and stays null if
    // nothing is written.
    static InternalCall<void(Component*, System::Type*, void*)> s_Call(
        "VeltoEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)");
    s_Call(this, type.Get(), slotEnd);
}

Ref<System::String> Component::get_tag()
{
    return get_gameObject()->get_tag();
}

void Component::set_tag(Ref<System::String> tag)
{
    get_gameObject()->set_tag(tag);
}

bool Component::CompareTag(Ref<System::String> tag)
{
    static InternalCall<int32_t(Component*, System::String*)> s_Call(
        "VeltoEngine.Component::CompareTag(System.String)");
    // The call is declared with an int32_t result, and any nonzero value counts as a match.
    return s_Call(this, tag.Get()) != 0;
}

void Component::SendMessage(Ref<System::String> name, Ref<System::Object> value, SendMessageOptions options)
{
    static InternalCall<void(Component*, System::String*, System::Object*, int32_t)> s_Call(
        "VeltoEngine.Component::SendMessage(System.String,System.Object,VeltoEngine.SendMessageOptions)");
    // The value may be null: SendMessageByName passes nullptr for a message without an argument.
    // The options cross as a plain int32_t, so the enum's numbers are part of the contract with
    // the engine.
    s_Call(this, name.Get(), value.GetObject(), static_cast<int32_t>(options));
}

void Component::SendMessageUpwards(Ref<System::String> name, Ref<System::Object> value, SendMessageOptions options)
{
    static InternalCall<void(Component*, System::String*, System::Object*, int32_t)> s_Call(
        "VeltoEngine.Component::SendMessageUpwards(System.String,System.Object,VeltoEngine.SendMessageOptions)");
    s_Call(this, name.Get(), value.GetObject(), static_cast<int32_t>(options));
}

void Component::BroadcastMessage(Ref<System::String> name, Ref<System::Object> value, SendMessageOptions options)
{
    static InternalCall<void(Component*, System::String*, System::Object*, int32_t)> s_Call(
        "VeltoEngine.Component::BroadcastMessage(System.String,System.Object,VeltoEngine.SendMessageOptions)");
    s_Call(this, name.Get(), value.GetObject(), static_cast<int32_t>(options));
}

void Component::GetComponentsIntoList(Ref<System::Type> type, Ref<System::Object> list)
{
    // Raised before the engine is called, under the parameter name \"results\", so the native side
    // never receives a null list.
    if (list.GetObject() == nullptr)
        ambrel::RaiseArgumentNull("results");
    // The list travels as a plain System.Object, which lets one native entry point serve List of T
    // for any T the template form is used with.
    static InternalCall<void(Component*, System::Type*, System::Object*)> s_Call(
        "VeltoEngine.Component::GetComponentsForListInternal(System.Type,System.Object)");
    s_Call(this, type.Get(), list.GetObject());
}

Ref<Component> Component::GetComponentInChildrenOfType(Ref<System::Type> type, bool includeInactive)
{
    return get_gameObject()->GetComponentInChildren(type, includeInactive);
}

Ref<Array<Component>> Component::GetComponentsInChildrenOfType(Ref<System::Type> type, bool includeInactive)
{
    return get_gameObject()->GetComponentsInChildrenOfType(type, includeInactive);
}

Ref<Component> Component::GetComponentInParentOfType(Ref<System::Type> type)
{
    // Takes no includeInactive choice, unlike the array form below, which passes one on.
    return get_gameObject()->GetComponentInParent(type);
}

Ref<Array<Component>> Component::GetComponentsInParentOfType(Ref<System::Type> type, bool includeInactive)
{
    return get_gameObject()->GetComponentsInParentOfType(type, includeInactive);
}

Ref<Array<Component>> Component::GetComponentsOfType(Ref<System::Type> type)
{
    return get_gameObject()->GetComponentsOfType(type);
}

Ref<System::Array> Component::QueryOwner(Ref<System::Type> type, bool typed, bool recursive, bool includeInactive,
                                         bool towardParents, Ref<System::Object> list)
{
    // One query serves the typed templates. A null list asks for the result as an array, which
    // GetComponents and its relatives return; the IntoList forms pass their list and ignore the
    // return value. GetComponents passes recursive false with includeInactive true.
    return get_gameObject()->GetComponentsInternal(type, typed, recursive, includeInactive, towardParents, list);
}

void Component::DescribeClass(ambrel::ClassBuilder<Component>& c)
{
    // Each method is registered under its C++ name, which can differ from the name in its internal
    // call: GetComponentByName is one such case.
    c.Parent<Object>()
        .Method<&Component::get_transform>("get_transform")
        .Method<&Component::get_gameObject>("get_gameObject")
        .Method<&Component::GetComponentOfType>("GetComponentOfType")
        .Method<&Component::GetComponentByName>("GetComponentByName")
        .Method<&Component::GetComponentInChildrenOfType>("GetComponentInChildrenOfType")
        .Method<&Component::GetComponentsInChildrenOfType>("GetComponentsInChildrenOfType")
        .Method<&Component::GetComponentInParentOfType>("GetComponentInParentOfType")
        .Method<&Component::GetComponentsInParentOfType>("GetComponentsInParentOfType")
        .Method<&Component::GetComponentsOfType>("GetComponentsOfType")
        .Method<&Component::get_tag>("get_tag")
        .Method<&Component::set_tag>("set_tag")
        .Method<&Component::CompareTag>("CompareTag")
        .Method<&Component::SendMessage>("SendMessage")
        .Method<&Component::SendMessageUpwards>("SendMessageUpwards")
        .Method<&Component::BroadcastMessage>("BroadcastMessage");
}
} // namespace VeltoEngine
