/*
 * Turns each registered volume's box into a grid of cells, samples the light probes at the cell
 * centres and publishes one record per volume for the draws. A frame runs through the manager's
 * Update: it decides whether volumes are enabled, then for each volume refits the box, recounts
 * the cells, marks it dirty on a change and, if needed, refills a texture through parallel
 * batches. Records are made after that, in list order, so a volume's list position is also its
 * record's index. The box must be known before the counts, and the counts before the textures,
 * because each step reads what the previous one stored.
 */
#include "Runtime/lighting/LightProbeProxyVolume.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/LightProbeSampling.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/graphics/Texture3D.h"
#include "Runtime/lighting/LightProbes.h"
#include "Runtime/math/SphericalHarmonicsL2.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/transform/Transform.h"

namespace
{
// Smallest power of two not below n: 0 and 1 give 1, 5 gives 8. The bound on p ends the loop at
// 2^31, where one more shift would make p zero and the loop would never finish.
uint32_t NextPowerOfTwo(uint32_t n)
{
    uint32_t p = 1;
    while (p < n && p < (1u << 31))
        p <<= 1;
    return p;
}
} // namespace

bool UpdateProxyVolumeResolution(const ProxyVolumeResolutionInput& input, int32_t stored[3])
{
    // Automatic counts are rounded to a power of two and custom counts are taken as they are; both
    // are then limited to 1..32. The lower limit matters later, because cell positions are divided
    // by these counts.
    bool dirty = false;
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        uint32_t count = 0;
        if (input.resolutionMode != 0)
        {
            // Counts compare as unsigned: a negative one ends at the cap.
            count = static_cast<uint32_t>(input.customResolution[axis]);
            if (count <= 1)
                count = 1;
        }
        else
        {
            const float density = std::clamp(input.probeDensity, 0.01f, 1.0f);
            // Adding 0.5 before the cast rounds to the nearest whole number of cells. The limits
            // keep the float within what the unsigned cast can represent, since casting a negative
            // or huge value would be undefined.
            const float cells = std::max(0.0f, input.size[axis] * density + 0.5f);
            // Sizes past a million cells are capped below anyway.
            const uint32_t n = static_cast<uint32_t>(std::min(cells, 1.0e6f));
            const uint32_t p = NextPowerOfTwo(n);
            // Picks the nearer of the two neighbouring powers of two, with ties going up. Size 10
            // at density 0.5 gives n = 5 and p = 8; 5 is 1 away from 4 and 3 away from 8, so the
            // count is 4. With n = 6 both distances are 2 and the count is 8. With n = 0 the
            // result is 0, which the next test raises to 1.
            count = (n - p / 2 < p - n) ? p / 2 : p;
            if (count < 2)
                count = 1;
        }
        if (input.automaticRefresh && count != static_cast<uint32_t>(stored[axis]))
            dirty = true;
        stored[axis] = static_cast<int32_t>(std::min<uint32_t>(count, kProxyVolumeMaxResolution));
    }
    return dirty;
}

void ProxyVolumeRenderExtents(const float extents[3], const int32_t resolution[3], bool exactBounds, float widened[3])
{
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        // Three cells or more work like this: a half-size of 3 with 4 cells becomes 3 x 4 / 3 = 4,
        // so cells are 2 wide and their centres lie at -3, -1, 1 and 3, the outer two on the
        // original faces. One cell is left alone, as n - 1 would be a division by zero.
        const int32_t n = resolution[axis];
        widened[axis] =
            exactBounds || n <= 1 ? extents[axis] : extents[axis] * static_cast<float>(n) / static_cast<float>(n - 1);
    }
}

void WriteProxyVolumeCell(float* texels, const int32_t resolution[3], int32_t x, int32_t y, int32_t z,
                          const SphericalHarmonicsL2& sh, const float occlusion[4], bool fourFloatFormat)
{
    const int32_t nx = resolution[0];
    // Index of the first texel of the cell's row. A row is 4 x nx texels wide because the four
    // blocks lie side by side along x. In a 2 x 2 x 2 grid, cell (1, 0, 1) has row (1 x 2 + 0) x 8
    // = 16, and its block 2 is texel 16 + 1 + 2 x 2 = 21, which starts at float 84.
    const size_t row = (static_cast<size_t>(z) * static_cast<size_t>(resolution[1]) + static_cast<size_t>(y)) *
                       static_cast<size_t>(4 * nx);
    for (int32_t block = 0; block < 4; ++block)
    {
        float value[4];
        if (block < 3)
        {
            // The linear terms go first and the constant last. Of a channel's nine coefficients
            // only 0 to 3 and 6 are used; the other quadratic terms are dropped.
            value[0] = sh.Get(block, 3);
            value[1] = sh.Get(block, 1);
            value[2] = sh.Get(block, 2);
            value[3] = sh.Get(block, 0) - sh.Get(block, 6);
        }
        else
        {
            for (int32_t i = 0; i < 4; ++i)
                value[i] = occlusion[i];
        }
        float* texel = texels + (row + static_cast<size_t>(x + block * nx)) * 4;
        // In the rotated case the offset of 3 stores value 3, 0, 1, 2 in that order. The shader
        // that reads the texture has to undo the same rotation, so both sides must change
        // together.
        for (int32_t i = 0; i < 4; ++i)
            texel[i] = fourFloatFormat ? value[i] : value[(i + 3) % 4];
    }
}

namespace
{
// Number of cells one batch handles. The batch function and the batch count in UpdateProxyVolume
// both use it, and they must agree for the whole grid to be covered.
constexpr int32_t kProxyVolumeCellsPerBatch = 64;
// Four floats per texel, four half floats per texel.
constexpr int32_t kProxyVolumeFormatFloat4 = 6;
constexpr int32_t kProxyVolumeFormatHalf4 = 20;

// One job's cells: indices first .. first + count - 1 in x, then y, then z
// order, each walking the probes from the previous cell's tetrahedron.
struct ProxyVolumeCellJob
{
    // Borrowed from the caller, like the texels below. One job record is shared read-only by all
    // batches, so whatever it points to must stay alive until they have finished.
    const LightProbeArrays* probes = nullptr;
    LightProbeSnapshot snapshot;
    int32_t resolution[3] = {1, 1, 1};
    Vector3f center;
    // The widened half-sizes from the render record, not the volume's own bounds, so that the
    // cells fill the same box the draws are given.
    Vector3f extents;
    Matrix4x4f volumeToWorld;
    bool transformCells = false;
    bool fourFloat = true;
    int32_t hint = -1;
    // Start of the whole texture's data. Batches write to it without locking because each cell
    // index belongs to exactly one batch and each cell has its own texels.
    float* texels = nullptr;
};

// Fills the cells of one batch. The last batch may be shorter, so its end is limited to the total.
// The search hint is copied into a local, which lets each batch follow its own chain of tetrahedra
// without touching the shared job.
void RunProxyVolumeBatch(void* data, uint32_t batch)
{
    const ProxyVolumeCellJob& job = *static_cast<const ProxyVolumeCellJob*>(data);
    const int32_t nx = job.resolution[0];
    const int32_t ny = job.resolution[1];
    const int32_t nz = job.resolution[2];
    const int32_t total = nx * ny * nz;
    const int32_t first = static_cast<int32_t>(batch) * kProxyVolumeCellsPerBatch;
    const int32_t end = std::min(total, first + kProxyVolumeCellsPerBatch);
    int32_t hint = job.hint;
    for (int32_t cell = first; cell < end; ++cell)
    {
        // Splits the running index with x fastest. In a grid with nx = 2 and ny = 3, cell 9 is x =
        // 1, y = 9 / 2 % 3 = 1 and z = 9 / 6 = 1. Consecutive cells are mostly neighbours, which
        // is what makes the previous tetrahedron a good starting point.
        const int32_t x = cell % nx;
        const int32_t y = cell / nx % ny;
        const int32_t z = cell / (nx * ny);
        // Centre of the cell: the box's low corner plus (x + 0.5) cell widths. With centre 0,
        // half-size 4 and 4 cells, x = 0 gives -4 + 0.5 x 8 / 4 = -3.
        Vector3f p(job.center.x - job.extents.x + (static_cast<float>(x) + 0.5f) * 2.0f * job.extents.x / nx,
                   job.center.y - job.extents.y + (static_cast<float>(y) + 0.5f) * 2.0f * job.extents.y / ny,
                   job.center.z - job.extents.z + (static_cast<float>(z) + 0.5f) * 2.0f * job.extents.z / nz);
        if (job.transformCells)
            p = job.volumeToWorld.MultiplyPoint3(p);
        ProbeCellRecord record;
        FindProbeCell(job.probes, p, hint, record);
        hint = record.tetrahedron;
        // Defaults for a cell for which no tetrahedron is found: no probe light and full occlusion
        // values of 1. They are written like other results, so the texture never keeps stale
        // texels there.
        float sh[kProbeSHFloats] = {};
        float occlusion[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        if (record.tetrahedron >= 0)
        {
            InterpolateProbeSH(job.snapshot, record, sh);
            InterpolateProbeOcclusion(job.snapshot, record, occlusion);
        }
        SphericalHarmonicsL2 coefficients;
        std::copy(sh, sh + kProbeSHFloats, coefficients.m_Coefficients);
        WriteProxyVolumeCell(job.texels, job.resolution, x, y, z, coefficients, occlusion, job.fourFloat);
    }
}

// The width compared is four times the cell count, matching the four blocks WriteProxyVolumeCell
// lays out along x. The texture must not be null.
bool TextureFits(const Texture3D* texture, const int32_t resolution[3])
{
    return texture->GetDataWidth() == 4 * resolution[0] && texture->GetDataHeight() == resolution[1] &&
           texture->GetDepth() == resolution[2];
}

Texture3D* CreateCoefficientTexture(const int32_t resolution[3], int32_t format)
{
    Texture3D* texture = CreateTexture3DObject(4, kMemBaseObject);
    if (texture == nullptr)
        return nullptr;
    if (!texture->InitTexture(4 * resolution[0], resolution[1], resolution[2], format, false))
    {
        // A texture whose storage could not be set up is destroyed here, so the caller gets either
        // a usable texture or null and has nothing to release on failure.
        DestroyObject(texture);
        return nullptr;
    }
    texture->SetHideFlags(61);
    texture->SetFilterMode(1);
    texture->GetSettings().m_Aniso = 0;
    texture->SetWrapMode(1);
    texture->SetName("LPPV_SHCoefficients");
    return texture;
}

// World-space box around the volume, used to notice movement. All eight corners are transformed
// because rotation can make any of them the extreme one. The bits of corner choose the signs:
// corner 5 is +x, -y, +z.
void WorldBox(const LightProbeProxyVolume& volume, Vector3f& outMin, Vector3f& outMax)
{
    const Vector3f& c = volume.boundsCenter;
    const Vector3f& e = volume.boundsExtents;
    outMin = Vector3f(INFINITY, INFINITY, INFINITY);
    outMax = Vector3f(-INFINITY, -INFINITY, -INFINITY);
    for (int32_t corner = 0; corner < 8; ++corner)
    {
        const Vector3f local(c.x + ((corner & 1) ? e.x : -e.x), c.y + ((corner & 2) ? e.y : -e.y),
                             c.z + ((corner & 4) ? e.z : -e.z));
        const Vector3f world = volume.volumeToWorld.MultiplyPoint3(local);
        outMin = Vector3f(std::min(outMin.x, world.x), std::min(outMin.y, world.y), std::min(outMin.z, world.z));
        outMax = Vector3f(std::max(outMax.x, world.x), std::max(outMax.y, world.y), std::max(outMax.z, world.z));
    }
}

LightProbeProxyVolumeManager s_ProxyVolumeManager;

// Renderers lit by the volume: on its game object and below it, depth first,
// active, asking for proxy-volume lighting, with a box of some size. The
// first one's probe search hint starts the cells' search.
void CollectProxyVolumeRenderers(Transform& transform, std::vector<AABB>& boxes, int32_t& hint, bool& hintFound,
                                 int32_t depth)
{
    // Hierarchies come from stored scenes: their depth is bounded.
    if (depth > 1024)
        return;
    // An inactive game object contributes no renderers, but the walk still goes on to its
    // children, which are tested on their own.
    if (GameObject* gameObject = transform.GetGameObject(); gameObject != nullptr && gameObject->IsActiveInHierarchy())
    {
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            auto* renderer = ObjectCast<Renderer>(gameObject->GetComponentAtIndex(i));
            if (renderer == nullptr)
                continue;
            const RendererSettings& settings = renderer->GetRendererData().settings;
            if ((settings.flags & kRendererLightProbeUsageMask) >> kRendererLightProbeUsageShift != 2)
                continue;
            if (!hintFound)
            {
                // Taken before the size test below, so a renderer with an empty box can still
                // supply the hint.
                hint = settings.lightProbeSearchHint;
                hintFound = true;
            }
            AABB box;
            renderer->GetWorldAABB(box);
            // Boxes of practically no size are left out; otherwise such a renderer would stretch
            // the volume to its position without having a surface to light.
            if (SqrMagnitude(box.m_Extent) > 1.1920929e-7f)
                boxes.push_back(box);
        }
    }
    for (Transform* child : transform.GetChildren())
        if (child != nullptr)
            CollectProxyVolumeRenderers(*child, boxes, hint, hintFound, depth + 1);
}

// The boxes' corners under the matrix, as one box; the unit box around the
// origin when there are none.
void BoxOfCorners(const std::vector<AABB>& boxes, const Matrix4x4f& matrix, Vector3f& center, Vector3f& extents)
{
    if (boxes.empty())
    {
        center = Vector3f(0, 0, 0);
        extents = Vector3f(0.5f, 0.5f, 0.5f);
        return;
    }
    Vector3f low(INFINITY, INFINITY, INFINITY);
    Vector3f high(-INFINITY, -INFINITY, -INFINITY);
    for (const AABB& box : boxes)
    {
        for (int32_t corner = 0; corner < 8; ++corner)
        {
            const Vector3f& c = box.m_Center;
            const Vector3f& e = box.m_Extent;
            const Vector3f p =
                matrix.MultiplyPoint3(Vector3f(c.x + ((corner & 1) ? e.x : -e.x), c.y + ((corner & 2) ? e.y : -e.y),
                                               c.z + ((corner & 4) ? e.z : -e.z)));
            low = Vector3f(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
            high = Vector3f(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        }
    }
    center = (low + high) * 0.5f;
    extents = (high - low) * 0.5f;
}
} // namespace

void UpdateProxyVolumeBounds(LightProbeProxyVolume& volume)
{
    auto* gameObject = ObjectCast<GameObject>(FindInstanceIDInMemory(volume.gameObjectID));
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // Returning before the first write is what keeps the earlier box, matrix and hint of a volume
    // whose object or transform cannot be found.
    if (transform == nullptr)
        return;
    std::vector<AABB> boxes;
    int32_t hint = -1;
    bool hintFound = false;
    CollectProxyVolumeRenderers(*transform, boxes, hint, hintFound, 0);
    volume.probeHint = hint;
    volume.lossyScale = transform->GetLossyScale();
    const Matrix4x4f localToWorld = transform->GetLocalToWorldMatrix();
    const Matrix4x4f worldToLocal = transform->GetWorldToLocalMatrix();
    switch (volume.boundingBoxMode)
    {
    case 1:
    {
        Matrix4x4f identity;
        identity.MakeIdentity();
        BoxOfCorners(boxes, identity, volume.boundsCenter, volume.boundsExtents);
        // The fallback unit box sits around the world origin, so with no renderers it is moved to
        // the object's position. The local modes need no such step, as their origin is the object
        // itself.
        if (boxes.empty())
            volume.boundsCenter = transform->GetPosition();
        volume.volumeToWorld = identity;
        break;
    }
    case 2:
    {
        const Vector3f& size = volume.customSize;
        // All three sizes being infinite means the box has not been chosen yet. Once filled in
        // here the size is finite, so later updates keep it even if the renderers change. Without
        // renderers it settles on 1 x 1 x 1 around the object.
        if (std::isinf(size.x) && std::isinf(size.y) && std::isinf(size.z))
        {
            Vector3f center;
            Vector3f extents;
            BoxOfCorners(boxes, worldToLocal, center, extents);
            volume.customSize = extents * 2.0f;
            volume.customOrigin = center;
        }
        // The custom origin goes into the matrix instead of the centre: a cell point is first
        // shifted by the origin in local space and then taken to world space. Setting the centre
        // to the origin as well would apply the offset twice.
        volume.boundsCenter = Vector3f(0, 0, 0);
        volume.boundsExtents = volume.customSize * 0.5f;
        Matrix4x4f origin;
        origin.MakeTranslation(volume.customOrigin);
        MatrixProduct4x4(localToWorld, origin, volume.volumeToWorld);
        break;
    }
    default:
        BoxOfCorners(boxes, worldToLocal, volume.boundsCenter, volume.boundsExtents);
        volume.volumeToWorld = localToWorld;
        break;
    }
}

// Needs a current device, since the renderer number is read from it; without one the answer is
// false and the manager stays disabled.
bool IsProxyVolumeSupported()
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return false;
    switch (device->GetRenderer())
    {
    case 2:
    case 13:
    case 14:
    case 16:
    case 17:
    case 18:
    case 21:
        break;
    default:
        return false;
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.texture3DSupported && (caps.textureFormatSupported[kProxyVolumeFormatFloat4] ||
                                       caps.textureFormatSupported[kProxyVolumeFormatHalf4]);
}

// Also called by UpdateProxyVolume to place the cells, so sampling and drawing share one box. It
// reads the texture selected by currentTexture and therefore has to run after that has been
// switched for the frame.
ProxyVolumeRenderData MakeProxyVolumeRenderData(const LightProbeProxyVolume& volume)
{
    ProxyVolumeRenderData data;
    const Texture3D* texture = volume.textures[volume.currentTexture & 1];
    if (texture == nullptr)
        return data;
    data.textureID = texture->GetTextureID();
    data.center = volume.boundsCenter;
    const float extents[3] = {volume.boundsExtents.x, volume.boundsExtents.y, volume.boundsExtents.z};
    float widened[3] = {};
    ProxyVolumeRenderExtents(extents, volume.resolution, volume.exactBounds, widened);
    data.halfSize = Vector3f(widened[0], widened[1], widened[2]);
    // A matrix without an inverse, for instance from a zero scale on one axis, leaves the record
    // with the identity instead of undefined values.
    if (!InverseOfMatrix4x4(volume.volumeToWorld, data.worldToVolume))
        data.worldToVolume.MakeIdentity();
    data.localSpace = volume.boundingBoxMode != 1;
    return data;
}

// Bounds, change detection and counts are refreshed even when volumes are disabled or there are no
// probes. A change found then stays recorded in dirty and is acted on by the first update that may
// sample.
void UpdateProxyVolume(LightProbeProxyVolume& volume, int32_t index, bool enabled, const LightProbeArrays* probes)
{
    volume.index = static_cast<int16_t>(index);
    UpdateProxyVolumeBounds(volume);
    const bool automaticRefresh = volume.refreshMode == 0;
    if (automaticRefresh)
    {
        Vector3f worldMin;
        Vector3f worldMax;
        WorldBox(volume, worldMin, worldMax);
        // The first update has nothing to compare with, so it counts as a change. Only automatic
        // refresh makes this comparison; the other modes do not react to movement here.
        if (!volume.hasCachedWorldBounds || !(worldMin == volume.cachedWorldMin) ||
            !(worldMax == volume.cachedWorldMax))
            volume.dirty = true;
        volume.cachedWorldMin = worldMin;
        volume.cachedWorldMax = worldMax;
        volume.hasCachedWorldBounds = true;
    }
    ProxyVolumeResolutionInput input;
    input.resolutionMode = volume.resolutionMode;
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        input.customResolution[axis] = volume.customResolution[axis];
        float size = 2.0f * volume.boundsExtents[axis];
        // Local boxes are scaled to world size so that density means probes per world unit. The
        // absolute value handles mirrored objects: a half-extent of 2 under scale -3 gives a size
        // of 12. In mode 1 the box is already in world space.
        if (volume.boundingBoxMode != 1)
            size *= std::fabs(volume.lossyScale[axis]);
        input.size[axis] = size;
    }
    input.probeDensity = volume.probeDensity;
    input.automaticRefresh = automaticRefresh;
    if (UpdateProxyVolumeResolution(input, volume.resolution))
        volume.dirty = true;

    // Refresh mode 1 passes on each enabled update, the other modes only while dirty. New volumes
    // start dirty, so mode 2 is also filled once without being asked.
    if (!enabled || probes == nullptr || !(volume.refreshMode == 1 || volume.dirty))
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool fourFloat = caps.textureFormatSupported[kProxyVolumeFormatFloat4];
    // Both textures are checked, not just the next target, because either may still have the shape
    // of an earlier grid.
    for (Texture3D*& texture : volume.textures)
    {
        if (texture != nullptr && !TextureFits(texture, volume.resolution))
        {
            DestroyObject(texture);
            texture = nullptr;
        }
        if (texture == nullptr)
            texture = CreateCoefficientTexture(volume.resolution, kProxyVolumeFormatFloat4);
    }
    // Switches to the texture that was not published last, so the new coefficients do not
    // overwrite the ones earlier draws were given.
    volume.currentTexture ^= 1;
    Texture3D* target = volume.textures[volume.currentTexture];
    // Leaves dirty set, so a volume whose texture or data is missing tries again on its next
    // update.
    if (target == nullptr || target->GetData() == nullptr)
        return;

    ProxyVolumeCellJob job;
    job.probes = probes;
    // The cells get what a renderer there would: baked plus real-time SH.
    CaptureLightProbeSnapshot(job.snapshot, probes, nullptr, 1.0f);
    for (int32_t axis = 0; axis < 3; ++axis)
        job.resolution[axis] = volume.resolution[axis];
    // Must come after the texture check above: without a texture the record is empty, and its zero
    // half-size would put all cells at one point.
    const ProxyVolumeRenderData box = MakeProxyVolumeRenderData(volume);
    job.center = box.center;
    job.extents = box.halfSize;
    job.volumeToWorld = volume.volumeToWorld;
    job.transformCells = volume.boundingBoxMode != 1;
    job.fourFloat = fourFloat;
    job.hint = volume.probeHint;
    job.texels = reinterpret_cast<float*>(target->GetData());
    const int32_t cells = job.resolution[0] * job.resolution[1] * job.resolution[2];
    // Rounds up so that a partial batch is still run: 100 cells give (100 + 63) / 64 = 2 batches,
    // and the largest grid, 32 x 32 x 32, gives 512.
    const uint32_t batches = static_cast<uint32_t>((cells + kProxyVolumeCellsPerBatch - 1) / kProxyVolumeCellsPerBatch);
    JobSyncPoint sync;
    SubmitParallelJob(sync, &RunProxyVolumeBatch, &job, batches, nullptr, 0);
    // The job record and probe snapshot live on this stack frame, so the function cannot return
    // before the batches end. Apply must also wait, because it passes on the texels they write.
    WaitJobSyncPoint(sync);
    target->Apply(false);
    volume.dirty = false;
}

// Volumes belong to their owners. Those still listed are written to here, so they must outlive the
// manager or be removed first.
LightProbeProxyVolumeManager::~LightProbeProxyVolumeManager()
{
    for (LightProbeProxyVolume* volume : m_Volumes)
        volume->index = -1;
}

void LightProbeProxyVolumeManager::Add(LightProbeProxyVolume& volume)
{
    // Only the address is stored, so a volume must stay in place while it is listed.
    if (std::find(m_Volumes.begin(), m_Volumes.end(), &volume) != m_Volumes.end())
        return;
    volume.index = static_cast<int16_t>(m_Volumes.size());
    m_Volumes.push_back(&volume);
}

void LightProbeProxyVolumeManager::Remove(LightProbeProxyVolume& volume)
{
    const auto it = std::find(m_Volumes.begin(), m_Volumes.end(), &volume);
    if (it == m_Volumes.end())
        return;
    m_Volumes.erase(it);
    // Erasing moves the later volumes down by one, so their indices are assigned again to match
    // the list.
    for (size_t i = 0; i < m_Volumes.size(); ++i)
        m_Volumes[i]->index = static_cast<int16_t>(i);
    for (Texture3D*& texture : volume.textures)
    {
        if (texture != nullptr)
            DestroyObject(texture);
        // Clearing the pointers lets a volume that is added again create new textures instead of
        // using destroyed ones.
        texture = nullptr;
    }
    volume.index = -1;
}

void LightProbeProxyVolumeManager::UpdateProbeVolumesEnabled()
{
    m_RenderData.clear();
    LightProbes* probes = LightmapLightProbesServiceSlot().Get().GetLightProbes();
    const GraphicsSettings* settings = GetGraphicsSettings();
    const bool tierEnabled = settings != nullptr && settings->GetTierSettings(GetGraphicsCaps().activeTier).enableLPPV;
    // The null test comes first because the next condition reads through the pointer. A probe set
    // without tetrahedra also disables volumes, as there is nothing to interpolate between.
    m_Enabled = probes != nullptr && probes->GetLightProbeArrays().tetrahedronCount > 0 && IsProxyVolumeSupported() &&
                tierEnabled;
}

void LightProbeProxyVolumeManager::Update()
{
    if (m_Volumes.empty())
        return;
    UpdateProbeVolumesEnabled();
    LightProbeArrays arrays;
    if (m_Enabled)
        arrays = LightmapLightProbesServiceSlot().Get().GetLightProbes()->GetLightProbeArrays();
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        UpdateProxyVolume(*m_Volumes[i], static_cast<int32_t>(i), m_Enabled, m_Enabled ? &arrays : nullptr);
        // Every volume gets a record, even when it was not refilled, because FindVolume returns
        // list positions that the draws use to index the records.
        m_RenderData.push_back(MakeProxyVolumeRenderData(*m_Volumes[i]));
    }
}

// New probe values change neither the box nor the counts, so the checks in UpdateProxyVolume would
// miss them. Only the flag is set here; sampling waits for the next Update.
void LightProbeProxyVolumeManager::MarkAutomaticVolumesDirty()
{
    for (LightProbeProxyVolume* volume : m_Volumes)
        if (volume->refreshMode == 0)
            volume->dirty = true;
}

int32_t LightProbeProxyVolumeManager::FindVolume(InstanceID gameObjectID, InstanceID anchorGameObjectID) const
{
    // Volumes added or removed since the last Update make the two sizes differ, and indices could
    // then point to the wrong record, so no volume is reported.
    if (!m_Enabled || m_RenderData.size() != m_Volumes.size())
        return -1;
    // The object's own volume is searched for first, so it wins over one on the anchor when both
    // exist.
    for (const InstanceID id : {gameObjectID, anchorGameObjectID})
    {
        if (id == 0)
            continue;
        for (size_t i = 0; i < m_Volumes.size(); ++i)
            if (m_Volumes[i]->gameObjectID == id)
                return static_cast<int32_t>(i);
    }
    return -1;
}

LightProbeProxyVolumeManager& GetLightProbeProxyVolumeManager()
{
    return s_ProxyVolumeManager;
}

namespace
{
void UpdateProxyVolumesBeforeRendering()
{
    s_ProxyVolumeManager.Update();
}
void MarkProxyVolumesForChangedProbes()
{
    s_ProxyVolumeManager.MarkAutomaticVolumesDirty();
}

class ProxyVolumeUpdateService final : public ILightProbeProxyVolumeService
{
public:
    void UpdateProxyVolumes() override { UpdateProxyVolumesBeforeRendering(); }
};
ProxyVolumeUpdateService s_ProxyVolumeUpdateService;
} // namespace

// Hooks up both triggers: the service runs the update before rendering and the callback marks
// volumes when probes change. The same two pointers must be passed when unregistering, which is
// why they refer to a static object and a plain function.
void RegisterLightProbeProxyVolumes()
{
    LightProbeProxyVolumeServiceSlot().Register(&s_ProxyVolumeUpdateService);
    GetEngineCallbacks().LightProbesChanged.Register(&MarkProxyVolumesForChangedProbes);
}

void UnregisterLightProbeProxyVolumes()
{
    LightProbeProxyVolumeServiceSlot().Unregister(&s_ProxyVolumeUpdateService);
    GetEngineCallbacks().LightProbesChanged.Unregister(&MarkProxyVolumesForChangedProbes);
}
