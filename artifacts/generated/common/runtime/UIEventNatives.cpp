// Natives the UI library's input modules and raycasters read: the cursor's
// lock state from the screen manager, and a pointer's position relative to
// the display it lies on. This player drives one display, so every position
// lies on display 0 and is its own relative position.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include <cstdint>

#include "Runtime/platform/ScreenManager.h"

namespace
{
int32_t CursorGetLockState()
{
    const ScreenManager* screen = ScreenManagerInstance();
    return screen != nullptr ? screen->GetCursorLockState() : 0;
}

int32_t DisplayRelativeMouseAtImpl(int32_t x, int32_t y, int32_t* relativeX, int32_t* relativeY)
{
    if (relativeX != nullptr)
        *relativeX = x;
    if (relativeY != nullptr)
        *relativeY = y;
    return 0;
}
} // namespace

void RegisterUIEventNatives()
{
    RegisterEngineNative("VeltoEngine.Cursor::get_lockState", "", &CursorGetLockState);
    RegisterEngineNative("VeltoEngine.Display::RelativeMouseAtImpl",
                         "System.Int32,System.Int32,System.Int32&,System.Int32&", &DisplayRelativeMouseAtImpl);
}
