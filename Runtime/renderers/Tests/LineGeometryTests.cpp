/*
 * Checks the vertex strips built for lines, the miter at a joint, and the shared, versioned
 * parameter block that shapes them. Strip tests go through BuildChecked, which asks for the vertex
 * count, builds into a guarded buffer and hands the vertices back for closer checks. Nothing is
 * drawn: expected values are worked out by hand for a viewer at the origin. The parameter tests
 * cover copying on write, the width setters and reading two stored versions.
 */
#include "Runtime/renderers/LineGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/memory/MemoryManager.h"
#include "Runtime/renderers/LineParameters.h"
#include "Runtime/renderers/LineParameters_Transfer.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

// The stored form of the first version: two widths and two packed colours.
struct OldLineParameters
{
    // The two ends differ in width and colour, so swapped or dropped ends show up after
    // conversion. The end alpha of 51 is 51 / 255 = 0.2, which reveals a lost alpha.
    float startWidth = 2.0f;
    float endWidth = 0.5f;
    ColorRGBA32 startColor = ColorRGBA32(255, 0, 0, 255);
    ColorRGBA32 endColor = ColorRGBA32(0, 0, 255, 51);
};
VELTO_STRUCT_SERIALIZE_TRAITS(OldLineParameters, "LineParameters")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, OldLineParameters& value)
{
    TransferSetVersion(transfer, 1);
    TransferField(transfer, "startWidth", value.startWidth);
    TransferField(transfer, "endWidth", value.endWidth);
    TransferField(transfer, "m_StartColor", value.startColor);
    TransferField(transfer, "m_EndColor", value.endColor);
}

namespace
{
// Owns the one reference a new block starts with and gives it back at scope end, also when an
// ASSERT leaves the test early.
struct LineParametersHolder
{
    LineParameters* p = VELTO_NEW(LineParameters, kMemRenderer, kMemRenderer);
    ~LineParametersHolder() { p->Unref(kMemRenderer); }
};

// Builds into a buffer one vertex longer than the count and checks that the
// builder wrote exactly the counted vertices.
std::vector<LineVertex> BuildChecked(const LineParameters& parameters, const std::vector<Vector3f>& points, bool loop,
                                     const Matrix4x4f* buildSpace = nullptr)
{
    const size_t count = GetLineVertexCount(int32_t(points.size()), parameters, loop);
    std::vector<LineVertex> out(count + 1);
    // A vertex still holding this pattern was never written. The extra vertex at the end must keep
    // it whole, which shows up an overrun of even one byte.
    std::memset(static_cast<void*>(out.data()), 0xAB, out.size() * sizeof(LineVertex));
    Matrix4x4f toBuildSpace;
    toBuildSpace.MakeIdentity();
    if (buildSpace != nullptr)
        toBuildSpace = *buildSpace;
    Matrix4x4f toWorld;
    InverseOfAffine(toBuildSpace, toWorld);
    BuildLineGeometry(out.data(), parameters, toBuildSpace, toWorld, points.data(), int32_t(points.size()), loop);
    const uint8_t* sentinel = reinterpret_cast<const uint8_t*>(&out[count]);
    for (size_t b = 0; b < sizeof(LineVertex); ++b)
        EXPECT_EQ(sentinel[b], 0xAB) << "wrote past the counted vertices";
    for (size_t i = 0; i < count; ++i)
        EXPECT_NE(std::memcmp(&out[i], &out[count], sizeof(LineVertex)), 0) << "vertex " << i << " not written";
    out.resize(count);
    return out;
}

// Points one unit apart in x whose y alternates between 0 and 1; n = 3 gives (0, 0), (1, 1), (2,
// 0), all at z = -5. Each inner point is a real bend, so joints get exercised.
std::vector<Vector3f> ZigZag(int n)
{
    std::vector<Vector3f> points;
    for (int i = 0; i < n; ++i)
        points.push_back(Vector3f(float(i), (i % 2) ? 1.0f : 0.0f, -5.0f));
    return points;
}

struct CountCase
{
    const char* name;
    int points;
    int corners;
    int caps;
    bool loop;
    size_t expected;
};
// With N points, c corner and q cap vertices, the last case adds up as 2 * 4 = 8 for the points, 2
// * 1 * (4 - 2) = 4 for the two inner joints and 4 * 1 + 8 = 12 for both caps, 24 in all.
// LoopCorners gives 2 * 5 * 3 = 30.
const CountCase kCountCases[] = {
    {"TwoPoints", 2, 0, 0, false, 4},
    {"OpenCaps", 5, 0, 2, false, 26},    // 2N + 4q + 8
    {"OpenCorners", 5, 3, 0, false, 28}, // 2N + 2c(N - 2)
    {"LoopCorners", 4, 2, 0, true, 30},  // 2(N + 1)(c + 1)
    {"LoopMitred", 3, 0, 0, true, 8},    // the first point emitted at both ends
    {"OpenCornersAndCaps", 4, 1, 1, false, 8 + 4 + 12},
};

class LineVertexCountTest : public testing::TestWithParam<CountCase>
{
};

TEST_P(LineVertexCountTest, ReservationEqualsWrittenVertices)
{
    const CountCase& c = GetParam();
    LineParametersHolder holder;
    holder.p->numCornerVertices = c.corners;
    holder.p->numCapVertices = c.caps;
    EXPECT_EQ(GetLineVertexCount(c.points, *holder.p, c.loop), c.expected);
    const std::vector<LineVertex> vertices = BuildChecked(*holder.p, ZigZag(c.points), c.loop);
    for (const LineVertex& v : vertices)
        EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
}

INSTANTIATE_TEST_SUITE_P(Renderers, LineVertexCountTest, testing::ValuesIn(kCountCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(LineGeometryTest, TwoPointStripHasVOneOppositeTheSideVector)
{
    LineParametersHolder holder;
    // The default width curve is 1, so the half width hw is 0.2 / 2 = 0.1.
    holder.p->widthMultiplier = 0.2f;
    // A horizontal segment in front of a camera at the origin (looking down
    // -z): the width lies along y.
    const std::vector<LineVertex> v =
        BuildChecked(*holder.p, {Vector3f(-0.5f, 0.0f, -5.0f), Vector3f(0.5f, 0.0f, -5.0f)}, false);
    ASSERT_EQ(v.size(), 4u);
    // side = normalized xy of cross(P, d), d = P0 - P1 = (-1, 0, 0): for z
    // -5 that is (0, 1); vertex A (v = 1) lies at P - side * hw.
    EXPECT_FLOAT_EQ(v[0].uv.y, 1.0f);
    EXPECT_FLOAT_EQ(v[1].uv.y, 0.0f);
    EXPECT_NEAR(v[0].position.y, -0.1f, 1e-5f);
    EXPECT_NEAR(v[1].position.y, 0.1f, 1e-5f);
    EXPECT_NEAR(v[0].position.x, -0.5f, 1e-5f);
    EXPECT_NEAR(v[3].position.x, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(v[0].uv.x, 0.0f);
    EXPECT_FLOAT_EQ(v[2].uv.x, 1.0f);
    EXPECT_EQ(v[0].color, ColorRGBA32(255, 255, 255, 255));
}

TEST(LineGeometryTest, TileByIndexRunsUOverTheEmittedPoints)
{
    LineParametersHolder holder;
    holder.p->textureMode = kUVTileByIndex;
    // An open strip starts at its own first point, so u begins at 0 here and at 1 in the loop
    // below.
    const std::vector<LineVertex> open = BuildChecked(*holder.p, ZigZag(5), false);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(open[size_t(2 * i)].uv.x, float(i)) << i;

    // Loop of 4: working points 0..6, emitted 1..5, u = 6 t with t = i / 6.
    const std::vector<LineVertex> loop = BuildChecked(*holder.p, ZigZag(4), true);
    ASSERT_EQ(loop.size(), 10u);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(loop[size_t(2 * i)].uv.x, float(i + 1)) << i;
    // The first point is emitted again at the end of the strip.
    EXPECT_NEAR(loop[8].position.x, loop[0].position.x, 1e-5f);
    EXPECT_NEAR(loop[8].position.y, loop[0].position.y, 1e-5f);
}

TEST(LineGeometryTest, ZeroWidthCollapsesOntoTheLine)
{
    LineParametersHolder holder;
    holder.p->widthMultiplier = 0.0f;
    holder.p->numCapVertices = 1;
    const std::vector<Vector3f> points = ZigZag(3);
    const std::vector<LineVertex> v = BuildChecked(*holder.p, points, false);
    // 2 * 3 for the points and 4 * 1 + 8 for the caps: a zero width still writes every reserved
    // vertex instead of shortening the strip.
    ASSERT_EQ(v.size(), 6u + 12u);
    for (const LineVertex& vertex : v)
    {
        bool onPoint = false;
        for (const Vector3f& p : points)
            onPoint |= std::fabs(vertex.position.x - p.x) < 1e-5f && std::fabs(vertex.position.y - p.y) < 1e-5f;
        EXPECT_TRUE(onPoint);
    }
}

// A segment that runs along the line of sight has no side direction; its
// joint must not turn into NaN vertices.
TEST(LineGeometryTest, SegmentTowardsTheCameraStaysFinite)
{
    LineParametersHolder holder;
    // The first two points lie on one ray from the origin, so cross(P, d) is zero for their
    // segment, while the second segment has a proper side.
    const std::vector<Vector3f> points = {Vector3f(1, 1, -2), Vector3f(2, 2, -4), Vector3f(3, 0, -5)};
    for (int corners : {0, 2})
    {
        holder.p->numCornerVertices = corners;
        for (const LineVertex& v : BuildChecked(*holder.p, points, false))
            EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z))
                << corners;
    }
    const Vector2f zero = ComputeMiter(Vector2f(0, 0), Vector2f(0, 1));
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
}

TEST(LineGeometryTest, MiterOfParallelSidesIsTheSideAndSharpJointsAreLimited)
{
    const Vector2f same = ComputeMiter(Vector2f(0, 1), Vector2f(0, 1));
    EXPECT_FLOAT_EQ(same.x, 0.0f);
    EXPECT_FLOAT_EQ(same.y, 1.0f);
    // A right angle: the corner of the two offset edges, length sqrt 2.
    const Vector2f right = ComputeMiter(Vector2f(0, 1), Vector2f(1, 0));
    EXPECT_NEAR(right.x, 1.0f, 1e-4f);
    EXPECT_NEAR(right.y, 1.0f, 1e-4f);
    // The sides nearly oppose each other: their bisector is (1, 0) and its dot product with either
    // is 0.2, so an unlimited miter would be 1 / 0.2 = 5 long. The limit is 4, tested squared as
    // 16.
    const Vector2f sharp = ComputeMiter(Vector2f(0.2f, 0.98f), Vector2f(0.2f, -0.98f));
    EXPECT_LE(sharp.x * sharp.x + sharp.y * sharp.y, 16.0f + 1e-3f);
}

TEST(LineParametersTest, UnshareCopiesOnlyWhenShared)
{
    LineParameters* p = VELTO_NEW(LineParameters, kMemRenderer, kMemRenderer);
    EXPECT_EQ(LineParameters::Unshare(p), p);
    p->AddRef(); // a job holds it
    p->widthCurve.InsertKey(Keyframe(1.0f, 0.5f));
    // Unshare gives up the caller's reference: p drops from 2 to 1, leaving the job's, and the
    // copy carries its own. From here on the caller must write through the returned pointer.
    LineParameters* mine = LineParameters::Unshare(p);
    ASSERT_NE(mine, p);
    EXPECT_EQ(p->GetRefCount(), 1);
    EXPECT_EQ(mine->widthCurve.GetKeyCount(), 2);
    mine->widthMultiplier = 3.0f;
    EXPECT_EQ(p->widthMultiplier, 1.0f);
    p->Unref(kMemRenderer);
    mine->Unref(kMemRenderer);
}

// The curve stores width / multiplier, so that curve times multiplier gives back the width asked
// for: 1 / 2 = 0.5 first, later 3 / 2 = 1.5 and 4 / 2 = 2.
TEST(LineParametersTest, WidthSettersDivideByTheMultiplier)
{
    LineParametersHolder holder;
    LineParameters& p = *holder.p;
    p.widthMultiplier = 2.0f;
    p.SetStartWidth(1.0f);
    EXPECT_FLOAT_EQ(p.widthCurve.GetKey(0).value, 0.5f);
    p.SetEndWidth(3.0f); // one key: a key at time 1 is added
    ASSERT_EQ(p.widthCurve.GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(p.widthCurve.GetKey(1).time, 1.0f);
    EXPECT_FLOAT_EQ(p.widthCurve.GetKey(1).value, 1.5f);
    // Keys are kept in time order, so this one lands at index 1 and pushes the end key to index 2.
    p.widthCurve.InsertKey(Keyframe(0.5f, 7.0f));
    p.SetEndWidth(4.0f); // three keys: the third changes
    EXPECT_EQ(p.widthCurve.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(p.widthCurve.GetKey(2).value, 2.0f);

    // A multiplier of 0 stores the width itself; a key-less curve gets a key.
    p.widthMultiplier = 0.0f;
    p.widthCurve.RemoveKeys(0, p.widthCurve.GetKeyCount());
    p.SetStartWidth(0.25f);
    ASSERT_EQ(p.widthCurve.GetKeyCount(), 1);
    EXPECT_FLOAT_EQ(p.widthCurve.GetKey(0).time, 0.0f);
    EXPECT_FLOAT_EQ(p.widthCurve.GetKey(0).value, 0.25f);
}
TEST(LineParametersTest, ReadsTheFirstVersionsWidthsAndColours)
{
    OldLineParameters old;
    TypeTree tree;
    BuildValueTree(old, tree);
    const ByteArray bytes = WriteValue(old);
    LineParametersHolder holder;
    ASSERT_TRUE(ReadTolerant(tree, bytes, *holder.p));
    const LineParameters& p = *holder.p;
    // The widths 2 and 0.5 become a multiplier of 2 with curve keys 2 / 2 = 1 and 0.5 / 2 = 0.25.
    EXPECT_FLOAT_EQ(p.widthMultiplier, 2.0f);
    ASSERT_EQ(p.widthCurve.GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(p.widthCurve.GetKey(0).value, 1.0f);
    EXPECT_FLOAT_EQ(p.widthCurve.GetKey(1).time, 1.0f);
    EXPECT_FLOAT_EQ(p.widthCurve.GetKey(1).value, 0.25f);
    EXPECT_EQ(p.colorGradient.EvaluateColor32(0.0f), ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(p.colorGradient.EvaluateColor32(1.0f), ColorRGBA32(0, 0, 255, 51));
}

TEST(LineParametersTest, CurrentVersionRoundTrips)
{
    LineParametersHolder written;
    // Values away from the defaults, so that a field left out of the transfer shows up as a
    // difference.
    written.p->widthMultiplier = 3.0f;
    written.p->numCornerVertices = 4;
    written.p->textureMode = kUVTileByIndex;
    written.p->widthCurve.InsertKey(Keyframe(1.0f, 0.5f));
    const ByteArray bytes = WriteValue(*written.p);
    LineParametersHolder read;
    ASSERT_TRUE(ReadValue<DirectBinaryRead>(bytes, *read.p));
    EXPECT_FLOAT_EQ(read.p->widthMultiplier, 3.0f);
    EXPECT_EQ(read.p->numCornerVertices, 4);
    EXPECT_EQ(read.p->textureMode, kUVTileByIndex);
    EXPECT_EQ(read.p->widthCurve.GetKeyCount(), 2);
    // A truncated stream fails cleanly.
    ByteArray cut;
    // Adding 9 on the left avoids the unsigned wrap that size() - 9 would have on a very short
    // stream. The copy ends nine bytes early, so the read runs out of data before it is done.
    for (size_t i = 0; i + 9 < bytes.size(); ++i)
        cut.PushBack(bytes[i]);
    LineParametersHolder damaged;
    EXPECT_FALSE(ReadValue<DirectBinaryRead>(cut, *damaged.p));
}
} // namespace
