// Natives of VeltoEngine.GameObject: component lookups, activity, layers,
// tags, messages, creation and the search by path.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptMessageSend.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/TagManager.h"
#include "Runtime/services/ComponentAddition.h"
#include "Runtime/services/ScriptFacingServices.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Component.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
using ScriptGameObject = VeltoEngine::GameObject;

// Shared body of the three single-result lookups that follow. It packs the request into a
// ComponentSearch and casts the manager's answer to a component wrapper, so each caller picks its
// variant through recursive, includeInactive and direction alone.
VeltoEngine::Component* GameObjectNativesSearch(GameObject* gameObject, System::Type* type, bool recursive,
                                                bool includeInactive, int32_t direction)
{
    // Without a script manager the lookup ends as "not found" instead of raising. The callers
    // resolve self while building the arguments, so a dead object has already raised before this
    // test runs.
    MonoManager* manager = MonoManagerInstance();
    if (manager == nullptr)
        return nullptr;
    ComponentSearch search;
    search.gameObject = gameObject;
    search.type = type;
    search.recursive = recursive;
    // One object is asked for instead of an array, which is what the cast to Component below
    // relies on. GameObjectGetComponentsInternal leaves this flag alone and casts to an array.
    search.singleResult = true;
    search.includeInactive = includeInactive;
    search.direction = direction;
    search.useSearchTypeAsArrayType = true;
    return WrapperAs<VeltoEngine::Component>(manager->SearchComponents(search));
}

VeltoEngine::Component* GameObjectGetComponent(ScriptGameObject* self, System::Type* type)
{
    // Not recursive, so the search stays on the object itself. Passing true for includeInactive
    // lets the lookup work on an inactive object as well.
    return GameObjectNativesSearch(NativeObjectOrThrow<GameObject>(self), type, false, true, 0);
}

VeltoEngine::Component* GameObjectGetComponentInChildren(ScriptGameObject* self, System::Type* type,
                                                         int32_t includeInactive)
{
    return GameObjectNativesSearch(NativeObjectOrThrow<GameObject>(self), type, true, ScriptBoolean(includeInactive),
                                   0);
}

VeltoEngine::Component* GameObjectGetComponentInParent(ScriptGameObject* self, System::Type* type)
{
    // Direction 1 turns the recursive search towards the ancestors. Inactive objects are left out
    // here, and script code has no argument to change that.
    return GameObjectNativesSearch(NativeObjectOrThrow<GameObject>(self), type, true, false, 1);
}

// General form behind the lookups that return several components. The four flags arrive as 32-bit
// integers and pass through ScriptBoolean before use; resultList is handed on as it comes, null
// included.
System::Array* GameObjectGetComponentsInternal(ScriptGameObject* self, System::Type* type, int32_t typed,
                                               int32_t recursive, int32_t includeInactive, int32_t ancestors,
                                               System::Object* resultList)
{
    // Resolved before the manager is looked up, so a dead self raises even when a missing manager
    // would have made the answer null.
    GameObject* gameObject = NativeObjectOrThrow<GameObject>(self);
    MonoManager* manager = MonoManagerInstance();
    if (manager == nullptr)
        return nullptr;
    ComponentSearch search;
    search.gameObject = gameObject;
    search.type = type;
    search.resultList = resultList;
    search.recursive = ScriptBoolean(recursive);
    search.includeInactive = ScriptBoolean(includeInactive);
    // Same numbering as in the single-result lookups: ancestors = 1 gives direction 1, the value
    // GameObjectGetComponentInParent passes, and ancestors = 0 gives direction 0.
    search.direction = ScriptBoolean(ancestors) ? 1 : 0;
    search.useSearchTypeAsArrayType = ScriptBoolean(typed);
    // static_cast does no check at run time. It holds because singleResult is not set on this
    // search, so a change to that flag has to change this cast too.
    return static_cast<System::Array*>(manager->SearchComponents(search));
}

// The slot before slotEnd is written before any raise.
void GameObjectGetComponentFastPath(ScriptGameObject* self, System::Type* type, void* slotEnd)
{
    // slotEnd points just past the result slot, so the slot begins one pointer width lower. With
    // 8-byte pointers and slotEnd at 0x1008, the result goes to 0x1000. The function returns void,
    // and this slot is how the component reaches the caller.
    System::Object** slot = reinterpret_cast<System::Object**>(static_cast<char*>(slotEnd) - sizeof(void*));
    // The null-returning conversion is used here because NativeObjectOrThrow would leave the
    // function before the slot had been cleared.
    GameObject* gameObject = NativeObjectOrNullTyped<GameObject>(self);
    if (gameObject == nullptr)
    {
        *slot = nullptr;
        // The code below counts on this call not returning: past this block gameObject is taken to
        // be non-null.
        RaiseNullObjectException();
    }
    // A missing manager stores null as well, so the slot holds a defined value on each way out.
    MonoManager* manager = MonoManagerInstance();
    *slot = manager != nullptr ? manager->GetComponentFast(gameObject, type) : nullptr;
}

VeltoEngine::Transform* GameObjectGetTransform(ScriptGameObject* self)
{
    // Goes from the script object to its native object, on to the native transform, and back to
    // that transform's own script wrapper.
    return WrapperAs<VeltoEngine::Transform>(ScriptWrapperOf(NativeObjectOrThrow<GameObject>(self)->GetTransform()));
}

int32_t GameObjectGetLayer(ScriptGameObject* self)
{
    return static_cast<int32_t>(NativeObjectOrThrow<GameObject>(self)->GetLayer());
}

void GameObjectSetLayer(ScriptGameObject* self, int32_t layer)
{
    // The cast does not check the range: a layer of -1 reaches SetLayer as 4294967295.
    NativeObjectOrThrow<GameObject>(self)->SetLayer(static_cast<uint32_t>(layer));
}

void GameObjectSetActive(ScriptGameObject* self, int32_t active)
{
    NativeObjectOrThrow<GameObject>(self)->SetActive(ScriptBoolean(active));
}

int32_t GameObjectGetActiveSelf(ScriptGameObject* self)
{
    // ScriptBooleanResult is the counterpart of ScriptBoolean: it turns a native bool into the
    // 32-bit integer these calls return to script code.
    return ScriptBooleanResult(NativeObjectOrThrow<GameObject>(self)->IsSelfActive());
}

int32_t GameObjectGetActiveInHierarchy(ScriptGameObject* self)
{
    return ScriptBooleanResult(NativeObjectOrThrow<GameObject>(self)->IsActiveInHierarchy());
}

void GameObjectSetActiveRecursively(ScriptGameObject* self, int32_t active)
{
    NativeObjectOrThrow<GameObject>(self)->SetActiveRecursively(ScriptBoolean(active));
}

System::String* GameObjectGetTag(ScriptGameObject* self)
{
    GameObject* gameObject = NativeObjectOrThrow<GameObject>(self);
    const TagManager* tags = TagManagerInstance();
    // The object stores its tag as a number and the tag manager holds the names. A missing manager
    // and a number without a name raise the same error, so tags is non-null and the name non-empty
    // at the return.
    if (tags == nullptr || tags->NameFromTag(gameObject->GetTag()).empty())
        RaiseVeltoException("GameObject has undefined tag!");
    return NewScriptString(tags->NameFromTag(gameObject->GetTag()).c_str());
}

// Name errors are only logged (with the object's ID, 0 when it is gone); a
// dead self raises only once the name is known to be good.
void GameObjectSetTag(ScriptGameObject* self, System::String* name)
{
    // Fetched before any check because both error logs below attach it, and unlike the conversion
    // at the end it does not raise for a dead object.
    const InstanceID instanceID = InstanceIDOfScriptObject(self);
    if (name == nullptr)
    {
        EngineLog("Tag: tag name is null.", 0, "", 0, kLogModeError, instanceID);
        return;
    }
    core::string text = ScriptStringToEngineString(name);
    const TagManager* tags = TagManagerInstance();
    // -1 covers a missing tag manager as well as an unknown name, so both take the same path of
    // logging and leaving the tag unchanged.
    const int32_t tag = tags != nullptr ? tags->TagFromName(text) : -1;
    if (tag == -1)
    {
        core::string message("Tag: ", kMemString);
        message += text;
        message += " is not defined.";
        EngineLog(message.c_str(), 0, "", 0, kLogModeError, instanceID);
        return;
    }
    // The -1 test has to come before this narrowing: cast to 16 bits, -1 would become 65535 and be
    // stored as if it were a real tag.
    NativeObjectOrThrow<GameObject>(self)->SetTag(static_cast<uint16_t>(tag));
}

ScriptGameObject* GameObjectFindGameObjectWithTag(System::String* name)
{
    // The name is turned into a tag number first and the object is searched by that number. Name
    // errors are left to TagFromScriptString, not logged here as GameObjectSetTag does.
    return WrapperAs<ScriptGameObject>(ScriptWrapperOf(FindGameObjectWithTag(TagFromScriptString(name))));
}

// The sending function is a template argument, so one body serves both SendMessage and
// BroadcastMessage while each still gets a plain function pointer of its own for registration.
template <bool (*Send)(GameObject&, const char*, ScriptingObjectPtr)>
void GameObjectSend(ScriptGameObject* self, System::String* name, System::Object* value, int32_t /*options*/)
{
    GameObject* gameObject = NativeObjectOrThrow<GameObject>(self);
    // Kept in a local so that the characters behind c_str() stay alive for the whole of Send,
    // which may run script code.
    core::string method = ScriptStringToEngineString(name);
    Send(*gameObject, method.c_str(), value);
}

VeltoEngine::Component* GameObjectAddComponentWithType(ScriptGameObject* self, System::Type* type)
{
    GameObject* gameObject = NativeObjectOrThrow<GameObject>(self);
    return WrapperAs<VeltoEngine::Component>(ScriptWrapperOf(AddComponentOfType(*gameObject, type)));
}

// A registered, active game object with a transform, made by the engine's
// game-object creation, so the transform is added under the component rules
// (its reset, the added-component notice and its load) like any other.
GameObject* GameObjectNativesNewWithTransform(const char* name)
{
    return CreateGameObjectWithComponents(name != nullptr ? name : "New Game Object", {"Transform"});
}

void GameObjectInternalCreateGameObject(ScriptGameObject* wrapper, System::String* name)
{
    core::string text = ScriptStringToEngineString(name);
    // The test is on name and not on text, so a null name falls back to "New Game Object" while an
    // empty script string is passed on as an empty name.
    GameObject* gameObject = GameObjectNativesNewWithTransform(name != nullptr ? text.c_str() : nullptr);
    // The script object exists before its native half; this ties the two together. With a null
    // wrapper the native object is still created but nothing is bound to it.
    if (gameObject != nullptr && wrapper != nullptr)
        BindScriptWrapper(wrapper, gameObject);
}

ScriptGameObject* GameObjectFind(System::String* path)
{
    core::string text = ScriptStringToEngineString(path);
    // An empty path is answered with null before any search starts.
    if (text.empty())
        return nullptr;
    Transform* found = Transform::FindByAbsolutePath(text.c_str());
    // The search works on transforms, so the game object is reached through the transform found.
    // No match gives null, not an exception.
    return found != nullptr ? WrapperAs<ScriptGameObject>(ScriptWrapperOf(found->GetGameObject())) : nullptr;
}
} // namespace

// Pairs each script method's name and parameter types with its native function. For instance
// methods the list leaves out self, which the native function takes first: get_layer is registered
// with "" although GameObjectGetLayer has one parameter.
void RegisterGameObjectNatives()
{
    RegisterEngineNative("VeltoEngine.GameObject::GetComponent", "System.Type", &GameObjectGetComponent);
    RegisterEngineNative("VeltoEngine.GameObject::GetComponentFastPath", "System.Type,System.IntPtr",
                         &GameObjectGetComponentFastPath);
    RegisterEngineNative("VeltoEngine.GameObject::GetComponentInChildren", "System.Type,System.Boolean",
                         &GameObjectGetComponentInChildren);
    RegisterEngineNative("VeltoEngine.GameObject::GetComponentInParent", "System.Type",
                         &GameObjectGetComponentInParent);
    // The four Booleans stand for typed, recursive, includeInactive and ancestors, in that order.
    // All are int32_t on the native side, so swapping two of them would still compile and quietly
    // change the search.
    RegisterEngineNative("VeltoEngine.GameObject::GetComponentsInternal",
                         "System.Type,System.Boolean,System.Boolean,System.Boolean,System.Boolean,System.Object",
                         &GameObjectGetComponentsInternal);
    RegisterEngineNative("VeltoEngine.GameObject::get_transform", "", &GameObjectGetTransform);
    RegisterEngineNative("VeltoEngine.GameObject::get_layer", "", &GameObjectGetLayer);
    RegisterEngineNative("VeltoEngine.GameObject::set_layer", "System.Int32", &GameObjectSetLayer);
    RegisterEngineNative("VeltoEngine.GameObject::SetActive", "System.Boolean", &GameObjectSetActive);
    RegisterEngineNative("VeltoEngine.GameObject::get_activeSelf", "", &GameObjectGetActiveSelf);
    RegisterEngineNative("VeltoEngine.GameObject::get_activeInHierarchy", "", &GameObjectGetActiveInHierarchy);
    RegisterEngineNative("VeltoEngine.GameObject::SetActiveRecursively", "System.Boolean",
                         &GameObjectSetActiveRecursively);
    RegisterEngineNative("VeltoEngine.GameObject::get_tag", "", &GameObjectGetTag);
    RegisterEngineNative("VeltoEngine.GameObject::set_tag", "System.String", &GameObjectSetTag);
    RegisterEngineNative("VeltoEngine.GameObject::FindGameObjectWithTag", "System.String",
                         &GameObjectFindGameObjectWithTag);
    RegisterEngineNative("VeltoEngine.GameObject::SendMessage",
                         "System.String,System.Object,VeltoEngine.SendMessageOptions",
                         &GameObjectSend<&SendScriptMessage>);
    RegisterEngineNative("VeltoEngine.GameObject::BroadcastMessage",
                         "System.String,System.Object,VeltoEngine.SendMessageOptions",
                         &GameObjectSend<&BroadcastScriptMessage>);
    RegisterEngineNative("VeltoEngine.GameObject::Internal_AddComponentWithType", "System.Type",
                         &GameObjectAddComponentWithType);
    // The game object is listed as an ordinary parameter here, matching the wrapper argument,
    // rather than being left out as self is in the instance methods.
    RegisterEngineNative("VeltoEngine.GameObject::Internal_CreateGameObject", "VeltoEngine.GameObject,System.String",
                         &GameObjectInternalCreateGameObject);
    RegisterEngineNative("VeltoEngine.GameObject::Find", "System.String", &GameObjectFind);
}
