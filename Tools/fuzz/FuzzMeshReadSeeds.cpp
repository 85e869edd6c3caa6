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
        auto* mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetName("seed");
        const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        mesh->SetVertices(positions, 4);
        const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        mesh->SetNormals(normals, 4);
        const ColorRGBA32 colors[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 9}};
        mesh->SetColors32(colors, 4);
        const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        mesh->SetUV(0, uv, 2, 4);
        mesh->SetSubMeshCount(2, false);
        const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
        const uint16_t strip[4] = {0, 1, 2, 3};
        mesh->SetIndices(triangles, 6, 0, 0, kMeshIndices16Bit);
        mesh->SetIndices(strip, 4, 1, 1, kMeshIndices16Bit);
        BoneInfluence influence;
        influence.weight[0] = 0.75f;
        influence.weight[1] = 0.25f;
        influence.boneIndex[1] = 1;
        mesh->GetSharedData().m_BoneInfluences.ResizeFill(4, influence);
        mesh->SetMeshCompression(static_cast<uint8_t>(level));
        TypeTree tree;
        BuildObjectTypeTree(*mesh, tree, kTransferNoOptions);
        const ByteArray native = WriteWith([&](DirectBinaryWrite& transfer) { mesh->Transfer(transfer); });
        const std::string name = "mesh-level" + std::to_string(level);
        WriteSeed("mesh_read", name + "-direct", Prefixed({0}, ToBytes(native)));
        WriteSeed("mesh_read", name + "-swapped", Prefixed({1}, ToBytes(SwapByTree(tree, native))));
        const Bytes flat = FlatTree(tree);
        Bytes tolerant;
        tolerant.push_back(2);
        const uint32_t length = static_cast<uint32_t>(flat.size());
        for (int shift : {24, 16, 8, 0})
            tolerant.push_back(static_cast<uint8_t>(length >> shift));
        tolerant.insert(tolerant.end(), flat.begin(), flat.end());
        tolerant.insert(tolerant.end(), native.begin(), native.end());
        WriteSeed("mesh_read", name + "-tolerant", tolerant);
        DestroyObject(mesh);
    }
}
} // namespace fuzzseeds
