// The dynamic atlas on both texture paths (region uploads, CPU image):
// packing with padding, rotated wide glyphs, growth, the size limit,
// requests that find everything cached, and a run without a graphics device.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/textrendering/RichText.h"
#include "Runtime/textrendering/Tests/TextTestSupport.h"
#include "Runtime/textrendering/TextMesh.h"

using namespace TextRendering;

namespace
{
// Checks the glyph atlas by requesting characters from a dynamic font and comparing what the atlas
// then holds with bitmaps rendered directly. FontAtlasTest runs each test body twice, its bool
// parameter choosing between region uploads and the CPU image. A request packs glyphs into
// rectangles and may grow the texture; the tests then look at the rectangles in FontCore, the uvs
// from GetCharacterRenderInfo and the bytes from AtlasPixels. The graphics caps are shared state
// and have to be set before a test makes its font.
class FontAtlasTest : public TextTest, public testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        GetGraphicsCaps().updatesTexturesThroughCPUImage = GetParam();
    }
    struct Bitmap
    {
        int32_t w = 0, h = 0;
        std::vector<uint8_t> pixels; // tight rows
    };
    // Gives the reference picture for pixel comparisons: pixel (x, y) is at y * w + x, with no row
    // padding to skip. The arguments match an unscaled, plain-style request.
    Bitmap RenderTight(Font& font, uint16_t ch, int32_t size)
    {
        Bitmap bitmap;
        int32_t pitch = 0;
        Rectf vert;
        float advance = 0.0f;
        const uint8_t* p = font.RenderGlyphBitmap(bitmap.w, bitmap.h, pitch, vert, advance, ch, size, 1.0f, 0);
        // A null result leaves pixels empty, since the condition is tested before the first row is
        // copied. Rows start pitch bytes apart in the source, but just w bytes of each are taken.
        for (int32_t y = 0; p != nullptr && y < bitmap.h; ++y)
            bitmap.pixels.insert(bitmap.pixels.end(), p + size_t(y) * pitch, p + size_t(y) * pitch + bitmap.w);
        return bitmap;
    }
};

TEST_P(FontAtlasTest, PaddedGlyphIsWrittenOnePixelInsideItsRectangle)
{
    Font* font = MakeDynamicFont("DejaVuSans.ttf");
    // The request below passes size 0, yet its rectangle is compared with this 16-pixel glyph: 0
    // selects the font's own size.
    const Bitmap glyph = RenderTight(*font, 'B', 16);
    ASSERT_GT(glyph.w, 0);
    // A glyph wider than it is tall would be stored rotated, and the width and height expected
    // below would be swapped.
    ASSERT_LE(glyph.w, glyph.h);
    const std::vector<uint16_t> text = Utf16("B");
    ASSERT_TRUE(font->RequestCharacters(text.data(), 1, 0, 0, nullptr, 1.0f));
    const FontCore& core = font->GetCore();
    ASSERT_EQ(core.m_PlacedRects.size(), 1u);
    const AtlasRect& rect = core.m_PlacedRects[0];
    EXPECT_EQ(rect.x, 0);
    EXPECT_EQ(rect.y, 0);
    // One pixel of padding on each side adds two per axis, so a 10 by 12 glyph takes a 12 by 14
    // rectangle.
    EXPECT_EQ(rect.width, glyph.w + 2);
    EXPECT_EQ(rect.height, glyph.h + 2);
    Rectf vert, uv;
    // Starts with the opposite of the expected value, so the check fails if the call leaves it
    // unwritten.
    bool flipped = true;
    font->GetCharacterRenderInfo('B', 0, 0, vert, uv, flipped, nullptr, 1.0f);
    EXPECT_FALSE(flipped);
    // The uv rectangle includes the padding and runs backwards in v: a 10 by 12 glyph gives y =
    // 14/256 and height -14/256, ending at 0.
    EXPECT_EQ(uv, Rectf(0.0f, (glyph.h + 2) / 256.0f, (glyph.w + 2) / 256.0f, -(glyph.h + 2) / 256.0f));
    const std::vector<uint8_t> atlas = AtlasPixels(*font);
    ASSERT_EQ(atlas.size(), 256u * 256u);
    for (int32_t y = 0; y < glyph.h + 2; ++y)
        for (int32_t x = 0; x < glyph.w + 2; ++x)
        {
            // Columns 0 and w + 1 and rows 0 and h + 1 are the padding, which must be zero.
            const bool inside = x >= 1 && y >= 1 && x <= glyph.w && y <= glyph.h;
            const uint8_t expected = inside ? glyph.pixels[size_t(y - 1) * glyph.w + (x - 1)] : 0;
            ASSERT_EQ(atlas[size_t(y) * 256 + x], expected) << x << "," << y;
        }
}

TEST_P(FontAtlasTest, WideGlyphIsStoredRotated)
{
    Font* font = MakeDynamicFont("DejaVuSans.ttf");
    const Bitmap glyph = RenderTight(*font, '_', 24);
    ASSERT_GT(glyph.w, glyph.h);
    const std::vector<uint16_t> text = Utf16("_");
    ASSERT_TRUE(font->RequestCharacters(text.data(), 1, 24, 0, nullptr, 1.0f));
    Rectf vert, uv;
    bool flipped = false;
    font->GetCharacterRenderInfo('_', 24, 0, vert, uv, flipped, nullptr, 1.0f);
    EXPECT_TRUE(flipped);
    EXPECT_LT(uv.height, 0.0f);
    // The stored width comes from the glyph's height, because rotation swaps the sides before the
    // padding is added.
    EXPECT_FLOAT_EQ(uv.width, (glyph.h + 2) / 256.0f);
    const std::vector<uint8_t> atlas = AtlasPixels(*font);
    const int32_t newWidth = glyph.h, newHeight = glyph.w;
    // Adding 1 skips the padding. For a glyph 3 wide and 2 high the stored one is 2 by 3: its
    // pixel (0, 0) comes from column 2 of row 1, the glyph's last pixel, and its pixel (1, 2) from
    // column 0 of row 0.
    for (int32_t Y = 0; Y < newHeight; ++Y)
        for (int32_t X = 0; X < newWidth; ++X)
            ASSERT_EQ(atlas[size_t(Y + 1) * 256 + (X + 1)],
                      glyph.pixels[size_t(glyph.h - 1 - X) * glyph.w + (glyph.w - 1 - Y)])
                << X << "," << Y;
}

TEST_P(FontAtlasTest, OverflowGrowsOneSideAtATimeAndNotifiesTextMeshesOnce)
{
    Font* font = MakeDynamicFont("DejaVuSans.ttf");
    // Has to exist before the first request, or the growth would have no text mesh to notify.
    auto* textMesh = Make<TextRenderingPrivate::TextMesh>();
    std::vector<uint16_t> text;
    for (uint16_t c = 'A'; c <= 'Z'; ++c)
        text.push_back(c);
    for (uint16_t c = 'a'; c <= 'z'; ++c)
        text.push_back(c);
    // Passes the capitals alone, the first 26 entries; they overflow 256 by 256 and double the
    // height.
    ASSERT_TRUE(font->RequestCharacters(text.data(), 26, 60, 0, nullptr, 1.0f));
    EXPECT_EQ(font->GetCore().m_TextureWidth, 256u);
    EXPECT_EQ(font->GetCore().m_TextureHeight, 512u);
    EXPECT_EQ(textMesh->GetRebuildCount(), 1);
    // More text grows further, still one side at a time: the height first
    // from a square, the width from a tall texture.
    ASSERT_TRUE(font->RequestCharacters(text.data(), static_cast<int32_t>(text.size()), 60, 0, nullptr, 1.0f));
    ASSERT_TRUE(font->RequestCharacters(text.data(), static_cast<int32_t>(text.size()), 90, 0, nullptr, 1.0f));
    const uint32_t width = font->GetCore().m_TextureWidth, height = font->GetCore().m_TextureHeight;
    EXPECT_GE(width, 512u);
    // Growing one side at a time goes 256x256, 256x512, 512x512, 512x1024, so the height is either
    // equal to the width or twice it.
    EXPECT_TRUE(height == width || height == 2 * width) << width << " x " << height;
    EXPECT_EQ(width & (width - 1), 0u);
    // The count stood at 1 before the last two requests, so together they may add one
    // notification.
    EXPECT_EQ(textMesh->GetRebuildCount(), 2);
    // Every key survived the rebuilds and lies inside the texture.
    for (uint16_t c : text)
    {
        Rectf vert, uv;
        bool flipped = false;
        font->GetCharacterRenderInfo(c, 90, 0, vert, uv, flipped, nullptr, 1.0f);
        EXPECT_GT(uv.width, 0.0f) << c;
        EXPECT_LE(uv.x + uv.width, 1.0f);
        // The uv height is negative, so uv.y is the upper edge and uv.y + uv.height the lower one.
        EXPECT_LE(uv.y, 1.0f);
        EXPECT_GE(uv.y + uv.height, 0.0f);
    }
}

TEST_P(FontAtlasTest, RepeatedRequestRasterisesNothing)
{
    Font* font = MakeDynamicFont("DejaVuSans.ttf");
    std::vector<uint16_t> text = Utf16("<b>Hello</b>\tworld\n");
    std::vector<TextFormatTag> tags;
    ParseRichTextTags(text.data(), static_cast<int32_t>(text.size()), tags);
    ASSERT_TRUE(font->RequestCharacters(text.data(), static_cast<int32_t>(text.size()), 0, 0, &tags, 1.0f));
    // 'l' and 'o' occur in both words but count twice, because style is part of a character's key:
    // four bold and five plain records.
    const size_t glyphs = font->GetCore().m_CharacterRects.size();
    // 'H', 'e', 'l', 'o' bold; 'w', 'o', 'r', 'l', 'd' plain; no tag characters, tabs or line ends.
    EXPECT_EQ(glyphs, 9u);
    // Taken after the first request, so that the comparison below sees the uploads of the second
    // one alone.
    const int32_t uploads = m_Device.m_RegionUploads;
    ASSERT_TRUE(font->RequestCharacters(text.data(), static_cast<int32_t>(text.size()), 0, 0, &tags, 1.0f));
    EXPECT_EQ(font->GetCore().m_CharacterRects.size(), glyphs);
    EXPECT_EQ(m_Device.m_RegionUploads, uploads);
    Font* staticFont = MakeStaticFont();
    EXPECT_TRUE(staticFont->RequestCharacters(text.data(), 3, 0, 0, nullptr, 1.0f));
}

TEST_P(FontAtlasTest, TextureAtTheLimitRefusesAndPackingStaysInside)
{
    GetGraphicsCaps().maxTextureSize = 8192; // the atlas stops at 4096 anyway
    Font* font = MakeDynamicFont("DejaVuSans.ttf");
    FontCore& core = font->GetCore();
    // Setting the fields does not resize the texture; the rebuild that follows does, and starts
    // the test at the limit without growing there.
    core.m_TextureWidth = core.m_TextureHeight = 4096;
    ASSERT_TRUE(font->RebuildDynamicTexture());
    std::vector<uint16_t> text;
    // The 90 characters run from '!' to 'z'.
    for (uint16_t c = 0x21; c < 0x21 + 90; ++c)
        text.push_back(c);
    ScopedLogCapture log;
    EXPECT_FALSE(font->RequestCharacters(text.data(), static_cast<int32_t>(text.size()), 500, 0, nullptr, 1.0f));
    EXPECT_TRUE(log.Contains("Failed to update dynamic font (TestFont) texture; all the needed characters do not fit "
                             "onto a single texture (max size 4096). Try using less text or a smaller font size."));
    EXPECT_EQ(core.m_TextureWidth, 4096u);
    EXPECT_EQ(core.m_TextureHeight, 4096u);
    // Even after a failed request the packing block may not be larger than the texture, or later
    // rectangles could land outside it.
    EXPECT_LE(core.m_BlockSize, 4096);
    EXPECT_EQ(core.m_BlockIndex, 0);
    // A block that would reach past the texture is refused.
    core.m_BlockSize = 8192;
    // The enlarged block would admit this rectangle, so the refusal must come from the texture's
    // edge: 4000 + 200 is past 4096.
    EXPECT_FALSE(font->AtlasRectFits({4000, 0, 200, 10}));
    EXPECT_TRUE(font->AtlasRectFits({0, 0, 200, 10}));
}

INSTANTIATE_TEST_SUITE_P(TextRendering, FontAtlasTest, testing::Bool(),
                         [](const auto& caseInfo)
                         { return std::string(caseInfo.param ? "CPUImage" : "RegionUploads"); });

// Has no parameter, because its tests choose the texture path themselves.
class FontAtlasPathsTest : public TextTest
{
};

TEST_F(FontAtlasPathsTest, BothTexturePathsWriteTheSameAtlas)
{
    const std::vector<uint16_t> text = Utf16("The quick brown fox jumps over the lazy dog _-=");
    std::vector<uint8_t> atlases[2];
    for (int path = 0; path < 2; ++path)
    {
        GetGraphicsCaps().updatesTexturesThroughCPUImage = path == 1;
        // A new font for each pass starts with an empty atlas, so both passes pack the same text
        // from the same state.
        Font* font = MakeDynamicFont("DejaVuSans.ttf");
        ASSERT_TRUE(font->RequestCharacters(text.data(), static_cast<int32_t>(text.size()), 20, 0, nullptr, 1.0f));
        atlases[path] = AtlasPixels(*font);
    }
    ASSERT_EQ(atlases[0].size(), 256u * 256u);
    EXPECT_TRUE(atlases[0] == atlases[1]);
    // Two blank atlases would also be equal, so at least one byte must be non-zero.
    EXPECT_NE(std::count(atlases[0].begin(), atlases[0].end(), 0), static_cast<long>(atlases[0].size()));
}
// A headless run (no graphics device) lays text out through the dynamic font
// as a windowed one does: the glyphs are packed and their metrics stored, with
// nothing to upload them to.
TEST_F(FontAtlasPathsTest, GlyphsArePackedWithoutAGraphicsDevice)
{
    GetGraphicsCaps().updatesTexturesThroughCPUImage = false;
    Font* font = MakeDynamicFont("DejaVuSans.ttf");
    // Removed after the font is made, so the request is what runs without a device.
    SetCurrentGfxDevice(nullptr);
    const std::vector<uint16_t> text = Utf16("$ 800 Lives 10");
    EXPECT_TRUE(font->RequestCharacters(text.data(), static_cast<int32_t>(text.size()), 14, 0, nullptr, 1.0f));
    // The text has spaces and repeated digits: a space needs a stored record too, though it has no
    // pixels.
    for (uint16_t ch : text)
        EXPECT_TRUE(font->HasCharacter(ch, 14, 0)) << ch;
}
} // namespace
