#pragma once
// RenderNode: what the render loops read of each visible renderer, a plain
// record so the render thread never touches the renderers; the view a fill
// gets of one visible item, and the bump memory fills take materials and
// custom data from. The queue that holds the nodes and its preparation are
// the cameras' (RenderNodeQueue).
//
// Threading: a RenderNodeBuffer belongs to one job (or the main thread).
#include <cstdint>
#include <vector>

#include "Runtime/culling/BaseRenderer.h"

class SharedMaterialData;
struct InstancingLayout;
struct SceneNode;

struct RenderNodeMaterial
{
    SharedMaterialData* shared = nullptr;
    int32_t customRenderQueue = -1;
};

// Draws one node: the pass result is the vertex channel mask the pass reads;
// subMesh picks the node's geometry range.
using RenderNodeCallback = void (*)(RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t passResult, uint32_t subMesh);
using RenderNodeCleanup = void (*)(RenderNodeQueue& queue, uint32_t nodeIndex);

// One node of a run and the geometry range it draws.
struct RenderNodeRunEntry
{
    uint32_t node = 0;
    uint32_t subMesh = 0;
};
// Draws a run of nodes that share one pass, its renderer type's callbacks and
// batching key (the pass result as for RenderNodeCallback); dynamicBatching:
// the loop lets the run's small meshes be merged into dynamic batches;
// instancing: the pass's per-instance layout when the run is to be drawn
// instanced (its nodes asked for it and the pass's program declares
// per-instance arrays), else null.
using RenderNodeRunCallback = void (*)(RenderNodeQueue& queue, const RenderNodeRunEntry* entries, uint32_t count,
                                       uint32_t passResult, bool dynamicBatching, const InstancingLayout* instancing);

struct RenderNode
{
    Matrix4x4f worldMatrix;
    Matrix4x4f previousWorldMatrix;
    AABB worldBounds;
    AABB localBounds;
    int32_t transformType = 0;
    RendererSettings settings;
    int32_t nodeKind = 0;
    int32_t layer = 0;
    int32_t materialCount = 0;
    int32_t staticBatchKey = 0;
    float lodFade = 0.0f;
    int32_t sortingDistanceBias = 0;
    int32_t propertyKeys[2] = {0, 0};
    int16_t lightProbeProxyIndex = -1;
    int16_t canvasOrder = 0;
    int16_t reflectionProbeIndices[2] = {-1, -1};
    RenderNodeMaterial* materials = nullptr;
    void* customData = nullptr;
    RenderNodeCallback customRender = nullptr;
    RenderNodeCallback drawCallbacks[2] = {nullptr, nullptr};
    RenderNodeCleanup cleanup = nullptr;
    // Null: the nodes of a run are drawn one by one.
    RenderNodeRunCallback runDraw = nullptr;
    int32_t batchingKey[2] = {0, 0};
    int32_t rendererInstanceID = 0;
    BaseRenderer* renderer = nullptr;
    // Callback nodes: the render queue the callback runs at.
    int32_t callbackQueue = 0;
};

// A fill's view of one visible item and where its extra memory comes from.
struct RenderNodeFillItem
{
    BaseRenderer* renderer = nullptr;
    float lodFade = 0.0f;
    const SceneNode* sceneNode = nullptr;
    // The job's (or main thread's) buffer for materials and custom data.
    class RenderNodeBuffer* buffer = nullptr;
    // True in preparation jobs: materials are looked up among loaded objects
    // only, and a fill that cannot complete defers the item.
    bool inJob = false;
    // The node the fill writes.
    uint32_t nodeIndex = 0;
    // The default material, found on the main thread before the jobs start.
    class Material* defaultMaterial = nullptr;
};

// Bump memory for the materials and custom data of nodes, in pages of at least
// 32 KB; freed with the queue.
class RenderNodeBuffer
{
public:
    RenderNodeBuffer() = default;
    ~RenderNodeBuffer();
    RenderNodeBuffer(const RenderNodeBuffer&) = delete;
    RenderNodeBuffer& operator=(const RenderNodeBuffer&) = delete;
    // size rounded up to a multiple of 8.
    void* Allocate(size_t size);
    // Forgets every allocation: the first page is kept for the next user, the
    // others are freed.
    void Reset();

private:
    std::vector<uint8_t*> m_Pages;
    size_t m_Used = 0;
    size_t m_PageSize = 0;
    size_t m_FirstPageSize = 0;
};
