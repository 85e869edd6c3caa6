/*
 * Checks the text functions by group: formatting, parsing, comparing, building, splitting,
 * searching, hex and file times. Engine strings are turned into standard ones by Std and Pieces so
 * that GoogleTest can compare and print them. Where a function allocates its result, several tests
 * also check the memory label, since that is part of what callers rely on. The tests share no
 * state and can run in any order.
 */
#include "Runtime/core/Strings/StringUtilities.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Unlike Pieces this leaves the label unchecked, because some results here carry kMemUtility and
// others kMemString.
std::string Std(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

// Checks that each piece has the label kMemString, whatever text it was cut from, and keeps the
// order of the pieces.
std::vector<std::string> Pieces(const dynamic_array<core::string>& pieces)
{
    std::vector<std::string> result;
    for (const core::string& piece : pieces)
    {
        EXPECT_EQ(piece.GetLabel(), kMemString);
        result.push_back(Std(piece));
    }
    return result;
}

TEST(TextFormatting, NumberFormattersAndPrintf)
{
    EXPECT_EQ(Std(FormatInt(INT32_MIN)), "-2147483648");
    EXPECT_EQ(Std(FormatUInt(UINT32_MAX)), "4294967295");
    EXPECT_EQ(Std(FormatInt64(INT64_MIN)), "-9223372036854775808");
    EXPECT_EQ(Std(FormatUInt64(UINT64_MAX)), "18446744073709551615");
    EXPECT_EQ(Std(FormatDouble(-1.5)), "-1.500000");
    EXPECT_EQ(Std(PrintfToString("%s=%d", "x", 7)), "x=7");

    char buffer[4];
    // The result is the full length, 6, not what fitted. The four bytes hold three digits and the
    // terminator, so a result not below the buffer size means the text was cut.
    EXPECT_EQ(FormatToBuffer(buffer, sizeof(buffer), "%d", 123456), 6);
    EXPECT_STREQ(buffer, "123");
}

TEST(TextFormatting, PrintfToStringCutsLongOutputAt10239Characters)
{
    // Far longer than the limit, so the test sees the cut itself and not a text that happens to
    // fit.
    const std::string longText(20000, 'q');
    const core::string result = PrintfToString("%s", longText.c_str());
    EXPECT_EQ(result.size(), 10239u);
    EXPECT_EQ(result.GetLabel(), kMemString);
}

TEST(TextParsing, ParseFloatTextValueAndConsumedCount)
{
    struct Case
    {
        const char* text;
        float value;
        int consumed;
    };
    // The consumed count tells a parsed zero from no number: "abc" consumes 0, while a lone "-"
    // has value 0 but consumes its sign. In "-12.5x" the five characters before the x are taken.
    const Case cases[] = {
        {"-12.5x", -12.5f, 5}, {"+.5", 0.5f, 3}, {"7.", 7.0f, 2},
        {"0.125", 0.125f, 5},  {"1e5", 1.0f, 1}, // no exponent part
        {"", 0.0f, 0},         {"abc", 0.0f, 0}, {"-", 0.0f, 1},
        {"-.", 0.0f, 1},       {" 3", 0.0f, 0}, // no leading blanks
    };
    for (const Case& c : cases)
    {
        // Starts at a count no parse can give, so a parser that leaves it unwritten for empty text
        // fails the row.
        int consumed = -1;
        EXPECT_FLOAT_EQ(ParseFloatText(c.text, &consumed), c.value) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
    EXPECT_FLOAT_EQ(ParseFloatText("2.25", nullptr), 2.25f);
}

TEST(TextParsing, IntegerParsersFollowTheSystemRulesAndSaturate)
{
    EXPECT_EQ(ParseIntText("42"), 42);
    EXPECT_EQ(ParseIntText("  -17xyz"), -17);
    EXPECT_EQ(ParseIntText("x1"), 0);
    // The largest value itself must parse exactly; the longer texts below it go past the range and
    // stick at the nearest limit.
    EXPECT_EQ(ParseIntText("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(ParseIntText("99999999999999999999999"), INT64_MAX);
    EXPECT_EQ(ParseIntText("-99999999999999999999999"), INT64_MIN);

    EXPECT_EQ(ParseUInt64Text("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(ParseUInt64Text("99999999999999999999999"), UINT64_MAX);
    EXPECT_EQ(ParseUInt64Text("12abc"), 12u);
    EXPECT_EQ(ParseUInt64Text("0x10"), 0u); // base 10 only
}

TEST(TextComparison, OrdinalAndCaseInsensitiveComparisons)
{
    EXPECT_EQ(CompareStringsOrdinal("abc", "abc"), 0);
    EXPECT_EQ(CompareStringsOrdinal("abc", "abd"), -1);
    // At the first difference the result is one byte minus the other. Here the shorter text has
    // reached its NUL, so it is 0 - 'c'. Callers should rely on the sign, not on -1 or 1.
    EXPECT_EQ(CompareStringsOrdinal("ab", "abc"), -'c');
    EXPECT_GT(CompareStringsOrdinal("\xff", "a"), 0); // bytes compare unsigned
    EXPECT_EQ(CompareStringsOrdinal("B", "a"), 'B' - 'a');

    EXPECT_EQ(CompareStringsIgnoreCase("HeLLo", "hello"), 0);
    // Folding lowers capitals, so '_' (0x5F) sorts before 'A' ('a', 0x61).
    EXPECT_LT(CompareStringsIgnoreCase("_", "A"), 0);
    EXPECT_NE(CompareStringsIgnoreCase("\xc4", "\xe4"), 0); // only A-Z fold

    EXPECT_EQ(CompareIgnoreCaseN("abcX", "ABCy", 3), 0);
    // The difference is taken after folding, so 'X' against 'y' counts as 'x' - 'y', which is -1.
    EXPECT_EQ(CompareIgnoreCaseN("abcX", "ABCy", 4), 'x' - 'y');
    EXPECT_EQ(CompareIgnoreCaseN("ab\0x", "AB\0y", 5), 0); // stops after the NUL
    EXPECT_EQ(CompareIgnoreCaseN("ab", "abc", 3), -'c');
}

TEST(TextComparison, PrefixAndSuffixTests)
{
    EXPECT_TRUE(StringStartsWith("Assets/x", "Assets/"));
    EXPECT_TRUE(StringStartsWith("abc", ""));
    EXPECT_FALSE(StringStartsWith("ab", "abc"));
    EXPECT_FALSE(StringStartsWith("assets/x", "Assets"));
    EXPECT_TRUE(StringStartsWithIgnoreCase("assets/x", "ASSETS"));

    EXPECT_TRUE(StringEndsWith("file.txt", 8, ".txt", 4));
    // A suffix longer than the text has to be refused by length before any comparison, or the
    // start position would lie before the text.
    EXPECT_FALSE(StringEndsWith("txt", 3, ".txt", 4));
    EXPECT_FALSE(StringEndsWith("file.TXT", 8, ".txt", 4));
    EXPECT_TRUE(StringEndsWithIgnoreCase("file.TXT", 8, ".txt", 4));
    EXPECT_FALSE(StringEndsWithIgnoreCase("txt", 3, ".txt", 4));
}

TEST(TextBuilding, ConcatJoinAndTrim)
{
    EXPECT_EQ(Std(ConcatCStrings("abc", "defghijklmnopqrstuvwxyz")), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(Std(AppendCString(core::string("head/"), "tail")), "head/tail");

    const core::string empty(kMemUtility);
    const core::string a("a", kMemUtility);
    // The separator appears only between two non-empty parts, so joining onto an empty path does
    // not begin with a slash.
    EXPECT_EQ(Std(JoinWithSeparator(empty, "/", core::string("x"))), "x");
    EXPECT_EQ(Std(JoinWithSeparator(a, "/", core::string())), "a");
    const core::string joined = JoinWithSeparator(a, "/", core::string("b"));
    EXPECT_EQ(Std(joined), "a/b");
    // The joined text takes the label of the first part, not that of the second, which was made
    // with the default.
    EXPECT_EQ(joined.GetLabel(), kMemUtility);

    struct Case
    {
        const char* text;
        const char* set;
        const char* trimmed;
    };
    const Case cases[] = {
        {"  ", " ", ""}, {"", " ", ""}, {" \tab c\t ", " \t", "ab c"}, {"xyx", "", "xyx"}, {"abc", " ", "abc"},
    };
    for (const Case& c : cases)
    {
        // The input has another label on purpose: the trimmed text must come back under kMemString
        // and not inherit kMemUtility.
        const core::string trimmed = TrimString(core::string(c.text, kMemUtility), c.set);
        EXPECT_EQ(Std(trimmed), c.trimmed) << '"' << c.text << '"';
        EXPECT_EQ(trimmed.GetLabel(), kMemString);
    }
}

TEST(TextSplitting, SkipsEmptyPiecesAndHonoursTheMaximum)
{
    using List = std::vector<std::string>;
    struct Case
    {
        const char* text;
        int maximum;
        List pieces;
    };
    // A maximum of zero or less means no limit. Otherwise the last piece takes the rest uncut:
    // "a,,b,c" with 2 gives "a" and then ",b,c", the second comma included. Separators ahead of a
    // piece that is still to be split off are skipped, so ",,a,b" with 2 gives "a" and "b". An
    // empty rest, as after "a,", adds no piece.
    const Case cases[] = {
        {"a,,b,c", 0, {"a", "b", "c"}},
        {"a,,b,c", 2, {"a", ",b,c"}},
        {"a,,b,c", -3, {"a", "b", "c"}},
        {"a,b,c,d", 3, {"a", "b", "c,d"}},
        {",,a,b", 2, {"a", "b"}},
        {"a,b,", 0, {"a", "b"}},
        {"a,", 2, {"a"}},
        {"a,b", 1, {"a,b"}},
        {"", 0, {}},
        {",,,", 0, {}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<core::string> output;
        // An element already present shows that SplitString appends to the output and does not
        // clear it.
        output.PushBack(core::string("kept"));
        SplitString(core::string(c.text), ',', output, c.maximum);
        List expected = {"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(Pieces(output), expected) << c.text << " max " << c.maximum;
    }

    // The length form reads exactly length characters and splits everywhere.
    const char text[] = "x//y/zzz";
    // Six characters reach just past the first z, so the last piece is "z" and not "zzz".
    EXPECT_EQ(Pieces(SplitString(text, 6, '/')), (List{"x", "y", "z"}));
}

TEST(TextSearch, FindFirstAndLastOfSets)
{
    // Positions are 0 and 1 for the slashes, 2 for a, 3 for b and 4 for the last slash. The
    // optional argument is where the search starts, forwards or backwards.
    const core::string text("//ab/");
    EXPECT_EQ(FindFirstNotOf(text, "/"), 2);
    EXPECT_EQ(FindFirstNotOf(text, "/", 4), -1);
    EXPECT_EQ(FindFirstNotOf(text, "/", 99), -1);
    EXPECT_EQ(FindFirstNotOf(text, "", 1), 1);

    EXPECT_EQ(FindLastNotOf(text, "/"), 3);
    EXPECT_EQ(FindLastNotOf(text, "/", 1), -1);
    // A start past the end counts as the end in a backward search, whereas the forward search
    // above finds nothing from 99.
    EXPECT_EQ(FindLastNotOf(text, "/b", 99), 2);

    EXPECT_EQ(FindLastOf(text, "/"), 4);
    EXPECT_EQ(FindLastOf(text, "/", 3), 1);
    EXPECT_EQ(FindLastOf(text, "a", 1), -1);
    EXPECT_EQ(FindLastOf(text, "", 2), 2);

    EXPECT_EQ(FindFirstNotOf(core::string(), ""), -1);
    EXPECT_EQ(FindLastNotOf(core::string(), ""), -1);
    EXPECT_EQ(FindLastOf(core::string(), "/"), -1);
}

TEST(TextHex, BytesToHexAndBack)
{
    const uint8_t bytes[3] = {0x00, 0xA0, 0xFF};
    char text[8];
    // Fills the room with a marker so that a seventh character, should one be written, shows up.
    std::memset(text, '#', sizeof(text));
    BytesToHex(bytes, 3, text);
    EXPECT_EQ(std::string(text, 7), "00a0ff#"); // no terminator written

    uint8_t decoded[2] = {};
    // The count is in output bytes, so 2 reads four digits. Capital and small digits may be mixed.
    HexToBytes("A0ff", 2, decoded);
    EXPECT_EQ(decoded[0], 0xA0);
    EXPECT_EQ(decoded[1], 0xFF);
}

TEST(TextHex, SixteenByteAndWordTexts)
{
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(i * 17);
    const core::string hex = HexOf16Bytes(bytes);
    EXPECT_EQ(Std(hex), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(hex.GetLabel(), kMemString);

    // The word 0x33221100 lies in little-endian memory as 00 11 22 33, which is why the four words
    // give the same text as the sixteen bytes.
    EXPECT_EQ(Std(HexOfFourWords(0x33221100u, 0x77665544u, 0xBBAA9988u, 0xFFEEDDCCu)),
              "00112233445566778899aabbccddeeff");

    // Each little-endian word prints from its lowest nibble up.
    uint8_t uuid[16] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(Std(UuidToHex(uuid)), "87654321" + std::string(24, '0'));
    uint8_t last[16] = {};
    // The low nibble of a byte prints before its high one, so 0xA0 in the last byte ends the text
    // with "0a".
    last[15] = 0xA0;
    EXPECT_EQ(Std(UuidToHex(last)), std::string(31, '0') + "a");
}

TEST(TextFileTime, PacksSecondsIntoTwoWords)
{
    FileTime time{7, 7};
    ClearFileTime(time);
    EXPECT_EQ(time.secondsHigh, 0u);
    EXPECT_EQ(time.secondsLow, 0u);

    FileTimeFromSeconds(int64_t(0xFFFF123489ABCDEFll), time);
    EXPECT_EQ(time.secondsHigh, 0x1234u); // bits 32-47 only
    EXPECT_EQ(time.secondsLow, 0x89ABCDEFu);
    uint64_t packed;
    std::memcpy(&packed, &time, sizeof(packed));
    // The high word comes first in memory, so on a little-endian machine it fills the lower half
    // of the 64-bit value.
    EXPECT_EQ(packed, 0x89ABCDEF00001234ull);
}
} // namespace
