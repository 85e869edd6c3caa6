/*
 * Keeps short-lived renderers, chiefly canvas batches, in one list per camera or in one global
 * list, and turns them into render nodes. Creating a batch takes references on its buffers, ties
 * it to its canvas through a user link and hands it to a list that deletes it later. Draw ranges
 * are added afterwards. Filling a node copies the batch's state into queue memory with references
 * of its own, so drawing and cleanup work without the renderer. A canvas can strip its batches
 * early; such a batch stays listed but yields no node. The end of the file builds the shared
 * scene's node queue.
 */
#include "Runtime/camera/IntermediateRenderer.h"

#include <cmath>
#include <new>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/core/Containers/RecycledPool.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Utilities/BlockPool.h"
#include "Runtime/graphics/mesh/SharedMeshRenderingData.h"

namespace
{
// Transform type bits of a matrix: 1 uniform scale, 2 non-uniform scale,
// 4 odd negative scale; scales within the tolerance of each other (or of 1)
// count as equal.
int32_t IntermediateTransformType(const Matrix4x4f& m, float tolerance)
{
    // The matrix is column-major, so elements 0-2, 4-6 and 8-10 are the three axes and their
    // lengths are the scales. A length loses its sign, which is why mirroring is read from the
    // determinant below.
    const float sx = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const float sy = std::sqrt(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]);
    const float sz = std::sqrt(m[8] * m[8] + m[9] * m[9] + m[10] * m[10]);
    const float determinant =
        m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) + m[8] * (m[1] * m[6] - m[2] * m[5]);
    // Scale (2, 2, 2) gives 1, (1, 1, 2) gives 2 and (-1, 1, 1) gives 4. Bits 1 and 2 never occur
    // together, but 4 can join either: (-2, 2, 2) gives 5.
    int32_t type = determinant < 0.0f ? 4 : 0;
    if (std::fabs(sx - sy) > tolerance || std::fabs(sx - sz) > tolerance)
        type |= 2;
    else if (std::fabs(sx - 1.0f) > tolerance)
        type |= 1;
    return type;
}

// Draws from the node's own copy of the batch and never touches the renderer. Each range is a
// separate draw call, since each may carry its own property sheet, which has to be set before its
// draw.
void CanvasBatchDraw(RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t passResult, uint32_t)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const auto* data = static_cast<const CanvasBatchNodeData*>(node.customData);
    GfxDevice* device = CurrentGfxDevice();
    if (data == nullptr || device == nullptr)
        return;
    VertexStream stream;
    stream.buffer = data->vertexBuffer != nullptr ? data->vertexBuffer->m_Buffer : nullptr;
    stream.stride = data->stride;
    for (uint32_t i = 0; i < data->rangeCount; ++i)
    {
        if (data->ranges[i].properties != nullptr)
            device->SetShaderPropertiesCopied(*static_cast<const ShaderPropertySheet*>(data->ranges[i].properties));
        device->DrawBuffers(data->indexBuffer != nullptr ? data->indexBuffer->m_Buffer : nullptr, &stream, 1,
                            &data->ranges[i].range, 1, data->declaration, passResult);
    }
}

// Gives back the references FillRenderNode took: both buffers and the property object of each
// range. The data block itself is not freed here, as it came from the fill item's buffer.
void CanvasBatchCleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    auto* data = static_cast<CanvasBatchNodeData*>(node.customData);
    if (data == nullptr)
        return;
    if (data->vertexBuffer != nullptr)
        data->vertexBuffer->UnrefAndDelete();
    if (data->indexBuffer != nullptr)
        data->indexBuffer->UnrefAndDelete();
    for (uint32_t i = 0; i < data->rangeCount; ++i)
        if (data->ranges[i].properties != nullptr)
            data->ranges[i].properties->UnrefAndDelete();
    // With the pointer cleared, a second cleanup of the same node returns early instead of
    // dropping the references twice.
    node.customData = nullptr;
}
} // namespace

// ---- IntermediateRenderer ----

IntermediateRenderer::IntermediateRenderer(int32_t type)
    : BaseRenderer(type)
{
}

IntermediateRenderer::~IntermediateRenderer()
{
    // Counterpart of the BecameVisible call that ends Initialize.
    BecameInvisible();
}

int32_t IntermediateRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item)
{
    return FillRenderNodeDefault(queue, item);
}

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, int32_t materialInstanceID,
                                      int32_t layer, int32_t shadowCasting, bool receiveShadows)
{
    m_Material = materialInstanceID;
    // A layer outside 0 to 31 falls back to 0, so 32 and -1 both end up on layer 0.
    m_Layer = layer >= 0 && layer < 32 ? layer : 0;
    uint32_t& flags = m_Data.settings.flags;
    // Bits 6 to 11 are emptied first because the new values are or-ed in. The shadow mode is
    // masked to two bits so that a larger value cannot spill into neighbouring flags.
    flags &= ~(0x3fu << 6);
    flags |= (static_cast<uint32_t>(shadowCasting) & 3u) << kRendererShadowCastingShift;
    if (receiveShadows)
        flags |= kRendererReceiveShadows;
    m_Data.worldMatrix = matrix;
    m_Data.transformType = IntermediateTransformType(matrix, 1e-5f);
    m_Data.localBounds = localBounds;
    // World bounds come from the matrix and the local box, and must be ready before the renderer
    // joins a list, because the list stores its own copy.
    TransformAxisAlignedBox(localBounds, matrix, m_Data.worldBounds);
    BecameVisible();
}

// ---- CanvasBatchIntermediateRenderer ----

namespace
{
// Rounds the object size up to a multiple of 16, the last argument given to the pool: 200 bytes
// would become (200 + 15) / 16 * 16 = 208.
constexpr uint32_t kCanvasBatchBlockSize =
    static_cast<uint32_t>((sizeof(CanvasBatchIntermediateRenderer) + 15) / 16 * 16);
size_t s_CanvasBatchBlocksInUse = 0;

// Made on first use, before the scene-wide list (which asks for it first),
// so it outlives every list that may still delete renderers at exit.
BlockPool& CanvasBatchRendererPool()
{
    static BlockPool s_Pool(kMemRenderer, "CanvasBatchIntermediateRenderer", kCanvasBatchBlockSize, 64 * 1024, 16);
    return s_Pool;
}
} // namespace

size_t CanvasBatchRendererPoolBlocksInUse()
{
    return s_CanvasBatchBlocksInUse;
}

void* CanvasBatchIntermediateRenderer::operator new(size_t size)
{
    // A failed pool allocation becomes bad_alloc, so the new expression never yields null and the
    // counter only rises for blocks really handed out.
    void* block = CanvasBatchRendererPool().Allocate(static_cast<uint32_t>(size));
    if (block == nullptr)
        throw std::bad_alloc();
    ++s_CanvasBatchBlocksInUse;
    return block;
}

void CanvasBatchIntermediateRenderer::operator delete(void* block)
{
    if (block == nullptr)
        return;
    CanvasBatchRendererPool().Free(block);
    --s_CanvasBatchBlocksInUse;
}

CanvasBatchIntermediateRenderer::CanvasBatchIntermediateRenderer()
    : IntermediateRenderer(kRendererCanvasBatch)
{
    // The back pointer lets code walking a canvas's user list get from a link to its renderer.
    m_CanvasLink.renderer = this;
}

// The returned pointer belongs to the list it was added to, which deletes it in Clear; callers may
// add ranges but must not delete it. Until AddDrawRange is called the batch yields no render node.
CanvasBatchIntermediateRenderer* CanvasBatchIntermediateRenderer::Create(
    UserList* canvasUsers, SharedGfxBuffer* vertexBuffer, VertexDeclaration* declaration, uint32_t stride,
    SharedGfxBuffer* indexBuffer, const Matrix4x4f& matrix, int32_t materialInstanceID, const AABB& bounds,
    int32_t layer, int32_t shadowCasting, uint64_t sortingValue, int16_t counter, Camera* camera)
{
    auto* renderer = new CanvasBatchIntermediateRenderer();
    if (canvasUsers != nullptr)
        canvasUsers->AddUser(renderer->m_CanvasLink);
    if (vertexBuffer != nullptr)
        vertexBuffer->AddRef();
    if (indexBuffer != nullptr)
        indexBuffer->AddRef();
    renderer->m_VertexBuffer = vertexBuffer;
    renderer->m_IndexBuffer = indexBuffer;
    renderer->m_Declaration = declaration;
    renderer->m_Stride = stride;
    renderer->m_SortingValue = sortingValue;
    renderer->m_CanvasOrder = counter;
    // Only the low 32 bits go into the settings that reach the render node: 0x0000000500000007
    // becomes 7. The full value stays in m_SortingValue.
    renderer->m_Data.settings.sortingValue = static_cast<int32_t>(static_cast<uint32_t>(sortingValue));
    // Has to come before the list's Add, which copies the layer, shadow mode and world bounds at
    // that moment.
    renderer->Initialize(matrix, bounds, materialInstanceID, layer, shadowCasting, false);
    if (camera != nullptr)
    {
        renderer->m_CameraID = camera->GetInstanceID();
        camera->GetIntermediateRenderers().Add(renderer);
    }
    else
        GetGlobalIntermediateRenderers().Add(renderer);
    return renderer;
}

// Strips the canvas's batches that belong to one camera and returns how many. The renderers are
// not deleted: they stay in their list without ranges, so FillRenderNode skips them until the list
// is cleared.
int32_t CanvasBatchIntermediateRenderer::ReleaseCanvasBatchesFor(UserList& canvasUsers, int32_t cameraID)
{
    int32_t released = 0;
    size_t i = 0;
    while (i < canvasUsers.GetCount())
    {
        auto* link = static_cast<CanvasLink*>(canvasUsers.GetOtherNode(i));
        if (link == nullptr || link->renderer->m_CameraID != cameraID)
        {
            ++i;
            continue;
        }
        // The unlink moves the last entry into place i: look at i again.
        link->Clear();
        link->renderer->ReleaseResources();
        ++released;
    }
    return released;
}

CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    // Unlinks first so that the canvas's user list keeps no pointer into a destroyed object.
    m_CanvasLink.Clear();
    ReleaseResources();
}

void CanvasBatchIntermediateRenderer::DetachAllFromCanvas(UserList& canvasUsers)
{
    // Each unlink moves the last entry into the removed place: take from the end.
    while (canvasUsers.GetCount() > 0)
    {
        const size_t last = canvasUsers.GetCount() - 1;
        auto* link = static_cast<CanvasLink*>(canvasUsers.GetOtherNode(last));
        if (link == nullptr)
        {
            // An entry without a link cannot unlink itself, so it is removed by index; otherwise
            // the count would never fall and the loop would not end.
            canvasUsers.RemoveAt(static_cast<int32_t>(last));
            continue;
        }
        link->Clear();
        link->renderer->ReleaseResources();
    }
}

// Drops the renderer's own references and leaves null buffers and zero ranges, so a repeated call,
// such as the destructor's after a canvas detach, does nothing. Nodes already filled keep their
// own references.
void CanvasBatchIntermediateRenderer::ReleaseResources()
{
    if (m_VertexBuffer != nullptr)
        m_VertexBuffer->UnrefAndDelete();
    if (m_IndexBuffer != nullptr)
        m_IndexBuffer->UnrefAndDelete();
    m_VertexBuffer = nullptr;
    m_IndexBuffer = nullptr;
    for (size_t i = 0; i < m_RangeCount; ++i)
        if (Range& range = RangeAt(i); range.properties != nullptr)
            range.properties->UnrefAndDelete();
    m_ExtraRanges.clear();
    m_RangeCount = 0;
}

void CanvasBatchIntermediateRenderer::AddDrawRange(const DrawRange& range, ThreadSharedObject* properties)
{
    if (properties != nullptr)
        properties->AddRef();
    // The first kInlineRanges ranges sit in the object and later ones spill into the vector, so
    // range number kInlineRanges lands in m_ExtraRanges[0]. The reference taken above is held
    // until ReleaseResources.
    if (m_RangeCount < kInlineRanges)
        m_InlineRanges[m_RangeCount] = {range, properties};
    else
        m_ExtraRanges.push_back({range, properties});
    ++m_RangeCount;
}

// Returns the node index, or a negative value when no node was made. Both early exits come before
// any reference is taken, so there is nothing to undo.
int32_t CanvasBatchIntermediateRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item)
{
    if (m_RangeCount == 0)
        return -1;
    const int32_t index = FillRenderNodeDefault(queue, item);
    if (index < 0)
        return index;
    RenderNode& node = queue.GetNode(static_cast<uint32_t>(index));
    auto* data = static_cast<CanvasBatchNodeData*>(item.buffer->Allocate(sizeof(CanvasBatchNodeData)));
    auto* ranges = static_cast<Range*>(item.buffer->Allocate(sizeof(Range) * m_RangeCount));
    for (size_t i = 0; i < m_RangeCount; ++i)
    {
        // Each copied range takes its own property reference, so releasing the renderer's ranges
        // before the node is drawn leaves the node's copy valid.
        ranges[i] = RangeAt(i);
        if (ranges[i].properties != nullptr)
            ranges[i].properties->AddRef();
    }
    if (m_VertexBuffer != nullptr)
        m_VertexBuffer->AddRef();
    if (m_IndexBuffer != nullptr)
        m_IndexBuffer->AddRef();
    *data = {m_VertexBuffer, m_IndexBuffer, m_Stride, m_Declaration, static_cast<uint32_t>(m_RangeCount), ranges};
    node.customData = data;
    node.settings.sortingValue = m_Data.settings.sortingValue;
    node.canvasOrder = m_CanvasOrder;
    node.customRender = &CanvasBatchDraw;
    node.drawCallbacks[0] = &CanvasBatchDraw;
    // Balances every AddRef made above; without it the buffers and property objects would never be
    // released.
    node.cleanup = &CanvasBatchCleanup;
    return index;
}

// ---- IntermediateRenderers ----

IntermediateRenderers::IntermediateRenderers(MemoryLabel label)
    : m_Nodes(label)
    , m_Bounds(label)
{
}

IntermediateRenderers::~IntermediateRenderers()
{
    Clear(0);
}

// Takes ownership of the renderer. Nodes and bounds are parallel arrays, so both must grow
// together. The values are copied here, and later changes to the renderer do not reach them.
void IntermediateRenderers::Add(IntermediateRenderer* renderer)
{
    SceneNode node;
    node.renderer = renderer;
    node.layer = static_cast<uint32_t>(renderer->GetLayer());
    // Moves the two-bit shadow mode into the top bits of the node flags: mode 1 becomes 0x40000000
    // and mode 3 becomes 0xC0000000.
    node.flags = ((renderer->GetRendererData().settings.flags >> kRendererShadowCastingShift) & 3u) << 30;
    m_Nodes.PushBack(node);
    m_Bounds.PushBack(renderer->GetRendererData().worldBounds);
}

IntermediateRenderer* IntermediateRenderers::GetRenderer(size_t index) const
{
    return static_cast<IntermediateRenderer*>(m_Nodes[index].renderer);
}

// Deletes the renderers from index first onward and keeps the earlier ones. With five entries and
// first = 3, entries 3 and 4 go and both arrays shrink to 3; a first at or past the end changes
// nothing.
void IntermediateRenderers::Clear(size_t first)
{
    for (size_t i = first; i < m_Nodes.size(); ++i)
        delete m_Nodes[i].renderer;
    if (first < m_Nodes.size())
    {
        m_Nodes.Resize(first);
        m_Bounds.Resize(first);
    }
}

IntermediateRenderers& GetGlobalIntermediateRenderers()
{
    // Called only to construct the pool first. Function statics are destroyed in reverse order, so
    // the list's destructor can still return blocks to it.
    CanvasBatchRendererPool();
    static IntermediateRenderers s_Renderers(kMemRenderer);
    return s_Renderers;
}

void ClearGlobalIntermediateRenderers()
{
    GetGlobalIntermediateRenderers().Clear(0);
}

// ---- SharedRendererScene ----

void* SharedRendererScene::operator new(size_t size)
{
    return RecycledBlocks<SharedRendererScene>::Take(size);
}

void SharedRendererScene::operator delete(void* block, size_t size)
{
    // The block goes back with its size, the same value that Take was given.
    RecycledBlocks<SharedRendererScene>::GiveBack(block, size);
}

// Fills the node queue from the culling output, then blocks until the light sync point is done, so
// no scene is handed out while that work is pending. The sorting groups are copied last, giving
// the scene its own set.
SharedRendererScene::SharedRendererScene(CameraCullingOutput& output)
    : nodes(kMemTempJobAlloc)
    , commandBufferNodes(kMemTempJobAlloc)
{
    PrepareRenderNodeQueue(output, 3, nodes);
    WaitJobSyncPoint(output.lightSync);
    SortingGroupTable::Get().CopyTo(sortingGroups);
}
