#pragma once
// The services the shell-to-engine interface (ShellInterface, ShellBridges,
// ScreenManager) and the application natives reach in modules that sit above
// this one, one interface per owner. Each has a slot with a null object; the
// owner registers its implementation in its own start-up and clears it at
// shutdown (OwnerService.h). Main thread only, like the shell interface.
//
// Owners and what the null objects do (each logs once what it skipped):
//  - "ShellScripting" (Runtime/player, PlayerShellServices): messages to the
//    active objects and the static script methods of VeltoEngine.Application
//    and VeltoEngine.Display. Null: nothing is sent to scripts; a memory
//    warning still runs the engine's low-memory callbacks.
//  - "BuildSettings" (Runtime/services, BuildSettings): loaded answers false,
//    the graphics-API list is empty (the shell then picks OpenGL ES 2).
//  - "PlayerSettings" (Runtime/services, PlayerSettings): every setting is
//    absent, so callers use their defaults.
//  - "QualitySettings" (Runtime/renderers, QualitySettings): anti-aliasing 0.
//  - "VRDevice" (a native VR device module): no device is registered.
//  - "EngineSplash" (Runtime/player, PlayerSplashHooks): the splash is off and
//    finished; start, fade and freeze do nothing.
//  - "FirstScenePreload" (Runtime/player, PlayerShellServices): no operation
//    can be started, so the first scene loads at once.
//  - "URLOpener" (Classes, ShellServices, on the kit's outward URL opening):
//    the URL is not opened.
//  - "ShellView" (Classes, ShellServices: the shell's rendering view):
//    orientation 0 (unknown), the multiple-touch switch is not applied.
//  - "ShellTrap" (Classes, ShellServices: the shell's uncaught-exception
//    trap): logs, then aborts the process, which is what a trap must do even
//    without the shell.
//  - "DeviceGeneration" (the shell's device settings): generation 0.
#include <cstdint>

#include "Runtime/core/Utilities/OwnerService.h"

class IShellScriptingService
{
public:
    virtual ~IShellScriptingService() = default;
    // "OnApplicationFocus", "OnApplicationPause" with their flag.
    virtual void SendMessageToActiveGameObjects(const char* message, bool value) = 0;
    // A memory warning: the engine's low-memory callback list, then the
    // static script method VeltoEngine.Application.CallLowMemory.
    virtual void HandleLowMemory() = 0;
    // VeltoEngine.Display.FireDisplaysUpdated.
    virtual void FireDisplaysUpdated() = 0;
    // VeltoEngine.Display.RecreateDisplayList with the shell's display handles.
    virtual void RecreateDisplayList(void* const* displays, int32_t count) = 0;
};
OwnerServiceSlot<IShellScriptingService>& ShellScriptingServiceSlot();

class IBuildSettingsService
{
public:
    virtual ~IBuildSettingsService() = default;
    virtual bool IsLoaded() = 0;
    // Writes up to max graphics-API renderer values; answers the count.
    virtual int32_t GraphicsApiList(int32_t* out, int32_t max) = 0;
};
OwnerServiceSlot<IBuildSettingsService>& BuildSettingsServiceSlot();

class IPlayerSettingsService
{
public:
    virtual ~IPlayerSettingsService() = default;
    // A player setting by name ("iosAppInBackgroundBehavior",
    // "disableDepthAndStencilBuffers", "useOSAutorotation",
    // "accelerometerFrequency", "defaultScreenOrientation",
    // "m_ActiveColorSpace", the four "allowedAutorotateTo..." flags,
    // "defaultScreenWidth", "defaultScreenHeight"); found answers false when
    // the setting is absent.
    virtual int32_t Setting(const char* name, bool* found) = 0;
};
OwnerServiceSlot<IPlayerSettingsService>& PlayerSettingsServiceSlot();

class IQualitySettingsService
{
public:
    virtual ~IQualitySettingsService() = default;
    // The current level's anti-aliasing sample count.
    virtual int32_t AntiAliasing() = 0;
};
OwnerServiceSlot<IQualitySettingsService>& QualitySettingsServiceSlot();

class IVRDeviceService
{
public:
    virtual ~IVRDeviceService() = default;
    // A native VR device interface is registered (the first scene then loads
    // at once even with the engine splash on).
    virtual bool IsDeviceRegistered() = 0;
    // The plug-in interface's device query, handed through unchanged; 0
    // without a device.
    virtual uintptr_t DeviceQuery() = 0;
};
OwnerServiceSlot<IVRDeviceService>& VRDeviceServiceSlot();

class IEngineSplashService
{
public:
    virtual ~IEngineSplashService() = default;
    virtual bool IsEnabled() = 0;
    // Also advances the splash's state.
    virtual bool IsFinished() = 0;
    virtual void Start() = 0;
    virtual bool PassedFirstPhase() = 0;
    virtual void StartFadeOut(float seconds) = 0;
    // Frozen, the splash timer stands still; thawed, the frozen time is added
    // to the splash's start time.
    virtual void FreezeTimer(bool frozen) = 0;
};
OwnerServiceSlot<IEngineSplashService>& EngineSplashServiceSlot();

// The first scene's preload operation ("level0" with its shared assets), held
// back behind the splash screen. An operation is the loader's own record.
class IFirstScenePreloadService
{
public:
    virtual ~IFirstScenePreloadService() = default;
    // Null when no operation could be started (the scene then loads at once).
    virtual void* Preload() = 0;
    virtual bool IsDone(void* operation) = 0;
    virtual bool IsActivationAllowed(void* operation) = 0;
    virtual void AllowActivation(void* operation, bool allow) = 0;
    // Blocks until an operation whose activation is allowed has finished: its
    // read on the loading thread and its activation here. The shell calls it
    // when the splash lets the scene in, so the scene arrives on the same
    // frame in every run however long the read takes (the splash stays on
    // screen meanwhile).
    virtual void FinishLoad(void* operation) = 0;
    virtual void Release(void* operation) = 0;
};
OwnerServiceSlot<IFirstScenePreloadService>& FirstScenePreloadServiceSlot();

class IURLOpenerService
{
public:
    virtual ~IURLOpenerService() = default;
    virtual void OpenURL(const char* url) = 0;
};
OwnerServiceSlot<IURLOpenerService>& URLOpenerServiceSlot();

class IShellViewService
{
public:
    virtual ~IShellViewService() = default;
    // The device's orientation code (turning its notifications on first).
    virtual int32_t GetDeviceOrientation() = 0;
    // Ends the device's orientation notifications when they are on.
    virtual void StopDeviceOrientationNotifications() {}
    // Multiple touches on the rendering view (off while there is no view).
    virtual bool IsMultipleTouchEnabled() = 0;
    virtual void SetMultipleTouchEnabled(bool enabled) = 0;
};
OwnerServiceSlot<IShellViewService>& ShellViewServiceSlot();

class IShellTrapService
{
public:
    virtual ~IShellTrapService() = default;
    // Ends the process after an uncaught script exception (the shell's exits
    // with a status of its own); does not return.
    [[noreturn]] virtual void Trap() = 0;
};
OwnerServiceSlot<IShellTrapService>& ShellTrapServiceSlot();

class IDeviceGenerationService
{
public:
    virtual ~IDeviceGenerationService() = default;
    // The generation number the shell's device-model table gives the device.
    virtual int32_t DeviceGeneration() = 0;
};
OwnerServiceSlot<IDeviceGenerationService>& DeviceGenerationServiceSlot();
