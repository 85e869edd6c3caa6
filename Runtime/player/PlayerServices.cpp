#include "Runtime/player/PlayerServices.h"

#include <string>

#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/services/BuiltinResourceTable.h"
#include "Runtime/services/Screenshot.h"

namespace
{
PlayerServiceHooks s_PlayerServiceHooks;
}

void SetPlayerServiceHooks(const PlayerServiceHooks& hooks) { s_PlayerServiceHooks = hooks; }
const PlayerServiceHooks& GetPlayerServiceHooks() { return s_PlayerServiceHooks; }
void ResetPlayerServiceHooks() { s_PlayerServiceHooks = PlayerServiceHooks(); }

void PlayerStopLoadingThread()
{
    if (PreloadQueue::Exists())
        PreloadQueue::Instance().Stop();
}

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
    if (s_PlayerServiceHooks.captureScreenshot == nullptr)
        s_PlayerServiceHooks.captureScreenshot = &ScreenshotManager::CaptureScreenshot;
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

    if (s_PlayerServiceHooks.initializeBuiltinResources == nullptr)
        s_PlayerServiceHooks.initializeBuiltinResources = &InitializeBuiltinResources;
    if (s_PlayerServiceHooks.destroyAllResources == nullptr)
        s_PlayerServiceHooks.destroyAllResources = &DestroyAllResources;
}
