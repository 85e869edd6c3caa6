// The menu buttons and back keys of the menu scenes, and the intro events of
// the title scene and the globe, on the globe's test world.
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"

#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/ConfirmDialog.h"
#include "Scripts/Game/Menus/KineticScroll.h"
#include "Scripts/Game/Menus/MenuButtons.h"
#include "Scripts/Game/Menus/MenuIntroEvents.h"
#include "Scripts/Game/Menus/ScreenStack.h"
#include "Scripts/Game/Menus/SmallScreens.h"
#include "Scripts/Game/Menus/StageSelector.h"
#include "Scripts/Game/Menus/StartStageButton.h"
#include "Scripts/Game/Menus/UnlockShowcase.h"
#include "Scripts/Game/Progress/CloudSave.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Menus/GlobeFixture.h"
#include "Scripts/VeltoEngine/YieldInstruction.h"

namespace GameTests
{
namespace
{
using tovanix::SaveManager;
using VeltoEngine::Vector3;
namespace keys = tovanix::keys;
using Lines = std::vector<std::string>;

// The screen stack: Show is recorded.
class GlobeScreens : public tovanix::ScreenStack
{
public:
    // Empty bodies: this class does no work of its own outside Show, so a test that adds it gets
    // nothing in the call log until a button asks for a screen.
    void Awake() {}
    void Start() {}
    void Update() {}
    void OnDestroy() {}
    // Writes the asked-for name to the call log instead of opening anything, so the reset test can
    // check for "Screen ConfirmDialog" and then supply the dialog's answer itself.
    void Show(Ref<System::String> name) override { Calls().push_back("Screen " + tovanix::Utf8(name)); }
    static void DescribeClass(ambrel::ClassBuilder<GlobeScreens>& c) { c.Parent<tovanix::ScreenStack>(); }
};

// Receives the intro tap target's message.
class GlobeReceiver : public VeltoEngine::MonoBehaviour
{
public:
    void OnIntroTapped() { Calls().push_back("OnIntroTapped"); }
    static void DescribeClass(ambrel::ClassBuilder<GlobeReceiver>& c)
    {
        // The message is sent by name, so the method has to be registered here; a plain C++ method
        // alone would not be found.
        c.Parent<VeltoEngine::MonoBehaviour>().VELTO_METHOD(GlobeReceiver, OnIntroTapped);
    }
};

// The constant exists for its initialiser, which runs during static initialisation and so hands
// over both classes before a test body can add them to an object.
const bool kGlobeButtonClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<GlobeScreens>("GameTests", "GlobeScreens");
        image.Add<GlobeReceiver>("GameTests", "GlobeReceiver");
    });

// The scene that the last cover was asked to load, or an empty string when the key is absent. The
// tests read the empty string as "no scene change was requested".
std::string PendingScene()
{
    return tovanix::Utf8(SaveManager::GetString(tovanix::Text(keys::kPendingScene), tovanix::Text("")));
}

class GlobeButtonTest : public GlobeFixture
{
protected:
    // Adds code 27 to the released keys, not the held ones. Nothing reacts until the test calls
    // Update on the button concerned.
    static void BackKey() { GlobeState().keysUp.insert(27); }
};

// One key has three possible effects, tried in a fixed order: a waiting showcase is dismissed
// first, then an open panel is closed, and the scene is left when neither applies. One press does
// one of them.
TEST_F(GlobeButtonTest, TheBackKeyDismissesTheShowcaseOrClosesThePanelOrLeavesForTheMainMenu)
{
    struct Case
    {
        const char* name;
        bool showcaseWaiting;
        bool panelOpen;
        Lines calls;
        // The pending scene after the key press; empty means that the menu stays where it is.
        const char* scene;
        int32_t panelState;
    };
    // The first row has the showcase waiting and the panel open together. The panel has to stay
    // Open there, which shows that the showcase takes the key and the panel does not see it.
    const Case cases[] = {
        {"showcase waiting", true, true, {}, "", tovanix::PanelState::Open},
        {"panel open", false, true, {}, "", tovanix::PanelState::Closing},
        {"neither", false, false, {"Cover", "Leaving"}, "MainMenu", tovanix::PanelState::Closed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The pending scene lives in the save, not in the objects made below, so it has to be
        // cleared for the empty expectation to mean anything.
        SaveManager::DeleteKey(tovanix::Text(keys::kPendingScene));
        Ref<tovanix::BackToMainMenu> back = AddNew<tovanix::BackToMainMenu>("Back");
        back->showcase = AddNew<tovanix::UnlockShowcase>("Showcase");
        back->startPanel = AddNew<tovanix::StartStageButton>("Panel");
        back->showcase->state = c.showcaseWaiting ? tovanix::ShowcaseState::Waiting : tovanix::ShowcaseState::Idle;
        back->startPanel->state = c.panelOpen ? tovanix::PanelState::Open : tovanix::PanelState::Closed;
        // Leaving is a static event shared by all BackToMainMenu objects. The handler added here
        // would outlive this case, which is why the event is set to null at the end of the loop
        // body.
        tovanix::BackToMainMenu::add_Leaving(System::Action<>::FromLambda([] { Calls().push_back("Leaving"); }));
        Calls().clear();
        // Runs before the key is released, so anything it did would show up in the calls and
        // states checked below.
        back->Update(); // no key
        BackKey();
        back->Update();
        EndFrame();
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(PendingScene(), c.scene);
        EXPECT_EQ(back->showcase->state,
                  c.showcaseWaiting ? tovanix::ShowcaseState::Disappearing : tovanix::ShowcaseState::Idle);
        EXPECT_EQ(back->startPanel->state, c.panelState);
        Statics<tovanix::BackToMainMenu>().Leaving = nullptr;
        // The cover belongs to the fixture and is shared by the cases; its state is put back so
        // that the next case does not begin with a cover under way.
        s_Cover->state = 0;
    }
}

// The end of the campaign: its play-again button starts the next cycle (the
// save wiped but for what the cycle keeps), puts the globe's selection back
// on the first stage and covers to the level select; other buttons do not.
TEST_F(GlobeButtonTest, PlayingTheCampaignAgainStartsTheNextCycleAndCoversToTheLevelSelect)
{
    Ref<tovanix::CreditsRollScreen> credits = AddNew<tovanix::CreditsRollScreen>("EndCredits");
    // Starting values that differ from every expected result: the cycle goes from 2 to 3, the
    // selector index from 4 to 0, and the third key disappears.
    SaveManager::SetInt(keys::kCycleKey, 2);
    SaveManager::SetInt(keys::kSelectorIndex, 4);
    SaveManager::SetInt("NotKeptAcrossCycles", 7);
    Calls().clear();
    // Another button's name first: no cover may start and the cycle must still read 2.
    credits->OnButton(tovanix::Text("Close"));
    EXPECT_EQ(Calls(), Lines{});
    EXPECT_EQ(SaveManager::ReadIntOrReset(keys::kCycleKey, 0), 2);

    credits->OnButton(tovanix::Text(tovanix::CreditsRollScreen::kPlayAgainButton));
    EXPECT_EQ(Calls(), Lines{"Cover"});
    EXPECT_EQ(PendingScene(), keys::kReturnScene);
    // The default of -1 tells a stored 0 from a missing key: reading 0 shows that the index was
    // written after the wipe, not just deleted with the rest.
    EXPECT_EQ(SaveManager::ReadIntOrReset(keys::kSelectorIndex, -1), 0);
    EXPECT_EQ(SaveManager::ReadIntOrReset(keys::kCycleKey, 0), 3);
    // The reverse check: here the default itself must come back, which shows that the 7 was
    // removed.
    EXPECT_EQ(SaveManager::ReadIntOrReset("NotKeptAcrossCycles", -1), -1);
    s_Cover->state = 0;
}

TEST_F(GlobeButtonTest, SceneButtonsTakeTapsOnlyWhileTheCoverIsIdleButTheModeButtonsBackKeyAlwaysActs)
{
    Ref<tovanix::SceneButton> scene = AddNew<tovanix::SceneButton>("SceneButton");
    scene->scene = tovanix::Text("Credits");
    // The two hit areas do not overlap (x from 0 to 10 and from 20 to 30), so a press at x = 5
    // reaches only the scene button and one at x = 25 only the mode button.
    scene->hitCollider = MakeButton(nullptr, "SceneHit", 0.0f, 0.0f, 10.0f, 10.0f);
    Ref<tovanix::ModeSceneButton> mode = AddNew<tovanix::ModeSceneButton>("ModeButton");
    mode->hitCollider = MakeButton(nullptr, "ModeHit", 20.0f, 0.0f, 30.0f, 10.0f);

    // While the cover is covering, both taps must be ignored, yet the mode button's back key still
    // goes through and requests the main menu.
    s_Cover->state = tovanix::GUILoadingScreen::kCovering;
    Press(5.0f, 5.0f);
    scene->Update();
    Press(25.0f, 5.0f);
    mode->Update();
    EndFrame();
    EXPECT_TRUE(Calls().empty());
    BackKey();
    mode->Update();
    EndFrame();
    EXPECT_EQ(Calls(), Lines{"Cover"});
    EXPECT_EQ(PendingScene(), "MainMenu");

    Calls().clear();
    s_Cover->state = 0;
    // The flag picks the mode button's target: without it the back key above led to "MainMenu",
    // and with 1 the tap leads to "StageSelect".
    SaveManager::SetInt(keys::kModeSceneFlag, 1);
    Press(25.0f, 5.0f);
    mode->Update();
    EndFrame();
    EXPECT_EQ(PendingScene(), "StageSelect");
    // The mode button's tap has just started a cover. Without this the scene button would refuse
    // the next tap.
    s_Cover->state = 0;
    Press(5.0f, 5.0f);
    scene->Update();
    EndFrame();
    EXPECT_EQ(PendingScene(), "Credits");
    // One cover from each button since the log was cleared.
    EXPECT_EQ(Calls(), (Lines{"Cover", "Cover"}));
}

TEST_F(GlobeButtonTest, WithoutALoadingCoverASceneChangeIsLoggedAndNothingIsStored)
{
    // Clearing the singleton's instance makes the scene look as if it had no cover, though the
    // fixture's object still exists.
    Statics<tovanix::SingletonBehaviour<tovanix::GUILoadingScreen>>().m_Instance = nullptr;
    Ref<tovanix::BackToMainMenu> back = AddNew<tovanix::BackToMainMenu>("Back");
    ScopedLogCapture log;
    back->GoToMainMenu();
    EXPECT_EQ(PendingScene(), "");
    // An ASSERT, because the next line reads element 0 and must not run on an empty list.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "CoverToScene: no loading cover in the scene");
    // None was made on demand: a cover needs the start scene's parts.
    EXPECT_FALSE(tovanix::GUILoadingScreen::HasInstance());
}

TEST_F(GlobeButtonTest, TheRemainingPanelCountsWhatIsLeftAndCoversWhenNothingIs)
{
    struct Case
    {
        int32_t spent;
        const char* label;
        Lines tap;
    };
    // With 18 regular levels the rows fit a total of 180, ten a level: 175 spent leaves 5, 180
    // leaves 0, and 200 would leave -20, which must be treated like 0 and not shown as a negative
    // count. Tapping opens the panel's tween while something is left, and covers the scene
    // otherwise.
    const Case cases[] = {
        {175, "RemainingCount:5:{1}", {"Play Open", "Play Toggle", "Show RemainingTween"}},
        {180, "RemainingNone:{0}:{1}", {"Play Leave", "Cover"}},
        {200, "RemainingNone:{0}:{1}", {"Play Leave", "Cover"}},
    };
    // The table holds for exactly this catalogue size, so the test stops here if the number of
    // levels changes.
    ASSERT_EQ(tovanix::LevelCatalogue::RegularCount(), 18);
    SaveManager::SetInt(keys::kRemainingFeature, 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.spent);
        SaveManager::SetInt(keys::kRemainingSpent, c.spent);
        Ref<tovanix::RemainingPanel> remaining = AddNew<tovanix::RemainingPanel>("Remaining");
        remaining->label = MakeText();
        remaining->panel = AddNew<GlobeTween>("RemainingTween");
        remaining->openSound = Sound("Open");
        remaining->toggleSound = Sound("Toggle");
        remaining->closeSound = Sound("Close");
        // The first audio source among the children plays on leaving.
        Ref<VeltoEngine::GameObject> child = MakeInactive("LeaveSound");
        child->get_transform()->SetParent(remaining->get_transform(), false);
        remaining->Start();
        EXPECT_EQ(TextOf(remaining->label), c.label);
        Calls().clear();
        remaining->OnTapped();
        Lines calls = Calls();
        // The stand-in child has no engine audio source: the leave sound is
        // looked up, not played, in this world.
        calls.erase(std::remove(calls.begin(), calls.end(), "Play ?"), calls.end());
        // The row is const, so "Play Leave" is taken out of a copy. The comparison covers the
        // other calls and their order.
        Lines expected = c.tap;
        expected.erase(std::remove(expected.begin(), expected.end(), "Play Leave"), expected.end());
        EXPECT_EQ(calls, expected);
        s_Cover->state = 0;
    }
    // Without the feature flag the panel leaves the scene.
    SaveManager::SetInt(keys::kRemainingFeature, 0);
    Ref<tovanix::RemainingPanel> off = AddNew<tovanix::RemainingPanel>("Off");
    off->Start();
    EXPECT_FALSE(off->get_gameObject()->get_activeSelf());
}

TEST_F(GlobeButtonTest, TheResetButtonWaitsForTheScrollThenResetsOnlyOnTheConfirmingAnswer)
{
    // Both answers lead back to the main menu; they differ in what is left of the save. After
    // false the counter reads 0 and the cloud bridge holds nothing, after true the 7 and the held
    // value are still there.
    for (bool answer : {false, true})
    {
        SCOPED_TRACE(answer);
        SaveManager::SetInt(keys::kPerfectCountKey, 7);
        tovanix::CloudSave::SetInt(tovanix::Text("held"), 3);
        Ref<tovanix::ResetProgressButton> reset = AddNew<tovanix::ResetProgressButton>("Reset");
        reset->button = AddRenderer(reset);
        reset->scroll = AddNew<tovanix::KineticScrollBase>("Scroll");
        reset->screens = AddNew<GlobeScreens>("Screens");
        reset->Start();
        Calls().clear();
        // The limit is exclusive: at exactly 20 the back key does nothing, at 20.5 it opens the
        // dialog.
        reset->scroll->position = 20.0f;
        BackKey();
        reset->Update();
        EndFrame();
        EXPECT_TRUE(Calls().empty());
        reset->scroll->position = 20.5f;
        // One update at the new scroll position, before the key is released again. The two updates
        // together must ask for the dialog exactly once.
        reset->Update();
        BackKey();
        reset->Update();
        EndFrame();
        EXPECT_EQ(Calls(), Lines{"Screen ConfirmDialog"});
        Calls().clear();
        // Show only recorded the request, so the test raises the dialog's static event itself.
        // This works because the button subscribed when it opened the dialog.
        Statics<tovanix::ConfirmDialog>().Answered->Invoke(answer, 0);
        EXPECT_EQ(Calls(), Lines{"Cover"});
        EXPECT_EQ(PendingScene(), "MainMenu");
        // The reset deletes the progress (the counter) and keeps what it keeps.
        EXPECT_EQ(SaveManager::GetInt(keys::kPerfectCountKey, 0), answer ? 7 : 0);
        // ... and the cloud bridge's copy, so no later pull brings it back.
        EXPECT_EQ(tovanix::CloudSave::HasPending(), answer);
        // With true the held value is still pending; it is dropped here so that it does not leak
        // into later tests.
        tovanix::CloudSave::ClearCaches();
        // The button must unsubscribe once answered, or the static event would keep calling it for
        // later dialogs.
        EXPECT_EQ(Statics<tovanix::ConfirmDialog>().Answered.GetObject(), nullptr);
        s_Cover->state = 0;
    }
}

TEST_F(GlobeButtonTest, TheStageArrowsStepTheSelectorOnceUnlocked)
{
    Ref<tovanix::StageStepButton> locked = AddNew<tovanix::StageStepButton>("Locked");
    // Start hides the arrow while the unlock flag is unset, so the flag is set only after this
    // check.
    locked->Start();
    EXPECT_FALSE(locked->get_gameObject()->get_activeSelf());
    SaveManager::SetInt(keys::kStageArrowsUnlocked, 1);
    Ref<tovanix::PlanetStageIcon> a = MakeMarker(11, Vector3(1.0f, 0.0f, 0.0f));
    Ref<tovanix::PlanetStageIcon> b = MakeMarker(12, Vector3(0.0f, 1.0f, 0.0f));
    Ref<VeltoEngine::GameObject> globe = MakeInactive("Globe");
    Ref<tovanix::StageSelector> selector = Add<tovanix::StageSelector>(NativeOf(globe));
    selector->stageMap = MakeMap({a, b});
    // The globe is built inactive and switched on last, so that the selector starts up with its
    // stage map already in place.
    globe->SetActive(true);
    Ref<tovanix::StageStepButton> back = AddNew<tovanix::StageStepButton>("Back");
    back->forward = false;
    back->Start();
    EXPECT_TRUE(back->get_gameObject()->get_activeSelf());
    back->OnTapped();
    // Of two stages, a single step back that ends on index 1 has wrapped round from index 0 to the
    // last one.
    EXPECT_EQ(selector->selectedIndex, 1);
    EXPECT_EQ(selector->selectedStage.Get(), b.Get());
}

TEST_F(GlobeButtonTest, TheTitleStartsSilentWhenMutedAndItsTapTargetWaitsForTheCover)
{
    for (int32_t mode : {1, 0, -1})
    {
        SCOPED_TRACE(mode);
        // Set to full volume on each pass, so that the result comes from this Start and not from
        // the mode before. Only -1 silences the listener; 0 and 1 leave it alone.
        MenuState().listenerVolume = 1.0f;
        SaveManager::SetInt(keys::kSoundMode, mode);
        Ref<tovanix::MenuIntroEvents> intro = AddNew<tovanix::MenuIntroEvents>("Intro");
        intro->Start();
        EXPECT_FLOAT_EQ(MenuState().listenerVolume, mode == -1 ? 0.0f : 1.0f);
    }
    Ref<tovanix::MenuIntroEvents> intro = AddNew<tovanix::MenuIntroEvents>("TapIntro");
    intro->tapTarget = MakeButton(nullptr, "TapTarget", 0.0f, 0.0f, 10.0f, 10.0f);
    // The receiver sits on the tap target's own object, which is where the message is delivered.
    Add<GlobeReceiver>(NativeOf(intro->tapTarget->get_gameObject()));
    Calls().clear();
    s_Cover->state = tovanix::GUILoadingScreen::kCovering;
    Press(5.0f, 5.0f);
    intro->Update();
    EXPECT_TRUE(Calls().empty());
    s_Cover->state = tovanix::GUILoadingScreen::kIdle;
    // No frame ends between the two updates, so the same press that was ignored under the cover is
    // taken now that the cover is idle.
    intro->Update();
    EXPECT_EQ(Calls(), Lines{"OnIntroTapped"});
    Calls().clear();
    // An inactive target must not send the message, even though the press still lies inside its
    // area.
    intro->tapTarget->get_gameObject()->SetActive(false);
    intro->Update();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(GlobeButtonTest, TheGlobesIntroEventsReachTheSelector)
{
    Ref<tovanix::PlanetStageIcon> first = MakeMarker(11, Vector3(1.0f, 0.0f, 0.0f));
    Ref<tovanix::PlanetStageIcon> second = MakeMarker(12, Vector3(0.0f, 1.0f, 0.0f));
    SetSuccessors(first, {second});
    Ref<VeltoEngine::GameObject> globe = MakeInactive("Globe");
    Ref<tovanix::StageSelector> selector = Add<tovanix::StageSelector>(NativeOf(globe));
    selector->stageMap = MakeMap({first, second});
    selector->introTitle = MakeInactive("Title");
    selector->introCaption = MakeInactive("Caption");
    selector->menuOverlay = MakeInactive("Overlay");
    selector->introMusic = Sound("Music");
    selector->introSoundA = Sound("CaptionSound");
    selector->introSoundB = Sound("TitleSound");
    globe->SetActive(true);
    Ref<tovanix::StageIntroEvents> events = AddNew<tovanix::StageIntroEvents>("Events");
    events->selector = selector;
    selector->state = tovanix::StageSelectorState::Intro;
    Calls().clear();

    // The events are called in the order in which the intro raises them, and each builds on the
    // last: the title starts the music, the caption pauses it, and the reveal hides the caption
    // again.
    events->IntroTitle();
    EXPECT_TRUE(selector->introTitle->get_activeSelf());
    EXPECT_EQ(Calls(), (Lines{"PlayDelayed Music", "Play TitleSound", "StartCoroutine"}));
    ASSERT_EQ(GlobeState().delayedPlays.size(), 1u);
    EXPECT_FLOAT_EQ(GlobeState().delayedPlays[0], tovanix::StageSelector::kIntroMusicDelay);
    Calls().clear();
    events->IntroCaption();
    EXPECT_TRUE(selector->introCaption->get_activeSelf());
    EXPECT_EQ(Calls(), (Lines{"Play CaptionSound", "Pause Music"}));
    Calls().clear();
    // Opens the first stage, the one whose successor was set above, and starts a coroutine for
    // what follows.
    events->FirstStageReveal();
    EXPECT_FALSE(selector->introCaption->get_activeSelf());
    EXPECT_EQ(first->state, tovanix::StageState::Open);
    EXPECT_EQ(Calls(), Lines{"StartCoroutine"});
    // The showcase's end resumes the intro while the title is up.
    Calls().clear();
    selector->ResumeIntro();
    EXPECT_EQ(Calls(), Lines{"Play Music"});
    // Ends the intro: the title goes, the menu overlay comes, the state returns to Idle and the
    // save remembers that the intro was seen. With the title down, a further ResumeIntro must not
    // start the music.
    events->IntroFinished();
    EXPECT_FALSE(selector->introTitle->get_activeSelf());
    EXPECT_TRUE(selector->menuOverlay->get_activeSelf());
    EXPECT_EQ(selector->state, tovanix::StageSelectorState::Idle);
    EXPECT_EQ(SaveManager::GetInt(keys::kStageIntroSeen, 0), 1);
    Calls().clear();
    selector->ResumeIntro();
    EXPECT_TRUE(Calls().empty());
}
TEST_F(GlobeButtonTest, TheIntroRoutinesHideTheMapHoldTheCameraAndHandOverTheRewards)
{
    Ref<tovanix::PlanetStageIcon> first = MakeMarker(11, Vector3(1.0f, 0.0f, 0.0f));
    Ref<VeltoEngine::GameObject> globe = MakeInactive("Globe");
    Ref<tovanix::StageSelector> selector = Add<tovanix::StageSelector>(NativeOf(globe));
    selector->stageMap = MakeMap({first});
    selector->stageMap->globeObject = MakeInactive("Body");
    // The body and the overlay are switched on first; otherwise the checks that the routine hides
    // them would pass without it doing anything.
    selector->stageMap->globeObject->SetActive(true);
    selector->menuOverlay = MakeInactive("Overlay");
    selector->menuOverlay->SetActive(true);
    globe->SetActive(true);

    // The routine is stepped by hand, one MoveNext per yield: the first sets the Intro state, the
    // second hides the map, the third yields the camera hold, and the fourth returns false because
    // the routine has ended.
    Ref<System::Collections::IEnumerator> intro = tovanix::StageSelector::StageSelectorIntroRoutine(selector);
    ASSERT_TRUE(intro->MoveNext());
    EXPECT_EQ(selector->state, tovanix::StageSelectorState::Intro);
    ASSERT_TRUE(intro->MoveNext());
    EXPECT_FALSE(first->get_gameObject()->get_activeSelf());
    EXPECT_FALSE(selector->stageMap->globeObject->get_activeSelf());
    EXPECT_FALSE(selector->menuOverlay->get_activeSelf());
    ASSERT_TRUE(intro->MoveNext());
    Ref<VeltoEngine::WaitForSeconds> hold = As<VeltoEngine::WaitForSeconds>(intro->get_Current());
    ASSERT_NE(hold.GetObject(), nullptr);
    EXPECT_FLOAT_EQ(hold->m_Seconds, tovanix::StageSelector::kIntroCameraHold);
    EXPECT_FALSE(intro->MoveNext());

    // The rewards go to the showcase in order after 2 s; without any, the
    // intro resumes at once.
    Ref<tovanix::UnlockShowcase> showcase = AddNew<tovanix::UnlockShowcase>("Showcase");
    selector->introRewards = Array<VeltoEngine::GameObject>::New(2);
    (*selector->introRewards)[0] = MakePrefab("RewardA");
    (*selector->introRewards)[1] = MakePrefab("RewardB");
    Ref<System::Collections::IEnumerator> rewards = tovanix::StageSelector::StageSelectorRewardRoutine(selector);
    ASSERT_TRUE(rewards->MoveNext());
    EXPECT_FLOAT_EQ(As<VeltoEngine::WaitForSeconds>(rewards->get_Current())->m_Seconds, 2.0f);
    EXPECT_EQ(showcase->state, tovanix::ShowcaseState::Idle);
    EXPECT_FALSE(rewards->MoveNext());
    // The rewards are instantiated, hence "(Clone)" in the names. The first becomes the current
    // item at once, so just one of the two is left in the queue.
    EXPECT_EQ(tovanix::Utf8(showcase->currentItem->get_name()), "RewardA(Clone)");
    ASSERT_EQ(showcase->queue->Count(), 1);
    EXPECT_EQ(tovanix::Utf8(showcase->queue->get_Item(0)->get_name()), "RewardB(Clone)");

    // An empty array, not null. The routine still yields once before it ends, and the title is
    // made active because ResumeIntro plays the music only while it is up.
    selector->introRewards = Array<VeltoEngine::GameObject>::New(0);
    selector->introTitle = MakeInactive("Title");
    selector->introTitle->SetActive(true);
    selector->introMusic = Sound("Music");
    Calls().clear();
    rewards = tovanix::StageSelector::StageSelectorRewardRoutine(selector);
    ASSERT_TRUE(rewards->MoveNext());
    EXPECT_FALSE(rewards->MoveNext());
    EXPECT_EQ(Calls(), Lines{"Play Music"});
}
} // namespace
} // namespace GameTests
