#pragma once
// Shadows of the deferred light pass. Before the lights draw, each shadowed
// light takes the map the camera's shadow cache already holds for it this
// render, or else a shadow-map job for the receivers the G-buffer
// classification found. As each light draws, its map is rendered (a
// directional light's collected into the screen-space mask, which the light
// shader then reads per pixel; a spot light's sampled through
// velto_WorldToShadow0) and either handed to the camera's shadow cache, when
// forward-drawn objects receive shadows too, or given back to the pool after
// that light. The maps are the lights module's (IShadowsService).
// Main thread.
#include <vector>

#include "Runtime/camera/CameraShadowCache.h"

class Camera;
class Material;
class RenderLoopContext;
struct DeferredLightEntry;
struct PassApplyContext;

struct DeferredLightShadow
{
    // The pending shadow-map job (null: none).
    void* job = nullptr;
    // The camera's cached results for the light, copied (fromCache).
    bool fromCache = false;
    CachedShadowResults cached;
    // A map rendered for the light that no cache owns: back to the pool
    // after the light.
    RenderTextureID rendered = 0;
};

// One entry per light, in the lights' order. Lights get none when the
// shadows service says shadows are off, when they cast none or when caster
// culling gave them no slot. receiverBounds are min x, y, z, max x, y, z
// (widened already).
void PrepareDeferredLightShadows(RenderLoopContext& context, const std::vector<DeferredLightEntry>& lights,
                                 const float receiverBounds[6], std::vector<DeferredLightShadow>& out);
// Before a light's passes: its map rendered or taken from the cache, the
// shadow keywords in the pass context and the sampling values (the material's
// "_ShadowMapTexture", the built-in matrix, "_LightShadowData" and the four
// "_ShadowOffsets"); answers whether the light draws shadowed. Without a map
// the shadow keywords are cleared. The camera's matrices are set again
// before it returns; the caller binds the light target again.
bool ApplyDeferredLightShadows(RenderLoopContext& context, const DeferredLightEntry& light, DeferredLightShadow& entry,
                               Material& material, bool keepForForward, PassApplyContext& passContext);
// After a light's passes: a map nobody keeps goes back to the pool.
void FinishDeferredLightShadows(DeferredLightShadow& entry);
// After the light pass: every job goes.
void ReleaseDeferredLightShadows(std::vector<DeferredLightShadow>& entries);
