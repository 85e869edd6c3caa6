/*
 * Steps tween components by hand and checks the state, pose, alpha and events each step leaves
 * behind. A test adds a tween to an object, fills in its fields, usually runs Start, and then
 * calls Update once per simulated frame, so elapsed time is the frame count times the fixture's
 * frame delta. Two file-level counters record the shown and hidden events and are reset before
 * each test. The later tests drive scale tweens before their start-up and run editor menu entries
 * through reflection, where refused calls are checked by their log lines.
 */
#include <gtest/gtest.h>

#include <gc/gc.h>

#include <functional>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/Menus/DialogEndGame.h"
#include "Scripts/Game/Menus/HudCounters.h"
#include "Scripts/Game/Menus/SuperGUI.h"
#include "Scripts/Game/Menus/TitleScreen.h"
#include "Scripts/Game/Menus/Tweens.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"
#include "Scripts/Game/Tests/Menus/MenuFixture.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace GameTests
{
namespace
{
using tovanix::AlphaTween;
using tovanix::CurvePositionTween;
using tovanix::CurveScaleTween;
using tovanix::EasedPositionTween;
using tovanix::HoldScaleTween;
using tovanix::PositionTween;
using tovanix::ScaleTween;
using tovanix::TweenBase;
using tovanix::TweenState::Hidden;
using tovanix::TweenState::Hiding;
using tovanix::TweenState::Showing;
using tovanix::TweenState::Shown;
using VeltoEngine::Color;
using VeltoEngine::Vector3;

// File-level because the handler lambdas capture nothing and so can reach only statics. One pair
// serves whichever tweens CountEvents was called on.
int32_t s_TweenShownCount = 0;
int32_t s_TweenHiddenCount = 0;

class TweenTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        s_TweenShownCount = 0;
        s_TweenHiddenCount = 0;
    }

    // Assigns both handlers instead of adding to them, so a listener set earlier is dropped and
    // one set later replaces the counter, as happens to onHidden in the test whose listener shows
    // the tween again.
    static void CountEvents(Ref<TweenBase> tween)
    {
        tween->onShown = tovanix::TweenHandler::FromLambda([] { ++s_TweenShownCount; });
        tween->onHidden = tovanix::TweenHandler::FromLambda([] { ++s_TweenHiddenCount; });
    }

    Ref<AlphaTween> MakeAlpha(float maxAlpha = 1.0f)
    {
        Ref<AlphaTween> tween = AddNew<AlphaTween>("Fade");
        tween->maxAlpha = maxAlpha;
        // Start reads the renderers' colours, so the array has to be filled before it runs.
        tween->renderers = Array<VeltoEngine::Renderer>::New(1);
        (*tween->renderers)[0] = MakeRenderer(Color(0.2f, 0.4f, 0.6f, 1.0f));
        tween->Start();
        // Hooked up after Start, so nothing the start-up does to hide the tween can be counted as
        // a finished hide.
        CountEvents(tween);
        return tween;
    }

    // Looks at the first renderer alone, so the tween needs a non-empty array.
    static float AlphaOf(Ref<AlphaTween> tween) { return ColorOf((*tween->renderers)[0]).a; }
    static bool ActiveOf(Ref<TweenBase> tween) { return tween->get_gameObject()->get_activeSelf(); }

    // A template, so that Update is called on the concrete class. Time moves by whatever
    // SetFrameDelta last set: three frames at 0.125 make 0.375 s.
    template <typename T>
    static void Run(Ref<T> tween, int32_t frames)
    {
        for (int32_t i = 0; i < frames; ++i)
            tween->Update();
    }
};

TEST_F(TweenTest, AlphaTweenFadesToItsMaximumAndTurnsBackFromWhereItIs)
{
    Ref<AlphaTween> tween = MakeAlpha();
    EXPECT_FALSE(ActiveOf(tween));
    EXPECT_FLOAT_EQ(AlphaOf(tween), 0.0f);

    SetFrameDelta(0.125f); // exact in binary: four frames are the duration
    tween->Show(true);
    EXPECT_TRUE(ActiveOf(tween));
    // 0.375 s of the 0.5 s duration is three quarters of the way, hence alpha 0.75.
    Run(tween, 3);
    EXPECT_EQ(tween->state, Showing);
    EXPECT_FLOAT_EQ(AlphaOf(tween), 0.75f);
    Run(tween, 1);
    EXPECT_EQ(tween->state, Shown);
    EXPECT_FLOAT_EQ(AlphaOf(tween), 1.0f);
    // Frames after the end of the show must not raise the event again.
    Run(tween, 3);
    EXPECT_EQ(s_TweenShownCount, 1);
    // Colour channels stay as read at start-up.
    EXPECT_FLOAT_EQ(ColorOf((*tween->renderers)[0]).g, 0.4f);

    // Shown again: only the object is (re)activated, no event.
    tween->Show(true);
    Run(tween, 2);
    EXPECT_EQ(s_TweenShownCount, 1);

    // A hide 0.2 s into a fresh show takes 0.2 s, not the whole duration.
    SetFrameDelta(0.1f);
    // The jump resets the tween without raising onHidden, so the one hidden event counted at the
    // end comes from the hide that ran its course.
    tween->SetImmediate(false);
    tween->Show(true);
    Run(tween, 2);
    tween->Show(false);
    // The show had reached 0.2 s; this frame takes it back to 0.1 s and the next one to zero.
    Run(tween, 1);
    EXPECT_EQ(tween->state, Hiding);
    EXPECT_TRUE(ActiveOf(tween));
    Run(tween, 1);
    EXPECT_EQ(tween->state, Hidden);
    EXPECT_FLOAT_EQ(AlphaOf(tween), 0.0f);
    EXPECT_FALSE(ActiveOf(tween));
    EXPECT_EQ(s_TweenHiddenCount, 1);
}

TEST_F(TweenTest, AlphaTweenMaximumHoldsForTheJumpAndTheEndOfAShow)
{
    Ref<AlphaTween> tween = MakeAlpha(0.5f);
    // A jump lands on maxAlpha rather than 1 and raises no event: listeners hear only of a show
    // that ran.
    tween->SetImmediate(true);
    EXPECT_FLOAT_EQ(AlphaOf(tween), 0.5f);
    EXPECT_EQ(s_TweenShownCount, 0);
    tween->SetImmediate(false);
    tween->Show(true);
    // Six frames at the fixture's 0.1 s make 0.6 s, past the end of the 0.5 s show.
    Run(tween, 6);
    EXPECT_FLOAT_EQ(AlphaOf(tween), 0.5f);
    EXPECT_EQ(s_TweenShownCount, 1);
}

TEST_F(TweenTest, AListenerThatShowsAgainOnHiddenKeepsTheObjectActive)
{
    Ref<AlphaTween> tween = MakeAlpha();
    tween->SetImmediate(true);
    // Static so that the lambda, which captures nothing, can reach the tween.
    static Ref<AlphaTween> s_Target;
    s_Target = tween;
    tween->onHidden = tovanix::TweenHandler::FromLambda([] { s_Target->Show(true); });
    tween->Show(false);
    // The hide ends within these six frames and calls the listener from inside Update. The
    // deactivation that belongs to the end of the hide must not land after the listener's show, or
    // the tween would be Showing on an inactive object.
    Run(tween, 6);
    EXPECT_EQ(tween->state, Showing);
    EXPECT_TRUE(ActiveOf(tween));
    // Drops the reference, which would otherwise keep this tween alive after the test.
    s_Target = nullptr;
}

// The shared state machine across every tween class: visibility while
// hiding, the object's fate at the end of a hide and the frozen clock.
struct TweenRow
{
    const char* name;
    // Takes the base fixture because TweenTableTest is not declared yet at this point. The rows
    // cast down to it, which holds because the test that runs them is a TweenTableTest.
    std::function<Ref<TweenBase>(TweenTest&)> make;
    std::function<void(Ref<TweenBase>)> update;
    // What IsVisible answers while a hide is under way; ScaleTween and HoldScaleTween already
    // answer no.
    bool visibleWhileHiding;
    // False leaves the object active once the hide has run out, as the position tweens and
    // ScaleTween do. A jump is another matter: SetImmediate(false) deactivates even a ScaleTween,
    // as the early start-up test shows.
    bool deactivatesAtHideEnd;
};

// Rebuilds the concrete reference from the base one, so a row must name the same class here as in
// its make.
template <typename T>
std::function<void(Ref<TweenBase>)> TweenUpdater()
{
    return [](Ref<TweenBase> tween) { Ref<T>::FromObject(tween.GetObject())->Update(); };
}

class TweenTableTest : public TweenTest
{
public:
    // Public because the rows' lambdas call it through a TweenTableTest reference; from a test
    // body, which is a derived class, a protected member could not be reached that way.
    template <typename T>
    Ref<TweenBase> MakeTween()
    {
        Ref<T> tween = AddNew<T>("Tween");
        // Each requires check asks whether T has the field and drops the assignment at compile
        // time if it does not, so one maker fits all the classes. The empty array gives Start
        // something to walk instead of null.
        if constexpr (requires { tween->renderers; })
            tween->renderers = Array<VeltoEngine::Renderer>::New(0);
        if constexpr (requires { tween->curve; })
            tween->curve = LinearCurve();
        if constexpr (requires { tween->to; })
            tween->to = Vector3(10.0f, 0.0f, 0.0f);
        tween->Start();
        return tween;
    }
};

TEST_F(TweenTableTest, EveryTweenRunsTheSharedStateMachineWithItsOwnHideRules)
{
    const std::vector<TweenRow> rows = {
        {"AlphaTween", [](TweenTest& t) { return static_cast<TweenTableTest&>(t).MakeTween<AlphaTween>(); },
         TweenUpdater<AlphaTween>(), true, true},
        {"CurvePositionTween",
         [](TweenTest& t) { return static_cast<TweenTableTest&>(t).MakeTween<CurvePositionTween>(); },
         TweenUpdater<CurvePositionTween>(), true, false},
        {"PositionTween", [](TweenTest& t) { return static_cast<TweenTableTest&>(t).MakeTween<PositionTween>(); },
         TweenUpdater<PositionTween>(), true, false},
        {"EasedPositionTween",
         [](TweenTest& t) { return static_cast<TweenTableTest&>(t).MakeTween<EasedPositionTween>(); },
         TweenUpdater<EasedPositionTween>(), true, false},
        {"ScaleTween", [](TweenTest& t) { return static_cast<TweenTableTest&>(t).MakeTween<ScaleTween>(); },
         TweenUpdater<ScaleTween>(), false, false},
        {"HoldScaleTween", [](TweenTest& t) { return static_cast<TweenTableTest&>(t).MakeTween<HoldScaleTween>(); },
         TweenUpdater<HoldScaleTween>(), false, true},
        {"CurveScaleTween", [](TweenTest& t) { return static_cast<TweenTableTest&>(t).MakeTween<CurveScaleTween>(); },
         TweenUpdater<CurveScaleTween>(), true, true},
    };
    MenuState().mouseHeld = true; // the hold tween grows only while held
    for (const TweenRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The counters are shared by all rows; without the reset the second row would find 2 where
        // it expects 1.
        s_TweenShownCount = 0;
        s_TweenHiddenCount = 0;
        Ref<TweenBase> tween = row.make(*this);
        CountEvents(tween);
        tween->Show(true);
        // Six frames are enough for a whole show, and further down for a whole hide, so the twenty
        // frozen frames in between would end the hide if the clock still ran.
        for (int32_t i = 0; i < 6; ++i)
            row.update(tween);
        EXPECT_TRUE(tween->IsShown());
        EXPECT_EQ(s_TweenShownCount, 1);

        // Time scale 0 freezes a running hide.
        tween->Show(false);
        // One running frame first, so the freeze meets a hide already under way and not one merely
        // asked for.
        row.update(tween);
        Natives().timeScale = 0.0f;
        for (int32_t i = 0; i < 20; ++i)
            row.update(tween);
        // Running time must be back before the closing frames, and for the rows that follow.
        Natives().timeScale = 1.0f;
        EXPECT_EQ(s_TweenHiddenCount, 0);
        EXPECT_EQ(tween->IsVisible(), row.visibleWhileHiding);
        EXPECT_FALSE(tween->IsShown());

        for (int32_t i = 0; i < 6; ++i)
            row.update(tween);
        EXPECT_EQ(s_TweenHiddenCount, 1);
        EXPECT_FALSE(tween->IsVisible());
        EXPECT_EQ(ActiveOf(tween), !row.deactivatesAtHideEnd);
    }
}

TEST_F(TweenTest, CurveScaleTweenHidesLinearlyFromTheScaleTheCurveReached)
{
    Ref<CurveScaleTween> tween = AddNew<CurveScaleTween>("Pop");
    // Set before Start so that 2 becomes the full scale. The curve's values multiply it: 1.3 x 2 =
    // 2.6 at the overshoot.
    tween->get_transform()->set_localScale(Vector3(2.0f, 2.0f, 2.0f));
    // 0.7 at 40 % of the show, overshooting to 1.3 at 70 %.
    tween->curve = Curve({{0.0f, 0.0f}, {0.4f, 0.7f}, {0.7f, 1.3f}, {1.0f, 1.0f}});
    tween->Start();
    SetFrameDelta(0.05f);

    tween->Show(true);
    Run(tween, 7); // 0.35 s = 70 %
    EXPECT_NEAR(tween->get_transform()->get_localScale().x, 2.6f, 1e-4f);
    // Eleven frames make 0.55 s, one frame more than the 0.5 s show needs, so rounding in the
    // summed deltas cannot leave it unfinished.
    Run(tween, 4);
    EXPECT_EQ(tween->state, Shown);
    EXPECT_FLOAT_EQ(tween->get_transform()->get_localScale().x, 2.0f);

    tween->SetImmediate(false);
    tween->Show(true);
    Run(tween, 4); // 0.2 s = 40 %
    EXPECT_NEAR(tween->get_transform()->get_localScale().x, 1.4f, 1e-4f);
    // The hide is linear, so the timer moves to the point where a linear ramp has the scale now on
    // screen: 0.7 of the duration, not the 0.2 s the show had run. Keeping 0.2 s would make the
    // scale drop from 1.4 to 0.8 at once.
    tween->Show(false);
    // 0.7 x 0.5 s = 0.35 s of linear hide.
    const float hideTime = 0.7f * tween->duration;
    EXPECT_NEAR(tween->timer, hideTime, 1e-5f);
    Run(tween, 1);
    // 0.30 s left of 0.5 s is 0.6 of the full scale, so 1.2.
    EXPECT_NEAR(tween->get_transform()->get_localScale().x, 2.0f * (hideTime - 0.05f) / 0.5f, 1e-4f);
    // Six hide frames in all leave 0.05 s to go, so the state must not have changed yet.
    Run(tween, 5); // 0.3 s
    EXPECT_EQ(tween->state, Hiding);
    Run(tween, 2); // past 0.35 s
    EXPECT_EQ(tween->state, Hidden);
    EXPECT_FALSE(ActiveOf(tween));
}

TEST_F(TweenTest, EasedTweensReverseWithoutAJumpAndPositionTweensReplayAfterPrepare)
{
    // Eased: half-way through the show the curve stands at 0.8.
    Ref<EasedPositionTween> eased = AddNew<EasedPositionTween>("Eased");
    eased->to = Vector3(10.0f, 0.0f, 0.0f);
    eased->curve = Curve({{0.0f, 0.0f}, {0.5f, 0.8f}, {1.0f, 1.0f}});
    eased->Start();
    eased->Prepare();
    EXPECT_FALSE(ActiveOf(eased));
    eased->Show(true);
    // This frame lasts the fixture's 0.1 s and the next 0.15 s; together they are half of the 0.5
    // s duration.
    Run(eased, 1);
    SetFrameDelta(0.15f);
    Run(eased, 1); // 0.25 s
    const float before = eased->get_transform()->get_position().x;
    EXPECT_NEAR(before, 8.0f, 1e-4f);
    // Turning back swaps the timer here too: 0.8 of the way is 0.4 s on the linear hide.
    eased->Show(false);
    EXPECT_NEAR(eased->timer, 0.4f, 1e-5f);
    // With a zero delta Update places the object without moving the clock, so a jump caused by the
    // turn itself would show up alone.
    SetFrameDelta(0.0f);
    Run(eased, 1);
    EXPECT_NEAR(eased->get_transform()->get_position().x, before, 1e-4f);

    // Curve position: the hide leaves the object active at curve(0); Prepare
    // jumps back to hidden and the next show replays from the start.
    SetFrameDelta(0.1f);
    Ref<CurvePositionTween> slide = AddNew<CurvePositionTween>("Slide");
    slide->from = Vector3(1.0f, 0.0f, 0.0f);
    slide->to = Vector3(3.0f, 0.0f, 0.0f);
    slide->curve = Curve({{0.0f, 0.25f}, {1.0f, 1.0f}});
    slide->Start();
    slide->Show(true);
    Run(slide, 5);
    slide->Show(false);
    Run(slide, 6);
    EXPECT_EQ(slide->state, Hidden);
    EXPECT_TRUE(ActiveOf(slide));
    // The curve starts at 0.25, so the resting point is 1 + 0.25 x (3 - 1) = 1.5 and not the from
    // position.
    EXPECT_NEAR(slide->get_transform()->get_localPosition().x, 1.5f, 1e-5f);
    slide->Prepare();
    EXPECT_FALSE(ActiveOf(slide));
    slide->Show(true);
    Run(slide, 1);
    // One frame's worth of time; anything left over from the earlier run would make it larger.
    EXPECT_NEAR(slide->timer, 0.1f, 1e-6f);
    EXPECT_EQ(slide->state, Showing);
}

TEST_F(TweenTest, HoldScaleTweenShrinksBackWhenThePointerIsReleased)
{
    Ref<HoldScaleTween> tween = AddNew<HoldScaleTween>("Hold");
    tween->curve = LinearCurve();
    tween->Start();
    // In the press frame only mouseDown is set, and that must already count as holding. If
    // mouseHeld alone counted, the tween would turn back in its first frame.
    MenuState().mouseDown = true;
    tween->Show(true);
    Run(tween, 1);
    MenuState().mouseDown = false;
    MenuState().mouseHeld = true;
    Run(tween, 1);
    EXPECT_EQ(tween->state, Showing);
    MenuState().mouseHeld = false;
    Run(tween, 1);
    EXPECT_EQ(tween->state, Hiding);
    // The pointer was down for two frames, so three are enough to shrink back.
    Run(tween, 3);
    EXPECT_EQ(tween->state, Hidden);
    EXPECT_FALSE(ActiveOf(tween));
}

TEST_F(TweenTest, FiftyRunningTweensAllocateNothingPerFrame)
{
    Ref<Array<AlphaTween>> tweens = Array<AlphaTween>::New(50);
    for (int32_t i = 0; i < 50; ++i)
    {
        Ref<AlphaTween> tween = MakeAlpha();
        // Long enough that no tween finishes: the measured loop adds only 100 x 0.01 = 1 s.
        tween->duration = 1000.0f;
        tween->Show(true);
        // One frame ahead of the measurement, so whatever a first update may allocate is not
        // counted.
        tween->Update();
        (*tweens)[i] = tween;
    }
    SetFrameDelta(0.01f);
    // The collector's running total of allocated bytes does not drop when memory is reclaimed, so
    // a collection during the loop cannot mask an allocation.
    const size_t before = GC_get_total_bytes();
    for (int32_t frame = 0; frame < 100; ++frame)
        for (int32_t i = 0; i < 50; ++i)
            (*tweens)[i]->Update();
    EXPECT_EQ(GC_get_total_bytes(), before);
    // Still running at the end, so the measured frames were not spent on a finished tween.
    EXPECT_EQ((*tweens)[0]->state, Showing);
}
} // namespace
} // namespace GameTests

namespace GameTests
{
// A screen may open in the frame its scene came up, before its tweens'
// start-up: the tween shows (or hides) all the same, from the scale its
// object had, and the start-up that follows neither undoes the show nor
// takes the shrunk scale as the full one.
TEST_F(TweenTest, AScaleTweenDrivenBeforeItsStartUpKeepsItsStateAndScale)
{
    SetFrameDelta(0.05f);
    Ref<ScaleTween> shown = AddNew<ScaleTween>("Shown Early");
    shown->get_transform()->set_localScale(Vector3(2.0f, 2.0f, 2.0f));
    // The full scale has to be taken here, before the show shrinks the object. Taken in Start, it
    // would be the shrunk one and the tween would not come back to 2.
    shown->Show(true);
    shown->Start();
    Run(shown, 12);
    EXPECT_EQ(shown->state, Shown);
    EXPECT_FLOAT_EQ(shown->get_transform()->get_localScale().x, 2.0f);

    Ref<ScaleTween> hidden = AddNew<ScaleTween>("Hidden Early");
    hidden->get_transform()->set_localScale(Vector3(3.0f, 3.0f, 3.0f));
    // With startHidden off, the start-up has no reason of its own to hide the tween, so Hidden
    // after Start can come only from the jump.
    hidden->startHidden = false;
    hidden->SetImmediate(false);
    hidden->Start();
    EXPECT_EQ(hidden->state, Hidden);
    EXPECT_FALSE(ActiveOf(hidden));
    hidden->Show(true);
    Run(hidden, 12);
    EXPECT_EQ(hidden->state, Shown);
    EXPECT_FLOAT_EQ(hidden->get_transform()->get_localScale().x, 3.0f);
}

// Entries the menu cannot run as the editor would: one whose method raises,
// one whose method takes an argument.
class FaultyEntries : public TweenBase
{
public:
    void Fail() { Raise<System::InvalidOperationException>("the entry fails"); }
    void Nudge(float) {}

    static void DescribeClass(ambrel::ClassBuilder<FaultyEntries>& c)
    {
        // An attribute call marks the method registered just before it, so each pair must stay
        // together.
        c.Parent<TweenBase>()
            .VELTO_METHOD(FaultyEntries, Fail)
            .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Fail">)
            .VELTO_METHOD(FaultyEntries, Nudge)
            .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Nudge">);
    }
};

// Registers the class while the program's statics are initialised, ahead of the tests that create
// it. The two names given here are the ones the log lines join as GameTests.FaultyEntries.
const bool kTweenTestClasses =
    AddTestClasses([](ambrel::ImageBuilder& image) { image.Add<FaultyEntries>("GameTests", "FaultyEntries"); });

// Exact comparison is right here: the entries copy vectors without arithmetic, so a tolerance
// would only hide a mistake.
bool SameVector(Vector3 a, Vector3 b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The editor's entries run through the class reflection by their menu text,
// the inherited ones too; the component-menu paths are the class's own.
TEST_F(TweenTest, EditorEntriesRunByTheirMenuTextAndScreensDeclareTheirMenuPaths)
{
    Ref<CurvePositionTween> curve = AddNew<CurvePositionTween>("Curve");
    Ref<EasedPositionTween> eased = AddNew<EasedPositionTween>("Eased");
    Ref<ScaleTween> scale = AddNew<ScaleTween>("Scale");
    const Vector3 here(1.0f, 2.0f, 3.0f);
    const Vector3 there(-4.0f, 5.0f, 6.0f);
    struct Case
    {
        Ref<System::Object> target;
        const char* item;
        std::function<void()> before;
        std::function<void()> check;
    };
    // The order matters. The first two rows fill the curve tween's from and to, and the next two
    // put them back on the transform; the second row leaves the object at there, so "Set Vector
    // From" has to move it to pass.
    const Case cases[] = {
        {curve, "Save Vector From", [&] { curve->get_transform()->set_localPosition(here); },
         [&] { EXPECT_TRUE(SameVector(curve->from, here)); }},
        {curve, "Save Vector To", [&] { curve->get_transform()->set_localPosition(there); },
         [&] { EXPECT_TRUE(SameVector(curve->to, there)); }},
        {curve, "Set Vector From", [] {},
         [&] { EXPECT_TRUE(SameVector(curve->get_transform()->get_localPosition(), here)); }},
        {curve, "Set Vector To", [] {},
         [&] { EXPECT_TRUE(SameVector(curve->get_transform()->get_localPosition(), there)); }},
        // The position tweens' entries work in world space, and the eased one
        // has them from its base.
        {eased, "Save Vector To", [&] { eased->get_transform()->set_position(there); },
         [&] { EXPECT_TRUE(SameVector(eased->to, there)); }},
        {eased, "Set Vector From", [&] { eased->from = here; },
         [&] { EXPECT_TRUE(SameVector(eased->get_transform()->get_position(), here)); }},
        {scale, "Init", [&] { scale->get_transform()->set_localScale(Vector3(3.0f, 3.0f, 3.0f)); },
         [&] { EXPECT_TRUE(SameVector(scale->baseScale, Vector3(3.0f, 3.0f, 3.0f))); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.item);
        c.before();
        EXPECT_TRUE(VeltoEngine::RunContextMenu(c.target, c.item));
        c.check();
    }

    Ref<AlphaTween> fade = AddNew<AlphaTween>("Fade");
    AddRenderer(fade);
    // The renderers field was not assigned here, so the entry must build the array itself from
    // what is attached to the object.
    EXPECT_TRUE(VeltoEngine::RunContextMenu(fade, "Find Renderers"));
    ASSERT_NE(fade->renderers.GetObject(), nullptr);
    EXPECT_EQ(fade->renderers->get_Length(), 1);

    // An entry another class has is not this one's.
    ScopedLogCapture log;
    // The lookup goes by the target's own class. A miss is answered with false and one logged
    // error, not with an exception.
    EXPECT_FALSE(VeltoEngine::RunContextMenu(fade, "Save Vector From"));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "RunContextMenu: tovanix.AlphaTween has no context-menu entry \"Save Vector From\"");

    Ref<FaultyEntries> faulty = AddNew<FaultyEntries>("Faulty");
    // Three more refusals: an exception from the method is caught and logged, a method with a
    // parameter is not run, and a null target is reported. Each adds one error to the one above,
    // making four, and the indexes below rely on this order.
    EXPECT_FALSE(VeltoEngine::RunContextMenu(faulty, "Fail"));
    EXPECT_FALSE(VeltoEngine::RunContextMenu(faulty, "Nudge"));
    EXPECT_FALSE(VeltoEngine::RunContextMenu(nullptr, "Init"));
    ASSERT_EQ(log.Errors().size(), 4u);
    EXPECT_EQ(log.Errors()[1],
              "RunContextMenu: the entry \"Fail\" of GameTests.FaultyEntries raised System.InvalidOperationException");
    EXPECT_EQ(log.Errors()[2],
              "RunContextMenu: the entry \"Nudge\" of GameTests.FaultyEntries is not a method of the object without "
              "parameters");
    EXPECT_EQ(log.Errors()[3], "RunContextMenu: no object for the entry \"Init\"");

    struct Path
    {
        ambrel::Class* klass;
        const char* path;
    };
    // TextWavesNum and WaveNumberText share one path, so a path does not identify a class.
    const Path paths[] = {
        {ambrel::ClassOf<tovanix::SuperGUI>(), "Scripts/GUI/SuperGUI"},
        {ambrel::ClassOf<tovanix::DialogEndGame>(), "Scripts/Dialogs/DialogEndGame"},
        {ambrel::ClassOf<tovanix::TextWavesNum>(), "Scripts/GUI/TextWavesNum"},
        {ambrel::ClassOf<tovanix::WaveNumberText>(), "Scripts/GUI/TextWavesNum"},
        {ambrel::ClassOf<tovanix::TitileScreen>(), "Scripts/GUI/TitileScreen"},
        {ambrel::ClassOf<AlphaTween>(), ""},
    };
    for (const Path& p : paths)
        EXPECT_EQ(VeltoEngine::ComponentMenuPathOf(p.klass), p.path) << p.klass->m_Name;
}
} // namespace GameTests
