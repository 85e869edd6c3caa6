#include "Runtime/player/PlayerServices.h"

#include <string>

#include "Runtime/platform/ShellHooks.h"
#include "Runtime/services/Screenshot.h"

namespace
{
void PlayerRequestScreenshot(const std::string& path, int32_t sizeFactor)
{
    core::string text(kMemString);
    text.Assign(path.data(), path.size());
    ScreenshotManager::RequestScreenshotAtPath(text, sizeFactor);
}
} // namespace

void InstallEngineServiceHooks()
{
    RegisterServicesServices();
    ShellServiceHooks shell = GetShellServiceHooks();
    if (shell.isScreenshotRequested == nullptr)
        shell.isScreenshotRequested = &ScreenshotManager::IsScreenshotRequested;
    if (shell.captureScreenshot == nullptr)
        shell.captureScreenshot = &ScreenshotManager::CaptureScreenshot;
    SetShellServiceHooks(shell);
    PlatformServiceHooks platform = GetPlatformServiceHooks();
    if (platform.requestScreenshot == nullptr)
        platform.requestScreenshot = &PlayerRequestScreenshot;
    SetPlatformServiceHooks(platform);
}
