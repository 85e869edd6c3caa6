// The multi-target tower kinds: the volley tower (a burst of shots at
// distinct monsters from spreading offsets, pooled records, the weapon's
// offset restored however a launch ends) and the link tower (shots along the
// line to a partner tower, pairs remembered for a reload time).
#include <cmath>
#include <string>
#include <vector>

#include "Platform/ambrel/ManagedException.h"
#include "Scripts/Game/Combat/TowerLinkBeam.h"
#include "Scripts/Game/Combat/TowerShootAll.h"
#include "Scripts/Game/Tests/Combat/TowerFixture.h"

namespace GameTests
{
namespace
{
using tovanix::Tower;
using tovanix::TowerLinkBeam;
using tovanix::TowerShootAll;
using VeltoEngine::Vector3;

// Records "Volley <target> <muzzle x in hundredths>" and throws when asked.
class VolleyShotDouble : public tovanix::TowerBulletBase
{
public:
    static inline bool s_Throw = false;

    float Launch(Ref<tovanix::TowerWeapon> weapon, Ref<tovanix::Monster> target, Ref<tovanix::Tower>) override
    {
        Calls().push_back("Volley " + target->get_gameObject()->get_name()->ToUtf8() + " " +
                          std::to_string(std::lround(weapon->bulletOffset.x * 100.0f)));
        if (s_Throw)
            ambrel::RaiseArgumentOutOfRange("target");
        return 0.0f;
    }
};

const bool s_KindTestClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<VolleyShotDouble>("GameTests", "VolleyShotDouble",
                                    [](ambrel::ClassBuilder<VolleyShotDouble>& c)
                                    { c.Parent<tovanix::TowerBulletBase>(); });
    });

Ref<Tower> AddShootAll(GameObject& object)
{
    return ScriptOf<TowerShootAll>(AddScript<TowerShootAll>(object));
}

Ref<Tower> AddLinkBeam(GameObject& object)
{
    return ScriptOf<TowerLinkBeam>(AddScript<TowerLinkBeam>(object));
}

class TowerKindTest : public TowerFixture
{
protected:
    void TearDown() override
    {
        VolleyShotDouble::s_Throw = false;
        s_VolleyPrefab = nullptr;
        TowerFixture::TearDown();
    }

    // The line's point half way; the monsters' step puts them where their
    // progress is, so monsters stand at line points.
    Vector3 Mid() { return m_Line->GetPointAtNormalized(0.5f); }
    // A monster standing on the line at progress p.
    Ref<tovanix::Monster> On(const std::string& name, float progress, int32_t type = 0)
    {
        return MonsterAt(name, m_Line->GetPointAtNormalized(progress).x, progress, type);
    }

    // A volley tower at the line's middle whose level-0 volley has the given
    // number of shots, launching recording doubles.
    Ref<TowerShootAll> BuildVolley(int32_t shots)
    {
        if (s_VolleyPrefab.GetObject() == nullptr)
        {
            GameObject* shot = MakeObject("VolleyShot", m_PrefabRoot);
            AddScript<VolleyShotDouble>(*shot);
            s_VolleyPrefab = ScriptObject(shot);
        }
        TowerSpec spec;
        spec.addKind = &AddShootAll;
        Ref<TowerShootAll> tower = Cast<TowerShootAll>(BuildTower("Volley", m_Line->GetPointAtNormalized(0.5f), spec));
        tower->shotsPerLevel = Array<int32_t>::New(4);
        for (int32_t i = 0; i < 4; ++i)
            (*tower->shotsPerLevel)[i] = shots;
        tower->GetWeapon()->bulletPrefab = s_VolleyPrefab;
        return tower;
    }

    std::vector<std::string> CallsStartingWith(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& call : Calls())
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        return found;
    }

    Ref<TowerLinkBeam> BuildLink(const std::string& name, float x, int32_t type = 0)
    {
        TowerSpec spec;
        spec.type = type;
        spec.addKind = &AddLinkBeam;
        return Cast<TowerLinkBeam>(BuildTower(name, V(x, 0, 0), spec));
    }

    static inline Ref<VeltoEngine::GameObject> s_VolleyPrefab;
};

void ExpectNear(Vector3 actual, Vector3 expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}
} // namespace

// ---- volley tower ----

TEST_F(TowerKindTest, VolleyPointsAreTheRaisedMiddleOfEachRowAndMoveWithTheBuild)
{
    Ref<Array<TowerShootAll::BarrelRow>> rows = TowerShootAll::MakeBarrelOffsets();
    const Vector3 expected[] = {V(0, 0, 0.8924261f), V(0.05f, 0, 1.0924261f), V(0.05f, 0, 1.0924261f),
                                V(0.05f, 0, 1.0819349f)};
    for (int32_t row = 0; row < 4; ++row)
    {
        SCOPED_TRACE(row);
        ExpectNear(TowerShootAll::VolleyPointOf((*rows)[row]), expected[row]);
    }
    Ref<TowerShootAll> tower = BuildVolley(4);
    const Vector3 at = tower->get_transform()->get_position();
    for (int32_t row = 0; row < 4; ++row)
        ExpectNear((*tower->volleyPoints)[row], at + expected[row]);
}

TEST_F(TowerKindTest, AVolleyShootsDistinctMonstersFromSpreadingOffsetsAndRestoresTheMuzzle)
{
    Ref<TowerShootAll> tower = BuildVolley(4);
    tower->GetWeapon()->bulletOffset.x = 0.5f;
    On("A", 0.51f);
    On("B", 0.505f);
    On("C", 0.5f);
    On("D", 0.495f);
    On("E", 0.49f);
    // Trigger on step 1; with no interval every shot leaves on step 2, last
    // queued first, each at the furthest monster not yet shot at.
    Step(1);
    EXPECT_TRUE(CallsStartingWith("Volley").empty());
    EXPECT_FALSE(tower->GetWeapon()->IsReady());
    EXPECT_FALSE(tower->GetRange()->IsArmed());
    EXPECT_EQ(CountCalls("Sound.Play 4"), 1);
    Step(1);
    EXPECT_EQ(CallsStartingWith("Volley"),
              (std::vector<std::string>{"Volley A 70", "Volley B 35", "Volley C 60", "Volley D 45"}));
    EXPECT_FLOAT_EQ(tower->GetWeapon()->bulletOffset.x, 0.5f);
    EXPECT_EQ(tower->queuedShots->Count(), 0);
    EXPECT_EQ(tower->shotPool->Count(), 4);
}

TEST_F(TowerKindTest, WithFewerMonstersThanShotsTheSurplusIsDroppedNotDoubled)
{
    BuildVolley(4);
    On("A", 0.51f);
    On("B", 0.5f);
    Step(2);
    EXPECT_EQ(CallsStartingWith("Volley"), (std::vector<std::string>{"Volley A 20", "Volley B -15"}));
}

TEST_F(TowerKindTest, AVolleyOfNoShotsStillAttacksAndReloads)
{
    Ref<TowerShootAll> tower = BuildVolley(0);
    On("A", 0.5f);
    Step(10);
    EXPECT_TRUE(CallsStartingWith("Volley").empty());
    EXPECT_EQ(CountCalls("Sound.Play 4"), 1);
    EXPECT_FALSE(tower->GetWeapon()->IsReady());
    EXPECT_FALSE(tower->GetRange()->IsArmed());
}

TEST_F(TowerKindTest, SpentShotRecordsAreReusedByTheNextVolley)
{
    Ref<TowerShootAll> tower = BuildVolley(3);
    On("A", 0.5f);
    Step(2);
    ASSERT_EQ(tower->shotPool->Count(), 3);
    std::vector<TowerShootAll::QueuedShot*> spent;
    for (int32_t i = 0; i < 3; ++i)
        spent.push_back((*tower->shotPool)[i].Get());
    tower->Fire();
    EXPECT_EQ(tower->shotPool->Count(), 0);
    ASSERT_EQ(tower->queuedShots->Count(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ((*tower->queuedShots)[i].Get(), spent[static_cast<size_t>(i)]);
}

// A projectile whose launch throws must not leave the weapon's muzzle moved
// to the shot's sideways offset for every later shot.
TEST_F(TowerKindTest, AThrowingLaunchLeavesTheWeaponsOffsetUnchanged)
{
    Ref<TowerShootAll> tower = BuildVolley(1);
    On("A", 0.5f);
    tower->GetWeapon()->bulletOffset.x = 0.7f;
    VolleyShotDouble::s_Throw = true;
    EXPECT_ANY_THROW(tower->FireVolleyShot((*tower->volleyPoints)[0], 0.3f));
    EXPECT_EQ(CallsStartingWith("Volley"), (std::vector<std::string>{"Volley A 30"}));
    EXPECT_FLOAT_EQ(tower->GetWeapon()->bulletOffset.x, 0.7f);
}

// ---- link tower ----

TEST_F(TowerKindTest, TwoLinkTowersFireAlongTheLineOnceAndRememberThePairForAReload)
{
    const float mid = Mid().x;
    Ref<TowerLinkBeam> a = BuildLink("A", mid - 1.0f);
    Ref<TowerLinkBeam> b = BuildLink("B", mid + 1.0f);
    ASSERT_EQ(towers->GetLinkTowerCount(), 2);
    Ref<tovanix::Monster> walker = On("Walker", 0.5f);
    Step(1);
    // One of the pair fired; the other found the pair taken.
    EXPECT_TRUE(a->HasLinkTo(b));
    EXPECT_TRUE(b->HasLinkTo(a));
    EXPECT_NE(a->GetRange()->IsArmed(), b->GetRange()->IsArmed());
    Step(32);
    const std::vector<std::string> shots = CallsStartingWith("LaunchAt");
    ASSERT_EQ(shots.size(), 1u);
    // Shot at the partner's muzzle: B's when A fired, A's when B did.
    const std::string atB = "LaunchAt " + std::to_string(static_cast<int>(mid + 1.0f));
    const std::string atA = "LaunchAt " + std::to_string(static_cast<int>(mid - 1.0f));
    EXPECT_EQ(shots[0], a->GetRange()->IsArmed() ? atA : atB);
    // The records age out after the firing tower's reload time (the walker
    // gone, so nothing fires again).
    walker->State()->progress = 0.99f;
    Step(30);
    EXPECT_TRUE(a->HasLinkTo(b));
    Step(2);
    EXPECT_FALSE(a->HasLinkTo(b));
    EXPECT_FALSE(b->HasLinkTo(a));
}

TEST_F(TowerKindTest, LinkTowersNeedAGroundMonsterOnTheLineAndAPartner)
{
    struct Case
    {
        const char* name;
        int32_t towers;
        int32_t monsterType;
    };
    const Case cases[] = {{"flying monster only", 2, 1}, {"lone tower", 1, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Calls().clear();
        // Type-2 towers, so that the range triggers for a flying monster too.
        Ref<System::Collections::Generic::List<TowerLinkBeam>> built =
            New<System::Collections::Generic::List<TowerLinkBeam>>();
        for (int32_t i = 0; i < c.towers; ++i)
            built->Add(
                BuildLink(std::string(c.name) + std::to_string(i), Mid().x - 1.0f + 2.0f * static_cast<float>(i), 2));
        Ref<tovanix::Monster> monster = On(std::string(c.name) + " monster", 0.5f, c.monsterType);
        Step(40);
        EXPECT_TRUE(CallsStartingWith("LaunchAt").empty());
        for (int32_t i = 0; i < built->Count(); ++i)
        {
            Ref<TowerLinkBeam> tower = (*built)[i];
            EXPECT_TRUE(tower->GetRange()->IsArmed());
            EXPECT_TRUE(tower->GetWeapon()->IsReady());
            EXPECT_EQ(tower->GetLinkCount(), 0);
            tower->Sell();
        }
        monster->State()->progress = 0.99f;
        Step(1);
    }
}

TEST_F(TowerKindTest, AWithinItsReloadCanOnlyChooseTheOtherPartner)
{
    Ref<TowerLinkBeam> a = BuildLink("A", 0.0f);
    Ref<TowerLinkBeam> b = BuildLink("B", -1.5f);
    Ref<TowerLinkBeam> c = BuildLink("C", 1.5f);
    MonsterAt("Left", -0.75f, 0.5f);
    MonsterAt("Right", 0.75f, 0.5f);
    // Asking about A puts it last: its partners come in the order B, C.
    a->Fire();
    EXPECT_TRUE(a->HasLinkTo(b));
    EXPECT_FALSE(a->HasLinkTo(c));
    a->Fire();
    EXPECT_TRUE(a->HasLinkTo(c));
    EXPECT_TRUE(c->HasLinkTo(a));
    a->Fire();
    EXPECT_EQ(a->pointShots->Count(), 2);
    // A tower that leaves is forgotten by the others.
    towers->Unregister(b);
    EXPECT_FALSE(a->HasLinkTo(b));
    EXPECT_TRUE(a->HasLinkTo(c));
}
} // namespace GameTests
