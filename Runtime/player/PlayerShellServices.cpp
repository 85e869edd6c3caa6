#include "Runtime/player/PlayerShellServices.h"

#include <climits>
#include <cstring>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/files/loading/LoadSceneOperation.h"
#include "Runtime/files/loading/PreloadQueue.h"
#include "Runtime/platform/ShellOwnerServices.h"
#include "Runtime/player/PlayerStartup.h"
#include "Runtime/services/ActiveObjectMessages.h"

namespace
{
class PlayerShellScripting final : public IShellScriptingService
{
public:
    void SendMessageToActiveGameObjects(const char* message, bool value) override
    {
        if (message == nullptr)
            return;
        if (std::strcmp(message, "OnApplicationPause") == 0)
            ::SendMessageToActiveGameObjects(OnApplicationPauseMessage(), value);
        else if (std::strcmp(message, "OnApplicationFocus") == 0)
            ::SendMessageToActiveGameObjects(OnApplicationFocusMessage(), value);
    }

    void HandleLowMemory() override { PlayerLowMemory(); }

    void FireDisplaysUpdated() override
    {
        ScriptingClassCache* classes = ScriptClasses();
        if (classes == nullptr || !classes->displayFireDisplaysUpdated)
            return;
        ScriptCall call;
        call.InitStatic(classes->displayFireDisplaysUpdated.method);
        ScriptingExceptionPtr exception = nullptr;
        call.Run(&exception);
    }

    // One native-pointer value per display handle, in list order (freed
    // slots as null).
    void RecreateDisplayList(void* const* displays, int32_t count) override
    {
        ScriptingClassCache* classes = ScriptClasses();
        MonoManager* scripts = MonoManagerInstance();
        if (classes == nullptr || !classes->displayRecreateDisplayList || scripts == nullptr ||
            scripts->GetCommonClasses().intPtr == nullptr || count < 0)
            return;
        ScriptingArrayPtr handles =
            NewScriptArray(scripts->GetCommonClasses().intPtr, sizeof(void*), static_cast<uintptr_t>(count));
        if (handles == nullptr)
            return;
        for (int32_t i = 0; i < count; ++i)
            *static_cast<void**>(ArrayElementAddress(handles, static_cast<uintptr_t>(i), sizeof(void*))) =
                displays != nullptr ? displays[i] : nullptr;
        ScriptCall call;
        call.InitStatic(classes->displayRecreateDisplayList.method);
        call.PushArray(handles);
        ScriptingExceptionPtr exception = nullptr;
        call.Run(&exception);
    }

private:
    // Without a script runtime there is no script side to tell.
    static ScriptingClassCache* ScriptClasses()
    {
        return MonoManagerInstance() != nullptr ? ScriptingClassCacheInstance() : nullptr;
    }
};
PlayerShellScripting s_PlayerShellScripting;

// The first scene's preload is the scene manager's queued load of "level0"
// (PlayerLoadFirstLevel(true)); the shell holds its reference until Release.
// A null operation (no scene manager) counts as done and activated, so the
// shell never waits on a load that was not started.
class PlayerFirstScenePreload final : public IFirstScenePreloadService
{
public:
    void* Preload() override { return PlayerLoadFirstLevel(true); }
    bool IsDone(void* operation) override { return operation == nullptr || Operation(operation)->IsDone(); }
    bool IsActivationAllowed(void* operation) override
    {
        return operation == nullptr || Operation(operation)->GetAllowSceneActivation();
    }
    void AllowActivation(void* operation, bool allow) override
    {
        if (operation != nullptr)
            Operation(operation)->SetAllowSceneActivation(allow);
    }
    // Integrates the queue without a time budget until it is empty. The
    // first scene's own start-up may queue further loads while it activates
    // (a bootstrap scene that loads the next one): they are finished here
    // too, as the immediate first-scene load finishes them, so a preloaded
    // start-up is the same as an immediate one. A later load whose activation
    // a script holds back stays queued; only the shell's own operation is
    // forced.
    void FinishLoad(void* operation) override
    {
        if (operation == nullptr || !PreloadQueue::Exists())
            return;
        // Nothing more can arrive without the loading thread (it failed to
        // start, or shutdown stopped it).
        if (!PreloadQueue::Instance().FinishUnheld(Operation(operation)))
            VELTO_LOG_ERROR("FinishLoad: the loading thread is not running; '%s' cannot be finished",
                            Operation(operation)->Describe().c_str());
    }
    void Release(void* operation) override
    {
        if (operation != nullptr)
            Operation(operation)->Release();
    }

private:
    // The pointer is the scene manager's LoadSceneOperation (as
    // LoadFirstSceneThroughManager hands it out).
    static LoadSceneOperation* Operation(void* operation) { return static_cast<LoadSceneOperation*>(operation); }
};
PlayerFirstScenePreload s_PlayerFirstScenePreload;
} // namespace

void RegisterPlayerShellServices()
{
    ShellScriptingServiceSlot().Register(&s_PlayerShellScripting);
    FirstScenePreloadServiceSlot().Register(&s_PlayerFirstScenePreload);
}

void UnregisterPlayerShellServices()
{
    FirstScenePreloadServiceSlot().Unregister(&s_PlayerFirstScenePreload);
    ShellScriptingServiceSlot().Unregister(&s_PlayerShellScripting);
}
