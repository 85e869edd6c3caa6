#pragma once
// RuntimeSceneManager keeps the player's scenes: those loaded or loading, the
// active one whose level managers are installed, the scenes being integrated
// on the main thread and the scene of the objects kept across loads
// ("DontDestroyOnLoad"). It turns load requests by name or build index into a
// scene record and a LoadSceneOperation, unloads and merges scenes, and tells
// script code about scene events (SceneManager.Internal_SceneLoaded,
// Internal_SceneUnloaded, Internal_ActiveSceneChanged).
//
// Load states: 0 not loaded, 1 loading, 2 loaded, 3 unloading. Load modes: 0
// single, 1 additive, 2 the first scene at start-up.
//
// The build settings and the object destruction rules live in a module above
// this one: SceneManagerServices reaches them; without them the build has no
// scenes and nothing is destroyed. Main thread only, except the records'
// reference counts, which the loading thread touches through its operation.
#include <cstdint>
#include <set>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/transform/Transform.h"

class GameManager;
class LoadSceneOperation;
class PostLoadQueue;
class ScriptMessageId;

class VeltoScene : public ThreadSharedObject
{
public:
    enum LoadState : int32_t
    {
        kNotLoaded = 0,
        kLoading = 1,
        kLoaded = 2,
        kUnloading = 3,
    };
    static constexpr int kLevelManagerCount = 4;

    VeltoScene(MemoryLabel fileLabel, const core::string& path, const core::string& sharedAssetsFile,
               int32_t buildIndex);

    // Drops one reference; the last one frees the record.
    virtual void Release();

    int32_t GetHandle() const { return m_Handle; }
    int32_t GetBuildIndex() const { return m_BuildIndex; }
    int32_t GetLoadState() const { return m_LoadState; }
    const core::string& GetPath() const { return m_Path; }
    const core::string& GetName() const { return m_Name; }
    const core::string& GetSharedAssetsFile() const { return m_SharedAssetsFile; }
    MemoryLabel GetFileMemoryLabel() const { return m_FileMemoryLabel; }
    // Zero for every scene this player makes.
    const uint8_t* GetIdentifier() const { return m_Identifier; }
    InstanceID GetLevelManagerID(int index) const { return m_LevelManagers[index]; }
    // The level manager of slot index (0 to 3), loaded when needed; null when none.
    GameManager* GetLevelManager(int index) const;
    TransformRootListNode& GetRootList() { return m_Roots; }
    bool HasRoots() const { return !m_Roots.IsEmptyList(); }

protected:
    ~VeltoScene() override;

private:
    friend class RuntimeSceneManager;

    int32_t m_Handle;
    MemoryLabel m_FileMemoryLabel;
    core::string m_Path;
    core::string m_Name;
    core::string m_SharedAssetsFile;
    uint8_t m_Identifier[16] = {};
    int32_t m_BuildIndex;
    int32_t m_LoadState = kNotLoaded;
    InstanceID m_LevelManagers[kLevelManagerCount] = {};
    TransformRootListNode m_Roots;
};

// What the scene manager needs of the engine services module.
struct SceneManagerServices
{
    // Destroys an object with the engine's destruction rules.
    void (*destroyObject)(Object* object, bool skipDependencyCheck) = nullptr;
    int32_t (*buildSceneCount)() = nullptr;
    // The build settings' scene path at index (0 <= index < count).
    core::string (*buildScenePath)(int32_t index) = nullptr;
    // The build index of a scene name or path, or -1.
    int32_t (*findBuildScene)(const core::string& nameOrPath) = nullptr;
};
void SetSceneManagerServices(const SceneManagerServices& services);
const SceneManagerServices& GetSceneManagerServices();

// The outputs of a load request: the scene's path, the file its objects are
// read from, its shared-assets file and its build index (-1 outside the build).
struct SceneLoadInfo
{
    core::string path;
    core::string levelFile;
    core::string sharedAssetsFile;
    int32_t buildIndex = -1;
};
// False when the request names no scene of the build or of a loaded bundle.
bool ResolveSceneLoadInfo(const core::string& name, int32_t buildIndex, SceneLoadInfo& out);

class RuntimeSceneManager
{
public:
    RuntimeSceneManager();
    virtual ~RuntimeSceneManager();
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    virtual VeltoScene* FindSceneByHandle(int32_t handle) const;
    virtual void MergeScenes(VeltoScene& source, VeltoScene& destination);

    // The request resolved and queued; null (logged) when it names no scene.
    // The caller owns the answered operation's reference.
    LoadSceneOperation* LoadSceneAsync(const core::string& name, int32_t buildIndex, int32_t mode,
                                       bool completeNextFrame);
    // Makes the scene and queues its load (a single load queues an unused-asset
    // collection behind it). The caller owns the answered operation; the
    // scene, when asked for, is not retained for it. An operation that must
    // complete next frame does not wait for the frame budget.
    LoadSceneOperation* CreateSceneLoad(const core::string& path, const core::string& levelFile,
                                        const core::string& sharedAssetsFile, int32_t buildIndex, int32_t mode,
                                        bool completeNextFrame, VeltoScene** outScene = nullptr);
    // Loads the scene before it returns; the answered scene is still held by
    // the manager (null once its load unloaded it again).
    VeltoScene* LoadSceneNow(const core::string& path, const core::string& levelFile,
                             const core::string& sharedAssetsFile, int32_t buildIndex, int32_t mode);

    VeltoScene* CreateEmptyScene();
    VeltoScene* CreateAndActivateEmptyScene();

    // The active scene; while none, the scene being integrated; else null.
    VeltoScene* GetActiveScene() const;
    // The scene on top of the integrating stack, or null.
    VeltoScene* GetIntegratingScene() const;
    VeltoScene& GetDontDestroyOnLoadScene() { return *m_DontDestroyOnLoadScene; }
    bool SetActiveScene(VeltoScene& scene);
    bool UnloadScene(VeltoScene& scene);
    void UnloadAllScenes();
    void AbortLoadingScenes();
    void PushIntegratingScene(VeltoScene& scene);
    void FinishSceneLoad(VeltoScene& scene, int32_t mode);
    // Every scene not in state 0, in array order.
    void CollectScenes(dynamic_array<VeltoScene*>& out) const;
    size_t GetSceneCount() const { return m_Scenes.size(); }
    VeltoScene* GetSceneAt(size_t index) const { return m_Scenes[index]; }
    void CollectDontDestroyOnLoadReferences(std::set<InstanceID>& out) const;
    // Moves the object's root game object into the DontDestroyOnLoad scene;
    // false (a child is logged) when it cannot.
    bool DontDestroyOnLoad(Object& object);

    // The scene's level managers from the loaded objects (defaults made for
    // missing ones), and their installation into the manager table.
    static void AssignLevelManagers(VeltoScene& scene, const PostLoadQueue* loadedObjects);
    static void InstallLevelManagers(VeltoScene& scene);

private:
    void DestroyLevelManagers(VeltoScene& scene);
    void DestroyRoots(VeltoScene& scene);
    void RemoveFromScenes(VeltoScene& scene);

    dynamic_array<VeltoScene*> m_Scenes;
    dynamic_array<VeltoScene*> m_LoadingScenes;
    VeltoScene* m_ActiveScene = nullptr;
    dynamic_array<VeltoScene*> m_IntegratingScenes;
    VeltoScene* m_DontDestroyOnLoadScene;
};

// The manager, or null outside its life (start-up to shutdown).
RuntimeSceneManager* RuntimeSceneManagerInstance();
// Creates the manager and installs it where the loading code, the transforms
// and start-up find it; destroying removes it. Start-up and tests call them.
void CreateRuntimeSceneManager();
void DestroyRuntimeSceneManager();

// The player's first-scene load (build index 0, mode 2): synchronous through
// LoadSceneNow (answers null), else the queued operation, which the caller
// owns. Null without a manager.
void* LoadFirstSceneThroughManager(const char* scenePath, const char* levelFile, const char* sharedAssets, bool async);
// The manager's UnloadAllScenes, when there is a manager.
void UnloadAllScenesThroughManager();

// Links the root at the front of the scene's roots (nothing when already
// linked), or unlinks it.
void AddRootToScene(VeltoScene& scene, Transform& transform);
void RemoveRootFromScene(Transform& transform);

// "OnLevelWasLoaded" (int): sent to active game objects after single loads.
extern ScriptMessageId kOnLevelWasLoaded;
