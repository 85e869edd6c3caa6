#include "Runtime/player/PlayerStartup.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Audio/IAudio.h"
#include "Runtime/Mono/BehaviourExecutionOrder.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/core/Containers/CommonStrings.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/core/Utilities/EngineVersion.h"
#include "Runtime/core/Utilities/LogOnce.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/camera/CameraShellServices.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/services/ScreenshotShellService.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/KeyboardBridge.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Runtime/platform/PluginMessageQueue.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/SystemInformation.h"
#include "Runtime/platform/TouchTable.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/player/EngineClassRegistrations.h"
#include "Runtime/player/PlayerCameraHooks.h"
#include "Runtime/player/PlayerRenderTextureHooks.h"
#include "Runtime/player/PlayerSplashHooks.h"
#include "Runtime/player/PlayerShaderHooks.h"
#include "Runtime/player/PlayerFramePhases.h"
#include "Runtime/player/PlayerServices.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"
#include "Runtime/services/ActiveObjectMessages.h"
#include "Runtime/player/PlayerGfxDeviceHooks.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/transform/RenderGroupManager.h"
#include "Runtime/transform/Transform.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#ifndef VELTO_BUILD_REVISION
#define VELTO_BUILD_REVISION "000000000000"
#endif

namespace
{
ScriptMessageId kOnApplicationPause("OnApplicationPause", kMessageSendToScripts,
                                    GetMessageParameterClass(kMessageParameterBool));
ScriptMessageId kOnApplicationFocus("OnApplicationFocus", kMessageSendToScripts,
                                    GetMessageParameterClass(kMessageParameterBool));
ScriptMessageId kOnApplicationQuit("OnApplicationQuit", kMessageSendToScripts);

bool s_RuntimeInitialized = false;
ThreadId s_MainThread{};
bool s_GraphicsInitialized = false;
bool s_EngineInitialized = false;
bool s_Focused = false;
int s_Argc = 0;
const char* const* s_Argv = nullptr;
std::string s_VersionBanner;
// The data folder of the engine start, where the global managers' files are.
std::string s_DataFolder;

const PlayerServiceHooks& Services() { return GetPlayerServiceHooks(); }

template <typename... Args>
void Call(void (*function)(Args...), Args... args)
{
    if (function != nullptr)
        function(args...);
}

// The render group manager's frame update lives in player-loop slot 85 while
// the manager exists; the common-name index is built with the runtime.
void PlayerRuntimeInitialize(void*)
{
    if (CommonStringIndexInstance() == nullptr)
        CommonStringIndex::Create();
    SetPlayerLoopSlot(85, &RenderGroupManagerUpdate);
}

void PlayerRuntimeCleanup(void*)
{
    if (GetPlayerLoopSlot(85) == &RenderGroupManagerUpdate)
        SetPlayerLoopSlot(85, nullptr);
    if (CommonStringIndexInstance() != nullptr)
        CommonStringIndex::Destroy();
}

const int s_PlayerRuntimeRegistration =
    RuntimeInitRegistration(0, &PlayerRuntimeInitialize, &PlayerRuntimeCleanup, 1, nullptr);

void CullingQueuedCallbacksOnExit() { Call(Services().runCullingSceneQueuedCallbacks); }

// Neither persistent nor hidden with hide-flag value 4 (flag mask 0x108000).
bool IsSceneObject(const Object& object) { return !object.IsPersistent() && (object.GetHideFlags() & 4u) == 0; }

void DestroyWithRules(GameObject& gameObject)
{
    if (Services().destroyObjectWithRules != nullptr)
        Services().destroyObjectWithRules(gameObject.GetInstanceID());
    else
        DestroyObject(&gameObject);
}

bool IsRootGameObject(GameObject& gameObject)
{
    Transform* transform = gameObject.GetTransform();
    return transform == nullptr || transform->GetParent() == nullptr;
}

bool HoldsHiddenObject(GameObject& gameObject)
{
    if ((gameObject.GetHideFlags() & 4u) != 0)
        return true;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Velto::Component* component = gameObject.GetComponentAtIndex(i))
            if ((component->GetHideFlags() & 4u) != 0)
                return true;
    return false;
}

// Game objects left now are persistent (prefabs): each goes with its
// components, last component first and each taken off the object before it is
// deleted, so a component's clean-up that looks at its siblings (a renderer
// looks for another renderer and its transform) never meets a deleted one.
void DeleteGameObjectsWithComponents(bool keepHidden)
{
    dynamic_array<int32_t> ids(kMemDynamicArray);
    FindInstanceIDsOfType(GameObject::GetClassInfoStatic(), ids, false);
    for (int32_t id : ids)
    {
        GameObject* gameObject = ObjectCast<GameObject>(FindInstanceIDInMemory(id));
        if (gameObject == nullptr || (keepHidden && HoldsHiddenObject(*gameObject)))
            continue;
        while (gameObject->GetComponentCount() != 0)
        {
            const size_t last = gameObject->GetComponentCount() - 1;
            Velto::Component* component = gameObject->GetComponentAtIndex(last);
            gameObject->RemoveComponentAtIndex(last);
            if (component != nullptr)
                DeleteObjectUnlocked(component);
        }
        DeleteObjectUnlocked(gameObject);
    }
}

void DeleteObjectsExceptManagers(bool keepHidden)
{
    DeleteGameObjectsWithComponents(keepHidden);
    dynamic_array<int32_t> ids(kMemDynamicArray);
    FindInstanceIDsOfType(Object::GetClassInfoStatic(), ids, false);
    for (int32_t id : ids)
    {
        Object* object = FindInstanceIDInMemory(id);
        if (object == nullptr || IsDerivedFrom<GameManager>(object))
            continue;
        if (keepHidden && (object->GetHideFlags() & 4u) != 0)
            continue;
        DeleteObjectUnlocked(object);
    }
}

bool ShellInitRuntime(int argc, const char* const* argv)
{
    s_Argc = argc;
    s_Argv = argv;
    PlayerInitRuntime();
    return true;
}

bool ShellInitScriptRuntime(const char* managedFolder)
{
    InstallEngineInternalCallRegistrar();
    return InitializeScriptRuntime(s_Argc, s_Argv, managedFolder);
}

void ShellLoadFirstScene() { PlayerLoadFirstLevel(false); }
int32_t ShellGetPauseState() { return static_cast<int32_t>(GetPlayerPauseState()); }
void ShellSetPauseState(int32_t state) { PlayerSetPause(state, true); }
void ShellSetRenderingEnabled(bool enabled) { SetIsRenderingEnabledThisFrame(enabled ? 1 : 0); }
// The shell tears the device and the runtime down right after, so a quit that
// a script cancels cannot be honoured here: the stop is forced.
void ShellStopPlayer() { PlayerStop(true); }

void ShellSendToActiveObjects(const char* message, bool value)
{
    if (message == nullptr)
        return;
    if (std::strcmp(message, "OnApplicationPause") == 0)
        SendMessageToActiveGameObjects(kOnApplicationPause, value);
    else if (std::strcmp(message, "OnApplicationFocus") == 0)
        SendMessageToActiveGameObjects(kOnApplicationFocus, value);
}
} // namespace

const ScriptMessageId& OnApplicationPauseMessage() { return kOnApplicationPause; }
const ScriptMessageId& OnApplicationFocusMessage() { return kOnApplicationFocus; }
const ScriptMessageId& OnApplicationQuitMessage() { return kOnApplicationQuit; }

const char* EngineVersionBanner()
{
    if (s_VersionBanner.empty())
        s_VersionBanner = std::string(kEngineVersionText) + " (" + VELTO_BUILD_REVISION + ")";
    return s_VersionBanner.c_str();
}

bool IsPlayerFocused() { return s_Focused; }
bool IsRuntimeInitialized() { return s_RuntimeInitialized; }
bool IsEngineGraphicsInitialized() { return s_GraphicsInitialized; }

namespace
{
void PlayerRestartTimeSinceLevelLoad()
{
    if (TimeManager* time = TimeManagerInstance())
        time->OnLevelLoaded();
}
} // namespace

void PlayerInitRuntime()
{
    if (s_RuntimeInitialized)
        return;
    // A finished scene load restarts the level clock.
    LoadingServiceHooks loading = GetLoadingServiceHooks();
    if (loading.restartTimeSinceLevelLoad == nullptr)
    {
        loading.restartTimeSinceLevelLoad = &PlayerRestartTimeSinceLevelLoad;
        SetLoadingServiceHooks(loading);
    }
    (void)s_PlayerRuntimeRegistration;
    s_MainThread = CurrentThreadId();
    s_RuntimeInitialized = true;
    AllocationManagerInstance().EnsureMainThreadAllocators();
    CreateFileSystemRoot();
    RunRuntimeInitCallbacks();
}

bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* applicationFolder)
{
    const std::string data = dataFolder != nullptr ? dataFolder : "";
    const std::string application = applicationFolder != nullptr ? applicationFolder : "";
    CheckDebuggerAttachRequest();
    s_DataFolder = data;
    SetDataFolder(core::string(data.c_str()));
    PersistentManager* persistent = CreatePersistentManager();
    // The built-in resources: the default resources inside the application
    // folder, and the extra resources under their lower-case name.
    if (persistent != nullptr)
    {
        persistent->SetPathRemap(core::string("library/velto default resources"),
            core::string((application + "/Data/velto default resources").c_str()));
        std::string extra = "Resources/velto_builtin_extra";
        std::string lower = extra;
        std::transform(lower.begin(), lower.end(), lower.begin(),
            [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        persistent->SetPathRemap(core::string(lower.c_str()), core::string(extra.c_str()));
    }
    if (!InitializeEngine())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    if (FileSystemRoot* files = FileSystemInstance())
        files->InstallPlayerDataArchive(data.c_str(), (data + "/data.velto3d").c_str());
    const std::string globalManagers = data + "/globalgamemanagers";
    if (!FileExists(core::string(globalManagers.c_str())))
    {
        ConsolePrintf("No GlobalGameManagers file was found at %s, quitting player!\n", data.c_str());
        return false;
    }
    const core::string error = LoadGlobalManagers(globalManagers.c_str());
    if (!error.empty())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    GetEngineCallbacks().EngineInitializedNoGraphics.Invoke();
    return true;
}

bool InitializeEngine()
{
    s_MainThread = CurrentThreadId();
    // Classes, message identifiers and module start-up are process-wide: a
    // second start in one process finds them in place.
    if (s_EngineInitialized)
        return true;
    s_EngineInitialized = true;
    Call(Services().startBatchDeleteThread);
    RegisterAllEngineClasses();
    ClassRegistry& registry = *GetClassRegistry();
    registry.InitializeTypeIndices();
    BehaviourExecutionOrder::Create();
    AsyncReadManager::Initialize();
    GetMessageRegistry().Initialize(&registry, Object::GetClassInfoStatic());
    ResolveManagerClasses();
    Call(Services().createTempRenderTexturePool);
    ModuleLifecycleCallbacks* modules = ModuleLifecycleCallbacksInstance();
    RunModuleRegistration(modules);
    modules->lists[0].Invoke(modules);
    registry.CallInitCallbacks();
    RegisterCorePlayerLoopPhases();
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        ConsolePrintf("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    // The check asks the device's capabilities; in batch mode there is no device.
    if (!IsBatchMode() && Services().gpuNotSupportedReason != nullptr)
    {
        const char* reason = Services().gpuNotSupportedReason();
        if (reason != nullptr && reason[0] != '\0')
        {
            ConsolePrintf("PlayerInitEngineGraphics: GPU not supported; %s\n", reason);
            return false;
        }
    }
    const std::string& data = s_DataFolder;
    const core::string error = LoadGlobalManagerAssets((data + "/globalgamemanagers").c_str(),
        (data + "/globalgamemanagers.assets").c_str(), 0xffffffffu);
    if (!error.empty())
    {
        ConsolePrintf("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    if (Services().setShaderTimeValues != nullptr)
    {
        const TimeManager* time = TimeManagerInstance();
        Services().setShaderTimeValues(time != nullptr ? time->GetFrameTime() : 0.0);
    }
    GetEngineCallbacks().GlobalManagersLoaded.Invoke();
    return true;
}

bool InitializeEngineGraphics()
{
    if (s_GraphicsInitialized)
        return true;
    ConsolePrintf("Initialize engine version: %s\n", EngineVersionBanner());
    StartJobSystem();
    Call(Services().setShaderJobQueue);
    Call(Services().createGlobalShaderPropertySheet);
    ClassRegistry& registry = *GetClassRegistry();
    registry.CallPostInitCallbacks();
    GetMessageRegistry().BuildBitTable();
    Call(Services().initializeBuiltinResources);
    Call(Services().initializeBuiltinMeshes);
    Call(Services().initializeShaderSystem);
    if (ManagerTableSlotIsSet(kGraphicsSettingsSlot))
        Call(Services().applyAlwaysIncludedShaders);
    GetEngineCallbacks().ExitPlayMode.Register(&CullingQueuedCallbacksOnExit);
    s_GraphicsInitialized = true;
    GetEngineCallbacks().EngineGraphicsInitialized.Invoke();
    return true;
}

bool CleanupEngineGraphics()
{
    if (s_GraphicsInitialized)
    {
        Call(Services().shutdownShaderSystem);
        Call(Services().destroyAllResources);
        Call(Services().destroyGlobalShaderPropertySheet);
        GetEngineCallbacks().ExitPlayMode.Unregister(&CullingQueuedCallbacksOnExit);
        s_GraphicsInitialized = false;
    }
    return true;
}

void* PlayerLoadFirstLevel(bool async)
{
    Call(Services().cleanupInitialScene);
    GetEngineCallbacks().BeforeFirstSceneLoad.Invoke();
    Call(Services().clearPendingLinks);
    if (TimeManager* time = TimeManagerInstance())
        time->ResetTime(true);
    const BuildSettings* build = BuildSettingsInstance();
    const core::string scenePath = build != nullptr && !build->m_Scenes.empty() ? build->m_Scenes[0] : core::string();
    if (Services().loadScene == nullptr)
        return nullptr;
    return Services().loadScene(scenePath.c_str(), "level0", "sharedassets0.assets", async);
}

void PlayerSetPause(int32_t state, bool sendEvent)
{
    const int32_t current = static_cast<int32_t>(GetPlayerPauseState());
    if (state == current || (state == 1 && current == 2) || !ManagerTableSlotIsSet(kBuildSettingsSlot))
        return;
    Call(Services().audioSetPause, state != 0);
    if (IAudio* audio = ModuleRegistry::Audio())
        audio->SetPause(state != 0);
    if (TimeManager* time = TimeManagerInstance())
        time->DidChangePauseState();
    if (state == 2)
    {
        Call(Services().setPointerInside, false);
        Call(Services().applyCursorLock, false);
    }
    SetPlayerPauseState(static_cast<uint32_t>(state));
    if ((state == 0 || state == 2) && sendEvent)
        GetEngineCallbacks().PauseStateChanged.Invoke(state == 2);
}

void PlayerSetFocus(bool focused)
{
    if (!ManagerTableSlotIsSet(kBuildSettingsSlot))
        return;
    s_Focused = focused;
    SendMessageToActiveGameObjects(kOnApplicationFocus, focused);
}

void PlayerLowMemory()
{
    GetEngineCallbacks().LowMemory.Invoke();
    Call(Services().callStaticLowMemory);
}

namespace
{
bool PlayerHandleQuit(bool forced)
{
    if (!ManagerTableSlotIsSet(kPlayerSettingsSlot))
        return true;
    if (InputManager* input = InputManagerInstance())
        input->SetQuitRequested(true, true);
    MessageData data;
    SendMessageToActiveGameObjects(kOnApplicationQuit, data);
    // A receiver may have destroyed the input manager: look it up again.
    InputManager* input = InputManagerInstance();
    if (!forced && input != nullptr && !input->GetShouldQuit() && !input->GetStopRequested())
        return false;
    Call(Services().audioNotifyQuit);
    if (IAudio* audio = ModuleRegistry::Audio())
        audio->NotifyVideoQuit();
    Call(Services().stopNetworking);
    Call(Services().setPointerInside, false);
    Call(Services().applyCursorLock, false);
    Call(Services().stopLoadingThread);
    Call(Services().unloadAllScenes);
    return true;
}

void CleanupEngine()
{
    if (Services().isGfxDeviceCreated != nullptr && Services().isGfxDeviceCreated())
        Call(Services().finishCommands);
    CleanupAllObjects();
    BehaviourExecutionOrder::Destroy();
    GetMessageRegistry().Cleanup();
    GetClassRegistry()->CallCleanupCallbacks();
    ModuleLifecycleCallbacks* modules = ModuleLifecycleCallbacksInstance();
    modules->lists[2].Invoke(modules);
    Call(Services().releaseShadowResources);
    Call(Services().destroyTempRenderTexturePool);
    CleanupEngineGraphics();
    Call(Services().stopBatchDeleteThread);
}
} // namespace

bool PlayerStop(bool forced)
{
    SetPlayerPauseState(2);
    if (!PlayerHandleQuit(forced))
    {
        SetPlayerPauseState(0);
        return false;
    }
    GetEngineCallbacks().PlayerQuitting.Invoke();
    Call(Services().destroyPreloadQueue);
    if (GetPlayerPrefsHooks().sync != nullptr)
        GetPlayerPrefsHooks().sync();
    CleanupEngine();
    ShutdownScriptRuntime();
    StopJobSystem();
    if (GetInputHooks().resetTouches != nullptr)
        GetInputHooks().resetTouches();
    DestroyPersistentManager();
    return true;
}

void CleanupAllObjects()
{
    GetEngineCallbacks().ShutdownCleanupBegin.Invoke();
    dynamic_array<int32_t> ids(kMemDynamicArray);
    FindInstanceIDsOfType(GameObject::GetClassInfoStatic(), ids, false);
    for (int32_t id : ids)
    {
        GameObject* gameObject = ObjectCast<GameObject>(FindInstanceIDInMemory(id));
        if (gameObject != nullptr && IsSceneObject(*gameObject) && IsRootGameObject(*gameObject))
            DestroyWithRules(*gameObject);
    }
    ids.Clear();
    FindInstanceIDsOfType(GameObject::GetClassInfoStatic(), ids, false);
    for (int32_t id : ids)
    {
        GameObject* gameObject = ObjectCast<GameObject>(FindInstanceIDInMemory(id));
        if (gameObject != nullptr && !gameObject->IsPersistent() && gameObject->GetTransform() != nullptr &&
            gameObject->GetTransform()->GetParent() == nullptr)
            DestroyWithRules(*gameObject);
    }
    ids.Clear();
    FindInstanceIDsOfType(::MonoBehaviour::GetClassInfoStatic(), ids, false);
    dynamic_array<::MonoBehaviour*> behaviours(kMemDynamicArray);
    for (int32_t id : ids)
        if (::MonoBehaviour* behaviour = ObjectCast<::MonoBehaviour>(FindInstanceIDInMemory(id)))
            behaviours.PushBack(behaviour);
    std::stable_sort(behaviours.begin(), behaviours.end(),
        [](const ::MonoBehaviour* a, const ::MonoBehaviour* b) { return CompareExecutionOrder(*a, *b); });
    ids.Clear();
    for (const ::MonoBehaviour* behaviour : behaviours)
        ids.PushBack(behaviour->GetInstanceID());
    for (int32_t id : ids)
    {
        // An earlier OnDisable may have destroyed a later component.
        ::MonoBehaviour* behaviour = ObjectCast<::MonoBehaviour>(FindInstanceIDInMemory(id));
        if (behaviour != nullptr && !behaviour->IsAddedToManager() && behaviour->HasLiveInstance())
            behaviour->CallMethodByName("OnDisable");
    }

    LockObjectRegistry();
    Call(Services().releaseTextResources);
    Call(Services().releaseAllTempTextures);
    Call(Services().clearShaderGlobalState);
    DeleteObjectsExceptManagers(true);
    GetEngineCallbacks().ShutdownCleanupDone.Invoke();
    DeleteObjectsExceptManagers(false);
    PersistentManager* persistent = PersistentManagerInstance();
    for (int32_t slot = kManagerSlotCount - 1; slot >= 1; --slot)
    {
        GameManager* manager = GetManagerFromTable(slot);
        if (manager == nullptr)
            continue;
        if (persistent != nullptr)
            persistent->DetachObject(manager->GetInstanceID(), 0);
        SetManagerInTable(slot, nullptr);
        DeleteObjectUnlocked(manager);
    }
    ids.Clear();
    FindInstanceIDsOfType(Object::GetClassInfoStatic(), ids, false);
    for (int32_t id : ids)
    {
        Object* object = FindInstanceIDInMemory(id);
        if (object == nullptr)
            continue;
        if (GetManagerFromTable(kPlayerSettingsSlot) == object)
            SetManagerInTable(kPlayerSettingsSlot, nullptr);
        DeleteObjectUnlocked(object);
    }
    Call(Services().releaseSharedShaderData);
    UnlockObjectRegistry();
}

void PlayerCleanupRuntime()
{
    if (!s_RuntimeInitialized)
        return;
    s_RuntimeInitialized = false;
    RunRuntimeCleanupCallbacks();
    DestroyFileSystemRoot();
    SetDataFolder(core::string());
    AllocationManagerInstance().EndOfFrameUpkeep(true);
    ShutdownLog();
    // Another thread only ends its own temporary allocator.
    if (CurrentThreadId() == s_MainThread)
        AllocationManagerInstance().EndThread();
}

void FinishLevelLoad()
{
    GetEngineCallbacks().SceneLoadCompleted.Invoke();
    Call(Services().releaseUnusedTempTextures, int32_t{0});
    Call(Services().forgetCachedState);
    ClearLoggedMessages();
    CollectGarbage();
    Call(Services().updateAllRenderers);
    Call(Services().physicsLevelLoaded);
    if (DelayedCallManager* delayed = DelayedCallManagerInstance())
        delayed->Update(16);
    Call(Services().applyQualitySettings);
}

void CollectSceneGameObjectIDs(dynamic_array<int32_t>& out)
{
    dynamic_array<int32_t> ids(kMemDynamicArray);
    FindInstanceIDsOfType(GameObject::GetClassInfoStatic(), ids, false);
    for (int32_t id : ids)
    {
        Object* object = FindInstanceIDInMemory(id);
        if (object != nullptr && IsSceneObject(*object))
            out.PushBack(id);
    }
}

void SetTargetFrameRateFromScript(int32_t framesPerSecond) { SetTargetFrameRate(framesPerSecond); }
void SetRunInBackground(bool) {}
void SleepTenMilliseconds() { SleepSeconds(0.01); }
int32_t PlayerApplicationHookNoOp(int32_t value) { return value; }

namespace
{
// The input phases of the player loop reach the platform layer's input manager
// and GUI event queue; the touch table answers the shell's input hooks.
void InstallPlatformInputPhases()
{
    PlayerServiceHooks services = GetPlayerServiceHooks();
    services.inputProcessFrame = [] {
        if (InputManager* input = InputManagerInstance())
            input->ProcessFrame();
    };
    services.inputClearFrameInput = [] {
        if (InputManager* input = InputManagerInstance())
            input->ClearFrameInput();
    };
    services.inputResetAxes = [] {
        if (InputManager* input = InputManagerInstance())
            input->ResetInputAxes();
    };
    services.inputResetRequested = [] {
        const InputManager* input = InputManagerInstance();
        return input != nullptr && input->GetTextFieldInput();
    };
    services.clearGUIEvents = [] { GUIEventQueue::Instance().Clear(); };
    services.deliverPluginMessages = &DeliverPluginMessages;
    services.buildSettingNotificationWanted = &MouseEventsWantedByBuild;
    services.callBuildSettingNotification = &SendMouseEventsPass;
    services.hasPendingScreenChange = [] {
        const ScreenManager* screen = ScreenManagerInstance();
        return screen != nullptr && screen->HasPendingScreenChange();
    };
    SetPlayerServiceHooks(services);
    InstallTouchTableHooks();
    InstallPlayerPrefsHooks();
    CreateScreenManager();
    InstallScreenManagerHooks();
    InstallSystemInformationHooks();
    InstallKeyboardBridgeHooks();
}
} // namespace

void InstallPlayerEntryTable()
{
    PlayerEntryTable table;
    table.initRuntime = &ShellInitRuntime;
    table.initScriptRuntime = &ShellInitScriptRuntime;
    table.initEngineNoGraphics = &PlayerInitEngineNoGraphics;
    table.initEngineGraphics = &PlayerInitEngineGraphics;
    table.playerLoop = &PlayerLoop;
    table.loadFirstScene = &ShellLoadFirstScene;
    table.getPauseState = &ShellGetPauseState;
    table.setPauseState = &ShellSetPauseState;
    table.getTargetFrameRate = &GetTargetFrameRate;
    table.setRenderingEnabledThisFrame = &ShellSetRenderingEnabled;
    table.stopPlayer = &ShellStopPlayer;
    table.cleanupRuntime = &PlayerCleanupRuntime;
    SetPlayerEntryTable(table);
    ShellServiceHooks hooks = GetShellServiceHooks();
    hooks.sendMessageToActiveGameObjects = &ShellSendToActiveObjects;
    hooks.callLowMemory = Services().callStaticLowMemory;
    SetShellServiceHooks(hooks);
    InstallGfxDeviceHooks();
    RegisterGfxDeviceGLESServices();
    RegisterScreenshotServices();
    RegisterCameraShellServices();
    InstallEngineServiceHooks();
    InstallShaderHooks();
    InstallCameraHooks();
    InstallSplashHooks();
    InstallRenderTextureHooks();
    InstallPlatformInputPhases();
}
