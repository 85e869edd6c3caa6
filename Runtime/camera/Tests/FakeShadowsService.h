/*
 * Answers shadow queries from public fields that a test sets beforehand, and notes the calls it
 * gets in other public fields that the test reads afterwards. StartShadowMapJob logs the light and
 * its receiver bounds at the same index of two vectors, RenderShadowMap fills the caller's
 * results, and RenderScreenSpaceShadows hands that same map back as its mask. Nothing resets the
 * counters, so they add up over the life of the object.
 */
#pragma once
// A shadows service for the camera tests: lights are FakeShadowLight records
// whose info it reports, jobs are counted, and each map it renders is a new
// fake temporary texture of the given size.
#include <vector>

#include "Runtime/camera/CameraShadowCache.h"
#include "Runtime/camera/ShadowsService.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"

struct FakeShadowLight
{
    ShadowLightInfo info;
};

class FakeShadowsService final : public IShadowsService
{
public:
    void SetShadowKeywords(KeywordBitSet&, int32_t, int32_t, int32_t, bool, bool) override {}
    void ClearShadowKeywords(KeywordBitSet&) override {}
    bool ShadowsActive() override { return active; }
    bool SoftShadowsUsable() override { return false; }
    int32_t ShadowProjection() override { return 0; }
    bool MainLightCastsShadows(const CameraCullingOutput&) override { return mainLightShadows; }
    // The light pointer is cast unchecked, so a non-null light must point to a FakeShadowLight. A
    // null light returns false and leaves info as it was.
    bool DescribeLight(const void* light, ShadowLightInfo& info) override
    {
        if (light == nullptr)
            return false;
        info = static_cast<const FakeShadowLight*>(light)->info;
        return true;
    }
    bool ReceivesShadows(const CameraCullingOutput&, const AABB&) override { return true; }
    float ShadowDistance(const CameraCullingOutput&) override { return shadowDistance; }
    void* StartShadowMapJob(CameraCullingOutput&, const void* light, const MinMaxAABB& receivers) override
    {
        jobReceivers.push_back(receivers);
        jobLights.push_back(light);
        // One token serves every job; it only gives callers a non-null handle, and the render and
        // release methods ignore it.
        return &jobToken;
    }
    void RenderShadowMap(void*, PassApplyContext&, CachedShadowResults& results) override
    {
        ++mapsRendered;
        RenderTextureDesc desc;
        desc.width = mapWidth;
        desc.height = mapHeight;
        desc.name = "Shadowmap";
        // Resetting first keeps values from an earlier render out of the results, since only
        // shadowMap is filled below.
        results = CachedShadowResults();
        results.shadowMap = CameraRenderTextures().GetTemporary(desc);
        lastMap = results.shadowMap;
    }
    void ReleaseShadowMapJob(void*) override { ++jobsReleased; }
    void ShadowFade(const CameraCullingOutput&, Vector4f& centerAndType, float& distance, float& fade) override
    {
        centerAndType = Vector4f(0, 0, 0, 0);
        distance = fade = shadowDistance;
    }
    Vector4f ShadowData(const Camera&, float strength, float, float) override
    {
        // The first component is what remains lit at full shadow: strength 0.25 gives 0.75.
        return Vector4f(1.0f - strength, 0, 0, 1);
    }
    void SetCascadeConstants(const CachedShadowResults&, KeywordBitSet&) override {}
    RenderTextureID RenderScreenSpaceShadows(Camera&, const void*, const CachedShadowResults& results,
                                             PassApplyContext&) override
    {
        ++masksRendered;
        return results.shadowMap;
    }

    bool active = true;
    bool mainLightShadows = false;
    float shadowDistance = 20.0f;
    int32_t mapWidth = 256;
    int32_t mapHeight = 128;
    int32_t jobToken = 0;
    std::vector<MinMaxAABB> jobReceivers;
    std::vector<const void*> jobLights;
    int32_t mapsRendered = 0;
    RenderTextureID lastMap = 0;
    int32_t masksRendered = 0;
    int32_t jobsReleased = 0;
};
