#pragma once
// Drawing many small meshes as few draws: merged sub-mesh ranges of one mesh,
// CPU-transformed dynamic batches planned into geometry jobs, and the default
// vertex streams for meshes lacking a channel. Runs on the thread that owns
// the device; the job functions run on job workers.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"

// What DrawSubmeshesMerged needs of a mesh.
struct MeshDrawData
{
    GfxBuffer* indexBuffer = nullptr;
    const VertexStream* streams = nullptr;
    int32_t streamCount = 0;
    VertexDeclaration* declaration = nullptr;
    const SubMesh* subMeshes = nullptr;
    int32_t subMeshCount = 0;
};

void DrawSubmeshesMerged(GfxDevice& device, const Matrix4x4f& worldMatrix, const MeshDrawData& mesh,
                         const int32_t* subMeshIndices, int32_t count, uint32_t channels);

inline constexpr uint32_t kDynamicBatchMaxVertices = 300;
inline constexpr uint32_t kDynamicBatchMaxChannelVertices = 900;
inline constexpr uint32_t kDynamicBatchGroupMeshes = 88;
inline constexpr uint32_t kDynamicBatchJobMeshes = 64;
inline constexpr uint32_t kDynamicBatchMaxIndices = 32000;

// The mesh keeps its vertices on the CPU and is small enough; the result is
// the mesh's batchable flag when the size limits hold.
bool CanDynamicBatch(bool verticesOnCpu, bool batchable, uint32_t channelMask, uint32_t vertexCount);
// Fills the texture-coordinate bits (2-6) between the lowest and highest set one.
uint32_t ExpandChannelMaskForBatching(uint32_t mask);
// 32000 / workers (at least one counted), not below 4000.
uint32_t DynamicBatchJobIndexLimit(int32_t workerCount);

// One mesh of a dynamic batch: its CPU vertices, transform and ranges.
struct DynamicBatchInstance
{
    BatchMeshSource mesh;
    Matrix4x4f transform;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
};

struct DynamicBatchJobPlan
{
    uint32_t firstInstance = 0;
    uint32_t instanceCount = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
};

struct DynamicBatchGroupPlan
{
    uint32_t firstInstance = 0;
    uint32_t instanceCount = 0;
    std::vector<DynamicBatchJobPlan> jobs;
};

// Groups of at most 88 meshes and below 32000 indices, each split into jobs of
// at most 64 meshes and the per-job index limit. Quads count 6 indices per 4;
// a strip after a job's first mesh adds 2 joining indices (and one more when
// the running count is odd).
std::vector<DynamicBatchGroupPlan> PlanDynamicBatches(const DynamicBatchInstance* instances, uint32_t count,
                                                      int32_t topology, int32_t workerCount);

// Transforms the instances into DynamicVBO chunks through geometry jobs and
// draws each group as one chunk with an identity world matrix.
void DrawDynamicBatches(GfxDevice& device, const DynamicBatchInstance* instances, uint32_t count, uint32_t channelMask,
                        uint32_t stride, int32_t topology, VertexDeclaration* declaration);

// The default per-vertex buffer of a kind (0 white colour, 1 packed ints, 2
// normal and tangent) holding at least vertexCount elements.
GfxBuffer* GetDefaultVertexBuffer(GfxDevice& device, int32_t kind, uint32_t vertexCount, uint32_t* elementSize);

// Channels a draw asks for and its vertices lack, when the device insists on
// being fed them (GraphicsCaps::autoFilledVertexChannels), read from default
// streams appended after the draw's own: one for normal and tangent (kind 1),
// one for the others (kind 0), in the order the vertex declaration numbers
// them (MeshVertexFormat). A full set gets none.
void AddDefaultVertexStreams(GfxDevice& device, VertexStream* streams, int32_t& streamCount, int32_t streamCapacity,
                             uint32_t vertexCount, uint32_t requestedChannels, uint32_t availableChannels);

// Copies vertexCount vertices of the source layout into destination (stride
// destinationStride), transforming positions, normals and tangents.
void TransformBatchVertices(const BatchMeshSource& mesh, const Matrix4x4f& transform, uint32_t firstVertex,
                            uint32_t vertexCount, uint8_t* destination, uint32_t destinationStride);
// Copies indices (quads expanded to triangles) adding baseVertex - firstVertex;
// a strip after others gets two joining indices and, for an odd count, the
// last index repeated. Answers the number written.
uint32_t CopyBatchIndices(const uint16_t* indices, uint32_t indexCount, int32_t topology, int32_t offset,
                          bool joinStrip, uint16_t previousLast, uint16_t* destination);
