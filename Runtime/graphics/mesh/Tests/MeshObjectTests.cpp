#include "Runtime/graphics/mesh/Mesh.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/graphics/mesh/Tests/MeshTestSupport.h"

TEST_F(MeshTest, ANewMeshHasOneEmptySubMeshAndBothChangeBits)
{
    Mesh* mesh = MakeMesh();
    ASSERT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 0);
    EXPECT_EQ(mesh->GetSubMesh(0).topology, 0u);
    EXPECT_TRUE(mesh->IsReadable());
    EXPECT_EQ(mesh->GetChangeFlags() & 3u, 3u);
    EXPECT_EQ(mesh->GetLocalAABB().m_Extent.x, 0.0f);
    EXPECT_EQ(mesh->GetMeshID(), 0u) << "IDs come with loading";
}

TEST_F(MeshTest, ADestroyedMeshIDIsHandedOutAgainFirst)
{
    Mesh* first = MakeMesh();
    first->OnLoaded(0);
    Mesh* second = MakeMesh();
    second->OnLoaded(0);
    const uint32_t id = first->GetMeshID();
    EXPECT_GE(id, 1u);
    EXPECT_NE(second->GetMeshID(), id);
    Destroy(first);
    Mesh* third = MakeMesh();
    third->OnLoaded(0);
    EXPECT_EQ(third->GetMeshID(), id);
}

TEST_F(MeshTest, AHolderOfTheSharedDataKeepsTheOldPositions)
{
    Mesh* mesh = MakeMeshWithVertices(3);
    SharedMeshData* held = mesh->AcquireSharedData();
    const Vector3f moved[3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    mesh->SetVertices(moved, 3);

    float oldX;
    std::memcpy(&oldX, held->m_VertexData.GetChannelIterator(kChannelPosition, 1).pointer, 4);
    EXPECT_EQ(oldX, 1.0f);
    float newX;
    std::memcpy(&newX, mesh->GetVertexData().GetChannelIterator(kChannelPosition, 1).pointer, 4);
    EXPECT_EQ(newX, 9.0f);
    EXPECT_NE(held, &mesh->GetSharedData());
    held->UnrefAndDelete();
}

TEST_F(MeshTest, DestructionTellsEachUserOnceAndUnlinksThem)
{
    Mesh* mesh = MakeMeshWithVertices(3, {0, 1, 2});
    MeshTestUser* a = MakeUser();
    MeshTestUser* b = MakeUser();
    mesh->AddUser(a->m_Node);
    mesh->AddUser(b->m_Node);
    mesh->SetVertices(nullptr, 3);
    EXPECT_EQ(a->m_Modified, 1);
    EXPECT_EQ(b->m_Modified, 1);

    Destroy(mesh);
    EXPECT_EQ(a->m_Deleted, 1);
    EXPECT_EQ(b->m_Deleted, 1);
    EXPECT_FALSE(a->m_Node.IsLinked());
    EXPECT_FALSE(b->m_Node.IsLinked());
}

TEST_F(MeshTest, ANonReadableLoadFreesItsCopyUnlessItHasBoneWeights)
{
    Mesh* plain = MakeMeshWithVertices(3, {0, 1, 2});
    plain->SetReadable(false);
    plain->OnLoaded(0);
    EXPECT_EQ(plain->GetVertexCount(), 0u);
    EXPECT_TRUE(plain->GetSharedData().m_IndexBuffer.empty());
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_CreateBuffer), 2u) << "uploaded before freeing";

    Mesh* kept = MakeMeshWithVertices(3, {0, 1, 2});
    kept->SetReadable(false);
    kept->SetKeepIndices(true);
    kept->OnLoaded(0);
    EXPECT_EQ(kept->GetVertexCount(), 0u);
    EXPECT_EQ(kept->GetSharedData().GetIndexCount(), 3u);

    Mesh* skinned = MakeMeshWithVertices(3, {0, 1, 2});
    skinned->GetSharedData().m_BoneInfluences.ResizeFill(3, BoneInfluence());
    skinned->SetReadable(false);
    skinned->OnLoaded(0);
    EXPECT_EQ(skinned->GetVertexCount(), 3u);
}

TEST_F(MeshTest, PrimitiveCountsFollowTheTopology)
{
    Mesh* mesh = MakeMeshWithVertices(4);
    std::vector<uint16_t> indices(10, 0);
    ASSERT_TRUE(mesh->SetIndices(indices.data(), 7, 0, kPrimitiveTriangleStrip, kMeshIndices16Bit));
    // A strip of 7 is 5 triangles; as a triangle list 7 indices are 2 whole ones.
    EXPECT_EQ(mesh->GetPrimitiveCount(), 5);
    mesh->GetSharedData().m_SubMeshes[0].topology = kPrimitiveTriangles;
    EXPECT_EQ(mesh->GetPrimitiveCount(), 2);
    ASSERT_TRUE(mesh->SetIndices(indices.data(), 10, 0, kPrimitiveQuads, kMeshIndices16Bit));
    EXPECT_EQ(mesh->GetPrimitiveCount(), 4);
}

TEST_F(MeshTest, BoundsCoverVerticesAndSubMeshes)
{
    Mesh* mesh = MakeMeshWithVertices(3, {0, 1, 2});
    EXPECT_EQ(mesh->GetLocalAABB().m_Center.y, 2.0f);
    EXPECT_EQ(mesh->GetLocalAABB().m_Extent.z, 3.0f);
    EXPECT_EQ(mesh->GetSubMesh(0).bounds[3], 1.0f);

    Mesh* empty = MakeMesh();
    empty->RecalculateBounds();
    EXPECT_EQ(empty->GetLocalAABB().m_Extent.x, 0.0f);
}

TEST_F(MeshTest, GetTriangleFailsOutsideTheList)
{
    Mesh* mesh = MakeMeshWithVertices(4, {0, 1, 2, 2, 1, 3});
    uint32_t triangle[3] = {};
    ASSERT_TRUE(mesh->GetTriangle(1, triangle));
    EXPECT_EQ(triangle[2], 3u);
    EXPECT_FALSE(mesh->GetTriangle(2, triangle));
}
