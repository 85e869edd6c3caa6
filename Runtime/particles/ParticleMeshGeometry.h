#pragma once
// Mesh particles (render mode 4): each particle drawn as a copy of one of up
// to four meshes. A build plans the batches, each under the 16-bit index
// limit so it can be drawn relative to its first vertex; the job copies each
// mesh through its particle's placement and its triangles with indices
// relative to the batch.
#include <cstdint>

class ParticleArrays;
class SharedMeshData;
struct ParticleGeometryJob;

constexpr int kMaxParticleMeshes = 4;
constexpr int kMaxMeshParticleBatches = 8;
// A batch holds fewer vertices than this; eight hold at most 524280.
constexpr uint32_t kMeshParticleBatchVertices = 65535;

struct MeshParticleEntry
{
    uint32_t vertexCount = 0;
    // Whole triangles only: a trailing partial triangle is not drawn.
    uint32_t indexCount = 0;
    const uint16_t* indices = nullptr;
    // One reference held from the plan until the job ends.
    SharedMeshData* shared = nullptr;
};

struct MeshParticleBatches
{
    uint16_t meshCount = 0;
    uint16_t batchCount = 0;
    uint32_t maxMeshVertexCount = 0;
    int32_t batchEndParticle[kMaxMeshParticleBatches] = {};
    int32_t batchEndVertex[kMaxMeshParticleBatches] = {};
    int32_t batchEndIndex[kMaxMeshParticleBatches] = {};
    MeshParticleEntry meshes[kMaxParticleMeshes];
};

// The mesh of a particle among meshCount: fixed by its seed, so a particle
// keeps its mesh from build to build.
uint32_t ChooseParticleMesh(uint32_t randomSeed, uint32_t meshCount);
// Batch ends over the particles in draw order (order null: storage order)
// with the meshes already listed. False, with one warning, when eight batches
// do not hold them all: the first eight are drawn.
bool PlanMeshParticleBatches(MeshParticleBatches& batches, const ParticleArrays& particles, const uint32_t* order);
// The mesh writers: the vertices in the job's layout and the indices of every
// planned particle.
void WriteMeshParticles(ParticleGeometryJob& job, uint8_t* vertices, uint16_t* indices);
