// The script mesh's own rules over the real natives: channels by element
// type and dimension, lists set by their count, the access check before
// every channel and index member, and the submesh checks.
#include <string>
#include <vector>

#include "Platform/corlib/List.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
const TestClassRegistration s_ScriptMeshRegisterMesh(&RegisterMeshClasses);

using VeltoEngine::Vector2;
using VeltoEngine::Vector3;
template <typename T>
using ScriptList = System::Collections::Generic::List<T>;

const char* const kCantAccessUV =
    "Not allowed to access uv on mesh 'locked' (isReadable is false; Read/Write must be enabled in import settings)";

class ScriptMeshTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        SetCurrentGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        for (Object* mesh : m_Meshes)
            DestroyObject(mesh);
        m_Meshes.clear();
        SetCurrentGfxDevice(nullptr);
    }

    // A script-made mesh with a quad's four vertices and two triangles.
    Ref<VeltoEngine::Mesh> NewMesh()
    {
        Ref<VeltoEngine::Mesh> mesh = New<VeltoEngine::Mesh>();
        if (Object* object = NativeObjectOrNull(mesh.Get()))
            m_Meshes.push_back(object);
        return mesh;
    }

    Ref<VeltoEngine::Mesh> NewQuad()
    {
        Ref<VeltoEngine::Mesh> mesh = NewMesh();
        mesh->set_vertices(ArrayOf<Vector3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
        mesh->set_triangles(ArrayOf<int32_t>({0, 1, 2, 2, 1, 3}));
        return mesh;
    }

    template <typename T>
    static Ref<Array<T>> ArrayOf(const std::vector<T>& values)
    {
        Ref<Array<T>> array(Array<T>::New(static_cast<int32_t>(values.size())));
        for (size_t i = 0; i < values.size(); ++i)
            (*array)[static_cast<int32_t>(i)] = values[i];
        return array;
    }

    static ::Mesh& MeshOf(const Ref<VeltoEngine::Mesh>& mesh)
    {
        return *static_cast<::Mesh*>(NativeObjectOrNull(mesh.Get()));
    }

    static std::vector<std::string> ErrorsContaining(const ScopedLogCapture& log, const std::string& text)
    {
        std::vector<std::string> found;
        for (const std::string& error : log.Errors())
            if (error.find(text) != std::string::npos)
                found.push_back(error);
        return found;
    }

    RecordingGfxDevice m_Device;
    // The engine meshes, destroyed after each case (the wrappers stay on the
    // cases' stacks, where the collector sees them).
    std::vector<Object*> m_Meshes;
};

// Each channel crosses with its own element type; an absent channel reads as
// an empty array, never null; null sets no vertices at all.
TEST_F(ScriptMeshTest, ChannelsCrossByElementTypeAndAbsentOnesReadEmpty)
{
    Ref<VeltoEngine::Mesh> mesh = NewQuad();
    Ref<Array<VeltoEngine::Vector4>> tangents = mesh->get_tangents();
    ASSERT_TRUE(tangents);
    EXPECT_EQ(tangents->Count(), 0);

    Ref<ScriptList<Vector2>> uvs = New<ScriptList<Vector2>>();
    for (int32_t i = 0; i < 4; ++i)
        uvs->Add(Vector2(float(i), 0.5f));
    mesh->SetUVList(3, uvs);
    EXPECT_EQ(mesh->get_uv3()->Count(), 0) << "set 3 is the fourth channel";
    Ref<Array<Vector2>> uv4 = mesh->get_uv4();
    ASSERT_EQ(uv4->Count(), 4);
    EXPECT_EQ((*uv4)[3].x, 3.0f);

    Ref<ScriptList<VeltoEngine::Color32>> colours = New<ScriptList<VeltoEngine::Color32>>();
    for (uint8_t i = 0; i < 4; ++i)
        colours->Add(VeltoEngine::Color32(i, 128, 255, 64));
    mesh->SetColor32List(colours);
    Ref<Array<VeltoEngine::Color32>> read = mesh->get_colors32();
    ASSERT_EQ(read->Count(), 4);
    EXPECT_EQ((*read)[2].r, 2);
    EXPECT_EQ((*read)[2].a, 64);
    EXPECT_NEAR((*mesh->get_colors())[2].g, 128.0f / 255.0f, 1e-6f);

    // Null is no array and no elements (a mesh without triangles, so the
    // engine has no index that the empty vertex list would leave dangling).
    Ref<VeltoEngine::Mesh> loose = NewMesh();
    loose->set_vertices(ArrayOf<Vector3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    ASSERT_EQ(MeshOf(loose).GetVertexCount(), 3u);
    ScopedLogCapture log;
    loose->set_vertices(nullptr);
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(MeshOf(loose).GetVertexCount(), 0u);
    EXPECT_EQ(loose->get_vertices()->Count(), 0);
}

// The wrapper passes the list's count with its backing array, which may be
// longer: ten of sixteen slots make ten vertices.
TEST_F(ScriptMeshTest, AListSetsItsCountNotItsBackingArraysLength)
{
    Ref<VeltoEngine::Mesh> mesh = NewMesh();
    Ref<ScriptList<Vector3>> positions = New<ScriptList<Vector3>>();
    positions->set_Capacity(16);
    for (int32_t i = 0; i < 10; ++i)
        positions->Add(Vector3(float(i), 0, 0));
    ASSERT_EQ(positions->_items->Count(), 16);
    mesh->SetVertexList(positions);
    EXPECT_EQ(MeshOf(mesh).GetVertexCount(), 10u);
    EXPECT_EQ((*mesh->get_vertices())[9].x, 9.0f);
}

// A texture coordinate set outside 0..3 logs through the script log and
// changes no channel; the set-to-channel and dimension lookups raise.
TEST_F(ScriptMeshTest, ABadTextureCoordinateSetLogsAndChangesNothing)
{
    Ref<VeltoEngine::Mesh> mesh = NewQuad();
    Ref<ScriptList<Vector2>> uvs = New<ScriptList<Vector2>>();
    for (int32_t i = 0; i < 4; ++i)
        uvs->Add(Vector2(1, 1));
    for (int32_t set : {4, -1})
    {
        ScopedLogCapture log;
        mesh->SetUVList(set, uvs);
        EXPECT_EQ(log.Errors().size(), 1u) << set;
        for (int32_t channel = 0; channel < 8; ++channel)
            EXPECT_EQ(MeshOf(mesh).GetVertexData().HasChannel(channel), channel == 0) << set << " " << channel;
    }
    EXPECT_EQ(VeltoEngine::Mesh::GetUVChannel(0), 3);
    EXPECT_EQ(VeltoEngine::Mesh::GetUVChannel(3), 6);
    RaisedMessage<System::ArgumentException>([] { VeltoEngine::Mesh::GetUVChannel(4); });
    RaisedMessage<System::ArgumentException>([] { VeltoEngine::Mesh::GetUVChannel(-1); });
    RaisedMessage<System::ArgumentException>([] { VeltoEngine::Mesh::DefaultDimensionForChannel(8); });
}

// An unreadable mesh: the access error names the channel (or the index
// lists) and the mesh, getters answer empty arrays, setters change nothing.
TEST_F(ScriptMeshTest, AnUnreadableMeshLogsTheAccessErrorAndStaysAsItWas)
{
    Ref<VeltoEngine::Mesh> mesh = NewQuad();
    mesh->set_uv(ArrayOf<Vector2>({{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    MeshOf(mesh).SetName("locked");
    MeshOf(mesh).SetReadable(false);
    ScopedLogCapture log;
    Ref<Array<Vector2>> uv = mesh->get_uv();
    ASSERT_TRUE(uv);
    EXPECT_EQ(uv->Count(), 0);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], kCantAccessUV);

    mesh->set_vertices(ArrayOf<Vector3>({{5, 5, 5}}));
    EXPECT_EQ(ErrorsContaining(log, "access vertices on mesh 'locked'").size(), 1u);
    EXPECT_EQ(MeshOf(mesh).GetVertexCount(), 4u);
    EXPECT_EQ(mesh->GetIndices(0)->Count(), 0);
    mesh->set_triangles(ArrayOf<int32_t>({0, 1, 2}));
    EXPECT_EQ(ErrorsContaining(log, "access triangles/indices on mesh 'locked'").size(), 2u);
    EXPECT_EQ(MeshOf(mesh).GetSubMesh(0).indexCount, 6u);
}

// Submesh indices outside 0 .. count - 1 log the engine's message and leave
// the mesh; the whole-mesh setter makes one submesh of three.
TEST_F(ScriptMeshTest, SubmeshChecksLogAndTheWholeMeshSetterLeavesOne)
{
    Ref<VeltoEngine::Mesh> mesh = NewQuad();
    for (int32_t subMesh : {1, -1})
    {
        ScopedLogCapture log;
        Ref<Array<int32_t>> indices = mesh->GetIndices(subMesh);
        ASSERT_TRUE(indices);
        EXPECT_EQ(indices->Count(), 0);
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"Failed getting indices. Submesh index is out of bounds."});
    }
    {
        ScopedLogCapture log;
        mesh->SetTrianglesForSubmesh(ArrayOf<int32_t>({0, 1, 2}), mesh->get_subMeshCount());
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"Failed getting triangles. Submesh index is out of bounds."});
        EXPECT_EQ(mesh->get_subMeshCount(), 1);
        EXPECT_EQ(mesh->GetIndices(0)->Count(), 6);
    }

    mesh->set_subMeshCount(3);
    mesh->SetTrianglesForSubmesh(ArrayOf<int32_t>({1, 2, 3}), 2, false);
    EXPECT_EQ(mesh->GetIndices(2)->Count(), 3);
    mesh->set_triangles(ArrayOf<int32_t>({0, 1, 2}));
    EXPECT_EQ(mesh->get_subMeshCount(), 1);
    Ref<Array<int32_t>> whole = mesh->GetIndices(0);
    ASSERT_EQ(whole->Count(), 3);
    EXPECT_EQ((*whole)[2], 2);
}
} // namespace
