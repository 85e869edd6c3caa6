/*
 * Forwards script-facing game object operations to the engine. A method here typically holds one
 * function-local static InternalCall, built from the native's full signature string on first use,
 * and passes it the object and the raw pointers behind its Ref arguments. Construction must come
 * first, because the later instance calls identify the engine object by this same script object.
 * The plural component queries share one general native call and differ only in the flags they
 * pass. DescribeClass finally publishes the methods to the script runtime under their script
 * names.
 */
#include "Scripts/VeltoEngine/GameObject.h"

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace VeltoEngine
{
// Passes a null name on to the one-argument form; no default name is chosen on this side.
void GameObject::Ctor()
{
    Ctor(nullptr);
}

// The other two constructors both end up here, so this is the single place where the engine object
// is requested.
void GameObject::Ctor(Ref<System::String> name)
{
    // The base part is constructed before the object is handed to the native, which receives this
    // pointer.
    Object::Ctor();
    // The template signature has to agree with the string: the instance comes first as a pointer,
    // then the listed parameters. The compiler cannot check one against the other, so change both
    // together.
    static InternalCall<void(GameObject*, System::String*)> s_Call(
        "VeltoEngine.GameObject::Internal_CreateGameObject(VeltoEngine.GameObject,System.String)");
    s_Call(this, name.Get());
}

// Creates the object first and then adds the components, since AddComponentOfType passes this
// object to the engine and needs it already created.
void GameObject::Ctor(Ref<System::String> name, Ref<Array<System::Type>> components)
{
    Ctor(name);
    // The count is read once. Entries are added in array order, a type listed twice is requested
    // twice, and an empty array adds nothing. The components returned by the calls are dropped.
    int32_t count = components->Count();
    for (int32_t i = 0; i < count; ++i)
        AddComponentOfType((*components)[i]);
}

Ref<Component> GameObject::AddComponentOfType(Ref<System::Type> type)
{
    static InternalCall<Component*(GameObject*, System::Type*)> s_Call(
        "VeltoEngine.GameObject::Internal_AddComponentWithType(System.Type)");
    // The native answers with a raw object pointer, which the return type wraps in a Ref; the
    // other methods returning objects work the same way.
    return s_Call(this, type.Get());
}

Ref<Transform> GameObject::get_transform()
{
    static InternalCall<Transform*(GameObject*)> s_Call("VeltoEngine.GameObject::get_transform()");
    return s_Call(this);
}

int32_t GameObject::get_layer()
{
    static InternalCall<int32_t(GameObject*)> s_Call("VeltoEngine.GameObject::get_layer()");
    return s_Call(this);
}

void GameObject::set_layer(int32_t layer)
{
    static InternalCall<void(GameObject*, int32_t)> s_Call("VeltoEngine.GameObject::set_layer(System.Int32)");
    s_Call(this, layer);
}

void GameObject::SetActive(bool active)
{
    // Booleans cross into the native as int32_t although the signature string says System.Boolean,
    // hence the explicit 1 or 0 here and in the other setters.
    static InternalCall<void(GameObject*, int32_t)> s_Call("VeltoEngine.GameObject::SetActive(System.Boolean)");
    s_Call(this, active ? 1 : 0);
}

bool GameObject::get_activeSelf()
{
    static InternalCall<int32_t(GameObject*)> s_Call("VeltoEngine.GameObject::get_activeSelf()");
    // The native's answer is an int32_t, and comparing with zero turns any nonzero value into
    // true.
    return s_Call(this) != 0;
}

bool GameObject::get_activeInHierarchy()
{
    static InternalCall<int32_t(GameObject*)> s_Call("VeltoEngine.GameObject::get_activeInHierarchy()");
    return s_Call(this) != 0;
}

void GameObject::SetActiveRecursively(bool active)
{
    static InternalCall<void(GameObject*, int32_t)> s_Call(
        "VeltoEngine.GameObject::SetActiveRecursively(System.Boolean)");
    s_Call(this, active ? 1 : 0);
}

Ref<System::String> GameObject::get_tag()
{
    static InternalCall<System::String*(GameObject*)> s_Call("VeltoEngine.GameObject::get_tag()");
    return s_Call(this);
}

void GameObject::set_tag(Ref<System::String> tag)
{
    static InternalCall<void(GameObject*, System::String*)> s_Call("VeltoEngine.GameObject::set_tag(System.String)");
    s_Call(this, tag.Get());
}

// A static lookup: the native signature has no instance parameter, so only the tag is passed.
Ref<GameObject> GameObject::FindGameObjectWithTag(Ref<System::String> tag)
{
    static InternalCall<GameObject*(System::String*)> s_Call(
        "VeltoEngine.GameObject::FindGameObjectWithTag(System.String)");
    return s_Call(tag.Get());
}

Ref<GameObject> GameObject::Find(Ref<System::String> name)
{
    static InternalCall<GameObject*(System::String*)> s_Call("VeltoEngine.GameObject::Find(System.String)");
    return s_Call(name.Get());
}

// Looks up by a type known at run time and returns the component directly. The GetComponent
// template in the header uses GetComponentFastPath instead, which returns its answer through
// memory.
Ref<Component> GameObject::GetComponentOfType(Ref<System::Type> type)
{
    static InternalCall<Component*(GameObject*, System::Type*)> s_Call(
        "VeltoEngine.GameObject::GetComponent(System.Type)");
    return s_Call(this, type.Get());
}

// Returns nothing itself: the native reports through slotEnd, so the caller must pass an address
// inside a live record laid out as the native expects.
void GameObject::GetComponentFastPath(Ref<System::Type> type, void* slotEnd)
{
    static InternalCall<void(GameObject*, System::Type*, void*)> s_Call(
        "VeltoEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)");
    s_Call(this, type.Get(), slotEnd);
}

Ref<Component> GameObject::GetComponentInChildren(Ref<System::Type> type, bool includeInactive)
{
    static InternalCall<Component*(GameObject*, System::Type*, int32_t)> s_Call(
        "VeltoEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)");
    return s_Call(this, type.Get(), includeInactive ? 1 : 0);
}

Ref<Component> GameObject::GetComponentInParent(Ref<System::Type> type)
{
    static InternalCall<Component*(GameObject*, System::Type*)> s_Call(
        "VeltoEngine.GameObject::GetComponentInParent(System.Type)");
    return s_Call(this, type.Get());
}

// Common path of all the plural queries. The flags travel as four adjacent int32_t values, so
// swapping two of them still compiles but asks a different question. Keep the order typed,
// recursive, includeInactive, towardParents.
Ref<System::Array> GameObject::GetComponentsInternal(Ref<System::Type> type, bool typed, bool recursive,
                                                     bool includeInactive, bool towardParents, Ref<System::Object> list)
{
    static InternalCall<System::Array*(GameObject*, System::Type*, int32_t, int32_t, int32_t, int32_t, System::Object*)>
        s_Call("VeltoEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,"
               "System.Boolean,System.Boolean,System.Object)");
    // The list goes over as a plain object pointer; a null list asks for an array as the answer
    // instead.
    return s_Call(this, type.Get(), typed ? 1 : 0, recursive ? 1 : 0, includeInactive ? 1 : 0, towardParents ? 1 : 0,
                  list.GetObject());
}

// Asks about this object alone and always includes inactive ones: the flags become 0, 0, 1, 0 with
// no list. The untyped result is then viewed as an array of Component.
Ref<Array<Component>> GameObject::GetComponentsOfType(Ref<System::Type> type)
{
    return Ref<Array<Component>>::FromObject(
        GetComponentsInternal(type, false, false, true, false, nullptr).GetObject());
}

// Recursive and away from the parents: with includeInactive false the native receives 0, 1, 0, 0,
// and with true 0, 1, 1, 0.
Ref<Array<Component>> GameObject::GetComponentsInChildrenOfType(Ref<System::Type> type, bool includeInactive)
{
    return Ref<Array<Component>>::FromObject(
        GetComponentsInternal(type, false, true, includeInactive, false, nullptr).GetObject());
}

// Differs from the children query only in the last flag: with includeInactive false the native
// receives 0, 1, 0, 1.
Ref<Array<Component>> GameObject::GetComponentsInParentOfType(Ref<System::Type> type, bool includeInactive)
{
    return Ref<Array<Component>>::FromObject(
        GetComponentsInternal(type, false, true, includeInactive, true, nullptr).GetObject());
}

void GameObject::SendMessage(Ref<System::String> name, Ref<System::Object> value, SendMessageOptions options)
{
    static InternalCall<void(GameObject*, System::String*, System::Object*, int32_t)> s_Call(
        "VeltoEngine.GameObject::SendMessage(System.String,System.Object,VeltoEngine.SendMessageOptions)");
    // The enum is passed as its integer value, so the numbering of SendMessageOptions has to match
    // the engine's.
    s_Call(this, name.Get(), value.GetObject(), static_cast<int32_t>(options));
}

void GameObject::BroadcastMessage(Ref<System::String> name, Ref<System::Object> value, SendMessageOptions options)
{
    static InternalCall<void(GameObject*, System::String*, System::Object*, int32_t)> s_Call(
        "VeltoEngine.GameObject::BroadcastMessage(System.String,System.Object,VeltoEngine.SendMessageOptions)");
    s_Call(this, name.Get(), value.GetObject(), static_cast<int32_t>(options));
}

// The strings are the names scripts look up, independent of the C++ names: GetComponentOfType, for
// example, is published as GetComponent. Renaming a C++ method is therefore harmless to scripts as
// long as its string stays.
void GameObject::DescribeClass(ambrel::ClassBuilder<GameObject>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    // Ctor is overloaded and GetComponentInChildren also exists as a template, so the casts below
    // are needed to pick one exact function; without them the member pointers would be ambiguous.
    c.Parent<Object>()
        .Constructor<static_cast<void (GameObject::*)()>(&GameObject::Ctor)>()
        .Constructor<static_cast<void (GameObject::*)(Ref<System::String>)>(&GameObject::Ctor)>()
        .Constructor<static_cast<void (GameObject::*)(Ref<System::String>, Ref<Array<System::Type>>)>(
            &GameObject::Ctor)>()
        .Method<&GameObject::AddComponentOfType>("AddComponentOfType")
        .Method<&GameObject::get_transform>("get_transform")
        .Method<&GameObject::get_layer>("get_layer")
        .Method<&GameObject::set_layer>("set_layer")
        .Method<&GameObject::SetActive>("SetActive")
        .Method<&GameObject::get_activeSelf>("get_activeSelf")
        .Method<&GameObject::get_activeInHierarchy>("get_activeInHierarchy")
        .Method<&GameObject::get_tag>("get_tag")
        .Method<&GameObject::set_tag>("set_tag")
        .Method<&GameObject::FindGameObjectWithTag>("FindGameObjectWithTag", kStatic)
        .Method<&GameObject::Find>("Find", kStatic)
        .Method<&GameObject::GetComponentOfType>("GetComponent")
        .Method<static_cast<Ref<Component> (GameObject::*)(Ref<System::Type>, bool)>(
            &GameObject::GetComponentInChildren)>("GetComponentInChildren")
        .Method<&GameObject::GetComponentInParent>("GetComponentInParent")
        .Method<&GameObject::GetComponentsOfType>("GetComponentsOfType")
        .Method<&GameObject::GetComponentsInChildrenOfType>("GetComponentsInChildrenOfType")
        .Method<&GameObject::GetComponentsInParentOfType>("GetComponentsInParentOfType")
        .Method<&GameObject::SendMessage>("SendMessage")
        .Method<&GameObject::BroadcastMessage>("BroadcastMessage");
}
} // namespace VeltoEngine
