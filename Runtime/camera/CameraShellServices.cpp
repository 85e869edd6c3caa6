/*
 * Passes the shell's request to recompute screen camera aspects on to the camera registry, through
 * one static object whose address enters the slot on registration and leaves it on unregistration.
 */
#include "Runtime/camera/CameraShellServices.h"

#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/platform/ShellGraphicsServices.h"

namespace
{
class ScreenCameraService final : public IScreenCameraService
{
public:
    void ResetScreenCameraAspects() override
    {
        // Before the first scene there are no cameras, and no registry.
        if (CameraRegistry* registry = GetCameraRegistry())
            registry->ResetAspects();
    }
};

ScreenCameraService g_Service;
} // namespace

void RegisterCameraShellServices()
{
    ScreenCameraServiceSlot().Register(&g_Service);
}
void UnregisterCameraShellServices()
{
    ScreenCameraServiceSlot().Unregister(&g_Service);
}
