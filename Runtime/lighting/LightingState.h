#pragma once
// The per-renderer and per-light lighting state the render loops set before a
// draw: light-map keywords and textures, the light-map decode values, the
// shadow-mask keywords and texture of a light, the probe-only test and the
// reflection probes of a node.
//
// The light-map textures are the device's built-in textures "velto_Lightmap",
// "velto_LightmapInd", "velto_ShadowMask", "velto_DynamicLightmap" and
// "velto_DynamicDirectionality"; the keywords are the built-in LIGHTMAP_ON,
// DIRLIGHTMAP_COMBINED, DYNAMICLIGHTMAP_ON, LIGHTMAP_SHADOW_MIXING and
// SHADOWS_SHADOWMASK. An index of 0xFFFE or 0xFFFF means no light map; an
// index at or past the light-map count binds texture ID 0 (the set exists,
// its textures do not). The functions read only what they are given, so a
// draw job may call them on its own thread with a held shared record.
#include <cstdint>

#include "Runtime/math/Vector4.h"

class SharedLightmapSettingsData;
class ShaderPropertySheet;
struct BuiltinShaderState;
struct KeywordBitSet;
class SharedLightData;
struct RenderNode;
struct ProbeCullingData;
struct RendererProbeBlend;

enum LightingStateKeyword : int32_t
{
    kKeywordLightmapOn = 11,
    kKeywordDirLightmapCombined = 12,
    kKeywordDynamicLightmapOn = 13,
    kKeywordLightmapShadowMixing = 14,
    kKeywordShadowsShadowMask = 15,
};

struct LightmapIndexPair
{
    uint16_t baked = 0xFFFF;
    uint16_t realtime = 0xFFFF;
};

inline bool IsNoLightmapIndex(uint16_t index)
{
    return index >= 0xFFFE;
}

// data may be null (no light-map settings): every index then selects the
// all-zero set.
void SetupLightmapKeywordsAndTextures(const SharedLightmapSettingsData* data, LightmapIndexPair indices,
                                      KeywordBitSet& keywords, BuiltinShaderState& builtins);
// "velto_Lightmap_HDR" and "velto_DynamicLightmap_HDR" on the sheet.
void SetLightmapDecodeValues(const Vector4f& baked, const Vector4f& realtime, ShaderPropertySheet& sheet);

void SetupLightOcclusionSelector(bool mixing, const SharedLightData& light, KeywordBitSet& keywords,
                                 BuiltinShaderState& builtins);
// The white texture's ID stands in for a missing shadow mask.
void SetupShadowMaskTexture(bool shadowMask, const SharedLightmapSettingsData* data, LightmapIndexPair indices,
                            int32_t whiteTextureID, KeywordBitSet& keywords, BuiltinShaderState& builtins);
void SetupShadowMaskForLight(bool mixing, const SharedLightData& light, const SharedLightmapSettingsData* data,
                             LightmapIndexPair indices, int32_t whiteTextureID, KeywordBitSet& keywords,
                             BuiltinShaderState& builtins);

// Whether the node is lit by probes alone: it asks for probes (its probe
// usage with request 1, or renderer flag bit 13 with bit 0 of the second
// request) and has no light map.
bool UsesLightProbesOnly(const RenderNode& node, int32_t probeRequest, int32_t secondRequest);

// The node's two reflection sources and their weight: the default blend
// when its reflection-probe usage (renderer flag bits 14-15) is off, else the
// blend of the probes its world box meets.
void SetupNodeReflectionProbes(const ProbeCullingData& data, const RenderNode& node, RendererProbeBlend& out);

// The soft-vegetation switch of the current quality level.
bool CurrentLevelSoftVegetation();
