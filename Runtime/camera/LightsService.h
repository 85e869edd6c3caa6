#pragma once
// What the cameras' render loops and the graphics settings need of the lights
// module (ILightsService, slot "Lights", and ILightCullingService, slot
// "LightCulling") and of the render settings and light probes
// (IAmbientLightingService, slot "AmbientLighting"). The owners implement them
// and register in their own start-up. The null lights answer no lights: a
// light block of the ambient SH only; the null ambient lighting answers a
// black ambient probe, no light probes, nothing probe-lit and leaves the
// device's ambient vectors alone. Each null
// object logs once what it skipped. Main thread only, except the constant
// setters, which run on the draw job's thread.
#include <cstdint>
#include <vector>

#include "Runtime/camera/LightProbeSampling.h"
#include "Runtime/core/Utilities/OwnerService.h"

class DynamicPropertySheet;
class GfxDevice;
class Matrix4x4f;
struct GfxRect;
struct Rectf;
class RenderLoopContext;
class SharedLightmapSettingsData;
struct ReflectionProbeData;
struct ProbeVolumeData;
struct KeywordBitSet;

struct DeferredLightEntry;
struct DeferredReflectionDefault;
struct DeferredReflectionProbe;
struct ForwardLightBlock;
struct RenderNode;
struct RenderObjectRecord;

class ILightsService
{
public:
    // Every light recomputes its derived data: a light-intensity flag of the
    // graphics settings changed on read.
    virtual void LightIntensityFlagsChanged() = 0;
    // Before a forward loop builds its blocks: the light candidates of each
    // of its objects (flags as in the loop; only the lightmapped bit is read)
    // from the lights the context's cull found, computed in range jobs. The
    // objects and flags are read during the call only.
    virtual void PrepareForwardLightCandidates(const RenderLoopContext& context, const RenderObjectRecord* objects,
                                               const uint32_t* objectFlags, uint32_t count) = 0;
    // The forward light block of the loop's object at objectIndex (object
    // flags as in the loop) from its prepared candidates.
    virtual void BuildForwardLightBlock(const RenderLoopContext& context, uint32_t objectIndex, const RenderNode& node,
                                        uint32_t objectFlags, int32_t pixelLightCount,
                                        const LightProbeSnapshot& snapshot, ForwardLightBlock& block) = 0;
    // Light constants and keywords of a draw: the forward base pass (main
    // light and vertex lights), the additive pass of per-pixel light index
    // (0-based among the block's per-pixel lights), and the vertex-lit path.
    virtual void SetForwardBaseLights(const ForwardLightBlock& block, DynamicPropertySheet& sheet,
                                      KeywordBitSet& keywords) = 0;
    virtual void SetupForwardAdditionalLight(const ForwardLightBlock& block, int32_t pixelLight,
                                             DynamicPropertySheet& sheet, KeywordBitSet& keywords) = 0;
    virtual void SetVertexLitLights(const ForwardLightBlock& block, const Matrix4x4f& worldToView,
                                    DynamicPropertySheet& sheet, KeywordBitSet& keywords) = 0;
    // The scissor of the additive draw of a per-pixel light: around the
    // light's screen extent in the viewport (intoTexture: the draw goes to a
    // texture of the viewport's size, without its origin). Answers false and
    // leaves the device alone for a directional light, which covers the
    // screen. ApplyScissor gives the scissor state back afterwards.
    virtual bool SetForwardAddLightScissor(const ForwardLightBlock& block, int32_t pixelLight, const Rectf& viewport,
                                           bool intoTexture, GfxDevice& device) = 0;
    virtual void ApplyScissor(bool enable, const GfxRect& rect, GfxDevice& device) = 0;
    // The lights the deferred light pass draws, from the context's cull: the
    // on-screen lights other than the main light in the cull's order, then
    // the main light last. Empty without a cull of lights.
    virtual void CollectDeferredLights(const RenderLoopContext& context, std::vector<DeferredLightEntry>& out) = 0;

protected:
    ~ILightsService() = default;
};

OwnerServiceSlot<ILightsService>& LightsServiceSlot();

class IAmbientLightingService
{
public:
    // The render settings' ambient probe (27 floats).
    virtual void AmbientProbe(float out[kProbeSHFloats]) = 0;
    virtual const LightProbeArrays* LightProbes() = 0;
    // Whether the node is lit by light probes (never when lightmapped).
    virtual bool ProbeLit(const RenderNode& node, const LightProbeSnapshot& snapshot) = 0;
    // The probe cell a probe-lit node blends at its probe position (from its
    // search hint); left empty when it blends none (lit by a proxy volume).
    // Main thread.
    virtual void NodeProbeCell(const RenderNode& node, const LightProbeSnapshot& snapshot, ProbeCellRecord& cell) = 0;
    // Before a loop's lit passes: the ambient colours, indirect specular and
    // shadow colour of the render settings into the device's vectors.
    virtual void SetupDeviceAmbient(GfxDevice& device) = 0;
    // The active scene's light maps for one loop: a reference the loop holds
    // while its draw jobs read it and gives back with ReleaseLightmaps (null:
    // no light maps). Main thread.
    virtual const SharedLightmapSettingsData* AcquireLightmaps() = 0;
    virtual void ReleaseLightmaps(const SharedLightmapSettingsData* lightmaps) = 0;
    // Before a draw's pass applies (on the draw job's thread): the node's
    // light-map keywords and built-in light-map textures from the held
    // record.
    virtual void SetupLightmaps(const SharedLightmapSettingsData* lightmaps, const RenderNode& node,
                                KeywordBitSet& keywords, GfxDevice& device) = 0;
    // Before a lit pass applies (on the draw job's thread), for the light the
    // pass draws (an entry of the node's forward light block; null when it
    // draws none): the light's occlusion-mask selector, SHADOWS_SHADOWMASK
    // and LIGHTMAP_SHADOW_MIXING (mixing: the light-map settings mix shadow
    // masks), and the node's baked shadow mask from the held record as
    // "velto_ShadowMask" (the white texture without one). Without a light
    // SHADOWS_SHADOWMASK is cleared.
    virtual void SetupLightShadowMask(const SharedLightmapSettingsData* lightmaps, const RenderNode& node,
                                      const void* light, bool mixing, KeywordBitSet& keywords, GfxDevice& device) = 0;
    // The node's reflection sources (default reflection or blended probes)
    // from the frame's probe culling data; out keeps what it holds when
    // there is nothing to say.
    virtual void NodeReflectionProbes(const RenderNode& node, ReflectionProbeData& out) = 0;
    // The frame's light-probe proxy volumes as draws read them (empty: none
    // is in use), copied by each loop as it is prepared. Main thread.
    virtual void CopyProbeVolumeList(std::vector<ProbeVolumeData>& out) = 0;
    // The index among them of the volume that lights the node, -1 when none
    // does (the node is then lit by blended probes). Main thread.
    virtual int32_t GetRendererProbeVolumeIndex(const RenderNode& node) = 0;
    // What deferred reflections draw: the scene's default reflection and its
    // registered probes, in registration order (texture instance IDs).
    virtual void ReflectionSources(DeferredReflectionDefault& defaultReflection,
                                   std::vector<DeferredReflectionProbe>& probes) = 0;
    // Switches the render settings' fog and answers whether it was on
    // (false without render settings, which then stay as they are).
    virtual bool SetFogEnabled(bool enabled) = 0;

protected:
    ~IAmbientLightingService() = default;
};

OwnerServiceSlot<IAmbientLightingService>& AmbientLightingServiceSlot();

class Camera;
struct CameraCullingOutput;

// What a camera's cull asks of the lights module when its request culls
// lights (request bit 2): the shadow culling record, the gathered lights and
// the light culling jobs. Slot "LightCulling", owned by the lights module
// like ILightsService. Its null object makes no record, gathers nothing and
// schedules nothing (no visible lights, no shadows) and logs once. Main
// thread only; the jobs it schedules run on the job system.
class ILightCullingService
{
public:
    // After the scene culling parameters are filled: the cull's shadow
    // culling record, made from the quality level's shadow setting with the
    // shadow distance min(farPlane, the quality level's shadow distance),
    // and stored in the output.
    virtual void PrepareShadowCulling(Camera& camera, CameraCullingOutput& output, float farPlane) = 0;
    // The enabled lights that can light the camera's layers, gathered into
    // the output's visible-light state; answers how many.
    virtual int32_t GatherLights(Camera& camera, CameraCullingOutput& output) = 0;
    // Runs the engine's light-culling callbacks, which add lights of their
    // own (the particle module's) to the output's visible lights: once for
    // spot and once for point lights, each with the output's visible-light
    // state as header, the output, the camera, an int counter of the type
    // and the light type.
    virtual void RunExtraLightCallbacks(Camera& camera, CameraCullingOutput& output) = 0;
    // After the callbacks: the light culling jobs, whose final job goes to
    // the output's light sync point.
    virtual void ScheduleLightCulling(Camera& camera, CameraCullingOutput& output) = 0;
    // Empties the output's visible-light list.
    virtual void ClearVisibleLights(CameraCullingOutput& output) = 0;
    // Frees what the module keeps in the output (after its jobs finished).
    virtual void ReleaseCullingOutput(CameraCullingOutput& output) = 0;

protected:
    ~ILightCullingService() = default;
};

OwnerServiceSlot<ILightCullingService>& LightCullingServiceSlot();

// Step 12 of a cull that culls lights: gathers the lights; with none and no
// light-culling callback the output's list is emptied and nothing runs;
// otherwise the light-culling callbacks run (RunExtraLightCallbacks) and the
// light culling jobs are scheduled.
void ScheduleLightCulling(Camera& camera, CameraCullingOutput& output);
