// Natives of VeltoEngine.Display and VeltoEngine.Cursor: the sizes of a
// display's surface as the shell reports them, the multi-display mouse (none
// on this platform) and the cursor lock (never locked here).
#include <cstdint>

#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellInterface.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace
{
using DisplaySizeQuery = void (*)(void* screen, int32_t* width, int32_t* height);

// A shell without the query, or a display it no longer knows, answers 0 × 0.
void DisplayExtent(DisplaySizeQuery query, void* display, int32_t* width, int32_t* height)
{
    int32_t w = 0;
    int32_t h = 0;
    if (query != nullptr && display != nullptr)
        query(display, &w, &h);
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
}

void DisplayGetSystemExt(void* display, int32_t* width, int32_t* height)
{
    DisplayExtent(GetShellCallbacks().displaySystemSize, display, width, height);
}

void DisplayGetRenderingExt(void* display, int32_t* width, int32_t* height)
{
    DisplayExtent(GetShellCallbacks().displayRenderingSize, display, width, height);
}

int32_t DisplayRelativeMouseAt(int32_t, int32_t, int32_t* relativeX, int32_t* relativeY)
{
    return DisplayRelativeMouse(0, relativeX, relativeY);
}

int32_t CursorGetLockState()
{
    const ScreenManager* screen = ScreenManagerInstance();
    return screen != nullptr ? screen->GetCursorLockState() : 0;
}
} // namespace

void RegisterDisplayNatives()
{
    RegisterEngineNative("VeltoEngine.Display::GetSystemExtImpl", "System.IntPtr,System.Int32&,System.Int32&",
                         &DisplayGetSystemExt);
    RegisterEngineNative("VeltoEngine.Display::GetRenderingExtImpl", "System.IntPtr,System.Int32&,System.Int32&",
                         &DisplayGetRenderingExt);
    RegisterEngineNative("VeltoEngine.Display::RelativeMouseAtImpl",
                         "System.Int32,System.Int32,System.Int32&,System.Int32&", &DisplayRelativeMouseAt);
    RegisterEngineNative("VeltoEngine.Cursor::get_lockState", "", &CursorGetLockState);
}
