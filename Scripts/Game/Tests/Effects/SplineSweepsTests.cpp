/*
 * Tests meshes swept along a spline path: the nebula, which plays for a lifetime and then hides,
 * and the tube, which covers a visible fraction of its path. Components are configured while their
 * object is inactive, then Activate wakes them and sizes their buffers, Start prepares the mesh,
 * and Update writes the vertices. In these tests the meshes have ten drawn rings and a spare one,
 * with sides + 1 vertices per ring.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/renderers/MeshRenderer.h"
#include "Scripts/Game/Effects/SplineSweeps.h"
#include "Scripts/Game/Tests/Effects/SplineFixture.h"

namespace GameTests
{
namespace
{
using tovanix::PlanetNebula;
using tovanix::SplinePath;
using tovanix::SplineTube;
using VeltoEngine::AnimationCurve;
using VeltoEngine::Vector3;

class SplineSweepsTest : public SplineFixture
{
protected:
    Ref<SplinePath> MakePath() { return Add<SplinePath>(MakeObject("Path")); }
    Ref<VeltoEngine::Transform> MakePoint(Vector3 at)
    {
        Ref<VeltoEngine::Transform> point = TransformOfObject(MakeObject("Point"));
        point->set_position(at);
        return point;
    }
    // A nebula from the origin to `end`, awake and started (switched off).
    Ref<PlanetNebula> MakeNebula(Vector3 end, int32_t sides = 1, int32_t nodes = 4)
    {
        // Fields are set between adding the component and Activate, because Awake already uses
        // sides and the node count.
        m_Object = MakeMeshObject("Nebula");
        Ref<PlanetNebula> nebula = Add<PlanetNebula>(m_Object);
        nebula->sides = sides;
        nebula->nodeCount = nodes;
        nebula->anchor = MakePoint(Vector3(0.0f, 0.0f, 0.0f));
        nebula->endPoint = end;
        nebula->radiusCurve = AnimationCurve::Linear(0.0f, 0.5f, 1.0f, 0.5f);
        nebula->path = MakePath();
        // Equal limits pin the lifetime to 0.5 s, so the tests can count frames.
        nebula->minLife = 0.5f;
        nebula->maxLife = 0.5f;
        Activate(m_Object);
        nebula->Start();
        return nebula;
    }
    // Updates reach only enabled components, as the engine delivers them.
    template <typename T>
    static void Frames(Ref<T> component, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            if (component->get_enabled())
                component->Update();
    }
    // The object of the nebula made last; tests with a tube keep that object in a local variable.
    GameObject* m_Object = nullptr;
};

TEST_F(SplineSweepsTest, RibbonFliesItsLifetimeThenHidesAndSwitchesOff)
{
    Ref<PlanetNebula> nebula = MakeNebula(Vector3(4.0f, 0.0f, 0.0f));
    EXPECT_FALSE(nebula->get_Playing());
    EXPECT_FALSE(RendererOf(m_Object)->GetEnabled());
    // One side means two vertices per ring, and 11 rings give 22.
    ASSERT_EQ(nebula->vertices->Count(), 22);
    const std::vector<int32_t> triangles = Copy<int32_t>(nebula->triangles);
    // Ten drawn rings have nine gaps, each with six indices per side: 9 * 1 * 6 = 54. The spare
    // ring has no triangles.
    ASSERT_EQ(triangles.size(), 54u);
    EXPECT_EQ(std::vector<int32_t>(triangles.begin(), triangles.begin() + 6), (std::vector<int32_t>{2, 1, 0, 1, 2, 3}));

    SetFrameDelta(0.125f);
    // Start left the component switched off. Setting Playing enables it again, which Frames needs
    // before it delivers updates.
    nebula->set_Playing(true);
    Frames(nebula, 1);
    EXPECT_TRUE(RendererOf(m_Object)->GetEnabled());
    const std::vector<Vector3> v = Vertices(m_Object);
    ASSERT_EQ(v.size(), 22u);
    ASSERT_EQ(Triangles(m_Object).size(), 54u);
    // Ring 0 straddles the anchor across the path (along z, half-width 0.5);
    // the spare last ring is never written.
    ExpectNear(v[0], Vector3(0.0f, 0.0f, 0.5f));
    ExpectNear(v[1], Vector3(0.0f, 0.0f, -0.5f));
    // Ring 9, the last drawn one, starts at vertex 9 * 2 = 18 and is centred on the end point.
    ExpectNear((v[18] + v[19]) * 0.5f, Vector3(4.0f, 0.0f, 0.0f), 1e-4f);
    ExpectNear(v[20], Vector3(0.0f, 0.0f, 0.0f));
    ExpectNear(v[21], Vector3(0.0f, 0.0f, 0.0f));

    // Together with the frame above this makes 0.375 s, still short of the 0.5 s lifetime.
    Frames(nebula, 2);
    EXPECT_TRUE(nebula->get_enabled());
    Frames(nebula, 1); // 0.5 s reached
    EXPECT_FALSE(nebula->get_enabled());
    EXPECT_FALSE(RendererOf(m_Object)->GetEnabled());
}

TEST_F(SplineSweepsTest, RibbonStartingAlongZHasAZeroFirstDirection)
{
    Ref<PlanetNebula> nebula = MakeNebula(Vector3(0.0f, 0.0f, 4.0f));
    SetFrameDelta(0.125f);
    nebula->set_Playing(true);
    nebula->Update();
    const std::vector<Vector3> v = Vertices(m_Object);
    // Both vertices of the first ring fall on the anchor, so the ribbon starts from a point when
    // its path runs along z.
    ExpectNear(v[0], Vector3(0.0f, 0.0f, 0.0f));
    ExpectNear(v[1], Vector3(0.0f, 0.0f, 0.0f));
    // Later rings use the full direction and have their width.
    EXPECT_NEAR(Vector3::DistanceBetween(v[2], v[3]), 1.0f, 1e-4f);
}

TEST_F(SplineSweepsTest, TubeRingsCloseTheirSeamAndShareOneTriangleList)
{
    Ref<PlanetNebula> nebula = MakeNebula(Vector3(4.0f, 1.0f, 0.0f), 7);
    // Seven sides need eight vertices per ring: 11 * 8 = 88 vertices, and 9 * 7 * 6 = 378 indices.
    ASSERT_EQ(nebula->vertices->Count(), 88);
    const std::vector<int32_t> triangles = Copy<int32_t>(nebula->triangles);
    ASSERT_EQ(triangles.size(), 378u);
    // This is the ribbon's pattern with a ring stride of 8 in place of 2: the first vertex of the
    // next ring is 8, its neighbour 9.
    EXPECT_EQ(std::vector<int32_t>(triangles.begin(), triangles.begin() + 6), (std::vector<int32_t>{8, 1, 0, 1, 8, 9}));
    nebula->set_Playing(true);
    nebula->Update();
    const std::vector<Vector3> v = Vertices(m_Object);
    for (int32_t ring = 0; ring < 10; ++ring)
    {
        const int32_t base = ring * 8;
        // The eighth vertex repeats the first in position to close the ring.
        ExpectNear(v[static_cast<size_t>(base + 7)], v[static_cast<size_t>(base)], 1e-5f);
        // Without this check, a ring collapsed to a point would pass the seam test too.
        EXPECT_FALSE(Vector3::Equal(v[static_cast<size_t>(base + 1)], v[static_cast<size_t>(base)])) << ring;
    }
}

TEST_F(SplineSweepsTest, NodeCountIsClampedAndUnsweepableSidesAreRefused)
{
    // The count is held between 3 and 1000, and values inside that range stay as asked. The
    // position array and the path's nodes must agree with the kept count, not the requested one.
    for (auto [asked, kept] : {std::pair{2, 3}, std::pair{5000, 1000}, std::pair{6, 6}})
    {
        Ref<PlanetNebula> nebula = MakeNebula(Vector3(4.0f, 0.0f, 0.0f), 1, asked);
        EXPECT_EQ(nebula->nodeCount, kept) << asked;
        EXPECT_EQ(nebula->nodePositions->Count(), kept) << asked;
        EXPECT_EQ(nebula->path->nodes->Count(), kept) << asked;
    }
    Ref<PlanetNebula> nebula = MakeNebula(Vector3(4.0f, 0.0f, 0.0f));
    Ref<Array<Vector3>> before = nebula->vertices;
    for (int32_t sides : {0, -1, -7})
    {
        nebula->sides = sides;
        EXPECT_EQ(RaisedClassName([&] { nebula->Awake(); }), "ArgumentOutOfRangeException") << sides;
        // Still the same array as before: the side count is refused before the buffers are
        // replaced.
        EXPECT_EQ(nebula->vertices.Get(), before.Get());
    }
}

// A scene load sweeps unused assets between the components' Awake and Start,
// and the mesh made on awake is held by no stored field yet: Start replaces a
// destroyed one, and the sweep then draws the tube with its triangles.
TEST_F(SplineSweepsTest, TubeAndRibbonStartWithAMeshDestroyedAfterAwake)
{
    GameObject* object = MakeMeshObject("Tube");
    Ref<SplineTube> tube = Add<SplineTube>(object);
    tube->from = MakePoint(Vector3(0.0f, 0.0f, 0.0f));
    tube->to = MakePoint(Vector3(9.0f, 0.0f, 0.0f));
    tube->radiusCurve = AnimationCurve::Linear(0.0f, 1.0f, 1.0f, 1.0f);
    tube->path = MakePath();
    Activate(object);
    // Stands in for the asset sweep: the object is awake by now but not started.
    VeltoEngine::Object::DestroyImmediateKeepAssets(tube->mesh);
    tube->Start();
    ASSERT_TRUE(VeltoEngine::Object::Exists(tube->mesh));
    tube->Update();
    EXPECT_EQ(Vertices(object).size(), 88u);
    // Vertices alone would not be enough: the replacement mesh must also receive the triangle
    // list, 9 * 7 * 6 = 378 indices.
    EXPECT_EQ(tube->mesh->GetIndices(0)->Count(), 378);

    m_Object = MakeMeshObject("Nebula");
    Ref<PlanetNebula> nebula = Add<PlanetNebula>(m_Object);
    nebula->anchor = MakePoint(Vector3(0.0f, 0.0f, 0.0f));
    nebula->endPoint = Vector3(4.0f, 0.0f, 0.0f);
    nebula->radiusCurve = AnimationCurve::Linear(0.0f, 0.5f, 1.0f, 0.5f);
    nebula->path = MakePath();
    Activate(m_Object);
    VeltoEngine::Object::DestroyImmediateKeepAssets(nebula->mesh);
    nebula->Start();
    ASSERT_TRUE(VeltoEngine::Object::Exists(nebula->mesh));
    nebula->set_Playing(true);
    nebula->Update();
    EXPECT_EQ(Vertices(m_Object).size(), 22u);
}

TEST_F(SplineSweepsTest, TubeCoversItsVisibleFractionWhileTheRadiusSpansTheWhole)
{
    GameObject* object = MakeMeshObject("Tube");
    Ref<SplineTube> tube = Add<SplineTube>(object);
    tube->from = MakePoint(Vector3(0.0f, 0.0f, 0.0f));
    tube->to = MakePoint(Vector3(9.0f, 0.0f, 0.0f));
    tube->radiusCurve = AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
    tube->path = MakePath();
    Activate(object);
    // The offsets exist once the object is awake. Node 2 alone is displaced, by at most 0.5, so
    // later checks add the stored offset instead of assuming a position.
    const Vector3 wobble = (*tube->nodeOffsets)[2];
    EXPECT_GT(Vector3::LengthOfVector(wobble), 0.0f);
    EXPECT_LE(Vector3::LengthOfVector(wobble), 0.5f);
    for (int32_t i : {0, 1, 3})
        ExpectNear((*tube->nodeOffsets)[i], Vector3(0.0f, 0.0f, 0.0f));
    tube->Start();
    // Four nodes over a length of 9 lie 3 apart, which puts node 2 at x = 6 before its offset.
    ExpectNear((*tube->nodePositions)[2], Vector3(6.0f, 0.0f, 0.0f) + wobble);

    // At 0.5 the tube ends halfway along the path, yet its last ring still has the full radius:
    // the radius curve is stretched over the drawn part.
    for (float fraction : {0.5f, 1.0f})
    {
        SCOPED_TRACE(fraction);
        tube->visibleFraction = fraction;
        tube->Update();
        const std::vector<Vector3> v = Vertices(object);
        ASSERT_EQ(v.size(), 88u);
        // The first ring has radius 0, the last radius 1 around the point
        // at the visible fraction.
        for (int32_t k = 0; k < 8; ++k)
            ExpectNear(v[static_cast<size_t>(k)], Vector3(0.0f, 0.0f, 0.0f));
        Vector3 centre = Vector3::Zero();
        // The last drawn ring starts at 9 * 8 = 72. Seven vertices are averaged because the eighth
        // repeats the first and would pull the centre towards it.
        for (int32_t k = 0; k < 7; ++k)
            centre = centre + v[static_cast<size_t>(72 + k)];
        centre = centre / 7.0f;
        ExpectNear(centre, tube->path->PointAt(fraction), 1e-4f);
        EXPECT_NEAR(Vector3::DistanceBetween(v[72], centre), 1.0f, 1e-4f);
    }
}
} // namespace
} // namespace GameTests
