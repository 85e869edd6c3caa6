#include "Runtime/player/PlayerGfxDeviceHooks.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/player/PlayerServices.h"

namespace
{
template <typename Hook>
void PlayerGfxSetIfEmpty(Hook& hook, Hook value)
{
    if (hook == nullptr)
        hook = value;
}

void PlayerGfxFinishCommands()
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->FinishCommands();
}
} // namespace

bool PlayerCreateGfxDevice()
{
    ParseGfxThreadingOptions();
    if (CreateGfxDevice(0) == nullptr)
        return false;
    PlayerServiceHooks services = GetPlayerServiceHooks();
    services.frameSync = &FrameJobSyncHook;
    SetPlayerServiceHooks(services);
    return true;
}

void InstallGfxDeviceHooks()
{
    ShellServiceHooks shell = GetShellServiceHooks();
    PlayerGfxSetIfEmpty<bool (*)()>(shell.createGfxDevice, &PlayerCreateGfxDevice);
    PlayerGfxSetIfEmpty<void (*)()>(shell.tearDownGfxDevice, &TearDownGfxDevice);
    SetShellServiceHooks(shell);

    PlayerServiceHooks services = GetPlayerServiceHooks();
    PlayerGfxSetIfEmpty<bool (*)()>(services.isGfxDeviceCreated, &IsGfxDeviceCreated);
    PlayerGfxSetIfEmpty<void (*)()>(services.finishCommands, &PlayerGfxFinishCommands);
    SetPlayerServiceHooks(services);
}
