/*
 * Runs three ribbon components frame by frame and checks the geometry, texture offsets and states
 * they leave behind: a strip that sways with the engine time, a tail that grows towards a target,
 * and a strip that reveals itself along a path. The tail and the path strip share one show and
 * hide scheme, in which Show sets the direction and Update moves along until the component is
 * hidden and disables itself. A test fills in the fields, calls Start, then sets the time or frame
 * delta before calling Update.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/Game/Effects/PathStrip.h"
#include "Scripts/Game/Effects/SwayingStrips.h"
#include "Scripts/Game/Tests/Effects/SplineFixture.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace GameTests
{
namespace
{
using tovanix::GrowingTail;
using tovanix::PathStrip;
using tovanix::SwayingStrip;
using VeltoEngine::AnimationCurve;
using VeltoEngine::Vector2;
using VeltoEngine::Vector3;

// Kept outside the fixture because the engine call is given as a plain function pointer, which
// carries no fixture state.
float s_EngineTime = 0.0f;
float StripEngineTime()
{
    return s_EngineTime;
}

class SwayingStripsTest : public SplineFixture
{
protected:
    void SetUp() override
    {
        SplineFixture::SetUp();
        ambrel::AddInternalCall("VeltoEngine.Time::get_time", &StripEngineTime);
        // The clock outlives each test, so it goes back to 0 here.
        s_EngineTime = 0.0f;
    }
    // Update is called directly, so the enabled flag has to be checked before every frame. A
    // component that switches itself off misses the rest of the count.
    template <typename T>
    static void Frames(Ref<T> component, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            if (component->get_enabled())
                component->Update();
    }
    // Start is left to the caller, which must first fill in the curves and the target or path. The
    // object is placed beforehand because the ribbons are laid out from its position.
    template <typename T>
    Ref<T> MakeStripComponent(const char* name, Vector3 at)
    {
        m_Object = MakeMeshObject(name);
        Activate(m_Object);
        TransformOfObject(m_Object)->set_position(at);
        return Add<T>(m_Object);
    }
    GameObject* m_Object = nullptr;
};

TEST_F(SwayingStripsTest, SwayingStripBendsEachQuadTwentyPercentMoreInWorldSpace)
{
    const Vector3 at(3.0f, 2.0f, 1.0f);
    Ref<SwayingStrip> strip = MakeStripComponent<SwayingStrip>("Sway", at);
    strip->widthCurve = AnimationCurve::Linear(0.0f, 1.0f, 1.0f, 1.0f);
    strip->Start();
    s_EngineTime = 3.1415927f / 2.0f; // sin(t) = 1
    strip->Update();
    const std::vector<Vector3> v = Vertices(m_Object);
    // Seven rows of two vertices make 6 quads, hence 14 vertices and 6 x 6 = 36 indices. The test
    // stops on other sizes, since the loop below indexes the rows directly.
    ASSERT_EQ(v.size(), 14u);
    ASSERT_EQ(Triangles(m_Object).size(), 36u);
    // The bottom row is 4 wide and centred on the object's own position, so that position is part
    // of the vertices.
    ExpectNear(v[0], at + Vector3(-2.0f, 0.0f, 0.0f));
    ExpectNear(v[1], at + Vector3(2.0f, 0.0f, 0.0f));
    // Each bend is 1.2 times the one before: 45, 54, 64.8 and so on. Added up, a total is the
    // previous one x 1.2 + 45, for example 45 x 1.2 + 45 = 99 and 99 x 1.2 + 45 = 163.8.
    const float turns[6] = {0.0f, 45.0f, 99.0f, 163.8f, 241.56f, 334.872f};
    // The side the strip bends to is the rotation's handedness; the turns
    // are the same either way.
    const float side = v[4].x + v[5].x < v[2].x + v[3].x ? -1.0f : 1.0f;
    for (int32_t k = 0; k < 6; ++k)
    {
        SCOPED_TRACE(k);
        // Midpoints cancel the width and leave the quad's centre line.
        const Vector3 from = (v[static_cast<size_t>(2 * k)] + v[static_cast<size_t>(2 * k + 1)]) * 0.5f;
        const Vector3 to = (v[static_cast<size_t>(2 * k + 2)] + v[static_cast<size_t>(2 * k + 3)]) * 0.5f;
        const Vector3 quad = to - from;
        EXPECT_NEAR(Vector3::LengthOfVector(quad), 4.0f / 6.0f, 1e-5f);
        EXPECT_NEAR(quad.z, 0.0f, 1e-6f);
        // Turned about z from straight up; the turn grows past 180 degrees.
        const float expected = turns[k] * 3.1415927f / 180.0f;
        EXPECT_NEAR(quad.x, side * std::sin(expected) * 4.0f / 6.0f, 1e-4f);
        EXPECT_NEAR(quad.y, std::cos(expected) * 4.0f / 6.0f, 1e-4f);
        EXPECT_NEAR(Vector3::DistanceBetween(v[static_cast<size_t>(2 * k + 2)], v[static_cast<size_t>(2 * k + 3)]),
                    4.0f, 1e-4f);
    }
    const std::vector<Vector2> uv = UVs(m_Object);
    EXPECT_FLOAT_EQ(uv[13].x, 1.0f);
    EXPECT_FLOAT_EQ(uv[13].y, 4.0f);
}

// Showing takes 2 seconds and hiding 0.2: four frames of 0.25 reach 1 / 2 = 0.5 of the length, and
// Show(false) then starts at 0.5 x 0.2 = 0.1. Without that conversion the tail would jump when it
// turns round.
TEST_F(SwayingStripsTest, GrowingTailReversalsKeepTheFractionReached)
{
    Ref<GrowingTail> tail = MakeStripComponent<GrowingTail>("Tail", Vector3(0.0f, 0.0f, 0.0f));
    Ref<VeltoEngine::Transform> target = TransformOfObject(MakeObject("Target"));
    target->set_position(Vector3(0.0f, 0.0f, 6.0f));
    tail->target = target->get_gameObject();
    tail->revealCurve = AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
    tail->widthCurve = AnimationCurve::Linear(0.0f, 1.0f, 1.0f, 1.0f);
    tail->Start();
    EXPECT_FALSE(tail->get_enabled());
    // The target lies 6 units away, so a full segment of 1 means six of them.
    EXPECT_FLOAT_EQ(tail->fullSegmentLength, 1.0f);

    SetFrameDelta(0.25f);
    tail->Show(true);
    Frames(tail, 4);
    EXPECT_FLOAT_EQ(tail->transitionTime, 1.0f);
    EXPECT_FLOAT_EQ(tail->segmentLength, 0.5f);
    tail->Show(true); // already showing: nothing changes
    EXPECT_FLOAT_EQ(tail->transitionTime, 1.0f);
    EXPECT_EQ(tail->state, tovanix::kStripShowing);

    tail->Show(false);
    EXPECT_EQ(tail->state, tovanix::kStripHiding);
    EXPECT_FLOAT_EQ(tail->transitionTime, 0.1f);
    SetFrameDelta(0.05f);
    Frames(tail, 1);
    EXPECT_FLOAT_EQ(tail->segmentLength, 0.25f);
    Frames(tail, 1);
    EXPECT_FLOAT_EQ(tail->transitionTime, 0.0f);
    // The frame that brings the time to 0 leaves the component enabled; the next one hides and
    // disables it.
    EXPECT_TRUE(tail->get_enabled());
    Frames(tail, 1);
    EXPECT_EQ(tail->state, tovanix::kStripHidden);
    EXPECT_FALSE(tail->get_enabled());
    EXPECT_EQ(tail->segmentLength, 0.0f);
}

class PathStripTest : public SwayingStripsTest
{
protected:
    // Builds a road of five points from x 0 to 8 and a strip at x 1 that follows it. With
    // roadStartsFirst false the road's Start is not called here, and the strip's own Start has to
    // see to the path's nodes.
    Ref<PathStrip> MakePathStrip(bool roadStartsFirst = true)
    {
        GameObject* road = MakeObject("Road");
        AddChildren(road, {Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 0.0f, 0.0f), Vector3(4.0f, 1.0f, 0.0f),
                           Vector3(6.0f, 1.0f, 0.0f), Vector3(8.0f, 0.0f, 0.0f)});
        m_RoadObject = road;
        Ref<tovanix::RNS> rns = Add<tovanix::RNS>(road);
        if (roadStartsFirst)
            rns->Start();
        Ref<PathStrip> strip = MakeStripComponent<PathStrip>("PathStrip", Vector3(1.0f, 0.0f, 0.0f));
        strip->path = rns;
        strip->revealCurve = AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
        strip->widthCurve = AnimationCurve::Linear(0.0f, 1.0f, 1.0f, 1.0f);
        strip->Start();
        return strip;
    }
    Vector2 Offset() { return Script<VeltoEngine::Renderer>()->get_material()->get_mainTextureOffset(); }
    template <typename T>
    Ref<T> Script()
    {
        return TransformOfObject(m_Object)->get_gameObject()->GetComponent<T>();
    }
    // The road's script is looked up each time: a fixture is native memory,
    // which the collector does not scan, so it holds no script reference.
    Ref<tovanix::RNS> Road() { return TransformOfObject(m_RoadObject)->get_gameObject()->GetComponent<tovanix::RNS>(); }
    Vector3 RoadPoint(int32_t i) { return Road()->get_transform()->GetChild(i)->get_position(); }
    // The bounds stay at the origin although the ribbon runs from x -1 to 7. z is not compared.
    void ExpectBoundsAtOrigin()
    {
        const AABB& bounds = ShownMesh(m_Object)->GetLocalAABB();
        EXPECT_EQ(bounds.m_Center.x, 0.0f);
        EXPECT_EQ(bounds.m_Center.y, 0.0f);
        EXPECT_EQ(bounds.m_Extent.x, 0.0f);
        EXPECT_EQ(bounds.m_Extent.y, 0.0f);
    }
    GameObject* m_RoadObject = nullptr;
};

// The texture offset's x is reveal - 1, so it goes from -1 when hidden through -0.5 half way to 0
// at full reveal.
TEST_F(PathStripTest, RevealWavesEveryOtherPointAndHidesFromTheFractionReached)
{
    Ref<PathStrip> strip = MakePathStrip();
    EXPECT_FALSE(strip->get_enabled());
    EXPECT_FALSE(strip->IsShown());
    EXPECT_FLOAT_EQ(Offset().x, -1.0f);
    EXPECT_FLOAT_EQ(Offset().y, 0.0f);
    // The ribbon spans the path, relative to the strip's object.
    std::vector<Vector3> v = Vertices(m_Object);
    ASSERT_EQ(v.size(), 14u);
    // The road ends at x 0 and 8, less the strip's own x of 1.
    ExpectNear((v[0] + v[1]) * 0.5f, Vector3(-1.0f, 0.0f, 0.0f));
    ExpectNear((v[12] + v[13]) * 0.5f, Vector3(7.0f, 0.0f, 0.0f));
    EXPECT_NEAR(Vector3::DistanceBetween(v[0], v[1]), 4.0f, 1e-4f);

    SetFrameDelta(0.25f);
    strip->Show(true);
    // IsShown follows the last request and not the animation, so it is true before a frame has run
    // and false as soon as Show(false) is called.
    EXPECT_TRUE(strip->IsShown());
    Frames(strip, 4);
    EXPECT_TRUE(strip->IsShown());
    EXPECT_FLOAT_EQ(strip->reveal, 0.5f);
    EXPECT_FLOAT_EQ(Offset().x, -0.5f);
    // Only points 4 and 2 wave; the path's own nodes follow its children.
    ExpectNear(RoadPoint(0), Vector3(0.0f, 0.0f, 0.0f));
    ExpectNear(RoadPoint(1), Vector3(2.0f, 0.0f, 0.0f));
    ExpectNear(RoadPoint(3), Vector3(6.0f, 1.0f, 0.0f));
    // About 5.0265 per point. For point 2 that gives sin(2 x 5.0265 + 1) x 0.075, about -0.075, so
    // it lies near y 0.925.
    const float phase = 25.132742f / 5.0f;
    EXPECT_NEAR(RoadPoint(2).y, 1.0f + std::sin(2.0f * phase + 1.0f) * 0.075f, 1e-6f);
    EXPECT_NEAR(RoadPoint(4).y, std::sin(4.0f * phase + 1.0f) * 0.075f, 1e-6f);
    ExpectNear((*Road()->nodes)[4]->position, RoadPoint(4));
    ExpectBoundsAtOrigin();

    strip->Show(false);
    EXPECT_FALSE(strip->IsShown());
    EXPECT_FLOAT_EQ(strip->transitionTime, 0.1f);
    // Taken before the hide frames run, so a further wave would show as a difference.
    const Vector3 lastWave = RoadPoint(4);
    SetFrameDelta(0.05f);
    Frames(strip, 1);
    EXPECT_FLOAT_EQ(strip->reveal, 0.25f);
    Frames(strip, 1);
    EXPECT_FLOAT_EQ(Offset().x, -1.0f);
    EXPECT_TRUE(strip->get_enabled());
    Frames(strip, 1);
    EXPECT_FALSE(strip->get_enabled());
    EXPECT_EQ(strip->state, tovanix::kStripHidden);
    // Hiding stops the wave; the points keep the last wave's positions.
    ExpectNear(RoadPoint(4), lastWave);
    ExpectBoundsAtOrigin();
}

// The end points match those of a road started in time, so the order of the two Start calls does
// not change the ribbon.
TEST_F(PathStripTest, StartedBeforeItsPathItBuildsThePathAndSpansIt)
{
    Ref<PathStrip> strip = MakePathStrip(false);
    EXPECT_EQ(strip->state, tovanix::kStripHidden);
    EXPECT_EQ(Road()->GetNodeCount(), 5);
    std::vector<Vector3> v = Vertices(m_Object);
    ASSERT_EQ(v.size(), 14u);
    ExpectNear((v[0] + v[1]) * 0.5f, Vector3(-1.0f, 0.0f, 0.0f));
    ExpectNear((v[12] + v[13]) * 0.5f, Vector3(7.0f, 0.0f, 0.0f));
}

// Six frames of 0.5 make 3 seconds, past the 2 that a reveal takes. The reveal is compared exactly
// because it has to stop at 1, and a repeated Show(true) must not start it again.
TEST_F(PathStripTest, ShownAfterTheRevealStaysShownAtFullReveal)
{
    Ref<PathStrip> strip = MakePathStrip();
    SetFrameDelta(0.5f);
    strip->Show(true);
    Frames(strip, 6);
    EXPECT_EQ(strip->state, tovanix::kStripShown);
    EXPECT_EQ(strip->reveal, 1.0f);
    EXPECT_FLOAT_EQ(Offset().x, 0.0f);
    EXPECT_TRUE(strip->IsShown());
    strip->Show(true);
    EXPECT_EQ(strip->state, tovanix::kStripShown);
}
} // namespace
} // namespace GameTests
