/*
 * Turns the particles of a ParticleEmitter on the same game object into quads drawn by the render
 * loop. Loading derives a tile table from the UV settings, and the update pass writes matrices and
 * bounds into the renderer data. For a frame, FillRenderNode copies the particles, tile table,
 * settings and camera values into a render node. DrawLegacyParticles then builds vertices from
 * those copies alone, and the node's cleanup callback releases the particle copy. The tile table
 * is the state shared between loading and node filling, so it must be rebuilt whenever the tile
 * counts change.
 */
#include "Runtime/particles/ParticleRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/RenderLoopLighting.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/renderers/RendererUpdateManager.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformTree.h"

// The 12 is the byte size of the group: two int32 tile counts and one float, 4 bytes each. Adding
// a field to the struct means changing it too.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(LegacyUVAnimation, "UVAnimation", 12)

template <typename TTransfer>
void TransferValue(TTransfer& transfer, LegacyUVAnimation& value)
{
    TransferField(transfer, "x Tile", value.xTile);
    TransferField(transfer, "y Tile", value.yTile);
    TransferField(transfer, "cycles", value.cycles);
}

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(ParticleRenderer, "ParticleRenderer", "", 26, kClassFlagsNone,
                                            &ParticleRenderer::InitializeClass, nullptr, nullptr)

namespace
{
// What a particle render node carries: the render data with its copies.
struct LegacyParticleNodeData
{
    LegacyParticleRenderData render;
    LegacyParticle* particleCopy = nullptr;
};

// Frees only the particle copy, because the node data and the tile rectangles were taken from the
// fill item's buffer. Clearing customData makes a second call return early, and makes
// DrawLegacyParticles skip the node.
void LegacyParticleNodeCleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    auto* data = static_cast<LegacyParticleNodeData*>(node.customData);
    if (data == nullptr)
        return;
    if (data->particleCopy != nullptr)
        FreeLabeled(data->particleCopy, kMemTempJobAlloc);
    data->particleCopy = nullptr;
    data->render.particles = nullptr;
    data->render.particleCount = 0;
    node.customData = nullptr;
}

// The constructor arguments are centre and half size: min (0,0,0) and max (4,2,2) give centre
// (2,1,1) and extents (2,1,1).
AABB LegacyBoxFromMinMax(const Vector3f& min, const Vector3f& max)
{
    return AABB((min + max) * 0.5f, (max - min) * 0.5f);
}

void LegacyUpdateOneParticleRenderer(RendererUpdateJob& job, ParticleRenderer& renderer, Transform& transform)
{
    const Matrix4x4f world = transform.GetLocalToWorldMatrix();
    AABB local;
    AABB worldBox;
    renderer.ComputeParticleBounds(local, worldBox, world);
    RendererData& data = renderer.GetRendererData();
    // The previous matrix moves on once per stamp. If the same renderer is visited again under one
    // stamp, only the current matrix and the bounds are refreshed, so the previous matrix still
    // belongs to the earlier update.
    if (renderer.m_UpdateStamp != job.stamp)
    {
        // A stamp of -1 marks a renderer not yet updated; it takes the current matrix as its
        // previous one, so the first update shows no movement. This must run before worldMatrix is
        // overwritten below.
        data.previousWorldMatrix = renderer.m_UpdateStamp == -1 ? world : data.worldMatrix;
        renderer.m_UpdateStamp = job.stamp;
    }
    data.worldMatrix = world;
    data.transformType = static_cast<int32_t>(transform.GetTransformType());
    data.localBounds = local;
    data.worldBounds = worldBox;
    if (job.bounds != nullptr)
        job.bounds[renderer.GetSceneHandle()] = worldBox;
}
} // namespace

// Counts of zero or less act as 1, so 4 × 2 gives 8 and 0 × 5 gives 5. A result of 0 tells
// BuildUVRects to keep no table.
uint32_t LegacyTileTableCount(int32_t xTile, int32_t yTile)
{
    const int64_t x = xTile <= 0 ? 1 : xTile;
    const int64_t y = yTile <= 0 ? 1 : yTile;
    // 64-bit product: 65536 × 65536 does not wrap to a small table.
    const int64_t count = x * y;
    if (count == 1)
        return 0;
    // A larger table comes only from damaged data (1024 × 1024 tiles leave one
    // texel a tile on a texture of 1024 × 1024, and the table, 16 MiB at that
    // size, is copied into every frame's render data): it is not allocated, as
    // one whose byte size would overflow, and the quads take the whole texture.
    constexpr int64_t kMaxTileCount = int64_t(1) << 20;
    if (count > kMaxTileCount)
        return 0;
    return static_cast<uint32_t>(count);
}

// Multiplies in double and clamps before the cast, since converting an out-of-range floating value
// to int32 is undefined in C++. 16 tiles at 2.5 cycles give 40; 3 tiles at 0.5 cycles give 1.5,
// cut to 1.
int32_t LegacyFramesOverLifetime(uint32_t tileCount, float cycles)
{
    const double frames = double(tileCount) * double(cycles);
    // The negated test catches NaN as well as values at or below the minimum; the self-comparison
    // then tells them apart, as NaN never equals itself.
    if (!(frames > double(std::numeric_limits<int32_t>::min())))
        return frames == frames ? std::numeric_limits<int32_t>::min() : 0;
    if (frames >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(frames);
}

ParticleRenderer::ParticleRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererTypeParticles, label, mode)
{
}

ParticleRenderer::~ParticleRenderer()
{
    FreeUVRects();
}

template <typename TransferFunction>
void ParticleRenderer::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, 2);
    // The fields below are plain numbers without object references, so an ID remap has nothing to
    // do after the base class.
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        return;
    TransferField(transfer, "m_CameraVelocityScale", m_CameraVelocityScale);
    TransferField(transfer, "m_StretchParticles", m_StretchParticles);
    TransferField(transfer, "m_LengthScale", m_LengthScale);
    TransferField(transfer, "m_VelocityScale", m_VelocityScale);
    TransferField(transfer, "m_MaxParticleSize", m_MaxParticleSize);
    if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
    {
        // Older data kept only the tiles across.
        if (transfer.IsVersionAtMost(1))
        {
            // Version 1 data sets xTile only; yTile and cycles keep the values they had before the
            // transfer. The return skips the newer group.
            TransferField(transfer, "m_AnimatedTextureCount", m_UVAnimation.xTile);
            return;
        }
    }
    TransferField(transfer, "UV Animation", m_UVAnimation);
}

VELTO_IMPLEMENT_TRANSFERS(ParticleRenderer)

void ParticleRenderer::InitializeClass()
{
    // Connects the renderer type passed to the base constructor with the bounds callback of the
    // update pass.
    GetRendererUpdateManager().RegisterRendererType(kRendererTypeParticles, &UpdateParticleRendererBounds);
}

void ParticleRenderer::Reset()
{
    Super::Reset();
    m_CameraVelocityScale = 0.0f;
    m_StretchParticles = 0;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    // Puts back one tile and one cycle. The tile table is derived data and is not touched here;
    // BuildUVRects brings it in line.
    m_UVAnimation = LegacyUVAnimation();
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // Written as a negated comparison so that NaN also becomes 0; the same holds for cycles below.
    if (!(m_MaxParticleSize > 0.0f))
        m_MaxParticleSize = 0.0f;
    if (!(m_UVAnimation.cycles > 0.0f))
        m_UVAnimation.cycles = 0.0f;
    if (m_UVAnimation.xTile < 2)
        m_UVAnimation.xTile = 1;
    if (m_UVAnimation.yTile < 2)
        m_UVAnimation.yTile = 1;
}

void ParticleRenderer::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    // Runs after the base class, when the tile counts have been read, since the table is computed
    // from them.
    BuildUVRects();
}

// Leaves a null pointer and a zero count, so it can be called repeatedly; the destructor and
// BuildUVRects both use it.
void ParticleRenderer::FreeUVRects()
{
    if (m_UVRects != nullptr)
        FreeLabeled(m_UVRects, kMemParticles);
    m_UVRects = nullptr;
    m_UVRectCount = 0;
}

void ParticleRenderer::BuildUVRects()
{
    // LegacyTileTableCount tolerates counts of zero or less, but the members themselves serve
    // below as divisors and as an unsigned modulus, so they must be at least 1.
    if (m_UVAnimation.xTile <= 0)
        m_UVAnimation.xTile = 1;
    if (m_UVAnimation.yTile <= 0)
        m_UVAnimation.yTile = 1;
    // The old table goes before the count is checked, so a change to a single tile does not leave
    // stale rectangles behind.
    FreeUVRects();
    const uint32_t count = LegacyTileTableCount(m_UVAnimation.xTile, m_UVAnimation.yTile);
    if (count == 0)
        return;
    m_UVRects = static_cast<LegacyParticleUVRect*>(AllocateLabeled(sizeof(LegacyParticleUVRect) * count,
                                                                   alignof(LegacyParticleUVRect), kMemParticles,
                                                                   kAllocateOptionNone, __FILE__, __LINE__));
    if (m_UVRects == nullptr)
        return;
    // Set only after the allocation succeeded: a nonzero count means m_UVRects points to that many
    // rectangles, which FillRenderNode relies on when copying.
    m_UVRectCount = count;
    const uint32_t x = uint32_t(m_UVAnimation.xTile);
    const float width = 1.0f / float(m_UVAnimation.xTile);
    const float height = 1.0f / float(m_UVAnimation.yTile);
    for (uint32_t i = 0; i < count; ++i)
    {
        LegacyParticleUVRect& rect = m_UVRects[i];
        // Tiles run left to right, with row 0 at the highest y. For 4 × 2 tiles, index 0 gives x 0
        // and y 1 - 0.5 - 0 = 0.5; index 5 is column 1, row 1, giving x 0.25 and y 0.
        rect.x = float(i % x) / float(m_UVAnimation.xTile);
        rect.y = 1.0f - height - float(i / x) / float(m_UVAnimation.yTile);
        rect.width = width;
        rect.height = height;
    }
}

// Looks the emitter up on each call instead of caching it. The result is null without a game
// object, and callers must check it.
ParticleEmitter* ParticleRenderer::FindEmitter() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr
               ? static_cast<ParticleEmitter*>(gameObject->FindComponentOfType(ParticleEmitter::GetClassInfoStatic()))
               : nullptr;
}

bool ParticleRenderer::ComputeParticleBounds(AABB& localBounds, AABB& worldBounds, const Matrix4x4f& worldMatrix) const
{
    const ParticleEmitter* emitter = FindEmitter();
    const LegacyParticleUpdateInfo* info = emitter != nullptr ? &emitter->GetUpdateInfo() : nullptr;
    // The order of the tests matters: info is null when there is no emitter, and is read only
    // after the first test has ruled that out.
    if (emitter == nullptr || emitter->GetParticles().empty() || info->HasEmptyBounds())
    {
        localBounds = worldBounds = AABB(Vector3f(), Vector3f());
        return false;
    }
    // Works on a copy, so growing the box for this renderer does not alter the emitter's own
    // bounds.
    LegacyParticleUpdateInfo box = *info;
    if (m_StretchParticles == int32_t(LegacyParticleRenderMode::Stretched))
    {
        for (const LegacyParticle& p : emitter->GetParticles())
        {
            const float speedSquared = SqrMagnitude(p.velocity);
            // Skips particles that are almost still, and NaN speeds, because the tail length below
            // divides by the speed.
            if (!(speedSquared > 0.00001f))
                continue;
            const float speed = std::sqrt(speedSquared);
            // Adds the tail end behind the particle. With velocity (4,0,0), size 0.5, length scale
            // 2 and velocity scale 0.1, the factor is 0.1 + 2 × 0.5 / 4 = 0.35, so the tail ends
            // 1.4 units back: 0.4 from speed and 1 from size.
            box.GrowBounds(p.position - p.velocity * (m_VelocityScale + m_LengthScale * p.size / speed));
        }
    }
    // 0.7071 is half the diagonal of a unit square, so the margin holds however the quad is
    // turned. A largest size of 2 grows each side by about 1.41.
    const float grow = info->maxSizeWithGrowth * 0.70710677f;
    box.boundsMin -= Vector3f(grow, grow, grow);
    box.boundsMax += Vector3f(grow, grow, grow);
    const AABB simulationBox = LegacyBoxFromMinMax(box.boundsMin, box.boundsMax);
    if (info->worldSpace)
    {
        worldBounds = simulationBox;
        Matrix4x4f inverse;
        // A matrix that cannot be inverted, such as one with zero scale, falls back to identity;
        // the local box then equals the world box.
        if (!InverseOfAffine(worldMatrix, inverse))
            inverse.MakeIdentity();
        TransformAxisAlignedBox(simulationBox, inverse, localBounds);
    }
    else
    {
        localBounds = simulationBox;
        TransformAxisAlignedBox(simulationBox, worldMatrix, worldBounds);
    }
    return true;
}

// With job.single set, only that object is updated, and only if it is a ParticleRenderer.
// Otherwise every component of each transform's game object is checked, and registered particle
// renderers are updated.
void UpdateParticleRendererBounds(RendererUpdateJob& job, uint32_t, const TransformTreeRef* transforms, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = transforms[i].m_Tree->m_Transforms[transforms[i].m_Index];
        if (transform == nullptr)
            continue;
        if (job.single != nullptr)
        {
            if (auto* renderer = ObjectCast<ParticleRenderer>(job.single))
                LegacyUpdateOneParticleRenderer(job, *renderer, *transform);
            continue;
        }
        GameObject* gameObject = transform->GetGameObject();
        if (gameObject == nullptr)
            continue;
        for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            auto* renderer = ObjectCast<ParticleRenderer>(gameObject->GetComponentAtIndex(c));
            if (renderer != nullptr && renderer->IsRegistered())
                LegacyUpdateOneParticleRenderer(job, *renderer, *transform);
        }
    }
}

// Reads data.worldSpace, so the caller must set that first, as FillRenderNode does.
void ParticleRenderer::FillCameraData(LegacyParticleRenderData& data, const Camera& camera) const
{
    data.worldToCamera = camera.GetWorldToCameraMatrix();
    data.cameraVelocity = camera.GetVelocity();
    GameObject* cameraObject = camera.GetGameObject();
    Transform* cameraTransform = cameraObject != nullptr ? cameraObject->GetTransform() : nullptr;
    data.cameraRotation = cameraTransform != nullptr ? cameraTransform->GetRotation() : Quaternionf();
    // Particles simulated in local space have local velocities, so the camera velocity is turned
    // into the same space.
    if (!data.worldSpace)
    {
        GameObject* gameObject = GetGameObject();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        if (transform != nullptr)
            data.cameraVelocity = transform->InverseTransformDirection(data.cameraVelocity);
    }
    // The world width of the pixel viewport at the far clip distance.
    const float farClip = camera.GetFarClipPlane();
    const Rectf pixels = camera.GetPixelRect();
    const Vector3f left = camera.ScreenToWorldPoint(Vector3f(pixels.x, pixels.y, farClip));
    const Vector3f right = camera.ScreenToWorldPoint(Vector3f(pixels.x + pixels.width, pixels.y, farClip));
    const float width = Magnitude(right - left);
    if (camera.GetOrthographic())
    {
        // Without perspective the visible width is the same at any depth, so the limit is a
        // constant: width 20 at a maximum size of 0.25 gives 5.
        data.sizeScale = 0.0f;
        data.sizeOffset = width * m_MaxParticleSize;
    }
    else
    {
        // Visible width grows linearly with distance, so the limit is kept as a factor of depth. A
        // width of 200 at far distance 100 and a maximum size of 0.25 give -0.5; times a view
        // depth of -10 that is 5, a quarter of the 20 visible there. A zero far distance would
        // divide by zero.
        data.sizeScale = farClip != 0.0f ? -width * m_MaxParticleSize / farClip : 0.0f;
        data.sizeOffset = 0.0f;
    }
}

int32_t ParticleRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item)
{
    // The emitter and the camera are main-thread state: preparation jobs hand
    // the item back.
    if (item.inJob)
        return -2;
    ParticleEmitter* emitter = FindEmitter();
    // Checked before the default fill, so an emitter without particles adds no node to the queue.
    if (emitter == nullptr || emitter->GetParticles().empty())
        return -1;
    const int32_t index = FillRenderNodeDefault(queue, item);
    if (index < 0)
        return index;
    RenderNode& node = queue.GetNode(static_cast<uint32_t>(index));
    // Placement new runs the member initialisers in the buffer memory, so particleCopy starts as
    // null even if the allocation below fails.
    auto* data = new (item.buffer->Allocate(sizeof(LegacyParticleNodeData))) LegacyParticleNodeData();
    LegacyParticleRenderData& render = data->render;
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform != nullptr)
        render.emitterMatrix = transform->GetLocalToWorldMatrix();
    else
        render.emitterMatrix.MakeIdentity();
    // Must come before FillCameraData, which picks the space of the camera velocity from it.
    render.worldSpace = emitter->m_UseWorldSpace;
    render.worldToCamera.MakeIdentity();
    CameraRegistry* registry = GetCameraRegistry();
    if (Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr)
        FillCameraData(render, *camera);
    render.cameraVelocityScale = m_CameraVelocityScale;
    render.velocityScale = m_VelocityScale;
    render.lengthScale = m_LengthScale;
    render.renderMode = m_StretchParticles;
    // Uses the size of the table actually built, not x × y: with no table the count is 0 and so is
    // the number of frames.
    render.framesOverLifetime = LegacyFramesOverLifetime(m_UVRectCount, m_UVAnimation.cycles);

    const LegacyParticleArray& particles = emitter->GetParticles();
    // Owned by the node until LegacyParticleNodeCleanup frees it; the memory label there has to
    // match this one.
    data->particleCopy =
        static_cast<LegacyParticle*>(AllocateLabeled(sizeof(LegacyParticle) * particles.size(), alignof(LegacyParticle),
                                                     kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    if (data->particleCopy != nullptr)
    {
        std::copy(particles.begin(), particles.end(), data->particleCopy);
        render.particles = data->particleCopy;
        render.particleCount = static_cast<int32_t>(particles.size());
    }
    if (m_UVRectCount != 0)
    {
        auto* rects =
            static_cast<LegacyParticleUVRect*>(item.buffer->Allocate(sizeof(LegacyParticleUVRect) * m_UVRectCount));
        // The node gets its own rectangles, so a later BuildUVRects can free the renderer's table
        // without affecting this draw.
        std::copy(m_UVRects, m_UVRects + m_UVRectCount, rects);
        render.uvRects = rects;
        render.uvRectCount = static_cast<int32_t>(m_UVRectCount);
    }
    node.customData = data;
    node.customRender = &DrawLegacyParticles;
    node.drawCallbacks[0] = &DrawLegacyParticles;
    node.cleanup = &LegacyParticleNodeCleanup;
    return index;
}

void DrawLegacyParticles(RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channelMask, uint32_t /*subMesh*/)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const auto* data = static_cast<const LegacyParticleNodeData*>(node.customData);
    GfxDevice* device = CurrentGfxDevice();
    // Also covers a node already cleaned up and one whose particle copy could not be allocated.
    if (data == nullptr || device == nullptr || data->render.particleCount <= 0 || data->render.particles == nullptr)
        return;
    // Each particle is one quad of four vertices, so 100 particles need 400. The chunk is
    // requested with no indices.
    const uint32_t vertexCount = 4u * static_cast<uint32_t>(data->render.particleCount);
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(*device);
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(sizeof(LegacyParticleVertex), vertexCount, 0, kPrimitiveQuads, chunk) ||
        chunk.vertexPointer == nullptr)
        return;
    GenerateLegacyParticleGeometry(static_cast<LegacyParticleVertex*>(chunk.vertexPointer), data->render);
    // The chunk is handed back with the written vertex count before it is drawn; the vertex
    // pointer must not be written after this.
    vbo.ReleaseChunk(chunk, vertexCount, 0);

    // The vertices are in world space already.
    Matrix4x4f identity;
    identity.MakeIdentity();
    SetWorldMatrixAndWinding(*device, identity, 0);
    if (node.settings.propertyBlock != nullptr)
        device->SetShaderPropertiesShared(*static_cast<const ShaderPropertySheet*>(node.settings.propertyBlock));

    VertexChannelLayout layout{};
    // Byte offsets into LegacyParticleVertex: position at 0, normal at 12, four colour bytes at 24
    // and texture coordinates at 28, ending at 36. They must follow the struct if its layout
    // changes.
    layout.channels[kChannelPosition] = {0, 0, static_cast<uint8_t>(VertexFormat::kFloat), 3};
    layout.channels[kChannelNormal] = {0, 12, static_cast<uint8_t>(VertexFormat::kFloat), 3};
    layout.channels[kChannelColor] = {0, 24, static_cast<uint8_t>(VertexFormat::kUNorm8), 4};
    layout.channels[kChannelTexCoord0] = {0, 28, static_cast<uint8_t>(VertexFormat::kFloat), 2};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    vbo.DrawChunk(chunk, channelMask, 15u, declaration, nullptr, 0);
}
