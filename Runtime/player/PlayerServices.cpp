#include "Runtime/player/PlayerServices.h"

#include "Runtime/platform/ShellHooks.h"
#include "Runtime/services/Screenshot.h"

void InstallEngineServiceHooks()
{
    RegisterServicesServices();
    ShellServiceHooks shell = GetShellServiceHooks();
    if (shell.isScreenshotRequested == nullptr)
        shell.isScreenshotRequested = &ScreenshotManager::IsScreenshotRequested;
    if (shell.captureScreenshot == nullptr)
        shell.captureScreenshot = &ScreenshotManager::CaptureScreenshot;
    SetShellServiceHooks(shell);
}
