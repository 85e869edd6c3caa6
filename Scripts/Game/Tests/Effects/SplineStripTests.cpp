/*
 * Covers the strip mesh swept along a spline and the follower that moves an object along such a
 * strip. MakeStrip lays child points under a mesh object; GenerateMesh then reads them, and the
 * tests inspect the mesh shown by the object's filter. Each segment owns four vertices and six
 * indices, which is the basis of the counts and offsets used throughout. The follower tests build
 * on the same helper and drive updates by hand with a fixed frame time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/Effects/CurvePathFollower.h"
#include "Scripts/Game/Effects/SplineStrip.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Tests/Effects/SplineFixture.h"

namespace GameTests
{
namespace
{
using tovanix::CurvePathFollower;
using tovanix::SplineStrip;
using VeltoEngine::Rect;
using VeltoEngine::Vector2;
using VeltoEngine::Vector3;

// Holds the object of the strip made last, so a test that makes several must keep its own pointer
// to the earlier ones.
class SplineStripTest : public SplineFixture
{
protected:
    // A strip on an active mesh object at `at`, its children at the points.
    Ref<SplineStrip> MakeStrip(Vector3 at, std::initializer_list<Vector3> points)
    {
        GameObject* object = MakeMeshObject("Strip");
        Activate(object);
        // The object is moved before its children exist. Moving it afterwards would carry them
        // along and spoil their world positions.
        TransformOfObject(object)->set_position(at);
        AddChildren(object, points);
        m_StripObject = object;
        return Add<SplineStrip>(object);
    }
    GameObject* m_StripObject = nullptr;
};

TEST_F(SplineStripTest, StripAlongXHasTwentySegmentsWithTheWidthAlongZ)
{
    const Vector3 at(5.0f, 1.0f, -2.0f);
    Ref<SplineStrip> strip = MakeStrip(at, {at, at + Vector3(1.0f, 0.0f, 0.0f), at + Vector3(2.0f, 0.0f, 0.0f)});
    strip->GenerateMesh();
    const std::vector<Vector3> v = Vertices(m_StripObject);
    const std::vector<int32_t> triangles = Triangles(m_StripObject);
    // A length of 2 at 0.1 per segment gives 20 segments, so 20 * 4 = 80 vertices and 20 * 6 = 120
    // indices.
    ASSERT_EQ(v.size(), 80u);
    ASSERT_EQ(triangles.size(), 120u);
    EXPECT_EQ(UVs(m_StripObject).size(), 80u);
    // Vertices 0 and 1 are a segment's near edge, 2 and 3 its far edge. The second segment repeats
    // the pattern with 4 added to each index.
    EXPECT_EQ(std::vector<int32_t>(triangles.begin(), triangles.begin() + 12),
              (std::vector<int32_t>{0, 3, 1, 2, 3, 0, 4, 7, 5, 6, 7, 4}));
    // Relative to the object: the strip starts at its origin.
    ExpectNear((v[0] + v[1]) * 0.5f, Vector3(0.0f, 0.0f, 0.0f));
    // The far edge of segment 19 starts at 4 * 19 + 2 = 78.
    ExpectNear((v[78] + v[79]) * 0.5f, Vector3(2.0f, 0.0f, 0.0f), 1e-4f);
    for (int32_t segment = 0; segment < 20; ++segment)
    {
        const int32_t base = 4 * segment;
        const Vector3 across = v[base + 3] - v[base + 2];
        // The sign depends on which side a vertex lies, so only the size of the width is compared.
        EXPECT_NEAR(std::fabs(across.z), 0.1f, 1e-5f) << segment;
        EXPECT_NEAR(across.x, 0.0f, 1e-5f) << segment;
        // The far edge of segment k lies k + 1 steps along: 0.1 for the first, 2.0 for the last.
        // The tolerance is looser than for the width.
        EXPECT_NEAR(v[base + 2].x, 0.1f * static_cast<float>(segment + 1), 2e-3f) << segment;
        if (segment > 0)
        {
            // Neighbouring segments repeat their common edge instead of sharing vertices, which
            // lets each segment have its own texture coordinates. The near edge must match the
            // previous far edge or a gap would show.
            ExpectNear(v[base], v[base - 2]);
            ExpectNear(v[base + 1], v[base - 1]);
        }
    }
    EXPECT_FALSE(tovanix::Utf8(ShownScriptMesh(m_StripObject)->get_name()).empty());
}

// One heading along z and its opposite: the left side must swap from -x to +x when the strip runs
// backwards.
struct HeadingCase
{
    const char* name;
    Vector3 end;
    // The far-left vertex of the first segment, relative to its centre.
    Vector3 leftOffset;
};

const HeadingCase kHeadingCases[] = {
    {"AlongPlusZNoTurn", Vector3(0.0f, 0.0f, 1.0f), Vector3(-0.05f, 0.0f, 0.0f)},
    {"AlongMinusZHalfTurn", Vector3(0.0f, 0.0f, -1.0f), Vector3(0.05f, 0.0f, 0.0f)},
};

class SplineStripHeadingTest : public SplineStripTest, public testing::WithParamInterface<HeadingCase>
{
};

TEST_P(SplineStripHeadingTest, TurnsTheProfileToTheHeading)
{
    Ref<SplineStrip> strip = MakeStrip(Vector3(0.0f, 0.0f, 0.0f), {Vector3(0.0f, 0.0f, 0.0f), GetParam().end});
    strip->GenerateMesh();
    const std::vector<Vector3> v = Vertices(m_StripObject);
    // Length 1 gives ten segments of four vertices.
    ASSERT_EQ(v.size(), 40u);
    const Vector3 centre = (v[2] + v[3]) * 0.5f;
    ExpectNear(v[2] - centre, GetParam().leftOffset);
    // The object and the first point are both at the origin, so the first near edge is centred
    // there and its vertex is the offset itself.
    ExpectNear(v[0], GetParam().leftOffset);
}

INSTANTIATE_TEST_SUITE_P(Effects, SplineStripHeadingTest, testing::ValuesIn(kHeadingCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(SplineStripTest, TextureModesWriteLengthwiseRectanglesOrNothing)
{
    Ref<SplineStrip> strip =
        MakeStrip(Vector3(0.0f, 0.0f, 0.0f), {Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.8f)});
    strip->GenerateMesh(); // lengthwise by default
    std::vector<Vector2> uv = UVs(m_StripObject);
    ASSERT_EQ(uv.size(), 32u);
    // A length of 0.8 gives eight segments. The fourth runs from 3/8 = 0.375 to 4/8 = 0.5 in y,
    // while x goes from 0 to 1 across the strip.
    EXPECT_FLOAT_EQ(uv[4 * 3 + 0].y, 0.375f);
    EXPECT_FLOAT_EQ(uv[4 * 3 + 3].x, 1.0f);
    EXPECT_FLOAT_EQ(uv[4 * 3 + 3].y, 0.5f);

    const Rect a(0.0f, 0.0f, 0.5f, 0.25f);
    const Rect b(0.5f, 0.5f, 0.25f, 0.5f);
    strip->uvMode = tovanix::kStripUvRectangles;
    strip->uvRectA = a;
    strip->uvRectB = b;
    // Period 3 puts rectangle B on segments 0, 3 and 6 and A on the rest. Period 0 means B is not
    // used, and it must not end up as a divisor.
    for (int32_t period : {3, 0})
    {
        strip->uvRectPeriod = period;
        strip->GenerateMesh();
        uv = UVs(m_StripObject);
        ASSERT_EQ(uv.size(), 32u);
        for (int32_t segment = 0; segment < 8; ++segment)
        {
            const Rect& r = period != 0 && segment % period == 0 ? b : a;
            // Corner 0 holds both minimums, corner 1 shares its y, corner 2 reaches the top in y
            // and corner 3 the far side in x. For rectangle B, corner 3 has x = 0.5 + 0.25 = 0.75.
            const Vector2* corners = uv.data() + 4 * segment;
            EXPECT_FLOAT_EQ(corners[0].x, r.m_XMin) << period << " " << segment;
            EXPECT_FLOAT_EQ(corners[0].y, r.m_YMin) << period << " " << segment;
            EXPECT_FLOAT_EQ(corners[3].x, r.m_XMin + r.m_Width) << period << " " << segment;
            EXPECT_FLOAT_EQ(corners[2].y, r.m_YMin + r.m_Height) << period << " " << segment;
            EXPECT_FLOAT_EQ(corners[1].y, r.m_YMin) << period << " " << segment;
        }
    }

    // This value selects neither of the modes tried above. The rectangles are still set from
    // before, so zero coordinates show that they were not applied.
    strip->uvMode = 2;
    strip->GenerateMesh();
    for (const Vector2& value : UVs(m_StripObject))
        EXPECT_TRUE(value.x == 0.0f && value.y == 0.0f);
}

TEST_F(SplineStripTest, ShortAbsentAndMissingPiecesGiveEmptyClearedOrNothing)
{
    // Shorter than one step: an empty mesh that still has its name.
    Ref<SplineStrip> strip =
        MakeStrip(Vector3(0.0f, 0.0f, 0.0f), {Vector3(0.0f, 0.0f, 0.0f), Vector3(0.05f, 0.0f, 0.0f)});
    // The strip is 0.05 long with a step of 0.1, so no whole segment fits. The filter still gets a
    // mesh, unlike in the two cases that follow.
    strip->GenerateMesh();
    ASSERT_NE(ShownMesh(m_StripObject), nullptr);
    EXPECT_TRUE(Vertices(m_StripObject).empty());
    EXPECT_TRUE(Triangles(m_StripObject).empty());
    EXPECT_FALSE(tovanix::Utf8(ShownScriptMesh(m_StripObject)->get_name()).empty());

    // One child: the filter's mesh is cleared.
    GameObject* stripObject = m_StripObject;
    Ref<VeltoEngine::Transform> second = TransformOfObject(stripObject)->GetChild(1);
    // Destroyed at once, so the next GenerateMesh finds a single child. The earlier mesh is still
    // on the filter at this point and has to be taken off.
    VeltoEngine::Object::DestroyImmediateKeepAssets(second->get_gameObject());
    strip->GenerateMesh();
    EXPECT_EQ(ShownMesh(stripObject), nullptr);

    // No filter: a warning and no mesh at all.
    GameObject* bare = MakeObject("Bare");
    // The points are long enough for a strip, so the missing filter alone accounts for the absent
    // mesh.
    AddChildren(bare, {Vector3(0.0f, 0.0f, 0.0f), Vector3(3.0f, 0.0f, 0.0f)});
    Ref<SplineStrip> unfiltered = Add<SplineStrip>(bare);
    ScopedLogCapture log;
    unfiltered->GenerateMesh();
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_NE(log.Warnings()[0].find("MeshFilter"), std::string::npos);
    EXPECT_FALSE(VeltoEngine::Object::Exists(unfiltered->mesh));
}

// The strip runs from -far to far through the origin, so its length is twice far.
struct RefusedCase
{
    const char* name;
    float step;
    float far;
};

const RefusedCase kRefusedCases[] = {
    {"ZeroStep", 0.0f, 1.0f},
    {"NegativeStep", -0.1f, 1.0f},
    {"NaNStep", NAN, 1.0f},
    {"InfiniteLength", 0.1f, 3e38f},
    {"MoreSegmentsThanAMeshHolds", 0.1f, 1e6f},
};

class SplineStripRefusedTest : public SplineStripTest, public testing::WithParamInterface<RefusedCase>
{
};

TEST_P(SplineStripRefusedTest, RefusesWithAnErrorAndBuildsNothing)
{
    Ref<SplineStrip> strip =
        MakeStrip(Vector3(0.0f, 0.0f, 0.0f), {Vector3(-GetParam().far, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f),
                                              Vector3(GetParam().far, 0.0f, 0.0f)});
    strip->step = GetParam().step;
    ScopedLogCapture log;
    strip->GenerateMesh();
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("BuildStripMesh"), std::string::npos);
    // Refusing comes before any mesh is made: the strip holds none and the filter stays empty.
    EXPECT_FALSE(VeltoEngine::Object::Exists(strip->mesh));
    EXPECT_EQ(ShownMesh(m_StripObject), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Effects, SplineStripRefusedTest, testing::ValuesIn(kRefusedCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// ---- CurvePathFollower ----

class CurvePathFollowerTest : public SplineStripTest
{
protected:
    Ref<CurvePathFollower> MakeFollower(float speed, float endTime, Ref<VeltoEngine::AnimationCurve> curve)
    {
        Ref<SplineStrip> path =
            MakeStrip(Vector3(0.0f, 0.0f, 0.0f),
                      {Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 1.0f), Vector3(2.0f, 0.0f, 0.0f)});
        // The strip starts before the follower, whose updates take their points from it.
        path->Start();
        Ref<CurvePathFollower> follower = Add<CurvePathFollower>(MakeObject("Follower"));
        follower->path = path;
        follower->speed = speed;
        follower->endTime = endTime;
        follower->curve = curve;
        // With this set, Start begins playing, so tests need no Play call of their own.
        follower->playOnStart = true;
        follower->Start();
        return follower;
    }
    // Updates reach only enabled components, as the engine delivers them.
    static void Frames(Ref<CurvePathFollower> follower, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            if (follower->get_enabled())
                follower->Update();
    }
    static Vector3 At(Ref<CurvePathFollower> follower) { return follower->get_transform()->get_position(); }
};

TEST_F(CurvePathFollowerTest, StopsExactlyAtTheEndTimeEitherWay)
{
    SetFrameDelta(0.75f);
    Ref<CurvePathFollower> forward = MakeFollower(1.0f, 2.0f, VeltoEngine::AnimationCurve::Linear(0, 0, 4, 1));
    Frames(forward, 2);
    // Two frames of 0.75 s bring the time to 1.5, which the curve maps to 1.5 / 4 = 0.375 of the
    // path.
    ExpectNear(At(forward), forward->path->PointAt(0.375f));
    Frames(forward, 5);
    // The third frame would reach 2.25, past the end. The time is held at exactly 2, the follower
    // moves to 2 / 4 = 0.5 of the path, and it then disables itself, so the remaining frames do
    // nothing.
    EXPECT_EQ(forward->time, 2.0f);
    EXPECT_EQ(forward->state, CurvePathFollower::kStopped);
    EXPECT_FALSE(forward->get_enabled());
    ExpectNear(At(forward), forward->path->PointAt(0.5f));

    // Negative speed runs time down from 0 to -2. The curve covers -4 to 0, so -2 again maps to
    // 0.5.
    Ref<CurvePathFollower> back = MakeFollower(-1.0f, -2.0f, VeltoEngine::AnimationCurve::Linear(-4, 1, 0, 0));
    Frames(back, 6);
    EXPECT_EQ(back->time, -2.0f);
    EXPECT_EQ(back->state, CurvePathFollower::kStopped);
    EXPECT_FALSE(back->get_enabled());
    ExpectNear(At(back), back->path->PointAt(0.5f));
}

TEST_F(CurvePathFollowerTest, PlayAfterStopRestartsButWaitsToBeEnabled)
{
    SetFrameDelta(0.5f);
    // With an end time of 0 playback is not cut short: the time goes on to 1.0 by the end of this
    // test.
    Ref<CurvePathFollower> follower = MakeFollower(1.0f, 0.0f, VeltoEngine::AnimationCurve::Linear(0, 0, 2, 1));
    Frames(follower, 2);
    follower->Stop();
    const Vector3 stoppedAt = At(follower);
    follower->Play();
    EXPECT_EQ(follower->state, CurvePathFollower::kPlaying);
    EXPECT_EQ(follower->time, 0.0f);
    // Stop has disabled the component and Play resets state and time without enabling it, so these
    // three frames deliver no update.
    Frames(follower, 3);
    ExpectNear(At(follower), stoppedAt);
    follower->set_enabled(true);
    Frames(follower, 1);
    ExpectNear(At(follower), follower->path->PointAt(0.25f));

    // A pause keeps the time; playing continues from it.
    follower->Pause();
    Frames(follower, 2);
    // Unlike Stop, Pause needs no enabling afterwards. The time was 0.5 and one more frame makes
    // it 1.0.
    follower->Play();
    Frames(follower, 1);
    EXPECT_EQ(follower->time, 1.0f);
}

TEST_F(CurvePathFollowerTest, AMissingPathIsReportedWithTheObjectName)
{
    Ref<CurvePathFollower> follower = Add<CurvePathFollower>(MakeObject("Lost follower"));
    ScopedLogCapture log;
    // Start reports the missing path and returns normally. The exception comes later, when an
    // update needs the path while playing.
    follower->Start();
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("Lost follower"), std::string::npos);
    follower->Play();
    EXPECT_EQ(RaisedClassName([&] { follower->Update(); }), "NullReferenceException");
}
} // namespace
} // namespace GameTests
