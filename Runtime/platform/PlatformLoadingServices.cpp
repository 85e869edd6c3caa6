/*
 * Implements the loading code's platform service by passing its two requests on to the keyboard
 * bridge and the time manager.
 */
#include "Runtime/platform/PlatformLoadingServices.h"

#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/platform/KeyboardBridge.h"
#include "Runtime/platform/TimeManager.h"

namespace
{
class PlatformLoadingService final : public IPlatformLoadingService
{
public:
    void HideKeyboard() override { HideKeyboardForSceneLoad(); }
    void RestartTimeSinceLevelLoad() override
    {
        // Without a time manager there is no level clock to restart, and the request does nothing.
        if (TimeManager* time = TimeManagerInstance())
            time->OnLevelLoaded();
    }
};
PlatformLoadingService s_PlatformLoadingService;
} // namespace

void RegisterPlatformLoadingServices()
{
    PlatformLoadingServiceSlot().Register(&s_PlatformLoadingService);
}
void UnregisterPlatformLoadingServices()
{
    // Passes the same address that was registered.
    PlatformLoadingServiceSlot().Unregister(&s_PlatformLoadingService);
}
