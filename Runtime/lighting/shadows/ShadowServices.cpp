/*
 * Implements the camera code's shadow interface on top of the shadow culling, map job, map
 * rendering and mask functions. For one light the calls go in order: StartShadowMapJob gives an
 * opaque handle, RenderShadowMap draws it and copies what receivers need into a
 * CachedShadowResults, and ReleaseShadowMapJob ends the handle. The cached results then feed
 * SetCascadeConstants or RenderScreenSpaceShadows. The service keeps one value between calls, the
 * shadow distance of the last map, so the screen-space step should follow the rendering of its own
 * map.
 */
#include "Runtime/lighting/shadows/ShadowServices.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/CameraShadowCache.h"
#include "Runtime/camera/ShadowsService.h"
#include "Runtime/lighting/ForwardLightList.h"
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/lighting/VisibleLights.h"
#include "Runtime/lighting/shadows/ShadowCulling.h"
#include "Runtime/lighting/shadows/ShadowMapJob.h"
#include "Runtime/lighting/shadows/ShadowMapRendering.h"
#include "Runtime/lighting/shadows/ShadowMask.h"
#include "Runtime/lighting/shadows/ShadowSetup.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/shaders/DynamicPropertySheet.h"
#include "Runtime/shaders/PassApplyContext.h"

namespace
{
// The cast is unchecked: callers must pass a pointer that came from a CameraLight. Null stays
// null, and the methods below test for it.
const CameraLight* AsCameraLight(const void* light)
{
    return static_cast<const CameraLight*>(light);
}

// Several methods share their name with a free function. The leading :: in their bodies is
// required, because an unqualified call would find the member first and not the function.
class ShadowsService final : public IShadowsService
{
public:
    void SetShadowKeywords(KeywordBitSet& keywords, int32_t lightType, int32_t shadowType, int32_t shadowProjection,
                           bool screenSpace, bool softAllowed) override
    {
        ::SetShadowKeywords(keywords, lightType, shadowType, shadowProjection, screenSpace, softAllowed);
    }
    void ClearShadowKeywords(KeywordBitSet& keywords) override { ::ClearShadowKeywords(keywords); }
    bool ShadowsActive() override { return AreShadowsEnabled(true); }
    // Combines what the build includes with the current quality level and shadow distance. Missing
    // quality settings count as no soft shadows.
    bool SoftShadowsUsable() override
    {
        const QualitySettings* quality = GetQualitySettings();
        if (quality == nullptr)
            return false;
        ICameraBuildSettingsService& build = CameraBuildSettingsServiceSlot().Get();
        return AreSoftShadowsEnabled(build.HasShadows(), build.HasSoftShadows(), quality->GetCurrentLevel().shadows,
                                     quality->GetShadowDistance());
    }
    // The value 1 is the one that turns on split spheres in SetShadowKeywords; the fallback 0
    // leaves them off.
    int32_t ShadowProjection() override
    {
        const QualitySettings* quality = GetQualitySettings();
        return quality != nullptr ? quality->GetCurrentLevel().shadowProjection : 0;
    }
    bool MainLightCastsShadows(const CameraCullingOutput& output) override
    {
        const CameraLightList* list = FindCameraLightList(output);
        // The main light, when there is one, sits at index 0. The emptiness and null tests come
        // before the accesses they guard.
        return list != nullptr && list->hasMainLight && !list->lights.empty() && list->lights[0].data != nullptr &&
               list->lights[0].data->HasShadows();
    }
    // When the answer is false, info has not been touched, so the caller must not read it.
    bool DescribeLight(const void* light, ShadowLightInfo& info) override
    {
        const CameraLight* record = AsCameraLight(light);
        if (record == nullptr || record->data == nullptr)
            return false;
        const SharedLightData& data = *record->data;
        info.instanceID = data.ownerID;
        info.type = data.type;
        info.hasShadows = data.HasShadows();
        // Separate from hasShadows: a light may ask for shadows and still have no slot (a negative
        // one), in which case no caster record is looked up for it as a shadow renderer.
        info.rendersShadows = record->shadowSlot >= 0;
        info.shadowType = data.shadows.m_Type;
        info.shadowStrength = data.shadows.m_Strength;
        info.position = data.GetPosition();
        info.range = data.range;
        info.extent = data.GetEffectiveRange();
        return true;
    }
    // Without shadow culling data nothing counts as receiving shadows.
    bool ReceivesShadows(const CameraCullingOutput& output, const AABB& bounds) override
    {
        return output.shadowCulling != nullptr && IsBoxInShadowRange(*output.shadowCulling, bounds);
    }
    float ShadowDistance(const CameraCullingOutput& output) override
    {
        return output.shadowCulling != nullptr ? output.shadowCulling->shadowDistance : 0.0f;
    }

    // Null means there is no map to draw: no light, no visible lights, or no caster culling record
    // for the light's slot. RenderShadowMap accepts that null and gives default results.
    void* StartShadowMapJob(CameraCullingOutput& output, const void* light, const MinMaxAABB& receivers) override
    {
        const CameraLight* record = AsCameraLight(light);
        if (record == nullptr || output.visibleLights == nullptr)
            return nullptr;
        ShadowCasterCullingRecord* casters =
            FindShadowCasterCulling(GetCameraVisibleLights(output), record->shadowSlot);
        if (casters == nullptr)
            return nullptr;
        return ::StartShadowMapJob(output, *record, *casters, receivers);
    }
    void RenderShadowMap(void* job, PassApplyContext& context, CachedShadowResults& results) override
    {
        // Resetting first keeps a null job from leaving the previous light's map and matrices in
        // the results.
        results = CachedShadowResults();
        auto* header = static_cast<ShadowMapJobHeader*>(job);
        if (header == nullptr)
            return;
        results.shadowMap = ::RenderShadowMap(*header, context);
        // The job's values are copied, so the results stay usable after the job is released. Four
        // entries are copied whatever the cascade count, and cascadeCount tells readers how many
        // apply.
        for (int32_t i = 0; i < 4; ++i)
        {
            results.worldToShadow[i] = header->worldToShadow[i];
            results.splitSpheres[i] = header->splitSpheres[i];
        }
        // The end pointer is exclusive, so this copies the five values at indexes 0 to 4, one more
        // than the four cascades.
        std::copy(header->splitNear, header->splitNear + 5, results.splitNear);
        results.cascadeCount = header->cascadeCount;
        // The fade distance goes into the results but the shadow distance goes into m_Distance,
        // where RenderScreenSpaceShadows picks it up. Rendering another map replaces it.
        GetShadowFadeSphere(header->cullingData, results.fadeCenterAndType, m_Distance, results.fadeDistance);
    }
    void ReleaseShadowMapJob(void* job) override { ::ReleaseShadowMapJob(static_cast<ShadowMapJobHeader*>(job)); }
    void ShadowFade(const CameraCullingOutput& output, Vector4f& centerAndType, float& shadowDistance,
                    float& fadeDistance) override
    {
        // The outputs are written here too, so a caller never reads stale fade values.
        if (output.shadowCulling == nullptr)
        {
            centerAndType = Vector4f(0, 0, 0, 0);
            shadowDistance = fadeDistance = 0.0f;
            return;
        }
        GetShadowFadeSphere(*output.shadowCulling, centerAndType, shadowDistance, fadeDistance);
    }
    Vector4f ShadowData(const Camera& camera, float strength, float shadowDistance, float fadeDistance) override
    {
        Vector4f data;
        CalculateShadowFadeParameters(camera, data, strength, shadowDistance, fadeDistance);
        return data;
    }
    // With no current device neither the constants nor the keywords change.
    void SetCascadeConstants(const CachedShadowResults& results, KeywordBitSet& keywords) override
    {
        if (GfxDevice* device = CurrentGfxDevice())
            SetShadowCascadeConstants(*device, results.worldToShadow, results.cascadeCount, results.splitNear,
                                      results.splitSpheres, keywords);
    }
    // Takes over the shadow map: the caller should not release it for a camera without stereo. A
    // result of 0 means there is no mask to read.
    RenderTextureID RenderScreenSpaceShadows(Camera& camera, const void* light, const CachedShadowResults& results,
                                             PassApplyContext& context) override
    {
        const CameraLight* record = AsCameraLight(light);
        GfxDevice* device = CurrentGfxDevice();
        if (record == nullptr || record->data == nullptr || device == nullptr)
        {
            // The early exit still has to give the map back, since the mask function that would
            // otherwise do so is not reached.
            ReleaseTemporaryRenderTexture(results.shadowMap);
            return 0;
        }
        // Restores this camera's own matrices before the mask is drawn.
        camera.SetupRender(camera.GetCameraMatrices(), 0);
        // The mask reads the map with the first cascade's matrix, the other
        // cascades' constants and the light's shadow strength.
        DynamicPropertySheet sheet;
        // Init comes first because it ties the sheet to the device; the setters below take only a
        // name and a value.
        sheet.Init(device);
        sheet.SetBuiltinMatrix(FastPropertyName("velto_WorldToShadow0"), results.worldToShadow[0]);
        Vector4f data;
        // Three sources meet here: the strength from the light, the distance kept by the last
        // RenderShadowMap, and the fade distance from the cached results.
        CalculateShadowFadeParameters(camera, data, record->data->shadows.m_Strength, m_Distance, results.fadeDistance);
        const float shadowData[4] = {data.x, data.y, data.z, data.w};
        sheet.SetBuiltinVector(FastPropertyName("_LightShadowData"), shadowData);
        // Runs before the mask is drawn because it may change the context's keywords, which the
        // mask shader pass is then applied with.
        SetShadowCascadeConstants(*device, results.worldToShadow, results.cascadeCount, results.splitNear,
                                  results.splitSpheres, context.keywords);
        // The light's command buffers go along so that those for the two mask events run around
        // the draw.
        return RenderScreenSpaceShadowMask(camera, results.shadowMap, record->data->shadows.m_Type, ShadowProjection(),
                                           context, &record->data->commandBuffers);
    }

private:
    // The shadow distance of the last rendered map (its fade parameters).
    float m_Distance = 0.0f;
};

// Static storage keeps the address registered in the slot valid between the two functions below.
ShadowsService s_Shadows;
} // namespace

void RegisterShadowsService()
{
    ShadowsServiceSlot().Register(&s_Shadows);
}

// Passes the same address that was registered, which identifies this service to the slot.
void UnregisterShadowsService()
{
    ShadowsServiceSlot().Unregister(&s_Shadows);
}
