#include "Platform/kit/SimulatedTilt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/kit/Application.h"
#include "Platform/kit/GameController.h"

namespace
{
class SimulatedTiltTest : public testing::Test
{
protected:
    void SetUp() override
    {
        tilt.Reset();
        tilt.Install();
        manager.StartAccelerometerUpdates(&queue,
                                          [this](const kit::AccelerometerData& sample)
                                          {
                                              std::lock_guard<std::mutex> lock(m_Lock);
                                              m_Samples.push_back(sample);
                                          });
    }
    void TearDown() override
    {
        manager.StopAccelerometerUpdates();
        queue.WaitUntilAllOperationsAreFinished(); // its operations write into this fixture
        tilt.Reset();
        tilt.Uninstall();
    }

    std::vector<kit::AccelerometerData> Samples()
    {
        queue.WaitUntilAllOperationsAreFinished();
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Samples;
    }

    static void ExpectReading(const kit::MotionVector& reading, double x, double y, double z)
    {
        EXPECT_NEAR(reading.x, x, 1e-6);
        EXPECT_NEAR(reading.y, y, 1e-6);
        EXPECT_NEAR(reading.z, z, 1e-6);
    }

    kit::SimulatedTilt& tilt = kit::SimulatedTilt::Instance();
    kit::OperationQueue queue;
    kit::MotionManager manager;

private:
    std::mutex m_Lock;
    std::vector<kit::AccelerometerData> m_Samples;
};

TEST_F(SimulatedTiltTest, KeysDeliverOneSamplePerChangeAndLevelOffWhenReleased)
{
    EXPECT_TRUE(manager.IsAccelerometerAvailable());
    ExpectReading(tilt.ScreenAcceleration(), 0, 0, -1); // flat on a table
    EXPECT_TRUE(tilt.KeyChanged("[6]", true, 1.0));
    EXPECT_TRUE(tilt.KeyChanged("[6]", true, 1.5)); // held: no new sample
    EXPECT_TRUE(tilt.KeyChanged("[8]", true, 2.0));
    EXPECT_TRUE(tilt.KeyChanged("[6]", false, 3.0));
    EXPECT_TRUE(tilt.KeyChanged("[8]", false, 4.0));
    EXPECT_FALSE(tilt.KeyChanged("6", true, 5.0));

    const std::vector<kit::AccelerometerData> samples = Samples();
    ASSERT_EQ(samples.size(), 4u);
    ExpectReading(samples[0].acceleration, 0.5, 0, -std::sqrt(0.75));
    EXPECT_EQ(samples[0].timestamp, 1.0);
    ExpectReading(samples[1].acceleration, 0.5, 0.5, -std::sqrt(0.5));
    ExpectReading(samples[2].acceleration, 0, 0.5, -std::sqrt(0.75));
    ExpectReading(samples[3].acceleration, 0, 0, -1);
}

TEST_F(SimulatedTiltTest, PartsAddUpWithinTheUnitCircle)
{
    tilt.KeyChanged("[4]", true, 0);
    tilt.SetStickTilt(-1.0, 0.0, 0); // keys and stick together: -1.5 held at -1
    ExpectReading(tilt.ScreenAcceleration(), -1, 0, 0);
    tilt.SetStickTilt(-1.0, 1.0, 0); // a corner: onto the circle
    ExpectReading(tilt.ScreenAcceleration(), -std::sqrt(0.5), std::sqrt(0.5), 0);
    tilt.SetStickTilt(NAN, INFINITY, 0); // a broken reading counts as none
    ExpectReading(tilt.ScreenAcceleration(), -0.5, 0, -std::sqrt(0.75));
}

TEST_F(SimulatedTiltTest, ARightButtonDragTiltsByItsOffsetAndItsReleaseLevels)
{
    const kit::Size view{200, 100};
    tilt.MouseDrag(true, {100, 50}, view, 0);  // press: no tilt yet
    tilt.MouseDrag(true, {150, 25}, view, 1);  // half way right, half way up
    tilt.MouseDrag(true, {900, 50}, view, 2);  // far right: held at 1
    tilt.MouseDrag(false, {900, 50}, view, 3); // released
    tilt.MouseDrag(false, {900, 50}, view, 4); // nothing held: nothing sent
    const std::vector<kit::AccelerometerData> samples = Samples();
    ASSERT_EQ(samples.size(), 3u);
    ExpectReading(samples[0].acceleration, 0.5, 0.5, -std::sqrt(0.5));
    ExpectReading(samples[1].acceleration, 1, 0, 0);
    ExpectReading(samples[2].acceleration, 0, 0, -1);
}

// The shell turns device readings into the content's orientation ((x, y) to
// (-y, x) for 3, (y, -x) for 4, (-x, -y) for 2): the simulated device reading
// must turn back into the tilt the player made on the screen.
TEST_F(SimulatedTiltTest, TheDeviceReadingTurnsBackIntoTheScreensTilt)
{
    kit::Application application(std::make_unique<kit::ApplicationDelegate>());
    tilt.KeyChanged("[6]", true, 0);
    tilt.KeyChanged("[8]", true, 0);
    for (const int orientation : {1, 2, 3, 4})
    {
        application.SetStatusBarOrientation(orientation);
        const kit::MotionVector device = tilt.DeviceAcceleration();
        double x = device.x, y = device.y;
        if (orientation == 2)
            x = -device.x, y = -device.y;
        else if (orientation == 3)
            x = -device.y, y = device.x;
        else if (orientation == 4)
            x = device.y, y = -device.x;
        EXPECT_NEAR(x, 0.5, 1e-9) << orientation;
        EXPECT_NEAR(y, 0.5, 1e-9) << orientation;
    }
    application.SetStatusBarOrientation(3);
    ExpectReading(tilt.DeviceAcceleration(), 0.5, -0.5, -std::sqrt(0.5));
    // The shell's own idea of the content's orientation wins over the status bar's.
    tilt.SetOrientationSource([] { return 2; });
    ExpectReading(tilt.DeviceAcceleration(), -0.5, -0.5, -std::sqrt(0.5));
    tilt.SetOrientationSource(nullptr);
}

TEST_F(SimulatedTiltTest, OnlyTheFirstPadsRightStickTilts)
{
    kit::GameControllers& pads = kit::GameControllers::Instance();
    kit::GameController* first = pads.Connect(true);
    kit::GameController* second = pads.Connect(true);
    second->SetControl("rightx", 1.0f);
    tilt.PadChanged(*second, 0);
    first->SetControl("leftx", 1.0f);
    tilt.PadChanged(*first, 0); // the right stick did not move: no sample
    first->SetControl("righty", -0.5f);
    tilt.PadChanged(*first, 1);
    pads.DisconnectAll();
    const std::vector<kit::AccelerometerData> samples = Samples();
    ASSERT_EQ(samples.size(), 1u);
    ExpectReading(samples[0].acceleration, 0, -0.5, -std::sqrt(0.75));
}

TEST_F(SimulatedTiltTest, NothingIsSentWhileAnotherSourceIsInstalled)
{
    tilt.Uninstall();
    EXPECT_FALSE(manager.IsAccelerometerAvailable());
    tilt.KeyChanged("[6]", true, 0);
    EXPECT_TRUE(Samples().empty());
}
} // namespace
