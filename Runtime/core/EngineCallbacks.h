#pragma once
// The engine-wide event lists. Modules register in their start-up code and
// unregister in their shutdown code; each event's source invokes its list
// synchronously. The record is built (cleared) at static initialisation and has
// no tear-down. Argument types of later subsystems are passed as opaque
// pointers declared here.
#include <cstdint>

#include "Runtime/core/FixedCallbackList.h"

class Camera;
class ScriptingClassCache;
class ObjectReferenceMapping;
class LoadedObjectList;
struct CullingResults;
struct SharedSceneData;
class Renderer;

struct EngineCallbacksRecord
{
    FixedCallbackList<> SceneIntegrated;                                         // 0
    FixedCallbackList<> NotFired1;                                               // 1: registrants, no source
    FixedCallbackList<int32_t> SceneUnloading;                                   // 2: scene handle
    FixedCallbackList<> LevelUnloaded;                                           // 3
    FixedCallbackList<> LoadingThreadWake;                                       // 4: on the loading thread
    FixedCallbackList<int32_t, LoadedObjectList*, int32_t> SceneObjectsLoaded;   // 5: scene, objects, load mode
    FixedCallbackList<int32_t, LoadedObjectList*, int32_t> SceneObjectsAwakened; // 6
    FixedCallbackList<ObjectReferenceMapping*> UnusedAssetsMarked;               // 7
    FixedCallbackList<ScriptingClassCache*> ScriptCacheBuilt;                    // 8
    FixedCallbackList<> SceneLoadCompleted;                                      // 9
    FixedCallbackList<> Unused10;                                                // 10
    FixedCallbackList<> EngineInitializedNoGraphics;                             // 11
    FixedCallbackList<> GfxDeviceCreating;                                       // 12
    FixedCallbackList<> EngineGraphicsInitialized;                               // 13
    FixedCallbackList<> GlobalManagersLoaded;                                    // 14
    FixedCallbackList<> GfxDeviceCreated;                                        // 15
    FixedCallbackList<> ShutdownCleanupBegin;                                    // 16
    FixedCallbackList<> ShutdownCleanupDone;                                     // 17
    FixedCallbackList<> NotFired18;                                              // 18
    FixedCallbackList<> Unused19;                                                // 19
    FixedCallbackList<> Unused20;                                                // 20
    FixedCallbackList<> ScriptsLoaded;                                           // 21
    FixedCallbackList<> NotFired22;                                              // 22
    FixedCallbackList<> NotFired23;                                              // 23
    FixedCallbackList<> AudioConfigurationChanged;                               // 24
    FixedCallbackList<int32_t, int32_t, int32_t> ConnectSessionStateChanged;     // 25
    FixedCallbackList<bool> PauseStateChanged;                                   // 26
    FixedCallbackList<> Unused27;                                                // 27
    FixedCallbackList<> LowMemory;                                               // 28
    FixedCallbackList<> PlayerQuitting;                                          // 29
    FixedCallbackList<> Unused30;                                                // 30
    FixedCallbackList<> NotFired31;                                              // 31
    FixedCallbackList<> Unused32;                                                // 32
    FixedCallbackList<> NotFired33;                                              // 33
    FixedCallbackList<> ExitPlayMode;                                            // 34: registrants, no source
    FixedCallbackList<> BeforeFirstSceneLoad;                                    // 35
    FixedCallbackList<Camera*> CameraRenderBegin;                                // 36
    FixedCallbackList<Camera*> CameraCullBegin;                                  // 37
    FixedCallbackList<CullingResults*, SharedSceneData*> CullingDone;            // 38
    // 39-48: one list per renderer type (0-9): renderers, count, two context pointers.
    FixedCallbackList<Renderer**, int32_t, void*, void*> RenderersVisible[10];
    // Message, stack trace, log type (0-4), on-main-thread flag; fired on any thread.
    FixedCallbackList<const char*, const char*, int, bool> LogMessage;   // 49
    FixedCallbackList<int32_t, int32_t> ActiveSceneChanged;              // 50: previous, new
    FixedCallbackList<int32_t, int32_t> ScenesMerged;                    // 51: source, destination
    FixedCallbackList<void*, void*, void*, void*, int32_t> LightCulling; // 52
    FixedCallbackList<> RealtimeGIChanged;                               // 53
    FixedCallbackList<int32_t> GfxDeviceEvent;                           // 54: event type
    FixedCallbackList<> LightProbesChanged;                              // 55
};

EngineCallbacksRecord& GetEngineCallbacks();
