#include "Classes/VeltoAppController/ShellServices.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "Classes/Tests/ShellTestFixture.h"
#include "Classes/UI/VeltoView.h"
#include "Platform/kit/Clock.h"
#include "Platform/kit/Device.h"
#include "Platform/kit/RunLoop.h"
#include "Platform/kit/Touch.h"
#include "Platform/kit/URLOpening.h"
#include "Platform/kit/UncaughtException.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/platform/TouchTable.h"

namespace
{
// The opener receives plain function addresses, so the launcher's record and its failure switch
// live in globals. Tests using them set both before opening anything.
std::vector<std::string> g_Launched;
bool g_LaunchFails = false;
// Records the URL before deciding the outcome, so a failing launch is still seen as attempted. The
// error text is filled in only on failure.
bool RecordLaunch(const std::string& url, std::string& error)
{
    g_Launched.push_back(url);
    if (g_LaunchFails)
        error = "no handler";
    return !g_LaunchFails;
}
bool WithDisplay()
{
    return true;
}
bool WithoutDisplay()
{
    return false;
}

// One row of the table test. The name becomes part of the test name, so it must be unique and use
// only letters, digits or underscores. Each refused row needs a non-null logged text, because the
// test passes it to find().
struct URLCase
{
    const char* name;
    const char* url;
    ShellURLOpenResult expected;
    const char* logged; // a part of the one error line, or null for none
};
const URLCase kURLCases[] = {
    {"Https", "https://example.org/page?q=1", ShellURLOpenResult::kOpened, nullptr},
    {"Http", "http://example.org", ShellURLOpenResult::kOpened, nullptr},
    {"MailtoUpperCase", "MAILTO:someone@example.org", ShellURLOpenResult::kOpened, nullptr},
    {"SpacesAndQuotes", "https://example.org/a b?q=\"x\" 'y';$(z)", ShellURLOpenResult::kOpened, nullptr},
    {"File", "file:///etc/passwd", ShellURLOpenResult::kRefusedScheme, "scheme 'file'"},
    {"Javascript", "javascript:alert(1)", ShellURLOpenResult::kRefusedScheme, "scheme 'javascript'"},
    {"CustomHandler", "steam+run://launch/1", ShellURLOpenResult::kRefusedScheme, "scheme 'steam+run'"},
    {"NoScheme", "www.example.org", ShellURLOpenResult::kRefusedScheme, "no scheme"},
    {"OptionLike", "--help:https://example.org", ShellURLOpenResult::kRefusedScheme, "no scheme"},
    {"Empty", "", ShellURLOpenResult::kRefusedScheme, "no scheme"},
    {"ControlCharacter", "https://example.org/\nfile:///x", ShellURLOpenResult::kRefusedMalformed,
     "control characters"},
};

class ShellURLOpenerTest : public testing::TestWithParam<URLCase>
{
};

TEST_P(ShellURLOpenerTest, OnlyWebAndMailSchemesAreHandedOn)
{
    const URLCase& c = GetParam();
    g_Launched.clear();
    g_LaunchFails = false;
    ScopedLogCapture log;
    ShellURLOpener opener(&RecordLaunch, &WithDisplay);
    EXPECT_EQ(opener.Open(c.url), c.expected);
    if (c.expected == ShellURLOpenResult::kOpened)
    {
        // The launcher must get the text exactly as given: upper case, spaces, quotes and "$(z)"
        // arrive unchanged and as one string.
        EXPECT_EQ(g_Launched, (std::vector<std::string>{c.url}));
        EXPECT_TRUE(log.Errors().empty());
        return;
    }
    EXPECT_TRUE(g_Launched.empty());
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find(c.logged), std::string::npos) << log.Errors()[0];
}

INSTANTIATE_TEST_SUITE_P(Shell, ShellURLOpenerTest, testing::ValuesIn(kURLCases),
                         [](const testing::TestParamInfo<URLCase>& item) { return std::string(item.param.name); });

TEST(ShellURLOpenerFailureTest, NoDisplayStartsNothingAndAFailedStartIsAnError)
{
    g_Launched.clear();
    g_LaunchFails = false;
    kit::ClearRecordedURLOpenings();
    {
        ScopedLogCapture log;
        ShellURLOpener opener(&RecordLaunch, &WithoutDisplay);
        const char* url = "https://example.org/a b?q=\"x\" 'y'";
        EXPECT_EQ(opener.Open(url), ShellURLOpenResult::kRefusedNoDisplay);
        // The scheme is judged before the display: even with no display, a file URL reports its
        // scheme as the reason and leaves nothing in the recorded openings.
        EXPECT_EQ(opener.Open("file:///etc/passwd"), ShellURLOpenResult::kRefusedScheme);
        EXPECT_TRUE(g_Launched.empty());
        // Only the accepted URL is kept, as the one argument it would have had.
        EXPECT_EQ(kit::RecordedURLOpenings(), (std::vector<std::vector<std::string>>{{"xdg-open", url}}));
        kit::ClearRecordedURLOpenings();
        // Drops what the earlier calls logged, including the refused scheme's error, so the counts
        // below belong to the next call alone.
        log.Clear();
        // A missing display is logged as an ordinary message, not an error, unlike a refused
        // scheme or a launch that fails.
        EXPECT_EQ(opener.Open("https://example.org"), ShellURLOpenResult::kRefusedNoDisplay);
        EXPECT_TRUE(log.Errors().empty());
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_NE(log.Messages()[0].find("no display"), std::string::npos);
    }
    // From here a display is present and the launcher itself fails, so its "no handler" text must
    // reach the one logged error.
    g_LaunchFails = true;
    ScopedLogCapture log;
    ShellURLOpener opener(&RecordLaunch, &WithDisplay);
    EXPECT_EQ(opener.Open("https://example.org"), ShellURLOpenResult::kFailed);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("no handler"), std::string::npos);
    g_LaunchFails = false;
}

int g_EarlierHandlerCalls = 0;
std::string g_EarlierHandlerName;
void EarlierUncaughtHandler(const kit::UncaughtExceptionInfo& exception)
{
    ++g_EarlierHandlerCalls;
    g_EarlierHandlerName = exception.name;
}

// An exception that escapes a run-loop turn is logged once by the shell, then
// reaches the handler installed before it; installing twice changes nothing.
TEST(ShellUncaughtExceptionTest, IsLoggedOnceThenReachesTheEarlierHandler)
{
    // The handler is process-wide, so the previous one is kept and put back at the end for the
    // tests that follow.
    const kit::UncaughtExceptionHandler saved = kit::GetUncaughtExceptionHandler();
    // Must be set before the shell installs its own handler, since the shell passes exceptions on
    // to whatever it finds installed at that moment.
    kit::SetUncaughtExceptionHandler(&EarlierUncaughtHandler);
    InstallUncaughtExceptionHandler();
    // If the second call took the shell's own handler as the earlier one, the exception would be
    // logged again or go round in a loop. One error and one earlier call rule that out.
    InstallUncaughtExceptionHandler();
    g_EarlierHandlerCalls = 0;
    kit::FakeClock clock{0.0};
    kit::RunLoop loop{clock};
    loop.Post([] { throw kit::Exception("NSRangeException", "index 3 beyond bounds"); });
    {
        ScopedLogCapture log;
        // The handlers run, yet the exception still leaves RunOnce, so the caller has to expect
        // it.
        EXPECT_THROW(loop.RunOnce(false), kit::Exception);
        ASSERT_EQ(log.Errors().size(), 1u);
        // rfind with position 0 can match only at the start, so this is a prefix test; further
        // text may follow the newline.
        EXPECT_EQ(log.Errors()[0].rfind("Uncaught exception: NSRangeException: index 3 beyond bounds\n", 0), 0u)
            << log.Errors()[0];
    }
    EXPECT_EQ(g_EarlierHandlerCalls, 1);
    EXPECT_EQ(g_EarlierHandlerName, "NSRangeException");
    kit::SetUncaughtExceptionHandler(saved);
}

// The trap ends the process with the documented status, not a signal, even
// where a breakpoint trap is ignored; each case runs in a child process.
TEST(ShellTrapDeathTest, TheTrapEndsTheProcessWithItsExitStatusAndNeverReturns)
{
    // In this style the child runs the test binary afresh rather than continuing from a fork,
    // which matters when the process may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ShellTrap(), testing::ExitedWithCode(kUncaughtScriptExceptionExitStatus), "");
    // With SIGTRAP ignored, a trap raised as a signal would simply return, so the exit status has
    // to come from a later step. The signal setting is made in the child and does not touch this
    // process.
    EXPECT_EXIT(
        {
            std::signal(SIGTRAP, SIG_IGN);
            ShellTrap();
        },
        testing::ExitedWithCode(kUncaughtScriptExceptionExitStatus), "");
}
} // namespace

// The shell's registered services, as the engine's natives reach them.
TEST_F(ShellTest, TheShellRegistersItsURLViewAndTrapServices)
{
    Launch();
    EXPECT_TRUE(URLOpenerServiceSlot().IsPresent());
    EXPECT_TRUE(ShellViewServiceSlot().IsPresent());
    EXPECT_TRUE(ShellTrapServiceSlot().IsPresent());
    {
        // The test host is headless: nothing is started, the command is kept.
        kit::ClearRecordedURLOpenings();
        ScopedLogCapture log;
        // The space in the URL must not split it: the recorded command has two entries, the
        // program and the whole URL.
        URLOpenerServiceSlot().Get().OpenURL("https://example.org/a b");
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_NE(log.Messages()[0].find("no display"), std::string::npos);
        EXPECT_EQ(kit::RecordedURLOpenings(),
                  (std::vector<std::vector<std::string>>{{"xdg-open", "https://example.org/a b"}}));
        kit::ClearRecordedURLOpenings();
    }

    // The device is held as the content is shown; asking turns the device's
    // orientation reports on.
    kit::EndGeneratingDeviceOrientationNotifications();
    EXPECT_EQ(kit::DeviceOrientation(), 0);
    // The getter has a side effect: it also turns the reports on. With them off the device reads
    // 0, while the service answers with the content orientation, 3.
    EXPECT_EQ(ShellViewServiceSlot().Get().GetDeviceOrientation(), ShellContentOrientation());
    EXPECT_EQ(ShellContentOrientation(), 3);
    EXPECT_TRUE(kit::IsGeneratingDeviceOrientationNotifications());
    ShellViewServiceSlot().Get().StopDeviceOrientationNotifications();
    EXPECT_FALSE(kit::IsGeneratingDeviceOrientationNotifications());
    // Stopping twice is harmless and is not counted: a single request afterwards is enough to turn
    // the reports on again.
    ShellViewServiceSlot().Get().StopDeviceOrientationNotifications();
    EXPECT_FALSE(kit::IsGeneratingDeviceOrientationNotifications());
    EXPECT_EQ(ShellViewServiceSlot().Get().GetDeviceOrientation(), ShellContentOrientation());
    EXPECT_TRUE(kit::IsGeneratingDeviceOrientationNotifications()) << "asking again turns them back on";

    // The view starts with multiple touch on; switched off, a second finger
    // is not taken.
    VeltoView* view = Controller().GetVeltoView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->IsMultipleTouchEnabled());
    // The service call must reach both the view and TouchTable. Further down the switch is made
    // through TouchTable instead, and the view must follow that too.
    ShellViewServiceSlot().Get().SetMultipleTouchEnabled(false);
    EXPECT_FALSE(view->IsMultipleTouchEnabled());
    EXPECT_FALSE(TouchTable::IsMultiTouchEnabled());
    kit::TouchInput& touches = kit::TouchInput::Instance();
    touches.Press(1, {10, 10}, 1.0);
    touches.Press(2, {20, 20}, 1.0);
    EXPECT_EQ(touches.ActiveCount(), 1u);
    // Finger 2 was refused while multiple touch was off, so finger 1 is the only one to lift
    // before the next round.
    touches.Release(1, {10, 10}, 1.1);
    TouchTable::SetMultiTouchEnabled(true);
    EXPECT_TRUE(view->IsMultipleTouchEnabled());
    EXPECT_TRUE(TouchTable::IsMultiTouchEnabled());
    touches.Press(1, {10, 10}, 1.2);
    touches.Press(2, {20, 20}, 1.2);
    EXPECT_EQ(touches.ActiveCount(), 2u);
    // TouchInput is a shared instance, so the two fingers still down are dropped here rather than
    // left for later tests.
    touches.Reset();

    // The controller takes its services with it.
    m_Host->Terminate();
    // Destroying the host must empty the slots, or the engine would still find services whose
    // controller is gone.
    m_Host.reset();
    EXPECT_FALSE(URLOpenerServiceSlot().IsPresent());
    EXPECT_FALSE(ShellViewServiceSlot().IsPresent());
    EXPECT_FALSE(ShellTrapServiceSlot().IsPresent());
}
