#include "Runtime/player/PlayerGfxDeviceHooks.h"

#include <iterator>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/platform/ShellHooks.h"

namespace
{
template <typename Hook>
void PlayerGfxSetIfEmpty(Hook& hook, Hook value)
{
    if (hook == nullptr)
        hook = value;
}

void PlayerGfxFrameCounters(uint64_t* wide, int32_t wideCount, int32_t* narrow, int32_t narrowCount)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    const GfxDeviceStats::Counters& c = device->GetFrameStats().GetCounters();
    const uint64_t wideValues[] = {c.presentValue, c.batchingTicks, c.dynamicVertexBytes, c.dynamicIndexBytes};
    const int32_t narrowValues[] = {c.drawCalls,       c.drawRanges,   c.primitives,           c.primitivesSecondary,
                                    c.vertices,        c.batches,      c.batchedObjects,       c.batchedPrimitives,
                                    c.batchedVertices, c.setPassCalls, c.dynamicVertexUploads, c.dynamicIndexUploads};
    for (int32_t i = 0; i < wideCount && i < static_cast<int32_t>(std::size(wideValues)); ++i)
        wide[i] = wideValues[i];
    for (int32_t i = 0; i < narrowCount && i < static_cast<int32_t>(std::size(narrowValues)); ++i)
        narrow[i] = narrowValues[i];
}

void PlayerResetScreenCameraAspects()
{
    if (CameraRegistry* registry = GetCameraRegistry())
        registry->ResetAspects();
}
} // namespace

bool PlayerCreateGfxDevice()
{
    ParseGfxThreadingOptions();
    return CreateGfxDevice(0) != nullptr;
}

void InstallGfxDeviceHooks()
{
    RegisterGfxDeviceGLES();
    ShellServiceHooks shell = GetShellServiceHooks();
    PlayerGfxSetIfEmpty<bool (*)()>(shell.createGfxDevice, &PlayerCreateGfxDevice);
    PlayerGfxSetIfEmpty<void (*)()>(shell.tearDownGfxDevice, &TearDownGfxDevice);
    PlayerGfxSetIfEmpty<void (*)(uint64_t*, int32_t, int32_t*, int32_t)>(shell.gfxFrameCounters,
                                                                         &PlayerGfxFrameCounters);
    PlayerGfxSetIfEmpty<void (*)()>(shell.resetScreenCameraAspects, &PlayerResetScreenCameraAspects);
    SetShellServiceHooks(shell);
}
