// The scrollbar and the slider: stepped, clamped and whole-number values,
// drags, the page repeat of a held press and move events, driven with
// pointer records at screen points (no camera: screen and world coincide).
#include <gtest/gtest.h>

#include <vector>

#include "Scripts/UI/Controls/Image.h"
#include "Scripts/UI/Controls/Scrollbar.h"
#include "Scripts/UI/Controls/Slider.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/Tests/UITestWorld.h"

namespace UITests
{
using namespace VeltoEngine::UI;
using VeltoEngine::RectTransform;
using VeltoEngine::Vector2;

class UIValueControlTest : public UIWorldTest
{
protected:
    void SetUp() override
    {
        UIWorldTest::SetUp();
        s_System = Add<EventSystem>(*NewObject("system"));
        s_Raised.clear();
    }
    void TearDown() override
    {
        s_System = nullptr;
        UIWorldTest::TearDown();
    }
    // A 200 × 20 track at the origin with a handle child that fills its
    // anchors (pivot at its lower left).
    Ref<Scrollbar> NewScrollbar(SlideDirection direction, float size)
    {
        GameObject* track = NewRectObject("track", nullptr, 200.0f, 20.0f);
        Ref<RectTransform> handle = RectOf(NewRectObject("handle", track, 0.0f, 0.0f));
        Ref<Scrollbar> bar = Add<Scrollbar>(*track);
        bar->set_direction(direction);
        bar->set_size(size);
        bar->set_handleRectTransform(handle);
        Listen(bar->get_onValueChanged());
        return bar;
    }
    // A 200 × 20 slider whose handle (20 wide, centred on its anchor) sits
    // in the slider's own rectangle.
    Ref<Slider> NewSlider()
    {
        GameObject* track = NewRectObject("slider", nullptr, 200.0f, 20.0f);
        Ref<RectTransform> handle = RectOf(NewRectObject("handle", track, 20.0f, 0.0f));
        handle->set_pivot(Vector2(0.5f, 0.5f));
        Ref<Slider> slider = Add<Slider>(*track);
        slider->set_handleRectTransform(handle);
        Listen(slider->get_onValueChanged());
        return slider;
    }
    static void Listen(Ref<FloatValueEvent> event)
    {
        event->AddRuntimeListener(
            VeltoEngine::Events::ListenerAction<float>::FromLambda([](float value) { s_Raised.push_back(value); }));
    }
    static Ref<PointerEvent> Pointer(float x, float y, PointerButton button = PointerButton::Left)
    {
        Ref<PointerEvent> pointer = New<PointerEvent>(s_System);
        pointer->button = button;
        pointer->position = Vector2(x, y);
        return pointer;
    }
    static Ref<AxisMoveEvent> Move(AxisDirection direction)
    {
        Ref<AxisMoveEvent> move = New<AxisMoveEvent>(s_System);
        move->direction = direction;
        return move;
    }

    static inline Ref<EventSystem> s_System;
    static inline std::vector<float> s_Raised;
};

TEST_F(UIValueControlTest, AScrollbarSnapsToItsStepsAndRaisesOnlyForANewSteppedValue)
{
    struct Case
    {
        int32_t steps;
        float stored;
        float reads;
    };
    const Case cases[] = {{5, 0.375f, 0.5f}, {5, 0.625f, 0.5f}, {3, 0.25f, 0.0f}, {0, 0.3f, 0.3f}};
    Ref<Scrollbar> bar = NewScrollbar(SlideDirection::Rightward, 0.2f);
    for (const Case& c : cases)
    {
        bar->set_stepCount(c.steps);
        bar->set_value(c.stored);
        EXPECT_FLOAT_EQ(bar->get_value(), c.reads) << c.steps << " " << c.stored;
    }
    bar->set_stepCount(5);
    bar->set_value(0.5f);
    s_Raised.clear();
    bar->set_value(0.55f);
    EXPECT_TRUE(s_Raised.empty());
    EXPECT_FLOAT_EQ(bar->currentValue, 0.55f);
    // The handle shows the stepped value: 0.5 × (1 − 0.2) of the track.
    EXPECT_FLOAT_EQ(bar->get_handleRectTransform()->get_anchorMin().x, 0.4f);
}

TEST_F(UIValueControlTest, DraggingTheHandleFollowsThePointerUnlessItFillsTheTrack)
{
    Ref<Scrollbar> bar = NewScrollbar(SlideDirection::Rightward, 0.2f);
    bar->OnDragStart(Pointer(20.0f, 10.0f));
    bar->OnDrag(Pointer(100.0f, 10.0f));
    EXPECT_FLOAT_EQ(bar->get_value(), 0.5f);
    EXPECT_EQ(s_Raised, std::vector<float>{0.5f});

    Ref<Scrollbar> full = NewScrollbar(SlideDirection::Rightward, 1.0f);
    full->OnDragStart(Pointer(20.0f, 10.0f));
    full->OnDrag(Pointer(100.0f, 10.0f));
    EXPECT_FLOAT_EQ(full->get_value(), 0.0f);
}

TEST_F(UIValueControlTest, AHeldPressOnTheTrackPagesTowardsThePointerOncePerFrame)
{
    struct Case
    {
        const char* what;
        SlideDirection direction;
        float pressX;
    };
    // Both presses lie where the value 0.8 puts the handle; a reversed bar
    // starts at the right end and must page leftwards, towards the pointer.
    const Case cases[] = {{"rightward", SlideDirection::Rightward, 150.0f},
                          {"leftward", SlideDirection::Leftward, 50.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Ref<Scrollbar> bar = NewScrollbar(c.direction, 0.2f);
        s_Raised.clear();
        Ref<PointerEvent> press = Pointer(c.pressX, 10.0f);
        bar->OnPointerDown(press);
        EXPECT_FLOAT_EQ(bar->get_value(), 0.2f); // the first page at once
        for (int32_t frame = 0; frame < 5; ++frame)
            RunUIFrame();
        EXPECT_NEAR(bar->get_value(), 0.8f, 1e-5f);
        EXPECT_EQ(s_Raised.size(), 4u);
        bar->OnPointerUp(press);
    }

    // Another button neither selects nor pages.
    Ref<Scrollbar> bar = NewScrollbar(SlideDirection::Rightward, 0.2f);
    bar->OnPointerDown(Pointer(150.0f, 10.0f, PointerButton::Right));
    RunUIFrame();
    EXPECT_FLOAT_EQ(bar->get_value(), 0.0f);
    EXPECT_NE(InstanceIDOf(s_System->get_SelectedObject()), InstanceIDOf(bar->get_gameObject()));
}

TEST_F(UIValueControlTest, MoveEventsStepAlongTheAxisOnly)
{
    Ref<Scrollbar> bar = NewScrollbar(SlideDirection::Rightward, 0.2f);
    bar->OnMove(Move(AxisDirection::Right));
    EXPECT_FLOAT_EQ(bar->get_value(), 0.1f);
    Ref<Scrollbar> reversed = NewScrollbar(SlideDirection::Downward, 0.2f);
    reversed->OnMove(Move(AxisDirection::Down));
    EXPECT_FLOAT_EQ(reversed->get_value(), 0.1f);

    Ref<Slider> slider = NewSlider();
    slider->OnMove(Move(AxisDirection::Right));
    EXPECT_FLOAT_EQ(slider->get_value(), 0.1f);
    slider->OnMove(Move(AxisDirection::Up)); // across the axis: navigation only
    EXPECT_FLOAT_EQ(slider->get_value(), 0.1f);
}

TEST_F(UIValueControlTest, ASliderClampsRoundsAndJumpsToAPressOffItsHandle)
{
    Ref<Slider> slider = NewSlider();
    slider->set_upperLimit(10.0f);
    slider->set_integersOnly(true);
    slider->set_value(2.5f);
    EXPECT_FLOAT_EQ(slider->get_value(), 2.0f);
    slider->set_value(3.5f);
    EXPECT_FLOAT_EQ(slider->get_value(), 4.0f);
    s_Raised.clear();
    slider->set_upperLimit(3.0f);
    EXPECT_FLOAT_EQ(slider->get_value(), 3.0f);
    EXPECT_EQ(s_Raised, std::vector<float>{3.0f});

    slider->set_lowerLimit(3.0f);
    EXPECT_FLOAT_EQ(slider->get_valueFraction(), 0.0f);
    EXPECT_FLOAT_EQ(slider->get_handleRectTransform()->get_anchorMin().x, 0.0f);

    Ref<Slider> free = NewSlider();
    free->OnPointerDown(Pointer(150.0f, 10.0f));
    EXPECT_FLOAT_EQ(free->get_value(), 0.75f);
    free->OnPointerDown(Pointer(153.0f, 10.0f)); // on the handle: no jump
    EXPECT_FLOAT_EQ(free->get_value(), 0.75f);
    free->OnDrag(Pointer(53.0f, 10.0f)); // keeps the press's offset on the handle
    EXPECT_FLOAT_EQ(free->get_value(), 0.25f);
}

// A fill in an image's Fill draw mode shows the value by its fill fraction
// and keeps its rectangle full; any other image is stretched.
TEST_F(UIValueControlTest, AFillImageInFillModeTakesTheValueAsItsFraction)
{
    for (const bool fillMode : {true, false})
    {
        SCOPED_TRACE(fillMode ? "fill mode" : "whole image");
        GameObject* track = NewRectObject("slider", nullptr, 200.0f, 20.0f);
        GameObject* fill = NewRectObject("fill", track, 0.0f, 0.0f);
        Ref<Image> image = Add<Image>(*fill);
        image->set_DrawMode(fillMode ? ImageDrawMode::Fill : ImageDrawMode::Whole);
        Ref<Slider> slider = Add<Slider>(*track);
        slider->set_fillRectTransform(RectOf(fill));
        slider->set_value(0.3f);
        Ref<RectTransform> fillRect = slider->get_fillRectTransform();
        EXPECT_FLOAT_EQ(fillRect->get_anchorMax().x, fillMode ? 1.0f : 0.3f);
        EXPECT_FLOAT_EQ(image->get_FillFraction(), fillMode ? 0.3f : 1.0f);

        // An animation that wrote the value shows it: the shown fraction
        // comes from the image, so nothing is raised when nothing moved.
        s_Raised.clear();
        Listen(slider->get_onValueChanged());
        slider->OnDidApplyAnimationProperties();
        EXPECT_TRUE(s_Raised.empty());
    }
}
} // namespace UITests
