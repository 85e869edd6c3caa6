// Preference and screen natives against the real store (a file in a
// temporary folder) and the real screen manager.
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/kit/UserDefaults.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/Tests/PreferenceStoreDoubles.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// The process's preferences over a file of this test, never saved behind its
// back; the store is emptied and the file removed at the end.
class ScopedPreferenceFile
{
public:
    // The process id in the file name keeps test processes running at the same time apart. Within
    // one process the path is the same each time, so two of these objects must not be alive
    // together.
    ScopedPreferenceFile()
        : m_Path(std::filesystem::temp_directory_path() /
                 ("velto-preference-natives-" + std::to_string(getpid()) + ".json"))
    {
        // The replacement scheduler drops the callback it is given. It goes in before Open and
        // DeleteAll, so work that either of them schedules is dropped too.
        kit::UserDefaults::Standard().SetScheduler([](double, std::function<void()>) {});
        PlayerPrefs::Open(m_Path.string());
        PlayerPrefs::DeleteAll();
    }
    ~ScopedPreferenceFile()
    {
        // Closing comes before the removal, so the store has finished with the file by the time it
        // is deleted. The dropping scheduler also stays in place until the store is closed.
        kit::UserDefaults::Standard().Close();
        kit::UserDefaults::Standard().SetScheduler(nullptr);
        // With an error code, remove reports failure without throwing, which matters because an
        // exception leaving a destructor would end the process. A file that was never written is
        // not an error here.
        std::error_code ignored;
        std::filesystem::remove(m_Path, ignored);
    }

private:
    std::filesystem::path m_Path;
};

TEST(PreferenceNativesTest, MissingTextsReadTheirDefaultNeverNullAndANullKeyIsTheEmptyKey)
{
    EnsureIcallWorld();
    ScopedPreferenceFile file;
    // Static locals are initialised when control first reaches them, so these bindings are made
    // after EnsureIcallWorld has run. The text names the native with its full parameter list, and
    // booleans travel as int32_t, hence the comparisons with 0 and 1.
    static InternalCall<int32_t(System::String*, System::String*)> s_SetString(
        "VeltoEngine.PlayerPrefs::TrySetSetString(System.String,System.String)");
    static InternalCall<System::String*(System::String*, System::String*)> s_GetString(
        "VeltoEngine.PlayerPrefs::GetString(System.String,System.String)");
    static InternalCall<int32_t(System::String*)> s_HasKey("VeltoEngine.PlayerPrefs::HasKey(System.String)");
    static InternalCall<int32_t(System::String*, int32_t)> s_SetInt(
        "VeltoEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)");
    static InternalCall<int32_t(System::String*, int32_t)> s_GetInt(
        "VeltoEngine.PlayerPrefs::GetInt(System.String,System.Int32)");

    {
        // A store that refuses: setters answer false, getters their default.
        RefusingPreferenceStore refusing;
        EXPECT_EQ(s_SetInt(System::String::New("level"), 3), 0);
        EXPECT_EQ(s_SetString(System::String::New("name"), System::String::New("Ada")), 0);
        // The default 9 differs from the refused 3, so the result shows which of the two came
        // back.
        EXPECT_EQ(s_GetInt(System::String::New("level"), 9), 9);
        EXPECT_EQ(s_HasKey(System::String::New("level")), 0);
    }

    System::String* missing = s_GetString(System::String::New("missing"), nullptr);
    // Asserted rather than expected, since the next line dereferences the pointer.
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->ToUtf8(), "");
    EXPECT_EQ(s_GetString(System::String::New("missing"), System::String::New("fallback"))->ToUtf8(), "fallback");

    // Written through a null key, then read back three ways: by the C++ API with "", by a managed
    // empty string and by null again.
    EXPECT_EQ(s_SetString(nullptr, System::String::New("unnamed")), 1);
    EXPECT_TRUE(PlayerPrefs::HasKey(""));
    EXPECT_EQ(PlayerPrefs::GetString("", "none"), "unnamed");
    EXPECT_EQ(s_HasKey(System::String::New("")), 1);
    EXPECT_EQ(s_GetString(nullptr, nullptr)->ToUtf8(), "unnamed");
    EXPECT_EQ(s_SetInt(System::String::New("level"), 3), 1);
    EXPECT_EQ(s_GetInt(System::String::New("level"), 9), 3);
}

// A key reaches the store as the same UTF-8 however long it is (the short ones
// are converted through a buffer of 128 units), and "@" still names the key
// stored with "_".
TEST(PreferenceNativesTest, KeysOfEveryLengthAndCharacterReachTheStoreAsTheirUtf8)
{
    EnsureIcallWorld();
    ScopedPreferenceFile file;
    static InternalCall<int32_t(System::String*, System::String*)> s_SetString(
        "VeltoEngine.PlayerPrefs::TrySetSetString(System.String,System.String)");
    static InternalCall<int32_t(System::String*)> s_HasKey("VeltoEngine.PlayerPrefs::HasKey(System.String)");
    std::string euros;
    // Each euro sign is one UTF-16 unit but three UTF-8 bytes, so 128 of them make 128 units and
    // 384 bytes. A size worked out from units alone would be too small for the bytes.
    for (int i = 0; i < 128; ++i)
        euros += "\u20ac";
    // The lengths sit around the buffer limit: 128 units for the euros and the x's, 129 with one
    // more euro, 130 for the y's with the accented letter. The emoji adds a surrogate pair, which
    // must become one four-byte sequence.
    const std::string keys[] = {"k",
                                "a@b",
                                "caf\u00e9 \U0001F600",
                                euros,
                                euros + "\u20ac",
                                std::string(128, 'x'),
                                std::string(129, 'y') + "\u00e9"};
    for (const std::string& key : keys)
    {
        // Absence is checked first, so a key that collapsed onto an earlier one, for example by
        // being cut at 128 units, would show up here.
        EXPECT_EQ(s_HasKey(System::String::New(key.c_str())), 0) << key;
        ASSERT_EQ(s_SetString(System::String::New(key.c_str()), System::String::New("v")), 1) << key;
        EXPECT_EQ(PlayerPrefs::GetString(key, "none"), "v") << key;
        EXPECT_EQ(s_HasKey(System::String::New(key.c_str())), 1) << key;
    }
    EXPECT_TRUE(PlayerPrefs::HasKey("a_b"));
    EXPECT_EQ(s_HasKey(System::String::New("a_c")), 0);
    // Deleting "a_b" must make "a@b" vanish as well, which proves that both names reach a single
    // entry.
    PlayerPrefs::DeleteKey("a_b");
    EXPECT_EQ(s_HasKey(System::String::New("a@b")), 0);
}

TEST(ScreenNativesTest, FullScreenRequestsOnlyChangesAndOrientationFlagsKeepTheMask)
{
    EnsureIcallWorld();
    // A manager left by an earlier test is released first, so the new one starts from the reset
    // state. The reference taken below is valid only until the release at the end.
    ReleaseScreenManager();
    ResetScreenState();
    CreateScreenManager();
    ScreenManager& screen = *ScreenManagerInstance();
    static InternalCall<void(int32_t)> s_SetFullScreen("VeltoEngine.Screen::set_fullScreen(System.Boolean)");
    static InternalCall<void(int32_t)> s_Left("VeltoEngine.Screen::set_autorotateToLandscapeLeft(System.Boolean)");
    static InternalCall<void(int32_t)> s_Right("VeltoEngine.Screen::set_autorotateToLandscapeRight(System.Boolean)");

    // The manager starts windowed with no request.
    ASSERT_FALSE(screen.GetFullscreen());
    ASSERT_EQ(screen.GetRequestedFullscreen(), -1);
    s_SetFullScreen(0);
    s_SetFullScreen(0);
    EXPECT_EQ(screen.GetRequestedFullscreen(), -1) << "already windowed: nothing requested";
    s_SetFullScreen(1);
    EXPECT_EQ(screen.GetRequestedFullscreen(), 1);
    s_SetFullScreen(1);
    EXPECT_EQ(screen.GetRequestedFullscreen(), 1) << "asking again keeps the one request";
    // The comparison is with the pending 1, not with the windowed state the test began in;
    // otherwise this call would be ignored and the request would stay 1.
    s_SetFullScreen(0);
    EXPECT_EQ(screen.GetRequestedFullscreen(), 0) << "the pending request counts as the current value";

    screen.SetAllowedOrientation(4 | 8 | 1, true);
    // Only bit 4 goes: 4 | 8 | 1 is 13, and clearing it leaves 9. Bit 1, which neither setter is
    // asked to change, has to survive.
    s_Left(0);
    EXPECT_EQ(screen.GetAllowedOrientationMask(), 8 | 1);
    EXPECT_EQ(GetScreenState().allowedOrientationMask, 8 | 1) << "the shell sees the mask";
    s_Left(1);
    // Bit 8 is already set, so switching right on changes nothing, and the mask returns to 13
    // through the left flag alone.
    s_Right(1);
    EXPECT_EQ(screen.GetAllowedOrientationMask(), 4 | 8 | 1);
    ReleaseScreenManager();
    ResetScreenState();
}
} // namespace
