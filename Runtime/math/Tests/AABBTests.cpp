/*
 * Checks bounding boxes: point distance, containment, overlap, corner order, finiteness and
 * transforms. Two parameterised suites run tables of named cases, while the remaining tests build
 * their own boxes. The random transform test compares several routes to the same box with one
 * another instead of with stored numbers. Where a function reports failure through its return
 * value, the output box is filled beforehand so that the test can tell whether it was written.
 */
#include "Runtime/math/AABB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Tests/GeometryTestHelpers.h"
#include "Runtime/math/Tests/MathTestHelpers.h"

namespace
{
// One row of the point-distance table; the box itself is fixed in the test body.
struct PointBoxCase
{
    // Also becomes the suffix of the generated test name, so it must be unique within its table
    // and hold only characters that GoogleTest accepts in a name.
    const char* name;
    Vector3f point;
    // Squared distance from the point to the box, 0 inside or on a face.
    float expected;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const PointBoxCase& c, std::ostream* os)
{
    *os << c.name;
}
// Box centred at (1, 2, 3) with half sizes (1, 2, 3): x in [0, 2], y in [0, 4], z in [0, 6].
const PointBoxCase kPointBoxCases[] = {
    {"Inside", {1.5f, 1.0f, 5.0f}, 0.0f},
    {"OnFace", {2.0f, 2.0f, 3.0f}, 0.0f},
    {"BelowOneAxis", {1.0f, -3.0f, 3.0f}, 9.0f},
    {"AboveOneAxis", {1.0f, 2.0f, 8.0f}, 4.0f},
    {"CornerRegion", {-1.0f, 6.0f, 7.0f}, 1.0f + 4.0f + 1.0f},
};
class SqrDistancePointAABBTest : public testing::TestWithParam<PointBoxCase>
{
};
// Each axis adds the square of how far the point lies outside that axis range. For CornerRegion,
// (-1, 6, 7) is 1 below x, 2 above y and 1 above z, giving 1 + 4 + 1 = 6.
TEST_P(SqrDistancePointAABBTest, SumsSquaredExcessPerAxis)
{
    const AABB box(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(SqrDistancePointAABB(GetParam().point, box), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Bounds, SqrDistancePointAABBTest, testing::ValuesIn(kPointBoxCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// One pair of boxes with the answer expected from each kind of test.
struct BoxPairCase
{
    const char* name;
    AABB a;
    AABB b;
    // Containment is directional: true only when a lies within b, where touching a wall from
    // inside still counts.
    bool aInsideB;
    // Strict overlap, which needs shared depth on all three axes.
    bool intersect;
    // Overlap that also accepts a shared face, edge or corner.
    bool inclusive;
};
void PrintTo(const BoxPairCase& c, std::ostream* os)
{
    *os << c.name;
}
// Must stay above kBoxPairCases, which copies it: objects in one source file are initialised in
// order of definition, so a table placed first could copy a box that is not yet constructed.
const AABB kUnitBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
// SharedFace has x ranges [-1, 1] and [1, 3], which meet only at x = 1, so just the inclusive test
// accepts it. FlatBoxOnFace has no thickness in x: it counts as inside, yet it has no depth for
// the strict test to find.
const BoxPairCase kBoxPairCases[] = {
    {"SharedFace", kUnitBox, AABB({2.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}), false, false, true},
    {"SharedCorner", kUnitBox, AABB({2.0f, 2.0f, 2.0f}, {1.0f, 1.0f, 1.0f}), false, false, true},
    {"Overlapping", kUnitBox, AABB({1.5f, 0.5f, -0.5f}, {1.0f, 1.0f, 1.0f}), false, true, true},
    {"ApartOnOneAxis", kUnitBox, AABB({0.0f, 0.0f, 2.5f}, {1.0f, 1.0f, 1.0f}), false, false, false},
    {"Identical", kUnitBox, kUnitBox, true, true, true},
    {"InsideTouchingWall", AABB({0.5f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}), kUnitBox, true, true, true},
    {"ContainsTheOther", kUnitBox, AABB({0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}), false, true, true},
    {"FlatBoxOnFace", AABB({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 1.0f}), kUnitBox, true, false, true},
};
class BoxPairTest : public testing::TestWithParam<BoxPairCase>
{
};
TEST_P(BoxPairTest, ClassifiesBothForms)
{
    const BoxPairCase& c = GetParam();
    EXPECT_EQ(IsAABBInside(c.a, c.b), c.aInsideB);
    EXPECT_EQ(IntersectAABBAABB(c.a, c.b), c.intersect);
    // The swapped call checks that the strict test does not depend on argument order.
    EXPECT_EQ(IntersectAABBAABB(c.b, c.a), c.intersect);
    EXPECT_EQ(IntersectAABBAABBInclusive(c.a, c.b), c.inclusive);
    // The corner form treats touching as overlapping, like the inclusive test.
    EXPECT_EQ(MinMaxAABBOverlap(MinMaxAABB(c.a), MinMaxAABB(c.b)), c.inclusive);
}
INSTANTIATE_TEST_SUITE_P(Bounds, BoxPairTest, testing::ValuesIn(kBoxPairCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });
} // namespace

// Any one of the six floats at infinity or NaN makes the box non-finite; the
// largest finite float and denormals do not.
TEST(AABBTest, IsFiniteRejectsAnInfinityOrNaNInAnyOfTheSixFloats)
{
    EXPECT_TRUE(AABB::IsFinite(AABB(Vector3f(1, -2, 3), Vector3f(0.5f, 0, 4))));
    EXPECT_TRUE(AABB::IsFinite(AABB(Vector3f(std::numeric_limits<float>::max(), 0, 0),
                                    Vector3f(std::numeric_limits<float>::denorm_min(), 0, 0))));
    const float bad[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    // Slots 0 to 2 go into the centre and 3 to 5 into the extent, so three bad values in six slots
    // give 18 boxes, each with a single bad float.
    for (float value : bad)
        for (int slot = 0; slot < 6; ++slot)
        {
            float f[6] = {1, 2, 3, 4, 5, 6};
            f[slot] = value;
            EXPECT_FALSE(AABB::IsFinite(AABB(Vector3f(f[0], f[1], f[2]), Vector3f(f[3], f[4], f[5]))))
                << "slot " << slot << " value " << value;
        }
}

TEST(AABBTest, CornersComeInXFastestOrder)
{
    Vector3f corners[8];
    GetAABBCorners(AABB(Vector3f(10.0f, 20.0f, 30.0f), Vector3f(1.0f, 2.0f, 3.0f)), corners);
    for (int i = 0; i < 8; ++i)
    {
        // Bit 0 of the index picks the x side, bit 1 the y side and bit 2 the z side. Corner 5 is
        // binary 101, so it is (11, 18, 33).
        const Vector3f expected((i & 1) ? 11.0f : 9.0f, (i & 2) ? 22.0f : 18.0f, (i & 4) ? 33.0f : 27.0f);
        EXPECT_EQ(corners[i], expected) << "corner " << i;
    }
}

TEST(AABBTest, IntersectMinMaxAABBGivesSharedPartOrLeavesOutAlone)
{
    const MinMaxAABB a(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(4.0f, 4.0f, 4.0f));
    // Against a this leaves x in [2, 4] and y in [0, 3], while z only touches at 4. The result is
    // a flat box and still counts as an intersection.
    const MinMaxAABB b(Vector3f(2.0f, -1.0f, 4.0f), Vector3f(6.0f, 3.0f, 9.0f));
    MinMaxAABB out;
    ASSERT_TRUE(IntersectMinMaxAABB(a, b, out));
    EXPECT_EQ(out.m_Min, Vector3f(2.0f, 0.0f, 4.0f));
    EXPECT_EQ(out.m_Max, Vector3f(4.0f, 3.0f, 4.0f));

    const MinMaxAABB apart(Vector3f(5.0f, 0.0f, 0.0f), Vector3f(6.0f, 1.0f, 1.0f));
    const MinMaxAABB sentinel(Vector3f(7.0f, 7.0f, 7.0f), Vector3f(8.0f, 8.0f, 8.0f));
    // Known values go in first, so a write on the failing path would show in the comparisons
    // below.
    out = sentinel;
    EXPECT_FALSE(IntersectMinMaxAABB(a, apart, out));
    EXPECT_EQ(out.m_Min, sentinel.m_Min);
    EXPECT_EQ(out.m_Max, sentinel.m_Max);
}

// Random boxes through random affine matrices (rotation, non-uniform and
// negative scale, translation): the fast form must give the corner-exact box,
// hold every transformed corner, and agree with the corner form and with the
// position-rotation forms.
TEST(AABBTest, TransformsAgreeWithTransformedCorners)
{
    GeometryRandom random(1140);
    for (int iteration = 0; iteration < 500; ++iteration)
    {
        const AABB box(random.InCube(10.0f),
                       Vector3f(random.Range(0.0f, 3.0f), random.Range(0.0f, 3.0f), random.Range(0.0f, 3.0f)));
        const Quaternionf rotation = random.Rotation();
        const Vector3f position = random.InCube(20.0f);
        const Vector3f scale(random.Range(-3.0f, 3.0f), random.Range(-3.0f, 3.0f), random.Range(-3.0f, 3.0f));
        Matrix4x4f m;
        m.SetTRS(position, rotation, scale);

        AABB fast, slow;
        TransformAxisAlignedBox(box, m, fast);
        TransformAxisAlignedBoxSlow(box, m, slow);
        ASSERT_TRUE(VectorNear(fast.m_Center, slow.m_Center, 1e-3f)) << "iteration " << iteration;
        ASSERT_TRUE(VectorNear(fast.m_Extent, slow.m_Extent, 1e-3f)) << "iteration " << iteration;

        Vector3f corners[8];
        GetAABBCorners(box, corners);
        // The distance below is compared with exactly 0, so the box is grown by the tolerance
        // first; otherwise a corner that rounding puts just outside would fail.
        const AABB grown(fast.m_Center, fast.m_Extent + Vector3f(1e-3f, 1e-3f, 1e-3f));
        for (const Vector3f& corner : corners)
            ASSERT_EQ(SqrDistancePointAABB(m.MultiplyPoint3(corner), grown), 0.0f) << "iteration " << iteration;

        MinMaxAABB cornerForm;
        // This form stores minimum and maximum, so it is compared with the corners of the slow
        // result and not with its centre and extent.
        TransformMinMaxAABB(MinMaxAABB(box), m, cornerForm);
        ASSERT_TRUE(VectorNear(cornerForm.m_Min, slow.GetMin(), 1e-3f)) << "iteration " << iteration;
        ASSERT_TRUE(VectorNear(cornerForm.m_Max, slow.GetMax(), 1e-3f)) << "iteration " << iteration;

        // The position-rotation forms take no scale, so their reference matrices are built from
        // rotation and translation alone; m, which is scaled, would give a different box.
        Matrix4x4f rigid, rigidInverse;
        rigid.FromRotationTranslation(rotation, position);
        rigidInverse.SetTRInverse(position, rotation);
        AABB byPose, expected;
        TransformAABBByPositionRotation(box, position, rotation, byPose);
        TransformAxisAlignedBox(box, rigid, expected);
        ASSERT_TRUE(VectorNear(byPose.m_Center, expected.m_Center, 1e-3f)) << "iteration " << iteration;
        ASSERT_TRUE(VectorNear(byPose.m_Extent, expected.m_Extent, 1e-3f)) << "iteration " << iteration;
        InverseTransformAABBByPositionRotation(box, position, rotation, byPose);
        TransformAxisAlignedBox(box, rigidInverse, expected);
        ASSERT_TRUE(VectorNear(byPose.m_Center, expected.m_Center, 1e-3f)) << "iteration " << iteration;
        ASSERT_TRUE(VectorNear(byPose.m_Extent, expected.m_Extent, 1e-3f)) << "iteration " << iteration;
    }
}

TEST(AABBTest, TransformMinMaxAABBKeepsEmptyBoxEmpty)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf::Identity(), Vector3f(2.0f, 2.0f, 2.0f));
    // Starts as a non-empty box, so the checks below pass only if the call really writes the empty
    // result.
    MinMaxAABB out(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    TransformMinMaxAABB(MinMaxAABB(), m, out);
    EXPECT_TRUE(out.IsEmpty());
    // The bounds must equal those of a default box exactly: neither the scale of 2 nor the offset
    // may leave a trace on them.
    EXPECT_EQ(out.m_Min, MinMaxAABB().m_Min);
    EXPECT_EQ(out.m_Max, MinMaxAABB().m_Max);
}

TEST(AABBTest, RendererBoundsRejectZeroExtentAndMoveIntoTransformSpace)
{
    AABB out(Vector3f(1.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // Rejection here overwrites out with a zero box, unlike IntersectMinMaxAABB, which leaves its
    // output alone when it returns false.
    EXPECT_FALSE(AcceptRendererBounds(AABB(Vector3f(5.0f, 0.0f, 0.0f), Vector3f::Zero()), out));
    EXPECT_EQ(out.m_Center, Vector3f::Zero());
    EXPECT_EQ(out.m_Extent, Vector3f::Zero());

    // Renderer at (5, 0, 0); the transform sits at (2, 0, 0) with scale 2.
    Matrix4x4f rendererMatrix, transformMatrix, worldToLocal;
    rendererMatrix.MakeTranslation(Vector3f(5.0f, 0.0f, 0.0f));
    transformMatrix.SetTRS(Vector3f(2.0f, 0.0f, 0.0f), Quaternionf::Identity(), Vector3f(2.0f, 2.0f, 2.0f));
    ASSERT_TRUE(InverseOfAffine(transformMatrix, worldToLocal));
    // The unit box lands at x = 5 in world space. In the transform's space its centre is (5 - 2) /
    // 2 = 1.5 and its extent 1 / 2 = 0.5.
    ASSERT_TRUE(RendererBoundsInTransformSpace(AABB(Vector3f::Zero(), Vector3f(1.0f, 1.0f, 1.0f)), rendererMatrix,
                                               worldToLocal, out));
    EXPECT_TRUE(VectorNear(out.m_Center, Vector3f(1.5f, 0.0f, 0.0f), 1e-6f));
    EXPECT_TRUE(VectorNear(out.m_Extent, Vector3f(0.5f, 0.5f, 0.5f), 1e-6f));
}
