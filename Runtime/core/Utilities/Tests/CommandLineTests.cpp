/*
 * Checks command-line parsing through its public queries: each test feeds an argument array to
 * ParseCommandLineFlags, then asks for options, values, session flags or stack trace modes. The
 * parsed result outlives the call, so the fixture parses an empty command line after each test and
 * puts back the stack trace modes it saved before. The last test stands apart and covers the
 * system copy buffer.
 */
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/core/Utilities/SystemCopyBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/core/EngineLog.h"

namespace
{
// Converts to standard strings so that a whole list can be compared in one expectation.
std::vector<std::string> Texts(const dynamic_array<core::string>& values)
{
    std::vector<std::string> result;
    for (const core::string& value : values)
        result.emplace_back(value.c_str(), value.size());
    return result;
}

class CommandLineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int type = 0; type < kLogTypeCount; ++type)
            m_SavedModes[type] = GetStackTraceModeForType(type);
    }
    void TearDown() override
    {
        // Parsing comes before the loop, so whatever it does to the stack trace modes is
        // overwritten by the saved ones.
        ParseCommandLineFlags(0, nullptr);
        for (int type = 0; type < kLogTypeCount; ++type)
            SetStackTraceModeForType(type, m_SavedModes[type]);
    }

    // N is deduced from the array, so the count cannot disagree with the arguments passed.
    template <size_t N>
    void Parse(const char* const (&arguments)[N])
    {
        ParseCommandLineFlags(static_cast<int32_t>(N), arguments);
    }

    int m_SavedModes[kLogTypeCount] = {};
};

TEST_F(CommandLineTest, OptionsMatchWithoutRegardToCase)
{
    static const char* const arguments[] = {"/usr/bin/player", "-BatchMode", "--x", "automated"};
    Parse(arguments);
    EXPECT_TRUE(HasCommandLineOption("batchmode"));
    // Only one leading dash is dropped: "--x" is found as "-x".
    EXPECT_TRUE(HasCommandLineOption("-x"));
    EXPECT_FALSE(HasCommandLineOption("automated")); // not an option without "-"
    // The whole name must match; a prefix of "batchmode" is not enough.
    EXPECT_FALSE(HasCommandLineOption("batch"));
    EXPECT_TRUE(IsBatchMode());
    EXPECT_FALSE(IsInteractiveSession());

    // A new parse replaces the old result, so batch mode is off again. The session is still not
    // interactive: the text at index 0 makes the difference, since {"p"} alone gives an
    // interactive one in the next test.
    static const char* const programPathOnly[] = {"-runTests"};
    Parse(programPathOnly);
    EXPECT_FALSE(IsBatchMode());
    EXPECT_FALSE(IsInteractiveSession());
}

TEST_F(CommandLineTest, SessionFlags)
{
    struct Case
    {
        std::vector<const char*> arguments;
        bool interactive;
    };
    // In the last case "batchmode" has no dash, so it is a value of -logFile and the session stays
    // interactive.
    const Case cases[] = {
        {{"p"}, true},
        {{"p", "-runEditorTests"}, false},
        {{"p", "-AUTOMATED"}, false},
        {{"p", "-logFile", "batchmode"}, true},
    };
    for (const Case& c : cases)
    {
        ParseCommandLineFlags(static_cast<int32_t>(c.arguments.size()), c.arguments.data());
        EXPECT_EQ(IsInteractiveSession(), c.interactive) << c.arguments.back();
    }
    // The last case left the session interactive, so the change seen here comes from the setter
    // alone.
    SetBatchMode(true);
    EXPECT_TRUE(IsBatchMode());
    EXPECT_FALSE(IsInteractiveSession());
}

TEST_F(CommandLineTest, ValuesRunToTheNextOption)
{
    // A lone "-" is a value, not the start of an option, so -a gets "-" and "b". When an option is
    // repeated the first one answers: -logFile gives "out.txt" and never "z".
    static const char* const arguments[] = {"p", "-logFile", "out.txt", "-x", "y", "-a", "-", "b", "-logFile", "z"};
    Parse(arguments);
    EXPECT_EQ(Texts(GetCommandLineValues("logFile")), std::vector<std::string>{"out.txt"});
    EXPECT_EQ(Texts(GetCommandLineValues("A")), (std::vector<std::string>{"-", "b"}));
    EXPECT_TRUE(Texts(GetCommandLineValues("missing")).empty());

    const core::string first = GetFirstCommandLineValue("x");
    EXPECT_STREQ(first.c_str(), "y");
    const core::string none = GetFirstCommandLineValue("missing");
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.GetLabel(), kMemString);

    static const char* const optionLast[] = {"p", "-logFile"};
    Parse(optionLast);
    EXPECT_TRUE(GetFirstCommandLineValue("logFile").empty());
}

TEST_F(CommandLineTest, StackTraceLogTypeSetsEveryLogType)
{
    // Starts from a mode that neither "Full" nor "None" selects, so an untouched log type can be
    // told from a changed one.
    for (int type = 0; type < kLogTypeCount; ++type)
        SetStackTraceModeForType(type, kStackTraceScriptOnly);

    // The value is compared with regard to case, unlike the option name: "full" changes nothing,
    // while "-stacktracelogtype" further down still works.
    static const char* const lowerCase[] = {"p", "-stackTraceLogType", "full"};
    Parse(lowerCase);
    for (int type = 0; type < kLogTypeCount; ++type)
        EXPECT_EQ(GetStackTraceModeForType(type), kStackTraceScriptOnly) << type;

    // Only the first value counts; "None" after "Full" is ignored.
    static const char* const full[] = {"p", "-stackTraceLogType", "Full", "None"};
    Parse(full);
    for (int type = 0; type < kLogTypeCount; ++type)
        EXPECT_EQ(GetStackTraceModeForType(type), kStackTraceFull) << type;

    static const char* const none[] = {"p", "-stacktracelogtype", "None"};
    Parse(none);
    for (int type = 0; type < kLogTypeCount; ++type)
        EXPECT_EQ(GetStackTraceModeForType(type), kStackTraceNone) << type;
}

TEST(SystemCopyBuffer, KeepsItsOwnCopy)
{
    EXPECT_TRUE(GetSystemCopyBuffer().empty());
    char text[] = "copied text that is long enough for the heap";
    SetSystemCopyBuffer(core::string(core::kBorrowedText, text, std::strlen(text)));
    // Changing the source after the call would show up in the copy buffer if it still referred to
    // these characters.
    text[0] = 'X';
    EXPECT_STREQ(GetSystemCopyBuffer().c_str(), "copied text that is long enough for the heap");
    SetSystemCopyBuffer(core::string());
    EXPECT_TRUE(GetSystemCopyBuffer().empty());
}
} // namespace
