// Natives of VeltoEngine.PlayerPrefs, VeltoEngine.Screen and
// VeltoEngine.iOS.Device: the player-preferences store and the screen
// manager, each a plain pass-through. A null key or text is the empty text.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include <string>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ShellOwnerServices.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
// Straight to the store's string: keys are converted on every call (a game
// may check thousands in a row), with no engine string between.
std::string PreferenceNativesText(ScriptingStringPtr text)
{
    // The check comes before the two accessors below, so neither is handed a null pointer. As a
    // result the store can't tell a null key from an empty one: both address the same entry.
    if (text == nullptr)
        return std::string();
    // The length is passed along with the characters, so the end of the text doesn't depend on a
    // terminator.
    return ambrel::ConvertUtf16ToUtf8(RuntimeApiStringChars(text), RuntimeApiStringLength(text));
}

// A setter the store refuses answers false (the script side then raises its
// preferences exception).
int32_t PlayerPrefsTrySetInt(ScriptingStringPtr key, int32_t value)
{
    // The converted key is a temporary that lives until the end of this statement, long enough for
    // the store's call. Script booleans cross this boundary as int32_t, hence the wrapping of the
    // bool.
    return ScriptBooleanResult(PlayerPrefs::SetInt(PreferenceNativesText(key), value));
}

int32_t PlayerPrefsTrySetFloat(ScriptingStringPtr key, float value)
{
    return ScriptBooleanResult(PlayerPrefs::SetFloat(PreferenceNativesText(key), value));
}

int32_t PlayerPrefsTrySetString(ScriptingStringPtr key, ScriptingStringPtr value)
{
    return ScriptBooleanResult(PlayerPrefs::SetString(PreferenceNativesText(key), PreferenceNativesText(value)));
}

int32_t PlayerPrefsGetInt(ScriptingStringPtr key, int32_t defaultValue)
{
    // The default goes to the store with the key; no separate HasKey lookup is made here.
    return PlayerPrefs::GetInt(PreferenceNativesText(key), defaultValue);
}

float PlayerPrefsGetFloat(ScriptingStringPtr key, float defaultValue)
{
    return PlayerPrefs::GetFloat(PreferenceNativesText(key), defaultValue);
}

// Always a string, never null: a null default is "".
ScriptingStringPtr PlayerPrefsGetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue)
{
    // A named local, because the next line reads its buffer through a raw pointer.
    const std::string value = PlayerPrefs::GetString(PreferenceNativesText(key), PreferenceNativesText(defaultValue));
    // The length counts UTF-8 bytes, not characters: a stored "é" has size 2. Passing it
    // explicitly also keeps an empty value a valid string of length 0.
    return NewScriptStringLen(value.data(), static_cast<uint32_t>(value.size()));
}

int32_t PlayerPrefsHasKey(ScriptingStringPtr key)
{
    return ScriptBooleanResult(PlayerPrefs::HasKey(PreferenceNativesText(key)));
}
void PlayerPrefsDeleteKey(ScriptingStringPtr key)
{
    PlayerPrefs::DeleteKey(PreferenceNativesText(key));
}
void PlayerPrefsDeleteAll()
{
    PlayerPrefs::DeleteAll();
}
void PlayerPrefsHoldSaves()
{
    // No hold count is kept on this side, so how repeated holds and releases combine is decided by
    // the store.
    PlayerPrefs::HoldSaves();
}
void PlayerPrefsReleaseSaves()
{
    PlayerPrefs::ReleaseSaves();
}

// ---- screen ----
// Without a screen manager each query answers its empty value and each
// request is dropped.

int32_t ScreenGetWidth()
{
    // The manager is looked up on each call and not cached, so a call made before it exists
    // doesn't affect later ones.
    const ScreenManager* screen = ScreenManagerInstance();
    // A caller that divides by the size must be ready for this 0.
    return screen != nullptr ? screen->GetWidth() : 0;
}

int32_t ScreenGetHeight()
{
    const ScreenManager* screen = ScreenManagerInstance();
    return screen != nullptr ? screen->GetHeight() : 0;
}

float ScreenGetDPI()
{
    const ScreenManager* screen = ScreenManagerInstance();
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}

int32_t ScreenGetFullScreen()
{
    const ScreenManager* screen = ScreenManagerInstance();
    // The && stops at a null manager, which therefore reads as not full screen. Only the current
    // state is reported: after a request for full screen this can still answer false while the
    // request is pending.
    return ScriptBooleanResult(screen != nullptr && screen->GetFullscreen());
}

// A pending request counts as the current value, so asking twice for the
// same state stores one request at most.
void ScreenSetFullScreen(int32_t fullScreen)
{
    ScreenManager* screen = ScreenManagerInstance();
    if (screen == nullptr)
        return;
    // -1 means that no request is pending; 1 asks for full screen and 0 for leaving it.
    const int32_t requested = screen->GetRequestedFullscreen();
    // Example: the screen is windowed, a request of 1 is pending and the script now passes false.
    // current is true, so the values differ and 0 replaces the 1. Compared with GetFullscreen()
    // alone, false would equal false, the call would be dropped and the pending 1 would still
    // stand.
    const bool current = requested != -1 ? requested == 1 : screen->GetFullscreen();
    const bool wanted = ScriptBoolean(fullScreen);
    if (wanted != current)
        screen->SetRequestedFullscreen(wanted ? 1 : 0);
}

// Shared by both autorotate setters, which differ only in the value they pass as bit. It goes to
// the manager unchecked, so it must be one that SetAllowedOrientation understands.
void PreferenceNativesAllowOrientation(int32_t bit, int32_t enabled)
{
    if (ScreenManager* screen = ScreenManagerInstance())
        screen->SetAllowedOrientation(bit, ScriptBoolean(enabled));
}

void ScreenSetAutorotateToLandscapeLeft(int32_t enabled)
{
    PreferenceNativesAllowOrientation(4, enabled);
}
void ScreenSetAutorotateToLandscapeRight(int32_t enabled)
{
    PreferenceNativesAllowOrientation(8, enabled);
}

int32_t ScreenGetOrientation()
{
    const ScreenManager* screen = ScreenManagerInstance();
    return screen != nullptr ? screen->GetScreenOrientation() : 0;
}

void ScreenSetOrientation(int32_t orientation)
{
    // The value arrives as a plain integer and isn't range-checked here; the manager receives
    // whatever the script passed.
    if (ScreenManager* screen = ScreenManagerInstance())
        screen->RequestOrientation(orientation);
}

void ScreenSetSleepTimeout(int32_t timeout)
{
    if (ScreenManager* screen = ScreenManagerInstance())
        screen->SetSleepTimeout(timeout);
}

int32_t DeviceGetGeneration()
{
    // This goes through a service slot and not the screen manager, so the null fallback of the
    // screen queries doesn't apply.
    return DeviceGenerationServiceSlot().Get().DeviceGeneration();
}
} // namespace

void RegisterPreferenceNatives()
{
    // The type list must stay in step with the C++ parameters: System.String is a
    // ScriptingStringPtr, System.Int32 an int32_t and System.Single a float. An empty list means
    // no parameters.
    RegisterEngineNative("VeltoEngine.PlayerPrefs::TrySetInt", "System.String,System.Int32", &PlayerPrefsTrySetInt);
    RegisterEngineNative("VeltoEngine.PlayerPrefs::TrySetFloat", "System.String,System.Single",
                         &PlayerPrefsTrySetFloat);
    RegisterEngineNative("VeltoEngine.PlayerPrefs::TrySetSetString", "System.String,System.String",
                         &PlayerPrefsTrySetString);
    RegisterEngineNative("VeltoEngine.PlayerPrefs::GetInt", "System.String,System.Int32", &PlayerPrefsGetInt);
    RegisterEngineNative("VeltoEngine.PlayerPrefs::GetFloat", "System.String,System.Single", &PlayerPrefsGetFloat);
    RegisterEngineNative("VeltoEngine.PlayerPrefs::GetString", "System.String,System.String", &PlayerPrefsGetString);
    RegisterEngineNative("VeltoEngine.PlayerPrefs::HasKey", "System.String", &PlayerPrefsHasKey);
    RegisterEngineNative("VeltoEngine.PlayerPrefs::DeleteKey", "System.String", &PlayerPrefsDeleteKey);
    RegisterEngineNative("VeltoEngine.PlayerPrefs::DeleteAll", "", &PlayerPrefsDeleteAll);
    RegisterEngineNative("VeltoEngine.PlayerPrefs::HoldSaves", "", &PlayerPrefsHoldSaves);
    RegisterEngineNative("VeltoEngine.PlayerPrefs::ReleaseSaves", "", &PlayerPrefsReleaseSaves);

    // Property accessors are registered under their get_ and set_ method names.
    RegisterEngineNative("VeltoEngine.Screen::get_width", "", &ScreenGetWidth);
    RegisterEngineNative("VeltoEngine.Screen::get_height", "", &ScreenGetHeight);
    RegisterEngineNative("VeltoEngine.Screen::get_dpi", "", &ScreenGetDPI);
    RegisterEngineNative("VeltoEngine.Screen::get_fullScreen", "", &ScreenGetFullScreen);
    // System.Boolean is received as int32_t, which the native turns into a bool with
    // ScriptBoolean.
    RegisterEngineNative("VeltoEngine.Screen::set_fullScreen", "System.Boolean", &ScreenSetFullScreen);
    RegisterEngineNative("VeltoEngine.Screen::set_autorotateToLandscapeLeft", "System.Boolean",
                         &ScreenSetAutorotateToLandscapeLeft);
    RegisterEngineNative("VeltoEngine.Screen::set_autorotateToLandscapeRight", "System.Boolean",
                         &ScreenSetAutorotateToLandscapeRight);
    RegisterEngineNative("VeltoEngine.Screen::get_orientation", "", &ScreenGetOrientation);
    // An enum parameter is listed under its own type name, although the native takes it as
    // int32_t.
    RegisterEngineNative("VeltoEngine.Screen::set_orientation", "VeltoEngine.ScreenOrientation", &ScreenSetOrientation);
    RegisterEngineNative("VeltoEngine.Screen::set_sleepTimeout", "System.Int32", &ScreenSetSleepTimeout);
    RegisterEngineNative("VeltoEngine.iOS.Device::get_generation", "", &DeviceGetGeneration);
}
