/*
 * Finds, renders and hands over the shadow maps of the deferred lights.
 * PrepareDeferredLightShadows gives each light an entry, which may hold a cached result or a job;
 * ApplyDeferredLightShadows turns that entry into keywords, constants and a texture just before
 * the light draws. FinishDeferredLightShadows has to follow each light's draws and
 * ReleaseDeferredLightShadows the whole pass, because an uncached map is held until the first and
 * a job until the second. The camera's shadow cache is shared state: preparing reads it, applying
 * may add to it.
 */
#include "Runtime/camera/DeferredLightShadows.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/DeferredLights.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/RenderLoop.h"
#include "Runtime/camera/ShadowsService.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/shaders/DynamicPropertySheet.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"

namespace
{
// False without a settings instance; a cached directional result is then sampled as a plain map
// through its matrix.
bool TierUsesCascades()
{
    const GraphicsSettings* settings = GraphicsSettingsInstance();
    return settings != nullptr && settings->GetActiveTierSettings().useCascadedShadowMaps;
}

void SetSampling(GfxDevice& device, Material& material, const DeferredLightEntry& light,
                 const CachedShadowResults& results, float strength, bool setMatrix)
{
    DynamicPropertySheet sheet;
    sheet.Init(&device);
    // Strength 0.8 gives x = 0.2. The fade components stay zero here; DeferredLightShadowFade
    // computes the vector that carries them.
    const float shadowData[4] = {1.0f - strength, 0.0f, 0.0f, 0.0f};
    sheet.SetBuiltinVector(FastPropertyName("_LightShadowData"), shadowData);
    if (setMatrix)
        sheet.SetBuiltinMatrix(FastPropertyName("velto_WorldToShadow0"), results.worldToShadow[0]);
    // A point light's cube holds distances from the light over its range.
    if (light.type == kDeferredLightPoint)
    {
        // w is the reciprocal range, so with range 10 a distance of 5 compares as 0.5. Range 0
        // gives 0 instead of a division by zero.
        const float positionRange[4] = {light.position.x, light.position.y, light.position.z,
                                        light.range != 0.0f ? 1.0f / light.range : 0.0f};
        sheet.SetBuiltinVector(FastPropertyName("_LightPositionRange"), positionRange);
    }
    RenderTextureInfo info;
    const bool known = GetRenderTextureInfo(results.shadowMap, info);
    // Half a texel each way: a 1024 wide map gives w = 0.5 / 1024, about 0.00049. An unknown
    // texture gives zero offsets, which puts all four samples on the same spot.
    const float w = known && info.width > 0 ? 0.5f / static_cast<float>(info.width) : 0.0f;
    const float h = known && info.height > 0 ? 0.5f / static_cast<float>(info.height) : 0.0f;
    const float offsets[4][4] = {{-w, -h, 0, 0}, {w, -h, 0, 0}, {-w, h, 0, 0}, {w, h, 0, 0}};
    static const FastPropertyName s_Offsets[4] = {
        FastPropertyName("_ShadowOffsets0"), FastPropertyName("_ShadowOffsets1"), FastPropertyName("_ShadowOffsets2"),
        FastPropertyName("_ShadowOffsets3")};
    for (int32_t i = 0; i < 4; ++i)
        sheet.SetBuiltinVector(s_Offsets[i], offsets[i]);
    material.SetTexture(FastPropertyName("_ShadowMapTexture"),
                        ObjectCast<Texture>(FindInstanceIDInMemory(results.shadowMap)));
}
} // namespace

void PrepareDeferredLightShadows(RenderLoopContext& context, const std::vector<DeferredLightEntry>& lights,
                                 const float receiverBounds[6], std::vector<DeferredLightShadow>& out)
{
    // Sized before any early return, so out[i] belongs to lights[i] even when no light gets a
    // shadow.
    out.assign(lights.size(), DeferredLightShadow());
    IShadowsService& service = ShadowsServiceSlot().Get();
    if (context.camera == nullptr || context.cullingOutput == nullptr || !service.ShadowsActive())
        return;
    // The shadow-map jobs are the cull's: they cull casters into it.
    auto& output = const_cast<CameraCullingOutput&>(*context.cullingOutput);
    MinMaxAABB receivers;
    receivers.m_Min = Vector3f(receiverBounds[0], receiverBounds[1], receiverBounds[2]);
    receivers.m_Max = Vector3f(receiverBounds[3], receiverBounds[4], receiverBounds[5]);
    for (size_t i = 0; i < lights.size(); ++i)
    {
        ShadowLightInfo info;
        if (lights[i].light == nullptr || !service.DescribeLight(lights[i].light, info) || !info.hasShadows)
            continue;
        // The cache is asked before rendersShadows, so a light without a caster slot can still
        // reuse a map. The result is copied because applying other lights inserts into the same
        // cache. An entry taken from the cache gets no job.
        if (const CachedShadowResults* cached = context.camera->GetShadowCache().Find(info.instanceID))
        {
            out[i].fromCache = true;
            out[i].cached = *cached;
            continue;
        }
        if (info.rendersShadows)
            out[i].job = service.StartShadowMapJob(output, lights[i].light, receivers);
    }
}

bool ApplyDeferredLightShadows(RenderLoopContext& context, const DeferredLightEntry& light, DeferredLightShadow& entry,
                               Material& material, bool keepForForward, PassApplyContext& passContext)
{
    IShadowsService& service = ShadowsServiceSlot().Get();
    GfxDevice* device = CurrentGfxDevice();
    ShadowLightInfo info;
    // Leaves before any device state changes. A null job without a cached result counts as
    // unshadowed, so a job that could not be started needs no handling elsewhere.
    if (device == nullptr || context.camera == nullptr || (entry.job == nullptr && !entry.fromCache) ||
        !service.DescribeLight(light.light, info))
    {
        service.ClearShadowKeywords(passContext.keywords);
        return false;
    }
    Camera& camera = *context.camera;
    const bool soft = service.SoftShadowsUsable();
    const int32_t projection = service.ShadowProjection();
    // Set once for rendering the map, with screen space false, and again below when it is known
    // whether the light reads a mask.
    service.SetShadowKeywords(passContext.keywords, info.type, info.shadowType, projection, false, soft);
    device->StoreViewTransform(camera.GetWorldToCameraMatrix());
    // A previous light's stencil test must not reject pixels of the map or mask. It is not put
    // back here, so the light's own stencil state has to be set after this returns.
    StencilStateDesc disabled;
    device->SetStencilState(device->CreateStencilState(disabled), 0);

    CachedShadowResults results;
    if (entry.fromCache)
        results = entry.cached;
    else
        service.RenderShadowMap(entry.job, passContext, results);
    const bool directional = info.type == kShadowLightDirectional;
    bool screenSpace = false;
    if (results.shadowMap != 0 && directional)
    {
        service.SetCascadeConstants(results, passContext.keywords);
        // A directional light is lit per pixel from the screen-space mask,
        // which replaces its map (the map goes back to the pool). A cached
        // directional result is already the mask where the tier cascades.
        if (!entry.fromCache)
            results.shadowMap = service.RenderScreenSpaceShadows(camera, light.light, results, passContext);
        screenSpace = !entry.fromCache || TierUsesCascades();
    }
    // Tested again because collecting the mask may have replaced the map with 0, which then takes
    // the unshadowed path.
    if (results.shadowMap != 0)
    {
        service.SetShadowKeywords(passContext.keywords, info.type, info.shadowType, projection, screenSpace, soft);
        SetSampling(*device, material, light, results, info.shadowStrength, !screenSpace);
        // Forward-drawn receivers sample the same map later in the render,
        // except a directional mask the forward loop would not read as one.
        if (!entry.fromCache)
        {
            // A fresh map gets exactly one owner: the cache, or entry.rendered until
            // FinishDeferredLightShadows. A kept spot map goes to the cache, a directional one
            // only where the tier cascades. Cached results get neither, since the cache owns them
            // already.
            if (keepForForward && !(directional && !TierUsesCascades()))
                camera.GetShadowCache().Insert(results, info.instanceID);
            else
                entry.rendered = results.shadowMap;
        }
    }
    else
    {
        service.ClearShadowKeywords(passContext.keywords);
    }
    // The map and the mask moved the viewport and matrices.
    camera.SetupRender(camera.GetCameraMatrices(), Camera::kRenderFlagSetViewport);
    RestoreCameraMatrices(camera);
    device->SetInvertWinding(false);
    return results.shadowMap != 0;
}

// Clearing the ID makes a second call do nothing, which ReleaseDeferredLightShadows relies on.
// Call it before applying the same entry again, or the new map's ID overwrites the old one.
void FinishDeferredLightShadows(DeferredLightShadow& entry)
{
    if (entry.rendered != 0)
        ReleaseTemporaryRenderTexture(entry.rendered);
    entry.rendered = 0;
}

void ReleaseDeferredLightShadows(std::vector<DeferredLightShadow>& entries)
{
    IShadowsService& service = ShadowsServiceSlot().Get();
    for (DeferredLightShadow& entry : entries)
    {
        // Also catches a map whose light was applied but never finished.
        FinishDeferredLightShadows(entry);
        if (entry.job != nullptr)
            service.ReleaseShadowMapJob(entry.job);
        entry.job = nullptr;
    }
}
