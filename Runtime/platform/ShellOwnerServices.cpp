/*
 * Supplies the fallback implementations behind the shell's owner services, so that shell code can
 * call a service when no real one is present. A fallback gives a neutral answer such as false, 0
 * or null, and usually reports through LogServiceSkippedOnce which feature was left out. Fallback
 * objects and slots are file-private statics: a slot is built from a name and its fallback, and
 * other files reach it through the accessor functions at the end. The fallbacks hold no data of
 * their own, so no call changes what a later one answers.
 */
#include "Runtime/platform/ShellOwnerServices.h"

#include <cstdlib>

#include "Runtime/core/EngineCallbacks.h"

namespace
{
class NullShellScripting final : public IShellScriptingService
{
public:
    void SendMessageToActiveGameObjects(const char* /*message*/, bool /*value*/) override
    {
        LogServiceSkippedOnce("Shell: no scripting service, message to the active objects skipped");
    }
    // Only the script half of a memory warning is lost here. The engine's LowMemory callbacks
    // still run, so native subscribers get their chance to free memory even without scripting.
    void HandleLowMemory() override
    {
        GetEngineCallbacks().LowMemory.Invoke();
        LogServiceSkippedOnce("HandleMemoryWarning: no scripting service, Application.CallLowMemory skipped");
    }
    void FireDisplaysUpdated() override
    {
        LogServiceSkippedOnce("DeliverShellEvents: no scripting service, Display.FireDisplaysUpdated skipped");
    }
    void RecreateDisplayList(void* const* /*displays*/, int32_t /*count*/) override
    {
        LogServiceSkippedOnce("RefreshDisplaysFromShell: no scripting service, Display.RecreateDisplayList skipped");
    }
};

class NullBuildSettings final : public IBuildSettingsService
{
public:
    bool IsLoaded() override
    {
        LogServiceSkippedOnce("Shell: no build settings, focus messages skipped");
        return false;
    }
    // Answers 0 entries and leaves the output array unwritten, so a caller must go by the returned
    // count and not read the array.
    int32_t GraphicsApiList(int32_t* /*out*/, int32_t /*max*/) override
    {
        LogServiceSkippedOnce("ChooseRenderingAPIs: no build settings, default rendering API used");
        return 0;
    }
};

class NullPlayerSettings final : public IPlayerSettingsService
{
public:
    // The 0 returned is no setting's value; *found = false is what tells a missing setting from
    // one that is really 0. A caller that passes null for found gets the same 0 and can't tell the
    // two apart.
    int32_t Setting(const char* /*name*/, bool* found) override
    {
        LogServiceSkippedOnce("Shell: no player settings, defaults used");
        if (found != nullptr)
            *found = false;
        return 0;
    }
};

class NullQualitySettings final : public IQualitySettingsService
{
public:
    int32_t AntiAliasing() override
    {
        LogServiceSkippedOnce("Shell: no quality settings, anti-aliasing off");
        return 0;
    }
};

// No VR device is this platform's normal state, which start-up's list of the
// services not present already names: every run asks, so a line here would
// only be noise in each run's output.
class NullVRDevice final : public IVRDeviceService
{
public:
    bool IsDeviceRegistered() override { return false; }
    uintptr_t DeviceQuery() override { return 0; }
};

// The answers agree on a splash that is disabled yet already over: not enabled, finished, and past
// its first phase. Code that waits for either stage therefore goes on at once; a false from
// IsFinished would hold such a wait for good, since Start does nothing that could end it.
class NullEngineSplash final : public IEngineSplashService
{
public:
    bool IsEnabled() override
    {
        Skipped();
        return false;
    }
    bool IsFinished() override
    {
        Skipped();
        return true;
    }
    void Start() override { Skipped(); }
    bool PassedFirstPhase() override
    {
        Skipped();
        return true;
    }
    void StartFadeOut(float /*seconds*/) override { Skipped(); }
    void FreezeTimer(bool /*frozen*/) override { Skipped(); }

private:
    static void Skipped() { LogServiceSkippedOnce("Shell: no engine splash service, splash skipped"); }
};

class NullFirstScenePreload final : public IFirstScenePreloadService
{
public:
    // Null means that no operation was started. The other methods ignore their operation argument,
    // so they accept this null, and they report it as done and activated to keep a caller from
    // waiting on it.
    void* Preload() override
    {
        LogServiceSkippedOnce("LoadFirstLevel: no first-scene preload service, scene loaded at once");
        return nullptr;
    }
    bool IsDone(void* /*operation*/) override { return true; }
    bool IsActivationAllowed(void* /*operation*/) override { return true; }
    void AllowActivation(void* /*operation*/, bool /*allow*/) override {}
    void FinishLoad(void* /*operation*/) override {}
    void Release(void* /*operation*/) override {}
};

class NullURLOpener final : public IURLOpenerService
{
public:
    void OpenURL(const char* /*url*/) override
    {
        LogServiceSkippedOnce("Application.OpenURL: no URL opener, URL not opened");
    }
};

class NullShellView final : public IShellViewService
{
public:
    int32_t GetDeviceOrientation() override
    {
        LogServiceSkippedOnce("Input.deviceOrientation: no shell view service, orientation unknown");
        return 0;
    }
    // Stays false whatever was set before: after SetMultipleTouchEnabled(true) this still answers
    // false, because the setter stores nothing.
    bool IsMultipleTouchEnabled() override { return false; }
    void SetMultipleTouchEnabled(bool /*enabled*/) override
    {
        LogServiceSkippedOnce("Input.multiTouchEnabled: no shell view service, setting skipped");
    }
};

class NullShellTrap final : public IShellTrapService
{
public:
    // The interface promises that this never returns, so logging alone would not do: coming back
    // from a [[noreturn]] function is undefined behaviour. The log line comes first because
    // nothing after std::abort runs.
    [[noreturn]] void Trap() override
    {
        LogServiceSkippedOnce("UnhandledExceptionHandler: no shell trap, process aborted");
        std::abort();
    }
};

class NullDeviceGeneration final : public IDeviceGenerationService
{
public:
    int32_t DeviceGeneration() override
    {
        LogServiceSkippedOnce("Device.generation: no device-generation service, generation unknown");
        return 0;
    }
};

// Defined ahead of the slots on purpose: statics within one file are initialised in order of
// definition, so a fallback exists before the slot that refers to it. Keep a new fallback above
// its slot.
NullShellScripting s_NullShellScripting;
NullBuildSettings s_NullBuildSettings;
NullPlayerSettings s_NullPlayerSettings;
NullQualitySettings s_NullQualitySettings;
NullVRDevice s_NullVRDevice;
NullEngineSplash s_NullEngineSplash;
NullFirstScenePreload s_NullFirstScenePreload;
NullURLOpener s_NullURLOpener;
NullShellView s_NullShellView;
NullShellTrap s_NullShellTrap;
NullDeviceGeneration s_NullDeviceGeneration;

// The slots are given references to the fallbacks, and both live for the whole process. The string
// is the service's name as the slot knows it.
OwnerServiceSlot<IShellScriptingService> s_ShellScripting("ShellScripting", s_NullShellScripting);
OwnerServiceSlot<IBuildSettingsService> s_BuildSettings("BuildSettings", s_NullBuildSettings);
OwnerServiceSlot<IPlayerSettingsService> s_PlayerSettings("PlayerSettings", s_NullPlayerSettings);
OwnerServiceSlot<IQualitySettingsService> s_QualitySettings("QualitySettings", s_NullQualitySettings);
OwnerServiceSlot<IVRDeviceService> s_VRDevice("VRDevice", s_NullVRDevice);
OwnerServiceSlot<IEngineSplashService> s_EngineSplash("EngineSplash", s_NullEngineSplash);
OwnerServiceSlot<IFirstScenePreloadService> s_FirstScenePreload("FirstScenePreload", s_NullFirstScenePreload);
OwnerServiceSlot<IURLOpenerService> s_URLOpener("URLOpener", s_NullURLOpener);
OwnerServiceSlot<IShellViewService> s_ShellView("ShellView", s_NullShellView);
OwnerServiceSlot<IShellTrapService> s_ShellTrap("ShellTrap", s_NullShellTrap);
OwnerServiceSlot<IDeviceGenerationService> s_DeviceGeneration("DeviceGeneration", s_NullDeviceGeneration);
} // namespace

// Hands out the slot itself and not the service in it, so all callers work on the same object. The
// accessors below follow the same pattern; a new service needs a fallback, a slot and an accessor
// here.
OwnerServiceSlot<IShellScriptingService>& ShellScriptingServiceSlot()
{
    return s_ShellScripting;
}
OwnerServiceSlot<IBuildSettingsService>& BuildSettingsServiceSlot()
{
    return s_BuildSettings;
}
OwnerServiceSlot<IPlayerSettingsService>& PlayerSettingsServiceSlot()
{
    return s_PlayerSettings;
}
OwnerServiceSlot<IQualitySettingsService>& QualitySettingsServiceSlot()
{
    return s_QualitySettings;
}
OwnerServiceSlot<IVRDeviceService>& VRDeviceServiceSlot()
{
    return s_VRDevice;
}
OwnerServiceSlot<IEngineSplashService>& EngineSplashServiceSlot()
{
    return s_EngineSplash;
}
OwnerServiceSlot<IFirstScenePreloadService>& FirstScenePreloadServiceSlot()
{
    return s_FirstScenePreload;
}
OwnerServiceSlot<IURLOpenerService>& URLOpenerServiceSlot()
{
    return s_URLOpener;
}
OwnerServiceSlot<IShellViewService>& ShellViewServiceSlot()
{
    return s_ShellView;
}
OwnerServiceSlot<IShellTrapService>& ShellTrapServiceSlot()
{
    return s_ShellTrap;
}
OwnerServiceSlot<IDeviceGenerationService>& DeviceGenerationServiceSlot()
{
    return s_DeviceGeneration;
}
