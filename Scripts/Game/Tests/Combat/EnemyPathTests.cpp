// Paths and the hand-overs between them: the Hermite path over chord
// lengths, the random onward paths, the cannon and the out angle.
#include <cmath>
#include <string>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Tests/Combat/EnemyFixture.h"

namespace GameTests
{
namespace
{
using VeltoEngine::Vector3;

// Exercises enemy movement from the curve up: points become a path that is sampled, meshed and
// drawn, then monsters walk such paths and are handed on at the end. MakePath supplies the paths,
// MakeMonster puts a walker on one, and Steps advances the clock in fixed ticks that work out at
// 60 per second. Tick counts are chosen from speed and length, so changing the fixture's speed or
// step breaks the timed tests first. Monster states are compared as bare numbers: 0 drifting off
// the path, 1 walking, 2 in cannon flight, 8 gone off the field.
class EnemyPathTest : public EnemyFixture
{
};

// With the default tolerance of 0 each component must match exactly, so callers pass a tolerance
// only where float rounding is expected. A NaN component fails at any tolerance, because its
// difference never compares as within the limit.
void ExpectVector(Vector3 actual, Vector3 expected, float tolerance = 0.0f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(EnemyPathTest, TwoPointsGiveTheUnevenHermiteLineAndExactEnds)
{
    Ref<tovanix::RNS> path = MakePath("Line", {V(0, 0, 0), V(10, 0, 0)});
    EXPECT_EQ(path->GetTotalLength(), 10.0f);
    // The end tangents differ on purpose, 1.5 at the start and 0.75 at the end, so motion along a
    // straight line is uneven. At t = 0.5 the Hermite weights are 0.5 for both points and +0.125
    // and -0.125 for the tangents, scaled by the chord: 5 + 10 x 0.125 x (1.5 - 0.75) = 5.9375.
    ExpectVector((*path->nodes)[0]->tangent, V(1.5f, 0, 0));
    ExpectVector((*path->nodes)[1]->tangent, V(0.75f, 0, 0));
    // A chord belongs to the segment that starts at its node, so the last node has 0.
    EXPECT_EQ((*path->nodes)[1]->chord, 0.0f);
    // 0.09375 chord lengths beyond the midpoint, exact in float.
    ExpectVector(path->GetPointAtNormalized(0.5f), V(5.9375f, 0, 0));
    // Parameters outside 0 to 1 clamp to the end points, compared exactly: a monster at either end
    // stands on the node itself, without rounding error.
    for (float x : {-1.0f, 0.0f})
        ExpectVector(path->GetPointAtNormalized(x), V(0, 0, 0));
    for (float x : {1.0f, 7.0f})
        ExpectVector(path->GetPointAtNormalized(x), V(10, 0, 0));
}

TEST_F(EnemyPathTest, ANodeBoundaryGivesThatNodeAndCollinearPointsStayOnTheLine)
{
    Ref<tovanix::RNS> path = MakePath("Three", {V(0, 0, 0), V(0, 0, 4), V(0, 0, 8)});
    ExpectVector((*path->nodes)[1]->tangent, V(0, 0, 1));
    // Ties go to the earlier segment at t = 1: the node itself.
    ExpectVector(path->GetPointAtNormalized(0.5f), V(0, 0, 4), 1e-6f);
    // Ten samples from 0.05 to about 0.95 fall inside both segments. The points share x = 0 and y
    // = 0, so any sideways value would come from the tangents and not from rounding.
    for (float x = 0.05f; x < 1.0f; x += 0.1f)
    {
        const Vector3 point = path->GetPointAtNormalized(x);
        EXPECT_EQ(point.x, 0.0f);
        EXPECT_EQ(point.y, 0.0f);
    }
}

TEST_F(EnemyPathTest, ARibbonMeshIsOneQuadPerStepAcrossThePathWithTiledCorners)
{
    // A straight path along z from a component standing at (1, 0, 0): every
    // quad lies across the path, relative to the component.
    Ref<tovanix::RNS> path = MakePath("Ribbon", {V(1, 0, 0), V(1, 0, 4)});
    // Moving the component carries its child points along, so both children are put back at their
    // world positions afterwards. Without that the path would no longer run from (1, 0, 0) to (1,
    // 0, 4).
    path->get_transform()->set_position(V(1, 0, 0));
    path->get_transform()->GetChild(0)->set_position(V(1, 0, 0));
    path->get_transform()->GetChild(1)->set_position(V(1, 0, 4));
    const VeltoEngine::Rect uvA(0.0f, 0.0f, 1.0f, 0.5f);
    const VeltoEngine::Rect uvB(0.25f, 0.5f, 0.5f, 0.5f);
    // Tile period 2, width 0.5, step 1: a length of 4 gives 4 quads, hence 4 x 4 = 16 vertices and
    // 4 x 6 = 24 indices. Neighbouring quads repeat their shared edge instead of sharing vertices,
    // since each needs its own texture corners.
    Ref<VeltoEngine::Mesh> mesh = path->BuildRibbonMesh(2, 0.5f, 1.0f, uvA, uvB);
    ASSERT_TRUE(VeltoEngine::Object::Exists(mesh));
    Ref<Array<Vector3>> vertices = mesh->get_vertices();
    Ref<Array<VeltoEngine::Vector2>> uvs = mesh->get_uv();
    Ref<Array<int32_t>> indices = mesh->GetIndices(0);
    ASSERT_EQ(vertices->get_Length(), 16);
    ASSERT_EQ(uvs->get_Length(), 16);
    ASSERT_EQ(indices->get_Length(), 24);
    // The left edge is at world x = 1 - 0.25 = 0.75, which is -0.25 once the component's x of 1 is
    // taken off.
    ExpectVector((*vertices)[0], V(-0.25f, 0, 0), 1e-6f);
    ExpectVector((*vertices)[1], V(0.25f, 0, 0), 1e-6f);
    ExpectVector((*vertices)[14], V(-0.25f, 0, 4), 1e-6f);
    ExpectVector((*vertices)[15], V(0.25f, 0, 4), 1e-6f);
    for (int32_t quad = 1; quad < 4; ++quad)
    {
        // Each quad starts where the one before ended.
        ExpectVector((*vertices)[4 * quad], (*vertices)[4 * quad - 2]);
        ExpectVector((*vertices)[4 * quad + 1], (*vertices)[4 * quad - 1]);
        const int32_t b = 4 * quad;
        // Corners run start left, start right, end left, end right. For quad 1 the indices are 4,
        // 7, 5 and 6, 7, 4: two triangles with the same winding, so both face the same way.
        const int32_t expected[6] = {b, b + 3, b + 1, b + 2, b + 3, b};
        for (int32_t k = 0; k < 6; ++k)
            EXPECT_EQ((*indices)[6 * quad + k], expected[k]) << quad << " " << k;
    }
    // Quads 0 and 2 take uvB's corners, 1 and 3 uvA's.
    for (int32_t quad = 0; quad < 4; ++quad)
    {
        const VeltoEngine::Rect& rect = quad % 2 == 0 ? uvB : uvA;
        const VeltoEngine::Vector2 low = rect.GetMin();
        const VeltoEngine::Vector2 high = rect.GetMax();
        // Same order as the vertices: the low y edge of the rectangle lies at the quad's start and
        // the high y edge at its end. For uvB that is y from 0.5 to 1 and x from 0.25 to 0.75.
        const VeltoEngine::Vector2 corners[4] = {{low.x, low.y}, {high.x, low.y}, {low.x, high.y}, {high.x, high.y}};
        for (int32_t k = 0; k < 4; ++k)
        {
            EXPECT_FLOAT_EQ((*uvs)[4 * quad + k].x, corners[k].x) << quad << " " << k;
            EXPECT_FLOAT_EQ((*uvs)[4 * quad + k].y, corners[k].y) << quad << " " << k;
        }
    }

    // Along x either way, the strip turns to lie across x, its left edge on
    // the mirrored side when the path runs the other way (the strip never
    // turns over).
    float leftSideOfPlusX = 0.0f;
    // Plus x has to come first, because the second pass compares its left edge with the one stored
    // here. Each path is 2 long with step 1, so it has 2 quads and 8 vertices, and vertex 7 is the
    // far right corner.
    for (float sign : {1.0f, -1.0f})
    {
        Ref<tovanix::RNS> side = MakePath("Side", {V(0, 0, 0), V(2 * sign, 0, 0)});
        Ref<VeltoEngine::Mesh> strip = side->BuildRibbonMeshDefault(0, 1.0f, 1.0f);
        ASSERT_TRUE(VeltoEngine::Object::Exists(strip));
        Ref<Array<Vector3>> points = strip->get_vertices();
        ASSERT_EQ(points->get_Length(), 8);
        EXPECT_NEAR((*points)[0].x, 0.0f, 1e-5f);
        EXPECT_NEAR((*points)[1].x, 0.0f, 1e-5f);
        EXPECT_NEAR(std::fabs((*points)[0].z), 0.5f, 1e-5f);
        EXPECT_NEAR((*points)[1].z, -(*points)[0].z, 1e-5f);
        if (sign > 0.0f)
            leftSideOfPlusX = (*points)[0].z;
        else
            EXPECT_NEAR((*points)[0].z, -leftSideOfPlusX, 1e-5f);
        EXPECT_NEAR((*points)[7].x, 2 * sign, 1e-5f);
        // tilePeriod 0: every quad has the default uvA, the texture's lower half.
        Ref<Array<VeltoEngine::Vector2>> corners = strip->get_uv();
        EXPECT_FLOAT_EQ((*corners)[6].y, 0.5f);
        EXPECT_FLOAT_EQ((*corners)[7].y, 0.5f);
    }
}

// The editor's drawing: the curve from end to end in the table's colour and a
// sphere at every point; nothing for a colour outside the table or when off.
TEST_F(EnemyPathTest, TheGizmoDrawsTheCurveInItsColourAndASphereAtEveryPoint)
{
    Ref<tovanix::RNS> path = MakePath("Drawn", {V(0, 0, 0), V(0, 0, 4), V(3, 0, 8)});
    // Both sides of the table's range are covered: 0 and 8 still draw, 9 and -1 do not.
    const struct
    {
        int32_t colour;
        bool drawn;
        float r, g, b;
    } cases[] = {{0, true, 1, 1, 1},     {2, true, 1, 0, 0},  {7, true, 1, 0.92156863f, 0.015686275f},
                 {8, true, 1, 0.84f, 0}, {9, false, 0, 0, 0}, {-1, false, 0, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.colour);
        path->gizmoColour = c.colour;
        // A fresh recorder for each colour keeps the counts from adding up. It is declared before
        // the scope object, so it outlives it: locals are destroyed in reverse order.
        tovanix::GizmoRecorder recorder;
        tovanix::ScopedGizmoRecorder scoped(recorder);
        path->DrawGizmos();
        if (!c.drawn)
        {
            EXPECT_TRUE(recorder.lines.empty());
            EXPECT_TRUE(recorder.spheres.empty());
            continue;
        }
        EXPECT_EQ(recorder.color.r, c.r);
        EXPECT_EQ(recorder.color.g, c.g);
        EXPECT_EQ(recorder.color.b, c.b);
        // 0 to 0.0001, the hundred samples joined, the last one to 1.
        ASSERT_EQ(recorder.lines.size(), 101u);
        EXPECT_EQ(recorder.lines.front().from.z, 0.0f);
        for (size_t i = 1; i < recorder.lines.size(); ++i)
            EXPECT_EQ(recorder.lines[i].from.x, recorder.lines[i - 1].to.x) << i;
        EXPECT_EQ(recorder.lines.back().to.x, 3.0f);
        EXPECT_EQ(recorder.lines.back().to.z, 8.0f);
        ASSERT_EQ(recorder.spheres.size(), 3u);
        EXPECT_EQ(recorder.spheres[1].center.z, 4.0f);
        EXPECT_EQ(recorder.spheres[1].radius, 0.05f);
    }
    path->gizmoColour = 0;
    path->drawGizmos = false;
    tovanix::GizmoRecorder off;
    tovanix::ScopedGizmoRecorder scoped(off);
    path->DrawGizmos();
    EXPECT_TRUE(off.lines.empty());
}

TEST_F(EnemyPathTest, NoRibbonForAPathOfOnePointOrAStepThatIsNotPositive)
{
    EXPECT_FALSE(VeltoEngine::Object::Exists(MakePath("Single", {V(0, 0, 0)})->BuildRibbonMeshDefault(0, 1.0f, 1.0f)));
    Ref<tovanix::RNS> path = MakePath("Short", {V(0, 0, 0), V(0, 0, 3)});
    // 1e-9 is positive, yet a length of 3 would need 3 billion steps, more than an int32_t can
    // count, and it is refused just like zero and a negative step.
    for (float step : {0.0f, -1.0f, 1e-9f})
    {
        // Opened inside the loop so that every step value must log exactly one error of its own.
        ScopedLogCapture log;
        EXPECT_FALSE(VeltoEngine::Object::Exists(path->BuildRibbonMeshDefault(0, 1.0f, step))) << step;
        ASSERT_EQ(log.Errors().size(), 1u) << step;
        EXPECT_NE(log.Errors()[0].find("RNS::BuildRibbonMesh"), std::string::npos);
    }
}

TEST_F(EnemyPathTest, AnUnbuiltPathHasNoLength)
{
    // The component is added directly instead of through MakePath, so no nodes exist; asking for
    // the length must still answer 0.
    GameObject* object = MakeObject("Unbuilt", m_Root);
    Ref<tovanix::RNS> path = ScriptOf<tovanix::RNS>(AddScript<tovanix::RNS>(*object));
    EXPECT_EQ(path->GetTotalLength(), 0.0f);
}

TEST_F(EnemyPathTest, CoincidentPointsGiveNoNaN)
{
    // A zero chord inside and at the end: every sample is a finite point.
    Ref<tovanix::RNS> path = MakePath("Doubled", {V(0, 0, 0), V(5, 0, 0), V(5, 0, 0), V(10, 0, 0), V(10, 0, 0)});
    EXPECT_EQ(path->GetTotalLength(), 10.0f);
    // 0.0625 is a power of two, so the sum stays exact and the loop really reaches 1.0, the end
    // where the last zero chord lies.
    for (float x = 0.0f; x <= 1.0f; x += 0.0625f)
    {
        const Vector3 point = path->GetPointAtNormalized(x);
        EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z)) << x;
    }
    ExpectVector(path->GetPointAtNormalized(0.5f), V(5, 0, 0), 1e-5f);
}

TEST_F(EnemyPathTest, AGoToRandPathEndSendsTheMonsterOnKeepingItsState)
{
    Ref<tovanix::RNS> first = MakePath("First", {V(0, 0, 0), V(1, 0, 0)});
    Ref<tovanix::RNS> next = MakePath("Next", {V(0, 0, 5), V(10, 0, 5)});
    Ref<tovanix::GoToRandPath> onward =
        ScriptOf<tovanix::GoToRandPath>(AddScript<tovanix::GoToRandPath>(*NativeOf(first->get_gameObject())));
    // With a single entry the random choice is certain, which makes the next path predictable.
    onward->paths = Array<VeltoEngine::GameObject>::New(1);
    (*onward->paths)[0] = next->get_gameObject();
    Ref<tovanix::Monster> monster = MakeMonster(first);
    // Damage of 3 leaves 7 health, and the slow far outlasts the walk. Health, slow and gems are
    // all set before the hand-over so that losing any of them there would show.
    monster->TakeDamageAndSlow(3.0f, 100.0f, 0.5f);
    GiveGems(monster, 2);
    // A length of 1 at 0.3 per second takes about 200 steps; the other 10 cover only about 0.005
    // of the next path, well under the 0.5 checked below.
    Steps(210); // 0.6 x 0.5 per second along a path of 1
    EXPECT_EQ(monster->GetPath().Get(), next.Get());
    EXPECT_EQ(monster->GetStateNumber(), 1);
    EXPECT_EQ(monster->GetHealth(), 7.0f);
    EXPECT_TRUE(monster->IsSlowed());
    EXPECT_EQ(monster->GetGemCount(), 2);
    EXPECT_LT(monster->GetProgress(), 0.5f);
    // Being sent on is not an escape, so no life is lost.
    EXPECT_EQ(status->GetLives(), level->startLives);
}

TEST_F(EnemyPathTest, AnEmptyOnwardListLeavesTheFieldAsAnyPathEnd)
{
    Ref<tovanix::RNS> first = MakePath("First", {V(0, 0, 0), V(1, 0, 0)});
    Ref<tovanix::GoToRandPath> onward =
        ScriptOf<tovanix::GoToRandPath>(AddScript<tovanix::GoToRandPath>(*NativeOf(first->get_gameObject())));
    onward->paths = Array<VeltoEngine::GameObject>::New(0);
    Ref<tovanix::Monster> monster = MakeMonster(first);
    // At 0.6 per second the end comes after about 100 steps, leaving a few to spare.
    Steps(110);
    EXPECT_EQ(monster->GetStateNumber(), 8);
    EXPECT_EQ(monster->GetPath().Get(), first.Get());
}

TEST_F(EnemyPathTest, TheCannonLandsNearItsCentreNeverPastTheEnd)
{
    Ref<tovanix::RNS> from = MakePath("From", {V(0, 0, 0), V(4, 0, 0)});
    Ref<tovanix::RNS> to = MakePath("To", {V(0, 0, 10), V(10, 0, 10)});
    GameObject* cannonObject = MakeObject("Cannon", m_Root);
    Ref<tovanix::MonsterCannon> cannon =
        ScriptOf<tovanix::MonsterCannon>(AddScript<tovanix::MonsterCannon>(*cannonObject));
    cannon->targets = Array<tovanix::MonsterCannonTarget>::New(1);
    Ref<tovanix::MonsterCannonTarget> target = New<tovanix::MonsterCannonTarget>();
    target->targetPath = to->get_gameObject();
    target->flightTime = 0.5f;
    (*cannon->targets)[0] = target;
    // No spread must land exactly on the centre. 0.9 with a spread of 0.2 could reach 1.1, so the
    // upper limit of 1 shows the clamp at the path's end.
    const struct
    {
        float centre, spread, low, high;
    } cases[] = {{0.3f, 0.0f, 0.3f, 0.3f}, {0.9f, 0.2f, 0.7f, 1.0f}};
    for (const auto& c : cases)
    {
        // The cannon holds a reference to this same target, so changing it here retunes the shots
        // that follow.
        target->progressCentre = c.centre;
        target->progressSpread = c.spread;
        // The landing point is random within the spread, so one shot would prove little about the
        // limits.
        for (int32_t shot = 0; shot < 20; ++shot)
        {
            Ref<tovanix::Monster> monster = MakeMonster(from);
            cannon->Fire(monster);
            EXPECT_EQ(monster->GetStateNumber(), 2);
            EXPECT_GE(monster->GetProgress(), c.low);
            EXPECT_LE(monster->GetProgress(), c.high);
            // Firing already sets the progress to the landing point on the new path, while the
            // monster is still in the air. Later progress may only be equal or greater.
            const float landing = monster->GetProgress();
            Steps(31); // the flight of 0.5 s, then on (or at the end of) the new path
            EXPECT_NE(monster->GetStateNumber(), 2);
            EXPECT_EQ(monster->GetPath().Get(), to.Get());
            EXPECT_GE(monster->GetProgress(), landing);
            monsters->Release(monster);
        }
    }
}

TEST_F(EnemyPathTest, ACannonAtThePathEndShootsTheMonsterOnAndAnEmptyOneLetsItLeave)
{
    Ref<tovanix::RNS> to = MakePath("To", {V(0, 0, 10), V(10, 0, 10)});
    const struct
    {
        int32_t targets;
        int32_t state; // after reaching the end: 2 launched, 8 gone off the field
    } cases[] = {{1, 2}, {0, 8}};
    for (const auto& c : cases)
    {
        // Each case gets its own path, because the cannon is attached to the path's object and
        // would otherwise still be there for the case without targets.
        Ref<tovanix::RNS> from = MakePath("From", {V(0, 0, 0), V(1, 0, 0)});
        Ref<tovanix::MonsterCannon> cannon =
            ScriptOf<tovanix::MonsterCannon>(AddScript<tovanix::MonsterCannon>(*NativeOf(from->get_gameObject())));
        cannon->targets = Array<tovanix::MonsterCannonTarget>::New(c.targets);
        if (c.targets > 0)
        {
            Ref<tovanix::MonsterCannonTarget> target = New<tovanix::MonsterCannonTarget>();
            target->targetPath = to->get_gameObject();
            target->progressCentre = 0.4f;
            target->flightTime = 1.0f;
            (*cannon->targets)[0] = target;
        }
        Ref<tovanix::Monster> monster = MakeMonster(from);
        // About 100 steps to reach the end and 10 of the flight's 60, so a launched monster is
        // still in state 2 when checked.
        Steps(110);
        EXPECT_EQ(monster->GetStateNumber(), c.state);
        if (c.targets > 0)
        {
            EXPECT_EQ(monster->GetPath().Get(), to.Get());
            EXPECT_FLOAT_EQ(monster->GetProgress(), 0.4f);
        }
    }
}

TEST_F(EnemyPathTest, TheOutAngleWithoutRangesDriftsAlongXAtItsDefaultSpeeds)
{
    GameObject* object = MakeObject("Spawn", m_Root);
    Ref<tovanix::MonsterOutAngle> out =
        ScriptOf<tovanix::MonsterOutAngle>(AddScript<tovanix::MonsterOutAngle>(*object));
    // Speeds are drawn at random from 0.04 to 0.08, so many picks are needed to test the range;
    // the angle stays 0.
    for (int32_t i = 0; i < 50; ++i)
    {
        const VeltoEngine::Vector2 pick = out->Pick();
        EXPECT_EQ(pick.x, 0.0f);
        EXPECT_GE(pick.y, 0.04f);
        EXPECT_LE(pick.y, 0.08f);
    }
    Ref<tovanix::RNS> path = MakePath("Path", {V(0, 0, 0), V(10, 0, 0)});
    Ref<tovanix::Monster> monster = MakeMonster(path);
    // Angle 0 points along x, so the whole speed of 0.05 goes into velocity x and none into z.
    monster->KnockOffPath(0.0f, 0.05f);
    EXPECT_EQ(monster->GetStateNumber(), 0);
    EXPECT_NEAR(monster->State()->velocity.x, 0.05f, 1e-7f);
    EXPECT_NEAR(monster->State()->velocity.z, 0.0f, 1e-7f);
    // Pulled back over 8 s.
    Steps(479);
    EXPECT_EQ(monster->GetStateNumber(), 0);
    // 8 s is 480 steps. Checking at 479 and again at 481 brackets the return to walking while
    // allowing one step for rounding in the summed time.
    Steps(2);
    EXPECT_EQ(monster->GetStateNumber(), 1);
}
} // namespace
} // namespace GameTests
