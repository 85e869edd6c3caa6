#pragma once
// What a camera's culling pass freezes for the shadow code (the
// ShadowCullingData record, filled here) and the tests that decide whether
// shadows can happen at all. Main thread; the filled record is read-only
// afterwards and worker threads read it freely.
#include <cstdint>

#include "Runtime/culling/ShadowCullingData.h"
#include "Runtime/math/AABB.h"
#include "Runtime/math/Vector4.h"

class Camera;

// Fills data for one culling pass of the camera. stableFit: the quality
// level's shadow projection is stable fit (shadows end at a sphere).
void PrepareShadowCullingData(const Camera& camera, Shader* replacementShader, int32_t replacementTag,
                              CameraCullingOutput* output, bool stableFit, ShadowCullingData& data,
                              float shadowDistance);
// (fadeCenter, 1 with a fade sphere else 0), the shadow distance, and the
// fade distance (the sphere's radius, else the shadow distance).
void GetShadowFadeSphere(const ShadowCullingData& data, Vector4f& centerAndType, float& shadowDistance,
                         float& fadeDistance);
// (1 - strength, far / shadow distance, fade scale, fade offset): shadows
// fade out over the last fifth of the shadow distance before fadeDistance;
// without a fade distance (<= 0) (1 - strength, +inf, 0, 1).
void CalculateShadowFadeParameters(const Camera& camera, Vector4f& params, float strength, float shadowDistance,
                                   float fadeDistance);
// The device can sample shadow maps and render depth textures.
bool AreShadowsSupported();
// The build has shadows, the device supports them and the quality level's
// shadows setting is on; with requireDistance its shadow distance must be
// positive too.
bool AreShadowsEnabled(bool requireDistance);
bool AreSoftShadowsEnabled(bool hasShadows, bool hasSoftShadows, int32_t qualityShadows, float shadowDistance);
// Whether a box can receive or cast shadows for the record's camera.
bool IsBoxInShadowRange(const ShadowCullingData& data, const AABB& box);
