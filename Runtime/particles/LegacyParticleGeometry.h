#pragma once
// The per-frame record a legacy particle render node carries to its draw, and
// the generation of its world-space quads: four 36-byte vertices per particle
// (position, shared normal, colour, texture coordinate) in six render modes,
// with the on-screen size limit and the texture-tile animation. No state of
// its own; the draw callback calls it on the node's copies only.
#include <cstdint>

#include "Runtime/math/Color.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/particles/LegacyParticles.h"

enum class LegacyParticleRenderMode : int32_t
{
    Billboard = 0,
    StretchedScreenAligned = 1,
    SortedBillboard = 2,
    Stretched = 3,
    HorizontalBillboard = 4,
    VerticalBillboard = 5,
};

struct LegacyParticleUVRect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 1.0f;
    float height = 1.0f;
};

struct LegacyParticleRenderData
{
    Matrix4x4f emitterMatrix;
    Matrix4x4f worldToCamera;
    Vector3f cameraVelocity;
    Quaternionf cameraRotation;
    float sizeScale = 0.0f;
    float sizeOffset = 0.0f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 0.0f;
    int32_t renderMode = 0;
    int32_t framesOverLifetime = 0;
    bool worldSpace = true;
    int32_t particleCount = 0;
    const LegacyParticle* particles = nullptr;
    int32_t uvRectCount = 0;
    const LegacyParticleUVRect* uvRects = nullptr;
};

struct LegacyParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float uv[2];
};
static_assert(sizeof(LegacyParticleVertex) == 36, "the particle vertex format is 36 bytes");

// Writes 4 × data.particleCount vertices to output.
void GenerateLegacyParticleGeometry(LegacyParticleVertex* output, const LegacyParticleRenderData& data);

// The tile a particle shows: truncate(framesOverLifetime × share of life used)
// mod tile count.
uint32_t LegacyParticleTileIndex(const LegacyParticle& particle, int32_t framesOverLifetime, uint32_t tileCount);
