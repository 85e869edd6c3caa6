#pragma once
// ParticleGeometryRenderer (renderer type 7): draws the ParticleSystem on its
// game object. The renderer holds the settings the geometry build reads and
// the cache of the last build; every camera (and shadow) pass that sees it
// has its particles written into one dynamic-buffer chunk shared with every
// other visible particle renderer (ParticleGeometry.h), and the draw step
// reads only this cache. Main thread, except the draw callback (render loop,
// on the node's copy of the cache).
#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/particles/ParticleMeshGeometry.h"
#include "Runtime/particles/ParticleVertexStreams.h"
#include "Runtime/renderers/Renderer.h"

class GfxDevice;
class Mesh;
class ParticleSystem;

// Renderer type 7: particle systems (the culling module's RendererType list
// names the types its own renderers use; this one is kept here, as the legacy
// particle renderer keeps its 4).
constexpr int32_t kRendererParticleSystemType = 7;

// The result of a renderer's last build, as the draw step reads it.
struct ParticleGeometryCache
{
    DynamicVBOChunkHandle chunk;
    // Start of this renderer's vertices in the chunk (a multiple of drawStride).
    uint32_t vertexByteOffset = 0;
    // Start of the indices it draws with in the chunk's index area.
    uint32_t indexByteOffset = 0;
    // 0: nothing to draw.
    uint32_t particleCount = 0;
    Matrix4x4f viewMatrix;
    Matrix4x4f worldToClipMatrix;
    int32_t cullingMask = 0;
    int32_t drawStride = 0;
    // An odd number of negative particleScale components mirrors the quads:
    // the draw flips the winding.
    uint8_t negativeScale = 0;
    // Mesh mode: the matrix placing the mesh vertices (the simulation-to-world
    // matrix, identity in world simulation space) and the batch plan.
    Matrix4x4f meshMatrix;
    MeshParticleBatches meshBatches;
    // The built channel layout (the settings' active list at the build).
    VertexChannelLayout layout{};
    // Set once a build has filled the cache in this frame's chunk.
    bool built = false;
    // The trails: trailVertexCount vertices of trailChunk from
    // trailVertexByteOffset, one triangle strip (0: none).
    DynamicVBOChunkHandle trailChunk;
    uint32_t trailVertexByteOffset = 0;
    uint32_t trailVertexCount = 0;

    ParticleGeometryCache();
};

class ParticleGeometryRenderer : public Renderer
{
    VELTO_DECLARE_OBJECT_CLASS(ParticleGeometryRenderer, Renderer)
    VELTO_DECLARE_TRANSFERS()

public:
    // Neither the engine's class list nor the absent-component table uses it.
    static constexpr int32_t kClassID = 199;

    ParticleGeometryRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleGeometryRenderer() override;

    void Reset() override;
    void CheckConsistency() override;
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item) override;

    ParticleRendererSettings& GetSettings() { return m_Settings; }
    const ParticleRendererSettings& GetSettings() const { return m_Settings; }
    // Changing the render mode makes the layout stale, so the default list of
    // the new mode is built.
    void SetRenderMode(uint16_t mode);
    // The user's stream list (values past 39 entries are dropped).
    void SetCustomStreams(const uint8_t* streams, int count);
    void SetUseCustomStreams(bool on);
    // Mesh mode's meshes: the first empty slot ends the list.
    void SetMesh(int slot, Mesh* mesh);
    Mesh* GetMesh(int slot) const;

    ParticleGeometryCache& GetGeometryCache() { return m_Cache; }
    const ParticleGeometryCache& GetGeometryCache() const { return m_Cache; }
    const VertexChannelLayout& GetVertexLayout() const { return m_Layout; }
    // Rebuilds the vertex layout when the settings call for it.
    void UpdateVertexLayout();

    ParticleSystem* FindParticleSystem() const;

    static void InitializeClass();
    static void CleanupClass();

private:
    ParticleRendererSettings m_Settings;
    ParticleGeometryCache m_Cache;
    VertexChannelLayout m_Layout{};
    PPtr<Mesh> m_Meshes[kMaxParticleMeshes];
};

// Adds a ParticleGeometryRenderer to the system's game object when it has
// none (a failed addition is logged as a plain message).
void EnsureParticleGeometryRenderer(ParticleSystem& system);

// The renderer-type-7 bounds update: the system's particle bounds in world space.
struct RendererUpdateJob;
struct TransformTreeRef;
void UpdateParticleGeometryRendererBounds(RendererUpdateJob& job, uint32_t first, const TransformTreeRef* transforms,
                                          uint32_t count);

// The draw of one renderer's cache: quads with the shared indices in ranges
// of at most 16384 quads, mesh batches relative to their first vertex, the
// winding flipped for mirrored systems.
void DrawParticleGeometry(GfxDevice& device, const ParticleGeometryCache& cache, uint32_t channelMask);

// Class registration (the class start-up registers the type-7 bounds update
// and the build as the type-7 visible-renderers callback).
void RegisterParticleGeometryRendererClass();
