#include "Runtime/player/PlayerServices.h"

#include <string>

#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/services/Screenshot.h"

namespace
{
void PlayerScreenshotScreenSize(int32_t* width, int32_t* height)
{
    const IPhoneScreenState& screen = GetScreenState();
    *width = screen.width;
    *height = screen.height;
}

void PlayerRequestScreenshot(const std::string& path, int32_t sizeFactor)
{
    core::string text(kMemString);
    text.Assign(path.data(), path.size());
    ScreenshotManager::RequestScreenshotAtPath(text, sizeFactor);
}
} // namespace

void InstallEngineServiceHooks()
{
    // The screen comes from the screen state; the read-back from the current
    // device. Cameras, textures and the render pass of a super-sized capture
    // are filled by their modules when they register.
    ScreenshotGraphicsHooks screenshots = GetScreenshotGraphicsHooks();
    if (screenshots.screenSize == nullptr)
        screenshots.screenSize = &PlayerScreenshotScreenSize;
    SetScreenshotGraphicsHooks(screenshots);
    PlatformServiceHooks platform = GetPlatformServiceHooks();
    if (platform.requestScreenshot == nullptr)
        platform.requestScreenshot = &PlayerRequestScreenshot;
    SetPlatformServiceHooks(platform);
}
