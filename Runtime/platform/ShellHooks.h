#pragma once
// The tables through which the shell-to-engine interface reaches code that is
// not built yet or that lives above it, and through which the engine reaches the
// shell. Every entry may be null:
//  - a start-up step whose service is missing fails with its own message and
//    exit status 1;
//  - a query answers its empty value;
//  - an action is skipped.
// Nothing answers success for a service that is not there. The player
// executable fills PlayerEntryTable; the input manager, touch table and player
// preferences of this module fill theirs when they land; each later subsystem
// fills its own group of ShellServiceHooks (scripting,
// build and player settings, the engine splash, loading); the shell fills
// ShellCallbacks at start-up. The engine's low-memory callbacks are called
// directly. Tests fill the tables with recorders. Tables are copied in and
// read on the main thread.
#include <cstdint>
#include <map>
#include <string>

struct RenderSurfaceBase; // the graphics device's surface record
struct VeltoFrameStats;   // GlesContextBridge.h
struct GLESBlitResources; // GlesContextBridge.h
namespace kit
{
class GLContext;
}
struct SurfaceDescriptor
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 1;
    int32_t samples = 1;
    int32_t flags = 1;
};

// The player's own operations (player start, loop, pause state).
struct PlayerEntryTable
{
    // Starts the runtime on the calling thread (records it as the main thread).
    bool (*initRuntime)(int argc, const char* const* argv) = nullptr;
    bool (*initScriptRuntime)(const char* managedFolder) = nullptr;
    bool (*initEngineNoGraphics)(const char* dataFolder, const char* bundlePath) = nullptr;
    bool (*initEngineGraphics)() = nullptr;
    void (*playerLoop)() = nullptr;
    // Loads "level0" with its shared assets at once.
    void (*loadFirstScene)() = nullptr;
    // Pause state 0 running, 2 paused; the setter notifies the pause callbacks.
    int32_t (*getPauseState)() = nullptr;
    void (*setPauseState)(int32_t state) = nullptr;
    int32_t (*getTargetFrameRate)() = nullptr;
    void (*setRenderingEnabledThisFrame)(bool enabled) = nullptr;
    // Stops the player (pause 2, "OnApplicationQuit", subsystems down, preferences written).
    void (*stopPlayer)() = nullptr;
    void (*cleanupRuntime)() = nullptr;
};

// Services of later subsystems whose modules do not exist yet, grouped by
// owner: the script-side engine interface, build, player and quality
// settings, the engine splash screen and the first scene's preload operation.
// The graphics services are owner services (ShellGraphicsServices.h).
struct ShellServiceHooks
{
    // Scripting: "OnApplicationFocus", "OnApplicationPause" to active objects;
    // static script methods of VeltoEngine.Application and VeltoEngine.Display.
    void (*sendMessageToActiveGameObjects)(const char* message, bool value) = nullptr;
    void (*callLowMemory)() = nullptr;
    void (*fireDisplaysUpdated)() = nullptr;
    void (*recreateDisplayList)(void* const* displays, int32_t count) = nullptr;

    // Build and player settings (null while no settings are loaded).
    bool (*buildSettingsLoaded)() = nullptr;
    // Writes up to max graphics-API renderer values; answers the count.
    int32_t (*graphicsApiList)(int32_t* out, int32_t max) = nullptr;
    // Player settings by name ("iosAppInBackgroundBehavior", "disableDepthAndStencilBuffers",
    // "useOSAutorotation", "accelerometerFrequency", "defaultScreenOrientation",
    // "m_ActiveColorSpace", the four "allowedAutorotateTo..." flags); found
    // answers false when the setting is absent.
    int32_t (*playerSetting)(const char* name, bool* found) = nullptr;
    int32_t (*qualityAntiAliasing)() = nullptr;
    // A native VR device interface is registered (the first scene then loads
    // at once even with the engine splash on).
    bool (*vrDeviceRegistered)() = nullptr;

    // Engine splash screen. splashFinished also advances the splash's state.
    bool (*splashEnabled)() = nullptr;
    bool (*splashFinished)() = nullptr;
    void (*startSplash)() = nullptr;
    bool (*splashPassedFirstPhase)() = nullptr;
    void (*startSplashFadeOut)(float seconds) = nullptr;
    // Frozen, the splash timer stands still; thawed, the frozen time is added
    // to the splash's start time.
    void (*freezeSplashTimer)(bool frozen) = nullptr;

    // The first scene's preload operation ("level0" with its shared assets),
    // held back behind the splash screen. Null when it could not be started.
    void* (*preloadFirstScene)() = nullptr;
    bool (*operationDone)(void* operation) = nullptr;
    bool (*sceneActivationAllowed)(void* operation) = nullptr;
    void (*allowSceneActivation)(void* operation, bool allow) = nullptr;
    void (*releaseOperation)(void* operation) = nullptr;
};

// The input manager and the touch table of this module (they come with the
// input work; until then each query answers its empty value and each action is
// skipped).
struct InputHooks
{
    // Script code asked to quit (both flags) or to stop the player (one).
    bool (*quitRequested)() = nullptr;
    bool (*stopRequested)() = nullptr;
    void (*resetTouches)() = nullptr;
    void (*advanceTouchPhases)() = nullptr;
    // Any thread: the touch table serialises the accelerometer queue.
    void (*sendAccelerometer)(float x, float y, float z, double timestamp) = nullptr;
    void (*setJoystickPosition)(int32_t joystick, int32_t axis, float value) = nullptr;
    void (*setKeyState)(int32_t key, bool down) = nullptr;
    int32_t (*keyCodeFromName)(const char* name) = nullptr;
    // TouchTable: the touches published for this frame, and a copy of the
    // first 68 bytes of the record at an index (false: refused).
    int32_t (*getTouchCount)() = nullptr;
    bool (*getTouch)(int32_t index, void* touch68) = nullptr;
    // The latest acceleration the motion-sensor handler stored (x, y, z).
    bool (*getAcceleration)(float* xyz) = nullptr;
};

// The notification queues of this module: what the application delegate hands
// over after posting each notification event. The local notification is the
// platform's opaque record; the payload holds the remote notification's keys.
struct NotificationQueueHooks
{
    void (*queueLocalNotification)(const void* notification) = nullptr;
    void (*queueRemoteNotification)(const std::map<std::string, std::string>& payload) = nullptr;
    void (*storeDeviceToken)(const std::string& token) = nullptr;
    void (*storeRegistrationError)(const std::string& error) = nullptr;
};

// Player preferences of this module (PlayerPrefs). Until they land a setter
// answers false and a getter its default.
struct PlayerPrefsHooks
{
    void (*sync)() = nullptr;
    bool (*setInt)(const std::string& key, int32_t value) = nullptr;
    bool (*setFloat)(const std::string& key, float value) = nullptr;
    bool (*setString)(const std::string& key, const std::string& value) = nullptr;
    int32_t (*getInt)(const std::string& key, int32_t defaultValue) = nullptr;
    float (*getFloat)(const std::string& key, float defaultValue) = nullptr;
    std::string (*getString)(const std::string& key, const std::string& defaultValue) = nullptr;
    bool (*hasKey)(const std::string& key) = nullptr;
    void (*deleteKey)(const std::string& key) = nullptr;
    void (*deleteAll)() = nullptr;
    void (*holdSaves)() = nullptr;
    void (*releaseSaves)() = nullptr;
};

// The screen manager of this module (ScreenManager). The requested full-screen
// value is -1 while no request is pending.
struct ScreenManagerHooks
{
    int32_t (*getWidth)() = nullptr;
    int32_t (*getHeight)() = nullptr;
    float (*getDPI)() = nullptr;
    bool (*getFullscreen)() = nullptr;
    int32_t (*getRequestedFullscreen)() = nullptr;
    void (*setRequestedFullscreen)(int32_t value) = nullptr;
    void (*setAllowedOrientation)(int32_t orientationBit, bool enabled) = nullptr;
    int32_t (*getScreenOrientation)() = nullptr;
    void (*requestOrientation)(int32_t orientation) = nullptr;
    void (*setSleepTimeout)(int32_t timeout) = nullptr;
    // The shell's device-model table.
    int32_t (*deviceGeneration)() = nullptr;
};

// The keyboard bridge over the shell keyboard (KeyboardBridge). A record is
// the bridge's own; open hands back null when no keyboard can be had.
struct KeyboardOpenArguments
{
    int32_t keyboardType = 0;
    bool autocorrection = false;
    bool multiline = false;
    bool secure = false;
    bool alert = false;
};
struct KeyboardBridgeHooks
{
    void* (*open)(const KeyboardOpenArguments& arguments, const std::string& text, const std::string& placeholder) = nullptr;
    void (*close)(void* record) = nullptr;
    std::string (*getText)(void* record) = nullptr;
    void (*setText)(void* record, const std::string& text) = nullptr;
    bool (*getActive)(void* record) = nullptr;
    void (*setActive)(void* record, bool active) = nullptr;
    bool (*getDone)(void* record) = nullptr;
    bool (*getWasCanceled)(void* record) = nullptr;
    void (*setHideInput)(bool hide) = nullptr;
    bool (*canGetSelection)() = nullptr;
    void (*getSelection)(int32_t* start, int32_t* length) = nullptr;
};

// Platform services script code reaches through the application natives:
// URL opening, reachability, system texts, the pending screenshot and the
// crash record of a script exception.
struct PlatformServiceHooks
{
    void (*openURL)(const std::string& url) = nullptr;
    int32_t (*internetReachability)() = nullptr;
    // "<system name> <version>".
    std::string (*operatingSystemText)() = nullptr;
    int32_t (*systemLanguage)() = nullptr;
    // Replaces the pending request (path, factor 0...16).
    void (*requestScreenshot)(const std::string& path, int32_t sizeFactor) = nullptr;
    void (*recordScriptCrash)(const std::string& type, const std::string& message, const std::string& stackTrace) = nullptr;
    // The shell's breakpoint trap; without it the process aborts.
    void (*trap)() = nullptr;
    // Render-texture non-power-of-two support level of the graphics caps.
    int32_t (*npotRenderTextureSupport)() = nullptr;
    // The device's orientation code (turning its notifications on first), and
    // multiple touches on the rendering view.
    int32_t (*deviceOrientation)() = nullptr;
    void (*setMultipleTouchEnabled)(bool enabled) = nullptr;
};

// The shell's functions the engine calls.
struct ShellCallbacks
{
    void (*displayRenderingSize)(void* screen, int32_t* width, int32_t* height) = nullptr;
    void (*destroyAllDisplaySurfaces)() = nullptr;
    void (*shellQuit)() = nullptr;
    void (*shellStopDisplayLink)() = nullptr;
    int32_t (*selectedRenderingApi)() = nullptr;
    // The GLES contexts: the one made when the rendering API was chosen, the
    // main display surface's (null before its rendering is set up), the set-up
    // of that rendering, and the present of a finished frame.
    kit::GLContext* (*selectedGLESContext)() = nullptr;
    kit::GLContext* (*mainDisplayGLESContext)() = nullptr;
    void (*initMainDisplayRendering)() = nullptr;
    void (*notifyPresent)(const VeltoFrameStats* stats) = nullptr;

    // Motion sensors.
    void (*startMotionSensors)() = nullptr;
    void (*updateMotionSensors)() = nullptr;
    bool (*isGyroAvailable)() = nullptr;
    // The screen's density in dots per inch (0 when unknown).
    float (*screenDPI)() = nullptr;
    // Game controllers: polled once per frame after the touches are published.
    void (*pollGameControllers)() = nullptr;

    // Device facts and the bundle (each may answer null).
    const char* (*deviceModel)() = nullptr;
    const char* (*deviceUniqueIdentifier)() = nullptr;
    const char* (*deviceName)() = nullptr;
    const char* (*deviceSystemName)() = nullptr;
    const char* (*deviceSystemVersion)() = nullptr;
    const char* (*systemLanguage)() = nullptr;
    const char* (*launchStoryboardName)() = nullptr;
    // The advertising identifier (null without an advertising framework) and
    // whether the user allows tracking.
    const char* (*advertisingIdentifier)() = nullptr;
    bool (*advertisingTrackingEnabled)() = nullptr;

    // The on-screen keyboard (one shared keyboard; a text answer is valid until
    // the next keyboard call).
    void (*keyboardShow)() = nullptr;
    void (*keyboardSetParams)(int32_t type, bool autocorrection, bool multiline, bool secure, bool alert,
        const char* text, const char* placeholder) = nullptr;
    void (*keyboardHide)() = nullptr;
    void (*keyboardSetText)(const char* text) = nullptr;
    const char* (*keyboardGetText)() = nullptr;
    bool (*keyboardIsActive)() = nullptr;
    bool (*keyboardIsDone)() = nullptr;
    bool (*keyboardWasCanceled)() = nullptr;
    void (*keyboardSetInputHidden)(bool hidden) = nullptr;
    bool (*keyboardExists)() = nullptr;
    void (*keyboardGetSelection)(int32_t* start, int32_t* length) = nullptr;
    // The target frame rate changed; the shell recomputes its frame interval.
    void (*notifyFramerateChange)(int32_t rate) = nullptr;
};

void SetPlayerEntryTable(const PlayerEntryTable& table);
const PlayerEntryTable& GetPlayerEntryTable();
void SetShellServiceHooks(const ShellServiceHooks& hooks);
const ShellServiceHooks& GetShellServiceHooks();
void SetShellCallbacks(const ShellCallbacks& callbacks);
const ShellCallbacks& GetShellCallbacks();
void SetInputHooks(const InputHooks& hooks);
const InputHooks& GetInputHooks();
void SetNotificationQueueHooks(const NotificationQueueHooks& hooks);
const NotificationQueueHooks& GetNotificationQueueHooks();
void SetPlayerPrefsHooks(const PlayerPrefsHooks& hooks);
const PlayerPrefsHooks& GetPlayerPrefsHooks();
void SetScreenManagerHooks(const ScreenManagerHooks& hooks);
const ScreenManagerHooks& GetScreenManagerHooks();
void SetKeyboardBridgeHooks(const KeyboardBridgeHooks& hooks);
const KeyboardBridgeHooks& GetKeyboardBridgeHooks();
void SetPlatformServiceHooks(const PlatformServiceHooks& hooks);
const PlatformServiceHooks& GetPlatformServiceHooks();
// Clears every table (tests).
void ResetShellTables();

// How the start-up steps end the process on failure: exit(status) unless a
// test installed a handler, in which case the failing call returns.
using ShellExitHandler = void (*)(int status);
void SetShellExitHandler(ShellExitHandler handler);
void ShellExitProcess(int status);
