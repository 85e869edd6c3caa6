/*
 * Checks how kit::KeyboardInput shares keys and text between a text responder and a key listener,
 * and how SDL key codes map to engine key names. The responder is offered text, Return and Escape
 * first, and its answer decides whether a key goes on to the listener. The fixture plugs a fake
 * field and a recording listener into the shared input object, and the tests compare what each
 * received.
 */
#include "Platform/kit/Keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class FieldStandIn : public kit::TextResponder
{
public:
    bool InsertText(const std::string& utf8) override
    {
        // Answering false tells the input that the text was not taken.
        if (!focused)
            return false;
        text += utf8;
        return true;
    }
    // The single "=" is intended: while focused it records the press and yields true. Without
    // focus it is skipped, and the false answer lets the key go on to the listener.
    bool ReturnPressed() override { return focused && (done = true); }
    bool EscapePressed() override { return focused && (canceled = true); }

    bool focused = true;
    bool done = false, canceled = false;
    std::string text;
};

class KeyLog : public kit::KeyListener
{
public:
    // Name and direction go into one string, so a single vector comparison checks both and their
    // order.
    void KeyChanged(const std::string& name, bool down) override { keys.push_back(name + (down ? " down" : " up")); }
    std::vector<std::string> keys;
};

class KeyboardInputTest : public testing::Test
{
protected:
    void SetUp() override
    {
        input.SetTextResponder(&field);
        input.SetKeyListener(&log);
    }
    void TearDown() override
    {
        // The input object outlives the test, while field and log are members of it. Leaving them
        // set would keep pointers to destroyed objects.
        input.SetTextResponder(nullptr);
        input.SetKeyListener(nullptr);
    }

    kit::KeyboardInput& input = kit::KeyboardInput::Instance();
    FieldStandIn field;
    KeyLog log;
};

TEST_F(KeyboardInputTest, ReturnAndEscapeGoToTheFocusedFieldAndNoFurther)
{
    // The escaped bytes are one two-byte UTF-8 character, which must arrive unsplit.
    input.TypeText("h\xc3\xa9");
    input.Key("return", true);
    input.Key("return", false);
    input.Key("escape", true);
    input.Key("escape", false);
    // An ordinary key reaches the listener even while the field is focused. It is the only entry
    // in the log, so the releases of Return and Escape were held back along with their presses.
    input.Key("a", true);
    EXPECT_EQ(field.text, "h\xc3\xa9");
    EXPECT_TRUE(field.done);
    EXPECT_TRUE(field.canceled);
    EXPECT_EQ(log.keys, (std::vector<std::string>{"a down"}));
}

TEST_F(KeyboardInputTest, WithoutAFocusedFieldKeysReachTheListenerAndTextIsDropped)
{
    field.focused = false;
    input.TypeText("x");
    input.Key("return", true);
    // The field takes the focus while Return is held: its release still reaches
    // the listener that saw the press.
    field.focused = true;
    input.Key("return", false);
    input.Key("", true); // a key without an engine name
    EXPECT_EQ(field.text, "");
    EXPECT_FALSE(field.done);
    EXPECT_EQ(log.keys, (std::vector<std::string>{"return down", "return up"}));

    // No responder at all behaves like one without focus.
    input.SetTextResponder(nullptr);
    input.Key("escape", true);
    EXPECT_EQ(log.keys.back(), "escape down");
}

TEST(HostKeyNameTest, SdlKeyCodesBecomeEngineKeyNames)
{
    // SDL key codes: printable keys are their character, the others the scan
    // code with bit 30 set.
    const struct
    {
        // Scan code 0x50 with bit 30 set is 0x40000050, expected as "left". Codes without an
        // engine name, such as 'A' and '%', give the empty name, which the test above shows is not
        // passed to the listener.
        int32_t code;
        const char* name;
    } cases[] = {
        {'a', "a"},          {'1', "1"},          {'[', "["},         {13, "return"},       {27, "escape"},
        {32, "space"},       {'A', ""},           {'%', ""},          {0x40000050, "left"}, {0x400000E1, "left shift"},
        {0x40000059, "[1]"}, {0x40000062, "[0]"}, {0x4000003A, "f1"}, {0x40000068, "f13"},  {0x4000004B, "page up"},
        {0x40000123, ""}, // no engine name
    };
    for (const auto& c : cases)
        EXPECT_EQ(kit::HostKeyName(c.code), c.name) << c.code;
}
} // namespace
