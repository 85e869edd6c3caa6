// The font's glyph cache: case conversion, keys, lookups of static and
// dynamic fonts, offsets into a line, and the load-time steps.
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/textrendering/FontFaces.h"
#include "Runtime/textrendering/Tests/TextTestSupport.h"

using namespace TextRendering;

namespace
{
// Builds fonts in memory, sets fields of their core directly and checks what the lookups give
// back. Case conversion and the start offset turn a character into an index, and that index,
// together with size, style and raster scale, selects the stored glyph. Dynamic fonts are filled
// through StoreCharacter, while several static cases take a ready font from MakeStaticFont. The
// last two tests check what loading does to a font's names and to its stored measures.
class FontCacheTest : public TextTest
{
};

int32_t IndexOf(const Font& font, uint16_t ch)
{
    // An unlikely start value, so an index left unwritten by a failed lookup cannot pass for a
    // real one.
    int32_t index = -12345;
    EXPECT_TRUE(font.CharacterToIndex(ch, index)) << ch;
    return index;
}

TEST_F(FontCacheTest, LowerCaseStaticFontFoldsCaseAndReducesToTheLowByte)
{
    Font* font = Make<Font>();
    font->GetCore().m_ConvertCase = 2;
    EXPECT_EQ(IndexOf(*font, 'a'), 'a');
    EXPECT_EQ(IndexOf(*font, 'A'), 'a');
    EXPECT_EQ(IndexOf(*font, 0x0141), 'a'); // low byte 0x41 is 'A'
    font->GetCore().m_ConvertCase = 1;
    EXPECT_EQ(IndexOf(*font, 'a'), 'A');
    font->GetCore().m_ConvertCase = 0;
    font->GetCore().m_AsciiStartOffset = 32;
    // The offset is subtracted from the character: a space is 32, and 32 - 32 gives index 0.
    EXPECT_EQ(IndexOf(*font, ' '), 0);
}

// A stored start offset far from the characters gives indexes no int32 holds:
// those characters are neither stored nor found, and the text still lays out.
TEST_F(FontCacheTest, StartOffsetsBeyondTheIndexRangeNameNoCharacter)
{
    // 'A' is 65, so subtracting the minimum gives 2147483713, and subtracting the minimum plus 64
    // gives 2147483649. Both lie above the int32 maximum of 2147483647.
    for (const int32_t offset : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min() + 64})
    {
        SCOPED_TRACE(offset);
        Font* font = Make<Font>();
        font->GetCore().m_ConvertCase = kDynamicFontConvertCase;
        font->GetCore().m_AsciiStartOffset = offset;
        int32_t index = 7;
        EXPECT_FALSE(font->CharacterToIndex('A', index));
        // A failed conversion leaves the caller's index as it was.
        EXPECT_EQ(index, 7);
        font->StoreCharacter('A', Rectf(), Rectf(), 7.0f, 16, 0, 1.0f, false);
        EXPECT_TRUE(font->GetCore().m_CharacterRects.empty());
        EXPECT_EQ(font->GetCharacterAdvance('A', 16, 0, nullptr, 1.0f), 0.0f);
    }
    Font* font = Make<Font>();
    font->GetCore().m_AsciiStartOffset = std::numeric_limits<int32_t>::max();
    // The opposite extreme still fits: 0 - 2147483647 is one above the int32 minimum, so this
    // character does get an index.
    EXPECT_EQ(IndexOf(*font, 0), -std::numeric_limits<int32_t>::max());
}

TEST_F(FontCacheTest, RebuildNumbersUnindexedCharactersAndKeepsTheFirstOfEqualKeys)
{
    Font* font = Make<Font>();
    font->m_FontSize = 12;
    auto& rects = font->GetCore().m_CharacterRects;
    rects.resize(6);
    // Five entries share index 100 and the sixth is left unindexed. The rebuild gives that one its
    // position, 5, and the font's size, 12, so the cache ends up with two keys, 100 and 5.
    for (size_t i = 0; i < 5; ++i)
        rects[i].index = 100;
    rects[0].advance = 1.0f;
    rects[1].advance = 2.0f;
    font->RebuildCharacterCache();
    EXPECT_EQ(rects[5].index, 5);
    EXPECT_EQ(rects[5].size, 12);
    EXPECT_EQ(font->GetCore().m_CharacterCache.size(), 2u);
    // Entry 0 has advance 1 and entry 1 has advance 2 under the same key; reading 1 shows that the
    // earlier entry won.
    EXPECT_EQ(font->GetCharacterAdvance(100, 0, 0, nullptr, 1.0f), 1.0f);
}

TEST_F(FontCacheTest, DynamicFontKeysStyleDescendingAndClampsSizesTo500)
{
    Font* font = Make<Font>();
    font->GetCore().m_ConvertCase = kDynamicFontConvertCase;
    font->m_FontSize = 16;
    font->StoreCharacter('A', Rectf(), Rectf(), 7.0f, 500, 0, 1.0f, false);
    font->StoreCharacter('B', Rectf(), Rectf(), 1.0f, 16, 1, 1.0f, false);
    font->StoreCharacter('B', Rectf(), Rectf(), 2.0f, 16, 2, 1.0f, false);
    // The glyph was stored at size 500, and a request for 800 is cut to 500 and finds it.
    EXPECT_EQ(font->GetCharacterAdvance('A', 800, 0, nullptr, 1.0f), 7.0f);
    const auto& cache = font->GetCore().m_CharacterCache;
    ASSERT_EQ(cache.size(), 3u);
    // The two 'B' entries agree in index and size, so style alone orders them, the higher one
    // first.
    EXPECT_EQ(cache[1].style, 2);
    EXPECT_EQ(cache[2].style, 1);
    // Size 0 is the font's own size; another raster scale is another glyph.
    EXPECT_EQ(font->GetCharacterAdvance('B', 0, 2, nullptr, 1.0f), 2.0f);
    EXPECT_EQ(font->GetCharacterAdvance('B', 16, 2, nullptr, 2.0f), 0.0f);
    // A dynamic font reports 'Z' as present although only 'A' and 'B' were stored; the tab
    // character, 9, is still refused.
    EXPECT_TRUE(font->HasCharacter('Z', 0, 0));
    EXPECT_FALSE(font->HasCharacter(9, 0, 0));
}

TEST_F(FontCacheTest, StaticFontLooksUpOtherSizesAtItsOwnSizeAndReportsTheOverride)
{
    Font* font = MakeStaticFont();
    uint32_t flags = 0;
    EXPECT_EQ(font->GetCharacterAdvance('A', 30, 0, &flags, 1.0f), 10.0f);
    EXPECT_EQ(flags, kFontLookupSizeIgnored);
    // Cleared before each lookup, so the expected value holds only the bits of that one call.
    flags = 0;
    EXPECT_EQ(font->GetCharacterAdvance('A', 16, 1, &flags, 1.0f), 10.0f);
    EXPECT_EQ(flags, kFontLookupStyleIgnored);
    flags = 0;
    EXPECT_EQ(font->GetCharacterAdvance('A', 0, 0, &flags, 1.0f), 10.0f);
    EXPECT_EQ(flags, 0u);
    Rectf vert, uv;
    // Starts as true so that the check below proves a missing glyph resets it.
    bool flipped = true;
    font->GetCharacterRenderInfo('Q', 0, 0, vert, uv, flipped, nullptr, 1.0f);
    EXPECT_EQ(vert, Rectf());
    EXPECT_FALSE(flipped);
    EXPECT_TRUE(font->HasCharacter('A', 0, 0));
    EXPECT_FALSE(font->HasCharacter('Q', 0, 0));
}

TEST_F(FontCacheTest, CharacterIndexAtOffsetNeedsTheSumToExceedTheOffset)
{
    Font* font = MakeStaticFont();
    const std::vector<uint16_t> text = Utf16("ABV");
    struct Case
    {
        float offset;
        int32_t expected;
    };
    // The advances add up to 10 after 'A' and 20 after 'B'. Offset 5 is passed by the first
    // character and 25 only by the third; 30 is reached but not exceeded, so the result is the
    // text length, 3.
    for (const Case& c : {Case{5.0f, 0}, Case{25.0f, 2}, Case{30.0f, 3}, Case{0.0f, 0}})
        EXPECT_EQ(font->GetCharacterIndexAtOffset(text.data(), 3, 0, 0, c.offset), c.expected) << c.offset;
    const std::vector<uint16_t> missing = Utf16("AQ");
    // The walk passes 'A' without reaching 50 and then meets 'Q', which this font lacks: the
    // answer is -1, not the length.
    EXPECT_EQ(font->GetCharacterIndexAtOffset(missing.data(), 2, 0, 0, 50.0f), -1);
    EXPECT_EQ(font->GetCharacterIndexAtOffset(nullptr, 0, 0, 0, 5.0f), 0);
}

TEST_F(FontCacheTest, DynamicFontWithoutNamesLogsAndUsesArial)
{
    ScopedLogCapture log;
    Font* font = MakeDynamicFont(nullptr, {});
    EXPECT_TRUE(log.Contains("Font does not contain font names!"));
    ASSERT_FALSE(font->GetCore().m_FontNames.empty());
    EXPECT_STREQ(font->GetCore().m_FontNames.back().c_str(), "Arial");
}

TEST_F(FontCacheTest, LegacyGridDataBecomesPixelSizedOnLoad)
{
    Font* font = Make<Font>();
    Texture2D* texture = Make<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(256, 64, 1, 0, 1, -1));
    font->m_Texture = texture;
    font->m_LineSpacing = 2.0f;
    FontCore& core = font->GetCore();
    core.m_PixelScale = -16.0f;
    CharacterInfo info;
    info.index = 0;
    info.advance = 0.5f;
    core.m_CharacterRects.push_back(info);
    // Loading turns the scale -16 into 1/16 and enlarges the other measures sixteenfold: advance
    // 0.5 becomes 8 and line spacing 2 becomes 32.
    font->OnLoaded(1);
    EXPECT_FLOAT_EQ(core.m_PixelScale, 1.0f / 16.0f);
    EXPECT_EQ(core.m_CharacterRects[0].vert, Rectf(0.0f, 0.0f, 16.0f, -16.0f));
    EXPECT_FLOAT_EQ(core.m_CharacterRects[0].advance, 8.0f);
    EXPECT_FLOAT_EQ(font->m_LineSpacing, 32.0f);
}
} // namespace
