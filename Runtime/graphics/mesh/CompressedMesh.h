#pragma once
// CompressedMesh: a mesh's geometry quantised into packed bit vectors. The
// channel set and formats are derived from which vectors are filled. Stored
// compressed meshes are outside input: Decompress checks every item count
// against the vertex count (and the weight walk against the bone indices)
// before it unpacks anything, and refuses with "Corrupt compressed mesh".
#include <cstdint>

#include "Runtime/graphics/mesh/PackedBitVector.h"

class Mesh;

struct CompressionBitSizes
{
    uint32_t position = 20;
    uint32_t normal = 8;
    uint32_t texCoord = 16;
    uint32_t color = 8;
};

// The bit sizes of compression levels 1..3 (levels above 3 use level 3's).
CompressionBitSizes GetCompressionBitSizes(uint32_t level);

// A compressed mesh may address no more vertices than 16-bit indices can.
inline constexpr uint32_t kCompressedMeshMaxVertices = 65536;
// Packed indices of bit size 0 take no bytes, so their count is bounded here.
inline constexpr uint32_t kCompressedMeshMaxIndices = 1u << 24;

struct CompressedMesh
{
    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_Normals;
    PackedFloatVector m_Tangents;
    PackedIntVector m_Weights;
    PackedIntVector m_NormalSigns;
    PackedIntVector m_TangentSigns;
    PackedFloatVector m_FloatColors;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    uint32_t m_UVInfo = 0;

    void Compress(const Mesh& mesh, const CompressionBitSizes& bits);
    // False (mesh unchanged, "Corrupt compressed mesh" logged) for a packed
    // mesh that is invalid or whose counts do not fit its vertex count.
    bool Decompress(Mesh& mesh) const;
    bool IsValid() const;
    uint32_t GetVertexCount() const { return m_Vertices.m_NumItems / 3; }
};
