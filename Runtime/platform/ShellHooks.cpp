#include "Runtime/platform/ShellHooks.h"

#include <cstdlib>

namespace
{
PlayerEntryTable g_Player;
ShellServiceHooks g_Services;
ShellCallbacks g_Shell;
InputHooks g_Input;
PlayerPrefsHooks g_Prefs;
NotificationQueueHooks g_Notifications;
ScreenManagerHooks g_Screen;
KeyboardBridgeHooks g_Keyboard;
PlatformServiceHooks g_Platform;
ShellExitHandler g_Exit = nullptr;
} // namespace

void SetPlayerEntryTable(const PlayerEntryTable& table) { g_Player = table; }
const PlayerEntryTable& GetPlayerEntryTable() { return g_Player; }
void SetShellServiceHooks(const ShellServiceHooks& hooks) { g_Services = hooks; }
const ShellServiceHooks& GetShellServiceHooks() { return g_Services; }
void SetShellCallbacks(const ShellCallbacks& callbacks) { g_Shell = callbacks; }
const ShellCallbacks& GetShellCallbacks() { return g_Shell; }

void SetInputHooks(const InputHooks& hooks) { g_Input = hooks; }
const InputHooks& GetInputHooks() { return g_Input; }
void SetNotificationQueueHooks(const NotificationQueueHooks& hooks) { g_Notifications = hooks; }
const NotificationQueueHooks& GetNotificationQueueHooks() { return g_Notifications; }
void SetPlayerPrefsHooks(const PlayerPrefsHooks& hooks) { g_Prefs = hooks; }
const PlayerPrefsHooks& GetPlayerPrefsHooks() { return g_Prefs; }
void SetScreenManagerHooks(const ScreenManagerHooks& hooks) { g_Screen = hooks; }
const ScreenManagerHooks& GetScreenManagerHooks() { return g_Screen; }
void SetKeyboardBridgeHooks(const KeyboardBridgeHooks& hooks) { g_Keyboard = hooks; }
const KeyboardBridgeHooks& GetKeyboardBridgeHooks() { return g_Keyboard; }
void SetPlatformServiceHooks(const PlatformServiceHooks& hooks) { g_Platform = hooks; }
const PlatformServiceHooks& GetPlatformServiceHooks() { return g_Platform; }

void ResetShellTables()
{
    g_Input = InputHooks();
    g_Prefs = PlayerPrefsHooks();
    g_Screen = ScreenManagerHooks();
    g_Keyboard = KeyboardBridgeHooks();
    g_Platform = PlatformServiceHooks();
    g_Notifications = NotificationQueueHooks();
    g_Player = PlayerEntryTable();
    g_Services = ShellServiceHooks();
    g_Shell = ShellCallbacks();
}

void SetShellExitHandler(ShellExitHandler handler) { g_Exit = handler; }

void ShellExitProcess(int status)
{
    if (g_Exit != nullptr)
        g_Exit(status);
    else
        std::exit(status);
}
