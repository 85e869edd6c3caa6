/*
 * Gives script code its view of scenes: queries on a scene, loading by name, and the events raised
 * on scene changes. A Scene carries a handle, and its name and loaded state are asked of the
 * engine through that handle. The four load functions differ only in the flags they pass to
 * LoadSceneAsyncNameIndexInternal. Subscribers are kept in three static delegate fields, changed
 * by the add and remove functions and run by the matching Internal_ functions.
 */
#include "Scripts/VeltoEngine/SceneManagement.h"

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/VeltoEngine/ScriptDelegate.h"

namespace VeltoEngine::SceneManagement
{
Ref<System::String> Scene::GetNameInternal(int32_t handle)
{
    static InternalCall<System::String*(int32_t)> s_Call(
        "VeltoEngine.SceneManagement.Scene::GetNameInternal(System.Int32)");
    return s_Call(handle);
}

bool Scene::GetIsLoadedInternal(int32_t handle)
{
    static InternalCall<int32_t(int32_t)> s_Call(
        "VeltoEngine.SceneManagement.Scene::GetIsLoadedInternal(System.Int32)");
    return s_Call(handle) != 0;
}

Ref<System::String> Scene::Name() const
{
    // Asked anew on each call, so the answer follows the engine's present state and not that of
    // the moment the Scene was obtained.
    return GetNameInternal(m_SceneHandle);
}

bool Scene::IsLoaded() const
{
    return GetIsLoadedInternal(m_SceneHandle);
}

// Equality for a boxed argument: two boxes with the same handle are equal, though they are
// different objects.
bool Scene::Equals(Ref<System::Object> other) const
{
    System::Object* object = other.GetObject();
    // The class must match exactly before the box is opened, because the cast below reads its
    // contents as a Scene without a further check. Null is simply unequal.
    if (object == nullptr || object->GetClass() != ambrel::ClassOf<Scene>())
        return false;
    const auto* boxed = static_cast<const Scene*>(static_cast<ambrel::BoxedValue*>(object)->ValueAddress());
    return boxed->m_SceneHandle == m_SceneHandle;
}

Scene SceneManager::ActiveScene()
{
    static InternalCall<void(int32_t*)> s_Call(
        "VeltoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene(VeltoEngine.SceneManagement.Scene&)");
    Scene scene;
    // The script signature takes a Scene by reference, while the native is typed as writing one
    // 32-bit integer, so it is given the address of the handle inside the record.
    s_Call(&scene.m_SceneHandle);
    return scene;
}

// The common route of the load functions. They select the scene by name and pass -1 as the build
// index; the two booleans cross as 32-bit integers.
Ref<AsyncOperation> SceneManager::LoadSceneAsyncNameIndexInternal(Ref<System::String> name, int32_t buildIndex,
                                                                  bool additive, bool mustCompleteNextFrame)
{
    static InternalCall<AsyncOperation*(System::String*, int32_t, int32_t, int32_t)> s_Call(
        "VeltoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,System.Int32,"
        "System.Boolean,System.Boolean)");
    return s_Call(name.Get(), buildIndex, additive ? 1 : 0, mustCompleteNextFrame ? 1 : 0);
}

bool SceneManager::IsSceneInBuild(Ref<System::String> name)
{
    static InternalCall<int32_t(System::String*)> s_Call(
        "VeltoEngine.SceneManagement.SceneManager::IsSceneInBuildInternal(System.String)");
    // The native is registered under a name ending in Internal, unlike this wrapper, so the string
    // must not be changed to match the method.
    return s_Call(name.Get()) != 0;
}

void SceneManager::LoadSceneByName(Ref<System::String> name)
{
    // Takes the same asynchronous route as the other loads, with the last flag set. The returned
    // operation is dropped, so the caller has nothing through which to follow the load.
    LoadSceneAsyncNameIndexInternal(name, -1, false, true);
}

void SceneManager::LoadSceneByNameWithMode(Ref<System::String> name, LoadSceneMode mode)
{
    // A mode other than Additive counts as a single load, since only that one value is tested for.
    LoadSceneAsyncNameIndexInternal(name, -1, mode == LoadSceneMode::Additive, true);
}

Ref<AsyncOperation> SceneManager::LoadSceneAsyncByName(Ref<System::String> name)
{
    // The last flag is false here, and the operation goes back to the caller, who can follow the
    // load through it.
    return LoadSceneAsyncNameIndexInternal(name, -1, false, false);
}

Ref<AsyncOperation> SceneManager::LoadSceneAsyncWithMode(Ref<System::String> name, LoadSceneMode mode)
{
    return LoadSceneAsyncNameIndexInternal(name, -1, mode == LoadSceneMode::Additive, false);
}

void SceneManager::add_sceneLoaded(Ref<SceneLoadedAction> handler)
{
    // The static field itself is handed to the helper, which updates it in place; the same holds
    // for the other add and remove functions.
    AddToDelegateField(Statics<SceneManager>().sceneLoaded, handler);
}

void SceneManager::remove_sceneLoaded(Ref<SceneLoadedAction> handler)
{
    RemoveFromDelegateField(Statics<SceneManager>().sceneLoaded, handler);
}

void SceneManager::add_sceneUnloaded(Ref<SceneUnloadedAction> handler)
{
    AddToDelegateField(Statics<SceneManager>().s_SceneUnloaded, handler);
}

void SceneManager::remove_sceneUnloaded(Ref<SceneUnloadedAction> handler)
{
    RemoveFromDelegateField(Statics<SceneManager>().s_SceneUnloaded, handler);
}

void SceneManager::add_activeSceneChanged(Ref<ActiveSceneChangedAction> handler)
{
    AddToDelegateField(Statics<SceneManager>().s_ActiveSceneChanged, handler);
}

void SceneManager::remove_activeSceneChanged(Ref<ActiveSceneChangedAction> handler)
{
    RemoveFromDelegateField(Statics<SceneManager>().s_ActiveSceneChanged, handler);
}

void SceneManager::Internal_SceneLoaded(Scene scene, LoadSceneMode mode)
{
    // The field is null while nobody subscribes, which makes the raise do nothing. The local
    // reference keeps the tested delegate alive through the call, even if a handler changes the
    // field by subscribing or unsubscribing.
    if (Ref<SceneLoadedAction> handlers = Statics<SceneManager>().sceneLoaded)
        handlers->Invoke(scene, mode);
}

void SceneManager::Internal_SceneUnloaded(Scene scene)
{
    if (Ref<SceneUnloadedAction> handlers = Statics<SceneManager>().s_SceneUnloaded)
        handlers->Invoke(scene);
}

void SceneManager::Internal_ActiveSceneChanged(Scene previous, Scene next)
{
    if (Ref<ActiveSceneChangedAction> handlers = Statics<SceneManager>().s_ActiveSceneChanged)
        handlers->Invoke(previous, next);
}

void SceneManager::DescribeClass(ambrel::ClassBuilder<SceneManager>& c)
{
    // Registers the storage of the three events and the functions that raise them. The strings are
    // the names by which metadata knows these members, so renaming a C++ member must not alter
    // them.
    c.Flags(ambrel::kTypeAttrSealed)
        .StaticField("sceneLoaded", &s_Statics.sceneLoaded, ambrel::kFieldPrivate)
        .StaticField("s_SceneUnloaded", &s_Statics.s_SceneUnloaded, ambrel::kFieldPrivate)
        .StaticField("s_ActiveSceneChanged", &s_Statics.s_ActiveSceneChanged, ambrel::kFieldPrivate)
        .Method<&SceneManager::Internal_SceneLoaded>("Internal_SceneLoaded", ambrel::kMethodPrivate)
        .Method<&SceneManager::Internal_SceneUnloaded>("Internal_SceneUnloaded", ambrel::kMethodPrivate)
        .Method<&SceneManager::Internal_ActiveSceneChanged>("Internal_ActiveSceneChanged", ambrel::kMethodPrivate);
}

void DescribeSceneClasses(ambrel::ImageBuilder& image)
{
    constexpr const char* kNamespace = "VeltoEngine.SceneManagement";
    // The enum and the Scene record have no DescribeClass used here and are described by lambdas;
    // SceneManager is added with its own.
    image.Add<LoadSceneMode>(
        kNamespace, "LoadSceneMode",
        [](ambrel::ClassBuilder<LoadSceneMode>& c)
        { c.EnumValue("Single", LoadSceneMode::Single).EnumValue("Additive", LoadSceneMode::Additive); });
    image.Add<Scene>(kNamespace, "Scene",
                     [](ambrel::ClassBuilder<Scene>& c)
                     {
                         // Name and IsLoaded are what script code reaches through
                         // metadata on a boxed record: the invocation passes the
                         // box's value, so they read the boxed handle.
                         c.Field("m_SceneHandle", &Scene::m_SceneHandle, ambrel::kFieldPrivate)
                             .Method<&Scene::Name>("Name")
                             .Method<&Scene::IsLoaded>("IsLoaded")
                             .Method<&Scene::GetNameInternal>("GetNameInternal", ambrel::kMethodPrivate)
                             .Method<&Scene::GetIsLoadedInternal>("GetIsLoadedInternal", ambrel::kMethodPrivate);
                     });
    image.Add<SceneManager>(kNamespace, "SceneManager");
}
} // namespace VeltoEngine::SceneManagement
