/*
 * Exercises the calls that change a mesh: vertices, channels, indices, submeshes and clearing. A
 * typical test builds a small mesh through the fixture, makes one edit and reads the mesh back.
 * Where an edit must be refused, a log capture opened after the setup counts only the errors of
 * that edit, and the mesh is checked to be unchanged. Unusable UV arguments are the exception, as
 * they are ignored without a message.
 */
#include "Runtime/graphics/mesh/Mesh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/mesh/Tests/MeshTestSupport.h"

TEST_F(MeshTest, VertexCountLimit)
{
    // One array serves both calls: 65535 is the largest count accepted, 65536 the first refused,
    // and after the refusal the mesh still has its earlier 65535 vertices.
    std::vector<Vector3f> positions(65536, Vector3f(1.0f, 0.0f, 0.0f));
    Mesh* mesh = MakeMesh();
    mesh->SetVertices(positions.data(), 65535);
    EXPECT_EQ(mesh->GetVertexCount(), 65535u);

    ScopedLogCapture log;
    mesh->SetVertices(positions.data(), 65536);
    EXPECT_EQ(mesh->GetVertexCount(), 65535u);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Mesh.vertices is too large. A mesh may not have more than 65000 vertices.");
}

TEST_F(MeshTest, ShrinkingBelowAUsedIndexIsRefused)
{
    Mesh* mesh = MakeMeshWithVertices(4, {0, 1, 2});
    mesh->SetSubMeshCount(2, false);
    // Only the second submesh uses vertex 3. Three vertices would be enough for the first one, so
    // the refusal shows that the indices of later submeshes count as well.
    const uint16_t second[3] = {1, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(second, 3, 1, kPrimitiveTriangles, kMeshIndices16Bit));
    ScopedLogCapture log;
    mesh->SetVertices(nullptr, 3);
    EXPECT_EQ(mesh->GetVertexCount(), 4u);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("Mesh.vertices is too small."), std::string::npos);
}

TEST_F(MeshTest, SameVertexCountKeepsBoundsNewCountRecomputesThem)
{
    Mesh* mesh = MakeMeshWithVertices(2);
    const Vector3f far[2] = {{0, 0, 0}, {10, 0, 0}};
    mesh->SetVertices(far, 2);
    // The new positions span 10 in x, which would make the extent 5. It stays at 0.5, half of the
    // old span of 1, until the call with three vertices recomputes it.
    EXPECT_EQ(mesh->GetLocalAABB().m_Extent.x, 0.5f) << "same count: bounds as they were";
    const Vector3f three[3] = {{0, 0, 0}, {10, 0, 0}, {0, 0, 0}};
    mesh->SetVertices(three, 3);
    EXPECT_EQ(mesh->GetLocalAABB().m_Extent.x, 5.0f);
}

TEST_F(MeshTest, GrowingFillsNewColoursWhiteAndOtherChannelsZero)
{
    Mesh* mesh = MakeMeshWithVertices(1);
    const ColorRGBA32 red[1] = {{255, 0, 0, 255}};
    mesh->SetColors32(red, 1);
    const Vector3f normal[1] = {{0, 1, 0}};
    mesh->SetNormals(normal, 1);
    // A null array changes the count without supplying positions, so what the other channels hold
    // for vertex 1 is pure fill.
    mesh->SetVertices(nullptr, 2);
    ColorRGBA32 colors[2];
    mesh->GetColors32(colors);
    EXPECT_EQ(colors[0].g, 0);
    // Green tells the two apart: red has 0 there, white 255. Vertex 0 keeps its red, so the fill
    // touches only the added vertex.
    EXPECT_EQ(colors[1].g, 255);
    const StridedPointer n = mesh->GetVertexData().GetChannelIterator(kChannelNormal, 1);
    float y;
    // Four bytes past the start of the normal lies y, the component that is 1 in vertex 0. A 0
    // here shows that the old normal was not repeated for the new vertex.
    std::memcpy(&y, n.pointer + 4, 4);
    EXPECT_EQ(y, 0.0f);
}

TEST_F(MeshTest, ChannelArraysMustMatchTheVertexCount)
{
    Mesh* mesh = MakeMeshWithVertices(4);
    MeshTestUser* user = MakeUser();
    // Links the user into the mesh's list so that its counter shows how often the mesh announces a
    // change.
    mesh->AddUser(user->m_Node);
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh->SetNormals(normals, 4);
    EXPECT_EQ(user->m_Modified, 1);
    ScopedLogCapture log;
    mesh->SetNormals(normals, 3);
    EXPECT_EQ(user->m_Modified, 1) << "a refused call announces nothing";
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Mesh.normals is out of bounds. The supplied array needs to be the same size as the "
                               "Mesh.vertices array.");
    EXPECT_TRUE(mesh->GetVertexData().HasChannel(kChannelNormal));
    EXPECT_EQ(log.Entries()[0].instanceID, 0);

    // A count of 0 is accepted although it differs from the vertex count: it removes the channel.
    mesh->SetNormals(nullptr, 0);
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kChannelNormal));

    log.Clear();
    const float uv[8] = {};
    // Set 4 lies past the last set, 3, and the next call's dimension 5 is above 4. That call would
    // need 5 x 4 = 20 floats where the array has 8, so it must be turned down before any value is
    // read.
    mesh->SetUV(4, uv, 2, 4);
    mesh->SetUV(0, uv, 5, 4);
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kChannelTexCoord0));
    EXPECT_TRUE(log.Entries().empty());
}

struct SetIndicesCase
{
    // Becomes the suffix of the generated test's name, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    std::vector<uint32_t> indices;
    int32_t topology;
    const char* error; // null: accepted
};

// The first two cases use the same seven indices: a triangle list needs a multiple of 3, a strip
// does not. For four vertices, 4 is the first index out of range. 0xFFFFFFFF is what a script's -1
// looks like unsigned, and it fails the same range check.
const SetIndicesCase kSetIndicesCases[] = {
    {"SevenTriangleIndices",
     {0, 1, 2, 0, 1, 2, 3},
     kPrimitiveTriangles,
     "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
    {"SevenStripIndices", {0, 1, 2, 0, 1, 2, 3}, kPrimitiveTriangleStrip, nullptr},
    {"IndexPastTheVertices",
     {0, 1, 4},
     kPrimitiveTriangles,
     "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 4"},
    {"NegativeScriptIndex",
     {0, 1, 0xFFFFFFFFu},
     kPrimitiveTriangles,
     "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 4"},
};

// Adds nothing of its own; it joins the mesh helpers of MeshTest with the GetParam of a
// parameterised test.
class MeshSetIndicesTest : public MeshTest, public testing::WithParamInterface<SetIndicesCase>
{
};

TEST_P(MeshSetIndicesTest, ChecksBeforeChanging)
{
    const SetIndicesCase& c = GetParam();
    Mesh* mesh = MakeMeshWithVertices(4, {0, 1, 2});
    ScopedLogCapture log;
    // The final 0, in place of kMeshIndices16Bit, has the array read as 32-bit indices, which is
    // how the cases store them.
    const bool accepted = mesh->SetIndices(c.indices.data(), static_cast<uint32_t>(c.indices.size()), 0, c.topology, 0);
    EXPECT_EQ(accepted, c.error == nullptr);
    if (c.error != nullptr)
    {
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_EQ(log.Errors()[0], c.error);
        EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 3) << "unchanged";
    }
    else
    {
        EXPECT_TRUE(log.Errors().empty());
        EXPECT_EQ(mesh->GetSubMesh(0).indexCount, static_cast<int32_t>(c.indices.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Mesh, MeshSetIndicesTest, testing::ValuesIn(kSetIndicesCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(MeshTest, ShrinkingASubMeshMovesTheNextOneDown)
{
    Mesh* mesh = MakeMeshWithVertices(4, {0, 1, 2, 1, 2, 3});
    mesh->SetSubMeshCount(2, false);
    const uint16_t second[3] = {3, 2, 1};
    ASSERT_TRUE(mesh->SetIndices(second, 3, 1, kPrimitiveTriangles, kMeshIndices16Bit));
    // Submesh 0 holds six 16-bit indices, so submesh 1 starts at 6 x 2 = 12. Cutting the first to
    // three indices moves that start to 6, and the contents must move along, as the later
    // GetIndices shows.
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 12);
    const uint16_t shorter[3] = {0, 1, 3};
    ASSERT_TRUE(mesh->SetIndices(shorter, 3, 0, kPrimitiveTriangles, kMeshIndices16Bit));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 6);
    std::vector<uint32_t> indices;
    mesh->GetIndices(1, indices);
    EXPECT_EQ(indices, (std::vector<uint32_t>{3, 2, 1}));
    mesh->GetIndices(0, indices);
    EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 3}));
    EXPECT_EQ(mesh->GetSubMesh(0).firstVertex, 0u);
    // The range runs from the lowest to the highest index used, 3 - 0 + 1 = 4, and so includes
    // vertex 2, which no triangle of this submesh uses.
    EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, 4u);
}

TEST_F(MeshTest, StripsBecomeTrianglesWithoutDegenerates)
{
    Mesh* mesh = MakeMeshWithVertices(4);
    std::vector<uint32_t> triangles;
    const uint16_t strip[4] = {0, 1, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(strip, 4, 0, kPrimitiveTriangleStrip, kMeshIndices16Bit));
    mesh->GetTriangles(triangles);
    EXPECT_EQ(triangles, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
    const uint16_t degenerate[4] = {0, 0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(degenerate, 4, 0, kPrimitiveTriangleStrip, kMeshIndices16Bit));
    // The vector still holds the six indices of the first strip; the result must replace them, not
    // follow them.
    mesh->GetTriangles(triangles);
    EXPECT_EQ(triangles, (std::vector<uint32_t>{1, 0, 2}));
}

TEST_F(MeshTest, RecalculateNormalsSkipsLinesWithAnError)
{
    Mesh* mesh = MakeMesh();
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};
    mesh->SetVertices(positions, 4);
    mesh->SetSubMeshCount(2, false);
    const uint16_t triangle[3] = {0, 1, 2};
    const uint16_t line[2] = {2, 3};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, kMeshIndices16Bit));
    ASSERT_TRUE(mesh->SetIndices(line, 2, 1, kPrimitiveLines, kMeshIndices16Bit));
    ScopedLogCapture log;
    // The line submesh costs one error but does not stop the work: normals still come from the
    // triangles of submesh 0.
    mesh->RecalculateNormals();
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Failed getting triangles. Submesh topology is lines or points.");
    Vector3f n;
    std::memcpy(&n, mesh->GetVertexData().GetChannelIterator(kChannelNormal, 0).pointer, sizeof(n));
    // The triangle's edges (1, 0, 0) and (0, 1, 0) have the cross product (0, 0, 1).
    EXPECT_EQ(n.z, 1.0f);
    std::memcpy(&n, mesh->GetVertexData().GetChannelIterator(kChannelNormal, 3).pointer, sizeof(n));
    EXPECT_EQ(n.z, 0.0f) << "a vertex of no triangle keeps a zero normal";
}

TEST_F(MeshTest, SubMeshCountAndClear)
{
    Mesh* mesh = MakeMeshWithVertices(3, {0, 1, 2});
    const float uv[6] = {};
    mesh->SetUV(0, uv, 2, 3);
    mesh->SetSubMeshCount(3, true);
    ASSERT_EQ(mesh->GetSubMeshCount(), 3u);
    // Added submeshes are empty and start at the end of the existing index data, 3 x 2 = 6 bytes.
    EXPECT_EQ(mesh->GetSubMesh(2).firstByte, 6);
    EXPECT_EQ(mesh->GetSubMesh(2).indexCount, 0);

    // With true the vertices go but the channel layout stays, so TexCoord0 is still present on an
    // empty mesh. With false, below, the channels go too. Either way one submesh remains.
    mesh->Clear(true);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_TRUE(mesh->GetVertexData().HasChannel(kChannelTexCoord0));

    Mesh* other = MakeMeshWithVertices(3, {0, 1, 2});
    other->SetUV(0, uv, 2, 3);
    other->Clear(false);
    EXPECT_EQ(other->GetVertexData().GetChannelMask(), 0u);
    EXPECT_EQ(other->GetSubMeshCount(), 1u);
}
