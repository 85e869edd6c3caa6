/*
 * Checks how frustum corners are derived from a clip-to-world matrix, cut into depth slices and
 * enclosed in a sphere, and how pyramid points are built. Most tests follow the same path: a
 * projection is inverted, its eight corners are extracted, optionally split, and passed to the
 * sphere function. The corner order is shared by these steps, with the near face in 0 to 3 and the
 * far face in 4 to 7, so corner i + 4 lies on the same edge as corner i. A change to that order
 * breaks the slicing and sphere tests too.
 */
#include "Runtime/math/Frustum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Tests/GeometryTestHelpers.h"
#include "Runtime/math/Tests/MathTestHelpers.h"

namespace
{
// Corners of a camera at the origin looking down -z with a 90 degree square
// view: the near face has half size 1 at z = -1, the far face 10 at z = -10.
void CameraCorners(Vector3f (&corners)[8])
{
    Matrix4x4f projection, clipToWorld;
    projection.MakePerspective(90.0f, 1.0f, 1.0f, 10.0f);
    // The inverse projection takes clip space back to view space. With a 90 degree view tan(45) =
    // 1, so the half size of a face equals its distance from the camera.
    InverseOfMatrix4x4(projection, clipToWorld);
    GetFrustumCornersFromMatrix(clipToWorld, corners);
}

void ExpectSphereHolds(const Vector3f& center, float radius, const Vector3f* points, int count, float tolerance)
{
    // The tolerance only absorbs float rounding; a point may lie exactly on the surface.
    for (int i = 0; i < count; ++i)
        EXPECT_LE(Magnitude(points[i] - center), radius + tolerance) << "point " << i;
}
} // namespace

TEST(FrustumTest, CornersFollowTheCubeCornerOrder)
{
    Vector3f corners[8];
    CameraCorners(corners);
    const Vector3f expected[8] = {
        {-1.0f, -1.0f, -1.0f},    {1.0f, -1.0f, -1.0f},    {1.0f, 1.0f, -1.0f},    {-1.0f, 1.0f, -1.0f},
        {-10.0f, -10.0f, -10.0f}, {10.0f, -10.0f, -10.0f}, {10.0f, 10.0f, -10.0f}, {-10.0f, 10.0f, -10.0f},
    };
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(VectorNear(corners[i], expected[i], 1e-4f)) << "corner " << i;
}

TEST(FrustumTest, CornerWithZeroWBecomesOrigin)
{
    // w = x + 1: the corners with x = -1 have w = 0, the others w = 2.
    Matrix4x4f m;
    m.MakeIdentity();
    // This adds 4 to x before the divide. Corner 1 starts as (1, -1, -1), becomes (5, -1, -1) with
    // w = 2, and ends as (2.5, -0.5, -0.5). The corners with w = 0 have x = 3, so dividing them
    // would give infinity instead of the expected origin.
    m.Get(0, 3) = 4.0f;
    m.Get(3, 0) = 1.0f;
    m.Get(3, 3) = 1.0f;
    Vector3f corners[8];
    GetFrustumCornersFromMatrix(m, corners);
    for (int i : {0, 3, 4, 7})
        EXPECT_EQ(corners[i], Vector3f::Zero()) << "corner " << i;
    EXPECT_EQ(corners[1], Vector3f(2.5f, -0.5f, -0.5f));
    EXPECT_EQ(corners[6], Vector3f(2.5f, 0.5f, 0.5f));
}

TEST(FrustumTest, SplitFrustumCornersInterpolatesAndWorksInPlace)
{
    Vector3f corners[8];
    CameraCorners(corners);
    Vector3f slice[8];
    // Fractions run from 0 at the near face to 1 at the far face, so this slice is the whole
    // frustum.
    SplitFrustumCorners(corners, slice, 0.0f, 1.0f);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(VectorNear(slice[i], corners[i], 1e-5f)) << "corner " << i;

    // Near corner 0 moves a quarter of the way: -1 + 0.25 * (-9) = -3.25. Far corner 6 stops
    // halfway: 1 + 0.5 * 9 = 5.5 in x and y.
    SplitFrustumCorners(corners, slice, 0.25f, 0.5f);
    EXPECT_TRUE(VectorNear(slice[0], Vector3f(-3.25f, -3.25f, -3.25f), 1e-4f));
    EXPECT_TRUE(VectorNear(slice[6], Vector3f(5.5f, 5.5f, -5.5f), 1e-4f));

    // With input and output in one array, both ends of an edge must be read before either is
    // written. Otherwise the far result would start from the already moved near corner.
    SplitFrustumCorners(corners, corners, 0.25f, 0.5f);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], slice[i]) << "corner " << i;
}

TEST(FrustumTest, BoundingSphereOfWideSliceIsCentredOnFarFace)
{
    Vector3f corners[8];
    CameraCorners(corners);
    Vector3f center;
    float radius = 0.0f;
    BoundingSphereOfFrustumSlice(corners, center, radius);
    // The far face has a half diagonal of 10 * sqrt(2), about 14.14. The near corners are only
    // sqrt(81 + 2), about 9.11, from its centre, so the sphere around the far face already holds
    // them.
    EXPECT_TRUE(VectorNear(center, Vector3f(0.0f, 0.0f, -10.0f), 1e-4f));
    EXPECT_NEAR(radius, 10.0f * std::sqrt(2.0f), 1e-4f);
}

TEST(FrustumTest, BoundingSphereOfBoxSliceIsItsCircumsphere)
{
    Matrix4x4f projection, clipToWorld;
    projection.MakeOrthographic(-1.0f, 1.0f, -2.0f, 2.0f, 1.0f, 7.0f);
    InverseOfMatrix4x4(projection, clipToWorld);
    Vector3f corners[8];
    GetFrustumCornersFromMatrix(clipToWorld, corners);
    Vector3f center;
    float radius = 0.0f;
    BoundingSphereOfFrustumSlice(corners, center, radius);
    // The box has half sizes 1, 2 and 3 and its depth runs from -1 to -7, so the middle is at z =
    // -4. Here a sphere around one face would miss the opposite one.
    EXPECT_TRUE(VectorNear(center, Vector3f(0.0f, 0.0f, -4.0f), 1e-4f));
    EXPECT_NEAR(radius, std::sqrt(1.0f + 4.0f + 9.0f), 1e-4f);
}

// Slices of random perspective frusta in random poses: the sphere holds all
// eight corners and is never larger than the slice's longest diagonal.
TEST(FrustumTest, BoundingSphereHoldsRandomSlices)
{
    GeometryRandom random(8);
    for (int iteration = 0; iteration < 300; ++iteration)
    {
        Matrix4x4f projection, projectionInverse, clipToWorld;
        projection.MakePerspective(random.Range(10.0f, 150.0f), random.Range(0.3f, 3.0f), 0.1f, 100.0f);
        InverseOfMatrix4x4(projection, projectionInverse);
        // The inverse projection is applied first and the pose second, which takes clip space to
        // view space and then to world space.
        MatrixProduct4x4(RandomPose(random, 50.0f), projectionInverse, clipToWorld);
        Vector3f corners[8];
        GetFrustumCornersFromMatrix(clipToWorld, corners);
        // The start stays at or below 0.9 and the end is at least about 0.01 further, so the slice
        // keeps some depth and the random range is never reversed.
        const float a = random.Range(0.0f, 0.9f);
        SplitFrustumCorners(corners, corners, a, random.Range(a + 0.01f, 1.0f));

        Vector3f center;
        float radius = 0.0f;
        BoundingSphereOfFrustumSlice(corners, center, radius);
        ASSERT_TRUE(std::isfinite(radius)) << "iteration " << iteration;
        float diagonal = 0.0f;
        for (const Vector3f& p : corners)
            for (const Vector3f& q : corners)
                diagonal = std::max(diagonal, Magnitude(p - q));
        // Rounding error grows with the size of the slice; the constant part covers very small
        // slices.
        const float tolerance = 1e-4f * diagonal + 1e-3f;
        for (int i = 0; i < 8; ++i)
            ASSERT_LE(Magnitude(corners[i] - center), radius + tolerance) << "iteration " << iteration;
        ASSERT_LE(radius, diagonal + tolerance) << "iteration " << iteration;
    }
}

// A slice of zero depth whose far face is the smaller one: neither face
// sphere holds the other corners and the four corners are coplanar, so no
// sphere passes through them. The result must still be finite and hold them.
TEST(FrustumTest, BoundingSphereOfCoplanarCornersStaysFinite)
{
    Vector3f corners[8];
    const float nearHalf = 2.0f, farHalf = 1.0f;
    const float signs[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i)
    {
        corners[i] = Vector3f(signs[i][0] * nearHalf, signs[i][1] * nearHalf, 3.0f);
        corners[i + 4] = Vector3f(signs[i][0] * farHalf, signs[i][1] * farHalf, 3.0f);
    }
    Vector3f center;
    float radius = 0.0f;
    BoundingSphereOfFrustumSlice(corners, center, radius);
    ASSERT_TRUE(std::isfinite(center.x) && std::isfinite(center.y) && std::isfinite(center.z));
    ASSERT_TRUE(std::isfinite(radius));
    // Two corners of the near face and two of the far face; the containment check covers just
    // these four.
    const Vector3f used[4] = {corners[0], corners[3], corners[5], corners[7]};
    ExpectSphereHolds(center, radius, used, 4, 1e-5f);
}

TEST(FrustumTest, PyramidPoints)
{
    Matrix4x4f m;
    // The z scale of 2 stretches the distance of 4 to 8, so the base lies at z = 3 + 8 = 11. The
    // unscaled x and y reach 2 to each side of the apex at (1, 2, 3).
    m.SetTRS(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf::Identity(), Vector3f(1.0f, 1.0f, 2.0f));
    Vector3f points[5];
    GetPyramidPoints(m, 4.0f, 2.0f, points);
    EXPECT_EQ(points[0], Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(points[1], Vector3f(-1.0f, 0.0f, 11.0f));
    EXPECT_EQ(points[2], Vector3f(3.0f, 0.0f, 11.0f));
    EXPECT_EQ(points[3], Vector3f(3.0f, 4.0f, 11.0f));
    EXPECT_EQ(points[4], Vector3f(-1.0f, 4.0f, 11.0f));
}
