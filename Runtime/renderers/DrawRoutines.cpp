/*
 * Issues draw calls for meshes, procedural geometry and line renderers. Mesh draws prepare the
 * vertex buffers, pick a sub-mesh range and pass both to the device; one variant copies the mesh
 * into the device's dynamic vertex buffer instead. Line renderers build no geometry here: their
 * nodes point to vertices already placed in a dynamic chunk, and these functions set the world
 * matrix and properties and draw ranges of that chunk.
 */
#include "Runtime/renderers/DrawRoutines.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/RenderLoopLighting.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/graphics/mesh/MeshVertexFormat.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/renderers/LineGeometry.h"
#include "Runtime/renderers/LineRenderData.h"
#include "Runtime/renderers/LineRenderer.h"

namespace
{
// Batches of up to 99 nodes use the array on the stack; from 100 on, the ranges are allocated.
const int32_t kLineBatchStackRanges = 100;

// Offset and count are in vertices, not bytes; the stride must match the layout from
// GetLineVertexLayout.
DynamicVBODrawRange LineDrawRange(const LineRenderData& data)
{
    DynamicVBODrawRange range;
    range.stride = sizeof(LineVertex);
    range.firstVertex = uint32_t(data.vertexOffset);
    range.vertexCount = uint32_t(data.vertexCount);
    return range;
}

// Line vertices are built in world space: the node's own matrix does not
// apply.
void SetLineWorldMatrix(GfxDevice& device)
{
    Matrix4x4f identity;
    identity.MakeIdentity();
    SetWorldMatrixAndWinding(device, identity, 0);
}

void SetLineNodeProperties(GfxDevice& device, const RenderNode& node)
{
    if (node.settings.propertyBlock != nullptr)
        device.SetShaderPropertiesCopied(*static_cast<const ShaderPropertySheet*>(node.settings.propertyBlock));
}
} // namespace

void DrawMeshSubsetWithBuffers(GfxDevice& device, const MeshBuffers& buffers, const Mesh& mesh, uint32_t channels,
                               int32_t subset)
{
    const int32_t subsetCount = static_cast<int32_t>(mesh.GetSubMeshCount());
    // Out-of-range subsets are clamped, not rejected: with 3 sub-meshes, 5 becomes 2 and -1
    // becomes 0. A mesh without sub-meshes also gives 0, because the upper limit of -1 is raised
    // by the outer max.
    const int32_t index = std::max(0, std::min(subset, subsetCount - 1));
    // An active hull or domain shader means tessellation, which takes patches and not strips, so
    // the mesh is asked for a range that suits this.
    const bool stripsReplaced = device.IsShaderActive(kShaderStageHull) || device.IsShaderActive(kShaderStageDomain);
    const DrawRange range = mesh.GetSubMeshDrawRange(static_cast<uint32_t>(index), stripsReplaced);
    // Which count matters depends on the draw: indices when there is an index buffer, vertices
    // otherwise.
    const bool empty = buffers.indexBuffer != nullptr ? range.indexCount == 0 : range.vertexCount == 0;
    if (empty)
        return;
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration,
                       channels);
}

void DrawMeshSubset(GfxDevice& device, uint32_t channels, Mesh& mesh, int32_t subset, MeshVertexFormat* formatOverride)
{
    MeshBuffers buffers;
    if (!mesh.PrepareVertexBuffers(buffers, channels, nullptr, false))
        return;
    // Only the declaration is replaced; the streams stay those of the mesh, so the override has to
    // describe the same vertex data.
    if (formatOverride != nullptr)
        buffers.declaration = formatOverride->GetVertexDeclaration(device, channels, nullptr, false);
    DrawMeshSubsetWithBuffers(device, buffers, mesh, channels, subset);
}

// Draws with a temporary world matrix and puts the caller's matrix back afterwards. Here subset -1
// means all sub-meshes, whereas DrawMeshSubset would clamp it to the first.
void DrawMeshWithMatrix(GfxDevice& device, uint32_t channels, Mesh& mesh, const Matrix4x4f& matrix, int32_t subset)
{
    const Matrix4x4f saved = device.GetWorldMatrix();
    SetWorldMatrixAndWinding(device, matrix, 1);
    if (subset == -1)
    {
        const int32_t count = static_cast<int32_t>(mesh.GetSubMeshCount());
        for (int32_t i = 0; i < count; ++i)
            DrawMeshSubset(device, channels, mesh, i);
    }
    else
        DrawMeshSubset(device, channels, mesh, subset);
    device.SetWorldMatrixAndType(saved, 0);
}

void DrawMeshThroughDynamicVBO(GfxDevice& device, uint32_t channels, Mesh& mesh, MeshVertexFormat& format)
{
    const SharedMeshData& shared = mesh.GetSharedData();
    const uint32_t indexCount = shared.GetIndexCount();
    if (indexCount == 0)
        return;
    const int32_t renderer = device.GetRenderer();
    // On other renderers the first sub-mesh is drawn from the mesh's own buffers, and the format
    // argument is not used.
    if (renderer != kGfxRendererMetal && renderer != 18)
    {
        DrawMeshSubset(device, channels, mesh, 0);
        return;
    }
    const VertexData& vertices = mesh.GetVertexData();
    const uint32_t vertexCount = vertices.GetVertexCount();
    // The copy is one interleaved run of the format's channels: vertex data
    // split over several streams, not in memory, or wider than a chunk's
    // stride cannot be copied as such and draws nothing.
    const uint64_t stride = vertices.GetVertexSize();
    // stride is 64 bits wide, so the product with the vertex count cannot wrap. 100 vertices of 32
    // bytes need 3200 bytes of data; with less, the memcpy below would read past the end.
    if (vertices.GetData() == nullptr || vertexCount == 0 || format.GetStreamCount() > 1 ||
        vertices.GetStream(0).stride != stride || stride == 0 || vertices.GetDataSize() < stride * vertexCount)
        return;
    // The chunk is drawn with a single topology, taken from the first sub-mesh, or triangles when
    // there is none.
    const int32_t topology =
        mesh.GetSubMeshCount() > 0 ? int32_t(mesh.GetSubMesh(0).topology) : int32_t(kPrimitiveTriangles);
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(device);
    DynamicVBOChunkHandle chunk;
    // The order is fixed: get the chunk, write through its pointers, release it with the counts
    // written, then draw it. If no chunk is available, the mesh is skipped for this call.
    if (!vbo.GetChunk(static_cast<uint32_t>(stride), vertexCount, indexCount, topology, chunk))
        return;
    std::memcpy(chunk.vertexPointer, vertices.GetData(), static_cast<size_t>(stride * vertexCount));
    // Indices are copied as 16-bit values, two bytes each, so 300 indices take 600 bytes.
    std::memcpy(chunk.indexPointer, shared.GetIndices(), size_t(indexCount) * sizeof(uint16_t));
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);
    VertexDeclaration* declaration = format.GetVertexDeclaration(device, channels, nullptr, false);
    vbo.DrawChunk(chunk, channels, format.GetChannelMask(), declaration, nullptr, 0);
}

void DrawProcedural(GfxDevice& device, int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    // A single instance needs no instancing support, so only counts above 1 are refused.
    if (instanceCount > 1 && !GetGraphicsCaps().instancingSupported)
    {
        EngineLog("Can't do instanced Graphics.DrawProcedural", 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    device.DrawNullGeometry(topology, vertexCount, instanceCount);
    GfxDeviceStats::Counters& counters = device.GetFrameStats().GetCounters();
    ++counters.drawCalls;
    ++counters.batches;
    // Each instance counts with its vertices: 6 vertices drawn 10 times add 60.
    counters.vertices += vertexCount * instanceCount;
}

void DrawProceduralIndirect(GfxDevice& device, int32_t topology, int32_t bufferID, uint32_t offset)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Either back end's indirect-draw support counts.
    const bool indirect = caps.gles.hasDrawIndirect || caps.metalHasIndirectDraw;
    if (!caps.instancingSupported || !indirect)
    {
        EngineLog("Can't do indirect Graphics.DrawProcedural", 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    if (bufferID == 0)
    {
        EngineLog("Graphics.DrawProceduralIndirect with invalid buffer", 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    device.DrawNullGeometryIndirect(topology, bufferID, offset);
    GfxDeviceStats::Counters& counters = device.GetFrameStats().GetCounters();
    ++counters.drawCalls;
    ++counters.batches;
    // The real vertex count lies in the argument buffer and is not known here, so the statistics
    // add just 1.
    ++counters.vertices;
}

// The offsets follow from the sizes: 3 floats fill bytes 0 to 11, the 4 colour bytes 12 to 15, and
// 2 floats 16 to 23. They must agree with LineVertex, whose size is the stride of the draw ranges.
VertexChannelLayout GetLineVertexLayout()
{
    VertexChannelLayout layout{};
    layout.channels[kChannelPosition] = {0, 0, uint8_t(VertexFormat::kFloat), 3};
    layout.channels[kChannelColor] = {0, 12, uint8_t(VertexFormat::kUNorm8), 4};
    layout.channels[kChannelTexCoord0] = {0, 16, uint8_t(VertexFormat::kFloat), 2};
    return layout;
}

void LineRenderer::DrawRenderNode(GfxDevice& device, RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channels)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const auto* data = static_cast<const LineRenderData*>(node.customData);
    // A node without line data has nothing to draw, and leaving here keeps the device state
    // unchanged.
    if (data == nullptr)
        return;
    SetLineWorldMatrix(device);
    SetLineNodeProperties(device, node);
    const DynamicVBODrawRange range = LineDrawRange(*data);
    VertexDeclaration* declaration = device.GetVertexDeclaration(GetLineVertexLayout());
    GfxDevice::DynamicVBOInstance(device).DrawChunk(data->chunk, channels, kLineVertexChannels, declaration, &range, 1);
}

// Draws many line nodes with one DrawChunk call, one range per node. The chunk of the first node
// with data is used for all ranges, so the nodes passed in must have their vertices in the same
// chunk.
void LineRenderer::DrawRenderNodesBatched(GfxDevice& device, RenderNodeQueue& queue, const uint32_t* nodeIndices,
                                          int32_t count, uint32_t channels)
{
    if (count <= 0)
        return;
    DynamicVBODrawRange stackRanges[kLineBatchStackRanges];
    DynamicVBODrawRange* ranges = stackRanges;
    if (count >= kLineBatchStackRanges)
    {
        ranges =
            static_cast<DynamicVBODrawRange*>(VELTO_MALLOC(kMemTempAlloc, sizeof(DynamicVBODrawRange) * size_t(count)));
        // When the allocation fails, the whole batch is left out.
        if (ranges == nullptr)
            return;
    }
    SetLineWorldMatrix(device);
    const LineRenderData* first = nullptr;
    int32_t rangeCount = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(nodeIndices[i]);
        const auto* data = static_cast<const LineRenderData*>(node.customData);
        if (data == nullptr)
            continue;
        SetLineNodeProperties(device, node);
        if (first == nullptr)
            first = data;
        // rangeCount grows only for nodes with data, so the ranges stay contiguous: of 5 nodes
        // with 2 empty ones, 3 ranges are drawn.
        ranges[rangeCount++] = LineDrawRange(*data);
    }
    if (first != nullptr)
    {
        VertexDeclaration* declaration = device.GetVertexDeclaration(GetLineVertexLayout());
        GfxDevice::DynamicVBOInstance(device).DrawChunk(first->chunk, channels, kLineVertexChannels, declaration,
                                                        ranges, rangeCount);
    }
    // Only an allocated array is freed; for small batches the pointer still refers to the stack.
    if (ranges != stackRanges)
        VELTO_FREE(kMemTempAlloc, ranges);
}
