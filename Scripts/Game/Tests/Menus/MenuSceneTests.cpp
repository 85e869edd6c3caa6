/*
 * Drives the menu views and their helpers one frame at a time against recording doubles. A test
 * writes the pointer, camera position and stored values into shared state, calls Start, Update or
 * a static delegate itself, then reads the component's fields or the shared call log. The derived
 * fixtures build a view with its children before its Start, because the views look those children
 * up themselves. The static delegates and singletons outlive a test, so the base fixture's
 * TearDown clears them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Scripts/Game/Combat/FrameStripMesh.h"
#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/Game/Combat/TransformSearch.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Effects/OffsetScrollers.h"
#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Flow/TouchController.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/ConfirmDialog.h"
#include "Scripts/Game/Menus/ConstellationBoard.h"
#include "Scripts/Game/Menus/IconShelfScreen.h"
#include "Scripts/Game/Menus/KineticScroll.h"
#include "Scripts/Game/Menus/LeaderboardScoreLabel.h"
#include "Scripts/Game/Menus/MainMenu.h"
#include "Scripts/Game/Menus/MenuViews.h"
#include "Scripts/Game/Menus/MessageRelay.h"
#include "Scripts/Game/Menus/ScreenStack.h"
#include "Scripts/Game/Menus/Tweens.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"
#include "Scripts/Game/Tests/Menus/MainMenuFixture.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"

namespace GameTests
{
namespace
{
namespace keys = tovanix::keys;
using tovanix::Text;
using tovanix::Utf8;
using VeltoEngine::Vector3;

// Records each relayed message as "<object>.OnRelay <value>".
class RelayReceiver : public VeltoEngine::MonoBehaviour
{
public:
    // The payload is cast to a string, so tests send only Text values. The entry goes into the
    // shared call log, where its position also shows the order of delivery.
    void OnRelay(Ref<System::Object> value)
    {
        Calls().push_back(Utf8(get_name()) + ".OnRelay " + Utf8(As<System::String>(value)));
    }
    static void DescribeClass(ambrel::ClassBuilder<RelayReceiver>& c)
    {
        // Tests name the method to the relay as the text "OnRelay", so it has to be registered
        // under that name.
        c.Parent<VeltoEngine::MonoBehaviour>().VELTO_METHOD(RelayReceiver, OnRelay);
    }
};

// On the relayed message, takes the listener it names off the relay's key.
class UnhookingReceiver : public VeltoEngine::MonoBehaviour
{
public:
    // Must be set before the first send reaches this receiver; the test points it at a listener
    // that would be called later.
    Ref<VeltoEngine::GameObject> other;
    void OnRelay(Ref<System::Object> value)
    {
        Calls().push_back(Utf8(get_name()) + ".OnRelay " + Utf8(As<System::String>(value)));
        // Runs while the relay is still inside its Send, so it changes the listener list during
        // delivery. The key is a fresh string and matches by its content, not by identity.
        Statics<tovanix::Message>().Instance->RemoveListener(Text("score"), other);
    }
    static void DescribeClass(ambrel::ClassBuilder<UnhookingReceiver>& c)
    {
        c.Parent<VeltoEngine::MonoBehaviour>()
            .VELTO_FIELD(UnhookingReceiver, other)
            .VELTO_METHOD(UnhookingReceiver, OnRelay);
    }
};

// Signed in or out; score requests are recorded and stay pending.
class ScoreSocial : public SocialDouble
{
public:
    // The request is built with both handlers attached before it is handed back, and nothing
    // completes it here. The copy in last lets a test decide the outcome later, for example with
    // last->Fail. Only the first id goes into the log, so ids must hold at least one element.
    void LoadScores(Ref<Array<System::String>> ids, Ref<System::String> board, Ref<tovanix::SocialRequest>& request,
                    Ref<RequestHandler> onSuccess, Ref<RequestHandler> onFailure) override
    {
        Calls().push_back("Social.LoadScores " + Utf8((*ids)[0]) + " " + Utf8(board));
        Ref<tovanix::PlayerScoresRequest> made = tovanix::PlayerScoresRequest::Create(board, ids);
        made->succeeded.Add(onSuccess);
        made->failed.Add(onFailure);
        request = made;
        last = made;
    }
    Ref<tovanix::PlayerScoresRequest> last;
    static void DescribeClass(ambrel::ClassBuilder<ScoreSocial>& c)
    {
        c.Parent<SocialDouble>().VELTO_FIELD(ScoreSocial, last);
    }
};

// Initialising this constant hands the script classes over during static initialisation, so no
// test has to register them before AddNew or AddComponent uses them.
const bool kMenuSceneClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<RelayReceiver>("GameTests", "RelayReceiver");
        image.Add<UnhookingReceiver>("GameTests", "UnhookingReceiver");
        image.Add<ScoreSocial>("GameTests", "ScoreSocial");
    });

// Base of the view tests. The main menu's camera script stands here only for its pathPosition,
// which tests set by hand to say how far the camera has travelled: 0 at the start, 1 on arrival.
class MenuSceneTest : public MainMenuFixture
{
protected:
    void SetUp() override
    {
        MainMenuFixture::SetUp();
        MakeMainCamera();
        menuCamera = AddNew<tovanix::MainMenuCameraScript>("MenuCamera");
        // Disabled because the tests write pathPosition directly and want no travel of its own on
        // top.
        menuCamera->set_enabled(false);
    }
    // The references and static handlers go before the base teardown. A handler left in HelpOpened
    // or CreditsOpened would belong to a finished test's view and be called by the next test that
    // invokes the delegate.
    void TearDown() override
    {
        menuCamera = nullptr;
        auto& menu = Statics<tovanix::MainMenuScreen>();
        menu.CreditsOpened = nullptr;
        menu.HelpOpened = nullptr;
        Statics<tovanix::MenuCredits>().Closed = nullptr;
        Statics<tovanix::MenuHelp>().Closed = nullptr;
        Statics<tovanix::AchievementTracker>().AchievementReported = nullptr;
        Statics<tovanix::SingletonBehaviour<tovanix::SocialCenter>>().m_Instance = nullptr;
        Statics<tovanix::Message>().Instance = nullptr;
        MainMenuFixture::TearDown();
    }

    // The RNS script serves only as a component to hang on the object; other helpers fetch it
    // again with GetComponent where they need a component of a plain object.
    Ref<VeltoEngine::GameObject> Plain(const char* name) { return AddNew<tovanix::RNS>(name)->get_gameObject(); }
    // A view's backdrop flicker, stopped as its start leaves it, on a
    // renderer of its own.
    Ref<tovanix::RandomOffsetFlicker> MakeBackdrop()
    {
        Ref<tovanix::RandomOffsetFlicker> flicker = AddNew<tovanix::RandomOffsetFlicker>("Backdrop");
        flicker->targetRenderer = MakeRenderer(VeltoEngine::Color(1.0f, 1.0f, 1.0f, 1.0f));
        flicker->set_enabled(false);
        return flicker;
    }
    static VeltoEngine::Vector2& BackdropOffset(Ref<tovanix::RandomOffsetFlicker> flicker)
    {
        // The lookup goes renderer to material to offset. A renderer without a material throws at
        // at(), while a material that had no offset written yet starts at (0, 0).
        return MenuState().textureOffsets[MenuState().rendererMaterials.at(flicker->targetRenderer.GetObject())];
    }
    // Opening starts the flicker; closing a view caught mid-flicker (its
    // texture half a tile across) stops it and puts the texture back.
    template <typename View>
    static void ExpectTheBackdropFlickersOnlyWhileOpen(Ref<View> view, Ref<tovanix::RandomOffsetFlicker> flicker)
    {
        view->Open();
        EXPECT_TRUE(flicker->get_enabled());
        // Offset and elapsed are set to non-zero values by hand, so the zeros expected after Close
        // prove a reset and cannot come from values that were never touched.
        BackdropOffset(flicker) = VeltoEngine::Vector2(0.5f, 0.0f);
        flicker->elapsed = 0.2f;
        view->Close();
        EXPECT_FALSE(flicker->get_enabled());
        EXPECT_EQ(BackdropOffset(flicker).x, 0.0f);
        EXPECT_EQ(BackdropOffset(flicker).y, 0.0f);
        EXPECT_EQ(flicker->elapsed, 0.0f);
    }
    // The natives know colliders by wrapper: the one a lookup on the object
    // answers gets the same rectangle.
    static void KnowLookup(Ref<VeltoEngine::Collider> made)
    {
        // A lookup can answer with a different wrapper from the one AddComponent gave, and the
        // collider table is keyed by wrapper. Without the second entry a ray would miss a collider
        // the view found through GetComponent.
        Ref<VeltoEngine::Collider> found = made->get_gameObject()->GetComponent<VeltoEngine::Collider>();
        MenuState().colliders[found.GetObject()] = MenuState().colliders[made.GetObject()];
    }
    // A button child the screen finds by its object.
    Ref<VeltoEngine::GameObject> Button(Ref<VeltoEngine::Component> parent, const char* name, float x0, float x1)
    {
        // Buttons span the full screen height, so x alone decides what a tap hits. Their default
        // depth 0 puts them in front of the screen's own collider.
        Ref<VeltoEngine::Collider> made = MakeButton(parent, name, x0, 0, x1, 500);
        KnowLookup(made);
        return made->get_gameObject();
    }
    // The screen's own collider over the whole screen, behind its buttons.
    void GiveScreenCollider(Ref<VeltoEngine::Component> screen)
    {
        Ref<VeltoEngine::Collider> own = screen->get_gameObject()->AddComponent<VeltoEngine::BoxCollider>();
        // Depth 10 lies behind the buttons and layer 8 is the one MakeButton uses by default. The
        // nearest hit wins: with a button from 900 to 1000, a tap at 950 gets the button and one
        // at 500 gets the screen.
        MenuState().colliders[own.GetObject()] = MenuColliderRecord{0, 0, 1000, 500, 10, 8};
        KnowLookup(own);
    }
    // One frame of the pointer: pressed (down), held, released (up) at x.
    void Pointer(float x, bool down, bool held, bool up)
    {
        // The height is fixed at the middle of the 500 high screen, which lies inside all
        // full-height colliders. The state stays as it is until the next call, so several Updates
        // may see the same pointer frame.
        MenuState().mousePosition = Vector3(x, 250.0f, 0.0f);
        MenuState().mouseDown = down;
        MenuState().mouseHeld = held;
        MainMenuState().mouseUp = up;
    }

    static inline Ref<tovanix::MainMenuCameraScript> menuCamera;
};

// ---- Credits ----

class CreditsTest : public MenuSceneTest
{
protected:
    // The view gets its collider, button, roll and text before Start, and the opening is raised
    // after it, so each credits test begins with the view open. The two handlers at the end only
    // write to the call log for CountCalls.
    void SetUp() override
    {
        MenuSceneTest::SetUp();
        credits = AddNew<tovanix::MenuCredits>("Credits");
        GiveScreenCollider(credits);
        credits->closeButton = Button(credits, "CloseButton", 900, 1000);
        credits->content = AddNew<tovanix::KineticScrollGlide>("Roll");
        // The roll counts as finished at 0.1, which a frame or two of one second reaches at its
        // speed of 0.05 a second.
        credits->content->range = 0.1f;
        credits->menuCamera = menuCamera;
        credits->playerLine = Live(MakeText());
        credits->Start();
        Statics<tovanix::MainMenuScreen>().CreditsOpened->Invoke();
        tovanix::MenuCredits::add_Closed(tovanix::MenuViewHandler::FromLambda([] { Calls().push_back("Closed"); }));
        tovanix::AchievementTracker::add_AchievementReported(tovanix::AchievementTracker::ReportedHandler::FromLambda(
            [](Ref<System::String> id) { Calls().push_back("Reported " + Utf8(id)); }));
    }
    void TearDown() override
    {
        credits = nullptr;
        MenuSceneTest::TearDown();
    }
    static inline Ref<tovanix::MenuCredits> credits;
};

TEST_F(CreditsTest, TapsWaitForTheCameraAndTheRollStartsOnlyNearItsEnd)
{
    EXPECT_TRUE(credits->get_enabled());
    // The line is two texts joined, the caption and the entry for having no player; a looked-up
    // text appears here as "text:" followed by its key.
    EXPECT_EQ(TextOf(credits->playerLine), "text:CreditsPlayertext:CreditsNoPlayer");
    SetFrameDelta(1.0f);
    struct Case
    {
        float at;
        bool closes;
        float advance;
    };
    // The cases sit on both sides of two limits. A tap counts from 0.9 on, so 0.89 is ignored. The
    // roll moves only beyond 0.95: at exactly 0.95 it stays at 0, at 0.96 a one second frame moves
    // it by 0.05.
    for (const Case c :
         {Case{0.89f, false, 0.0f}, Case{0.9f, true, 0.0f}, Case{0.95f, true, 0.0f}, Case{0.96f, true, 0.05f}})
    {
        Calls().clear();
        menuCamera->pathPosition = c.at;
        credits->content->SetPosition(0.0f);
        // Set again before both Updates, since an accepted tap closes the view and the roll has to
        // be checked on an open one.
        credits->open = true;
        Pointer(950.0f, true, false, false); // on the close button
        credits->Update();
        EXPECT_EQ(CountCalls("Closed"), c.closes ? 1 : 0) << c.at;
        credits->open = true;
        // The pointer rests on the button without a press, so this frame can only move the roll.
        Pointer(950.0f, false, false, false);
        credits->Update();
        EXPECT_NEAR(credits->content->GetPosition(), c.advance, 1e-6f) << c.at;
    }
}

TEST_F(CreditsTest, TheBackdropFlickersOnlyWhileTheCreditsAreOpen)
{
    credits->backgroundEffect = MakeBackdrop();
    ExpectTheBackdropFlickersOnlyWhileOpen(credits, credits->backgroundEffect);
}

TEST_F(CreditsTest, AHeldFingerStopsTheRollAndItsEndReportsOnceAndRestarts)
{
    // With the camera fully arrived neither limit interferes; whatever holds the roll still below
    // is the finger alone.
    menuCamera->pathPosition = 1.0f;
    SetFrameDelta(1.0f);
    Pointer(500.0f, true, true, false); // on the credits: a drag
    credits->Update();
    EXPECT_TRUE(credits->dragging);
    Pointer(500.0f, false, true, false);
    credits->Update();
    // Two one second frames have passed. Without the finger the roll would stand at 0.1, two steps
    // of 0.05.
    EXPECT_FLOAT_EQ(credits->content->GetPosition(), 0.0f);
    Pointer(500.0f, false, false, true);
    credits->Update();
    EXPECT_FALSE(credits->dragging);

    // Created only now, so that the unlock has a receiver in the log by the time the roll reaches
    // its end.
    AddNew<SocialDouble>("Social");
    Pointer(500.0f, false, false, false);
    // Set explicitly because the release frame may already have moved the roll. From 0.06 one step
    // of 0.05 gives 0.11, past the range of 0.1, and the roll starts again at 0.
    credits->content->SetPosition(0.06f);
    credits->Update(); // 0.11: the end
    EXPECT_FLOAT_EQ(credits->content->GetPosition(), 0.0f);
    credits->content->SetPosition(0.06f);
    credits->Update(); // read again: already unlocked
    const std::string id = tovanix::texts::kAchievementScreenDone;
    // The end was reached twice, yet both the event and the unlock call are counted once: the
    // second pass finds the achievement already held.
    EXPECT_EQ(CountCalls("Reported " + id), 1);
    EXPECT_EQ(CountCalls("Social.Unlock " + id), 1);
}

// ---- Help ----

class HelpTest : public MenuSceneTest
{
protected:
    static constexpr int32_t kPages = 3;

    // Builds the view with any number of pages, including none, where the page loop does not run.
    // Close lies at 0 to 50, the previous arrow at 900 to 949 and the next arrow at 950 to 1000;
    // the rest of the width belongs to the screen's collider.
    void MakeHelp(int32_t pageCount)
    {
        help = AddNew<tovanix::MenuHelp>("Help");
        GiveScreenCollider(help);
        Button(help, "CloseButton", 0, 50);
        Button(help, "NextArrow", 950, 1000);
        Button(help, "PreviousArrow", 900, 949);
        // The nudge and the buttons are never assigned to the view, though tests read help->nudge,
        // nextArrow and previousArrow. Start collects them from the children, so they must be
        // parented before it runs.
        Ref<tovanix::OrbitNudge> nudge = AddNew<tovanix::OrbitNudge>("Nudge");
        TransformOf(nudge)->SetParent(TransformOf(help), true);
        nudge->Start();
        help->pages = Array<VeltoEngine::GameObject>::New(pageCount);
        for (int32_t i = 0; i < pageCount; ++i)
            (*help->pages)[i] = Plain(("Page" + std::to_string(i)).c_str());
        help->menuCamera = menuCamera;
        help->pageText = Live(MakeText());
        help->Start();
        tovanix::MenuHelp::add_Closed(tovanix::MenuViewHandler::FromLambda([] { Calls().push_back("Closed"); }));
    }
    void TearDown() override
    {
        help = nullptr;
        MenuSceneTest::TearDown();
    }
    // Pages lie in a row with a spacing of 3 units, so 0 means the page is in the middle and 3
    // that it is one place to the right.
    float X(int32_t page) { return (*help->pages)[page]->get_transform()->get_localPosition().x; }
    // Opened, arrived, unfolded by a first tap on the screen and settled.
    void OpenAndSettle()
    {
        Statics<tovanix::MainMenuScreen>().HelpOpened->Invoke();
        // The full 1.0 passes both limits, the one for becoming active and the later one for the
        // first tap.
        menuCamera->pathPosition = 1.0f;
        Pointer(500.0f, true, true, false);
        help->Update();
        Pointer(500.0f, false, false, true);
        help->Update();
        Pointer(500.0f, false, false, false);
        // Three idle frames let the unfolding row come to rest, so that the tests measure their
        // swipes from a settled first page.
        for (int32_t i = 0; i < 3; ++i)
            help->Update();
    }
    // Four frames: press, move, release, and an idle one in which the row reaches its place. 100
    // pixels are one unit, so -150 drags the row 1.5 units to the left. Starting at 500 keeps the
    // press off the buttons.
    void Swipe(float pixels)
    {
        Pointer(500.0f, true, true, false);
        help->Update();
        Pointer(500.0f + pixels, false, true, false);
        help->Update();
        Pointer(500.0f + pixels, false, false, true);
        help->Update();
        Pointer(500.0f + pixels, false, false, false);
        help->Update();
    }
    static inline Ref<tovanix::MenuHelp> help;
};

// Two separate limits are checked with the same held press: at 0.95 the view is active but keeps
// the first tap waiting, at 0.99 it takes it.
TEST_F(HelpTest, TheFirstTapUnfoldsThePagesOnlyOnceTheCameraHasArrived)
{
    MakeHelp(kPages);
    EXPECT_FALSE(help->get_enabled());
    // Before the view is opened the text holds only the number of pages; the "2 / 3" form comes
    // with turning them.
    EXPECT_EQ(TextOf(help->pageText), "3");
    Statics<tovanix::MainMenuScreen>().HelpOpened->Invoke();
    // Opening uses the slow easing of 0.25 for the slide in; the first tap raises it to 1 below.
    EXPECT_FLOAT_EQ(help->easing, 0.25f);
    EXPECT_FLOAT_EQ(X(0), 3.0f); // slides in
    EXPECT_FALSE((*help->pages)[1]->get_activeSelf());

    menuCamera->pathPosition = 0.95f; // active, but not yet for the first tap
    Pointer(500.0f, true, true, false);
    help->Update();
    EXPECT_TRUE(help->active);
    EXPECT_TRUE(help->firstTapPending);
    EXPECT_FALSE(help->dragging);

    menuCamera->pathPosition = 0.99f;
    // The pointer state is still the press from before, so the camera position is the only thing
    // that changed between the two Updates.
    help->Update();
    EXPECT_FALSE(help->firstTapPending);
    EXPECT_TRUE((*help->pages)[2]->get_activeSelf());
    EXPECT_FLOAT_EQ(help->easing, 1.0f);
}

TEST_F(HelpTest, TheBackdropFlickersOnlyWhileTheHelpIsOpen)
{
    MakeHelp(kPages);
    help->backgroundEffect = MakeBackdrop();
    ExpectTheBackdropFlickersOnlyWhileOpen(help, help->backgroundEffect);
}

TEST_F(HelpTest, SwipesShorterThanAThirdSnapBackLongerOnesTurnThePage)
{
    MakeHelp(kPages);
    OpenAndSettle();
    ASSERT_EQ(help->currentPage, 0);
    EXPECT_FLOAT_EQ(X(0), 0.0f);
    // On the first page there is nothing to go back to, so just the next arrow is shown.
    EXPECT_FALSE(help->previousArrow->get_activeSelf());
    EXPECT_TRUE(help->nextArrow->get_activeSelf());

    // 90 pixels are 0.9 units, less than a third of the spacing of 3. The row returns to page 0
    // and the nudge is not asked to move.
    Swipe(-90.0f); // 0.9 < spacing / 3
    EXPECT_EQ(help->currentPage, 0);
    EXPECT_FLOAT_EQ(X(0), 0.0f);
    EXPECT_EQ(help->nudge->state, tovanix::OrbitNudge::kHome);

    // 150 pixels are 1.5 units and pass the limit of 1, so the page turns, and the nudge is sent
    // out at 315 degrees.
    Swipe(-150.0f); // to the left: the next page
    EXPECT_EQ(help->currentPage, 1);
    EXPECT_FLOAT_EQ(X(1), 0.0f);
    EXPECT_FLOAT_EQ(help->nudge->angle, 315.0f);
    EXPECT_EQ(TextOf(help->pageText), "2 / 3");

    // Two seconds are more than the nudge's move out needs. Were it still moving, the next swing
    // would be queued and its angle change could not be read yet.
    SetFrameDelta(2.0f);
    help->nudge->Update(); // out
    Swipe(150.0f);         // to the right: back
    EXPECT_EQ(help->currentPage, 0);
    // The sum is the angle the swing aims at: turning back points to 225, which is 90 less than
    // the 315 of the turn forward.
    EXPECT_FLOAT_EQ(help->nudge->angle + help->nudge->angleChange, 225.0f);

    // The row stops a third of a spacing beyond its first page.
    Pointer(500.0f, true, true, false);
    help->Update();
    Pointer(900.0f, false, true, false);
    help->Update();
    // The drag of 400 pixels would carry the page 4 units to the right, but it is held at 1, a
    // third of the spacing of 3. The finger is still down, so this is the limit itself and not a
    // snap.
    EXPECT_FLOAT_EQ(X(0), 1.0f);
}

TEST_F(HelpTest, TheArrowsStepAndHideAtTheEnds)
{
    MakeHelp(kPages);
    OpenAndSettle();
    // Three taps for three pages: the first two lead to page 2, and the third finds no further
    // page and must change nothing.
    for (int32_t step = 1; step <= 3; ++step)
    {
        Pointer(975.0f, true, true, false);
        help->Update();
        Pointer(975.0f, false, false, true);
        help->Update();
    }
    EXPECT_EQ(help->currentPage, 2);
    EXPECT_FALSE(help->nextArrow->get_activeSelf());
    EXPECT_TRUE(help->previousArrow->get_activeSelf());

    // The press alone closes the view; no release frame follows. Page 0 is then off while page 2,
    // the one being read, stays on.
    Pointer(25.0f, true, true, false); // close
    help->Update();
    EXPECT_EQ(CountCalls("Closed"), 1);
    EXPECT_FALSE(help->get_enabled());
    EXPECT_FALSE((*help->pages)[0]->get_activeSelf());
    EXPECT_TRUE((*help->pages)[2]->get_activeSelf());
}

// With an empty page array even a camera that has arrived does not make the view active, so a tap
// on the close button raises no Closed.
TEST_F(HelpTest, WithoutPagesTheViewDoesNothing)
{
    MakeHelp(0);
    Statics<tovanix::MainMenuScreen>().HelpOpened->Invoke();
    menuCamera->pathPosition = 1.0f;
    Pointer(25.0f, true, true, false);
    help->Update();
    EXPECT_FALSE(help->active);
    EXPECT_EQ(CountCalls("Closed"), 0);
}

// Traces the nudge with radius 1 from the origin in half second frames: two for the move out to
// (1, 0), two for the quarter turn to (0, 1), then one for the way home.
TEST_F(HelpTest, ASwingAskedForDuringAMoveRunsAfterIt)
{
    Ref<tovanix::OrbitNudge> nudge = AddNew<tovanix::OrbitNudge>("Nudge");
    nudge->radius = 1.0f;
    nudge->Start();
    nudge->Swing(0.0f);
    // The first move has only begun, so this request is kept as pending instead of changing the
    // angle in flight.
    nudge->Swing(90.0f); // moving: queued
    EXPECT_EQ(nudge->pending, tovanix::OrbitNudge::kPendingSwing);
    SetFrameDelta(0.5f);
    nudge->Update();
    EXPECT_NEAR(TransformOf(nudge)->get_position().x, 0.5f, 1e-5f);
    nudge->Update(); // out at (1, 0); the swing starts
    EXPECT_EQ(nudge->state, tovanix::OrbitNudge::kSwinging);
    // The queued request was for 90 degrees and the nudge went out at 0, so the change is 90.
    EXPECT_FLOAT_EQ(nudge->angleChange, 90.0f);
    nudge->Update();
    nudge->Update();
    EXPECT_NEAR(TransformOf(nudge)->get_position().y, 1.0f, 1e-5f);
    nudge->ReturnHome();
    nudge->Update(); // a full timer: home at once
    EXPECT_EQ(nudge->state, tovanix::OrbitNudge::kHome);
    EXPECT_NEAR(TransformOf(nudge)->get_position().y, 0.0f, 1e-5f);
}

// ---- Constellation board ----

class BoardTest : public MenuSceneTest
{
protected:
    // Two constellations of three slots each, six gems at (i, 0, 0) around a
    // launch point at (0, 5, 0).
    Ref<tovanix::ConstellationBoard> MakeBoard(int32_t total, int32_t fresh, int32_t gemCount = 6)
    {
        // The board takes its counts from the store when it wakes and starts, so both must be
        // written before the holder is activated below.
        tovanix::SaveManager::SetInt(Text(keys::kTotalStarsKey), total);
        tovanix::SaveManager::SetInt(Text(keys::kLastLivesGain), fresh);
        Ref<VeltoEngine::GameObject> holder = Plain("Board");
        // Inactive while the component is added, which holds back its wake-up until the groups,
        // launch point and gems are filled in.
        holder->SetActive(false);
        Ref<tovanix::ConstellationBoard> made = Add<tovanix::ConstellationBoard>(NativeOf(holder));
        made->groups = Array<tovanix::ConstellationGroup>::New(2);
        for (int32_t g = 0; g < 2; ++g)
        {
            Ref<tovanix::ConstellationGroup> group = New<tovanix::ConstellationGroup>();
            group->picture = Plain("Picture");
            Ref<VeltoEngine::Renderer> renderer = AddRenderer(group->picture->GetComponent<tovanix::RNS>());
            // The list is made on first use and keeps growing through a test: a second board's
            // pictures land at indices 2 and 3, so Picture(0) and Picture(1) still mean the first
            // board.
            if (materials.Get() == nullptr)
                materials = New<System::Collections::Generic::List<VeltoEngine::Material>>();
            materials->Add(Live(MakeMaterial()));
            // The material is entered twice, for the wrapper just created and for the one
            // GetComponent answers, because the table is keyed by wrapper and the board uses its
            // own lookup.
            MenuState().rendererMaterials[renderer.GetObject()] =
                materials->get_Item(materials->Count() - 1).GetObject();
            MenuState().rendererMaterials[group->picture->GetComponent<VeltoEngine::Renderer>().GetObject()] =
                materials->get_Item(materials->Count() - 1).GetObject();
            group->completion = Plain("Done");
            group->completion->SetActive(false);
            group->slots = Array<tovanix::ConstellationSlot>::New(3);
            for (int32_t s = 0; s < 3; ++s)
            {
                (*group->slots)[s] = AddNew<tovanix::ConstellationSlot>("Slot");
                // The first group's slots stand at x 0, 1 and 2, the second's at 10, 11 and 12,
                // all at height 10, so a landed gem's x tells which slot it took.
                TransformOf((*group->slots)[s])->set_position(Vector3(10.0f * g + s, 10.0f, 0.0f));
            }
            (*made->groups)[g] = group;
        }
        made->launchPoint = Plain("Launch");
        TransformOf(made->launchPoint->GetComponent<tovanix::RNS>())->set_position(Vector3(0, 5, 0));
        made->gems = Array<VeltoEngine::GameObject>::New(gemCount);
        for (int32_t i = 0; i < gemCount; ++i)
        {
            (*made->gems)[i] = Plain("Gem");
            (*made->gems)[i]->get_transform()->set_position(Vector3(static_cast<float>(i), 0, 0));
        }
        holder->SetActive(true); // wakes with its data in place
        made->Start();
        return made;
    }
    // The index counts materials in the order they were made, which for the first board of a test
    // is the group number.
    VeltoEngine::Color Picture(int32_t group) { return MaterialColor(materials->get_Item(group)); }
    int32_t Filled(Ref<tovanix::ConstellationBoard> made)
    {
        int32_t count = 0;
        for (int32_t g = 0; g < 2; ++g)
            for (int32_t s = 0; s < 3; ++s)
                count += (*(*made->groups)[g]->slots)[s]->IsFilled() ? 1 : 0;
        return count;
    }
    void TearDown() override
    {
        materials = nullptr;
        MenuSceneTest::TearDown();
    }
    static inline Ref<System::Collections::Generic::List<VeltoEngine::Material>> materials;
};

// The total of 200 is cut to 180 and written back. Two of these are new, which leaves 178 old
// ones. The stored gain is set to 0, so the same gems are not launched again on the next visit.
TEST_F(BoardTest, StoredCountsAreClampedAndTheNewGemsConsumed)
{
    Ref<tovanix::ConstellationBoard> made = MakeBoard(200, 2);
    EXPECT_EQ(tovanix::SaveManager::GetInt(Text(keys::kTotalStarsKey), -1), 180);
    EXPECT_EQ(tovanix::SaveManager::GetInt(Text(keys::kLastLivesGain), -1), 0);
    EXPECT_EQ(made->oldCount, 178);
    EXPECT_EQ(made->newCount, 2);
}

TEST_F(BoardTest, OldGemsFillingTheFirstConstellationLightItAndStartTheSecond)
{
    Ref<tovanix::ConstellationBoard> made = MakeBoard(3, 0);
    // 0.5 is the alpha of a completed picture; the fade test below ends at the same value.
    EXPECT_FLOAT_EQ(Picture(0).a, 0.5f);
    EXPECT_FLOAT_EQ(Picture(1).a, 1.0f);
    EXPECT_TRUE((*made->groups)[0]->completion->get_activeSelf());
    EXPECT_FALSE((*made->groups)[1]->completion->get_activeSelf());
    EXPECT_EQ(made->currentGroup, 1);
    EXPECT_EQ(made->filledInGroup, 0);
    EXPECT_EQ(Filled(made), 3);
    EXPECT_EQ((*(*made->groups)[1]->slots)[0]->shown, 2);
    EXPECT_EQ(made->flights->get_Count(), 0);
    EXPECT_TRUE(made->get_enabled()); // no cover to wait for

    // Every slot taken: nothing empty, nothing launched.
    Ref<tovanix::ConstellationBoard> full = MakeBoard(6, 0);
    EXPECT_EQ(Filled(full), 6);
    EXPECT_EQ(full->flights->get_Count(), 0);
}

TEST_F(BoardTest, FiveNewGemsLaunchEveryHalfSecondFromEnabling)
{
    // The cover has to exist before the board starts. With it the board disables itself until the
    // scene is revealed; without it the board stays enabled, as the previous test shows.
    MakeCover();
    Ref<tovanix::ConstellationBoard> made = MakeBoard(5, 5);
    EXPECT_FALSE(made->get_enabled()); // waits for the reveal
    // The first gem is launched already at the start, before the reveal, which is why the list of
    // launch times begins with 0.
    EXPECT_EQ(made->flights->get_Count(), 1);
    Statics<tovanix::GUILoadingScreen>().SceneRevealed->Invoke();
    EXPECT_TRUE(made->get_enabled());
    SetFrameDelta(0.25f);
    std::vector<float> launches = {0.0f};
    // Sixteen quarter seconds are 4 s, twice the time of the last expected launch, so a sixth one
    // would show up. Launches fall on every second frame: 2, 4, 6 and 8.
    for (int32_t frame = 1; frame <= 16; ++frame)
    {
        const int32_t before = made->flights->get_Count();
        made->Update();
        if (made->flights->get_Count() > before)
            launches.push_back(0.25f * static_cast<float>(frame));
    }
    EXPECT_EQ(launches, (std::vector<float>{0.0f, 0.5f, 1.0f, 1.5f, 2.0f}));
    EXPECT_TRUE((*made->gems)[5]->get_activeSelf() == false);
}

TEST_F(BoardTest, AFilledLastSlotFadesThePictureIn)
{
    // Of three gems one is new: two slots are filled at once and the flying gem goes to the last
    // slot of the first group, at x = 2.
    Ref<tovanix::ConstellationBoard> made = MakeBoard(3, 1);
    EXPECT_EQ(Filled(made), 2);
    SetFrameDelta(0.25f);
    // Six frames of 0.25 s make exactly the 1.5 s of gathering and flying. The gem has landed by
    // then, but its slot is filled in the next Update.
    for (int32_t frame = 0; frame < 6; ++frame) // gather 0.5 s, fly 1 s
        made->Update();
    EXPECT_EQ((*made->flights)[0]->phase, tovanix::GemFlight::kLanded);
    EXPECT_NEAR((*made->gems)[0]->get_transform()->get_position().x, 2.0f, 1e-5f);
    made->Update(); // lands: the fade starts in the same frame
    EXPECT_EQ(Filled(made), 3);
    EXPECT_EQ(made->fades->get_Count(), 1);
    // The fade gains 0.25 in each quarter second frame, so it shows 0.25 in the frame of the
    // landing and ends at 0.5 one frame later, when it leaves the list.
    EXPECT_FLOAT_EQ(Picture(0).a, 0.25f);
    made->Update();
    EXPECT_FLOAT_EQ(Picture(0).a, 0.5f);
    EXPECT_EQ(made->fades->get_Count(), 0);
}

// Eight new gems meet six slots. The two left over stay inactive, and currentGroup ends at 2, one
// past the last group, which marks a full board.
TEST_F(BoardTest, NewGemsBeyondTheLastSlotAreNotLaunched)
{
    Ref<tovanix::ConstellationBoard> made = MakeBoard(8, 8, 8);
    EXPECT_EQ(made->launchable, 6);
    SetFrameDelta(0.25f);
    // Ten seconds in all, far more than six launches half a second apart and 1.5 s of flight each
    // take.
    for (int32_t frame = 0; frame < 40; ++frame)
        made->Update();
    EXPECT_EQ(made->flights->get_Count(), 6);
    EXPECT_EQ(Filled(made), 6);
    EXPECT_EQ(made->currentGroup, 2);
    EXPECT_FALSE((*made->gems)[7]->get_activeSelf());
}

// The editor's set-up entries: a pictured constellation's slots are the
// slot children of its picture in child order, renamed by number; a group
// without a picture keeps its slots; the gems are the gem holder's children.
TEST_F(BoardTest, TheSetUpEntriesCollectSlotsAndGemsFromTheChildren)
{
    Ref<tovanix::ConstellationBoard> made = AddNew<tovanix::ConstellationBoard>("Set Up Board");
    made->groups = Array<tovanix::ConstellationGroup>::New(2);
    Ref<tovanix::ConstellationGroup> pictured = New<tovanix::ConstellationGroup>();
    pictured->picture = Plain("Picture");
    // A script array, not a std:: vector: the collector scans only those.
    Ref<Array<tovanix::ConstellationSlot>> children = Array<tovanix::ConstellationSlot>::New(2);
    int32_t madeSlots = 0;
    for (const char* name : {"Left", "Plain", "Right"})
    {
        Ref<VeltoEngine::GameObject> child = Plain(name);
        child->get_transform()->SetParent(pictured->picture->get_transform(), false);
        // The child without a slot component stands between the other two, so the names below show
        // that the numbering counts slots and not children: Right becomes Star2, not Star3.
        if (std::string(name) != "Plain")
            (*children)[madeSlots++] = child->AddComponent<tovanix::ConstellationSlot>();
    }
    Ref<tovanix::ConstellationGroup> bare = New<tovanix::ConstellationGroup>();
    // The one element stays null; only the length is checked, to see that the entry leaves this
    // array alone.
    bare->slots = Array<tovanix::ConstellationSlot>::New(1);
    (*made->groups)[0] = pictured;
    (*made->groups)[1] = bare;
    ASSERT_TRUE(VeltoEngine::RunContextMenu(made, "InitConstellations"));
    ASSERT_EQ(pictured->SlotCount(), 2);
    EXPECT_EQ((*pictured->slots)[0].GetObject(), (*children)[0].GetObject());
    EXPECT_EQ((*pictured->slots)[1].GetObject(), (*children)[1].GetObject());
    EXPECT_EQ(tovanix::Utf8((*children)[0]->get_gameObject()->get_name()), "Star1");
    EXPECT_EQ(tovanix::Utf8((*children)[1]->get_gameObject()->get_name()), "Star2");
    EXPECT_EQ(bare->SlotCount(), 1);

    made->launchPoint = Plain("Launch");
    // The holder is found by this name below the launch point, so both the name and the parent are
    // needed before the entry runs.
    Ref<VeltoEngine::GameObject> holder = Plain(tovanix::ConstellationBoard::kGemHolderName);
    holder->get_transform()->SetParent(made->launchPoint->get_transform(), false);
    for (const char* name : {"Gem A", "Gem B", "Gem C"})
        Plain(name)->get_transform()->SetParent(holder->get_transform(), false);
    ASSERT_TRUE(VeltoEngine::RunContextMenu(made, "InitGems"));
    ASSERT_EQ(made->gems->get_Length(), 3);
    EXPECT_EQ(tovanix::Utf8((*made->gems)[2]->get_name()), "Gem C");

    // While the scoped object lives, drawn gizmos go to this recorder, and one slot draws one
    // sphere.
    tovanix::GizmoRecorder recorder;
    tovanix::ScopedGizmoRecorder scoped(recorder);
    (*children)[1]->OnDrawGizmos();
    ASSERT_EQ(recorder.spheres.size(), 1u);
    EXPECT_FLOAT_EQ(recorder.spheres[0].radius, 0.2f);
}

// ---- Icon shelf ----

class ShelfTest : public MenuSceneTest
{
protected:
    // Builds an open shelf with four entries, IconA to IconD, of which the first two are unlocked.
    // The panels start below panelHome and move to the holder only while selected.
    void SetUp() override
    {
        MenuSceneTest::SetUp();
        shelf = AddNew<tovanix::IconShelfScreen>("Shelf");
        shelf->holder = Plain("Holder");
        shelf->panelHome = Plain("Home");
        shelf->marker = Plain("Marker");
        shelf->marker->SetActive(false);
        shelf->toggleCollider = MakeButton(nullptr, "Toggle", 0, 0, 100, 500);
        Ref<tovanix::ScaleTween> shelfTween = AddNew<tovanix::ScaleTween>("ShelfTween");
        shelfTween->Start();
        // Puts the shelf at fully open without playing the tween, since the back key works only in
        // that state.
        shelfTween->SetImmediate(true);
        shelf->shelfTween = shelfTween;
        shelf->entries = Array<tovanix::ShelfEntry>::New(4);
        for (int32_t i = 0; i < 4; ++i)
        {
            Ref<tovanix::ShelfEntry> entry = New<tovanix::ShelfEntry>();
            // The names matter: an entry's seen flag is stored under "ShelfSeen_" and its icon's
            // name.
            const std::string name = std::string("Icon") + static_cast<char>('A' + i);
            entry->icon = Plain(name.c_str());
            AddRenderer(entry->icon->GetComponent<tovanix::RNS>());
            Ref<tovanix::ScaleTween> panel = AddNew<tovanix::ScaleTween>(("Panel" + name).c_str());
            TransformOf(panel)->SetParent(shelf->panelHome->get_transform(), true);
            panel->Start();
            entry->panel = panel;
            entry->unlocked = i < 2;
            (*shelf->entries)[i] = entry;
        }
        // Written before Start, which reads the flags: IconC was made locked and has to come out
        // unlocked.
        tovanix::SaveManager::SetInt(Text("ShelfSeen_IconC"), 1);
        shelf->Start();
    }
    void TearDown() override
    {
        shelf = nullptr;
        MenuSceneTest::TearDown();
    }
    Ref<tovanix::ShelfEntry> Entry(int32_t i) { return (*shelf->entries)[i]; }
    static bool Marked(Ref<tovanix::ShelfEntry> entry)
    {
        // The state is kept per looked-up wrapper, and an icon whose renderer was never switched
        // reads as not marked.
        return MenuState().rendererEnabled[entry->icon->GetComponent<VeltoEngine::Renderer>().GetObject()];
    }
    static Ref<VeltoEngine::GameObject> ParentOf(Ref<tovanix::TweenBase> panel)
    {
        return panel->get_transform()->get_parent()->get_gameObject();
    }
    static inline Ref<tovanix::IconShelfScreen> shelf;
};

TEST_F(ShelfTest, ASecondSelectionSendsTheFirstPanelHomeOnceHidden)
{
    shelf->Select(0);
    EXPECT_TRUE(shelf->marker->get_activeSelf());
    EXPECT_EQ(ParentOf(Entry(0)->panel).GetObject(), shelf->holder.GetObject());
    // One second is enough for a panel's tween to finish in a single Update, so each call below is
    // one complete show or hide.
    SetFrameDelta(1.0f);
    As<tovanix::ScaleTween>(Entry(0)->panel)->Update(); // shown
    // The new panel is shown at once, while the old one must stay with the holder until its hiding
    // has ended; moving it earlier would take it away in the middle of its tween.
    shelf->Select(1);
    EXPECT_EQ(ParentOf(Entry(0)->panel).GetObject(), shelf->holder.GetObject()); // still hiding
    As<tovanix::ScaleTween>(Entry(0)->panel)->Update();                          // hidden: home
    EXPECT_EQ(ParentOf(Entry(0)->panel).GetObject(), shelf->panelHome.GetObject());
    EXPECT_EQ(ParentOf(Entry(1)->panel).GetObject(), shelf->holder.GetObject());
    EXPECT_TRUE(Entry(1)->panel->IsVisible());
    EXPECT_EQ(shelf->shownPanels->get_Count(), 1);

    // Neither call may change anything: entry 3 is locked and entry 1 is the current one.
    shelf->Select(3); // locked
    shelf->Select(1); // already selected
    EXPECT_EQ(shelf->selected, 1);
}

TEST_F(ShelfTest, AStoredSeenFlagUnlocksTheEntryAndClearsItsMark)
{
    EXPECT_TRUE(Entry(2)->unlocked);
    EXPECT_FALSE(Marked(Entry(2)));
    // IconD has no flag yet, so it is locked and still carries its mark. IconA was unlocked from
    // the start and needs none.
    EXPECT_FALSE(Entry(3)->unlocked);
    EXPECT_TRUE(Marked(Entry(3)));
    EXPECT_FALSE(Marked(Entry(0)));

    // A pull that brings the flag: refreshed a quarter second later.
    tovanix::SaveManager::SetInt(Text("ShelfSeen_IconD"), 1);
    Statics<tovanix::ProgressStore>().Changed.Raise();
    // One frame of 0.2 s is short of the quarter second, two make 0.4 s and pass it, so the entry
    // changes on the second Update.
    SetFrameDelta(0.2f);
    shelf->Update();
    EXPECT_FALSE(Entry(3)->unlocked);
    shelf->Update();
    EXPECT_TRUE(Entry(3)->unlocked);
    EXPECT_FALSE(Marked(Entry(3)));
}

TEST_F(ShelfTest, TheBackKeyClosesOnlyWhenFullyOpenAndTapsWaitForTheDialog)
{
    MainMenuState().keyUp = true;
    // The tween has started to hide but has not finished, so the key, which is up in both frames,
    // is ignored here and accepted only after SetImmediate.
    shelf->shelfTween->Show(false); // hiding: not fully open
    shelf->Update();
    EXPECT_TRUE(shelf->IsVisible());
    As<tovanix::ScaleTween>(shelf->shelfTween)->SetImmediate(true);
    shelf->Update();
    EXPECT_FALSE(shelf->IsVisible());
    EXPECT_FALSE(tovanix::TouchController::GetInputEnabled());
    MainMenuState().keyUp = false;
    // Closing the shelf turned touch input off; it is turned on again so that the taps below
    // depend on the dialog alone.
    tovanix::TouchController::SetInputEnabled(true);

    Ref<tovanix::ConfirmDialog> dialog = AddNew<tovanix::ConfirmDialog>("ConfirmDialog");
    dialog->get_gameObject()->SetActive(false);
    Ref<tovanix::ScreenStack> stack = AddNew<tovanix::ScreenStack>("ScreenStack");
    stack->guiCamera = MakeCamera();
    stack->screens = Array<tovanix::SuperGUI>::New(1);
    (*stack->screens)[0] = dialog;
    stack->StartHook();
    stack->Show(Text("ConfirmDialog"));
    ASSERT_TRUE(stack->IsShown(Text("ConfirmDialog")));
    // x = 50 lies on the toggle, 0 to 100. The same press is seen by both Updates below: the first
    // does nothing while the dialog is shown, the second opens the shelf once it is gone.
    Pointer(50.0f, true, true, false); // on the toggle
    shelf->Update();
    EXPECT_FALSE(shelf->IsVisible());
    dialog->get_gameObject()->SetActive(false);
    // Deactivating the object is followed by telling the stack, which keeps its own record of the
    // shown screens.
    stack->OnScreenHidden(Text("ConfirmDialog"));
    shelf->Update();
    EXPECT_TRUE(shelf->IsVisible());
}

// The shelf's editor entries by their menu texts: the lock entries set every
// entry, the icon entries switch every new-entry mark.
TEST_F(ShelfTest, TheEditorEntriesLockUnlockAndMarkEveryEntry)
{
    struct Case
    {
        const char* item;
        bool unlocked[4];
        bool marked[4];
    };
    // The cases build on each other and must run in this order. The first starts from the
    // fixture's state, where only IconD is marked, and each lock entry leaves the marks of the
    // step before as they were.
    const Case cases[] = {
        {"Set All Not Active", {false, false, false, false}, {false, false, false, true}},
        {"Show Icons", {false, false, false, false}, {true, true, true, true}},
        {"Set All Active", {true, true, true, true}, {true, true, true, true}},
        {"Hide Icons", {true, true, true, true}, {false, false, false, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.item);
        ASSERT_TRUE(VeltoEngine::RunContextMenu(shelf, c.item));
        for (int32_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(Entry(i)->unlocked, c.unlocked[i]) << i;
            EXPECT_EQ(Marked(Entry(i)), c.marked[i]) << i;
        }
    }
    // "Set Icons" makes one entry per holder child, named by its index.
    for (const char* name : {"First", "Second"})
        Plain(name)->get_transform()->SetParent(shelf->holder->get_transform(), false);
    ASSERT_TRUE(VeltoEngine::RunContextMenu(shelf, "Set Icons"));
    // The four old entries are replaced, not added to. The numbering starts at 0, so the second
    // child gets the number 1.
    ASSERT_EQ(shelf->entries->get_Length(), 2);
    EXPECT_EQ(tovanix::Utf8(Entry(1)->icon->get_name()), std::string(tovanix::IconShelfScreen::kIconNamePrefix) + "1");
}

// ---- Helpers ----

TEST_F(MenuSceneTest, TheRelayDeliversOncePerSendAndForgetsDestroyedListeners)
{
    Ref<tovanix::Message> relay = AddNew<tovanix::Message>("Relay");
    EXPECT_EQ(Statics<tovanix::Message>().Instance.GetObject(), relay.GetObject());
    Ref<tovanix::Message> second = AddNew<tovanix::Message>("Relay2");
    // A second relay gives way: it disables itself and the instance stays the first one.
    EXPECT_FALSE(second->get_enabled());

    Ref<RelayReceiver> a = AddNew<RelayReceiver>("A");
    Ref<RelayReceiver> b = AddNew<RelayReceiver>("B");
    Ref<System::String> key = Text("score");
    relay->AddListener(key, a->get_gameObject());
    // A is added twice under equal keys but is called once per send below.
    relay->AddListener(Text("score"), a->get_gameObject()); // the same key by value
    relay->AddListener(key, b->get_gameObject());
    relay->Send(Text("nobody"), Text("OnRelay"), Text("x"));
    relay->Send(key, Text("Missing"), Text("x")); // no receiver: no error
    EXPECT_TRUE(Calls().empty());
    relay->Send(key, Text("OnRelay"), Text("1"));
    // The listener added last is called first. The last part of this test relies on that order.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"B.OnRelay 1", "A.OnRelay 1"}));

    Calls().clear();
    DestroyScriptTestObject(NativeOf(b->get_gameObject()));
    relay->Send(key, Text("OnRelay"), Text("2"));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"A.OnRelay 2"}));
    // The send after the destruction has also dropped B from the list, not just skipped it.
    EXPECT_EQ(relay->ListenerCount(key), 1);
    relay->RemoveListener(key, a->get_gameObject());
    EXPECT_EQ(relay->ListenerCount(key), 0);

    // A receiver that takes a later one off the key during the send: the
    // removed one is not called.
    Calls().clear();
    Ref<UnhookingReceiver> c = AddNew<UnhookingReceiver>("C");
    c->other = a->get_gameObject();
    relay->AddListener(key, a->get_gameObject());
    // C is added after A, so it is called before A and can remove A while A's turn is still to
    // come.
    relay->AddListener(key, c->get_gameObject());
    relay->Send(key, Text("OnRelay"), Text("3"));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"C.OnRelay 3"}));
}

TEST_F(MenuSceneTest, TransformSearchFindsTheDirectChildFirstAndNamesPaths)
{
    Ref<VeltoEngine::Transform> root = Plain("Root")->get_transform();
    Ref<VeltoEngine::Transform> first = Plain("First")->get_transform();
    Ref<VeltoEngine::Transform> deep = Plain("Target")->get_transform();
    Ref<VeltoEngine::Transform> direct = Plain("Target")->get_transform();
    Ref<VeltoEngine::Transform> other = Plain("Other")->get_transform();
    first->SetParent(root, true);
    deep->SetParent(first, true);
    direct->SetParent(root, true);
    other->SetParent(first, true);
    Ref<VeltoEngine::Transform> leaf = Plain("Leaf")->get_transform();
    leaf->SetParent(other, true);

    // First comes earlier among the root's children and holds a Target too, but a direct child
    // wins over one found deeper.
    EXPECT_EQ(tovanix::TransformSearch::FindDescendant(root, Text("Target")).GetObject(), direct.GetObject());
    EXPECT_EQ(tovanix::TransformSearch::FindDescendant(root, Text("Leaf")).GetObject(), leaf.GetObject());
    // A name found nowhere gives null. The paths below start with the root's own name and join the
    // levels with slashes.
    EXPECT_EQ(tovanix::TransformSearch::FindDescendant(root, Text("None")).GetObject(), nullptr);
    EXPECT_EQ(Utf8(tovanix::TransformSearch::GetPath(root)), "Root");
    EXPECT_EQ(Utf8(tovanix::TransformSearch::GetPath(leaf)), "Root/First/Other/Leaf");
}

TEST_F(MenuSceneTest, TheFrameStripShowsTheLowestOfItsFrames)
{
    // With 16 frames one is 1/16 = 0.0625 high. The corners run from the lower left round to the
    // upper left, so v goes 0, 0, 0.0625, 0.0625.
    Ref<Array<VeltoEngine::Vector2>> uvs = tovanix::FrameStripMesh::LowestFrameUVs(16);
    const float h = 1.0f / 16.0f;
    const VeltoEngine::Vector2 expected[4] = {{0, 0}, {1, 0}, {1, h}, {0, h}};
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ((*uvs)[i].x, expected[i].x) << i;
        EXPECT_EQ((*uvs)[i].y, expected[i].y) << i;
    }
    // A count of zero is treated as a single frame, so the upper corner reaches 1 and the whole
    // texture is used.
    EXPECT_EQ((*tovanix::FrameStripMesh::LowestFrameUVs(0))[2].y, 1.0f);
    // Without a mesh filter the strip logs and keeps its numbers.
    Ref<tovanix::FrameStripMesh> strip = AddNew<tovanix::FrameStripMesh>("Strip");
    strip->Start();
    EXPECT_FLOAT_EQ(strip->frameHeight, h);
}

TEST_F(MenuSceneTest, TheLeaderboardLabelAsksOnceAndShowsNoScoreForZero)
{
    Ref<tovanix::LeaderboardScoreLabel> label = AddNew<tovanix::LeaderboardScoreLabel>("Label");
    label->label = Live(MakeText());
    label->prefix = Text("Best: ");
    // With the quiet setting off the label writes its placeholder, which this test reads.
    label->quietWhenEmpty = false;
    // Replies stay pending in this double, so the test can look at the label between the request
    // and its outcome.
    Ref<ScoreSocial> social = AddNew<ScoreSocial>("Social");

    label->Load(Text("board.a")); // signed out: the placeholder only
    EXPECT_EQ(TextOf(label->label), "Best: text:LeaderboardNoScore");
    EXPECT_EQ(CountCalls("Social.LoadScores player-1 board.a"), 0);

    social->m_SignedIn = true;
    label->Load(Text("board.a"));
    // The first request is still open, so this call must not send another; the count stays 1 until
    // the failure ends it.
    label->Load(Text("board.a")); // pending: nothing new
    EXPECT_EQ(CountCalls("Social.LoadScores player-1 board.a"), 1);
    EXPECT_TRUE(label->IsPending());

    // A failure is shown and forgotten, so the next Load asks again.
    social->last->Fail(Text("offline"));
    EXPECT_EQ(TextOf(label->label), "Best: offline");
    EXPECT_FALSE(label->IsPending());
    label->Load(Text("board.a"));
    EXPECT_EQ(CountCalls("Social.LoadScores player-1 board.a"), 2);

    // Zero shows the same text as having no score at all; any prefix stays in front in both cases.
    label->SetScore(0);
    EXPECT_EQ(TextOf(label->label), "Best: text:LeaderboardNoScore");
    label->SetScore(42);
    EXPECT_EQ(TextOf(label->label), "Best: 42");
}
} // namespace
} // namespace GameTests
