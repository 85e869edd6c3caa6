/*
 * Builds the vertex and index data of particle renderers for one camera view, and reuses what an
 * earlier call built while its view, clip matrix, culling mask and chunk still match.
 * BuildParticleSystemGeometry first completes the update jobs of stale systems, then plans byte
 * offsets and fills one job record per drawable renderer, and last submits the records to the
 * device. The job callbacks write the vertices later and drop the references that kept particle
 * storage and mesh data alive. Trails travel the same way in a block and chunk of their own. Each
 * renderer's ParticleGeometryCache carries the result: offsets, counts and the chunk handle.
 */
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
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/particles/ParticleGeometryRenderer.h"
#include "Runtime/particles/ParticleSortOrder.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/renderers/LineGeometry.h"
#include "Runtime/transform/Transform.h"

namespace
{
// The chunk's offsets are 32-bit and the device sizes chunks in 32-bit
// vertex counts: a build never asks for more bytes than that.
constexpr uint64_t kMaxParticleChunkBytes = std::numeric_limits<uint32_t>::max();

// Compares bit patterns, not float values. A matrix holding NaN still equals its own copy, so it
// does not force a rebuild on each call, while 0.0 against -0.0 counts as a change and costs one
// extra build.
bool GeometryMatrixWordsEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(&a, &b, sizeof(Matrix4x4f)) == 0;
}

// The planned meshes' shared data references.
void ReleaseMeshParticleEntries(MeshParticleBatches& batches)
{
    for (uint32_t m = 0; m < batches.meshCount; ++m)
    {
        // Each entry holds one counted reference. Clearing the pointer afterwards makes a second
        // call on the same record harmless.
        if (batches.meshes[m].shared != nullptr)
            batches.meshes[m].shared->UnrefAndDelete();
        batches.meshes[m].shared = nullptr;
    }
}

// The first usable meshes of the renderer, each with one reference taken.
void ListMeshParticleEntries(const ParticleGeometryRenderer& renderer, MeshParticleBatches& batches)
{
    batches = MeshParticleBatches();
    // Stops at the first unusable slot instead of skipping it: with meshes in slots 0 and 2 and
    // none in slot 1, just mesh 0 is listed. The entries therefore stay dense and match the slot
    // numbers.
    for (int slot = 0; slot < kMaxParticleMeshes; ++slot)
    {
        Mesh* mesh = renderer.GetMesh(slot);
        if (mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetVertexData().GetData() == nullptr)
            break;
        SharedMeshData* shared = mesh->AcquireSharedData();
        MeshParticleEntry& entry = batches.meshes[batches.meshCount++];
        entry.shared = shared;
        entry.vertexCount = shared->GetVertexCount();
        // Rounds down to whole triangles, so 10 indices count as 9 and a partial triangle at the
        // end is dropped.
        entry.indexCount = shared->GetIndexCount() / 3 * 3;
        entry.indices = shared->GetIndices();
    }
}

// Runs one record of the block and picks the work from its contents: particles with planned
// meshes, particles alone, or no particles at all, which marks the shared quad index record. A
// null output pointer skips the writing but not the releases at the end.
void RunParticleGeometryJob(void* headers, uint32_t index)
{
    GeometryJobHeader& header = static_cast<GeometryJobHeader*>(headers)[index];
    auto* job = static_cast<ParticleGeometryJob*>(header.userData);
    if (header.vertexData != nullptr && job->particles != nullptr && job->meshBatches.meshCount > 0)
    {
        WriteMeshParticles(*job, static_cast<uint8_t*>(header.vertexData), header.indexData);
    }
    else if (header.vertexData != nullptr && job->particles != nullptr)
    {
        WriteParticleQuads(*job, static_cast<uint8_t*>(header.vertexData), header.vertexCount);
    }
    else if (header.indexData != nullptr && job->particles == nullptr)
    {
        uint16_t* out = header.indexData;
        for (uint32_t q = 0; q < header.indexCount / 6; ++q)
        {
            // Each quad has four vertices and two triangles sharing the diagonal from corner 0 to
            // corner 2; quad 1 gives 4, 5, 6 and 4, 6, 7. The narrowing to 16 bits relies on
            // SharedQuadIndexCount capping the number of quads.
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
    // Reached on every path, also when no vertex memory was given, so the references taken while
    // planning are returned exactly once per job.
    ReleaseMeshParticleEntries(job->meshBatches);
    // The last holder of the storage frees it, here when the system has gone.
    if (job->particles != nullptr)
        ReleaseParticleStorage(job->particles, job->modules);
    job->particles = nullptr;
    job->modules = nullptr;
}

// The block starts with the headers; runs after every job of the submission.
void FreeParticleGeometryJobBlock(void* headers)
{
    // Headers and job records share one allocation, so freeing the header pointer frees both. No
    // destructor runs for the records, so whatever they hold must be released by the job callback
    // before this. The trail block uses the same layout and the same function.
    VELTO_FREE(kMemTempJobAlloc, headers);
}

// Trail counterpart of RunParticleGeometryJob. It has no index branch because trails are submitted
// as triangle strips without indices, and it too gives back its storage reference when there was
// nothing to write into.
void RunParticleTrailGeometryJob(void* headers, uint32_t index)
{
    GeometryJobHeader& header = static_cast<GeometryJobHeader*>(headers)[index];
    auto* job = static_cast<ParticleTrailJob*>(header.userData);
    if (header.vertexData != nullptr && job->particles != nullptr)
        WriteParticleTrails(*job, static_cast<LineVertex*>(header.vertexData), header.vertexCount);
    if (job->particles != nullptr)
        ReleaseParticleStorage(job->particles, job->modules);
    job->particles = nullptr;
    job->modules = nullptr;
}

// The trail jobs of one build: headers, then one record per renderer.
struct ParticleTrailBlock
{
    // Stays null until the first trail job is added, so a build without trails allocates nothing
    // here.
    GeometryJobHeader* headers = nullptr;
    ParticleTrailJob* jobs = nullptr;
    // The caches to patch once the trail chunk exists; their handle is not known while the jobs
    // are being planned.
    std::vector<ParticleGeometryCache*> caches;
    // Running end of the reserved vertices, and so the byte offset of the next trail. It is 64
    // bits wide so that the limit test sees the true sum.
    uint64_t vertexBytes = 0;
    int32_t count = 0;
};

// Adds the system's trail job when it has trail vertices to draw; the cache
// records where they go.
void AddParticleTrailJob(ParticleTrailBlock& block, size_t capacity, ParticleSystem& system,
                         const ParticleRendererSettings& settings, const Matrix4x4f& viewMatrix,
                         ParticleGeometryCache& cache)
{
    // On every early return the cache keeps the zero trail vertex count that the caller has just
    // set, so the renderer has no trails for this view.
    const TrailModule& trail = system.GetModules().trail;
    ParticleArrays& particles = system.GetParticles();
    if (!trail.enabled || trail.trailVertexCount == 0 || !particles.usesTrailHistory)
        return;
    const uint64_t end = block.vertexBytes + trail.trailVertexCount * sizeof(LineVertex);
    if (trail.trailVertexCount > std::numeric_limits<uint32_t>::max() || end > kMaxParticleChunkBytes)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Particle System trails do not fit the dynamic vertex buffer (%llu vertices); they are not "
                        "drawn",
                        static_cast<unsigned long long>(trail.trailVertexCount));
        return;
    }
    // The caller's capacity is at least the number of renderers, and each renderer adds at most
    // one trail job, so the arrays allocated here cannot run over.
    if (block.headers == nullptr)
    {
        const size_t headerBytes = capacity * sizeof(GeometryJobHeader);
        auto* memory = static_cast<uint8_t*>(
            VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, headerBytes + capacity * sizeof(ParticleTrailJob), 16));
        if (memory == nullptr)
            return;
        block.headers = reinterpret_cast<GeometryJobHeader*>(memory);
        block.jobs = reinterpret_cast<ParticleTrailJob*>(memory + headerBytes);
    }
    const ParticleSystemRuntimeState& state = system.GetState();
    const bool worldSimulation = system.GetMainSettings().moveWithTransform == kParticleSimulationWorld;
    ParticleTrailJob& job = *new (&block.jobs[block.count]) ParticleTrailJob();
    // Set just when the trail points are in world space while the particles are not. Under world
    // simulation both already share one space, and the identity matrix below covers them.
    job.worldSpaceTrails = uint8_t(trail.worldSpace && !worldSimulation);
    Matrix4x4f simulationToWorld;
    if (worldSimulation)
        simulationToWorld.MakeIdentity();
    else
        simulationToWorld = state.simulationToWorld;
    job.simulationToWorld = simulationToWorld;
    // Points kept in world space need the view matrix alone; the others must first go through the
    // simulation matrix.
    if (job.worldSpaceTrails != 0)
        job.pointMatrix = viewMatrix;
    else
        MultiplyAffine4x4(viewMatrix, simulationToWorld, job.pointMatrix);
    if (!InverseOfAffine(viewMatrix, job.cameraToWorld))
        job.cameraToWorld.MakeIdentity();
    job.particleScale = state.particleScale;
    job.sizeAffectsWidth = uint8_t(trail.sizeAffectsWidth);
    job.inheritParticleColor = uint8_t(trail.inheritParticleColor);
    job.meshMode = uint8_t(settings.renderMode == kParticleRenderMesh);
    // The job's own reference: the system may go before the job ends.
    particles.Retain();
    job.particles = &particles;
    job.modules = &system.GetModules();
    GeometryJobHeader& header = *new (&block.headers[block.count]) GeometryJobHeader();
    header.stride = sizeof(LineVertex);
    header.vertexCount = uint32_t(trail.trailVertexCount);
    header.indexCount = 0;
    header.userData = &job;
    // Every trail occupies a whole number of LineVertex elements, so this offset is a multiple of
    // the stride without any rounding.
    cache.trailVertexByteOffset = uint32_t(block.vertexBytes);
    cache.trailVertexCount = uint32_t(trail.trailVertexCount);
    block.vertexBytes = end;
    block.caches.push_back(&cache);
    ++block.count;
}

// The world width of the camera's pixel viewport at the far clip distance.
float GetViewportWorldWidth(const Camera& camera)
{
    // Measures between two corners with the same y at the far clip distance. The result turns the
    // particle size limits, which are fractions of the viewport width, into world units.
    const float farClip = camera.GetFarClipPlane();
    const Rectf pixels = camera.GetPixelRect();
    const Vector3f left = camera.ScreenToWorldPoint(Vector3f(pixels.x, pixels.y, farClip));
    const Vector3f right = camera.ScreenToWorldPoint(Vector3f(pixels.x + pixels.width, pixels.y, farClip));
    return Magnitude(right - left);
}

// The geometry jobs of one build through the device's slot, and the note the
// particle core waits on before it changes particle data again.
void SubmitParticleGeometryJobs(GfxDevice& device, GeometryJobHeader* headers, int32_t count,
                                DynamicVBOChunkHandle& chunk)
{
    device.ScheduleDynamicGeometryJobs(&RunParticleGeometryJob, &FreeParticleGeometryJobBlock, headers, count,
                                       kPrimitiveTriangles, &chunk);
    if (ParticleSystemManager* manager = GetParticleSystemManager())
    {
        // The fence is inserted after the jobs are scheduled, so waiting on it covers them.
        // Without this note, the particle update could change arrays that the jobs are still
        // reading.
        manager->geometryJobsPending = true;
        manager->geometryFence = device.InsertCpuFence();
    }
}
} // namespace

// Reserves room for the particles rounded up to a multiple of four and aligns the start to the
// vertex stride, so the offset is a whole vertex index. With 100 bytes used, 5 particles and a
// stride of 24, the start is 120, 8 quads give 32 vertices, and the new end is 888. On failure the
// budget and the outputs stay untouched, so later renderers can still be placed.
bool ReserveQuadGeometry(ParticleGeometryBudget& budget, uint64_t particleCount, uint32_t stride,
                         uint32_t& vertexByteOffset, uint32_t& vertexCount)
{
    const uint64_t quads = (particleCount + 3) & ~uint64_t(3);
    const uint64_t start = stride != 0 ? (budget.vertexBytes + stride - 1) / stride * stride : 0;
    const uint64_t vertices = 4 * quads;
    const uint64_t end = start + vertices * stride;
    // The quad limit keeps four vertices per quad within 32 bits, which the narrowing below needs.
    // A zero stride is refused here, after the divisions above have been guarded against it.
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
    // Keeps the largest renderer, not the sum, because all quad renderers share one index list.
    budget.maxQuadParticles = std::max(budget.maxQuadParticles, uint32_t(quads));
    return true;
}

// Same alignment and limit as for quads, but with the exact vertex count. It leaves
// maxQuadParticles alone, so a build with mesh particles only creates no shared quad list.
bool ReserveMeshGeometry(ParticleGeometryBudget& budget, uint64_t vertexCount, uint32_t stride,
                         uint32_t& vertexByteOffset)
{
    const uint64_t start = stride != 0 ? (budget.vertexBytes + stride - 1) / stride * stride : 0;
    const uint64_t end = start + vertexCount * stride;
    if (stride == 0 || end > kMaxParticleChunkBytes)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Particle System geometry does not fit the dynamic vertex buffer (%llu mesh vertices of %u "
                        "bytes); it is not drawn",
                        static_cast<unsigned long long>(vertexCount), stride);
        return false;
    }
    vertexByteOffset = uint32_t(start);
    budget.vertexBytes = end;
    return true;
}

// Packs the horizontal count into bits 0 to 11 and the vertical count into bits 12 to 23; 4 by 2
// tiles give 0x2004. A disabled module gives 0x1001, a single tile. The top eight bits stay clear
// for other flags.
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

// Six indices per quad, so 8 quads need 48. Beyond kMaxSharedQuads the list stops growing, and a
// larger renderer cannot be covered by one pass over it.
uint32_t SharedQuadIndexCount(uint32_t maxQuadParticles)
{
    return 6 * std::min(maxQuadParticles, kMaxSharedQuads);
}

namespace
{
// The job's five matrices; a view matrix that cannot be inverted leaves the
// identity as the camera-to-world matrix.
void SetJobMatrices(ParticleGeometryJob& job, const Matrix4x4f& viewMatrix, const Matrix4x4f& model,
                    const Matrix4x4f& emitterRotation)
{
    // The job gets its own copies, so it does not read the camera or the system's transform state
    // while it runs.
    job.viewMatrix = viewMatrix;
    if (!InverseOfAffine(viewMatrix, job.cameraToWorld))
        job.cameraToWorld.MakeIdentity();
    job.simulationToWorld = model;
    MultiplyAffine4x4(viewMatrix, model, job.simulationToView);
    job.emitterRotation = emitterRotation;
}
} // namespace

// Fills the parts of a job that depend on the camera. It leaves the particle storage, the settings
// copy and the mesh batches to the caller.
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
    // The depth row comes from the camera's own matrix, not from viewMatrix, which the caller may
    // have replaced with a different view.
    for (int c = 0; c < 4; ++c)
        job.depthRow[c] = cameraModel.Get(2, c);

    // Just the pair of the active projection is filled; the other stays zero, so both can be
    // handed on without a separate mode flag.
    float factors[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // orthographic min, max, perspective min, max
    if (camera.GetOrthographic())
    {
        factors[0] = settings.minParticleSize * farPlaneWidth;
        factors[1] = settings.maxParticleSize * farPlaneWidth;
    }
    else
    {
        const float farClip = camera.GetFarClipPlane();
        // The size limit grows with distance, hence the division by the far clip. The minus sign
        // cancels a negative view-space z: a maximum of 0.5, a width of 200 and a far clip of 100
        // give -1, which times a z of -10 is a limit of 10.
        factors[2] = settings.minParticleSize * -farPlaneWidth / farClip;
        factors[3] = settings.maxParticleSize * -farPlaneWidth / farClip;
    }
    // A limit that is not finite is no limit at all.
    for (int i = 0; i < 4; i += 2)
        if (!std::isfinite(factors[i]))
            factors[i] = 0.0f;
    // One non-finite maximum replaces both maximum factors with the pair -1 and 0. A non-finite
    // minimum has already become 0 in the loop above.
    const bool maxFinite = std::isfinite(factors[1]) && std::isfinite(factors[3]);
    job.orthographicSizeFactors[0] = factors[0];
    job.perspectiveSizeFactors[0] = factors[2];
    job.orthographicSizeFactors[1] = maxFinite ? factors[1] : -1.0f;
    job.perspectiveSizeFactors[1] = maxFinite ? factors[3] : 0.0f;

    SetJobMatrices(job, viewMatrix, model, emitterRotation);
    job.cameraVelocity = camera.GetVelocity();

    // Replaces the tile fields and keeps the top byte, where the caller stores the mesh flag.
    job.flags = (job.flags & 0xFF000000u) | PackSheetTiles(modules.uv);
}

// A null viewPointer means the camera's own view. Renderers whose cache still matches are left
// alone in both passes. The call returns once the jobs are submitted, so vertex data may still be
// being written afterwards.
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
    const float farPlaneWidth = GetViewportWorldWidth(camera);
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(*device);

    // Completing a system's update job may send messages whose handlers
    // destroy renderers or systems: the renderers are found again by ID.
    std::vector<InstanceID> ids;
    ids.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        if (auto* renderer = ObjectCast<ParticleGeometryRenderer>(renderers[i]))
            ids.push_back(renderer->GetInstanceID());
    // All syncing is finished before any planning starts. From then on raw cache, job and particle
    // pointers are collected, and a message handler that destroyed a renderer midway would leave
    // them dangling.
    for (InstanceID id : ids)
    {
        auto* renderer = ObjectCast<ParticleGeometryRenderer>(FindInstanceIDInMemory(id));
        if (renderer == nullptr)
            continue;
        const ParticleGeometryCache& cache = renderer->GetGeometryCache();
        // The same test as in the planning loop, so a system is not waited for when its geometry
        // will be reused.
        if (vbo.IsChunkHandleValid(cache.chunk) && cache.cullingMask == cullingMask &&
            GeometryMatrixWordsEqual(cache.viewMatrix, viewMatrix) &&
            GeometryMatrixWordsEqual(cache.worldToClipMatrix, worldToClip))
            continue;
        if (ParticleSystem* system = renderer->FindParticleSystem())
            system->SyncJobs(false);
    }

    // One more entry for the shared quad index job.
    const size_t capacity = ids.size() + 1;
    // One allocation holds the header array followed by the job array. Both are raw memory, and an
    // entry is constructed just before it is filled.
    const size_t headerBytes = capacity * sizeof(GeometryJobHeader);
    auto* memory = static_cast<uint8_t*>(
        VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, headerBytes + capacity * sizeof(ParticleGeometryJob), 16));
    if (memory == nullptr)
        return;
    auto* headers = reinterpret_cast<GeometryJobHeader*>(memory);
    auto* jobs = reinterpret_cast<ParticleGeometryJob*>(memory + headerBytes);
    std::vector<ParticleGeometryCache*> listed;
    listed.reserve(capacity);
    ParticleGeometryBudget budget;
    ParticleTrailBlock trails;
    uint64_t meshIndexBytes = 0;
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
        // Stored before the checks below, several of which set it back to 0. A zero here means no
        // particle geometry was planned for this view.
        cache.particleCount = uint32_t(std::min<size_t>(particleCount, std::numeric_limits<uint32_t>::max()));
        cache.viewMatrix = viewMatrix;
        cache.worldToClipMatrix = worldToClip;
        cache.cullingMask = cullingMask;
        // The old handle is dropped before any early exit, so a renderer that ends up with nothing
        // to draw does not keep pointing at vertices of another view.
        cache.chunk = DynamicVBOChunkHandle();
        cache.built = false;
        if (particleCount > 0)
            renderer->UpdateVertexLayout();
        const ParticleRendererSettings& settings = renderer->GetSettings();
        // Read after UpdateVertexLayout, so the stride and the layout belong to the same vertex
        // format.
        cache.drawStride = settings.vertexStride;
        cache.layout = renderer->GetVertexLayout();
        cache.negativeScale = 0;
        cache.meshBatches = MeshParticleBatches();
        if (system != nullptr)
        {
            const Vector3f& scale = system->GetState().particleScale;
            // An odd number of negative axes mirrors the geometry and flips its winding: (-1, 1,
            // 1) gives 1, while (-1, -1, 1) is a rotation and gives 0.
            cache.negativeScale = uint8_t((scale.x < 0.0f) ^ (scale.y < 0.0f) ^ (scale.z < 0.0f));
        }
        cache.trailChunk = DynamicVBOChunkHandle();
        cache.trailVertexCount = 0;
        const bool meshMode = settings.renderMode == kParticleRenderMesh;
        // Mesh mode without a usable first mesh draws nothing, its trails
        // included.
        const Mesh* firstMesh = meshMode ? renderer->GetMesh(0) : nullptr;
        if (meshMode && (firstMesh == nullptr || firstMesh->GetVertexCount() == 0 ||
                         firstMesh->GetVertexData().GetData() == nullptr))
        {
            cache.particleCount = 0;
            continue;
        }
        if (system != nullptr && particleCount > 0)
            AddParticleTrailJob(trails, capacity, *system, settings, viewMatrix, cache);
        // Mode 5 draws the trails alone.
        if (particleCount == 0 || settings.renderMode > kParticleRenderMesh)
        {
            cache.particleCount = 0;
            continue;
        }
        MeshParticleBatches batches;
        if (meshMode)
        {
            // Takes references on the mesh data. From here on, every exit must either pass them to
            // a job or release them.
            ListMeshParticleEntries(*renderer, batches);
            if (batches.meshCount == 0)
            {
                cache.particleCount = 0;
                continue;
            }
            // Mesh particles turn about their axis of rotation.
            if (!system->GetParticles().usesAxisOfRotation)
                system->GetParticles().EnableAxisOfRotation();
        }
        // jobCount advances only at the end of the loop body, so when the reservation fails the
        // next renderer constructs its job in this same slot.
        ParticleGeometryJob& job = *new (&jobs[jobCount]) ParticleGeometryJob();
        // system is not null here, because a particle count above zero requires one.
        GameObject* gameObject = system->GetGameObject();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        Matrix4x4f emitterRotation;
        emitterRotation.MakeIdentity();
        if (transform != nullptr)
        {
            Matrix3x3f rotation;
            // Rotation alone, without scale or position; with no transform the identity stands in.
            QuaternionToMatrix3x3(transform->GetRotation(), rotation);
            emitterRotation.FromMatrix3x3(rotation);
        }
        const bool worldSpace = system->GetMainSettings().moveWithTransform == kParticleSimulationWorld;
        SetupParticleGeometryJob(settings, system->GetModules(), system->GetState().simulationToWorld, worldSpace,
                                 emitterRotation, camera, viewMatrix, farPlaneWidth, job);
        job.particleScale = system->GetState().particleScale;
        job.settings = settings;
        uint32_t vertexByteOffset = 0;
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
        bool reserved = false;
        if (meshMode)
        {
            // Several meshes with sorting: the batches are planned in the
            // order the job writes, so each batch ends where the job ends it.
            std::vector<uint32_t> order;
            if (settings.sortMode != 0 && batches.meshCount > 1)
            {
                // The entries are rounded up to a multiple of four, 8 for 5 particles, but only
                // the first particleCount are copied into the order.
                std::vector<ParticleSortEntry> entries((particleCount + 3) & ~size_t(3));
                Matrix4x4f viewToSimulation;
                if (!InverseOfAffine(job.simulationToView, viewToSimulation))
                    viewToSimulation.MakeIdentity();
                BuildSortedOrder(job.simulationToView, viewToSimulation, system->GetParticles(), settings.sortMode,
                                 entries.data());
                order.resize(particleCount);
                for (size_t i = 0; i < particleCount; ++i)
                    order[i] = entries[i].index;
            }
            // A null order means the particles are planned in storage order.
            PlanMeshParticleBatches(batches, system->GetParticles(), order.empty() ? nullptr : order.data());
            // The batch ends are running totals, so those of the last batch are the totals for the
            // whole renderer.
            const int last = int(batches.batchCount) - 1;
            vertexCount = last >= 0 ? uint32_t(batches.batchEndVertex[last]) : 0;
            indexCount = last >= 0 ? uint32_t(batches.batchEndIndex[last]) : 0;
            reserved = vertexCount != 0 && indexCount != 0 &&
                       ReserveMeshGeometry(budget, vertexCount, settings.vertexStride, vertexByteOffset);
            // No job will take over the mesh references in this case, so they are returned here.
            if (!reserved)
                ReleaseMeshParticleEntries(batches);
        }
        else
        {
            reserved = ReserveQuadGeometry(budget, particleCount, settings.vertexStride, vertexByteOffset, vertexCount);
        }
        if (!reserved)
        {
            cache.particleCount = 0;
            continue;
        }
        if (meshMode)
        {
            // The references now belong to the job, which releases them after writing. The copy in
            // the cache takes none of its own.
            job.meshBatches = batches;
            if (!worldSpace)
                job.flags |= 1u << 31;
            cache.meshBatches = batches;
            cache.meshMatrix = job.simulationToWorld;
            cache.indexByteOffset = uint32_t(meshIndexBytes);
            // Indices are 16 bits wide: a renderer with 36 indices takes 72 bytes, so the next one
            // starts 72 bytes further on. Quad renderers add nothing, since their own index count
            // is 0.
            meshIndexBytes += 2u * uint64_t(indexCount);
        }
        const ShapeModule& shape = system->GetModules().shape;
        // Overrides the alignment in the job's copy of the settings; the renderer's own settings
        // stay as they are.
        if (shape.enabled && shape.alignToDirection)
            job.settings.renderAlignment = 2;
        // The job's own reference: the system may go before the job ends.
        system->GetParticles().Retain();
        job.particles = &system->GetParticles();
        job.modules = &system->GetModules();
        GeometryJobHeader& header = *new (&headers[jobCount]) GeometryJobHeader();
        // Headers are filled in the same order as the offsets were reserved. Reordering the jobs
        // would separate the cached offsets from the data.
        header.stride = settings.vertexStride;
        header.vertexCount = vertexCount;
        header.indexCount = indexCount;
        header.userData = &job;
        cache.vertexByteOffset = vertexByteOffset;
        listed.push_back(&cache);
        ++jobCount;
    }

    if (budget.maxQuadParticles > 0)
    {
        // The shared quad list follows every mesh renderer's indices.
        for (ParticleGeometryCache* cache : listed)
            if (cache->meshBatches.meshCount == 0)
                cache->indexByteOffset = uint32_t(meshIndexBytes);
        // The extra entry in capacity is for this record. Its particles pointer stays null, which
        // sends it to the index branch of the job, and it comes last so that its indices follow
        // all mesh indices.
        ParticleGeometryJob& job = *new (&jobs[jobCount]) ParticleGeometryJob();
        GeometryJobHeader& header = *new (&headers[jobCount]) GeometryJobHeader();
        header.stride = 1;
        header.vertexCount = 0;
        header.indexCount = SharedQuadIndexCount(budget.maxQuadParticles);
        header.userData = &job;
        ++jobCount;
    }

    if (trails.count > 0)
    {
        DynamicVBOChunkHandle trailChunk;
        device->ScheduleDynamicGeometryJobs(&RunParticleTrailGeometryJob, &FreeParticleGeometryJobBlock, trails.headers,
                                            trails.count, kPrimitiveTriangleStrip, &trailChunk);
        if (ParticleSystemManager* manager = GetParticleSystemManager())
        {
            manager->geometryJobsPending = true;
            manager->trailGeometryFence = device->InsertCpuFence();
        }
        for (ParticleGeometryCache* cache : trails.caches)
        {
            // All trails of the build share one chunk and are told apart by the byte offset
            // already stored in each cache.
            cache->trailChunk = trailChunk;
            if (!cache->built)
                cache->built = trailChunk.vertexPointer != nullptr || vbo.IsChunkHandleValid(trailChunk);
        }
    }
    else if (trails.headers != nullptr)
    {
        VELTO_FREE(kMemTempJobAlloc, trails.headers);
    }
    if (jobCount == 0)
    {
        // Nothing was submitted, so no callback will free the block.
        VELTO_FREE(kMemTempJobAlloc, memory);
        return;
    }
    DynamicVBOChunkHandle chunk;
    // The block belongs to the submission from here on and may be freed as soon as its jobs are
    // done, so headers and jobs must not be used below.
    SubmitParticleGeometryJobs(*device, headers, jobCount, chunk);
    for (ParticleGeometryCache* cache : listed)
    {
        // The handle stored here completes the cache key, and the next call with the same view can
        // skip this renderer while the chunk remains valid.
        cache->chunk = chunk;
        cache->built = chunk.vertexPointer != nullptr || vbo.IsChunkHandleValid(chunk);
    }
}
