/*
 * Builds the same small four-vertex mesh twice, once for each compression level, and turns each
 * into a seed through ObjectReadSeed.
 */
#include "Tools/fuzz/FuzzSeedSupport.h"

#include <string>

#include "Runtime/graphics/mesh/Mesh.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace fuzzseeds
{
// Meshes from the mesh writer: raw and compressed, for every reader.
void MeshSeeds()
{
    FuzzRegisterObjectClasses();
    for (int level : {0, 2})
    {
        // Each level gets a mesh of its own, so nothing from the first pass carries over into the
        // second.
        auto* mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetName("seed");
        const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        mesh->SetVertices(positions, 4);
        const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        mesh->SetNormals(normals, 4);
        const ColorRGBA32 colors[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 9}};
        mesh->SetColors32(colors, 4);
        // Two floats for each of the four vertices, which is what the 2 and 4 passed to SetUV
        // describe.
        const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        mesh->SetUV(0, uv, 2, 4);
        // Both submeshes have to exist before SetIndices fills submesh 1. The list 0,1,2 and 2,1,3
        // covers the same square as the strip 0,1,2,3.
        mesh->SetSubMeshCount(2, false);
        const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
        const uint16_t strip[4] = {0, 1, 2, 3};
        mesh->SetIndices(triangles, 6, 0, 0, kMeshIndices16Bit);
        mesh->SetIndices(strip, 4, 1, 1, kMeshIndices16Bit);
        BoneInfluence influence;
        influence.weight[0] = 0.75f;
        influence.weight[1] = 0.25f;
        influence.boneIndex[1] = 1;
        // One influence per vertex, with weights that add up to 1 (0.75 + 0.25).
        mesh->GetSharedData().m_BoneInfluences.ResizeFill(4, influence);
        mesh->SetMeshCompression(static_cast<uint8_t>(level));
        const std::string name = "mesh-level" + std::to_string(level);
        ObjectReadSeed(*mesh, 0, name, "mesh_read");
        DestroyObject(mesh);
    }
}
} // namespace fuzzseeds
