#pragma once
// Directional shadows collected into a screen-sized mask before the lighting
// passes read it (SHADOWS_SCREEN), and the shadow keywords of a pass context.
// Main (render-loop) thread.
#include <cstdint>

#include "Runtime/camera/CameraServices.h"

class Camera;
class CommandBufferEventLists;
class Shader;
struct KeywordBitSet;
struct PassApplyContext;
namespace ShaderLab
{
class RuntimeShader;
}

enum ShadowKeyword : int32_t
{
    kKeywordShadowsDepth = 5,
    kKeywordShadowsScreen = 6,
    kKeywordShadowsCube = 7,
    kKeywordShadowsSoft = 8,
    kKeywordShadowsSplitSpheres = 9,
    kKeywordShadowsSingleCascade = 10,
};

// SHADOWS_SOFT for soft shadows where allowed; SHADOWS_SPLIT_SPHERES for a
// stable-fit directional light with shadows; then exactly one of
// SHADOWS_SCREEN (screenSpace), SHADOWS_CUBE (point lights) or SHADOWS_DEPTH.
void SetShadowKeywords(KeywordBitSet& keywords, int32_t lightType, int32_t shadowType, int32_t shadowProjection,
                       bool screenSpace, bool softAllowed);
// Clears every shadow keyword.
void ClearShadowKeywords(KeywordBitSet& keywords);

// The mask shader's pass for the filter wanted: the pass tagged
// "ShadowmapFilter" with the wanted value (PCF 5x5 falling back from its
// inverse-projection form), or pass 0 for hard shadows with the usual
// projection and when no tagged pass exists.
int32_t SelectScreenSpaceShadowPass(const ShaderLab::RuntimeShader& shader, bool softPCF, bool forceInverse);
// A camera whose projection was set explicitly and is not an affine one
// (bottom row other than (0, 0, 0, 1)) makes the mask reconstruct positions
// with the inverse projection in the pixel shader.
bool ForcesInverseProjection(const Camera& camera);

// The screen-space shadow mask of a directional light's shadow map (a
// temporary render texture), or 0 when the graphics settings disable the
// mask shader (logged once) or no texture could be had. The shadow map goes
// back to the pool in either case.
RenderTextureID RenderScreenSpaceShadowMask(Camera& camera, RenderTextureID shadowMap, int32_t shadowType,
                                            int32_t shadowProjection, PassApplyContext& context,
                                            const CommandBufferEventLists* lightEvents = nullptr);
// Drops the cached mask material (clean-up).
void ForgetScreenSpaceShadowMaterial();
