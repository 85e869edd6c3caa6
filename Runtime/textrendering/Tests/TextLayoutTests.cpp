// Text layout on a static test font (advances 'A' 10, 'a' 15, ' ' 5; ascent
// 12, descent -4, line spacing 20; kerning (A, V) -2): the virtual line end,
// tabs, wrapping, height limits, kerning, alignment and the limits on
// materials and length.
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/textrendering/Tests/TextTestSupport.h"
#include "Runtime/textrendering/TextLayout.h"

using namespace TextRendering;

namespace
{
class TextLayoutTest : public TextTest
{
protected:
    struct Result
    {
        bool success = false;
        int32_t written = 0;
        int32_t materials = 0;
        std::vector<Vector2f> cursors;
        std::vector<float> widths;
        std::vector<UILineInfo> lines;
        std::vector<UIVertex> vertices;
        std::vector<uint16_t> indices; // every material's, in material order
        Rectf extents;
    };
    Result Lay(const std::vector<uint16_t>& text, TextLayoutSettings settings = {})
    {
        Font* font = m_Font != nullptr ? m_Font : (m_Font = MakeStaticFont());
        Result result;
        result.vertices.assign(text.size() * 4 + 4, UIVertex());
        TextLayoutBuilder builder(text.data(), static_cast<int32_t>(text.size()), *font,
                                  ColorRGBA32(255, 255, 255, 255), settings, result.vertices);
        EXPECT_TRUE(builder.Prepare());
        result.success = builder.Layout();
        result.written = builder.GetVerticesWritten();
        result.materials = builder.GetMaterialCount();
        result.cursors = builder.GetCursorPositions();
        result.widths = builder.GetCharacterWidths();
        result.lines = builder.GetLines();
        result.extents = builder.GetExtents();
        for (int32_t material = 0; material < kTextMaxMaterials; ++material)
        {
            const std::vector<uint16_t>& list = builder.GetIndices(material);
            result.indices.insert(result.indices.end(), list.begin(), list.end());
        }
        return result;
    }
    Font* m_Font = nullptr;
};

TEST_F(TextLayoutTest, EmptyTextHasOneLineAndTheFinalQuad)
{
    const Result r = Lay({});
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.written, 4);
    EXPECT_EQ(r.cursors.size(), 1u);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].startCharIdx, 0);
    EXPECT_EQ(r.lines[0].height, 20);
    EXPECT_EQ(r.lines[0].topY, 0.0f);
}

TEST_F(TextLayoutTest, TabsMoveToTheNextStopAndAZeroStopGoesToZero)
{
    const std::vector<uint16_t> text = {'A', 9, 'B'};
    Result r = Lay(text);
    EXPECT_EQ(r.cursors[2].x, 20.0f);
    EXPECT_EQ(r.widths[1], 10.0f);
    TextLayoutSettings noStops;
    noStops.tabSize = 0;
    r = Lay(text, noStops);
    EXPECT_EQ(r.cursors[2].x, 0.0f);
    EXPECT_TRUE(r.success);
}

TEST_F(TextLayoutTest, WrappingMovesTheWordAndAlignsTheLineAtItsLastGlyph)
{
    TextLayoutSettings settings;
    settings.wrapWidth = 100.0f;
    settings.alignment = 2;
    const Result r = Lay(Utf16("aaaa bbbb"), settings);
    EXPECT_TRUE(r.success);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[1].startCharIdx, 5);
    // Right-aligned at the end of "aaaa", not of the space.
    EXPECT_EQ(r.cursors[3].x + r.widths[3], 0.0f);
    EXPECT_EQ(r.cursors[8].x + r.widths[8], 0.0f);
    EXPECT_GT(r.cursors[5].y, r.cursors[0].y);

    TextLayoutSettings narrow;
    narrow.wrapWidth = 40.0f;
    const Result broken = Lay(Utf16("aaaa"), narrow);
    EXPECT_FALSE(broken.success); // one word wider than the wrap width
    EXPECT_EQ(broken.lines.size(), 2u);
}

TEST_F(TextLayoutTest, HeightLimitCutsAtTheLineUnlessKeepGoing)
{
    const std::vector<uint16_t> text = Utf16("aaaa\nbbbb");
    TextLayoutSettings settings;
    settings.heightLimit = 20.0f;
    Result r = Lay(text, settings);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.written, 4 * 5 + 4); // line 1 with its line end, and one quad more
    EXPECT_EQ(r.cursors.size(), 5u);
    // Only the four glyphs of line 1 keep their triangles.
    ASSERT_EQ(r.indices.size(), 4u * 6);
    EXPECT_LT(*std::max_element(r.indices.begin(), r.indices.end()), 4 * 4);
    settings.keepGoingPastLimit = true;
    r = Lay(text, settings);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.written, 4 * 10);
    // Line 2: leading 4 + ascent 12 - previous descent -4 below line 1.
    EXPECT_EQ(r.cursors[5].y - r.cursors[0].y, 20.0f);
}

TEST_F(TextLayoutTest, KerningAppliesAcrossASpace)
{
    Result r = Lay(Utf16("AV"));
    EXPECT_EQ(r.vertices[4].position.x, 8.0f);
    r = Lay(Utf16("A V"));
    EXPECT_EQ(r.vertices[8].position.x, 13.0f);
    r = Lay(Utf16("AB"));
    EXPECT_EQ(r.vertices[4].position.x, 10.0f);
}

TEST_F(TextLayoutTest, AlignmentPlacesLinesAroundZero)
{
    TextLayoutSettings centre;
    centre.alignment = 1;
    Result r = Lay(Utf16("AB"), centre);
    EXPECT_EQ(r.cursors[0].x, -10.0f);
    EXPECT_EQ(r.extents.x, -10.0f);
    EXPECT_EQ(r.extents.width, 20.0f);
    TextLayoutSettings right;
    right.alignment = 2;
    r = Lay(Utf16("AB"), right);
    EXPECT_EQ(r.cursors[1].x + r.widths[1], 0.0f);
    EXPECT_EQ(r.extents.x, -20.0f);
}

TEST_F(TextLayoutTest, MaterialIndexPastTheLimitWarnsOnceAndUsesMaterialZero)
{
    TextLayoutSettings settings;
    settings.richText = true;
    ScopedLogCapture log;
    Result r = Lay(Utf16("<material=8>A</material><quad material=9>"), settings);
    EXPECT_EQ(log.Count("Only 8 materials are allowed per TextMesh."), 2u);
    EXPECT_EQ(r.materials, 1);
    r = Lay(Utf16("<material=3>A</material>"), settings);
    EXPECT_EQ(r.materials, 4);
    // Tag characters get empty quads and keep the indices aligned.
    EXPECT_EQ(r.cursors.size(), 25u);
    EXPECT_EQ(r.widths[0], 0.0f);
    EXPECT_EQ(r.widths[12], 10.0f);
}

TEST_F(TextLayoutTest, OverlongTextIsCutWithAnError)
{
    std::vector<uint16_t> text(20000, 'A');
    ScopedLogCapture log;
    const Result r = Lay(text);
    EXPECT_TRUE(log.Contains("String too long for TextMeshGenerator. Cutting off characters."));
    EXPECT_EQ(r.cursors.size(), 16383u);
    EXPECT_EQ(r.written, 4 * 16383);
}

TEST_F(TextLayoutTest, QuadTagTakesItsSizeAndTextureRectangle)
{
    TextLayoutSettings settings;
    settings.richText = true;
    const Result r = Lay(Utf16("A<quad size=20 x=0.5 y=0 width=0.5 height=0.25>B"), settings);
    // The quad sits at the '<': 20 high, 40 wide (aspect 0.5 / 0.25).
    EXPECT_EQ(r.widths[1], 40.0f);
    EXPECT_EQ(r.vertices[4 * 1 + 1].position.x - r.vertices[4 * 1].position.x, 40.0f);
    EXPECT_EQ(r.vertices[4 * 1].uv0.x, 0.5f);
    EXPECT_EQ(r.vertices[4 * 1].uv0.y, 0.25f);
    const size_t b = r.cursors.size() - 2;
    EXPECT_EQ(r.cursors[b].x, 50.0f);
    // A texture rectangle without height has no aspect: the quad gets no width.
    const Result flat = Lay(Utf16("<quad size=20 height=0>B"), settings);
    EXPECT_EQ(flat.widths[0], 0.0f);
    EXPECT_EQ(flat.cursors[flat.cursors.size() - 2].x, 0.0f);
}

// Random texts, wrap widths and height limits: whatever a layout cuts, every
// triangle refers to quads it wrote, and never to the last one (the line end).
TEST_F(TextLayoutTest, TrianglesStayWithinTheWrittenQuadsWhereverALayoutIsCut)
{
    const uint16_t kAlphabet[] = {'A', 'a', 'V', ' ', ' ', '\n', '\t'};
    uint32_t state = 12345;
    auto next = [&state](uint32_t range)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    };
    int32_t cut = 0;
    for (int32_t layout = 0; layout < 400; ++layout)
    {
        std::vector<uint16_t> text(1 + next(40));
        for (uint16_t& ch : text)
            ch = kAlphabet[next(sizeof(kAlphabet) / sizeof(kAlphabet[0]))];
        TextLayoutSettings settings;
        settings.heightLimit = static_cast<float>(next(100));
        settings.wrapWidth = next(2) == 0 ? 0.0f : static_cast<float>(20 + next(100));
        const Result r = Lay(text, settings);
        ASSERT_GE(r.written, 4) << layout;
        if (r.cursors.size() < text.size() + 1)
            ++cut;
        for (uint16_t index : r.indices)
            ASSERT_LT(index, r.written - 4) << "layout " << layout;
        ASSERT_EQ(r.indices.size() % 3, 0u) << layout;
    }
    EXPECT_GT(cut, 50); // the limits do cut a good share of the layouts
}
} // namespace
