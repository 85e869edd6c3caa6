#pragma once
// The services of later subsystems that cameras call: render textures and
// their temporary pool (the textures module's render-target work), the
// culling scene with its jobs, renderer updates, the skybox, halos and flares,
// quality settings and the forward loop. The camera module links none of
// those modules; each fills its entries when it starts, and until then a
// caller follows one rule: an absent action is skipped and an absent query
// gives the empty answer (no texture, nothing visible). Tests fill the table
// with fakes. Main thread only.
#include <cstdint>

#include "Runtime/math/Rect.h"

class Camera;
class GfxDevice;
class Material;
struct CameraCullingOutput;
struct SceneCullingParameters;

using RenderTextureID = int32_t; // an instance ID; 0 is none (the back buffer)

// What cameras read of a render texture.
struct RenderTextureInfo
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t colorFormat = 7;
    int32_t depthFormat = 0;
    int32_t antiAliasing = 1;
    bool sRGB = false;
};

// A temporary render texture request; width and height -1 mean the current
// camera's pixel size.
struct RenderTextureDesc
{
    int32_t width = -1;
    int32_t height = -1;
    int32_t antiAliasing = 1;
    int32_t colorFormat = 7;
    int32_t depthFormat = 0;
    int32_t dimension = 2;
    int32_t volumeDepth = 1;
    uint32_t flags = 0;
    int32_t readWrite = 0;
    const char* name = nullptr;
};

struct CameraServiceHooks
{
    // ---- Render textures ----
    // False when the ID does not resolve to a render texture.
    bool (*renderTextureInfo)(RenderTextureID texture, RenderTextureInfo* info) = nullptr;
    // 0 when the pool cannot supply one.
    RenderTextureID (*getTemporary)(const RenderTextureDesc& desc) = nullptr;
    void (*releaseTemporary)(RenderTextureID texture) = nullptr;
    RenderTextureID (*getActiveRenderTexture)() = nullptr;
    // Makes the texture (0: the back buffer) the device's render target.
    void (*setActiveRenderTexture)(RenderTextureID texture) = nullptr;
    void (*discardContents)(RenderTextureID texture) = nullptr;
    void (*resolveAntiAliasing)(RenderTextureID texture) = nullptr;
    // Binds nothing; draws a quad over the whole target with the source
    // rectangle, upside down when asked.
    void (*drawFullScreenQuad)(GfxDevice& device, const Rectf& source, bool upsideDown) = nullptr;
    // Copies the rectangle of the screen into the texture.
    void (*grabScreen)(RenderTextureID texture, int32_t x, int32_t y, int32_t width, int32_t height) = nullptr;

    // ---- Culling scene and renderers ----
    // Fills the static and dynamic renderer sources and the global
    // intermediate renderers of the parameters.
    void (*fillSceneSources)(SceneCullingParameters& parameters) = nullptr;
    // Culls every source of the parameters into its visible list, as jobs when
    // it likes; the sync point covers them.
    void (*scheduleSceneCulling)(SceneCullingParameters& parameters, CameraCullingOutput& output) = nullptr;
    void (*applyPendingSceneChanges)() = nullptr;
    // Removals are deferred while the scene is being iterated.
    void (*setSceneIterating)(bool iterating) = nullptr;
    void (*updateRenderers)() = nullptr;
    void (*prepareParticles)() = nullptr;
    // The camera is being destroyed: what was kept per camera (LOD states) goes.
    void (*cameraDestroyed)(Camera& camera) = nullptr;

    // ---- Drawing services of later modules ----
    Material* (*skyboxMaterial)(Camera& camera) = nullptr;
    void (*drawSkybox)(Camera& camera) = nullptr;
    void (*drawHalosAndFlares)(Camera& camera) = nullptr;
    // The realtime reflection probes due this frame (after the off-screen pass).
    void (*renderReflectionProbes)() = nullptr;
    // The quality level's anti-aliasing setting.
    int32_t (*qualityAntiAliasing)() = nullptr;
    // The screen's size in pixels; without it the screen manager's.
    void (*screenSize)(int32_t* width, int32_t* height) = nullptr;
    // 1 linear, 0 gamma.
    int32_t (*activeColorSpace)() = nullptr;

    // ---- Render loops ----
    // Runs the camera's command buffers and native callbacks of a camera event
    // (10/11 around the opaque forward loop, 16/17 around the transparent one).
    void (*executeCameraEvent)(Camera& camera, int32_t event, class RenderNodeQueue* nodes) = nullptr;
    // The build settings' dynamic batching switch.
    bool (*dynamicBatchingEnabled)() = nullptr;
};

void SetCameraServiceHooks(const CameraServiceHooks& hooks);
const CameraServiceHooks& GetCameraServiceHooks();
void ResetCameraServiceHooks();

// Convenience wrappers that follow the absent-service rule.
bool GetRenderTextureInfo(RenderTextureID texture, RenderTextureInfo& info);
bool RenderTextureResolves(RenderTextureID texture);
RenderTextureID GetActiveRenderTextureID();
void SetActiveRenderTextureID(RenderTextureID texture);
void ReleaseTemporaryRenderTexture(RenderTextureID texture);
