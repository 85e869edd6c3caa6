#pragma once
// The services of later subsystems that the player's start-up, frame phases
// and shutdown call: the graphics device, cameras and culling, render textures,
// shaders, built-in resources, the scene manager, audio, networking and the
// batch-delete thread. Each owner fills its group when its module starts;
// until then every entry is null and the callers follow one rule:
//  - an absent action is skipped, like an empty player-loop slot;
//  - an absent query gives the empty answer (no device, no camera needing an
//    update, nothing pending, present mode 0);
//  - a start-up step that needs a result it cannot have fails with its own
//    text; nothing claims success for a service that is not there.
// Tests fill the table with recorders. Copied in and read on the main thread.
#include <cstdint>

#include "Runtime/Mono/RuntimeSceneManager.h"
#include "Runtime/files/assetbundles/StreamedBundleDownload.h"
#include "Runtime/files/loading/PreloadQueue.h"

// Stops the loading thread of the preload queue when the queue exists.
void PlayerStopLoadingThread();

struct PlayerServiceHooks
{
    // ---- Graphics device ----
    bool (*isGfxDeviceCreated)() = nullptr;
    bool (*isValidState)() = nullptr;
    // False when the device cannot be restored.
    bool (*handleInvalidState)() = nullptr;
    // A restored device lost every texture's and buffer's contents: runs the
    // device's resources-recreated callback lists (text meshes, font atlases).
    void (*deviceResourcesRecreated)() = nullptr;
    bool (*isInsideFrame)() = nullptr;
    void (*beginFrame)() = nullptr;
    void (*endFrame)() = nullptr;
    void (*setFlipProjection)(bool flip) = nullptr;
    void (*presentFrameToDisplay)(int32_t display) = nullptr;
    // The device's immediate-present query: 0 present at the start of the next
    // loop step, 1 right after rendering, anything else never in the loop.
    int32_t (*presentMode)() = nullptr;
    // The installed end-of-frame synchronisation hook.
    void (*frameSync)() = nullptr;
    void (*setActiveDisplay)(int32_t display) = nullptr;
    void (*finishCommands)() = nullptr;
    bool (*getSRGBWrite)() = nullptr;
    void (*setSRGBWrite)(bool enabled) = nullptr;
    void (*forgetCachedState)() = nullptr;
    // Hands the current quality level's asynchronous-upload time slice and
    // buffer size to the device's upload queue.
    void (*applyAsyncUploadLimits)() = nullptr;
    int32_t (*rendererType)() = nullptr;
    // Empty or null when the GPU is supported; else the reason.
    const char* (*gpuNotSupportedReason)() = nullptr;
    void (*setFrameIndex)(int32_t index) = nullptr;
    int32_t (*nextRendererFrameIndex)() = nullptr;

    // ---- Cameras, culling and renderers ----
    bool (*hasCameraNeedingUpdate)() = nullptr;
    void (*advanceRendererFrame)() = nullptr;
    void (*updateCameras)() = nullptr;
    void (*renderOffscreenCameras)() = nullptr;
    void (*renderCameras)(int32_t display) = nullptr;
    void (*runCameraQueuedCallbacks)() = nullptr;
    void (*runCullingSceneQueuedCallbacks)() = nullptr;
    void (*finishVisibilityFrame)() = nullptr;
    void (*updateAllRenderers)() = nullptr;
    void (*renderSplashFrame)() = nullptr;
    void (*applyQualitySettings)() = nullptr;
    void (*applyAlwaysIncludedShaders)() = nullptr;

    // ---- Render textures, shaders and resources ----
    void (*createTempRenderTexturePool)() = nullptr;
    void (*destroyTempRenderTexturePool)() = nullptr;
    void (*releaseUnusedTempTextures)(int32_t ageFrames) = nullptr;
    void (*releaseAllTempTextures)() = nullptr;
    void (*setBackBufferActive)() = nullptr;
    void (*updateCustomRenderTextures)() = nullptr;
    void (*setShaderJobQueue)() = nullptr;
    void (*createGlobalShaderPropertySheet)() = nullptr;
    void (*destroyGlobalShaderPropertySheet)() = nullptr;
    void (*initializeShaderSystem)() = nullptr;
    void (*shutdownShaderSystem)() = nullptr;
    void (*setShaderTimeValues)(double time) = nullptr;
    void (*processShaderReloads)() = nullptr;
    void (*clearShaderGlobalState)() = nullptr;
    void (*releaseSharedShaderData)() = nullptr;
    // A graphics reset: every material rebuilds its runtime sheet on next use.
    void (*clearMaterialPropertySheets)() = nullptr;
    void (*initializeBuiltinResources)() = nullptr;
    void (*initializeBuiltinMeshes)() = nullptr;
    void (*destroyAllResources)() = nullptr;
    void (*releaseShadowResources)() = nullptr;
    void (*captureScreenshot)() = nullptr;
    void (*deliverPluginMessages)() = nullptr;
    bool (*hasPendingScreenChange)() = nullptr;

    // ---- Scenes and loading ----
    void (*cleanupInitialScene)() = nullptr;
    void (*clearPendingLinks)() = nullptr;
    // Loads the scene of that path from the level file with its shared assets
    // (build index 0, load mode 2). Asynchronous: returns the preload operation.
    // The scene manager's, which the player links, from the start.
    void* (*loadScene)(const char* scenePath, const char* levelFile, const char* sharedAssets, bool async) =
        &LoadFirstSceneThroughManager;
    void (*unloadAllScenes)() = &UnloadAllScenesThroughManager;
    // The load queue and the bundle downloads are the files module's, which the
    // player links: these four are filled from the start.
    void (*pumpLoadQueue)() = &PumpLoadQueue;
    void (*advanceStreamedBundleDownloads)() = &UpdateStreamedBundleDownloads;
    void (*stopLoadingThread)() = &PlayerStopLoadingThread;
    void (*destroyPreloadQueue)() = &PreloadQueue::Shutdown;

    // ---- Engine services ----
    void (*startBatchDeleteThread)() = nullptr;
    // Drains every queued deletion, then stops the thread.
    void (*stopBatchDeleteThread)() = nullptr;
    // Destroys a game object with its hierarchy under the engine's rules; without
    // it the sweeps of the shutdown clean-up delete the objects directly.
    void (*destroyObjectWithRules)(int32_t instanceID) = nullptr;

    // ---- Audio, networking, physics, procedural materials, text ----
    void (*audioSetPause)(bool paused) = nullptr;
    void (*audioNotifyQuit)() = nullptr;
    void (*stopNetworking)() = nullptr;
    void (*networkFrameUpdate)() = nullptr;
    void (*masterServerFrameUpdate)() = nullptr;
    void (*physicsLevelLoaded)() = nullptr;
    void (*substanceUpdate)() = nullptr;
    void (*releaseTextResources)() = nullptr;

    // ---- Input and screen (platform layer) ----
    void (*inputProcessFrame)() = nullptr;
    void (*inputClearFrameInput)() = nullptr;
    void (*inputResetAxes)() = nullptr;
    bool (*inputResetRequested)() = nullptr;
    // False when there is no pointer.
    bool (*pointerPosition)(float* x, float* y) = nullptr;
    void (*screenSize)(int32_t* width, int32_t* height) = nullptr;
    void (*setPointerInside)(bool inside) = nullptr;
    void (*applyCursorLock)(bool locked) = nullptr;
    void (*selectDisplay)(int32_t display) = nullptr;
    void (*clearGUIEvents)() = nullptr;
    void (*deliverSocialResult)() = nullptr;
    void (*callStaticLowMemory)() = nullptr;
    void (*callBuildSettingNotification)(int32_t value) = nullptr;
    bool (*buildSettingNotificationWanted)() = nullptr;
};

void SetPlayerServiceHooks(const PlayerServiceHooks& hooks);
// Fills the entries the engine services module serves (the built-in
// resources, the screenshot request and capture, in this table and in the
// shell's and platform's); entries already set (by tests) are kept.
void InstallEngineServiceHooks();
const PlayerServiceHooks& GetPlayerServiceHooks();
void ResetPlayerServiceHooks();
