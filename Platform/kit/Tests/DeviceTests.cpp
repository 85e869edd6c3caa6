#include <gtest/gtest.h>

#include <memory>

#include "Platform/kit/Application.h"
#include "Platform/kit/Device.h"
#include "Platform/kit/View.h"
#include "Platform/kit/test/Host.h"

// A game's settings size the player's default device, whose screen no one
// chose: the main screen takes the points at the device's scale. A screen a
// host chose keeps its size, a size without area is refused, and a host puts
// back the unchosen device it found.
TEST(DeviceTests, OnlyAScreenNoOneChoseTakesTheGamesSize)
{
    const kit::DeviceProfile previous = kit::CurrentDevice();
    const bool previousChosen = kit::DeviceScreenChosen();
    kit::SetCurrentDevice(kit::DeviceProfile(), false);
    kit::ScreenList::Instance().Reset();
    EXPECT_FALSE(kit::DeviceScreenChosen());

    EXPECT_TRUE(kit::SizeUnchosenDeviceScreen(500.0, 300.0));
    const kit::Screen* main = kit::ScreenList::Instance().MainScreen();
    EXPECT_DOUBLE_EQ(main->Bounds().width, 500.0);
    EXPECT_DOUBLE_EQ(main->Bounds().height, 300.0);
    EXPECT_DOUBLE_EQ(main->PixelSize().width, 1000.0);
    EXPECT_DOUBLE_EQ(main->PixelSize().height, 600.0);
    EXPECT_DOUBLE_EQ(kit::CurrentDevice().screenWidth, 500.0); // a screen list reset keeps it
    for (const double side : {0.0, -4.0})
        EXPECT_FALSE(kit::SizeUnchosenDeviceScreen(side, 300.0)) << side;
    EXPECT_DOUBLE_EQ(kit::ScreenList::Instance().MainScreen()->Bounds().width, 500.0);

    {
        kit::DeviceProfile chosen;
        chosen.screenWidth = 400.0;
        chosen.screenHeight = 200.0;
        kit::test::Host host(std::make_unique<kit::ApplicationDelegate>(), chosen);
        EXPECT_TRUE(kit::DeviceScreenChosen());
        EXPECT_FALSE(kit::SizeUnchosenDeviceScreen(640.0, 360.0));
        EXPECT_DOUBLE_EQ(kit::ScreenList::Instance().MainScreen()->Bounds().width, 400.0);
        EXPECT_DOUBLE_EQ(kit::CurrentDevice().screenWidth, 400.0);
    }
    EXPECT_FALSE(kit::DeviceScreenChosen());
    EXPECT_DOUBLE_EQ(kit::CurrentDevice().screenWidth, 500.0);

    kit::SetCurrentDevice(previous, previousChosen);
    kit::ScreenList::Instance().Reset();
}
