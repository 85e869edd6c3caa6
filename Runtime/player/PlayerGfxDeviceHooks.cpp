#include "Runtime/player/PlayerGfxDeviceHooks.h"

#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

void InstallGfxDeviceHooks()
{
    // The shell reaches the device through the GLES back end's owner
    // services (RegisterGfxDeviceGLESServices).
    RegisterGfxDeviceGLES();
    // The render loops draw instanced only where the created device's caps
    // say it can.
    RegisterInstancingSupportCallback();
}
