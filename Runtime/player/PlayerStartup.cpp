/*
 * Brings the player up in steps (runtime, engine without graphics, engine with graphics, first
 * scene) and takes it down again. InstallPlayerEntryTable hands the steps to the shell as function
 * pointers and registers the modules' services. The order matters, since each step uses what an
 * earlier one left in the file-level state: the stored arguments, the data folder, the loaded
 * managers. PlayerStop works back through it: scripts hear of the quit, scenes and objects go,
 * then modules and graphics, then the script runtime, the jobs and the persistent manager.
 * PlayerCleanupRuntime comes last, because it closes the file system and the log.
 */
#include "Runtime/player/PlayerStartup.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/GI/GIServices.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Mono/BehaviourExecutionOrder.h"
#include "Runtime/Mono/IAudio.h"
#include "Runtime/Mono/LazyMethodCache.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/Mono/RuntimeSceneManager.h"
#include "Runtime/Mono/ScriptAttributeManager.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/analytics/AnalyticsModule.h"
#include "Runtime/analytics/ConnectEvents.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/CameraShellServices.h"
#include "Runtime/core/Containers/CommonStrings.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/core/Utilities/EngineVersion.h"
#include "Runtime/core/Utilities/LogOnce.h"
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/culling/CullingScene.h"
#include "Runtime/director/PlayableGraphManager.h"
#include "Runtime/files/assetbundles/AssetBundleLoadFromAsyncOperation.h"
#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/files/loading/PreloadQueue.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/lighting/LightingServices.h"
#include "Runtime/lighting/shadows/ShadowMapJob.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/networking/NetworkService.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/KeyboardBridge.h"
#include "Runtime/platform/PlatformLoadingServices.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Runtime/platform/PluginMessageQueue.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/SystemInformation.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/platform/TouchTable.h"
#include "Runtime/player/EngineClassRegistrations.h"
#include "Runtime/player/PlayerFramePhases.h"
#include "Runtime/player/PlayerGfxDeviceHooks.h"
#include "Runtime/player/PlayerOwnerServices.h"
#include "Runtime/player/PlayerShaderHooks.h"
#include "Runtime/player/PlayerShellServices.h"
#include "Runtime/player/PlayerSplashHooks.h"
#include "Runtime/renderers/BillboardParams.h"
#include "Runtime/renderers/BuiltinResourceTable.h"
#include "Runtime/renderers/CameraCommandBuffers.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/renderers/RendererUpdateManager.h"
#include "Runtime/renderers/RenderingCommandBufferExecution.h"
#include "Runtime/renderers/SpriteRenderer.h"
#include "Runtime/services/ActiveObjectMessages.h"
#include "Runtime/services/BatchDeletion.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/services/ObjectDestruction.h"
#include "Runtime/services/PlayerSettings.h"
#include "Runtime/services/ScreenshotShellService.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/ShaderProgram.h"
#include "Runtime/substance/SubstanceSystem.h"
#include "Runtime/textrendering/TextRenderingModule.h"
#include "Runtime/transform/RenderGroupManager.h"
#include "Runtime/transform/Transform.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#ifndef VELTO_BUILD_REVISION
// Fallback for a build that passes no revision, so the banner keeps its bracketed part.
#define VELTO_BUILD_REVISION "000000000000"
#endif

namespace
{
// File-level objects, so they exist before InitializeEngine calls the message registry's
// Initialize. Pause and focus carry a bool; quit carries no parameter.
ScriptMessageId kOnApplicationPause("OnApplicationPause", kMessageSendToScripts,
                                    GetMessageParameterClass(kMessageParameterBool));
ScriptMessageId kOnApplicationFocus("OnApplicationFocus", kMessageSendToScripts,
                                    GetMessageParameterClass(kMessageParameterBool));
ScriptMessageId kOnApplicationQuit("OnApplicationQuit", kMessageSendToScripts);

// Set by PlayerInitRuntime and cleared by PlayerCleanupRuntime, so a second call of either does
// nothing and the runtime can be started again afterwards.
bool s_RuntimeInitialized = false;
// Recorded at runtime and at engine start; PlayerCleanupRuntime compares against it before it ends
// the thread's allocators.
ThreadId s_MainThread{};
bool s_GraphicsInitialized = false;
bool s_EngineInitialized = false;
// The last value PlayerSetFocus accepted; false until then.
bool s_Focused = false;
// Kept from ShellInitRuntime for ShellInitScriptRuntime. Only the pointer is held, so the argument
// array must live at least until the script runtime has started.
int s_Argc = 0;
const char* const* s_Argv = nullptr;
std::string s_VersionBanner;
// The data folder of the engine start, where the global managers' files are.
std::string s_DataFolder;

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
    // The slot is emptied only if it still holds this function; an update that something else
    // stored there since is left in place.
    if (GetPlayerLoopSlot(85) == &RenderGroupManagerUpdate)
        SetPlayerLoopSlot(85, nullptr);
    if (CommonStringIndexInstance() != nullptr)
        CommonStringIndex::Destroy();
}

// The call runs during static initialisation and hands over the pair; PlayerInitRuntime later runs
// the first through RunRuntimeInitCallbacks and PlayerCleanupRuntime the second through
// RunRuntimeCleanupCallbacks.
const int s_PlayerRuntimeRegistration =
    RuntimeInitRegistration(0, &PlayerRuntimeInitialize, &PlayerRuntimeCleanup, 1, nullptr);

void CullingQueuedCallbacksOnExit()
{
    // Going through the slot keeps this harmless before the queues are registered: the null object
    // does nothing. It is a named function because the ExitPlayMode callback is unregistered by
    // the same pointer.
    QueuedRenderCallbackServiceSlot().Get().RunCullingSceneQueuedCallbacks();
}

// Neither persistent nor hidden with hide-flag value 4 (flag mask 0x108000).
bool IsSceneObject(const Object& object)
{
    // One bit is tested, not the whole value: flags 6 (4 + 2) count as hidden, flags 3 (2 + 1) do
    // not.
    return !object.IsPersistent() && (object.GetHideFlags() & 4u) == 0;
}

// The engine's rules take the object's components and descendants with it,
// each taken off before it goes, so no component is left pointing at a freed
// game object.
void DestroyWithRules(GameObject& gameObject)
{
    DestroyObjectWithRules(&gameObject, false);
}

// The cursor goes back to the system: outside the screen, unlocked.
void ReleasePointer()
{
    // Shared by the full pause (state 2) and the quit; without a screen manager there is no cursor
    // state to give back.
    if (ScreenManager* screen = ScreenManagerInstance())
    {
        screen->SetPointerInside(false);
        screen->ApplyCursorLock(false);
    }
}

bool IsRootGameObject(GameObject& gameObject)
{
    Transform* transform = gameObject.GetTransform();
    // An object without a transform counts as a root, so the first pass of CleanupAllObjects does
    // not miss it.
    return transform == nullptr || transform->GetParent() == nullptr;
}

// One hidden component is enough, because DeleteGameObjectsWithComponents deletes an object
// together with all its components: it has to skip the object as a whole or not at all.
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
// Children go before their parents: a root transform takes its whole
// hierarchy's tree with it, which its children's transforms still point into.
void DeleteGameObjectsWithComponents(bool keepHidden)
{
    // IDs are collected rather than pointers, as deleting one object may take others on the list
    // with it.
    dynamic_array<int32_t> ids(kMemDynamicArray);
    FindInstanceIDsOfType(GameObject::GetClassInfoStatic(), ids, false);
    std::vector<std::pair<int32_t, int32_t>> byDepth; // (depth, id)
    byDepth.reserve(ids.size());
    for (int32_t id : ids)
    {
        // Depth is the number of parents above the object: 0 for a root, 1 for its child, 2 for a
        // grandchild. An ID that finds no object, or an object without a transform, gets 0.
        int32_t depth = 0;
        if (GameObject* gameObject = ObjectCast<GameObject>(FindInstanceIDInMemory(id)))
            for (Transform* transform = gameObject->GetTransform(); transform != nullptr && transform->GetParent();
                 transform = transform->GetParent())
                ++depth;
        byDepth.emplace_back(depth, id);
    }
    // Deepest first: depths 0, 2, 1 become 2, 1, 0. Objects of equal depth keep the order in which
    // they were found.
    std::stable_sort(byDepth.begin(), byDepth.end(),
                     [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b)
                     { return a.first > b.first; });
    for (const std::pair<int32_t, int32_t>& entry : byDepth)
    {
        const int32_t id = entry.second;
        // Looked up again, since a deletion earlier in this loop may have removed it.
        GameObject* gameObject = ObjectCast<GameObject>(FindInstanceIDInMemory(id));
        if (gameObject == nullptr || (keepHidden && HoldsHiddenObject(*gameObject)))
            continue;
        // The count is read afresh each round and falls by one even for a null entry, so the loop
        // ends. Taking the last index means no other component changes place.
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
    // Game objects go first, with their components. The sweep below gathers its IDs afterwards, so
    // it starts from what that pass left.
    DeleteGameObjectsWithComponents(keepHidden);
    dynamic_array<int32_t> ids(kMemDynamicArray);
    FindInstanceIDsOfType(Object::GetClassInfoStatic(), ids, false);
    for (int32_t id : ids)
    {
        Object* object = FindInstanceIDInMemory(id);
        // Managers are left for CleanupAllObjects, which detaches them from the persistent manager
        // and clears their table slots before deleting them.
        if (object == nullptr || IsDerivedFrom<GameManager>(object))
            continue;
        if (keepHidden && (object->GetHideFlags() & 4u) != 0)
            continue;
        DeleteObjectUnlocked(object);
    }
}

// The built-in resources: the default resources inside the application
// folder, and the extra resources under their lower-case name.
void MountBuiltinResources(const std::string& applicationFolder)
{
    // The remaps live in the persistent manager, so without one there is nowhere to put them.
    // PlayerInitEngineNoGraphics creates it just before this call.
    PersistentManager* persistent = PersistentManagerInstance();
    if (persistent == nullptr)
        return;
    persistent->SetPathRemap(core::string("library/velto default resources"),
                             core::string((applicationFolder + "/Data/velto default resources").c_str()));
    std::string extra = "Resources/velto_builtin_extra";
    std::string lower = extra;
    // Folds A to Z by hand, so the C locale has no influence: the key becomes
    // "resources/velto_builtin_extra" while the path it leads to keeps its capital R.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    persistent->SetPathRemap(core::string(lower.c_str()), core::string(extra.c_str()));
}

// Once set it stays set for the process; PlayerFirstSceneUnreadable lets others tell this failure
// from a load that is merely still running.
bool s_FirstSceneUnreadable = false;

// The first scene of the build settings, from "level0" with "sharedassets0.assets".
// A level file that is there but cannot be opened (a damaged or foreign
// header) would leave the player running an empty world: it is reported once,
// naming the file, and not loaded.
void* LoadFirstLevelScene(bool async)
{
    // A repeated request ends here, before the time reset and without a second log message.
    if (s_FirstSceneUnreadable)
        return nullptr;
    // The clock restarts before the load begins, so an immediate load counts towards the new time.
    // Code that keeps earlier real-time values must expect a step back.
    if (TimeManager* time = TimeManagerInstance())
        time->ResetTime(true);
    const BuildSettings* build = BuildSettingsInstance();
    // With no build settings or an empty scene list the path is empty; the load still goes to
    // "level0", whose name does not depend on it.
    const core::string scenePath = build != nullptr && !build->m_Scenes.empty() ? build->m_Scenes[0] : core::string();
    if (PersistentManager* persistent = PersistentManagerInstance())
    {
        const core::string error = persistent->LoadErrorMessage("level0");
        if (!error.empty())
        {
            s_FirstSceneUnreadable = true;
            VELTO_LOG_ERROR("LoadFirstLevelScene: the first scene \"%s\" cannot be loaded from the file \"level0\": %s",
                            scenePath.c_str(), error.c_str());
            return nullptr;
        }
    }
    // PlayerFirstScenePreload casts this untyped pointer back to LoadSceneOperation, so the kind
    // of object returned here and that cast must change together.
    return LoadFirstSceneThroughManager(scenePath.c_str(), "level0", "sharedassets0.assets", async);
}

// The entry table wants a bool while PlayerInitRuntime returns nothing, so this step reports
// success each time.
bool ShellInitRuntime(int argc, const char* const* argv)
{
    s_Argc = argc;
    s_Argv = argv;
    PlayerInitRuntime();
    return true;
}

bool ShellInitScriptRuntime(const char* managedFolder)
{
    // Installed before the runtime starts, so the engine's internal calls can be bound as soon as
    // script code needs them.
    InstallEngineInternalCallRegistrar();
    return InitializeScriptRuntime(s_Argc, s_Argv, managedFolder);
}

void ShellLoadFirstScene()
{
    // An immediate load, so the returned operation is not needed; a failure can be asked for
    // through PlayerFirstSceneUnreadable.
    PlayerLoadFirstLevel(false);
}
int32_t ShellGetPauseState()
{
    return static_cast<int32_t>(GetPlayerPauseState());
}
void ShellSetPauseState(int32_t state)
{
    // Pauses that come from the shell also raise PauseStateChanged.
    PlayerSetPause(state, true);
}
void ShellSetRenderingEnabled(bool enabled)
{
    SetIsRenderingEnabledThisFrame(enabled ? 1 : 0);
}
// The shell tears the device and the runtime down right after, so a quit that
// a script cancels cannot be honoured here: the stop is forced.
void ShellStopPlayer()
{
    PlayerStop(true);
}

} // namespace

const ScriptMessageId& OnApplicationPauseMessage()
{
    return kOnApplicationPause;
}
const ScriptMessageId& OnApplicationFocusMessage()
{
    return kOnApplicationFocus;
}
const ScriptMessageId& OnApplicationQuitMessage()
{
    return kOnApplicationQuit;
}

const char* EngineVersionBanner()
{
    // Built on the first call and not changed after that, so the returned pointer stays good. The
    // result has the form "text (revision)".
    if (s_VersionBanner.empty())
        s_VersionBanner = std::string(kEngineVersionText) + " (" + VELTO_BUILD_REVISION + ")";
    return s_VersionBanner.c_str();
}

bool IsPlayerFocused()
{
    return s_Focused;
}
bool IsRuntimeInitialized()
{
    return s_RuntimeInitialized;
}
bool IsEngineGraphicsInitialized()
{
    return s_GraphicsInitialized;
}

namespace
{
// A completed single or first-scene load runs the player's post-load step.
class PlayerPostLoadService final : public IPostLoadService
{
public:
    // The leading :: picks the free function; without it the method would call itself without end.
    void FinishLevelLoad() override { ::FinishLevelLoad(); }
};
PlayerPostLoadService s_PlayerPostLoadService;
} // namespace

void PlayerInitRuntime()
{
    if (s_RuntimeInitialized)
        return;
    // In place before anything can be loaded, so that the first scene's load already finds the
    // post-load step.
    PostLoadServiceSlot().Register(&s_PlayerPostLoadService);
    (void)s_PlayerRuntimeRegistration;
    s_MainThread = CurrentThreadId();
    s_RuntimeInitialized = true;
    // The main thread's allocators come before the file system and the callbacks, both of which
    // may allocate.
    AllocationManagerInstance().EnsureMainThreadAllocators();
    CreateFileSystemRoot();
    // Last, so that PlayerRuntimeInitialize and any other registered callback finds the thread
    // identity, the allocators and the file system ready. PlayerCleanupRuntime runs the clean-up
    // callbacks first for the same reason.
    RunRuntimeInitCallbacks();
}

bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* applicationFolder)
{
    // A null folder becomes an empty string, because constructing a std::string from a null
    // pointer is undefined.
    const std::string data = dataFolder != nullptr ? dataFolder : "";
    const std::string application = applicationFolder != nullptr ? applicationFolder : "";
    CheckDebuggerAttachVariable();
    s_DataFolder = data;
    SetDataFolder(core::string(data.c_str()));
    // Must come before MountBuiltinResources, which returns without a word when there is no
    // persistent manager and would leave the built-in resource paths unmapped.
    CreatePersistentManager();
    // Bundles stored without type trees load only when their layouts match
    // the ones this build recorded.
    SetBundleTypeHashLookup(&BuildSettingsBundleTypeHash);
    MountBuiltinResources(application);
    // Classes must be registered and the manager classes resolved before LoadGlobalManagers can
    // create objects from the file.
    if (!InitializeEngine())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    // Installed before the first file under the data folder is looked for, so the check below can
    // also see what the archive supplies.
    if (FileSystemRoot* files = FileSystemInstance())
        files->InstallPlayerDataArchive(data.c_str(), (data + "/data.velto3d").c_str());
    const std::string globalManagers = data + "/globalgamemanagers";
    if (!FileExists(core::string(globalManagers.c_str())))
    {
        ConsolePrintf("No GlobalGameManagers file was found at %s, quitting player!\n", data.c_str());
        return false;
    }
    // Stays at -1 when the error belongs to no single manager, and the second message is then left
    // out. A failure in slot 4 is reported as object 5.
    int32_t failedSlot = -1;
    const core::string error = LoadGlobalManagers(globalManagers.c_str(), &failedSlot);
    if (!error.empty())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        // Where to look: the file, and the object the manager is read from
        // (each global manager is stored at its slot plus one).
        if (failedSlot >= 0)
            ConsolePrintf("The %s was read from %s, object (path ID) %d.\n", GetManagerSlotClassName(failedSlot),
                          globalManagers.c_str(), failedSlot + 1);
        return false;
    }
    // Raised only when all managers have loaded; listeners can use them, but must not expect the
    // graphics step to have run.
    GetEngineCallbacks().EngineInitializedNoGraphics.Invoke();
    return true;
}

bool InitializeEngine()
{
    s_MainThread = CurrentThreadId();
    // Classes, message identifiers and module start-up are process-wide: a
    // second start in one process finds them in place.
    if (s_EngineInitialized)
    {
        // Every stop releases the screen manager and the procedural-material
        // system, so every start makes them.
        CreateScreenManager();
        CreateSubstanceSystem();
        return true;
    }
    s_EngineInitialized = true;
    RegisterAllEngineClasses();
    ClassRegistry& registry = *GetClassRegistry();
    // The whole class set has to be registered by this point, since the indices are given out over
    // it. The message registry below takes the same registry and relies on this step.
    registry.InitializeTypeIndices();
    BehaviourExecutionOrder::Create();
    CreateScriptAttributeManager();
    // Messages and calls by name look their methods up once per class.
    CreateLazyMethodCache();
    AsyncReadManager::Initialize();
    GetMessageRegistry().Initialize(&registry, Object::GetClassInfoStatic());
    // Links the manager slots to their classes; LoadGlobalManagers needs this when it reads one
    // manager per slot.
    ResolveManagerClasses();
    CreateTempRenderTexturePool();
    ModuleLifecycleCallbacks* modules = ModuleLifecycleCallbacksInstance();
    RunModuleRegistration(modules);
    // Registration in the line above has filled the lists. List 0 runs here at start-up, list 2 in
    // CleanupEngine.
    modules->lists[0].Invoke(modules);
    CreateScreenManager();
    // First of three callback rounds on the class registry: this one, CallPostInitCallbacks in
    // InitializeEngineGraphics, and CallCleanupCallbacks in CleanupEngine.
    registry.CallInitCallbacks();
    RegisterCorePlayerLoopPhases();
    // Before the first scene: a procedural material needs the system when it
    // is loaded.
    CreateSubstanceSystem();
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
    if (const GfxDevice* device = CurrentGfxDevice(); !IsBatchMode() && device != nullptr)
    {
        // Without player settings the check gets -1 as the colour space. An empty reason means the
        // device passed; otherwise the text goes into the message and start-up ends.
        const PlayerSettings* settings = PlayerSettingsInstanceIfExists();
        const std::string reason = GetGraphicsCaps().CheckGpuRequirements(
            device->GetRenderer(), settings != nullptr ? settings->GetActiveColorSpace() : -1);
        if (!reason.empty())
        {
            ConsolePrintf("PlayerInitEngineGraphics: GPU not supported; %s\n", reason.c_str());
            return false;
        }
    }
    // Stored by PlayerInitEngineNoGraphics, which therefore has to run first; otherwise the two
    // paths below would lack their folder.
    const std::string& data = s_DataFolder;
    // Loaded only now, so the built-in resources and the error shader are there for assets that
    // refer to them.
    const core::string error = LoadGlobalManagerAssets((data + "/globalgamemanagers").c_str(),
                                                       (data + "/globalgamemanagers.assets").c_str(), 0xffffffffu);
    if (!error.empty())
    {
        ConsolePrintf("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    const TimeManager* time = TimeManagerInstance();
    // Gives shaders a time value before the first frame; 0 is used when there is no time manager.
    SetBuiltinTimeParameters(time != nullptr ? time->GetFrameTime() : 0.0);
    GetEngineCallbacks().GlobalManagersLoaded.Invoke();
    // Every module has registered its services by now: name the ones still
    // on their null objects, so a missing module shows at start-up rather
    // than as work skipped later.
    ConsolePrintf("%s\n", ServicesNotPresentLine().c_str());
    return true;
}

bool InitializeEngineGraphics()
{
    if (s_GraphicsInitialized)
        return true;
    ConsolePrintf("Initialize engine version: %s\n", EngineVersionBanner());
    // Its counterpart is StopJobSystem in PlayerStop, not CleanupEngineGraphics, so jobs remain
    // available while the graphics resources are being released.
    StartJobSystem();
    CreateGlobalPassApplyContext();
    ClassRegistry& registry = *GetClassRegistry();
    // Needs the registry that InitializeEngine filled and ran its init callbacks on; the message
    // table is built after this round.
    registry.CallPostInitCallbacks();
    GetMessageRegistry().BuildBitTable();
    InitializeBuiltinResources();
    InitializeBuiltinMeshes();
    InitializeBillboards();
    // Finding the error shader makes its runtime the one unsupported shaders use.
    Shader::GetErrorShader();
    // The flag checked at the top keeps this to one registration per graphics start;
    // CleanupEngineGraphics removes it again.
    GetEngineCallbacks().ExitPlayMode.Register(&CullingQueuedCallbacksOnExit);
    // Set before the event, so a listener that asks IsEngineGraphicsInitialized already gets true.
    s_GraphicsInitialized = true;
    GetEngineCallbacks().EngineGraphicsInitialized.Invoke();
    return true;
}

bool CleanupEngineGraphics()
{
    // Makes a second call harmless, and lets CleanupEngine call this even when graphics never came
    // up.
    if (s_GraphicsInitialized)
    {
        ReleaseShadowResources();
        CleanupBillboards();
        // The default runtime belongs to the error shader, which comes from the built-in
        // resources, so it is let go before DestroyAllResources.
        Shader::ReleaseDefaultRuntime();
        DestroyAllResources();
        DestroyGlobalPassApplyContext();
        GetEngineCallbacks().ExitPlayMode.Unregister(&CullingQueuedCallbacksOnExit);
        s_GraphicsInitialized = false;
    }
    return true;
}

bool PlayerFirstSceneUnreadable()
{
    return s_FirstSceneUnreadable;
}

void* PlayerLoadFirstLevel(bool async)
{
    // Raised on each request, before it is known whether the scene file can be read.
    GetEngineCallbacks().BeforeFirstSceneLoad.Invoke();
    return LoadFirstLevelScene(async);
}

void PlayerSetPause(int32_t state, bool sendEvent)
{
    const int32_t current = static_cast<int32_t>(GetPlayerPauseState());
    // State 0 is running, 1 and 2 are paused, and 1 may not weaken 2: a change from 2 to 1 is
    // dropped, while 1 to 2 and 2 to 0 go through. Before the build settings are in the manager
    // table, requests have no effect.
    if (state == current || (state == 1 && current == 2) || !ManagerTableSlotIsSet(kBuildSettingsSlot))
        return;
    if (IAudio* audio = ModuleRegistry::Audio())
        audio->SetPause(state != 0);
    if (TimeManager* time = TimeManagerInstance())
        time->DidChangePauseState();
    if (state == 2)
        ReleasePointer();
    // Stored after audio, time manager and pointer have been told, so code they call still reads
    // the old state, while PauseStateChanged listeners below read the new one.
    SetPlayerPauseState(static_cast<uint32_t>(state));
    // State 2 sends true and state 0 sends false; state 1 changes without an event.
    if ((state == 0 || state == 2) && sendEvent)
        GetEngineCallbacks().PauseStateChanged.Invoke(state == 2);
}

void PlayerSetFocus(bool focused)
{
    // Before the build settings are loaded the change is neither stored nor sent, so
    // IsPlayerFocused keeps its old answer.
    if (!ManagerTableSlotIsSet(kBuildSettingsSlot))
        return;
    // Stored before the message goes out, so a receiver that asks IsPlayerFocused gets the new
    // value.
    s_Focused = focused;
    SendMessageToActiveGameObjects(kOnApplicationFocus, focused);
}

void PlayerCallScriptLowMemory()
{
    ScriptCall call;
    const ScriptingClassCache* classes = ScriptingClassCacheIfBuilt();
    if (classes != nullptr && classes->applicationCallLowMemory)
        call.InitStatic(classes->applicationCallLowMemory.method);
    else // the engine assembly may have been opened after the cache was built
        call.InitStaticByNames("VeltoEngine.dll", "VeltoEngine", "Application", "CallLowMemory");
    // Neither the cache nor the look-up by name found the method, so there is nothing to run.
    if (call.GetMethod() == nullptr)
        return;
    call.Run();
}

void PlayerLowMemory()
{
    // Engine listeners run before the scripts are told. The shell's memory warning arrives here
    // through PlayerShellScripting::HandleLowMemory.
    GetEngineCallbacks().LowMemory.Invoke();
    PlayerCallScriptLowMemory();
}

namespace
{
// Returns false only when an unforced quit was called off. That return lies before networking,
// loading and scenes are touched, so the player can carry on. Without player settings it returns
// true at once, with no message sent and no scene unloaded.
bool PlayerHandleQuit(bool forced)
{
    if (!ManagerTableSlotIsSet(kPlayerSettingsSlot))
        return true;
    // The request is raised before OnApplicationQuit goes out, so that a script can withdraw it
    // there; the check below reads what is left of it.
    if (InputManager* input = InputManagerInstance())
        input->SetQuitRequested(true, true);
    MessageData data;
    SendMessageToActiveGameObjects(kOnApplicationQuit, data);
    // A receiver may have destroyed the input manager: look it up again.
    InputManager* input = InputManagerInstance();
    // Calling off takes four things together: the quit is not forced, an input manager exists, its
    // quit flag has been withdrawn, and no stop is requested. Without an input manager the quit
    // goes ahead.
    if (!forced && input != nullptr && !input->GetShouldQuit() && !input->GetStopRequested())
        return false;
    if (IAudio* audio = ModuleRegistry::Audio())
        audio->NotifyVideoQuit();
    NetworkServiceSlot().Get().StopNetworking();
    ReleasePointer();
    // Stopped before the scenes are unloaded, so that a queued load does not bring in another one
    // meanwhile.
    if (PreloadQueue::Exists())
        PreloadQueue::Instance().Stop();
    UnloadAllScenesThroughManager();
    return true;
}

void CleanupEngine()
{
    // Lets the device finish the commands it was given before the objects they may use are
    // deleted.
    if (GfxDevice* device = CurrentGfxDevice())
        device->FinishCommands();
    // Generation still under way finishes before its materials go; the system
    // goes after them (their release commands run or are dropped with it) and
    // before the device its fences wait on.
    if (SubstanceSystem* substances = SubstanceSystemInstance())
        substances->WaitForCompletion();
    CleanupAllObjects();
    DestroySubstanceSystem();
    DestroyScriptAttributeManager();
    BehaviourExecutionOrder::Destroy();
    // After CleanupAllObjects, which still calls OnDisable and runs destruction code while the
    // script and message tables exist.
    GetMessageRegistry().Cleanup();
    GetClassRegistry()->CallCleanupCallbacks();
    ModuleLifecycleCallbacks* modules = ModuleLifecycleCallbacksInstance();
    modules->lists[2].Invoke(modules);
    // CleanupAllObjects has already emptied the pool; here the pool itself goes, before the
    // graphics resources.
    DestroyTempRenderTexturePool();
    CleanupEngineGraphics();
    // CleanupAllObjects stopped this thread once; calling it again covers work handed over by the
    // steps in between.
    StopBatchDeleteThread();
    ReleaseScreenManager();
}
} // namespace

bool PlayerStop(bool forced)
{
    // Set directly rather than through PlayerSetPause, so no audio pause and no PauseStateChanged
    // event goes with it.
    SetPlayerPauseState(2);
    if (!PlayerHandleQuit(forced))
    {
        // The quit was called off before anything was torn down, so setting the state to running
        // is all that is needed.
        SetPlayerPauseState(0);
        return false;
    }
    // From here on the stop runs to its end. Listeners are called while the remaining objects, the
    // managers and the script runtime still exist.
    GetEngineCallbacks().PlayerQuitting.Invoke();
    // PlayerHandleQuit may have returned before stopping the queue; either way it is gone before
    // the objects it could still be loading into.
    PreloadQueue::Shutdown();
    PlayerPrefs::Sync();
    CleanupEngine();
    // Only after CleanupEngine, since deleting behaviours and calling OnDisable needs a live
    // script runtime.
    ShutdownScriptRuntime();
    DestroyLazyMethodCache();
    StopJobSystem();
    TouchTable::Shutdown();
    // Last, because CleanupAllObjects detaches the managers from it.
    DestroyPersistentManager();
    return true;
}

// Works from the gentlest removal to the bluntest: scene roots by the engine's rules, then other
// non-persistent roots, OnDisable for behaviours still there, direct deletion, the managers, and a
// last sweep. Each pass gathers fresh IDs and looks each one up again, because one deletion may
// take others with it.
void CleanupAllObjects()
{
    GetEngineCallbacks().ShutdownCleanupBegin.Invoke();
    dynamic_array<int32_t> ids(kMemDynamicArray);
    FindInstanceIDsOfType(GameObject::GetClassInfoStatic(), ids, false);
    for (int32_t id : ids)
    {
        GameObject* gameObject = ObjectCast<GameObject>(FindInstanceIDInMemory(id));
        // Roots alone are enough, as the rules take descendants along.
        if (gameObject != nullptr && IsSceneObject(*gameObject) && IsRootGameObject(*gameObject))
            DestroyWithRules(*gameObject);
    }
    ids.Clear();
    FindInstanceIDsOfType(GameObject::GetClassInfoStatic(), ids, false);
    for (int32_t id : ids)
    {
        GameObject* gameObject = ObjectCast<GameObject>(FindInstanceIDInMemory(id));
        // The hide flag is not tested this time, so hidden roots that the first pass left now go
        // as well. Persistent objects still stay.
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
    // OnDisable follows the scripts' execution order; behaviours that compare equal keep the order
    // in which they were found.
    std::stable_sort(behaviours.begin(), behaviours.end(),
                     [](const ::MonoBehaviour* a, const ::MonoBehaviour* b) { return CompareExecutionOrder(*a, *b); });
    // Back from pointers to IDs: the calls below can destroy behaviours, and a kept pointer could
    // then be stale.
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

    // The rules-based destruction above hands its objects to the deletion
    // thread: they are freed before anything else is deleted directly.
    StopBatchDeleteThread();

    // The deletions below use DeleteObjectUnlocked, which leaves locking to the caller. The lock
    // is held to the end of the function, so an early return added in between would leave it
    // locked.
    LockObjectRegistry();
    if (TextRenderingModule* text = ModuleRegistry::TextRendering())
        text->Flush();
    // Empties the pool before the general deletion, so that it does not hold on to textures that
    // are deleted behind its back.
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->DestroyAll();
    // Hidden objects outlast this pass, so ShutdownCleanupDone listeners run before the second
    // pass takes those too.
    DeleteObjectsExceptManagers(true);
    GetEngineCallbacks().ShutdownCleanupDone.Invoke();
    DeleteObjectsExceptManagers(false);
    PersistentManager* persistent = PersistentManagerInstance();
    // Managers go from the highest slot down to 1; whatever is in slot 0 stays until the last
    // sweep below.
    for (int32_t slot = kManagerSlotCount - 1; slot >= 1; --slot)
    {
        GameManager* manager = GetManagerFromTable(slot);
        if (manager == nullptr)
            continue;
        if (persistent != nullptr)
            persistent->DetachObject(manager->GetInstanceID(), 0);
        // The slot is cleared before the deletion, so code that runs during it finds no manager
        // rather than a half-destroyed one.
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
        // The last sweep also takes managers that the slot loop did not reach. The table entry for
        // the player settings is cleared first, so it does not point at a deleted object.
        if (GetManagerFromTable(kPlayerSettingsSlot) == object)
            SetManagerInTable(kPlayerSettingsSlot, nullptr);
        DeleteObjectUnlocked(object);
    }
    UnlockObjectRegistry();
}

void PlayerCleanupRuntime()
{
    if (!s_RuntimeInitialized)
        return;
    // Cleared first, so a clean-up callback that asks IsRuntimeInitialized gets false and a nested
    // call returns at once.
    s_RuntimeInitialized = false;
    RunRuntimeCleanupCallbacks();
    DestroyFileSystemRoot();
    SetDataFolder(core::string());
    AllocationManagerInstance().EndOfFrameUpkeep(true);
    // Near the end, so that the steps above can still log.
    ShutdownLog();
    // Another thread only ends its own temporary allocator.
    if (CurrentThreadId() == s_MainThread)
        AllocationManagerInstance().EndThread();
}

void FinishLevelLoad()
{
    // Listeners hear of the finished load before the caches below are trimmed, so they may still
    // add work for those steps.
    GetEngineCallbacks().SceneLoadCompleted.Invoke();
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->AgeFreeTextures(0);
    // The device's remembered state may refer to resources of the level just left, so it must not
    // be used to skip setting state.
    if (GfxDevice* device = CurrentGfxDevice())
        device->ForgetCachedState();
    // Messages that are logged once can then show again in the new level.
    ClearLoggedMessages();
    CollectGarbage();
    // Brings the new level's renderers into the culling scene before the first frame is drawn; the
    // scene is made here if it does not exist yet.
    GetRendererUpdateManager().UpdateAll(GetCullingScene());
    if (DelayedCallManager* delayed = DelayedCallManagerInstance())
        delayed->Update(16);
    if (QualitySettings* quality = GetQualitySettings())
        quality->ApplySettings(-1, false);
}

// Appends to the caller's array without clearing it, so IDs already there stay. Persistent and
// hidden objects are left out.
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

void SetTargetFrameRateFromScript(int32_t framesPerSecond)
{
    SetTargetFrameRate(framesPerSecond);
}
void SetRunInBackground(bool) {}
void SleepTenMilliseconds()
{
    SleepSeconds(0.01);
}
int32_t PlayerApplicationHookNoOp(int32_t value)
{
    return value;
}

namespace
{
// The touch table answers the shell's input hooks; the screen manager exists
// from here on.
void InstallPlatformInputPhases()
{
    // InitializeEngine calls this too, so the function has to cope with a manager that already
    // exists.
    CreateScreenManager();
}
} // namespace

VeltoEngine::Connect::ConnectDeviceFacts PlayerConnectDeviceFacts()
{
    VeltoEngine::Connect::ConnectDeviceFacts facts = VeltoEngine::Connect::ReadPlatformDeviceFacts();
    if (const ScreenManager* screen = ScreenManagerInstance())
    {
        // Negative values are cut to 0 before the cast; -1 would otherwise turn into 4294967295.
        // The same guard is used for the other signed values below.
        facts.screenWidth = static_cast<uint32_t>(std::max(0, screen->GetWidth()));
        facts.screenHeight = static_cast<uint32_t>(std::max(0, screen->GetHeight()));
        facts.dpi = static_cast<uint32_t>(std::max(0.0f, screen->GetDPI()));
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The four text fields borrow their characters from the caps, so they are good only as long as
    // those strings stay unchanged.
    facts.gfxName = caps.gpuName.c_str();
    facts.gfxVendor = caps.gpuVendor.c_str();
    facts.gfxVersion = caps.apiFullVersionText.c_str();
    facts.gfxDriver = caps.driverVersionText.c_str();
    facts.gfxVendorId = caps.gpuVendorId;
    facts.gfxDeviceId = caps.gpuDeviceId;
    facts.gfxShaderLevel = static_cast<uint32_t>(std::max(0, caps.shaderLevel));
    // The cast drops the fraction: 2047.9 MB is reported as 2047.
    facts.vramMb = static_cast<uint32_t>(std::max(0.0f, caps.videoMemoryMB));
    facts.maxTextureSize = caps.maxTextureSize;
    facts.maxCubemapSize = caps.maxCubemapSize;
    facts.copyTextureSupport = static_cast<uint32_t>(caps.copyTextureSupport);
    facts.renderTargetCount = caps.maxRenderTargets;
    facts.gfxTextureBits = VeltoEngine::Connect::ConnectTextureFormatBits(caps.textureFormatSupported,
                                                                          std::size(caps.textureFormatSupported));
    facts.gfxRenderTargetBits = VeltoEngine::Connect::ConnectRenderTargetFormatBits(
        caps.renderTextureFormatSupported, std::size(caps.renderTextureFormatSupported));
    // Without a device the field keeps what ReadPlatformDeviceFacts put there.
    if (const GfxDevice* device = CurrentGfxDevice())
        facts.gfxApi = static_cast<uint32_t>(std::max(0, device->GetRenderer()));
    return facts;
}

// Has to run before the shell starts the player, as the shell reaches the start, loop and stop
// steps through this table.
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
    // The services are registered ahead of PlayerInitEngineGraphics, which prints the names of
    // those still missing at its end.
    RegisterPlayerShellServices();
    InstallGfxDeviceHooks();
    RegisterGfxDeviceGLESServices();
    RegisterScreenshotServices();
    RegisterCameraShellServices();
    InstallShaderHooks();
    InstallSplashHooks();
    RegisterCameraServices();
    RegisterLightingServices();
    RegisterCommandBufferExecution();
    RegisterCameraCommandBufferService();
    RegisterGIServices();
    InstallPlatformInputPhases();
    RegisterPlatformLoadingServices();
    RegisterSpriteServices();
    RegisterParticleServices();
    RegisterDirectorServices();
    RegisterNetworkingServices();
    RegisterAnalyticsServices();
    RegisterSocialResultService();
    RegisterQueuedRenderCallbackService();
    // Only the function is handed over, so the screen size and the device's caps are read when the
    // facts are asked for, not now.
    VeltoEngine::Connect::SetConnectDeviceFactsProvider(&PlayerConnectDeviceFacts);
}
