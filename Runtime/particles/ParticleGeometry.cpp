#include "Runtime/particles/ParticleGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/particles/ParticleGeometryRenderer.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/transform/Transform.h"

namespace
{
// The chunk's offsets are 32-bit and the device sizes chunks in 32-bit
// vertex counts: a build never asks for more bytes than that.
constexpr uint64_t kMaxParticleChunkBytes = std::numeric_limits<uint32_t>::max();

bool GeometryMatrixWordsEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(&a, &b, sizeof(Matrix4x4f)) == 0;
}

void RunParticleGeometryJob(void* headers, uint32_t index)
{
    DynamicGeometryJob& header = static_cast<DynamicGeometryJob*>(headers)[index];
    auto* job = static_cast<ParticleGeometryJob*>(header.userData);
    if (header.vertexData != nullptr && job->particles != nullptr)
    {
        WriteParticleQuads(*job, static_cast<uint8_t*>(header.vertexData), header.vertexCount);
    }
    else if (header.indexData != nullptr && job->particles == nullptr)
    {
        uint16_t* out = header.indexData;
        for (uint32_t q = 0; q < header.indexCount / 6; ++q)
        {
            const uint16_t base = static_cast<uint16_t>(4 * q);
            out[0] = base;
            out[1] = static_cast<uint16_t>(base + 1);
            out[2] = static_cast<uint16_t>(base + 2);
            out[3] = base;
            out[4] = static_cast<uint16_t>(base + 2);
            out[5] = static_cast<uint16_t>(base + 3);
            out += 6;
        }
    }
    // The last holder of the storage frees it, here when the system has gone.
    if (job->particles != nullptr)
        ReleaseParticleStorage(job->particles, job->modules);
    job->particles = nullptr;
    job->modules = nullptr;
}

// The block starts with the headers; runs after every job of the submission.
void FreeParticleGeometryJobBlock(void* headers)
{
    VELTO_FREE(kMemTempJobAlloc, headers);
}

// The world width of the camera's pixel viewport at the far clip distance.
float GeometryViewportWorldWidth(const Camera& camera)
{
    const float farClip = camera.GetFar();
    const Rectf pixels = camera.GetPixelRect();
    const Vector3f left = camera.ScreenToWorldPoint(Vector3f(pixels.x, pixels.y, farClip));
    const Vector3f right = camera.ScreenToWorldPoint(Vector3f(pixels.x + pixels.width, pixels.y, farClip));
    return Magnitude(right - left);
}

// The geometry jobs of one build through the device's slot, and the note the
// particle core waits on before it changes particle data again.
void SubmitParticleGeometryJobs(GfxDevice& device, DynamicGeometryJob* headers, int32_t count,
                                DynamicVBOChunkHandle& chunk)
{
    device.ScheduleDynamicGeometryJobs(&RunParticleGeometryJob, &FreeParticleGeometryJobBlock, headers, count,
                                       kPrimitiveTriangles, &chunk);
    if (ParticleSystemManager* manager = GetParticleSystemManager())
    {
        manager->geometryJobsPending = true;
        manager->geometryFence = device.InsertCpuFence();
    }
}
} // namespace

bool ReserveQuadGeometry(ParticleGeometryBudget& budget, uint64_t particleCount, uint32_t stride,
                         uint32_t& vertexByteOffset, uint32_t& vertexCount)
{
    const uint64_t quads = (particleCount + 3) & ~uint64_t(3);
    const uint64_t start = stride != 0 ? (budget.vertexBytes + stride - 1) / stride * stride : 0;
    const uint64_t vertices = 4 * quads;
    const uint64_t end = start + vertices * stride;
    if (stride == 0 || quads > std::numeric_limits<uint32_t>::max() / 4 || end > kMaxParticleChunkBytes)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Particle System geometry does not fit the dynamic vertex buffer (%llu particles of %u bytes "
                        "per vertex); it is not drawn",
                        static_cast<unsigned long long>(particleCount), stride);
        return false;
    }
    vertexByteOffset = uint32_t(start);
    vertexCount = uint32_t(vertices);
    budget.vertexBytes = end;
    budget.maxQuadParticles = std::max(budget.maxQuadParticles, uint32_t(quads));
    return true;
}

uint32_t PackSheetTiles(const UVModule& uv)
{
    if (!uv.enabled)
        return 0x1001u;
    // Tile counts beyond the 12 bits of each field are packed as 4095, so a
    // masked count is never 0.
    const uint32_t x = uint32_t(std::clamp(uv.tilesX, 1, 4095));
    const uint32_t y = uint32_t(std::clamp(uv.tilesY, 1, 4095));
    return x | (y << 12);
}

uint32_t SharedQuadIndexCount(uint32_t maxQuadParticles)
{
    return 6 * std::min(maxQuadParticles, kMaxSharedQuads);
}

void SetupParticleGeometryJob(const ParticleRendererSettings& settings, const ParticleSystemModules& modules,
                              const Matrix4x4f& simulationToWorld, bool worldSpace, const Matrix4x4f& emitterRotation,
                              const Camera& camera, const Matrix4x4f& viewMatrix, float farPlaneWidth,
                              ParticleGeometryJob& job)
{
    Matrix4x4f model;
    if (worldSpace)
        model.MakeIdentity();
    else
        model = simulationToWorld;
    Matrix4x4f cameraModel;
    MultiplyAffine4x4(camera.GetWorldToCameraMatrix(), model, cameraModel);
    for (int c = 0; c < 4; ++c)
        job.depthRow[c] = cameraModel.Get(2, c);

    float factors[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // orthographic min, max, perspective min, max
    if (camera.GetOrthographic())
    {
        factors[0] = settings.minParticleSize * farPlaneWidth;
        factors[1] = settings.maxParticleSize * farPlaneWidth;
    }
    else
    {
        const float farClip = camera.GetFar();
        factors[2] = settings.minParticleSize * -farPlaneWidth / farClip;
        factors[3] = settings.maxParticleSize * -farPlaneWidth / farClip;
    }
    // A limit that is not finite is no limit at all.
    for (int i = 0; i < 4; i += 2)
        if (!std::isfinite(factors[i]))
            factors[i] = 0.0f;
    const bool maxFinite = std::isfinite(factors[1]) && std::isfinite(factors[3]);
    job.orthographicSizeFactors[0] = factors[0];
    job.perspectiveSizeFactors[0] = factors[2];
    job.orthographicSizeFactors[1] = maxFinite ? factors[1] : -1.0f;
    job.perspectiveSizeFactors[1] = maxFinite ? factors[3] : 0.0f;

    job.viewMatrix = viewMatrix;
    if (!InverseOfAffine(viewMatrix, job.cameraToWorld))
        job.cameraToWorld.MakeIdentity();
    job.simulationToWorld = model;
    MultiplyAffine4x4(viewMatrix, model, job.simulationToView);
    job.emitterRotation = emitterRotation;
    job.cameraVelocity = camera.GetVelocity();

    job.flags = (job.flags & 0xFF000000u) | PackSheetTiles(modules.uv);
}

void BuildParticleSystemGeometry(Renderer** renderers, int32_t count, void* cameraPointer, void* viewPointer)
{
    if (renderers == nullptr || count <= 0 || cameraPointer == nullptr)
        return;
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    Camera& camera = *static_cast<Camera*>(cameraPointer);
    const Matrix4x4f viewMatrix =
        viewPointer != nullptr ? *static_cast<const Matrix4x4f*>(viewPointer) : camera.GetWorldToCameraMatrix();
    const Matrix4x4f worldToClip = camera.GetWorldToClipMatrix();
    const int32_t cullingMask = int32_t(camera.GetCullingMask());
    const float farPlaneWidth = GeometryViewportWorldWidth(camera);
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(*device);

    // Completing a system's update job may send messages whose handlers
    // destroy renderers or systems: the renderers are found again by ID.
    std::vector<InstanceID> ids;
    ids.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        if (auto* renderer = ObjectCast<ParticleGeometryRenderer>(renderers[i]))
            ids.push_back(renderer->GetInstanceID());
    for (InstanceID id : ids)
    {
        auto* renderer = ObjectCast<ParticleGeometryRenderer>(FindInstanceIDInMemory(id));
        if (renderer == nullptr)
            continue;
        const ParticleGeometryCache& cache = renderer->GetGeometryCache();
        if (vbo.IsChunkHandleValid(cache.chunk) && cache.cullingMask == cullingMask &&
            GeometryMatrixWordsEqual(cache.viewMatrix, viewMatrix) &&
            GeometryMatrixWordsEqual(cache.worldToClipMatrix, worldToClip))
            continue;
        if (ParticleSystem* system = renderer->FindParticleSystem())
            system->SyncJobs(false);
    }

    // One more entry for the shared quad index job.
    const size_t capacity = ids.size() + 1;
    const size_t headerBytes = capacity * sizeof(DynamicGeometryJob);
    auto* memory = static_cast<uint8_t*>(
        VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, headerBytes + capacity * sizeof(ParticleGeometryJob), 16));
    if (memory == nullptr)
        return;
    auto* headers = reinterpret_cast<DynamicGeometryJob*>(memory);
    auto* jobs = reinterpret_cast<ParticleGeometryJob*>(memory + headerBytes);
    std::vector<ParticleGeometryCache*> listed;
    listed.reserve(capacity);
    ParticleGeometryBudget budget;
    int32_t jobCount = 0;

    for (InstanceID id : ids)
    {
        auto* renderer = ObjectCast<ParticleGeometryRenderer>(FindInstanceIDInMemory(id));
        if (renderer == nullptr)
            continue;
        ParticleGeometryCache& cache = renderer->GetGeometryCache();
        if (vbo.IsChunkHandleValid(cache.chunk) && cache.cullingMask == cullingMask &&
            GeometryMatrixWordsEqual(cache.viewMatrix, viewMatrix) &&
            GeometryMatrixWordsEqual(cache.worldToClipMatrix, worldToClip))
            continue;
        ParticleSystem* system = renderer->FindParticleSystem();
        const size_t particleCount = system != nullptr ? system->GetParticleCount() : 0;
        cache.particleCount = uint32_t(std::min<size_t>(particleCount, std::numeric_limits<uint32_t>::max()));
        cache.viewMatrix = viewMatrix;
        cache.worldToClipMatrix = worldToClip;
        cache.cullingMask = cullingMask;
        cache.chunk = DynamicVBOChunkHandle();
        cache.built = false;
        if (particleCount > 0)
            renderer->UpdateVertexLayout();
        const ParticleRendererSettings& settings = renderer->GetSettings();
        cache.drawStride = settings.vertexStride;
        cache.layout = renderer->GetVertexLayout();
        cache.negativeScale = 0;
        if (system != nullptr)
        {
            const Vector3f& scale = system->GetState().particleScale;
            cache.negativeScale = uint8_t((scale.x < 0.0f) ^ (scale.y < 0.0f) ^ (scale.z < 0.0f));
        }
        // Mesh particles and trails have no writers yet: nothing is built
        // for them rather than a chunk of unwritten vertices.
        if (particleCount == 0 || settings.renderMode > kParticleRenderVertical)
        {
            cache.particleCount = 0;
            continue;
        }
        uint32_t vertexByteOffset = 0;
        uint32_t vertexCount = 0;
        if (!ReserveQuadGeometry(budget, particleCount, settings.vertexStride, vertexByteOffset, vertexCount))
        {
            cache.particleCount = 0;
            continue;
        }
        ParticleGeometryJob& job = *new (&jobs[jobCount]) ParticleGeometryJob();
        GameObject* gameObject = system->GetGameObject();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        Matrix4x4f emitterRotation;
        emitterRotation.MakeIdentity();
        if (transform != nullptr)
        {
            Matrix3x3f rotation;
            QuaternionToMatrix3x3(transform->GetRotation(), rotation);
            emitterRotation.FromMatrix3x3(rotation);
        }
        const bool worldSpace = system->GetMainSettings().moveWithTransform == kParticleSimulationWorld;
        SetupParticleGeometryJob(settings, system->GetModules(), system->GetState().simulationToWorld, worldSpace,
                                 emitterRotation, camera, viewMatrix, farPlaneWidth, job);
        job.particleScale = system->GetState().particleScale;
        job.settings = settings;
        const ShapeModule& shape = system->GetModules().shape;
        if (shape.enabled && shape.alignToDirection)
            job.settings.renderAlignment = 2;
        // The job's own reference: the system may go before the job ends.
        system->GetParticles().Retain();
        job.particles = &system->GetParticles();
        job.modules = &system->GetModules();
        DynamicGeometryJob& header = *new (&headers[jobCount]) DynamicGeometryJob();
        header.stride = settings.vertexStride;
        header.vertexCount = vertexCount;
        header.indexCount = 0;
        header.userData = &job;
        cache.vertexByteOffset = vertexByteOffset;
        listed.push_back(&cache);
        ++jobCount;
    }

    if (budget.maxQuadParticles > 0)
    {
        // No mesh indices come first: the shared quad list starts the index area.
        for (ParticleGeometryCache* cache : listed)
            cache->indexByteOffset = 0;
        ParticleGeometryJob& job = *new (&jobs[jobCount]) ParticleGeometryJob();
        DynamicGeometryJob& header = *new (&headers[jobCount]) DynamicGeometryJob();
        header.stride = 1;
        header.vertexCount = 0;
        header.indexCount = SharedQuadIndexCount(budget.maxQuadParticles);
        header.userData = &job;
        ++jobCount;
    }

    if (jobCount == 0)
    {
        VELTO_FREE(kMemTempJobAlloc, memory);
        return;
    }
    DynamicVBOChunkHandle chunk;
    SubmitParticleGeometryJobs(*device, headers, jobCount, chunk);
    for (ParticleGeometryCache* cache : listed)
    {
        cache->chunk = chunk;
        cache->built = chunk.vertexPointer != nullptr || vbo.IsChunkHandleValid(chunk);
    }
}
