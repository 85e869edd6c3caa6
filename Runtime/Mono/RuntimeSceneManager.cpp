/*
 * Keeps the list of scenes and carries each record from loading to loaded to unloaded. A load
 * request puts a new record in the scene and loading arrays and queues an operation; the loading
 * code then calls back through a hook table to start integration, collect the level managers and
 * finish, which marks the scene loaded and may make it active. Unloading moves the active role
 * away first, then takes down roots, level managers and record in that order. Records are
 * reference counted, with one reference for each of the two arrays, while the active pointer and
 * the integration stack hold none. The free functions share one manager pointer.
 */
#include "Runtime/Mono/RuntimeSceneManager.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/files/assetbundles/AssetBundleManager.h"
#include "Runtime/files/loading/LoadSceneOperation.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/files/loading/PreloadQueue.h"
#include "Runtime/files/loading/UnloadUnusedAssetsOperation.h"
#include "Runtime/files/loading/UnusedAssetCollector.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/objects/Component.h"
#include "Runtime/objects/GameManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/PostLoadQueue.h"
#include "Runtime/objects/serialize/ObjectMemoryTransfer.h"
#include "Runtime/transform/TransformHierarchy.h"

ScriptMessageId kOnLevelWasLoaded("OnLevelWasLoaded", kMessageSendToScripts, nullptr, "int");

namespace
{
// Set and cleared only by CreateRuntimeSceneManager and DestroyRuntimeSceneManager. It is null
// while the manager is being constructed or destroyed, so the callbacks below test it on every
// call.
RuntimeSceneManager* s_RuntimeSceneManager = nullptr;
// Functions supplied from outside. Any of them may be null, so each use tests its pointer first.
SceneManagerServices s_SceneManagerServices;

// The path's last component without its extension.
core::string SceneManagerNameFromPath(const core::string& path)
{
    // One pass finds both ends: for "Assets/v1.2/Boss.v2.scene" start ends up after the last slash
    // and end at the last dot, which gives "Boss.v2". A path without slash or dot is returned
    // whole.
    const char* text = path.c_str();
    size_t start = 0;
    size_t end = path.size();
    for (size_t i = 0; i < path.size(); ++i)
    {
        if (text[i] == '/')
        {
            start = i + 1;
            // Forgets a dot seen in a directory name. Without this, "v1.2/Boss" would leave end
            // before start and the length would wrap to a huge value.
            end = path.size();
        }
        else if (text[i] == '.')
            end = i;
    }
    return core::string(std::string(text + start, end - start).c_str());
}

core::string SceneManagerFormat(const char* format, int32_t value)
{
    // The format must take exactly one int. Longer output would be cut at 63 characters; the two
    // formats used here stay near 30 even for the longest int.
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return core::string(text);
}

// Binds the call to one method of the script class cache, chosen by member pointer. False means
// that the cache is not built or the method was not found, and the notifiers then return without a
// message.
bool SceneManagerScriptMethod(ScriptMethodHandle ScriptingClassCache::*member, ScriptCall& call)
{
    ScriptingClassCache* cache = ScriptingClassCacheIfBuilt();
    if (cache == nullptr || (cache->*member).method == nullptr)
        return false;
    call.InitStatic((cache->*member).method);
    return true;
}

void SceneManagerNotifyUnloaded(int32_t handle)
{
    ScriptCall call;
    if (!SceneManagerScriptMethod(&ScriptingClassCache::sceneManagerInternalSceneUnloaded, call))
        return;
    call.PushStruct(&handle);
    call.Run();
}

// Listens to the event raised by SetActiveScene; previous is 0 when no scene was active before.
void SceneManagerNotifyActiveChanged(int32_t previous, int32_t current)
{
    ScriptCall call;
    if (!SceneManagerScriptMethod(&ScriptingClassCache::sceneManagerInternalActiveSceneChanged, call))
        return;
    call.PushStruct(&previous);
    call.PushStruct(&current);
    call.Run();
}

void SceneManagerNotifyLoaded(int32_t handle, int32_t mode)
{
    ScriptCall call;
    if (!SceneManagerScriptMethod(&ScriptingClassCache::sceneManagerInternalSceneLoaded, call))
        return;
    call.PushStruct(&handle);
    call.PushEnum(mode);
    call.Run();
}

// Reports the level managers of the listed scenes as in use while unused assets are being marked.
// A scene knows its managers only by instance ID, and only the active scene's are installed in the
// manager table, so those of the other scenes could otherwise look unreferenced.
void SceneManagerMarkLevelManagers(ObjectReferenceMapping* mapping)
{
    if (mapping == nullptr || s_RuntimeSceneManager == nullptr)
        return;
    for (size_t i = 0; i < s_RuntimeSceneManager->GetSceneCount(); ++i)
    {
        const VeltoScene* scene = s_RuntimeSceneManager->GetSceneAt(i);
        for (int slot = 0; slot < VeltoScene::kLevelManagerCount; ++slot)
        {
            if (scene->GetLevelManagerID(slot) != 0)
                mapping->MarkReachableInstanceID(scene->GetLevelManagerID(slot));
        }
    }
}

// The loading code's side of a scene.
VeltoScene* SceneOf(void* scene)
{
    // The loading code carries scenes as void pointers. The cast is right only for a pointer that
    // started as a VeltoScene pointer.
    return static_cast<VeltoScene*>(scene);
}

// Built once during static initialisation, before any manager exists. That is why the functions
// capture nothing and read s_RuntimeSceneManager at the time of each call.
const SceneLoadHooks kSceneManagerLoadHooks = []
{
    SceneLoadHooks hooks;
    hooks.retainScene = [](void* scene) { SceneOf(scene)->AddRef(); };
    hooks.releaseScene = [](void* scene) { SceneOf(scene)->Release(); };
    hooks.sceneHandle = [](void* scene) { return SceneOf(scene)->GetHandle(); };
    hooks.buildIndex = [](void* scene) { return SceneOf(scene)->GetBuildIndex(); };
    hooks.beginIntegration = [](void* scene)
    {
        if (s_RuntimeSceneManager != nullptr)
            s_RuntimeSceneManager->PushIntegratingScene(*SceneOf(scene));
    };
    hooks.endIntegration = [](void* scene, int32_t mode)
    {
        if (s_RuntimeSceneManager != nullptr)
            s_RuntimeSceneManager->FinishSceneLoad(*SceneOf(scene), mode);
    };
    hooks.takeLevelManagers = [](void* scene, PostLoadQueue& queue, GameManager* out[4])
    {
        // The slots must be assigned before they are read back. An output entry is null where no
        // manager could be found or made, and kLevelManagerCount must not exceed the four entries
        // of out.
        RuntimeSceneManager::AssignLevelManagers(*SceneOf(scene), &queue);
        for (int i = 0; i < VeltoScene::kLevelManagerCount; ++i)
            out[i] = SceneOf(scene)->GetLevelManager(i);
    };
    hooks.collectKeptRoots = [](dynamic_array<InstanceID>& out)
    {
        if (s_RuntimeSceneManager == nullptr)
            return;
        // The list is a ring whose head is part of the scene and owns no transform, so the walk
        // starts at the node after the head and stops on reaching the head again.
        TransformRootListNode& roots = s_RuntimeSceneManager->GetDontDestroyOnLoadScene().GetRootList();
        for (TransformRootListNode* node = roots.GetNext(); node != &roots; node = node->GetNext())
        {
            if (GameObject* gameObject = node->GetOwner()->GetGameObject())
                out.PushBack(gameObject->GetInstanceID());
        }
    };
    return hooks;
}();

VeltoScene* SceneManagerLoadingScene()
{
    return s_RuntimeSceneManager != nullptr ? s_RuntimeSceneManager->GetIntegratingScene() : nullptr;
}

VeltoScene* SceneManagerActiveScene()
{
    return s_RuntimeSceneManager != nullptr ? s_RuntimeSceneManager->GetActiveScene() : nullptr;
}

TransformRootListNode* SceneManagerRootList(VeltoScene* scene)
{
    return scene != nullptr ? &scene->GetRootList() : nullptr;
}

// The entries are matched to the members by position, so their order must follow the struct's
// declaration.
const TransformSceneServices kSceneManagerTransformServices = {&SceneManagerLoadingScene, &SceneManagerActiveScene,
                                                               &SceneManagerRootList};

// Takes a root out of its scene's list without destroying it. With logLeftover set it first
// reports the root as an error, reading the name while the object is still at hand.
void SceneManagerUnlinkRoot(Transform& transform, bool logLeftover)
{
    if (logLeftover)
    {
        GameObject* gameObject = transform.GetGameObject();
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Unloading a scene left the root %s linked after its destruction; it was unlinked",
                        gameObject != nullptr ? gameObject->GetName() : "");
    }
    RemoveRootTransform(transform);
}
} // namespace

// ---------------------------------------------------------------------------
// VeltoScene

VeltoScene::VeltoScene(MemoryLabel fileLabel, const core::string& path, const core::string& sharedAssetsFile,
                       int32_t buildIndex)
    : m_Handle(AllocateInstanceID())
    , m_FileMemoryLabel(fileLabel)
    , m_Path(path)
    , m_Name(SceneManagerNameFromPath(path))
    , m_SharedAssetsFile(sharedAssetsFile)
    , m_BuildIndex(buildIndex)
{
    // Links the head to itself. The walks and IsEmptyList rely on that ring, so it must exist
    // before the first root is added.
    m_Roots.MakeEmptyList();
}

VeltoScene::~VeltoScene()
{
    // Roots that outlive the record must not keep links into it.
    while (!m_Roots.IsEmptyList())
        RemoveRootTransform(*m_Roots.GetNext()->GetOwner());
}

// May delete the record, so a caller must not touch the scene afterwards unless another reference
// keeps it alive. The label has to match the one the records are allocated with.
void VeltoScene::Release()
{
    Unref(kMemSceneManager);
}

GameManager* VeltoScene::GetLevelManager(int index) const
{
    if (index < 0 || index >= kLevelManagerCount || m_LevelManagers[index] == 0)
        return nullptr;
    // The ID is resolved anew on each call, so a manager destroyed in the meantime does not leave
    // a stale pointer here. An object of another class fails the cast and gives null.
    return ObjectCast<GameManager>(ResolveInstanceID(m_LevelManagers[index]));
}

void SetSceneManagerServices(const SceneManagerServices& services)
{
    s_SceneManagerServices = services;
}

const SceneManagerServices& GetSceneManagerServices()
{
    return s_SceneManagerServices;
}

// ---------------------------------------------------------------------------
// Requests

bool ResolveSceneLoadInfo(const core::string& name, int32_t buildIndex, SceneLoadInfo& out)
{
    // Index -1 means a search by name; any other index is taken as a position in the build list
    // and the name is ignored. The output is reset first and may be partly filled on failure, so
    // it counts only when the result is true.
    out = SceneLoadInfo();
    const SceneManagerServices& services = s_SceneManagerServices;
    const int32_t count = services.buildSceneCount != nullptr ? services.buildSceneCount() : 0;
    if (buildIndex == -1)
    {
        core::string scenePath;
        core::string sceneFile;
        PersistentManager* persistent = PersistentManagerInstance();
        // A scene from an asset bundle wins over a build scene of the same name, but only if its
        // file is mounted. Otherwise the search goes on in the build list.
        if (AssetBundleManagerInstance().ResolveScenePath(name, scenePath, sceneFile) && !scenePath.empty() &&
            !sceneFile.empty() && persistent != nullptr && persistent->IsMountedFile(sceneFile))
        {
            out.path = scenePath;
            out.levelFile = sceneFile;
            out.sharedAssetsFile = sceneFile + ".sharedAssets";
            return true;
        }
        out.buildIndex = services.findBuildScene != nullptr ? services.findBuildScene(name) : -1;
    }
    else
    {
        out.buildIndex = buildIndex;
        // Any index outside the list fails, a negative one as much as one past
        // its end: nothing is read before the list.
        if (buildIndex < 0 || buildIndex >= count)
            return false;
    }
    // Index 3 in a list of 5 gives "level3" here and "sharedassets3.assets" below. An index of 5
    // was already refused above, and a name that was not found arrives as -1 and skips this block.
    if (out.buildIndex >= 0 && out.buildIndex < count && services.buildScenePath != nullptr)
    {
        out.path = services.buildScenePath(out.buildIndex);
        out.levelFile = SceneManagerFormat("level%d", out.buildIndex);
    }
    // Both are empty only if the block above was skipped. An empty path from the service still
    // counts as found, because the level file name is set along with it.
    if (out.path.empty() && out.levelFile.empty())
        return false;
    out.sharedAssetsFile = SceneManagerFormat("sharedassets%d.assets", out.buildIndex);
    return true;
}

// ---------------------------------------------------------------------------
// RuntimeSceneManager

RuntimeSceneManager::RuntimeSceneManager()
    : m_Scenes(kMemDynamicArray)
    , m_LoadingScenes(kMemDynamicArray)
    , m_IntegratingScenes(kMemDynamicArray)
    , m_DontDestroyOnLoadScene(VELTO_NEW(VeltoScene, kMemSceneManager, kMemSceneManager,
                                         core::string("DontDestroyOnLoad"), core::string(), -1))
{
    // This scene never passes through a load, so its state is set by hand. It is not part of
    // m_Scenes, and code that walks that array does not see it.
    m_DontDestroyOnLoadScene->m_LoadState = VeltoScene::kLoaded;
    GetEngineCallbacks().SceneUnloading.Register(&SceneManagerNotifyUnloaded);
    GetEngineCallbacks().ActiveSceneChanged.Register(&SceneManagerNotifyActiveChanged);
    GetEngineCallbacks().UnusedAssetsMarked.Register(&SceneManagerMarkLevelManagers);
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    // The callbacks go first, so that no event reaches them while the scenes are being released.
    GetEngineCallbacks().SceneUnloading.Unregister(&SceneManagerNotifyUnloaded);
    GetEngineCallbacks().ActiveSceneChanged.Unregister(&SceneManagerNotifyActiveChanged);
    GetEngineCallbacks().UnusedAssetsMarked.Unregister(&SceneManagerMarkLevelManagers);
    m_ActiveScene = nullptr;
    // A scene still loading is in both arrays and holds a reference for each, so releasing it in
    // both loops is correct. Roots that are still linked are unlinked by the scene's destructor
    // when the last reference goes.
    for (VeltoScene* scene : m_LoadingScenes)
        scene->Release();
    for (VeltoScene* scene : m_Scenes)
        scene->Release();
    m_DontDestroyOnLoadScene->Release();
}

VeltoScene* RuntimeSceneManager::FindSceneByHandle(int32_t handle) const
{
    // 0 stands for no scene, the same value SetActiveScene reports when there was no previous one.
    if (handle == 0)
        return nullptr;
    for (VeltoScene* scene : m_Scenes)
    {
        if (scene->m_Handle == handle)
            return scene;
    }
    return m_DontDestroyOnLoadScene->m_Handle == handle ? m_DontDestroyOnLoadScene : nullptr;
}

LoadSceneOperation* RuntimeSceneManager::LoadSceneAsync(const core::string& name, int32_t buildIndex, int32_t mode,
                                                        bool completeNextFrame)
{
    SceneLoadInfo info;
    // The message depends on how the scene was asked for: index 7 in a list of 3 gets the first,
    // -1 with the name "Arena" the second, and -1 with an empty name the third. The caller gets
    // null in each case.
    if (!ResolveSceneLoadInfo(name, buildIndex, info))
    {
        if (buildIndex >= 0)
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "Scene with build index: %d couldn't be loaded because it has not been added to the build "
                            "settings.\nTo add a scene to the build settings use the menu File->Build Settings...",
                            buildIndex);
        else if (!name.empty())
            EngineLogFormat(
                __FILE__, __LINE__, kLogModeError,
                "Scene '%s' couldn't be loaded because it has not been added to the build settings or the "
                "AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu File->Build "
                "Settings...",
                name.c_str());
        else
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "Cannot load scene: Invalid scene name (empty string) and invalid build index %d",
                            buildIndex);
        return nullptr;
    }
    return CreateSceneLoad(info.path, info.levelFile, info.sharedAssetsFile, info.buildIndex, mode, completeNextFrame);
}

LoadSceneOperation* RuntimeSceneManager::CreateSceneLoad(const core::string& path, const core::string& levelFile,
                                                         const core::string& sharedAssetsFile, int32_t buildIndex,
                                                         int32_t mode, bool completeNextFrame, VeltoScene** outScene)
{
    VeltoScene* scene = VELTO_NEW(VeltoScene, kMemSceneManager, kMemSceneLoad, path, sharedAssetsFile, buildIndex);
    // The reference the record is born with belongs to this array; the AddRef below is for
    // m_LoadingScenes. Both entries are made before the operation is queued, so that
    // FinishSceneLoad can find the scene.
    m_Scenes.PushBack(scene);
    scene->m_LoadState = VeltoScene::kLoading;
    scene->AddRef();
    m_LoadingScenes.PushBack(scene);
    // Handed out without a reference of its own, so the pointer is good only as long as something
    // else keeps the scene.
    if (outScene != nullptr)
        *outScene = scene;
    LoadSceneOperation* operation = new LoadSceneOperation(scene, levelFile, sharedAssetsFile, mode, completeNextFrame);
    PreloadQueue::Instance().Add(*operation);
    // A single load leaves the old scenes' assets behind: collect them after it.
    if (mode == LoadSceneOperation::kLoadSingle)
        UnloadUnusedAssetsOperation::Create(true)->Release();
    // The caller receives a reference to the operation and has to release it, as LoadSceneNow
    // does.
    return operation;
}

VeltoScene* RuntimeSceneManager::LoadSceneNow(const core::string& path, const core::string& levelFile,
                                              const core::string& sharedAssetsFile, int32_t buildIndex, int32_t mode)
{
    VeltoScene* scene = nullptr;
    LoadSceneOperation* operation = CreateSceneLoad(path, levelFile, sharedAssetsFile, buildIndex, mode, true, &scene);
    // Runs the queue until it is empty, which also completes operations queued earlier. The scene
    // may be gone by then, so its pointer is only compared with the managed ones and not followed.
    PreloadQueue::Instance().Drain();
    operation->Release();
    for (VeltoScene* managed : m_Scenes)
    {
        if (managed == scene)
            return scene;
    }
    return nullptr;
}

VeltoScene* RuntimeSceneManager::CreateEmptyScene()
{
    VeltoScene* scene = VELTO_NEW(VeltoScene, kMemSceneManager, kMemSceneManager, core::string(), core::string(), -1);
    m_Scenes.PushBack(scene);
    // With no loaded objects to pick from, the level managers are newly made. They are in place
    // before the state becomes loaded, because from then on SetActiveScene accepts the scene and
    // installs them.
    AssignLevelManagers(*scene, nullptr);
    scene->m_LoadState = VeltoScene::kLoaded;
    return scene;
}

VeltoScene* RuntimeSceneManager::CreateAndActivateEmptyScene()
{
    VeltoScene* scene = CreateEmptyScene();
    SetActiveScene(*scene);
    return scene;
}

VeltoScene* RuntimeSceneManager::GetActiveScene() const
{
    // While the first scene is still integrating, no scene is active yet; the one being integrated
    // answers instead, so the result can be set although m_ActiveScene is null.
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    return GetIntegratingScene();
}

VeltoScene* RuntimeSceneManager::GetIntegratingScene() const
{
    return m_IntegratingScenes.empty() ? nullptr : m_IntegratingScenes.back();
}

// Accepts only a loaded scene other than the current one and the persistent one. Repeating the
// call for the active scene returns false and raises no event.
bool RuntimeSceneManager::SetActiveScene(VeltoScene& scene)
{
    if (scene.m_LoadState != VeltoScene::kLoaded || m_ActiveScene == &scene || &scene == m_DontDestroyOnLoadScene)
        return false;
    VeltoScene* previous = m_ActiveScene;
    // The pointer and the manager table are both switched before the event, so listeners already
    // see the new scene with its own managers.
    m_ActiveScene = &scene;
    InstallLevelManagers(scene);
    GetEngineCallbacks().ActiveSceneChanged.Invoke(previous != nullptr ? previous->m_Handle : 0, scene.m_Handle);
    return true;
}

void RuntimeSceneManager::DestroyRoots(VeltoScene& scene)
{
    // Walk a snapshot once: a destruction may unlink other roots, or be
    // refused and leave its root linked, and neither may loop this walk.
    std::vector<InstanceID> roots;
    TransformRootListNode& list = scene.m_Roots;
    for (TransformRootListNode* node = list.GetNext(); node != &list; node = node->GetNext())
    {
        if (GameObject* gameObject = node->GetOwner()->GetGameObject())
            roots.push_back(gameObject->GetInstanceID());
    }
    for (InstanceID id : roots)
    {
        // Looks only among objects in memory: a root that went away with an earlier one in this
        // walk gives null and is skipped.
        GameObject* gameObject = ObjectCast<GameObject>(FindInstanceIDInMemory(id));
        if (gameObject == nullptr)
            continue;
        if (s_SceneManagerServices.destroyObject != nullptr)
            s_SceneManagerServices.destroyObject(gameObject, false);
    }
    // Catches roots whose destruction was refused, those without a game object and, if no destroy
    // service is set, the whole list. Each turn unlinks one root, so the loop ends.
    while (!list.IsEmptyList())
        SceneManagerUnlinkRoot(*list.GetNext()->GetOwner(), true);
}

void RuntimeSceneManager::DestroyLevelManagers(VeltoScene& scene)
{
    for (int i = 0; i < VeltoScene::kLevelManagerCount; ++i)
    {
        GameManager* manager = scene.GetLevelManager(i);
        // Cleared before the object is destroyed, so code that runs during the destruction does
        // not find the dying manager through the scene.
        scene.m_LevelManagers[i] = 0;
        if (manager != nullptr && s_SceneManagerServices.destroyObject != nullptr)
            s_SceneManagerServices.destroyObject(manager, false);
    }
}

void RuntimeSceneManager::RemoveFromScenes(VeltoScene& scene)
{
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        if (m_Scenes[i] == &scene)
        {
            m_Scenes.Erase(i);
            // Drops the array's reference, which may delete the scene. UnloadScene therefore calls
            // this last, and AbortLoadingScenes still holds the loading reference when it does.
            scene.Release();
            return;
        }
    }
}

bool RuntimeSceneManager::UnloadScene(VeltoScene& scene)
{
    bool managed = false;
    int32_t loadedCount = 0;
    for (VeltoScene* entry : m_Scenes)
    {
        managed = managed || entry == &scene;
        loadedCount += entry->m_LoadState == VeltoScene::kLoaded ? 1 : 0;
    }
    // Refusing the unloading state stops a nested call from script code from tearing down the same
    // scene twice.
    if (!managed || scene.m_LoadState == VeltoScene::kLoading || scene.m_LoadState == VeltoScene::kUnloading)
        return false;
    // Only fully loaded scenes count: with one loaded and one still loading, the loaded one cannot
    // be unloaded yet.
    if (scene.m_LoadState == VeltoScene::kLoaded && loadedCount == 1)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeWarning,
                        "Unloading the last loaded scene %s(build index: %d), is not supported. Please use "
                        "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                        scene.m_Path.c_str(), scene.m_BuildIndex);
        return false;
    }

    // The array keeps its reference until the end; the events below may reach
    // script code that asks for scenes again.
    scene.m_LoadState = VeltoScene::kUnloading;
    // The active role moves before anything is destroyed, so code run by the destruction sees a
    // scene that stays. The unloading state set above also keeps that code from making this scene
    // active again.
    if (m_ActiveScene == &scene)
    {
        for (VeltoScene* other : m_Scenes)
        {
            if (other != &scene && other->m_LoadState == VeltoScene::kLoaded)
            {
                SetActiveScene(*other);
                // Leaving the loop here also matters because the event inside SetActiveScene can
                // reach script code that changes m_Scenes during the walk.
                break;
            }
        }
        // The active pointer holds no reference, so it must not be left on a record that is about
        // to go.
        if (m_ActiveScene == &scene)
            m_ActiveScene = nullptr;
    }
    DestroyRoots(scene);
    // Raised while the record is still listed, so a listener can find the scene by its handle. The
    // roots are gone by now, but the level managers still exist.
    GetEngineCallbacks().SceneUnloading.Invoke(scene.m_Handle);
    DestroyLevelManagers(scene);
    scene.m_LoadState = VeltoScene::kNotLoaded;
    RemoveFromScenes(scene);
    return true;
}

void RuntimeSceneManager::MergeScenes(VeltoScene& source, VeltoScene& destination)
{
    if (&source == &destination)
        return;
    // Move the roots in their order to the front of the destination's list.
    std::vector<Transform*> moved;
    for (TransformRootListNode* node = source.m_Roots.GetNext(); node != &source.m_Roots; node = node->GetNext())
        moved.push_back(node->GetOwner());
    // Each root goes to the front, so the walk runs backwards: with source A, B and destination C,
    // adding B gives B, C and adding A gives A, B, C. The separate vector is needed because moving
    // a node changes the links being walked.
    for (auto it = moved.rbegin(); it != moved.rend(); ++it)
    {
        // Must come first, since AddRootToScene ignores a transform that is still linked in a
        // list.
        RemoveRootTransform(**it);
        AddRootToScene(destination, **it);
    }
    // Raised before the source is unloaded, so both handles still name managed scenes.
    GetEngineCallbacks().ScenesMerged.Invoke(source.m_Handle, destination.m_Handle);
    UnloadScene(source);
}

void RuntimeSceneManager::UnloadAllScenes()
{
    std::vector<int32_t> handles;
    for (VeltoScene* scene : m_Scenes)
    {
        if (scene->m_LoadState == VeltoScene::kLoaded)
            handles.push_back(scene->m_Handle);
    }
    // The handles are gathered first because a listener may change m_Scenes. All loaded scenes are
    // announced before the first one is taken down.
    for (int32_t handle : handles)
        GetEngineCallbacks().SceneUnloading.Invoke(handle);

    m_ActiveScene = nullptr;
    const std::vector<VeltoScene*> scenes(m_Scenes.begin(), m_Scenes.end());
    m_Scenes.Clear();
    for (VeltoScene* scene : scenes)
    {
        if (scene->m_LoadState == VeltoScene::kLoading)
        {
            // A scene still loading goes back into the array together with the reference it
            // already had, so no AddRef is needed.
            m_Scenes.PushBack(scene);
            continue;
        }
        if (scene->m_LoadState == VeltoScene::kLoaded)
        {
            DestroyLevelManagers(*scene);
            // Unlike UnloadScene, this only unlinks the roots and does not destroy their objects;
            // there is also no rule here that one loaded scene must stay.
            while (!scene->m_Roots.IsEmptyList())
                RemoveRootTransform(*scene->m_Roots.GetNext()->GetOwner());
            scene->m_LoadState = VeltoScene::kNotLoaded;
        }
        scene->Release();
    }
}

void RuntimeSceneManager::AbortLoadingScenes()
{
    const std::vector<VeltoScene*> loading(m_LoadingScenes.begin(), m_LoadingScenes.end());
    m_LoadingScenes.Clear();
    for (VeltoScene* scene : loading)
    {
        scene->m_LoadState = VeltoScene::kNotLoaded;
        while (!scene->m_Roots.IsEmptyList())
            RemoveRootTransform(*scene->m_Roots.GetNext()->GetOwner());
        // Gives up the reference of m_Scenes, while the one that belonged to m_LoadingScenes keeps
        // the record valid until the release below.
        RemoveFromScenes(*scene);
        scene->Release();
    }
}

void RuntimeSceneManager::PushIntegratingScene(VeltoScene& scene)
{
    // A stack, so a load begun during another's integration ends first. It takes no reference and
    // relies on those held elsewhere.
    m_IntegratingScenes.PushBack(&scene);
}

void RuntimeSceneManager::FinishSceneLoad(VeltoScene& scene, int32_t mode)
{
    if (m_IntegratingScenes.empty())
        return;
    // The state change applies to the top of the stack, while the script notification names the
    // scene passed in. Beginnings and ends must therefore be properly nested for the two to agree.
    VeltoScene* top = m_IntegratingScenes.back();
    top->m_LoadState = VeltoScene::kLoaded;
    m_IntegratingScenes.PopBack();
    for (size_t i = 0; i < m_LoadingScenes.size(); ++i)
    {
        if (m_LoadingScenes[i] == top)
        {
            m_LoadingScenes.Erase(i);
            top->Release(); // the operation still holds one
            break;
        }
    }
    // Tests the member and not GetActiveScene, which could answer with an outer scene that is
    // still integrating. The loaded state has to be set by now, or SetActiveScene would refuse the
    // scene.
    if (m_ActiveScene == nullptr)
        SetActiveScene(*top);
    // Comes last, so script listeners find the scene loaded and an active scene chosen.
    SceneManagerNotifyLoaded(scene.m_Handle, mode);
}

void RuntimeSceneManager::CollectScenes(dynamic_array<VeltoScene*>& out) const
{
    for (VeltoScene* scene : m_Scenes)
    {
        // Scenes that are loading or unloading are included. The results are appended to what out
        // already holds, and the persistent scene is left out because it is not in m_Scenes.
        if (scene->m_LoadState != VeltoScene::kNotLoaded)
            out.PushBack(scene);
    }
}

void RuntimeSceneManager::CollectDontDestroyOnLoadReferences(std::set<InstanceID>& out) const
{
    // Starts from an empty set, so earlier contents are lost, unlike in CollectScenes.
    out.clear();
    TransformRootListNode& roots = m_DontDestroyOnLoadScene->m_Roots;
    for (TransformRootListNode* node = roots.GetNext(); node != &roots; node = node->GetNext())
    {
        if (GameObject* gameObject = node->GetOwner()->GetGameObject())
            CollectReferencedInstanceIDs(*gameObject, out);
    }
}

bool RuntimeSceneManager::DontDestroyOnLoad(Object& object)
{
    GameObject* gameObject = nullptr;
    // A component stands for the game object it sits on. An object that leads to no game object is
    // refused without a message, whereas a child object gets the warning below.
    if (Velto::Component* component = ObjectCast<Velto::Component>(&object))
        gameObject = component->GetGameObject();
    else
        gameObject = ObjectCast<GameObject>(&object);
    if (gameObject == nullptr)
        return false;
    Transform* transform = gameObject->GetTransform();
    if (transform == nullptr || transform->GetParent() != nullptr)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeWarning,
                        "DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
        return false;
    }
    // The transform has to leave its old list first, or the add would do nothing. An object that
    // is already persistent is moved to the front of the list and still returns true.
    RemoveRootFromScene(*transform);
    AddRootToScene(*m_DontDestroyOnLoadScene, *transform);
    return true;
}

void RuntimeSceneManager::AssignLevelManagers(VeltoScene& scene, const PostLoadQueue* loadedObjects)
{
    ManagerTable& table = GetManagerTable();
    // Overwrites the IDs without destroying what they named, so this is meant for a scene that has
    // no level managers yet.
    for (int i = 0; i < VeltoScene::kLevelManagerCount; ++i)
        scene.m_LevelManagers[i] = 0;
    for (int i = 0; i < VeltoScene::kLevelManagerCount; ++i)
    {
        const RuntimeClassInfo* classInfo = table.classes[kFirstLevelManagerSlot + i];
        if (classInfo == nullptr)
            continue;
        if (loadedObjects != nullptr)
        {
            for (const PostLoadQueue::Entry& entry : loadedObjects->GetQueue(0))
            {
                // The class must match exactly; an object of a derived class does not fill the
                // slot.
                if (entry.classInfo != classInfo)
                    continue;
                // The first loaded manager of a class wins. Further ones are reported and skipped,
                // but not destroyed here.
                if (scene.m_LevelManagers[i] != 0)
                {
                    EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Multiple managers are loaded of type: %s",
                                    classInfo->m_ClassName);
                    continue;
                }
                if (ObjectCast<LevelGameManager>(entry.object) != nullptr)
                    scene.m_LevelManagers[i] = entry.instanceID;
            }
        }
        if (scene.m_LevelManagers[i] != 0)
            continue;
        // Reached when the loaded objects held no usable manager for this slot. If none can be
        // made either, the ID stays 0 and GetLevelManager answers null.
        Object* made = Object::Produce(classInfo, 0, kMemBaseObject, 0);
        if (made == nullptr)
            continue;
        made->Reset();
        made->OnLoaded(0);
        made->SetName(classInfo->m_ClassName);
        scene.m_LevelManagers[i] = made->GetInstanceID();
    }
}

void RuntimeSceneManager::InstallLevelManagers(VeltoScene& scene)
{
    for (int i = 0; i < VeltoScene::kLevelManagerCount; ++i)
    {
        // A slot without a manager in this scene is skipped, so the table keeps whatever it held
        // there before.
        if (GameManager* manager = scene.GetLevelManager(i))
            SetManagerInTable(kFirstLevelManagerSlot + i, manager);
    }
}

// ---------------------------------------------------------------------------
// Life and the root lists

RuntimeSceneManager* RuntimeSceneManagerInstance()
{
    return s_RuntimeSceneManager;
}

void CreateRuntimeSceneManager()
{
    if (s_RuntimeSceneManager != nullptr)
        return;
    s_RuntimeSceneManager = VELTO_NEW(RuntimeSceneManager, kMemSceneManager);
    // The hooks are installed after the pointer is set, so that a call through them finds the
    // manager.
    SetSceneLoadHooks(kSceneManagerLoadHooks);
    SetTransformSceneServices(&kSceneManagerTransformServices);
}

void DestroyRuntimeSceneManager()
{
    if (s_RuntimeSceneManager == nullptr)
        return;
    // Takes things down in the opposite order: the loading and transform code lose their entry
    // points first, then the pointer is cleared, and only then is the manager deleted. Callbacks
    // that run during the deletion therefore see no manager.
    SetSceneLoadHooks(SceneLoadHooks());
    SetTransformSceneServices(nullptr);
    RuntimeSceneManager* manager = s_RuntimeSceneManager;
    s_RuntimeSceneManager = nullptr;
    VELTO_DELETE(manager, kMemSceneManager);
}

void AddRootToScene(VeltoScene& scene, Transform& transform)
{
    TransformRootListNode& node = transform.GetRootListNode();
    // A transform that is already linked stays where it is, even if that is another scene's list.
    // To move one, call RemoveRootFromScene first.
    if (node.IsInList())
        return;
    node.InsertAfter(scene.GetRootList());
    // The scene pointer and the list position must change together, as other code may ask the
    // transform which scene it belongs to.
    transform.SetRootListScene(&scene);
}

void RemoveRootFromScene(Transform& transform)
{
    RemoveRootTransform(transform);
}

void* LoadFirstSceneThroughManager(const char* scenePath, const char* levelFile, const char* sharedAssets, bool async)
{
    if (s_RuntimeSceneManager == nullptr)
        return nullptr;
    // Only the asynchronous form returns the operation, whose reference the caller must release.
    // The blocking form returns null even when the load succeeds, so null says nothing about
    // failure there.
    if (async)
        return s_RuntimeSceneManager->CreateSceneLoad(scenePath, levelFile, sharedAssets, 0,
                                                      LoadSceneOperation::kLoadFirstScene, false);
    s_RuntimeSceneManager->LoadSceneNow(scenePath, levelFile, sharedAssets, 0, LoadSceneOperation::kLoadFirstScene);
    return nullptr;
}

void UnloadAllScenesThroughManager()
{
    if (s_RuntimeSceneManager != nullptr)
        s_RuntimeSceneManager->UnloadAllScenes();
}
