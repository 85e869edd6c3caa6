/*
 * FlatInstruction sends a rectangle through UpdateEntryCanvasBounds and copies the results, so
 * tests work with bounds derived by the canvas code rather than typed in by hand. MakeQuadMesh
 * fills the vertex channels, a 16-bit index buffer and one submesh, and hands the caller a mesh
 * allocated with new. AnyMaterialAlive accepts each id except 0.
 */
#pragma once
// Small builders of canvas entries and meshes for the canvas tests.
#include <cstring>

#include "Runtime/canvas/CanvasElementEntry.h"
#include "Runtime/canvas/CanvasRenderInstructions.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"

inline bool AnyMaterialAlive(int32_t id)
{
    return id != 0;
}

// A flat instruction covering [x0, x1] x [y0, y1].
inline CanvasRenderInstruction FlatInstruction(float x0, float y0, float x1, float y1, int32_t material,
                                               uint32_t texture, int32_t index)
{
    CanvasElementEntry entry;
    entry.localBounds = CanvasBounds::FromMinMax(x0, y0, 0.0f, x1, y1, 0.0f);
    // Must run after localBounds is set and before the copies below, which read the entry's
    // derived rectangles and bounds.
    UpdateEntryCanvasBounds(entry);
    CanvasRenderInstruction in;
    std::memcpy(in.rectLow, entry.rectLow, sizeof(in.rectLow));
    std::memcpy(in.rectHigh, entry.rectHigh, sizeof(in.rectHigh));
    in.canvasBounds = entry.canvasBounds;
    in.material = material;
    in.texture = texture;
    in.index = index;
    in.flat = true;
    in.valid = true;
    in.subMesh.vertexCount = 4;
    in.subMesh.indexCount = 6;
    return in;
}

// A quad mesh of 4 vertices (positions, optional byte colours) and 6 indices.
inline SharedMeshData* MakeQuadMesh(float x0, float y0, float x1, float y1, bool withColor, uint8_t gray)
{
    SharedMeshData* mesh = new SharedMeshData(kMemVertexData);
    uint32_t channels = (1u << kChannelPosition) | (withColor ? (1u << kChannelColor) : 0u);
    // The colour channel exists only when asked for, so the loop below must not request its
    // iterator otherwise.
    mesh->m_VertexData.Resize(4, channels, 0, kDefaultStreamLayout, kDefaultChannelFormats);
    const float p[4][3] = {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}};
    for (uint32_t v = 0; v < 4; ++v)
    {
        StridedPointer it = mesh->m_VertexData.GetChannelIterator(kChannelPosition, v);
        std::memcpy(it.pointer, p[v], 12);
        if (withColor)
        {
            StridedPointer c = mesh->m_VertexData.GetChannelIterator(kChannelColor, v);
            const uint8_t bytes[4] = {gray, gray, gray, 255};
            std::memcpy(c.pointer, bytes, 4);
        }
    }
    // Two triangles share the diagonal from (x0, y0) to (x1, y1); six 2-byte indices give the 12
    // bytes reserved below.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    mesh->m_IndexBuffer.Resize(12);
    std::memcpy(mesh->m_IndexBuffer.data(), indices, 12);
    SubMesh sub;
    sub.indexCount = 6;
    sub.vertexCount = 4;
    mesh->m_SubMeshes.PushBack(sub);
    return mesh;
}
