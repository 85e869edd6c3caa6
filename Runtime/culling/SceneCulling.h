#pragma once
// A camera's scene culling: range jobs over each non-empty renderer source
// (at least 256 nodes per range), each writing its survivors into its own
// segment of the source's visible list, and one combine step that compacts
// the segments in range order. The per-node tests are small primitives that
// shadow-caster culling and culling groups reuse.
//
// A node is drawn when its layer is in the culling mask, it has a renderer,
// its removal is not pending, its LOD group (if any) has a level in common
// with the camera's LOD mask, it does not cast shadows only (mode 3), its box
// passes every culling plane and it lies within its layer's cull distance. A
// node flagged kSceneNodeSkipBoundsCulling skips the box tests (planes and
// distance) and is kept by the layer, LOD and shadow-mode tests alone.
// Jobs only read the nodes and bounds; the camera waits before any change.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Jobs/JobTypes.h"
#include "Runtime/culling/CullingTypes.h"
#include "Runtime/math/AABB.h"

struct ShadowCullingData;

constexpr uint64_t kSceneCullingMinimumPerRange = 256;

bool IsNodeVisibleByLayerAndLOD(const SceneNode& node, const SceneCullingParameters& parameters);
// The cross-fade value a renderer of a LOD group hands its shaders: between
// two active levels the finer level's renderers get y and the coarser ones
// 1 - y, never exactly 0, 0.5 or 1 (the dither patterns complement each
// other); one active level gives -fade (the fade runs across the range);
// otherwise 0.
float ComputeLODFade(uint32_t rendererMask, uint32_t activeMask, float fade);
// The LOD fade of a node's renderer from the camera's LOD data: 0 outside a
// LOD group or without fade values for its data set.
float SceneNodeLODFade(const SceneNode& node, const SceneCullingParameters& parameters);
// Appends the indices of [first, end) passing the layer / LOD test that are not
// shadows-only.
void CullNodeRangeByLayerAndLOD(const SceneCullingParameters& parameters, const SceneNode* nodes, int32_t first,
                                int32_t end, int32_t* out, int32_t& outCount);
// Filters the list in place, order kept.
void CullNodesByPlanes(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds,
                       int32_t* list, int32_t& count);
bool IsWithinLayerCullDistance(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters);
void CullNodesByLayerCullDistance(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds,
                                  int32_t* list, int32_t& count);
bool IsNodeVisibleWithDistance(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters);
// Min and max corners of the listed boxes; (+inf, -inf) for an empty list.
void ComputeNodeListBounds(const AABB* bounds, const int32_t* list, int32_t count, Vector3f& outMin, Vector3f& outMax);

// Spheres (centre x, y, z, radius; four floats each) [first, end) against
// every plane: an inside sphere gets `bit` set in its state byte, an outside
// one loses it when clearWhenOutside is set and is left alone otherwise.
void CullSpheresByPlanes(const Plane* planes, int32_t planeCount, const float* spheres, int32_t first, int32_t end,
                         uint8_t* states, uint8_t bit, bool clearWhenOutside);

// Shadow-caster eligibility (fields of the shadow culling data it reads).
bool IsShadowCasterCandidate(const ShadowCullingData& data, bool excludeLightmapped, uint32_t layerMask,
                             const SceneNode& node, const AABB& bounds);

// Culls every non-empty source of the parameters into its visible list as
// jobs behind sync. The parameters and the lists stay in place until the sync
// point is waited for.
void ScheduleSceneCulling(const SceneCullingParameters& parameters,
                          dynamic_array<int32_t> (&visible)[kRendererSourceCount], JobSyncPoint& sync);
// The number of ranges a source of nodeCount nodes is split into.
uint32_t SceneCullingRangeCount(int32_t nodeCount);
