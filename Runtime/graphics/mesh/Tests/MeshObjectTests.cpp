/*
 * Exercises a mesh on its own, from its defaults and ID through shared data, users, bounds and
 * instancing to collision cooking. The tests build meshes with the fixture's MakeMesh and
 * MakeMeshWithVertices, the latter placing vertex i at (i, 2i, 3i), and then read back state or
 * what the recording device and a counting physics service saw. OnLoaded is the central step: it
 * gives the mesh its ID, uploads buffers, cooks the requested collision forms and may then free
 * the copy in memory. Meshes obtained without those helpers are added to m_Objects by the test
 * itself.
 */
#include "Runtime/graphics/mesh/Mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/graphics/mesh/Tests/MeshTestSupport.h"

namespace
{
// Numbers the cooked forms it is asked for.
class MeshCountingPhysics final : public IPhysicsMeshService
{
public:
    // The count goes up before the handle is formed, so each cook returns a different non-null
    // value: 0x101 first, then 0x102. The handle points at nothing and must not be dereferenced;
    // the release methods here ignore it.
    void* CreatePhysicsMesh(Object*, bool convex, bool, const Matrix4x4f&, uint32_t, float) override
    {
        (convex ? convexCooks : triangleCooks)++;
        return reinterpret_cast<void*>(static_cast<uintptr_t>(0x100 + triangleCooks + convexCooks));
    }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
    // Offers no mesh from cooked data, so the two counters see nothing but real cook requests.
    void* CreateMeshFromCookedData(bool, const uint8_t*, size_t) override { return nullptr; }
    int triangleCooks = 0;
    int convexCooks = 0;
};
} // namespace

// Checks the state before any data or loading: one sub-mesh with no indices, zero-sized bounds,
// and both low change bits already set so that the first consumer sees everything as new.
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

// The second mesh stays alive, so its ID remains taken. The third can match the first only if the
// freed ID is reused ahead of a new one.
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
    // The extra reference makes the data shared, so SetVertices has to give the mesh its own block
    // instead of writing into this one.
    SharedMeshData* held = mesh->AcquireSharedData();
    const Vector3f moved[3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    mesh->SetVertices(moved, 3);

    float oldX;
    // Vertex 1 started at (1, 2, 3), so the held block must still read x = 1 while the mesh reads
    // 9.
    std::memcpy(&oldX, held->m_VertexData.GetChannelIterator(kChannelPosition, 1).pointer, 4);
    EXPECT_EQ(oldX, 1.0f);
    float newX;
    std::memcpy(&newX, mesh->GetVertexData().GetChannelIterator(kChannelPosition, 1).pointer, 4);
    EXPECT_EQ(newX, 9.0f);
    EXPECT_NE(held, &mesh->GetSharedData());
    // The reference taken above belongs to the test. The mesh no longer uses this block, so
    // nothing else here would release it.
    held->UnrefAndDelete();
}

TEST_F(MeshTest, DestructionTellsEachUserOnceAndUnlinksThem)
{
    Mesh* mesh = MakeMeshWithVertices(3, {0, 1, 2});
    MeshTestUser* a = MakeUser();
    MeshTestUser* b = MakeUser();
    mesh->AddUser(a->m_Node);
    mesh->AddUser(b->m_Node);
    // A null position array with a count still counts as a change, and each linked user hears of
    // it once.
    mesh->SetVertices(nullptr, 3);
    EXPECT_EQ(a->m_Modified, 1);
    EXPECT_EQ(b->m_Modified, 1);

    Destroy(mesh);
    EXPECT_EQ(a->m_Deleted, 1);
    EXPECT_EQ(b->m_Deleted, 1);
    // Users outlive the mesh here, so their nodes must not stay linked into a list that is gone.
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
    // Checked before the other meshes load, because the recording device's count keeps adding up
    // across meshes.
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_CreateBuffer), 2u) << "uploaded before freeing";

    Mesh* kept = MakeMeshWithVertices(3, {0, 1, 2});
    kept->SetReadable(false);
    // Keeping indices holds back just the index data: the vertices are still freed, the three
    // indices stay.
    kept->SetKeepIndices(true);
    kept->OnLoaded(0);
    EXPECT_EQ(kept->GetVertexCount(), 0u);
    EXPECT_EQ(kept->GetSharedData().GetIndexCount(), 3u);

    Mesh* skinned = MakeMeshWithVertices(3, {0, 1, 2});
    // One influence per vertex is put straight into the shared data. With bone weights present the
    // vertices must survive the load, since skinning on the CPU reads them.
    skinned->GetSharedData().m_BoneInfluences.ResizeFill(3, BoneInfluence());
    skinned->SetReadable(false);
    skinned->OnLoaded(0);
    EXPECT_EQ(skinned->GetVertexCount(), 3u);
}

TEST_F(MeshTest, PrimitiveCountsFollowTheTopology)
{
    Mesh* mesh = MakeMeshWithVertices(4);
    // The indices are all zero; the counts depend on how many there are and on the topology, not
    // on their values.
    std::vector<uint16_t> indices(10, 0);
    ASSERT_TRUE(mesh->SetIndices(indices.data(), 7, 0, kPrimitiveTriangleStrip, kMeshIndices16Bit));
    // A strip of 7 is 5 triangles; as a triangle list 7 indices are 2 whole ones.
    EXPECT_EQ(mesh->GetPrimitiveCount(), 5);
    // Changing just the topology field leaves the seven indices in place, so 7 / 3 gives 2 and the
    // spare index is ignored.
    mesh->GetSharedData().m_SubMeshes[0].topology = kPrimitiveTriangles;
    EXPECT_EQ(mesh->GetPrimitiveCount(), 2);
    ASSERT_TRUE(mesh->SetIndices(indices.data(), 10, 0, kPrimitiveQuads, kMeshIndices16Bit));
    // Ten indices hold two whole quads, each counted as two triangles; the last two indices are
    // dropped.
    EXPECT_EQ(mesh->GetPrimitiveCount(), 4);
}

TEST_F(MeshTest, BoundsCoverVerticesAndSubMeshes)
{
    Mesh* mesh = MakeMeshWithVertices(3, {0, 1, 2});
    // The corners are (0, 0, 0) and (2, 4, 6), so centre and extent are both (1, 2, 3). Entry 3 of
    // the sub-mesh bounds is the x extent, 1.
    EXPECT_EQ(mesh->GetLocalAABB().m_Center.y, 2.0f);
    EXPECT_EQ(mesh->GetLocalAABB().m_Extent.z, 3.0f);
    EXPECT_EQ(mesh->GetSubMesh(0).bounds[3], 1.0f);

    Mesh* empty = MakeMesh();
    // Without vertices the bounds become zero-sized rather than an inverted, infinite box.
    empty->RecalculateBounds();
    EXPECT_EQ(empty->GetLocalAABB().m_Extent.x, 0.0f);
}

TEST_F(MeshTest, GetTriangleFailsOutsideTheList)
{
    Mesh* mesh = MakeMeshWithVertices(4, {0, 1, 2, 2, 1, 3});
    uint32_t triangle[3] = {};
    // Triangle 1 starts at index 3 and reads 2, 1, 3. Six indices make two triangles, so number 2
    // is the first refused.
    ASSERT_TRUE(mesh->GetTriangle(1, triangle));
    EXPECT_EQ(triangle[2], 3u);
    EXPECT_FALSE(mesh->GetTriangle(2, triangle));
}

TEST_F(MeshTest, InstantiatingForAnOwnerCopiesOnceAndTakesOverAnEmptyMesh)
{
    Mesh* shared = MakeMeshWithVertices(3, {0, 1, 2});
    shared->SetName("rock");
    MeshTestUser* owner = MakeUser();
    Mesh* instance = Mesh::InstantiateForOwner(shared, *owner);
    ASSERT_NE(instance, nullptr);
    // InstantiateForOwner made this mesh, not MakeMesh, so it is added to the fixture's list by
    // hand.
    m_Objects.push_back(instance);
    ASSERT_NE(instance, shared);
    EXPECT_STREQ(instance->GetName(), "rock Instance");
    EXPECT_EQ(instance->GetInstanceOwner(), owner->GetInstanceID());
    EXPECT_EQ(instance->GetVertexCount(), 3u);
    EXPECT_EQ(instance->GetPrimitiveCount(), 1);
    EXPECT_EQ(shared->GetInstanceOwner(), 0);
    // The owner's own instance is handed back as it is.
    EXPECT_EQ(Mesh::InstantiateForOwner(instance, *owner), instance);

    // Without vertex data in memory the mesh itself is taken over.
    Mesh* empty = MakeMesh();
    EXPECT_EQ(Mesh::InstantiateForOwner(empty, *owner), empty);
    EXPECT_EQ(empty->GetInstanceOwner(), owner->GetInstanceID());
    // A null source gives a new mesh that already belongs to the owner.
    Mesh* fresh = Mesh::InstantiateForOwner(nullptr, *owner);
    ASSERT_NE(fresh, nullptr);
    m_Objects.push_back(fresh);
    EXPECT_EQ(fresh->GetInstanceOwner(), owner->GetInstanceID());
}

TEST_F(MeshTest, CopyTransformedMovesPositionsAndNormalsButNotTheBounds)
{
    Mesh* source = MakeMeshWithVertices(3, {0, 1, 2});
    const Vector3f normals[] = {Vector3f(1, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 0)};
    source->SetNormals(normals, 3);
    Mesh* target = MakeMesh();
    MeshTestUser* user = MakeUser();
    target->AddUser(user->m_Node);
    Matrix4x4f matrix;
    matrix.MakeScale(Vector3f(2, 1, 1));
    // Set after the scale, so x maps to 2x + 5 and the translation is not scaled.
    matrix.Get(0, 3) = 5.0f; // translation x
    target->CopyTransformed(*source, matrix);

    ASSERT_EQ(target->GetVertexCount(), 3u);
    std::vector<Vector3f> positions(3);
    target->ExtractPositions(positions.data());
    EXPECT_EQ(positions[1], Vector3f(7, 2, 3)); // (1, 2, 3) scaled by x 2, moved by x 5
    const StridedPointer n = target->GetChannelBegin(kChannelNormal, VertexFormat::kFloat, 3);
    ASSERT_NE(n.pointer, nullptr);
    Vector3f first, last;
    std::memcpy(&first, n.pointer, sizeof(first));
    std::memcpy(&last, n.pointer + 2 * n.stride, sizeof(last));
    // The inverse transpose halves x: (0.5, 1, 0) normalised; zero stays zero.
    EXPECT_NEAR(first.x, 0.5f / std::sqrt(1.25f), 1e-5f);
    EXPECT_NEAR(first.y, 1.0f / std::sqrt(1.25f), 1e-5f);
    EXPECT_EQ(last, Vector3f(0, 0, 0));
    EXPECT_EQ(target->GetPrimitiveCount(), 1);
    // The bounds are the source's own although the positions moved, so a caller that needs
    // matching bounds has to recalculate them.
    EXPECT_EQ(target->GetLocalAABB().m_Center, source->GetLocalAABB().m_Center);
    EXPECT_EQ(target->GetChangeFlags() & 3u, 3u);
    // A copy may notify more than once, so just the minimum is checked.
    EXPECT_GE(user->m_Modified, 1);
    // The source is untouched.
    source->ExtractPositions(positions.data());
    EXPECT_EQ(positions[1], Vector3f(1, 2, 3));
}

TEST_F(MeshTest, LoadingCooksTheCollisionFormsTheUsageFlagsAskFor)
{
    MeshCountingPhysics physics;
    // Puts the counting service in the slot until the test ends, so the cooks in OnLoaded arrive
    // there.
    ScopedOwnerService<IPhysicsMeshService> scope(PhysicsMeshServiceSlot(), &physics);
    Mesh* triangles = MakeMeshWithVertices(3, {0, 1, 2});
    triangles->SetMeshUsageFlags(kMeshCollisionTriangles);
    triangles->OnLoaded(3);
    EXPECT_EQ(physics.triangleCooks, 1);
    EXPECT_EQ(physics.convexCooks, 0);
    // Loaded again (a clone, an activation): the cooked form is kept.
    triangles->OnLoaded(4);
    EXPECT_EQ(physics.triangleCooks, 1);

    Mesh* plain = MakeMeshWithVertices(3, {0, 1, 2});
    plain->OnLoaded(3);
    // A mesh with no usage flags cooks nothing, so the total stays at the single cook above.
    EXPECT_EQ(physics.triangleCooks + physics.convexCooks, 1);
    // The cooked form goes back while the counting service that made it is still in the slot; the
    // mesh itself outlives this scope.
    triangles->GetCollision().Release();
}
