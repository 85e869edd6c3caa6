// Style drawing and measuring over a recording canvas, with the text tests'
// static font (line spacing 20, size 16, 'A' and 'B' 10 wide).
#include "Runtime/IMGUI/GUIStyleDraw.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/SharedTextureData.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/TextureFormat.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/textrendering/Tests/TextTestSupport.h"
#include "Runtime/textrendering/TextMeshGenerator.h"
#include "Runtime/textrendering/TextRenderingModule.h"

namespace
{
// One recorded canvas call. The texture stays 0 except for kTexture, and a clip carries a default
// colour because it has none of its own.
struct StyleDrawOp
{
    enum Kind
    {
        kClip,
        kTexture,
        kText,
    };
    Kind kind;
    Rectf rect;
    InstanceID texture = 0;
    ColorRGBA32 color;
};

// Stands in for the real canvas and appends every call to one list, so tests can check what was
// drawn, where and in which order. Border offsets and the font are not recorded.
class StyleRecordingCanvas : public GUIStyleCanvas
{
public:
    void SetClipRect(const Rectf& rect) override { ops.push_back({StyleDrawOp::kClip, rect, 0, ColorRGBA32()}); }
    void DrawTexture(const Rectf& rect, Texture& texture, const RectOffset&, ColorRGBA32 color) override
    {
        ops.push_back({StyleDrawOp::kTexture, rect, texture.GetInstanceID(), color});
    }
    void DrawText(TextRendering::TextMeshGenerator& generator, const Vector2f& position, TextRendering::Font*,
                  ColorRGBA32 color) override
    {
        // The canvas gets only a position for text, so the size is taken from the generator. The
        // rect's x is therefore where the text starts.
        ops.push_back({StyleDrawOp::kText,
                       Rectf(position.x, position.y, generator.GetRect().width, generator.GetRect().height), 0, color});
    }

    // Filters by kind and keeps the call order, so index 0 is the first such call since ops was
    // last cleared. The result is a copy and outlives a later clear.
    std::vector<StyleDrawOp> Drawn(StyleDrawOp::Kind kind) const
    {
        std::vector<StyleDrawOp> result;
        for (const StyleDrawOp& op : ops)
            if (op.kind == kind)
                result.push_back(op);
        return result;
    }

    std::vector<StyleDrawOp> ops;
};

// Sets up a repaint on display 0 with a recording canvas and a style that has a font but no
// background. A test that wants a background texture adds it itself, so otherwise the textures
// recorded are images, cursors or selections.
class GUIStyleDrawTest : public TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        GUIEventQueue::Instance().Clear();
        LoadTextRenderingModule();
        IMGUIModuleStart();
        // The earlier canvas is kept because m_Canvas belongs to the fixture: TearDown must put
        // the old one back before this one is destroyed.
        m_Previous = SetGUIStyleCanvas(&m_Canvas);
        m_Font = MakeStaticFont();
        m_State = GUIStateForDisplay(0);
        // The event is replaced first and the clip begun last, since BeginClip is handed the event
        // and should see the fresh repaint.
        m_State->GetEvent() = GUIInputEvent(0);
        m_State->GetEvent().m_Type = kGUIRepaint;
        m_State->m_Clip.BeginClip(m_State->GetEvent());
        m_Style.m_Font.instanceID = m_Font->GetInstanceID();
        // State 0 is the normal look. Its blue text lets a test tell it from another state's
        // colour.
        m_Style.m_States[0].m_TextColor = ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f);
    }
    void TearDown() override
    {
        // Runs while the module is still up, because m_State was obtained from it after its start.
        // The rest undoes SetUp in roughly reverse order, with the base fixture last.
        m_State->m_Clip.ClearClipStack();
        SetGUIStyleCanvas(m_Previous);
        // One test installs m_Font as the default font; clearing it keeps that font from staying
        // in use after the test.
        SetDefaultFont(nullptr);
        IMGUIModuleEnd();
        UnloadTextRenderingModule();
        TextTest::TearDown();
    }

    Texture2D* MakeStyleTexture(int32_t width, int32_t height)
    {
        Texture2D* texture = Make<Texture2D>();
        // EXPECT is used because ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(texture->InitTexture(width, height, static_cast<int32_t>(TextureFormat::RGBA32), 0u, 1, -1));
        return texture;
    }

    // An image of 0 means the content has none.
    static GUIContentRecord Content(const char16_t* text, InstanceID image = 0)
    {
        GUIContentRecord content;
        content.text = text;
        content.image = image;
        return content;
    }

    StyleRecordingCanvas m_Canvas;
    GUIStyleCanvas* m_Previous = nullptr;
    TextRendering::Font* m_Font = nullptr;
    GUIState* m_State = nullptr;
    GUIStyle m_Style;
};

// The indices are 0 normal, 1 hover, 2 active, 3 focused, 4 normal while on and 5 hover while on.
// A state counts only if it has a background: with focus set but only state 1 textured, the pick
// falls from 3 to 1, even without the pointer over it. Active without hover gives 0.
TEST_F(GUIStyleDrawTest, OnlyStatesWithABackgroundAreChosen)
{
    const InstanceID normal = MakeStyleTexture(4, 4)->GetInstanceID();
    const InstanceID other = MakeStyleTexture(4, 4)->GetInstanceID();
    struct Case
    {
        const char* name;
        std::vector<int> backgrounds; // states with a texture besides normal
        bool hover, active, on, focus, enabled;
        int expected;
    } cases[] = {
        {"hover without background keeps normal", {}, true, false, false, false, true, 0},
        {"hover", {1}, true, false, false, false, true, 1},
        {"focus falls back to hover even unhovered", {1}, false, false, false, true, true, 1},
        {"focused", {1, 3}, true, false, false, true, true, 3},
        {"active needs hover", {2}, false, true, false, false, true, 0},
        {"hovered and active", {1, 2}, true, true, false, false, true, 2},
        {"disabled draws normal", {1, 2}, true, true, false, false, false, 0},
        {"on starts from onNormal", {4}, false, false, true, false, true, 4},
        {"on hover", {4, 5}, true, false, true, false, true, 5},
        {"on without any on background is normal", {}, true, false, true, false, true, 0},
    };
    for (const Case& c : cases)
    {
        GUIStyle style;
        style.m_States[0].m_Background.instanceID = normal;
        // The extra states can share one texture, since only the chosen index is compared. State 0
        // has its background in every case.
        for (int index : c.backgrounds)
            style.m_States[index].m_Background.instanceID = other;
        EXPECT_EQ(GUIStylePickState(style, c.hover, c.active, c.on, c.focus, c.enabled), c.expected) << c.name;
    }
}

TEST_F(GUIStyleDrawTest, AHoverStateWithoutBackgroundKeepsTheNormalLookAndTextColour)
{
    const InstanceID normal = MakeStyleTexture(4, 4)->GetInstanceID();
    m_Style.m_States[0].m_Background.instanceID = normal;
    // Hover gets red text but no background, so the state is passed over as a whole. The text must
    // come out in the normal state's blue, not in a mix of both states.
    m_Style.m_States[1].m_TextColor = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
    DrawStyle(*m_State, m_Style, Rectf(10, 10, 100, 30), Content(u"AB"), true, false, false, false);
    const auto textures = m_Canvas.Drawn(StyleDrawOp::kTexture);
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].texture, normal);
    const auto texts = m_Canvas.Drawn(StyleDrawOp::kText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].color, ColorRGBA32(0, 0, 255, 255));
}

TEST_F(GUIStyleDrawTest, ADisabledGUIDrawsEverythingAtHalfAlpha)
{
    const InstanceID normal = MakeStyleTexture(4, 4)->GetInstanceID();
    Texture2D* image = MakeStyleTexture(8, 8);
    m_Style.m_States[0].m_Background.instanceID = normal;
    m_State->m_Enabled = 0;
    DrawStyle(*m_State, m_Style, Rectf(0, 0, 100, 30), Content(u"AB", image->GetInstanceID()), false, false, false,
              false);
    const auto textures = m_Canvas.Drawn(StyleDrawOp::kTexture);
    ASSERT_EQ(textures.size(), 2u); // background, image
    // Half of 255 is 127.5, which is rounded up to 128. The background, the image and the text are
    // each dimmed.
    EXPECT_EQ(textures[0].color.a, 128);
    EXPECT_EQ(textures[1].texture, image->GetInstanceID());
    EXPECT_EQ(textures[1].color.a, 128);
    const auto texts = m_Canvas.Drawn(StyleDrawOp::kText);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].color.a, 128);
}

// Position 0 puts the image left of the text and 2 shows the image alone. An image keeps its
// proportions when it shrinks: 200 x 200 in a 50 x 100 rect is limited by the width and becomes 50
// x 50, while 8 x 8 in 100 x 100 stays as it is.
TEST_F(GUIStyleDrawTest, ImagesSitBesideOrAboveTheTextAndShrinkButNeverGrow)
{
    struct Case
    {
        const char* name;
        int32_t imagePosition;
        int32_t imageSize;
        Rectf rect;
        Rectf expectedImage;
    } cases[] = {
        // 20 wide text: a 40 image shrinks to the 30 left of it and the 20 of height.
        {"left, shrinks to the height", 0, 40, Rectf(0, 0, 100, 20), Rectf(0, 0, 20, 20)},
        {"left, small stays", 0, 24, Rectf(0, 0, 100, 30), Rectf(0, 0, 24, 24)},
        {"only, small stays", 2, 8, Rectf(0, 0, 100, 100), Rectf(0, 0, 8, 8)},
        {"only, large shrinks", 2, 200, Rectf(0, 0, 50, 100), Rectf(0, 0, 50, 50)},
    };
    for (const Case& c : cases)
    {
        // The canvas collects over the whole test, so each case has to start from an empty list
        // for the count of one texture to hold.
        m_Canvas.ops.clear();
        GUIStyle style = m_Style;
        style.m_ImagePosition = c.imagePosition;
        Texture2D* image = MakeStyleTexture(c.imageSize, c.imageSize);
        DrawStyle(*m_State, style, c.rect, Content(u"AB", image->GetInstanceID()), false, false, false, false);
        const auto textures = m_Canvas.Drawn(StyleDrawOp::kTexture);
        ASSERT_EQ(textures.size(), 1u) << c.name;
        EXPECT_EQ(textures[0].rect, c.expectedImage) << c.name;
        // Only position 0 draws text here. For the first case the image ends at 20 and the text
        // starts at 21; for the second it is 24 and 25.
        if (c.imagePosition == 0)
        {
            const auto texts = m_Canvas.Drawn(StyleDrawOp::kText);
            ASSERT_EQ(texts.size(), 1u) << c.name;
            // The text starts one pixel right of the image.
            EXPECT_EQ(texts[0].rect.x, c.expectedImage.GetXMax() + 1.0f) << c.name;
        }
    }
}

TEST_F(GUIStyleDrawTest, AClippedContentWhoseClipIsEmptyStillDrawsItsBackground)
{
    const InstanceID normal = MakeStyleTexture(4, 4)->GetInstanceID();
    m_Style.m_States[0].m_Background.instanceID = normal;
    // Turns on clipping of the content to the style's rect. The background is not subject to it,
    // so it is drawn even when nothing of the content is left.
    m_Style.m_TextClipping = 1;
    // The text (20 wide) overflows the rect, and the clip lies far off the
    // visible area.
    m_Style.m_ClipOffset = Vector2f(50000.0f, 0.0f);
    DrawStyle(*m_State, m_Style, Rectf(0, 0, 10, 20), Content(u"AB"), false, false, false, false);
    EXPECT_EQ(m_Canvas.Drawn(StyleDrawOp::kTexture).size(), 1u);
    EXPECT_TRUE(m_Canvas.Drawn(StyleDrawOp::kText).empty());

    // Without the offset the content is drawn, cut to the rect.
    m_Canvas.ops.clear();
    m_Style.m_ClipOffset = Vector2f(0.0f, 0.0f);
    DrawStyle(*m_State, m_Style, Rectf(0, 0, 10, 20), Content(u"AB"), false, false, false, false);
    ASSERT_EQ(m_Canvas.Drawn(StyleDrawOp::kText).size(), 1u);
    const auto clips = m_Canvas.Drawn(StyleDrawOp::kClip);
    // Guards the index below. The clip for the content is the second one set; another precedes it.
    ASSERT_GE(clips.size(), 2u);
    EXPECT_EQ(clips[1].rect, Rectf(0, 0, 10, 20));
}

TEST_F(GUIStyleDrawTest, AStyleWhollyOutsideTheClipVerticallyIsNotDrawn)
{
    // The visible band is 0 to 50 in y. A rect from 60 to 80 misses it and must cause no canvas
    // call at all, not even a clip change. The second rect starts at x 500, beyond the clip's 100,
    // but its y range of 10 to 30 is inside.
    m_State->m_Clip.PushClip(m_State->GetEvent(), Rectf(0, 0, 100, 50), Vector2f(), Vector2f(), false);
    DrawStyle(*m_State, m_Style, Rectf(0, 60, 50, 20), Content(u"AB"), false, false, false, false);
    EXPECT_TRUE(m_Canvas.ops.empty());
    // Horizontally outside is still drawn: the cull is vertical only.
    DrawStyle(*m_State, m_Style, Rectf(500, 10, 50, 20), Content(u"AB"), false, false, false, false);
    EXPECT_EQ(m_Canvas.Drawn(StyleDrawOp::kText).size(), 1u);
}

TEST_F(GUIStyleDrawTest, TheCursorAtTheEndOfATextTouchingTheRightEdgeIsDrawnOnePixelLeft)
{
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    const GUIContentRecord content = Content(u"AB");
    // "AB" is 20 wide: in a 20 wide rect its end lies on the right edge.
    const Vector2f end = GetCursorPixelPosition(m_Style, Rectf(0, 0, 20, 20), content, 2);
    ASSERT_EQ(end.x, 20.0f);
    // Equal first and last positions (2, 2) ask for a cursor instead of a selection. It is one
    // pixel wide, so at x 20 in a 20 wide rect it would fall just outside; it is moved to 19.
    DrawWithTextSelection(*m_State, m_Style, Rectf(0, 0, 20, 20), content, false, false, false, true, false, 2, 2,
                          white, white);
    auto textures = m_Canvas.Drawn(StyleDrawOp::kTexture);
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].rect, Rectf(19, end.y, 1, 20));

    m_Canvas.ops.clear();
    // With room to the right the same cursor stays at 20. Only the edge case shifts it.
    DrawWithTextSelection(*m_State, m_Style, Rectf(0, 0, 40, 20), content, false, false, false, true, false, 2, 2,
                          white, white);
    textures = m_Canvas.Drawn(StyleDrawOp::kTexture);
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].rect, Rectf(20, end.y, 1, 20));

    // A selection on one line covers both ends.
    m_Canvas.ops.clear();
    const Vector2f start = GetCursorPixelPosition(m_Style, Rectf(0, 0, 40, 20), content, 0);
    // Selects the first character. 'A' is 10 wide and the rect is one pixel wider, 11, so that it
    // includes the cursor position at its end.
    DrawWithTextSelection(*m_State, m_Style, Rectf(0, 0, 40, 20), content, false, false, false, true, false, 0, 1,
                          white, white);
    textures = m_Canvas.Drawn(StyleDrawOp::kTexture);
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].rect, Rectf(start.x, start.y, 11, 20));
}

// Line height leaves padding out, while sizes include it. Here the padding adds 1 + 2 = 3 to the
// width and 3 + 4 = 7 to the height, so empty content measures 3 x 27 with a 20 high line.
TEST_F(GUIStyleDrawTest, MeasuresUseTheLineHeightWithTheFontSizeCappedAt500)
{
    m_Style.m_Padding.m_Top = 3;
    m_Style.m_Padding.m_Bottom = 4;
    m_Style.m_Padding.m_Left = 1;
    m_Style.m_Padding.m_Right = 2;
    EXPECT_EQ(GetLineHeight(m_Style), 20.0f);
    // Empty content is one line high.
    EXPECT_EQ(CalcSize(m_Style, GUIContentRecord()), Vector2f(3.0f, 27.0f));
    EXPECT_EQ(CalcSize(m_Style, Content(u"AB")).x, 23.0f);

    m_Style.m_FontSize = 600;
    // Line height scales with the style's font size over the font's own 16. A size of 600 counts
    // as 500, giving 500 x 20 / 16 = 625, and 32 gives 40.
    EXPECT_EQ(GetLineHeight(m_Style), 500.0f * 20.0f / 16.0f);
    m_Style.m_FontSize = 32;
    EXPECT_EQ(GetLineHeight(m_Style), 40.0f);

    // A wrapped text measures its height at the width it is drawn with, inside
    // the padding: "AB AB" (45 wide) fits 47 but not 47 less 3 of padding.
    m_Style.m_WordWrap = true;
    // Taken with the same font size and padding as the next two measures, so they differ only by
    // wrapping.
    const float oneLine = CalcHeight(m_Style, Content(u"AB"), 100.0f);
    EXPECT_EQ(CalcHeight(m_Style, Content(u"AB AB"), 50.0f), oneLine);
    // 47 less 3 of padding leaves 44, too narrow for 45, so the text breaks. At 50 there are 47
    // left and it stays on one line.
    EXPECT_GT(CalcHeight(m_Style, Content(u"AB AB"), 47.0f), oneLine);
    m_Style.m_WordWrap = false;

    // Fixed sizes replace the measured ones outright; the padding is not added on top of 70 x 9.
    m_Style.m_FixedWidth = 70.0f;
    m_Style.m_FixedHeight = 9.0f;
    EXPECT_EQ(CalcSize(m_Style, Content(u"AB")), Vector2f(70.0f, 9.0f));
}

TEST_F(GUIStyleDrawTest, ImagesMeasureWithinConstraintsAndBesideTheText)
{
    // The image is 40 wide and 20 high, so beside the 20 wide text the content needs 60.
    Texture2D* image = MakeStyleTexture(40, 20);
    const GUIContentRecord content = Content(u"AB", image->GetInstanceID());
    // Left of the 20 wide text.
    EXPECT_EQ(CalcSize(m_Style, content).x, 60.0f);
    // A width limit of 40 leaves the image 20 of width and half its height.
    EXPECT_EQ(CalcSizeWithConstraints(m_Style, content, Vector2f(40.0f, 0.0f)).x, 40.0f);
    float minWidth = 0.0f;
    float maxWidth = 0.0f;
    // Without word wrap the text cannot get narrower, so the least and the greatest width agree.
    CalcMinMaxWidth(m_Style, content, minWidth, maxWidth);
    EXPECT_EQ(minWidth, 60.0f);
    EXPECT_EQ(maxWidth, 60.0f);
    // Showing the image alone drops the text from the measure: 60 becomes 40. At a width of 100
    // the height is still 20, because the image is not enlarged to fill it.
    m_Style.m_ImagePosition = 2;
    CalcMinMaxWidth(m_Style, content, minWidth, maxWidth);
    EXPECT_EQ(minWidth, 40.0f);
    EXPECT_EQ(CalcHeight(m_Style, content, 100.0f), 20.0f);
}

TEST_F(GUIStyleDrawTest, WithoutAnyFontTextsMeasureNothingAndTheMissingFontIsLogged)
{
    // A local style is used because SetUp gives m_Style a font. With none to be found, only the
    // left padding of 5 is measured and the line height is 0.
    GUIStyle style;
    style.m_Padding.m_Left = 5;
    ScopedLogCapture log;
    EXPECT_EQ(CalcSize(style, Content(u"AB")).x, 5.0f);
    EXPECT_EQ(GetLineHeight(style), 0.0f);
    // The skin font stands in for the style's.
    SetDefaultFont(m_Font);
    // The 20 wide text is measured again now that a default font is set, on top of the padding of
    // 5.
    EXPECT_EQ(CalcSize(style, Content(u"AB")).x, 25.0f);
    // Counts over all the measures above: the missing font is reported once in total, not once per
    // call.
    EXPECT_EQ(log.Count("Couldn't load default font or font material!"), 1u);
}

// The pointer at (5, 5) lies in the 50 x 20 rect throughout, so the three draws differ only in the
// shared state. Nothing hot shows the hover texture; control 8 being hot, or hover being
// disallowed, gives control 7 the normal one.
TEST_F(GUIStyleDrawTest, AControlShowsItsHoverOnlyWhileNoOtherControlIsHot)
{
    const InstanceID normal = MakeStyleTexture(4, 4)->GetInstanceID();
    const InstanceID hover = MakeStyleTexture(4, 4)->GetInstanceID();
    m_Style.m_States[0].m_Background.instanceID = normal;
    m_Style.m_States[1].m_Background.instanceID = hover;
    m_State->GetEvent().m_MousePosition = Vector2f(5.0f, 5.0f);
    GUIContentRecord content = Content(u"AB");
    content.tooltip = u"tip";

    DrawStyleForControl(*m_State, m_Style, Rectf(0, 0, 50, 20), content, 7, false);
    EXPECT_EQ(m_Canvas.Drawn(StyleDrawOp::kTexture)[0].texture, hover);
    // Drawing a hovered control also marks the pointer as used and publishes the content's tooltip
    // in the state.
    EXPECT_EQ(m_State->m_MouseUsed, 1);
    EXPECT_EQ(m_State->m_MouseTooltip, "tip");

    m_Canvas.ops.clear();
    m_State->m_Shared->hotControl = 8;
    DrawStyleForControl(*m_State, m_Style, Rectf(0, 0, 50, 20), content, 7, false);
    EXPECT_EQ(m_Canvas.Drawn(StyleDrawOp::kTexture)[0].texture, normal);
    // Hot control and hover permission are shared state, so each is restored after its draw. If
    // this one stayed at 8, the last check would pass without testing hoverAllowed.
    m_State->m_Shared->hotControl = 0;

    // Over a window the hover look is not allowed.
    m_Canvas.ops.clear();
    m_State->m_Shared->hoverAllowed = false;
    DrawStyleForControl(*m_State, m_Style, Rectf(0, 0, 50, 20), content, 7, false);
    EXPECT_EQ(m_Canvas.Drawn(StyleDrawOp::kTexture)[0].texture, normal);
    m_State->m_Shared->hoverAllowed = true;
}

// The texture holds one byte per texel in rows of 16, so index 16 + 1 is texel (1, 1) and 8 * 16 +
// 8 is the middle. The border is one texel wide: (1, 1) is already opaque, while both ends of row
// 0 and a texel of row 15 are 0.
TEST_F(GUIStyleDrawTest, TheClipTextureIsOpaqueInsideWithATransparentBorder)
{
    auto* texture = static_cast<Texture2D*>(GetGUIClipTexture());
    ASSERT_NE(texture, nullptr);
    // A second call must return the same texture instead of building another.
    EXPECT_EQ(GetGUIClipTexture(), texture);
    EXPECT_STREQ(texture->GetName(), "VeltoGUIClip");
    ASSERT_NE(texture->GetStore(), nullptr);
    const uint8_t* texels = texture->GetStore()->GetLevelData(0, 0);
    ASSERT_NE(texels, nullptr);
    EXPECT_EQ(texels[0], 0);
    EXPECT_EQ(texels[15], 0);
    EXPECT_EQ(texels[16 + 1], 255);
    EXPECT_EQ(texels[8 * 16 + 8], 255);
    EXPECT_EQ(texels[15 * 16 + 8], 0);
    m_Objects.push_back(texture);
}
} // namespace
