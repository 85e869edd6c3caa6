/*
 * Puts a full-screen view over the window at launch, works out which launch image belongs to the
 * device, and manages a separate activity indicator. ShowSplashScreen gathers screen size, scale
 * and supported orientations into a query, from which LaunchImageFileName composes the name to
 * look up in the bundle. Both views are owned by globals here, and those pointers also serve as
 * the shown or hidden state.
 */
#include "Classes/UI/SplashScreen.h"

#include <cstdio>
#include <memory>

#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Platform/kit/Bundle.h"
#include "Platform/kit/Device.h"
#include "Platform/kit/View.h"
#include "Runtime/platform/ShellInterface.h"

namespace
{
std::unique_ptr<kit::View> g_Splash;
std::unique_ptr<kit::View> g_Indicator;
std::string g_SplashImagePath;

// A missing key, or a value that is not a list of strings, counts as not supported.
bool Supports(const std::string& orientation)
{
    const kit::InfoValue* value = kit::Bundle::Main().Find("UISupportedInterfaceOrientations");
    if (value == nullptr || !std::holds_alternative<std::vector<std::string>>(*value))
        return false;
    for (const auto& item : std::get<std::vector<std::string>>(*value))
        if (item == orientation)
            return true;
    return false;
}
} // namespace

// Empty unless the splash rotates. An orientation the app does not support falls back to the
// supported one: orientation 3 in a portrait-only app gives "-Portrait". With neither supported
// the result is "-Landscape".
std::string OrientationSuffix(const LaunchImageQuery& q)
{
    if (!q.rotatingSplash)
        return "";
    if ((q.orientation == 1 || q.orientation == 2) && q.portraitSupported)
        return "-Portrait";
    if ((q.orientation == 3 || q.orientation == 4) && q.landscapeSupported)
        return "-Landscape";
    return q.portraitSupported ? "-Portrait" : "-Landscape";
}

std::string LaunchImageFileName(const LaunchImageQuery& q)
{
    std::string version = q.iOS7OrLater ? "-700" : "";
    const std::string orientation = OrientationSuffix(q);
    // Pads stop at 2 and phones at 3, so a larger screen scale still yields a known suffix.
    const double capped = q.screenScale > (q.idiom == 1 ? 2.0 : 3.0) ? (q.idiom == 1 ? 2.0 : 3.0) : q.screenScale;
    std::string scale = capped > 2.0 ? "@3x" : capped > 1.0 ? "@2x" : "";
    char name[128];
    if (q.idiom == 1)
    {
        // For example "LaunchImage-700-Landscape@2x~ipad" for a landscape pad at scale 2.
        std::snprintf(name, sizeof name, "LaunchImage%s%s%s~ipad", version.c_str(), orientation.c_str(), scale.c_str());
        return name;
    }
    std::string size;
    // Just these three exact heights add a size part; other phones get none. The two larger ones
    // also replace the version part, so 736 points at scale 3 in portrait gives
    // "LaunchImage-800-Portrait-736h@3x" when the splash rotates.
    if (q.screenPoints == 568.0)
        size = "-568h";
    else if (q.screenPoints == 667.0)
    {
        size = "-667h";
        version = "-800";
        // Keeps the 667 point name at "@2x" even when the screen reports scale 3.
        if (q.screenScale > 2.0)
            scale = "@2x";
    }
    else if (q.screenPoints == 736.0)
    {
        size = "-736h";
        version = "-800";
    }
    std::snprintf(name, sizeof name, "LaunchImage%s%s%s%s", version.c_str(), orientation.c_str(), size.c_str(),
                  scale.c_str());
    return name;
}

void ShowSplashScreen(kit::Window* window)
{
    if (window == nullptr)
        return;
    const kit::DeviceProfile& device = kit::CurrentDevice();
    kit::Screen* screen = kit::ScreenList::Instance().MainScreen();
    const double points =
        screen->Bounds().width > screen->Bounds().height ? screen->Bounds().width : screen->Bounds().height;
    LaunchImageQuery query;
    query.idiom = device.idiom;
    query.screenPoints = points;
    query.screenScale = screen->Scale();
    query.iOS7OrLater = ShellFlags().iOS7OrLater;
    // On idiom 0 the splash rotates only at 736 points; on other idioms it does so at every size.
    query.rotatingSplash = device.idiom != 0 || points == 736.0;
    query.portraitSupported =
        Supports("UIInterfaceOrientationPortrait") || Supports("UIInterfaceOrientationPortraitUpsideDown");
    query.landscapeSupported =
        Supports("UIInterfaceOrientationLandscapeLeft") || Supports("UIInterfaceOrientationLandscapeRight");
    // Judged from the bounds alone, so it is either 3 or 1, and a square screen counts as
    // portrait.
    query.orientation = screen->Bounds().width > screen->Bounds().height ? 3 : 1;
    g_Splash = std::make_unique<kit::View>(screen->Bounds());
    g_Splash->SetContentScaleFactor(screen->Scale());
    window->AddSubview(g_Splash.get());
    window->BringSubviewToFront(g_Splash.get());
    // Sizes are passed in pixels, with fractions cut off: 375 by 667 points at scale 2 is 750 by
    // 1334.
    UpdateScreenSizeAndOrientation(static_cast<uint32_t>(screen->Bounds().width * screen->Scale()),
                                   static_cast<uint32_t>(screen->Bounds().height * screen->Scale()), query.orientation);
    // A missing image leaves the splash empty.
    g_SplashImagePath = kit::Bundle::Main().PathForResource(LaunchImageFileName(query), "png");
}

void HideSplashScreen()
{
    // Detached before it is freed, because the window was given only a raw pointer.
    if (g_Splash)
        g_Splash->RemoveFromSuperview();
    g_Splash.reset();
}

bool IsSplashScreenShown()
{
    return g_Splash != nullptr;
}

void ShowActivityIndicator(kit::View* parent, int32_t style)
{
    // An indicator already up is kept, even if another parent is passed, and a negative style
    // shows nothing.
    if (g_Indicator || style < 0 || parent == nullptr)
        return;
    // A view of no size at the parent's centre: 160, 240 in a parent of 320 by 480.
    g_Indicator = std::make_unique<kit::View>(kit::Rect{parent->Bounds().width / 2, parent->Bounds().height / 2, 0, 0});
    parent->AddSubview(g_Indicator.get());
}

void HideActivityIndicator()
{
    if (g_Indicator)
        g_Indicator->RemoveFromSuperview();
    g_Indicator.reset();
}

bool IsActivityIndicatorShown()
{
    return g_Indicator != nullptr;
}
