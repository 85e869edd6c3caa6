/*
 * Feeds touch and acceleration events into the static TouchTable and checks what it publishes.
 * Send() hands over the changed touches together with the event's whole set, UpdatePhases() marks
 * the frame boundary at which phases become visible, and Published() reads one entry back.
 * Expected positions rest on a view of 320 x 480 points filling a 640 x 960 pixel screen. The
 * table is static state shared by the tests, so the fixture initializes it before a test and shuts
 * it down afterwards.
 */
#include "Runtime/platform/TouchTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellOwnerServices.h"

namespace
{
// A 320 x 480 point view on a 640 x 960 pixel screen.
int g_TouchTableView = 0;

class TouchTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetScreenState();
        GetScreenState().width = 640;
        GetScreenState().height = 960;
        TouchTable::Initialize();
        // In this mode a touch is located in its own view, here at two pixels per point in both
        // directions.
        TouchTable::SetViewTouchProcessing(&g_TouchTableView, 2);
    }
    void TearDown() override
    {
        TouchTable::Shutdown();
        ResetScreenState();
    }

    // A negative px or py stands for no earlier position: the previous coordinate then equals the
    // current one and the touch carries no movement of its own.
    static PlatformTouch Make(uint64_t id, int32_t phase, float x, float y, double time, float px = -1, float py = -1)
    {
        PlatformTouch t;
        t.id = id;
        t.view = &g_TouchTableView;
        t.phase = phase;
        t.timestamp = time;
        t.x = x;
        t.y = y;
        t.previousX = px < 0 ? x : px;
        t.previousY = py < 0 ? y : py;
        t.viewWidth = 320;
        t.viewHeight = 480;
        return t;
    }
    // One event whose touches are also the event's whole set.
    static void Send(std::vector<PlatformTouch> touches, std::vector<PlatformTouch> others = {})
    {
        // The table treats a tracked finger that is absent from the event's set as stale, so
        // fingers that merely rest have to be passed as others.
        std::vector<PlatformTouch> all = touches;
        all.insert(all.end(), others.begin(), others.end());
        TouchTable::ProcessTouchEvents(touches.data(), touches.size(), all.data(), all.size());
    }
    static Touch Published(uint32_t index)
    {
        Touch touch;
        // The fill pattern makes a member that GetTouch() did not write stand out, where a zeroed
        // struct could pass for a valid result.
        std::memset(&touch, 0xCD, sizeof touch);
        EXPECT_TRUE(TouchTable::GetTouch(index, touch));
        return touch;
    }
};

TEST_F(TouchTableTest, FingerThatBeginsAndEndsBetweenFramesIsPublishedAsBeganThenEnded)
{
    Send({Make(1, 0, 10, 10, 1.0)});
    // Both events arrive before the first UpdatePhases(). The end has to wait one frame, since a
    // touch publishes one phase per frame and the begin would otherwise be lost.
    Send({Make(1, kTouchEnded, 30, 10, 1.01, 10, 10)});
    TouchTable::UpdatePhases();
    ASSERT_EQ(TouchTable::GetTouchCount(), 1u);
    EXPECT_EQ(Published(0).phase, kTouchBegan);

    TouchTable::UpdatePhases();
    ASSERT_EQ(TouchTable::GetTouchCount(), 1u);
    const Touch ended = Published(0);
    EXPECT_EQ(ended.phase, kTouchEnded);
    // The end event came 20 points to the right of the begin, yet the ended touch is expected to
    // report no movement.
    EXPECT_EQ(ended.deltaX, 0.0f);
    EXPECT_EQ(ended.deltaY, 0.0f);

    TouchTable::UpdatePhases();
    EXPECT_EQ(TouchTable::GetTouchCount(), 0u);
}

TEST_F(TouchTableTest, MovesInOneFrameSumAndAQuietFingerIsStationary)
{
    Send({Make(1, 0, 10, 10, 1.0)});
    TouchTable::UpdatePhases();
    Send({Make(1, kTouchStationary, 10, 10, 1.01)});
    Send({Make(1, kTouchMoved, 11, 10, 1.02, 10, 10)});
    Send({Make(1, kTouchMoved, 13, 11, 1.03, 11, 10)});
    Send({Make(1, kTouchMoved, 14, 11, 1.05, 13, 11)});
    TouchTable::UpdatePhases();
    Touch moved = Published(0);
    EXPECT_EQ(moved.phase, kTouchMoved);  // a move after a stationary event in one frame
    EXPECT_FLOAT_EQ(moved.deltaX, 8.0f);  // 4 points right, 2 pixels per point
    EXPECT_FLOAT_EQ(moved.deltaY, -2.0f); // 1 point down: y grows upwards on screen
    // Measured from the begin at 1.0 to the last move at 1.05, not between the last two events.
    EXPECT_NEAR(moved.deltaTime, 0.05f, 1e-6f);
    // x is 14 points times 2; y is 11 points times 2, subtracted from the screen height of 960.
    // The raw position stays in points.
    EXPECT_FLOAT_EQ(moved.positionX, 28.0f);
    EXPECT_FLOAT_EQ(moved.positionY, 960.0f - 22.0f);
    EXPECT_FLOAT_EQ(moved.rawPositionX, 14.0f);

    TouchTable::UpdatePhases();
    const Touch quiet = Published(0);
    EXPECT_EQ(quiet.phase, kTouchStationary);
    EXPECT_EQ(quiet.deltaX, 0.0f);
    EXPECT_EQ(quiet.deltaY, 0.0f);
}

TEST_F(TouchTableTest, FingerIdsAreSlotsAndPublishedIndicesAreDense)
{
    Send({Make(1, kTouchBegan, 1, 1, 1.0), Make(2, kTouchBegan, 2, 2, 1.0), Make(3, kTouchBegan, 3, 3, 1.0)});
    TouchTable::UpdatePhases();
    Send({Make(2, kTouchEnded, 2, 2, 1.1)},
         {Make(1, kTouchStationary, 1, 1, 1.1), Make(3, kTouchStationary, 3, 3, 1.1)});
    TouchTable::UpdatePhases(); // publishes the end and frees slot 1
    TouchTable::UpdatePhases();
    ASSERT_EQ(TouchTable::GetTouchCount(), 2u);
    // The three fingers took slots 0, 1 and 2. Index 1 now leads to slot 2, because published
    // indices skip the freed slot while the remaining fingers keep their ids.
    EXPECT_EQ(Published(0).fingerId, 0);
    EXPECT_EQ(Published(1).fingerId, 2);
    Touch untouched;
    // A refused index must leave the caller's struct alone; four untouched 0x5A bytes read back as
    // 0x5A5A5A5A.
    std::memset(&untouched, 0x5A, sizeof untouched);
    EXPECT_FALSE(TouchTable::GetTouch(2, untouched));
    EXPECT_EQ(untouched.fingerId, 0x5A5A5A5A);
}

TEST_F(TouchTableTest, TheHundredAndTwentyNinthTouchIsRefusedAndLogged)
{
    std::vector<PlatformTouch> touches;
    // The table holds 128 touches, so ids 1 to 128 fit and the last one is refused with a single
    // log line.
    for (uint64_t id = 1; id <= 129; ++id)
        touches.push_back(Make(id, kTouchBegan, 5, 5, 1.0));
    ScopedLogCapture log;
    Send(touches);
    EXPECT_EQ(log.Count("Out of free touches!"), 1u);
    TouchTable::UpdatePhases();
    EXPECT_EQ(TouchTable::GetTouchCount(), 128u);
}

TEST_F(TouchTableTest, TouchMissingFromTheEventIsCancelledAsStale)
{
    Send({Make(1, kTouchBegan, 5, 5, 1.0), Make(2, kTouchBegan, 6, 6, 1.0)});
    TouchTable::UpdatePhases();
    ScopedLogCapture log;
    Send({Make(1, kTouchMoved, 7, 5, 1.1, 5, 5)}); // touch 2 is not in the event's set
    EXPECT_EQ(log.Count("Stale touch detected!"), 1u);
    TouchTable::UpdatePhases();
    EXPECT_EQ(Published(0).phase, kTouchMoved);
    EXPECT_EQ(Published(1).phase, kTouchCancelled);
    // The cancelled touch is published for one frame and then leaves the table, while touch 1
    // remains.
    TouchTable::UpdatePhases();
    EXPECT_EQ(TouchTable::GetTouchCount(), 1u);
}

TEST_F(TouchTableTest, ViewRulesAndPointConversion)
{
    float x = -1, y = -1;
    // The conversion scales by screen size over view size and flips y: the view corner (0, 0)
    // becomes (0, 960) and the opposite corner (320, 480) becomes (640, 0).
    ConvertViewPointToScreen(0, 0, 320, 480, &x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 960.0f);
    ConvertViewPointToScreen(320, 480, 320, 480, &x, &y);
    EXPECT_EQ(x, 640.0f);
    EXPECT_EQ(y, 0.0f);
    ConvertViewPointToScreen(10, 10, 0, 0, &x, &y); // a view without size
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);

    TouchTable::SetViewTouchProcessing(&g_TouchTableView, 0);
    Send({Make(1, kTouchBegan, 5, 5, 1.0)});
    TouchTable::UpdatePhases();
    EXPECT_EQ(TouchTable::GetTouchCount(), 0u);

    // Mode 1 locates the touch in the main view (here twice the size).
    TouchTable::SetViewTouchProcessing(&g_TouchTableView, 1);
    TouchTable::SetMainViewLocator(
        [](const PlatformTouch& t, float* lx, float* ly, float* px, float* py, float* w, float* h)
        {
            *lx = t.x;
            *ly = t.y;
            *px = t.previousX;
            *py = t.previousY;
            *w = 640;
            *h = 960;
        });
    Send({Make(2, kTouchBegan, 320, 480, 1.0)});
    TouchTable::UpdatePhases();
    // The locator is static state and would otherwise stay set for later tests.
    TouchTable::SetMainViewLocator(nullptr);
    ASSERT_EQ(TouchTable::GetTouchCount(), 1u);
    // The located view is as large as the screen, so the scale is 1: x stays 320 and y is 960
    // minus 480. Mode 2 would have given 640 and 0.
    EXPECT_EQ(Published(0).positionX, 320.0f);
    EXPECT_EQ(Published(0).positionY, 480.0f);
}

TEST_F(TouchTableTest, ShutdownEmptiesTheTablesAndStopsOrientationNotifications)
{
    struct RecordingView final : IShellViewService
    {
        int32_t GetDeviceOrientation() override { return 0; }
        void StopDeviceOrientationNotifications() override { ++stops; }
        bool IsMultipleTouchEnabled() override { return false; }
        void SetMultipleTouchEnabled(bool) override {}
        int stops = 0;
    } view;
    ShellViewServiceSlot().Register(&view);
    Send({Make(1, 0, 10, 10, 1.0)});
    TouchTable::AddAccelerationSample(1, 2, 3, 1.0);
    TouchTable::UpdatePhases();
    ASSERT_EQ(TouchTable::GetTouchCount(), 1u);

    TouchTable::Shutdown();
    // Unregistered before view goes out of scope and before TearDown() calls Shutdown() again.
    ShellViewServiceSlot().Unregister(&view);
    EXPECT_EQ(view.stops, 1);
    EXPECT_EQ(TouchTable::GetTouchCount(), 0u);
    float last[3] = {-1, -1, -1};
    TouchTable::GetLastAcceleration(last);
    EXPECT_EQ(last[0], 0.0f);
}

TEST_F(TouchTableTest, AccelerationSamplesKeepOneHundredTwentyPerFrameAndTheLastValue)
{
    // The 121st sample no longer fits in the frame's array of 120, but it still becomes the last
    // acceleration.
    for (int i = 1; i <= 121; ++i)
        TouchTable::AddAccelerationSample(static_cast<float>(i), 0, 0, 1.0 + i * 0.01);
    const auto samples = TouchTable::GetAccelerationSamples();
    ASSERT_EQ(samples.size(), 120u);
    EXPECT_EQ(samples[0].deltaTime, 0.0f); // the first sample after start
    EXPECT_NEAR(samples[1].deltaTime, 0.01f, 1e-6f);
    float last[3];
    TouchTable::GetLastAcceleration(last);
    EXPECT_EQ(last[0], 121.0f);

    TouchTable::UpdatePhases(); // a new frame starts the array again
    TouchTable::AddAccelerationSample(1, 2, 3, 3.0);
    EXPECT_EQ(TouchTable::GetAccelerationSamples().size(), 1u);
}

TEST_F(TouchTableTest, TheFirstSampleAfterARestartHasNoStep)
{
    TouchTable::AddAccelerationSample(1, 0, 0, 5.0);
    // Either function has to empty the array and forget the previous timestamp. In the first pass
    // the samples lie at 5.0 and 9.0, so a kept timestamp would give a step of 4.
    for (void (*restart)() : {&TouchTable::Initialize, &TouchTable::Shutdown})
    {
        restart();
        TouchTable::AddAccelerationSample(2, 0, 0, 9.0);
        const auto samples = TouchTable::GetAccelerationSamples();
        ASSERT_EQ(samples.size(), 1u);
        EXPECT_EQ(samples[0].deltaTime, 0.0f) << "not the four idle seconds";
    }
}

TEST_F(TouchTableTest, SamplesFromAnotherThreadAreSerialised)
{
    std::thread sensor(
        []
        {
            // Each sample has three equal components, so a reader that caught a half-written one
            // would see them differ.
            for (int i = 0; i < 1000; ++i)
                TouchTable::AddAccelerationSample(static_cast<float>(i), static_cast<float>(i), static_cast<float>(i),
                                                  i);
        });
    for (int i = 0; i < 1000; ++i)
    {
        float xyz[3];
        TouchTable::GetLastAcceleration(xyz);
        ASSERT_EQ(xyz[0], xyz[1]);
        ASSERT_EQ(xyz[1], xyz[2]);
    }
    sensor.join();
}
} // namespace
