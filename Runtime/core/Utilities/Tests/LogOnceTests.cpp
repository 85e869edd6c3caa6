/*
 * Checks that LogUnlessRepeated writes a message once for each combination of text, mode and
 * object number until ClearLoggedMessages forgets them. The fixture clears before and after each
 * test, so no test meets messages remembered from another.
 */
#include "Runtime/core/Utilities/LogOnce.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"

namespace
{
class LogOnceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RunRuntimeInitCallbacks(); // makes the set of logged messages
        ClearLoggedMessages();
    }
    void TearDown() override { ClearLoggedMessages(); }
};

TEST_F(LogOnceTest, SameMessageObjectAndModeLogOnceUntilCleared)
{
    ScopedLogCapture log;
    const core::string message("Shader is not supported");
    // Six calls give four entries: the second repeats the first, and the last repeats the third.
    LogUnlessRepeated(message, kLogModeWarning, 5);
    LogUnlessRepeated(message, kLogModeWarning, 5);
    LogUnlessRepeated(message, kLogModeError, 5);   // other mode
    LogUnlessRepeated(message, kLogModeWarning, 6); // other object
    LogUnlessRepeated(core::string("Shader is not supported!"), kLogModeWarning, 5);
    LogUnlessRepeated(message, kLogModeError, 5);

    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].mode, uint32_t(kLogModeWarning));
    EXPECT_EQ(entries[1].mode, uint32_t(kLogModeError));
    EXPECT_EQ(entries[3].message, "Shader is not supported!");
    EXPECT_EQ(entries[0].file, "");
    EXPECT_EQ(entries[0].line, 0);

    ClearLoggedMessages();
    LogUnlessRepeated(message, kLogModeWarning, 5);
    // Three of the four entries above plus the one after clearing. The text ending in "!" is not
    // counted, so Count compares whole messages.
    EXPECT_EQ(log.Count("Shader is not supported"), 4u);
}

TEST_F(LogOnceTest, RemembersTheTextNotTheCallersCharacters)
{
    ScopedLogCapture log;
    char text[] = "first text";
    LogUnlessRepeated(core::string(core::kBorrowedText, text, std::strlen(text)), kLogModeLog, 1);
    // Both texts have ten characters, so address and length stay the same and only the contents
    // differ. The third call then shows that the first text is still remembered after its
    // characters were overwritten.
    std::memcpy(text, "other text", sizeof(text));
    LogUnlessRepeated(core::string(core::kBorrowedText, text, std::strlen(text)), kLogModeLog, 1);
    LogUnlessRepeated(core::string("first text"), kLogModeLog, 1);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"first text", "other text"}));
}
} // namespace
