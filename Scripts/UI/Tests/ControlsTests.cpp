// Selectable states, tints and navigation, the button's click and submit
// flash, and toggles alone and in groups, on graphics under an overlay
// canvas in the UI test world.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/Animator.h"
#include "Runtime/animation/AnimatorController.h"
#include "Runtime/animation/AnimatorControllerPlayable.h"
#include "Runtime/animation/Tests/AnimatorTestSupport.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasGroup.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/director/PlayableGraphManager.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/UI/Controls/Button.h"
#include "Scripts/UI/Controls/Toggle.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/Tests/UIEventProbes.h"

namespace UITests
{
// The default quad.
class UIControlQuad : public Graphic
{
};

namespace
{
// The quad needs a script class of its own, with Graphic as parent, before it can be added to an
// object as a component.
void DescribeControlTestClasses(ambrel::ImageBuilder& image)
{
    image.Add<UIControlQuad>("UITests", "UIControlQuad",
                             [](ambrel::ClassBuilder<UIControlQuad>& c) { c.Parent<Graphic>(); });
}
// Both registrations take effect through their initialisers, ahead of the test bodies; the values
// are not used again. The second brings in the animation classes that the Animator case needs.
const bool s_ControlTestClasses = AddUITestClasses(&DescribeControlTestClasses);
const TestClassRegistration s_ControlTestAnimationClasses(&RegisterAnimationClasses);

using VeltoEngine::Color;

// Fixture with an event system and an overlay canvas of 400 by 400. NewControl builds controls
// under that canvas, events are sent straight to their objects, and the outcome is read from the
// native renderer.
class UIControlTest : public UIWorldTest
{
protected:
    void SetUp() override
    {
        UIWorldTest::SetUp();
        system = Add<EventSystem>(*NewObject("system"));
        canvasRoot = NewRectObject("canvas", nullptr, 400.0f, 400.0f);
        auto* canvas = NewTestObject<UI::Canvas>();
        // The mode is stored before the canvas is attached and loaded, so it loads as an overlay
        // canvas. OnLoaded is called by hand, as for the other native components made here.
        canvas->SetStoredRenderMode(UI::kRenderModeOverlay);
        canvasRoot->AddComponentInternal(canvas);
        canvas->OnLoaded(0);
    }
    // An object under the canvas with a renderer and a quad, then the
    // control of type T on it (its target graphic is the quad).
    template <typename T>
    Ref<T> NewControl(const char* name, GameObject* parent = nullptr, float x = 0.0f, float y = 0.0f)
    {
        // Without a parent the control goes directly under the canvas. The position is local to
        // the parent, which is what the navigation case relies on when it lays out its buttons.
        GameObject* gameObject = NewRectObject(name, parent != nullptr ? parent : canvasRoot, 40.0f, 40.0f);
        gameObject->GetTransform()->SetLocalPosition(Vector3f(x, y, 0.0f));
        auto* renderer = NewTestObject<UI::CanvasRenderer>();
        gameObject->AddComponentInternal(renderer);
        renderer->OnLoaded(0);
        // The quad goes on before the control, which then has it as its target graphic without any
        // call here to set it.
        Add<UIControlQuad>(*gameObject);
        return Add<T>(*gameObject);
    }
    // Reads the colour the native renderer holds, not the control's settings, so the checks see
    // the tint that really arrived, including one halfway through a fade.
    static Color RendererColor(Ref<Selectable> control)
    {
        auto* renderer = static_cast<UI::CanvasRenderer*>(
            static_cast<::Object*>(control->get_targetVisual()->get_CanvasRenderer()->NativePointer()));
        const ColorRGBAf c = renderer->GetColor();
        return Color(c.r, c.g, c.b, c.a);
    }
    static void ExpectColor(Color actual, Color expected, const char* what)
    {
        EXPECT_NEAR(actual.r, expected.r, 1e-4f) << what;
        EXPECT_NEAR(actual.g, expected.g, 1e-4f) << what;
        EXPECT_NEAR(actual.b, expected.b, 1e-4f) << what;
        EXPECT_NEAR(actual.a, expected.a, 1e-4f) << what;
    }
    Ref<PointerEvent> Pointer(PointerButton button)
    {
        Ref<PointerEvent> pointer = New<PointerEvent>(system);
        pointer->button = button;
        return pointer;
    }
    // With a fade of 0 a tint arrives at once and can be checked without running a frame. The
    // scale of 2 doubles every channel, so highlighted (0.2, 0.4, 0.3, 0.5) arrives as (0.4, 0.8,
    // 0.6, 1.0).
    static void InstantColours(Ref<Selectable> control)
    {
        // A local copy: the changes reach the control through set_colors at the end.
        TransitionColors colours = control->get_colors();
        colours.normalColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
        colours.highlightedColor = Color(0.2f, 0.4f, 0.3f, 0.5f);
        colours.pressedColor = Color(0.1f, 0.2f, 0.3f, 0.4f);
        colours.disabledColor = Color(0.3f, 0.3f, 0.3f, 0.25f);
        colours.tintScale = 2.0f;
        colours.fadeDuration = 0.0f;
        control->set_colors(colours);
    }

    void TearDown() override
    {
        // The static outlives the fixture object, so it is cleared here or it would keep this
        // case's event system reachable after the world is torn down.
        s_ControlSystem = nullptr;
        UIWorldTest::TearDown();
    }

    // Where the collector scans.
    static inline Ref<EventSystem> s_ControlSystem;
    // Another name for the static, so cases can use it like a member while the reference itself
    // stays in static storage.
    Ref<EventSystem>& system = s_ControlSystem;
    GameObject* canvasRoot = nullptr;
};

TEST_F(UIControlTest, StatesTintByTheirColourTimesTheScaleAndOnlyTheLeftButtonPresses)
{
    Ref<Button> button = NewControl<Button>("button");
    InstantColours(button);
    Ref<VeltoEngine::GameObject> target = button->get_gameObject();
    EventDispatch::Execute(target, Pointer(PointerButton::Right), EventDispatch::PointerEnterCall());
    ExpectColor(RendererColor(button), Color(0.4f, 0.8f, 0.6f, 1.0f), "entering with any button highlights");
    EventDispatch::Execute(target, Pointer(PointerButton::Right), EventDispatch::PointerDownCall());
    // The pointer is already inside, so the state stays Highlighted rather than going back to
    // normal, and the right press does not select the button either.
    EXPECT_EQ(button->get_derivedState(), InteractionState::Highlighted) << "a right press changes nothing";
    EXPECT_EQ(system->get_SelectedObject().GetObject(), nullptr);
    EventDispatch::Execute(target, Pointer(PointerButton::Left), EventDispatch::PointerDownCall());
    EXPECT_EQ(button->get_derivedState(), InteractionState::Pressed);
    ExpectColor(RendererColor(button), Color(0.2f, 0.4f, 0.6f, 0.8f), "pressed, alpha scaled too");
    EXPECT_EQ(InstanceIDOf(system->get_SelectedObject()), InstanceIDOf(target));

    // Becoming non-interactable while selected clears the selection and
    // shows the disabled colour.
    button->set_interactable(false);
    // Selection is dropped by the setter itself; no event or frame is needed in between.
    EXPECT_EQ(system->get_SelectedObject().GetObject(), nullptr);
    ExpectColor(RendererColor(button), Color(0.6f, 0.6f, 0.6f, 0.5f), "disabled");
}

// The Animation transition fires the state's trigger on the control's own
// Animator through the script Animator's trigger calls.
TEST_F(UIControlTest, AnAnimationTransitionSetsTheStatesTriggerOnTheAnimator)
{
    // Comes before the animator is loaded and is destroyed last, so the manager outlives the
    // playable that the animator makes.
    CreatePlayableGraphManager();
    AnimatorTestControllerOptions options;
    // The controller gets this one trigger, so firing it can be told apart from calls for the
    // other states.
    options.trigger = "Pressed";
    AnimationClip* idle = NewArmClip(0.0f, 0.0f);
    AnimationClip* move = NewArmClip(0.0f, 1.0f);
    AnimatorController* controller = NewAnimatorTestController(idle, move, options);
    Ref<Button> button = NewControl<Button>("button");
    button->set_transition(TransitionKind::Animation);
    Ref<VeltoEngine::GameObject> target = button->get_gameObject();
    auto* gameObject = static_cast<GameObject*>(static_cast<::Object*>(target->NativePointer()));
    auto* animator = NewTestObject<Animator>();
    gameObject->AddComponentInternal(animator);
    // Assigned before OnLoaded, so the animator has its controller when it loads and the playable
    // asked for below exists.
    animator->m_Controller = controller;
    animator->OnLoaded(0);
    AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    // Starts as true, so the false below must have been written by GetBool. The 1 it returns says
    // that the parameter was found.
    bool pressed = true;
    ASSERT_EQ(playable->GetBool(AnimatorTestHash("Pressed"), pressed), 1);
    EXPECT_FALSE(pressed);

    EventDispatch::Execute(target, Pointer(PointerButton::Left), EventDispatch::PointerEnterCall());
    EventDispatch::Execute(target, Pointer(PointerButton::Left), EventDispatch::PointerDownCall());
    EXPECT_EQ(button->get_derivedState(), InteractionState::Pressed);
    // Read straight after the event with no frame in between, so no transition has had a chance to
    // consume the trigger.
    ASSERT_EQ(playable->GetBool(AnimatorTestHash("Pressed"), pressed), 1);
    EXPECT_TRUE(pressed);
    // The other states' triggers are unknown to this controller: the calls
    // reset and set nothing else and report nothing.
    EXPECT_TRUE(m_Log.Errors().empty());

    // Users go before what they use: first the object with the animator, then the controller, then
    // its clips, then the graph manager.
    DestroyScriptTestObject(gameObject);
    DestroyObject(controller);
    DestroyObject(idle);
    DestroyObject(move);
    DestroyPlayableGraphManager();
}

TEST_F(UIControlTest, ACanvasGroupAboveDisablesUpToOneThatIgnoresParentGroups)
{
    GameObject* outer = NewRectObject("outer", canvasRoot, 400.0f, 400.0f);
    auto* outerGroup = NewTestObject<UI::CanvasGroup>();
    outer->AddComponentInternal(outerGroup);
    GameObject* inner = NewRectObject("inner", outer, 400.0f, 400.0f);
    auto* innerGroup = NewTestObject<UI::CanvasGroup>();
    inner->AddComponentInternal(innerGroup);
    Ref<Button> button = NewControl<Button>("button", inner);
    InstantColours(button);
    outerGroup->SetInteractable(false);
    // The control is told of the change by hand after each edit to a group, and the tint and
    // CanInteract are checked after that.
    button->OnCanvasGroupChanged();
    ExpectColor(RendererColor(button), Color(0.6f, 0.6f, 0.6f, 0.5f), "an interaction-forbidding group above");
    EXPECT_FALSE(button->CanInteract());
    // The outer group still forbids interaction; the walk up from the button now stops at the
    // inner group and does not reach it.
    innerGroup->SetIgnoreParentGroups(true);
    button->OnCanvasGroupChanged();
    EXPECT_TRUE(button->CanInteract()) << "the inner group ends the walk";
    // Normal white times the scale of 2, which shows that the scaled tint is not clamped to 1.
    ExpectColor(RendererColor(button), Color(2.0f, 2.0f, 2.0f, 2.0f), "normal again");
}

TEST_F(UIControlTest, NavigationFindsTheNeighbourAheadAndHonoursModes)
{
    // The buttons form a cross without a left arm around (100, 100), with y pointing up: right at
    // (200, 100), below at (100, 0), above at (100, 200).
    Ref<Button> centre = NewControl<Button>("centre", nullptr, 100.0f, 100.0f);
    Ref<Button> right = NewControl<Button>("right", nullptr, 200.0f, 100.0f);
    Ref<Button> below = NewControl<Button>("below", nullptr, 100.0f, 0.0f);
    Ref<Button> above = NewControl<Button>("above", nullptr, 100.0f, 200.0f);
    EXPECT_EQ(centre->NeighbourOnRight().Get(), static_cast<Selectable*>(right.Get()));
    EXPECT_EQ(centre->NeighbourBelow().Get(), static_cast<Selectable*>(below.Get()));
    EXPECT_EQ(centre->NeighbourOnLeft().GetObject(), nullptr) << "nothing lies to the left";

    Navigation horizontal;
    horizontal.m_Mode = NavigationMode::Horizontal;
    centre->set_navigation(horizontal);
    // A button does lie above, so the null answer comes from the Horizontal mode and not from a
    // lack of candidates.
    EXPECT_EQ(centre->NeighbourAbove().GetObject(), nullptr);
    EXPECT_EQ(centre->NeighbourOnRight().Get(), static_cast<Selectable*>(right.Get()));
    Navigation explicitEmpty;
    explicitEmpty.m_Mode = NavigationMode::Explicit;
    centre->set_navigation(explicitEmpty);
    // Explicit mode answers with the neighbours that were set, here none, and does not fall back
    // to searching.
    EXPECT_EQ(centre->NeighbourOnRight().GetObject(), nullptr);
    // Back to the default mode, which searches in all directions; the turned checks below need it.
    centre->set_navigation(Navigation{});

    // Turned 90° anticlockwise, "left" is down the screen.
    Ref<VeltoEngine::GameObject> centreObject = centre->get_gameObject();
    // The quaternion holds the sine and cosine of half the angle: both are the root of 0.5 at 45°,
    // which makes a turn of 90° about z. Local left (-1, 0) becomes (0, -1).
    static_cast<::GameObject*>(static_cast<::Object*>(centreObject->NativePointer()))
        ->GetTransform()
        ->SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)));
    EXPECT_EQ(centre->NeighbourOnLeft().Get(), static_cast<Selectable*>(below.Get()));

    // A candidate that cannot be interacted with, or navigates nowhere, is
    // never chosen.
    below->set_interactable(false);
    // With the button below ruled out the answer is null: the one on the right lies at a right
    // angle to this direction and does not stand in for it.
    EXPECT_EQ(centre->NeighbourOnLeft().GetObject(), nullptr);
    Navigation none;
    none.m_Mode = NavigationMode::None;
    above->set_navigation(none);
    EXPECT_EQ(centre->NeighbourOnRight().GetObject(), nullptr) << "right of a turned control is up";
}

// Written by the click listener. It is static and outlives a case, so the case sets it to 0 before
// use.
int s_ControlClicks = 0;
Color s_ColourAtClick;

TEST_F(UIControlTest, AButtonClicksOnTheLeftButtonOnlyAndFlashesAfterTheSubmit)
{
    Ref<Button> button = NewControl<Button>("button");
    s_ControlClicks = 0;
    button->get_onClick()->AddRuntimeListener(VeltoEngine::Events::ListenerAction<>::FromLambda(
        [button]
        {
            // The colour is taken inside the listener, the one place where the look at the moment
            // of the click can be seen.
            ++s_ControlClicks;
            s_ColourAtClick = RendererColor(button);
        }));
    Ref<VeltoEngine::GameObject> target = button->get_gameObject();
    EventDispatch::Execute(target, Pointer(PointerButton::Right), EventDispatch::PointerClickCall());
    EXPECT_EQ(s_ControlClicks, 0);
    EventDispatch::Execute(target, Pointer(PointerButton::Left), EventDispatch::PointerClickCall());
    EXPECT_EQ(s_ControlClicks, 1);

    // The flash at 60 frames a second with a fade of 0.1 s, at either time
    // scale: the pressed tint shows, then the current state 6 or 7 frames on.
    for (float scale : {1.0f, 0.0f})
    {
        // At scale 0 game time stands still, so a flash that still ends must run on unscaled time.
        SetUITimeScale(scale);
        // Read afresh in each round, as the fade back from the first round may still be under way
        // when the second submit comes.
        const Color normal = RendererColor(button);
        EventDispatch::Execute(target, New<UIEventData>(system), EventDispatch::SubmitCall());
        ExpectColor(s_ColourAtClick, normal, "the click is raised before the pressed look");
        // The pressed tint fades in; the flash's end starts the fade back.
        int32_t frames = 1;
        // Red falls while the pressed tint fades in, so the first rise marks the start of the fade
        // back. The margin of 1e-4 keeps rounding from passing as a rise.
        float previous = RendererColor(button).r;
        std::string trace;
        for (; frames <= 20; ++frames)
        {
            RunUIFrame();
            const float now = RendererColor(button).r;
            trace += std::to_string(now) + " ";
            if (now > previous + 1e-4f)
                break;
            previous = now;
        }
        // A fade of 0.1 s is 6 frames of 1/60 s, and a seventh is allowed for where the frame
        // times fall. If red never rises the loop ends with 21 and the check fails, printing the
        // reds seen.
        EXPECT_TRUE(frames == 6 || frames == 7) << "scale " << scale << ": " << frames << " " << trace;
    }
    // One left click and two submits; the right click added nothing.
    EXPECT_EQ(s_ControlClicks, 3);
}

TEST_F(UIControlTest, AListenerThatDisablesTheButtonOnSubmitLeavesNoFlash)
{
    Ref<Button> button = NewControl<Button>("button");
    button->get_onClick()->AddRuntimeListener(
        VeltoEngine::Events::ListenerAction<>::FromLambda([button] { button->set_enabled(false); }));
    // The listener disables the button in the middle of the submit, so whatever follows the click
    // has to look at the button's state again before it starts a flash.
    EventDispatch::Execute(button->get_gameObject(), New<UIEventData>(system), EventDispatch::SubmitCall());
    // One frame gives a wrongly started flash the chance to darken the quad before the check.
    RunUIFrame();
    ExpectColor(RendererColor(button), Color(1.0f, 1.0f, 1.0f, 1.0f), "reset to white on disable, no pressed tint");
}

// The toggle listeners write here. The list outlives the case and gathers side effects too, so it
// is emptied before each step whose events are compared.
std::vector<std::string>& ToggleEvents()
{
    static std::vector<std::string> s_Events;
    return s_Events;
}

TEST_F(UIControlTest, TogglesInAGroupStayExclusiveAndAllOffFollowsTheSwitch)
{
    Ref<ToggleGroup> group = Add<ToggleGroup>(*NewObject("group"));
    Ref<Toggle> toggles[3];
    for (int32_t i = 0; i < 3; ++i)
    {
        toggles[i] = NewControl<Toggle>(("t" + std::to_string(i)).c_str());
        toggles[i]->set_Group(group);
        toggles[i]->valueChanged->AddRuntimeListener(VeltoEngine::Events::ListenerAction<bool>::FromLambda(
            [i](bool on) { ToggleEvents().push_back("t" + std::to_string(i) + (on ? ":on" : ":off")); }));
    }
    ToggleEvents().clear();
    toggles[0]->SetOnNotify(true);
    toggles[1]->SetOnNotify(true);
    // Turning on the second toggle first switches off the first, so "t0:off" is reported before
    // "t1:on".
    EXPECT_EQ(ToggleEvents(), (std::vector<std::string>{"t0:on", "t0:off", "t1:on"}));
    ToggleEvents().clear();
    toggles[1]->SetOnNotify(false);
    EXPECT_TRUE(toggles[1]->GetOn()) << "the only one on stays on";
    // The refused switch-off still notifies, and with the value that was kept: listeners hear "on"
    // again, not "off".
    EXPECT_EQ(ToggleEvents(), (std::vector<std::string>{"t1:on"}));
    // Switches off even the last toggle, which a toggle cannot do on its own while AllowAllOff is
    // false.
    group->SetAllOff();
    EXPECT_FALSE(group->AnyOn());
    EXPECT_FALSE(group->get_AllowAllOff()) << "SetAllOff keeps the switch";
    ToggleEvents().clear();
    group->set_AllowAllOff(true);
    toggles[2]->SetOnNotify(true);
    toggles[2]->SetOnNotify(false);
    EXPECT_EQ(ToggleEvents(), (std::vector<std::string>{"t2:on", "t2:off"}));
    ToggleEvents().clear();
    // The second argument holds back the event, but the toggle does turn on: the click checks
    // below start with t2 on.
    toggles[2]->SetOnWithOptionalNotify(true, false);
    EXPECT_TRUE(ToggleEvents().empty());

    // A right click flips nothing; a left one does.
    Ref<VeltoEngine::GameObject> target = toggles[0]->get_gameObject();
    EventDispatch::Execute(target, Pointer(PointerButton::Right), EventDispatch::PointerClickCall());
    EXPECT_FALSE(toggles[0]->GetOn());
    EventDispatch::Execute(target, Pointer(PointerButton::Left), EventDispatch::PointerClickCall());
    EXPECT_TRUE(toggles[0]->GetOn());
    // The left click on t0 switched t2 off, so the group stays exclusive even while it allows all
    // to be off.
    EXPECT_FALSE(toggles[2]->GetOn());
}

// Moving a toggle that is on into another group leaves the old group's list
// and switches off the toggle that was on in the new one.
TEST_F(UIControlTest, AToggleMovedToAnotherGroupLeavesTheOldOneAndTheNewOneStaysExclusive)
{
    Ref<ToggleGroup> first = Add<ToggleGroup>(*NewObject("first"));
    Ref<ToggleGroup> second = Add<ToggleGroup>(*NewObject("second"));
    Ref<Toggle> moved = NewControl<Toggle>("moved");
    Ref<Toggle> resident = NewControl<Toggle>("resident");
    moved->set_Group(first);
    moved->SetOnNotify(true);
    resident->set_Group(second);
    resident->SetOnNotify(true);

    // The toggle is on as it joins, and the newcomer wins: the resident goes off and the moved one
    // keeps its state.
    moved->set_Group(second);
    EXPECT_EQ(moved->get_Group().GetObject(), second.GetObject());
    EXPECT_FALSE(first->AnyOn()) << "the old group no longer lists the toggle";
    EXPECT_TRUE(moved->GetOn());
    EXPECT_FALSE(resident->GetOn()) << "the new group keeps one toggle on";
    Ref<ToggleGroup::ToggleList> on = second->TogglesOn();
    // Exactly one entry, so the moved toggle is neither missing from the new group nor listed
    // twice.
    ASSERT_EQ(on->Count(), 1);
    EXPECT_EQ((*on)[0].GetObject(), moved.GetObject());
}

TEST_F(UIControlTest, TheMarkFollowsTheStateAtOnceOrOverATenthOfASecond)
{
    Ref<Toggle> toggle = NewControl<Toggle>("toggle");
    // The control's own quad doubles as the mark, so RendererColor, which reads the target
    // graphic, gives the alpha of the mark.
    Ref<Graphic> mark = toggle->get_targetVisual();
    toggle->markGraphic = mark;
    toggle->markTransition = 0;
    toggle->SetOnNotify(true);
    auto alpha = [&] { return RendererColor(toggle).a; };
    EXPECT_NEAR(alpha(), 1.0f, 1e-4f);
    toggle->SetOnNotify(false);
    EXPECT_NEAR(alpha(), 0.0f, 1e-4f) << "transition 0 is immediate";
    toggle->markTransition = 1;
    RunUIFrame(); // past the start message, which shows the mark at once
    toggle->SetOnNotify(true);
    // Taken before any frame has run, so it shows where the fade begins: still near 0, not already
    // at 1.
    const float started = alpha();
    RunUIFrame();
    EXPECT_LT(started, 0.5f) << "a fade starts near the old value";
    // One frame of 1/60 s into a fade of 0.1 s is about a sixth of the way, so the alpha must have
    // left 0 without being near 1.
    EXPECT_GT(alpha(), 0.05f);
    EXPECT_LT(alpha(), 0.95f) << "fading";
    // Together with the frame above this makes 9 frames, or 0.15 s, which is past the end of the
    // fade.
    for (int32_t i = 0; i < 8; ++i)
        RunUIFrame();
    EXPECT_NEAR(alpha(), 1.0f, 1e-4f);
}

TEST_F(UIControlTest, NotifyOnWithAToggleOutsideTheGroupRaisesAndChangesNothing)
{
    Ref<ToggleGroup> group = Add<ToggleGroup>(*NewObject("group"));
    Ref<Toggle> member = NewControl<Toggle>("member");
    member->set_Group(group);
    member->SetOnNotify(true);
    // Belongs to no group, so the group has no entry for it.
    Ref<Toggle> stranger = NewControl<Toggle>("stranger");
    bool raised = false;
    try
    {
        group->NotifyOn(stranger);
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        // Script exceptions travel as one C++ type, so the class name of the carried object tells
        // which was raised. Another exception type leaves the flag false and fails the check.
        raised = std::string(thrown.Exception()->GetClass()->m_Name) == "ArgumentException";
    }
    EXPECT_TRUE(raised);
    // Membership is checked before the other toggles are switched off; in the opposite order the
    // member would be off by now.
    EXPECT_TRUE(member->GetOn());
}
} // namespace
} // namespace UITests
