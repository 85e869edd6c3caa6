/*
 * Keeps a game object's mesh reference in step between its filter and its renderer, and fills,
 * batches and draws the render nodes made from it. A mesh ID set on the filter is pushed to the
 * renderer, which resolves it, joins the mesh's user list and recomputes its bounds. A node fill
 * uploads changed meshes or defers the renderer, then constructs a draw record in the node
 * buffer's memory and points the node's callbacks at the functions here. The run draw later takes
 * those records and chooses between instancing, a static batch, a dynamic batch and a single draw.
 * The cleanup callback ends each record's life.
 */
#include "Runtime/renderers/MeshRenderer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceBatching.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/RenderLoopLighting.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/graphics/mesh/MeshDrawRecord.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/renderers/RendererUpdateManager.h"
#include "Runtime/serialize/FieldRenameTable.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(MeshFilter, "MeshFilter", "", 33, kClassFlagsNone,
                                            &MeshFilter::InitializeClass, nullptr, nullptr)
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(MeshRenderer, "MeshRenderer", "", 23, kClassFlagsNone,
                                            &MeshRenderer::InitializeClass, nullptr, nullptr)

ScriptMessageId kOnMeshFilterChanged("OnMeshFilterChanged", kMessageNoOptions);

namespace
{
MeshRenderer* FindMeshRendererOf(GameObject* gameObject)
{
    // Accepting null here lets SetSharedMesh pass on the result of GetGameObject untested.
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<MeshRenderer*>(gameObject->FindComponentOfType(MeshRenderer::GetClassInfoStatic()));
}

void SendMeshFilterChanged(Velto::Component& component)
{
    MessageData data;
    component.DispatchMessage(kOnMeshFilterChanged, data);
}

// The node's draw: one submesh of the record, with the node's own property
// block when it has one.
void MeshNodeDraw(RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t passResult, uint32_t subMesh)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const auto* record = static_cast<const MeshDrawRecord*>(node.customData);
    GfxDevice* device = CurrentGfxDevice();
    if (record == nullptr || device == nullptr)
        return;
    MeshBuffers buffers;
    DrawRange range;
    // Asked before the property block is applied, so a submesh without a drawable range leaves the
    // device state as it was.
    if (!record->GetSubMeshDrawRange(passResult, subMesh, buffers, range, false))
        return;
    if (node.settings.propertyBlock != nullptr)
        device->SetShaderPropertiesCopied(*static_cast<const ShaderPropertySheet*>(node.settings.propertyBlock));
    // The world matrix is not set here; MeshNodeRunDraw sets it just before it calls this
    // function.
    device->DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration,
                        passResult);
}

// The transform type's bit for an odd number of negative scale axes.
constexpr int32_t kOddNegativeScaleTransform = 4;
// Meshes merged into one dynamic batch: vertices in 16-bit indices, indices
// below the batch limit.
constexpr uint32_t kBatchRunMaxVertices = 65535;
constexpr uint32_t kBatchRunMaxSubMeshIndices = 31999;

// The node's submesh when it may join a dynamic batch: no property block of
// its own, not statically batched, not mirrored (the batch is drawn with an
// identity matrix and the ordinary winding), a CPU copy of its vertices
// within the batching limits for the pass's channels, and not a line strip.
bool NodeBatchGeometry(const RenderNode& node, uint32_t subMesh, uint32_t channels, MeshBatchGeometry& geometry)
{
    const auto* record = static_cast<const MeshDrawRecord*>(node.customData);
    // A batch copies the mesh's own vertices only: extra streams would be lost.
    if (record == nullptr || record->HasAdditionalStreams() || node.settings.propertyBlock != nullptr ||
        node.settings.staticBatchSubMeshCount != 0 || (node.transformType & kOddNegativeScaleTransform) != 0 ||
        !record->GetBatchGeometry(subMesh, geometry))
        return false;
    // GetBatchGeometry comes last in the test above, so geometry is filled only for nodes that
    // passed the other checks. Callers may read it only after a true answer. The index limit is
    // inclusive: 31999 indices pass, 32000 do not.
    return geometry.source.topology != kPrimitiveLineStrip && geometry.indexCount <= kBatchRunMaxSubMeshIndices &&
           CanDynamicBatch(true, geometry.batchingFlag, channels, geometry.meshVertexCount);
}

// Indices the submesh takes in a batch: quads become two triangles, a strip
// may need joining indices.
uint32_t BatchIndexCost(const MeshBatchGeometry& geometry)
{
    // Two quads, 8 indices, cost 8 / 4 * 6 = 12. The division comes first, so the indices of an
    // incomplete last quad cost nothing.
    if (geometry.source.topology == kPrimitiveQuads)
        return geometry.indexCount / 4 * 6;
    // A strip of 10 indices is counted as 13, which reserves room for joining it to the strip
    // before it.
    if (geometry.source.topology == kPrimitiveTriangleStrip)
        return geometry.indexCount + 3;
    return geometry.indexCount;
}

// Indices a statically batched run may draw at once.
constexpr uint32_t kStaticBatchRunMaxIndices = 49152;

// The run's nodes from first on that share the first one's static batch (its
// combined mesh, the same buffers, submesh topology, renderer flags, property
// block and world matrix) within the index budget; their submeshes go into
// subMeshes. Answers the end.
uint32_t StaticBatchRun(RenderNodeQueue& queue, const RenderNodeRunEntry* entries, uint32_t first, uint32_t count,
                        std::vector<int32_t>& subMeshes)
{
    // The caller has already checked that the first node has a record and that its submesh table
    // is not null; neither is tested again here.
    const RenderNode& head = queue.GetNode(entries[first].node);
    const auto* record = static_cast<const MeshDrawRecord*>(head.customData);
    int32_t tableSize = 0;
    const SubMesh* table = record->GetSubMeshes(tableSize);
    // Clamps an entry's submesh to the last one in the table: with 3 submeshes, entry value 7
    // becomes 2. The table must hold at least one submesh, because the subtraction is unsigned.
    auto subMeshOf = [&](uint32_t entry)
    { return static_cast<int32_t>(std::min<uint32_t>(entries[entry].subMesh, static_cast<uint32_t>(tableSize) - 1)); };
    auto cost = [&](const SubMesh& subMesh)
    { return static_cast<uint32_t>(subMesh.indexCount) + (subMesh.topology == kPrimitiveTriangleStrip ? 3u : 0u); };
    // The first submesh is taken without a look at the budget, so one that exceeds it alone still
    // makes a run of one.
    subMeshes.assign(1, subMeshOf(first));
    const uint32_t topology = table[subMeshes[0]].topology;
    uint32_t indices = cost(table[subMeshes[0]]);
    uint32_t end = first + 1;
    for (; end < count; ++end)
    {
        const RenderNode& next = queue.GetNode(entries[end].node);
        const auto* nextRecord = static_cast<const MeshDrawRecord*>(next.customData);
        // SharesDataWith is what allows the first node's table to be indexed for the later nodes
        // too. Property blocks are compared by pointer and matrices byte by byte, so equal blocks
        // at different addresses, or 0.0 against -0.0, end the run. That costs a draw call but
        // never merges nodes that differ.
        if (nextRecord == nullptr || next.settings.staticBatchSubMeshCount == 0 ||
            next.staticBatchKey != head.staticBatchKey || !nextRecord->SharesDataWith(*record) ||
            next.settings.propertyBlock != head.settings.propertyBlock || next.transformType != head.transformType ||
            next.settings.flags != head.settings.flags ||
            std::memcmp(next.worldMatrix.m_Data, head.worldMatrix.m_Data, sizeof(head.worldMatrix.m_Data)) != 0)
            break;
        const int32_t subMesh = subMeshOf(end);
        // With 48000 indices collected, a submesh costing 1152 still fits, as the sum is exactly
        // 49152; one costing 1153 ends the run and is left for the next one.
        if (table[subMesh].topology != topology || indices + cost(table[subMesh]) > kStaticBatchRunMaxIndices)
            break;
        indices += cost(table[subMesh]);
        subMeshes.push_back(subMesh);
    }
    // An answer of first + 1 means that nothing joined, which the caller takes as no batch.
    return end;
}

// The index count passed on is the submesh's own, not the larger figure from BatchIndexCost, which
// serves only the budget in MeshNodeRunDraw.
DynamicBatchInstance BatchInstance(const RenderNode& node, const MeshBatchGeometry& geometry)
{
    DynamicBatchInstance instance;
    instance.mesh = geometry.source;
    instance.transform = node.worldMatrix;
    instance.firstVertex = geometry.firstVertex;
    instance.vertexCount = geometry.vertexCount;
    instance.indices = geometry.indices;
    instance.indexCount = geometry.indexCount;
    return instance;
}

// Callback for DrawInstancedMeshNodes. A false answer means the node has no record or no drawable
// range, and the buffer fields of out are then left unset.
bool PrepareInstancedMeshNode(const InstancingRenderNode& node, int32_t subMesh, uint32_t channels,
                              InstancedMeshDraw& out)
{
    const auto* record = static_cast<const MeshDrawRecord*>(node.drawData);
    MeshBuffers buffers;
    if (record == nullptr ||
        !record->GetSubMeshDrawRange(channels, static_cast<uint32_t>(subMesh), buffers, out.range, false))
        return false;
    out.indexBuffer = buffers.indexBuffer;
    // Capped before the copy, so the loop touches no slot beyond index 3 even when the record
    // reports more streams.
    out.streamCount = std::min<int32_t>(buffers.streamCount, 4);
    for (int32_t s = 0; s < out.streamCount; ++s)
        out.streams[s] = buffers.streams[s];
    out.declaration = buffers.declaration;
    return true;
}

// An instanced pass draws the run's meshes with one draw per run of the same
// mesh and submesh; the per-renderer values go into the instance arrays.
void MeshNodeRunDrawInstanced(GfxDevice& device, RenderNodeQueue& queue, const RenderNodeRunEntry* entries,
                              uint32_t count, uint32_t passResult, const InstancingLayout& layout)
{
    // The count must be at least 1, since the first node is read below without a test.
    std::vector<InstancingRenderNode> nodes(count);
    std::vector<InstancingItem> items(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(entries[i].node);
        InstancingRenderNode& out = nodes[i];
        out.objectToWorld = node.worldMatrix;
        out.flags = static_cast<uint32_t>(node.transformType);
        out.customSheet = static_cast<ShaderPropertySheet*>(node.settings.propertyBlock);
        out.meshKey = node.staticBatchKey;
        out.lodFade = node.lodFade;
        out.customLayoutHash = out.customSheet != nullptr ? static_cast<int32_t>(out.customSheet->LayoutHash()) : 0;
        out.drawData = node.customData;
        // Each item pairs a position in nodes with a submesh. Positions follow the order of the
        // entries, so item 2 refers to nodes[2].
        items[i] = {i, static_cast<int32_t>(entries[i].subMesh)};
    }
    // The run's shared values: its nodes hold the same (the batcher keeps
    // others apart), the instance arrays carry the rest.
    if (nodes[0].customSheet != nullptr)
        device.SetShaderPropertiesCopied(*nodes[0].customSheet);
    DrawInstancedMeshNodes(device, layout, nodes.data(), items.data(), count, passResult, &PrepareInstancedMeshNode);
}

// The run draw of mesh nodes: consecutive small meshes laid out alike are
// transformed on the CPU into dynamic batches; every other node is drawn on
// its own with its world matrix.
void MeshNodeRunDraw(RenderNodeQueue& queue, const RenderNodeRunEntry* entries, uint32_t count, uint32_t passResult,
                     bool dynamicBatching, const InstancingLayout* instancing)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    // Instancing takes the whole run; neither kind of batching below is tried for it.
    if (instancing != nullptr)
    {
        MeshNodeRunDrawInstanced(*device, queue, entries, count, passResult, *instancing);
        return;
    }
    // The expanded mask serves only the test whether a node may be batched; buffers and draws
    // below use passResult.
    const uint32_t channels = ExpandChannelMaskForBatching(passResult);
    std::vector<DynamicBatchInstance> instances;
    uint32_t i = 0;
    // Every turn moves i forward by at least one entry. If entries 0 to 2 share a static batch and
    // 3 and 4 fit one dynamic batch, i goes from 0 to 3 to 5.
    while (i < count)
    {
        const RenderNode& node = queue.GetNode(entries[i].node);
        // Nodes of one static batch draw their submeshes of the combined mesh
        // together, as few ranges as the index buffer allows.
        if (const auto* record = static_cast<const MeshDrawRecord*>(node.customData);
            record != nullptr && node.settings.staticBatchSubMeshCount != 0 && i + 1 < count &&
            (node.transformType & kOddNegativeScaleTransform) == 0)
        {
            int32_t tableSize = 0;
            const SubMesh* table = record->GetSubMeshes(tableSize);
            MeshBuffers buffers;
            // The buffers are prepared once, from the first node; they serve the whole run because
            // StaticBatchRun admits only records that share its data.
            if (table != nullptr && record->PrepareVertexBuffers(passResult, buffers, false))
            {
                std::vector<int32_t> subMeshes;
                const uint32_t end = StaticBatchRun(queue, entries, i, count, subMeshes);
                // A run of one falls through. NodeBatchGeometry then rejects the node because it
                // is statically batched, so it is drawn alone at the end of the loop.
                if (end > i + 1)
                {
                    if (node.settings.propertyBlock != nullptr)
                        device->SetShaderPropertiesCopied(
                            *static_cast<const ShaderPropertySheet*>(node.settings.propertyBlock));
                    MeshDrawData data;
                    data.indexBuffer = buffers.indexBuffer;
                    data.streams = buffers.streams;
                    data.streamCount = buffers.streamCount;
                    data.declaration = buffers.declaration;
                    data.subMeshes = table;
                    data.subMeshCount = tableSize;
                    // The first node's matrix and property block hold for every submesh in the
                    // list, since a node that differs in either has ended the run.
                    DrawSubmeshesMerged(*device, node.worldMatrix, data, subMeshes.data(),
                                        static_cast<int32_t>(subMeshes.size()), passResult);
                    i = end;
                    continue;
                }
            }
        }
        MeshBatchGeometry first;
        // The last entry has no neighbour to join, so it skips the batch attempt and is drawn
        // alone.
        if (dynamicBatching && i + 1 < count && NodeBatchGeometry(node, entries[i].subMesh, channels, first))
        {
            instances.clear();
            instances.push_back(BatchInstance(node, first));
            uint32_t vertices = first.vertexCount;
            uint32_t indices = BatchIndexCost(first);
            // Kept apart from the cost because the cost cannot show that a run is empty: a strip
            // with no indices still costs 3.
            uint32_t indicesGiven = first.indexCount;
            uint32_t end = i + 1;
            for (; end < count; ++end)
            {
                const RenderNode& next = queue.GetNode(entries[end].node);
                MeshBatchGeometry geometry;
                // The node that fails a test is not lost: end stays on it and the next turn starts
                // there. With 65000 vertices collected, 535 more fit and 536 do not.
                if (!NodeBatchGeometry(next, entries[end].subMesh, channels, geometry) ||
                    geometry.layout != first.layout || geometry.source.topology != first.source.topology ||
                    vertices + geometry.vertexCount > kBatchRunMaxVertices ||
                    indices + BatchIndexCost(geometry) > kDynamicBatchMaxIndices)
                    break;
                vertices += geometry.vertexCount;
                indices += BatchIndexCost(geometry);
                indicesGiven += geometry.indexCount;
                instances.push_back(BatchInstance(next, geometry));
            }
            // Not null here, because NodeBatchGeometry has accepted this node.
            const auto* record = static_cast<const MeshDrawRecord*>(node.customData);
            MeshBuffers buffers;
            DrawRange range;
            if (vertices == 0 || indicesGiven == 0)
            {
                // Nothing to draw in the whole run.
                i = end;
                continue;
            }
            // The range is not used; the call is made for the vertex declaration and to learn
            // whether the submesh can be drawn. If it fails, or the batch has a single member,
            // only node i is drawn below and the others are tried again from i + 1.
            if (instances.size() > 1 &&
                record->GetSubMeshDrawRange(passResult, entries[i].subMesh, buffers, range, false))
            {
                // The first node's stride and topology stand for all instances, as the loop above
                // admits only an equal layout and topology. No property block is applied, because
                // nodes that have one never get into a batch.
                DrawDynamicBatches(*device, instances.data(), static_cast<uint32_t>(instances.size()), passResult,
                                   first.source.stride, first.source.topology, buffers.declaration);
                i = end;
                continue;
            }
        }
        // Mirrored nodes are kept out of both kinds of batch and arrive here, where the transform
        // type goes along with the matrix to set the winding.
        SetWorldMatrixAndWinding(*device, node.worldMatrix, node.transformType);
        MeshNodeDraw(queue, entries[i].node, passResult, entries[i].subMesh);
        ++i;
    }
}

// The record was built by placement new in the node buffer's memory, so only its destructor runs
// and nothing is freed. Clearing the pointer makes a second call do nothing and makes a later
// MeshNodeDraw return early.
void MeshNodeCleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    auto* record = static_cast<MeshDrawRecord*>(node.customData);
    if (record != nullptr)
        record->~MeshDrawRecord();
    node.customData = nullptr;
}

// Overwrites customData without destroying a record already there, so attach only once between
// cleanups. The mesh must have been uploaded if it had changed.
void AttachMeshDrawRecord(RenderNode& node, RenderNodeBuffer& buffer, Mesh& mesh, Mesh* additional)
{
    // Set for every node, batched or not: StaticBatchRun compares it, and the instanced draw
    // passes it on as the mesh key.
    node.staticBatchKey = static_cast<int32_t>(mesh.GetMeshID());
    void* memory = buffer.Allocate(sizeof(MeshDrawRecord));
    node.customData = new (memory) MeshDrawRecord(mesh, additional);
    node.customRender = &MeshNodeDraw;
    node.drawCallbacks[0] = nullptr;
    node.drawCallbacks[1] = &MeshNodeDraw;
    node.runDraw = &MeshNodeRunDraw;
    node.cleanup = &MeshNodeCleanup;
}

// Null counts as unchanged, so the optional additional mesh can be passed as it is.
bool MeshChanged(const Mesh* mesh)
{
    return mesh != nullptr && mesh->GetChangeFlags() != 0;
}

// Answers the node index when filled, -1 when there is no mesh to draw and -2 when the node could
// not be filled on this call.
int32_t PrepareMeshNode(RenderNodeQueue& queue, const RenderNodeFillItem& item, bool inJob)
{
    // Other classes of renderer type 1 (none in the game) take the default fill.
    auto* renderer = dynamic_cast<MeshRenderer*>(item.renderer);
    if (renderer == nullptr)
        return FillRenderNodeDefault(queue, item);
    Mesh* mesh = renderer->GetCachedMesh();
    if (mesh == nullptr)
        return -1;
    Mesh* additional = renderer->GetCachedAdditionalMesh();
    // Both branches run before the node is touched. A deferred renderer therefore leaves nothing
    // to undo, and an upload is done before the draw record is made from the mesh.
    if (inJob)
    {
        // Uploads happen on the main thread only.
        if (MeshChanged(mesh) || MeshChanged(additional))
            return -2;
    }
    else
    {
        if (MeshChanged(mesh))
            mesh->UpdateDeviceBuffers();
        if (MeshChanged(additional))
            additional->UpdateDeviceBuffers();
    }
    RenderNode& node = queue.GetNode(item.nodeIndex);
    FillRenderNodeCommon(*renderer, node, item.lodFade);
    // The record is attached only after the materials are in place, so a node released here has no
    // record that would need its destructor run.
    if (!FillRenderNodeMaterials(*renderer, item, node))
    {
        ReleaseRenderNode(node);
        return -2;
    }
    AttachMeshDrawRecord(node, *item.buffer, *mesh, additional);
    const bool staticBatched = renderer->GetStaticBatchInfo().subMeshCount != 0;
    node.batchingKey[0] = staticBatched ? 1 : 3;
    node.batchingKey[1] = 0;
    return static_cast<int32_t>(item.nodeIndex);
}
} // namespace

// ---- MeshFilter ----

MeshFilter::MeshFilter(MemoryLabel label, ObjectCreationMode mode)
    : Velto::Component(label, mode)
{
}

MeshFilter::~MeshFilter() = default;

template <typename TransferFunction>
void MeshFilter::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Mesh", m_Mesh);
}
VELTO_IMPLEMENT_TRANSFERS(MeshFilter)

void MeshFilter::InitializeClass()
{
    // Lets data that names the field m_LodMesh load into m_Mesh.
    RegisterFieldRename("MeshFilter", "m_LodMesh", "m_Mesh");
    // Covers a renderer added after the filter was loaded: the message makes the filter push its
    // mesh again.
    GetMessageRegistry().RegisterHandler(
        GetClassInfoStatic(), kOnDidAddComponent,
        [](Object* receiver, int32_t, MessageData&) { static_cast<MeshFilter*>(receiver)->AssignToRenderer(); },
        kOnDidAddComponent.GetParameterClass());
}

void MeshFilter::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    AssignToRenderer();
}

void MeshFilter::AssignToRenderer()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    MeshRenderer* renderer = FindMeshRendererOf(gameObject);
    // An equal ID is not pushed again, which spares the renderer a new lookup and bounds update.
    // The message below goes out even so, and also when there is no renderer.
    if (renderer != nullptr && renderer->GetMeshID() != m_Mesh.GetInstanceID())
        renderer->SetMeshID(m_Mesh.GetInstanceID());
    SendMeshFilterChanged(*this);
}

// Unlike AssignToRenderer, this pushes without comparing IDs, so setting the same mesh again makes
// the renderer resolve its references anew.
void MeshFilter::SetSharedMesh(int32_t meshInstanceID)
{
    m_Mesh.SetInstanceID(meshInstanceID);
    if (MeshRenderer* renderer = FindMeshRendererOf(GetGameObject()))
        renderer->SetMeshID(meshInstanceID);
    SendMeshFilterChanged(*this);
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* instance = Mesh::InstantiateForOwner(m_Mesh.ResolveChecked(), *this);
    // When the filter already refers to the returned mesh the IDs match, so a repeated call
    // neither pushes to the renderer nor sends the message.
    if (instance != nullptr && instance->GetInstanceID() != m_Mesh.GetInstanceID())
        SetSharedMesh(instance->GetInstanceID());
    return instance;
}

void MeshFilter::WillDestroy()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    MeshRenderer* renderer = FindMeshRendererOf(gameObject);
    if (renderer != nullptr && renderer->GetMeshID() != 0)
        renderer->SetMeshID(0);
    // m_Mesh keeps its ID here, so a handler that asks the filter still gets the mesh although the
    // renderer's ID is already 0.
    SendMeshFilterChanged(*this);
}

// ---- MeshRenderer ----

MeshRenderer::MeshRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererMesh, label, mode)
{
    // The owners are set before either record can join a mesh's user list.
    m_MeshUser.owner = this;
    m_AdditionalMeshUser.owner = this;
    UpdateLocalAABB();
}

// The user records are members of this object, so they must leave the meshes' lists before its
// memory goes. Unlinking again after CleanupBeforeDestroy is expected; UpdateCachedMeshes also
// unlinks records that never joined a list.
MeshRenderer::~MeshRenderer()
{
    m_MeshUser.Unlink();
    m_AdditionalMeshUser.Unlink();
}

template <typename TransferFunction>
void MeshRenderer::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    // The main mesh reference is not transferred here; it arrives from the filter through
    // SetMeshID.
    TransferField(transfer, "m_AdditionalVertexStreams", m_AdditionalVertexStreams, 1);
}
VELTO_IMPLEMENT_TRANSFERS(MeshRenderer)

void MeshRenderer::InitializeClass()
{
    MessageRegistry& registry = GetMessageRegistry();
    // Shared by the two change messages. It recomputes bounds only; device buffers wait for the
    // next node fill, which looks at the mesh's change flags.
    const auto boundsChanged = [](Object* receiver, int32_t, MessageData&)
    { static_cast<MeshRenderer*>(receiver)->UpdateLocalAABB(); };
    registry.RegisterHandler(GetClassInfoStatic(), kOnDidModifyMeshBounds, boundsChanged,
                             kOnDidModifyMeshBounds.GetParameterClass());
    registry.RegisterHandler(GetClassInfoStatic(), kOnDidModifyMesh, boundsChanged,
                             kOnDidModifyMesh.GetParameterClass());
    registry.RegisterHandler(
        GetClassInfoStatic(), kOnDidModifyMeshDelete,
        [](Object* receiver, int32_t, MessageData&)
        {
            auto* self = static_cast<MeshRenderer*>(receiver);
            // Must come before the bounds update, which would otherwise read the mesh being
            // deleted. Both pointers are dropped whichever mesh died, while the stored IDs stay,
            // so the next UpdateCachedMeshes can find a surviving mesh again.
            self->ForgetCachedMeshes();
            self->UpdateLocalAABB();
        },
        kOnDidModifyMeshDelete.GetParameterClass());
    RegisterRenderNodeCallbacks(kRendererMesh, &MeshRenderer::PrepareRenderNodes, &MeshRenderer::PrepareRenderNodesJob,
                                nullptr, nullptr);
    GetRendererUpdateManager().RegisterRendererType(kRendererMesh, &DefaultRendererUpdate);
}

void MeshRenderer::CleanupBeforeDestroy()
{
    m_MeshUser.Unlink();
    m_AdditionalMeshUser.Unlink();
    Super::CleanupBeforeDestroy();
}

void MeshRenderer::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    // Either load order works: if the filter came first, its ID is resolved again here along with
    // the additional streams; if it comes later, its push through SetMeshID does the work.
    UpdateCachedMeshes();
}

void MeshRenderer::SetMeshID(int32_t meshInstanceID)
{
    m_MeshReference = meshInstanceID;
    UpdateCachedMeshes();
}

void MeshRenderer::ForgetCachedMeshes()
{
    m_CachedMesh = nullptr;
    m_CachedAdditionalMesh = nullptr;
}

void MeshRenderer::UpdateCachedMeshes()
{
    Mesh* mesh = ObjectCast<Mesh>(ResolveInstanceID(m_MeshReference));
    if (mesh != m_CachedMesh)
    {
        // The batch range counts submeshes of the old mesh and means nothing for another one. On
        // the first assignment there is no old mesh, so a range that came with the scene survives.
        if (m_CachedMesh != nullptr)
            ClearStaticBatchInfo();
        m_CachedMesh = mesh;
        // Leave the old mesh's list before joining the new one, since the same record serves for
        // both.
        m_MeshUser.Unlink();
        if (mesh != nullptr)
            mesh->AddUser(m_MeshUser);
    }
    // Cast from the object itself: the stored reference may name another class.
    Mesh* additional = ObjectCast<Mesh>(ResolveInstanceID(m_AdditionalVertexStreams.GetInstanceID()));
    if (additional != m_CachedAdditionalMesh)
    {
        m_CachedAdditionalMesh = additional;
        m_AdditionalMeshUser.Unlink();
        if (additional != nullptr)
            additional->AddUser(m_AdditionalMeshUser);
    }
    // Runs even when neither mesh changed, so every call also refreshes the bounds.
    UpdateLocalAABB();
}

// Needs a cached mesh; UpdateLocalAABB checks for one before calling.
AABB MeshRenderer::GetSubMeshRangeBounds() const
{
    const StaticBatchInfo batch = GetStaticBatchInfo();
    const uint32_t subMeshes = m_CachedMesh->GetSubMeshCount();
    // The range comes from scene data: only submeshes the mesh has count.
    const uint32_t first = batch.firstSubMesh;
    // In a mesh of 4 submeshes, a range from 2 with count 5 ends at 4 and covers submeshes 2 and
    // 3. A range from 6 also ends at 4, which makes it empty, and the whole mesh's bounds are
    // used.
    const uint32_t end = std::min<uint32_t>(first + batch.subMeshCount, subMeshes);
    if (batch.subMeshCount == 0 || first >= end)
        return m_CachedMesh->GetLocalAABB();
    MinMaxAABB box;
    for (uint32_t i = first; i < end; ++i)
    {
        // Six floats: the centre in the first three, the half size in the last three.
        const float* b = m_CachedMesh->GetSubMesh(i).bounds;
        const Vector3f center(b[0], b[1], b[2]);
        const Vector3f extent(b[3], b[4], b[5]);
        box.Encapsulate(center - extent);
        box.Encapsulate(center + extent);
    }
    // Turns corners back into centre and half size: 0 to 4 on an axis gives centre 2 and extent 2.
    return AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
}

void MeshRenderer::UpdateLocalAABB()
{
    m_Data.localBounds = m_CachedMesh != nullptr ? GetSubMeshRangeBounds() : AABB::Zero();
    MarkTransformDirty();
}

int32_t MeshRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item)
{
    if (m_CachedMesh == nullptr)
        return -1;
    if (MeshChanged(m_CachedMesh))
        m_CachedMesh->UpdateDeviceBuffers();
    if (MeshChanged(m_CachedAdditionalMesh))
        m_CachedAdditionalMesh->UpdateDeviceBuffers();
    const int32_t index = FillRenderNodeDefault(queue, item);
    // A negative answer goes back unchanged, as there is no node to attach a record to.
    if (index < 0)
        return index;
    // The default fill leaves the batching key 0: such a node is drawn alone.
    AttachMeshDrawRecord(queue.GetNode(static_cast<uint32_t>(index)), *item.buffer, *m_CachedMesh,
                         m_CachedAdditionalMesh);
    return index;
}

int32_t MeshRenderer::GetMeshInstanceID() const
{
    // The mesh is tested as well because ForgetCachedMeshes clears the pointer but leaves the
    // batch range in place.
    if (GetStaticBatchInfo().subMeshCount != 0 && m_CachedMesh != nullptr)
        return m_CachedMesh->GetInstanceID();
    return 0;
}

int32_t MeshRenderer::PrepareRenderNodes(RenderNodeQueue& queue, const RenderNodeFillItem& item, void*)
{
    return PrepareMeshNode(queue, item, false);
}

int32_t MeshRenderer::PrepareRenderNodesJob(RenderNodeQueue& queue, const RenderNodeFillItem& item, void*)
{
    return PrepareMeshNode(queue, item, true);
}
