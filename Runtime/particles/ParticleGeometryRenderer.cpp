/*
 * Connects one particle system to the renderer, from saved settings and bounds to the final draw
 * call. Class start-up registers the bounds update and the geometry build for one renderer type.
 * The build leaves its result in a cache, which the render node step copies into each node so that
 * the draw callback never touches the renderer itself. Chunk handles in that cache expire, so they
 * are tested both when a node is filled and again when it is drawn. Settings changes mark the
 * vertex layout stale, and the layout update works out the channels again from the settings and,
 * in mesh mode, the first mesh.
 */
#include "Runtime/particles/ParticleGeometryRenderer.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/RenderLoopLighting.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/particles/ParticleGeometry.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/renderers/DrawRoutines.h"
#include "Runtime/renderers/LineGeometry.h"
#include "Runtime/renderers/RendererUpdateManager.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformTree.h"

// The 199 here repeats kClassID from the header, so the two have to change together.
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(ParticleGeometryRenderer, "ParticleGeometryRenderer", "", 199,
                                            kClassFlagsNone, &ParticleGeometryRenderer::InitializeClass, nullptr,
                                            &ParticleGeometryRenderer::CleanupClass)

namespace
{
constexpr int32_t kParticleRendererVersion = 1;

// Runs in the render loop on the node's private copy of the cache. The node's property block has
// to reach the device before the draw, because the draw itself takes no properties.
void DrawParticleGeometryNode(RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channelMask, uint32_t /*subMesh*/)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const auto* cache = static_cast<const ParticleGeometryCache*>(node.customData);
    GfxDevice* device = CurrentGfxDevice();
    if (cache == nullptr || device == nullptr)
        return;
    if (node.settings.propertyBlock != nullptr)
        device->SetShaderPropertiesShared(*static_cast<const ShaderPropertySheet*>(node.settings.propertyBlock));
    DrawParticleGeometry(*device, *cache, channelMask);
}

// Refreshes the matrices and bounds of one renderer. The particle bounds come from the system in
// world space and are carried back through the inverse transform to give the local box.
void UpdateOneParticleGeometryRenderer(RendererUpdateJob& job, ParticleGeometryRenderer& renderer, Transform& transform)
{
    const Matrix4x4f world = transform.GetLocalToWorldMatrix();
    RendererData& data = renderer.GetRendererData();
    // The previous matrix moves on once per stamp, so a second update under the same stamp changes
    // only the current matrix and the step between the two stays whole. A stamp of -1 marks a
    // renderer that was never updated: it takes the current matrix as its previous one and so
    // shows no movement.
    if (renderer.m_UpdateStamp != job.stamp)
    {
        data.previousWorldMatrix = renderer.m_UpdateStamp == -1 ? world : data.worldMatrix;
        renderer.m_UpdateStamp = job.stamp;
    }
    data.worldMatrix = world;
    data.transformType = static_cast<int32_t>(transform.GetTransformType());
    const ParticleSystem* system = renderer.FindParticleSystem();
    // With no system or no particles, the box stays at the transform's own position.
    AABB worldBounds(world.GetPosition(), Vector3f());
    if (system != nullptr && system->GetParticleCount() != 0)
        worldBounds = system->GetWorldBounds();
    // A transform that cannot be inverted, such as one with a zero scale, falls back to identity,
    // so the local box then equals the world box.
    Matrix4x4f inverse;
    if (!InverseOfAffine(world, inverse))
        inverse.MakeIdentity();
    TransformAxisAlignedBox(worldBounds, inverse, data.localBounds);
    data.worldBounds = worldBounds;
    // The shared bounds array is indexed by scene handle and is skipped when the job carries none.
    if (job.bounds != nullptr)
        job.bounds[renderer.GetSceneHandle()] = worldBounds;
}

// Sets bit i for each channel i with a non-zero dimension: a layout using channels 0 and 3 gives 1
// + 8 = 9.
uint32_t ParticleLayoutChannelMask(const VertexChannelLayout& layout)
{
    uint32_t mask = 0;
    for (int i = 0; i < kChannelCount; ++i)
        if (layout.channels[i].dimension != 0)
            mask |= 1u << i;
    return mask;
}
} // namespace

// The matrices have no initialiser in the struct, so they are set here; Reset relies on this when
// it assigns a fresh cache.
ParticleGeometryCache::ParticleGeometryCache()
{
    viewMatrix.MakeIdentity();
    worldToClipMatrix.MakeIdentity();
    meshMatrix.MakeIdentity();
}

ParticleGeometryRenderer::ParticleGeometryRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererParticleSystemType, label, mode)
{
}

ParticleGeometryRenderer::~ParticleGeometryRenderer() = default;

// One routine serves reading, writing, type description and reference remapping, so the order of
// the fields is the stored order. The settings held in narrower types pass through local copies,
// which are checked before they are stored back.
template <typename TransferFunction>
void ParticleGeometryRenderer::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, kParticleRendererVersion);
    TransferField(transfer, "m_Mesh", m_Meshes[0]);
    TransferField(transfer, "m_Mesh1", m_Meshes[1]);
    TransferField(transfer, "m_Mesh2", m_Meshes[2]);
    TransferField(transfer, "m_Mesh3", m_Meshes[3]);
    // Remapping concerns object references alone, so it stops here. A new reference field has to
    // go above this line to be remapped.
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        return;
    ParticleRendererSettings& s = m_Settings;
    int32_t renderMode = s.renderMode;
    int32_t sortMode = s.sortMode;
    TransferField(transfer, "m_RenderMode", renderMode);
    TransferField(transfer, "m_SortMode", sortMode);
    TransferField(transfer, "m_MinParticleSize", s.minParticleSize);
    TransferField(transfer, "m_MaxParticleSize", s.maxParticleSize);
    TransferField(transfer, "m_CameraVelocityScale", s.cameraVelocityScale);
    TransferField(transfer, "m_VelocityScale", s.velocityScale);
    TransferField(transfer, "m_LengthScale", s.lengthScale);
    TransferField(transfer, "m_SortingFudge", s.sortingFudge);
    TransferField(transfer, "m_NormalDirection", s.normalDirection);
    TransferField(transfer, "m_RenderAlignment", s.renderAlignment);
    TransferField(transfer, "m_Pivot", s.pivot);
    bool useCustom = s.useCustomStreams != 0;
    TransferField(transfer, "m_UseCustomVertexStreams", useCustom);
    TransferAlign(transfer);
    dynamic_array<uint8_t> streams(kMemTempAlloc);
    int count = 0;
    // The list ends at the End entry or at the array's limit, so a completely full list needs no
    // End to stop the count.
    while (count < kParticleStreamListMaxEntries && s.configuredStreams[count] != ParticleVertexStream::End)
        ++count;
    streams.Resize(size_t(count));
    std::copy(s.configuredStreams, s.configuredStreams + count, streams.begin());
    TransferField(transfer, "m_VertexStreams", streams);
    // Transfers that only write or describe leave the settings untouched; the others store the
    // local values back here.
    if constexpr (!std::is_same_v<TransferFunction, DirectBinaryWrite> &&
                  !std::is_same_v<TransferFunction, TypeTreeBuilder>)
    {
        // Clamping comes before the narrowing to 16 bits: a stored 70000 would otherwise wrap to
        // 4464, and a stored -1 becomes 0.
        SetRenderMode(uint16_t(std::clamp(renderMode, 0, int32_t(kParticleRenderNone))));
        s.sortMode = uint16_t(std::clamp(sortMode, 0, 3));
        s.useCustomStreams = useCustom ? 1 : 0;
        SetParticleStreamList(s.configuredStreams, streams.data(), int(std::min<size_t>(streams.size(), 39)));
        // SetRenderMode marks the layout stale only when the mode differs, but a load can change
        // the streams under the same mode, so it is marked again regardless.
        s.appliedCustomStreams = kParticleLayoutStale;
    }
}

VELTO_IMPLEMENT_TRANSFERS(ParticleGeometryRenderer)

void ParticleGeometryRenderer::InitializeClass()
{
    GetRendererUpdateManager().RegisterRendererType(kRendererParticleSystemType, &UpdateParticleGeometryRendererBounds);
    auto& visible = GetEngineCallbacks().RenderersVisible[kRendererParticleSystemType];
    // Removing the callback first keeps a repeated start-up from running the build twice per pass.
    visible.Unregister(&BuildParticleSystemGeometry);
    visible.Register(&BuildParticleSystemGeometry);
}

void ParticleGeometryRenderer::CleanupClass()
{
    GetEngineCallbacks().RenderersVisible[kRendererParticleSystemType].Unregister(&BuildParticleSystemGeometry);
}

// The fresh cache has zero particle and trail counts, so FillRenderNode yields no node until
// another build fills it.
void ParticleGeometryRenderer::Reset()
{
    Super::Reset();
    m_Settings = ParticleRendererSettings();
    m_Cache = ParticleGeometryCache();
    m_Layout = VertexChannelLayout{};
}

void ParticleGeometryRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    ParticleRendererSettings& s = m_Settings;
    // The negated test also catches NaN, which fails every comparison and so becomes 0 along with
    // negative sizes.
    if (!(s.minParticleSize >= 0.0f))
        s.minParticleSize = 0.0f;
    if (!(s.maxParticleSize >= 0.0f))
        s.maxParticleSize = 0.0f;
    s.renderAlignment = std::clamp(s.renderAlignment, 0, 3);
}

void ParticleGeometryRenderer::SetRenderMode(uint16_t mode)
{
    if (mode != m_Settings.renderMode)
        m_Settings.appliedCustomStreams = kParticleLayoutStale;
    m_Settings.renderMode = mode;
}

void ParticleGeometryRenderer::SetCustomStreams(const uint8_t* streams, int count)
{
    SetParticleStreamList(m_Settings.configuredStreams, streams, count);
}

void ParticleGeometryRenderer::SetUseCustomStreams(bool on)
{
    m_Settings.useCustomStreams = on ? 1 : 0;
}

void ParticleGeometryRenderer::SetMesh(int slot, Mesh* mesh)
{
    if (slot >= 0 && slot < kMaxParticleMeshes)
        m_Meshes[slot] = mesh;
}

// A slot outside the array gives null, just as SetMesh ignores one.
Mesh* ParticleGeometryRenderer::GetMesh(int slot) const
{
    return slot >= 0 && slot < kMaxParticleMeshes ? m_Meshes[slot].ResolveChecked() : nullptr;
}

void ParticleGeometryRenderer::UpdateVertexLayout()
{
    // Mesh mode's default list follows the first mesh's channels.
    ParticleLayoutMesh first;
    // Stays null outside mesh mode and for a missing or empty first mesh, so the layout is then
    // chosen without mesh channels.
    const ParticleLayoutMesh* mesh = nullptr;
    const Mesh* firstMesh = m_Settings.renderMode == kParticleRenderMesh ? GetMesh(0) : nullptr;
    if (firstMesh != nullptr && firstMesh->GetVertexCount() != 0)
    {
        const VertexData& data = firstMesh->GetVertexData();
        first.hasNormals = data.HasChannel(kChannelNormal);
        first.hasTangents = data.HasChannel(kChannelTangent);
        for (int i = 0; i < 4; ++i)
            first.texCoordDimension[i] = data.GetChannel(kChannelTexCoord0 + i).dimension;
        mesh = &first;
    }
    UpdateParticleVertexLayout(m_Settings, m_Layout, mesh);
}

ParticleSystem* ParticleGeometryRenderer::FindParticleSystem() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr
               ? static_cast<ParticleSystem*>(gameObject->FindComponentOfType(ParticleSystem::GetClassInfoStatic()))
               : nullptr;
}

// Returns -1 when neither the particles nor the trails have a live chunk, which is how a renderer
// with nothing built is left out of the queue. Either one alone is enough for a node.
int32_t ParticleGeometryRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return -1;
    const DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(*device);
    const bool quads = m_Cache.particleCount != 0 && vbo.IsChunkHandleValid(m_Cache.chunk);
    const bool trails = m_Cache.trailVertexCount != 0 && vbo.IsChunkHandleValid(m_Cache.trailChunk);
    if (!quads && !trails)
        return -1;
    const int32_t index = FillRenderNodeDefault(queue, item);
    if (index < 0)
        return index;
    RenderNode& node = queue.GetNode(static_cast<uint32_t>(index));
    // The node gets a snapshot because a later pass may rebuild m_Cache before this node is drawn.
    // The copy lives in the item's buffer and no cleanup is set, so its destructor never runs:
    // ParticleGeometryCache must not gain members that own memory or references.
    auto* copy = new (item.buffer->Allocate(sizeof(ParticleGeometryCache))) ParticleGeometryCache(m_Cache);
    node.customData = copy;
    node.customRender = &DrawParticleGeometryNode;
    node.drawCallbacks[0] = &DrawParticleGeometryNode;
    node.cleanup = nullptr;
    return index;
}

namespace
{
// Each batch is drawn relative to its first vertex, through the mesh matrix.
void DrawMeshParticleBatches(GfxDevice& device, DynamicVBO& vbo, const ParticleGeometryCache& cache,
                             uint32_t channelMask)
{
    const uint32_t stride = uint32_t(cache.drawStride);
    const MeshParticleBatches& b = cache.meshBatches;
    SetWorldMatrixAndWinding(device, cache.meshMatrix,
                             cache.negativeScale != 0 ? int32_t(kTransformTypeOddNegativeScale) : 0);
    DynamicVBODrawRange ranges[kMaxMeshParticleBatches];
    int32_t rangeCount = 0;
    int32_t vertexStart = 0, indexStart = 0;
    // The second limit keeps the loop inside the fixed range and batch arrays whatever count the
    // plan holds.
    for (int batch = 0; batch < b.batchCount && batch < kMaxMeshParticleBatches; ++batch)
    {
        const int32_t vertices = b.batchEndVertex[batch] - vertexStart;
        const int32_t indices = b.batchEndIndex[batch] - indexStart;
        if (vertices > 0 && indices > 0)
        {
            DynamicVBODrawRange& range = ranges[rangeCount++];
            range.stride = stride;
            range.firstVertex = cache.vertexByteOffset + uint32_t(vertexStart) * stride;
            range.vertexCount = uint32_t(vertices);
            range.firstIndexByte = cache.indexByteOffset + 2u * uint32_t(indexStart);
            range.indexCount = uint32_t(indices);
        }
        // The starts advance even past a skipped batch, since the next one is measured from this
        // end.
        vertexStart = b.batchEndVertex[batch];
        indexStart = b.batchEndIndex[batch];
    }
    if (rangeCount == 0)
        return;
    VertexDeclaration* declaration = device.GetVertexDeclaration(cache.layout);
    vbo.DrawChunk(cache.chunk, channelMask, ParticleLayoutChannelMask(cache.layout), declaration, ranges, rangeCount);
}
} // namespace

namespace
{
// The system's one strip of trail ribbons, written in world space.
void DrawParticleTrails(GfxDevice& device, DynamicVBO& vbo, const ParticleGeometryCache& cache, uint32_t channelMask)
{
    if (cache.trailVertexCount == 0 || !vbo.IsChunkHandleValid(cache.trailChunk))
        return;
    Matrix4x4f identity;
    identity.MakeIdentity();
    SetWorldMatrixAndWinding(device, identity, 0);
    DynamicVBODrawRange range;
    range.stride = sizeof(LineVertex);
    range.firstVertex = cache.trailVertexByteOffset;
    range.vertexCount = cache.trailVertexCount;
    VertexDeclaration* declaration = device.GetVertexDeclaration(GetLineVertexLayout());
    vbo.DrawChunk(cache.trailChunk, channelMask, kLineVertexChannels, declaration, &range, 1);
}
} // namespace

// Trails go first so that the early returns below, which concern particles only, cannot skip them.
// Each path then sets its own world matrix, since the trail draw leaves identity with normal
// winding behind.
void DrawParticleGeometry(GfxDevice& device, const ParticleGeometryCache& cache, uint32_t channelMask)
{
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(device);
    DrawParticleTrails(device, vbo, cache, channelMask);
    if (cache.particleCount == 0 || cache.drawStride <= 0)
        return;
    if (!vbo.IsChunkHandleValid(cache.chunk))
        return;
    if (cache.meshBatches.meshCount > 0)
    {
        DrawMeshParticleBatches(device, vbo, cache, channelMask);
        return;
    }
    // Quads are written in world space; a mirrored system turns them over.
    Matrix4x4f identity;
    identity.MakeIdentity();
    SetWorldMatrixAndWinding(device, identity, cache.negativeScale != 0 ? int32_t(kTransformTypeOddNegativeScale) : 0);
    const uint32_t stride = uint32_t(cache.drawStride);
    // The shared list indexes at most 16384 quads; larger systems draw it
    // again from a later base vertex.
    constexpr int32_t kStackRanges = 8;
    DynamicVBODrawRange stackRanges[kStackRanges];
    std::vector<DynamicVBODrawRange> heapRanges;
    // Rounds up: 40000 particles give 3 ranges of 16384, 16384 and 7232 quads. Up to 8 ranges, or
    // 131072 particles, fit on the stack; beyond that the heap array takes over.
    const uint32_t rangeCount = (cache.particleCount + kMaxSharedQuads - 1) / kMaxSharedQuads;
    DynamicVBODrawRange* ranges = stackRanges;
    if (rangeCount > uint32_t(kStackRanges))
    {
        heapRanges.resize(rangeCount);
        ranges = heapRanges.data();
    }
    for (uint32_t r = 0; r < rangeCount; ++r)
    {
        // The second range starts at quad 16384, which is vertex 65536, the first one a 16-bit
        // index cannot reach. Moving the start of the vertices lets its indices count from 0
        // again.
        const uint32_t first = r * kMaxSharedQuads;
        const uint32_t quads = std::min(cache.particleCount - first, kMaxSharedQuads);
        ranges[r].stride = stride;
        // The dynamic buffer places a range by its byte offset in the chunk.
        ranges[r].firstVertex = cache.vertexByteOffset + 4 * first * stride;
        ranges[r].vertexCount = 4 * quads;
        // All ranges share one index start, as each reads the same list from the beginning and
        // only the last may use less of it.
        ranges[r].firstIndexByte = cache.indexByteOffset;
        ranges[r].indexCount = 6 * quads;
    }
    VertexDeclaration* declaration = device.GetVertexDeclaration(cache.layout);
    vbo.DrawChunk(cache.chunk, channelMask, ParticleLayoutChannelMask(cache.layout), declaration, ranges,
                  int32_t(rangeCount));
}

// Works in two ways: with job.single set, only that renderer is updated, from the given
// transforms; otherwise the components of each transform's game object are searched. Empty
// transform slots are passed over.
void UpdateParticleGeometryRendererBounds(RendererUpdateJob& job, uint32_t, const TransformTreeRef* transforms,
                                          uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = transforms[i].m_Tree->m_Transforms[transforms[i].m_Index];
        if (transform == nullptr)
            continue;
        if (job.single != nullptr)
        {
            if (auto* renderer = ObjectCast<ParticleGeometryRenderer>(job.single))
                UpdateOneParticleGeometryRenderer(job, *renderer, *transform);
            continue;
        }
        GameObject* gameObject = transform->GetGameObject();
        if (gameObject == nullptr)
            continue;
        // The whole component list is walked, so several renderers on one object are all updated,
        // and those not registered are left alone.
        for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            auto* renderer = ObjectCast<ParticleGeometryRenderer>(gameObject->GetComponentAtIndex(c));
            if (renderer != nullptr && renderer->IsRegistered())
                UpdateOneParticleGeometryRenderer(job, *renderer, *transform);
        }
    }
}

// Can be called repeatedly: an existing renderer, or a system without a game object, ends it
// without a change.
void EnsureParticleGeometryRenderer(ParticleSystem& system)
{
    GameObject* gameObject = system.GetGameObject();
    if (gameObject == nullptr ||
        gameObject->FindComponentOfType(ParticleGeometryRenderer::GetClassInfoStatic()) != nullptr)
        return;
    if (AddComponentWithoutChecks(*gameObject, ParticleGeometryRenderer::GetClassInfoStatic()) == nullptr)
        EngineLogFormat(__FILE__, __LINE__, kLogModeLog, "%s", "Could not add a ParticleGeometryRenderer");
}

void RegisterParticleGeometryRendererClass()
{
    ParticleGeometryRenderer::RegisterClass();
}
