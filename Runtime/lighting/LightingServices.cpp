/*
 * Implements the lighting services that cameras and render loops call through service slots, and
 * registers them. A cull collects lights and shadow casters into the record of its
 * CameraCullingOutput, and the deferred and forward paths later read the light list found through
 * that output. For forward drawing, candidate jobs are started once for a loop, their results are
 * condensed into a light block per object, and the blocks are later turned into shader constants.
 * The ambient service supplies probes, light maps, reflections and fog from the active scene.
 * Candidate jobs read memory owned by the lights service, so they are finished before the services
 * are unregistered.
 */
#include "Runtime/lighting/LightingServices.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/DeferredLights.h"
#include "Runtime/camera/DeferredReflections.h"
#include "Runtime/camera/DrawBatcher.h"
#include "Runtime/camera/ForwardRenderLoop.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/LightsService.h"
#include "Runtime/camera/RenderLoop.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/culling/RenderNode.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/lighting/CullingGroup.h"
#include "Runtime/lighting/ForwardLightList.h"
#include "Runtime/lighting/HalosAndFlaresService.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/LightCandidates.h"
#include "Runtime/lighting/LightConstants.h"
#include "Runtime/lighting/LightProbeProxyVolume.h"
#include "Runtime/lighting/LightProbes.h"
#include "Runtime/lighting/LightingState.h"
#include "Runtime/lighting/Projector.h"
#include "Runtime/lighting/ReflectionProbeManager.h"
#include "Runtime/lighting/RenderSettings.h"
#include "Runtime/lighting/SharedLightmapSettingsData.h"
#include "Runtime/lighting/Skybox.h"
#include "Runtime/lighting/VisibleLights.h"
#include "Runtime/lighting/shadows/ShadowCulling.h"
#include "Runtime/lighting/shadows/ShadowServices.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/transform/Transform.h"

namespace
{
// RegisterLightingServices installs this as the reader of the intensity flags. Without graphics
// settings it answers with default flags.
LightIntensityFlags ReadGraphicsSettingsFlags()
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    if (settings == nullptr)
        return LightIntensityFlags();
    return {settings->m_LightsUseLinearIntensity, settings->m_LightsUseColorTemperature};
}

// The list a forward block names: the main light, then per-pixel and vertex
// lights as CameraLight records.
ObjectLightList ListOfBlock(const ForwardLightBlock& block)
{
    // Undoes the packing of BuildForwardLightBlock. The block keeps lights as untyped pointers,
    // which are CameraLight records of the cull, so that light list must still exist when the
    // block is used.
    ObjectLightList list;
    list.mainLight = static_cast<const CameraLight*>(block.mainLight);
    list.pixelCount = block.perPixelLightCount;
    list.vertexCount = block.vertexLightCount;
    list.pixelFade = block.fades[0];
    list.vertexFade = block.fades[1];
    list.mainOcclusion = block.mainOcclusion;
    // The block's arrays have eight slots, so the loop must not run past them whatever the two
    // counts add up to.
    const int32_t total = std::min(block.perPixelLightCount + block.vertexLightCount, 8);
    for (int32_t i = 0; i < total; ++i)
    {
        list.lights.push_back(static_cast<const CameraLight*>(block.lights[static_cast<size_t>(i)]));
        list.occlusion.push_back(block.occlusion[static_cast<size_t>(i)]);
    }
    return list;
}

// The occlusion bias of a probe-lit renderer: how far real-time shadows
// reach it, from 1 where they are drawn in full down to 0 over the last fifth
// of the shadow distance and beyond (the shadow fade's complement). Where
// real-time shadows shade a light the probes' baked occlusion would darken it
// twice; where they do not, the baked occlusion stands in for them. 0 when
// the cull draws no real-time shadows.
float RendererOcclusionBias(const RenderLoopContext& context, const Vector3f& center)
{
    // The shadow record is filled by PrepareShadowCulling, so an output that skipped that step
    // ends here with 0.
    if (context.cullingOutput == nullptr || context.cullingOutput->shadowCulling == nullptr ||
        context.camera == nullptr || !AreShadowsEnabled(true))
        return 0.0f;
    Vector4f fadeCenter;
    float shadowDistance = 0.0f;
    float fadeDistance = 0.0f;
    GetShadowFadeSphere(*context.cullingOutput->shadowCulling, fadeCenter, shadowDistance, fadeDistance);
    Vector4f params;
    CalculateShadowFadeParameters(*context.camera, params, 1.0f, shadowDistance, fadeDistance);
    // A nonzero w says that the fade sphere has a centre of its own; otherwise the distance is
    // measured from the camera.
    const Vector3f from =
        fadeCenter.w != 0.0f ? Vector3f(fadeCenter.x, fadeCenter.y, fadeCenter.z) : context.camera->GetPosition();
    const float distance = Magnitude(center - from);
    // The clamped term is the shadow fade. With z = 0.05 and w = -4, a distance of 90 gives a fade
    // of 0.5 and a bias of 0.5; 80 or nearer gives 1, and 100 or farther gives 0.
    return 1.0f - std::clamp(distance * params.z + params.w, 0.0f, 1.0f);
}

// Where a renderer samples the probes: its probe anchor's position when it
// has one, else its bounds centre.
Vector3f RendererProbePosition(const RenderNode& node)
{
    // Node and anchor are linked by instance ID, so both lookups can fail. Either failure, or an
    // object of another type, ends at the bounds centre.
    const Object* object = FindInstanceIDInMemory(node.rendererInstanceID);
    if (IsDerivedFrom<Renderer>(object))
    {
        const Object* anchor = FindInstanceIDInMemory(static_cast<const Renderer*>(object)->GetProbeAnchorInstanceID());
        if (IsDerivedFrom<Transform>(anchor))
            return static_cast<const Transform*>(anchor)->GetPosition();
    }
    return node.worldBounds.m_Center;
}

// The probe cells of a probe-lit renderer: at its probe position, and at the
// centre of the proxy volume that lights it (when one does).
void FindRendererProbeCells(const RenderNode& node, const LightProbeSnapshot& snapshot, RendererProbeLighting& out)
{
    // Only the address is kept, so the snapshot has to outlive the result.
    out.snapshot = &snapshot;
    // As used below, usage 1 asks for blended probes and 2 for a proxy volume; ProbeLit treats 0
    // as not lit by probes.
    const uint32_t usage = (node.settings.flags & kRendererLightProbeUsageMask) >> kRendererLightProbeUsageShift;
    // Bit 0 of the flags tells whether the snapshot holds probes. Without it the cell searches get
    // null instead of an array record.
    const LightProbeArrays* probes = (snapshot.flags & 1u) != 0 ? &snapshot.probes : nullptr;
    FindProbeCell(probes, RendererProbePosition(node), node.settings.lightProbeSearchHint, out.cell);
    const LightProbeProxyVolumeManager& volumes = GetLightProbeProxyVolumeManager();
    const int32_t volume = node.lightProbeProxyIndex;
    // The index is compared with the present render data before it is used, so a node whose volume
    // is gone falls through to blended probes.
    if (usage == 2 && volume >= 0 && volumes.IsEnabled() &&
        static_cast<size_t>(volume) < volumes.GetRenderData().size())
    {
        const ProxyVolumeRenderData& data = volumes.GetRenderData()[static_cast<size_t>(volume)];
        Vector3f center = data.center;
        Matrix4x4f volumeToWorld;
        // A local-space centre has to be moved into world space, where the probe positions are. If
        // the matrix has no inverse, the centre is used as it stands.
        if (data.localSpace && InverseOfMatrix4x4(data.worldToVolume, volumeToWorld))
            center = volumeToWorld.MultiplyPoint3(center);
        out.usesProxyVolume = true;
        // The node's search hint belongs to its own probe position, so the volume's centre is
        // searched with -1 instead.
        FindProbeCell(probes, center, -1, out.volumeCell);
    }
    // A renderer asking for a volume that none provides falls back to
    // blended probes.
    out.blendsProbes = usage == 1 || (usage == 2 && !out.usesProxyVolume);
}

// An absent texture becomes ID 0. The spot texture function below follows the same rule.
int32_t AttenuationTextureID()
{
    const Texture2D* texture = GetBuiltinAttenuationTexture();
    return texture != nullptr ? texture->GetTextureID() : 0;
}

int32_t GetBuiltinDefaultSpotTextureID()
{
    const Texture2D* texture = GetBuiltinSpotCookieTexture();
    return texture != nullptr ? texture->GetTextureID() : 0;
}

// The main thread prepares candidates for a whole forward loop, then asks for one block per
// object. The remaining forward methods need nothing but the finished block.
class LightsService final : public ILightsService
{
public:
    // Copies the visible lights of the cull into records for the deferred passes. The output is
    // emptied first, so a missing light list gives no lights rather than those of the previous
    // call.
    void CollectDeferredLights(const RenderLoopContext& context, std::vector<DeferredLightEntry>& out) override
    {
        out.clear();
        const CameraLightList* lights =
            context.cullingOutput != nullptr ? FindCameraLightList(*context.cullingOutput) : nullptr;
        if (lights == nullptr)
            return;
        DeferredLightEntry main;
        bool haveMain = false;
        for (size_t i = 0; i < lights->lights.size(); ++i)
        {
            const CameraLight& light = lights->lights[i];
            const SharedLightData* data = light.data;
            // Lights without shared data cannot be described, and those marked invisible or
            // nearButOutside add no record.
            if (data == nullptr || !light.visible || light.nearButOutside)
                continue;
            DeferredLightEntry record;
            record.type = data->type;
            // The record has its own numbering: 1 for mixed, 2 for baked and 0 for all else.
            record.bakeType = data->bakeType == kLightBakeMixed ? 1 : data->bakeType == kLightBakeBaked ? 2 : 0;
            record.cullingMask = light.cullingMask;
            record.crossesNearPlane = light.nearPlaneHit;
            record.crossesFarPlane = light.farPlaneHit;
            record.screenRect = Rectf(light.screenRects[0][0], light.screenRects[0][1], light.screenRects[0][2],
                                      light.screenRects[0][3]);
            record.range = data->GetEffectiveRange();
            record.cookieSize = data->cookieSize;
            record.spotCotangent = data->spotCotangent;
            record.shadowStrength = data->shadows.m_Strength;
            record.position = data->GetPosition();
            record.direction = data->GetForward();
            const ColorRGBAf& c = data->finalColor;
            const float k = light.intensityMultiplier;
            // The multiplier scales the colour but not the alpha: (1, 0.5, 0.25, 1) with 0.5
            // becomes (0.5, 0.25, 0.125, 1).
            record.color = ColorRGBAf(c.r * k, c.g * k, c.b * k, c.a);
            record.localToWorld = data->lightToWorld;
            record.worldToLocal = data->worldToLight;
            // This points into the cull's light list, so the records may be used only until that
            // list is cleared or changed.
            record.light = &light;
            record.cookie = data->cookie.GetInstanceID();
            record.usesShadowMask = (light.lightmappingMask & kLightmappingShadowMaskMixing) != 0;
            // The main light, when there is one, has index 0. If the test above skipped it, no
            // other light takes its place.
            if (i == 0 && lights->hasMainLight)
            {
                record.mainLight = true;
                main = record;
                haveMain = true;
            }
            else
                out.push_back(record);
        }
        // The main light is held back during the loop so that it comes last, after all other
        // lights.
        if (haveMain)
            out.push_back(main);
    }

    void LightIntensityFlagsChanged() override { RecalculateAllLights(); }

    // Copies what light culling needs from each node and starts the jobs, without waiting for
    // them. BuildForwardLightBlock waits for the results when it first needs them.
    void PrepareForwardLightCandidates(const RenderLoopContext& context, const RenderObjectRecord* objects,
                                       const uint32_t* objectFlags, uint32_t count) override
    {
        // The previous loop's jobs may still read the nodes.
        m_Candidates.Wait();
        // The list is remembered so that BuildForwardLightBlock can tell whether the table belongs
        // to the lights it was asked about.
        m_CandidateLights = context.cullingOutput != nullptr ? FindCameraLightList(*context.cullingOutput) : nullptr;
        // The jobs get a raw pointer to this storage, so it may be resized only after the wait
        // above and must stay unchanged until the next one.
        m_CandidateNodes.resize(count);
        // Without lights or nodes there is nothing to copy. The schedule call below is still made,
        // with zero objects.
        if (m_CandidateLights == nullptr || context.nodes == nullptr)
            count = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            const RenderNode& node = context.nodes->GetNode(objects[i].nodeIndex);
            LightCandidateNode& out = m_CandidateNodes[i];
            out.worldBounds = node.worldBounds;
            out.localBounds = node.localBounds;
            out.worldMatrix = node.worldMatrix;
            out.layer = node.layer;
            out.lightmapped = (objectFlags[i] & kForwardObjectLightmapped) != 0;
        }
        // Static, because jobs may go on reading the list after this method has returned.
        static const CameraLightList s_NoLights;
        ScheduleObjectLightCulling(m_CandidateLights != nullptr ? *m_CandidateLights : s_NoLights,
                                   m_CandidateNodes.data(), count, m_Candidates);
    }

    // Condenses an object's lights into a fixed-size block: it finds the candidates, locates the
    // probe cells if the object is probe-lit, lets BuildObjectLightList choose and weigh the
    // lights, and copies the result.
    void BuildForwardLightBlock(const RenderLoopContext& context, uint32_t objectIndex, const RenderNode& node,
                                uint32_t objectFlags, int32_t pixelLightCount, const LightProbeSnapshot& snapshot,
                                ForwardLightBlock& block) override
    {
        // The scene's ambient is the starting value, so an object that leaves early below still
        // has its SH filled in.
        std::memcpy(block.sh, snapshot.ambientSH, sizeof(block.sh));
        const CameraLightList* lights =
            context.cullingOutput != nullptr ? FindCameraLightList(*context.cullingOutput) : nullptr;
        const bool probeLit = (objectFlags & kForwardObjectProbeLit) != 0;
        // A probe-lit renderer without lights still takes the probes' SH.
        static const CameraLightList s_NoLights;
        if (lights == nullptr || lights->lights.empty())
        {
            if (!probeLit)
                return;
            // The empty list lets the rest of the method run unchanged, with zero candidates, so
            // that the probes still reach the SH.
            lights = &s_NoLights;
        }
        const bool lightmapped = (objectFlags & kForwardObjectLightmapped) != 0;
        // The jobs write the table that is read next, so reading its offsets or candidates before
        // this wait would be a race.
        m_Candidates.Wait();
        const LightCandidate* candidates = nullptr;
        int32_t candidateCount = 0;
        bool outside = false;
        std::vector<LightCandidate> own;
        // An object's range ends at the following offset, hence the + 1: with four offsets,
        // objects 0 to 2 are in the table and object 3 is not. The list comparison rejects a table
        // built for another cull.
        if (lights != &s_NoLights && lights == m_CandidateLights && objectIndex + 1 < m_Candidates.offsets.size())
        {
            const uint32_t begin = m_Candidates.Begin(objectIndex);
            candidates = m_Candidates.candidates.data() + begin;
            candidateCount = static_cast<int32_t>(m_Candidates.End(objectIndex) - begin);
            outside = m_Candidates.HasOutsideLights(objectIndex);
        }
        else if (lights != &s_NoLights)
        {
            // Not prepared for this cull's lights: the node's own candidates.
            LightCandidateNode one;
            one.worldBounds = node.worldBounds;
            one.localBounds = node.localBounds;
            one.worldMatrix = node.worldMatrix;
            one.layer = node.layer;
            one.lightmapped = lightmapped;
            // The candidates pointer refers into this vector, which therefore must not grow after
            // this call and has to live until the light list is built.
            outside = CollectLightCandidates(*lights, one, own);
            candidates = own.data();
            candidateCount = static_cast<int32_t>(own.size());
        }

        ForwardLightSettings settings;
        // The settings take just the low five bits of the object flags; a flag added above them
        // would not get through.
        settings.flags = static_cast<uint8_t>(objectFlags & 0x1Fu);
        settings.pixelLightLimit = pixelLightCount;
        std::memcpy(settings.ambientSH, snapshot.ambientSH, sizeof(settings.ambientSH));
        RendererProbeLighting probes;
        float occlusionBias = 1.0f;
        if (probeLit)
        {
            FindRendererProbeCells(node, snapshot, probes);
            // A light-mapped object gets a bias of 1 whatever its distance. The others get the
            // shadow fade's complement at their bounds centre, not at their probe anchor.
            occlusionBias = lightmapped ? 1.0f : RendererOcclusionBias(context, node.worldBounds.m_Center);
        }
        ObjectLightList list;
        BuildObjectLightList(list, candidates, candidateCount, *lights, node.worldBounds, node.layer, outside, settings,
                             probeLit ? &probes : nullptr, occlusionBias);
        // Replaces the ambient copied at the start with the SH that BuildObjectLightList worked
        // out for this object.
        std::memcpy(block.sh, list.sh, sizeof(block.sh));
        block.mainLight = list.mainLight;
        block.mainOcclusion = list.mainOcclusion;
        // The block holds eight lights; per-pixel lights come first.
        block.perPixelLightCount = std::min(list.pixelCount, 8);
        // Vertex lights get the slots that per-pixel lights leave: with 6 per-pixel and 5 vertex
        // lights the block takes 6 and 2, and with 8 per-pixel lights it takes no vertex light.
        block.vertexLightCount = std::min(list.vertexCount, 8 - block.perPixelLightCount);
        block.fades[0] = list.pixelFade;
        block.fades[1] = list.vertexFade;
        for (int32_t i = 0; i < block.perPixelLightCount; ++i)
        {
            block.lights[static_cast<size_t>(i)] = list.lights[static_cast<size_t>(i)];
            block.occlusion[static_cast<size_t>(i)] = list.occlusion[static_cast<size_t>(i)];
        }
        for (int32_t i = 0; i < block.vertexLightCount; ++i)
        {
            // The source starts after the list's full per-pixel count, the target after the
            // block's. With 6 and 5 lights, entries 6 and 7 go to slots 6 and 7. The counts differ
            // only when per-pixel lights were cut, and then this loop does not run.
            const size_t from = static_cast<size_t>(list.pixelCount + i);
            block.lights[static_cast<size_t>(block.perPixelLightCount + i)] = list.lights[from];
            block.occlusion[static_cast<size_t>(block.perPixelLightCount + i)] = list.occlusion[from];
        }
    }

    void SetForwardBaseLights(const ForwardLightBlock& block, DynamicPropertySheet& sheet,
                              KeywordBitSet& keywords) override
    {
        // Works on a copy, so the block keeps its per-pixel lights for
        // SetupForwardAdditionalLight.
        ObjectLightList list = ListOfBlock(block);
        // The base pass sees the vertex lights only.
        list.lights.erase(list.lights.begin(), list.lights.begin() + list.pixelCount);
        // Lights and occlusion are parallel arrays and have to lose the same entries. With 2
        // per-pixel and 3 vertex lights, both shrink from 5 entries to 3.
        list.occlusion.erase(list.occlusion.begin(), list.occlusion.begin() + list.pixelCount);
        // The count has to match the shortened arrays; the vertex lights now begin at index 0.
        list.pixelCount = 0;
        list.pixelFade = block.fades[0];
        ::SetForwardBaseLights(list, GetBuiltinDefaultSpotTextureID(), AttenuationTextureID(), sheet, keywords);
    }

    void SetupForwardAdditionalLight(const ForwardLightBlock& block, int32_t pixelLight, DynamicPropertySheet& sheet,
                                     KeywordBitSet& keywords) override
    {
        // An index outside the per-pixel lights leaves the sheet and keywords untouched. This also
        // keeps vertex lights, which follow in the same array, from being drawn as additional
        // lights.
        if (pixelLight < 0 || pixelLight >= block.perPixelLightCount)
            return;
        const auto& light = *static_cast<const CameraLight*>(block.lights[static_cast<size_t>(pixelLight)]);
        // The last per-pixel light fades out towards the vertex lights.
        const float fade = pixelLight == block.perPixelLightCount - 1 ? block.fades[0] : 1.0f;
        const float occlusion = block.occlusion[static_cast<size_t>(pixelLight)];
        // Fade and baked occlusion are folded into the intensity: a multiplier of 2 with fade 0.5
        // and occlusion 0.5 gives 0.5.
        SetMainLightConstants(*light.data, light.cookieInfo, GetBuiltinDefaultSpotTextureID(), AttenuationTextureID(),
                              light.intensityMultiplier * fade * occlusion, sheet, keywords);
    }

    void SetVertexLitLights(const ForwardLightBlock& block, const Matrix4x4f& worldToView, DynamicPropertySheet& sheet,
                            KeywordBitSet& keywords) override
    {
        ::SetVertexLitLights(ListOfBlock(block), worldToView, sheet, keywords);
    }

    // Returns true when a scissor rectangle was set. On false the device has not been touched, so
    // an earlier scissor remains in force.
    bool SetForwardAddLightScissor(const ForwardLightBlock& block, int32_t pixelLight, const Rectf& viewport,
                                   bool intoTexture, GfxDevice& device) override
    {
        if (pixelLight < 0 || pixelLight >= block.perPixelLightCount)
            return false;
        const auto& light = *static_cast<const CameraLight*>(block.lights[static_cast<size_t>(pixelLight)]);
        // A directional light has no position or range that would bound it on screen.
        if (light.type == kLightDirectional)
            return false;
        // No stereo rendering: the first eye's rectangle.
        ::SetLightScissor(light.screenRects, 0, viewport, intoTexture ? kLightScissorNoViewportOrigin : 0u, device);
        return true;
    }

    void ApplyScissor(bool enable, const GfxRect& rect, GfxDevice& device) override
    {
        ::ApplyScissor(enable, rect, device);
    }

    // Waits for the candidate jobs (before the job system goes away).
    void FinishCandidateJobs() { m_Candidates.Wait(); }

private:
    // The current forward loop's candidates (main thread).
    ObjectLightCandidateTable m_Candidates;
    // Input of the running jobs; see PrepareForwardLightCandidates for when it may change.
    std::vector<LightCandidateNode> m_CandidateNodes;
    // Not owned. It identifies the list the table was built from, and is null when the last loop
    // had none.
    const CameraLightList* m_CandidateLights = nullptr;
};

// The steps of a cull share the record behind the output. Shadow culling is prepared before the
// lights are gathered, because gathering builds its culling input from it, and the gathered lights
// are what ScheduleLightCulling works on.
class LightCullingService final : public ILightCullingService
{
public:
    void PrepareShadowCulling(Camera& camera, CameraCullingOutput& output, float farPlane) override
    {
        CameraVisibleLights& state = GetCameraVisibleLights(output);
        // Caster jobs of a previous cull read the record.
        state.WaitShadowCasterJobs();
        const QualitySettings* quality = GetQualitySettings();
        const bool stableFit = quality != nullptr && quality->GetCurrentLevel().shadowProjection != 0;
        // Shadows end at the nearer of the far plane and the quality distance: a far plane of 1000
        // with a distance of 150 gives 150, and a far plane of 50 gives 50. Without quality
        // settings the distance is 0.
        const float shadowDistance = std::min(farPlane, quality != nullptr ? quality->GetShadowDistance() : 0.0f);
        PrepareShadowCullingData(camera, output.replacementShader, output.replacementTag, &output, stableFit,
                                 state.shadowCulling, shadowDistance);
        state.hasShadowCulling = true;
        // Points into the record instead of owning a copy, so it is valid only as long as the
        // record; ReleaseCullingOutput resets both together.
        output.shadowCulling = &state.shadowCulling;
    }

    int32_t GatherLights(Camera& camera, CameraCullingOutput& output) override
    {
        // A previous cull into this output may still have jobs reading it.
        WaitJobSyncPoint(output.lightSync);
        CameraVisibleLights& state = GetCameraVisibleLights(output);
        state.list.Clear();
        GatherCameraLights(state, camera.GetCullingMask());
        AddDirectionalCameraLights(state);
        // Reads the shadow culling data, so it needs PrepareShadowCulling to have run for this
        // cull; otherwise the input is built from whatever the record held.
        FillLightCullingInput(state.shadowCulling, state.input);
        // Counts the gathered lights before the local ones are culled: 2 directional and 30 local
        // lights return 32, however few turn out to be visible.
        return static_cast<int32_t>(state.directional.size() + state.local.size());
    }

    void RunExtraLightCallbacks(Camera& camera, CameraCullingOutput& output) override
    {
        ::RunExtraLightCallbacks(GetCameraVisibleLights(output), camera, output);
    }

    void ScheduleLightCulling(Camera&, CameraCullingOutput& output) override
    {
        CameraVisibleLights& state = GetCameraVisibleLights(output);
        ScheduleLocalLightCulling(state, output.lightSync, JobSyncPoint());
        // The casters are culled per shadow-casting visible light, so the
        // merged list must be there first; the caster jobs then run beside
        // the rest of the cull until a shadow map asks for its light's.
        const bool shadows = state.hasShadowCulling && AreShadowsEnabled(true);
        // Only a cull with shadows waits here. Otherwise light culling goes on in the background,
        // and readers of the list have to wait for output.lightSync themselves.
        if (shadows)
            WaitJobSyncPoint(output.lightSync);
        ScheduleShadowCasterCulling(state, output.parameters, shadows);
    }

    void ClearVisibleLights(CameraCullingOutput& output) override
    {
        // Empties the record but keeps it allocated for the next cull. An output that has no
        // record yet needs no work.
        if (output.visibleLights != nullptr)
        {
            // Caster jobs read the record, so they have to be done before its count and lists are
            // cleared.
            output.visibleLights->WaitShadowCasterJobs();
            output.visibleLights->shadowCasterCount = 0;
            output.visibleLights->list.Clear();
            output.visibleLights->ReleaseGathered();
            output.visibleLights->extra.Release();
        }
    }

    void ReleaseCullingOutput(CameraCullingOutput& output) override
    {
        // The output owns this record. Its shadowCulling pointer refers to a member of it and
        // would dangle if it were not reset as well.
        delete output.visibleLights;
        output.visibleLights = nullptr;
        output.shadowCulling = nullptr;
    }
};

// The active scene's ambient light and probes. Without a scene that has
// render settings the ambient probe is black, as a scene without ambient
// light would be.
class AmbientLightingService final : public IAmbientLightingService
{
public:
    void AmbientProbe(float out[kProbeSHFloats]) override
    {
        const RenderSettings* settings = GetRenderSettings();
        if (settings == nullptr)
        {
            std::memset(out, 0, sizeof(float) * kProbeSHFloats);
            return;
        }
        // The copy below moves raw floats, so the build has to stop if the size of a probe ever
        // differs from kProbeSHFloats.
        static_assert(sizeof(SphericalHarmonicsL2) == sizeof(float) * kProbeSHFloats, "one probe");
        std::memcpy(out, settings->GetAmbientProbeInUse().m_Coefficients, sizeof(float) * kProbeSHFloats);
    }

    const LightProbeArrays* LightProbes() override
    {
        // Kept until the next call: the loop copies the arrays into its
        // snapshot at once.
        const ::LightProbes* probes = GetLightProbes();
        if (probes == nullptr)
            return nullptr;
        m_Arrays = probes->GetLightProbeArrays();
        // An asset without probes answers null just like a missing asset, so callers need a single
        // test.
        return m_Arrays.probeCount != 0 ? &m_Arrays : nullptr;
    }

    bool ProbeLit(const RenderNode& node, const LightProbeSnapshot& snapshot) override
    {
        const uint32_t usage = (node.settings.flags & kRendererLightProbeUsageMask) >> kRendererLightProbeUsageShift;
        // Both are needed: a snapshot that holds probes and a renderer that asks for them.
        return (snapshot.flags & 1u) != 0 && usage != 0;
    }

    void NodeProbeCell(const RenderNode& node, const LightProbeSnapshot& snapshot, ProbeCellRecord& cell) override
    {
        RendererProbeLighting probes;
        FindRendererProbeCells(node, snapshot, probes);
        // A node lit by a proxy volume, or not by probes at all, gets a default cell, which also
        // overwrites what the caller passed in.
        cell = probes.blendsProbes ? probes.cell : ProbeCellRecord();
    }

    void SetupDeviceAmbient(GfxDevice& device) override
    {
        if (const RenderSettings* settings = GetRenderSettings())
            settings->SetupDeviceAmbient(device);
        PassApplyContext* context = GetGlobalPassApplyContext();
        // The decode values go into the global property sheet, so without an apply context or a
        // sheet there is nowhere to put them. The device's ambient is set regardless.
        if (context != nullptr && context->globalSheet != nullptr)
        {
            Vector4f baked, realtime;
            LightmapLightProbesServiceSlot().Get().GetLightmapDecodeValues(baked, realtime);
            SetLightmapDecodeValues(baked, realtime, *context->globalSheet);
        }
    }

    const SharedLightmapSettingsData* AcquireLightmaps() override
    {
        // Passes on a counted reference. A non-null result must be handed to ReleaseLightmaps
        // once, or the record stays alive.
        return LightmapLightProbesServiceSlot().Get().AcquireSharedLightmapData();
    }

    void ReleaseLightmaps(const SharedLightmapSettingsData* lightmaps) override
    {
        // Giving back a reference changes the count inside the record, which is why the const is
        // cast away; users of the light maps see them as read-only.
        if (lightmaps != nullptr)
            const_cast<SharedLightmapSettingsData*>(lightmaps)->Unref(kMemDefault);
    }

    void SetupLightmaps(const SharedLightmapSettingsData* lightmaps, const RenderNode& node, KeywordBitSet& keywords,
                        GfxDevice& device) override
    {
        LightmapIndexPair indices;
        indices.baked = node.settings.lightmapIndex;
        indices.realtime = node.settings.realtimeLightmapIndex;
        SetupLightmapKeywordsAndTextures(lightmaps, indices, keywords, device.GetBuiltinState());
    }

    void SetupLightShadowMask(const SharedLightmapSettingsData* lightmaps, const RenderNode& node, const void* light,
                              bool mixing, KeywordBitSet& keywords, GfxDevice& device) override
    {
        // No light means no shadow mask, so the keyword left by an earlier draw is removed. A
        // light without shared data, tested further down, changes nothing.
        if (light == nullptr)
        {
            keywords.Reset(kKeywordShadowsShadowMask);
            return;
        }
        const SharedLightData* data = static_cast<const CameraLight*>(light)->data;
        if (data == nullptr)
            return;
        LightmapIndexPair indices;
        indices.baked = node.settings.lightmapIndex;
        indices.realtime = node.settings.realtimeLightmapIndex;
        // The white texture is passed along with the light maps; ID 0 stands for its absence.
        const Texture2D* white = GetBuiltinWhiteTexture();
        SetupShadowMaskForLight(mixing, *data, lightmaps, indices, white != nullptr ? white->GetTextureID() : 0,
                                keywords, device.GetBuiltinState());
    }

    void NodeReflectionProbes(const RenderNode& node, ReflectionProbeData& out) override
    {
        const ReflectionProbeManager* manager = ReflectionProbeManager::Get();
        // The caller's record is left as it was, so it needs usable defaults before the call.
        if (manager == nullptr)
            return;
        RendererProbeBlend blend;
        SetupNodeReflectionProbes(manager->GetCullingData(), node, blend);
        // A node blends at most two reflection probes, and both slots are copied whatever the
        // weight is.
        for (int32_t i = 0; i < 2; ++i)
        {
            const ProbeBlendEntry& entry = blend.entries[i];
            ReflectionProbeData::Probe& probe = out.probes[i];
            probe.boxCenter = entry.boxCenter;
            probe.boxExtent = entry.boxExtent;
            probe.textureID = entry.textureID;
            probe.hdrDecode = entry.hdrDecode;
            // The w component carries the box projection value beside the position.
            probe.position = Vector4f(entry.position.x, entry.position.y, entry.position.z, entry.boxProjection);
        }
        out.blend = blend.weight;
    }

    void CopyProbeVolumeList(std::vector<ProbeVolumeData>& out) override
    {
        // Cleared before the test, so disabled volumes give an empty list, in line with
        // GetRendererProbeVolumeIndex, which then answers -1.
        out.clear();
        const LightProbeProxyVolumeManager& manager = GetLightProbeProxyVolumeManager();
        if (!manager.IsEnabled())
            return;
        for (const ProxyVolumeRenderData& volume : manager.GetRenderData())
        {
            // A volume without a texture yet draws with the default one.
            ProbeVolumeData data;
            InitProbeVolumeDefaults(data);
            if (volume.textureID != 0)
            {
                data.textureID = static_cast<int32_t>(volume.textureID);
                data.center = volume.center;
                data.extent = volume.halfSize;
                data.worldToVolume = volume.worldToVolume;
                data.localSpace = volume.localSpace;
            }
            // A volume without a texture is added too. Skipping it would shift the later entries
            // away from the indices that GetRendererProbeVolumeIndex returns, which count through
            // the same render data.
            out.push_back(data);
        }
    }

    // Finds the volume for a renderer that asks for one, from its own game object and that of its
    // probe anchor. The answer is an index into the manager's render data, or -1 for no volume.
    int32_t GetRendererProbeVolumeIndex(const RenderNode& node) override
    {
        const uint32_t usage = (node.settings.flags & kRendererLightProbeUsageMask) >> kRendererLightProbeUsageShift;
        // Only scene renderers (types up to 8) sit on a game object.
        const uint32_t type = node.settings.flags & kRendererTypeMask;
        // These tests need nothing but the node and the manager, so most refusals cost no object
        // lookup.
        if (usage != 2 || type > 8 || !GetLightProbeProxyVolumeManager().IsEnabled())
            return -1;
        const Object* object = FindInstanceIDInMemory(node.rendererInstanceID);
        if (!IsDerivedFrom<Renderer>(object))
            return -1;
        const auto* renderer = static_cast<const Renderer*>(object);
        // Stays 0 when the renderer has no probe anchor; the search then has just the renderer's
        // own game object to go by.
        InstanceID anchorObject = 0;
        const Object* anchor = FindInstanceIDInMemory(renderer->GetProbeAnchorInstanceID());
        if (IsDerivedFrom<Transform>(anchor))
            anchorObject = static_cast<const Transform*>(anchor)->GetGameObjectInstanceID();
        const LightProbeProxyVolumeManager& manager = GetLightProbeProxyVolumeManager();
        const int32_t index = manager.FindVolume(renderer->GetGameObjectInstanceID(), anchorObject);
        // A volume with no coefficients yet lights nothing: blended probes.
        if (index < 0 || manager.GetRenderData()[static_cast<size_t>(index)].textureID == 0)
            return -1;
        return index;
    }

    void ReflectionSources(DeferredReflectionDefault& defaultReflection,
                           std::vector<DeferredReflectionProbe>& probes) override
    {
        // Both outputs are reset before the manager is looked up, so without one the caller gets
        // the default reflection and no probes instead of old values.
        defaultReflection = DeferredReflectionDefault();
        probes.clear();
        const ReflectionProbeManager* manager = ReflectionProbeManager::Get();
        if (manager == nullptr)
            return;
        defaultReflection.cube = manager->GetDefaultReflection();
        // The decode values come from the first entry of the default blend, so that they belong to
        // the default reflection.
        defaultReflection.hdrDecode = ComputeDefaultProbeBlend(*manager).entries[0].hdrDecode;
        for (const ReflectionProbe* probe : manager->GetProbes())
        {
            // Empty places in the manager's list and probes of other types are passed over, so
            // positions in the output need not match those in the list.
            if (probe == nullptr || probe->type != kReflectionProbeCube)
                continue;
            DeferredReflectionProbe& out = probes.emplace_back();
            // Importance is narrowed to 16 bits here, so it has to stay between -32768 and 32767
            // to keep its order among the probes.
            out.importance = static_cast<int16_t>(probe->importance);
            out.boxSize = probe->boxSize;
            out.position = probe->GetPosition();
            // The offset is added along the world axes, without rotation or scale: a probe at (10,
            // 0, 0) with offset (0, 2, 0) has its box centre at (10, 2, 0).
            out.boxCenter = out.position + probe->boxOffset;
            out.blendDistance = probe->blendDistance;
            out.boxProjection = probe->boxProjection;
            // The pass numbers the modes baked, custom, realtime.
            out.mode = probe->mode == kReflectionProbeBaked      ? 0
                       : probe->mode == kReflectionProbeCustom   ? 1
                       : probe->mode == kReflectionProbeRealtime ? 2
                                                                 : probe->mode;
            out.bakedTexture = probe->bakedTexture;
            out.customTexture = probe->customTexture;
            out.realtimeTexture = probe->realtimeTexture;
            out.hdrDecode = GetProbeHDRDecodeValues(*probe);
        }
    }

    bool SetFogEnabled(bool enabled) override
    {
        RenderSettings* settings = GetRenderSettings();
        if (settings == nullptr)
            return false;
        // The former state is returned so that a caller can switch fog for a while and then
        // restore it. Without render settings the answer is false and nothing is changed.
        const bool was = settings->GetFogEnabled();
        if (was != enabled)
            settings->SetFogEnabled(enabled);
        return was;
    }

private:
    // Storage behind the pointer that LightProbes() returns. A second call overwrites it for
    // holders of the first result as well.
    LightProbeArrays m_Arrays;
};

// The slots receive the addresses of these objects, so they are statics that exist for the whole
// run rather than locals of the register function.
LightsService s_Lights;
LightCullingService s_LightCulling;
AmbientLightingService s_AmbientLighting;
} // namespace

namespace
{
class CameraCullingGroupsService final : public ICameraCullingGroupsService
{
public:
    void CullCullingGroups(const SceneCullingParameters& parameters) override
    {
        // The groups are tested against the planes of this cull, and the camera's ID is passed
        // along with them.
        CullCullingGroupsForCamera(parameters.planes, parameters.planeCount, parameters.cameraInstanceID,
                                   JobSyncPoint());
    }
};
CameraCullingGroupsService s_CameraCullingGroups;
} // namespace

// Puts the services into their slots and installs the flag reader. What is added here needs its
// counterpart in UnregisterLightingServices.
void RegisterLightingServices()
{
    SetLightIntensityFlagsReader(&ReadGraphicsSettingsFlags);
    LightsServiceSlot().Register(&s_Lights);
    LightCullingServiceSlot().Register(&s_LightCulling);
    AmbientLightingServiceSlot().Register(&s_AmbientLighting);
    RegisterSkyboxService();
    RegisterReflectionProbesService();
    RegisterHalosAndFlaresService();
    RegisterShadowsService();
    CameraCullingGroupsServiceSlot().Register(&s_CameraCullingGroups);
    RegisterLightProbeProxyVolumes();
    RegisterProjectorRendering();
}

void UnregisterLightingServices()
{
    // Has to run while the job system still exists. The jobs read the node array inside s_Lights,
    // so none may be running once the service is withdrawn.
    s_Lights.FinishCandidateJobs();
    LightsServiceSlot().Unregister(&s_Lights);
    LightCullingServiceSlot().Unregister(&s_LightCulling);
    AmbientLightingServiceSlot().Unregister(&s_AmbientLighting);
    UnregisterSkyboxService();
    UnregisterReflectionProbesService();
    UnregisterHalosAndFlaresService();
    UnregisterShadowsService();
    CameraCullingGroupsServiceSlot().Unregister(&s_CameraCullingGroups);
    UnregisterLightProbeProxyVolumes();
    // Projector rendering and the flag reader are plain functions rather than slot services, so
    // they are taken out by setting null.
    CameraRegistry::SetProjectorNodeFunction(nullptr);
    SetLightIntensityFlagsReader(nullptr);
}
