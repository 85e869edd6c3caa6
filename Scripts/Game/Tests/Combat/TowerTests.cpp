// The tower: building and paying, the fire cycle and its cadence, targeting,
// levels bought and earned, buffs, selling, saving and restoring; with the
// weapon's reload and the range's measured radius and scale animation.
#include <functional>
#include <string>
#include <vector>

#include "Platform/ambrel/GcIncludes.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Combat/TowerFixture.h"

namespace GameTests
{
namespace
{
const TestClassRegistration s_TowerAnimationClasses(&RegisterAnimationClasses);
using tovanix::Tower;
using VeltoEngine::Vector3;

// The steps at which the recorded launches happened, with their targets.
struct TowerLaunch
{
    int32_t step;
    std::string call;
};

class TowerTest : public TowerFixture
{
protected:
    // Runs the steps and notes every launch with the step it happened on.
    std::vector<TowerLaunch> RunAndCollectLaunches(int32_t steps, const std::function<void(int32_t)>& before = {})
    {
        std::vector<TowerLaunch> launches;
        for (int32_t i = 1; i <= steps; ++i)
        {
            if (before)
                before(i);
            Calls().clear();
            Step();
            for (const std::string& call : Calls())
                if (call.rfind("Launch", 0) == 0)
                    launches.push_back({i, call});
        }
        return launches;
    }
    // A monster standing on the line at progress p (the monsters' step puts
    // them where their progress is).
    Ref<tovanix::Monster> On(const std::string& name, float progress, int32_t type = 0)
    {
        return MonsterAt(name, m_Line->GetPointAtNormalized(progress).x, progress, type);
    }
    // The line's point half way, where the monsters of these tests stand.
    Vector3 Mid() { return m_Line->GetPointAtNormalized(0.5f); }
    // A scaffold prefab: a crane child whose legacy clip lasts 1 s (64
    // steps), and its renderer. The clip goes at tear-down.
    Ref<VeltoEngine::GameObject> MakeScaffold()
    {
        GameObject* scaffold = MakeObject("Scaffold", m_PrefabRoot);
        GameObject* crane = MakeObject("Crane", scaffold);
        auto* animation = NewTestObject<Animation>();
        animation->m_PlayAutomatically = false;
        animation->m_WrapMode = kWrapClampForever;
        AnimationClip* clip = NewTestObject<AnimationClip>();
        clip->SetName(Tower::kScaffoldClip);
        clip->SetLegacy(true);
        AnimationCurve curve;
        curve.InsertKey(Keyframe(0.0f, 0.0f));
        curve.InsertKey(Keyframe(1.0f, 1.0f));
        clip->AddFloatCurve(curve, "", GameObject::GetClassInfoStatic(), "m_IsActive");
        clip->OnLoaded(0);
        animation->m_Animations.push_back(clip);
        crane->AddComponentInternal(animation);
        animation->OnLoaded(0);
        auto* renderer = NewTestObject<::MeshRenderer>();
        crane->AddComponentInternal(renderer);
        ::Material* material = ::Material::CreateWithShader(nullptr, 0);
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        m_Clips.push_back(clip);
        return ScriptObject(scaffold);
    }
    void TearDown() override
    {
        TowerFixture::TearDown();
        for (AnimationClip* clip : m_Clips)
            DestroyObject(clip);
        m_Clips.clear();
    }
    std::vector<AnimationClip*> m_Clips;
};
} // namespace

// The end of a drag: a preview is built and paid on release over a free spot;
// over no spot, or dropped for another preview, it is removed unpaid; a
// standing tower ignores a release.
TEST_F(TowerTest, TheEndOfADragBuildsOrRemovesOnlyAPreview)
{
    enum class End
    {
        ReleasedOnSpot,
        ReleasedOffSpot,
        Dropped,
    };
    const struct
    {
        const char* name;
        End end;
        bool built;
    } cases[] = {{"released on a spot", End::ReleasedOnSpot, true},
                 {"released off any spot", End::ReleasedOffSpot, false},
                 {"dropped", End::Dropped, false}};
    int32_t built = 0;
    for (const auto& c : cases)
    {
        status->SetMoney(500.0f);
        Ref<tovanix::TowerPlace> spot = MakePlace(std::string("Spot ") + c.name, V(2, 0, 0));
        Ref<Tower> preview = MakeTowerObject(std::string("Preview ") + c.name, {});
        preview->get_gameObject()->SetActive(true);
        preview->BeginPlacing(towers->GetTowerCount() + 1);
        if (c.end == End::ReleasedOnSpot)
        {
            preview->placeObject = spot->get_gameObject();
            preview->place = spot;
        }
        Calls().clear();
        if (c.end == End::Dropped)
            preview->OnDragDropped();
        else
            preview->OnDragReleased(true);
        Frames(1);
        built += c.built ? 1 : 0;
        EXPECT_EQ(towers->GetTowerCount(), built) << c.name;
        EXPECT_FLOAT_EQ(status->GetMoney(), c.built ? 400.0f : 500.0f) << c.name;
        EXPECT_EQ(spot->IsFree(), !c.built) << c.name;
        if (!c.built)
            continue;
        EXPECT_FALSE(preview->IsPlacing());
        // Standing, it ignores another release: nothing is built or paid again.
        preview->OnDragReleased(true);
        EXPECT_EQ(towers->GetTowerCount(), built);
        EXPECT_FLOAT_EQ(status->GetMoney(), 400.0f);
    }
}

TEST_F(TowerTest, BuildingPaysRegistersOccupiesAndMeasuresTheRange)
{
    status->SetMoney(500.0f);
    Ref<Tower> tower = BuildTower("Cannon", V(0, 0, 0));
    EXPECT_FLOAT_EQ(status->GetMoney(), 400.0f);
    EXPECT_EQ(towers->GetTowerCount(), 1);
    EXPECT_EQ(tower->GetBuildIndex(), 1);
    EXPECT_FALSE(tower->IsPlacing());
    EXPECT_FALSE(tower->GetPlace()->IsFree());
    // Without a scaffold the tower is active at once.
    EXPECT_EQ(tower->GetState(), tovanix::TowerActive);
    EXPECT_EQ(tower->GetInvestedMoney(), 100);
    EXPECT_EQ(CountCalls("Sound.Play 3"), 1);
    // Diameter 4 on a unit square: the bounds reach 2 on x.
    EXPECT_FLOAT_EQ(tower->GetRangeRadius(), 2.0f);
    EXPECT_FLOAT_EQ(tower->GetWeaponRange(), 4.0f);
    // The place's name is the tower's place name; a second build on the
    // taken place destroys the new tower.
    EXPECT_EQ(tovanix::Utf8(tower->GetPlaceName()), "Cannon place 0");
    Ref<Tower> second = MakeTowerObject("Late", {});
    tovanix::TowerManager::PlaceNewTower(tower->GetPlace(), second);
    EXPECT_EQ(towers->GetTowerCount(), 1);
    EXPECT_FLOAT_EQ(status->GetMoney(), 400.0f);
}

// The editor's range sphere: drawn only when asked for, in translucent
// magenta, at the anchor with the main range's world radius.
TEST_F(TowerTest, TheRangeGizmoIsDrawnOnlyWhenAskedFor)
{
    status->SetMoney(500.0f);
    Ref<Tower> tower = BuildTower("Cannon", V(1, 0, 2));
    tovanix::GizmoRecorder recorder;
    tovanix::ScopedGizmoRecorder scoped(recorder);
    tower->OnDrawGizmos();
    EXPECT_TRUE(recorder.spheres.empty());
    tower->drawRangeGizmo = true;
    tower->OnDrawGizmos();
    ASSERT_EQ(recorder.spheres.size(), 1u);
    EXPECT_EQ(recorder.spheres[0].center.x, tower->anchor->get_position().x);
    EXPECT_EQ(recorder.spheres[0].center.z, tower->anchor->get_position().z);
    EXPECT_FLOAT_EQ(recorder.spheres[0].radius, 2.0f);
    EXPECT_EQ(recorder.color.r, 1.0f);
    EXPECT_EQ(recorder.color.g, 0.0f);
    EXPECT_EQ(recorder.color.a, 0.125f);
}

TEST_F(TowerTest, AStreamDrawsAShotEverySecondEachHalfASecondAfterItsTrigger)
{
    BuildTower("Cannon", Mid());
    On("Behind", 0.49f);
    On("Ahead", 0.51f);
    // The weapon is ready on the first step and the range triggers on that
    // step's post-step: shots leave 32 steps (0.5 s) after steps 1, 65, 129.
    const std::vector<TowerLaunch> launches = RunAndCollectLaunches(200);
    ASSERT_EQ(launches.size(), 3u);
    EXPECT_EQ(launches[0].step, 33);
    EXPECT_EQ(launches[1].step, 97);
    EXPECT_EQ(launches[2].step, 161);
    for (const TowerLaunch& launch : launches)
        EXPECT_EQ(launch.call, "Launch Ahead");
}

TEST_F(TowerTest, TheTargetIsChosenWhenTheShotComesDueNotAtTheTrigger)
{
    BuildTower("Cannon", Mid());
    On("First", 0.5f);
    // The trigger is on step 1; a monster further along arrives before the
    // shot leaves on step 33.
    const std::vector<TowerLaunch> launches = RunAndCollectLaunches(40,
                                                                    [this](int32_t step)
                                                                    {
                                                                        if (step == 10)
                                                                            On("Later", 0.52f);
                                                                    });
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].call, "Launch Later");
}

TEST_F(TowerTest, AShotWithNoTargetLeftIsDroppedAndTheWeaponStillReloads)
{
    Ref<Tower> tower = BuildTower("Cannon", Mid());
    Ref<tovanix::Monster> only = On("Only", 0.5f);
    Step(1);
    ASSERT_FALSE(tower->GetWeapon()->IsReady());
    only->State()->progress = 0.9f;
    const std::vector<TowerLaunch> launches = RunAndCollectLaunches(40);
    EXPECT_TRUE(launches.empty());
    Step(30);
    EXPECT_TRUE(tower->GetWeapon()->IsReady());
    EXPECT_TRUE(tower->GetRange()->IsArmed());
}

// Sleep and wake go through the model's animation: a type-2 tower sleeps only
// when neither kind is left, wakes for either, and a shot switches it to its
// attack.
TEST_F(TowerTest, ATypeTwoTowerSleepsOnlyWhenBothKindsAreGoneAndWakesForEither)
{
    TowerSpec spec;
    spec.type = 2;
    spec.animated = true;
    Ref<Tower> tower = BuildTower("Both", Mid(), spec);
    Ref<tovanix::TowerAnimation> animation = tower->GetTowerAnimation();
    ASSERT_TRUE(VeltoEngine::Object::Exists(animation));
    Array<int32_t>& counts = *status->stats->enemiesByType;
    const struct
    {
        int32_t kind0;
        int32_t kind1;
        bool sleeps;
    } cases[] = {{1, 0, false}, {0, 1, false}, {0, 0, true}};
    for (const auto& c : cases)
    {
        counts[0] = c.kind0;
        counts[1] = c.kind1;
        tower->SleepIfNoTargets();
        EXPECT_EQ(animation->IsSleeping(), c.sleeps) << c.kind0 << " " << c.kind1;
    }
    tower->WakeIfTargets(); // still nothing to wake for
    EXPECT_TRUE(animation->IsSleeping());
    counts[1] = 1;
    tower->WakeIfTargets();
    EXPECT_FALSE(animation->IsSleeping());
    counts[1] = 0;

    // The trigger (on the step's post-step) switches the model to its attack.
    On("Target", 0.5f, 1);
    Step(1);
    EXPECT_TRUE(animation->IsAttacking());
}

struct TargetCase
{
    const char* name;
    int32_t towerType;
    int32_t monsterType;
    bool fires;
};
const TargetCase kTargetCases[] = {
    {"Type0HitsKind0", 0, 0, true},    {"Type0IgnoresKind1", 0, 1, false}, {"Type1IgnoresKind0", 1, 0, false},
    {"Type1HitsKind1", 1, 1, true},    {"Type2HitsKind0", 2, 0, true},     {"Type2HitsKind1", 2, 1, true},
    {"Type3HitsNothing", 3, 0, false},
};
class TowerTargetTest : public TowerTest, public testing::WithParamInterface<TargetCase>
{
};
TEST_P(TowerTargetTest, FiresOnlyAtTheKindsItsTypeAccepts)
{
    TowerSpec spec;
    spec.type = GetParam().towerType;
    Ref<Tower> tower = BuildTower("Tower", Mid(), spec);
    On("Monster", 0.5f, GetParam().monsterType);
    const size_t shots = RunAndCollectLaunches(40).size();
    EXPECT_EQ(shots, GetParam().fires ? 1u : 0u);
    // A tower that never fired stays armed.
    EXPECT_EQ(tower->GetRange()->IsArmed(), !GetParam().fires);
}
INSTANTIATE_TEST_SUITE_P(Tower, TowerTargetTest, testing::ValuesIn(kTargetCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---- levels and money ----

struct UpgradeCase
{
    const char* name;
    int32_t killsMade;
    int32_t stepsToFinish;
};
// Level 0 needs 20 kills; the upgrade lasts 1 s (64 steps) without progress.
const UpgradeCase kUpgradeCases[] = {
    {"NoKillProgressTakesTheWholeDuration", 0, 64},
    {"HalfTheKillsTakesHalf", 10, 32},
};
class TowerUpgradeTest : public TowerTest, public testing::WithParamInterface<UpgradeCase>
{
};
TEST_P(TowerUpgradeTest, APaidUpgradeIsShortenedByKillProgress)
{
    status->SetMoney(1000.0f);
    Ref<Tower> tower = BuildTower("Cannon", V(0, 0, 0));
    tower->Record()->killsToNextLevel -= GetParam().killsMade;
    tower->StartUpgrade();
    EXPECT_FLOAT_EQ(status->GetMoney(), 750.0f);
    EXPECT_TRUE(tower->IsUpgrading());
    Step(GetParam().stepsToFinish - 1);
    EXPECT_EQ(tower->GetLevelIndex(), 0);
    Calls().clear();
    Step(1);
    EXPECT_EQ(tower->GetLevelIndex(), 1);
    EXPECT_EQ(tower->GetState(), tovanix::TowerActive);
    EXPECT_EQ(tower->GetInvestedMoney(), 250);
    EXPECT_EQ(tower->GetKillsToNextLevel(), 40);
    EXPECT_EQ(CountCalls("TowerMenu.CloseFor"), 1);
    EXPECT_EQ(CountCalls("Sound.Play 27"), 1);
    // The new weapon's diameter is reached half a second later.
    EXPECT_FLOAT_EQ(tower->GetWeaponRange(), 5.0f);
}
INSTANTIATE_TEST_SUITE_P(Tower, TowerUpgradeTest, testing::ValuesIn(kUpgradeCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(TowerTest, AFreeLevelDuringAPaidUpgradeIsRefusedAndTheUpgradeStillCompletes)
{
    Ref<Tower> tower = BuildTower("Cannon", V(0, 0, 0));
    int32_t scored = 0;
    Ref<tovanix::TowerEventHandler> onKill =
        tovanix::TowerEventHandler::FromLambda([&scored](Ref<Tower>) { ++scored; });
    Tower::add_KillScored(onKill);
    tower->Record()->killsToNextLevel = 1;
    tower->StartUpgrade();
    tower->OnKill();
    Tower::remove_KillScored(onKill);
    EXPECT_EQ(scored, 1);
    EXPECT_EQ(tower->GetLevelIndex(), 0);
    EXPECT_EQ(tower->GetKillsToNextLevel(), 0);
    EXPECT_EQ(tower->GetTotalKills(), 1);
    tower->OnKill();
    EXPECT_EQ(tower->GetKillsToNextLevel(), -1);
    Step(64);
    EXPECT_EQ(tower->GetLevelIndex(), 1);
    EXPECT_EQ(tower->GetKillsToNextLevel(), 40);
}

TEST_F(TowerTest, KillsGrantLevelsUpToThreeWhereNothingMoreCounts)
{
    Ref<Tower> tower = BuildTower("Cannon", V(0, 0, 0));
    int32_t upgrades = 0;
    Ref<tovanix::TowerEventHandler> onUpgrade =
        tovanix::TowerEventHandler::FromLambda([&upgrades](Ref<Tower>) { ++upgrades; });
    Tower::add_Upgraded(onUpgrade);
    for (int32_t i = 0; i < 20 + 40 + 80; ++i)
        tower->OnKill();
    Tower::remove_Upgraded(onUpgrade);
    EXPECT_EQ(upgrades, 3);
    EXPECT_EQ(tower->GetLevelIndex(), 3);
    EXPECT_FALSE(tower->CanUpgrade());
    EXPECT_EQ(tower->GetNextLevelCost(), 0);
    EXPECT_FLOAT_EQ(tower->GetRemainingKillFraction(), 0.0f);
    const int32_t killsLeft = tower->GetKillsToNextLevel();
    tower->OnKill();
    EXPECT_EQ(tower->GetKillsToNextLevel(), killsLeft);
    EXPECT_EQ(tower->GetKillCount(), 141);
    EXPECT_FALSE(tower->Upgrade(true));
    tower->StartUpgrade();
    EXPECT_FALSE(tower->IsUpgrading());
}

TEST_F(TowerTest, SellingALevelTwoTowerRefundsFromAllThreeCostsAndFreesThePlace)
{
    coins->smallCoinValue = 100000.0f;
    Ref<Tower> tower = BuildTower("Cannon", V(0, 0, 0));
    Ref<tovanix::TowerPlace> place = tower->GetPlace();
    // One level paid, one earned by kills.
    tower->StartUpgrade();
    Step(64);
    for (int32_t i = 0; i < 40; ++i)
        tower->OnKill();
    ASSERT_EQ(tower->GetLevelIndex(), 2);
    ASSERT_EQ(tower->GetInvestedMoney(), 450);
    const float bankBefore = status->stats->coinBank;
    Calls().clear();
    tower->Sell();
    // int(450 x 0.75) = 337, whose last digit rounds up: 340.
    EXPECT_FLOAT_EQ(status->stats->coinBank - bankBefore, 340.0f);
    EXPECT_TRUE(place->IsFree());
    EXPECT_EQ(towers->GetTowerCount(), 0);
    EXPECT_EQ(CountCalls("TowerMenu.OnTowerSold"), 1);
}

// ---- buffs ----

TEST_F(TowerTest, BoostersMultiplyTheReloadAndSurviveALevelChange)
{
    TowerSpec boost;
    boost.booster = true;
    boost.fireInterval = 0.8f;
    boost.rangeBuff = 1.5f;
    boost.damage = 2.0f;
    boost.slowDuration = 3.0f;
    Ref<Tower> first = BuildTower("Booster A", V(30, 0, 0), boost);
    Ref<Tower> second = BuildTower("Booster B", V(-30, 0, 0), boost);
    Ref<Tower> tower = BuildTower("Cannon", V(0, 0, 0));
    tower->AddBuff(first);
    EXPECT_FLOAT_EQ(tower->GetWeapon()->fireInterval, 0.8f);
    tower->AddBuff(second);
    EXPECT_EQ(tower->GetWeapon()->fireInterval, 0.8f * 0.8f);
    tower->GetWeapon()->SetReady(false);
    EXPECT_EQ(tower->GetWeapon()->GetReloadTimer(), 0.8f * 0.8f);
    EXPECT_EQ(tower->GetBuffCount(), 2);

    ASSERT_TRUE(tower->Upgrade(false));
    Ref<tovanix::TowerWeapon> weapon = tower->GetWeapon();
    EXPECT_EQ(weapon->fireInterval, 0.8f * 0.8f);
    EXPECT_FLOAT_EQ(weapon->range, 5.0f * 1.5f * 1.5f);
    EXPECT_FLOAT_EQ(weapon->damage, 4.0f);
    EXPECT_FLOAT_EQ(weapon->slowDuration, 9.0f);
    EXPECT_EQ(tower->GetBuffCount(), 2);
    EXPECT_EQ(Cast<tovanix::TowerBooster>(first)->GetBuffedCount(), 1);
    EXPECT_EQ(Cast<tovanix::TowerBooster>(second)->GetBuffedCount(), 1);

    tower->RemoveBuff(first);
    EXPECT_FLOAT_EQ(weapon->fireInterval, 0.8f);
    EXPECT_EQ(tower->GetBuffCount(), 1);
    EXPECT_EQ(Cast<tovanix::TowerBooster>(first)->GetBuffedCount(), 0);
}

TEST_F(TowerTest, ARegisteringTowerTakesTheBuffOfBoostersWithinTheirRadiusAndATenth)
{
    TowerSpec boost;
    boost.booster = true;
    boost.fireInterval = 0.5f;
    // Built without a scaffold, it buffs from its build on.
    Ref<Tower> booster = BuildTower("Booster", V(0, 0, 0), boost);
    // Radius 2: reach 2.1.
    Ref<Tower> inside = BuildTower("Inside", V(2.09f, 0, 0));
    Ref<Tower> outside = BuildTower("Outside", V(0, 0, 2.2f));
    EXPECT_FLOAT_EQ(inside->GetWeapon()->fireInterval, 0.5f);
    EXPECT_EQ(inside->GetBuffCount(), 1);
    EXPECT_FLOAT_EQ(outside->GetWeapon()->fireInterval, 1.0f);
    EXPECT_EQ(Cast<tovanix::TowerBooster>(booster)->GetBuffedCount(), 1);
    // A sold tower gives its share of the booster's count back.
    inside->Sell();
    EXPECT_EQ(Cast<tovanix::TowerBooster>(booster)->GetBuffedCount(), 0);
}

// A booster's buffs begin when its construction ends: towers in its reach
// then, built before it or during its construction, take its multipliers
// once; the booster carries none itself, so every tower gets the same
// factor whatever its place in the registry, and a tower built later takes
// the buff once on registration.
TEST_F(TowerTest, ABoosterBuffsTheTowersInReachWhenItsConstructionEnds)
{
    TowerSpec boost;
    boost.booster = true;
    boost.fireInterval = 0.8f;
    boost.rangeBuff = 1.5f;
    Ref<Tower> before = BuildTower("Before", V(1, 0, 0));
    Ref<tovanix::TowerPlace> spot = MakePlace("Booster spot", V(0, 0, 0));
    Ref<Tower> booster = MakeTowerObject("Booster", boost);
    booster->constructionSitePrefab = MakeScaffold();
    tovanix::TowerManager::PlaceNewTower(spot, booster);
    Ref<tovanix::TowerBooster> kind = Cast<tovanix::TowerBooster>(booster);
    ASSERT_EQ(booster->GetState(), tovanix::TowerConstructing);
    Ref<Tower> during = BuildTower("During", V(0, 0, 1.5f));
    Ref<Tower> far = BuildTower("Far", V(5, 0, 0));
    Step(64 * 4 - 1);
    EXPECT_EQ(before->GetBuffCount(), 0);
    EXPECT_EQ(during->GetBuffCount(), 0);
    EXPECT_EQ(towers->Boosters()->Count(), 0);

    Calls().clear();
    Step(1);
    EXPECT_EQ(booster->GetState(), tovanix::TowerActive);
    EXPECT_EQ(CountCalls("Sound.Play 33"), 1);
    for (const Ref<Tower>& tower : {before, during})
    {
        EXPECT_EQ(tower->GetBuffCount(), 1);
        EXPECT_FLOAT_EQ(tower->GetWeapon()->fireInterval, 0.8f);
        EXPECT_FLOAT_EQ(tower->GetWeapon()->range, 4.0f * 1.5f);
    }
    EXPECT_EQ(far->GetBuffCount(), 0);
    EXPECT_FLOAT_EQ(far->GetWeapon()->fireInterval, 1.0f);
    EXPECT_EQ(booster->GetBuffCount(), 0);
    EXPECT_FLOAT_EQ(booster->GetWeapon()->fireInterval, 0.8f);
    EXPECT_FLOAT_EQ(booster->GetWeapon()->range, 4.0f);
    EXPECT_EQ(kind->GetBuffedCount(), 2);
    EXPECT_EQ(towers->Boosters()->Count(), 1);

    Ref<Tower> after = BuildTower("After", V(-1, 0, 0));
    EXPECT_EQ(after->GetBuffCount(), 1);
    EXPECT_FLOAT_EQ(after->GetWeapon()->fireInterval, 0.8f);
    EXPECT_EQ(kind->GetBuffedCount(), 3);
    // Listed again, it would buff the next tower twice.
    towers->AddBooster(booster);
    Ref<Tower> last = BuildTower("Last", V(-1, 0, 1));
    EXPECT_EQ(last->GetBuffCount(), 1);
    EXPECT_FLOAT_EQ(last->GetWeapon()->fireInterval, 0.8f);
}

// A scaffold without its animation is a content error (logged when it is
// shown): the booster's construction then ends on its first step, with its
// buffs, instead of leaving it active without them.
TEST_F(TowerTest, ABoosterWhoseScaffoldHasNoAnimationBuffsOnItsFirstStep)
{
    TowerSpec boost;
    boost.booster = true;
    boost.fireInterval = 0.8f;
    Ref<Tower> tower = BuildTower("Cannon", V(1, 0, 0));
    Ref<Tower> booster = MakeTowerObject("Booster", boost);
    booster->constructionSitePrefab = ScriptObject(MakeObject("Bare scaffold", m_PrefabRoot));
    tovanix::TowerManager::PlaceNewTower(MakePlace("Booster spot", V(0, 0, 0)), booster);
    ASSERT_EQ(booster->GetState(), tovanix::TowerConstructing);
    Step(1);
    EXPECT_EQ(booster->GetState(), tovanix::TowerActive);
    EXPECT_EQ(tower->GetBuffCount(), 1);
    EXPECT_FLOAT_EQ(tower->GetWeapon()->fireInterval, 0.8f);
}

// A level change renews the buffs with the new weapon's multipliers over
// the new weapon's reach (range x 0.5 + 0.1); selling right after takes the
// buff back from every tower carrying it, also from one beyond the reach
// the range still shows while it grows to the new size.
TEST_F(TowerTest, ABoosterRenewsItsBuffsWithTheNewLevelAndTakesThemAllBackWhenSold)
{
    TowerSpec boost;
    boost.booster = true;
    boost.fireInterval = 0.8f;
    Ref<Tower> booster = MakeTowerObject("Booster", boost);
    Ref<tovanix::TowerWeapon> next = (*booster->weaponPrefabs)[1]->GetComponent<tovanix::TowerWeapon>();
    next->fireInterval = 0.5f;
    tovanix::TowerManager::PlaceNewTower(MakePlace("Booster spot", V(0, 0, 0)), booster);
    Ref<tovanix::TowerBooster> kind = Cast<tovanix::TowerBooster>(booster);
    // Level 0: diameter 4, reach 2.1. Level 1: diameter 5, reach 2.6.
    Ref<Tower> near = BuildTower("Near", V(1, 0, 0));
    Ref<Tower> edge = BuildTower("Edge", V(2.4f, 0, 0));
    ASSERT_EQ(near->GetBuffCount(), 1);
    ASSERT_EQ(edge->GetBuffCount(), 0);

    ASSERT_TRUE(booster->Upgrade(false));
    EXPECT_EQ(booster->GetLevelIndex(), 1);
    for (const Ref<Tower>& tower : {near, edge})
    {
        EXPECT_EQ(tower->GetBuffCount(), 1);
        EXPECT_FLOAT_EQ(tower->GetWeapon()->fireInterval, 0.5f);
    }
    EXPECT_EQ(kind->GetBuffedCount(), 2);
    EXPECT_EQ(towers->Boosters()->Count(), 1);
    EXPECT_LT(kind->GetBuffRadius(), 2.4f) << "the range has not grown yet";

    booster->Sell();
    for (const Ref<Tower>& tower : {near, edge})
    {
        EXPECT_EQ(tower->GetBuffCount(), 0);
        EXPECT_FLOAT_EQ(tower->GetWeapon()->fireInterval, 1.0f);
        EXPECT_EQ(tower->BuffSources()->Count(), 0);
    }
    EXPECT_EQ(kind->GetBuffedCount(), 0);
    EXPECT_EQ(towers->Boosters()->Count(), 0);
}

// Two boosters in each other's reach do not buff each other: what they
// grant stays their own weapon's values, and selling both leaves a tower
// between them exactly as it was.
TEST_F(TowerTest, OverlappingBoostersGrantTheirOwnValuesAndLeaveNothingBehind)
{
    TowerSpec boost;
    boost.booster = true;
    boost.fireInterval = 0.8f;
    boost.damage = 2.0f;
    Ref<Tower> first = BuildTower("Booster A", V(-1, 0, 0), boost);
    Ref<Tower> second = BuildTower("Booster B", V(1, 0, 0), boost);
    EXPECT_EQ(first->GetBuffCount(), 0);
    EXPECT_EQ(second->GetBuffCount(), 0);
    EXPECT_FLOAT_EQ(second->GetWeapon()->fireInterval, 0.8f);
    Ref<Tower> tower = BuildTower("Cannon", V(0, 0, 0));
    EXPECT_EQ(tower->GetWeapon()->fireInterval, 0.8f * 0.8f);
    EXPECT_FLOAT_EQ(tower->GetWeapon()->damage, 4.0f);
    first->Sell();
    second->Sell();
    EXPECT_FLOAT_EQ(tower->GetWeapon()->fireInterval, 1.0f);
    EXPECT_FLOAT_EQ(tower->GetWeapon()->damage, 1.0f);
    EXPECT_EQ(tower->GetBuffCount(), 0);
}

// ---- saving ----

TEST_F(TowerTest, ASavedTowerComesBackWithItsMoneyKillsAndReload)
{
    coins->smallCoinValue = 100000.0f;
    Ref<Tower> tower = BuildTower("Cannon", V(3, 0, 0));
    for (int32_t i = 0; i < 20 + 5; ++i)
        tower->OnKill();
    ASSERT_EQ(tower->GetLevelIndex(), 1);
    tower->GetWeapon()->SetReloadTimer(0.25f);
    tower->SaveState(tovanix::Text("Saved"));
    Ref<tovanix::TowerPlace> place = tower->GetPlace();
    place->SetFree(true);

    Ref<Tower> restored = MakeTowerObject("Restored", {});
    restored->BuildModels();
    restored->RestoreState(Cast<tovanix::TowerRecord>(
        tovanix::PrefsXml::LoadObject(tovanix::Text("Saved"), TypeOf<tovanix::TowerRecord>())));
    EXPECT_EQ(restored->GetLevelIndex(), 1);
    EXPECT_EQ(restored->GetInvestedMoney(), 250);
    EXPECT_EQ(restored->GetKillsToNextLevel(), 35);
    EXPECT_EQ(restored->GetTotalKills(), 25);
    EXPECT_FLOAT_EQ(restored->GetWeapon()->GetReloadTimer(), 0.25f);
    EXPECT_EQ(restored->GetPlace().Get(), place.Get());
    EXPECT_FALSE(place->IsFree());
    EXPECT_EQ(restored->get_transform()->get_position().x, 3.0f);
}

TEST_F(TowerTest, ATowerSavedUpgradingFromLevelOneComesBackAtZeroAndFinishesAtOne)
{
    Ref<Tower> tower = BuildTower("Cannon", V(3, 0, 0));
    ASSERT_TRUE(tower->Upgrade(false));
    tower->StartUpgrade();
    Step(10);
    tower->SaveState(tovanix::Text("Saved"));
    tower->GetPlace()->SetFree(true);

    Ref<Tower> restored = MakeTowerObject("Restored", {});
    restored->BuildModels();
    Calls().clear();
    restored->RestoreState(Cast<tovanix::TowerRecord>(
        tovanix::PrefsXml::LoadObject(tovanix::Text("Saved"), TypeOf<tovanix::TowerRecord>())));
    EXPECT_EQ(restored->GetLevelIndex(), 0);
    EXPECT_TRUE(restored->IsUpgrading());
    EXPECT_EQ(CountCalls("TowerMenu.Reposition"), 1);
    // The engine starts the loaded tower: its models exist, it only ticks.
    restored->OnStart();
    Step(64);
    EXPECT_EQ(restored->GetLevelIndex(), 1);
    EXPECT_EQ(restored->GetState(), tovanix::TowerActive);
}

TEST_F(TowerTest, ATowerWhosePlaceIsTakenOrUnknownIsNotRestored)
{
    Ref<Tower> tower = BuildTower("Cannon", V(3, 0, 0));
    tower->SaveState(tovanix::Text("Saved"));
    auto load = []
    {
        return Cast<tovanix::TowerRecord>(
            tovanix::PrefsXml::LoadObject(tovanix::Text("Saved"), TypeOf<tovanix::TowerRecord>()));
    };
    // The place is still taken by the first tower.
    Ref<Tower> taken = MakeTowerObject("Taken", {});
    taken->BuildModels();
    taken->RestoreState(load());
    EXPECT_EQ(towers->GetTowerCount(), 1);
    EXPECT_EQ(taken->GetPlace().GetObject(), nullptr);
    EXPECT_FALSE(tower->GetPlace()->IsFree());

    // A name that is no spot of the level is not looked up anywhere else.
    Ref<tovanix::TowerRecord> stray = load();
    stray->placeName = tovanix::Text("Managers");
    Ref<Tower> lost = MakeTowerObject("Lost", {});
    lost->BuildModels();
    lost->RestoreState(stray);
    EXPECT_EQ(towers->GetTowerCount(), 1);
    EXPECT_EQ(lost->GetPlace().GetObject(), nullptr);
}

// A restored booster stands finished: it buffs the towers in its reach
// once, with its saved level's values. Its level is rebuilt before its
// spot is known, so a record whose spot is gone leaves no buff behind.
TEST_F(TowerTest, ARestoredBoosterBuffsOnceItsSpotIsFoundAndNotBefore)
{
    TowerSpec boost;
    boost.booster = true;
    boost.fireInterval = 0.8f;
    Ref<Tower> booster = BuildTower("Booster", V(0, 0, 0), boost);
    ASSERT_TRUE(booster->Upgrade(false));
    booster->SaveState(tovanix::Text("Saved"));
    booster->Sell();
    Ref<Tower> tower = BuildTower("Cannon", V(1, 0, 0));
    ASSERT_EQ(tower->GetBuffCount(), 0);
    auto restore = [&](const char* name, const char* placeName)
    {
        Ref<tovanix::TowerRecord> saved = Cast<tovanix::TowerRecord>(
            tovanix::PrefsXml::LoadObject(tovanix::Text("Saved"), TypeOf<tovanix::TowerRecord>()));
        if (placeName != nullptr)
            saved->placeName = tovanix::Text(placeName);
        Ref<Tower> restored = MakeTowerObject(name, boost);
        restored->BuildModels();
        restored->RestoreState(saved);
        return Cast<tovanix::TowerBooster>(restored);
    };

    Ref<tovanix::TowerBooster> lost = restore("Lost", "No such spot");
    EXPECT_EQ(lost->GetPlace().GetObject(), nullptr);
    EXPECT_EQ(tower->GetBuffCount(), 0);
    EXPECT_FLOAT_EQ(tower->GetWeapon()->fireInterval, 1.0f);

    Ref<tovanix::TowerBooster> restored = restore("Restored", nullptr);
    EXPECT_EQ(restored->GetLevelIndex(), 1);
    EXPECT_TRUE(restored->IsBuffing());
    EXPECT_EQ(tower->GetBuffCount(), 1);
    EXPECT_FLOAT_EQ(tower->GetWeapon()->fireInterval, 0.8f);
    EXPECT_EQ(restored->GetBuffedCount(), 1);
}

// ---- weapon and range ----

TEST_F(TowerTest, TheWeaponReloadsOnlyWhileTheLevelRunsAndReportsItsCharge)
{
    Ref<Tower> tower = BuildTower("Cannon", V(0, 0, 0));
    Ref<tovanix::TowerWeapon> weapon = tower->GetWeapon();
    Step(1);
    ASSERT_TRUE(weapon->IsReady());
    EXPECT_FLOAT_EQ(weapon->GetChargeFraction(), 1.0f);
    EXPECT_FLOAT_EQ(weapon->slowFactor, 1.0f);
    weapon->SetReady(false);
    EXPECT_FLOAT_EQ(weapon->GetChargeFraction(), 0.0f);
    Step(16);
    EXPECT_FLOAT_EQ(weapon->GetChargeFraction(), 0.25f);
    level->SetState(3);
    Step(64);
    EXPECT_FALSE(weapon->IsReady());
    EXPECT_FLOAT_EQ(weapon->GetReloadTimer(), 0.75f);
    level->SetState(2);
    Step(47);
    EXPECT_FALSE(weapon->IsReady());
    EXPECT_LT(weapon->GetChargeFraction(), 1.0f);
    Step(1);
    EXPECT_TRUE(weapon->IsReady());
    EXPECT_TRUE(tower->GetRange()->IsArmed());
}

TEST_F(TowerTest, TheRangeAnimatesToANewDiameterInHalfASecondEvenWhenDisabled)
{
    Ref<Tower> tower = BuildTower("Cannon", Mid());
    Ref<tovanix::TowerRange> range = tower->GetRange();
    tower->Disarm();
    EXPECT_FALSE(range->get_enabled());
    range->AnimateDiameterTo(8.0f);
    Step(16);
    // Half way: the queries use the intermediate size.
    EXPECT_NEAR(range->GetScale(), 6.0f, 1e-4f);
    EXPECT_NEAR(tower->GetRangeRadius(), 3.0f, 1e-4f);
    // The same target again changes nothing, even mid-way.
    range->AnimateDiameterTo(8.0f);
    level->SetState(3);
    Step(40);
    EXPECT_NEAR(range->GetScale(), 6.0f, 1e-4f);
    level->SetState(2);
    Step(16);
    EXPECT_FLOAT_EQ(range->GetScale(), 8.0f);
    EXPECT_FLOAT_EQ(tower->GetRangeRadius(), 4.0f);
    // A disarmed tower never fires.
    On("Monster", 0.5f);
    Step(100);
    EXPECT_TRUE(range->IsArmed());
}
TEST_F(TowerTest, TwentyTowersStepWithoutAllocatingWhileNoShotIsInFlight)
{
    for (int32_t i = 0; i < 20; ++i)
        BuildTower("Tower " + std::to_string(i), V(static_cast<float>(i) * 3.0f, 0, 30));
    On("Far", 0.5f);
    On("Farther", 0.6f, 1);
    Step(5);
    const size_t before = GC_get_total_bytes();
    Step(100);
    EXPECT_EQ(GC_get_total_bytes(), before);
    EXPECT_TRUE((*towers->towers)[0]->GetWeapon()->IsReady());
}

TEST_F(TowerTest, TheGlowFadesInWhileATargetIsInRangeAndOutWhenItLeaves)
{
    Ref<Tower> tower = BuildTower("Cannon", Mid());
    GameObject* glowObject = MakeObject("Glow", m_Root);
    Ref<VeltoEngine::GameObject> glowScript = ScriptObject(glowObject);
    glowScript->SetActive(false);
    Ref<tovanix::TowerRangeGlow> glow =
        ScriptOf<tovanix::TowerRangeGlow>(AddScript<tovanix::TowerRangeGlow>(*glowObject));
    glow->tower = tower;
    glowScript->SetActive(true);
    glow->Start();
    auto frames = [&glow](int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            glow->Update();
    };
    frames(3);
    EXPECT_EQ(glow->GetGlowState(), tovanix::TowerGlowIdle);
    Ref<tovanix::Monster> monster = On("Monster", 0.5f);
    // A full fade takes 0.5 s (32 frames) at the default speed.
    frames(1);
    EXPECT_EQ(glow->GetGlowState(), tovanix::TowerGlowFadingIn);
    frames(16);
    EXPECT_FLOAT_EQ(glow->GetAlpha(), 0.5f);
    frames(16);
    EXPECT_EQ(glow->GetGlowState(), tovanix::TowerGlowFull);
    monster->State()->progress = 0.9f;
    Step(1);
    frames(1);
    EXPECT_EQ(glow->GetGlowState(), tovanix::TowerGlowFadingOut);
    frames(32);
    EXPECT_EQ(glow->GetGlowState(), tovanix::TowerGlowIdle);
    EXPECT_FLOAT_EQ(glow->GetAlpha(), 0.0f);
    // The glow follows the muzzle of each new level's weapon.
    tower->Upgrade(false);
    EXPECT_FLOAT_EQ(glowScript->get_transform()->get_position().x, tower->get_transform()->get_position().x);
}
TEST_F(TowerTest, AScaffoldIsPlayedFourTimesBeforeTheTowerIsActive)
{
    status->SetMoney(300.0f);
    Ref<tovanix::TowerPlace> place = MakePlace("Spot", V(0, 0, 0));
    Ref<Tower> tower = MakeTowerObject("Cannon", {});
    tower->constructionSitePrefab = MakeScaffold();
    tovanix::TowerManager::PlaceNewTower(place, tower);
    EXPECT_FLOAT_EQ(status->GetMoney(), 200.0f);
    EXPECT_EQ(tower->GetState(), tovanix::TowerConstructing);
    EXPECT_FLOAT_EQ(tower->Record()->constructionOffset.y, -0.25f);
    EXPECT_FALSE(tower->IsReady());
    // Four plays of 64 steps each.
    Step(64 * 4 - 1);
    EXPECT_EQ(tower->GetState(), tovanix::TowerConstructing);
    EXPECT_FLOAT_EQ(tower->Record()->constructionOffset.x, 0.75f);
    Calls().clear();
    Step(1);
    EXPECT_EQ(tower->GetState(), tovanix::TowerActive);
    EXPECT_EQ(CountCalls("Sound.Play 39"), 1);
    EXPECT_TRUE(tower->GetRange()->IsShown());
}
} // namespace GameTests
