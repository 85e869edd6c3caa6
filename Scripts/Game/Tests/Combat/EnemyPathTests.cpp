// Paths and the hand-overs between them: the Hermite path over chord
// lengths, the random onward paths, the cannon and the out angle.
#include <cmath>

#include "Scripts/Game/Tests/Combat/EnemyFixture.h"

namespace GameTests
{
namespace
{
using VeltoEngine::Vector3;

class EnemyPathTest : public EnemyFixture
{
};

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
    ExpectVector((*path->nodes)[0]->tangent, V(1.5f, 0, 0));
    ExpectVector((*path->nodes)[1]->tangent, V(0.75f, 0, 0));
    EXPECT_EQ((*path->nodes)[1]->chord, 0.0f);
    // 0.09375 chord lengths beyond the midpoint, exact in float.
    ExpectVector(path->GetPointAtNormalized(0.5f), V(5.9375f, 0, 0));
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
    for (float x = 0.05f; x < 1.0f; x += 0.1f)
    {
        const Vector3 point = path->GetPointAtNormalized(x);
        EXPECT_EQ(point.x, 0.0f);
        EXPECT_EQ(point.y, 0.0f);
    }
}

TEST_F(EnemyPathTest, AnUnbuiltPathHasNoLength)
{
    GameObject* object = MakeObject("Unbuilt", m_Root);
    Ref<tovanix::RNS> path = ScriptOf<tovanix::RNS>(AddScript<tovanix::RNS>(*object));
    EXPECT_EQ(path->GetTotalLength(), 0.0f);
}

TEST_F(EnemyPathTest, CoincidentPointsGiveNoNaN)
{
    // A zero chord inside and at the end: every sample is a finite point.
    Ref<tovanix::RNS> path = MakePath("Doubled", {V(0, 0, 0), V(5, 0, 0), V(5, 0, 0), V(10, 0, 0), V(10, 0, 0)});
    EXPECT_EQ(path->GetTotalLength(), 10.0f);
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
    onward->paths = Array<VeltoEngine::GameObject>::New(1);
    (*onward->paths)[0] = next->get_gameObject();
    Ref<tovanix::Monster> monster = MakeMonster(first);
    monster->TakeDamageAndSlow(3.0f, 100.0f, 0.5f);
    GiveGems(monster, 2);
    Steps(210); // 0.6 x 0.5 per second along a path of 1
    EXPECT_EQ(monster->GetPath().Get(), next.Get());
    EXPECT_EQ(monster->GetStateNumber(), 1);
    EXPECT_EQ(monster->GetHealth(), 7.0f);
    EXPECT_TRUE(monster->IsSlowed());
    EXPECT_EQ(monster->GetGemCount(), 2);
    EXPECT_LT(monster->GetProgress(), 0.5f);
    EXPECT_EQ(status->GetLives(), level->startLives);
}

TEST_F(EnemyPathTest, AnEmptyOnwardListLeavesTheFieldAsAnyPathEnd)
{
    Ref<tovanix::RNS> first = MakePath("First", {V(0, 0, 0), V(1, 0, 0)});
    Ref<tovanix::GoToRandPath> onward =
        ScriptOf<tovanix::GoToRandPath>(AddScript<tovanix::GoToRandPath>(*NativeOf(first->get_gameObject())));
    onward->paths = Array<VeltoEngine::GameObject>::New(0);
    Ref<tovanix::Monster> monster = MakeMonster(first);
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
    const struct
    {
        float centre, spread, low, high;
    } cases[] = {{0.3f, 0.0f, 0.3f, 0.3f}, {0.9f, 0.2f, 0.7f, 1.0f}};
    for (const auto& c : cases)
    {
        target->progressCentre = c.centre;
        target->progressSpread = c.spread;
        for (int32_t shot = 0; shot < 20; ++shot)
        {
            Ref<tovanix::Monster> monster = MakeMonster(from);
            cannon->Fire(monster);
            EXPECT_EQ(monster->GetStateNumber(), 2);
            EXPECT_GE(monster->GetProgress(), c.low);
            EXPECT_LE(monster->GetProgress(), c.high);
            const float landing = monster->GetProgress();
            Steps(31); // the flight of 0.5 s, then on (or at the end of) the new path
            EXPECT_NE(monster->GetStateNumber(), 2);
            EXPECT_EQ(monster->GetPath().Get(), to.Get());
            EXPECT_GE(monster->GetProgress(), landing);
            monsters->Release(monster);
        }
    }
}

TEST_F(EnemyPathTest, TheOutAngleWithoutRangesDriftsAlongXAtItsDefaultSpeeds)
{
    GameObject* object = MakeObject("Spawn", m_Root);
    Ref<tovanix::MonsterOutAngle> out =
        ScriptOf<tovanix::MonsterOutAngle>(AddScript<tovanix::MonsterOutAngle>(*object));
    for (int32_t i = 0; i < 50; ++i)
    {
        const VeltoEngine::Vector2 pick = out->Pick();
        EXPECT_EQ(pick.x, 0.0f);
        EXPECT_GE(pick.y, 0.04f);
        EXPECT_LE(pick.y, 0.08f);
    }
    Ref<tovanix::RNS> path = MakePath("Path", {V(0, 0, 0), V(10, 0, 0)});
    Ref<tovanix::Monster> monster = MakeMonster(path);
    monster->KnockOffPath(0.0f, 0.05f);
    EXPECT_EQ(monster->GetStateNumber(), 0);
    EXPECT_NEAR(monster->State()->velocity.x, 0.05f, 1e-7f);
    EXPECT_NEAR(monster->State()->velocity.z, 0.0f, 1e-7f);
    // Pulled back over 8 s.
    Steps(479);
    EXPECT_EQ(monster->GetStateNumber(), 0);
    Steps(2);
    EXPECT_EQ(monster->GetStateNumber(), 1);
}
} // namespace
} // namespace GameTests
