#include "Runtime/player/PlayerGfxDeviceHooks.h"

#include <iterator>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/camera/CameraRegistry.h"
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
bool PlayerGfxIsValidState()
{
    GfxDevice* device = CurrentGfxDevice();
    return device != nullptr && device->IsValidState();
}

bool PlayerGfxHandleInvalidState()
{
    GfxDevice* device = CurrentGfxDevice();
    return device != nullptr && device->HandleInvalidState();
}

bool PlayerGfxIsInsideFrame()
{
    GfxDevice* device = CurrentGfxDevice();
    return device != nullptr && device->IsInsideFrame();
}

void PlayerGfxBeginFrame()
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->BeginFrame();
}

void PlayerGfxEndFrame()
{
    if (GfxDevice* device = CurrentGfxDevice())
        device->EndFrame();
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
    RegisterGfxDeviceGLES();
    PlayerServiceHooks services = GetPlayerServiceHooks();
    // The device is made by the graphics device service; the frame's sync
    // waits for it (and does nothing without one).
    PlayerGfxSetIfEmpty<void (*)()>(services.frameSync, &FrameJobSyncHook);
    PlayerGfxSetIfEmpty<bool (*)()>(services.isGfxDeviceCreated, &IsGfxDeviceCreated);
    PlayerGfxSetIfEmpty<void (*)()>(services.finishCommands, &PlayerGfxFinishCommands);
    PlayerGfxSetIfEmpty<bool (*)()>(services.isValidState, &PlayerGfxIsValidState);
    PlayerGfxSetIfEmpty<bool (*)()>(services.handleInvalidState, &PlayerGfxHandleInvalidState);
    PlayerGfxSetIfEmpty<void (*)()>(services.deviceResourcesRecreated, &InvokeGfxDeviceResourcesRecreatedCallbacks);
    PlayerGfxSetIfEmpty<bool (*)()>(services.isInsideFrame, &PlayerGfxIsInsideFrame);
    PlayerGfxSetIfEmpty<void (*)()>(services.beginFrame, &PlayerGfxBeginFrame);
    PlayerGfxSetIfEmpty<void (*)()>(services.endFrame, &PlayerGfxEndFrame);
    SetPlayerServiceHooks(services);
}
