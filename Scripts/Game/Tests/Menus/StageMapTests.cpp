// The stage map on the globe's test world: rebuilding the markers from the
// stored states (the unlock rules, the reveal queue, the stored values), the
// reveal's steps through the markers' appear effects and the rewards handed
// to the showcase, the first-run opening and the first stage's hint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/StageMap.h"
#include "Scripts/Game/Menus/UnlockShowcase.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Menus/GlobeFixture.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Quaternion.h"

namespace GameTests
{
namespace
{
using tovanix::PlanetStageIcon;
using tovanix::SaveManager;
using tovanix::StageMap;
using VeltoEngine::Vector3;
namespace StageState = tovanix::StageState;

constexpr int32_t kNone = -1;
// The four markers of the map: stages 11, 12, 13 and 21; 11 unlocks 12, and
// 12 unlocks 13 and 21.
constexpr int32_t kStages[] = {11, 12, 13, 21};

struct BuildCase
{
    const char* name;
    int32_t stored[4];   // kNone: no state stored
    bool completed[4];   // the just-completed flags
    int32_t requirement; // of stage 12
    int32_t unlockCount;
    int32_t expected[4]; // states after the build, also the stored values
    const char* queue;   // the reveal queue, by stage number
    bool rewardPending;  // stage 12's reward flag
};

void PrintTo(const BuildCase& c, std::ostream* out)
{
    *out << c.name;
}

const BuildCase kBuildCases[] = {
    {"NoStateStoredHidesEverything", {kNone, kNone, kNone, kNone}, {}, 0, 0, {0, 0, 0, 0}, "", false},
    {"AJustCompletedStageQueuesItselfThenItsSuccessorsAndTheirs",
     {1, kNone, kNone, kNone},
     {true, false, false, false},
     0,
     0,
     {1, 2, 3, 3},
     "11 12 13 21",
     true},
    {"AnOpenedStageBelowItsRequirementWaits",
     {4, 0, 0, 0},
     {true, false, false, false},
     3,
     1,
     {4, 5, 3, 3},
     "11 12 13 21",
     true},
    {"AWaitingStageOpensOnceTheCounterReachesTheRequirementWithoutAReveal",
     {4, 5, 3, 3},
     {},
     2,
     2,
     {4, 2, 3, 3},
     "",
     false},
    {"AWaitingStageStaysBelowTheRequirement", {4, 5, 3, 3}, {}, 2, 1, {4, 5, 3, 3}, "", false},
    // 13 is already completed (reached from another stage): it keeps that.
    {"ARevealedSuccessorBeyondHiddenKeepsItsState",
     {1, kNone, 1, kNone},
     {true, false, false, false},
     0,
     0,
     {1, 2, 1, 3},
     "11 12 21",
     true},
    {"ACompletedStageOpensOnlyHiddenSuccessors", {1, 0, 0, 0}, {}, 0, 0, {1, 2, 3, 3}, "12 13 21", true},
    {"AStateOutOfRangeReadsAsHidden", {1, 9, kNone, kNone}, {}, 0, 0, {1, 2, 3, 3}, "12 13 21", true},
};

class StageMapBuildTest : public GlobeFixture, public testing::WithParamInterface<BuildCase>
{
};

TEST_P(StageMapBuildTest, RebuildsTheMarkersFromTheStore)
{
    const BuildCase& c = GetParam();
    for (int32_t i = 0; i < 4; ++i)
    {
        if (c.stored[i] != kNone)
            SaveManager::SetInt(StatusKey(kStages[i]).c_str(), c.stored[i]);
        if (c.completed[i])
            SaveManager::SetInt(CompletedKey(kStages[i]).c_str(), 1);
    }
    SaveManager::SetInt(tovanix::keys::kPerfectCountKey, c.unlockCount);
    Ref<PlanetStageIcon> markers[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        markers[i] = MakeMarker(kStages[i], Vector3(static_cast<float>(i), 0.0f, 0.0f));
        markers[i]->globeEuler = Vector3(0.0f, 30.0f * static_cast<float>(i + 1), 0.0f);
    }
    markers[1]->requirement = c.requirement;
    SetSuccessors(markers[0], {markers[1]});
    SetSuccessors(markers[1], {markers[2], markers[3]});
    Ref<StageMap> map = MakeMap({markers[0], markers[1], markers[2], markers[3]});
    map->globeObject = AddNew<PlanetStageIcon>("Globe")->get_gameObject();
    map->Build();

    std::string queue;
    for (int32_t i = 0; i < map->revealQueue->Count(); ++i)
        queue += (queue.empty() ? "" : " ") + std::to_string(map->revealQueue->get_Item(i)->stageNumber);
    EXPECT_EQ(queue, c.queue);
    int32_t lastOpen = -1;
    for (int32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(kStages[i]);
        EXPECT_EQ(markers[i]->state, c.expected[i]);
        EXPECT_EQ(SaveManager::GetInt(StatusKey(kStages[i]).c_str(), kNone), c.expected[i]);
        EXPECT_EQ(markers[i]->get_gameObject()->get_activeSelf(), c.expected[i] != StageState::Hidden);
        // Every flag read as set is stored back as 0.
        if (c.completed[i])
        {
            EXPECT_EQ(SaveManager::GetInt(CompletedKey(kStages[i]).c_str(), kNone), 0);
        }
        if (tovanix::IsStageOpenOrCompleted(c.expected[i]))
            lastOpen = i;
    }
    EXPECT_EQ(SaveManager::GetInt(RewardKey(12).c_str(), 0) == 1, c.rewardPending);
    const VeltoEngine::Quaternion globe = map->globeObject->get_transform()->get_localRotation();
    const VeltoEngine::Quaternion facing =
        lastOpen < 0 ? VeltoEngine::Quaternion::Identity()
                     : VeltoEngine::Quaternion::FromEulerVector(markers[lastOpen]->globeEuler);
    EXPECT_NEAR(std::abs(VeltoEngine::Quaternion::DotProduct(globe, facing)), 1.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Globe, StageMapBuildTest, testing::ValuesIn(kBuildCases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// The battle's status without its start-up.
class GlobeStatus : public tovanix::GameStatus
{
public:
    void Awake() {}
    void Start() {}
    void OnDestroy() {}
    static void DescribeClass(ambrel::ClassBuilder<GlobeStatus>& c) { c.Parent<tovanix::GameStatus>(); }
};

const bool kStageMapClasses =
    AddTestClasses([](ambrel::ImageBuilder& image) { image.Add<GlobeStatus>("GameTests", "GlobeStatus"); });

class StageMapTest : public GlobeFixture
{
protected:
    // Stage 11 completed in the last game, unlocking 12 (with a reward) and
    // 13; the map is built and the showcase is in the scene.
    void MakeRevealingMap()
    {
        SaveManager::SetInt(StatusKey(11).c_str(), 1);
        SaveManager::SetInt(CompletedKey(11).c_str(), 1);
        a = MakeMarker(11, Vector3(0.0f, 0.0f, 0.0f));
        b = MakeMarker(12, Vector3(1.0f, 0.0f, 0.0f));
        c = MakeMarker(13, Vector3(2.0f, 0.0f, 0.0f));
        SetSuccessors(a, {b, c});
        b->rewardPrefab = MakePrefab("Reward12");
        map = MakeMap({a, b, c});
        map->revealSound = Sound("Reveal");
        showcase = AddNew<tovanix::UnlockShowcase>("Showcase");
        map->Build();
        StageMap::add_RevealFinished(System::Action<>::FromLambda([] { Calls().push_back("RevealFinished"); }));
        Calls().clear();
    }
    static Ref<tovanix::TransitionEffect> EffectOf(Ref<PlanetStageIcon> marker)
    {
        return Ref<tovanix::TransitionEffect>::FromObject(
            marker->get_gameObject()->GetComponentInChildren(TypeOf<tovanix::TransitionEffect>(), true).GetObject());
    }
    static float ScaleOf(Ref<PlanetStageIcon> marker) { return EffectOf(marker)->get_transform()->get_localScale().x; }
    // Runs the marker's appear effect, while it stays enabled, for frames of
    // 0.1 s over the given time; returns the largest scale it showed.
    static float Frames(Ref<PlanetStageIcon> marker, float seconds)
    {
        float largest = ScaleOf(marker);
        for (int32_t frame = 0; frame < static_cast<int32_t>(seconds * 10.0f + 0.5f); ++frame)
        {
            SetFrameDelta(0.1f);
            GlobeState().time += 0.1f;
            if (EffectOf(marker)->get_enabled())
                EffectOf(marker)->Update();
            largest = std::max(largest, ScaleOf(marker));
        }
        return largest;
    }

    static inline Ref<PlanetStageIcon> a, b, c;
    static inline Ref<StageMap> map;
    static inline Ref<tovanix::UnlockShowcase> showcase;
    void TearDown() override
    {
        a = b = c = nullptr;
        map = nullptr;
        showcase = nullptr;
        GlobeFixture::TearDown();
    }
};

TEST_F(StageMapTest, TheRevealStepsThroughTheQueueThenHandsTheRewardsToTheShowcase)
{
    MakeRevealingMap();
    // The queued markers wait at scale zero until their turn, however long
    // the reveal takes to start: the held pop never ends on its own.
    EXPECT_TRUE(EffectOf(a)->get_enabled());
    EXPECT_FLOAT_EQ(ScaleOf(a), 0.0f);
    GlobeState().time = 1.0f;
    EXPECT_FLOAT_EQ(Frames(a, 3.0f), 0.0f);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(EffectOf(a)->get_enabled());
    map->StartReveal();
    EXPECT_FLOAT_EQ(EffectOf(a)->delay, StageMap::kFirstRevealDelay);
    EXPECT_FLOAT_EQ(Frames(a, 1.4f), 0.0f); // the cover's fade
    Frames(a, 0.3f);                        // the 0.5 s pop is under way
    EXPECT_TRUE(Calls().empty());
    // It grows past the marker's size, then settles exactly on it.
    EXPECT_GT(Frames(a, 0.5f), 1.2f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Play Reveal"}));
    EXPECT_FLOAT_EQ(ScaleOf(a), 1.0f);
    EXPECT_FALSE(EffectOf(a)->get_enabled());
    // The next marker follows without a delay.
    EXPECT_FLOAT_EQ(EffectOf(b)->delay, 0.0f);
    Frames(b, 0.6f);
    EXPECT_EQ(showcase->state, tovanix::ShowcaseState::Idle);
    Frames(c, 0.6f);
    // After the last marker the reward goes to the showcase and its key is
    // deleted; the reveal finishes only once the showcase has.
    EXPECT_EQ(Plays(), (std::vector<std::string>{"Reveal", "Reveal", "Reveal"}));
    EXPECT_EQ(showcase->state, tovanix::ShowcaseState::Appearing);
    EXPECT_FALSE(SaveManager::HasKey(tovanix::Text(RewardKey(12))));
    EXPECT_EQ(map->revealQueue->Count(), 0);
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "RevealFinished"), 0);
    // 12 was opened in this build: its pulse waited for the end of its reveal.
    EXPECT_TRUE(VeltoEngine::Object::Exists(b->visual->GetComponent<tovanix::StagePulse>()));
    map->OnShowcaseFinished();
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "RevealFinished"), 1);
    map->OnShowcaseFinished();
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "RevealFinished"), 1);
}

TEST_F(StageMapTest, AnEmptyQueueFinishesAtOnceAndAShowcaseWithoutRewardsRaisesNothing)
{
    SaveManager::SetInt(StatusKey(11).c_str(), 2);
    Ref<PlanetStageIcon> only = MakeMarker(11, Vector3(0.0f, 0.0f, 0.0f));
    map = MakeMap({only});
    map->Build();
    StageMap::add_RevealFinished(System::Action<>::FromLambda([] { Calls().push_back("RevealFinished"); }));
    map->OnShowcaseFinished();
    EXPECT_TRUE(Calls().empty());
    map->StartReveal();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"RevealFinished"}));
    // An open stage not opened in this build pulses from the start.
    EXPECT_TRUE(VeltoEngine::Object::Exists(only->visual->GetComponent<tovanix::StagePulse>()));
}

TEST_F(StageMapTest, ABattleWonThroughTheLevelShowsOnTheNextVisitAsJustCompleted)
{
    SaveManager::SetInt(StatusKey(12).c_str(), StageState::Open);
    Ref<GlobeStatus> status = AddNew<GlobeStatus>("GameStatus");
    status->stats = New<tovanix::LevelStats>();
    status->stats->lives = 10;
    Statics<tovanix::GameStatus>().Instance = status;
    Ref<tovanix::Level> level = MakeLevel(4);
    level->SetStageKey(tovanix::Text("Stage_12"));
    level->startLives = 10;
    level->RecordResult();
    Statics<tovanix::GameStatus>().Instance = nullptr;

    Ref<PlanetStageIcon> won = MakeMarker(12, Vector3(0.0f, 0.0f, 0.0f));
    Ref<PlanetStageIcon> next = MakeMarker(13, Vector3(1.0f, 0.0f, 0.0f));
    next->requirement = 1;
    SetSuccessors(won, {next});
    map = MakeMap({won, next});
    map->Build();
    EXPECT_TRUE(won->justCompleted);
    EXPECT_EQ(won->state, StageState::CompletedCounted);
    // The perfect win raised the counter that the opened stage needed.
    EXPECT_EQ(map->unlockCount, 1);
    EXPECT_EQ(next->state, StageState::Open);
    ASSERT_EQ(map->revealQueue->Count(), 2);
    EXPECT_EQ(map->revealQueue->get_Item(0).Get(), won.Get());
    EXPECT_EQ(map->revealQueue->get_Item(1).Get(), next.Get());
}

TEST_F(StageMapTest, AStageWithoutStoredStateOrWithADamagedOneIsLoggedAndStoredHidden)
{
    SaveManager::SetInt(StatusKey(12).c_str(), 6);
    SaveManager::SetString(tovanix::Text(StatusKey(13)), tovanix::Text("x1"));
    Ref<PlanetStageIcon> missing = MakeMarker(11, Vector3(0.0f, 0.0f, 0.0f));
    Ref<PlanetStageIcon> damaged = MakeMarker(12, Vector3(0.0f, 0.0f, 0.0f));
    Ref<PlanetStageIcon> unreadable = MakeMarker(13, Vector3(0.0f, 0.0f, 0.0f));
    ScopedLogCapture log;
    missing->LoadState();
    damaged->LoadState();
    unreadable->LoadState();
    EXPECT_EQ(damaged->state, StageState::Hidden);
    EXPECT_EQ(unreadable->state, StageState::Hidden);
    EXPECT_EQ(SaveManager::GetInt(StatusKey(13).c_str(), kNone), 0);
    EXPECT_EQ(log.Errors().size(), 1u); // the unreadable entry, named by the store
    EXPECT_EQ(SaveManager::GetInt(StatusKey(12).c_str(), kNone), 0);
    EXPECT_EQ(SaveManager::GetInt(StatusKey(11).c_str(), kNone), 0);
    std::string all;
    for (const std::string& line : log.Warnings())
        all += line + "\n";
    EXPECT_NE(all.find("no state stored for Stage_11"), std::string::npos) << all;
    EXPECT_NE(all.find("out of range for Stage_12: 6"), std::string::npos) << all;
}

TEST_F(StageMapTest, AVariantsPrefabThatCannotBeClonedIsLoggedOnceAndTheMapStillBuilds)
{
    SaveManager::SetInt(StatusKey(11).c_str(), StageState::Open);
    SaveManager::SetInt(StatusKey(12).c_str(), StageState::Open);
    Ref<PlanetStageIcon> damaged = MakeMarker(11, Vector3(0.0f, 0.0f, 0.0f));
    Ref<PlanetStageIcon> sound = MakeMarker(12, Vector3(1.0f, 0.0f, 0.0f));
    // A prefab from damaged data: a child transform without a game object,
    // which the engine refuses to clone.
    Ref<VeltoEngine::GameObject> prefab = MakePrefab("Damaged Variants");
    Transform* orphan = NewTestObject<Transform>();
    orphan->SetParent(NativeOf(prefab)->GetTransform(), 0);
    damaged->variantsPrefab = prefab;
    map = MakeMap({damaged, sound});
    {
        ScopedLogCapture log;
        map->Build();
        damaged->CreateVisual(); // a later rebuild neither tries again nor logs
        const auto errors = log.Errors();
        EXPECT_EQ(std::count(errors.begin(), errors.end(),
                             "Stage11: PlanetStageIcon.variantsPrefab could not be instantiated; the marker shows no "
                             "visual"),
                  1);
    }
    EXPECT_EQ(damaged->variantsPrefab.GetObject(), nullptr);
    EXPECT_FALSE(VeltoEngine::Object::Exists(damaged->visual));
    EXPECT_TRUE(VeltoEngine::Object::Exists(sound->visual));
    orphan->SetParent(nullptr, 0);
    DestroyObject(orphan);
}

TEST_F(StageMapTest, TheFirstRunOpensTheFirstStageAndTheHintSitsUnderItsFirstChild)
{
    Ref<PlanetStageIcon> first = MakeMarker(11, Vector3(0.0f, 0.0f, 0.0f));
    Ref<PlanetStageIcon> second = MakeMarker(12, Vector3(1.0f, 0.0f, 0.0f));
    SetSuccessors(first, {second});
    map = MakeMap({first, second});
    map->globeObject = AddNew<PlanetStageIcon>("Globe")->get_gameObject();
    map->globeObject->SetActive(false);
    map->OpenFirstStage();
    EXPECT_TRUE(map->globeObject->get_activeSelf());
    EXPECT_EQ(first->state, StageState::Open);
    EXPECT_EQ(second->state, StageState::Revealed);
    EXPECT_FALSE(second->get_gameObject()->get_activeSelf());
    EXPECT_FALSE(first->pulseOnOpen);
    EXPECT_TRUE(EffectOf(first)->get_enabled());
    EXPECT_FLOAT_EQ(EffectOf(first)->delay, 0.0f);

    // The hint goes under the first child, whose sphere grows.
    Ref<VeltoEngine::GameObject> child = AddNew<PlanetStageIcon>("Icon")->get_gameObject();
    child->get_transform()->SetParent(first->get_transform(), false);
    child->get_transform()->SetAsFirstSibling();
    Ref<VeltoEngine::SphereCollider> sphere = child->AddComponent<VeltoEngine::SphereCollider>();
    map->hint = AddNew<PlanetStageIcon>("Hint")->get_gameObject();
    map->hint->SetActive(false);
    map->ShowFirstStageHint();
    Ref<VeltoEngine::Transform> hint = map->hint->get_transform();
    EXPECT_EQ(hint->get_parent().Get(), child->get_transform().Get());
    const Vector3 at = hint->get_localPosition();
    EXPECT_FLOAT_EQ(at.x, -0.2584350f);
    EXPECT_FLOAT_EQ(at.y, 0.1465456f);
    EXPECT_FLOAT_EQ(at.z, -0.2366778f);
    EXPECT_TRUE(map->hint->get_activeSelf());
    EXPECT_FLOAT_EQ(sphere->get_radius(), 0.45f);
}

// The editor's entries of the map act on every marker; the marker's own
// copies the obelisk's rotation and its gizmo marks where it sits.
TEST_F(StageMapTest, TheMapsEditorEntriesSetEveryMarkerAndAMarkerDrawsItsSphere)
{
    Ref<PlanetStageIcon> first = MakeMarker(11, Vector3(0.0f, 0.0f, 0.0f));
    Ref<PlanetStageIcon> second = MakeMarker(12, Vector3(1.0f, 2.0f, 3.0f));
    first->get_gameObject()->set_name(tovanix::Text("Planet 1 Planet"));
    map = MakeMap({first, second});
    ASSERT_TRUE(VeltoEngine::RunContextMenu(map, "Enable Download"));
    EXPECT_TRUE(first->downloadable && second->downloadable);
    ASSERT_TRUE(VeltoEngine::RunContextMenu(map, "Disable Download"));
    EXPECT_FALSE(first->downloadable || second->downloadable);
    ASSERT_TRUE(VeltoEngine::RunContextMenu(map, "Init URL"));
    EXPECT_EQ(tovanix::Utf8(first->downloadUrl), StageMap::kMarkerDownloadSource);
    EXPECT_EQ(tovanix::Utf8(second->downloadUrl), StageMap::kMarkerDownloadSource);
    ASSERT_TRUE(VeltoEngine::RunContextMenu(map, "Init Names"));
    EXPECT_EQ(tovanix::Utf8(first->get_gameObject()->get_name()), "Stage 1 Stage");
    EXPECT_EQ(tovanix::Utf8(second->get_gameObject()->get_name()), "Stage12");

    Ref<PlanetStageIcon> obelisk = AddNew<PlanetStageIcon>(PlanetStageIcon::kObeliskName);
    obelisk->get_transform()->set_localRotation(VeltoEngine::Quaternion::FromEulerDegrees(0.0f, 90.0f, 0.0f));
    ASSERT_TRUE(VeltoEngine::RunContextMenu(first, "Copy rotation from obelisk"));
    EXPECT_NEAR(first->globeEuler.y, 90.0f, 1e-3f);

    tovanix::GizmoRecorder recorder;
    tovanix::ScopedGizmoRecorder scoped(recorder);
    second->OnDrawGizmos();
    ASSERT_EQ(recorder.spheres.size(), 1u);
    EXPECT_FLOAT_EQ(recorder.spheres[0].radius, 0.05f);
    EXPECT_FLOAT_EQ(recorder.spheres[0].center.z, 3.0f);
}
} // namespace
} // namespace GameTests
