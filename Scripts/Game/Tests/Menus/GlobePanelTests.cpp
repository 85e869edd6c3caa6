// The globe's start panel, unlock showcase, pulse and spin effects, and the
// drag-spin globe, on the globe's test world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Flow/TapSelection.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/DragSpin.h"
#include "Scripts/Game/Menus/StageSelector.h"
#include "Scripts/Game/Menus/StartStageButton.h"
#include "Scripts/Game/Menus/UnlockShowcase.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/Game/Tests/Menus/GlobeFixture.h"

namespace GameTests
{
namespace
{
using tovanix::PlanetStageIcon;
using tovanix::SaveManager;
using tovanix::StartStageButton;
using VeltoEngine::Vector3;
namespace PanelState = tovanix::PanelState;
namespace ShowcaseState = tovanix::ShowcaseState;
namespace StageState = tovanix::StageState;

// The game centre: the local player is "me"; reports and requests recorded;
// achievements kept.
class GlobeSocialCenter : public tovanix::SocialCenter
{
public:
    // The rank cases use the same id for the player's own record, which is how their place in a
    // list is found.
    Ref<System::String> LocalPlayerId() override { return tovanix::Text("me"); }
    void ReportScore(int64_t score, Ref<System::String> board) override
    {
        Calls().push_back("ReportScore " + std::to_string(score) + " " + tovanix::Utf8(board));
    }
    void LoadFriendScores(Ref<System::String> board) override
    {
        Calls().push_back("LoadScores " + tovanix::Utf8(board));
    }
    using tovanix::SocialCenter::ReportAchievementProgress;
    // The using declaration above keeps the base's other overloads visible; this override alone
    // would hide them.
    void ReportAchievementProgress(Ref<System::String> id, float percent) override
    {
        Calls().push_back("Achievement " + tovanix::Utf8(id));
        // The progress is stored as well as logged, because the test of repeated flings relies on
        // an achievement already reported not being sent again.
        achievementProgress->set_Item(id, percent);
    }
    static void DescribeClass(ambrel::ClassBuilder<GlobeSocialCenter>& c) { c.Parent<tovanix::SocialCenter>(); }
};

// An item's stand-in: records its destruction.
class GlobeItem : public VeltoEngine::MonoBehaviour
{
public:
    void OnDestroy() { Calls().push_back("Destroyed " + get_gameObject()->get_name()->ToUtf8()); }
    static void DescribeClass(ambrel::ClassBuilder<GlobeItem>& c) { c.Parent<VeltoEngine::MonoBehaviour>(); }
};

const bool kGlobePanelClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<GlobeSocialCenter>("GameTests", "GlobeSocialCenter");
        image.Add<GlobeItem>("GameTests", "GlobeItem");
    });

// Unlike Plays, this keeps the whole entry, so a test can compare scores and boards as well as
// count the calls. The order is that of the log.
std::vector<std::string> Matching(const char* prefix)
{
    std::vector<std::string> found;
    for (const std::string& call : Calls())
        if (call.rfind(prefix, 0) == 0)
            found.push_back(call);
    return found;
}

// ---- start panel ----

class StartPanelTest : public GlobeFixture
{
protected:
    void MakePanel()
    {
        // The panel is added to an inactive object and wakes at SetActive below, when its fields
        // are filled. The name "Panel" also matters: one test looks for it in a logged error.
        Ref<VeltoEngine::GameObject> object = MakeInactive("Panel");
        panel = Add<StartStageButton>(NativeOf(object));
        // Each tween has its own object name, so log entries such as "Show StartTween" and "Hide
        // StartTween" tell which part of the panel was switched.
        panel->startButton = AddNew<GlobeTween>("StartTween");
        panel->waitingPanel = AddNew<GlobeTween>("WaitingPanel");
        panel->revealedPanel = AddNew<GlobeTween>("RevealedPanel");
        panel->unavailablePanel = AddNew<GlobeTween>("UnavailablePanel");
        panel->titleText = MakeText();
        panel->scoreText = MakeText();
        panel->rankText = MakeText();
        panel->requirementText = MakeText();
        panel->unlockedByText = MakeText();
        panel->openSound = Sound("Open");
        panel->closeSoundA = Sound("CloseA");
        panel->closeSoundB = Sound("CloseB");
        object->SetActive(true);
        // Waking the panel may log calls of its own; they are dropped so that a test sees just
        // what it causes.
        Calls().clear();
    }
    static inline Ref<StartStageButton> panel;
    void TearDown() override
    {
        // The static reference is released before the base takes the world down, so no panel is
        // carried into the next test.
        panel = nullptr;
        GlobeFixture::TearDown();
    }
};

TEST_F(StartPanelTest, OpeningWhileClosingAndClosingWhileOpeningAreIgnored)
{
    MakePanel();
    panel->SetOpen(true);
    EXPECT_EQ(panel->state, PanelState::Opening);
    panel->SetOpen(false);
    EXPECT_EQ(panel->state, PanelState::Opening);
    // GlobeTween only records its commands and raises no event at the end, so the test reports the
    // end of the opening itself. Until then the request to close has no effect.
    panel->OnOpened();
    EXPECT_TRUE(panel->IsOpen());
    panel->SetOpen(false);
    EXPECT_EQ(panel->state, PanelState::Closing);
    panel->SetOpen(true);
    EXPECT_EQ(panel->state, PanelState::Closing);
    panel->OnClosed();
    EXPECT_TRUE(panel->IsClosed());
    // Four requests were made but two were ignored. An ignored one must make no sound either, so
    // there is one opening sound and one pair of closing sounds.
    EXPECT_EQ(Plays(), (std::vector<std::string>{"Open", "CloseA", "CloseB"}));
}

TEST_F(StartPanelTest, OpeningStopsTheGlobesSpinAndClosingGivesItBack)
{
    MakePanel();
    Ref<VeltoEngine::GameObject> globe = MakeInactive("Globe");
    Ref<tovanix::StageSelector> selector = Add<tovanix::StageSelector>(NativeOf(globe));
    // The spin is wired to the selector while the globe is still inactive, so the selector has it
    // when it wakes.
    selector->globeSpin = Add<tovanix::DragSpin>(NativeOf(globe));
    globe->SetActive(true);
    Calls().clear();
    panel->SetOpen(true);
    EXPECT_FALSE(selector->globeSpin->get_enabled());
    panel->OnOpened();
    // A press already on the globe when the panel closes is taken at once.
    Ref<VeltoEngine::Collider> collider = globe->AddComponent<VeltoEngine::BoxCollider>();
    MenuState().colliders[collider.GetObject()] = MenuColliderRecord{-10.0f, -10.0f, 10.0f, 10.0f, -5.0f, 8};
    // The press comes before the panel closes. No step of the spin is run by the test, so dragging
    // can only become true within SetOpen(false) itself, as the spin is enabled again.
    Press(1.0f, 1.0f);
    panel->SetOpen(false);
    EndFrame();
    EXPECT_TRUE(selector->globeSpin->get_enabled());
    EXPECT_TRUE(selector->globeSpin->dragging);
}

TEST_F(StartPanelTest, ARevealedStageWithoutItsUnlockingStageLogsThePanelsName)
{
    MakePanel();
    // The marker's unlockedBy is left unset. The panel must log exactly one error and still show
    // its revealed part instead of giving up.
    Ref<PlanetStageIcon> marker = MakeMarker(13, Vector3(0.0f, 0.0f, 0.0f));
    marker->state = StageState::Revealed;
    ScopedLogCapture log;
    panel->Fill(marker);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("unlocking stage in Panel"), std::string::npos) << log.Errors()[0];
    EXPECT_NE(std::find(Calls().begin(), Calls().end(), "Show RevealedPanel"), Calls().end());
    marker->unlockedBy = MakeMarker(12, Vector3(0.0f, 0.0f, 0.0f));
    // The log is emptied so that the first Fill's error is not counted against the second, which
    // has an unlocking stage and must log nothing.
    log.Clear();
    panel->Fill(marker);
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(TextOf(panel->unlockedByText), tovanix::Utf8(tovanix::LevelCatalogue::TitleOf(12)));
}

TEST_F(StartPanelTest, APlayableStageShowsItsBestScoreReportingOnlyAScoreAboveZero)
{
    AddNew<GlobeSocialCenter>("Centre");
    MakePanel();
    Ref<PlanetStageIcon> marker = MakeMarker(11, Vector3(0.0f, 0.0f, 0.0f));
    marker->state = StageState::Completed;
    panel->Fill(marker);
    // With nothing saved the score reads 0 and is not reported, yet the friends' scores are still
    // asked for. The rank line holds "..." in its first place and nothing in its second until they
    // arrive.
    EXPECT_EQ(TextOf(panel->scoreText), "0");
    EXPECT_EQ(TextOf(panel->rankText), "StageRankLine:...:");
    EXPECT_TRUE(Matching("ReportScore").empty());
    EXPECT_EQ(Matching("LoadScores"), (std::vector<std::string>{"LoadScores tovanix.level.Stage_11"}));
    EXPECT_NE(std::find(Calls().begin(), Calls().end(), "Show StartTween"), Calls().end());

    Calls().clear();
    // The best score is saved under the stage's name, and the panel reads it anew at each Fill, so
    // the same marker now shows and reports 1234.
    SaveManager::SetInt("Stage_11_BestScore", 1234);
    panel->Fill(marker);
    EXPECT_EQ(TextOf(panel->scoreText), "1234");
    EXPECT_EQ(Matching("ReportScore"), (std::vector<std::string>{"ReportScore 1234 tovanix.level.Stage_11"}));
}

TEST_F(StartPanelTest, AWaitingStageShowsTheCounterAgainstItsRequirement)
{
    // The counter is saved before Fill, which writes it into the text. The line
    // "StageRequirementLine:{0}:{1}" takes the counter 3 first and the requirement 5 second.
    SaveManager::SetInt(tovanix::keys::kPerfectCountKey, 3);
    MakePanel();
    Ref<PlanetStageIcon> marker = MakeMarker(12, Vector3(0.0f, 0.0f, 0.0f));
    marker->state = StageState::Waiting;
    marker->requirement = 5;
    panel->Fill(marker);
    EXPECT_EQ(TextOf(panel->requirementText), "StageRequirementLine:3:5");
    EXPECT_NE(std::find(Calls().begin(), Calls().end(), "Show WaitingPanel"), Calls().end());
    // A waiting stage cannot be started, so the start button must be hidden as well as the waiting
    // part shown.
    EXPECT_NE(std::find(Calls().begin(), Calls().end(), "Hide StartTween"), Calls().end());
}

TEST_F(StartPanelTest, ThePreviewBlendRisesOverTheFadeThenRestsAtZero)
{
    MakePanel();
    Ref<PlanetStageIcon> marker = MakeMarker(11, Vector3(0.0f, 0.0f, 0.0f));
    marker->state = StageState::Open;
    panel->Fill(marker);
    EXPECT_FLOAT_EQ(panel->fadeTimer, 0.4f);
    SetFrameDelta(0.1f);
    panel->Update();
    // The blend is the share of the fade that has passed: 0.1 of 0.4 seconds gives 0.25, and a
    // second such frame gives 0.5.
    EXPECT_FLOAT_EQ(panel->fadeColour.a, 0.25f);
    panel->Update();
    EXPECT_FLOAT_EQ(panel->fadeColour.a, 0.5f);
    // A second stage starts a new fade from where the picture is.
    panel->Fill(marker);
    panel->Update();
    // Fill has put the timer back to 0.4, so one frame of 0.1 gives 0.25 again and not the 0.75
    // that the first fade would have reached.
    EXPECT_FLOAT_EQ(panel->fadeColour.a, 0.25f);
    // The frame is longer than the 0.3 seconds left. The timer must stop at zero, not go below it,
    // and the blend rests at 0 instead of staying at 1.
    SetFrameDelta(0.5f);
    panel->Update();
    EXPECT_FLOAT_EQ(panel->fadeColour.a, 0.0f);
    EXPECT_FLOAT_EQ(panel->fadeTimer, 0.0f);
}

TEST_F(StartPanelTest, TheRankIsThePlayersPlaceAfterSortingOrTheNoRankText)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, int64_t>> scores;
        // A null board stands for the board of the stage on show, stage 11; a name makes the
        // scores arrive for another one.
        const char* board;
        const char* expected;
    };
    // In the first case the sorted scores are 900, 400 and 300, which puts the player third. In
    // the tie just 900 is above the player's 300, so the place is 2 although "a" has the same
    // score. In the third case the text for no rank is itself put in the first place, and its own
    // {0} and {1} stay as they are.
    const Case cases[] = {
        {"third after sorting",
         {{"a", 50}, {"me", 300}, {"b", 900}, {"c", 400}, {"d", 100}},
         nullptr,
         "StageRankLine:3:"},
        {"equal scores keep the player's place", {{"a", 300}, {"me", 300}, {"b", 900}}, nullptr, "StageRankLine:2:"},
        {"no match", {{"a", 300}, {"b", 900}}, nullptr, "StageRankLine:StageNoRank:{0}:{1}:"},
        {"another board says nothing", {{"me", 1}}, "tovanix.level.Stage_12", "StageRankLine:...:"},
    };
    AddNew<GlobeSocialCenter>("Centre");
    MakePanel();
    Ref<PlanetStageIcon> marker = MakeMarker(11, Vector3(0.0f, 0.0f, 0.0f));
    marker->state = StageState::Open;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Filling again puts the rank line back to "...". The last case depends on this: scores
        // for another board must leave that text alone, and a rank from an earlier case would hide
        // a mistake.
        panel->Fill(marker);
        Ref<tovanix::SocialRecordMap> entries = New<tovanix::SocialRecordMap>();
        for (const auto& [id, score] : c.scores)
        {
            Ref<tovanix::SocialRecord> record = tovanix::SocialRecord::Make(id, id, true);
            record->score = score;
            // The records are stored by id, so a case cannot hold the same id twice.
            entries->set_Item(tovanix::Text(id), record);
        }
        panel->OnScoresLoaded(tovanix::Text(c.board != nullptr ? c.board : "tovanix.level.Stage_11"), entries);
        EXPECT_EQ(TextOf(panel->rankText), c.expected);
    }
}

// ---- unlock showcase, pulse, spin ----

class ShowcaseTest : public GlobeFixture
{
protected:
    void MakeShowcase()
    {
        showcase = AddNew<tovanix::UnlockShowcase>("Showcase");
        showcase->appearSound = Sound("Appear");
        showcase->disappearSoundA = Sound("GoneA");
        showcase->disappearSoundB = Sound("GoneB");
        showcase->escapeBlocker = AddNew<GlobeItem>("Blocker")->get_gameObject();
        // The blocker starts inactive, so Escape dismisses an item unless a test switches the
        // blocker on.
        showcase->escapeBlocker->SetActive(false);
        // Raised once the last item is on its way out of the scene.
        tovanix::UnlockShowcase::add_Finished(System::Action<>::FromLambda(
            [] { Calls().push_back(showcase->currentItem.GetObject() == nullptr ? "Finished" : "Finished early"); }));
        prefabs = Array<VeltoEngine::GameObject>::New(3);
        int32_t index = 0;
        for (const char* name : {"One", "Two", "Three"})
        {
            // The item and event scripts are added to the inactive prefab, so each copy the
            // showcase makes carries them, and Appeared and Disappeared can find the event script
            // on the current item.
            Ref<VeltoEngine::GameObject> prefab = MakePrefab(name);
            Add<GlobeItem>(NativeOf(prefab));
            Add<tovanix::ShowcaseItemEvents>(NativeOf(prefab));
            (*prefabs)[index++] = prefab;
        }
        Calls().clear();
    }
    // Returns the prefab itself. The showcase displays copies, which is why the tests compare
    // names such as "One(Clone)".
    static Ref<VeltoEngine::GameObject> Prefab(int32_t index) { return (*prefabs)[index]; }
    // The current item's clip events: in, a frame of waiting, out.
    static void Appeared() { showcase->currentItem->GetComponent<tovanix::ShowcaseItemEvents>()->OnAppeared(); }
    // No clip plays in these tests, so its end is reported by hand. This must be called while
    // there is a current item, as it is looked up through the showcase.
    static void Disappeared() { showcase->currentItem->GetComponent<tovanix::ShowcaseItemEvents>()->OnDisappeared(); }
    // The update comes before EndFrame, so a press or key set by the test is seen by exactly one
    // update.
    static void Frame()
    {
        showcase->Update();
        EndFrame();
    }

    static inline Ref<tovanix::UnlockShowcase> showcase;
    static inline Ref<Array<VeltoEngine::GameObject>> prefabs;
    void TearDown() override
    {
        showcase = nullptr;
        prefabs = nullptr;
        GlobeFixture::TearDown();
    }
};

TEST_F(ShowcaseTest, ThreeShowsInOneFrameShowOneAndQueueTwoInCallOrder)
{
    MakeShowcase();
    for (int32_t i = 0; i < 3; ++i)
        showcase->Show(Prefab(i));
    EXPECT_EQ(showcase->state, ShowcaseState::Appearing);
    EXPECT_EQ(tovanix::Utf8(showcase->currentItem->get_name()), "One(Clone)");
    // The first item is shown at once and the other two wait in call order. They are already
    // copies at this point, not prefabs still to be copied.
    ASSERT_EQ(showcase->queue->Count(), 2);
    EXPECT_EQ(tovanix::Utf8(showcase->queue->get_Item(0)->get_name()), "Two(Clone)");
    EXPECT_EQ(tovanix::Utf8(showcase->queue->get_Item(1)->get_name()), "Three(Clone)");
    EXPECT_FALSE(tovanix::TapSelection::GetInputEnabled());
    // Queued items make no sound yet: three calls give a single "Appear".
    EXPECT_EQ(Plays(), (std::vector<std::string>{"Appear"}));

    for (const char* name : {"One(Clone)", "Two(Clone)", "Three(Clone)"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(tovanix::Utf8(showcase->currentItem->get_name()), name);
        // An item has to be fully in before a tap can dismiss it, so the loop first reports its
        // arrival and checks that the showcase is waiting.
        Appeared();
        EXPECT_TRUE(showcase->IsWaiting());
        Press(1.0f, 1.0f);
        Frame();
        EXPECT_EQ(showcase->state, ShowcaseState::Disappearing);
        // Taps stay off until the last item has gone.
        EXPECT_FALSE(tovanix::TapSelection::GetInputEnabled());
        // Checked before the current item's exit ends, so it holds for the third item too: the
        // event must wait for that exit and not come with the tap.
        EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Finished"), 0);
        // This ends the exit and brings in the next queued item, which the following round expects
        // by name. After the third there is none left and the showcase turns idle.
        Disappeared();
    }
    EXPECT_EQ(showcase->state, ShowcaseState::Idle);
    EXPECT_TRUE(tovanix::TapSelection::GetInputEnabled());
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Finished"), 1);
}

TEST_F(ShowcaseTest, EscapeWithTheBlockerActiveDoesNotDismissButATapDoes)
{
    MakeShowcase();
    showcase->Show(Prefab(0));
    Appeared();
    showcase->escapeBlocker->SetActive(true);
    // 27 is the Escape key. EndFrame clears it after one update, so the last part of the test has
    // to insert it again.
    GlobeState().keysDown.insert(27);
    Frame();
    EXPECT_TRUE(showcase->IsWaiting());
    Press(1.0f, 1.0f);
    Frame();
    EXPECT_EQ(showcase->state, ShowcaseState::Disappearing);
    EXPECT_EQ(Plays(), (std::vector<std::string>{"Appear", "GoneA", "GoneB"}));

    // Without the blocker, Escape dismisses.
    Disappeared();
    showcase->escapeBlocker->SetActive(false);
    showcase->Show(Prefab(1));
    Appeared();
    GlobeState().keysDown.insert(27);
    Frame();
    EXPECT_EQ(showcase->state, ShowcaseState::Disappearing);
}

TEST_F(ShowcaseTest, ThePulseStaysWithinItsAmplitudeAndTheSpinStepsPerFrame)
{
    Ref<tovanix::StagePulse> pulse = AddNew<tovanix::StagePulse>("Pulse");
    // The pulse swings around the scale the object has before Start: a fifth either way of 2 gives
    // 1.6 to 2.4.
    pulse->get_transform()->set_localScale(Vector3(2.0f, 2.0f, 2.0f));
    pulse->Start();
    // Both start outside the expected range, so the first frame replaces them.
    float low = 10.0f;
    float high = 0.0f;
    SetFrameDelta(0.05f);
    for (int32_t frame = 0; frame < 200; ++frame)
    {
        pulse->Update();
        const float x = pulse->get_transform()->get_localScale().x;
        low = std::min(low, x);
        high = std::max(high, x);
    }
    EXPECT_GE(low, 1.6f - 1e-5f);
    EXPECT_LE(high, 2.4f + 1e-5f);
    // These two bounds make sure the pulse moves. Over 200 frames of 0.05 seconds it must come
    // close to both ends; a constant scale of 2 would pass the range checks above.
    EXPECT_LT(low, 1.62f);
    EXPECT_GT(high, 2.38f);

    Ref<tovanix::ConstantSpin> spin = AddNew<tovanix::ConstantSpin>("Spin");
    spin->step = Vector3(0.0f, 10.0f, 0.0f);
    spin->Start();
    // The frame lengths differ on purpose, as the step is per frame: three frames of 10 degrees
    // make 30. Scaled by time, the 0.61 seconds would give just 6.1.
    for (float delta : {0.01f, 0.5f, 0.1f})
    {
        SetFrameDelta(delta);
        spin->Update();
    }
    EXPECT_NEAR(spin->get_transform()->get_rotation().EulerDegrees().y, 30.0f, 1e-3f);
}

// ---- drag-spin globe ----

class DragSpinTest : public GlobeFixture
{
protected:
    // A globe at the origin whose collider answers presses on x, y in
    // [-10, 10] at depth -5, so the grabbed direction is (x, y, -5).
    void MakeSpin(int32_t smoothing)
    {
        Ref<VeltoEngine::GameObject> object = MakeInactive("Globe");
        spin = Add<tovanix::DragSpin>(NativeOf(object));
        // Set before the object is activated, because waking is when a smoothing of 0 is raised to
        // 1.
        spin->smoothing = smoothing;
        Ref<VeltoEngine::Collider> collider = object->AddComponent<VeltoEngine::BoxCollider>();
        MenuState().colliders[collider.GetObject()] = MenuColliderRecord{-10.0f, -10.0f, 10.0f, 10.0f, -5.0f, 8};
        object->SetActive(true);
        // The body and sound are assigned once the script is awake, so these doubles are what the
        // field holds from here on, whatever waking left there.
        spin->rigidbody = Body("GlobeBody");
        spin->spinSound = Sound("Spin");
        // The centre records the achievement that counted flings lead to.
        AddNew<GlobeSocialCenter>("Centre");
        Calls().clear();
    }
    static Vector3 Angular() { return GlobeState().angularVelocities[spin->rigidbody.GetObject()]; }
    // Runs one step of the spin and then ends the frame, so a press starts a drag once and a
    // release ends it once. The button stays held between steps.
    static void Step()
    {
        spin->Step();
        EndFrame();
    }
    static inline Ref<tovanix::DragSpin> spin;
    void TearDown() override
    {
        spin = nullptr;
        GlobeFixture::TearDown();
    }
};

TEST_F(DragSpinTest, TheFlingsAngularVelocityIsTheCurrentPointsTurnAndFastOnesPlayTheSound)
{
    struct Case
    {
        Vector3 average;
        Vector3 expected;
        bool sound;
    };
    // (1, 0, 0) against the average over 0.02 s: velocity (0, 5, 0) gives
    // (0, 0, 5); (0, 3.5, 0) gives (0, 0, 3.5), not above 4.
    const Case cases[] = {
        {Vector3(1.0f, -0.1f, 0.0f), Vector3(0.0f, 0.0f, 5.0f), true},
        {Vector3(1.0f, -0.07f, 0.0f), Vector3(0.0f, 0.0f, 3.5f), false},
    };
    MakeSpin(3);
    SetFrameDelta(0.02f);
    int32_t spins = 0;
    for (const Case& c : cases)
    {
        Calls().clear();
        // A source stays in the playing set until it is removed. Without this, the silence
        // expected in the second case could come from the first case's sound still playing.
        GlobeState().playing.clear();
        spin->Fling(Vector3(1.0f, 0.0f, 0.0f), c.average);
        EXPECT_NEAR(Angular().x, c.expected.x, 1e-4f);
        EXPECT_NEAR(Angular().y, c.expected.y, 1e-4f);
        EXPECT_NEAR(Angular().z, c.expected.z, 1e-4f);
        EXPECT_EQ(Plays().size(), c.sound ? 1u : 0u);
        // The count rises for both cases: it does not depend on the speed that decides about the
        // sound.
        EXPECT_EQ(spin->spins, ++spins);
    }
    // A sound still playing is not restarted.
    Calls().clear();
    // The slow case before left nothing playing, so the first of these fast flings starts the
    // sound and the second finds it still playing.
    spin->Fling(Vector3(1.0f, 0.0f, 0.0f), Vector3(1.0f, -0.1f, 0.0f));
    spin->Fling(Vector3(1.0f, 0.0f, 0.0f), Vector3(1.0f, -0.1f, 0.0f));
    EXPECT_EQ(Plays().size(), 1u);
}

TEST_F(DragSpinTest, EveryFlingCountsTowardsTheSpinAchievement)
{
    MakeSpin(3);
    SetFrameDelta(0.02f);
    // The current direction equals the average, so these flings have no speed at all, and they
    // count all the same. Nine of them are not yet enough for a report.
    for (int32_t fling = 0; fling < 9; ++fling)
        spin->Fling(Vector3(1.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Matching("Achievement").empty());
    // The tracker reports above nine; once reported, never again.
    spin->Fling(Vector3(1.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f));
    // The eleventh fling is over the limit too, but the centre already holds the progress stored
    // by the tenth, so there is still just one report.
    spin->Fling(Vector3(1.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(Matching("Achievement"),
              (std::vector<std::string>{std::string("Achievement ") + tovanix::texts::kAchievementGlobeSpins}));
}

TEST_F(DragSpinTest, AGlobeHeldStillGivesNoSpinAndSlidingOffFlingsLikeARelease)
{
    MakeSpin(3);
    SetFrameDelta(0.1f);
    Press(2.0f, 0.0f);
    Step();
    EXPECT_TRUE(spin->dragging);
    // Four more steps at the same point fill the smoothing of 3 with equal directions. The average
    // then equals the current direction and the release gives zero velocity.
    for (int32_t frame = 0; frame < 4; ++frame)
        Step();
    Release(2.0f, 0.0f);
    Step();
    // Letting go of a globe held still is still a fling and is counted, though it does not turn
    // the globe.
    EXPECT_EQ(spin->spins, 1);
    EXPECT_FLOAT_EQ(Vector3::LengthOfVector(Angular()), 0.0f);

    // Dragged right and then off the globe: the finger's last move flings it.
    Press(0.0f, 0.0f);
    Step();
    for (float x : {1.0f, 2.0f, 3.0f, 4.0f})
    {
        PointAt(x, 0.0f);
        Step();
    }
    // x = 40 is outside the collider's range of -10 to 10, so the ray misses while the button is
    // still held. There is no Release in this part: leaving the globe must end the drag by itself.
    PointAt(40.0f, 0.0f);
    Step();
    EXPECT_FALSE(spin->dragging);
    EXPECT_EQ(spin->spins, 2);
    // The finger moves along x on the face at z = -5, so the turn is about the y axis. Its size is
    // checked and not its sign, which is negative for a move to the right.
    EXPECT_GT(std::abs(Angular().y), 0.1f);
}

TEST_F(DragSpinTest, SmoothingZeroWakesAsOneAndFlingsFromTheLastDirectionOnly)
{
    MakeSpin(0);
    // An average needs at least one direction, so waking raises 0 to 1.
    EXPECT_EQ(spin->smoothing, 1);
    SetFrameDelta(0.1f);
    Press(0.0f, 0.0f);
    Step();
    PointAt(1.0f, 0.0f);
    Step();
    PointAt(3.0f, 0.0f);
    Step();
    // The release is at the point of the last step, yet the globe must spin: the move before it is
    // what gives the velocity, not the zero distance since then.
    Release(3.0f, 0.0f);
    Step();
    // Only the step from (1, 0, -5) to (3, 0, -5) counts: velocity (20, 0, 0).
    const Vector3 current(3.0f, 0.0f, -5.0f);
    // The move of 2 in 0.1 seconds is a velocity of 20. The cross product of (3, 0, -5) and (20,
    // 0, 0) is (0, -100, 0), and the squared length of (3, 0, -5) is 9 + 25 = 34, so the turn
    // about y is about -2.94. Had the first direction (0, 0, -5) entered the average, the result
    // would differ.
    const Vector3 expected = Vector3::CrossProduct(current, Vector3(20.0f, 0.0f, 0.0f)) / 34.0f;
    EXPECT_NEAR(Angular().x, expected.x, 1e-4f);
    EXPECT_NEAR(Angular().y, expected.y, 1e-4f);
    EXPECT_NEAR(Angular().z, expected.z, 1e-4f);
}
} // namespace
} // namespace GameTests
