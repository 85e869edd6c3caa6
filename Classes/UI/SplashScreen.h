#pragma once
// The launch image shown between launch and the first frame, turned with the
// device; and the loading activity indicator over it. Main thread only.
#include <cstdint>
#include <string>

namespace kit
{
class Window;
class View;
} // namespace kit

struct LaunchImageQuery
{
    int32_t idiom = 0;           // 0 phone, 1 pad
    double screenPoints = 667.0; // the larger of the main screen's bounds
    double screenScale = 2.0;
    bool iOS7OrLater = true;
    bool rotatingSplash = false;
    bool portraitSupported = true;
    bool landscapeSupported = true;
    int32_t orientation = 1;
};
// The launch image's file name (type "png") for the device and orientation.
std::string LaunchImageFileName(const LaunchImageQuery& query);
std::string OrientationSuffix(const LaunchImageQuery& query);

void ShowSplashScreen(kit::Window* window);
void HideSplashScreen();
bool IsSplashScreenShown();
void ShowActivityIndicator(kit::View* parent, int32_t style);
void HideActivityIndicator();
bool IsActivityIndicatorShown();
