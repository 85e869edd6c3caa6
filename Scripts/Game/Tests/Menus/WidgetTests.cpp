/*
 * Drives menu widgets by writing simulated taps and touches into the fixture's shared state and
 * then calling Start and Update by hand. The popup tests step a screen fade, a bubble tween and
 * the popup together, because the popup acts on how far the other two have come. The slider tests
 * put a finger on the simulated screen and follow the value into its listeners, including a volume
 * setting that saves it. Popup clicks and slider changes go to one counter, which is reset before
 * each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/GameButton.h"
#include "Scripts/Game/Menus/ScreenEdgeAnchor.h"
#include "Scripts/Game/Menus/ScreenPlanes.h"
#include "Scripts/Game/Menus/SettingsControls.h"
#include "Scripts/Game/Menus/TextColorFromAsset.h"
#include "Scripts/Game/Tests/Menus/MenuFixture.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace GameTests
{
namespace
{
using tovanix::GameButton;
using VeltoEngine::Color;
using VeltoEngine::Vector3;

// Counts the popup's Clicked events and the value changes of both slider kinds, so a test that
// mixed them would see one sum.
int32_t s_WidgetClicks = 0;

class WidgetTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        Calls().clear();
        s_WidgetClicks = 0;
    }
    void TearDown() override
    {
        // The event is static and outlives the test's objects. A listener left on it would count
        // again in the next test, where SetUp adds another.
        Statics<GameButton>().Clicked = nullptr;
        Calls().clear();
        MenuFixture::TearDown();
    }
};

// ---- GameButton ----

class HintPopupTest : public WidgetTest
{
protected:
    // Builds a popup with its fade, bubble, text, animation and icon. The references are wired
    // before popup->Start(), and the two tweens have been started by then.
    void SetUp() override
    {
        WidgetTest::SetUp();
        level = MakeLevel(2);
        popup = AddNew<GameButton>("HintPopup");
        fade = AddNew<tovanix::AlphaTween>("HintFade");
        // An empty array: the fade has nothing to tint here and only supplies its timing.
        fade->renderers = Array<VeltoEngine::Renderer>::New(0);
        fade->Start();
        bubble = AddNew<tovanix::ScaleTween>("Bubble");
        bubble->Start();
        popup->transition = fade;
        popup->bubble = bubble;
        popup->text = MakeText();
        popup->animation = New<VeltoEngine::Animation>();
        popup->tapIcon = New<VeltoEngine::Renderer>();
        // The tap area covers 0 to 100 on both axes, so Tap(50) hits it and Tap(500) misses.
        popup->tapCollider = MakeButton(popup, "TapArea", 0.0f, 0.0f, 100.0f, 100.0f);
        MenuState().cameras = {MakeCamera().GetObject(), MakeCamera().GetObject()};
        popup->Start();
        GameButton::add_Clicked(tovanix::GameButtonHandler::FromLambda([] { ++s_WidgetClicks; }));
    }

    // The screen's fade and the bubble's growth, frame by frame.
    void Frames(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            // The tweens go first, so the popup sees the state they reached in this same frame.
            fade->Update();
            bubble->Update();
            popup->Update();
            // A press lasts one frame. Left set, it would count as a new tap in each following
            // frame and close a popup that should still be waiting.
            MenuState().mouseDown = false;
        }
    }

    void Open(const char* message, int32_t mode)
    {
        // Six frames at 0.1 s outlast the 0.5 s fade. The bubble begins only once the fade is
        // through, so on return it is still Showing.
        popup->Show(true);
        popup->SetMessage(Name(message), mode);
        Frames(6); // the screen is up, the bubble starts growing
    }

    void Tap(float x)
    {
        // Only sets the input; nothing reacts until the next Frames call, which also uses the
        // press up.
        MenuState().mouseDown = true;
        MenuState().mousePosition = Vector3(x, 50.0f, 0.0f);
    }

    // Statics would keep this test's objects reachable after it ended, so they are let go before
    // the base is torn down.
    void TearDown() override
    {
        level = nullptr;
        popup = nullptr;
        fade = nullptr;
        bubble = nullptr;
        WidgetTest::TearDown();
    }

    // Static: the collector scans static data, not the fixture object.
    static inline Ref<tovanix::Level> level;
    static inline Ref<GameButton> popup;
    static inline Ref<tovanix::AlphaTween> fade;
    static inline Ref<tovanix::ScaleTween> bubble;
};

TEST_F(HintPopupTest, ModeFiveWaitsForTheBubbleAndClosesOnTheFirstTapAfter)
{
    Open("Tap the coin", 5);
    EXPECT_EQ(TextOf(popup->text), "Tap the coin");
    EXPECT_TRUE(MenuState().rendererEnabled[popup->tapIcon.GetObject()]);
    // Compares the whole call list, so a second start of the animation would fail as well.
    EXPECT_EQ(Calls(), std::vector<std::string>{"Animation.Play HintWobble"});
    EXPECT_EQ(bubble->state, tovanix::TweenState::Showing);

    Tap(50.0f); // still growing: ignored
    Frames(1);
    EXPECT_EQ(popup->mode, 5);
    // Together with the frame above, six frames of growth: enough for the bubble to be fully
    // shown.
    Frames(5);
    ASSERT_TRUE(bubble->IsShown());
    Tap(500.0f); // outside the tap area
    Frames(1);
    EXPECT_EQ(popup->mode, 5);
    Tap(50.0f);
    Frames(1);
    // The mode drops to zero in the frame of the tap, but Clicked waits until the bubble has
    // shrunk, which is why the counter is still 0 here.
    EXPECT_EQ(popup->mode, 0);
    EXPECT_EQ(s_WidgetClicks, 0);
    Frames(6);
    EXPECT_EQ(s_WidgetClicks, 1);
    // These frames let the screen fade out behind the bubble; the event must not be raised a
    // second time on the way.
    Frames(6);
    EXPECT_FALSE(popup->IsVisible());
    EXPECT_EQ(s_WidgetClicks, 1);
}

TEST_F(HintPopupTest, ModeThreeDismissesAtOnceButNotWhileTheLevelIsPaused)
{
    Open("Build a tower", 3);
    // State 3 is the paused level. It blocks the tap and the back key alike, and the mode stays as
    // it was.
    level->SetState(3);
    Tap(50.0f);
    Frames(1);
    EXPECT_EQ(popup->mode, 3);
    EXPECT_FALSE(popup->DismissByBack());

    level->SetState(2);
    // The tap has to be made again, because Frames cleared the first one. Two frames after Open
    // the bubble is not full-grown, yet mode 3 accepts the tap where mode 5 would ignore it.
    Tap(50.0f);
    Frames(1);
    EXPECT_EQ(popup->mode, 0);
    EXPECT_EQ(bubble->state, tovanix::TweenState::Hiding);
}

TEST_F(HintPopupTest, AWaitingPopupRefusesToHideUntilItsModeIsZero)
{
    Ref<tovanix::ScreenStack> stack = AddNew<tovanix::ScreenStack>("ScreenStack");
    stack->guiCamera = MakeCamera();
    stack->Register(popup);
    for (int32_t mode : {3, 5})
    {
        SCOPED_TRACE(mode);
        // The stack finds the popup by its object name, the one given to AddNew in SetUp.
        stack->Show(Name("HintPopup"));
        popup->SetMessage(Name("Wait"), mode);
        // Twelve frames, 1.2 s, cover the fade and then the bubble, so the refusal below is due to
        // the mode and not to an unfinished show.
        Frames(12);
        // The refused hide must leave the stack's own count alone too; otherwise the stack would
        // think the screen closed while it is still up.
        stack->Hide(Name("HintPopup"));
        Frames(12);
        EXPECT_TRUE(popup->IsVisible());
        EXPECT_EQ(stack->get_OpenCount(), 1);
        // Mode 0 waits for nothing, so the same Hide call now goes through.
        popup->SetMessage(Name("Done"), 0);
        stack->Hide(Name("HintPopup"));
        Frames(12);
        EXPECT_FALSE(popup->IsVisible());
        EXPECT_EQ(stack->get_OpenCount(), 0);
    }
    // One click for each pass of the loop: the hide that worked raised it, the refused one did
    // not.
    EXPECT_EQ(s_WidgetClicks, 2);

    // The back key dismisses a shown bubble that waits for a tap.
    Open("Back", 5);
    EXPECT_FALSE(popup->DismissByBack()); // still growing
    Frames(6);
    EXPECT_TRUE(popup->DismissByBack());
    EXPECT_EQ(popup->mode, 0);
}

// ---- TextColorFromAsset ----

TEST_F(WidgetTest, TextTintsKeepTheTextsAlphaAndAMissingAssetIsLogged)
{
    Ref<VeltoEngine::TextMesh> text = MakeText(Color(0.1f, 0.1f, 0.1f, 0.5f));
    Ref<tovanix::ColorAsset> asset = VeltoEngine::ScriptableObject::CreateInstance<tovanix::ColorAsset>();
    asset->color = Color(0.9f, 0.8f, 0.7f, 1.0f);
    // Takes red, green and blue from the asset and leaves the text's own alpha, 0.5.
    // SetTextColorFromAsset further down takes the asset's alpha of 1 as well.
    tovanix::TextColorFromAsset::SetTextRgbFromAsset(text, asset);
    Color tinted = MenuState().textColors[text.GetObject()];
    EXPECT_FLOAT_EQ(tinted.r, 0.9f);
    EXPECT_FLOAT_EQ(tinted.b, 0.7f);
    EXPECT_FLOAT_EQ(tinted.a, 0.5f);
    tovanix::TextColorFromAsset::SetTextColorFromAsset(text, asset);
    EXPECT_FLOAT_EQ(MenuState().textColors[text.GetObject()].a, 1.0f);

    ScopedLogCapture log;
    // No asset is assigned, so Start has nothing to apply. It logs a single warning that contains
    // the object's name, which tells the reader which object to look at.
    Ref<tovanix::TextColorFromAsset> tint = AddNew<tovanix::TextColorFromAsset>("Caption");
    tint->Start();
    const auto warnings = log.Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Caption"), std::string::npos);
}

// ---- screen-edge anchor ----

TEST_F(WidgetTest, AnchorsPutTheRendererEdgeOnTheScreenEdgePlusTheMargin)
{
    struct Row
    {
        // Vertical 1 is the top and 2 the bottom, horizontal 1 the left and 2 the right; 0 leaves
        // that axis alone.
        int32_t vertical, horizontal;
        float marginX, marginY;
        Vector3 expected; // the object's position after the start (bounds 2 x 2 x 2 around it)
    };
    // With bounds of 2 the edge lies 1 from the centre. On the 1000 x 500 screen the top row gives
    // 500 - 1 = 499, the bottom one 0 + 20 + 1 = 21 and the right one 1000 - 10 - 1 = 989.
    const Row rows[] = {
        {1, 0, 0.0f, 0.0f, Vector3(100.0f, 499.0f, 5.0f)},   // top edge on the screen's top
        {2, 0, 0.0f, 20.0f, Vector3(100.0f, 21.0f, 5.0f)},   // bottom 20 px up
        {0, 2, -10.0f, 0.0f, Vector3(989.0f, 100.0f, 5.0f)}, // right edge 10 px in
        {1, 1, 0.0f, 0.0f, Vector3(1.0f, 499.0f, 5.0f)},     // top-left corner
        {0, 0, 0.0f, 0.0f, Vector3(100.0f, 100.0f, 5.0f)},   // no anchor: no move
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.vertical << "/" << row.horizontal);
        Ref<tovanix::ScreenEdgeAnchor> anchor = AddNew<tovanix::ScreenEdgeAnchor>("Corner");
        // The anchor measures from the renderer's bounds, so the renderer must be attached before
        // Start.
        ASSERT_NE(AddRenderer(anchor).GetObject(), nullptr);
        anchor->get_transform()->set_position(Vector3(100.0f, 100.0f, 5.0f));
        anchor->view = MakeCamera();
        anchor->vertical = row.vertical;
        anchor->horizontal = row.horizontal;
        anchor->marginX = row.marginX;
        anchor->marginY = row.marginY;
        // All the placing happens in Start, so the fields above have to be set by now.
        anchor->Start();
        const Vector3 at = anchor->get_transform()->get_position();
        EXPECT_NEAR(at.x, row.expected.x, 1e-3f);
        EXPECT_NEAR(at.y, row.expected.y, 1e-3f);
        // The anchor switches itself off after placing the object once, even in the row that moves
        // nothing.
        EXPECT_FALSE(anchor->get_enabled());
    }
}

// ---- planes and sliders ----

class SliderTest : public WidgetTest
{
protected:
    // A plane a fifth of the screen wide and 0.4 high at the centre: pixels
    // (400, 150) to (600, 350) on the 1000 x 500 screen.
    Ref<tovanix::SliderControl> MakeSlider()
    {
        Ref<tovanix::SliderControl> slider = AddNew<tovanix::SliderControl>("Slider");
        slider->get_transform()->set_localScale(Vector3(0.2f, 1.0f, 0.4f));
        // Written as a plain field before a listener is added, so it leaves the event count at
        // zero.
        slider->value = 0.0f;
        slider->Start();
        // Subscribed as a listener that knows only the slider interface.
        Ref<tovanix::ISliderEvents> events = Cast<tovanix::ISliderEvents>(Ref<System::Object>(slider));
        events->add_ValueChanged(
            tovanix::SliderHandler::FromLambda([](Ref<tovanix::SliderControl>) { ++s_WidgetClicks; }));
        return slider;
    }

    static void Finger(int32_t phase, float x, float y, float dy)
    {
        // Phase 0 begins a touch and 1 moves it. The position is written separately because
        // SetTouch is given only the movement.
        SetTouch(0, 0.0f, dy, phase);
        Touches()[0].m_Position = VeltoEngine::Vector2(x, y);
    }
};

TEST_F(SliderTest, ADragUpByTheAreasHeightGoesFromZeroToOne)
{
    Ref<tovanix::SliderControl> slider = MakeSlider();
    const VeltoEngine::Rect area = slider->GetScreenRect();
    EXPECT_FLOAT_EQ(area.m_XMin, 400.0f);
    EXPECT_FLOAT_EQ(area.m_YMin, 150.0f);
    EXPECT_FLOAT_EQ(area.m_Height, 200.0f);

    Finger(0, 500.0f, 200.0f, 0.0f);
    slider->Update();
    EXPECT_TRUE(slider->tracking);
    // 100 px of the area's 200 px height is half the range, so the value goes from 0 to 0.5.
    Finger(1, 500.0f, 300.0f, 100.0f);
    slider->Update();
    EXPECT_FLOAT_EQ(slider->value, 0.5f);
    // The finger is now above the area's top edge at 350. Only the start of a touch has to lie
    // inside, so the drag goes on.
    Finger(1, 500.0f, 400.0f, 100.0f);
    slider->Update();
    EXPECT_FLOAT_EQ(slider->value, 1.0f);
    Finger(1, 500.0f, 450.0f, 50.0f); // clamped back to the same value: no event
    slider->Update();
    EXPECT_EQ(s_WidgetClicks, 2);

    // The finger lifts: tracking ends without a change.
    Touches().clear();
    slider->Update();
    EXPECT_FALSE(slider->tracking);
    EXPECT_EQ(s_WidgetClicks, 2);
}

TEST_F(SliderTest, ATouchBegunOutsideNeverCountsAndPlanesReadAsScreenFractions)
{
    Ref<tovanix::SliderControl> slider = MakeSlider();
    Finger(0, 900.0f, 200.0f, 0.0f);
    slider->Update();
    // The finger has moved onto the slider, but its touch began at x = 900, so it is still not
    // followed.
    Finger(1, 500.0f, 250.0f, 100.0f);
    slider->Update();
    EXPECT_FALSE(slider->tracking);
    EXPECT_FLOAT_EQ(slider->value, 0.0f);

    // X is the offset from the screen's centre as a fraction of its width: 500 + 0.25 x 1000 = 750
    // px. The local position is ten times the fraction, 2.5.
    slider->set_X(0.25f);
    EXPECT_FLOAT_EQ(slider->get_transform()->get_localPosition().x, 2.5f);
    EXPECT_FLOAT_EQ(slider->GetScreenX(), 750.0f);
    // Changing the height must leave the width at the 0.2 set in MakeSlider.
    slider->set_Height(0.5f);
    EXPECT_FLOAT_EQ(slider->get_Height(), 0.5f);
    EXPECT_FLOAT_EQ(slider->get_Width(), 0.2f);
}

TEST_F(SliderTest, AVolumeSettingPutsTheSavedVolumeBackClampedAndSavesWhatItsSliderSets)
{
    Ref<System::String> key = tovanix::Text("TestVolume");
    // A value edited by hand past the range comes back as full volume, and
    // putting it back writes nothing.
    VeltoEngine::PlayerPrefs::SetFloat(key, 3.0f);
    Ref<tovanix::SliderControl> slider = MakeSlider();
    Ref<tovanix::VolumeSetting> setting = AddNew<tovanix::VolumeSetting>("Volume Setting");
    // Needed only for its transform. This second setting is not started, so it neither listens to
    // the slider nor touches the volume.
    Ref<VeltoEngine::Transform> knob = AddNew<tovanix::VolumeSetting>("Knob")->get_transform();
    setting->slider = slider;
    setting->preferenceKey = key;
    setting->knob = knob;
    setting->knobLow = 0.0f;
    setting->knobHigh = 100.0f;
    // Start brings the saved 3.0 down to 1.0 and hands it to the listener volume, the slider and
    // the knob, which goes to knobHigh. The stored number stays 3.0, which shows that restoring
    // did not pass through the saving path.
    setting->Start();
    EXPECT_FLOAT_EQ(MenuState().listenerVolume, 1.0f);
    EXPECT_FLOAT_EQ(slider->value, 1.0f);
    EXPECT_FLOAT_EQ(knob->get_localPosition().y, 100.0f);
    EXPECT_FLOAT_EQ(VeltoEngine::PlayerPrefs::GetFloat(key, 0.0f), 3.0f);

    // Down by half the slider's height: half volume, the knob half-way,
    // and the value saved.
    Finger(0, 500.0f, 300.0f, 0.0f);
    slider->Update();
    // 100 px down on a 200 px area takes the value from 1 to 0.5, and the knob to 0 + 0.5 x 100 =
    // 50.
    Finger(1, 500.0f, 200.0f, -100.0f);
    slider->Update();
    EXPECT_FLOAT_EQ(MenuState().listenerVolume, 0.5f);
    EXPECT_FLOAT_EQ(knob->get_localPosition().y, 50.0f);
    EXPECT_FLOAT_EQ(VeltoEngine::PlayerPrefs::GetFloat(key, 0.0f), 0.5f);

    // Gone, it no longer listens.
    setting->OnDestroy();
    // The drag is still followed below the area, and the slider itself goes on to 0. The volume
    // staying at 0.5 shows that the destroyed setting has unsubscribed.
    Finger(1, 500.0f, 100.0f, -100.0f);
    slider->Update();
    EXPECT_FLOAT_EQ(slider->value, 0.0f);
    EXPECT_FLOAT_EQ(MenuState().listenerVolume, 0.5f);
    // Removes the stored value so that it cannot reach a later test.
    VeltoEngine::PlayerPrefs::DeleteKey(key);
}

TEST_F(SliderTest, TheScreenSliderPicksItsFingerByRayAndNeedsABoxColliderOfItsOwn)
{
    MakeCamera(); // found by its name
    Ref<tovanix::GUICtrlScreenSlider> slider = AddNew<tovanix::GUICtrlScreenSlider>("Volume");
    Ref<VeltoEngine::Collider> box = slider->get_gameObject()->AddComponent<VeltoEngine::BoxCollider>();
    MenuState().colliders[box.GetObject()] = MenuColliderRecord{0.0f, 0.0f, 100.0f, 100.0f, 0.0f, 8};
    // The drag range comes from this box height, not from the 100 px pick area above: a 100 px
    // drag gives 0.5 here, where the pick area's height would give 1.
    MenuState().boxSizes[box.GetObject()] = Vector3(1.0f, 200.0f, 1.0f);
    slider->value = 0.0f;
    slider->Start();
    ASSERT_TRUE(VeltoEngine::Object::Exists(slider->guiCamera));
    Cast<tovanix::IScreenSliderEvents>(Ref<System::Object>(slider))
        ->add_ValueChanged(
            tovanix::ScreenSliderHandler::FromLambda([](Ref<tovanix::GUICtrlScreenSlider>) { ++s_WidgetClicks; }));
    Finger(0, 150.0f, 50.0f, 0.0f); // off the collider
    slider->Update();
    EXPECT_FALSE(slider->tracking);
    // The touch begins again on the collider, since the one that began beside it was not taken up.
    Finger(0, 50.0f, 50.0f, 0.0f);
    slider->Update();
    Finger(1, 50.0f, 150.0f, 100.0f);
    slider->Update();
    EXPECT_FLOAT_EQ(slider->value, 0.5f);
    EXPECT_EQ(s_WidgetClicks, 1);

    Ref<tovanix::GUICtrlScreenSlider> bare = AddNew<tovanix::GUICtrlScreenSlider>("Bare");
    // Without a box collider there is no height to measure a drag against, so Start raises. Update
    // must still cope with an object whose start-up failed, and not begin tracking the touch that
    // is still down.
    EXPECT_EQ(RaisedClassName([&] { bare->Start(); }), "InvalidOperationException");
    bare->Update(); // takes no input
    EXPECT_FALSE(bare->tracking);
}
} // namespace
} // namespace GameTests
