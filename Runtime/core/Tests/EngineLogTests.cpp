/*
 * Checks the path of a log entry from its mode bits to the text on the console. The mode selects
 * the log type and console channel, the type selects a stack-trace mode from a shared table, and
 * an optional provider fills in trace and source location. ScopedLogCapture stands in for the
 * console in most tests. The table, the provider, the listeners and the print callback outlive a
 * single test, so whatever a test changes there has to be put back.
 */
#include "Runtime/core/EngineLog.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
// Restores the stack-trace table and the provider after each test.
class EngineLogTest : public testing::Test
{
protected:
    // Saves the mode of each log type, since the table is shared by the tests of this process and
    // a mode left behind would change the text that later ones expect.
    void SetUp() override
    {
        for (int type = 0; type < kLogTypeCount; ++type)
            m_SavedModes[type] = GetStackTraceModeForType(type);
    }
    void TearDown() override
    {
        for (int type = 0; type < kLogTypeCount; ++type)
            SetStackTraceModeForType(type, m_SavedModes[type]);
        // The provider is cleared, not restored: these tests assume that none was set before them.
        SetLogStackTraceProvider(nullptr);
    }
    int m_SavedModes[kLogTypeCount] = {};
};

struct ConsoleCase
{
    const char* name;
    uint32_t mode;
    int32_t errorNumber;
    int errorTraceMode; // stack-trace mode of the error type for this case
    const char* expected;
};

// The text depends on both mode bits and trace mode. Mode 1 with trace mode 1 gives one line with
// file and line number; trace mode 2 moves the location below a trace; trace mode 0 leaves the
// bare message. Bit 0x40000 brings back the one-line form even under trace mode 2, and 512 uses it
// although the warning type is set to 0.
const ConsoleCase kConsoleCases[] = {
    {"LogModePrintsMessageAlone", 4, 0, 1, "boom\n"},
    {"ErrorScriptOnlyWithoutProvider", 1, 0, 1, "boom (Filename: a.cpp Line: 12)\n"},
    {"ErrorNumberStandsBeforeFilename", 1, 5, 1, "boom (Error: 5 Filename: a.cpp Line: 12)\n"},
    {"FullTraceAddsPlatformText", 1, 0, 2,
     "boom\nStacktrace is not supported on this platform. \n(Filename: a.cpp Line: 12)\n\n"},
    {"FullTraceWithErrorNumber", 1, 7, 2,
     "boom\nStacktrace is not supported on this platform. \n(Error: 7 Filename: a.cpp Line: 12)\n\n"},
    {"NoStackTraceBitSuppressesTrace", 0x40000 | 1, 0, 2, "boom (Filename: a.cpp Line: 12)\n"},
    {"ErrorWithTraceModeNoneIsPlain", 1, 0, 0, "boom\n"},
    {"WarningBitForcesFileLineForm", 512, 0, 0, "boom (Filename: a.cpp Line: 12)\n"},
};

// GoogleTest finds this overload through the argument's type and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const ConsoleCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConsoleFormatTest : public EngineLogTest, public testing::WithParamInterface<ConsoleCase>
{
};

TEST_P(ConsoleFormatTest, PrintsExactText)
{
    const ConsoleCase& c = GetParam();
    SetStackTraceModeForType(kLogTypeError, c.errorTraceMode);
    SetStackTraceModeForType(kLogTypeWarning, 0);
    SetStackTraceModeForType(kLogTypeLog, 0);
    ScopedLogCapture capture;
    EngineLog("boom", c.errorNumber, "a.cpp", 12, c.mode);
    EXPECT_EQ(capture.ConsoleText(), c.expected);
}

// The case names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(EngineLog, ConsoleFormatTest, testing::ValuesIn(kConsoleCases),
                         [](const auto& param) { return std::string(param.param.name); });

struct TypeCase
{
    uint32_t mode;
    LogType type;
    ConsoleChannel channel;
};

// Type and channel are checked apart because they do not map one to one: an exception has a type
// of its own but prints on the error channel.
TEST(EngineLogTypes, ModeBitsSelectTypeAndChannel)
{
    const TypeCase cases[] = {
        {1, kLogTypeError, kConsoleError},
        {17, kLogTypeError, kConsoleError},
        {0x8011, kLogTypeError, kConsoleError},
        {4, kLogTypeLog, kConsoleLog},
        {512, kLogTypeWarning, kConsoleWarning},
        {0x200000, kLogTypeAssert, kConsoleAssert},
        {0x20000 | 0x4000, kLogTypeException, kConsoleError},
        {0x400, kLogTypeLog, kConsoleLog},
        {0x100, kLogTypeError, kConsoleError},
        {0x200, kLogTypeWarning, kConsoleWarning},
    };
    for (const TypeCase& c : cases)
    {
        EXPECT_EQ(LogTypeForMode(c.mode), c.type) << "mode " << c.mode;
        EXPECT_EQ(ConsoleChannelForMode(c.mode), c.channel) << "mode " << c.mode;
    }
}

void ProviderReplacingLocation(const std::string& message, std::string& fullTrace, std::string& strippedTrace, int32_t,
                               std::string& file, int32_t& line, uint32_t, int32_t)
{
    fullTrace = "full for " + message;
    strippedTrace = "at Script.Run()";
    file = "Script.cs";
    line = 99;
}

TEST_F(EngineLogTest, ProviderSuppliesTraceAndSourceLocation)
{
    SetStackTraceModeForType(kLogTypeError, kStackTraceScriptOnly);
    SetLogStackTraceProvider(&ProviderReplacingLocation);
    ScopedLogCapture capture;
    EngineLog("boom", 0, "a.cpp", 12, 1);
    // The console shows the stripped trace and the provider's location in place of a.cpp and 12,
    // while the entry checked below carries the full trace.
    EXPECT_EQ(capture.ConsoleText(), "boom\nat Script.Run() \n(Filename: Script.cs Line: 99)\n\n");
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].stackTrace, "full for boom");
}

struct ListenerState
{
    int calls = 0;
    std::string message;
    int type = -1;
    bool mainThread = false;
};
// Global because the listener is a plain function without a user-data argument; the test resets it
// before registering.
ListenerState s_Listener;

void RecursingListener(const char* message, const char*, int type, bool mainThread)
{
    ++s_Listener.calls;
    s_Listener.message = message;
    s_Listener.type = type;
    s_Listener.mainThread = mainThread;
    // Logs from inside the listener. If this entry were dispatched to listeners again, the call
    // would recurse; the expected single call shows that it is dropped.
    EngineLog("inner", 0, "b.cpp", 1, 1);
}

TEST_F(EngineLogTest, ListenerIsCalledAndItsOwnLogIsDropped)
{
    s_Listener = ListenerState();
    GetEngineCallbacks().LogMessage.Register(&RecursingListener);
    {
        ScopedLogCapture capture;
        EngineLog("outer", 0, "a.cpp", 3, 512);
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{"outer"});
    }
    GetEngineCallbacks().LogMessage.Unregister(&RecursingListener);
    EXPECT_EQ(s_Listener.calls, 1);
    EXPECT_EQ(s_Listener.message, "outer");
    EXPECT_EQ(s_Listener.type, kLogTypeWarning);
    // Holds because the shared test main calls RecordMainThreadId() on the thread that runs the
    // tests.
    EXPECT_TRUE(s_Listener.mainThread);
}

TEST_F(EngineLogTest, StackTraceLogTypeArgumentSetsAllTypes)
{
    EXPECT_TRUE(ApplyStackTraceLogTypeArgument("Full"));
    for (int type = 0; type < kLogTypeCount; ++type)
        EXPECT_EQ(GetStackTraceModeForType(type), kStackTraceFull);
    EXPECT_TRUE(ApplyStackTraceLogTypeArgument("None"));
    EXPECT_EQ(GetStackTraceModeForType(kLogTypeError), kStackTraceNone);
    // An unknown name is reported by the return value and leaves the table as it was, here at None
    // from the call before.
    EXPECT_FALSE(ApplyStackTraceLogTypeArgument("Everything"));
    EXPECT_EQ(GetStackTraceModeForType(kLogTypeError), kStackTraceNone);
}

TEST(PrintLongText, SplitsLongLinesAndSkipsLineBreaks)
{
    ScopedLogCapture capture;
    const std::string line(2500, 'x');
    // With -1 as the limit, pieces hold at most 1023 characters: 2500 = 1023 + 1023 + 454.
    PrintLongText(line.c_str(), -1);
    EXPECT_EQ(capture.ConsoleText(),
              std::string(1023, 'x') + "\n" + std::string(1023, 'x') + "\n" + std::string(454, 'x') + "\n");

    capture.Clear();
    // With a limit of 4, "first" becomes "firs" and "t". Each run of line breaks only ends a
    // piece, so the leading and doubled ones print no empty lines.
    PrintLongText("\r\nfirst\r\n\r\nsecond\nthird", 4);
    EXPECT_EQ(capture.ConsoleText(), "firs\nt\nseco\nnd\nthir\nd\n");
}

bool ConsumingCallback(int, const char*, va_list)
{
    return false;
}

TEST(ConsolePrint, CallbackThatConsumesSuppressesStandardOutput)
{
    // No ScopedLogCapture here: it keeps console text off standard output, which is the very thing
    // this test observes. The callback is restored before the second half, which expects the text
    // to come through.
    const ConsolePrintCallback previous = GetConsolePrintCallback();
    SetConsolePrintCallback(&ConsumingCallback);
    testing::internal::CaptureStdout();
    ConsolePrintf("hidden %d\n", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    SetConsolePrintCallback(previous);

    testing::internal::CaptureStdout();
    ConsolePrintf("shown %d\n", 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown 2\n");
}
} // namespace
