#include "Runtime/platform/ShellBridges.h"

#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellOwnerServices.h"

namespace
{
bool g_DisplaysChanged = false;
bool g_ResignPending = false;
bool g_BecomeActivePending = false;
bool g_KeyboardShowPending = false;
} // namespace

void NoteDisplaysChanged()
{
    g_DisplaysChanged = true;
}
void MarkResignActive()
{
    g_ResignPending = true;
}
void MarkBecomeActive()
{
    g_BecomeActivePending = true;
}
bool IsResignActivePending()
{
    return g_ResignPending;
}
bool IsBecomeActivePending()
{
    return g_BecomeActivePending;
}

void DeliverShellEvents()
{
    // Script code may raise a flag again while it is being delivered; clearing
    // after the call would lose that, so each flag is cleared first. The
    // service is looked up again for each message: script code may change it.
    if (g_DisplaysChanged)
    {
        g_DisplaysChanged = false;
        ShellScriptingServiceSlot().Get().FireDisplaysUpdated();
    }
    if (g_ResignPending)
    {
        g_ResignPending = false;
        ShellScriptingServiceSlot().Get().SendMessageToActiveGameObjects("OnApplicationPause", true);
    }
    if (g_BecomeActivePending)
    {
        g_BecomeActivePending = false;
        ShellScriptingServiceSlot().Get().SendMessageToActiveGameObjects("OnApplicationPause", false);
    }
}

void SetKeyboardShowPending()
{
    g_KeyboardShowPending = true;
}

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
