// The shadow keywords of a pass context and the screen-space shadow mask's
// choices: its pass (over the shipped mask shader), the inverse-projection
// form and the disabled shader.
#include <gtest/gtest.h>

#include "Runtime/camera/Camera.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/Tests/RenderLoopTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/lighting/Tests/LightingGpuShaders.h"
#include "Runtime/lighting/shadows/ShadowMask.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/ShaderKeywords.h"
#include "Runtime/shaders/ShaderTags.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"

namespace
{
// Checks shadow keyword bits on bare KeywordBitSet values, then the screen-space mask through a
// fixture that supplies cameras, settings and the m_Assets list its shaders join. Pass selection
// runs against the shipped shader, which has a pass for each flag combination, and against a
// hand-built one with a single tagged pass, which shows the fallbacks. The last test takes the
// path without a mask shader and reads its effects from the captured log and the record of
// released textures.
TEST(ShadowKeywordsTest, ExactlyOneSamplingKeywordAndTheSplitsOnlyForStableDirectionalShadows)
{
    struct Case
    {
        const char* what;
        int32_t lightType;
        int32_t shadowType;
        int32_t projection;
        bool screenSpace;
        bool soft;
        int32_t sampling;
        bool splits;
        bool softOn;
    };
    // Splits need both a directional light and projection 1: the point light has projection 1 and
    // still gets none, and the close fit has projection 0. Soft needs shadow type 2 and the soft
    // flag together, so row two (type 1, flag set) and row four (type 2, flag clear) both expect
    // it off.
    const Case cases[] = {
        {"point, not screen space", kLightPoint, 2, 1, false, true, kKeywordShadowsCube, false, true},
        {"directional, stable fit, screen space", kLightDirectional, 1, 1, true, true, kKeywordShadowsScreen, true,
         false},
        {"directional, close fit", kLightDirectional, 2, 0, true, true, kKeywordShadowsScreen, false, true},
        {"spot, soft not allowed", kLightSpot, 2, 1, false, false, kKeywordShadowsDepth, false, false},
    };
    for (const Case& c : cases)
    {
        KeywordBitSet keywords;
        // Two sampling keywords are set beforehand, so a call that only added its own would leave
        // a stale one and fail the loop below.
        keywords.Set(kKeywordShadowsDepth);
        keywords.Set(kKeywordShadowsCube);
        SetShadowKeywords(keywords, c.lightType, c.shadowType, c.projection, c.screenSpace, c.soft);
        for (int32_t k : {kKeywordShadowsDepth, kKeywordShadowsScreen, kKeywordShadowsCube})
            EXPECT_EQ(k == c.sampling, keywords.Test(k)) << c.what << " keyword " << k;
        EXPECT_EQ(c.splits, keywords.Test(kKeywordShadowsSplitSpheres)) << c.what;
        EXPECT_EQ(c.softOn, keywords.Test(kKeywordShadowsSoft)) << c.what;
    }

    KeywordBitSet keywords;
    // Bits 4 and 11 must outlive the clear, which shows that it stays inside the shadow keywords'
    // own block.
    for (int32_t k = 4; k <= 11; ++k)
        keywords.Set(k);
    ClearShadowKeywords(keywords);
    EXPECT_TRUE(keywords.Test(4));
    EXPECT_TRUE(keywords.Test(11));
    for (int32_t k = kKeywordShadowsDepth; k <= kKeywordShadowsSingleCascade; ++k)
        EXPECT_FALSE(keywords.Test(k)) << k;
}

class ShadowMaskTest : public RenderLoopFixture
{
protected:
    // The content's shipped mask shader.
    Shader* ShippedMaskShader()
    {
        ShaderAssetDescription description;
        // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(MakeContentShaderAsset("screen-space-shadows", description));
        return ReadTestShader(description, m_Assets);
    }
    // A mask shader whose passes after the first carry the filter tags.
    Shader* MaskShader(const std::vector<const char*>& filters)
    {
        // The untagged pass takes index 0, so the filter at position n lands in pass n + 1.
        std::vector<SerializedPass> passes{MakePass("")};
        for (const char* filter : filters)
        {
            SerializedPass pass = MakePass("");
            pass.m_State.m_Tags.tags[ShaderTagRegistry::Intern("ShadowmapFilter")] = ShaderTagRegistry::Intern(filter);
            passes.push_back(pass);
        }
        auto* shader = static_cast<Shader*>(
            Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(shader);
        SerializedShader& form = *shader->GetParsedForm();
        form.m_Name = "Test/Mask";
        form.m_SubShaders = {MakeSubShader(passes)};
        shader->SetBaked(true);
        shader->ForgetDefaultRuntime();
        shader->EnsureParsed();
        return shader;
    }
};

TEST_F(ShadowMaskTest, PassFollowsTheFilterAndTheProjection)
{
    // The shipped shader: hard filtering in pass 0, the tagged passes after.
    const ShaderLab::RuntimeShader& runtime = *ShippedMaskShader()->GetRuntime();
    // Fatal, since the next line indexes the first subshader.
    ASSERT_EQ(runtime.m_SubShaders.size(), 1u);
    ASSERT_EQ(runtime.m_SubShaders[0]->m_Passes.size(), 4u);
    EXPECT_EQ(0, SelectScreenSpaceShadowPass(runtime, false, false));
    EXPECT_EQ(1, SelectScreenSpaceShadowPass(runtime, true, false));
    EXPECT_EQ(2, SelectScreenSpaceShadowPass(runtime, true, true));
    EXPECT_EQ(3, SelectScreenSpaceShadowPass(runtime, false, true));
    // Its only tagged pass has index 1: both flags together settle for it, while the second flag
    // alone drops to pass 0.
    Shader* soft = MaskShader({"PCF_5x5"});
    EXPECT_EQ(1, SelectScreenSpaceShadowPass(*soft->GetRuntime(), true, true)) << "falls back to plain PCF";
    EXPECT_EQ(0, SelectScreenSpaceShadowPass(*soft->GetRuntime(), false, true)) << "no tagged pass: pass 0";

    Camera& camera = NewCamera("camera");
    EXPECT_FALSE(ForcesInverseProjection(camera)) << "the implicit projection";
    Matrix4x4f perspective;
    perspective.MakePerspective(60.0f, 1.0f, 0.3f, 100.0f);
    camera.SetProjectionMatrix(perspective);
    EXPECT_TRUE(ForcesInverseProjection(camera));
    Matrix4x4f orthographic;
    orthographic.MakeOrthographic(-1, 1, -1, 1, 0.3f, 100.0f);
    // This matrix is set explicitly too, so an explicit projection alone does not force the
    // inverse form.
    camera.SetProjectionMatrix(orthographic);
    EXPECT_FALSE(ForcesInverseProjection(camera)) << "an affine projection needs no inverse";
}

TEST_F(ShadowMaskTest, WithoutTheMaskShaderTheWarningComesOnceAndTheMapGoesBack)
{
    Settings().m_ScreenSpaceShadows.m_Mode = 0;
    Camera& camera = NewCamera("camera");
    PassApplyContext context;
    ScopedLogCapture log;
    // The final comparison is exact, so releases recorded earlier must be dropped first.
    CameraTestTextures().released.clear();
    // A different map id per frame lets the release list show that each map went back once and in
    // order.
    for (int32_t frame = 0; frame < 3; ++frame)
        EXPECT_EQ(0, RenderScreenSpaceShadowMask(camera, 700 + frame, 1, 1, context));
    EXPECT_EQ(1u, log.Count("Screenspace cascaded shadow map support is disabled in graphics settings"));
    EXPECT_EQ((std::vector<int32_t>{700, 701, 702}), CameraTestTextures().released);
}
} // namespace
