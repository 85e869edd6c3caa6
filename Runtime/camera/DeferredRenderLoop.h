#pragma once
// The deferred shading path's object side: which opaque objects fill the
// G-buffer and which go back to the forward loop, the order they draw in and
// the 8-bit stencil code each writes, so that the light pass can tell lit
// pixels apart:
//   bit 7 (128)  covered by a deferred object (always written);
//   bit 6 (64)   no baked lighting (not lightmapped, not probe-lit);
//   bit 5 (32)   wholly beyond the shadow distance;
//   bit 4 (16)   never written here: the light volumes' scratch bit;
//   bits 3..0    the object's layer is one of the first four layers some
//                light excludes.
// The G-buffer stencil writes every bit but 4 (write mask 239).
// Main thread; the classification reads nodes and writes only its outputs.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/camera/DrawBatcher.h"
#include "Runtime/camera/RenderLoop.h"

namespace ShaderLab
{
class RuntimeShader;
}

struct RenderNode;
class RenderNodeQueue;

inline constexpr uint8_t kDeferredStencilCovered = 128;
inline constexpr uint8_t kDeferredStencilNoBakedLighting = 64;
inline constexpr uint8_t kDeferredStencilBeyondShadows = 32;
inline constexpr uint8_t kDeferredStencilVolumeScratch = 16;
inline constexpr uint8_t kDeferredStencilWriteMask = 255 & ~kDeferredStencilVolumeScratch;

// The layers some light does not light, and the stencil bit each of the
// first four of them gets (-1: none).
struct LayerStencilMap
{
    int32_t excludedMask = 0;
    int32_t bits[32];
    int32_t layerCount = 0;
};

// Stores the mask and hands the bits 3, 2, 1, 0 to its four lowest layers;
// the count is that of every layer in the mask.
void BuildLayerStencilMap(LayerStencilMap& map, uint32_t mask);
// The layers at least one light leaves out: the inverse of the AND of the
// lights' culling masks, a mask of 0 (a light that lights nothing) skipped;
// 0 without lights.
uint32_t ComputeExcludedLayerMask(const uint32_t* cullingMasks, uint32_t count);
// The stencil bits of the mapped layers a light with this culling mask leaves
// out (0 for a mask of all ones).
uint8_t ExcludedLayerStencilBits(const LayerStencilMap& map, uint32_t cullingMask);

uint8_t DeferredStencilCode(bool bakedLighting, bool withinShadowDistance, int32_t layer, const LayerStencilMap& map);
// The state every G-buffer draw uses: read 255, write 239, compare always,
// pass replace, fail and depth-fail keep.
StencilStateDesc DeferredGBufferStencilState();

// 0 when no light uses the shadow mask; else 1 when the device has five
// render targets for the mask's own target, else 2 (shadow-masked objects
// then draw forward).
int32_t ChooseShadowMaskMode(bool someLightUsesShadowMask, int32_t maxRenderTargets);

// The G-buffer order: true when a draws before b. coarseDistance adds the
// sort key's top byte before the light maps and material.
bool CompareDeferredObjects(const RenderObjectRecord& a, const RenderObjectRecord& b, const RenderNode& nodeA,
                            const RenderNode& nodeB, bool coarseDistance);
// The light pre-pass order: as above, then the larger canvas order first.
bool ComparePrePassObjects(const RenderObjectRecord& a, const RenderObjectRecord& b, const RenderNode& nodeA,
                           const RenderNode& nodeB, bool coarseDistance);
// Sorted object indices for either order. Like the classification below it
// runs on the calling thread, before the G-buffer jobs start.
std::vector<int32_t> SortDeferredObjectsJob(const dynamic_array<RenderObjectRecord>& objects,
                                            const RenderNodeQueue& nodes, bool coarseDistance, bool prePass);

// Why two G-buffer draws cannot share a batch: the core draw-state reason
// when that is not 0, else the stencil codes: equal 0, bit 5 differs 8, one
// of bits 0-3 differs 9, else 1.
int32_t CompareDeferredDrawStates(const DrawState& next, uint8_t nextCode, const DrawState& previous,
                                  uint8_t previousCode);

enum DeferredObjectFlags : uint8_t
{
    kDeferredObjectWithinShadowDistance = 1u << 0,
    kDeferredObjectForward = 1u << 1,
};

// What classification needs beyond the objects.
struct DeferredClassifyInput
{
    // Light-mode path whose default subshader a record without one uses
    // (4 deferred shading, 3 light pre-pass).
    int32_t shaderPath = 4;
    float shadowDistance = 0.0f;
    // The camera's view axis in world space (unit length).
    Vector3f viewAxis = Vector3f(0, 0, -1);
    int32_t shadowMaskMode = 0;
    bool mainLightMixed = false;
};

struct DeferredClassification
{
    std::vector<uint8_t> flags;
    // Min x, y, z, max x, y, z of the shadow receivers within the distance.
    float receiverBounds[6];
    bool forwardReceivers = false;
    // The subshader each object draws its deferred passes with (-1: none).
    std::vector<int32_t> subShaders;
    std::vector<uint8_t> stencilCodes;
    // The frame's light probes, and per object (by object index) whether it
    // is probe-lit and the probe cell it blends, for the G-buffer's per-draw
    // SH and probe occlusion.
    LightProbeSnapshot snapshot;
    std::vector<uint8_t> probeLit;
    std::vector<ProbeCellRecord> probeCells;
    // The frame's light-probe proxy volumes (the nodes' proxy indices point
    // into it).
    std::vector<ProbeVolumeData> proxyVolumes;
    int32_t shadowMaskMode = 0;
};

// The runtime shader whose subshader (set in subShader) object i of the
// sorted list draws its deferred passes with; null when there is none (no
// subshader for the path, the object drawn forward, or an index past the
// shader's subshaders).
const ShaderLab::RuntimeShader* DeferredObjectShader(const DeferredClassification& classes,
                                                     const RenderObjectRecord& object, int32_t i, int32_t& subShader);
// Whether the object has baked lighting: lightmapped (static index below
// 0xFFFE) or probe-lit.
bool DeferredObjectHasBakedLighting(const RenderNode& node, bool probeLit);
// Flags, receiver bounds and leftovers for the objects in sorted order.
// Objects without a subshader for the path, baked objects under a mixed main
// light and (shadow-mask mode 2) every object with a static light map go to
// the leftover list. probeLit answers the probe-lit test per object index.
void ClassifyDeferredObjectsJob(const dynamic_array<RenderObjectRecord>& objects, const std::vector<int32_t>& sorted,
                                const RenderNodeQueue& nodes, const DeferredClassifyInput& input,
                                const std::vector<uint8_t>& probeLit, const LayerStencilMap& layers,
                                DeferredClassification& out, dynamic_array<RenderObjectRecord>& leftovers);
// Grows non-empty receiver bounds by 0.01 on every side; bounds that never
// grew stay infinite.
void WidenReceiverBounds(float bounds[6]);
bool ReceiverBoundsEmpty(const float bounds[6]);
