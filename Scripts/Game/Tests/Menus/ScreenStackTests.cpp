/*
 * Drives screens, the stack that manages them and the confirm dialogs built on them, using
 * simulated colliders, pointer positions and tween updates. Screens write their hooks into a
 * shared call list, and the tests compare that list to prove the order of focus changes, presses
 * and hiding. The usual path is to build the screens, hand them to a stack, start it, and then
 * show, hide or press by name or position. A press first picks a screen by its own collider and
 * then a button inside that screen. Tests empty the list between steps so that each expectation
 * covers only the latest one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/ConfirmDialog.h"
#include "Scripts/Game/Menus/ScreenStack.h"
#include "Scripts/Game/Tests/Menus/MenuFixture.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace GameTests
{
namespace
{
using tovanix::ConfirmDialog;
using tovanix::PersistentConfirmDialog;
using tovanix::ScreenStack;
using tovanix::SuperGUI;
using VeltoEngine::Vector3;

// A screen that records its hooks as "<name>.<hook>".
class RecordingScreen : public SuperGUI
{
public:
    // Replaces the base hook and only records, so a test sees which button name the screen
    // resolved from a press.
    void OnButton(Ref<System::String> buttonName) override
    {
        Calls().push_back(tovanix::Utf8(get_name()) + ".Button " + tovanix::Utf8(buttonName));
    }
    void OnFocusGained() override { Calls().push_back(tovanix::Utf8(get_name()) + ".FocusGained"); }
    void OnFocusLost() override { Calls().push_back(tovanix::Utf8(get_name()) + ".FocusLost"); }
    // Records before calling the base, which does the hit test and calls OnButton. The list
    // therefore shows PointerDown ahead of the Button entry it leads to.
    bool OnPointerDown(int32_t finger, Ref<VeltoEngine::Camera> camera, Vector3 position) override
    {
        Calls().push_back(tovanix::Utf8(get_name()) + ".PointerDown");
        return SuperGUI::OnPointerDown(finger, camera, position);
    }
    // The base still has to run after the recording, because a screen's hiding is completed there.
    void OnHidden() override
    {
        Calls().push_back(tovanix::Utf8(get_name()) + ".Hidden");
        SuperGUI::OnHidden();
    }

    static void DescribeClass(ambrel::ClassBuilder<RecordingScreen>& c) { c.Parent<SuperGUI>(); }
};

// Registers the class during static initialization, before a test in this file asks for a screen
// of this type.
const bool kScreenStackTestClasses =
    AddTestClasses([](ambrel::ImageBuilder& image) { image.Add<RecordingScreen>("GameTests", "RecordingScreen"); });

class ScreenTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        Calls().clear();
    }
    void TearDown() override
    {
        Calls().clear();
        // The dialog's events are static and shared by all tests, so handlers are dropped here and
        // cannot record into a later test's list.
        auto& dialog = Statics<ConfirmDialog>();
        dialog.Answered = nullptr;
        dialog.Closed = nullptr;
        MenuFixture::TearDown();
    }

    // A screen without a transition, open or closed, with one button over
    // the rectangle [x0, x0 + 100] x [0, 100] and its own collider (the
    // stack's pick target, on the screens' layer 8) over the same rectangle;
    // the button is on layer 9, out of the stack's pick mask.
    template <typename T = RecordingScreen>
    Ref<T> MakeScreen(const char* name, bool open, float x0 = 0.0f, float depth = 0.0f)
    {
        Ref<T> screen = AddNew<T>(name);
        Ref<VeltoEngine::Collider> own = screen->get_gameObject()->template AddComponent<VeltoEngine::BoxCollider>();
        MenuState().colliders[own.GetObject()] = MenuColliderRecord{x0, 0.0f, x0 + 100.0f, 100.0f, depth, 8};
        screen->buttons = Array<VeltoEngine::Collider>::New(1);
        (*screen->buttons)[0] =
            MakeButton(screen, (std::string(name) + "Ok").c_str(), x0, 0.0f, x0 + 100.0f, 100.0f, depth, 9);
        // Start runs while the object is still active and after the button array is filled. The
        // open or closed state is set last.
        screen->Start();
        screen->get_gameObject()->SetActive(open);
        return screen;
    }

    // Builds a stack over the given screens and starts it. The camera and the array must be in
    // place first, because the start registers the screens by name and opens those that are
    // already active.
    Ref<ScreenStack> MakeStack(std::initializer_list<Ref<SuperGUI>> screens)
    {
        Ref<ScreenStack> stack = AddNew<ScreenStack>("ScreenStack");
        stack->guiCamera = MakeCamera();
        stack->screens = Array<SuperGUI>::New(static_cast<int32_t>(screens.size()));
        int32_t i = 0;
        for (const Ref<SuperGUI>& screen : screens)
            (*stack->screens)[i++] = screen;
        stack->StartHook();
        return stack;
    }

    // Names the open screens in the stack's own order, where the screen shown last stands at the
    // end.
    static std::vector<std::string> OpenNames(Ref<ScreenStack> stack)
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < stack->get_OpenCount(); ++i)
            names.push_back(tovanix::Utf8((*stack->open)[i]->get_name()));
        return names;
    }

    // Returns what was recorded since the last call and empties the list, so the next expectation
    // starts from nothing.
    static std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls = Calls();
        Calls().clear();
        return calls;
    }
};

using Names = std::vector<std::string>;

// ---- SuperGUI ----

TEST_F(ScreenTest, HitTestTakesTheFirstActiveButtonInArrayOrderWhateverItsDistance)
{
    Ref<RecordingScreen> screen = AddNew<RecordingScreen>("Panel");
    Ref<VeltoEngine::Camera> camera = MakeCamera();
    // Far and Near cover the same rectangle at depths 9 and 1, while Aside lies apart from x = 200
    // to 300. A pick by distance would choose Near; the array order chooses Far.
    screen->buttons = Array<VeltoEngine::Collider>::New(3);
    (*screen->buttons)[0] = MakeButton(screen, "Far", 0.0f, 0.0f, 100.0f, 100.0f, 9.0f);
    (*screen->buttons)[1] = MakeButton(screen, "Near", 0.0f, 0.0f, 100.0f, 100.0f, 1.0f);
    (*screen->buttons)[2] = MakeButton(screen, "Aside", 200.0f, 0.0f, 300.0f, 100.0f);
    screen->Start();

    EXPECT_EQ(screen->HitTest(camera, Vector3(50.0f, 50.0f, 0.0f)), 0);
    EXPECT_TRUE(screen->OnPointerDown(3, camera, Vector3(50.0f, 50.0f, 0.0f)));
    EXPECT_EQ(TakeCalls(), (Names{"Panel.PointerDown", "Panel.Button Far"}));

    (*screen->buttons)[0]->get_gameObject()->SetActive(false);
    EXPECT_EQ(screen->HitTest(camera, Vector3(50.0f, 50.0f, 0.0f)), 1);
    EXPECT_EQ(screen->HitTest(camera, Vector3(150.0f, 50.0f, 0.0f)), -1);
    EXPECT_FALSE(screen->OnPointerDown(3, camera, Vector3(150.0f, 50.0f, 0.0f)));
    EXPECT_EQ(TakeCalls(), Names{"Panel.PointerDown"});

    EXPECT_EQ(tovanix::Utf8(screen->GetButton(Name("Aside"))->get_name()), "Aside");
    EXPECT_EQ(screen->GetButton(Name("Missing")).GetObject(), nullptr);

    // A closed screen takes no press.
    screen->Show(false);
    // The point lies over Aside, which is still active, so the miss comes from the closed screen
    // and not from the position.
    EXPECT_EQ(screen->HitTest(camera, Vector3(250.0f, 50.0f, 0.0f)), -1);
}

TEST_F(ScreenTest, AScreenWithoutTransitionHidesAtOnceAndNamesItself)
{
    Ref<RecordingScreen> screen = MakeScreen("Options", true);
    // The handler captures nothing, so the count and the pointer to the name are static. Both are
    // set again on each run, because a static initializer would run only once, and the string they
    // lead to lives only as long as this test.
    static int32_t s_Hidden;
    static std::string* s_HiddenName;
    std::string hiddenName;
    s_Hidden = 0;
    s_HiddenName = &hiddenName;
    screen->onHidden = tovanix::ScreenNameHandler::FromLambda(
        [](Ref<System::String> name)
        {
            ++s_Hidden;
            *s_HiddenName = tovanix::Utf8(name);
        });
    // There is no transition to wait for, so the handler has already run when Show returns.
    screen->Show(false);
    EXPECT_EQ(s_Hidden, 1);
    EXPECT_EQ(hiddenName, "Options");
    EXPECT_FALSE(screen->get_gameObject()->get_activeSelf());
    EXPECT_FALSE(screen->IsVisible());
}

TEST_F(ScreenTest, PressesWaitUntilTheTransitionHasFullyShown)
{
    Ref<RecordingScreen> screen = AddNew<RecordingScreen>("Popup");
    Ref<VeltoEngine::Camera> camera = MakeCamera();
    Ref<tovanix::AlphaTween> fade = Add<tovanix::AlphaTween>(MakeObject("PopupFade"));
    // An empty array gives the fade nothing to draw, but its progress still decides when the
    // screen counts as shown.
    fade->renderers = Array<VeltoEngine::Renderer>::New(0);
    fade->Start();
    screen->transition = fade;
    screen->buttons = Array<VeltoEngine::Collider>::New(1);
    (*screen->buttons)[0] = MakeButton(screen, "Close", 0.0f, 0.0f, 100.0f, 100.0f);
    screen->Start();

    screen->Show(true);
    // One update leaves the fade partway: the screen is visible, yet a press on the Close button
    // finds nothing. After five more updates the same point hits index 0.
    fade->Update();
    EXPECT_TRUE(screen->IsVisible());
    EXPECT_FALSE(screen->IsInteractive());
    EXPECT_EQ(screen->HitTest(camera, Vector3(50.0f, 50.0f, 0.0f)), -1);
    for (int32_t i = 0; i < 5; ++i)
        fade->Update();
    EXPECT_EQ(screen->HitTest(camera, Vector3(50.0f, 50.0f, 0.0f)), 0);

    // The transition's end calls the screen's own (overridden) hook.
    screen->Show(false);
    // Hiding takes the same six updates, and Hidden is recorded once in that time.
    for (int32_t i = 0; i < 6; ++i)
        fade->Update();
    EXPECT_EQ(TakeCalls(), Names{"Popup.Hidden"});
}

TEST_F(ScreenTest, SetButtonsEntryCollectsActiveChildCollidersWithoutTheScreensOwn)
{
    // The screen brings its own collider and the button ShelfOk. Second adds an active child and
    // Hidden an inactive one, so two of the four colliders should be collected.
    Ref<RecordingScreen> screen = MakeScreen("Shelf", true);
    MakeButton(screen, "Second", 0.0f, 0.0f, 1.0f, 1.0f);
    MakeButton(screen, "Hidden", 0.0f, 0.0f, 1.0f, 1.0f)->get_gameObject()->SetActive(false);
    // The editor's entry, which a derived screen has from its base.
    ASSERT_TRUE(VeltoEngine::RunContextMenu(screen, "Set Buttons"));
    Names names;
    for (int32_t i = 0; i < screen->buttons->get_Length(); ++i)
        names.push_back(tovanix::Utf8((*screen->buttons)[i]->get_gameObject()->get_name()));
    // Sorted because the test fixes which buttons are collected and not the order in which they
    // are found.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Names{"Second", "ShelfOk"}));
}

// ---- ScreenStack ----

TEST_F(ScreenTest, ShowingMovesTheFocusAndHidingHandsItBack)
{
    Ref<RecordingScreen> a = MakeScreen("A", false);
    Ref<RecordingScreen> b = MakeScreen("B", false);
    Ref<ScreenStack> stack = MakeStack({a, b});
    EXPECT_EQ(stack->get_ScreenCount(), 2);
    EXPECT_EQ(stack->get_OpenCount(), 0);

    stack->Show(Name("A"));
    stack->Show(Name("B"));
    EXPECT_EQ(OpenNames(stack), (Names{"A", "B"}));
    EXPECT_TRUE(stack->IsFocused(Name("B")));
    // The old screen loses the focus before the new one gains it. The first Show has no earlier
    // focus to take away, so it records a single entry.
    EXPECT_EQ(TakeCalls(), (Names{"A.FocusGained", "A.FocusLost", "B.FocusGained"}));

    // Showing a screen that is already open adds no second entry. It moves to the end of the list
    // and takes the focus.
    stack->Show(Name("A"));
    EXPECT_EQ(OpenNames(stack), (Names{"B", "A"}));
    EXPECT_TRUE(stack->IsFocused(Name("A")));
    TakeCalls();

    // Hiding a screen that has no focus leaves the focus alone.
    stack->Hide(Name("B"));
    EXPECT_EQ(OpenNames(stack), Names{"A"});
    EXPECT_TRUE(stack->IsFocused(Name("A")));
    // The last open screen goes, so there is no screen left to receive the focus.
    stack->Hide(Name("A"));
    EXPECT_EQ(stack->get_OpenCount(), 0);
    EXPECT_FALSE(stack->IsFocused(Name("A")));
    EXPECT_FALSE(stack->IsShown(Name("A")));
}

TEST_F(ScreenTest, FocusReturnsOnlyWhenTheHiddenScreenReportsHidden)
{
    Ref<RecordingScreen> a = MakeScreen("A", false);
    Ref<RecordingScreen> b = MakeScreen("B", false);
    Ref<tovanix::ScaleTween> pop = Add<tovanix::ScaleTween>(MakeObject("BPop"));
    pop->Start();
    b->transition = pop;
    // MakeScreen has already run Start without a transition, so the screen is initialized again
    // now that it has one.
    b->Init();
    Ref<ScreenStack> stack = MakeStack({a, b});
    stack->Show(Name("A"));
    stack->Show(Name("B"));
    // Lets B finish opening, so that the hiding below starts from a fully shown screen.
    for (int32_t i = 0; i < 6; ++i)
        pop->Update();
    TakeCalls();

    stack->Hide(Name("B"));
    // Partway through the closing, B still has the focus and its place in the list. Both change
    // only when the tween ends and B reports that it is hidden.
    pop->Update();
    EXPECT_TRUE(stack->IsFocused(Name("B")));
    EXPECT_EQ(OpenNames(stack), (Names{"A", "B"}));
    for (int32_t i = 0; i < 6; ++i)
        pop->Update();
    EXPECT_TRUE(stack->IsFocused(Name("A")));
    EXPECT_EQ(OpenNames(stack), Names{"A"});
    // The focus is cleared before it moves: the hidden screen hears nothing.
    EXPECT_EQ(TakeCalls(), (Names{"B.Hidden", "A.FocusGained"}));
}

TEST_F(ScreenTest, PressesGoToTheScreenHitAndItsButtonByName)
{
    // A covers x from 0 to 100 and B from 200 to 300, so x alone decides which screen a press
    // hits.
    Ref<RecordingScreen> a = MakeScreen("A", false, 0.0f, 2.0f);
    Ref<RecordingScreen> b = MakeScreen("B", false, 200.0f, 2.0f);
    Ref<ScreenStack> stack = MakeStack({a, b});
    stack->Show(Name("A"));
    stack->Show(Name("B"));
    TakeCalls();

    MenuState().mousePosition = Vector3(50.0f, 50.0f, 0.0f);
    EXPECT_TRUE(stack->OnPointerDown(0, Vector3(50.0f, 50.0f, 0.0f)));
    // The pick mask holds layer 8 only. The button colliders on layer 9 cannot be picked in place
    // of their screen.
    EXPECT_EQ(MenuState().lastLayerMask, 1 << 8);
    EXPECT_TRUE(stack->IsFocused(Name("A")));
    // The focus moves before the press is delivered, so the screen that was hit already has it
    // when its button is called.
    EXPECT_EQ(TakeCalls(), (Names{"B.FocusLost", "A.FocusGained", "A.PointerDown", "A.Button AOk"}));

    // Empty space with no modal focus: not taken, nothing changes.
    MenuState().mousePosition = Vector3(500.0f, 50.0f, 0.0f);
    EXPECT_FALSE(stack->OnPointerDown(0, Vector3(500.0f, 50.0f, 0.0f)));
    EXPECT_TRUE(stack->IsFocused(Name("A")));
    EXPECT_TRUE(Calls().empty());

    // A touch's own position wins over the mouse.
    SetTouch(4, 0.0f, 0.0f, 0);
    Touches()[0].m_Position = VeltoEngine::Vector2(250.0f, 50.0f);
    EXPECT_TRUE(stack->OnPointerDown(4, Vector3(250.0f, 50.0f, 0.0f)));
    EXPECT_TRUE(stack->IsFocused(Name("B")));
}

TEST_F(ScreenTest, AModalFocusKeepsPressesAndScreensOpenBeneathIt)
{
    Ref<RecordingScreen> modal = MakeScreen("Modal", false, 0.0f);
    // Made modal before it is shown, so it is already modal when the second screen opens.
    modal->SetModal();
    Ref<RecordingScreen> other = MakeScreen("Other", false, 200.0f);
    Ref<ScreenStack> stack = MakeStack({modal, other});
    static int32_t s_Opened;
    s_Opened = 0;
    ScreenStack::add_ScreenOpened(tovanix::ScreenOpenedHandler::FromLambda([](Ref<SuperGUI>) { ++s_Opened; }));
    stack->Show(Name("Modal"));
    // The second screen opens and joins the list at the requested position, but the focus stays
    // with the modal one.
    stack->ShowAt(Name("Other"), Vector3(200.0f, 0.0f, 4.0f));
    EXPECT_EQ(s_Opened, 1);
    EXPECT_TRUE(stack->IsFocused(Name("Modal")));
    EXPECT_EQ(OpenNames(stack), (Names{"Modal", "Other"}));
    EXPECT_FLOAT_EQ(other->get_transform()->get_position().z, 4.0f);
    TakeCalls();

    // On the other screen, and on nothing at all: the modal screen gets it.
    MenuState().mousePosition = Vector3(250.0f, 50.0f, 0.0f);
    EXPECT_TRUE(stack->OnPointerDown(0, Vector3(250.0f, 50.0f, 0.0f)));
    MenuState().mousePosition = Vector3(900.0f, 50.0f, 0.0f);
    EXPECT_TRUE(stack->OnPointerDown(0, Vector3(900.0f, 50.0f, 0.0f)));
    // Neither point lies over the modal screen's button, which ends at x = 100, so no Button entry
    // follows. The stack still reports both presses as taken.
    EXPECT_EQ(TakeCalls(), (Names{"Modal.PointerDown", "Modal.PointerDown"}));
    EXPECT_TRUE(stack->IsFocused(Name("Modal")));
}

TEST_F(ScreenTest, UnknownAndDuplicateNamesAreLoggedAndChangeNothing)
{
    Ref<RecordingScreen> first = MakeScreen("Twin", false);
    Ref<RecordingScreen> second = MakeScreen("Twin", false, 200.0f);
    // The capture must exist before the stack starts, because the repeated name is logged while
    // the screens are being registered.
    ScopedLogCapture log;
    Ref<ScreenStack> stack = MakeStack({first, second});
    EXPECT_EQ(stack->get_ScreenCount(), 1);
    // The first screen with a name keeps it, and the second is left out of the count.
    EXPECT_EQ(stack->GetScreen(Name("Twin")).GetObject(), first.GetObject());

    // Unknown names: every operation logs the name; GetScreen answers null.
    EXPECT_EQ(stack->GetScreen(Name("Ghost")).GetObject(), nullptr);
    stack->Show(Name("Ghost"));
    stack->Hide(Name("Ghost"));
    EXPECT_FALSE(stack->IsShown(Name("Ghost")));
    const auto messages = log.Messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.find("Twin") != std::string::npos; }),
              1);
    // Four calls used the unknown name: GetScreen, Show, Hide and IsShown. Each one logs it once.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.find("Ghost") != std::string::npos; }),
              4);
    EXPECT_EQ(stack->get_OpenCount(), 0);
}

TEST_F(ScreenTest, StartOpensActiveScreensWithoutTransitionAndDestroyedScreensLeave)
{
    Ref<RecordingScreen> open = MakeScreen("Hud", true);
    Ref<RecordingScreen> closed = MakeScreen("Shop", false);
    Ref<ScreenStack> stack = MakeStack({open, closed});
    // Hud was active when the stack started, so it is open without a call to Show. Shop was
    // inactive and is registered but closed.
    EXPECT_EQ(OpenNames(stack), Names{"Hud"});
    // Calling the hook directly is enough to take the screen out of the stack's registration, even
    // though it was never opened.
    closed->OnDestroy();
    EXPECT_EQ(stack->get_ScreenCount(), 1);
}

TEST_F(ScreenTest, DepthArrangementSpacesOpenScreensBetweenTheClipPlanes)
{
    Ref<RecordingScreen> a = MakeScreen("A", false);
    Ref<RecordingScreen> b = MakeScreen("B", false);
    Ref<RecordingScreen> c = MakeScreen("C", false);
    Ref<ScreenStack> stack = MakeStack({a, b, c});
    stack->arrangeByDepth = true;
    // The z of 50 is there to be overwritten, while x and y must survive the arrangement.
    a->get_transform()->set_position(Vector3(3.0f, 4.0f, 50.0f));
    stack->Show(Name("A"));
    stack->Show(Name("B"));
    stack->Show(Name("C"));
    // The three open screens end up 2 apart at 7, 5 and 3. The one opened first has the largest z
    // and the one opened last the smallest.
    EXPECT_FLOAT_EQ(a->get_transform()->get_position().z, 7.0f);
    EXPECT_FLOAT_EQ(b->get_transform()->get_position().z, 5.0f);
    EXPECT_FLOAT_EQ(c->get_transform()->get_position().z, 3.0f);
    EXPECT_FLOAT_EQ(a->get_transform()->get_position().x, 3.0f);
    EXPECT_FLOAT_EQ(a->get_transform()->get_position().y, 4.0f);
}

// ---- ConfirmDialog ----

TEST_F(ScreenTest, TheDialogAnswersByButtonWithTheKindOfThePress)
{
    Ref<ConfirmDialog> dialog = MakeScreen<ConfirmDialog>("Confirm", true);
    // Replaces the single button from MakeScreen. The answer depends on a button's place in this
    // array: index 0 answers false, index 1 answers true, and the third gives no answer.
    dialog->buttons = Array<VeltoEngine::Collider>::New(3);
    (*dialog->buttons)[0] = MakeButton(dialog, "Yes", 0.0f, 0.0f, 1.0f, 1.0f);
    (*dialog->buttons)[1] = MakeButton(dialog, "No", 0.0f, 0.0f, 1.0f, 1.0f);
    (*dialog->buttons)[2] = MakeButton(dialog, "Later", 0.0f, 0.0f, 1.0f, 1.0f);
    dialog->kind0Message = MakeButton(dialog, "Quit", 0.0f, 0.0f, 1.0f, 1.0f);
    dialog->kind1Message = MakeButton(dialog, "Restart", 0.0f, 0.0f, 1.0f, 1.0f);
    ConfirmDialog::add_Answered(tovanix::ConfirmAnswerHandler::FromLambda(
        [](bool answer, int32_t kind)
        { Calls().push_back("Answered " + std::to_string(answer) + " " + std::to_string(kind)); }));
    ConfirmDialog::add_Closed(tovanix::ConfirmClosedHandler::FromLambda([] { Calls().push_back("Closed"); }));

    // The kind chooses which of the two messages is active, and it is also the number passed along
    // with the answer.
    dialog->SetKind(1);
    EXPECT_FALSE(dialog->kind0Message->get_gameObject()->get_activeSelf());
    EXPECT_TRUE(dialog->kind1Message->get_gameObject()->get_activeSelf());

    dialog->OnButton(Name("Later"));
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(dialog->IsVisible());
    // Index 0 with kind 1 gives "Answered 0 1". The answer is raised before the closing is
    // reported, and the dialog is then hidden.
    dialog->OnButton(Name("Yes"));
    EXPECT_EQ(TakeCalls(), (Names{"Answered 0 1", "Closed"}));
    EXPECT_FALSE(dialog->IsVisible());

    // The same dialog can be used again. The new kind replaces the old one, so index 1 now gives
    // "Answered 1 0".
    dialog->Show(true);
    dialog->SetKind(0);
    dialog->OnButton(Name("No"));
    EXPECT_EQ(TakeCalls(), (Names{"Answered 1 0", "Closed"}));
}

TEST_F(ScreenTest, ThePersistentDialogStaysOpenAfterItsFirstButton)
{
    Ref<PersistentConfirmDialog> dialog = MakeScreen<PersistentConfirmDialog>("Offer", true);
    dialog->buttons = Array<VeltoEngine::Collider>::New(2);
    (*dialog->buttons)[0] = MakeButton(dialog, "Accept", 0.0f, 0.0f, 1.0f, 1.0f);
    (*dialog->buttons)[1] = MakeButton(dialog, "Decline", 0.0f, 0.0f, 1.0f, 1.0f);
    ConfirmDialog::add_Answered(tovanix::ConfirmAnswerHandler::FromLambda(
        [](bool answer, int32_t) { Calls().push_back(answer ? "Answered 1" : "Answered 0"); }));
    // The first button still raises its answer, false, but this dialog remains visible. Only the
    // second button both answers and hides it.
    dialog->OnButton(Name("Accept"));
    EXPECT_TRUE(dialog->IsVisible());
    dialog->OnButton(Name("Decline"));
    EXPECT_FALSE(dialog->IsVisible());
    EXPECT_EQ(TakeCalls(), (Names{"Answered 0", "Answered 1"}));
}
} // namespace
} // namespace GameTests
