// The vertex helper's channels, quads, streams and mesh writes, and the
// property setters' change rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Platform/corlib/Exceptions.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Scripts/UI/Controls/PropertySetter.h"
#include "Scripts/UI/Controls/VertexHelper.h"
#include "Scripts/UI/Tests/UITestWorld.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace UITests
{
using VeltoEngine::Color;
using VeltoEngine::Color32;
using VeltoEngine::Mesh;
using VeltoEngine::UIVertex;
using VeltoEngine::Vector2;
using VeltoEngine::Vector3;
using VeltoEngine::Vector4;
using VeltoEngine::UI::PropertySetter;
using VeltoEngine::UI::VertexHelper;

namespace
{
// Position and uv0 both repeat x and y, so a vertex can be recognised after a copy. The 7s and 8s
// are markers: reading 0 in uv2 or uv3 later proves that the channel was dropped, not merely
// unset.
UIVertex VertexHelperTestVertex(float x, float y)
{
    UIVertex vertex = UIVertex::SimpleVertex();
    vertex.position = Vector3(x, y, 0.0f);
    vertex.uv0 = Vector2(x, y);
    vertex.uv2 = Vector2(7.0f, 7.0f);
    vertex.uv3 = Vector2(8.0f, 8.0f);
    return vertex;
}

// Adds a unit square whose left edge is at x. The corners run lower left, upper left, upper right,
// lower right, and the index and stream checks below rely on that order.
void VertexHelperTestAddQuad(Ref<VertexHelper> helper, float x)
{
    Ref<Array<UIVertex>> quad = Array<UIVertex>::New(4);
    (*quad)[0] = VertexHelperTestVertex(x, 0.0f);
    (*quad)[1] = VertexHelperTestVertex(x, 1.0f);
    (*quad)[2] = VertexHelperTestVertex(x + 1.0f, 1.0f);
    (*quad)[3] = VertexHelperTestVertex(x + 1.0f, 0.0f);
    helper->AddQuad(quad);
}

std::vector<int32_t> VertexHelperTestIndices(Ref<VertexHelper> helper)
{
    return std::vector<int32_t>(helper->indices->begin(), helper->indices->end());
}
} // namespace

// Meshes are written with a recording device current.
class UIVertexHelperTest : public UIWorldTest
{
protected:
    void SetUp() override
    {
        UIWorldTest::SetUp();
        SetCurrentGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // Cleared before m_Device is destroyed with the fixture, so no dangling device stays
        // current.
        SetCurrentGfxDevice(nullptr);
        UIWorldTest::TearDown();
    }
    RecordingGfxDevice m_Device;
};

TEST_F(UIVertexHelperTest, QuadsAndVerticesFillEveryChannel)
{
    Ref<VertexHelper> helper = New<VertexHelper>();
    VertexHelperTestAddQuad(helper, 0.0f);
    VertexHelperTestAddQuad(helper, 2.0f);
    // Each quad becomes two triangles that share its first and third corners. The second quad's
    // indices are the first's plus 4, the vertex count before it was added.
    EXPECT_EQ(VertexHelperTestIndices(helper), (std::vector<int32_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
    UIVertex read{};
    // Vertex 5 is the second corner of the second quad, its upper left: x = 2, y = 1.
    helper->ReadVertex(read, 5);
    EXPECT_EQ(read.position.x, 2.0f);
    EXPECT_EQ(read.position.y, 1.0f);
    EXPECT_EQ(read.uv2.x, 0.0f); // the record's uv2 and uv3 are not carried
    EXPECT_EQ(read.uv3.y, 0.0f);

    // Index 8 follows the two quads' eight vertices. This short form takes no normal, tangent or
    // uv1, so the checks below pin the defaults that the helper fills in.
    helper->AddVertex(Vector3(1, 2, 3), Color32(10, 20, 30, 40), Vector2(0.5f, 0.25f));
    helper->ReadVertex(read, 8);
    EXPECT_EQ(helper->VertexCount(), 9);
    EXPECT_EQ(read.normal.x, 0.0f);
    EXPECT_EQ(read.normal.y, 0.0f);
    EXPECT_EQ(read.normal.z, -1.0f);
    EXPECT_EQ(read.tangent.x, 1.0f);
    EXPECT_EQ(read.tangent.w, -1.0f);
    EXPECT_EQ(read.color.g, 20);
    EXPECT_EQ(read.uv1.x, 0.0f);
    // The channels are parallel lists: one that missed an entry would shift the data of the
    // vertices after it.
    for (auto count : {helper->colours->Count(), helper->uv0->Count(), helper->uv1->Count(), helper->uv2->Count(),
                       helper->uv3->Count(), helper->normals->Count(), helper->tangents->Count()})
        EXPECT_EQ(count, 9);

    // Unlike AddQuad, WriteVertex does carry uv2, so the value comes back.
    read.uv2 = Vector2(3.0f, 4.0f);
    helper->WriteVertex(read, 8);
    UIVertex again{};
    helper->ReadVertex(again, 8);
    EXPECT_EQ(again.uv2.y, 4.0f);
    // With nine vertices, 9 is the first index out of range.
    RaisedMessage<System::ArgumentOutOfRangeException>([&] { helper->ReadVertex(again, 9); });
    helper->ReturnLists();
}

TEST_F(UIVertexHelperTest, TheStreamHasOneRecordPerIndexAndComesBackAsTheSameTriangles)
{
    Ref<VertexHelper> helper = New<VertexHelper>();
    VertexHelperTestAddQuad(helper, 0.0f);
    VertexHelperTestAddQuad(helper, 2.0f);
    Ref<System::Collections::Generic::List<UIVertex>> stream = New<System::Collections::Generic::List<UIVertex>>();
    helper->GetTriangleStream(stream);
    ASSERT_EQ(stream->Count(), 12);
    // The stream follows the index list, not the vertex list: entry 3 repeats vertex 2 at (1, 1),
    // and entry 11 is vertex 4 at (2, 0).
    EXPECT_EQ((*stream)[3].position.x, 1.0f); // index 2 of the first quad
    EXPECT_EQ((*stream)[11].position.x, 2.0f);
    EXPECT_EQ((*stream)[11].position.y, 0.0f); // index 4

    Ref<VertexHelper> rebuilt = New<VertexHelper>();
    rebuilt->AddTriangleStream(stream);
    // Shared corners are not merged again: the 8 vertices went out as 12 records and return as 12
    // vertices with running indices.
    EXPECT_EQ(rebuilt->VertexCount(), 12);
    EXPECT_EQ(rebuilt->uv2->Count(), 12);
    EXPECT_EQ(VertexHelperTestIndices(rebuilt), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    // A null stream must simply be accepted; the test passes if the call returns without raising.
    helper->GetTriangleStream(nullptr);
    helper->ReturnLists();
    rebuilt->ReturnLists();
}

TEST_F(UIVertexHelperTest, AMeshTakesFewerThanSixtyFiveThousandVertices)
{
    Ref<Mesh> mesh = New<Mesh>();
    Ref<VertexHelper> helper = New<VertexHelper>();
    // 64999 is the largest count accepted, and the triangle below uses the last vertex, 64998, to
    // show that high indices survive the trip through the mesh.
    for (int32_t i = 0; i < 64999; ++i)
        helper->AddVertex(Vector3(static_cast<float>(i), 0, 0), Color32(255, 255, 255, 255), Vector2(0, 0));
    helper->AddTriangleIndices(0, 1, 64998);
    helper->WriteToMesh(mesh);
    EXPECT_EQ(mesh->get_vertices()->Count(), 64999);

    // The mesh is read back into a helper of its own.
    Ref<VertexHelper> copy = New<VertexHelper>(mesh);
    EXPECT_EQ(copy->VertexCount(), 64999);
    EXPECT_EQ(copy->colours->Count(), 64999);
    EXPECT_EQ(VertexHelperTestIndices(copy), (std::vector<int32_t>{0, 1, 64998}));
    copy->ReturnLists();

    // This vertex makes the count 65000, the first one refused.
    helper->AddVertex(Vector3(0, 1, 0), Color32(255, 255, 255, 255), Vector2(0, 0));
    RaisedMessage<System::ArgumentException>([&] { helper->WriteToMesh(mesh); });
    // The refused write also empties the mesh, so the 64999 vertices written earlier are gone, and
    // the index list with them.
    EXPECT_EQ(mesh->get_vertices()->Count(), 0);
    EXPECT_EQ(mesh->GetIndices(0)->Count(), 0);
    helper->ReturnLists();
}

using UIPropertySetterTest = UIWorldTest;

TEST_F(UIPropertySetterTest, OnlyARealChangeIsStored)
{
    Color stored(0.5f, 0.5f, 0.5f, 1.0f);
    EXPECT_FALSE(PropertySetter::SetColor(stored, Color(0.5f, 0.5f, 0.5f, 1.0f)));
    // The next float above 0.5. A comparison with a tolerance would call the two colours equal and
    // lose the change.
    const float step = std::nextafter(0.5f, 1.0f);
    EXPECT_TRUE(PropertySetter::SetColor(stored, Color(0.5f, 0.5f, step, 1.0f)));
    EXPECT_EQ(stored.b, step);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    float value = nan;
    // NaN counts as equal to NaN here, though the == operator says otherwise; a plain comparison
    // would report a change on each call.
    EXPECT_FALSE(PropertySetter::SetStruct(value, nan));
    EXPECT_TRUE(PropertySetter::SetStruct(value, 1.0f));
    EXPECT_FALSE(PropertySetter::SetStruct(value, 1.0f));
    int32_t number = 3;
    EXPECT_TRUE(PropertySetter::SetStruct(number, 4));
    EXPECT_EQ(number, 4);
}

TEST_F(UIPropertySetterTest, ADestroyedReferenceEqualsNoneAndStays)
{
    GameObject* gameObject = NewObject("Setter");
    Ref<VeltoEngine::Object> held =
        Ref<VeltoEngine::Object>::FromObject(static_cast<System::Object*>(ScriptWrapperOf(gameObject)));
    ASSERT_NE(held.GetObject(), nullptr);
    // A second reference to the same wrapper, so the later check can tell whether the stored one
    // was replaced.
    Ref<VeltoEngine::Object> stored = held;
    EXPECT_FALSE(PropertySetter::SetClass(stored, held));
    DestroyScriptTestObject(gameObject);
    // The wrapper outlives its native object and then compares equal to none. The setter therefore
    // sees no change and leaves the old wrapper in place instead of storing null.
    EXPECT_FALSE(PropertySetter::SetClass(stored, Ref<VeltoEngine::Object>()));
    EXPECT_EQ(stored.GetObject(), held.GetObject());

    Ref<VeltoEngine::Object> none;
    EXPECT_FALSE(PropertySetter::SetClass(none, Ref<VeltoEngine::Object>()));
    // The rule is not symmetric: going from a destroyed object to none is no change, but going
    // from a true none to the destroyed wrapper is one.
    EXPECT_TRUE(PropertySetter::SetClass(none, held));
}
} // namespace UITests
