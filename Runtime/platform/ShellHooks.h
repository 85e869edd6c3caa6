#pragma once
// The tables between the shell and the engine: the player's entry table (the
// player executable fills it) and the shell's callbacks (the shell fills them
// at start-up). Every entry may be null:
//  - a start-up step whose service is missing fails with its own message and
//    exit status 1;
//  - a query answers its empty value;
//  - an action is skipped.
// Nothing answers success for a service that is not there. The input manager,
// touch table, preferences, screen manager, keyboard bridge and notification
// queues of this module are called directly; the services of modules above it
// (scripting, build, player and quality settings, the engine splash, the
// first scene's preload, the shell's views and trap) are owner services
// (ShellOwnerServices.h), and so are the graphics device's, the render
// surfaces', the screenshots' and the screen cameras' services to the shell
// (ShellGraphicsServices.h). The engine's low-memory callbacks are called
// directly. Tests fill the tables with recorders. Tables are copied in and
// read on the main thread.
#include <cstdint>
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

// The shell's functions the engine calls.
struct ShellCallbacks
{
    void (*displayRenderingSize)(void* screen, int32_t* width, int32_t* height) = nullptr;
    // The size of the display's surface in the system's pixels.
    void (*displaySystemSize)(void* screen, int32_t* width, int32_t* height) = nullptr;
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
void SetShellCallbacks(const ShellCallbacks& callbacks);
const ShellCallbacks& GetShellCallbacks();
// Clears every table (tests).
void ResetShellTables();

// How the start-up steps end the process on failure: exit(status) unless a
// test installed a handler, in which case the failing call returns.
using ShellExitHandler = void (*)(int status);
void SetShellExitHandler(ShellExitHandler handler);
void ShellExitProcess(int status);
