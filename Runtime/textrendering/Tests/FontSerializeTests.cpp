// The font's stored form: sizes and layout of the direct back ends, dynamic
// fonts storing no characters, and the upgrades of older data, with damaged
// old grids refused.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/textrendering/FontFaces.h"
#include "Runtime/textrendering/Tests/TextTestSupport.h"

using namespace TextRendering;

namespace
{
// Checks the font's stored bytes by writing a font, changing or cutting the bytes, and reading
// them into another font. WriteFont and BuildFontTree run the same Font::Transfer, one producing
// the data and the other a type tree describing its layout. Older data is imitated by lowering the
// version in that tree or by writing a FontGridRecord under the font's type name, and is then read
// by the tolerant reader. Several tests patch fixed byte offsets, so adding or moving a field in
// Font::Transfer means working those offsets out again.
ByteArray WriteFont(Font& font)
{
    return WriteWith([&](DirectBinaryWrite& transfer) { font.Transfer(transfer); });
}

// The builder records fields instead of writing values. The tree is needed to swap bytes field by
// field and to tell the tolerant reader which version and layout the data has.
void BuildFontTree(Font& font, TypeTree& tree)
{
    TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
    font.Transfer(builder);
}

// Stored data of an old grid font: only the grid fields, under version 3.
struct FontGridRecord
{
    bool gridFont = true;
    int32_t countX = 2;
    int32_t countY = 2;
};

class FontSerializeTest : public TextTest
{
};

TEST_F(FontSerializeTest, CharacterRecordsAreFortyFourBytesAndRoundTrip)
{
    Font* font = MakeStaticFont();
    const size_t withSix = WriteFont(*font).size();
    // Removing one record after the first measurement makes the size difference exactly one
    // record.
    font->GetCore().m_CharacterRects.pop_back();
    const ByteArray bytes = WriteFont(*font);
    EXPECT_EQ(withSix - bytes.size(), 44u);

    Font* copy = Make<Font>();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { copy->Transfer(transfer); }));
    ASSERT_EQ(copy->GetCore().m_CharacterRects.size(), 5u);
    EXPECT_EQ(copy->GetCore().m_CharacterRects[0].advance, 10.0f);
    EXPECT_EQ(copy->GetCore().m_CharacterRects[0].size, 0); // not stored
    ASSERT_NE(copy->GetCore().m_KerningValues.Find('A', 'V'), nullptr);
    // Kerning values are stored with the characters and must keep their sign.
    EXPECT_EQ(copy->GetCore().m_KerningValues.Find('A', 'V')->value, -2.0f);

    Font* swapped = Make<Font>();
    TypeTree tree;
    BuildFontTree(*font, tree);
    // Byte order is reversed for each field by its own width, which the tree supplies; the
    // swapping reader then has to restore the same font.
    ASSERT_TRUE(ReadWith<SwappedBinaryRead>(SwapByTree(tree, bytes),
                                            [&](SwappedBinaryRead& transfer) { swapped->Transfer(transfer); }));
    EXPECT_EQ(swapped->GetCore().m_CharacterRects.size(), 5u);
    EXPECT_EQ(swapped->m_FontSize, 16);
}

TEST_F(FontSerializeTest, FontSizeIsStoredAsAFloatAndReadBackTruncated)
{
    Font* font = Make<Font>();
    font->m_FontSize = 13;
    ByteArray bytes = WriteFont(*font);
    // Empty name (4), line spacing (4), material reference (12).
    float stored = 0.0f;
    // The offset is 4 + 4 + 12 = 20 and holds for an empty name; a longer name would move the size
    // further back.
    std::memcpy(&stored, bytes.data() + 20, 4);
    EXPECT_EQ(stored, 13.0f);
    // Truncation goes towards zero, so -13.9 gives -13 and not -14. 1e30 does not fit an int32_t
    // and has to become 0.
    const float damaged[] = {13.9f, -13.9f, 1e30f};
    const int32_t expected[] = {13, -13, 0};
    for (size_t i = 0; i < 3; ++i)
    {
        std::memcpy(bytes.data() + 20, &damaged[i], 4);
        Font* copy = Make<Font>();
        ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { copy->Transfer(transfer); }));
        EXPECT_EQ(copy->m_FontSize, expected[i]) << damaged[i];
    }
}

TEST_F(FontSerializeTest, DynamicFontWritesNoCharactersAndDropsStoredOnes)
{
    Font* font = Make<Font>();
    font->GetCore().m_ConvertCase = kDynamicFontConvertCase;
    const size_t empty = WriteFont(*font).size();
    // The 300 records exist in memory but must not change the written size.
    font->GetCore().m_CharacterRects.resize(300);
    const ByteArray bytes = WriteFont(*font);
    EXPECT_EQ(bytes.size(), empty);

    // Characters stored by some other writer are read and discarded.
    Font* staticFont = MakeStaticFont();
    ByteArray withCharacters = WriteFont(*staticFont);
    // The sum is 52. The flag comes before the characters in the data, so the reader knows that
    // the font is dynamic when it reaches them.
    const size_t convertCaseOffset = 4 + 4 + 12 + 4 + 12 + 16; // ... m_CharacterPadding
    int32_t dynamic = kDynamicFontConvertCase;
    std::memcpy(withCharacters.data() + convertCaseOffset, &dynamic, 4);
    Font* copy = Make<Font>();
    ASSERT_TRUE(
        ReadWith<DirectBinaryRead>(withCharacters, [&](DirectBinaryRead& transfer) { copy->Transfer(transfer); }));
    EXPECT_TRUE(copy->IsDynamic());
    EXPECT_TRUE(copy->GetCore().m_CharacterRects.empty());
}

TEST_F(FontSerializeTest, TruncatedOrOverCountedDataFailsCleanly)
{
    Font* font = MakeStaticFont();
    // Adds a string to the data, so some cuts also leave a name incomplete.
    font->GetCore().m_FontNames.emplace_back("Name");
    const ByteArray bytes = WriteFont(*font);
    // Steps of 7 do not line up with 4-byte fields, so cuts fall inside values as well as between
    // them. The first cut leaves no data at all.
    for (size_t cut = 0; cut < bytes.size(); cut += 7)
    {
        ByteArray truncated;
        for (size_t i = 0; i < cut; ++i)
            truncated.PushBack(bytes[i]);
        Font* copy = Make<Font>();
        EXPECT_FALSE(
            ReadWith<DirectBinaryRead>(truncated, [&](DirectBinaryRead& transfer) { copy->Transfer(transfer); }))
            << cut;
    }
    ByteArray overCounted = bytes;
    const int32_t huge = 0x7fffffff;
    // The count follows the 4-byte flag at offset 52, hence 56. It promises over two billion
    // records that the data does not contain, and the read must fail with no characters kept.
    std::memcpy(overCounted.data() + 56, &huge, 4); // the character count
    Font* copy = Make<Font>();
    EXPECT_FALSE(
        ReadWith<DirectBinaryRead>(overCounted, [&](DirectBinaryRead& transfer) { copy->Transfer(transfer); }));
    EXPECT_TRUE(copy->GetCore().m_CharacterRects.empty());
}

TEST_F(FontSerializeTest, VersionFourDataDerivesTheDescent)
{
    Font* font = Make<Font>();
    font->GetCore().m_Ascent = 12.0f;
    font->m_LineSpacing = 15.0f;
    // This value is written too, so a result of 99 would mean that the stored descent was used.
    font->GetCore().m_Descent = 99.0f;
    TypeTree tree;
    BuildFontTree(*font, tree);
    // Changes just the description; the bytes keep their layout, and the reader takes the version
    // from the tree.
    tree.GetEntry(0).m_Version = 4;
    const ByteArray bytes = WriteFont(*font);
    Font* copy = Make<Font>();
    ASSERT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& transfer) { copy->Transfer(transfer); }));
    // The ascent minus the line spacing, 12 - 15, gives -3.
    EXPECT_EQ(copy->GetCore().m_Descent, -3.0f);

    tree.GetEntry(0).m_Version = 1;
    font->m_LineSpacing = 0.2f;
    const ByteArray versionOne = WriteFont(*font);
    Font* old = Make<Font>();
    ASSERT_TRUE(
        ReadTolerantWith(tree.Root(), versionOne, [&](TolerantBinaryRead& transfer) { old->Transfer(transfer); }));
    // Version 1 data reads back with one added to the stored line spacing: 0.2 becomes 1.2.
    EXPECT_FLOAT_EQ(old->m_LineSpacing, 1.2f);
}
} // namespace

// Stores the record under the type name "Font", so its tree describes a font to the reader.
VELTO_STRUCT_SERIALIZE_TRAITS(FontGridRecord, "Font")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, FontGridRecord& value)
{
    TransferSetVersion(transfer, 3);
    TransferField(transfer, "m_GridFont", value.gridFont);
    // The bool takes one byte, so the counts after it have to be moved to an aligned position.
    TransferAlign(transfer);
    TransferField(transfer, "m_FontCountX", value.countX);
    TransferField(transfer, "m_FontCountY", value.countY);
    // Stays empty, so the kerning field is present but has no values.
    std::vector<int32_t> kerning;
    TransferField(transfer, "m_PerCharacterKerning", kerning);
}

namespace
{
TEST_F(FontSerializeTest, OldGridFontsBecomeUnitCellsAndDamagedGridsAreRefused)
{
    struct Case
    {
        int32_t x, y;
        size_t characters;
        bool error;
    };
    // 100000 by 2 has one huge side, while 300 by 300 reaches 90000 cells from moderate ones. -2
    // by -2 multiplies to 4, so checking the product alone would accept it.
    for (const Case& c :
         {Case{2, 2, 4, false}, Case{100000, 2, 0, true}, Case{300, 300, 0, true}, Case{-2, -2, 0, true}})
    {
        FontGridRecord record{true, c.x, c.y};
        TypeTree tree;
        BuildValueTree(record, tree);
        const ByteArray bytes = WriteValue(record);
        Font* font = Make<Font>();
        // The record has no name field, so this name survives the read and can appear in the error
        // text.
        font->SetName("Grid");
        ScopedLogCapture log;
        // A refused grid does not fail the read; it shows in the log and in the empty character
        // list.
        ASSERT_TRUE(
            ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& transfer) { font->Transfer(transfer); }));
        const auto& rects = font->GetCore().m_CharacterRects;
        ASSERT_EQ(rects.size(), c.characters) << c.x;
        EXPECT_EQ(log.Errors().size(), c.error ? 1u : 0u) << c.x;
        if (c.error)
        {
            EXPECT_NE(log.Errors()[0].find("'Grid'"), std::string::npos);
            EXPECT_FLOAT_EQ(font->GetCore().m_PixelScale, 0.1f);
            continue;
        }
        EXPECT_EQ(font->GetCore().m_PixelScale, -2.0f);
        // Cells are numbered by row from the top while v grows upwards, so row r of 2 starts at 1
        // - (r + 1) / 2: cell 0 at 0.5 and cell 2 at 0.
        EXPECT_EQ(rects[0].uv, Rectf(0.0f, 0.5f, 0.5f, 0.5f));
        EXPECT_EQ(rects[1].uv, Rectf(0.5f, 0.5f, 0.5f, 0.5f));
        EXPECT_EQ(rects[2].uv, Rectf(0.0f, 0.0f, 0.5f, 0.5f));
        EXPECT_EQ(rects[3].uv, Rectf(0.5f, 0.0f, 0.5f, 0.5f));
        EXPECT_EQ(rects[3].vert, Rectf(0.0f, 0.0f, 1.0f, -1.0f));
    }
}
} // namespace

namespace
{
TEST_F(FontSerializeTest, ReadingNewDataIntoALoadedFontClosesItsMemoryFaces)
{
    Font* font = MakeDynamicFont("DejaVuSans.ttf");
    // Without an open face at the start, the empty cache checked below would prove nothing.
    ASSERT_FALSE(font->GetCore().m_FaceCache->IsEmpty());
    Font* other = MakeDynamicFont("DejaVuSans-Bold.ttf");
    const ByteArray bytes = WriteFont(*other);
    // FreeType reads a memory face from the caller's buffer without copying it, so such faces must
    // be closed when the font's bytes are replaced.
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { font->Transfer(transfer); }));
    // The faces of the old bytes are gone; loading opens the new file.
    EXPECT_TRUE(font->GetCore().m_FaceCache->IsEmpty());
    font->OnLoaded(1);
    int32_t width = 0, height = 0, pitch = 0;
    Rectf vert;
    float advance = 0.0f;
    // A bitmap here shows that loading opened a face again after the cache was emptied.
    EXPECT_NE(font->RenderGlyphBitmap(width, height, pitch, vert, advance, 'A', 16, 1.0f, 0), nullptr);
}
} // namespace
