/*
 * Chooses the shadow keywords of a pass context and draws the full-screen quad that turns a shadow
 * map into a screen-space mask. The mask function fetches its material, swaps the context to the
 * mask shader's keywords, binds a temporary target, picks a shader pass by its filter tag and
 * draws one quad carrying far-plane rays. It then leaves the context with the keywords for
 * lighting that samples the mask. State carried between calls is one cached material pointer. A
 * mask handed back is not released here, so the caller has to do that.
 */
#include "Runtime/lighting/shadows/ShadowMask.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/LogOnce.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/lighting/shadows/ShadowMapRendering.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/ShaderKeywords.h"
#include "Runtime/shaders/ShaderTags.h"

namespace
{
// Passed to GetBuiltinShaderMaterial as its cache on each mask request, and set to null by
// ForgetScreenSpaceShadowMaterial.
Material* s_MaskMaterial = nullptr;

void SetKeyword(KeywordBitSet& keywords, int32_t keyword, bool on)
{
    if (on)
        keywords.Set(keyword);
    else
        keywords.Reset(keyword);
}

// Searches the first sub-shader only and answers the index of the first pass whose tag matches, or
// -1. Tag name and value are interned first, so the loop compares integers instead of strings.
// Null passes are skipped but still count, which keeps the index valid for ApplyPass.
int32_t FindPassWithFilter(const ShaderLab::RuntimeShader& shader, const char* value)
{
    if (shader.m_SubShaders.empty())
        return -1;
    const int32_t key = ShaderTagRegistry::Intern("ShadowmapFilter");
    const int32_t wanted = ShaderTagRegistry::Intern(value);
    const std::vector<ShaderLab::RuntimePass*>& passes = shader.m_SubShaders[0]->m_Passes;
    for (size_t i = 0; i < passes.size(); ++i)
        if (passes[i] != nullptr && passes[i]->FindTag(key) == wanted)
            return static_cast<int32_t>(i);
    return -1;
}
} // namespace

void SetShadowKeywords(KeywordBitSet& keywords, int32_t lightType, int32_t shadowType, int32_t shadowProjection,
                       bool screenSpace, bool softAllowed)
{
    // Shadow type 2 is the soft one, and type 0 means no shadows. A soft light with softAllowed
    // false therefore gets hard filtering without an error.
    SetKeyword(keywords, kKeywordShadowsSoft, shadowType == 2 && softAllowed);
    SetKeyword(keywords, kKeywordShadowsSplitSpheres,
               shadowProjection == 1 && shadowType != 0 && lightType == kLightDirectional);
    // The keyword set may still hold the previous light's choice, so the three map kinds are
    // cleared before one is set.
    keywords.Reset(kKeywordShadowsDepth);
    keywords.Reset(kKeywordShadowsScreen);
    keywords.Reset(kKeywordShadowsCube);
    // Screen space is tested first, so it wins over the light type.
    if (screenSpace)
        keywords.Set(kKeywordShadowsScreen);
    else if (lightType == kLightPoint)
        keywords.Set(kKeywordShadowsCube);
    else
        keywords.Set(kKeywordShadowsDepth);
}

void ClearShadowKeywords(KeywordBitSet& keywords)
{
    // Depends on the ShadowKeyword values running without gaps from 5 to 10; a shadow keyword
    // numbered outside that range would be left set.
    for (int32_t keyword = kKeywordShadowsDepth; keyword <= kKeywordShadowsSingleCascade; ++keyword)
        keywords.Reset(keyword);
}

int32_t SelectScreenSpaceShadowPass(const ShaderLab::RuntimeShader& shader, bool softPCF, bool forceInverse)
{
    int32_t pass = 0;
    if (softPCF && forceInverse)
    {
        // The inverse-projection variant is optional in the shader. When it is missing, the
        // ordinary 5x5 pass is tried, and the last line turns a second miss into pass 0.
        pass = FindPassWithFilter(shader, "PCF_5x5_FORCE_INV_PROJECTION_IN_PS");
        if (pass < 0)
            pass = FindPassWithFilter(shader, "PCF_5x5");
    }
    else if (softPCF)
        pass = FindPassWithFilter(shader, "PCF_5x5");
    else if (forceInverse)
        pass = FindPassWithFilter(shader, "HardShadow_FORCE_INV_PROJECTION_IN_PS");
    return pass < 0 ? 0 : pass;
}

bool ForcesInverseProjection(const Camera& camera)
{
    // An implicit projection answers false whatever its matrix holds.
    if (camera.IsImplicitProjection())
        return false;
    const Matrix4x4f& m = camera.GetProjectionMatrix();
    // The exact comparison is enough to tell the two forms apart: an orthographic bottom row (0,
    // 0, 0, 1) answers false, while a perspective one such as (0, 0, -1, 0) differs in two places
    // and answers true.
    return m.Get(3, 0) != 0.0f || m.Get(3, 1) != 0.0f || m.Get(3, 2) != 0.0f || m.Get(3, 3) != 1.0f;
}

void ForgetScreenSpaceShadowMaterial()
{
    s_MaskMaterial = nullptr;
}

RenderTextureID RenderScreenSpaceShadowMask(Camera& camera, RenderTextureID shadowMap, int32_t shadowType,
                                            int32_t shadowProjection, PassApplyContext& context,
                                            const CommandBufferEventLists* lightEvents)
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    Material* material = nullptr;
    // Mode 0 leaves the material null, which leads to the warning and the early return below.
    if (settings != nullptr && settings->m_ScreenSpaceShadows.m_Mode != 0)
        material = GetBuiltinShaderMaterial(settings->m_ScreenSpaceShadows, s_MaskMaterial, 1);
    GfxDevice* device = CurrentGfxDevice();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    if (shader == nullptr || shader->GetRuntime() == nullptr || device == nullptr)
    {
        LogUnlessRepeated("Screenspace cascaded shadow map support is disabled in graphics settings", kLogModeWarning,
                          0);
        // With stereo enabled the shadow map is not released on any path of this function, so it
        // stays allocated after the call.
        if (!camera.IsStereoEnabled())
            ReleaseTemporaryRenderTexture(shadowMap);
        return 0;
    }

    // The mask shader's own keywords.
    for (int32_t keyword = kKeywordShadowsDepth; keyword <= kKeywordShadowsSplitSpheres; ++keyword)
        context.keywords.Reset(keyword);
    // The loop above stops at split spheres, so kKeywordShadowsSingleCascade keeps whatever the
    // caller chose for this map.
    SetKeyword(context.keywords, kKeywordShadowsSplitSpheres, shadowType != 0 && shadowProjection == 1);
    context.keywords.Set(kKeywordShadowsDepth);

    RenderTextureDesc desc;
    desc.width = -1;
    desc.height = -1;
    desc.colorFormat = 0;
    desc.depthFormat = 0;
    desc.name = "Screenspace ShadowMap";
    const RenderTextureID mask = CameraRenderTextures().GetTemporary(desc);
    if (mask == 0)
    {
        if (!camera.IsStereoEnabled())
            ReleaseTemporaryRenderTexture(shadowMap);
        return 0;
    }
    SetActiveRenderTextureID(mask);
    device->Clear(1u, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);

    Matrix4x4f projection;
    // Maps the unit square onto the whole target, so the quad's corners can serve as both
    // positions and viewport coordinates. The quad's depth of 0.1 lies inside the -1 to 100 range.
    projection.MakeOrthographic(0, 1, 0, 1, -1, 100);
    Matrix4x4f identity;
    identity.MakeIdentity();
    device->StoreProjection(projection);
    device->StoreViewTransform(identity);
    device->UpdateViewProjectionMatrices();
    // Must precede ApplyPass, which is what puts the material's textures to use. The cast gives
    // null if the id does not belong to a loaded Texture.
    material->SetTexture(FastPropertyName("_ShadowMapTexture"),
                         dynamic_cast<Texture*>(FindInstanceIDInMemory(shadowMap)));
    // These buffers run with the mask already bound and cleared, and before the mask shader is
    // applied.
    if (lightEvents != nullptr)
        RunLightCommandBuffers(*lightEvents, kLightEventBeforeScreenSpaceMask, -1, context);

    const GraphicsCaps& caps = GetGraphicsCaps();
    const QualitySettings* quality = GetQualitySettings();
    const int32_t qualityShadows = quality != nullptr ? quality->GetCurrentLevel().shadows : 0;
    const float shadowDistance = quality != nullptr ? quality->GetShadowDistance() : 0.0f;
    // Every condition has to hold for the 5x5 filter. Without quality settings both the level and
    // the distance are 0, so the hard pass is used.
    const bool softPCF =
        shadowType == 2 && shadowDistance > 0.0f && !caps.isES2Context && qualityShadows >= 2 && caps.shaderLevel >= 30;
    const int32_t pass = SelectScreenSpaceShadowPass(*shader->GetRuntime(), softPCF, ForcesInverseProjection(camera));
    // The channels this pass reads are returned here and tell ImmediateBegin which vertex data to
    // expect.
    const uint32_t channels = material->ApplyPass(pass, context, 0);

    // Rays to the far plane at the viewport corners, in camera space with +z
    // forward.
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // View space looks down negative z, so negating row 2 makes depth positive: a point 10 units
    // ahead goes from z = -10 to z = 10.
    Matrix4x4f toCamera = camera.GetWorldToCameraMatrix();
    for (int32_t c = 0; c < 4; ++c)
        toCamera.Get(2, c) = -toCamera.Get(2, c);
    device->StoreWorldTransform(identity);
    device->ImmediateBegin(kPrimitiveQuads, static_cast<int32_t>(channels));
    for (const auto& corner : corners)
    {
        // Each corner ray ends on the far plane, so its z equals the far distance. Interpolation
        // across the quad gives each pixel its own ray; with a symmetric perspective and far =
        // 1000 the centre pixel gets (0, 0, 1000).
        const Vector3f world = camera.ViewportToWorldPoint(Vector3f(corner[0], corner[1], camera.GetProjectionFar()));
        const Vector3f ray = toCamera.MultiplyPoint3(world);
        device->ImmediateTexCoord(0, corner[0], corner[1], 0.0f);
        device->ImmediateTexCoord(1, ray.x, ray.y, ray.z);
        device->ImmediateVertex(corner[0], corner[1], 0.1f);
    }
    device->ImmediateEnd();

    // The quad samples the shadow map, so the release has to wait until the draw has been issued.
    if (!camera.IsStereoEnabled())
        ReleaseTemporaryRenderTexture(shadowMap);
    // The lighting passes read the mask.
    SetKeyword(context.keywords, kKeywordShadowsSoft, shadowType == 2);
    SetKeyword(context.keywords, kKeywordShadowsSplitSpheres, shadowType != 0 && shadowProjection == 1);
    // The depth keyword was set for the mask shader only. Replacing it with the screen keyword
    // leaves one map kind active, as in SetShadowKeywords.
    context.keywords.Reset(kKeywordShadowsDepth);
    context.keywords.Reset(kKeywordShadowsCube);
    context.keywords.Set(kKeywordShadowsScreen);
    if (lightEvents != nullptr)
        RunLightCommandBuffers(*lightEvents, kLightEventAfterScreenSpaceMask, -1, context);
    return mask;
}
