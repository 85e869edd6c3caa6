#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/GameObject.h"
#include "Scripts/Game/Effects/MusicManager.h"
#include "Scripts/Game/Flow/Localizer.h"
#include "Scripts/Game/Flow/TouchController.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/GUILoadingScreen.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"
#include "Scripts/Game/Tests/Menus/MenuFixture.h"
#include "Scripts/VeltoEngine/GameObject.h"

namespace GameTests
{
namespace
{
using tovanix::GUILoadingScreen;
using Lines = std::vector<std::string>;

// Texts are "text:" and the key.
class LocalizerDouble : public tovanix::Localizer
{
public:
    Ref<System::String> LookUp(Ref<System::String> key) override { return tovanix::Text("text:" + tovanix::Utf8(key)); }
    static void DescribeClass(ambrel::ClassBuilder<LocalizerDouble>& c) { c.Parent<tovanix::Localizer>(); }
};

// The initialiser runs before the tests do, so the class is registered by the time SetUp adds a
// LocalizerDouble.
const bool kLoadingTestClasses =
    AddTestClasses([](ambrel::ImageBuilder& image) { image.Add<LocalizerDouble>("GameTests", "LocalizerDouble"); });

class LoadingScreenTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        Calls().clear();
        AddNew<LocalizerDouble>("Localizer");
        // Both events land in the same list as the scene load, so a test can compare their order.
        GUILoadingScreen::add_SceneLeaving(
            tovanix::LoadingScreenHandler::FromLambda([] { Calls().push_back("SceneLeaving"); }));
        GUILoadingScreen::add_SceneRevealed(
            tovanix::LoadingScreenHandler::FromLambda([] { Calls().push_back("SceneRevealed"); }));
    }

    void TearDown() override
    {
        screen = nullptr;
        // A cover that leaves its scene brings a ProgressStore into being, as the first test
        // checks; it is destroyed here so that the next test starts without one.
        if (tovanix::ProgressStore::HasInstance())
            DestroyScriptTestObject(NativeOf(tovanix::ProgressStore::get_Instance()->get_gameObject()));
        auto& statics = Statics<GUILoadingScreen>();
        statics.SceneLeaving = nullptr;
        statics.SceneRevealed = nullptr;
        Statics<tovanix::SingletonBehaviour<tovanix::Localizer>>().m_Instance = nullptr;
        // Cover turns touch input off, and a test may end before the reveal that turns it on
        // again.
        tovanix::TouchController::SetInputEnabled(true);
        Calls().clear();
        MenuFixture::TearDown();
    }

    // The cover with its parts; its wake-up runs once they are in place. The
    // parts carry no renderers, so the test hands out the materials.
    void MakeScreen(std::initializer_list<const char*> tips)
    {
        Ref<VeltoEngine::GameObject> holder = AddNew<OverlayDouble>("CoverHolder")->get_gameObject();
        // Inactive while it is put together, so that adding the screen doesn't wake it before its
        // parts are set; SetActive(true) further down does.
        holder->SetActive(false);
        screen = Add<GUILoadingScreen>(NativeOf(holder));
        screen->details = AddNew<OverlayDouble>("Details")->get_gameObject();
        screen->background = AddNew<OverlayDouble>("Background")->get_gameObject();
        screen->progressFrame = AddNew<OverlayDouble>("Frame")->get_gameObject();
        Ref<VeltoEngine::Transform> bar = AddNew<OverlayDouble>("Bar")->get_transform();
        // The bar has to hang under the frame before the screen wakes, because it is looked for
        // among the frame's children. Its width of 4 becomes barFullWidth, and the bar itself then
        // starts at 0.
        bar->SetParent(screen->progressFrame->get_transform(), true);
        bar->set_localScale(VeltoEngine::Vector3(4.0f, 1.0f, 1.0f));
        screen->text = MakeText();
        screen->tipKeys = Array<System::String>::New(static_cast<int32_t>(tips.size()));
        int32_t i = 0;
        for (const char* tip : tips)
            (*screen->tipKeys)[i++] = Name(tip);
        holder->SetActive(true);
        screen->backgroundMaterial = MakeMaterial();
        screen->detailsMaterial = MakeMaterial();
        screen->Start();
        Calls().clear();
    }

    static float BarWidth() { return screen->bar->get_transform()->get_localScale().x; }
    static float BackgroundAlpha() { return MaterialColor(screen->backgroundMaterial).a; }
    static float DetailsAlpha() { return MaterialColor(screen->detailsMaterial).a; }

    // Frames until the state changes (at most 100), recording each state.
    static void RunUntilStateChanges(std::vector<int32_t>& states)
    {
        // If nothing changes within 100 updates the old state is recorded again, so a stuck cover
        // shows up as a repeated number in the list instead of an endless loop.
        const int32_t from = screen->GetState();
        for (int32_t i = 0; i < 100 && screen->GetState() == from; ++i)
            screen->Update();
        states.push_back(screen->GetState());
    }

    static inline Ref<GUILoadingScreen> screen;
};

TEST_F(LoadingScreenTest, ACoverWhilePausedFadesInOnFixedStepsAndTheRevealUncoversTheNewScene)
{
    MakeScreen({"TipA"});
    EXPECT_FLOAT_EQ(screen->barFullWidth, 4.0f);
    EXPECT_FLOAT_EQ(BarWidth(), 0.0f);
    Natives().timeScale = 0.0f;
    SetFrameDelta(0.125f);
    Natives().timeScale = 0.0f;

    screen->Cover();
    EXPECT_EQ(screen->GetState(), GUILoadingScreen::kCovering);
    EXPECT_EQ(TextOf(screen->text), "text:TipA");
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(tovanix::TouchController::GetInputEnabled());
    Calls().clear();
    screen->Update(); // a fixed step of 0.25 s of 1 s
    EXPECT_FLOAT_EQ(BackgroundAlpha(), 0.25f);

    std::vector<int32_t> states{screen->GetState()};
    // The first update gave an alpha of 0.25, so three more steps of 0.25 s complete the fade. By
    // then the time scale is back at 1.
    RunUntilStateChanges(states);
    EXPECT_FLOAT_EQ(Natives().timeScale, 1.0f);
    EXPECT_FLOAT_EQ(BackgroundAlpha(), 1.0f);
    // The details fade on the frame delta; then the scene is left.
    for (int32_t i = 0; i < 3; ++i)
        screen->Update();
    EXPECT_TRUE(Calls().empty());
    // Three steps of 0.125 s reach 0.375 s and leave nothing in the list; the fourth, at 0.5 s,
    // ends the details' fade. The event comes before the load, so listeners still run in the old
    // scene.
    screen->Update();
    EXPECT_EQ(Calls(), (Lines{"SceneLeaving", "LoadScene Loader"}));
    EXPECT_TRUE(tovanix::ProgressStore::HasInstance()); // the progress was pushed
    // Left once: the cover waits, busy, for the reveal.
    EXPECT_FALSE(screen->get_enabled());
    EXPECT_EQ(screen->GetState(), GUILoadingScreen::kDetailsIn);
    Calls().clear();

    // The loader reveals; nothing moves until the new scene is loaded.
    screen->Reveal();
    // The reveal fills the bar by itself: nothing in this test has called SetProgress.
    EXPECT_FLOAT_EQ(BarWidth(), 4.0f);
    states.push_back(screen->GetState());
    MenuState().sceneLoaded = false;
    for (int32_t i = 0; i < 10; ++i)
        screen->Update();
    EXPECT_EQ(screen->GetState(), GUILoadingScreen::kRevealDetails);
    MenuState().sceneLoaded = true;
    RunUntilStateChanges(states);
    EXPECT_FLOAT_EQ(DetailsAlpha(), 0.0f);
    RunUntilStateChanges(states);
    // In order: 1 covering, 2 details fading in, 5 details fading out, 4 background fading out, 0
    // idle. The details are gone before the background starts to clear.
    EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 5, 4, 0}));
    EXPECT_FLOAT_EQ(BackgroundAlpha(), 0.0f);
    EXPECT_EQ(Calls(), Lines{"SceneRevealed"});
    EXPECT_TRUE(tovanix::TouchController::GetInputEnabled());
    EXPECT_FALSE(screen->details->get_activeSelf());
}

TEST_F(LoadingScreenTest, ACoverWithoutTipsShowsNoTipAndTheBarFollowsTheProgress)
{
    MakeScreen({});
    screen->Cover();
    EXPECT_EQ(TextOf(screen->text), "");
    EXPECT_EQ(screen->GetState(), GUILoadingScreen::kCovering);
    screen->SetProgress(0.5f);
    // Half of the full width of 4.
    EXPECT_FLOAT_EQ(BarWidth(), 2.0f);
    EXPECT_FLOAT_EQ(screen->GetProgress(), 0.5f);

    // Jumps to the full cover in one call: no update has run, yet the background is opaque. The
    // screen is also disabled, so the player no longer steps it.
    screen->ShowCovered();
    EXPECT_EQ(screen->GetState(), GUILoadingScreen::kHeld);
    EXPECT_FLOAT_EQ(BackgroundAlpha(), 1.0f);
    EXPECT_FALSE(screen->get_enabled());
}

// A damaged scene's cover may lack parts: each is logged once when it wakes,
// and covering, leaving and revealing still run without them.
TEST_F(LoadingScreenTest, ACoverWithMissingPartsLogsEachOnceAndStillChangesTheScene)
{
    struct Case
    {
        bool details, frame, bar, text;
        Lines errors;
    };
    const std::string screenName = "CoverHolder: GUILoadingScreen.";
    // The errors are listed in the order they are logged, with text ahead of progressFrame. The
    // second case has a frame without a child, so the bar is the one part reported.
    const Case cases[] = {
        {false,
         false,
         false,
         false,
         {screenName + "details names no object; the screen shows no details",
          screenName + "text names no text mesh; the screen shows no tip",
          screenName + "progressFrame names no object; the screen shows no progress bar"}},
        {true, true, false, true, {screenName + "progressFrame has no bar child; the screen shows no progress bar"}},
    };
    SetFrameDelta(0.125f);
    for (const Case& c : cases)
    {
        ScopedLogCapture log;
        // The cover of the case before may still be registered as the instance; clearing it lets
        // the new one wake as the first.
        Statics<tovanix::SingletonBehaviour<GUILoadingScreen>>().m_Instance = nullptr;
        Ref<VeltoEngine::GameObject> holder = AddNew<OverlayDouble>("CoverHolder")->get_gameObject();
        holder->SetActive(false);
        screen = Add<GUILoadingScreen>(NativeOf(holder));
        if (c.details)
            screen->details = AddNew<OverlayDouble>("Details")->get_gameObject();
        if (c.frame)
            screen->progressFrame = AddNew<OverlayDouble>("Frame")->get_gameObject();
        if (c.text)
            screen->text = MakeText();
        EXPECT_NO_THROW(holder->SetActive(true));
        EXPECT_NO_THROW(screen->Start());
        Calls().clear();
        // Each stage runs while the screen is enabled, as the player runs it.
        EXPECT_NO_THROW(screen->Cover());
        // Ends once the screen disables itself on leaving the scene. The bound of 40 turns a cover
        // that never gets there into a failed check below instead of a hang.
        for (int32_t i = 0; i < 40 && screen->get_enabled(); ++i)
            EXPECT_NO_THROW(screen->Update());
        EXPECT_NO_THROW(screen->Reveal());
        // Steps only if Reveal has enabled the screen again.
        for (int32_t i = 0; i < 40 && screen->get_enabled(); ++i)
            EXPECT_NO_THROW(screen->Update());
        EXPECT_EQ(screen->GetState(), GUILoadingScreen::kIdle);
        EXPECT_EQ(Calls(), (Lines{"SceneLeaving", "LoadScene Loader", "SceneRevealed"}));
        EXPECT_NO_THROW(screen->ShowTapToContinue());
        EXPECT_NO_THROW(screen->ShowCovered());
        // Compared last, so an error logged while covering, revealing or in the two Show calls
        // would appear as an extra line and fail the case.
        EXPECT_EQ(log.Errors(), c.errors);
    }
}

TEST_F(LoadingScreenTest, ACoverFadesTheMusicOutWithoutWaitingForIt)
{
    MakeScreen({});
    // Never woken, so it needs no audio source: only its fade state is read.
    GameObject* object = MakeObject("Music");
    Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(object))->SetActive(false);
    Ref<tovanix::MusicManager> music = Add<tovanix::MusicManager>(object);
    // Set by hand, since the wake-up of a script on an inactive object doesn't run.
    Statics<tovanix::MusicManager>().Instance = music;
    music->state = tovanix::kFadePlaying;

    screen->Cover();
    EXPECT_EQ(music->state, tovanix::kFadingOut);
    // The whole fade-out time is still ahead while the screen is already covering: Cover starts
    // the music's fade and goes on.
    EXPECT_FLOAT_EQ(music->fadeTimer, music->fadeOutTime);
    EXPECT_EQ(screen->GetState(), GUILoadingScreen::kCovering);
    // The TearDown above doesn't reset this static, so it is cleared here to keep the manager out
    // of later tests.
    Statics<tovanix::MusicManager>().Instance = nullptr;
}
} // namespace
} // namespace GameTests
