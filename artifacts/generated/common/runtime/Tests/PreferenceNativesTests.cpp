// Preference and screen natives against an in-memory store and screen
// manager in the hooks.
#include <map>
#include <string>
#include <vector>

#include "Runtime/platform/ShellHooks.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
struct PreferenceNativesStore
{
    static inline std::map<std::string, std::string> texts;
    static bool SetString(const std::string& key, const std::string& value)
    {
        texts[key] = value;
        return true;
    }
    static std::string GetString(const std::string& key, const std::string& fallback)
    {
        auto found = texts.find(key);
        return found != texts.end() ? found->second : fallback;
    }
    static bool HasKey(const std::string& key) { return texts.count(key) != 0; }
};

TEST(PreferenceNativesTest, MissingTextsReadTheirDefaultNeverNullAndANullKeyIsTheEmptyKey)
{
    EnsureIcallWorld();
    const PlayerPrefsHooks previous = GetPlayerPrefsHooks();
    static InternalCall<int32_t(System::String*, System::String*)> s_SetString(
        "VeltoEngine.PlayerPrefs::TrySetSetString(System.String,System.String)");
    static InternalCall<System::String*(System::String*, System::String*)> s_GetString(
        "VeltoEngine.PlayerPrefs::GetString(System.String,System.String)");
    static InternalCall<int32_t(System::String*)> s_HasKey("VeltoEngine.PlayerPrefs::HasKey(System.String)");
    static InternalCall<int32_t(System::String*, int32_t)> s_SetInt(
        "VeltoEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)");
    static InternalCall<int32_t(System::String*, int32_t)> s_GetInt(
        "VeltoEngine.PlayerPrefs::GetInt(System.String,System.Int32)");

    // No store: setters answer false, getters their default.
    SetPlayerPrefsHooks(PlayerPrefsHooks());
    EXPECT_EQ(s_SetInt(System::String::New("level"), 3), 0);
    EXPECT_EQ(s_GetInt(System::String::New("level"), 9), 9);

    PlayerPrefsHooks store;
    store.setString = &PreferenceNativesStore::SetString;
    store.getString = &PreferenceNativesStore::GetString;
    store.hasKey = &PreferenceNativesStore::HasKey;
    SetPlayerPrefsHooks(store);
    PreferenceNativesStore::texts.clear();
    System::String* missing = s_GetString(System::String::New("missing"), nullptr);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->ToUtf8(), "");
    EXPECT_EQ(s_GetString(System::String::New("missing"), System::String::New("fallback"))->ToUtf8(), "fallback");

    EXPECT_EQ(s_SetString(nullptr, System::String::New("unnamed")), 1);
    EXPECT_EQ(PreferenceNativesStore::texts.count(""), 1u);
    EXPECT_EQ(s_HasKey(System::String::New("")), 1);
    EXPECT_EQ(s_GetString(nullptr, nullptr)->ToUtf8(), "unnamed");
    SetPlayerPrefsHooks(previous);
}

struct PreferenceNativesScreen
{
    static inline int32_t requested = -1;
    static inline int32_t requests = 0;
    static inline int32_t mask = 0;
    static bool Fullscreen() { return false; }
    static int32_t Requested() { return requested; }
    static void SetRequested(int32_t value)
    {
        requested = value;
        ++requests;
    }
    static void Allow(int32_t bit, bool on) { mask = on ? (mask | bit) : (mask & ~bit); }
};

TEST(ScreenNativesTest, FullScreenRequestsOnlyChangesAndOrientationFlagsKeepTheMask)
{
    EnsureIcallWorld();
    const ScreenManagerHooks previous = GetScreenManagerHooks();
    ScreenManagerHooks screen;
    screen.getFullscreen = &PreferenceNativesScreen::Fullscreen;
    screen.getRequestedFullscreen = &PreferenceNativesScreen::Requested;
    screen.setRequestedFullscreen = &PreferenceNativesScreen::SetRequested;
    screen.setAllowedOrientation = &PreferenceNativesScreen::Allow;
    SetScreenManagerHooks(screen);
    static InternalCall<void(int32_t)> s_SetFullScreen("VeltoEngine.Screen::set_fullScreen(System.Boolean)");
    static InternalCall<void(int32_t)> s_Left("VeltoEngine.Screen::set_autorotateToLandscapeLeft(System.Boolean)");
    static InternalCall<void(int32_t)> s_Right("VeltoEngine.Screen::set_autorotateToLandscapeRight(System.Boolean)");

    PreferenceNativesScreen::requested = -1;
    PreferenceNativesScreen::requests = 0;
    s_SetFullScreen(0);
    s_SetFullScreen(0);
    EXPECT_EQ(PreferenceNativesScreen::requests, 0) << "already windowed";
    s_SetFullScreen(1);
    s_SetFullScreen(1);
    EXPECT_EQ(PreferenceNativesScreen::requests, 1) << "the pending request counts as the current value";
    EXPECT_EQ(PreferenceNativesScreen::requested, 1);

    PreferenceNativesScreen::mask = 4 | 8 | 1;
    s_Left(0);
    EXPECT_EQ(PreferenceNativesScreen::mask, 8 | 1);
    s_Left(1);
    s_Right(1);
    EXPECT_EQ(PreferenceNativesScreen::mask, 4 | 8 | 1);
    SetScreenManagerHooks(previous);
}
} // namespace
