// Guid text forms: what Parse accepts, what it refuses, and value equality.
#include <gtest/gtest.h>

#include <string>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/Script.h"
#include "Platform/ambrel/Tests/RuntimeTestSupport.h"
#include "Platform/corlib/Exceptions.h"
#include "Platform/corlib/Guid.h"

namespace
{
using System::Guid;

class GuidTest : public testing::Test
{
protected:
    void SetUp() override { ambrel_test::EnsureTestRuntime(); }

    static Guid Parse(const char* text) { return Guid::Parse(System::String::New(text)); }

    // Tells whether Parse threw an exception of class E; another managed exception or none at all
    // gives false. A null text is passed on as a null reference, which differs from an empty
    // string.
    template <typename E>
    static bool Raises(const char* text)
    {
        try
        {
            Guid::Parse(text != nullptr ? Ref<System::String>(System::String::New(text)) : Ref<System::String>());
        }
        catch (const ambrel::ManagedExceptionThrow& thrown)
        {
            return thrown.As<E>() != nullptr;
        }
        return false;
    }
};

TEST_F(GuidTest, TheFourTextFormsReadTheSameValue)
{
    const Guid expected = Parse("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    // In turn: bare digits, braces, parentheses, and blanks around the text. Upper and lower case
    // digits count the same.
    for (const char* text : {"0A1B2C3D4E5F60718293A4B5C6D7E8F9", "{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}",
                             "(0a1b2c3d-4e5f-6071-8293-A4B5C6D7E8F9)", "  0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9 "})
        EXPECT_TRUE(Parse(text) == expected) << text;
    EXPECT_EQ(expected.ToString()->ToUtf8(), "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    // Only the last digit differs, so equality has to look at the value to its very end.
    EXPECT_FALSE(Parse("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f8") == expected);
}

TEST_F(GuidTest, MalformedTextsRaiseFormatExceptionAndNullRaisesArgumentNull)
{
    // In turn: empty, no digits, one digit short, a plus in place of a hyphen, a brace closed by a
    // parenthesis, and a g as the last of 32 characters.
    for (const char* text :
         {"", "not a guid", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f", "0a1b2c3d+4e5f-6071-8293-a4b5c6d7e8f9",
          "{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9)", "0a1b2c3d4e5f60718293a4b5c6d7e8fg"})
        EXPECT_TRUE(Raises<System::FormatException>(text)) << text;
    EXPECT_TRUE(Raises<System::ArgumentNullException>(nullptr));
}
} // namespace
