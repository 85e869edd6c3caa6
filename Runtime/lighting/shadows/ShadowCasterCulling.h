#pragma once
// Shadow-caster culling: for every shadow-casting visible light of a camera's
// cull, the renderers that can throw a shadow into what the camera sees. The
// caster volume is bounded by the camera frustum cut at the shadow distance
// and by silhouette planes through the light; per light and per renderer
// source the nodes are tested in range jobs, and a combine step compacts each
// list and merges the range boxes into the light's caster bounds.
//
// Threads: records are made and jobs submitted on the main thread; range jobs
// write only their own slice of the list and their own box; the combine step
// alone writes the count and the bounds. A record's lists are valid once its
// sync point completed.
#include <cstdint>
#include <vector>

#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobTypes.h"
#include "Runtime/culling/CullingTypes.h"
#include "Runtime/culling/ShadowCullingData.h"
#include "Runtime/math/AABB.h"
#include "Runtime/math/Plane.h"

class SharedLightData;
struct CameraLightList;

constexpr int32_t kMaxShadowCasterPlanes = 10;
// A range job gets at least this many nodes.
constexpr uint64_t kShadowCasterNodesPerRange = 4096;

struct ShadowCasterPlanes
{
    Plane planes[kMaxShadowCasterPlanes];
    int32_t count = 0;
};

// One shadow-casting visible light of a cull.
struct ShadowCasterCullingRecord
{
    int32_t visibleLightIndex = -1;
    // Union of the casters' boxes, written only when wantBounds is set.
    MinMaxAABB casterBounds;
    bool wantBounds = true;
    // Indices into each renderer source of the cull's parameters; count is
    // valid once sync completed.
    std::vector<int32_t> casters[kRendererSourceCount];
    int32_t casterCounts[kRendererSourceCount] = {};
    JobSyncPoint sync;
    SceneCullingParameters parameters;
    ShadowCasterPlanes planes;
    // Light culling mask AND camera culling mask.
    uint32_t layerMask = 0xffffffffu;
    // Renderers with a light map are no casters of this light (it is not
    // purely realtime, or its shadows come from the shadow mask).
    bool excludeLightmapped = false;
};

// Builds the caster culling planes. lightVector: the light's direction for a
// directional light (lightType 1), its position otherwise. skip[i] non-zero
// leaves frustum plane i (left, right, bottom, top, near, far) out; skip may
// be null. Never more than kMaxShadowCasterPlanes planes.
void ShadowCasterCullingPlanes(bool orthographic, const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld,
                               const Vector3f& cameraPosition, int32_t lightType, const Vector3f& lightVector,
                               ShadowCasterPlanes& out, const uint8_t* skip, float nearRatio, float farRatio);
// The plane through the frustum edge shared by planes a and b (c picks the
// edge's end points) and the light; false when no plane can be made.
bool CalculateSilhouettePlane(bool orthographic, const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld,
                              const Vector3f& cameraPosition, int32_t planeA, int32_t planeB, int32_t planeC,
                              bool isDirectional, float nearRatio, float farRatio, const Vector3f& lightVector,
                              Plane& out);
// target = target united with the first count boxes; nothing when target is
// null.
void MergeBounds(const MinMaxAABB* boxes, int32_t count, MinMaxAABB* target);

// Resets the record's lists and fills its planes, culling matrix, LOD
// parameters and layer mask from the camera's record and the light.
void SetupShadowCasterCulling(const SharedLightData& light, const ShadowCullingData& data,
                              const SceneCullingParameters& cameraParameters, ShadowCasterCullingRecord& record);

// Schedules caster culling for the records (one per shadow-casting light,
// lights[i] the light of records[i]). Nothing runs when there are no records
// or every renderer source is empty; a light whose sources are all empty gets
// an empty sync point and empty lists.
void CullShadowCasters(const ShadowCullingData& data, const SceneCullingParameters& cameraParameters,
                       const SharedLightData* const* lights, ShadowCasterCullingRecord* const* records,
                       int32_t lightCount);
// The same for records [first, end) of the lights added after the main pass
// (the light-culling callbacks' lights): a spot light keeps only the casters
// that touch its own frustum (its cone out to its range), a point light only
// those that touch its sphere (position, range); a directional light gets no
// further test. Nothing when first >= end.
void CullShadowCastersForAddedLights(const ShadowCullingData& data, const SceneCullingParameters& cameraParameters,
                                     const SharedLightData* const* lights, ShadowCasterCullingRecord* const* records,
                                     int32_t first, int32_t end);
