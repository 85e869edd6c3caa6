#pragma once
// ParticleRenderer (class ID 26, renderer type 4): draws the particles of the
// ParticleEmitter on its game object. Its bounds come from the emitter's box
// (grown by the stretched tails and half the diagonal of the largest quad);
// its render node carries copies of the particles, the tile table and the
// camera's data, so the draw never touches the live emitter. Main thread,
// except the draw callback (render loop, on the node's copies).
#include <cstdint>

#include "Runtime/math/AABB.h"
#include "Runtime/particles/LegacyParticleGeometry.h"
#include "Runtime/renderers/Renderer.h"

class ParticleEmitter;
class Camera;

// The "UV Animation" group: tiles across and down, passes over a life.
struct LegacyUVAnimation
{
    int32_t xTile = 1;   // "x Tile"
    int32_t yTile = 1;   // "y Tile"
    float cycles = 1.0f; // "cycles"
};

class ParticleRenderer : public Renderer
{
    VELTO_DECLARE_OBJECT_CLASS(ParticleRenderer, Renderer)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 26;
    static constexpr int32_t kRendererTypeParticles = 4;

    ParticleRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleRenderer() override;

    void OnLoaded(int32_t loadMode) override;
    void CheckConsistency() override;
    void Reset() override;
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item) override;

    void BuildUVRects();
    uint32_t GetUVRectCount() const { return m_UVRectCount; }
    const LegacyParticleUVRect* GetUVRects() const { return m_UVRects; }

    // The bounds of the update pass: the box in simulation space grown as the
    // render mode needs; false (and an empty box at the origin) without
    // particles.
    bool ComputeParticleBounds(AABB& localBounds, AABB& worldBounds, const Matrix4x4f& worldMatrix) const;
    ParticleEmitter* FindEmitter() const;

    // The camera part of the render data (view, velocity, rotation, size limit).
    void FillCameraData(LegacyParticleRenderData& data, const Camera& camera) const;

    static void InitializeClass();

    // Serialized fields.
    float m_CameraVelocityScale = 0.0f;
    int32_t m_StretchParticles = 0;
    float m_LengthScale = 2.0f;
    float m_VelocityScale = 0.0f;
    float m_MaxParticleSize = 0.25f;
    LegacyUVAnimation m_UVAnimation;

private:
    void FreeUVRects();
    LegacyParticleUVRect* m_UVRects = nullptr;
    uint32_t m_UVRectCount = 0;
};

// The update callback of renderer type 4.
struct RendererUpdateJob;
struct TransformTreeRef;
void UpdateParticleRendererBounds(RendererUpdateJob& job, uint32_t first, const TransformTreeRef* transforms,
                                  uint32_t count);
// The draw callback of a particle render node (one range: the sub-mesh is
// not read).
void DrawLegacyParticles(RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t channelMask, uint32_t subMesh);
// truncate(tile count × cycles), clamped to the int32 range (NaN gives 0).
int32_t LegacyFramesOverLifetime(uint32_t tileCount, float cycles);
// The tile count of a table of x × y tiles: 0 for one tile, and 0 when the
// table's byte size would not fit an int32 (whole-texture quads then).
uint32_t LegacyTileTableCount(int32_t xTile, int32_t yTile);
