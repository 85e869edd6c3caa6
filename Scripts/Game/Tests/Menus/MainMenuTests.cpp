/*
 * Drives the main menu, its camera, the intro fader and the title screen one call at a time and
 * checks what they leave behind. The fixtures create the script objects, and the tests call Start,
 * Update, OnButton or OnBack themselves, so the frame at which something happens is exact. Results
 * are read back from the stored save values, the log of native calls, object activity and layer
 * colours. Events and the input switch are statics shared between the tests, so the teardown has
 * to put them back. Where a test counts logged calls over several rounds, it clears the log first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/TouchController.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/ConfirmDialog.h"
#include "Scripts/Game/Menus/MainMenu.h"
#include "Scripts/Game/Menus/MenuViews.h"
#include "Scripts/Game/Menus/ScreenStack.h"
#include "Scripts/Game/Menus/TitleScreen.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"
#include "Scripts/Game/Tests/Menus/MainMenuFixture.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"

namespace GameTests
{
namespace
{
namespace keys = tovanix::keys;
using tovanix::MainMenuCameraScript;
using tovanix::MainMenuScreen;
using tovanix::Text;
using tovanix::Utf8;
using VeltoEngine::Vector3;

// The fallback stands for "no such key": a test that reads -99 back knows that nothing was stored,
// because the tests here never save that number.
int32_t Saved(const char* key, int32_t fallback = -99)
{
    return tovanix::SaveManager::GetInt(Text(key), fallback);
}

void Save(const char* key, int32_t value)
{
    tovanix::SaveManager::SetInt(Text(key), value);
}

std::string SavedText(const char* key)
{
    return Utf8(tovanix::SaveManager::GetString(Text(key), Text("<none>")));
}

class MainMenuTest : public MainMenuFixture
{
protected:
    // The events are statics and outlive the test. Several handlers are lambdas that capture a
    // local counter by reference, so one left subscribed would write to a dead stack variable when
    // a later test raises the event.
    void TearDown() override
    {
        auto& menu = Statics<MainMenuScreen>();
        menu.CreditsOpened = nullptr;
        menu.HelpOpened = nullptr;
        menu.Quitting = nullptr;
        Statics<tovanix::IntroFader>().Finished = nullptr;
        Statics<tovanix::ConfirmDialog>().Answered = nullptr;
        Statics<tovanix::MenuCredits>().Closed = nullptr;
        Statics<tovanix::MenuHelp>().Closed = nullptr;
        Statics<tovanix::TouchController>().BackRequested = nullptr;
        // Pressing Play switches input off, and that switch is static too. Without this line the
        // tests that follow would start with input disabled.
        tovanix::TouchController::SetInputEnabled(true);
        MainMenuFixture::TearDown();
    }

    // The RNS component only serves as a handle through which the script-side game object is
    // reached. The menu tests look at nothing but whether that object is active.
    Ref<VeltoEngine::GameObject> Part(const char* name) { return AddNew<tovanix::RNS>(name)->get_gameObject(); }

    // The menu with its revealed parts, started.
    Ref<MainMenuScreen> MakeMenu()
    {
        // Start is called by hand after the references are assigned, so whatever it reads is
        // already in place. menuCamera stays unset; a test that wants the resting check on presses
        // adds one itself.
        Ref<MainMenuScreen> menu = AddNew<MainMenuScreen>("MainMenu");
        menu->rankPanel = Part("Rank");
        menu->stage2Object = Part("Stage2");
        menu->stage3Object = Part("Stage3");
        menu->completionText = Live(MakeText());
        menu->rankText = Live(MakeText());
        menu->externalAddress = Text("http://127.0.0.1/more");
        menu->Start();
        return menu;
    }

    Ref<tovanix::RNS> MakePath(const char* name, std::vector<Vector3> points, float startB, float endB)
    {
        Ref<tovanix::RNS> path = AddNew<tovanix::RNS>(name);
        path->RebuildFromPoints(points.data(), static_cast<int32_t>(points.size()));
        path->tuningA = VeltoEngine::Vector2(0.0f, 90.0f);
        // These two values become the camera size at the start and end of the run. In the camera
        // test 2 and 6 give a size of 3 at position 0.25.
        path->tuningB = VeltoEngine::Vector2(startB, endB);
        return path;
    }
};

// Each row stores a stage and two flags, shows the menu and checks the stage written back along
// with the visible parts. A flag moves the stage on by one: stage 1 with flag2 set is stored as 2
// and shows the rank panel and the stage-2 object. Without a flag, stages 1 to 3 stay as they are,
// and stage 0 becomes 1.
TEST_F(MainMenuTest, TheMenuRevealsItsPartsByTheStoredStage)
{
    struct Case
    {
        int32_t stage, flag2, flag3;
        int32_t storedAfter;
        bool rank, stage2, stage3;
    };
    const Case cases[] = {
        {0, 0, 0, 1, false, false, false},                                  // first launch
        {1, 0, 0, 1, false, false, false}, {1, 1, 0, 2, true, true, false}, // the stage-3 object stays hidden
        {2, 0, 0, 2, true, true, false},   {2, 0, 1, 3, true, true, true},  {3, 0, 0, 3, true, true, true},
    };
    for (const Case& c : cases)
    {
        // All three keys are written for each row, because ShowMenu changes the stored stage and
        // the row before would otherwise leak into this one.
        Save(keys::kMenuStage, c.stage);
        Save(keys::kMenuFlagStage2, c.flag2);
        Save(keys::kMenuFlagStage3, c.flag3);
        Ref<MainMenuScreen> menu = MakeMenu();
        menu->ShowMenu();
        // Packs the inputs into one number for the failure message: stage 2 with flags 0 and 1
        // prints 201.
        SCOPED_TRACE(c.stage * 100 + c.flag2 * 10 + c.flag3);
        EXPECT_EQ(Saved(keys::kMenuStage), c.storedAfter);
        EXPECT_EQ(menu->rankPanel->get_activeSelf(), c.rank);
        EXPECT_EQ(menu->stage2Object->get_activeSelf(), c.stage2);
        EXPECT_EQ(menu->stage3Object->get_activeSelf(), c.stage3);
        // Signed out, a visible rank panel shows the no-rank text.
        EXPECT_EQ(TextOf(menu->rankText), c.rank ? "text:EndDialogNoRank" : "");
    }
}

TEST_F(MainMenuTest, TheCompletionCountsStarsOfEighteenStagesClampedTo180)
{
    // The figures below rest on this count: 18 stages at ten stars each give the 180 at which the
    // total is capped. With another count they would fail for a misleading reason.
    ASSERT_EQ(tovanix::LevelCatalogue::RegularCount(), 18);
    // 90 stars out of 18 * 10 are 50 percent. A 1 as third argument adds a flat 100, and a stage
    // count of zero gives 0 instead of a division by zero.
    EXPECT_FLOAT_EQ(MainMenuScreen::Completion(90, 18, 0), 50.0f);
    EXPECT_FLOAT_EQ(MainMenuScreen::Completion(90, 18, 1), 150.0f);
    EXPECT_FLOAT_EQ(MainMenuScreen::Completion(90, 0, 0), 0.0f);

    // 200 lies above the cap, so showing the menu must both write 180 back to the store and print
    // 100%, not 111%.
    Save(keys::kTotalStarsKey, 200);
    Ref<MainMenuScreen> menu = MakeMenu();
    menu->ShowMenu();
    EXPECT_EQ(Saved(keys::kTotalStarsKey), 180);
    EXPECT_EQ(TextOf(menu->completionText), "100%");

    // A pull that changed the stars refreshes the text once the store is
    // ready (the next frame).
    Save(keys::kTotalStarsKey, 90);
    menu->RefreshCompletion();
    EXPECT_EQ(TextOf(menu->completionText), "100%");
    menu->Update();
    EXPECT_EQ(TextOf(menu->completionText), "50%");
}

// A press acts only when the camera is practically at one end of its path. The two ends are not
// symmetric in these cases: 0.02 from the start is already too far, while 0.99 still counts as the
// far end.
TEST_F(MainMenuTest, PressesCountOnlyWhileTheCameraRestsNearAnEnd)
{
    Ref<MainMenuScreen> menu = MakeMenu();
    menu->menuCamera = AddNew<MainMenuCameraScript>("MenuCamera");
    struct Case
    {
        float at;
        bool acts;
    };
    for (const Case c : {Case{0.02f, false}, Case{0.5f, false}, Case{0.98f, false}, Case{0.99f, true}, Case{0.0f, true},
                         Case{1.0f, true}})
    {
        // Clearing the log makes the count belong to this position alone; the earlier accepted
        // presses would add up otherwise.
        Calls().clear();
        menu->menuCamera->pathPosition = c.at;
        menu->OnButton(Text("WebButton"));
        EXPECT_EQ(CountCalls("Application.OpenURL http://127.0.0.1/more"), c.acts ? 1 : 0) << c.at;
    }
    Calls().clear();
    // The camera is put at an end where presses do count, so the empty log is due to the unknown
    // or null name and not to the camera check.
    menu->menuCamera->pathPosition = 1.0f;
    menu->OnButton(Text("NoSuchButton"));
    menu->OnButton(nullptr);
    EXPECT_TRUE(Calls().empty());
}

// OnBack subscribes to the dialog's answer and waits. An answer of true keeps the game running,
// false raises Quitting and quits, and either way the test invokes the event itself in place of a
// button press on the dialog.
TEST_F(MainMenuTest, TheBackKeyAsksBeforeQuittingAndTheSecondButtonStays)
{
    Ref<MainMenuScreen> menu = MakeMenu();
    int32_t quitting = 0;
    MainMenuScreen::add_Quitting(tovanix::MenuEventHandler::FromLambda([&] { ++quitting; }));
    auto answer = [](bool value) { Statics<tovanix::ConfirmDialog>().Answered->Invoke(value, 0); };

    menu->OnBack();
    menu->OnBack(); // asked twice: still one answer handler
    answer(true);
    EXPECT_EQ(quitting, 0);
    EXPECT_EQ(CountCalls("Application.Quit"), 0);
    EXPECT_EQ(Statics<tovanix::ConfirmDialog>().Answered.GetObject(), nullptr);

    // The first answer emptied the event, so this call has to subscribe again. That the quit
    // follows shows the menu can be asked more than once.
    menu->OnBack();
    answer(false);
    EXPECT_EQ(quitting, 1);
    EXPECT_EQ(CountCalls("Application.Quit"), 1);
}

// The platform's back key reaches the menu scene as the touch controller's
// back request: it is the focused screen's back action, so on the menu it
// asks to quit, on the question it does not ask again; the menu's handler
// goes with the menu.
TEST_F(MainMenuTest, TheBackRequestIsTheFocusedScreensBackAndLeavesWithTheMenu)
{
    Ref<MainMenuScreen> menu = MakeMenu();
    Ref<tovanix::ConfirmDialog> dialog = AddNew<tovanix::ConfirmDialog>("ConfirmDialog");
    // The dialog starts hidden, so it can only be reported as shown after the stack has opened it.
    dialog->get_gameObject()->SetActive(false);
    Ref<tovanix::ScreenStack> stack = AddNew<tovanix::ScreenStack>("ScreenStack");
    stack->guiCamera = MakeCamera();
    stack->screens = Array<tovanix::SuperGUI>::New(2);
    (*stack->screens)[0] = menu;
    (*stack->screens)[1] = dialog;
    stack->StartHook();
    stack->Show(Text(MainMenuScreen::kScreenName));
    auto back = [] { Statics<tovanix::TouchController>().BackRequested->Invoke(); };
    // Stops the test if nothing has subscribed, since back() invokes the delegate directly.
    ASSERT_NE(Statics<tovanix::TouchController>().BackRequested.GetObject(), nullptr);

    back();
    EXPECT_TRUE(stack->IsShown(Text(MainMenuScreen::kConfirmScreen)));
    // The delegate object is kept so that its identity can be compared after the second back
    // request: the same object means that no further question was subscribed.
    Ref<System::Action<bool, int32_t>> asked = Statics<tovanix::ConfirmDialog>().Answered;
    EXPECT_NE(asked.GetObject(), nullptr);
    back(); // the question has the focus
    EXPECT_EQ(Statics<tovanix::ConfirmDialog>().Answered.GetObject(), asked.GetObject());
    asked->Invoke(false, 0);
    EXPECT_EQ(CountCalls("Application.Quit"), 1);

    DestroyScriptTestObject(NativeOf(menu->get_gameObject()));
    // Handler removal and the end of the object are checked after a whole frame has run, not
    // straight after the destroy call.
    RunScriptTestFrame();
    EXPECT_EQ(Statics<tovanix::TouchController>().BackRequested.GetObject(), nullptr);
}

// The flag decides between the stored scene name and the fixed return scene. With flag 1 the
// pending scene becomes Stage_7; with flag 0 it becomes kReturnScene.
TEST_F(MainMenuTest, PlayStoresTheNextSceneDisablesInputAndCovers)
{
    struct Case
    {
        int32_t flag;
        const char* expected;
    };
    for (const Case c : {Case{1, "Stage_7"}, Case{0, keys::kReturnScene}})
    {
        MakeCover();
        Ref<MainMenuScreen> menu = MakeMenu();
        Save(keys::kMenuStoredSceneFlag, c.flag);
        // The name is stored in both rounds, so in the second one the return scene is chosen
        // because of the flag and not because the name is missing.
        tovanix::SaveManager::SetString(Text(keys::kMenuStoredScene), Text("Stage_7"));
        // The press of the first round left input off; without this line the second round could
        // not show that Play turns it off.
        tovanix::TouchController::SetInputEnabled(true);
        Calls().clear();
        menu->OnButton(Text("PlayButton"));
        EXPECT_EQ(SavedText(keys::kPendingScene), c.expected);
        EXPECT_FALSE(tovanix::TouchController::GetInputEnabled());
        EXPECT_EQ(CountCalls("Cover"), 1);
    }
}

// With no cover to wait for, the press itself asks for the loader. No Update runs between the
// press and the check.
TEST_F(MainMenuTest, WithoutACoverPlayStillLeavesForTheLoader)
{
    Ref<MainMenuScreen> menu = MakeMenu();
    menu->OnButton(Text("PlayButton"));
    EXPECT_EQ(CountCalls("LoadScene Loader"), 1);
}

// The camera moves by step in each Update and ignores the frame time. With a step of 0.25 a run
// takes 1 / 0.25 = 4 updates, whether a frame lasts one millisecond or three seconds.
TEST_F(MainMenuTest, TheCameraRunLastsOneOverStepFramesWhateverTheFrameTime)
{
    MakeMainCamera();
    Ref<MainMenuCameraScript> camera = AddNew<MainMenuCameraScript>("MenuCamera");
    camera->homePath = MakePath("Home", {Vector3(0, 0, 0), Vector3(1, 0, 0)}, 5.0f, 5.0f);
    camera->creditsPath = MakePath("Credits", {Vector3(0, 0, 0), Vector3(8, 0, 0)}, 2.0f, 6.0f);
    camera->step = 0.25f;
    camera->curve = LinearCurve();
    // No Start is called on the camera: its handler is already subscribed at this point, and
    // raising the menu's static event is enough to begin the run.
    Statics<MainMenuScreen>().CreditsOpened->Invoke();
    const float deltas[] = {0.001f, 0.5f, 0.016f, 3.0f};
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (int32_t frame = 0; frame < 4; ++frame)
    {
        SetFrameDelta(deltas[frame]);
        camera->Update();
        EXPECT_FLOAT_EQ(camera->get_PathPosition(), expected[frame]);
        // The size runs between the credits path's 2 and 6, so position 0.5 gives 2 + 4 * 0.5 = 4.
        // The curve is linear, which is why size and path point can be worked out straight from
        // the position.
        EXPECT_FLOAT_EQ(MainCameraSize(), 2.0f + 4.0f * expected[frame]);
        EXPECT_NEAR(TransformOf(camera)->get_position().x, camera->creditsPath->GetPointAtNormalized(expected[frame]).x,
                    1e-4f);
    }
    camera->Update(); // stays at the end
    EXPECT_FLOAT_EQ(camera->get_PathPosition(), 1.0f);

    // Opened again: from 0.
    Statics<MainMenuScreen>().CreditsOpened->Invoke();
    EXPECT_FLOAT_EQ(camera->get_PathPosition(), 0.0f);
    camera->Update();
    camera->Update();
    EXPECT_FLOAT_EQ(camera->get_PathPosition(), 0.5f);

    // Home half-way: back from there, and the menu screen is asked for.
    Statics<tovanix::MenuCredits>().Closed->Invoke();
    // Closing the credits turns the run round without moving the camera: from 0.5 it goes to 0.25,
    // then 0, and the third update stays at 0 instead of going below it.
    EXPECT_TRUE(camera->returning);
    camera->Update();
    EXPECT_FLOAT_EQ(camera->get_PathPosition(), 0.25f);
    camera->Update();
    camera->Update();
    EXPECT_FLOAT_EQ(camera->get_PathPosition(), 0.0f);
    // Called by hand to check that the camera takes its own handlers out of both static events.
    camera->OnDestroy();
    EXPECT_EQ(Statics<MainMenuScreen>().CreditsOpened.GetObject(), nullptr);
    EXPECT_EQ(Statics<tovanix::MenuCredits>().Closed.GetObject(), nullptr);
}

TEST_F(MainMenuTest, TheIntroFaderFinishesOnceAfterTwoSecondsAndGoes)
{
    Ref<tovanix::IntroFader> fader = AddNew<tovanix::IntroFader>("Fader");
    fader->frontLayer = MakeLayer(VeltoEngine::Color(0.2f, 0.4f, 0.6f, 1.0f));
    fader->backLayer = MakeLayer(VeltoEngine::Color(1.0f, 1.0f, 1.0f, 1.0f));
    fader->Start();
    // Both layers take the front layer's colour and a screen-wide square.
    EXPECT_FLOAT_EQ(LayerColor(fader->backLayer).r, 0.2f);
    // The square is as wide as the screen and centred vertically: for a width of 1000 and a height
    // of 500 the lower edge is (500 - 1000) / 2 = -250.
    EXPECT_FLOAT_EQ(MainMenuState().insets[fader->backLayer.GetObject()].m_YMin, -250.0f);
    EXPECT_FLOAT_EQ(MainMenuState().insets[fader->frontLayer.GetObject()].m_Width, 1000.0f);

    int32_t finished = 0;
    tovanix::IntroFader::add_Finished(tovanix::MenuEventHandler::FromLambda([&] { ++finished; }));
    SetFrameDelta(0.25f);
    // The zero scale is set after the frame delta. Twenty updates of 0.25 s would otherwise be 5
    // s, enough to finish both fades.
    Natives().timeScale = 0.0f; // paused: held
    for (int32_t i = 0; i < 20; ++i)
        fader->Update();
    EXPECT_FLOAT_EQ(LayerColor(fader->frontLayer).a, 1.0f);
    // The only step between the held frames and the moving ones, so this call is what lets the
    // fade run again although the delta is the same.
    SetFrameDelta(0.25f);
    for (int32_t frame = 1; frame <= 4; ++frame)
        fader->Update();
    // The front fade ends at 1 s; the back one has not started.
    EXPECT_FLOAT_EQ(LayerColor(fader->frontLayer).a, 0.0f);
    EXPECT_FLOAT_EQ(LayerColor(fader->backLayer).a, 1.0f);
    // Frames 5 to 7 are 0.75 s of the back layer's one-second fade, which leaves an alpha of 0.25
    // and the event still unraised.
    for (int32_t frame = 5; frame <= 7; ++frame)
        fader->Update();
    EXPECT_EQ(finished, 0);
    EXPECT_FLOAT_EQ(LayerColor(fader->backLayer).a, 0.25f);
    fader->Update(); // 2 s
    EXPECT_EQ(finished, 1);

    // A handler that arrives after the finish is not called, and further updates do not raise the
    // event again. The object itself is gone once a frame has run.
    int32_t late = 0;
    tovanix::IntroFader::add_Finished(tovanix::MenuEventHandler::FromLambda([&] { ++late; }));
    fader->Update();
    RunScriptTestFrame();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(late, 0);
    EXPECT_FALSE(VeltoEngine::Object::Exists(fader));
}

// The lower edge is (height - width) / 2 in whole pixels, cut towards zero: 1136 - 641 = 495 gives
// 247, and 640 - 1137 = -497 gives -248, where rounding down would give -249.
TEST_F(MainMenuTest, TheFaderLayersAreScreenWideSquaresCentredVertically)
{
    struct Case
    {
        int32_t width, height;
        float y, size;
    };
    for (const Case c : {Case{640, 1136, 248.0f, 640.0f}, Case{1136, 640, -248.0f, 1136.0f},
                         Case{641, 1136, 247.0f, 641.0f}, Case{1137, 640, -248.0f, 1137.0f}})
    {
        const VeltoEngine::Rect inset = tovanix::IntroFader::LayerInset(c.width, c.height);
        EXPECT_EQ(inset.m_XMin, 0.0f);
        EXPECT_EQ(inset.m_YMin, c.y) << c.width;
        EXPECT_EQ(inset.m_Width, c.size);
        EXPECT_EQ(inset.m_Height, c.size);
    }
}

// Adds the title screen to the menu fixture and keeps its teardown, so the shared events are reset
// here as well.
class TitleScreenTest : public MainMenuTest
{
protected:
    Ref<tovanix::TitileScreen> MakeTitle(int32_t pictureCount)
    {
        Ref<tovanix::TitileScreen> title = AddNew<tovanix::TitileScreen>("Title");
        title->layer = MakeLayer(VeltoEngine::Color(0.5f, 0.5f, 0.5f, 1.0f));
        // The array entries are left null; these tests depend on the number of pictures, not on
        // their content.
        title->pictures = Array<VeltoEngine::Texture>::New(pictureCount);
        title->Start();
        return title;
    }
    // Frames of 0.25 s until the loader is asked for; the seconds it took.
    float SecondsUntilLoader(Ref<tovanix::TitileScreen> title)
    {
        // The log is not cleared here, so it must hold no loader request when this is called, or
        // the first frame would already match. After 100 frames, 25 s, it gives up with -1, which
        // no real duration can equal.
        SetFrameDelta(0.25f);
        for (int32_t frame = 1; frame <= 100; ++frame)
        {
            title->Update();
            if (CountCalls("LoadScene Loader") > 0)
                return static_cast<float>(frame) * 0.25f;
        }
        return -1.0f;
    }
};

// Alpha climbs from 0 to 0.5 in one second, so half a second gives 0.25. It is then held for
// another second, and the loader is requested at 2 s with the picture still visible.
TEST_F(TitleScreenTest, OnePictureFadesInHoldsAndLeavesWithoutFadingOut)
{
    Ref<tovanix::TitileScreen> title = MakeTitle(1);
    EXPECT_EQ(SavedText(keys::kPendingScene), "");
    EXPECT_FLOAT_EQ(LayerColor(title->layer).a, 0.0f);
    EXPECT_FLOAT_EQ(LayerColor(title->layer).r, 0.5f);
    SetFrameDelta(0.5f);
    title->Update();
    EXPECT_FLOAT_EQ(LayerColor(title->layer).a, 0.25f);
    title->Update();
    EXPECT_FLOAT_EQ(LayerColor(title->layer).a, 0.5f);
    title->Update();
    // 1.5 s have passed: the fade-in is complete but only half of the hold, so nothing may load
    // yet.
    EXPECT_EQ(CountCalls("LoadScene Loader"), 0);
    title->Update(); // 2 s: held 1 s
    EXPECT_EQ(CountCalls("LoadScene Loader"), 1);
    EXPECT_FLOAT_EQ(LayerColor(title->layer).a, 0.5f);
    EXPECT_EQ(SavedText(keys::kPendingScene), tovanix::GUILoadingScreen::kMainMenuScene);
    // Eight more frames are 4 s in which neither a second load nor a fade-out may happen.
    for (int32_t i = 0; i < 8; ++i)
        title->Update();
    EXPECT_EQ(CountCalls("LoadScene Loader"), 1);
    EXPECT_FLOAT_EQ(LayerColor(title->layer).a, 0.5f);
}

TEST_F(TitleScreenTest, ThreePicturesTakeEightSecondsAndNoneLoadsTheMenu)
{
    // Eight seconds agree with three fade-ins, three holds and two fade-outs of one second each,
    // as the last picture does not fade out.
    EXPECT_FLOAT_EQ(SecondsUntilLoader(MakeTitle(3)), 8.0f);
    // The run above has logged a loader request, which would spoil the zero expected below.
    Calls().clear();
    Ref<tovanix::TitileScreen> empty = MakeTitle(0);
    // Without pictures the main menu is loaded directly and not through the loader, and the second
    // update must not ask for it again.
    empty->Update();
    empty->Update();
    EXPECT_EQ(CountCalls("LoadScene MainMenu"), 1);
    EXPECT_EQ(CountCalls("LoadScene Loader"), 0);
}

TEST_F(TitleScreenTest, TheBackKeyQuitsInEveryPhase)
{
    // The single long first frame carries the title to a different point of its sequence in each
    // round. The phase it reached is printed with a failure.
    for (float seconds : {0.25f, 1.25f, 2.25f})
    {
        Calls().clear();
        Ref<tovanix::TitileScreen> title = MakeTitle(2);
        SetFrameDelta(seconds);
        title->Update();
        const int32_t phase = title->phase;
        // The key is reported for one update only, so exactly one quit is logged and the next
        // round starts without it.
        MainMenuState().keyUp = true;
        title->Update();
        MainMenuState().keyUp = false;
        EXPECT_EQ(CountCalls("Application.Quit"), 1) << phase;
    }
}

// The marker for a first run lives in the plain preferences, apart from the save keys. That lets
// the test delete a save key and see that the second title does not write it again.
TEST_F(TitleScreenTest, TheFirstRunWritesTheInitialSaveOnlyOnce)
{
    ASSERT_EQ(VeltoEngine::PlayerPrefs::GetInt(Text(keys::kPlainFirstRun), 0), 0);
    MakeTitle(1);
    EXPECT_EQ(VeltoEngine::PlayerPrefs::GetInt(Text(keys::kPlainFirstRun), 0), 1);
    EXPECT_NE(Saved(keys::kSaveInitialised), -99);
    tovanix::SaveManager::DeleteKey(Text(keys::kSaveInitialised));
    MakeTitle(1);
    EXPECT_EQ(Saved(keys::kSaveInitialised), -99);
}

TEST_F(TitleScreenTest, ThePanelTextAndThePathPreparation)
{
    // 3145728 is 3 * 1024 * 1024; one byte less gives 2, so the conversion rounds down.
    EXPECT_EQ(tovanix::TitileScreen::ToMegabytes(3145728), 3);
    EXPECT_EQ(tovanix::TitileScreen::ToMegabytes(3145727), 2);
    EXPECT_EQ(Utf8(tovanix::TitileScreen::PanelText(0, Text("busy"), Text("ready"))), "text:TitleOffline");
    EXPECT_EQ(Utf8(tovanix::TitileScreen::PanelText(2, Text("busy"), Text("ready"))), "busy");
    EXPECT_EQ(Utf8(tovanix::TitileScreen::PanelText(2, Text(""), Text("ready"))), "ready");

    Ref<tovanix::TitileScreen> title = MakeTitle(1);
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "title_prepare" / "packs";
    // Removes what an earlier run may have left. The folder must not exist yet, or its presence
    // below would prove nothing about PreparePath.
    std::filesystem::remove_all(folder.parent_path());
    // The path names a file, and what gets created is the folder that holds it.
    title->PreparePath(Text("pack"), Text((folder / "pack.bin").string()), 10);
    EXPECT_TRUE(title->pathReady);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // A file where the folder should be: not ready, the error as message.
    const std::filesystem::path blocked = folder / "file";
    {
        // An empty file is enough: a directory cannot be created beneath a regular file, so
        // preparing a path under it has to fail. It is the earlier success that makes the drop of
        // pathReady to false visible.
        std::FILE* f = std::fopen(blocked.string().c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    title->PreparePath(Text("pack"), Text((blocked / "x" / "pack.bin").string()), 10);
    EXPECT_FALSE(title->pathReady);
    EXPECT_FALSE(Utf8(title->message).empty());
    title->PreparePath(Text(""), Text((folder / "pack.bin").string()), 10);
    EXPECT_EQ(Utf8(title->message), "text:TitleReady");
    std::filesystem::remove_all(folder.parent_path());
}
} // namespace
} // namespace GameTests
