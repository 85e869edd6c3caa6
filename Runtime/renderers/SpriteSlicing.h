#pragma once
// Sliced and tiled sprite geometry: the sprite rectangle cut into up to nine
// cells by its borders (corners keep their size, edges stretch or repeat in
// one direction, the centre in both), each cell one quad (sliced) or a grid of
// repeated quads (tiled). Counting and sizing run on the main thread; writing
// vertices and indices runs as a job that owns one reference to the target
// mesh block, so a renderer destroyed meanwhile never frees it under the job.
// At most 65534 vertices, so 16-bit indices suffice.
#include <cstdint>

#include "Runtime/core/Jobs/JobTypes.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector4.h"

class SharedMeshData;
class Sprite;

enum SpriteDrawMode : int32_t
{
    kSpriteDrawSimple = 0,
    kSpriteDrawSliced = 1,
    kSpriteDrawTiled = 2,
};

inline constexpr uint32_t kSlicedSpriteMaxVertices = 65534;
inline constexpr uint32_t kSlicedSpriteMaxIndices = 196604;

// One non-empty cell, row-major from the bottom row, left column first.
struct SlicedSpriteCell
{
    int32_t index = 0; // column + 3 x row
    Vector2f sourcePosition;
    Vector2f sourceSize;
    Vector2f destinationPosition;
    Vector2f destinationSize;
};

struct SlicedSpriteJobData
{
    Vector4f uvRect; // uMin, vMin, uMax, vMax
    float adaptiveThreshold = 0.0f;
    Vector2f spriteSize;
    SharedMeshData* mesh = nullptr; // one reference, owned by the job
    int32_t drawMode = kSpriteDrawSliced;
    int32_t cellCount = 0;
    bool adaptive = false;
    SlicedSpriteCell cells[9];
};

// border in units (left, bottom, right, top); fills cells, answers the count.
int32_t ComputeNineSliceCells(const Vector4f& border, const Vector2f& origin, const Vector2f& size,
                              const Vector2f& spriteSize, SlicedSpriteCell cells[9]);
struct SlicedSpriteCounts
{
    uint64_t vertices = 0;
    uint64_t indices = 0;
};
SlicedSpriteCounts CountSlicedSpriteGeometry(float threshold, int32_t drawMode, bool adaptive,
                                             const SlicedSpriteCell* cells, int32_t count);
void BuildSlicedSpriteMeshJob(SlicedSpriteJobData& job);
void RunSlicedSpriteMeshJob(void* data);
// mesh is private with one reference handed over. True when a job was
// scheduled into syncPoint (after the previous one there); false when the
// fallback quad was written at once.
bool GenerateSlicedSpriteMesh(JobSyncPoint& syncPoint, SharedMeshData* mesh, const Vector2f& size, int32_t drawMode,
                              bool adaptive, const Sprite& sprite, float adaptiveThreshold);
