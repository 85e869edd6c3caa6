// FreeType faces: the font's own file, synthetic styles, rendering modes, the
// name conventions and the registry of OS fonts, the OS fallback list, and
// the FreeType start on the engine's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/textrendering/FontFaces.h"
#include "Runtime/textrendering/Tests/TextTestSupport.h"

using namespace TextRendering;

namespace
{
// Follows a font from its own file data or its list of names, through the face cache, to rendered
// glyphs and line metrics. Most tests make a font, draw characters through Render and compare
// sizes, pixels or metrics, while SystemFontQuestions counts how often the platform was asked for
// a name. ScopedLogCapture has to be alive before the step whose errors a test reads. The last
// test stops and restarts the shared FreeType library, so it must end with a working one.
class FontFacesTest : public TextTest
{
protected:
    struct Glyph
    {
        int32_t width = 0, height = 0, pitch = 0;
        std::vector<uint8_t> pixels;
        float advance = 0.0f;
        bool rendered = false;
    };
    // Copies the bitmap with its row padding, so pixel (x, y) is at y * pitch + x. The copy lets a
    // test hold several glyphs at once. A null bitmap clears rendered, but the advance is still
    // passed on.
    Glyph Render(Font& font, uint16_t ch, int32_t size, int32_t style)
    {
        Glyph glyph;
        Rectf vert;
        const uint8_t* pixels =
            font.RenderGlyphBitmap(glyph.width, glyph.height, glyph.pitch, vert, glyph.advance, ch, size, 1.0f, style);
        glyph.rendered = pixels != nullptr;
        if (pixels != nullptr)
            glyph.pixels.assign(pixels, pixels + size_t(glyph.pitch) * glyph.height);
        return glyph;
    }
};

TEST_F(FontFacesTest, OwnFileGivesFamilyNameMetricsAndGlyphs)
{
    Font* font = MakeDynamicFont("DejaVuSans.ttf", {"Arial"});
    const FontCore& core = font->GetCore();
    // The family name read from the file is put in front of the given "Arial", which makes two
    // names.
    ASSERT_EQ(core.m_FontNames.size(), 2u);
    EXPECT_STREQ(core.m_FontNames[0].c_str(), "DejaVu Sans");
    // DejaVu Sans: ascender 1901 and height 2384 of 2048 units, at 16 pixels.
    EXPECT_NEAR(core.m_Ascent, 1901.0f * 16 / 2048, 0.01f);
    EXPECT_NEAR(font->m_LineSpacing, 2384.0f * 16 / 2048, 0.01f);
    const Glyph a = Render(*font, 'A', 32, 0);
    EXPECT_TRUE(a.rendered);
    EXPECT_GT(a.width, 10);
    const Glyph space = Render(*font, ' ', 32, 0);
    EXPECT_FALSE(space.rendered);
    EXPECT_GT(space.advance, 0.0f); // a space keeps its advance
    // The file itself supplied the face, so the platform must not have been asked for that family.
    EXPECT_EQ(SystemFontQuestions().count("DejaVu Sans"), 0u);
}

TEST_F(FontFacesTest, SyntheticBoldWidensOnlyARegularFace)
{
    Font* regular = MakeDynamicFont("DejaVuSans.ttf");
    Font* bold = MakeDynamicFont("DejaVuSans-Bold.ttf");
    const Glyph plain = Render(*regular, 'H', 64, 0);
    const Glyph widened = Render(*regular, 'H', 64, 1);
    const float ratio = static_cast<float>(widened.width) / static_cast<float>(plain.width);
    // Allows ratios from 1.17 to 1.33; a plain width of 48 should become about 60.
    EXPECT_NEAR(ratio, 1.25f, 0.08f);
    // The bold file is stored under style 0 too, and gets no synthetic bold.
    const Glyph boldPlain = Render(*bold, 'H', 64, 0);
    const Glyph boldBold = Render(*bold, 'H', 64, 1);
    ASSERT_TRUE(boldPlain.rendered);
    EXPECT_EQ(boldPlain.width, boldBold.width);
    // Shows that the bold file really was used; two regular faces would also have passed the
    // equality above.
    EXPECT_GT(boldPlain.width, plain.width);
}

TEST_F(FontFacesTest, RenderingModesGiveTheirBitmaps)
{
    Font* font = MakeDynamicFont("DejaVuSans.ttf");
    font->GetCore().m_FontRenderingMode = 2;
    const Glyph mono = Render(*font, 'A', 24, 0);
    ASSERT_TRUE(mono.rendered);
    std::set<uint8_t> values;
    // Steps by pitch but reads just width bytes per row, so padding bytes cannot add values to the
    // set.
    for (int32_t y = 0; y < mono.height; ++y)
        for (int32_t x = 0; x < mono.width; ++x)
            values.insert(mono.pixels[size_t(y) * mono.pitch + x]);
    // Both values must occur, so a blank bitmap fails as well as one with grey edges.
    EXPECT_EQ(values, (std::set<uint8_t>{0, 255}));

    font->GetCore().m_FontRenderingMode = 0;
    // Rendered before the log capture begins, so the single error expected below belongs to mode
    // 7.
    const Glyph grey = Render(*font, 'A', 24, 0);
    ScopedLogCapture log;
    font->GetCore().m_FontRenderingMode = 7;
    const Glyph unknown = Render(*font, 'A', 24, 0);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Unknown font rendering mode."});
    EXPECT_EQ(unknown.pixels, grey.pixels); // mode 7 renders as mode 0
}

TEST_F(FontFacesTest, BoldItalicSuffixesRetryTheReducedNameWithStyleBits)
{
    // With no file of its own, the font can find a face just through this name.
    Font* font = MakeDynamicFont(nullptr, {"DejaVu Sans Bold Italic"});
    FontCore& core = font->GetCore();
    FT_Face face = core.m_FaceCache->FindFaceForCharacter(core.m_FontNames, core.m_FallbackFonts, 0, 'A');
    ASSERT_NE(face, nullptr);
    // The full name is tried first, and the platform is asked for it once before the suffixes are
    // cut off.
    EXPECT_EQ(SystemFontQuestions()["DejaVu Sans Bold Italic"], 1);
    // {"DejaVu Sans", 3} has no file: marked missing, then style 0 is tried.
    const OSFontEntry* reduced = GetOSFontRegistry().Find({"DejaVu Sans", 3});
    ASSERT_NE(reduced, nullptr);
    // An entry with an empty path records a font known to be missing, which differs from having no
    // entry.
    EXPECT_TRUE(reduced->path.empty());
    EXPECT_STREQ(face->family_name, "DejaVu Sans");
}

TEST_F(FontFacesTest, AMissingFamilyIsAskedOfThePlatformOnce)
{
    Font* font = MakeDynamicFont(nullptr, {"Nowhere Sans"});
    FontCore& core = font->GetCore();
    EXPECT_EQ(core.m_FaceCache->LoadOSFace({"Nowhere Sans", 0}), nullptr);
    EXPECT_EQ(core.m_FaceCache->LoadOSFace({"Nowhere Sans", 0}), nullptr);
    // The count also covers questions asked while the font was loading, so neither direct call may
    // add a second one.
    EXPECT_EQ(SystemFontQuestions()["Nowhere Sans"], 1);
}

TEST_F(FontFacesTest, BadFontDataLogsAndTheFontStaysUsable)
{
    ScopedLogCapture log;
    Font* font = Make<Font>();
    font->m_FontSize = 16;
    FontCore& core = font->GetCore();
    // This value makes the font dynamic. It is set by hand, like the data, names and texture,
    // because OnLoaded works from these fields.
    core.m_ConvertCase = kDynamicFontConvertCase;
    core.m_FontData = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
    core.m_FontNames.emplace_back("DejaVu Serif");
    font->m_Texture = Make<Texture2D>();
    font->OnLoaded(0);
    EXPECT_TRUE(log.Contains("Failed to load font from memory"));
    // The OS font of its name renders instead.
    const Glyph a = Render(*font, 'A', 16, 0);
    EXPECT_TRUE(a.rendered);
    // A positive ascent shows that the line metrics, like the glyph, came from the named font.
    EXPECT_GT(core.m_Ascent, 0.0f);
}

// A bitmap-only face has no units per EM, so no scalable line metrics: the
// font takes them from its next face instead of dividing by zero.
TEST_F(FontFacesTest, ABitmapOnlyFaceTakesItsLineMetricsFromItsNextFace)
{
    // A BDF font with a single glyph, code 65 or 'A'. Its ascent of 7 and descent of 1 differ
    // clearly from the metrics expected at the end.
    const char kBitmapFont[] = "STARTFONT 2.1\n"
                               "FONT -velto-testbitmap-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
                               "SIZE 8 75 75\n"
                               "FONTBOUNDINGBOX 8 8 0 -1\n"
                               "STARTPROPERTIES 3\n"
                               "FAMILY_NAME \"Velto Test Bitmap\"\n"
                               "FONT_ASCENT 7\n"
                               "FONT_DESCENT 1\n"
                               "ENDPROPERTIES\n"
                               "CHARS 1\n"
                               "STARTCHAR A\n"
                               "ENCODING 65\n"
                               "SWIDTH 500 0\n"
                               "DWIDTH 8 0\n"
                               "BBX 8 8 0 -1\n"
                               "BITMAP\n"
                               "18\n24\n42\n42\n7E\n42\n42\n00\n"
                               "ENDCHAR\n"
                               "ENDFONT\n";
    Font* font = Make<Font>();
    font->m_FontSize = 16;
    FontCore& core = font->GetCore();
    core.m_ConvertCase = kDynamicFontConvertCase;
    // Leaves out the terminating zero of the string literal, which is not part of the font data.
    core.m_FontData.assign(kBitmapFont, kBitmapFont + sizeof(kBitmapFont) - 1);
    core.m_FontNames.emplace_back("DejaVu Sans");
    font->m_Texture = Make<Texture2D>();
    ScopedLogCapture log;
    font->OnLoaded(0);
    // The bitmap font does open, unlike unreadable data; it just cannot supply line metrics.
    EXPECT_FALSE(log.Contains("Failed to load font from memory"));
    ASSERT_FALSE(core.m_FontNames.empty());
    EXPECT_STREQ(core.m_FontNames[0].c_str(), "Velto Test Bitmap");
    // The bitmap family goes in front and "DejaVu Sans" stays second, which makes it the next face
    // to ask.
    ASSERT_EQ(core.m_FontNames.size(), 2u);
    // DejaVu Sans: ascender 1901 and height 2384 of 2048 units, at 16 pixels.
    EXPECT_NEAR(core.m_Ascent, 1901.0f * 16 / 2048, 0.01f);
    EXPECT_NEAR(font->m_LineSpacing, 2384.0f * 16 / 2048, 0.01f);
}

TEST_F(FontFacesTest, OSFallbackListHasTheEngineNamesThenThePlatformsThenLastResort)
{
    const std::vector<core::string>& names = GetOSFallbackFontNames();
    // Stops the test on a short list, since index 8 is read below.
    ASSERT_GT(names.size(), 10u);
    EXPECT_STREQ(names.front().c_str(), "Arial");
    EXPECT_STREQ(names[8].c_str(), "Nirmala UI");
    EXPECT_STREQ(names.back().c_str(), "LastResort");
    // Both calls must return the same object, so the list is not built anew for each caller.
    EXPECT_EQ(&GetOSFallbackFontNames(), &names);
}

TEST_F(FontFacesTest, FreeTypeStartsOnTheEngineMemoryAndReportsAFailedRecord)
{
    FT_Library library = nullptr;
    ASSERT_EQ(InitFreeTypeWithEngineMemory(&library, EngineFreeTypeMemory()), 0);
    FT_Face face = nullptr;
    EXPECT_EQ(FT_New_Face(library, TextFontPath("DejaVuSans.ttf").c_str(), 0, &face), 0);
    // The face has to be closed before its library, which would otherwise free it first and leave
    // this pointer dangling.
    FT_Done_Face(face);
    EXPECT_EQ(DoneFreeTypeWithEngineMemory(library), 0);
    EXPECT_EQ(DoneFreeTypeWithEngineMemory(nullptr), 0);

    ScopedLogCapture log;
    SetFreeTypeRecordAllocationFailsForTests(true);
    EXPECT_EQ(InitFreeTypeWithEngineMemory(&library, EngineFreeTypeMemory()), 7);
    // The variable still held the library closed above, so null here shows that the failed start
    // cleared it.
    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"FT_Init_FreeType: cannot allocate memory manager"});
    // The class start-up reports it and carries on without a library.
    FontCleanupClass();
    FontInitializeClass();
    // Must be switched off before the restart below, which would otherwise fail too and leave
    // later tests without a library.
    SetFreeTypeRecordAllocationFailsForTests(false);
    EXPECT_EQ(log.Errors().back(), "Could not initialize FreeType");
    EXPECT_EQ(GetFreeTypeLibrary(), nullptr);
    FontCleanupClass();
    FontInitializeClass();
    EXPECT_NE(GetFreeTypeLibrary(), nullptr);
}
} // namespace
