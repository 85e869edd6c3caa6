// Render nodes of sprite renderers (type 3): the fills on the main thread and
// in preparation jobs, the single draw in the sprite's own space, the run draw
// that merges small sprites into one dynamic batch (colour and flips baked
// into the vertices, so merged sprites need no per-draw constants), the node
// clean-up and the vertex transform the batches use.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceBatching.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/DrawBatcher.h"
#include "Runtime/camera/RenderLoopLighting.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/graphics/mesh/MeshVertexFormat.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/graphics/mesh/SharedMeshRenderingData.h"
#include "Runtime/math/VertexKernels.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/renderers/SpriteRenderer.h"

namespace
{
// Limits for one sprite that wants to join a merged run. SpriteNodeBatchable applies all three,
// and a sprite over any of them is drawn on its own.
constexpr uint32_t kSpriteBatchMaxVertices = 300;
constexpr uint32_t kSpriteBatchMaxChannelVertices = 900;
constexpr uint32_t kSpriteBatchMaxIndexBytes = 64000;
// Limits for a whole run. The vertex total has to stay below this value, so the highest merged
// index still fits in 16 bits.
constexpr uint32_t kSpriteRunMaxVertices = 65536;
constexpr uint32_t kSpriteRunMaxIndices = 32000;

constexpr uint32_t kNormalBit = 1u << kChannelNormal;
constexpr uint32_t kColorBit = 1u << kChannelColor;
constexpr uint32_t kUV0Bit = 1u << kChannelTexCoord0;
constexpr uint32_t kTangentBit = 1u << kChannelTangent;

// The vertex layout a sprite draw writes: position, the normal when the
// shader wants one, colour, uv0, the tangent when wanted.
struct SpriteOutputLayout
{
    VertexChannelLayout layout{};
    uint32_t channels = 0;
    uint32_t stride = 0;
    // Colour and the fixed facing are part of all four layouts; normal and tangent bits are added
    // on demand.
    uint32_t flags = kBatchVertexColor | kBatchVertexSpriteFacing;
};

// The channel order must match the order in which TransformBatchVertices writes: position, normal,
// colour, uv0, tangent. Strides come to 24 bytes plain, 36 with a normal, 40 with a tangent and 52
// with both.
SpriteOutputLayout BuildSpriteVertexFormat(bool normal, bool tangent)
{
    SpriteOutputLayout out;
    uint8_t offset = 0;
    out.layout.channels[kChannelPosition] = {0, offset, static_cast<uint8_t>(VertexFormat::kFloat), 3};
    offset += 12;
    out.channels = (1u << kChannelPosition) | kColorBit | kUV0Bit;
    if (normal)
    {
        out.layout.channels[kChannelNormal] = {0, offset, static_cast<uint8_t>(VertexFormat::kFloat), 3};
        offset += 12;
        out.channels |= kNormalBit;
        out.flags |= kBatchVertexNormal;
    }
    // Colour takes four bytes, one per component, which is the packed form ColorToDeviceColor32
    // produces.
    out.layout.channels[kChannelColor] = {0, offset, static_cast<uint8_t>(VertexFormat::kUNorm8), 4};
    offset += 4;
    out.layout.channels[kChannelTexCoord0] = {0, offset, static_cast<uint8_t>(VertexFormat::kFloat), 2};
    offset += 8;
    if (tangent)
    {
        out.layout.channels[kChannelTangent] = {0, offset, static_cast<uint8_t>(VertexFormat::kFloat), 4};
        offset += 16;
        out.channels |= kTangentBit;
        out.flags |= kBatchVertexTangent;
    }
    // After the last channel the running offset equals the size of one vertex.
    out.stride = offset;
    return out;
}

// The four layouts sprite draws write (channel masks 13, 15, 141 and 143),
// built once: entry 2 x (tangent wanted) + (normal wanted).
struct SpriteVertexFormats
{
    SpriteOutputLayout entries[4];
    SpriteVertexFormats()
    {
        for (int32_t i = 0; i < 4; ++i)
            entries[i] = BuildSpriteVertexFormat((i & 1) != 0, (i & 2) != 0);
    }
};

// Picks the layout by the two optional channels alone; whatever else the shader reads does not
// matter here. The table is a function-local static, so the first call builds it, concurrent first
// calls are serialised by the language, and the returned reference stays valid.
const SpriteOutputLayout& BuildSpriteOutputLayout(uint32_t shaderChannels)
{
    static const SpriteVertexFormats s_Formats;
    const int32_t index = ((shaderChannels & kTangentBit) != 0 ? 2 : 0) + ((shaderChannels & kNormalBit) != 0 ? 1 : 0);
    return s_Formats.entries[index];
}

// The source of one sprite mesh: positions, uv0 and the stride between them.
struct SpriteSource
{
    const uint8_t* positions = nullptr;
    const uint8_t* uvs = nullptr;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    const uint16_t* indices = nullptr;
};

// Fills out with pointers into the mesh block and copies nothing, so they hold only while the
// caller's record keeps its reference. False means the sprite must not be drawn, and out may then
// be partly filled.
bool GetSpriteSource(const SharedMeshData* mesh, SpriteSource& out)
{
    if (mesh == nullptr)
        return false;
    const VertexData& vertices = mesh->m_VertexData;
    const StridedPointer p = vertices.GetChannelIterator(kChannelPosition, 0);
    const StridedPointer uv = vertices.GetChannelIterator(kChannelTexCoord0, 0);
    // Both channels come from one stream (the sprite layout); anything else
    // is not drawn.
    if (p.pointer == nullptr || uv.pointer == nullptr || p.stride != uv.stride ||
        vertices.GetChannel(kChannelPosition).stream != vertices.GetChannel(kChannelTexCoord0).stream)
        return false;
    out.positions = p.pointer;
    out.uvs = uv.pointer;
    out.stride = p.stride;
    out.vertexCount = vertices.GetVertexCount();
    out.indexCount = mesh->GetIndexCount();
    out.indices = mesh->GetIndices();
    // A mesh without vertices or without indices counts as nothing to draw, which spares callers
    // from asking for an empty chunk.
    return out.vertexCount != 0 && out.indexCount != 0;
}

// Turns the record's flips into flag bits; TransformBatchVertices then negates matrix columns, so
// the source mesh is never changed by a flip.
uint32_t SpriteNodeFlags(const SpriteRenderNodeData& record, const SpriteOutputLayout& layout)
{
    uint32_t flags = layout.flags;
    if (record.flipX != 0)
        flags |= kBatchVertexFlipX;
    if (record.flipY != 0)
        flags |= kBatchVertexFlipY;
    return flags;
}

// Writes vertexCount times layout.stride bytes at destination. Sprite meshes supply no normal or
// tangent here, so both offsets say "no source" and the constant facing is used. The 8 extra bytes
// per vertex are the two uv0 floats. The matrix decides the space: the world matrix for merged
// runs, identity for a single draw.
void WriteSpriteVertices(uint8_t* destination, const Matrix4x4f& matrix, const SpriteSource& source,
                         const SpriteRenderNodeData& record, const SpriteOutputLayout& layout)
{
    TransformBatchVertices(destination, matrix, source.vertexCount, source.positions, kBatchVertexNoSource,
                           kBatchVertexNoSource, source.stride, source.uvs, source.stride, 8,
                           SpriteNodeFlags(record, layout), ColorToDeviceColor32(record.color));
}

const FastPropertyName& RendererColorName()
{
    // Built on the first call and reused, so the name is not looked up for each draw.
    static const FastPropertyName s_Name("_RendererColor");
    return s_Name;
}

const FastPropertyName& FlipName()
{
    static const FastPropertyName s_Name("_Flip");
    return s_Name;
}

// Takes over the caller's mesh reference without adding one, but adds its own to the rendering
// block. CleanupSpriteRenderNode drops both. A null mesh is accepted, because the draws and the
// clean-up test for it.
void AttachSpriteRecord(RenderNode& node, RenderNodeBuffer& buffer, SpriteRenderer& renderer, SpriteRenderData& data,
                        SharedMeshData* mesh, int32_t batchFlags)
{
    // The record lives in the node buffer's memory, so it is constructed in place and later
    // destroyed without a delete.
    void* memory = buffer.Allocate(sizeof(SpriteRenderNodeData));
    auto* record = new (memory) SpriteRenderNodeData();
    // Colour, flips and uv transform are copied, so drawing the node does not read the renderer,
    // which may have changed by then.
    record->color = renderer.m_Color;
    record->rendering = data.GetRenderingData();
    if (record->rendering != nullptr)
        record->rendering->AddRef();
    record->mesh = mesh;
    record->uvTransform = data.uvTransform;
    record->flipX = renderer.m_FlipX ? 1 : 0;
    record->flipY = renderer.m_FlipY ? 1 : 0;
    node.customData = record;
    node.customRender = &DrawSpriteRenderNode;
    node.drawCallbacks[0] = nullptr;
    node.drawCallbacks[1] = nullptr;
    node.runDraw = &DrawSpriteRenderNodes;
    node.cleanup = &CleanupSpriteRenderNode;
    node.batchingKey[0] = batchFlags;
    node.batchingKey[1] = 0;
}

// Returns the node index on success, -1 when there is nothing to draw and -2 when PrepareForRender
// or the material fill refuses. From AcquireMeshData until AttachSpriteRecord this function owns a
// mesh reference, so every exit between the two has to drop it.
int32_t PrepareSpriteNode(RenderNodeQueue& queue, const RenderNodeFillItem& item, bool worker)
{
    if (item.renderer == nullptr || item.renderer->GetRendererType() != kRendererSprite)
        return -1;
    // The cast relies on the renderer type test above.
    auto* renderer = static_cast<SpriteRenderer*>(static_cast<Renderer*>(item.renderer));
    if (renderer->GetCachedSprite() == nullptr)
        return -1;
    // Runs before the render data is fetched, so the mesh is acquired only after preparation has
    // succeeded.
    if (!renderer->PrepareForRender(worker))
        return -2;
    SpriteRenderData* data = renderer->GetActiveRenderData();
    if (data == nullptr)
        return -1;
    SharedMeshData* mesh = data->AcquireMeshData();
    if (mesh == nullptr)
        return -1;
    // The sprite draws handle exactly one submesh. Geometry emptied by ValidateGeometry has none
    // and also stops here.
    if (mesh->m_SubMeshes.size() != 1)
    {
        mesh->UnrefAndDelete();
        VELTO_LOG_WARNING("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.");
        return -1;
    }
    RenderNode& node = queue.GetNode(item.nodeIndex);
    FillRenderNodeCommon(*renderer, node, item.lodFade);
    if (!FillRenderNodeMaterials(*renderer, item, node))
    {
        // No record is attached yet, so the node's clean-up would not know about this mesh
        // reference; it has to be dropped by hand.
        mesh->UnrefAndDelete();
        ReleaseRenderNode(node);
        return -2;
    }
    // Batch flags 3: the node may join a merged run or an instanced draw.
    AttachSpriteRecord(node, *item.buffer, *renderer, *data, mesh, 3);
    return static_cast<int32_t>(item.nodeIndex);
}

// Node i may start or join a merged run.
bool SpriteNodeBatchable(const SpriteSource& source, uint32_t shaderChannelCount)
{
    // The vertex limit is tested first, which also keeps the product below small. With 3 shader
    // channels all 300 vertices pass (900), with 5 only 180 do. The index test admits at most
    // 31999 indices, as 32000 would be exactly 64000 bytes.
    return source.vertexCount <= kSpriteBatchMaxVertices && source.indexCount != 0 &&
           source.vertexCount * shaderChannelCount <= kSpriteBatchMaxChannelVertices &&
           source.indexCount * 2u < kSpriteBatchMaxIndexBytes;
}

const SpriteRenderNodeData* SpriteRecord(const RenderNodeQueue& nodes, uint32_t index)
{
    return static_cast<const SpriteRenderNodeData*>(nodes.GetNode(index).customData);
}

// Draws entries [first, end) as one dynamic chunk in world space.
bool DrawSpriteBatch(GfxDevice& device, RenderNodeQueue& nodes, const RenderNodeRunEntry* entries, uint32_t first,
                     uint32_t end, uint32_t totalVertices, uint32_t totalIndices, uint32_t shaderChannels)
{
    const SpriteOutputLayout& layout = BuildSpriteOutputLayout(shaderChannels);
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(device);
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(layout.stride, totalVertices, totalIndices, kPrimitiveTriangles, chunk) ||
        chunk.vertexPointer == nullptr || chunk.indexPointer == nullptr)
        return false;
    auto* vertexCursor = static_cast<uint8_t*>(chunk.vertexPointer);
    auto* indexCursor = static_cast<uint16_t*>(chunk.indexPointer);
    uint32_t verticesWritten = 0;
    uint32_t indicesWritten = 0;
    for (uint32_t i = first; i < end; ++i)
    {
        const RenderNode& node = nodes.GetNode(entries[i].node);
        const SpriteRenderNodeData* record = SpriteRecord(nodes, entries[i].node);
        SpriteSource source;
        // A skipped entry leaves the cursors where they are, so the written counts, not the
        // requested totals, describe the chunk from here on.
        if (record == nullptr || !GetSpriteSource(record->mesh, source))
            continue;
        // Each sprite's indices start at 0 and are shifted by the vertices already written: in a
        // second quad, after 4 vertices, index 2 becomes 6. The run's vertex limit keeps the sum
        // within 16 bits.
        for (uint32_t k = 0; k < source.indexCount; ++k)
            indexCursor[k] = static_cast<uint16_t>(source.indices[k] + verticesWritten);
        WriteSpriteVertices(vertexCursor, node.worldMatrix, source, *record, layout);
        vertexCursor += size_t(source.vertexCount) * layout.stride;
        indexCursor += source.indexCount;
        verticesWritten += source.vertexCount;
        indicesWritten += source.indexCount;
    }
    // Writing ends here; the chunk is given back with the real counts before it is drawn.
    vbo.ReleaseChunk(chunk, verticesWritten, indicesWritten);
    // The vertices are already in world space, so a sprite's own matrix would move them a second
    // time.
    Matrix4x4f identity;
    identity.MakeIdentity();
    SetWorldMatrixAndWinding(device, identity, 0);
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout.layout);
    // One range spans all the sprites, which is what makes the run a single draw.
    const DynamicVBODrawRange range{layout.stride, 0, verticesWritten, 0, indicesWritten};
    vbo.DrawChunk(chunk, shaderChannels, layout.channels, declaration, &range, 1);
    GfxDeviceStats::Counters& counters = device.GetFrameStats().GetCounters();
    ++counters.batches;
    counters.batchedObjects += static_cast<int32_t>(end - first);
    counters.batchedVertices += static_cast<int32_t>(verticesWritten);
    counters.batchedPrimitives += static_cast<int32_t>(indicesWritten / 3);
    return true;
}

// The instanced draw of one sprite: its render data's buffers and its single
// submesh.
bool PrepareInstancedSpriteNode(const InstancingRenderNode& node, int32_t, uint32_t channels, InstancedMeshDraw& out)
{
    const auto* record = static_cast<const SpriteRenderNodeData*>(node.drawData);
    MeshBuffers buffers;
    // SetupMeshBuffers comes last because it reads the mesh checked before it; a false result
    // leaves out untouched.
    if (record == nullptr || record->mesh == nullptr || record->mesh->m_SubMeshes.empty() ||
        !SetupMeshBuffers(record->rendering, record->mesh, channels, buffers))
        return false;
    const SubMesh& subMesh = record->mesh->m_SubMeshes[0];
    out.range = DrawRange();
    out.range.topology = subMesh.topology;
    out.range.firstIndexByte = static_cast<uint32_t>(subMesh.firstByte);
    out.range.indexCount = static_cast<uint32_t>(subMesh.indexCount);
    // Quads are replaced by the submesh's triangle index range, so the draw itself only sees
    // triangles.
    if (subMesh.topology == kPrimitiveQuads)
    {
        out.range.topology = kPrimitiveTriangles;
        out.range.firstIndexByte = subMesh.triangleFirstByte;
        out.range.indexCount = subMesh.triangleIndexCount;
    }
    // No vertex shift is needed, because every sprite has its own buffers and its indices count
    // from their start.
    out.range.baseVertex = 0;
    out.range.firstVertex = subMesh.firstVertex;
    out.range.vertexCount = subMesh.vertexCount;
    out.indexBuffer = buffers.indexBuffer;
    out.streamCount = buffers.streamCount;
    for (int32_t s = 0; s < buffers.streamCount; ++s)
        out.streams[s] = buffers.streams[s];
    out.declaration = buffers.declaration;
    return true;
}

// Copies what each node contributes into two parallel arrays and hands them to the instancing
// code. The count must be at least 1, since the first entry supplies the shared properties;
// DrawSpriteRenderNodes has already returned for 0.
void DrawSpriteRenderNodesInstanced(GfxDevice& device, RenderNodeQueue& nodes, const RenderNodeRunEntry* entries,
                                    uint32_t count, uint32_t shaderChannels, const InstancingLayout& layout)
{
    std::vector<InstancingRenderNode> instances(count);
    std::vector<InstancingItem> items(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = nodes.GetNode(entries[i].node);
        const SpriteRenderNodeData* record = SpriteRecord(nodes, entries[i].node);
        InstancingRenderNode& out = instances[i];
        out.objectToWorld = node.worldMatrix;
        out.flags = static_cast<uint32_t>(node.transformType);
        out.customSheet = static_cast<ShaderPropertySheet*>(node.settings.propertyBlock);
        out.lodFade = node.lodFade;
        out.customLayoutHash = out.customSheet != nullptr ? static_cast<int32_t>(out.customSheet->LayoutHash()) : 0;
        // Points to the node's record, so the nodes must not be cleaned up before the draw below
        // returns. PrepareInstancedSpriteNode reads it back.
        out.drawData = const_cast<SpriteRenderNodeData*>(record);
        if (record != nullptr)
        {
            std::memcpy(out.spriteColor, &record->color, sizeof(out.spriteColor));
            out.flipX = record->flipX != 0;
            out.flipY = record->flipY != 0;
            // The address of the rendering block serves as the key: instances that share device
            // buffers get equal keys, others get different ones.
            out.spriteDataKey = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(record->rendering));
            const float parameters[4] = {record->uvTransform.x, record->uvTransform.y, record->uvTransform.z,
                                         record->uvTransform.w};
            std::memcpy(out.spriteDrawParameters, parameters, sizeof(parameters));
        }
        // Item i refers to instance i, so the items can be rearranged without moving the larger
        // instance records.
        items[i] = {i, static_cast<int32_t>(entries[i].subMesh)};
    }
    // The run's shared values (the sprite's texture): its nodes hold the
    // same, the instance arrays carry the rest.
    if (const auto* own =
            static_cast<const ShaderPropertySheet*>(nodes.GetNode(entries[0].node).settings.propertyBlock))
        device.SetShaderPropertiesCopied(*own);
    DrawInstancedSpriteNodes(device, layout, instances.data(), items.data(), count, shaderChannels,
                             &PrepareInstancedSpriteNode);
}

// 3 x 3 inverse transpose of the matrix's upper part (zero when singular).
void InverseTranspose3x3(const Matrix4x4f& m, float out[9])
{
    const float a = m.Get(0, 0), b = m.Get(0, 1), c = m.Get(0, 2);
    const float d = m.Get(1, 0), e = m.Get(1, 1), f = m.Get(1, 2);
    const float g = m.Get(2, 0), h = m.Get(2, 1), k = m.Get(2, 2);
    const float det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    // A zero determinant would divide by zero; a factor of 0 turns the whole result into zeros
    // instead.
    const float s = det != 0.0f ? 1.0f / det : 0.0f;
    // out is row-major: out[r * 3 + col] = (inverse)^T[r][col] = inverse[col][r].
    out[0] = (e * k - f * h) * s;
    out[1] = -(d * k - f * g) * s;
    out[2] = (d * h - e * g) * s;
    out[3] = -(b * k - c * h) * s;
    out[4] = (a * k - c * g) * s;
    out[5] = -(a * h - b * g) * s;
    out[6] = (b * f - c * e) * s;
    out[7] = -(a * f - c * d) * s;
    out[8] = (a * e - b * d) * s;
}
} // namespace

int32_t SpriteRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item)
{
    // Sprites are drawn with a single material, so a longer list is refused with a warning before
    // the queue is touched.
    if (GetMaterialCount() >= 2)
    {
        GameObject* gameObject = GetGameObject();
        EngineLogFormat(__FILE__, __LINE__, kLogModeWarning,
                        "%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the "
                        "SpriteRenderer's material list.",
                        gameObject != nullptr ? gameObject->GetName() : "");
        return -1;
    }
    // Fetched before the node is filled, so a sprite without render data leaves no half-made node
    // behind.
    SpriteRenderData* data = GetActiveRenderData();
    if (data == nullptr)
        return -1;
    const int32_t index = FillRenderNodeDefault(queue, item);
    if (index < 0)
        return index;
    // The mesh reference goes straight to the record, which releases it at clean-up. The batch
    // flags are 1 here, against 3 for nodes that PrepareSpriteNode fills.
    AttachSpriteRecord(queue.GetNode(static_cast<uint32_t>(index)), *item.buffer, *this, *data,
                       AcquireDrawableMeshData(), 1);
    return index;
}

int32_t PrepareSpriteRenderNodes(RenderNodeQueue& queue, const RenderNodeFillItem& item, void*)
{
    // Main-thread entry. It differs from the worker entry only in the flag that reaches
    // PrepareForRender.
    return PrepareSpriteNode(queue, item, false);
}

int32_t PrepareSpriteRenderNodesOnWorker(RenderNodeQueue& queue, const RenderNodeFillItem& item, void*)
{
    return PrepareSpriteNode(queue, item, true);
}

// Draws one sprite from a dynamic chunk in its own space, so the caller must have set the node's
// world matrix, as DrawSpriteRenderNodes does. The submesh argument is ignored because a sprite
// has only one.
void DrawSpriteRenderNode(RenderNodeQueue& nodes, uint32_t nodeIndex, uint32_t shaderChannels, uint32_t)
{
    const RenderNode& node = nodes.GetNode(nodeIndex);
    const auto* record = static_cast<const SpriteRenderNodeData*>(node.customData);
    GfxDevice* device = CurrentGfxDevice();
    SpriteSource source;
    if (device == nullptr || record == nullptr || !GetSpriteSource(record->mesh, source))
        return;
    const SpriteOutputLayout& layout = BuildSpriteOutputLayout(shaderChannels);
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(*device);
    DynamicVBOChunkHandle chunk;
    // If no chunk is available the sprite is left out of this draw; nothing has been set on the
    // device yet.
    if (!vbo.GetChunk(layout.stride, source.vertexCount, source.indexCount, kPrimitiveTriangles, chunk) ||
        chunk.vertexPointer == nullptr || chunk.indexPointer == nullptr)
        return;
    // The chunk holds this sprite alone and its vertices start at 0, so the indices are copied
    // unchanged, two bytes each.
    std::memcpy(chunk.indexPointer, source.indices, size_t(source.indexCount) * 2u);
    Matrix4x4f identity;
    identity.MakeIdentity();
    // Identity leaves positions in sprite space, while colour and flips are still written into the
    // vertices.
    WriteSpriteVertices(static_cast<uint8_t*>(chunk.vertexPointer), identity, source, *record, layout);
    vbo.ReleaseChunk(chunk, source.vertexCount, source.indexCount);
    if (node.settings.propertyBlock != nullptr)
        device->SetShaderPropertiesCopied(*static_cast<const ShaderPropertySheet*>(node.settings.propertyBlock));
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout.layout);
    vbo.DrawChunk(chunk, shaderChannels, layout.channels, declaration, nullptr, 0);
}

// Draws a run in one of three ways: all entries instanced when a layout is given, neighbouring
// small sprites merged into dynamic batches, or single draws through customRender. Entries are
// taken strictly in order, so sprites that overlap keep their stacking.
void DrawSpriteRenderNodes(RenderNodeQueue& nodes, const RenderNodeRunEntry* entries, uint32_t count,
                           uint32_t shaderChannels, bool batchingAllowed, const InstancingLayout* instancing)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || count == 0)
        return;
    if (instancing != nullptr)
    {
        DrawSpriteRenderNodesInstanced(*device, nodes, entries, count, shaderChannels, *instancing);
        return;
    }
    // Colour and flips are in the vertices: the shader's own values stay
    // neutral, over the first node's properties.
    const RenderNode& firstNode = nodes.GetNode(entries[0].node);
    const auto* own = static_cast<const ShaderPropertySheet*>(firstNode.settings.propertyBlock);
    // Works on a copy, so the neutral values never end up in the node's own property block.
    ShaderPropertySheet* sheet = own != nullptr ? new ShaderPropertySheet(*own) : new ShaderPropertySheet();
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float noFlip[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    sheet->SetVector(RendererColorName(), white, 0);
    sheet->SetVector(FlipName(), noFlip, 0);
    device->SetShaderPropertiesCopied(*sheet);
    // The device was given a copy of the values, so the local reference can go at once.
    sheet->UnrefAndDelete();

    // Number of channels the shader reads: mask 13 (binary 1101) gives 3. It weighs the vertex
    // limit in SpriteNodeBatchable.
    const uint32_t channelCount = static_cast<uint32_t>(std::popcount(shaderChannels));
    uint32_t i = 0;
    // Each pass advances, either past a merged run or by one entry, so the loop ends whatever is
    // drawn.
    while (i < count)
    {
        const SpriteRenderNodeData* record = SpriteRecord(nodes, entries[i].node);
        SpriteSource source;
        const bool usable = record != nullptr && GetSpriteSource(record->mesh, source);
        if (batchingAllowed && usable && SpriteNodeBatchable(source, channelCount))
        {
            const uint32_t mask = record->mesh->m_VertexData.GetChannelMask();
            uint32_t totalVertices = source.vertexCount;
            uint32_t totalIndices = source.indexCount;
            uint32_t end = i + 1;
            // Extends the run while the next sprite fits and stops at the first that does not.
            // Skipping over it to a later match would change the drawing order.
            while (end < count)
            {
                const SpriteRenderNodeData* next = SpriteRecord(nodes, entries[end].node);
                SpriteSource nextSource;
                if (next == nullptr || !GetSpriteSource(next->mesh, nextSource) ||
                    !SpriteNodeBatchable(nextSource, channelCount) ||
                    next->mesh->m_VertexData.GetChannelMask() != mask || nextSource.stride != source.stride ||
                    totalVertices + nextSource.vertexCount >= kSpriteRunMaxVertices ||
                    totalIndices + nextSource.indexCount > kSpriteRunMaxIndices)
                    break;
                totalVertices += nextSource.vertexCount;
                totalIndices += nextSource.indexCount;
                ++end;
            }
            // A lone sprite gains nothing from merging and falls through to the single draw. So
            // does entry i when the batch gets no chunk, and the next pass tries again from the
            // entry after it.
            if (end - i > 1 &&
                DrawSpriteBatch(*device, nodes, entries, i, end, totalVertices, totalIndices, shaderChannels))
            {
                i = end;
                continue;
            }
        }
        const RenderNode& node = nodes.GetNode(entries[i].node);
        // The single draw writes vertices in sprite space, so here the world matrix has to come
        // from the device state.
        SetWorldMatrixAndWinding(*device, node.worldMatrix, node.transformType);
        if (node.customRender != nullptr)
            node.customRender(nodes, entries[i].node, shaderChannels, entries[i].subMesh);
        ++i;
    }
}

// Collects the streams, index buffer and vertex declaration for drawing a mesh block's buffers
// with a given shader. out borrows the buffers without taking references, so the rendering block
// must outlive its use. On false, out may be partly filled and must not be drawn.
bool SetupMeshBuffers(const SharedMeshRenderingData* rendering, const SharedMeshData* mesh, uint32_t shaderChannels,
                      MeshBuffers& out)
{
    // Reset first, so an early false does not leave values from an earlier call.
    out = MeshBuffers();
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || rendering == nullptr || rendering->m_VertexFormat == nullptr || mesh == nullptr ||
        mesh->m_VertexData.GetVertexCount() == 0)
        return false;
    out.indexBuffer = rendering->m_IndexBuffer;
    // The mesh's own streams keep their numbers; default streams can only be added after them.
    const int32_t meshStreams = rendering->m_VertexFormat->GetStreamCount();
    for (int32_t s = 0; s < meshStreams && s < kMaxVertexStreams; ++s)
        out.streams[out.streamCount++] = rendering->m_Streams[s];
    // Channels the shader reads and the mesh lacks come from the device's
    // default streams: normal and tangent from the float kind, the others
    // from the general one, each sized for the mesh's vertices.
    const uint32_t missing = shaderChannels & ~rendering->m_VertexFormat->GetChannelMask() &
                             ((1u << kChannelCount) - 1u) & ~(1u << kChannelPosition);
    const VertexChannelLayout layout =
        rendering->m_VertexFormat->BuildDeclarationLayout(shaderChannels, nullptr, true, missing);
    const uint32_t vertexCount = mesh->m_VertexData.GetVertexCount();
    for (int32_t channel = 0; channel < kChannelCount; ++channel)
    {
        const ChannelInfo& info = layout.channels[channel];
        // A stream number below the current count is already bound, either by the mesh or by an
        // earlier missing channel.
        if ((missing & (1u << channel)) == 0 || info.dimension == 0 || info.stream < out.streamCount)
            continue;
        // The layout asks for more streams than out can hold, so the mesh cannot be drawn with
        // this shader.
        if (info.stream >= kMaxVertexStreams)
            return false;
        const int32_t kind = channel == kChannelNormal || channel == kChannelTangent ? 2 : 0;
        uint32_t stride = 0;
        GfxBuffer* buffer = GetDefaultVertexBuffer(*device, kind, vertexCount, &stride);
        if (buffer == nullptr)
            return false;
        // Fills every slot up to the wanted number, so no stream below it stays unbound.
        while (out.streamCount <= info.stream)
            out.streams[out.streamCount++] = VertexStream{buffer, stride};
    }
    out.declaration = device->GetVertexDeclaration(layout);
    return out.indexBuffer != nullptr || out.streamCount > 0;
}

// Counterpart of AttachSpriteRecord: gives back the mesh and rendering references that kept the
// blocks alive while the node could be drawn.
void CleanupSpriteRenderNode(RenderNodeQueue& nodes, uint32_t nodeIndex)
{
    RenderNode& node = nodes.GetNode(nodeIndex);
    auto* record = static_cast<SpriteRenderNodeData*>(node.customData);
    if (record != nullptr)
    {
        if (record->mesh != nullptr)
            record->mesh->UnrefAndDelete();
        if (record->rendering != nullptr)
            record->rendering->UnrefAndDelete();
        // Only the destructor runs, because the memory belongs to the node buffer.
        record->~SpriteRenderNodeData();
    }
    // A second clean-up then finds nothing to release, and the draws skip the node.
    node.customData = nullptr;
}

// Writes vertices tightly packed in the order position, normal, colour, two zeros, extra bytes,
// tangent, and returns the stride. The destination needs vertexCount times that stride. Source
// normals and tangents are found by their offset from the position; kBatchVertexNoSource selects a
// constant instead.
uint32_t TransformBatchVertices(uint8_t* destination, const Matrix4x4f& matrix, uint32_t vertexCount,
                                const uint8_t* sourcePositions, uint32_t normalOffset, uint32_t tangentOffset,
                                uint32_t sourceStride, const uint8_t* extra, uint32_t extraStride, uint32_t extraBytes,
                                uint32_t flags, ColorRGBA32 color)
{
    Matrix4x4f m = matrix;
    // Negating column 0 of the local copy has the same effect as negating x in every source
    // vertex. Tangents made from this matrix flip with it.
    if ((flags & kBatchVertexFlipX) != 0)
        for (int r = 0; r < 4; ++r)
            m.Get(r, 0) = -m.Get(r, 0);
    if ((flags & kBatchVertexFlipY) != 0)
        for (int r = 0; r < 4; ++r)
            m.Get(r, 1) = -m.Get(r, 1);
    const bool normal = (flags & kBatchVertexNormal) != 0;
    const bool tangent = (flags & kBatchVertexTangent) != 0;
    // Extra data is copied in whole 4-byte words, so a remainder is dropped: 10 bytes count as 8.
    const uint32_t extraWords = extraBytes / 4;
    // With normal, colour and 8 extra bytes this is 12 + 12 + 4 + 8 = 36, equal to the stride that
    // BuildSpriteVertexFormat computes for the same channels.
    uint32_t outStride = 12 + (normal ? 12 : 0) + ((flags & kBatchVertexColor) != 0 ? 4 : 0) +
                         ((flags & kBatchVertexTwoZeros) != 0 ? 8 : 0) + extraWords * 4 + (tangent ? 16 : 0);
    uint32_t packed = 0;
    std::memcpy(&packed, &color, 4);

    // The sprite kernels: position and uv from one 20-byte stream, colour,
    // and the constant normal and tangent of a sprite facing -z.
    const bool spriteShape = (flags & kBatchVertexSpriteFacing) != 0 && (flags & kBatchVertexColor) != 0 &&
                             (flags & (kBatchVertexTwoZeros | kBatchVertexInverseTranspose)) == 0 &&
                             normalOffset == kBatchVertexNoSource && tangentOffset == kBatchVertexNoSource &&
                             sourceStride == 20 && extraBytes == 8 && extra == sourcePositions + 12 &&
                             extraStride == 20 && (!tangent || normal);
    // The fast path needs the exact 20-byte sprite vertex with uv0 right behind the position. A
    // tangent without a normal has no kernel kind, so that layout takes the general loop below, as
    // does any other source shape.
    if (spriteShape && vertexCount > 0)
    {
        const VertexStreamKind kind = tangent  ? VertexStreamKind::kNormalTangent
                                      : normal ? VertexStreamKind::kNormal
                                               : VertexStreamKind::kPlain;
        // The kernel takes the end of the source as a pointer instead of a count, hence the 20
        // bytes per vertex.
        TransformVertexStreamNeon(kind, sourcePositions, sourcePositions + size_t(vertexCount) * 20u, m, destination,
                                  packed);
        return outStride;
    }

    float normalMatrix[9];
    // The inverse transpose is computed from the flipped matrix, so flips reach the normals too.
    // Without the flag the plain upper 3 x 3 part is used. Neither way normalises the result.
    if ((flags & kBatchVertexInverseTranspose) != 0)
    {
        InverseTranspose3x3(m, normalMatrix);
    }
    else
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                normalMatrix[r * 3 + c] = m.Get(r, c);
    }
    const float facing = (flags & kBatchVertexSpriteFacing) != 0 ? -1.0f : 1.0f;
    uint8_t* out = destination;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const uint8_t* src = sourcePositions + size_t(v) * sourceStride;
        float p[3];
        // Copied through memcpy because the byte pointers carry no alignment guarantee for floats.
        std::memcpy(p, src, 12);
        float o[3];
        // Affine transform: column 3 adds the translation, and the bottom row of the matrix is not
        // used.
        for (int r = 0; r < 3; ++r)
            o[r] = m.Get(r, 0) * p[0] + m.Get(r, 1) * p[1] + m.Get(r, 2) * p[2] + m.Get(r, 3);
        std::memcpy(out, o, 12);
        out += 12;
        if (normal)
        {
            float n[3];
            if (normalOffset != kBatchVertexNoSource)
            {
                float sn[3];
                std::memcpy(sn, src + normalOffset, 12);
                for (int r = 0; r < 3; ++r)
                    n[r] = normalMatrix[r * 3 + 0] * sn[0] + normalMatrix[r * 3 + 1] * sn[1] +
                           normalMatrix[r * 3 + 2] * sn[2];
            }
            else
            {
                // The matrix applied to (0, 0, facing) reduces to column 2 times facing. With
                // identity, a sprite gets the normal (0, 0, -1).
                for (int r = 0; r < 3; ++r)
                    n[r] = facing * normalMatrix[r * 3 + 2];
            }
            std::memcpy(out, n, 12);
            out += 12;
        }
        if ((flags & kBatchVertexColor) != 0)
        {
            std::memcpy(out, &packed, 4);
            out += 4;
        }
        if ((flags & kBatchVertexTwoZeros) != 0)
        {
            std::memset(out, 0, 8);
            out += 8;
        }
        if (extra != nullptr && extraWords != 0)
        {
            std::memcpy(out, extra + size_t(v) * extraStride, size_t(extraWords) * 4u);
            out += extraWords * 4;
        }
        if (tangent)
        {
            float t[4];
            if (tangentOffset != kBatchVertexNoSource)
            {
                float st[4];
                std::memcpy(st, src + tangentOffset, 16);
                // A tangent is a direction, so the translation column is left out. Its fourth
                // component is a sign and is passed on unchanged.
                for (int r = 0; r < 3; ++r)
                    t[r] = m.Get(r, 0) * st[0] + m.Get(r, 1) * st[1] + m.Get(r, 2) * st[2];
                t[3] = st[3];
            }
            else
            {
                // Constant tangent along local x, which is simply column 0. For an unflipped
                // sprite under identity this gives (1, 0, 0, -1), and a horizontal flip turns the
                // first component to -1.
                for (int r = 0; r < 3; ++r)
                    t[r] = m.Get(r, 0);
                t[3] = facing;
            }
            std::memcpy(out, t, 16);
            out += 16;
        }
    }
    return outStride;
}
