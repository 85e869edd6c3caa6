/*
 * Drives the screen manager and compares its answers with the shared screen state and the free
 * functions that read it, since both views have to agree. The fixture resets that state before it
 * creates the manager and again after it releases it, so nothing carries over between tests. The
 * allowed orientations are read from ScreenTestSetting, installed through ShellServiceRecorders.
 * The cursor test needs no manager and works on the global cursor record alone.
 */
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/Tests/ShellServiceRecorders.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellHooks.h"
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
    // Valid only between SetUp and TearDown, while the manager exists.
    ScreenManager& Screen() { return *ScreenManagerInstance(); }
};

TEST_F(ScreenManagerTest, SleepTimeoutFollowsTheIdleTimer)
{
    // Each pair is the value set and the value read back. -1 forbids sleep and is returned as it
    // is; 0 and 30 both allow sleep and read back as 15, so the number of seconds asked for is not
    // kept.
    const std::pair<int32_t, int32_t> cases[] = {{-1, -1}, {0, 15}, {30, 15}};
    for (const auto& c : cases)
    {
        Screen().SetSleepTimeout(c.first);
        EXPECT_EQ(Screen().GetSleepTimeout(), c.second) << c.first;
        EXPECT_EQ(IsScreenSleepAllowed(), c.first != -1) << c.first;
    }
}

TEST_F(ScreenManagerTest, ARequestedPortraitSizeTurnsOnALandscapeSurface)
{
    Screen().SetRequestedResolution(640, 960, -1, -1);
    // The surface is wider than tall, so the request of 640 by 960 is turned to 960 by 640.
    // Orientation 3 already agrees with that shape and comes back unchanged.
    EXPECT_EQ(UpdateScreenSizeAndOrientation(1334, 750, 3), 3);
    EXPECT_EQ(Screen().GetWidth(), 960);
    EXPECT_EQ(Screen().GetHeight(), 640);
    EXPECT_EQ(Screen().GetCurrentResolution().refreshRate, 60);
}

TEST_F(ScreenManagerTest, AutomaticRotationIsRequestedWithoutSwapping)
{
    Screen().SetRequestedResolution(640, 960, -1, -1);
    // 5 asks for automatic rotation. It names no fixed shape to turn the size to, so the request
    // stays 640 by 960.
    Screen().RequestOrientation(5);
    EXPECT_TRUE(IsAutorotationRequested());
    EXPECT_TRUE(IsOrientationChangePending());
    EXPECT_EQ(GetScreenState().requestedWidth, 640);
    EXPECT_EQ(GetScreenState().requestedHeight, 960);
}

TEST_F(ScreenManagerTest, AllowedBitsPermitOrientationsAndDefaultsMapToCodes)
{
    // Mask bits and orientation codes are numbered differently: bit 4 permits code 3, and in the
    // settings test below bit 8 permits code 4.
    Screen().SetAllowedOrientation(4, true);
    EXPECT_TRUE(Screen().IsOrientationPermitted(3));
    EXPECT_TRUE(OrientationPermitted(3));
    Screen().SetAllowedOrientation(4, false);
    EXPECT_FALSE(Screen().IsOrientationPermitted(3));
    EXPECT_FALSE(OrientationPermitted(3));

    // Indexed by the setting. Settings 2 and 3 give codes 4 and 3, crossed over, and setting 4
    // gives 5, automatic rotation.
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
// The four autorotation flags: portrait and landscape right allowed, the
// other two not; g_ScreenTestNoUpsideDown leaves the upside-down flag out.
bool g_ScreenTestNoUpsideDown = false;
// The return value is 0 both for a flag that is off and for a name that is not there; only found
// tells them apart.
int32_t ScreenTestSetting(const char* name, bool* found)
{
    const std::pair<std::string, int32_t> settings[] = {{"allowedAutorotateToPortrait", 1},
                                                        {"allowedAutorotateToPortraitUpsideDown", 0},
                                                        {"allowedAutorotateToLandscapeRight", 1},
                                                        {"allowedAutorotateToLandscapeLeft", 0}};
    *found = false;
    for (const auto& setting : settings)
    {
        if (setting.first == name &&
            !(g_ScreenTestNoUpsideDown && setting.first.find("UpsideDown") != std::string::npos))
        {
            *found = true;
            return setting.second;
        }
    }
    return 0;
}

TEST_F(ScreenManagerTest, AllowedOrientationsComeFromThePlayerSettings)
{
    // Starting from all four bits makes both outcomes visible: a mask left alone stays 0xF, and
    // flags that are off clear their bits.
    Screen().SetAllowedOrientation(0xF, true);
    Screen().InitAllowedOrientations(); // no settings: unchanged
    EXPECT_EQ(Screen().GetAllowedOrientationMask(), 0xF);

    ShellServiceRecorders settings;
    settings.setting = &ScreenTestSetting;
    settings.Install();
    Screen().InitAllowedOrientations();
    EXPECT_EQ(Screen().GetAllowedOrientationMask(), 1 | 8);
    EXPECT_EQ(GetScreenState().allowedOrientationMask, 1 | 8);
    EXPECT_TRUE(OrientationPermitted(4));
    EXPECT_FALSE(OrientationPermitted(3));

    // A flag that is not found leaves its bit as it was. From 0xF only bit 4 is cleared, so bit 2
    // survives and the mask is 1 | 2 | 8, which is 11.
    g_ScreenTestNoUpsideDown = true;
    Screen().SetAllowedOrientation(0xF, true);
    Screen().InitAllowedOrientations();
    EXPECT_EQ(Screen().GetAllowedOrientationMask(), 1 | 2 | 8);
    g_ScreenTestNoUpsideDown = false;
}

TEST(CursorRecordTest, DefaultCursorIsAlsoTheCurrentOneAndMarksAChange)
{
    // The record is global to the process, so the test starts from a fresh one and puts a fresh
    // one back at the end. Mode and current texture then get values other than 0, so that their
    // reset shows.
    GetCursorRecord() = CursorRecord();
    GetCursorRecord().mode = 2;
    GetCursorRecord().currentTexture = 55;
    SetDefaultCursor(nullptr, Vector2f(1.5f, 2.5f));
    const CursorRecord& cursor = GetCursorRecord();
    EXPECT_EQ(cursor.mode, 0);
    EXPECT_EQ(cursor.defaultTexture, 0);
    EXPECT_EQ(cursor.currentTexture, 0);
    EXPECT_EQ(cursor.defaultHotspot.x, 1.5f);
    EXPECT_EQ(cursor.currentHotspot.y, 2.5f);
    EXPECT_TRUE(cursor.changed);
    GetCursorRecord() = CursorRecord();
}
} // namespace
