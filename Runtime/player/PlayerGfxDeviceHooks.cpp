#include "Runtime/player/PlayerGfxDeviceHooks.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

void InstallGfxDeviceHooks()
{
    // The shell reaches the device through the GLES back end's owner
    // services (RegisterGfxDeviceGLESServices).
    RegisterGfxDeviceGLES();
}
