// Rich-text markup: tag records, case-insensitive names, the balance rule,
// values with quotes, quads and their automatic close, and the format stack.
#include <gtest/gtest.h>

#include <array>

#include "Runtime/textrendering/RichText.h"
#include "Runtime/textrendering/Tests/TextTestSupport.h"

using namespace TextRendering;

namespace
{
// Runs short marked-up texts through the parser and checks the tag records that come back. Parse
// converts a literal to UTF-16 and returns its records; a table of cases compares their position,
// length and flags, and a further test reads the values they carry. The last test feeds parsed
// records, in text order, to a format stack and watches its top entry.
std::vector<TextFormatTag> Parse(const char* text)
{
    const std::vector<uint16_t> units = Utf16(text);
    std::vector<TextFormatTag> tags;
    ParseRichTextTags(units.data(), static_cast<int32_t>(units.size()), tags);
    return tags;
}

// A closing record repeats the flag bits of its opening one with 0x8000 added, so bold gives 1 and
// then 0x8001. An empty list means that the parser returns no records at all, even for tags that
// would be valid alone.
struct RichTextCase
{
    const char* name;
    const char* text;
    std::vector<std::array<int32_t, 3>> records; // start, length, flags
};

const RichTextCase kRichTextCases[] = {
    {"BoldPair", "<b>bold</b>", {{0, 3, 1}, {7, 4, 0x8001}}},
    {"CaseInsensitive", "<B>x</b>", {{0, 3, 1}, {4, 4, 0x8001}}},
    {"CrossedNesting", "<b><i>x</b></i>", {}},
    {"AttributeNameAsTag", "<x=1>text", {}},
    {"LessThanAtTheEnd", "a<", {}},
    {"UnknownTag", "<u>x</u>", {}},
    {"UnclosedAngle", "<color=red", {}},
    // An open quad the text ends inside covers the rest of the text, no more.
    {"UnterminatedQuad", "ab<quad y=2", {{2, 9, 0x20}, {2, 0, 0x8020}}},
    {"UnterminatedQuadWithAttribute", "<quad x=1", {{0, 9, 0x20}, {0, 0, 0x8020}}},
    {"Nested", "<size=20><i>x</i></size>", {{0, 9, 8}, {9, 3, 2}, {13, 4, 0x8002}, {17, 7, 0x8008}}},
};

class RichTextParseTest : public testing::TestWithParam<RichTextCase>
{
};

TEST_P(RichTextParseTest, GivesTheRecords)
{
    const std::vector<TextFormatTag> tags = Parse(GetParam().text);
    // Fatal on a mismatch, because the loop below indexes both lists by the same count.
    ASSERT_EQ(tags.size(), GetParam().records.size());
    for (size_t i = 0; i < tags.size(); ++i)
    {
        EXPECT_EQ(tags[i].start, GetParam().records[i][0]) << i;
        EXPECT_EQ(tags[i].length, GetParam().records[i][1]) << i;
        EXPECT_EQ(tags[i].flags, GetParam().records[i][2]) << i;
    }
}

// The case names become part of the test names, so each must be unique and use only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(TextRendering, RichTextParseTest, testing::ValuesIn(kRichTextCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(RichTextValueTest, ColoursSizesAndQuadsReadTheirValues)
{
    std::vector<TextFormatTag> tags = Parse("<color='#ff000080'>x</color>");
    ASSERT_EQ(tags.size(), 2u);
    // The quotes are dropped before the colour is read, and the last hex pair, 80, gives alpha
    // 128.
    EXPECT_EQ(tags[0].colour.r, 255);
    EXPECT_EQ(tags[0].colour.g, 0);
    EXPECT_EQ(tags[0].colour.a, 128);
    // Two quotes alone stay (length 2) and fail to parse: white.
    tags = Parse("<color=\"\">x</color>");
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].colour.r, 255);
    EXPECT_EQ(tags[0].colour.b, 255);
    tags = Parse("<size=abc>x</size>");
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].size, 0);
    // The space before the number and the unit after it do not stop the value from being read.
    tags = Parse("<size= -12px>x</size>");
    EXPECT_EQ(tags[0].size, -12);

    tags = Parse("<quad material=1 size=20 x=0.5 y=0 width=0.5 height=0.5>");
    ASSERT_EQ(tags.size(), 2u);
    // 56 is 32 + 16 + 8: the quad bit, the material bit and the size bit. The automatic close
    // repeats them with 0x8000, giving 0x8038.
    EXPECT_EQ(tags[0].flags, 56);
    EXPECT_EQ(tags[0].material, 1);
    EXPECT_EQ(tags[0].size, 20);
    EXPECT_EQ(tags[0].quadX, 0.5f);
    EXPECT_EQ(tags[0].quadWidth, 0.5f);
    EXPECT_EQ(tags[1].flags, 0x8038);
    EXPECT_EQ(tags[1].length, 0);
    EXPECT_EQ(tags[1].start, 0);
    tags = Parse("<quad x=abc b=1>");
    ASSERT_EQ(tags.size(), 2u);
    // The unknown attribute adds no bit and the unreadable x counts as 0, yet the quad itself
    // stays valid.
    EXPECT_EQ(tags[0].flags, 32);
    EXPECT_EQ(tags[0].quadX, 0.0f);
}

TEST(RichTextFormatStackTest, OpeningPushesAndClosingPops)
{
    TextFormatStack stack;
    stack.Init(2, ColorRGBA32(1, 2, 3, 4), 14);
    const std::vector<TextFormatTag> tags = Parse("<b><size=30><color=red>x</color></size></b>");
    ASSERT_EQ(tags.size(), 6u);
    for (size_t i = 0; i < 3; ++i)
        stack.Apply(tags[i]);
    // Bold adds its bit to the base style instead of replacing it: 2 | 1 is 3. Each later entry
    // keeps what its own tag does not change.
    EXPECT_EQ(stack.Top().style, 3);
    EXPECT_EQ(stack.Top().size, 30);
    EXPECT_EQ(stack.Top().colour.r, 255);
    for (size_t i = 3; i < 6; ++i)
        stack.Apply(tags[i]);
    EXPECT_EQ(stack.Top().style, 2);
    EXPECT_EQ(stack.Top().size, 14);
    EXPECT_EQ(stack.Top().colour.r, 1);
    stack.Apply(tags[5]); // one close too many keeps the base
    EXPECT_EQ(stack.Top().size, 14);
}
} // namespace
