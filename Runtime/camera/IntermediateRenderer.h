#pragma once
// Intermediate renderers: renderers made for one frame (in this system a
// canvas batch) that take part in culling and become render nodes like scene
// renderers; the IntermediateRenderers lists culling reads (one scene-wide,
// one per camera); and the SharedRendererScene, the per-render snapshot of a
// camera's culling result (its render node queues) shared by reference count.
// Lists and pools: main thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/culling/BaseRenderer.h"
#include "Runtime/objects/SortingGroupTable.h"
#include "Runtime/objects/UserList.h"

class SharedGfxBuffer;
struct VertexDeclaration;

class IntermediateRenderer : public BaseRenderer
{
public:
    explicit IntermediateRenderer(int32_t type);
    ~IntermediateRenderer() override;

    // Stores the material, the layer (below 32, else 0), the shadow settings,
    // the matrix with its transform type and both bounds; then marks the
    // renderer visible.
    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int32_t materialInstanceID, int32_t layer,
                    int32_t shadowCasting, bool receiveShadows);

    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item) override;
    int32_t GetLayer() const override { return m_Layer; }
    int32_t GetMaterialCount() const override { return 1; }
    int32_t GetMaterialInstanceID(int32_t) const override { return m_Material; }
    uint32_t GetLayerMask() const { return 1u << m_Layer; }

private:
    int32_t m_Material = 0;
    int32_t m_Layer = 0;
};

// One batch of a canvas for one camera (or for all): shared vertex and index
// buffers and its draw ranges. Objects come from the pool
// "CanvasBatchIntermediateRenderer" (deleting one returns it there). The
// renderer links itself into the users list of the canvas it was made from;
// the canvas's cleanup unlinks it and has it release its buffers, so a batch
// that outlives its canvas draws nothing.
class CanvasBatchIntermediateRenderer : public IntermediateRenderer
{
public:
    struct Range
    {
        DrawRange range;
        ThreadSharedObject* properties = nullptr;
    };

    // canvasUsers may be null (no canvas to follow). The 64-bit sorting value
    // is kept whole; the render node's 32-bit sorting field gets its low
    // half, and counter (the batch's position among the canvas batches handed
    // to this camera) goes into the node's canvas order.
    static CanvasBatchIntermediateRenderer*
    Create(UserList* canvasUsers, SharedGfxBuffer* vertexBuffer, VertexDeclaration* declaration, uint32_t stride,
           SharedGfxBuffer* indexBuffer, const Matrix4x4f& matrix, int32_t materialInstanceID, const AABB& bounds,
           int32_t layer, int32_t shadowCasting, uint64_t sortingValue, int16_t counter, class Camera* camera);
    ~CanvasBatchIntermediateRenderer() override;

    static void* operator new(size_t size);
    static void operator delete(void* block);

    void AddDrawRange(const DrawRange& range, ThreadSharedObject* properties);
    // With no draw ranges no node is written (answers -1).
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item) override;
    // Releases the buffers and the ranges' property sets (the canvas asset went away).
    void ReleaseResources();
    size_t GetRangeCount() const { return m_RangeCount; }
    uint64_t GetSortingValue64() const { return m_SortingValue; }
    int16_t GetCanvasOrder() const { return m_CanvasOrder; }
    bool IsLinkedToCanvas() const { return m_CanvasLink.IsLinked(); }
    // The camera whose list the renderer went into (0: the scene-wide list).
    int32_t GetCameraID() const { return m_CameraID; }

    // Empties (and unlinks) the canvas's batch renderers waiting in this
    // camera's list, so that a canvas handed to the camera again draws only
    // from its latest hand-over. Answers how many there were.
    static int32_t ReleaseCanvasBatchesFor(UserList& canvasUsers, int32_t cameraID);

    // The canvas's cleanup: unlinks every batch renderer of the list (without
    // a message) and has each release its buffers.
    static void DetachAllFromCanvas(UserList& canvasUsers);

private:
    // The node in the canvas's users list; it knows its renderer, since the
    // list hands out nodes only.
    struct CanvasLink : UserListNode
    {
        CanvasBatchIntermediateRenderer* renderer = nullptr;
    };

    CanvasBatchIntermediateRenderer();
    SharedGfxBuffer* m_VertexBuffer = nullptr;
    SharedGfxBuffer* m_IndexBuffer = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
    uint32_t m_Stride = 0;
    uint64_t m_SortingValue = 0;
    int16_t m_CanvasOrder = 0;
    int32_t m_CameraID = 0;
    CanvasLink m_CanvasLink;
    // The renderer is made anew each frame (from the pool): the first ranges
    // sit in it, so a canvas batch of few sheets allocates nothing.
    static constexpr size_t kInlineRanges = 4;
    Range& RangeAt(size_t index)
    {
        return index < kInlineRanges ? m_InlineRanges[index] : m_ExtraRanges[index - kInlineRanges];
    }
    Range m_InlineRanges[kInlineRanges] = {};
    std::vector<Range> m_ExtraRanges;
    size_t m_RangeCount = 0;
};

// Blocks handed out by the renderers' pool and not yet returned (test access).
size_t CanvasBatchRendererPoolBlocksInUse();

// The node custom record of a canvas batch.
struct CanvasBatchNodeData
{
    SharedGfxBuffer* vertexBuffer;
    SharedGfxBuffer* indexBuffer;
    uint32_t stride;
    VertexDeclaration* declaration;
    uint32_t rangeCount;
    CanvasBatchIntermediateRenderer::Range* ranges;
};

class IntermediateRenderers
{
public:
    explicit IntermediateRenderers(MemoryLabel label);
    ~IntermediateRenderers();
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;

    void Add(IntermediateRenderer* renderer);
    // Deletes the renderers from index first to the end.
    void Clear(size_t first);
    size_t GetCount() const { return m_Nodes.size(); }
    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    IntermediateRenderer* GetRenderer(size_t index) const;

private:
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
};

// The scene-wide list (culling reads it as the third source).
IntermediateRenderers& GetGlobalIntermediateRenderers();
void ClearGlobalIntermediateRenderers();

class SharedRendererScene : public ThreadSharedObject
{
public:
    // Prepares the first queue from the output with projectors and probes.
    explicit SharedRendererScene(CameraCullingOutput& output);
    // One is made each render and deleted by whichever thread lets go last:
    // the blocks are kept from render to render.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);

    RenderNodeQueue nodes;
    RenderNodeQueue commandBufferNodes;
    // Sorting groups, indexed by a node's sorting-group index (bits 12-31 of
    // its key): the group's bounds and sorting value replace the node's. A
    // copy of the sorting-group table taken when the scene is built.
    using SortingGroup = SortingGroupEntry;
    std::vector<SortingGroup> sortingGroups;

protected:
    ~SharedRendererScene() override = default;
};
