#pragma once
// The batch set of one canvas: the groups and sheets (draw calls) of its last
// geometry build, and the one vertex and one 16-bit index buffer that build
// writes through the device's geometry job. ScheduleBatchBuild, WaitGeometry
// and ReleaseBatchSet run on the main thread; the build steps run on job
// workers and the device. The main thread reads the groups and sheets only
// after WaitGeometry.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/canvas/CanvasRenderInstructions.h"

class GfxDevice;
class SharedGfxBuffer;
class ShaderPropertySheet;
struct VertexDeclaration;

struct CanvasBatchGroup
{
    bool isNestedCanvas = false;
    int32_t material = 0;
    int32_t firstSheet = 0;
    int32_t sheetCount = 0;
};

struct CanvasBatchSheet
{
    ShaderPropertySheet* propertySheet = nullptr; // one reference
    int32_t topology = 0;
    int32_t firstIndexByte = 0;
    int32_t indexCount = 0;
    int32_t baseVertex = 0;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
};

struct CanvasBatchSet
{
    std::vector<CanvasBatchGroup> groups;
    std::vector<CanvasBatchSheet> sheets; // slots survive builds
    int32_t sheetCount = 0;
    CanvasBounds bounds;
    SharedGfxBuffer* vertexBuffer = nullptr;
    SharedGfxBuffer* indexBuffer = nullptr;
    int32_t vertexStride = 0;
    uint32_t channelMask = 0;
    VertexDeclaration* vertexDeclaration = nullptr;
    JobSyncPoint buildSync;
    uint32_t geometryTask = 0; // 0: none given to the device yet
    // Set by the geometry write when the device mapped no memory: the build's
    // sheets would draw stale or uninitialised buffers, so WaitGeometry drops
    // them.
    std::atomic<bool> geometryMissing{false};
};

struct CanvasBuildOptions
{
    bool screenSpace = true;
    float bucketNormalizedSize = 0.0f;
    int32_t bucketHint = 120;
    int32_t shaderChannelFlags = 0;
    CanvasMaterialAliveFunction isMaterialAlive = IsCanvasMaterialAlive;
};

// Channel mask and vertex stride of canvas geometry for the canvas's
// additional shader-channel flags (1 uv1, 2 uv2, 4 uv3, 8 normal, 16 tangent).
uint32_t CanvasChannelMask(int32_t shaderChannelFlags);
int32_t CanvasVertexStride(uint32_t channelMask);

// GammaToLinear of the colour-space conversion, also above 1.
float CanvasGammaToLinear(float value);

// Schedules a full rebuild of the batch set from the entries. entryCount 0
// (the canvas's inherited alpha is 0) leaves the set with no groups.
void ScheduleBatchBuild(GfxDevice& device, CanvasBatchSet& batchSet, const CanvasElementEntry* entries,
                        int32_t entryCount, uint32_t vertexTotal, uint32_t indexTotal,
                        const CanvasBuildOptions& options, float alpha);
// Waits for the last build and for the device's geometry write.
void WaitGeometry(GfxDevice& device, CanvasBatchSet& batchSet);
// WaitGeometry, then releases sheets, buffers and the task handle.
void ReleaseBatchSet(GfxDevice& device, CanvasBatchSet& batchSet);

// The batch step alone: groups and sheets from sorted, valid instructions,
// and one draw item per instruction. linearColorSpace selects the colour
// conversion of the draw-item colours.
void BuildBatches(CanvasBatchSet& batchSet, const CanvasRenderInstruction* sorted, int32_t count,
                  CanvasDrawItem* drawItems, const ColorRGBAf& tint, bool linearColorSpace);

// The geometry step alone: writes the draw items into the mapped vertex and
// index memory (either may be null: then nothing is written). Returns false
// when it wrote nothing for want of memory. vertexCapacity and indexCapacity
// bound the writes, in vertices and indices.
bool WriteCanvasGeometryItems(const CanvasDrawItem* items, int32_t count, void* vertexData, uint32_t vertexCapacity,
                              uint16_t* indexData, uint32_t indexCapacity, int32_t stride, uint32_t channelMask,
                              bool linearColorSpace);

// Treats sub-mesh records that reach outside the mesh's vertex or index data
// as empty (counts 0, position kept), so that no index written later can
// address a vertex outside the element's own range. Returns how many were
// emptied.
int32_t SanitizeCanvasSubMeshes(const SharedMeshData& mesh, SubMesh* subMeshes, int32_t count);
