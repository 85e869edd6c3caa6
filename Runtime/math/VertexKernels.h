#pragma once
// Bulk vertex kernels: transform interleaved vertex streams by one matrix, turn
// sprite vertices into full vertices, and skin vertices by 1, 2 or 4 bones.
//
// Rules shared by every kernel: vertices are processed from begin to end in
// order and each output vertex is written exactly once, packed, with nothing
// written past it. A point p transforms to c0·x + c1·y + c2·z + c3 and a
// direction to c0·x + c1·y + c2·z (columns of the column-major matrix); normals
// and tangents are not renormalised and tangent w is copied. Memory need not be
// aligned. Callers pass at least one vertex and pick the kernel for their layout
// once per run, so no kernel branches on the layout per vertex.
#include <cstddef>
#include <cstdint>

class Matrix4x4f;

// Transforms an interleaved stream (position at offset 0, normal at offset 12)
// and appends E extra bytes copied from extraSource + i·stride. Output per
// vertex, packed: position' (group 0), then normal' (groups 1, 2), then the E
// extra bytes, then tangent' (group 2, read at tangentSource + i·stride).
using TransformVerticesFunc = void (*)(const void* inputBegin, const void* inputEnd, const void* extraSource,
                                       const Matrix4x4f& matrix, void* output, size_t inputStride,
                                       const void* tangentSource);

// Entry group·6 + E/4 for groups 0 (position), 1 (position, normal), 2 (position,
// normal, tangent) and E = 0, 4, 8, 12, 16 or 20 extra bytes.
extern const TransformVerticesFunc TransformVerticesNeonTable[18];

// Sprite vertices (20 bytes: position, UV) to full vertices.
enum class VertexStreamKind
{
    kPlain = 0,         // position', colour, UV: 24 bytes
    kNormal = 1,        // position', normal, colour, UV: 36 bytes
    kNormalTangent = 2, // position', normal, colour, UV, tangent: 52 bytes
};

// The normal is -c2 and the tangent (c0.x, c0.y, c0.z, -1), the same for every
// vertex; the packed colour is written as given.
void TransformVertexStreamNeon(VertexStreamKind kind, const void* inputBegin, const void* inputEnd,
                               const Matrix4x4f& matrix, void* output, uint32_t packedColor);

// Input and output share the layout: position (12 bytes), position and normal
// (24) or position, normal and tangent (40).
enum class SkinLayout
{
    kPosition = 0,
    kPositionNormal = 1,
    kPositionNormalTangent = 2,
};

// Influence records, one per vertex, packed:
//   1 influence:  uint32 bone index (4 bytes; no weight)
//   2 influences: float weight0, weight1; uint32 index0, index1 (16 bytes)
//   4 influences: float weight0-3; uint32 index0-3 (32 bytes)
// The blend matrix is the weighted sum of whole bone matrices; weights are used
// as given. Any influence count but 1, 2 or 4 is refused with an error and
// nothing is written.
bool SkinVerticesNeon(int influenceCount, SkinLayout layout, const Matrix4x4f* bones, const void* inputBegin,
                      const void* inputEnd, const void* influences, void* output);
