/*
 * Gathers the line and trail builds of one camera pass into a single block of job memory and hands
 * them to the device as one fill. Add reserves a slot and stamps the renderer's cache; Submit
 * passes the block on and stores the chunk handle in those caches; the fill then runs each job's
 * build function and drops its references. FillLineRenderNode copies a renderer's build data into
 * a render node for the draw callback. Submit gives up the block, so Add must not follow it.
 */
#include "Runtime/renderers/LineRenderData.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/renderers/DrawRoutines.h"
#include "Runtime/renderers/LineGeometry.h"
#include "Runtime/renderers/LineParameters.h"
#include "Runtime/renderers/LineRenderer.h"

// The fills' array and their records in one block of job memory; the combine
// step of the device's fill frees it.
struct LineGeometryBatch::Block
{
    GeometryJobHeader* fills;
    LineGeometryJob* jobs;
};

namespace
{
bool LineMatrixWordsEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // Bits are compared, not float values: 0.0 against -0.0 counts as a change and costs a
    // rebuild, while a NaN with the same bits counts as equal.
    return std::memcmp(&a, &b, sizeof(Matrix4x4f)) == 0;
}

void LineGeometryFill(void* fills, uint32_t index)
{
    GeometryJobHeader& fill = static_cast<GeometryJobHeader*>(fills)[index];
    LineGeometryJob& job = *static_cast<LineGeometryJob*>(fill.userData);
    // A chunk the device could not provide leaves nothing to write into.
    if (fill.vertexData != nullptr && job.build != nullptr)
        job.build(job, static_cast<LineVertex*>(fill.vertexData));
    // Both references are dropped even when nothing was written, or the shared objects would leak.
    // The label is an argument, so it is read before Unref can free the object.
    job.parameters->Unref(job.parameters->GetMemoryLabel());
    job.points->Unref(job.pointsLabel);
    job.parameters = nullptr;
    job.points = nullptr;
}

void LineGeometryRelease(void* fills)
{
    // The block starts with the fills array.
    VELTO_FREE(kMemTempJobAlloc, fills);
}
} // namespace

bool IsLineGeometryCurrent(const LineGeometryCache& cache, int32_t pointCount, const LineCameraState& camera,
                           const DynamicVBO& vbo)
{
    return vbo.IsChunkHandleValid(cache.chunk) && cache.builtPointCount == pointCount &&
           cache.builtCullingMask == camera.cullingMask &&
           LineMatrixWordsEqual(cache.builtView, camera.worldToCamera) &&
           LineMatrixWordsEqual(cache.builtClip, camera.worldToClip);
}

LineGeometryBatch::LineGeometryBatch(int32_t capacity)
    : m_Capacity(capacity > 0 ? capacity : 0)
{
    if (m_Capacity == 0)
        return;
    const size_t count = size_t(m_Capacity);
    // Headers come first and jobs behind them: a capacity of 3 gives three headers, then three
    // jobs. LineGeometryRelease can therefore free both through the fills pointer.
    const size_t bytes = count * sizeof(GeometryJobHeader) + count * sizeof(LineGeometryJob);
    uint8_t* memory = static_cast<uint8_t*>(VELTO_MALLOC(kMemTempJobAlloc, bytes));
    if (memory == nullptr)
    {
        m_Capacity = 0;
        return;
    }
    m_Block = new Block{reinterpret_cast<GeometryJobHeader*>(memory),
                        reinterpret_cast<LineGeometryJob*>(memory + count * sizeof(GeometryJobHeader))};
    // Kept outside the job block, since Submit still walks this array after the block has passed
    // to the device.
    m_Caches = new LineGeometryCache*[count];
}

LineGeometryBatch::~LineGeometryBatch()
{
    // Submit sets fills to null, so this branch runs only while the batch still owns the jobs.
    if (m_Block != nullptr && m_Block->fills != nullptr)
    {
        // Not submitted: give back the references the jobs hold.
        for (int32_t i = 0; i < m_Count; ++i)
        {
            LineGeometryJob& job = m_Block->jobs[i];
            if (job.parameters != nullptr)
                job.parameters->Unref(job.parameters->GetMemoryLabel());
            if (job.points != nullptr)
                job.points->Unref(job.pointsLabel);
            job.~LineGeometryJob();
        }
        VELTO_FREE(kMemTempJobAlloc, m_Block->fills);
    }
    delete m_Block;
    delete[] m_Caches;
}

LineGeometryJob* LineGeometryBatch::Add(LineGeometryCache& cache, int32_t pointCount, uint32_t vertexCount,
                                        const LineCameraState& camera)
{
    if (m_Count >= m_Capacity)
        return nullptr;
    const int32_t i = m_Count++;
    // The block is raw memory, so both records are constructed in place. The job's object pointers
    // stay null until the caller sets them, which the destructor allows for.
    GeometryJobHeader* fill = new (&m_Block->fills[i]) GeometryJobHeader();
    LineGeometryJob* job = new (&m_Block->jobs[i]) LineGeometryJob();
    fill->stride = sizeof(LineVertex);
    fill->vertexCount = vertexCount;
    fill->indexCount = 0;
    fill->userData = job;
    job->vertexCount = vertexCount;
    job->pointCount = pointCount;
    // The offset is the byte total of the jobs added before. With 24-byte vertices, jobs of 10 and
    // 6 vertices get offsets 0 and 240, and the total becomes 384.
    cache.vertexOffset = int32_t(m_VertexBytes);
    m_VertexBytes += vertexCount * uint32_t(sizeof(LineVertex));
    cache.builtPointCount = pointCount;
    cache.builtCullingMask = camera.cullingMask;
    cache.builtView = camera.worldToCamera;
    cache.builtClip = camera.worldToClip;
    m_Caches[i] = &cache;
    return job;
}

void LineGeometryBatch::Submit(GfxDevice& device)
{
    if (m_Count == 0 || m_Block == nullptr)
        return;
    DynamicVBOChunkHandle chunk;
    GeometryJobHeader* fills = m_Block->fills;
    // From here the combine step owns the block.
    m_Block->fills = nullptr;
    device.ScheduleDynamicGeometryJobs(&LineGeometryFill, &LineGeometryRelease, fills, m_Count, kPrimitiveTriangleStrip,
                                       &chunk);
    for (int32_t i = 0; i < m_Count; ++i)
        m_Caches[i]->chunk = chunk;
}

LineCameraState GetLineCameraState(const void* camera, const void* worldToCamera)
{
    LineCameraState state;
    state.worldToCamera.MakeIdentity();
    state.worldToClip.MakeIdentity();
    if (camera == nullptr)
        return state;
    const Camera& c = *static_cast<const Camera*>(camera);
    state.cullingMask = int32_t(c.GetCullingMask());
    // An override replaces only the view matrix; the clip matrix still comes from the camera.
    state.worldToCamera =
        worldToCamera != nullptr ? *static_cast<const Matrix4x4f*>(worldToCamera) : c.GetWorldToCameraMatrix();
    state.worldToClip = c.GetWorldToClipMatrix();
    return state;
}

namespace
{
// The pass result is the channel mask the pass reads.
void DrawLineRenderNodeCallback(RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t passResult, uint32_t)
{
    LineRenderer::DrawRenderNode(GetGfxDevice(), queue, nodeIndex, passResult);
}
} // namespace

int32_t FillLineRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item, LineRenderDataGetter getData)
{
    LineRenderData data;
    getData(*item.renderer, data);
    // Tested before the node is touched, so this exit has nothing to release.
    if (data.vertexCount == 0)
        return -1;
    RenderNode& node = queue.GetNode(item.nodeIndex);
    FillRenderNodeCommon(*item.renderer, node, item.lodFade);
    if (!FillRenderNodeMaterials(*item.renderer, item, node))
    {
        ReleaseRenderNode(node);
        return -2; // deferred to the main thread
    }
    // The node keeps this pointer after the function returns, so the local record is copied into
    // the fill's buffer.
    auto* stored = static_cast<LineRenderData*>(item.buffer->Allocate(sizeof(LineRenderData)));
    *stored = data;
    node.customData = stored;
    node.customRender = &DrawLineRenderNodeCallback;
    node.drawCallbacks[0] = &DrawLineRenderNodeCallback;
    node.drawCallbacks[1] = nullptr;
    node.cleanup = nullptr;
    node.nodeKind = 1; // custom geometry of its renderer type
    return int32_t(item.nodeIndex);
}
