/*
 * Decides what the deferred path draws and in what order, without touching the device. The layer
 * map is built first, because the objects' stencil codes and the lights' layer bits are both
 * looked up in it. Sorting yields a list of indices, and classification walks that list but stores
 * its results under each object's own index, so leftovers come out in draw order while flags,
 * subshaders and codes line up with the object array. DeferredObjectShader then reads those
 * results back for the draw job, which skips an object when the answer is null.
 */
#include "Runtime/camera/DeferredRenderLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/culling/BaseRenderer.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/Shader.h"

namespace
{
// Indexed by how many layers already have a bit, not by layer. For the mask 0x104, layer 2 gets
// bit 3 and layer 8 gets bit 2.
constexpr int32_t kLayerStencilBits[4] = {3, 2, 1, 0};

// Goes through memcpy because reading a float through an integer pointer breaks the aliasing
// rules. For non-negative floats the bits order the same way as the values.
uint32_t DeferredFloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// One number orders by both light maps at once: real-time index 2 with static index 5 gives
// 0x00020005.
uint32_t DeferredLightmapPair(const RenderNode& node)
{
    return (static_cast<uint32_t>(node.settings.realtimeLightmapIndex) << 16) | node.settings.lightmapIndex;
}

template <typename T>
int32_t DeferredOrder(T a, T b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

// -1 when a draws first, 1 when b does, 0 when the G-buffer order ties.
int32_t CompareDeferredOrder(const RenderObjectRecord& a, const RenderObjectRecord& b, const RenderNode& na,
                             const RenderNode& nb, bool coarseDistance)
{
    // Each later key is looked at only when all earlier ones tie, so sorting value and render
    // queue outrank every batching concern.
    int32_t c = DeferredOrder(a.sortingValue, b.sortingValue);
    if (c != 0 || (c = DeferredOrder(a.renderQueue, b.renderQueue)) != 0)
        return c;
    const bool batchedA = na.settings.staticBatchSubMeshCount != 0;
    const bool batchedB = nb.settings.staticBatchSubMeshCount != 0;
    // Two batched objects are settled here and never reach the light-map or distance keys, which
    // keeps the submeshes of one static batch in a row.
    if (batchedA && batchedB)
    {
        if ((c = DeferredOrder(a.materialKey, b.materialKey)) != 0)
            return c;
        if ((c = DeferredOrder(na.staticBatchKey, nb.staticBatchKey)) != 0)
            return c;
        return DeferredOrder(na.settings.staticBatchFirstSubMesh, nb.settings.staticBatchFirstSubMesh);
    }
    // Mixed pairs must be decided before the keys below. The two groups use different keys, and
    // without this split the order could run in a circle.
    if (batchedA != batchedB)
        return batchedA ? -1 : 1;
    // The top byte holds the sign and seven exponent bits, so each step covers a factor of four:
    // 2.0 and 7.9 both give 0x40, while 8.0 gives 0x41.
    if (coarseDistance &&
        (c = DeferredOrder(DeferredFloatBits(a.sortKey) >> 24, DeferredFloatBits(b.sortKey) >> 24)) != 0)
        return c;
    if ((c = DeferredOrder(DeferredLightmapPair(na), DeferredLightmapPair(nb))) != 0 ||
        (c = DeferredOrder(a.materialKey, b.materialKey)) != 0)
        return c;
    // The larger static-batch key, then the larger sort key, first.
    if ((c = DeferredOrder(b.staticBatchKey, a.staticBatchKey)) != 0)
        return c;
    return DeferredOrder(b.sortKey, a.sortKey);
}

// Minimum in 0 to 2, maximum in 3 to 5. Starting from +infinity and -infinity, a first box with
// centre 2 and extent 1 sets 1 and 3 on that axis.
void GrowBounds(float bounds[6], const AABB& box)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        bounds[axis] = std::min(bounds[axis], box.m_Center[axis] - box.m_Extent[axis]);
        bounds[axis + 3] = std::max(bounds[axis + 3], box.m_Center[axis] + box.m_Extent[axis]);
    }
}

// The path indexes the table unchecked, so it must be a valid light-mode path. A missing shader
// gives the same -1 as a path without a subshader.
int32_t DefaultSubShader(const Shader* shader, int32_t path)
{
    const ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    return runtime != nullptr ? runtime->m_PathTable[path] : -1;
}
} // namespace

void BuildLayerStencilMap(LayerStencilMap& map, uint32_t mask)
{
    map.excludedMask = static_cast<int32_t>(mask);
    std::fill(std::begin(map.bits), std::end(map.bits), -1);
    map.layerCount = 0;
    int32_t assigned = 0;
    for (int32_t layer = 0; layer < 32; ++layer)
    {
        if (((mask >> layer) & 1u) == 0)
            continue;
        ++map.layerCount;
        // Layers past the fourth still count in layerCount but keep -1, so they add nothing to any
        // stencil code.
        if (assigned < 4)
            map.bits[layer] = kLayerStencilBits[assigned++];
    }
}

uint32_t ComputeExcludedLayerMask(const uint32_t* cullingMasks, uint32_t count)
{
    if (count == 0)
        return 0;
    // Masks 0xFFFFFFFF and 0xFFFFFFFB leave 0xFFFFFFFB lit, so the answer is 0x4. If every mask is
    // 0, nothing is cleared and the answer is 0.
    uint32_t lit = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < count; ++i)
        if (cullingMasks[i] != 0)
            lit &= cullingMasks[i];
    return ~lit;
}

uint8_t ExcludedLayerStencilBits(const LayerStencilMap& map, uint32_t cullingMask)
{
    if (cullingMask == 0xFFFFFFFFu)
        return 0;
    uint8_t bits = 0;
    for (int32_t layer = 0; layer < 32; ++layer)
        if (map.bits[layer] >= 0 && ((cullingMask >> layer) & 1u) == 0)
            bits |= static_cast<uint8_t>(1u << map.bits[layer]);
    return bits;
}

// An object without baked lighting, within the shadow distance and on a layer mapped to bit 3 gets
// 128 + 64 + 8 = 200. The range test on the layer guards the 32-entry array.
uint8_t DeferredStencilCode(bool bakedLighting, bool withinShadowDistance, int32_t layer, const LayerStencilMap& map)
{
    uint8_t code = kDeferredStencilCovered;
    if (!bakedLighting)
        code |= kDeferredStencilNoBakedLighting;
    if (!withinShadowDistance)
        code |= kDeferredStencilBeyondShadows;
    if (layer >= 0 && layer < 32 && map.bits[layer] >= 0)
        code |= static_cast<uint8_t>(1u << map.bits[layer]);
    return code;
}

StencilStateDesc DeferredGBufferStencilState()
{
    StencilStateDesc desc;
    desc.enabled = true;
    desc.readMask = 255;
    desc.writeMask = kDeferredStencilWriteMask;
    desc.frontCompare = desc.backCompare = 8;
    desc.frontPass = desc.backPass = 2;
    desc.frontFail = desc.backFail = 0;
    // A hidden surface must leave the code of the visible one in place, so a failed depth test
    // keeps the stencil.
    desc.frontDepthFail = desc.backDepthFail = 0;
    return desc;
}

int32_t ChooseShadowMaskMode(bool someLightUsesShadowMask, int32_t maxRenderTargets)
{
    if (!someLightUsesShadowMask)
        return 0;
    return maxRenderTargets >= 5 ? 1 : 2;
}

bool CompareDeferredObjects(const RenderObjectRecord& a, const RenderObjectRecord& b, const RenderNode& nodeA,
                            const RenderNode& nodeB, bool coarseDistance)
{
    return CompareDeferredOrder(a, b, nodeA, nodeB, coarseDistance) < 0;
}

bool ComparePrePassObjects(const RenderObjectRecord& a, const RenderObjectRecord& b, const RenderNode& nodeA,
                           const RenderNode& nodeB, bool coarseDistance)
{
    const int32_t c = CompareDeferredOrder(a, b, nodeA, nodeB, coarseDistance);
    if (c != 0)
        return c < 0;
    return nodeA.canvasOrder > nodeB.canvasOrder;
}

std::vector<int32_t> SortDeferredObjectsJob(const dynamic_array<RenderObjectRecord>& objects,
                                            const RenderNodeQueue& nodes, bool coarseDistance, bool prePass)
{
    // Only indices move. The records stay put, so arrays kept by object index remain valid after
    // the sort.
    std::vector<int32_t> sorted(objects.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    const auto less = prePass ? &ComparePrePassObjects : &CompareDeferredObjects;
    // Stable, so records that tie keep the driver's queue order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](int32_t a, int32_t b)
                     {
                         return less(objects[a], objects[b], nodes.GetNode(objects[a].nodeIndex),
                                     nodes.GetNode(objects[b].nodeIndex), coarseDistance);
                     });
    return sorted;
}

int32_t CompareDeferredDrawStates(const DrawState& next, uint8_t nextCode, const DrawState& previous,
                                  uint8_t previousCode)
{
    const int32_t core = CompareDrawStateCore(next, previous);
    if (core != 0)
        return core;
    // Bit 5 is tested before the layer bits: codes 0xA0 and 0x81 differ in 0x21, which answers 8,
    // not 9.
    const uint8_t differ = nextCode ^ previousCode;
    if (differ == 0)
        return 0;
    if ((differ & kDeferredStencilBeyondShadows) != 0)
        return 8;
    if ((differ & 0x0Fu) != 0)
        return 9;
    return 1;
}

bool DeferredObjectHasBakedLighting(const RenderNode& node, bool probeLit)
{
    return node.settings.lightmapIndex < 0xFFFE || probeLit;
}

bool ReceiverBoundsEmpty(const float bounds[6])
{
    const float inf = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis)
        if (bounds[axis] != inf || bounds[axis + 3] != -inf)
            return false;
    return true;
}

void WidenReceiverBounds(float bounds[6])
{
    if (ReceiverBoundsEmpty(bounds))
        return;
    // Gives flat receivers some thickness: a plane at y = 0 ends up from -0.01 to 0.01.
    for (int axis = 0; axis < 3; ++axis)
    {
        bounds[axis] -= 0.01f;
        bounds[axis + 3] += 0.01f;
    }
}

// The per-object outputs are reset here, but leftovers is only appended to, so the caller decides
// what it holds beforehand.
void ClassifyDeferredObjectsJob(const dynamic_array<RenderObjectRecord>& objects, const std::vector<int32_t>& sorted,
                                const RenderNodeQueue& nodes, const DeferredClassifyInput& input,
                                const std::vector<uint8_t>& probeLit, const LayerStencilMap& layers,
                                DeferredClassification& out, dynamic_array<RenderObjectRecord>& leftovers)
{
    const size_t n = objects.size();
    out.flags.assign(n, 0);
    out.subShaders.assign(n, -1);
    out.stencilCodes.assign(n, 0);
    out.forwardReceivers = false;
    const float inf = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis)
    {
        out.receiverBounds[axis] = inf;
        out.receiverBounds[axis + 3] = -inf;
    }
    leftovers.Reserve(leftovers.size() + n);
    for (const int32_t i : sorted)
    {
        const RenderObjectRecord& record = objects[i];
        const RenderNode& node = nodes.GetNode(record.nodeIndex);
        // A negative subshader and 0x7FFF both mean the record made no choice of its own, and the
        // shader's path table decides.
        const int32_t subShader = record.subShader >= 0 && record.subShader != 0x7FFF
                                      ? record.subShader
                                      : DefaultSubShader(record.shader, input.shaderPath);
        out.subShaders[i] = subShader;

        // Beyond only when the nearest point of the bounds along the view
        // axis is still past the distance.
        const Vector3f& e = node.worldBounds.m_Extent;
        // Half the length of the box projected on the view axis. Axis (0.6, 0, 0.8) with extent
        // (1, 5, 2) gives 0.6 + 0 + 1.6 = 2.2.
        const float reach =
            std::fabs(input.viewAxis.x) * e.x + std::fabs(input.viewAxis.y) * e.y + std::fabs(input.viewAxis.z) * e.z;
        // With distance 50, depth 51 and reach 2, the nearest point is at 49 and the object still
        // counts as within.
        const bool within =
            !(record.viewDepth > input.shadowDistance && record.viewDepth - reach > input.shadowDistance);
        const bool receives = (node.settings.flags & kRendererReceiveShadows) != 0;
        if (within)
        {
            out.flags[i] |= kDeferredObjectWithinShadowDistance;
            if (receives)
                GrowBounds(out.receiverBounds, node.worldBounds);
        }
        if (subShader < 0)
        {
            if (within && receives)
                out.forwardReceivers = true;
            leftovers.PushBack(record);
            continue;
        }
        const bool lit = i < static_cast<int32_t>(probeLit.size()) && probeLit[i] != 0;
        const bool baked = DeferredObjectHasBakedLighting(node, lit);
        const bool mixedBaked = baked && input.mainLightMixed;
        const bool shadowMasked = node.settings.lightmapIndex != 0xFFFF && input.shadowMaskMode == 2;
        if (mixedBaked || shadowMasked)
        {
            // The subshader index stays valid for these objects, so this flag is what keeps
            // DeferredObjectShader from drawing them into the G-buffer as well.
            out.flags[i] |= kDeferredObjectForward;
            if (within && receives)
            {
                GrowBounds(out.receiverBounds, node.worldBounds);
                out.forwardReceivers = true;
            }
            leftovers.PushBack(record);
            continue;
        }
        out.stencilCodes[i] = DeferredStencilCode(baked, within, node.layer, layers);
    }
}

const ShaderLab::RuntimeShader* DeferredObjectShader(const DeferredClassification& classes,
                                                     const RenderObjectRecord& object, int32_t i, int32_t& subShader)
{
    subShader = classes.subShaders[i];
    if (subShader < 0 || (classes.flags[i] & kDeferredObjectForward) != 0)
        return nullptr;
    const ShaderLab::RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntime() : nullptr;
    if (runtime == nullptr || subShader >= static_cast<int32_t>(runtime->m_SubShaders.size()))
        return nullptr;
    return runtime;
}
