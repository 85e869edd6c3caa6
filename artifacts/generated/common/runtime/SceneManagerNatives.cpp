// The scene manager's place in the running engine: it is made at start-up
// with the build settings and the destruction rules of the engine services,
// and serves the scene natives.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Mono/RuntimeSceneManager.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/files/loading/LoadSceneOperation.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/services/ObjectDestruction.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/Object.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
// Without build settings the build counts as having no scenes.
int32_t SceneNativesBuildSceneCount()
{
    const BuildSettings* build = BuildSettingsInstance();
    return build != nullptr ? static_cast<int32_t>(build->m_Scenes.size()) : 0;
}

// An index outside the list gives an empty path. With three scenes, 0 to 2 are valid, while -1 and
// 3 both return the empty string.
core::string SceneNativesBuildScenePath(int32_t index)
{
    const BuildSettings* build = BuildSettingsInstance();
    // The sign is tested before the cast to size_t, which would turn a negative index into a huge
    // one.
    if (build == nullptr || index < 0 || static_cast<size_t>(index) >= build->m_Scenes.size())
        return core::string();
    return build->m_Scenes[static_cast<size_t>(index)];
}

// Returns -1 when there are no build settings, so callers test for a result of at least 0.
int32_t SceneNativesFindBuildScene(const core::string& nameOrPath)
{
    const BuildSettings* build = BuildSettingsInstance();
    return build != nullptr ? build->FindSceneIndex(nameOrPath) : -1;
}

// The first scene's after-load methods run once its objects are awake and
// the scene manager has told script code the scene is loaded; the before-load
// ones ran when its objects arrived. Loads that script code asks for run none.
class SceneManagerLoadService final : public ISceneManagerLoadService
{
public:
    void RunLoadTimeMethodsAfterFirstScene() override
    {
        // The false argument selects the after-load methods.
        RunLoadTimeMethods(RuntimeInitializeOnLoadManagerInstance(), false);
    }
};
// The service slot is given this object's address, so it has static storage and outlasts every
// install and uninstall. It holds no state, so it can be registered again after a stop.
SceneManagerLoadService s_SceneManagerLoadService;

// Adapts the installer to the callback signature of the start-up registration; the argument is
// unused.
void SceneNativesStart(void*)
{
    InstallRuntimeSceneManager();
}

void SceneNativesStop(void*)
{
    UninstallRuntimeSceneManager();
}

// The initialiser is what counts: it runs during static initialisation and hands the start and
// stop callbacks to the engine's start-up list. Nothing reads the value, hence the attribute.
[[maybe_unused]] const int s_SceneManagerRegistered =
    RuntimeInitRegistration(0, &SceneNativesStart, &SceneNativesStop, 0, nullptr);

// ---- natives ----

using ScriptObject = VeltoEngine::Object;

// Does nothing for a null or destroyed target, or while no scene manager exists.
void ObjectDontDestroyOnLoad(ScriptObject* target)
{
    ::Object* object = NativeObjectOrNullTyped<::Object>(target);
    RuntimeSceneManager* manager = RuntimeSceneManagerInstance();
    if (object != nullptr && manager != nullptr)
        manager->DontDestroyOnLoad(*object);
}

// An unknown handle gives a null string, which script code can tell apart from a scene whose name
// is empty.
ScriptingStringPtr SceneGetNameInternal(int32_t handle)
{
    RuntimeSceneManager* manager = RuntimeSceneManagerInstance();
    VeltoScene* scene = manager != nullptr ? manager->FindSceneByHandle(handle) : nullptr;
    if (scene == nullptr)
        return nullptr;
    // The length is passed along, so the copy does not depend on finding a terminator.
    return NewScriptStringLen(scene->GetName().c_str(), static_cast<uint32_t>(scene->GetName().size()));
}

int32_t SceneGetIsLoadedInternal(int32_t handle)
{
    RuntimeSceneManager* manager = RuntimeSceneManagerInstance();
    VeltoScene* scene = manager != nullptr ? manager->FindSceneByHandle(handle) : nullptr;
    // Any load state other than kLoaded counts as not loaded, and so does an unknown handle.
    return ScriptBooleanResult(scene != nullptr && scene->GetLoadState() == VeltoScene::kLoaded);
}

// The script passes its Scene struct by reference and this writes one int32 at its start, the
// handle. With no active scene the handle is 0.
void SceneManagerGetActiveScene(int32_t* scene)
{
    RuntimeSceneManager* manager = RuntimeSceneManagerInstance();
    VeltoScene* active = manager != nullptr ? manager->GetActiveScene() : nullptr;
    if (scene != nullptr)
        *scene = active != nullptr ? active->GetHandle() : 0;
}

// The new wrapper takes over the reference the scene manager hands out; its
// finaliser gives it back. A refused request was logged by the manager.
// A null or empty name is in no build.
int32_t SceneManagerIsSceneInBuildInternal(ScriptingStringPtr name)
{
    // Tested before the conversion, so a null string is answered without being read.
    if (name == nullptr)
        return ScriptBooleanResult(false);
    const core::string text = ScriptStringToEngineString(name);
    // The empty name is ruled out first, so the lookup never sees it.
    return ScriptBooleanResult(!text.empty() && SceneNativesFindBuildScene(text) >= 0);
}

// Starts the load through the manager, then wraps the operation for the script. Null comes back
// when there is no manager, when the request is refused, or when no wrapper can be made; in the
// last case the load itself still runs.
VeltoEngine::AsyncOperation* SceneManagerLoadSceneAsyncNameIndexInternal(ScriptingStringPtr name, int32_t buildIndex,
                                                                         int32_t additive,
                                                                         int32_t mustCompleteNextFrame)
{
    RuntimeSceneManager* manager = RuntimeSceneManagerInstance();
    if (manager == nullptr)
        return nullptr;
    // The flags arrive as 32-bit script booleans. Additive is passed on as exactly 1 or 0.
    LoadSceneOperation* operation =
        manager->LoadSceneAsync(ScriptStringToEngineString(name), buildIndex, ScriptBoolean(additive) ? 1 : 0,
                                ScriptBoolean(mustCompleteNextFrame));
    if (operation == nullptr)
        return nullptr;
    ScriptingClassCache* classes = ScriptingClassCacheInstance();
    // The wrapper class comes from the class cache. A missing cache or a missing class is handled
    // like a failed allocation.
    ScriptingObjectPtr wrapper =
        classes != nullptr && classes->asyncOperation != nullptr ? NewScriptObject(classes->asyncOperation) : nullptr;
    if (wrapper == nullptr)
    {
        // Nobody could ever release it; the load goes on without a wrapper.
        operation->Release();
        return nullptr;
    }
    auto* result = WrapperAs<VeltoEngine::AsyncOperation>(wrapper);
    // No Release on this path, unlike the one above: the reference now belongs to the wrapper.
    result->m_NativeOperation = static_cast<::AsyncOperation*>(operation);
    return result;
}
} // namespace

void RegisterSceneManagerServices()
{
    SceneManagerLoadServiceSlot().Register(&s_SceneManagerLoadService);
}
// Has to pass the same object as the registration above.
void UnregisterSceneManagerServices()
{
    SceneManagerLoadServiceSlot().Unregister(&s_SceneManagerLoadService);
}

// Creates the manager first, then hands it its services and registers the load service.
// UninstallRuntimeSceneManager takes these down again.
void InstallRuntimeSceneManager()
{
    CreateRuntimeSceneManager();
    SceneManagerServices services;
    services.destroyObject = &DestroyObjectWithRules;
    // The build callbacks look up the build settings on each call and capture nothing here, so the
    // settings need not exist yet when the manager is installed.
    services.buildSceneCount = &SceneNativesBuildSceneCount;
    services.buildScenePath = &SceneNativesBuildScenePath;
    services.findBuildScene = &SceneNativesFindBuildScene;
    SetSceneManagerServices(services);
    RegisterSceneManagerServices();
}

// Undoes the installation: the load service and the callbacks go first, then unfinished loads are
// aborted, and the manager is destroyed last.
void UninstallRuntimeSceneManager()
{
    UnregisterSceneManagerServices();
    // A default-constructed set replaces the callbacks, so the abort below already runs without
    // the ones installed at start-up.
    SetSceneManagerServices(SceneManagerServices());
    // Must come before the destruction, since aborting needs the live manager. The test lets this
    // run when no manager was made.
    if (RuntimeSceneManager* manager = RuntimeSceneManagerInstance())
        manager->AbortLoadingScenes();
    DestroyRuntimeSceneManager();
}

void RegisterSceneManagerNatives()
{
    RegisterEngineNative("VeltoEngine.Object::DontDestroyOnLoad", "VeltoEngine.Object", &ObjectDontDestroyOnLoad);
    RegisterEngineNative("VeltoEngine.SceneManagement.Scene::GetNameInternal", "System.Int32", &SceneGetNameInternal);
    RegisterEngineNative("VeltoEngine.SceneManagement.Scene::GetIsLoadedInternal", "System.Int32",
                         &SceneGetIsLoadedInternal);
    RegisterEngineNative("VeltoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene",
                         "VeltoEngine.SceneManagement.Scene&", &SceneManagerGetActiveScene);
    RegisterEngineNative("VeltoEngine.SceneManagement.SceneManager::IsSceneInBuildInternal", "System.String",
                         &SceneManagerIsSceneInBuildInternal);
    // The two System.Boolean parameters arrive as int32 and are read through ScriptBoolean.
    RegisterEngineNative("VeltoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal",
                         "System.String,System.Int32,System.Boolean,System.Boolean",
                         &SceneManagerLoadSceneAsyncNameIndexInternal);
}
