#include "Runtime/platform/ShellBridges.h"

#include "Runtime/platform/ShellHooks.h"

namespace
{
bool g_DisplaysChanged = false;
bool g_ResignPending = false;
bool g_BecomeActivePending = false;
bool g_KeyboardShowPending = false;
} // namespace

void NoteDisplaysChanged() { g_DisplaysChanged = true; }
void MarkResignActive() { g_ResignPending = true; }
void MarkBecomeActive() { g_BecomeActivePending = true; }
bool IsResignActivePending() { return g_ResignPending; }
bool IsBecomeActivePending() { return g_BecomeActivePending; }

void DeliverShellEvents()
{
    const ShellServiceHooks& hooks = GetShellServiceHooks();
    // Script code may raise a flag again while it is being delivered; clearing
    // after the call would lose that, so each flag is cleared first.
    if (g_DisplaysChanged)
    {
        g_DisplaysChanged = false;
        if (hooks.fireDisplaysUpdated != nullptr)
            hooks.fireDisplaysUpdated();
    }
    if (g_ResignPending)
    {
        g_ResignPending = false;
        if (GetShellServiceHooks().sendMessageToActiveGameObjects != nullptr)
            GetShellServiceHooks().sendMessageToActiveGameObjects("OnApplicationPause", true);
    }
    if (g_BecomeActivePending)
    {
        g_BecomeActivePending = false;
        if (GetShellServiceHooks().sendMessageToActiveGameObjects != nullptr)
            GetShellServiceHooks().sendMessageToActiveGameObjects("OnApplicationPause", false);
    }
}

void SetKeyboardShowPending() { g_KeyboardShowPending = true; }

void ShowPendingKeyboard()
{
    if (!g_KeyboardShowPending)
        return;
    g_KeyboardShowPending = false;
    if (GetShellCallbacks().keyboardShow != nullptr)
        GetShellCallbacks().keyboardShow();
}

void ResetShellEventFlags()
{
    g_DisplaysChanged = g_ResignPending = g_BecomeActivePending = false;
    g_KeyboardShowPending = false;
}
