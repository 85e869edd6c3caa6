/*
 * Tests two spline types side by side: SplinePath, whose nodes are set by index and then rebuilt,
 * and SNS, which takes its nodes from the children of its object. MakePath and MakeSns build both
 * from the same kind of point list. The tests compare tangents and sampled points with hand-worked
 * values and with geometry, then cover bad indices, parameters out of range and the gizmo drawing.
 * The two types differ on purpose in the expectations: SplinePath clamps its parameter, while SNS
 * does not.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Effects/SplinePaths.h"
#include "Scripts/Game/Tests/Effects/SplineFixture.h"

namespace GameTests
{
namespace
{
using tovanix::SNS;
using tovanix::SplineNode;
using tovanix::SplinePath;
using VeltoEngine::Vector3;

class SplinePathsTest : public SplineFixture
{
protected:
    Ref<SplinePath> MakePath(std::initializer_list<Vector3> points)
    {
        Ref<SplinePath> path = Add<SplinePath>(MakeObject("Path"));
        // The fresh nodes all lie at the origin: the first rebuild gives
        // non-finite tangents, as owners push positions before they query.
        path->ResetNodes(static_cast<int32_t>(points.size()));
        int32_t i = 0;
        for (Vector3 point : points)
            path->SetNodePosition(i++, point);
        // Tangents and distances come from the positions, so a rebuild is due after the last
        // SetNodePosition and before any query.
        path->Rebuild();
        return path;
    }
    Ref<SNS> MakeSns(std::initializer_list<Vector3> points)
    {
        GameObject* object = MakeObject("Sns");
        // The children are laid before the component is added and started, so its nodes are there
        // to be found.
        AddChildren(object, points);
        Ref<SNS> sns = Add<SNS>(object);
        sns->Start();
        return sns;
    }
    static Vector3 Tangent(Ref<Array<SplineNode>> nodes, int32_t i) { return (*nodes)[i]->tangent; }
};

TEST_F(SplinePathsTest, TwoNodeEndConditionsWithAndWithoutRelaxation)
{
    // Unit direction +z over a length of 4.
    Ref<SplinePath> path = MakePath({Vector3(1.0f, 2.0f, 3.0f), Vector3(1.0f, 2.0f, 7.0f)});
    EXPECT_FLOAT_EQ(path->get_TotalLength(), 4.0f);
    // The numbers fit an end tangent of 1.5 times the direction less half the neighbour's tangent.
    // The first end is worked out while the other is still zero, giving 1.5, and the second is 1.5
    // - 0.5 * 1.5 = 0.75.
    ExpectNear(Tangent(path->nodes, 0), Vector3(0.0f, 0.0f, 1.5f));
    ExpectNear(Tangent(path->nodes, 1), Vector3(0.0f, 0.0f, 0.75f));

    Ref<SNS> sns = MakeSns({Vector3(1.0f, 2.0f, 3.0f), Vector3(1.0f, 2.0f, 7.0f)});
    ASSERT_EQ(sns->nodeCount, 2);
    // Repeating the same step moves both ends towards 1: after 1.5 and 0.75 come 1.125, 0.9375 and
    // 1.03125. SNS holds the last two of these, where SplinePath stops after the first two.
    ExpectNear(sns->NodeAt(0)->tangent, Vector3(0.0f, 0.0f, 1.03125f));
    ExpectNear(sns->NodeAt(1)->tangent, Vector3(0.0f, 0.0f, 0.9375f));
    EXPECT_FLOAT_EQ(sns->totalLength, 4.0f);
}

TEST_F(SplinePathsTest, PathPointsFollowTheHermiteFormAndClampAtTheEnds)
{
    const Vector3 p[3] = {Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 1.0f, 0.0f), Vector3(3.0f, 3.0f, 1.0f)};
    Ref<SplinePath> path = MakePath({p[0], p[1], p[2]});
    Ref<Array<SplineNode>> nodes = path->nodes;
    const float length = path->get_TotalLength();
    float sum = 0.0f;
    for (int32_t k = 0; k < 2; ++k)
    {
        const float d = (*nodes)[k]->distance;
        // Tangents are stored per unit of length, so they are scaled by the segment's distance
        // before they enter the Hermite form. The same distance is used at both ends of the
        // segment.
        const Vector3 v0 = (*nodes)[k]->tangent * d;
        const Vector3 v1 = (*nodes)[k + 1]->tangent * d;
        for (float u : {0.1f, 0.25f, 0.5f, 0.75f, 0.9f})
        {
            SCOPED_TRACE(testing::Message() << "segment " << k << " u " << u);
            const float u2 = u * u;
            const float u3 = u2 * u;
            // At u = 0.5 the weights are 0.5 for each point, 0.125 for the start tangent and
            // -0.125 for the end tangent.
            const Vector3 expected =
                p[k] * (2 * u3 - 3 * u2 + 1) + p[k + 1] * (-2 * u3 + 3 * u2) + v0 * (u3 - 2 * u2 + u) + v1 * (u3 - u2);
            // PointAt takes a fraction of the total length, so the lengths of earlier segments are
            // added before dividing.
            ExpectNear(path->PointAt((sum + u * d) / length), expected, 1e-4f);
        }
        sum += d;
    }
    // At or beyond either end the path gives the end node itself, infinities included.
    for (float t : {1.0f, 1.5f, INFINITY})
        EXPECT_EQ(Vector3::Equal(path->PointAt(t), p[2]), true) << t;
    for (float t : {0.0f, -0.5f, -INFINITY})
        EXPECT_EQ(Vector3::Equal(path->PointAt(t), p[0]), true) << t;
}

TEST_F(SplinePathsTest, CollinearNodesKeepTangentsAndPointsOnTheLine)
{
    const Vector3 origin(1.0f, -2.0f, 0.5f);
    const Vector3 along = Vector3::NormalizeVector(Vector3(1.0f, 2.0f, -2.0f));
    auto at = [&](float s) { return origin + along * s; };
    // The spacing is uneven, with gaps of 0.5, 1.5, 0.25 and 2.75, so the test does not lean on
    // equal segments.
    Ref<SplinePath> path = MakePath({at(0.0f), at(0.5f), at(2.0f), at(2.25f), at(5.0f)});
    Ref<SNS> sns = MakeSns({at(0.0f), at(0.5f), at(2.0f), at(2.25f), at(5.0f)});
    for (int32_t i = 0; i < 5; ++i)
    {
        // Since along has length 1, the cross product's length is the part of the tangent that
        // points off the line. It is zero for a tangent in either direction along it.
        const float off = Vector3::LengthOfVector(Vector3::CrossProduct(Tangent(path->nodes, i), along));
        EXPECT_LT(off, 1e-5f) << "path node " << i;
        const float snsOff = Vector3::LengthOfVector(Vector3::CrossProduct(sns->NodeAt(i)->tangent, along));
        EXPECT_LT(snsOff, 1e-5f) << "SNS node " << i;
    }
    // Ten samples, from 0.05 to 0.95, keep clear of both ends, where clamping could hide an error.
    for (float t = 0.05f; t < 1.0f; t += 0.1f)
    {
        for (Vector3 point : {path->PointAt(t), sns->PointAt(t)})
        {
            const Vector3 offset = point - origin;
            // Measured from a point on the line, the cross product's length is the sampled point's
            // distance from that line.
            EXPECT_LT(Vector3::LengthOfVector(Vector3::CrossProduct(offset, along)), 1e-4f) << t;
        }
    }
}

TEST_F(SplinePathsTest, OutOfRangeIndicesRaiseAndTouchNothing)
{
    Ref<SplinePath> path = MakePath({Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f)});
    // With two nodes, 2 is the first index past the end. The position checks after the loop show
    // that a refused call wrote none of its nines.
    for (int32_t index : {-1, 2, 1000})
        EXPECT_EQ(RaisedClassName([&] { path->SetNodePosition(index, Vector3(9.0f, 9.0f, 9.0f)); }),
                  "IndexOutOfRangeException")
            << index;
    ExpectNear((*path->nodes)[0]->position, Vector3(0.0f, 0.0f, 0.0f));
    ExpectNear((*path->nodes)[1]->position, Vector3(1.0f, 0.0f, 0.0f));

    // One node: the end conditions have no neighbour; an empty array has no end.
    Ref<SplinePath> single = Add<SplinePath>(MakeObject("Single"));
    EXPECT_EQ(RaisedClassName([&] { single->ResetNodes(1); }), "IndexOutOfRangeException");
    Ref<SplinePath> empty = Add<SplinePath>(MakeObject("Empty"));
    EXPECT_EQ(RaisedClassName([&] { empty->ResetNodes(0); }), "IndexOutOfRangeException");
    // With no nodes there is no end point to clamp to, so even parameters inside the range raise.
    for (float t : {0.0f, 0.5f, 1.0f})
        EXPECT_EQ(RaisedClassName([&] { empty->PointAt(t); }), "IndexOutOfRangeException") << t;

    // SNS is not clamped: above 1 its walk runs past the last node.
    Ref<SNS> sns = MakeSns({Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), Vector3(2.0f, 0.0f, 0.0f)});
    EXPECT_EQ(RaisedClassName([&] { sns->PointAt(1.5f); }), "ArgumentOutOfRangeException");
    // The upper limit itself is still valid and lands on the last node.
    ExpectNear(sns->PointAt(1.0f), Vector3(2.0f, 0.0f, 0.0f), 1e-5f);
    EXPECT_LT(sns->PointAt(-0.25f).x, 0.0f); // extrapolates the first segment
}

TEST_F(SplinePathsTest, SnsGizmoDrawsFiftyDashesAndNothingForOneChild)
{
    Ref<SNS> sns = MakeSns({Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 1.0f), Vector3(3.0f, 0.0f, 0.0f)});
    tovanix::GizmoRecorder recorder;
    {
        // The recorder catches gizmo calls while this scope object lives, so drawing sits in its
        // own block and the checks come after it.
        tovanix::ScopedGizmoRecorder scope(recorder);
        sns->OnDrawGizmos();
    }
    // The first dash ends at t = 0.01, so samples lie 0.01 apart. Drawing every other interval
    // gives 50 dashes, and the last one ends at 0.99.
    ASSERT_EQ(recorder.lines.size(), 50u);
    EXPECT_TRUE(recorder.colorSet);
    EXPECT_FLOAT_EQ(recorder.color.g, 1.0f);
    ExpectNear(recorder.lines[0].from, Vector3(0.0f, 0.0f, 0.0f));
    ExpectNear(recorder.lines[0].to, sns->PointAt(0.01f));
    // Dashes: every other sample, so consecutive dashes do not touch.
    EXPECT_FALSE(Vector3::Equal(recorder.lines[0].to, recorder.lines[1].from));
    // The last drawn dash ends near, not at, the end.
    EXPECT_GT(recorder.lines.back().to.x, 2.8f);

    GameObject* lone = MakeObject("Lone");
    AddChildren(lone, {Vector3(1.0f, 1.0f, 1.0f)});
    // Start is not called here: drawing has to cope with a single child by itself, setting the
    // colour but no line.
    Ref<SNS> one = Add<SNS>(lone);
    tovanix::GizmoRecorder oneRecorder;
    {
        tovanix::ScopedGizmoRecorder scope(oneRecorder);
        one->OnDrawGizmos();
    }
    EXPECT_TRUE(oneRecorder.colorSet);
    EXPECT_TRUE(oneRecorder.lines.empty());
    EXPECT_EQ(one->nodeCount, 1);
}
} // namespace
} // namespace GameTests
