#include "Runtime/math/PolygonClipping.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/math/AABB.h"
#include "Runtime/math/Frustum.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Plane.h"
#include "Runtime/math/Tests/GeometryTestHelpers.h"
#include "Runtime/math/Tests/MathTestHelpers.h"
#include "Runtime/memory/AllocationManager.h"

namespace
{
// Keeps x <= 1.
const Plane kKeepBelowOne(-1.0f, 0.0f, 0.0f, 1.0f);

bool ContainsPoint(const dynamic_array<Vector3f>& points, const Vector3f& p, float tolerance)
{
    for (const Vector3f& q : points)
        if (VectorNear(q, p, tolerance))
            return true;
    return false;
}

void BoxCorners(const Vector3f& min, const Vector3f& max, Vector3f (&corners)[8])
{
    // In frustum corner order: near face (z = min) first, counter-clockwise.
    const float xy[4][2] = {{min.x, min.y}, {max.x, min.y}, {max.x, max.y}, {min.x, max.y}};
    for (int i = 0; i < 4; ++i)
    {
        corners[i] = Vector3f(xy[i][0], xy[i][1], min.z);
        corners[i + 4] = Vector3f(xy[i][0], xy[i][1], max.z);
    }
}

class ClipFrustumTest : public testing::Test
{
protected:
    void SetUp() override { AllocationManagerInstance().EnsureMainThreadAllocators(); }
};
} // namespace

TEST(PolygonClippingTest, ClipPolygonToPlaneCases)
{
    Vector3f out[8];
    Vector3f caps[8];
    int outCount = -1;
    int capCount = 0;

    const Vector3f outsideTriangle[3] = {{2.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f}, {2.0f, 1.0f, 0.0f}};
    EXPECT_FALSE(ClipPolygonToPlane(outsideTriangle, 3, kKeepBelowOne, out, outCount, caps, capCount));
    EXPECT_EQ(outCount, 0);
    EXPECT_EQ(capCount, 0);

    const Vector3f insideTriangle[3] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    ASSERT_TRUE(ClipPolygonToPlane(insideTriangle, 3, kKeepBelowOne, out, outCount, caps, capCount));
    ASSERT_EQ(outCount, 3);
    EXPECT_EQ(capCount, 0);
    // Output starts with the end point of the first edge.
    EXPECT_EQ(out[0], insideTriangle[1]);
    EXPECT_EQ(out[1], insideTriangle[2]);
    EXPECT_EQ(out[2], insideTriangle[0]);

    const Vector3f segment[2] = {{0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}};
    EXPECT_FALSE(ClipPolygonToPlane(segment, 2, kKeepBelowOne, out, outCount, caps, capCount));
    EXPECT_EQ(outCount, 0);

    // A square across the plane keeps its left half; the two crossings are both
    // emitted and collected as caps, after what earlier calls collected.
    const Vector3f square[4] = {{0.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 0.0f}, {0.0f, 2.0f, 0.0f}};
    capCount = 1;
    caps[0] = Vector3f(9.0f, 9.0f, 9.0f);
    ASSERT_TRUE(ClipPolygonToPlane(square, 4, kKeepBelowOne, out, outCount, caps, capCount));
    const Vector3f expected[4] = {{1.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    ASSERT_EQ(outCount, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], expected[i]) << "point " << i;
    ASSERT_EQ(capCount, 3);
    EXPECT_EQ(caps[0], Vector3f(9.0f, 9.0f, 9.0f));
    EXPECT_EQ(caps[1], Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(caps[2], Vector3f(1.0f, 2.0f, 0.0f));

    // Null cap storage drops the crossings.
    int ignored = 0;
    ASSERT_TRUE(ClipPolygonToPlane(square, 4, kKeepBelowOne, out, outCount, nullptr, ignored));
    EXPECT_EQ(outCount, 4);
}

TEST(PolygonClippingTest, ClipPolygonsToPlaneAndProjectGrowsAndLimitsBox)
{
    // Two polygons: a triangle reaching x = 3 (clipped at x = 1) and one wholly
    // outside (x >= 2), which adds nothing.
    const Vector3f points[6] = {{-3.0f, -0.5f, 5.0f}, {3.0f, -0.5f, 5.0f}, {-3.0f, 0.5f, -4.0f},
                                {2.0f, 0.0f, 0.0f},   {3.0f, 0.0f, 0.0f},  {2.0f, 1.0f, 0.0f}};
    const int counts[2] = {3, 3};
    MinMaxAABB box;
    ClipPolygonsToPlaneAndProject(points, counts, 2, kKeepBelowOne, Identity4x4(), box);
    EXPECT_TRUE(VectorNear(box.m_Min, Vector3f(-1.0f, -0.5f, -4.0f), 1e-6f)); // x limited to -1, z free
    EXPECT_TRUE(VectorNear(box.m_Max, Vector3f(1.0f, 0.5f, 5.0f), 1e-6f));

    // Perspective divide by w = z; the caller's box is grown, not reset.
    Matrix4x4f divide;
    divide.MakeIdentity();
    divide.Get(3, 3) = 0.0f;
    divide.Get(3, 2) = 1.0f;
    const Vector3f square[4] = {{0.2f, 0.2f, 2.0f}, {0.6f, 0.2f, 2.0f}, {0.6f, 0.6f, 2.0f}, {0.2f, 0.6f, 2.0f}};
    const int squareCount[1] = {4};
    MinMaxAABB grown(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    ClipPolygonsToPlaneAndProject(square, squareCount, 1, kKeepBelowOne, divide, grown);
    EXPECT_TRUE(VectorNear(grown.m_Min, Vector3f(0.0f, 0.0f, 0.0f), 1e-6f));
    EXPECT_TRUE(VectorNear(grown.m_Max, Vector3f(0.3f, 0.3f, 1.0f), 1e-6f));
}

TEST_F(ClipFrustumTest, MissingFrustumAppendsNothing)
{
    Vector3f corners[8];
    BoxCorners(Vector3f(5.0f, 5.0f, 5.0f), Vector3f(6.0f, 6.0f, 6.0f), corners);
    dynamic_array<Vector3f> out;
    out.PushBack(Vector3f(7.0f, 7.0f, 7.0f));
    ClipFrustumToBoxAndExtrude(corners, Vector3f(0.0f, -1.0f, 0.0f),
                               MinMaxAABB(Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, 1.0f, 1.0f)), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], Vector3f(7.0f, 7.0f, 7.0f));
}

// A frustum wholly inside the box is not cut; every face point is followed by
// its shadow on the box's top, along the light shining down.
TEST_F(ClipFrustumTest, InsideFrustumKeepsItsFacesAndExtrudesToTheBoxWall)
{
    Vector3f corners[8];
    BoxCorners(Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.25f, 0.5f), corners);
    dynamic_array<Vector3f> out;
    ClipFrustumToBoxAndExtrude(corners, Vector3f(0.0f, -1.0f, 0.0f),
                               MinMaxAABB(Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, 1.0f, 1.0f)), out);
    ASSERT_EQ(out.size(), 48u); // six faces of four points, each with its shadow
    dynamic_array<Vector3f> body;
    for (size_t i = 0; i < out.size(); i += 2)
    {
        body.PushBack(out[i]);
        EXPECT_EQ(out[i + 1], Vector3f(out[i].x, 1.0f, out[i].z)) << "point " << i;
    }
    for (const Vector3f& c : corners)
        EXPECT_TRUE(ContainsPoint(body, c, 0.0f));
    for (const Vector3f& p : body)
    {
        bool isCorner = false;
        for (const Vector3f& c : corners)
            isCorner |= p == c;
        EXPECT_TRUE(isCorner);
    }
}

// A frustum that swallows the box leaves the box itself: its corners only come
// from the cuts, clipped in turn by the later planes.
TEST_F(ClipFrustumTest, SwallowingFrustumLeavesTheBox)
{
    Vector3f corners[8];
    BoxCorners(Vector3f(-5.0f, -5.0f, -5.0f), Vector3f(5.0f, 5.0f, 5.0f), corners);
    const MinMaxAABB box(Vector3f(-1.0f, -2.0f, -3.0f), Vector3f(1.0f, 2.0f, 3.0f));
    dynamic_array<Vector3f> out;
    ClipFrustumToBoxAndExtrude(corners, Normalize(Vector3f(1.0f, -2.0f, 0.5f)), box, out);
    ASSERT_FALSE(out.empty());
    for (const Vector3f& p : out)
        ASSERT_EQ(SqrDistancePointAABB(p, AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f)), 0.0f);
    Vector3f boxCorners[8];
    BoxCorners(box.m_Min, box.m_Max, boxCorners);
    for (const Vector3f& c : boxCorners)
        EXPECT_TRUE(ContainsPoint(out, c, 1e-5f)) << "(" << c.x << ", " << c.y << ", " << c.z << ")";
}

// Random perspective frusta against random boxes and light directions: every
// output point lies in the box. With the light along an axis the shadows move
// along that axis only, so on the other two axes the bounds of the output are
// those of the clipped body: points sampled inside both the frustum and the box
// must lie within them (no part of the body is lost).
TEST_F(ClipFrustumTest, ClippedBodyCoversFrustumInsideBox)
{
    GeometryRandom random(32);
    int nonEmpty = 0;
    for (int iteration = 0; iteration < 150; ++iteration)
    {
        Matrix4x4f projection, projectionInverse, clipToWorld;
        projection.MakePerspective(random.Range(30.0f, 100.0f), random.Range(0.5f, 2.0f), 0.5f, 20.0f);
        InverseOfMatrix4x4(projection, projectionInverse);
        MatrixProduct4x4(RandomPose(random, 8.0f), projectionInverse, clipToWorld);
        Vector3f corners[8];
        GetFrustumCornersFromMatrix(clipToWorld, corners);
        const Vector3f center = random.InCube(8.0f);
        const Vector3f half(random.Range(0.5f, 8.0f), random.Range(0.5f, 8.0f), random.Range(0.5f, 8.0f));
        const MinMaxAABB box(center - half, center + half);
        const AABB looseBox(center, half + Vector3f(1e-3f, 1e-3f, 1e-3f));

        dynamic_array<Vector3f> out;
        ClipFrustumToBoxAndExtrude(corners, Normalize(random.InCube(1.0f) + Vector3f(0.0f, -1e-3f, 0.0f)), box, out);
        for (const Vector3f& p : out)
            ASSERT_EQ(SqrDistancePointAABB(p, looseBox), 0.0f) << "iteration " << iteration;

        const int lightAxis = iteration % 3;
        Vector3f direction;
        direction[lightAxis] = -1.0f;
        out.Clear();
        ClipFrustumToBoxAndExtrude(corners, direction, box, out);
        MinMaxAABB covered;
        for (const Vector3f& p : out)
        {
            ASSERT_EQ(SqrDistancePointAABB(p, looseBox), 0.0f) << "iteration " << iteration;
            covered.Encapsulate(p);
        }
        nonEmpty += out.empty() ? 0 : 1;

        // Sample the frustum through its clip cube and keep the samples in the box.
        for (int sample = 0; sample < 200; ++sample)
        {
            const Vector3f clip = random.InCube(1.0f);
            const float w = clipToWorld.Get(3, 0) * clip.x + clipToWorld.Get(3, 1) * clip.y +
                            clipToWorld.Get(3, 2) * clip.z + clipToWorld.Get(3, 3);
            const Vector3f world = clipToWorld.MultiplyPoint3(clip) / w;
            if (SqrDistancePointAABB(world, AABB(center, half)) > 0.0f)
                continue;
            ASSERT_FALSE(out.empty()) << "iteration " << iteration;
            for (int i = 0; i < 3; ++i)
            {
                if (i == lightAxis)
                    continue;
                ASSERT_GE(world[i], covered.m_Min[i] - 1e-3f) << "iteration " << iteration;
                ASSERT_LE(world[i], covered.m_Max[i] + 1e-3f) << "iteration " << iteration;
            }
        }
    }
    EXPECT_GT(nonEmpty, 30);
}
