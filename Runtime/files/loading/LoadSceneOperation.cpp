/*
 * Reads a scene's files on the loading thread and swaps or adds the scene on the main thread.
 * RunOnLoadingThread splits the level's objects in two: assets go through the inherited queues,
 * the scene's own objects are collected in m_SceneObjects. IntegrateStep works through the queues,
 * then reserves room for registering that batch. FinishOnMainThread destroys the old scene objects
 * unless the load is additive, registers the batch and lets ActivateScene awaken it. The hooks are
 * tested for null before each call, so a step without its hook is skipped or uses a default.
 */
#include "Runtime/files/loading/LoadSceneOperation.h"

#include <set>
#include <vector>

#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/files/assetbundles/AssetBundleManager.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/files/loading/PreloadData.h"
#include "Runtime/files/loading/PreloadQueue.h"
#include "Runtime/files/loading/UnloadUnusedAssetsOperation.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/objects/GameManager.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/serialize/ObjectMemoryTransfer.h"

namespace
{
// Object flag bit 15 (hide-flag value 4) keeps an object through the
// destruction of the previous scenes.
constexpr uint32_t kLoadSceneKeepHideFlag = 1u << (15 - Object::kHideFlagsShift);

// Level-file objects of these classes are assets, activated as they arrive; the
// rest are the scene's own objects.
constexpr int32_t kLoadSceneAssetClassIDs[] = {21 /* Material */, 213 /* Sprite */, 74 /* AnimationClip */,
                                               27 /* Texture */, 43 /* Mesh */};

// Null on either side answers false, so an object of unknown class is neither a global manager nor
// an asset, and RunOnLoadingThread treats it as the scene's own.
bool LoadSceneDerives(const RuntimeClassInfo* classInfo, const RuntimeClassInfo* base)
{
    return classInfo != nullptr && base != nullptr && IsDerivedFrom(classInfo->m_TypeIndex, base);
}

// The list must contain each class that LoadOperation activates early (74, 27 and 43). Otherwise
// ObjectRead would queue an object for activation that also belongs to the scene's batch.
bool LoadSceneIsAssetClass(const RuntimeClassInfo* classInfo)
{
    for (int32_t classID : kLoadSceneAssetClassIDs)
    {
        if (LoadSceneDerives(classInfo, FindClassByID(classID)))
            return true;
    }
    return false;
}

// The engine's callback lists take the batch under an opaque type.
LoadedObjectList* LoadSceneObjectList(PostLoadQueue& queue)
{
    return reinterpret_cast<LoadedObjectList*>(&queue);
}
} // namespace

// Takes the reference to the scene that the destructor gives back, so the record outlives the
// operation's use of it on both threads.
LoadSceneOperation::LoadSceneOperation(void* scene, const core::string& levelPath, const core::string& sharedAssetsPath,
                                       int32_t loadMode, bool needsImmediateCompletion)
    : m_Scene(scene)
    , m_LevelPath(levelPath)
    , m_SharedAssetsPath(sharedAssetsPath)
    , m_SceneObjects(kMemSerialization)
    , m_LoadMode(loadMode)
    , m_NeedsImmediateCompletion(needsImmediateCompletion)
{
    if (m_Scene != nullptr && GetSceneLoadHooks().retainScene != nullptr)
        GetSceneLoadHooks().retainScene(m_Scene);
}

LoadSceneOperation::~LoadSceneOperation()
{
    if (m_Scene != nullptr && GetSceneLoadHooks().releaseScene != nullptr)
        GetSceneLoadHooks().releaseScene(m_Scene);
}

LoadSceneOperation* LoadSceneOperation::CreateAndQueue(void* scene, const core::string& levelPath,
                                                       const core::string& sharedAssetsPath, int32_t loadMode,
                                                       bool synchronous)
{
    LoadSceneOperation* operation = new LoadSceneOperation(scene, levelPath, sharedAssetsPath, loadMode, synchronous);
    PreloadQueue& queue = PreloadQueue::Instance();
    queue.Add(*operation);
    // The unload is added after the load, so it comes behind it in the queue. The reference Create
    // answers is not needed here and is dropped at once.
    if (loadMode == kLoadSingle)
        UnloadUnusedAssetsOperation::Create(true)->Release();
    if (!synchronous)
        return operation;
    // Drain finishes the queued work before it returns, so the creator's reference can be released
    // here and the caller gets null instead of an operation to own.
    queue.Drain();
    operation->Release();
    return nullptr;
}

void LoadSceneOperation::RunOnLoadingThread()
{
    PersistentManager* manager = PersistentManagerInstance();
    if (manager == nullptr)
    {
        // Without a manager nothing is read, yet progress still reaches the value that marks the
        // end of reading.
        SetProgress(0.9f);
        return;
    }

    dynamic_array<InstanceID> preload(kMemTempAlloc);
    if (!m_SharedAssetsPath.empty())
    {
        const InstanceID preloadID = manager->InstanceIDForPath(m_SharedAssetsPath, 1);
        Object* object = nullptr;
        {
            // The registry lock covers only the lookup; it is released before the read below,
            // which runs only when the object is not in memory yet.
            ObjectRegistryLockScope registry;
            object = FindInstanceIDInMemory(preloadID);
        }
        if (object == nullptr)
            object = manager->ReadObjectByInstanceID(preloadID);
        // When the object is missing or of another class, the preload list stays empty and the
        // load goes on with the files alone.
        if (PreloadData* preloadData = ObjectCast<PreloadData>(object))
        {
            for (const PPtr<Object>& asset : preloadData->m_Assets)
                preload.PushBack(asset.GetInstanceID());
            std::vector<SharedConstString> dependencies;
            for (const core::string& name : preloadData->m_Dependencies)
                dependencies.push_back(SharedConstString(name.c_str()));
            AssetBundleManagerInstance().CollectPreloadClosure(nullptr, dependencies, preload, false, false);
        }
    }

    const core::string error = manager->LoadErrorMessage(m_LevelPath);
    if (!error.empty())
        VELTO_LOG_ERROR("%s", error.c_str());

    // Held to the end of the function, so listing the level file, reading it, taking out the
    // scene's objects and closing the files all happen under one hold.
    RecursiveLockScope managerLock(manager->GetManagerLock());
    dynamic_array<int64_t> levelPathIDs(kMemTempAlloc);
    dynamic_array<size_t> scenePositions(kMemTempAlloc);
    {
        dynamic_array<int64_t> pathIDs(kMemTempAlloc);
        dynamic_array<const RuntimeClassInfo*> classes(kMemTempAlloc);
        manager->PathIDsAndClassesInFile(m_LevelPath, pathIDs, classes);
        const RuntimeClassInfo* globalManager = GlobalGameManager::GetClassInfoStatic();
        for (size_t i = 0; i < pathIDs.size(); ++i)
        {
            const RuntimeClassInfo* classInfo = i < classes.size() ? classes[i] : nullptr;
            if (LoadSceneDerives(classInfo, globalManager))
                continue;
            // Records the index the path ID is about to get, so it must run before the PushBack.
            // For a file with a global manager, a Material and two scene objects, levelPathIDs
            // gets three entries and scenePositions holds 1 and 2.
            if (!LoadSceneIsAssetClass(classInfo))
                scenePositions.PushBack(levelPathIDs.size());
            levelPathIDs.PushBack(pathIDs[i]);
        }
    }

    LoadProgress progress;
    progress.output = GetProgressField();
    progress.weight = 0.9f;
    progress.total = static_cast<float>(preload.size() + levelPathIDs.size());
    // The cast matters: ObjectRead turns the void pointer straight back into a LoadOperation
    // pointer, so exactly that pointer type must go in.
    progress.callbacks.emplace_back(&LoadOperation::ObjectRead, static_cast<LoadOperation*>(this));

    manager->ReadObjectsByInstanceID(preload.data(), preload.size(), progress);
    preload.FreeStorage();
    if (!m_SharedAssetsPath.empty())
        manager->ReadFile(m_SharedAssetsPath, nullptr, nullptr, -1, 0, progress);
    // Queues the shared objects before the level file is read, so the main thread can start on
    // them while the level is still loading.
    CollectReadObjects();

    // Runs parallel to levelPathIDs: the ID of the object at index i lands at index i, which is
    // what lets scenePositions pick the scene's objects out afterwards.
    dynamic_array<InstanceID> levelIDs(kMemTempAlloc);
    levelIDs.ResizeFill(levelPathIDs.size(), 0);
    manager->ReadFile(m_LevelPath, levelPathIDs.data(), levelIDs.data(), static_cast<int32_t>(levelPathIDs.size()),
                      kReadFileReserveRange, progress);

    dynamic_array<InstanceID> sceneIDs(kMemTempAlloc);
    for (size_t position : scenePositions)
        sceneIDs.PushBack(levelIDs[position]);
    // Must come before the second CollectReadObjects. That call queues everything still pending,
    // and the scene's own objects would be activated one by one instead of in the batch.
    manager->TakePendingObjects(sceneIDs.data(), sceneIDs.size(), m_SceneObjects);
    // Sorted here, the main thread's activation finds the order made.
    m_SceneObjects.SortByInstanceID();
    CollectReadObjects();

    // A mounted file stays open; only files that are not mounted are closed here.
    if (!manager->IsMountedFile(m_LevelPath))
        manager->CloseFile(m_LevelPath, true);
    if (!m_SharedAssetsPath.empty() && !manager->IsMountedFile(m_SharedAssetsPath))
        manager->CloseFile(m_SharedAssetsPath, true);
    SetProgress(0.9f);
}

// Once the loading thread's step is performed and the queues are empty, the first call answers
// false and a later one true. m_ActivationStepPassed is never reset, so the extra pump happens
// once per operation.
bool LoadSceneOperation::IntegrateStep(int32_t budgetMs)
{
    if (!LoadOperation::IntegrateStep(budgetMs))
        return false;
    if (GetStatus() == kStatusPerformed && !m_ActivationStepPassed)
    {
        // Finish one pump later, so the activation step is seen at 0.9 first.
        // That pump registers and activates the whole scene at once; the ID
        // map's growth for it (a rehash of the whole table, milliseconds for
        // a large scene) is taken here instead, where nothing else is due.
        m_ActivationStepPassed = true;
        m_SceneObjects.ReserveRegistration();
        return false;
    }
    return true;
}

// Needs the batch registered already. The level managers are taken out and put in the table before
// any object awakens, and the two callbacks enclose the activation with the same handle and list.
void LoadSceneOperation::ActivateScene()
{
    const SceneLoadHooks& scenes = GetSceneLoadHooks();
    if (scenes.takeLevelManagers != nullptr)
    {
        GameManager* levelManagers[4] = {};
        scenes.takeLevelManagers(m_Scene, m_SceneObjects, levelManagers);
        // An additive load still has its level managers taken from the batch, but the table keeps
        // those of the scenes already loaded.
        if (m_LoadMode != kLoadAdditive)
        {
            for (int32_t i = 0; i < 4; ++i)
                SetManagerInTable(kFirstLevelManagerSlot + i, levelManagers[i]);
        }
    }
    const int32_t handle = scenes.sceneHandle != nullptr ? scenes.sceneHandle(m_Scene) : 0;
    GetEngineCallbacks().SceneObjectsLoaded.Invoke(handle, LoadSceneObjectList(m_SceneObjects), m_LoadMode);
    m_SceneObjects.ActivateInIDOrder(3, true);
    GetEngineCallbacks().SceneObjectsAwakened.Invoke(handle, LoadSceneObjectList(m_SceneObjects), m_LoadMode);
}

void LoadSceneOperation::FinishOnMainThread()
{
    const SceneLoadHooks& scenes = GetSceneLoadHooks();
    if (scenes.beginIntegration != nullptr)
        scenes.beginIntegration(m_Scene);
    // Empties the inherited queues before any scene object is destroyed or activated.
    LoadOperation::FinishOnMainThread();

    if (m_LoadMode == kLoadSingle || m_LoadMode == kLoadFirstScene)
    {
        PlatformLoadingServiceSlot().Get().HideKeyboard();

        // What the kept roots refer to survives the destruction of the old scenes.
        std::vector<InstanceID> flagged;
        if (scenes.collectKeptRoots != nullptr)
        {
            dynamic_array<InstanceID> roots(kMemTempAlloc);
            scenes.collectKeptRoots(roots);
            std::set<InstanceID> referenced;
            for (InstanceID root : roots)
            {
                if (Object* object = FindInstanceIDInMemory(root))
                    CollectReferencedInstanceIDs(*object, referenced);
            }
            for (InstanceID id : referenced)
            {
                Object* object = FindInstanceIDInMemory(id);
                // An object that already carries the flag is left out of the list, so the clearing
                // loop below cannot take away a flag that was set before this load.
                if (object == nullptr || (object->GetHideFlags() & kLoadSceneKeepHideFlag) != 0)
                    continue;
                object->Object::SetHideFlags(object->GetHideFlags() | kLoadSceneKeepHideFlag);
                flagged.push_back(id);
            }
        }
        AudioLevelLoadServiceSlot().Get().NotifyLevelLoad();
        EngineObjectServiceSlot().Get().UnloadAllSceneObjects();
        // The destruction may have taken some of them after all: look each up again.
        for (InstanceID id : flagged)
        {
            // Undoes only what was added above: hide flags of 1 became 5 for the unloading and
            // return to 1 here.
            if (Object* object = FindInstanceIDInMemory(id))
                object->Object::SetHideFlags(object->GetHideFlags() & ~kLoadSceneKeepHideFlag);
        }

        // The new objects are registered only after the old scene objects are unloaded, and before
        // ActivateScene works on them.
        m_SceneObjects.RegisterAll();
        ActivateScene();
        // The post-load step invokes SceneLoadCompleted itself, before its
        // upkeep; a second invocation here would step every listener twice.
        PostLoadServiceSlot().Get().FinishLevelLoad();
        // The first scene at start-up sends no such message; without the hook the build index is
        // -1.
        if (m_LoadMode == kLoadSingle)
        {
            const int32_t buildIndex = scenes.buildIndex != nullptr ? scenes.buildIndex(m_Scene) : -1;
            EngineObjectServiceSlot().Get().SendLevelWasLoaded(buildIndex);
        }
        PlatformLoadingServiceSlot().Get().RestartTimeSinceLevelLoad();
        if (m_LoadMode == kLoadFirstScene)
        {
            if (GameManager* physics = GetManagerFromTable(kPhysicsManagerSlot))
                physics->OnLoaded(0);
        }
        // The end of a single-mode load's main-thread step: the old level is
        // gone and the new objects are integrated.
        GetEngineCallbacks().SceneIntegrated.Invoke();
    }
    else
    {
        // The additive path destroys nothing and skips the level-load notices; the new objects
        // simply join the loaded ones.
        m_SceneObjects.RegisterAll();
        ActivateScene();
    }

    if (scenes.endIntegration != nullptr)
        scenes.endIntegration(m_Scene, m_LoadMode);
    // Runs after endIntegration, when the first scene is fully activated.
    if (m_LoadMode == kLoadFirstScene)
        SceneManagerLoadServiceSlot().Get().RunLoadTimeMethodsAfterFirstScene();
    // The batch has been handed over, so the list is dropped before progress reports 1.
    m_SceneObjects.Clear();
    SetProgress(1.0f);
}
