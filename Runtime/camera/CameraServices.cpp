/*
 * Holds the slots through which camera code reaches the services of other modules, and a null
 * implementation for each slot to use while no real one is registered. The null versions skip the
 * work and answer with neutral values such as 0, false, null or an empty list, and many of them
 * log what was skipped. Owners register and unregister through the slot accessors. The functions
 * at the end wrap the render-texture service for callers that only have an ID, where 0 stands for
 * no texture or the back buffer.
 */
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/DeferredLights.h"
#include "Runtime/camera/DeferredReflections.h"

#include <cstring>

#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/DrawBatcher.h"
#include "Runtime/camera/LightsService.h"

namespace
{
// SetActiveWithDepth is not overridden here, so the interface's own version runs when no service
// is registered.
class NullCameraRenderTextures final : public ICameraRenderTextureService
{
public:
    bool GetInfo(RenderTextureID, RenderTextureInfo&) override { return false; }
    // Zero is also what the engine service returns on failure, so callers need no separate path
    // for a missing service.
    RenderTextureID GetTemporary(const RenderTextureDesc&) override
    {
        LogServiceSkippedOnce("CameraStack: no render-texture service, intermediate target skipped");
        return 0;
    }
    // Nothing to give back, since GetTemporary above hands out only 0.
    void ReleaseTemporary(RenderTextureID) override {}
    // Zero means the back buffer, which fits SetActive below never changing the target.
    RenderTextureID GetActive() override { return 0; }
    void SetActive(RenderTextureID) override
    {
        LogServiceSkippedOnce("Camera: no render-texture service, render target change skipped");
    }
    // False tells the caller that the targets are unchanged and that drawing would go to the old
    // ones.
    bool SetActiveTargets(const RenderTextureID*, int32_t, RenderTextureID, uint32_t) override
    {
        LogServiceSkippedOnce("Camera: no render-texture service, several render targets skipped");
        return false;
    }
    void DiscardContents(RenderTextureID) override {}
    void SetFilterMode(RenderTextureID, int32_t) override {}
    // Leaves both references unwritten, so callers must look at the result before using them.
    bool GetSurfaces(RenderTextureID, RenderSurfaceBase*&, RenderSurfaceBase*&) override { return false; }
    void ResolveAntiAliasing(RenderTextureID) override {}
    void DrawFullScreenQuad(GfxDevice&, uint32_t, const Rectf&, bool) override
    {
        LogServiceSkippedOnce("Graphics::Blit: no render-texture service, full-screen quad skipped");
    }
    void GrabScreen(RenderTextureID, int32_t, int32_t, int32_t, int32_t) override
    {
        LogServiceSkippedOnce("Camera: no render-texture service, screen grab skipped");
    }
};

class NullCameraScene final : public ICameraSceneService
{
public:
    // Without the renderers every LOD group counts as having no level drawn.
    void ComputeLODMasks(SceneCullingParameters&) override
    {
        // The culling parameters stay as the caller filled them in.
        LogServiceSkippedOnce("Camera: no culling-scene service, LOD levels skipped");
    }
    void UpdateRenderers() override {}
    void CameraDestroyed(Camera&) override {}
};

class NullCameraQuality final : public ICameraQualityService
{
public:
    int32_t AntiAliasing() override
    {
        LogServiceSkippedOnce("CameraStack: no quality service, anti-aliasing of the quality level skipped");
        return 0;
    }
    int32_t PixelLightCount() override
    {
        LogServiceSkippedOnce("ForwardRenderLoop: no quality service, additional per-pixel lights skipped");
        return 0;
    }
    void SetBillboardCameraParams(GfxDevice&, const Matrix4x4f&, const Vector3f&) override
    {
        LogServiceSkippedOnce("Camera: no quality service, billboard camera parameters skipped");
    }
    // Zero is a real setting here and not a missing value: it selects the close-fit projection, so
    // shadows still have a valid mode.
    int32_t ShadowProjection() override
    {
        LogServiceSkippedOnce("DepthPass: no quality service, close-fit shadow projection used");
        return 0;
    }
    bool SoftParticles() override
    {
        LogServiceSkippedOnce("Camera: no quality service, soft particles off");
        return false;
    }
};

// Both answers are false, so the features that ask here are switched off and not run with unknown
// settings.
class NullCameraBuildSettings final : public ICameraBuildSettingsService
{
public:
    bool DynamicBatchingEnabled() override
    {
        LogServiceSkippedOnce("ForwardRenderLoop: no build-settings service, dynamic batching skipped");
        return false;
    }
    bool HasShadows() override
    {
        LogServiceSkippedOnce("AreShadowsEnabled: no build-settings service, shadows skipped");
        return false;
    }
};

class NullParticleSystems final : public IParticleSystemsService
{
public:
    void PrepareParticles() override
    {
        LogServiceSkippedOnce("Camera: no particle-system service, particle preparation skipped");
    }
};

class NullSkybox final : public ISkyboxService
{
public:
    // Null stands for no skybox material; a caller has to test it before use.
    Material* SkyboxMaterial(Camera&) override
    {
        LogServiceSkippedOnce("Camera: no skybox service, skybox skipped");
        return nullptr;
    }
    void DrawSkybox(Camera&) override { LogServiceSkippedOnce("Camera: no skybox service, skybox skipped"); }
};

class NullHalosAndFlares final : public IHalosAndFlaresService
{
public:
    void Draw(Camera&, const CameraCullingOutput&) override
    {
        LogServiceSkippedOnce("Camera: no halo and flare service, halos and flares skipped");
    }
};

class NullReflectionProbes final : public IReflectionProbesService
{
public:
    void RenderDueProbes() override
    {
        LogServiceSkippedOnce("CameraRegistry: no reflection-probe service, realtime probes skipped");
    }
};

class NullCameraEvents final : public ICameraEventsService
{
public:
    // The command buffers attached to the event are not run, and the queue is left alone.
    void Execute(Camera&, int32_t, RenderNodeQueue*) override
    {
        LogServiceSkippedOnce("ForwardRenderLoop: no camera-event service, command buffers skipped");
    }
};

class NullGITextureViewer final : public IGITextureViewerService
{
public:
    void DrawForCamera(Camera&) override
    {
        LogServiceSkippedOnce("Camera: no GI texture viewer service, GI debug view skipped");
    }
};

// Leaves a scene lit by the ambient probe alone. The methods agree with each other: no candidates
// are prepared, no block gets a light, and so the setters have nothing to write.
class NullLights final : public ILightsService
{
public:
    void LightIntensityFlagsChanged() override
    {
        LogServiceSkippedOnce("GraphicsSettings: no lights service, light refresh skipped");
    }
    // Can stay empty because BuildForwardLightBlock below does not use any candidates.
    void PrepareForwardLightCandidates(const RenderLoopContext&, const RenderObjectRecord*, const uint32_t*,
                                       uint32_t) override
    {
    }
    void BuildForwardLightBlock(const RenderLoopContext&, uint32_t, const RenderNode&, uint32_t, int32_t,
                                const LightProbeSnapshot& snapshot, ForwardLightBlock& block) override
    {
        // The one part of the block that is filled; the other fields stay as the caller passed
        // them. The size is taken from the destination, so ambientSH must be at least as large as
        // block.sh.
        std::memcpy(block.sh, snapshot.ambientSH, sizeof(block.sh));
        LogServiceSkippedOnce("ForwardRenderLoop: no lights service, lighting skipped (ambient probe only)");
    }
    // No block names a light: nothing to set.
    void SetForwardBaseLights(const ForwardLightBlock&, DynamicPropertySheet&, KeywordBitSet&) override {}
    void SetupForwardAdditionalLight(const ForwardLightBlock&, int32_t, DynamicPropertySheet&, KeywordBitSet&) override
    {
    }
    void SetVertexLitLights(const ForwardLightBlock&, const Matrix4x4f&, DynamicPropertySheet&, KeywordBitSet&) override
    {
    }
    // Reports that no scissor was set; the device is not touched.
    bool SetForwardAddLightScissor(const ForwardLightBlock&, int32_t, const Rectf&, bool, GfxDevice&) override
    {
        return false;
    }
    void ApplyScissor(bool, const GfxRect&, GfxDevice&) override {}
    void CollectDeferredLights(const RenderLoopContext&, std::vector<DeferredLightEntry>& out) override
    {
        LogServiceSkippedOnce("Deferred paths: no lights service, lights skipped");
        // The caller may reuse the vector. Without the clear, lights from an earlier call would be
        // drawn again.
        out.clear();
    }
};

class NullAmbientLighting final : public IAmbientLightingService
{
public:
    void AmbientProbe(float out[kProbeSHFloats]) override
    {
        // The size is spelled out because out is a pointer here, despite the array notation:
        // sizeof(out) would give the size of a pointer and clear only the first few floats.
        // All-zero coefficients mean black ambient light.
        std::memset(out, 0, sizeof(float) * kProbeSHFloats);
        LogServiceSkippedOnce("ForwardRenderLoop: no render settings, ambient light and light probes skipped");
    }
    const LightProbeArrays* LightProbes() override { return nullptr; }
    bool ProbeLit(const RenderNode&, const LightProbeSnapshot&) override { return false; }
    // Writes a default record and does not leave the cell alone, so a reused cell cannot carry
    // over another node's probe data.
    void NodeProbeCell(const RenderNode&, const LightProbeSnapshot&, ProbeCellRecord& cell) override
    {
        cell = ProbeCellRecord();
    }
    void SetupDeviceAmbient(GfxDevice&) override {}
    // Null means no lightmaps. The same pointer comes back to ReleaseLightmaps, which therefore
    // has nothing to release.
    const SharedLightmapSettingsData* AcquireLightmaps() override { return nullptr; }
    void ReleaseLightmaps(const SharedLightmapSettingsData*) override {}
    void SetupLightmaps(const SharedLightmapSettingsData*, const RenderNode&, KeywordBitSet&, GfxDevice&) override {}
    void SetupLightShadowMask(const SharedLightmapSettingsData*, const RenderNode&, const void*, bool, KeywordBitSet&,
                              GfxDevice&) override
    {
    }
    void NodeReflectionProbes(const RenderNode&, ReflectionProbeData&) override {}
    void CopyProbeVolumeList(std::vector<ProbeVolumeData>& out) override { out.clear(); }
    // Goes with CopyProbeVolumeList: that list is empty, so no index from 0 up would be valid, and
    // -1 says that the node has no volume.
    int32_t GetRendererProbeVolumeIndex(const RenderNode&) override { return -1; }
    // Both outputs are overwritten, so a caller that keeps them between frames does not go on
    // using old reflections.
    void ReflectionSources(DeferredReflectionDefault& defaultReflection,
                           std::vector<DeferredReflectionProbe>& probes) override
    {
        defaultReflection = DeferredReflectionDefault();
        probes.clear();
    }
    // Returns false whichever state is asked for, and changes nothing.
    bool SetFogEnabled(bool) override { return false; }
};

class NullLightCulling final : public ILightCullingService
{
public:
    void PrepareShadowCulling(Camera&, CameraCullingOutput&, float) override
    {
        LogServiceSkippedOnce("Camera::Cull: no light culling service, light and shadow culling skipped");
    }
    // No lights are added to the culling output, which agrees with the count of 0.
    int32_t GatherLights(Camera&, CameraCullingOutput&) override
    {
        LogServiceSkippedOnce("Camera::Cull: no light culling service, light and shadow culling skipped");
        return 0;
    }
    // This and the methods below stay empty because PrepareShadowCulling and GatherLights put
    // nothing into the output that would need callbacks, scheduling, clearing or release.
    void RunExtraLightCallbacks(Camera&, CameraCullingOutput&) override {}
    void ScheduleLightCulling(Camera&, CameraCullingOutput&) override {}
    void ClearVisibleLights(CameraCullingOutput&) override {}
    void ReleaseCullingOutput(CameraCullingOutput&) override {}
};

// The null objects stand before the slots on purpose. Statics in one file are constructed from top
// to bottom and destroyed in reverse, so each slot finds its null object alive for its whole life.
// A new service needs its null object here, its slot below and an accessor.
NullCameraRenderTextures s_NullRenderTextures;
NullLightCulling s_NullLightCulling;
NullLights s_NullLights;
NullAmbientLighting s_NullAmbientLighting;
NullCameraScene s_NullScene;
NullCameraQuality s_NullQuality;
NullCameraBuildSettings s_NullBuildSettings;
NullParticleSystems s_NullParticleSystems;
NullSkybox s_NullSkybox;
NullHalosAndFlares s_NullHalosAndFlares;
NullReflectionProbes s_NullReflectionProbes;
NullCameraEvents s_NullCameraEvents;
NullGITextureViewer s_NullGITextureViewer;

OwnerServiceSlot<ICameraRenderTextureService> s_RenderTextureSlot("CameraRenderTextures", s_NullRenderTextures);
OwnerServiceSlot<ICameraSceneService> s_SceneSlot("CameraScene", s_NullScene);
OwnerServiceSlot<ICameraQualityService> s_QualitySlot("CameraQuality", s_NullQuality);
// The slot's name mentions only dynamic batching, but the service also answers whether shadows are
// available. Keep that in mind when searching for the name.
OwnerServiceSlot<ICameraBuildSettingsService> s_BuildSettingsSlot("DynamicBatching", s_NullBuildSettings);
OwnerServiceSlot<IParticleSystemsService> s_ParticleSystemsSlot("ParticleSystems", s_NullParticleSystems);
OwnerServiceSlot<ISkyboxService> s_SkyboxSlot("Skybox", s_NullSkybox);
OwnerServiceSlot<IHalosAndFlaresService> s_HalosAndFlaresSlot("HalosAndFlares", s_NullHalosAndFlares);
OwnerServiceSlot<IReflectionProbesService> s_ReflectionProbesSlot("ReflectionProbes", s_NullReflectionProbes);
OwnerServiceSlot<ICameraEventsService> s_CameraEventsSlot("CameraEvents", s_NullCameraEvents);
OwnerServiceSlot<IGITextureViewerService> s_GITextureViewerSlot("GITextureViewer", s_NullGITextureViewer);
OwnerServiceSlot<ILightsService> s_LightsSlot("Lights", s_NullLights);
OwnerServiceSlot<ILightCullingService> s_LightCullingSlot("LightCulling", s_NullLightCulling);
OwnerServiceSlot<IAmbientLightingService> s_AmbientLightingSlot("AmbientLighting", s_NullAmbientLighting);
} // namespace

// This accessor and those below return the slot itself and not the service in it, so the owning
// module can register and unregister. The slots have no external linkage, which makes the
// accessors the only way to them by name.
OwnerServiceSlot<ILightsService>& LightsServiceSlot()
{
    return s_LightsSlot;
}
OwnerServiceSlot<ILightCullingService>& LightCullingServiceSlot()
{
    return s_LightCullingSlot;
}
OwnerServiceSlot<IAmbientLightingService>& AmbientLightingServiceSlot()
{
    return s_AmbientLightingSlot;
}
// RegisterCameraServices puts the engine implementation in this slot.
OwnerServiceSlot<ICameraRenderTextureService>& CameraRenderTextureServiceSlot()
{
    return s_RenderTextureSlot;
}
OwnerServiceSlot<ICameraSceneService>& CameraSceneServiceSlot()
{
    return s_SceneSlot;
}
OwnerServiceSlot<ICameraQualityService>& CameraQualityServiceSlot()
{
    return s_QualitySlot;
}
OwnerServiceSlot<ICameraBuildSettingsService>& CameraBuildSettingsServiceSlot()
{
    return s_BuildSettingsSlot;
}
OwnerServiceSlot<IParticleSystemsService>& ParticleSystemsServiceSlot()
{
    return s_ParticleSystemsSlot;
}
OwnerServiceSlot<ISkyboxService>& SkyboxServiceSlot()
{
    return s_SkyboxSlot;
}
OwnerServiceSlot<IHalosAndFlaresService>& HalosAndFlaresServiceSlot()
{
    return s_HalosAndFlaresSlot;
}
OwnerServiceSlot<IReflectionProbesService>& ReflectionProbesServiceSlot()
{
    return s_ReflectionProbesSlot;
}
OwnerServiceSlot<ICameraEventsService>& CameraEventsServiceSlot()
{
    return s_CameraEventsSlot;
}
OwnerServiceSlot<IGITextureViewerService>& GITextureViewerServiceSlot()
{
    return s_GITextureViewerSlot;
}

// Zero is answered here without asking the service, so the back buffer has no info. As with
// GetInfo, info is meaningful only when the result is true.
bool GetRenderTextureInfo(RenderTextureID texture, RenderTextureInfo& info)
{
    return texture != 0 && CameraRenderTextures().GetInfo(texture, info);
}

// Only the result counts; the local info is thrown away. Without a registered service this is
// false for any ID, even one whose texture exists.
bool RenderTextureResolves(RenderTextureID texture)
{
    RenderTextureInfo info;
    return GetRenderTextureInfo(texture, info);
}

// Zero has two readings: the back buffer is active, or no service is registered.
RenderTextureID GetActiveRenderTextureID()
{
    return CameraRenderTextures().GetActive();
}

// Zero is passed on, unlike in the release function below, because it is a valid target: the back
// buffer.
void SetActiveRenderTextureID(RenderTextureID texture)
{
    CameraRenderTextures().SetActive(texture);
}

// Callers may pass the result of a failed GetTemporary without testing it: the 0 stops here and
// does not reach the pool as a null texture.
void ReleaseTemporaryRenderTexture(RenderTextureID texture)
{
    if (texture != 0)
        CameraRenderTextures().ReleaseTemporary(texture);
}
