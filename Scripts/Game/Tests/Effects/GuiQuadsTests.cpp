/*
 * Tests the components that build small meshes for the GUI: anchored and oriented quads and three
 * kinds of progress bar. A test adds a component to an inactive object, sets its fields, activates
 * the object so that the mesh is built, and compares vertices, UVs, colours and triangles with
 * values worked out by hand. Bars are then driven by calling Start and Update directly. The
 * helpers read the mesh of the object made last, so a test that makes several checks each one
 * before making the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/math/AABB.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Effects/GuiQuads.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Tests/Effects/MeshEffectsFixture.h"

namespace GameTests
{
namespace
{
using tovanix::FastGUITextureC;
using VeltoEngine::Vector2;
using VeltoEngine::Vector3;

class GuiQuadsTest : public MeshEffectsFixture
{
protected:
    // The object stays inactive so that fields can be set before Activate builds the mesh from
    // them. Each call points m_Object at the new object, and the mesh checks follow it.
    template <typename T>
    Ref<T> AddInactive(const char* name)
    {
        m_Object = MakeMeshObject(name);
        return Add<T>(m_Object);
    }

    void ExpectVertices(std::vector<Vector3> expected) const
    {
        const std::vector<Vector3> actual = Vertices(m_Object);
        // A failed ASSERT leaves this helper but not the calling test; it keeps the loop from
        // reading past the end of a shorter list.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
        {
            EXPECT_NEAR(actual[i].x, expected[i].x, 1e-6f) << "vertex " << i;
            EXPECT_NEAR(actual[i].y, expected[i].y, 1e-6f) << "vertex " << i;
            EXPECT_NEAR(actual[i].z, expected[i].z, 1e-6f) << "vertex " << i;
        }
    }
    static void ExpectUVs(const std::vector<Vector2>& actual, std::vector<Vector2> expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
        {
            EXPECT_FLOAT_EQ(actual[i].x, expected[i].x) << "uv " << i;
            EXPECT_FLOAT_EQ(actual[i].y, expected[i].y) << "uv " << i;
        }
    }

public:
    // Named by the test body through member pointers, which clang checks
    // against the fixture's own access.
    template <typename T>
    Ref<VeltoEngine::MonoBehaviour> MakeBar()
    {
        // Returns the common base type so that bars of different classes fit in one table of
        // function pointers.
        return Ref<VeltoEngine::MonoBehaviour>(AddInactive<T>("Bar").Get());
    }
    template <typename T>
    static void DrawBar(VeltoEngine::MonoBehaviour* component, float value)
    {
        // The cast is unchecked: T must be the class that MakeBar created, so a table row has to
        // name the same type in both columns.
        T* bar = static_cast<T*>(component);
        bar->value = value;
        bar->OnDrawGizmos();
    }

protected:
    GameObject* m_Object = nullptr;
};

struct QuadAnchorCase
{
    const char* name;
    int32_t anchor;
    Vector2 offset;
    float minX, maxX, minY, maxY;
};
// All cases use a quad of size 2 x 1 with y pointing up. The anchor names the point of the quad
// that lands on the offset. With TopRight at (0, 0) the quad reaches left to x = -2 and down to y
// = -1. With Centre at (3, -2) it covers 3 - 1 to 3 + 1 in x and -2 - 0.5 to -2 + 0.5 in y. An
// anchor outside the known values falls back to the top left.
const QuadAnchorCase kQuadAnchorCases[] = {
    {"TopLeft", 0, {0.0f, 0.0f}, 0.0f, 2.0f, -1.0f, 0.0f},
    {"TopRight", 1, {0.0f, 0.0f}, -2.0f, 0.0f, -1.0f, 0.0f},
    {"BottomLeft", 2, {0.0f, 0.0f}, 0.0f, 2.0f, 0.0f, 1.0f},
    {"BottomRight", 3, {0.0f, 0.0f}, -2.0f, 0.0f, 0.0f, 1.0f},
    {"Centre", 4, {0.0f, 0.0f}, -1.0f, 1.0f, -0.5f, 0.5f},
    {"CentreOffset", 4, {3.0f, -2.0f}, 2.0f, 4.0f, -2.5f, -1.5f},
    {"UnknownIsTopLeft", -1, {0.0f, 0.0f}, 0.0f, 2.0f, -1.0f, 0.0f},
};

class QuadAnchorTest : public GuiQuadsTest, public testing::WithParamInterface<QuadAnchorCase>
{
};

TEST_P(QuadAnchorTest, BothAnchoredQuadsPlaceTheNamedPointOnTheOffset)
{
    const QuadAnchorCase& c = GetParam();
    for (int32_t kind = 0; kind < 2; ++kind)
    {
        if (kind == 0)
        {
            Ref<FastGUITextureC> fast = AddInactive<FastGUITextureC>("Fast");
            fast->anchor = c.anchor;
            fast->size = Vector2(2.0f, 1.0f);
            fast->offset = c.offset;
        }
        else
        {
            Ref<tovanix::GUIQuad> plain = AddInactive<tovanix::GUIQuad>("Plain");
            plain->anchor = c.anchor;
            plain->size = Vector2(2.0f, 1.0f);
            plain->offset = c.offset;
        }
        Activate(m_Object);
        // Corners top-left, top-right, bottom-right, bottom-left.
        ExpectVertices({{c.minX, c.maxY, 0}, {c.maxX, c.maxY, 0}, {c.maxX, c.minY, 0}, {c.minX, c.minY, 0}});
        // The two triangles share the diagonal from corner 1 to corner 3, top right to bottom
        // left.
        EXPECT_EQ(Triangles(m_Object), (std::vector<int32_t>{0, 1, 3, 1, 2, 3})) << kind;
    }
}

INSTANTIATE_TEST_SUITE_P(Quads, QuadAnchorTest, testing::ValuesIn(kQuadAnchorCases),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(GuiQuadsTest, FastQuadReshapesByChannelAndKeepsItsBuiltBounds)
{
    Ref<FastGUITextureC> quad = AddInactive<FastGUITextureC>("Fast");
    quad->size = Vector2(2.0f, 1.0f);
    quad->uvMin = Vector2(0.25f, 0.5f);
    quad->uvMax = Vector2(0.75f, 1.0f);
    Activate(m_Object);
    // The fields measure v from the top of the texture and the mesh from the bottom, so v is
    // turned over: uvMin.y 0.5 gives 1 - 0.5 = 0.5 at the top corners, and uvMax.y 1.0 gives 0.0
    // at the bottom ones.
    ExpectUVs(UVs(m_Object), {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 0.0f}, {0.25f, 0.0f}});
    for (const VeltoEngine::Color& colour : Colours(m_Object))
        EXPECT_EQ(colour.a, 1.0f);
    // A copy, not a reference: the comparison further down would otherwise test the live bounds
    // against themselves.
    const AABB built = ShownMesh(m_Object)->GetLocalAABB();

    // The bounds stay put while the corners move: the renderer skips culling.
    EXPECT_TRUE(RendererOf(m_Object)->GetSkipCulling());

    quad->offset = Vector2(10.0f, 0.0f);
    // Rewrites just the vertex channel. The corner moves to x = 10 while the bounds keep the
    // values of the last Build.
    quad->ApplyVertices();
    EXPECT_FLOAT_EQ(Vertices(m_Object)[0].x, 10.0f);
    const AABB& after = ShownMesh(m_Object)->GetLocalAABB();
    EXPECT_EQ(after.m_Center, built.m_Center);
    EXPECT_EQ(after.m_Extent, built.m_Extent);

    quad->SetColor(1.0f, 0.5f, 0.25f, 0.5f);
    for (const VeltoEngine::Color& colour : Colours(m_Object))
    {
        EXPECT_EQ(colour.g, 0.5f);
        EXPECT_EQ(colour.a, 0.5f);
    }
    // A rebuild starts from opaque white again.
    quad->Build();
    for (const VeltoEngine::Color& colour : Colours(m_Object))
        EXPECT_EQ(colour.a, 1.0f);
    // Build does refresh the bounds: the quad now spans x = 10 to 12, so its centre is at 11.
    EXPECT_FLOAT_EQ(ShownMesh(m_Object)->GetLocalAABB().m_Center.x, 11.0f);
}

// The object is never activated, so no mesh has been built and each channel call must raise a
// script exception instead of crashing.
TEST_F(GuiQuadsTest, FastQuadChannelsBeforeItsBuildRaise)
{
    Ref<FastGUITextureC> quad = AddInactive<FastGUITextureC>("Fast");
    EXPECT_EQ(RaisedClassName([&] { quad->ApplyVertices(); }), "NullReferenceException");
    EXPECT_EQ(RaisedClassName([&] { quad->ApplyUVs(); }), "NullReferenceException");
    EXPECT_EQ(RaisedClassName([&] { quad->SetColor(1.0f, 1.0f, 1.0f, 1.0f); }), "NullReferenceException");
}

// A damaged scene's quad object may have lost its MeshFilter: the quad logs
// that once and keeps working on a mesh of its own that nothing shows, so the
// scripts that recolour or reshape it go on.
TEST_F(GuiQuadsTest, QuadsWithoutAMeshFilterLogOnceAndStillTakeTheirChanges)
{
    for (const char* kind : {"FastGUITextureC", "GUIQuad"})
    {
        ScopedLogCapture log;
        m_Object = MakeObject("Bare");
        // Deactivated before the component is added, so that the build, and with it the error,
        // happens at Activate.
        m_Object->Deactivate(0);
        if (std::string(kind) == "FastGUITextureC")
        {
            Ref<FastGUITextureC> quad = Add<FastGUITextureC>(m_Object);
            EXPECT_NO_THROW(Activate(m_Object));
            EXPECT_NO_THROW(quad->SetColor(1.0f, 0.5f, 0.25f, 0.5f));
            EXPECT_NO_THROW(quad->ApplyVertices());
            EXPECT_NO_THROW(quad->Build());
        }
        else
        {
            Ref<tovanix::GUIQuad> quad = Add<tovanix::GUIQuad>(m_Object);
            EXPECT_NO_THROW(Activate(m_Object));
            EXPECT_NO_THROW(quad->Build());
        }
        // Exactly one error, although Build ran again after the activation.
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"Bare: " + std::string(kind) +
                                                         " has no MeshFilter to show its mesh; the mesh is not shown"});
    }
}

TEST_F(GuiQuadsTest, OrientedQuadLiesInItsPlaneWithTheChosenPointOnTheOrigin)
{
    Ref<tovanix::OrientedQuad> quad = AddInactive<tovanix::OrientedQuad>("Oriented");
    // Here the bottom-left point sits on the origin, so a 3 x 2 quad covers x = 0 to 3 and z = 0
    // to 2. The corners come in rows, top left, top right, bottom left, bottom right, and not
    // around the edge as in the anchored quads.
    quad->orientation = 2;
    quad->alignment = 6;
    quad->size = Vector2(3.0f, 2.0f);
    quad->uvRect = VeltoEngine::Rect(0.5f, 0.25f, 0.5f, 0.5f);
    Activate(m_Object);
    // Flat in XZ, the texture's top edge toward +z.
    ExpectVertices({{0, 0, 2}, {3, 0, 2}, {0, 0, 0}, {3, 0, 0}});
    // The rectangle starts at (0.5, 0.25) and is 0.5 wide and high, so u runs from 0.5 to 1 and v
    // from 0.25 to 0.75. Here v is not turned over: the top row takes the larger value.
    ExpectUVs(UVs(m_Object), {{0.5f, 0.75f}, {1.0f, 0.75f}, {0.5f, 0.25f}, {1.0f, 0.25f}});
    EXPECT_EQ(tovanix::Utf8(ShownScriptMesh(m_Object)->get_name()), "OrientedQuad");

    // Centred in the XY plane; an unknown plane leaves the mesh as it was.
    quad->orientation = 5;
    quad->alignment = 0;
    quad->Build();
    ExpectVertices({{-1.5f, 1, 0}, {1.5f, 1, 0}, {-1.5f, -1, 0}, {1.5f, -1, 0}});
    quad->orientation = 6;
    // The alignment changes along with the plane, so unchanged vertices show that Build wrote
    // nothing at all and did not just keep the old plane.
    quad->alignment = 8;
    quad->Build();
    ExpectVertices({{-1.5f, 1, 0}, {1.5f, 1, 0}, {-1.5f, -1, 0}, {1.5f, -1, 0}});

    ::Mesh* mesh = ShownMesh(m_Object);
    // The ID is taken first, because the mesh pointer must not be used once the component has
    // released it.
    const InstanceID meshID = mesh->GetInstanceID();
    quad->OnDestroy();
    RunScriptTestFrame();
    EXPECT_EQ(ResolveInstanceID(meshID), nullptr) << "the mesh goes with the component";
}

struct BarClampCase
{
    const char* name;
    float set;
    float reads;
};
const BarClampCase kBarClampCases[] = {
    {"BelowZero", -0.2f, 0.0f},
    {"AboveOne", 1.5f, 1.0f},
    {"Inside", 0.25f, 0.25f},
};

class BarClampTest : public GuiQuadsTest, public testing::WithParamInterface<BarClampCase>
{
};

TEST_P(BarClampTest, BarsKeepTheirValueInsideZeroToOne)
{
    const BarClampCase& c = GetParam();
    Ref<tovanix::GUICtrlProgressBar> control = AddInactive<tovanix::GUICtrlProgressBar>("Control");
    Activate(m_Object);
    control->Start();
    control->value = c.set;
    control->Update();
    EXPECT_FLOAT_EQ(control->value, c.reads);
    EXPECT_FLOAT_EQ(Vertices(m_Object)[2].x, c.reads) << "the fill ends at the value";

    Ref<tovanix::ProgressBarScript> script = AddInactive<tovanix::ProgressBarScript>("Script");
    Activate(m_Object);
    script->Start();
    script->value = c.set;
    script->Update();
    EXPECT_FLOAT_EQ(script->value, c.reads);
    // This bar's mesh keeps its full width. The fill level travels in the second UV set, whose u
    // at corner 2 equals the clamped value.
    EXPECT_FLOAT_EQ(Copy(ShownScriptMesh(m_Object)->get_uv2())[2].x, c.reads);
    EXPECT_FLOAT_EQ(Vertices(m_Object)[2].x, 1.0f) << "the geometry covers the whole quad";

    Ref<tovanix::MyProgressBar> mine = AddInactive<tovanix::MyProgressBar>("Mine");
    mine->size = Vector2(4.0f, 1.0f);
    Activate(m_Object);
    mine->Start();
    mine->value = c.set;
    mine->Update();
    EXPECT_FLOAT_EQ(mine->value, c.reads);
    // Vertices 0 to 3 are the background and 4 to 7 the fill, so vertex 5 is the right end of the
    // fill. With a width of 4 and a value of 0.25 it lies at x = 1.
    EXPECT_FLOAT_EQ(Vertices(m_Object)[5].x, 4.0f * c.reads);
}

INSTANTIATE_TEST_SUITE_P(Bars, BarClampTest, testing::ValuesIn(kBarClampCases),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(GuiQuadsTest, ControlBarSqueezesTheTextureOrCropsItWithClipUV)
{
    for (bool clip : {false, true})
    {
        Ref<tovanix::GUICtrlProgressBar> bar = AddInactive<tovanix::GUICtrlProgressBar>("Bar");
        bar->clipUV = clip;
        Activate(m_Object);
        bar->Start();
        bar->value = 0.25f;
        bar->Update();
        // At a value of 0.25 the cropped bar shows the first quarter of the texture, u = 0 to
        // 0.25, while the other squeezes the whole texture, u = 0 to 1, into the shorter fill.
        const float u = clip ? 0.25f : 1.0f;
        ExpectUVs(UVs(m_Object), {{0, 0}, {0, 1}, {u, 1}, {u, 0}});
        EXPECT_TRUE(RendererOf(m_Object)->GetEnabled()) << "switched off and on again";
        EXPECT_EQ(Triangles(m_Object), (std::vector<int32_t>{0, 1, 3, 1, 2, 3}));
    }
}

TEST_F(GuiQuadsTest, BarGizmosOutlineTheBarThenTheFillInRedInTheWorldPlacement)
{
    // Scaled (2, 3) in x and y, turned a quarter about z, moved to (5, 0, 1):
    // a local (x, y) lands at (5 - 3y, 2x, 1).
    struct Bar
    {
        const char* name;
        // Maker and drawer are kept as pointers so that one loop can test classes that share no
        // base with a value field.
        Ref<VeltoEngine::MonoBehaviour> (GuiQuadsTest::*make)();
        void (*draw)(VeltoEngine::MonoBehaviour*, float);
    };
    const Bar bars[] = {
        {"GUICtrlProgressBar", &GuiQuadsTest::MakeBar<tovanix::GUICtrlProgressBar>,
         &GuiQuadsTest::DrawBar<tovanix::GUICtrlProgressBar>},
        {"ProgressBarScript", &GuiQuadsTest::MakeBar<tovanix::ProgressBarScript>,
         &GuiQuadsTest::DrawBar<tovanix::ProgressBarScript>},
    };
    const VeltoEngine::Color green(0.0f, 1.0f, 0.0f, 1.0f);
    for (const Bar& bar : bars)
    {
        SCOPED_TRACE(bar.name);
        Ref<VeltoEngine::MonoBehaviour> component = (this->*bar.make)();
        Ref<VeltoEngine::Transform> transform = component->get_transform();
        transform->set_localScale(Vector3(2.0f, 3.0f, 1.0f));
        // With z and w both the square root of one half this is a turn of 90 degrees about z.
        // Scaling gives (2x, 3y), the turn makes that (-3y, 2x), and the move adds (5, 0, 1).
        transform->set_rotation(VeltoEngine::Quaternion(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)));
        transform->set_position(Vector3(5.0f, 0.0f, 1.0f));
        tovanix::GizmoRecorder recorder;
        // Starts as green so that the test can tell lines drawn in the current colour from those
        // for which the bar sets its own.
        recorder.color = green;
        // Declared after the recorder, so it is destroyed first and never refers to a dead
        // recorder.
        tovanix::ScopedGizmoRecorder scoped(recorder);
        bar.draw(component.Get(), 0.25f);
        // The fill's far corner (0.25, 1), for example, lands at (5 - 3, 0.5, 1) = (2, 0.5, 1).
        const auto at = [](float x, float y) { return Vector3(5.0f - 3.0f * y, 2.0f * x, 1.0f); };
        const std::vector<std::pair<Vector3, Vector3>> expected = {
            {at(0, 0), at(0, 1)}, {at(0, 1), at(1, 1)},     {at(1, 1), at(1, 0)},         {at(1, 0), at(0, 0)},
            {at(0, 0), at(0, 1)}, {at(0, 1), at(0.25f, 1)}, {at(0.25f, 1), at(0.25f, 0)}, {at(0.25f, 0), at(0, 0)},
        };
        ASSERT_EQ(recorder.lines.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const tovanix::GizmoLine& line = recorder.lines[i];
            EXPECT_LT(Vector3::DistanceBetween(line.from, expected[i].first), 1e-5f) << "line " << i;
            EXPECT_LT(Vector3::DistanceBetween(line.to, expected[i].second), 1e-5f) << "line " << i;
            EXPECT_EQ(line.color.g, i < 4 ? 1.0f : 0.0f) << "line " << i;
            EXPECT_EQ(line.color.r, i < 4 ? 0.0f : 1.0f) << "line " << i;
        }
    }
}

TEST_F(GuiQuadsTest, MyBarRebuildsInFramesWhoseValueChangedOnly)
{
    Ref<tovanix::MyProgressBar> bar = AddInactive<tovanix::MyProgressBar>("Mine");
    bar->size = Vector2(4.0f, 2.0f);
    bar->value = 0.5f;
    Activate(m_Object);
    bar->Start();
    EXPECT_EQ(bar->fillUVMin.y, 0.5f);
    // The background is the full 4 x 2 quad hanging down from the origin. The fill has the same
    // height and is 4 * 0.5 = 2 wide.
    ExpectVertices({{0, 0, 0}, {4, 0, 0}, {4, -2, 0}, {0, -2, 0}, {0, 0, 0}, {2, 0, 0}, {2, -2, 0}, {0, -2, 0}});
    // The background takes the upper half of the texture, v = 1 to 0.5, and the fill the lower
    // half, v = 0.5 to 0. The fill spans the full u range whatever its width.
    ExpectUVs(UVs(m_Object), {{0, 1}, {1, 1}, {1, 0.5f}, {0, 0.5f}, {0, 0.5f}, {1, 0.5f}, {1, 0}, {0, 0}});
    EXPECT_EQ(Triangles(m_Object), (std::vector<int32_t>{0, 1, 3, 1, 2, 3, 4, 5, 7, 5, 6, 7}));

    // 1.5 is recorded, then clamped: the next frame sees 1 against 1.5 and
    // rebuilds once more before the bar idles.
    bar->value = 1.5f;
    // A rebuild allocates a new vertex array, so a changed address tells that one took place and
    // an equal address that the frame was skipped.
    System::Object* arrays = bar->vertices.Get();
    bar->Update();
    EXPECT_NE(bar->vertices.Get(), arrays);
    EXPECT_FLOAT_EQ(bar->lastValue, 1.5f);
    arrays = bar->vertices.Get();
    bar->Update();
    EXPECT_NE(bar->vertices.Get(), arrays);
    EXPECT_FLOAT_EQ(bar->lastValue, 1.0f);
    arrays = bar->vertices.Get();
    bar->Update();
    // Value and recorded value are now both 1, so this frame leaves the arrays alone.
    EXPECT_EQ(bar->vertices.Get(), arrays);
}
} // namespace
} // namespace GameTests
