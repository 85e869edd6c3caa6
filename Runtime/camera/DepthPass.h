#pragma once
// Two small render loops that draw nodes without lighting. DepthPass draws
// the shadow-caster pass of every opaque material slot (the camera's depth
// texture, a deferred path's leftovers); ReplacementPass draws every pass of
// the replacement shader's subshader that a shader tag picks (the
// depth-normals texture). Each takes every node of a shared renderer scene
// or a list of render-object records, builds flat sort entries, sorts them on
// a worker job and draws them in device jobs after the sort.
//
// A pass object holds a scene reference and lives until its last job drops
// it. Main thread builds; the sort runs on a job worker; the draws run
// through the device after the sort job.
#include <cstdint>
#include <vector>

#include "Runtime/camera/RenderLoop.h"
#include "Runtime/camera/RenderLoopLighting.h"
#include "Runtime/core/Jobs/JobTypes.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/shaders/PassApplyContext.h"

class Camera;
class GfxDevice;
class Shader;
class SharedRendererScene;
struct RenderNode;

struct DepthPassEntry
{
    uint64_t key = 0;
    int32_t nodeIndex = 0;
    int32_t subShader = 0;
    Shader* shader = nullptr;
    int32_t materialIndex = 0;
};

struct ReplacementPassEntry
{
    uint64_t key = 0;
    int32_t nodeIndex = 0;
    int32_t subShader = 0;
    Shader* shader = nullptr;
    int32_t materialIndex = 0;
    float lodFade = 0.0f;
    uint32_t sortingValue = 0;
    uint32_t sortingGroupKey = 0;
    uint16_t canvasOrder = 0;
};

// The 64-bit key both passes sort by. High word: subshader in bits 24-31,
// the static-batch key (all ones when the node is not statically batched)
// in bits 10-23, the distance's sign, exponent and top mantissa bit in bits
// 0-9; low word: the material's instance ID / 2 in bits 24-31, the first
// static-batch submesh in bits 16-23 and the static-batch key in bits 0-15.
// For nodes in front of the camera nearer ones get smaller keys.
uint64_t DepthPassSortKey(int32_t subShader, const RenderNode& node, float distance, int32_t materialInstanceID);

// Depth entries: key, then material index.
bool CompareDepthEntries(const DepthPassEntry& a, const DepthPassEntry& b);
// Sorting value (unsigned) ascending, key ascending, canvas order descending.
bool CompareReplacementEntries(const ReplacementPassEntry& a, const ReplacementPassEntry& b);

// Draw jobs for n entries when the device renders with deviceJobs jobs:
// min(deviceJobs, n / 256 + 1); each takes n / jobs entries and the last one
// the rest. Answers (first, count) pairs; nothing for no entries.
std::vector<std::pair<uint32_t, uint32_t>> SplitPassEntries(uint32_t entryCount, uint32_t deviceJobs);

struct DepthPassStats
{
    // Draw jobs the last pass started (tests and benchmarks read it).
    uint32_t jobs = 0;
    uint32_t entries = 0;
};

class DepthPass
{
public:
    // Every ordinary node of the scene, seen from the camera; returns at once
    // for a scene without nodes. allObjects: the pass draws for every object
    // (no dynamic batching).
    static void RenderScene(SharedRendererScene& scene, const Camera& camera,
                            const ReplacementShaderSelection& replacement, bool allObjects,
                            const PassApplyContext& context);
    // The records' nodes of the scene; returns at once for an empty list.
    static void RenderObjectList(const dynamic_array<RenderObjectRecord>& list, SharedRendererScene& scene,
                                 const Camera& camera, const ReplacementShaderSelection& replacement, bool allObjects,
                                 const PassApplyContext& context);

    // The entries a scene or list pass would draw, sorted (no drawing).
    static std::vector<DepthPassEntry> BuildSceneEntries(RenderNodeQueue& nodes, const Matrix4x4f& worldToCamera,
                                                         const ReplacementShaderSelection& replacement);
    static std::vector<DepthPassEntry> BuildListEntries(const dynamic_array<RenderObjectRecord>& list,
                                                        RenderNodeQueue& nodes,
                                                        const ReplacementShaderSelection& replacement);
    static const DepthPassStats& LastStats();
};

class ReplacementPass
{
public:
    // Interns the tag and draws every node of the scene.
    static void RenderScene(SharedRendererScene& scene, const Camera& camera, Shader* replacementShader,
                            const char* tag, const PassApplyContext& context);
    static void RenderObjectList(const dynamic_array<RenderObjectRecord>& list, SharedRendererScene& scene,
                                 const Camera& camera, const ReplacementShaderSelection& replacement,
                                 const PassApplyContext& context);

    static std::vector<ReplacementPassEntry> BuildSceneEntries(RenderNodeQueue& nodes, const Matrix4x4f& worldToCamera,
                                                               const ReplacementShaderSelection& replacement);
    static const DepthPassStats& LastStats();
};
