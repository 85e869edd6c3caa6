/*
 * Tests culling of boxes and spheres against planes, in the plain, bit mask and packed four-lane
 * forms, and the crossing of a segment with a plane. Tables of named cases cover touching, tilted
 * and parallel planes, and further tests cover padding, empty sets and mask bits. A randomized
 * test then holds all culling forms to one brute-force answer. Throughout, a point is inside a
 * plane when dot(normal, point) + d is not negative.
 */
#include "Runtime/math/Plane.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Runtime/math/AABB.h"
#include "Runtime/math/Frustum.h"
#include "Runtime/math/Tests/GeometryTestHelpers.h"
#include "Runtime/math/Tests/MathTestHelpers.h"

namespace
{
// Unit box at the origin against single planes.
struct BoxPlaneCase
{
    // Becomes part of the gtest test name, so it must be unique within its table and use only
    // letters, digits and underscores.
    const char* name;
    Plane plane;
    bool expected;
};
// gtest finds this overload by argument-dependent lookup and prints the name in failures; without
// it the parameter would appear as raw bytes.
void PrintTo(const BoxPlaneCase& c, std::ostream* os)
{
    *os << c.name;
}
// The box reaches |x| + |y| + |z| of the normal from its center. For the tilted normal (-1, -1, 0)
// that is 2, so d = -2.5 leaves its best corner at -0.5, outside, while d = 2 puts it at 4. At d =
// -1 - 1e-4 the corner x = 1 just misses.
const BoxPlaneCase kBoxPlaneCases[] = {
    {"WhollyInside", Plane(1.0f, 0.0f, 0.0f, 5.0f), true},
    {"Straddling", Plane(1.0f, 0.0f, 0.0f, 0.5f), true},
    {"TouchingFromInnerSide", Plane(1.0f, 0.0f, 0.0f, 1.0f), true},
    {"JustOutside", Plane(1.0f, 0.0f, 0.0f, -1.0f - 1e-4f), false},
    {"WhollyOutsideTiltedPlane", Plane(-1.0f, -1.0f, 0.0f, -2.5f), false},
    {"TiltedPlaneReachingCorner", Plane(-1.0f, -1.0f, 0.0f, 2.0f), true},
};
class BoxPlaneTest : public testing::TestWithParam<BoxPlaneCase>
{
};
TEST_P(BoxPlaneTest, ReportsWhetherAnyPartIsInside)
{
    const AABB box(Vector3f::Zero(), Vector3f(1.0f, 1.0f, 1.0f));
    // The first plane accepts the whole box, so the answer rests on the second and a loop that
    // stopped early would be noticed.
    const Plane planes[2] = {Plane(0.0f, 1.0f, 0.0f, 10.0f), GetParam().plane};
    EXPECT_EQ(IntersectAABBPlanes(box, planes, 2), GetParam().expected);
    OptimizedPlaneGroup groups[1];
    // The packed test takes the padded lane count returned here, 4 for two planes, not the number
    // of planes.
    const int padded = PrepareOptimizedPlanes(planes, 2, groups);
    EXPECT_EQ(IntersectAABBOptimizedPlanes(box, groups, padded), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Bounds, BoxPlaneTest, testing::ValuesIn(kBoxPlaneCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct SegmentCase
{
    const char* name;
    Vector3f p0;
    Vector3f p1;
    bool hits;
    Vector3f expected;
};
void PrintTo(const SegmentCase& c, std::ostream* os)
{
    *os << c.name;
}
// Against the plane y = 1 (normal up).
const SegmentCase kSegmentCases[] = {
    {"CrossesMidway", {0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 0.0f}, true, {1.0f, 1.0f, 0.0f}},
    {"EndPointOnPlane", {3.0f, 0.0f, 1.0f}, {5.0f, 1.0f, -1.0f}, true, {5.0f, 1.0f, -1.0f}},
    {"StartPointOnPlane", {3.0f, 1.0f, 1.0f}, {5.0f, 4.0f, -1.0f}, true, {3.0f, 1.0f, 1.0f}},
    {"CrossesDownwards", {0.0f, 3.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, true, {0.0f, 1.0f, 0.0f}},
    {"StopsShort", {0.0f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f}, false, {}},
    {"StartsPast", {0.0f, 2.0f, 0.0f}, {0.0f, 3.0f, 0.0f}, false, {}},
    {"ParallelOnPlane", {0.0f, 1.0f, 0.0f}, {4.0f, 1.0f, 0.0f}, false, {}},
    {"NearlyParallel", {0.0f, 0.9999995f, 0.0f}, {4.0f, 1.0000005f, 0.0f}, false, {}},
};
class SegmentPlaneTest : public testing::TestWithParam<SegmentCase>
{
};
TEST_P(SegmentPlaneTest, FindsCrossingWithinSegment)
{
    const SegmentCase& c = GetParam();
    // A value no case produces. On a miss the output must still hold it, so callers keep what they
    // had.
    const Vector3f untouched(-7.0f, -7.0f, -7.0f);
    Vector3f out = untouched;
    // In the midway case the end points lie at -1 and +1 from the plane, so the crossing is
    // halfway, at (1, 1, 0). End points on the plane count as hits, but a segment almost parallel
    // to it is a miss even though its ends lie on opposite sides.
    ASSERT_EQ(IntersectSegmentPlane(c.p0, c.p1, Plane(0.0f, 1.0f, 0.0f, -1.0f), out), c.hits);
    EXPECT_EQ(out, c.hits ? c.expected : untouched);
}
INSTANTIATE_TEST_SUITE_P(Bounds, SegmentPlaneTest, testing::ValuesIn(kSegmentCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Each component has its own range of ten, so a swapped component or lane shows up in the value:
// plane 3 is (3, 13, 23, 33).
Plane NumberedPlane(int i)
{
    return Plane(static_cast<float>(i), 10.0f + i, 20.0f + i, 30.0f + i);
}
} // namespace

TEST(PlaneTest, PrepareOptimizedPlanesPadsWithTheLastPlane)
{
    Plane planes[6];
    for (int i = 0; i < 6; ++i)
        planes[i] = NumberedPlane(i);
    OptimizedPlaneGroup groups[2];
    ASSERT_EQ(PrepareOptimizedPlanes(planes, 6, groups), 8);
    // Six planes need two groups of four, and the two spare lanes repeat plane 5. Repeating a
    // plane cannot change a culling result, whereas stale lanes could.
    const int expectedPlane[8] = {0, 1, 2, 3, 4, 5, 5, 5};
    for (int i = 0; i < 8; ++i)
    {
        const OptimizedPlaneGroup& g = groups[i / 4];
        const Plane expected = NumberedPlane(expectedPlane[i]);
        EXPECT_EQ(Plane(g.x[i % 4], g.y[i % 4], g.z[i % 4], g.d[i % 4]).normal, expected.normal) << "lane " << i;
        EXPECT_EQ(g.d[i % 4], expected.d) << "lane " << i;
    }

    Plane many[12];
    for (int i = 0; i < 12; ++i)
        many[i] = NumberedPlane(i);
    OptimizedPlaneGroup manyGroups[3];
    // Pairs of plane count and expected lane count, rounded up to a multiple of 4; zero and
    // negative counts give 0.
    const int counts[][2] = {{1, 4}, {4, 4}, {5, 8}, {9, 12}, {12, 12}, {0, 0}, {-5, 0}};
    for (const auto& c : counts)
        EXPECT_EQ(PrepareOptimizedPlanes(many, c[0], manyGroups), c[1]) << "count " << c[0];
}

TEST(PlaneTest, EmptyPlaneSetsAndMasksAcceptEverything)
{
    const AABB box(Vector3f(100.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // The box ends at x = 101, which gives 101 - 200 = -99, so this plane rejects it whenever it
    // is tested. The true results below can therefore only come from empty sets.
    const Plane rejecting(1.0f, 0.0f, 0.0f, -200.0f);
    OptimizedPlaneGroup group;
    PrepareOptimizedPlanes(&rejecting, 1, &group);
    EXPECT_TRUE(IntersectAABBPlanes(box, &rejecting, 0));
    EXPECT_TRUE(IntersectAABBPlanes(box, &rejecting, -3));
    EXPECT_TRUE(IntersectAABBPlaneMask(box, &rejecting, 0));
    EXPECT_TRUE(IntersectAABBOptimizedPlanes(box, &group, 0));
    EXPECT_TRUE(IntersectSphereOptimizedPlanes(box.m_Center, 1.0f, &group, 0));
    // With all four lanes used the same data is rejected, which shows that the zero count made the
    // difference.
    EXPECT_FALSE(IntersectAABBOptimizedPlanes(box, &group, 4));
    EXPECT_FALSE(IntersectSphereOptimizedPlanes(box.m_Center, 1.0f, &group, 4));
    EXPECT_EQ(DistanceInsideNearestPlane(box.m_Center, &rejecting, 0), 0.0f);
}

TEST(PlaneTest, PlaneMaskTestsOnlyTheSelectedPlanes)
{
    const AABB box(Vector3f::Zero(), Vector3f(1.0f, 1.0f, 1.0f));
    Plane planes[32];
    for (Plane& p : planes)
        p = Plane(0.0f, 1.0f, 0.0f, 5.0f);      // accepting
    // Rejecting planes sit at bit 1 and at bit 31, the highest, to catch a loop or shift that
    // misses the last plane.
    planes[1] = Plane(1.0f, 0.0f, 0.0f, -3.0f); // rejecting
    planes[31] = Plane(1.0f, 0.0f, 0.0f, -3.0f);
    EXPECT_TRUE(IntersectAABBPlaneMask(box, planes, 0x1u | 0x4u));
    EXPECT_FALSE(IntersectAABBPlaneMask(box, planes, 0x2u));
    EXPECT_FALSE(IntersectAABBPlaneMask(box, planes, 0x80000000u));
    // Every bit except 1 and 31, so the 30 accepting planes are tested and both rejecting ones are
    // skipped.
    EXPECT_TRUE(IntersectAABBPlaneMask(box, planes, 0x7FFFFFFDu));
}

TEST(PlaneTest, DistanceInsideNearestPlane)
{
    const Plane planes[3] = {Plane(1.0f, 0.0f, 0.0f, 0.0f), Plane(0.0f, 1.0f, 0.0f, 0.0f),
                             Plane(0.0f, 0.0f, 1.0f, 0.0f)};
    const struct
    {
        Vector3f point;
        float expected;
    } cases[] = {
        {{1.0f, 2.0f, 3.0f}, 0.0f},   // inside all
        {{-2.0f, 2.0f, 3.0f}, 2.0f},  // outside one
        {{-2.0f, -0.5f, 3.0f}, 0.5f}, // outside two: the one it is least outside of
        {{0.0f, 0.0f, 0.0f}, 0.0f},   // on all three
    };
    // Planes the point is inside of do not pull the result down to 0: (-2, 2, 3) is inside two of
    // the three and still gives 2.
    for (const auto& c : cases)
        EXPECT_EQ(DistanceInsideNearestPlane(c.point, planes, 3), c.expected);
}

// Random boxes and spheres against random frusta and against random plane sets
// of every count from 1 to 9: the plane tests must match a test of the box's
// corners (a box is wholly outside a plane exactly when all its corners are),
// and the packed forms must match the plain form.
TEST(PlaneTest, CullingMatchesCornerReference)
{
    GeometryRandom random(6);
    for (int iteration = 0; iteration < 400; ++iteration)
    {
        Plane planes[9];
        int count;
        if (iteration % 2 == 0)
        {
            Matrix4x4f projection, pose, clipToWorld;
            projection.MakePerspective(random.Range(20.0f, 120.0f), random.Range(0.5f, 2.0f), 0.3f, 50.0f);
            Matrix4x4f projectionInverse;
            ASSERT_TRUE(InverseOfMatrix4x4(projection, projectionInverse));
            pose = RandomPose(random, 10.0f);
            // The inverse projection takes the clip cube to view space and the pose then takes it
            // to the world, so the corners and planes below are in world space.
            MatrixProduct4x4(pose, projectionInverse, clipToWorld);
            Vector3f corners[8];
            GetFrustumCornersFromMatrix(clipToWorld, corners);
            Plane frustum[6];
            PlanesFromFrustumCorners(corners, frustum);
            for (int i = 0; i < 6; ++i)
                planes[i] = frustum[i];
            count = 6;
        }
        else
        {
            // Only odd iterations come here, yet all counts occur, since odd numbers run through
            // every remainder modulo 9: iteration 9 gives 1 plane and iteration 17 gives 9.
            count = 1 + iteration % 9;
            for (int i = 0; i < count; ++i)
            {
                // The small offset keeps a zero draw from reaching Normalize, which could not give
                // it a direction.
                const Vector3f n = Normalize(random.InCube(1.0f) + Vector3f(0.0f, 0.0f, 1e-3f));
                planes[i] = Plane(n, random.Range(-15.0f, 15.0f));
            }
        }
        // Half extents may go down to 0, so flat boxes and single points are covered as well.
        const AABB box(random.InCube(30.0f),
                       Vector3f(random.Range(0.0f, 8.0f), random.Range(0.0f, 8.0f), random.Range(0.0f, 8.0f)));
        Vector3f corners[8];
        GetAABBCorners(box, corners);
        bool expectedBox = true;
        for (int i = 0; i < count; ++i)
        {
            bool allOutside = true;
            // The strict comparison means a corner lying on the plane keeps the box, matching the
            // touching case in the table above.
            for (const Vector3f& corner : corners)
                allOutside &= planes[i].GetDistanceToPoint(corner) < 0.0f;
            // One plane with all corners outside rejects the box. A box that misses the frustum
            // but is not wholly outside any single plane is still accepted, and the functions must
            // agree with that.
            expectedBox &= !allOutside;
        }
        const float radius = random.Range(0.0f, 8.0f);
        bool expectedSphere = true;
        // The center distance can be compared with the radius directly because the normals have
        // unit length.
        for (int i = 0; i < count; ++i)
            expectedSphere &= !(planes[i].GetDistanceToPoint(box.m_Center) < -radius);

        // Three groups give 12 lanes, enough for the largest count of 9 after padding.
        OptimizedPlaneGroup groups[3];
        const int padded = PrepareOptimizedPlanes(planes, count, groups);
        ASSERT_EQ(IntersectAABBPlanes(box, planes, count), expectedBox) << "iteration " << iteration;
        // Sets the lowest count bits, so six planes give 0x3F and the mask form tests the same
        // planes as the others.
        ASSERT_EQ(IntersectAABBPlaneMask(box, planes, (1u << count) - 1u), expectedBox) << "iteration " << iteration;
        ASSERT_EQ(IntersectAABBOptimizedPlanes(box, groups, padded), expectedBox) << "iteration " << iteration;
        ASSERT_EQ(IntersectSphereOptimizedPlanes(box.m_Center, radius, groups, padded), expectedSphere)
            << "iteration " << iteration;
        // Random sets that happen to have six planes come here too, as in iteration 5, so the full
        // test is not limited to real frusta.
        if (count == 6)
        {
            Plane six[6];
            for (int i = 0; i < 6; ++i)
                six[i] = planes[i];
            ASSERT_EQ(IntersectAABBFrustumFull(box, six), expectedBox) << "iteration " << iteration;
        }
    }
}
