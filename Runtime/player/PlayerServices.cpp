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
void PlayerScreenshotScreenSize(int32_t* width, int32_t* height)
{
    if (s_PlayerServiceHooks.screenSize != nullptr)
    {
        s_PlayerServiceHooks.screenSize(width, height);
        return;
    }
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
    if (s_PlayerServiceHooks.captureScreenshot == nullptr)
        s_PlayerServiceHooks.captureScreenshot = &ScreenshotManager::CaptureScreenshot;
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

    if (s_PlayerServiceHooks.initializeBuiltinResources == nullptr)
        s_PlayerServiceHooks.initializeBuiltinResources = &InitializeBuiltinResources;
    if (s_PlayerServiceHooks.destroyAllResources == nullptr)
        s_PlayerServiceHooks.destroyAllResources = &DestroyAllResources;
}
