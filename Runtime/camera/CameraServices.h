#pragma once
// The services cameras call, each owned by one module:
//  - render textures and their temporary pool by instance ID
//    (ICameraRenderTextureService, slot "CameraRenderTextures"): this module
//    implements it over the textures module's RenderTexture and
//    TempRenderTexturePool and registers it in RegisterCameraServices();
//    tests put a recorder in its place;
//  - what the culling scene (Runtime/culling, called directly) needs of the
//    component renderers: their LOD levels per camera and their transform
//    updates (ICameraSceneService, "CameraScene"), and the quality level's
//    anti-aliasing (ICameraQualityService, "CameraQuality"): the renderers
//    module;
//  - the build settings' dynamic batching switch
//    (ICameraBuildSettingsService, "DynamicBatching"): the engine services
//    module;
//  - the particle systems' preparation ("ParticleSystems"), the skybox
//    ("Skybox"), halos and lens flares ("HalosAndFlares"), realtime
//    reflection probes ("ReflectionProbes") and the camera events of command
//    buffers and native callbacks ("CameraEvents"): modules of their own.
// The screen's size and the active colour space come from earlier modules and
// are read directly.
//
// Every slot's null object answers the empty result (no texture, nothing
// visible, no skybox, batching off) and logs once what it skipped. Main thread
// only, except where a method says otherwise.
#include <cstdint>

#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector3.h"

class Camera;
class GfxDevice;
class Material;
class RenderNodeQueue;
struct CameraCullingOutput;
struct RenderSurfaceBase;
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
    // 2 a plain texture, 4 a cube map (as the texture's dimension).
    int32_t dimension = 2;
    // The device texture shaders sample it through (0: not created).
    int32_t textureID = 0;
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

class ICameraRenderTextureService
{
public:
    // False when the ID does not resolve to a render texture.
    virtual bool GetInfo(RenderTextureID texture, RenderTextureInfo& info) = 0;
    // 0 when the pool cannot supply one.
    virtual RenderTextureID GetTemporary(const RenderTextureDesc& desc) = 0;
    virtual void ReleaseTemporary(RenderTextureID texture) = 0;
    virtual RenderTextureID GetActive() = 0;
    // Makes the texture (0: the back buffer) the device's render target.
    virtual void SetActive(RenderTextureID texture) = 0;
    // The colour of one texture with the depth of another; without both
    // resolving, the colour texture alone.
    virtual void SetActiveWithDepth(RenderTextureID color, RenderTextureID depth)
    {
        (void)depth;
        SetActive(color);
    }
    // Makes several colour textures the render targets, with the depth
    // surface of depthOf (flags as RenderTexture's SetRenderTargets: 1 keeps
    // the viewport, 4 and 8 skip loading colour and depth). False, with
    // nothing bound, when a texture does not resolve.
    virtual bool SetActiveTargets(const RenderTextureID* colors, int32_t count, RenderTextureID depthOf,
                                  uint32_t flags) = 0;
    virtual void DiscardContents(RenderTextureID texture) = 0;
    // The texture's colour and depth surfaces, made first when needed; false
    // when it does not resolve or cannot be made.
    virtual bool GetSurfaces(RenderTextureID texture, RenderSurfaceBase*& color, RenderSurfaceBase*& depth) = 0;
    // 0 point, 1 bilinear, 2 trilinear.
    virtual void SetFilterMode(RenderTextureID texture, int32_t mode) = 0;
    virtual void ResolveAntiAliasing(RenderTextureID texture) = 0;
    // Binds nothing; draws a quad over the whole target with the source
    // rectangle, upside down when asked, in the vertex channels the applied
    // pass reads (what ApplyPass returned).
    virtual void DrawFullScreenQuad(GfxDevice& device, uint32_t channels, const Rectf& source, bool upsideDown) = 0;
    // Copies the rectangle of the screen into the texture.
    virtual void GrabScreen(RenderTextureID texture, int32_t x, int32_t y, int32_t width, int32_t height) = 0;

protected:
    ~ICameraRenderTextureService() = default;
};

class ICameraSceneService
{
public:
    // Writes the camera's active LOD levels (the LOD masks) into the
    // parameters; the renderers' LOD groups and their cross-fade state are
    // the renderers module's.
    virtual void ComputeLODMasks(SceneCullingParameters& parameters) = 0;
    // Brings the scene nodes of moved renderers up to date.
    virtual void UpdateRenderers() = 0;
    // The camera is being destroyed: what was kept per camera (LOD states) goes.
    virtual void CameraDestroyed(Camera& camera) = 0;

protected:
    ~ICameraSceneService() = default;
};

class ICameraQualityService
{
public:
    // The quality level's anti-aliasing setting (0 off).
    virtual int32_t AntiAliasing() = 0;
    // The quality level's limit of per-pixel lights an object gets in the
    // forward path (0: the main light only).
    virtual int32_t PixelLightCount() = 0;
    // Once per camera render, after the view and projection reach the
    // device: the billboard keyword and vectors for this viewer, as the
    // quality level's face-camera-position switch asks.
    virtual void SetBillboardCameraParams(GfxDevice& device, const Matrix4x4f& worldToCamera,
                                          const Vector3f& position) = 0;
    // The quality level's shadow projection (0 close fit, 1 stable fit) and
    // its soft-particles switch.
    virtual int32_t ShadowProjection() = 0;
    virtual bool SoftParticles() = 0;
    // The quality level's soft-vegetation switch: passes that require it are
    // drawn only while it is on.
    virtual bool SoftVegetation() { return false; }

protected:
    ~ICameraQualityService() = default;
};

class ICameraBuildSettingsService
{
public:
    virtual bool DynamicBatchingEnabled() = 0;
    // The build has shadows at all (the null object answers no).
    virtual bool HasShadows() = 0;
    // The build has shadows of non-directional lights; without its own
    // answer a service gives its shadows switch.
    virtual bool HasLocalLightShadows() { return HasShadows(); }
    // The build allows soft shadows; without its own answer a service gives
    // its shadows switch.
    virtual bool HasSoftShadows() { return HasShadows(); }

protected:
    ~ICameraBuildSettingsService() = default;
};

class IParticleSystemsService
{
public:
    // Before renderer updates: the particle systems' geometry for this frame.
    virtual void PrepareParticles() = 0;

protected:
    ~IParticleSystemsService() = default;
};

class ISkyboxService
{
public:
    virtual Material* SkyboxMaterial(Camera& camera) = 0;
    virtual void DrawSkybox(Camera& camera) = 0;

protected:
    ~ISkyboxService() = default;
};

class IHalosAndFlaresService
{
public:
    // After the camera's scene: its halos, then its lens flares, for the cull
    // the render drew.
    virtual void Draw(Camera& camera, const CameraCullingOutput& output) = 0;

protected:
    ~IHalosAndFlaresService() = default;
};

class IReflectionProbesService
{
public:
    // The realtime reflection probes due this frame (after the off-screen pass).
    virtual void RenderDueProbes() = 0;

protected:
    ~IReflectionProbesService() = default;
};

class ICameraEventsService
{
public:
    // Runs the camera's command buffers and native callbacks of a camera event
    // (10/11 around the opaque forward loop, 14/15 around the skybox, 16/17
    // around the transparent loop, 20 after the GUI layer).
    virtual void Execute(Camera& camera, int32_t event, RenderNodeQueue* nodes) = 0;
    // After the camera's render: its buffers' per-frame resources go.
    virtual void CleanupAfterRendering(Camera&) {}
    // The camera is destroyed: its attached buffers are released.
    virtual void CameraDestroyed(Camera&) {}

protected:
    ~ICameraEventsService() = default;
};

// The GI texture viewer, a debugging overlay the GI module owns. Null object:
// draws nothing and logs "Camera: no GI texture viewer service, GI debug view
// skipped" once.
class IGITextureViewerService
{
public:
    // Once per rendered camera, after its image effects.
    virtual void DrawForCamera(Camera& camera) = 0;

protected:
    ~IGITextureViewerService() = default;
};

OwnerServiceSlot<ICameraRenderTextureService>& CameraRenderTextureServiceSlot();
OwnerServiceSlot<ICameraSceneService>& CameraSceneServiceSlot();
OwnerServiceSlot<ICameraQualityService>& CameraQualityServiceSlot();
OwnerServiceSlot<ICameraBuildSettingsService>& CameraBuildSettingsServiceSlot();
OwnerServiceSlot<IParticleSystemsService>& ParticleSystemsServiceSlot();
OwnerServiceSlot<ISkyboxService>& SkyboxServiceSlot();
OwnerServiceSlot<IHalosAndFlaresService>& HalosAndFlaresServiceSlot();
OwnerServiceSlot<IReflectionProbesService>& ReflectionProbesServiceSlot();
OwnerServiceSlot<ICameraEventsService>& CameraEventsServiceSlot();
OwnerServiceSlot<IGITextureViewerService>& GITextureViewerServiceSlot();

inline ICameraRenderTextureService& CameraRenderTextures()
{
    return CameraRenderTextureServiceSlot().Get();
}
inline ICameraSceneService& CameraScene()
{
    return CameraSceneServiceSlot().Get();
}

// The light-probe proxy volumes' frame update: run before each camera
// renders, after the renderers' updates. Owner: Runtime/lighting (its
// services' start-up). The null object refreshes nothing (logged once).
class ILightProbeProxyVolumeService
{
public:
    virtual void UpdateProxyVolumes() = 0;

protected:
    ~ILightProbeProxyVolumeService() = default;
};
OwnerServiceSlot<ILightProbeProxyVolumeService>& LightProbeProxyVolumeServiceSlot();

// The camera module's own services (the render textures); the player calls it
// at start-up, test programs that render through cameras too.
void RegisterCameraServices();
void UnregisterCameraServices();

// Convenience wrappers: 0 is never a texture.
bool GetRenderTextureInfo(RenderTextureID texture, RenderTextureInfo& info);
bool RenderTextureResolves(RenderTextureID texture);
RenderTextureID GetActiveRenderTextureID();
void SetActiveRenderTextureID(RenderTextureID texture);
void ReleaseTemporaryRenderTexture(RenderTextureID texture);
