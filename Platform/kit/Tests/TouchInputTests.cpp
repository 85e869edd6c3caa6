/*
 * Feeds presses, moves, releases and wheel turns to the shared TouchInput and checks what a
 * recording responder received, then tries a game controller's controls by name. The input is a
 * singleton that outlives each test, so the touch tests reset it at the start, and at the end
 * clear the target and reset it again.
 */
#include "Platform/kit/Touch.h"

#include <gtest/gtest.h>

#include <limits>

#include "Platform/kit/GameController.h"
#include "Platform/kit/View.h"

namespace
{
// Keeps a copy of each event as a pair: first holds the touches that changed, second all fingers
// down at that moment.
struct RecordingResponder : kit::TouchResponder
{
    void HandleTouches(const std::vector<kit::Touch>& changed, const std::vector<kit::Touch>& all) override
    {
        events.push_back({changed, all});
    }
    void HandleScroll(double dx, double dy) override { scrolls.push_back({dx, dy}); }
    std::vector<std::pair<std::vector<kit::Touch>, std::vector<kit::Touch>>> events;
    std::vector<std::pair<double, double>> scrolls;
};

TEST(TouchInputTest, FingersKeepTheirIdsAndEveryEventListsAllFingers)
{
    kit::View view(kit::Rect{0, 0, 320, 480});
    view.SetMultipleTouchEnabled(true);
    RecordingResponder responder;
    kit::TouchInput& input = kit::TouchInput::Instance();
    input.Reset();
    input.SetTarget(&view, &responder);
    input.Press(1, {10, 10}, 1.0);
    input.Press(2, {20, 20}, 1.0);
    input.Press(1, {99, 99}, 1.1); // already down: ignored
    input.Move(1, {15, 10}, 1.2);
    input.Release(7, {0, 0}, 1.3); // unknown: ignored
    input.Release(1, {15, 12}, 1.4);
    // Two presses, one move and one release; the repeated press and the unknown pointer leave no
    // event.
    ASSERT_EQ(responder.events.size(), 4u);
    const kit::Touch& moved = responder.events[2].first[0];
    EXPECT_EQ(moved.phase, kit::kTouchPhaseMoved);
    EXPECT_EQ(moved.previousLocation, (kit::Point{10, 10}));
    // The id set at the press stays with the finger, and the second finger has another.
    EXPECT_EQ(moved.id, responder.events[0].first[0].id);
    EXPECT_NE(moved.id, responder.events[1].first[0].id);
    EXPECT_EQ(responder.events[2].second.size(), 2u);
    EXPECT_EQ(responder.events[3].first[0].phase, kit::kTouchPhaseEnded);
    EXPECT_EQ(input.ActiveCount(), 1u);
    // The view and responder are locals, so the singleton must drop its pointers before they go
    // out of scope.
    input.SetTarget(nullptr, nullptr);
    input.Reset();
}

TEST(TouchInputTest, TheWheelGoesToTheResponderWithoutTouchingTheFingers)
{
    kit::View view(kit::Rect{0, 0, 320, 480});
    RecordingResponder responder;
    kit::TouchInput& input = kit::TouchInput::Instance();
    input.Reset();
    input.Scroll(0.0, 1.0); // no responder yet: dropped
    input.SetTarget(&view, &responder);
    input.Press(1, {10, 10}, 1.0);
    input.Scroll(0.0, -2.0);
    input.Scroll(0.0, 0.0);                                     // no turn
    input.Scroll(0.0, std::numeric_limits<double>::infinity()); // not a turn
    input.Scroll(0.5, 1.0);
    // Of the five scrolls, two arrive: the one before the target was set, the zero one and the
    // infinite one are dropped.
    ASSERT_EQ(responder.scrolls.size(), 2u);
    EXPECT_EQ(responder.scrolls[0], (std::pair<double, double>{0.0, -2.0}));
    EXPECT_EQ(responder.scrolls[1], (std::pair<double, double>{0.5, 1.0}));
    EXPECT_EQ(responder.events.size(), 1u);
    EXPECT_EQ(input.ActiveCount(), 1u);
    input.SetTarget(nullptr, nullptr);
    input.Reset();
}

TEST(TouchInputTest, AViewWithoutMultipleTouchTakesOneFingerAtATime)
{
    kit::View view(kit::Rect{0, 0, 320, 480});
    EXPECT_FALSE(view.IsMultipleTouchEnabled());
    RecordingResponder responder;
    kit::TouchInput& input = kit::TouchInput::Instance();
    input.Reset();
    input.SetTarget(&view, &responder);
    input.Press(1, {10, 10}, 1.0);
    input.Press(2, {20, 20}, 1.0); // a second finger: not delivered
    input.Move(2, {25, 20}, 1.1);  // nor what it does later
    input.Release(2, {25, 20}, 1.2);
    input.Release(1, {10, 10}, 1.3);
    input.Press(2, {30, 30}, 1.4); // the only finger now: taken
    // The press and release of finger 1, then the last press of pointer 2. Its refused press at
    // (20, 20) left no trace, so the third event starts afresh at (30, 30).
    ASSERT_EQ(responder.events.size(), 3u);
    EXPECT_EQ(responder.events[0].second.size(), 1u);
    EXPECT_EQ(responder.events[1].first[0].phase, kit::kTouchPhaseEnded);
    EXPECT_EQ(responder.events[2].first[0].location, (kit::Point{30, 30}));
    input.SetTarget(nullptr, nullptr);
    input.Reset();
}

TEST(GameControllerKitTest, ControlsByNameAndThePauseHandler)
{
    kit::GameController* pad = kit::GameControllers::Instance().Connect(true);
    int pauses = 0;
    pad->SetPausedHandler([&](kit::GameController&) { ++pauses; });
    // SetControl answers whether it knows the name, so "warp" below gives false.
    EXPECT_TRUE(pad->SetControl("a", 1));
    EXPECT_TRUE(pad->SetControl("lefty", -0.5f));
    EXPECT_TRUE(pad->SetControl("pause", 1));
    EXPECT_FALSE(pad->SetControl("warp", 1));
    EXPECT_TRUE(pad->State().a);
    EXPECT_EQ(pad->State().leftY, -0.5f);
    EXPECT_EQ(pauses, 1);
    // The controllers are shared too; a pad left connected would be seen by later tests.
    kit::GameControllers::Instance().Disconnect(pad);
    EXPECT_TRUE(kit::GameControllers::Instance().Controllers().empty());
}
} // namespace
