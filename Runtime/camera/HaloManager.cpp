/*
 * Keeps the process-wide list of light halos and draws the visible ones in a single call. Render
 * moves each entry into view space, drops those ruled out by depth or layer, and copies the rest
 * into batches that share one temporary block with their job headers. The geometry jobs expand the
 * copied records into vertices through HaloGeometryJob, and FreeHaloBlock gives the block back
 * afterwards.
 */
#include "Runtime/camera/HaloManager.h"

#include <cmath>
#include <new>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/FxGeometry.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/shaders/Material.h"

namespace
{
HaloManager* s_HaloManager = nullptr;
int32_t s_HaloMaterialID = 0;

// One geometry job's halos, copied out of the list by the render.
struct HaloBatch
{
    int32_t count = 0;
    bool linear = false;
    HaloRecord halos[kHalosPerBatch];
};

void RunHaloGeometryJob(void* jobs, uint32_t index)
{
    GeometryJobHeader& job = static_cast<GeometryJobHeader*>(jobs)[index];
    const auto& batch = *static_cast<const HaloBatch*>(job.userData);
    // A chunk the device could not provide leaves nothing to write into.
    if (job.vertexData != nullptr)
        HaloGeometryJob(batch.halos, batch.count, batch.linear, static_cast<HaloVertex*>(job.vertexData));
}

void FreeHaloBlock(void* jobs)
{
    // The block starts with the job records.
    VELTO_FREE(kMemTempJobAlloc, jobs);
}
} // namespace

HaloManager* GetHaloManager()
{
    return s_HaloManager;
}

void CreateHaloManager()
{
    if (s_HaloManager == nullptr)
        s_HaloManager = new HaloManager();
}

void DestroyHaloManager()
{
    delete s_HaloManager;
    s_HaloManager = nullptr;
}

Material* GetHaloMaterial()
{
    GraphicsSettings* settings = GetGraphicsSettings();
    if (settings == nullptr)
        return nullptr;
    return GetBuiltinFeatureMaterial(settings->m_LightHalo, s_HaloMaterialID, 1);
}

int32_t HaloManager::Add()
{
    HaloRecord record;
    // Counts on from the last entry, not from the list size: with handles 1, 2 and 3, removing 2
    // and adding again gives 4, where the size would lead to 3, which is still in use.
    record.handle = m_Entries.empty() ? 1 : m_Entries[m_Entries.size() - 1].handle + 1;
    m_Entries.PushBack(record);
    return record.handle;
}

void HaloManager::Update(int32_t handle, const Vector3f& position, ColorRGBA32 color, uint32_t layerMask, float size)
{
    for (HaloRecord& entry : m_Entries)
    {
        if (entry.handle != handle)
            continue;
        entry.position = position;
        entry.color = color;
        entry.layerMask = layerMask;
        entry.size = size;
        return;
    }
}

void HaloManager::Remove(int32_t handle)
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].handle == handle)
        {
            m_Entries.Erase(i);
            return;
        }
    }
}

void HaloManager::Render(const CameraCullingOutput* output, PassApplyContext& context, const Matrix4x4f& worldToCamera)
{
    if (m_Entries.empty() || (output != nullptr && output->replacementShader != nullptr))
        return;
    Material* material = GetHaloMaterial();
    if (material == nullptr)
        return;
    CameraRegistry* registry = GetCameraRegistry();
    Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
    GfxDevice* device = CurrentGfxDevice();
    if (camera == nullptr || device == nullptr)
        return;

    const size_t n = m_Entries.size();
    // Rounds up: 65 entries need (65 + 63) / 64 = 2 batches. Sized as if every entry were visible,
    // because culling only happens while the block is being filled.
    const size_t batchCapacity = (n + kHalosPerBatch - 1) / kHalosPerBatch;
    const size_t jobBytes = n * sizeof(GeometryJobHeader);
    // Rounds the end of the headers up to the batches' alignment, so both arrays fit in one
    // allocation and one free releases them.
    const size_t batchOffset = (jobBytes + alignof(HaloBatch) - 1) / alignof(HaloBatch) * alignof(HaloBatch);
    auto* block = static_cast<uint8_t*>(
        VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, batchOffset + batchCapacity * sizeof(HaloBatch), alignof(HaloBatch)));
    if (block == nullptr)
        return;
    auto* jobs = reinterpret_cast<GeometryJobHeader*>(block);
    auto* batches = reinterpret_cast<HaloBatch*>(block + batchOffset);

    const uint32_t cullingMask = camera->GetCullingMask();
    const bool linear = QueryActiveColorSpace() == 1;
    int32_t batchCount = 0;
    HaloBatch* current = nullptr;
    uint32_t drawn = 0;
    for (HaloRecord& entry : m_Entries)
    {
        entry.viewPosition = worldToCamera.MultiplyPoint3(entry.position);
        // The camera looks down negative z, and an entry nearer than its own size is skipped: at
        // size 2, z = -1 is dropped and z = -3 stays. The fade in HaloGeometryJob relies on this
        // lower bound.
        if (entry.viewPosition.z > -entry.size || (entry.layerMask & cullingMask) == 0)
            continue;
        if (current == nullptr || current->count == kHalosPerBatch)
        {
            // The block is raw memory, so a batch and its header are constructed when first
            // needed, and slots from batchCount on hold no objects. The block is freed without
            // running destructors, so a batch must not own a resource.
            current = new (&batches[batchCount]) HaloBatch();
            current->linear = linear;
            GeometryJobHeader* job = new (&jobs[batchCount]) GeometryJobHeader();
            job->stride = sizeof(HaloVertex);
            job->indexCount = 0;
            job->userData = current;
            ++batchCount;
        }
        current->halos[current->count++] = entry;
        jobs[batchCount - 1].vertexCount = uint32_t(current->count) * kHaloVertexCount;
        ++drawn;
    }
    if (batchCount == 0)
    {
        // No job has been scheduled, so FreeHaloBlock will not run and the block is released here.
        VELTO_FREE(kMemTempJobAlloc, block);
        return;
    }
    // From here the jobs' combine step owns the block.
    DynamicVBOChunkHandle chunk;
    device->ScheduleDynamicGeometryJobs(&RunHaloGeometryJob, &FreeHaloBlock, jobs, batchCount, kPrimitiveTriangleStrip,
                                        &chunk);
    // The vertices are already in view space, so this scope has to stay alive until the draw below
    // has been issued.
    const FxViewSpaceDrawScope viewSpace(*device);
    const uint32_t channels = material->ApplyPass(0, context);
    // All batches are drawn as one strip: 70 visible halos fill batches of 64 and 6 and give 70 *
    // 21 = 1470 vertices.
    DrawFxChunk(*device, chunk, channels, DynamicVBODrawRange{sizeof(HaloVertex), 0, drawn * kHaloVertexCount, 0, 0});
}

void HaloGeometryJob(const HaloRecord* halos, int32_t count, bool linearColorSpace, HaloVertex* out)
{
    for (int32_t h = 0; h < count; ++h)
    {
        const HaloRecord& halo = halos[h];
        const float x = halo.viewPosition.x;
        const float y = halo.viewPosition.y;
        const float z = halo.viewPosition.z;
        const float s = halo.size;
        ColorRGBA32 color = halo.color;
        if (!(z <= -2.0f * s))
        {
            // Closer than twice its size: the halo fades out towards the camera.
            const int32_t k = static_cast<int32_t>(std::floor(-255.0f * z / s - 255.0f + 0.5f)) + 1;
            // k runs from 1 at z = -s to 256 at z = -2s, so the shift by 8 takes a channel from 0
            // to unchanged. For s = 2 and z = -3, k is floor(382.5 - 255 + 0.5) + 1 = 129, and a
            // channel of 200 becomes 25800 >> 8 = 100.
            const auto fade = [k](uint8_t c) { return static_cast<uint8_t>((int32_t(c) * k) >> 8); };
            color = ColorRGBA32(fade(color.r), fade(color.g), fade(color.b), fade(color.a));
        }
        if (linearColorSpace)
        {
            // Alpha is not converted. The conversion follows the fade, so the fade works on the
            // sRGB bytes.
            color.r = SRGBByteToLinearByte(color.r);
            color.g = SRGBByteToLinearByte(color.g);
            color.b = SRGBByteToLinearByte(color.b);
        }
        // The centre lies a third of the size nearer to the camera than the rim, which makes the
        // sprite a shallow cone.
        const Vector3f centre(x, y, z + 0.333f * s);
        const Vector2f middle(0.5f, 0.5f);
        // The rim runs once around the centre, from (x - s, y) back to it;
        // every rim point is flanked by centre vertices.
        static constexpr float kRim[9][4] = {
            {-1, 0, 0, 0.5f}, {-1, -1, 0, 0},  {0, -1, 0.5f, 0}, {1, -1, 1, 0},    {1, 0, 1, 0.5f},
            {1, 1, 1, 1},     {0, 1, 0.5f, 1}, {-1, 1, 0, 1},    {-1, 0, 0, 0.5f},
        };
        HaloVertex* v = out + size_t(h) * kHaloVertexCount;
        // Two leading centres here and two trailing ones let the strip pass from one halo to the
        // next through triangles with no area.
        v[0] = {centre, color, middle};
        v[1] = {centre, color, middle};
        for (int32_t r = 0; r < 9; ++r)
        {
            // Rim points take the even slots 2 to 18 and centres the odd slots 3 to 19. The
            // visible triangles are a rim point, the centre and the next rim point, 8 in all; the
            // others repeat the centre and have no area.
            v[2 + 2 * r] = {Vector3f(x + kRim[r][0] * s, y + kRim[r][1] * s, z), color,
                            Vector2f(kRim[r][2], kRim[r][3])};
            v[3 + 2 * r] = {centre, color, middle};
        }
        // Vertex 19 is the last centre of the loop; 20 closes the strip.
        v[20] = {centre, color, middle};
    }
}
