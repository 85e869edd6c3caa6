#include "Runtime/platform/ScreenManager.h"

#include <gtest/gtest.h>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellInterface.h"

namespace
{
class ScreenManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetScreenState();
        CreateScreenManager();
    }
    void TearDown() override
    {
        ReleaseScreenManager();
        ResetScreenState();
    }
    ScreenManager& Screen() { return *ScreenManagerInstance(); }
};

TEST_F(ScreenManagerTest, SleepTimeoutFollowsTheIdleTimer)
{
    const std::pair<int32_t, int32_t> cases[] = {{-1, -1}, {0, 15}, {30, 15}};
    for (const auto& c : cases)
    {
        Screen().SetSleepTimeout(c.first);
        EXPECT_EQ(Screen().GetSleepTimeout(), c.second) << c.first;
    }
}

TEST_F(ScreenManagerTest, ARequestedPortraitSizeTurnsOnALandscapeSurface)
{
    Screen().SetRequestedResolution(640, 960, -1, -1);
    EXPECT_EQ(UpdateScreenSizeAndOrientation(1334, 750, 3), 3);
    EXPECT_EQ(Screen().GetWidth(), 960);
    EXPECT_EQ(Screen().GetHeight(), 640);
    EXPECT_EQ(Screen().GetCurrentResolution().refreshRate, 60);
}

TEST_F(ScreenManagerTest, AutomaticRotationIsRequestedWithoutSwapping)
{
    Screen().SetRequestedResolution(640, 960, -1, -1);
    Screen().RequestOrientation(5);
    EXPECT_TRUE(IsAutorotationRequested());
    EXPECT_TRUE(IsOrientationChangePending());
    EXPECT_EQ(GetScreenState().requestedWidth, 640);
    EXPECT_EQ(GetScreenState().requestedHeight, 960);
}

TEST_F(ScreenManagerTest, AllowedBitsPermitOrientationsAndDefaultsMapToCodes)
{
    Screen().SetAllowedOrientation(4, true);
    EXPECT_TRUE(Screen().IsOrientationPermitted(3));
    EXPECT_TRUE(OrientationPermitted(3));
    Screen().SetAllowedOrientation(4, false);
    EXPECT_FALSE(Screen().IsOrientationPermitted(3));
    EXPECT_FALSE(OrientationPermitted(3));

    const int32_t wanted[] = {1, 2, 4, 3, 5};
    for (int32_t setting = 0; setting <= 4; ++setting)
    {
        Screen().RequestDefaultOrientation(setting);
        EXPECT_EQ(GetScreenState().requestedOrientation, wanted[setting]) << setting;
    }
    ScopedLogCapture log;
    Screen().SetScreenOrientation(2);
    EXPECT_EQ(log.ConsoleText(), "DO NOT CALL ScreenManagerIPhone::SetScreenOrientation\n");
    EXPECT_FALSE(Screen().HasPendingScreenChange());
}
} // namespace
