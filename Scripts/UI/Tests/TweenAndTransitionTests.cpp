// Tweens run by the tween driver on the player loop's coroutines, and the
// transition records: defaults, equality and data stored under older keys.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Scripts/UI/Controls/InputField.h"
#include "Scripts/UI/Controls/LayoutQuery.h"
#include "Scripts/UI/Controls/ScrollRect.h"
#include "Scripts/UI/Controls/Selectable.h"
#include "Scripts/UI/Controls/Slider.h"
#include "Scripts/UI/Controls/SpriteState.h"
#include "Scripts/UI/Controls/TextStyleData.h"
#include "Scripts/UI/Controls/Toggle.h"
#include "Scripts/UI/Controls/TransitionColors.h"
#include "Scripts/UI/Controls/Tweens.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/GraphicRaycaster.h"
#include "Scripts/UI/EventSystem/InputModuleBase.h"
#include "Scripts/UI/EventSystem/PhysicsRaycaster.h"
#include "Scripts/UI/EventSystem/StandaloneInputModule.h"
#include "Scripts/UI/EventSystem/TouchInputModule.h"
#include "Scripts/UI/EventSystem/UIEventData.h"
#include "Scripts/UI/Tests/UITestWorld.h"

namespace UITests
{
using VeltoEngine::Color;
using VeltoEngine::UI::ColorTween;
using VeltoEngine::UI::ColorTweenChannels;
using VeltoEngine::UI::FloatTween;
using VeltoEngine::UI::TransitionColors;
using VeltoEngine::UI::TransitionTriggers;
using VeltoEngine::UI::TweenDriver;

// An empty behaviour that gives a driver something to be bound to. The tests keep the game object
// it sits on, so that they can switch that object off and see what a tween does for an inactive
// owner.
class UITweenOwner : public VeltoEngine::MonoBehaviour
{
};

// The transition records as older data stored them.
struct UIOldTransitionColors
{
    // The member names matter as much as the types: the fields are registered under them below,
    // and the load test depends on the selected names here ending up in the highlighted fields of
    // the current records. Renaming a member changes the stored data, not just this struct.
    Color m_NormalColor{};
    Color m_SelectedColor{};
    Color m_PressedColor{};
    Color m_DisabledColor{};
    float m_TintScale = 0.0f;
    float m_FadeDuration = 0.0f;
};
// Unlike the colours, which the holder embeds by value, the triggers are an object held by
// reference, so the load test covers both ways a record can sit inside its holder.
class UIOldTransitionTriggers : public System::Object
{
public:
    Ref<System::String> m_NormalTrigger;
    Ref<System::String> m_SelectedTrigger;
    Ref<System::String> m_PressedTrigger;
    Ref<System::String> m_DisabledTrigger;
};
class UIOldTransitionHolder : public System::Object
{
public:
    // The two field names must stay the same as in UITransitionHolder. Data written from this
    // holder is read into that one, so only the keys inside the records may differ.
    UIOldTransitionColors colors{};
    Ref<UIOldTransitionTriggers> triggers;
};
class UITransitionHolder : public System::Object
{
public:
    // The reading side of the load test: the same two field names as the older holder, but with
    // the current record types behind them.
    TransitionColors colors{};
    Ref<TransitionTriggers> triggers;
};

namespace
{
// Describes the test classes to the runtime. The four record and holder classes carry the
// serializable flag and list their fields, which the store and read test needs; the owner only
// needs its parent class, because nothing in it is stored.
void DescribeTweenTestClasses(ambrel::ImageBuilder& image)
{
    image.Add<UITweenOwner>("UITests", "UITweenOwner",
                            [](ambrel::ClassBuilder<UITweenOwner>& c) { c.Parent<VeltoEngine::MonoBehaviour>(); });
    image.Add<UIOldTransitionColors>("UITests", "UIOldTransitionColors",
                                     [](ambrel::ClassBuilder<UIOldTransitionColors>& c)
                                     {
                                         c.Flags(ambrel::kTypeAttrSerializable)
                                             .VELTO_FIELD(UIOldTransitionColors, m_NormalColor)
                                             .VELTO_FIELD(UIOldTransitionColors, m_SelectedColor)
                                             .VELTO_FIELD(UIOldTransitionColors, m_PressedColor)
                                             .VELTO_FIELD(UIOldTransitionColors, m_DisabledColor)
                                             .VELTO_FIELD(UIOldTransitionColors, m_TintScale)
                                             .VELTO_FIELD(UIOldTransitionColors, m_FadeDuration);
                                     });
    image.Add<UIOldTransitionTriggers>("UITests", "UIOldTransitionTriggers",
                                       [](ambrel::ClassBuilder<UIOldTransitionTriggers>& c)
                                       {
                                           c.Flags(ambrel::kTypeAttrSerializable)
                                               .VELTO_FIELD(UIOldTransitionTriggers, m_NormalTrigger)
                                               .VELTO_FIELD(UIOldTransitionTriggers, m_SelectedTrigger)
                                               .VELTO_FIELD(UIOldTransitionTriggers, m_PressedTrigger)
                                               .VELTO_FIELD(UIOldTransitionTriggers, m_DisabledTrigger);
                                       });
    image.Add<UIOldTransitionHolder>("UITests", "UIOldTransitionHolder",
                                     [](ambrel::ClassBuilder<UIOldTransitionHolder>& c)
                                     {
                                         c.Flags(ambrel::kTypeAttrSerializable)
                                             .VELTO_FIELD(UIOldTransitionHolder, colors)
                                             .VELTO_FIELD(UIOldTransitionHolder, triggers);
                                     });
    image.Add<UITransitionHolder>("UITests", "UITransitionHolder",
                                  [](ambrel::ClassBuilder<UITransitionHolder>& c)
                                  {
                                      c.Flags(ambrel::kTypeAttrSerializable)
                                          .VELTO_FIELD(UITransitionHolder, colors)
                                          .VELTO_FIELD(UITransitionHolder, triggers);
                                  });
}
// The constant exists for its initialiser: the call runs during static initialisation, so the
// description function is handed over before the tests start. Its value is not read.
const bool s_TweenTestClasses = AddUITestClasses(&DescribeTweenTestClasses);

// What the listeners received, in order (plain values: no script references).
std::vector<float>& UITweenFloats()
{
    // One vector for the whole process, created on first use. A listener lambda can reach it
    // without capturing anything, but values stay in it from one test to the next until SetUp
    // clears it.
    static std::vector<float> s_Values;
    return s_Values;
}
std::vector<Color>& UITweenColors()
{
    static std::vector<Color> s_Values;
    return s_Values;
}

// Builds a tween whose listener appends each value to the shared vector. Tweens made here all
// record into that same vector, so a test that plays two of them has to tell them apart by value
// range, by position or by clearing in between.
FloatTween UIRecordingFloatTween(float from, float to, float duration, bool unscaled)
{
    FloatTween tween;
    tween.fromValue = from;
    tween.toValue = to;
    tween.durationSeconds = duration;
    tween.unscaledTime = unscaled;
    tween.AddChangeListener(
        VeltoEngine::Events::ListenerAction<float>::FromLambda([](float value) { UITweenFloats().push_back(value); }));
    return tween;
}

} // namespace

class UITweenTest : public UIWorldTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first. The vectors are static and would otherwise still hold
        // the values of the previous test, which would upset the size checks and the whole-vector
        // comparisons.
        UIWorldTest::SetUp();
        UITweenFloats().clear();
        UITweenColors().clear();
    }
    // Creates a fresh owner object on each call and hands it back through the parameter. A second
    // call with the same variable overwrites the pointer to the first owner, although the first
    // driver stays bound to it.
    Ref<TweenDriver<FloatTween>> BoundDriver(GameObject*& ownerObject)
    {
        ownerObject = NewObject("Owner");
        Ref<TweenDriver<FloatTween>> driver = New<TweenDriver<FloatTween>>();
        driver->Bind(Add<UITweenOwner>(*ownerObject));
        return driver;
    }
    // Advances the test world by whole frames; a playing tween moves on only when these run.
    static void Frames(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            RunUIFrame();
    }
};

TEST_F(UITweenTest, AFloatTweenOverNineFramesRaisesAboutTenValuesEndingTwiceAtItsEnd)
{
    GameObject* owner = nullptr;
    Ref<TweenDriver<FloatTween>> driver = BoundDriver(owner);
    // At sixty frames a second 0.15 s is nine frames, so twenty frames leave plenty of room for
    // the tween to finish and to show that it raises nothing more afterwards.
    driver->Play(UIRecordingFloatTween(0.0f, 1.0f, 0.15f, false));
    Frames(20);
    const std::vector<float>& values = UITweenFloats();
    // Fatal on purpose: the lines below index the first and the last two values, which need a
    // filled vector. The range of 9 to 11 allows for rounding in the summed frame times.
    ASSERT_GE(values.size(), 9u);
    EXPECT_LE(values.size(), 11u);
    // Exact comparison is intended. The end value must be reached precisely and not just
    // approached, and it is raised twice.
    EXPECT_EQ(values[values.size() - 1], 1.0f);
    EXPECT_EQ(values[values.size() - 2], 1.0f);
    // The first value raised is already one step in, not the start value. With steps of a sixtieth
    // of a second it is about 0.0167 / 0.15 = 0.11, while two steps would give 0.22 and break the
    // upper bound.
    EXPECT_GT(values[0], 0.0f);
    EXPECT_LT(values[0], 0.2f);
    // Neighbours may be equal, because the end value appears twice, but a value must never fall
    // below the one before it.
    for (size_t i = 1; i < values.size(); ++i)
        EXPECT_GE(values[i], values[i - 1]);
}

TEST_F(UITweenTest, AnAlphaOnlyColourTweenKeepsTheStartRgb)
{
    GameObject* ownerObject = NewObject("Owner");
    // Set up by hand, since BoundDriver makes drivers for float tweens only.
    Ref<TweenDriver<ColorTween>> driver = New<TweenDriver<ColorTween>>();
    driver->Bind(Add<UITweenOwner>(*ownerObject));
    ColorTween tween;
    // Start and end differ in all four channels. If the channel choice were ignored, red, green
    // and blue would climb along with alpha and fail the zero checks below.
    tween.fromColor = Color(0.0f, 0.0f, 0.0f, 0.0f);
    tween.toColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    tween.channels = ColorTweenChannels::AlphaOnly;
    tween.durationSeconds = 0.1f;
    tween.AddChangeListener(
        VeltoEngine::Events::ListenerAction<Color>::FromLambda([](Color value) { UITweenColors().push_back(value); }));
    driver->Play(tween);
    Frames(10);
    const std::vector<Color>& values = UITweenColors();
    // At least three values are required, so that values[0] and values[1] exist and both come
    // before the end of the tween.
    ASSERT_GE(values.size(), 3u);
    for (const Color& c : values)
    {
        EXPECT_EQ(c.r, 0.0f);
        EXPECT_EQ(c.g, 0.0f);
        EXPECT_EQ(c.b, 0.0f);
    }
    // Alpha must really move between the first two values; without this check a tween that changed
    // nothing until its end would also pass.
    EXPECT_GT(values[1].a, values[0].a);
    EXPECT_EQ(values.back().a, 1.0f);
}

TEST_F(UITweenTest, OneValueOnlyForAnInactiveOwnerOrAZeroDuration)
{
    GameObject* owner = nullptr;
    Ref<TweenDriver<FloatTween>> driver = BoundDriver(owner);
    // With a duration of zero there is nothing to interpolate: the end value 5 is raised once, the
    // start value 2 never, and the three frames after it add nothing.
    driver->Play(UIRecordingFloatTween(2.0f, 5.0f, 0.0f, false));
    Frames(3);
    EXPECT_EQ(UITweenFloats(), (std::vector<float>{5.0f}));

    UITweenFloats().clear();
    // The duration is a full second this time, so the single value 7 can only come from the owner
    // being inactive. The tween jumps to its end instead of waiting for the owner to come back.
    owner->SetActive(false);
    driver->Play(UIRecordingFloatTween(2.0f, 7.0f, 1.0f, false));
    Frames(3);
    EXPECT_EQ(UITweenFloats(), (std::vector<float>{7.0f}));
}

TEST_F(UITweenTest, UnscaledTweensRunWhileTimeStandsStillAndScaledOnesWait)
{
    // The scale has to be set a frame before Play. Otherwise the first step could still read a
    // time step measured at the earlier scale, and the zeros expected below would not hold.
    SetUITimeScale(0.0f);
    RunUIFrame(); // the first step reads this frame's times
    GameObject* owner = nullptr;
    Ref<TweenDriver<FloatTween>> scaled = BoundDriver(owner);
    scaled->Play(UIRecordingFloatTween(0.0f, 1.0f, 0.05f, false));
    Frames(10);
    // With time standing still a scaled tween never reaches its end. It has to be stopped here, or
    // it would go on adding zeros to the shared vector while the unscaled tween is being measured.
    scaled->Stop();
    // Ten frames give eleven values, because Play takes a first step itself and each frame adds
    // one more. All are the start value, since the elapsed time stays at zero.
    EXPECT_EQ(UITweenFloats(), std::vector<float>(11, 0.0f));

    UITweenFloats().clear();
    Ref<TweenDriver<FloatTween>> unscaled = BoundDriver(owner);
    // The same tween apart from the unscaled flag. At sixty frames a second 0.05 s is three
    // frames, so it finishes well within the ten, although the time scale is still zero.
    unscaled->Play(UIRecordingFloatTween(0.0f, 1.0f, 0.05f, true));
    Frames(10);
    ASSERT_GE(UITweenFloats().size(), 3u);
    EXPECT_EQ(UITweenFloats().back(), 1.0f);
}

TEST_F(UITweenTest, ASecondPlayStopsTheFirstWhereItIsAndAnUnboundDriverOnlyWarns)
{
    GameObject* owner = nullptr;
    Ref<TweenDriver<FloatTween>> driver = BoundDriver(owner);
    driver->Play(UIRecordingFloatTween(0.0f, 1.0f, 1.0f, false));
    Frames(2);
    // Marks where the first tween's values end in the shared vector. Everything from this index on
    // was raised after the second Play.
    const size_t firstValues = UITweenFloats().size();
    // Only a few steps of a one second tween have run, so the value is still far from 1. This
    // makes sure that the second Play really interrupts a tween in progress.
    EXPECT_LT(UITweenFloats().back(), 0.5f);
    // The two ranges do not overlap: the first tween stays within 0 to 1 and this one starts at
    // 10. A late value from the first, including a jump to its end value 1, would therefore fall
    // below 10 and fail the loop.
    driver->Play(UIRecordingFloatTween(10.0f, 20.0f, 1.0f, false));
    Frames(2);
    const std::vector<float>& values = UITweenFloats();
    for (size_t i = firstValues; i < values.size(); ++i)
        EXPECT_GE(values[i], 10.0f); // only the second tween raises now
    // The new tween begins at its own start and takes over no elapsed time from the first. One
    // step of a sixtieth of a second gives 10 + 10 / 60, about 10.17.
    EXPECT_LT(values[firstValues], 11.0f);

    // No Bind call here. The zero duration would make a bound driver raise its end value at once,
    // so an empty vector shows that Play was dropped, and the log shows that it was reported by
    // one warning.
    Ref<TweenDriver<FloatTween>> unbound = New<TweenDriver<FloatTween>>();
    UITweenFloats().clear();
    unbound->Play(UIRecordingFloatTween(0.0f, 1.0f, 0.0f, false));
    EXPECT_TRUE(UITweenFloats().empty());
    EXPECT_EQ(m_Log.Warnings().size(), 1u);
    // The second tween still has most of its second to run, so it is stopped before the test ends.
    driver->Stop();
}

using UITransitionTest = UIWorldTest;

TEST_F(UITransitionTest, DefaultsAndEquality)
{
    // The expected defaults are written out as byte values over 255, for example 245 / 255 = 0.961
    // for the highlighted grey, and compared with the built-in ones as a whole.
    TransitionColors built;
    built.normalColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    built.highlightedColor = Color(245.0f / 255.0f, 245.0f / 255.0f, 245.0f / 255.0f, 1.0f);
    built.pressedColor = Color(200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 1.0f);
    built.disabledColor = Color(200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 128.0f / 255.0f);
    built.tintScale = 1.0f;
    built.fadeDuration = 0.1f;
    const TransitionColors defaults = TransitionColors::Defaults();
    EXPECT_TRUE(defaults.Equals(built));
    // Checked separately and exactly, because Equals accepts small colour differences. 128 / 255
    // is about 0.50196, not 0.5.
    EXPECT_EQ(defaults.disabledColor.a, 128.0f / 255.0f);

    TransitionColors near = defaults;
    // The step is small but does change the stored float, so equality here shows that colours are
    // compared with a tolerance. The step of 0.001 further down lies outside it.
    near.highlightedColor.g += 0.000001f;
    EXPECT_TRUE(defaults.Equals(near));
    TransitionColors far = defaults;
    far.highlightedColor.g += 0.001f;
    EXPECT_FALSE(defaults.Equals(far));
    TransitionColors slower = defaults;
    // The next float above 0.1 is the smallest change possible. Since even that makes the records
    // differ, the duration is compared exactly, unlike the colours.
    slower.fadeDuration = std::nextafter(0.1f, 1.0f);
    EXPECT_FALSE(defaults.Equals(slower));

    // Boxes the slightly changed record, not the defaults themselves, so the object form of the
    // comparison has to apply the same colour tolerance as the typed one.
    Ref<System::Object> boxed =
        Ref<System::Object>::FromObject(ambrel::BoxValue(ambrel::ClassOf<TransitionColors>(), &near));
    EXPECT_TRUE(defaults.EqualsObject(boxed));
    EXPECT_FALSE(defaults.EqualsObject(Ref<System::Object>(New<UIOldTransitionTriggers>())));
    // A null argument answers false and raises nothing, just like an object of another kind.
    EXPECT_FALSE(defaults.EqualsObject(nullptr));
}

TEST_F(UITransitionTest, DataUnderTheOlderSelectedKeysLoadsIntoTheHighlightedFields)
{
    Ref<UIOldTransitionHolder> stored = New<UIOldTransitionHolder>();
    // The channels all differ from one another except for the full alpha, so a field or a channel
    // read into the wrong place would show up in the checks.
    stored->colors.m_NormalColor = Color(0.1f, 0.2f, 0.3f, 1.0f);
    stored->colors.m_SelectedColor = Color(0.4f, 0.5f, 0.6f, 0.7f);
    stored->colors.m_FadeDuration = 0.25f;
    stored->triggers = New<UIOldTransitionTriggers>();
    stored->triggers->m_NormalTrigger = System::String::New("Idle");
    stored->triggers->m_SelectedTrigger = System::String::New("Glow");
    stored->triggers->m_PressedTrigger = System::String::New("Push");
    stored->triggers->m_DisabledTrigger = System::String::New("Off");

    Ref<UITransitionHolder> target = New<UITransitionHolder>();
    // The two names are those of the holder classes for the writing and the reading side. The
    // check is fatal, because the values below mean nothing if the round trip failed.
    ASSERT_TRUE(UIStoreAndRead(stored.GetObject(), target.GetObject(), "UIOldTransitionHolder", "UITransitionHolder"));
    // Stored as m_SelectedColor, found in highlightedColor. Blue and alpha are compared exactly,
    // since storing must not change a float.
    EXPECT_EQ(target->colors.highlightedColor.b, 0.6f);
    EXPECT_EQ(target->colors.highlightedColor.a, 0.7f);
    EXPECT_EQ(target->colors.fadeDuration, 0.25f);
    // The target holder starts without a triggers object, so the read must have created one before
    // the getters can be called on it.
    ASSERT_NE(target->triggers.GetObject(), nullptr);
    EXPECT_EQ(target->triggers->get_highlightedTrigger()->ToUtf8(), "Glow");
    EXPECT_EQ(target->triggers->get_disabledTrigger()->ToUtf8(), "Off");
}
// The table names the obsolete touch module too.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// Scripts reach these members by name: a member left unregistered is
// missing from the script side although its native exists.
TEST_F(UITransitionTest, ScriptSideMembersAnswerThroughTheRuntime)
{
    // One expected member. The lookup goes by name and parameter count together, so a member
    // registered with the wrong count is missed just like an unregistered one.
    struct Member
    {
        ambrel::Class* klass;
        const char* name;
        int32_t parameters;
    };
    // Property accessors are listed under their get_ and set_ names, with no parameters for a
    // getter and one for a setter. A renamed member, or one whose parameters change, needs its row
    // changed too.
    const Member members[] = {
        {ambrel::ClassOf<ColorTween>(), "set_durationSeconds", 1},
        {ambrel::ClassOf<ColorTween>(), "get_channels", 0},
        {ambrel::ClassOf<ColorTween>(), "ApplyProgress", 1},
        {ambrel::ClassOf<ColorTween>(), "AddChangeListener", 1},
        {ambrel::ClassOf<FloatTween>(), "get_toValue", 0},
        {ambrel::ClassOf<FloatTween>(), "HasTarget", 0},
        {ambrel::ClassOf<FloatTween>(), "AddChangeListener", 1},
        {ambrel::ClassOf<TweenDriver<FloatTween>>(), "RunTween", 1},
        {ambrel::ClassOf<TransitionColors>(), "get_pressedColor", 0},
        {ambrel::ClassOf<TransitionColors>(), "set_fadeDuration", 1},
        {ambrel::ClassOf<TransitionColors>(), "Equals", 1},
        {ambrel::ClassOf<TransitionTriggers>(), "get_highlightedTrigger", 0},
        {ambrel::ClassOf<VeltoEngine::UI::LayoutQuery>(), "ResolveLayoutValue", 4},
        {ambrel::ClassOf<VeltoEngine::UI::Graphic>(), "FillVertexList", 1},
        {ambrel::ClassOf<VeltoEngine::UI::Toggle>(), "JoinGroup", 2},
        {ambrel::ClassOf<VeltoEngine::UI::ToggleGroup>(), "AddMember", 1},
        {ambrel::ClassOf<VeltoEngine::UI::ToggleGroup>(), "RemoveMember", 1},
        {ambrel::ClassOf<VeltoEngine::UI::PointerEvent>(), "get_ClickCount", 0},
        {ambrel::ClassOf<VeltoEngine::UI::PointerEvent>(), "set_Position", 1},
        {ambrel::ClassOf<VeltoEngine::UI::PointerEvent>(), "get_HoverChain", 0},
        {ambrel::ClassOf<VeltoEngine::UI::RaycastResult>(), "ToString", 0},
        {ambrel::ClassOf<VeltoEngine::UI::EventSystem>(), "IsPointerOverObject", 0},
        {ambrel::ClassOf<VeltoEngine::UI::EventSystem>(), "CompareRaycastResults", 2},
        {ambrel::ClassOf<VeltoEngine::UI::StandaloneInputModule>(), "set_allowActivationOnMobileDevice", 1},
        {ambrel::ClassOf<VeltoEngine::UI::StandaloneInputModule>(), "ProcessTouchPressRelease", 3},
        {ambrel::ClassOf<VeltoEngine::UI::StandaloneInputModule>(), "ProcessMouse", 0},
        {ambrel::ClassOf<VeltoEngine::UI::PhysicsRaycaster>(), "RayThroughPointer", 3},
        {ambrel::ClassOf<VeltoEngine::UI::InputModuleBase>(), "DirectionFromAxes", 2},
        {ambrel::ClassOf<VeltoEngine::UI::ScrollRect>(), "set_limitMode", 1},
        {ambrel::ClassOf<VeltoEngine::UI::MouseButtonFrame>(), "PressedThisFrame", 0},
        {ambrel::ClassOf<VeltoEngine::UI::TouchInputModule>(), "EmulateTouchWithMouse", 0},
        {ambrel::ClassOf<VeltoEngine::UI::TouchInputModule>(), "set_allowActivationOnStandalone", 1},
        {ambrel::ClassOf<VeltoEngine::UI::Slider>(), "Set", 1},
        {ambrel::ClassOf<VeltoEngine::UI::ScrollRect>(), "get_onValueChanged", 0},
        {ambrel::ClassOf<VeltoEngine::UI::GraphicRaycaster>(), "set_BlockingLayers", 1},
        {ambrel::ClassOf<VeltoEngine::UI::InputModuleBase>(), "FindCommonAncestor", 2},
        {ambrel::ClassOf<VeltoEngine::UI::PointerInputModuleBase>(), "FindOrCreatePointer", 3},
        {ambrel::ClassOf<VeltoEngine::UI::PointerInputModuleBase>(), "PointerForTouch", 3},
        {ambrel::ClassOf<VeltoEngine::UI::SpriteState>(), "get_DisabledSprite", 0},
        {ambrel::ClassOf<VeltoEngine::UI::SpriteState>(), "Equals", 1},
        {ambrel::ClassOf<VeltoEngine::UI::Navigation>(), "set_selectOnLeft", 1},
        {ambrel::ClassOf<VeltoEngine::UI::Navigation>(), "get_mode", 0},
        {ambrel::ClassOf<VeltoEngine::UI::Navigation>(), "Equals", 1},
        {ambrel::ClassOf<VeltoEngine::UI::TextStyleData>(), "set_bestFitMaxSize", 1},
        {ambrel::ClassOf<VeltoEngine::UI::TextStyleData>(), "get_lineSpacing", 0},
        {ambrel::ClassOf<VeltoEngine::UI::InputField>(), "set_ContentKind", 1},
        {ambrel::ClassOf<VeltoEngine::UI::InputField>(), "get_SelectionFocusPosition", 0},
        {ambrel::ClassOf<VeltoEngine::UI::InputField>(), "set_onValueChange", 1},
        {ambrel::ClassOf<VeltoEngine::UI::InputField>(), "CaretDown", 1},
        {ambrel::ClassOf<VeltoEngine::UI::InputField>(), "EraseBackward", 0},
        {ambrel::ClassOf<VeltoEngine::UI::InputField>(), "LineEndIndex", 2},
    };
    // The check is not fatal, so one run reports all missing members, each with its class and
    // name.
    for (const Member& m : members)
        EXPECT_NE(RuntimeApiClassGetMethodFromName(m.klass, m.name, m.parameters), nullptr)
            << m.klass->m_Name << "::" << m.name;

    // A value record's own member runs on the value itself.
    FloatTween tween;
    // Looked up in the same way as in the table, but this time the method is also called, to see
    // that the right object receives the call.
    ambrel::Method* setDuration =
        RuntimeApiClassGetMethodFromName(ambrel::ClassOf<FloatTween>(), "set_durationSeconds", 1);
    ASSERT_NE(setDuration, nullptr);
    float seconds = 2.5f;
    // Arguments are passed as an array of addresses, also for plain values, so the float itself
    // has to outlive the call.
    void* arguments[] = {&seconds};
    System::Object* exception = nullptr;
    // The address of the record is passed as the instance, not a boxed copy. The setter therefore
    // writes into the local tween, and the 2.5 can be read back from it directly.
    RuntimeApiInvoke(setDuration, &tween, arguments, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(tween.durationSeconds, 2.5f);

    // The object form of a record's Equals takes only its own boxed kind.
    VeltoEngine::UI::SpriteState sprites;
    // A second kind of value record. Boxed, it must be refused by the sprite record because of its
    // class, whatever it contains.
    TransitionColors colors = TransitionColors::Defaults();
    EXPECT_TRUE(sprites.EqualsObject(
        Ref<System::Object>::FromObject(ambrel::BoxValue(ambrel::ClassOf<VeltoEngine::UI::SpriteState>(), &sprites))));
    EXPECT_FALSE(sprites.EqualsObject(
        Ref<System::Object>::FromObject(ambrel::BoxValue(ambrel::ClassOf<TransitionColors>(), &colors))));
}
#pragma GCC diagnostic pop

} // namespace UITests
