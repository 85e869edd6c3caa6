#pragma once
// What the line and trail renderers share besides LineParameters: the record
// of a renderer's last geometry build, the node data its draw callbacks read,
// and the per-camera preparation that rebuilds changed geometry into one
// dynamic-buffer chunk with one asynchronous fill.
//
// Threading: preparation on the main thread; the fills run on job threads and
// read only their job record and the shared objects it holds references to.
#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/memory/MemoryLabels.h"

class BaseRenderer;
class GfxDevice;
class LineParameters;
class ThreadSharedObject;
struct LineVertex;

// A renderer's last build. The chunk starts empty, so the first pass builds.
struct LineGeometryCache
{
    DynamicVBOChunkHandle chunk;
    int32_t vertexOffset = 0; // bytes from the chunk's first vertex
    Matrix4x4f builtView;
    Matrix4x4f builtClip;
    int32_t builtPointCount = 0;
    int32_t builtCullingMask = 0;
};

// The node data of a line or trail render node.
struct LineRenderData
{
    DynamicVBOChunkHandle chunk;
    int32_t vertexOffset = 0;
    Matrix4x4f builtView;
    Matrix4x4f builtClip;
    int32_t builtPointCount = 0;
    int32_t builtCullingMask = 0;
    int32_t vertexCount = 0;
};

// The camera inputs of a preparation pass.
struct LineCameraState
{
    int32_t cullingMask = 0;
    Matrix4x4f worldToCamera;
    Matrix4x4f worldToClip;
};

// One renderer's build, filled on the main thread. The job owns one reference
// to parameters and to points until its fill has run.
struct LineGeometryJob
{
    using BuildFunction = void (*)(const LineGeometryJob& job, LineVertex* out);
    BuildFunction build = nullptr;
    LineParameters* parameters = nullptr;
    ThreadSharedObject* points = nullptr;
    MemoryLabel pointsLabel = kMemRenderer;
    Matrix4x4f toBuildSpace;
    Matrix4x4f toWorld;
    int32_t pointCount = 0; // stored points (lines) or ring count (trails)
    bool loop = false;
    int32_t oldestIndex = 0;
    Vector3f currentPosition;
    uint32_t vertexCount = 0;
};

struct RenderNodeFillItem;
class RenderNodeQueue;

// The camera state of a geometry-preparation callback: (camera, its
// world-to-camera matrix or null).
LineCameraState GetLineCameraState(const void* camera, const void* worldToCamera);

// The render-node fill of line and trail renderers: the common fill and the
// materials, a LineRenderData from the fill's buffer (filled by getData), and
// the line draw callback. -1 without geometry (vertexCount 0); a job whose
// materials are not loaded defers the item.
using LineRenderDataGetter = void (*)(const BaseRenderer& renderer, LineRenderData& out);
int32_t FillLineRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item, LineRenderDataGetter getData);

// True when the cache's chunk is still valid and the point count, culling
// mask and both matrices (as raw words) equal those of this pass.
bool IsLineGeometryCurrent(const LineGeometryCache& cache, int32_t pointCount, const LineCameraState& camera,
                           const DynamicVBO& vbo);

// Collects the builds of one preparation pass and submits them as one fill.
class LineGeometryBatch
{
public:
    explicit LineGeometryBatch(int32_t capacity);
    ~LineGeometryBatch();
    LineGeometryBatch(const LineGeometryBatch&) = delete;
    LineGeometryBatch& operator=(const LineGeometryBatch&) = delete;

    // The job to fill for cache; the cache receives the vertex offset, the
    // point count, the camera's mask and matrices now and the chunk at Submit.
    LineGeometryJob* Add(LineGeometryCache& cache, int32_t pointCount, uint32_t vertexCount,
                         const LineCameraState& camera);
    int32_t GetCount() const { return m_Count; }
    // One asynchronous fill (triangle strips) on the device; nothing without
    // jobs. The job memory is freed by the fill's combine step.
    void Submit(GfxDevice& device);

private:
    struct Block;
    Block* m_Block = nullptr;
    LineGeometryCache** m_Caches = nullptr;
    int32_t m_Capacity = 0;
    int32_t m_Count = 0;
    uint32_t m_VertexBytes = 0;
};
