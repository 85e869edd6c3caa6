// The light-map and shadow-mask state a render loop sets per renderer and
// light: keywords and the built-in light-map textures.
#include "Runtime/lighting/LightingState.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/culling/RenderNode.h"
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/lighting/SharedLightmapSettingsData.h"
#include "Runtime/shaders/ShaderKeywords.h"

namespace
{
// Matches none of the texture IDs these tests use, so a slot still reading 999 after a call was
// not written, while 0 shows that a zero ID was.
constexpr int32_t kStale = 999; // what a slot held before the call

// Reads values[0], the same element StaleState marks. A name that is not found fails the EXPECT
// and yields -1, so the array is not indexed with -1.
int32_t TextureIn(const BuiltinShaderState& state, const char* name)
{
    int32_t index = -1;
    EXPECT_TRUE(FindBuiltinTexture(name, index)) << name;
    return index >= 0 ? state.textures[index].values[0] : -1;
}

BuiltinShaderState StaleState()
{
    BuiltinShaderState state;
    for (BuiltinTextureSlot& slot : state.textures)
        slot.values[0] = kStale;
    return state;
}

// Starting with the bits set makes an expected false prove that the call cleared the keyword. The
// loop includes both end constants and relies on the tested keywords lying between them.
KeywordBitSet AllLightmapKeywordsOn()
{
    KeywordBitSet keywords;
    for (int32_t k = kKeywordLightmapOn; k <= kKeywordShadowsShadowMask; ++k)
        keywords.Set(k);
    return keywords;
}

// Two baked sets (IDs 10.., 20..) and four real-time ones (IDs 100 + 10 i ..).
SharedLightmapSettingsData* MakeData(int32_t mode)
{
    // The caller owns this reference and gives it up with Unref(kMemDefault).
    auto* data = new SharedLightmapSettingsData();
    // Each set lists the IDs for velto_Lightmap, velto_LightmapInd and velto_ShadowMask in that
    // order. The 0 leaves the second set without a shadow mask, which the shadow-mask test depends
    // on.
    const LightmapTextureIDs baked[2] = {{10, 11, 12}, {20, 21, 0}};
    LightmapTextureIDs realtime[4];
    for (int32_t i = 0; i < 4; ++i)
        realtime[i] = {100 + 10 * i, 101 + 10 * i, 102 + 10 * i};
    data->SetLightmapTextures(baked, 2);
    data->SetDynamicLightmapTextures(realtime, 4);
    // In the cases below DIRLIGHTMAP_COMBINED comes on only in mode 1, and there only when at
    // least one index names a light map.
    data->m_LightmapsMode = mode;
    return data;
}

// The baked and realtime fields are indices into the sets of MakeData, whereas the last four are
// expected texture IDs. An expected kStale means the call must leave that slot unwritten.
struct LightmapCase
{
    const char* name;
    int32_t mode;
    uint16_t baked;
    uint16_t realtime;
    bool lightmapOn, dirCombined, dynamicOn;
    int32_t lightmap, lightmapInd, dynamicLightmap, dynamicDirectionality;
};

// Both 0xFFFF and 0xFFFE stand for no light map. An index past the count still turns its keyword
// on: baked 5 of 2 sets binds 0 over the stale ID. Realtime index 3 gives 100 + 10 * 3 = 130 and,
// in mode 1, 131 for the directionality; in mode 0 that slot is not touched.
const LightmapCase kLightmapCases[] = {
    {"NoneClearsAll", 1, 0xFFFF, 0xFFFE, false, false, false, kStale, kStale, kStale, kStale},
    {"RealtimeOnlyNonDirectional", 0, 0xFFFF, 3, false, false, true, kStale, kStale, 130, kStale},
    {"RealtimeOnlyCombined", 1, 0xFFFF, 3, false, true, true, kStale, kStale, 130, 131},
    {"BakedSecondSet", 1, 1, 0xFFFF, true, true, false, 20, 21, kStale, kStale},
    {"BakedPastTheCountBindsZero", 0, 5, 0xFFFF, true, false, false, 0, 0, kStale, kStale},
    {"Both", 1, 0, 2, true, true, true, 10, 11, 120, 121},
};

class LightmapKeywordsTest : public testing::TestWithParam<LightmapCase>
{
protected:
    void SetUp() override { ShaderKeywordRegistry::InitBuiltins(); }
};

TEST_P(LightmapKeywordsTest, SetsKeywordsAndBindsTheSet)
{
    const LightmapCase& c = GetParam();
    SharedLightmapSettingsData* data = MakeData(c.mode);
    BuiltinShaderState state = StaleState();
    KeywordBitSet keywords = AllLightmapKeywordsOn();
    SetupLightmapKeywordsAndTextures(data, {c.baked, c.realtime}, keywords, state);
    EXPECT_EQ(keywords.Test(kKeywordLightmapOn), c.lightmapOn);
    EXPECT_EQ(keywords.Test(kKeywordDirLightmapCombined), c.dirCombined);
    EXPECT_EQ(keywords.Test(kKeywordDynamicLightmapOn), c.dynamicOn);
    EXPECT_EQ(TextureIn(state, "velto_Lightmap"), c.lightmap);
    EXPECT_EQ(TextureIn(state, "velto_LightmapInd"), c.lightmapInd);
    EXPECT_EQ(TextureIn(state, "velto_DynamicLightmap"), c.dynamicLightmap);
    EXPECT_EQ(TextureIn(state, "velto_DynamicDirectionality"), c.dynamicDirectionality);
    // The checks above are EXPECTs, which carry on after a failure, so this release is still
    // reached.
    data->Unref(kMemDefault);
}

// GoogleTest wants parameter names that are unique and made of letters, digits or underscores, so
// the case names must stay that way.
INSTANTIATE_TEST_SUITE_P(Lighting, LightmapKeywordsTest, testing::ValuesIn(kLightmapCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The keywords the built-in order fixes are the ones set.
TEST(LightingStateTest, KeywordIndicesAreTheBuiltinOnes)
{
    // Code here addresses keyword bits by constant while shaders name them by string; if the two
    // disagreed, a test of one keyword would read another's bit.
    ShaderKeywordRegistry::InitBuiltins();
    EXPECT_EQ(ShaderKeywordRegistry::Intern("LIGHTMAP_ON"), kKeywordLightmapOn);
    EXPECT_EQ(ShaderKeywordRegistry::Intern("DIRLIGHTMAP_COMBINED"), kKeywordDirLightmapCombined);
    EXPECT_EQ(ShaderKeywordRegistry::Intern("DYNAMICLIGHTMAP_ON"), kKeywordDynamicLightmapOn);
    EXPECT_EQ(ShaderKeywordRegistry::Intern("LIGHTMAP_SHADOW_MIXING"), kKeywordLightmapShadowMixing);
    EXPECT_EQ(ShaderKeywordRegistry::Intern("SHADOWS_SHADOWMASK"), kKeywordShadowsShadowMask);
}

TEST(LightingStateTest, ShadowMaskFollowsTheLightsMixingAndBakeMode)
{
    SharedLightmapSettingsData* data = MakeData(1);
    // Differs from the IDs in MakeData and from kStale, so finding 7 in the slot can only mean the
    // white fallback was bound.
    constexpr int32_t kWhite = 7;
    auto* light = new SharedLightData(kMemRenderer);

    // Realtime light (bake mode 0) without shadow-mask mixing: both
    // shadow-mask keywords off, the white texture bound.
    light->bakingOutput.lightmappingMask = kLightmappingRealtime;
    BuiltinShaderState state = StaleState();
    KeywordBitSet keywords = AllLightmapKeywordsOn();
    SetupShadowMaskForLight(true, *light, data, {0, 0xFFFF}, kWhite, keywords, state);
    EXPECT_FALSE(keywords.Test(kKeywordShadowsShadowMask));
    EXPECT_FALSE(keywords.Test(kKeywordLightmapShadowMixing));
    EXPECT_EQ(TextureIn(state, "velto_ShadowMask"), kWhite);
    int32_t selector = -1;
    // An ASSERT, because selector indexes state.vectors below and would still be -1 after a failed
    // lookup.
    ASSERT_TRUE(FindBuiltinVector("velto_OcclusionMaskSelector", selector));
    EXPECT_EQ(state.vectors[selector].x, 1.0f);

    // A mixed light with shadow-mask mixing in channel 2: its set's mask.
    light->bakingOutput.lightmappingMask = kLightmappingMixed | kLightmappingShadowMaskMixing;
    light->bakingOutput.occlusionMaskChannel = 2;
    // Cleared so that SHADOWS_SHADOWMASK has to be set by the call itself. The state is kept: its
    // mask slot still holds 7, so the 12 below, the third ID of set 0, is newly bound.
    keywords.Clear();
    SetupShadowMaskForLight(false, *light, data, {0, 0xFFFF}, kWhite, keywords, state);
    EXPECT_TRUE(keywords.Test(kKeywordShadowsShadowMask));
    EXPECT_FALSE(keywords.Test(kKeywordLightmapShadowMixing));
    EXPECT_EQ(TextureIn(state, "velto_ShadowMask"), 12);
    EXPECT_EQ(state.vectors[selector].x, 0.0f);
    // The selector has a 1 in the component of the light's channel: channel 2 is z, and the x left
    // by the first call goes back to 0.
    EXPECT_EQ(state.vectors[selector].z, 1.0f);
    // The second set has no mask texture: white instead.
    SetupShadowMaskForLight(true, *light, data, {1, 0xFFFF}, kWhite, keywords, state);
    // The light is the same as before, so it is the first argument, now true, that turns this
    // keyword on.
    EXPECT_TRUE(keywords.Test(kKeywordLightmapShadowMixing));
    EXPECT_EQ(TextureIn(state, "velto_ShadowMask"), kWhite);

    // A baked light without mixing keeps LIGHTMAP_SHADOW_MIXING on.
    light->bakingOutput.lightmappingMask = kLightmappingBaked;
    light->bakingOutput.occlusionMaskChannel = -1;
    // The keywords carry over from the previous call, where mixing was on, so this shows that the
    // call does not clear it even with a first argument of false.
    SetupShadowMaskForLight(false, *light, data, {0, 0xFFFF}, kWhite, keywords, state);
    EXPECT_FALSE(keywords.Test(kKeywordShadowsShadowMask));
    EXPECT_TRUE(keywords.Test(kKeywordLightmapShadowMixing));

    light->Unref(light->GetLabel());
    data->Unref(kMemDefault);
}
// Probes alone light a node that asks for them (probe usage with request 1,
// or the cached-probes flag with the second request's bit 0) and has no
// light map of either kind.
TEST(LightingStateTest, UsesLightProbesOnlyNeedsAProbeRequestAndNoLightMap)
{
    struct Case
    {
        uint32_t flags;
        uint16_t baked, realtime;
        int32_t request, second;
        bool expected;
    };
    const uint32_t usage = 1u << kRendererLightProbeUsageShift;
    // The second row shows 0xFFFE counting as no light map. The two cached-probes rows pass
    // request 0, so the second request alone decides: 1 has bit 0 set, 2 does not. The last row
    // makes both requests but has neither flag, so it fails.
    const Case cases[] = {
        {usage, 0xFFFF, 0xFFFF, 1, 0, true},
        {usage, 0xFFFE, 0xFFFF, 1, 0, true},
        {usage, 0xFFFF, 0xFFFF, 0, 0, false},
        {usage, 3, 0xFFFF, 1, 0, false},
        {usage, 0xFFFF, 2, 1, 0, false},
        {kRendererCachedLightProbes, 0xFFFF, 0xFFFF, 0, 1, true},
        {kRendererCachedLightProbes, 0xFFFF, 0xFFFF, 0, 2, false},
        {0, 0xFFFF, 0xFFFF, 1, 1, false},
    };
    for (const Case& c : cases)
    {
        RenderNode node;
        node.settings.flags = c.flags;
        node.settings.lightmapIndex = c.baked;
        node.settings.realtimeLightmapIndex = c.realtime;
        EXPECT_EQ(UsesLightProbesOnly(node, c.request, c.second), c.expected)
            << "flags " << c.flags << " indices " << c.baked << "/" << c.realtime << " requests " << c.request << "/"
            << c.second;
    }
}
} // namespace
