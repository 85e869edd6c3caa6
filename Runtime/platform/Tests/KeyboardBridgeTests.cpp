/*
 * Runs the keyboard bridge against a fake shell whose callbacks append to a shared call log, so a
 * test can compare the exact calls and their order. The fixture resets the shell tables and event
 * flags on both sides of a test, because they are global and would carry over into the next one.
 */
#include "Runtime/platform/KeyboardBridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/platform/ShellBridges.h"

namespace
{
std::vector<std::string> g_KeyboardCalls;
bool g_KeyboardExists = false;

class KeyboardBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetShellTables();
        ResetShellEventFlags();
        g_KeyboardCalls.clear();
        g_KeyboardExists = false;
        ShellCallbacks shell;
        shell.keyboardShow = [] { g_KeyboardCalls.push_back("show"); };
        shell.keyboardHide = [] { g_KeyboardCalls.push_back("hide"); };
        shell.keyboardSetParams = [](int32_t type, bool, bool, bool, bool, const char* text, const char* placeholder)
        {
            // The fake keyboard exists only once its parameters are set, so keyboardExists answers
            // false until Open has reached this callback.
            g_KeyboardExists = true;
            g_KeyboardCalls.push_back("params " + std::to_string(type) + " " + text + " " + placeholder);
        };
        shell.keyboardExists = [] { return g_KeyboardExists; };
        shell.keyboardGetText = [] { return "typed"; };
        SetShellCallbacks(shell);
    }
    void TearDown() override
    {
        ResetShellTables();
        ResetShellEventFlags();
    }
};

TEST_F(KeyboardBridgeTest, AnOpenedKeyboardShowsAtTheNextRepaintEvenIfClosedBefore)
{
    KeyboardOpenArguments arguments;
    arguments.keyboardType = 4;
    KeyboardBridge* record = KeyboardBridge::Open(arguments, "start", "hint");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(g_KeyboardCalls, (std::vector<std::string>{"params 4 start hint"}));
    EXPECT_EQ(record->GetText(), "typed");
    KeyboardBridge::Close(record);
    ShowPendingKeyboard();
    // The repeated call adds no second "show": the first one used up the request that Open left,
    // which Close had neither cancelled nor logged as a "hide".
    ShowPendingKeyboard();
    EXPECT_EQ(g_KeyboardCalls, (std::vector<std::string>{"params 4 start hint", "show"}));
}

TEST_F(KeyboardBridgeTest, WithoutAShellKeyboardNothingOpens)
{
    ResetShellTables();
    EXPECT_EQ(KeyboardBridge::Open(KeyboardOpenArguments(), "", ""), nullptr);
    // Starting both at 5 proves that GetSelection writes the zeros itself.
    int32_t start = 5, length = 5;
    KeyboardBridge::GetSelection(&start, &length);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 0);
    EXPECT_FALSE(KeyboardBridge::CanGetSelection());
}
} // namespace
