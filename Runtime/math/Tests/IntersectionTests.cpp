#include "Runtime/math/Intersection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "Runtime/math/AABB.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Tests/GeometryTestHelpers.h"
#include "Runtime/math/Tests/MathTestHelpers.h"

namespace
{
struct RayCase
{
    const char* name;
    Vector3f origin;
    Vector3f direction;
    bool hits;
    float distance;
};
void PrintTo(const RayCase& c, std::ostream* os)
{
    *os << c.name;
}
// Against the triangle (0,0,0), (1,0,0), (0,1,0) in the z = 0 plane.
const RayCase kRayCases[] = {
    {"Inside", {0.25f, 0.25f, 5.0f}, {0.0f, 0.0f, -1.0f}, true, 5.0f},
    {"FromBehindTwoSided", {0.25f, 0.25f, -2.0f}, {0.0f, 0.0f, 1.0f}, true, 2.0f},
    {"EdgeAlongSecondSide", {0.0f, 0.5f, 5.0f}, {0.0f, 0.0f, -1.0f}, true, 5.0f},
    {"EdgeAlongFirstSide", {0.5f, 0.0f, 5.0f}, {0.0f, 0.0f, -1.0f}, true, 5.0f},
    {"HypotenuseEdge", {0.5f, 0.5f, 5.0f}, {0.0f, 0.0f, -1.0f}, true, 5.0f},
    {"Vertex", {1.0f, 0.0f, 5.0f}, {0.0f, 0.0f, -1.0f}, true, 5.0f},
    {"UnnormalisedDirection", {0.25f, 0.25f, 5.0f}, {0.0f, 0.0f, -2.0f}, true, 2.5f},
    {"OutsideBeyondHypotenuse", {0.6f, 0.6f, 5.0f}, {0.0f, 0.0f, -1.0f}, false, 0.0f},
    {"OutsideNegativeSide", {-0.1f, 0.5f, 5.0f}, {0.0f, 0.0f, -1.0f}, false, 0.0f},
    {"TriangleBehindOrigin", {0.25f, 0.25f, 5.0f}, {0.0f, 0.0f, 1.0f}, false, 0.0f},
    {"ParallelInPlane", {-1.0f, 0.25f, 0.0f}, {1.0f, 0.0f, 0.0f}, false, 0.0f},
    {"NearlyParallel", {-1.0f, 0.25f, 1e-7f}, {1.0f, 0.0f, -1e-7f}, false, 0.0f},
};
class RayTriangleTest : public testing::TestWithParam<RayCase>
{
};
TEST_P(RayTriangleTest, HitsIncludingEdges)
{
    const RayCase& c = GetParam();
    float distance = -1.0f;
    ASSERT_EQ(IntersectRayTriangle(c.origin, c.direction, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f),
                                   Vector3f(0.0f, 1.0f, 0.0f), &distance),
              c.hits);
    if (c.hits)
        EXPECT_FLOAT_EQ(distance, c.distance);
    else
        EXPECT_EQ(distance, -1.0f);
}
INSTANTIATE_TEST_SUITE_P(Bounds, RayTriangleTest, testing::ValuesIn(kRayCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Exact distance from a point to the box under a matrix whose axes are at right
// angles: such a matrix maps the nearest local point to the nearest world point.
float DistanceToBoxWithOrthogonalAxes(const Vector3f& point, const AABB& localBox, const Matrix4x4f& m)
{
    Matrix4x4f inverse;
    InverseOfAffine(m, inverse);
    const Vector3f local = inverse.MultiplyPoint3(point);
    Vector3f nearest;
    for (int i = 0; i < 3; ++i)
    {
        const float low = localBox.m_Center[i] - localBox.m_Extent[i];
        const float high = localBox.m_Center[i] + localBox.m_Extent[i];
        nearest[i] = local[i] < low ? low : (local[i] > high ? high : local[i]);
    }
    return Magnitude(point - m.MultiplyPoint3(nearest));
}
} // namespace

TEST(IntersectionTest, SphereAgainstBoxExcludesTouching)
{
    const AABB box(Vector3f::Zero(), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(IntersectSphereAABB(Vector3f(3.0f, 0.0f, 0.0f), 2.0f, box));
    EXPECT_TRUE(IntersectSphereAABB(Vector3f(3.0f, 0.0f, 0.0f), 2.001f, box));
    EXPECT_TRUE(IntersectSphereAABB(Vector3f(0.5f, 0.0f, 0.0f), 0.1f, box));
    EXPECT_FALSE(IntersectSphereAABB(Vector3f(2.0f, 2.0f, 0.0f), 1.4f, box)); // corner is sqrt(2) away
}

TEST(IntersectionTest, TriangleArea)
{
    EXPECT_FLOAT_EQ(TriangleArea(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(4.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 5.0f)),
                    6.0f);
    EXPECT_EQ(TriangleArea(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), Vector3f(2.0f, 2.0f, 2.0f)), 0.0f);
}

// Random spheres against boxes under rigid, uniformly scaled and non-uniformly
// scaled (orthogonal) matrices, each with its kind bits, against the exact
// distance. Cases within a whisker of touching are skipped: float rounding
// decides those either way.
TEST(IntersectionTest, SphereTransformedBoxMatchesExactDistance)
{
    GeometryRandom random(140);
    int hits = 0, misses = 0;
    for (int iteration = 0; iteration < 900; ++iteration)
    {
        const int kind = iteration % 3; // 0 rigid, 1 uniform scale, 2 general
        Vector3f scale(1.0f, 1.0f, 1.0f);
        if (kind == 1)
            scale = Vector3f(1.0f, 1.0f, 1.0f) * random.Range(0.2f, 4.0f);
        else if (kind == 2)
            scale = Vector3f(random.Range(0.2f, 4.0f), random.Range(-4.0f, -0.2f), random.Range(0.2f, 4.0f));
        Matrix4x4f m;
        m.SetTRS(random.InCube(5.0f), random.Rotation(), scale);
        const AABB box(random.InCube(2.0f),
                       Vector3f(random.Range(0.0f, 2.0f), random.Range(0.0f, 2.0f), random.Range(0.0f, 2.0f)));
        const Vector3f center = random.InCube(10.0f);
        const float radius = random.Range(0.0f, 8.0f);
        const float distance = DistanceToBoxWithOrthogonalAxes(center, box, m);
        if (std::fabs(distance - radius) < 1e-3f)
            continue;
        const bool expected = distance < radius;
        (expected ? hits : misses) += 1;
        ASSERT_EQ(IntersectSphereTransformedAABB(box, m, kind, center, radius), expected)
            << "iteration " << iteration << " distance " << distance << " radius " << radius;
    }
    EXPECT_GT(hits, 100); // both answers are exercised
    EXPECT_GT(misses, 100);
}

// A sheared box: its slanted faces, not its axes, separate it from the sphere.
TEST(IntersectionTest, SphereAgainstShearedBoxUsesFaceNormals)
{
    Matrix4x4f shear;
    shear.MakeIdentity();
    shear.Get(0, 1) = 1.0f; // the y axis leans towards +x: x in [y - 1, y + 1]
    const AABB box(Vector3f::Zero(), Vector3f(1.0f, 1.0f, 1.0f));
    const Vector3f center(-1.5f, 1.0f, 0.0f); // 1.06 from the slanted face
    EXPECT_FALSE(IntersectSphereTransformedAABB(box, shear, kSphereBoxGeneralMatrix, center, 0.9f));
    EXPECT_TRUE(IntersectSphereTransformedAABB(box, shear, kSphereBoxGeneralMatrix, center, 1.2f));
}

// With a skewed matrix the test may answer true for a sphere that misses, but
// never false for one that touches: any box point inside the sphere forces true.
TEST(IntersectionTest, SphereAgainstSkewedBoxHasNoFalseNegatives)
{
    GeometryRandom random(2144);
    for (int iteration = 0; iteration < 300; ++iteration)
    {
        Matrix4x4f m;
        m.SetTRS(random.InCube(3.0f), random.Rotation(),
                 Vector3f(random.Range(0.3f, 3.0f), random.Range(0.3f, 3.0f), random.Range(0.3f, 3.0f)));
        Matrix4x4f skew;
        skew.MakeIdentity();
        skew.Get(0, 1) = random.Range(-1.0f, 1.0f);
        skew.Get(1, 2) = random.Range(-1.0f, 1.0f);
        MatrixProduct4x4(m, skew, m);
        const AABB box(random.InCube(1.0f),
                       Vector3f(random.Range(0.1f, 2.0f), random.Range(0.1f, 2.0f), random.Range(0.1f, 2.0f)));
        const Vector3f center = random.InCube(8.0f);
        const float radius = random.Range(0.5f, 4.0f);

        bool touched = false;
        for (int sample = 0; sample < 64 && !touched; ++sample)
        {
            const Vector3f local = box.m_Center + Scale(box.m_Extent, random.InCube(1.0f));
            touched = SqrMagnitude(m.MultiplyPoint3(local) - center) < radius * radius * 0.99f;
        }
        if (touched)
        {
            ASSERT_TRUE(IntersectSphereTransformedAABB(box, m, kSphereBoxGeneralMatrix, center, radius))
                << "iteration " << iteration;
        }
    }
}
