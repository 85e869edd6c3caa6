#pragma once
// The setup job of a shadow map: turns the light's caster render nodes into
// draw records, measures the casters and computes, for every pass of the
// light, the view and projection that render the map and the world-to-shadow
// matrix receivers sample it with (cascades of a directional light with close
// or stable fit, six cube faces of a point light, one spot frustum). It runs
// alone on a worker for one header and writes only that header.
#include <cstdint>

#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/math/Vector4.h"

class GfxDevice;
class ShadowMapJobHeader;
struct KeywordBitSet;
struct ShadowCascade;
struct ShadowCasterRecord;
struct ShadowCullingData;

// Job body; data is the ShadowMapJobHeader.
void ShadowSetupJob(void* data);
// The steps of the job, in its order (the job calls them; tests call them on
// a header they filled).
void GatherShadowCasters(ShadowMapJobHeader& header);
void SetupShadowMatrices(ShadowMapJobHeader& header);

// Copies the projection; with reversed depth its third row is negated.
void ApplyReversedDepth(bool reversedDepth, const Matrix4x4f& projection, Matrix4x4f& out);

// Which cascades each caster must be drawn into (bit i: cascade i); does
// nothing for one close-fit cascade.
void ComputeCascadeMasks(ShadowCasterRecord* records, int32_t recordCount, const ShadowCascade* cascades,
                         int32_t cascadeCount, const Vector3f& lightRight, const Vector3f& lightUp,
                         const Vector3f& lightDirection, const ShadowCullingData& data, bool stableFit);

// The cascades' constants for the receivers (after the render loop set
// velto_WorldToShadow0): the other three matrices, the split distances and
// spheres, the cascades' scales relative to the first, and
// SHADOWS_SINGLE_CASCADE for fewer than two cascades.
void SetShadowCascadeConstants(GfxDevice& device, const Matrix4x4f (&worldToShadow)[4], int32_t cascadeCount,
                               const float (&splitNear)[5], const Vector4f (&splitSpheres)[4], KeywordBitSet& keywords);

// The near and far planes of a point or spot light's shadow frustum.
void ShadowLightNearFar(float lightNearPlane, float range, bool point, float& outNear, float& outFar);
