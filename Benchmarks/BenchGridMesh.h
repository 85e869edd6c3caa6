#pragma once
// The mesh the mesh benchmarks move around: a grid of vertices 256 wide with
// positions, normals and one UV set, and a triangle list over them in 16-bit
// indices. Made through the mesh's own setters, so it is what a script or
// an importer hands the engine.
#include <cstdint>
#include <vector>

#include "Runtime/graphics/mesh/Mesh.h"

inline Mesh* MakeBenchGridMesh(uint32_t vertices)
{
    auto* mesh =
        static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    std::vector<Vector3f> positions(vertices);
    std::vector<Vector3f> normals(vertices, Vector3f(0.0f, 0.0f, 1.0f));
    std::vector<float> uv(size_t(vertices) * 2);
    for (uint32_t i = 0; i < vertices; ++i)
    {
        positions[i] = Vector3f(float(i % 256), float(i / 256), 0.0f);
        uv[2 * i] = float(i % 256) / 255.0f;
        uv[2 * i + 1] = float(i / 256) / 255.0f;
    }
    mesh->SetVertices(positions.data(), vertices);
    mesh->SetNormals(normals.data(), vertices);
    mesh->SetUV(0, uv.data(), 2, vertices);
    std::vector<uint16_t> indices;
    for (uint32_t i = 0; i + 2 < vertices; i += 3)
        indices.insert(indices.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles,
                     kMeshIndices16Bit | kMeshDontComputeSubMeshBounds);
    return mesh;
}
