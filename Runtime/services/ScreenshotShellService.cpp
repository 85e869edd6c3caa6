/*
 * Connects the shell's screenshot slot to ScreenshotManager through one stateless adapter object,
 * and pairs that registration with the graphics service's, so that both are put in place together
 * and taken out together.
 */
#include "Runtime/services/ScreenshotShellService.h"

#include "Runtime/platform/ShellGraphicsServices.h"
#include "Runtime/services/Screenshot.h"

namespace
{
class ScreenshotShellService final : public IShellScreenshotService
{
public:
    bool IsScreenshotRequested() override { return ScreenshotManager::IsScreenshotRequested(); }
    void CaptureScreenshot() override { ScreenshotManager::CaptureScreenshot(); }
};

// The slot is given this object's address, so it has static storage and outlives any registration.
ScreenshotShellService g_Service;
} // namespace

void RegisterScreenshotServices()
{
    ShellScreenshotServiceSlot().Register(&g_Service);
    RegisterScreenshotGraphicsService();
}
void UnregisterScreenshotServices()
{
    ShellScreenshotServiceSlot().Unregister(&g_Service);
    UnregisterScreenshotGraphicsService();
}
