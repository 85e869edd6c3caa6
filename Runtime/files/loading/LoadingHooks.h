#pragma once
// What the loading thread, the load operations and the unused-asset pass need
// of subsystems that come later than the files module.
//
// Two tables stay plain downward needs with one filler each: the scene
// manager's side of a scene load (SceneLoadHooks, filled by the scene manager
// in Runtime/Mono when it is created) and the asynchronous texture uploads
// (TextureUploadHooks, filled by the asynchronous upload queue of
// Runtime/graphics). A
// null entry there is skipped; a null query answers the state of a world
// without that subsystem (no scene handle, nothing in flight).
//
// Everything else is an owner service (Runtime/core/Utilities/OwnerService.h):
// the owning module registers its object in its own start-up function, and a
// null object stands in until then, answering the empty result and logging
// once what it skipped. Main thread unless a method says otherwise.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/objects/BaseObject.h"

class GameManager;
class ObjectReferenceMapping;
class PostLoadQueue;
class UnusedAssetMarker;

// The scene manager's side of a scene load. Filled by RuntimeSceneManager
// (Runtime/Mono) while it exists. The scene is the manager's own record, passed
// through as an opaque pointer.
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

// Asynchronous texture uploads. Filled by the asynchronous upload queue
// (Runtime/graphics) when it is installed.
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

// The engine services' side of a scene load and of the unused-asset pass.
// Owner: Runtime/services (RegisterObjectDestructionServices). The null object
// skips the unload and the message, answers false to the batched deletion (the
// collector then destroys the objects itself) and marks nothing.
class IEngineObjectService
{
public:
    // Destroys the game objects of the previous scenes, sparing persistent ones
    // and those carrying object flag bit 15, and prints the unload time.
    virtual void UnloadAllSceneObjects() = 0;
    // Sends "OnLevelWasLoaded" with the build index to every active game object.
    virtual void SendLevelWasLoaded(int32_t buildIndex) = 0;
    // Destroys the objects through the background deletion queue; false when
    // nothing was destroyed.
    virtual bool DeleteObjectsByInstanceID(const InstanceID* instanceIDs, int32_t count) = 0;
    // Marks every engine object a live script object refers to (the scripting
    // runtime's liveness scan over the engine object class).
    virtual void MarkScriptReferences(UnusedAssetMarker& marker) = 0;

protected:
    ~IEngineObjectService() = default;
};
OwnerServiceSlot<IEngineObjectService>& EngineObjectServiceSlot();

// The scripting runtime, as the loading thread and the unused-asset pass need
// it. Owner: Runtime/Mono (the script manager registers it when the runtime
// starts). The null object attaches nothing, marks nothing and releases
// nothing. The attach and detach calls run on the loading thread.
class ILoadingScriptService
{
public:
    // Main thread: a handle with which the loading thread attaches itself.
    virtual void* PrepareThreadAttach() = 0;
    virtual void AttachThread(void* handle) = 0;
    virtual void DetachThread() = 0;
    // A behaviour's script and the objects its serialized script fields refer
    // to, marked through the mapping.
    virtual void MarkBehaviourScriptReferences(Object& behaviour, ObjectReferenceMapping& mapping) = 0;
    // Releases the script instance of a behaviour that is about to be unloaded.
    virtual void ReleaseScriptInstance(Object& behaviour) = 0;

protected:
    ~ILoadingScriptService() = default;
};
OwnerServiceSlot<ILoadingScriptService>& LoadingScriptServiceSlot();

// The scene manager's work after the first scene: the initialize-on-load
// methods registered for after it loaded. Owner: the scene manager of the
// engine natives (RegisterSceneManagerServices). The null object runs none.
class ISceneManagerLoadService
{
public:
    virtual void RunLoadTimeMethodsAfterFirstScene() = 0;

protected:
    ~ISceneManagerLoadService() = default;
};
OwnerServiceSlot<ISceneManagerLoadService>& SceneManagerLoadServiceSlot();

// The platform layer on a single or first-scene load. Owner: Runtime/platform
// (RegisterPlatformLoadingServices). The null object leaves the keyboard shown
// and the level clock running.
class IPlatformLoadingService
{
public:
    virtual void HideKeyboard() = 0;
    // Restarts the time since level load.
    virtual void RestartTimeSinceLevelLoad() = 0;

protected:
    ~IPlatformLoadingService() = default;
};
OwnerServiceSlot<IPlatformLoadingService>& PlatformLoadingServiceSlot();

// The audio module's notice that the old scene is about to go. Owner:
// Runtime/Audio (RegisterAudioServices). The null object notifies nobody.
class IAudioLevelLoadService
{
public:
    virtual void NotifyLevelLoad() = 0;

protected:
    ~IAudioLevelLoadService() = default;
};
OwnerServiceSlot<IAudioLevelLoadService>& AudioLevelLoadServiceSlot();

// The engine's updates after a scene's activation (the post-load step). Owner:
// the player (Runtime/player, registered when the runtime starts). The null
// object skips them.
class IPostLoadService
{
public:
    virtual void FinishLevelLoad() = 0;

protected:
    ~IPostLoadService() = default;
};
OwnerServiceSlot<IPostLoadService>& PostLoadServiceSlot();

// The procedural-material system. Owner: the procedural-material module
// (Runtime/substance). The null object has no work in flight and waits for
// nothing.
class IProceduralMaterialService
{
public:
    virtual bool HasWorkInFlight() = 0;
    virtual void Update(bool forced) = 0;
    // Blocks until the system's queue of generation work is empty.
    virtual void WaitForQueue() = 0;

protected:
    ~IProceduralMaterialService() = default;
};
OwnerServiceSlot<IProceduralMaterialService>& ProceduralMaterialServiceSlot();

void SetSceneLoadHooks(const SceneLoadHooks& hooks);
const SceneLoadHooks& GetSceneLoadHooks();
void SetTextureUploadHooks(const TextureUploadHooks& hooks);
const TextureUploadHooks& GetTextureUploadHooks();
// Both tables back to null.
void ResetLoadingHooks();

// A procedural-material system is present and has work in flight.
bool ProceduralMaterialsBusy();
