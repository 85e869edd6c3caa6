#pragma once
// The per-camera build of particle geometry: the type-7 visible-renderers
// callback turns the particles of every visible ParticleGeometryRenderer
// into vertices in one chunk of the device's dynamic buffer, through one
// submission of geometry jobs (one per renderer, plus one that writes the
// index list all quad renderers share). A renderer whose cache already holds
// this frame's geometry for the same camera state is skipped.
//
// Each job holds one reference on its system's storage and module block
// (ParticleArrays::referenceCount) until it ends, so a system destroyed while
// its jobs run leaves the records to the last job. The particle core waits
// for a submission (ParticleSystem::SyncRenderFences) before it changes
// particle data again.
#include <cstdint>

#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/particles/ParticleMeshGeometry.h"
#include "Runtime/particles/ParticleVertexStreams.h"

class Camera;
class GfxDevice;
class ParticleArrays;
class Renderer;
struct ParticleGeometryCache;
struct ParticleSystemModules;
class UVModule;

// Quads of the shared index list: 16-bit indices reach 65536 vertices.
constexpr uint32_t kMaxSharedQuads = 16384;

// The record one geometry job reads (column-major matrices).
struct ParticleGeometryJob
{
    Matrix4x4f viewMatrix;
    Matrix4x4f cameraToWorld;
    Matrix4x4f simulationToWorld;
    Matrix4x4f simulationToView;
    Matrix4x4f emitterRotation;
    Vector3f cameraVelocity;
    // Bits 0–11 tiles across, 12–23 tiles down (1 × 1 without a sheet).
    uint32_t flags = 0x1001;
    float depthRow[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float perspectiveSizeFactors[2] = {0.0f, 0.0f};
    float orthographicSizeFactors[2] = {0.0f, -1.0f};
    // Written by the preparation step.
    float tileCount = 1.0f;
    float inverseTilesX = 1.0f;
    float inverseTilesY = 1.0f;
    Vector3f axis1, axis2;
    float normalFactor = 1.0f;
    Vector3f normalOffset;
    Vector3f particleScale = Vector3f(1.0f, 1.0f, 1.0f);
    // Mesh mode: the planned batches and the meshes the job holds.
    MeshParticleBatches meshBatches;
    ParticleRendererSettings settings;
    ParticleArrays* particles = nullptr;
    ParticleSystemModules* modules = nullptr;
};

// Running totals of one build: the chunk's vertex bytes so far, the largest
// quad renderer and the jobs made.
struct ParticleGeometryBudget
{
    uint64_t vertexBytes = 0;
    uint32_t maxQuadParticles = 0;
};

// Where one quad renderer's vertices go: its reservation is the particle
// count raised to a multiple of four, its start the running total raised to
// a multiple of its stride. False, with an error logged and the totals left
// as they were, when the chunk would outgrow what its 32-bit offsets and the
// dynamic buffer can hold.
bool ReserveQuadGeometry(ParticleGeometryBudget& budget, uint64_t particleCount, uint32_t stride,
                         uint32_t& vertexByteOffset, uint32_t& vertexCount);
// The same for a mesh renderer's planned vertices.
bool ReserveMeshGeometry(ParticleGeometryBudget& budget, uint64_t vertexCount, uint32_t stride,
                         uint32_t& vertexByteOffset);
// Indices of the shared quad list for the largest quad renderer.
uint32_t SharedQuadIndexCount(uint32_t maxQuadParticles);

// Bits 0–23 of a job's flags: the sheet's tiles across and down, 12 bits
// each, 1 × 1 while the module is off.
uint32_t PackSheetTiles(const UVModule& uv);

// The build, registered as the type-7 visible-renderers callback: renderers
// are ParticleGeometryRenderers, camera a Camera, viewMatrix its view matrix.
void BuildParticleSystemGeometry(Renderer** renderers, int32_t count, void* camera, void* viewMatrix);

// The camera-dependent part of a job: matrices, size limits, sheet tiles.
void SetupParticleGeometryJob(const ParticleRendererSettings& settings, const ParticleSystemModules& modules,
                              const Matrix4x4f& simulationToWorld, bool worldSpace, const Matrix4x4f& emitterRotation,
                              const Camera& camera, const Matrix4x4f& viewMatrix, float farPlaneWidth,
                              ParticleGeometryJob& job);

// The quad writers: the preparation step, then four vertices per particle in
// the settings' layout (stride settings.vertexStride) at vertices. Any
// thread; reads only the job, its particles and its modules.
void WriteParticleQuads(ParticleGeometryJob& job, uint8_t* vertices, uint32_t vertexCount);

// One system's trails for the trail submission (a triangle strip of 24-byte
// line vertices): every particle with stored points is a ribbon from its
// position back through its points, newest first, joined to the next ribbon
// by repeated vertices.
struct ParticleTrailJob
{
    // One reference held from the build until the job ends.
    ParticleArrays* particles = nullptr;
    ParticleSystemModules* modules = nullptr;
    // The points' space into view space: the view matrix for world-space
    // trails of a local system, otherwise simulation to view.
    Matrix4x4f pointMatrix;
    Matrix4x4f cameraToWorld;
    Matrix4x4f simulationToWorld;
    Vector3f particleScale = Vector3f(1.0f, 1.0f, 1.0f);
    uint8_t sizeAffectsWidth = 1;
    uint8_t inheritParticleColor = 1;
    uint8_t meshMode = 0;
    uint8_t worldSpaceTrails = 0;
};

struct LineVertex;

// Vertices of one ribbon of c stored points: 2 (c + 1) + 2.
inline uint64_t ParticleTrailVertexCount(uint64_t storedPoints)
{
    return storedPoints > 0 ? 2 * storedPoints + 4 : 0;
}

// Writes the ribbons of every particle that has points, at most vertexCount
// vertices; vertices the trails do not fill repeat the last one written, so
// the strip draws nothing there. Any thread; reads only the job, its
// particles and its modules.
void WriteParticleTrails(const ParticleTrailJob& job, LineVertex* vertices, uint32_t vertexCount);
