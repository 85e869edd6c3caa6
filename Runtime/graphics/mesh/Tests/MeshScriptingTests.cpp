/*
 * Exercises the static functions through which scripts reach a mesh: creation, channel arrays,
 * index lists and the errors logged on refusal. Each test passes plain arrays in, reads them back
 * through the same layer or the mesh, and compares. Refused calls are judged by the captured log
 * together with the mesh state, which must stay as it was.
 */
#include "Runtime/graphics/mesh/MeshScripting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/mesh/Tests/MeshTestSupport.h"

// Unlike a mesh from MakeMesh, this one has its mesh ID at once, so a script needs no separate
// load step. The test destroys it itself.
TEST_F(MeshTest, ScriptMeshesAreLoadedAndReadable)
{
    Mesh* mesh = MeshScripting::CreateMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_NE(mesh->GetMeshID(), 0u);
    EXPECT_NE(mesh->GetInstanceID(), 0);
    Destroy(mesh);
}

TEST_F(MeshTest, ScriptChannelArraysRoundTrip)
{
    Mesh* mesh = MakeMeshWithVertices(2);
    const float colors[8] = {1, 0, 0, 1, 0, 0.5f, 0, 1};
    MeshScripting::SetArrayForChannel(*mesh, kChannelColor, 0, 4, colors, 2);
    EXPECT_EQ(mesh->GetVertexData().GetChannel(kChannelColor).format, static_cast<uint8_t>(VertexFormat::kFloat));
    std::vector<uint8_t> out;
    uint32_t elementSize = 0;
    // The colours are stored as floats and converted on the way out: format 1 with four components
    // gives 4 bytes per vertex. Byte 5 is the second vertex's green, and 0.5 * 255 = 127.5 rounds
    // to 128.
    ASSERT_TRUE(MeshScripting::ExtractVertexChannel(*mesh, kChannelColor, 1, 4, out, elementSize));
    EXPECT_EQ(elementSize, 4u);
    EXPECT_EQ(out[5], 128) << "0.5 as a byte";

    const float uv[6] = {1, 2, 3, 4, 5, 6};
    MeshScripting::SetArrayForChannel(*mesh, kChannelTexCoord2, 0, 3, uv, 2);
    // Asking for two of the three stored components drops the third. Each element is then 8 bytes,
    // so the second vertex starts at byte 8 and reads 4, 5.
    ASSERT_TRUE(MeshScripting::ExtractVertexChannel(*mesh, kChannelTexCoord2, 0, 2, out, elementSize));
    float second[2];
    std::memcpy(second, out.data() + 8, 8);
    EXPECT_EQ(second[0], 4.0f);
    // Five components are more than a channel can give, so the call fails, and a negative channel
    // below is answered with false rather than used as an index.
    EXPECT_FALSE(MeshScripting::ExtractVertexChannel(*mesh, kChannelTexCoord2, 0, 5, out, elementSize));
    EXPECT_TRUE(MeshScripting::HasChannel(*mesh, kChannelTexCoord2));
    EXPECT_FALSE(MeshScripting::HasChannel(*mesh, -1));
}

TEST_F(MeshTest, ScriptTrianglesForSubMeshMinusOneReplaceEverySubMesh)
{
    Mesh* mesh = MakeMeshWithVertices(4);
    // Two sub-meshes to begin with, so that the drop to one shows that index -1 replaced them all.
    mesh->SetSubMeshCount(2, false);
    const int32_t triangles[3] = {0, 1, 3};
    MeshScripting::SetTriangles(*mesh, -1, triangles, 3, true);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    std::vector<int32_t> indices;
    MeshScripting::GetIndices(*mesh, 0, indices);
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 3}));

    // Capture starts after the valid call, so the single error belongs to the list with the
    // negative index.
    ScopedLogCapture log;
    const int32_t negative[3] = {0, 1, -1};
    MeshScripting::SetTriangles(*mesh, 0, negative, 3, true);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("out of bounds vertices"), std::string::npos);
    // The bad list is refused as a whole, leaving the earlier triangle in place.
    MeshScripting::GetIndices(*mesh, 0, indices);
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 3}));
}

TEST_F(MeshTest, ScriptRefusalsLogTheirMessages)
{
    Mesh* mesh = MakeMeshWithVertices(3);
    mesh->SetName("Rock");
    // This is what makes both recalculations below refuse. The Print functions log whenever
    // called, and the negative count is refused for its value.
    mesh->SetReadable(false);
    ScopedLogCapture log;
    MeshScripting::RecalculateNormals(*mesh);
    MeshScripting::RecalculateBounds(*mesh);
    MeshScripting::SetSubMeshCount(*mesh, -1);
    MeshScripting::PrintErrorCantAccessMesh(mesh, kChannelNormal);
    MeshScripting::PrintErrorCantAccessMeshForIndices(mesh);
    MeshScripting::PrintErrorBadSubmeshIndexIndices(mesh);
    const std::vector<std::string> expected = {
        "Not allowed to call RecalculateNormals() on mesh 'Rock'",
        "Not allowed to call RecalculateBounds() on mesh 'Rock'",
        "subMeshCount can't be set to negative value",
        "Not allowed to access normals on mesh 'Rock' (isReadable is false; Read/Write must be enabled in import "
        "settings)",
        "Not allowed to access triangles/indices on mesh 'Rock' (isReadable is false; Read/Write must be enabled in "
        "import settings)",
        "Failed getting indices. Submesh index is out of bounds.",
    };
    // Compares the whole list, so order, wording and the absence of extra errors all matter.
    EXPECT_EQ(log.Errors(), expected);
    EXPECT_EQ(log.Entries().back().instanceID, mesh->GetInstanceID());
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
}
