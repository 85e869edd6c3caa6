/*
 * Runs both conversions over tables of byte and unit sequences, then checks Utf16TextBuffer, which
 * is built on the UTF-8 to UTF-16 direction. The conversion tests place a marker behind the
 * promised room to catch writes past it. The buffer tests follow ownership through converting,
 * copying, borrowing and emptying, because that decides whether the characters are freed.
 */
#include "Runtime/core/Strings/UnicodeConversion.h"
#include "Runtime/core/Strings/Utf16TextBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A row that must fail lists no units, since a failed conversion reports a count of 0 even when it
// had already written some.
struct ConversionCase
{
    const char* name;
    std::string bytes;
    bool succeeds;
    std::vector<uint16_t> units;
};

// Converts into a buffer one unit larger than the contract asks, filled with a
// marker, so a write past the promised room shows up.
std::vector<uint16_t> Convert(const std::string& bytes, bool& succeeded)
{
    std::vector<uint16_t> output(bytes.size() + 1, 0xBEEF);
    // Starts negative so that a conversion that forgets to set the count fails the check below,
    // before the count is used as a size.
    int32_t count = -1;
    succeeded = ConvertUTF8ToUTF16(bytes.data(), static_cast<int32_t>(bytes.size()), output.data(), count);
    EXPECT_GE(count, 0);
    EXPECT_EQ(output[bytes.size()], 0xBEEF);
    output.resize(static_cast<size_t>(count));
    return output;
}

TEST(ConvertUTF8ToUTF16, DecodesRefusesAndStopsAsSpecified)
{
    // A sequence is judged only if all the bytes its lead announces are there. That is why the
    // 0xFF in the last row has five bytes after it: with fewer it would count as cut off and the
    // row would succeed with "abc".
    const ConversionCase cases[] = {
        {"Ascii", "Az", true, {'A', 'z'}},
        {"TwoByte", "\xC3\xA9", true, {0x00E9}},
        {"ThreeByte", "\xE2\x82\xAC", true, {0x20AC}},
        {"LargestBmp", "\xEF\xBF\xBF", true, {0xFFFF}},
        {"AboveBmpBecomesReplacement", "\xF0\x9F\x98\x80!", true, {0xFFFD, '!'}},
        {"LargestCodePoint", "\xF4\x8F\xBF\xBF", true, {0xFFFD}},
        {"CutSequenceEndsQuietly", "ab\xE2\x82", true, {'a', 'b'}},
        {"CutFiveByteLeadEndsQuietly", "a\xF8", true, {'a'}},
        {"Empty", "", true, {}},
        {"OverlongTwoByte", "\xC0\x80", false, {}},
        {"LoneContinuation", "a\x80", false, {}},
        {"BadContinuation", "\xC3\x28", false, {}},
        {"OverlongThreeByte", "\xE0\x9F\xBF", false, {}},
        {"EncodedSurrogate", "\xED\xA0\x80", false, {}},
        {"OverlongFourByte", "\xF0\x8F\xBF\xBF", false, {}},
        {"AboveLargestCodePoint", "\xF4\x90\x80\x80", false, {}},
        {"LeadAboveF4", "\xF5\x80\x80\x80", false, {}},
        {"FiveByteForm", "\xF8\x88\x80\x80\x80", false, {}},
        {"ErrorAfterGoodText", "abc\xFF\x80\x80\x80\x80\x80", false, {}},
    };
    for (const ConversionCase& c : cases)
    {
        // Starts as the opposite of what is expected, so the check cannot pass on a leftover
        // value.
        bool succeeded = !c.succeeds;
        EXPECT_EQ(Convert(c.bytes, succeeded), c.units) << c.name;
        EXPECT_EQ(succeeded, c.succeeds) << c.name;
    }
}

struct EncodingCase
{
    const char* name;
    std::vector<uint16_t> units;
    std::string bytes;
};

TEST(ConvertUTF16ToUTF8, PairsSurrogatesAndEncodesLoneOnesAsTheyAre)
{
    // The pair D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = U+1F600, four bytes. Lone surrogates
    // take three bytes each. In "HighThenText" the literal is split because the letter a would
    // otherwise be read as another hex digit of \xBD.
    const EncodingCase cases[] = {
        {"Ascii", {'A', 'z'}, "Az"},
        {"TwoByte", {0x00E9}, "\xC3\xA9"},
        {"ThreeByte", {0x20AC}, "\xE2\x82\xAC"},
        {"SurrogatePair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"LoneHighSurrogate", {0xD83D}, "\xED\xA0\xBD"},
        {"LowBeforeHigh", {0xDE00, 0xD83D}, "\xED\xB8\x80\xED\xA0\xBD"},
        {"HighThenText",
         {0xD83D, 'a'},
         "\xED\xA0\xBD"
         "a"},
        {"Empty", {}, ""},
    };
    for (const EncodingCase& c : cases)
    {
        // One byte more than the four per unit promised, with a marker.
        std::vector<char> output(c.units.size() * 4 + 1, '#');
        int32_t count = -1;
        EXPECT_TRUE(ConvertUTF16ToUTF8(c.units.data(), static_cast<int32_t>(c.units.size()), output.data(), count))
            << c.name;
        EXPECT_EQ(output.back(), '#') << c.name;
        EXPECT_EQ(std::string(output.data(), static_cast<size_t>(count)), c.bytes) << c.name;
    }
}

// Goes by GetLength, as the characters have no terminator. For an empty buffer both pointers are
// null and the result is empty.
std::vector<uint16_t> Units(const Utf16TextBuffer& buffer)
{
    return std::vector<uint16_t>(buffer.GetCharacters(), buffer.GetCharacters() + buffer.GetLength());
}

TEST(Utf16TextBuffer, ConvertsCopiesAndBorrows)
{
    const Utf16TextBuffer empty("", kMemFont);
    EXPECT_EQ(empty.GetCharacters(), nullptr);
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_FALSE(empty.IsOwned());

    Utf16TextBuffer text("h\xC3\xA9!", kMemFont);
    EXPECT_TRUE(text.IsOwned());
    EXPECT_EQ(text.GetLabel(), kMemFont);
    EXPECT_EQ(Units(text), (std::vector<uint16_t>{'h', 0xE9, '!'}));

    Utf16TextBuffer copy(text);
    EXPECT_TRUE(copy.IsOwned());
    // Equal text at a different address proves a deep copy; a shared block would be freed twice.
    EXPECT_NE(copy.GetCharacters(), text.GetCharacters());
    EXPECT_EQ(Units(copy), Units(text));

    copy.Assign(copy, kMemUTF16String); // copying from itself keeps the text
    EXPECT_EQ(Units(copy), Units(text));
    EXPECT_EQ(copy.GetLabel(), kMemUTF16String);

    // The copy owned a block until now. An empty source must free it and leave the buffer unowned,
    // not owning a block of length 0.
    copy.CopyFrom(empty, kMemFont);
    EXPECT_EQ(copy.GetLength(), 0);
    EXPECT_FALSE(copy.IsOwned());

    const uint16_t scriptCharacters[] = {'s', 'c'};
    text.FromScriptString(scriptCharacters, 2);
    EXPECT_FALSE(text.IsOwned());
    // The same address shows that the characters are borrowed; the array outlives the buffer
    // because it is declared in the same scope and never freed.
    EXPECT_EQ(text.GetCharacters(), scriptCharacters);
    EXPECT_EQ(text.GetLength(), 2);

    // Copying a borrowed text makes an owned copy; a null string empties.
    Utf16TextBuffer owned;
    owned = text;
    EXPECT_TRUE(owned.IsOwned());
    EXPECT_EQ(Units(owned), (std::vector<uint16_t>{'s', 'c'}));
    // The length 5 must be ignored when the pointer is null.
    owned.FromScriptString(nullptr, 5);
    EXPECT_EQ(owned.GetCharacters(), nullptr);
    EXPECT_EQ(owned.GetLength(), 0);
}

TEST(Utf16TextBuffer, IllFormedTextGivesNoUnits)
{
    // "ok" is converted before the bad bytes are met, but the failure sets the count back to 0, so
    // no partial text is seen.
    const Utf16TextBuffer text("ok\xC0\x80", kMemFont);
    EXPECT_EQ(text.GetLength(), 0);
}
} // namespace
