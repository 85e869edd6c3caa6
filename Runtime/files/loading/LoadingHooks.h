#pragma once
// What the loading thread, the load operations and the unused-asset pass need
// of subsystems that come later than the files module: the scene manager, the
// engine services, textures, procedural materials, the audio module, the
// platform layer and the scripting runtime. Each owner installs its table at
// start-up; every entry is null until then.
//
// An absent entry is skipped, and an absent query answers the state of a world
// without that subsystem (no scene handle, nothing in flight). None of them
// reports the work done: the callers take their own fallback where one exists
// (objects are destroyed on the main thread without the deletion thread).
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/objects/BaseObject.h"

class GameManager;
class PostLoadQueue;
class UnusedAssetCollector;

// The scene manager's side of a scene load. The scene is the manager's own
// record, passed through as an opaque pointer.
struct SceneLoadHooks
{
    // The load holds one reference to its scene from creation to destruction.
    void (*retainScene)(void* scene) = nullptr;
    void (*releaseScene)(void* scene) = nullptr;
    int32_t (*sceneHandle)(void* scene) = nullptr;
    int32_t (*buildIndex)(void* scene) = nullptr;
    void (*beginIntegration)(void* scene) = nullptr;
    // Marks the scene loaded and runs the script-side scene-loaded notice.
    void (*endIntegration)(void* scene, int32_t loadMode) = nullptr;
    // The scene's four level managers, taken from queue 0 of the scene's batch
    // (defaults made for missing ones), in manager-table order 25 to 28.
    void (*takeLevelManagers)(void* scene, PostLoadQueue& queue, GameManager* out[4]) = nullptr;
    // The roots the scene manager keeps across loads.
    void (*collectKeptRoots)(dynamic_array<InstanceID>& out) = nullptr;
};

// Engine services, the platform layer and the audio module.
struct LoadingServiceHooks
{
    // Destroys the game objects of the previous scenes, sparing persistent ones
    // and those carrying object flag bit 15, and prints the unload time.
    void (*unloadAllSceneObjects)() = nullptr;
    void (*sendMessageToActiveGameObjects)(const char* message, int32_t argument) = nullptr;
    // Destroys the objects through the background deletion queue.
    void (*deleteObjectsByInstanceID)(const InstanceID* instanceIDs, int32_t count) = nullptr;
    // The initialize-on-load methods of the first scene (after it loaded).
    void (*runLoadTimeMethodsAfterFirstScene)() = nullptr;
    void (*hideKeyboard)() = nullptr;
    void (*notifyAudioLevelLoad)() = nullptr;
    // The engine's updates after a scene's activation.
    void (*finishLevelLoad)() = nullptr;
    // Restarts the time since level load.
    void (*restartTimeSinceLevelLoad)() = nullptr;
};

// Asynchronous texture uploads.
struct TextureUploadHooks
{
    // True when the object is a texture whose upload is in flight, with its
    // upload record and the record's current ticket.
    bool (*uploadInFlight)(Object& object, void** record, int32_t* ticket) = nullptr;
    // The record's ticket now; the upload has finished once it differs.
    int32_t (*currentTicket)(void* record) = nullptr;
    // Refreshes the device's upload limits from the current quality level.
    void (*refreshUploadLimits)() = nullptr;
};

// The procedural-material system; absent when exists is null or answers false.
struct ProceduralMaterialHooks
{
    bool (*exists)() = nullptr;
    bool (*hasWorkInFlight)() = nullptr;
    void (*update)(bool forced) = nullptr;
};

// The scripting runtime, as the loading thread and the unused-asset pass need it.
struct LoadingScriptHooks
{
    // Main thread: a handle with which the loading thread attaches itself.
    void* (*prepareThreadAttach)() = nullptr;
    void (*attachThread)(void* handle) = nullptr;
    void (*detachThread)() = nullptr;
    // Marks, through the collector, every engine object a live script object
    // refers to (the liveness scan over the engine object class).
    void (*markScriptReferences)(UnusedAssetCollector& collector) = nullptr;
    // A behaviour's script, script instance and the objects its managed
    // references reach, marked through the collector.
    void (*markBehaviourScriptReferences)(Object& behaviour, UnusedAssetCollector& collector) = nullptr;
    // Releases the script instance of a behaviour that is about to be unloaded.
    void (*releaseScriptInstance)(Object& behaviour) = nullptr;
};

void SetSceneLoadHooks(const SceneLoadHooks& hooks);
const SceneLoadHooks& GetSceneLoadHooks();
void SetLoadingServiceHooks(const LoadingServiceHooks& hooks);
const LoadingServiceHooks& GetLoadingServiceHooks();
void SetTextureUploadHooks(const TextureUploadHooks& hooks);
const TextureUploadHooks& GetTextureUploadHooks();
void SetProceduralMaterialHooks(const ProceduralMaterialHooks& hooks);
const ProceduralMaterialHooks& GetProceduralMaterialHooks();
void SetLoadingScriptHooks(const LoadingScriptHooks& hooks);
const LoadingScriptHooks& GetLoadingScriptHooks();
// Every table back to null.
void ResetLoadingHooks();

// A procedural-material system exists and has work in flight.
bool ProceduralMaterialsBusy();
