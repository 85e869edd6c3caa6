/*
 * Writes lighting state for a draw into the keyword set and built-in shader state the caller
 * passes in, with the light-map decode values going to a property sheet instead. Built-in slots
 * are looked up by name once and shared by the functions here; a slot that fails its range check
 * is skipped. Light-map indices select texture sets from the shared settings, with the default set
 * standing in where none is found. For a light's shadow mask, the occlusion selector is written
 * first and the mask texture second.
 */
#include "Runtime/lighting/LightingState.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/culling/RenderNode.h"
#include "Runtime/lighting/ReflectionProbeManager.h"
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/lighting/SharedLightmapSettingsData.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/shaders/ShaderKeywords.h"

namespace
{
constexpr int32_t kLightmapTextureDimension2D = 2;

// Slot numbers of the built-ins used here. The -1 start value lies outside the range tests made
// before a slot is used, so a name without a slot leads to no write.
struct LightingStateSlots
{
    int32_t lightmap = -1;
    int32_t lightmapInd = -1;
    int32_t shadowMask = -1;
    int32_t dynamicLightmap = -1;
    int32_t dynamicDirectionality = -1;
    int32_t occlusionMaskSelector = -1;
};

const LightingStateSlots& LightingStateBuiltinSlots()
{
    // The language runs this initializer once, even when several threads arrive together, and the
    // slots are const afterwards. Draw jobs can therefore share them without a lock.
    static const LightingStateSlots s_Slots = []
    {
        LightingStateSlots slots;
        FindBuiltinTexture("velto_Lightmap", slots.lightmap);
        FindBuiltinTexture("velto_LightmapInd", slots.lightmapInd);
        FindBuiltinTexture("velto_ShadowMask", slots.shadowMask);
        FindBuiltinTexture("velto_DynamicLightmap", slots.dynamicLightmap);
        FindBuiltinTexture("velto_DynamicDirectionality", slots.dynamicDirectionality);
        FindBuiltinVector("velto_OcclusionMaskSelector", slots.occlusionMaskSelector);
        return slots;
    }();
    return s_Slots;
}

void BindLightingTexture(BuiltinShaderState& builtins, int32_t slot, int32_t textureID)
{
    // An out-of-range slot is ignored quietly. A texture ID of 0 is not: it is written and
    // replaces the previous binding.
    if (slot < 0 || slot >= kBuiltinTextureCount)
        return;
    BuiltinTextureSlot& value = builtins.textures[slot];
    value.values[0] = textureID;
    value.values[1] = kLightmapTextureDimension2D;
}

void SetLightingKeyword(KeywordBitSet& keywords, int32_t keyword, bool on)
{
    if (on)
        keywords.Set(keyword);
    else
        keywords.Reset(keyword);
}

// Returns a copy, so the caller holds no pointer into the settings. Null settings and a failed
// lookup both give a default-constructed set.
LightmapTextureIDs BakedLightmapSet(const SharedLightmapSettingsData* data, uint16_t index)
{
    const LightmapTextureIDs* found = data != nullptr ? data->FindLightmapTextures(index) : nullptr;
    return found != nullptr ? *found : LightmapTextureIDs();
}

LightmapTextureIDs RealtimeLightmapSet(const SharedLightmapSettingsData* data, uint16_t index)
{
    const LightmapTextureIDs* found = data != nullptr ? data->FindDynamicLightmapTextures(index) : nullptr;
    return found != nullptr ? *found : LightmapTextureIDs();
}
} // namespace

// Each keyword is either set or cleared, so nothing carries over from the previous draw; texture
// slots are written only for a map in use. For example, baked 3 with realtime 0xFFFF in combined
// mode turns on LIGHTMAP_ON and DIRLIGHTMAP_COMBINED, clears DYNAMICLIGHTMAP_ON and leaves both
// dynamic slots as they were.
void SetupLightmapKeywordsAndTextures(const SharedLightmapSettingsData* data, LightmapIndexPair indices,
                                      KeywordBitSet& keywords, BuiltinShaderState& builtins)
{
    const bool bakedNone = IsNoLightmapIndex(indices.baked);
    const bool realtimeNone = IsNoLightmapIndex(indices.realtime);
    // Without settings the maps count as combined-directional, the default
    // the settings start with.
    const int32_t mode = data != nullptr ? data->m_LightmapsMode : kLightmapsModeCombinedDirectional;
    // One map of either kind is enough for the directional keyword; with neither it is cleared
    // whatever the mode.
    SetLightingKeyword(keywords, kKeywordDirLightmapCombined,
                       !(bakedNone && realtimeNone) && mode == kLightmapsModeCombinedDirectional);
    const LightingStateSlots& slots = LightingStateBuiltinSlots();
    SetLightingKeyword(keywords, kKeywordLightmapOn, !bakedNone);
    if (!bakedNone)
    {
        const LightmapTextureIDs set = BakedLightmapSet(data, indices.baked);
        BindLightingTexture(builtins, slots.lightmap, set.m_Lightmap);
        BindLightingTexture(builtins, slots.lightmapInd, set.m_DirLightmap);
    }
    SetLightingKeyword(keywords, kKeywordDynamicLightmapOn, !realtimeNone);
    if (!realtimeNone)
    {
        const LightmapTextureIDs set = RealtimeLightmapSet(data, indices.realtime);
        BindLightingTexture(builtins, slots.dynamicLightmap, set.m_Lightmap);
        // In non-directional mode the directionality slot keeps its earlier content. The baked
        // directional texture above is bound in any mode.
        if (mode != kLightmapsModeNonDirectional)
            BindLightingTexture(builtins, slots.dynamicDirectionality, set.m_DirLightmap);
    }
}

void SetLightmapDecodeValues(const Vector4f& baked, const Vector4f& realtime, ShaderPropertySheet& sheet)
{
    static const FastPropertyName kBaked("velto_Lightmap_HDR");
    static const FastPropertyName kRealtime("velto_DynamicLightmap_HDR");
    const float b[4] = {baked.x, baked.y, baked.z, baked.w};
    const float r[4] = {realtime.x, realtime.y, realtime.z, realtime.w};
    sheet.SetVector(kBaked, b, 0);
    sheet.SetVector(kRealtime, r, 0);
}

// The light's mask-mixing bit decides the outcome. With it, the selector picks the light's channel
// and the mixing keyword follows the argument; without it, the selector becomes (1,0,0,0) and the
// keyword follows the light's bake mode, so the argument has no effect.
void SetupLightOcclusionSelector(bool mixing, const SharedLightData& light, KeywordBitSet& keywords,
                                 BuiltinShaderState& builtins)
{
    const int32_t selector = LightingStateBuiltinSlots().occlusionMaskSelector;
    BuiltinVector4* vector = selector >= 0 && selector < kBuiltinVectorCount ? &builtins.vectors[selector] : nullptr;
    const int32_t channel = light.bakingOutput.occlusionMaskChannel;
    // Channel 2 gives (0,0,1,0). A channel outside 0 to 3 writes nothing here, so with the
    // mask-mixing bit set the earlier selector stays.
    if (channel >= 0 && channel < 4 && vector != nullptr)
    {
        float values[4] = {0, 0, 0, 0};
        values[channel] = 1.0f;
        *vector = BuiltinVector4{values[0], values[1], values[2], values[3]};
    }
    if ((light.GetLightmappingMask() & kLightmappingShadowMaskMixing) != 0)
    {
        keywords.Set(kKeywordShadowsShadowMask);
        SetLightingKeyword(keywords, kKeywordLightmapShadowMixing, mixing);
        return;
    }
    if (vector != nullptr)
        *vector = BuiltinVector4{1, 0, 0, 0};
    keywords.Reset(kKeywordShadowsShadowMask);
    SetLightingKeyword(keywords, kKeywordLightmapShadowMixing, GetLightBakeMode(light) != 0);
}

void SetupShadowMaskTexture(bool shadowMask, const SharedLightmapSettingsData* data, LightmapIndexPair indices,
                            int32_t whiteTextureID, KeywordBitSet& keywords, BuiltinShaderState& builtins)
{
    const int32_t slot = LightingStateBuiltinSlots().shadowMask;
    if (!shadowMask)
    {
        keywords.Reset(kKeywordShadowsShadowMask);
        BindLightingTexture(builtins, slot, whiteTextureID);
        return;
    }
    keywords.Set(kKeywordShadowsShadowMask);
    // ID 0 results from having no baked map, from a failed lookup or from a set without a mask.
    // All three fall back to the white texture, unlike the light-map slots, which accept 0.
    const int32_t id = IsNoLightmapIndex(indices.baked) ? 0 : BakedLightmapSet(data, indices.baked).m_ShadowMask;
    BindLightingTexture(builtins, slot, id != 0 ? id : whiteTextureID);
}

void SetupShadowMaskForLight(bool mixing, const SharedLightData& light, const SharedLightmapSettingsData* data,
                             LightmapIndexPair indices, int32_t whiteTextureID, KeywordBitSet& keywords,
                             BuiltinShaderState& builtins)
{
    // Both calls write the shadow-mask keyword from the same light bit, so they agree on it. Keep
    // the two tests identical, since the second call has the last word.
    SetupLightOcclusionSelector(mixing, light, keywords, builtins);
    SetupShadowMaskTexture((light.GetLightmappingMask() & kLightmappingShadowMaskMixing) != 0, data, indices,
                           whiteTextureID, keywords, builtins);
}

bool UsesLightProbesOnly(const RenderNode& node, int32_t probeRequest, int32_t secondRequest)
{
    const uint32_t flags = node.settings.flags;
    const bool asksProbes = ((flags & kRendererLightProbeUsageMask) != 0 && probeRequest == 1) ||
                            ((flags & (1u << 13)) != 0 && (secondRequest & 1) != 0);
    // Both indices must mean "no map": baked 0xFFFF with realtime 0 returns false even if probes
    // are requested.
    return asksProbes && node.settings.lightmapIndex >= 0xFFFE && node.settings.realtimeLightmapIndex >= 0xFFFE;
}

void SetupNodeReflectionProbes(const ProbeCullingData& data, const RenderNode& node, RendererProbeBlend& out)
{
    constexpr uint32_t kUsageShift = 14;
    // Flags of 0x8000 give usage 2; the mask drops the bits above the two-bit field.
    const int32_t usage = static_cast<int32_t>((node.settings.flags >> kUsageShift) & 3u);
    if (usage == 0)
    {
        out = data.defaultBlend;
        return;
    }
    const ProbeBox box{node.worldBounds.m_Center, node.worldBounds.m_Extent};
    BlendProbesForRenderer(data, box, -1, -1, usage, out);
}

bool CurrentLevelSoftVegetation()
{
    const QualitySettings* settings = GetQualitySettings();
    // The list is tested for emptiness before the current level is fetched. Missing settings or an
    // empty list read as false.
    return settings != nullptr && !settings->m_QualitySettings.empty() && settings->GetCurrentLevel().softVegetation;
}
