/*
 * Splits the lights interface in two: calls that prepare, build or set forward lights are passed
 * on with their arguments unchanged, while deferred collection hands out a public vector. Change
 * notices and scissor calls do nothing. The vector is read when the pass collects, so a test has
 * to fill it before that.
 */
#pragma once
// A lights service for the deferred paths' tests and benchmarks: the
// deferred light pass gets the records a test sets; every forward call goes
// to the null lights.
#include <vector>

#include "Runtime/camera/DeferredLights.h"
#include "Runtime/camera/LightsService.h"

class DeferredTestLights final : public ILightsService
{
public:
    // Bound once, at construction, to the slot's null object and not to its current service.
    // Putting this object into the slot therefore can't make the forwarded calls come back to it.
    ILightsService& null = LightsServiceSlot().NullObject();
    std::vector<DeferredLightEntry> lights;

    void LightIntensityFlagsChanged() override {}
    void PrepareForwardLightCandidates(const RenderLoopContext& c, const RenderObjectRecord* o, const uint32_t* f,
                                       uint32_t n) override
    {
        null.PrepareForwardLightCandidates(c, o, f, n);
    }
    void BuildForwardLightBlock(const RenderLoopContext& c, uint32_t i, const RenderNode& node, uint32_t f, int32_t p,
                                const LightProbeSnapshot& s, ForwardLightBlock& b) override
    {
        null.BuildForwardLightBlock(c, i, node, f, p, s, b);
    }
    void SetForwardBaseLights(const ForwardLightBlock& b, DynamicPropertySheet& s, KeywordBitSet& k) override
    {
        null.SetForwardBaseLights(b, s, k);
    }
    void SetupForwardAdditionalLight(const ForwardLightBlock& b, int32_t l, DynamicPropertySheet& s,
                                     KeywordBitSet& k) override
    {
        null.SetupForwardAdditionalLight(b, l, s, k);
    }
    void SetVertexLitLights(const ForwardLightBlock& b, const Matrix4x4f& m, DynamicPropertySheet& s,
                            KeywordBitSet& k) override
    {
        null.SetVertexLitLights(b, m, s, k);
    }
    bool SetForwardAddLightScissor(const ForwardLightBlock&, int32_t, const Rectf&, bool, GfxDevice&) override
    {
        // Reports that no scissor was set and leaves the device untouched.
        return false;
    }
    void ApplyScissor(bool, const GfxRect&, GfxDevice&) override {}
    void CollectDeferredLights(const RenderLoopContext&, std::vector<DeferredLightEntry>& out) override
    {
        // Assignment replaces whatever the caller's vector held. It copies, so the same records
        // are there for the next collection.
        out = lights;
    }
};
