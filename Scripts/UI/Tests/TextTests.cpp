// UI text: the stored style record's bounds after a load, the font rebuild
// tracker's subscription and its rebuild walk, and the text graphic's marks,
// pixels per unit, quads in canvas units with pixel snapping, anchor pivots
// and preferred sizes, on DejaVu Sans Mono.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/canvas/RectangleUtilities.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/textrendering/TextMesh.h"
#include "Runtime/transform/RectTransform.h"
#include "Scripts/UI/Controls/ClipperTable.h"
#include "Scripts/UI/Controls/FontRebuildTracker.h"
#include "Scripts/UI/Controls/RectMask2D.h"
#include "Scripts/UI/Controls/Text.h"
#include "Scripts/UI/Tests/UITextTestSupport.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "Scripts/VeltoEngine/SerializeField.h"
#include "Scripts/VeltoEngine/Texture.h"

namespace UITests
{
using VeltoEngine::Font;
using VeltoEngine::Vector2;
using VeltoEngine::UI::FontRebuildTracker;
using VeltoEngine::UI::Text;
using VeltoEngine::UI::TextStyleData;
using VeltoEngine::UI::VertexHelper;

// A style record as older data stored its size (under the old key) with the
// best-fit range.
class UIOldStyleData : public System::Object
{
public:
    // These member names double as the keys the values are stored under, so renaming one would
    // stop the current record from finding its value on load.
    int32_t fontSize = 0;
    int32_t m_BestFitMinSize = 0;
    int32_t m_BestFitMaxSize = 0;
};

// Stores the old record through a field. Its field has the same name as the one in UIStyleHolder,
// which lets data written from this holder be read into the other.
class UIOldStyleHolder : public System::Object
{
public:
    Ref<UIOldStyleData> style;
};

// The reading side of the pair: after a load its field holds a current style record filled from
// the old one's values.
class UIStyleHolder : public System::Object
{
public:
    Ref<TextStyleData> style;
};

namespace
{
// Describes the three classes to the script image. The holders and the old record carry the
// serializable flag, and each stored field is listed by name, so a field added to one of them has
// to be added here too.
void DescribeTextTestClasses(ambrel::ImageBuilder& image)
{
    image.Add<UIOldStyleData>("UITests", "UIOldStyleData",
                              [](ambrel::ClassBuilder<UIOldStyleData>& c)
                              {
                                  c.Flags(ambrel::kTypeAttrSerializable)
                                      .VELTO_FIELD(UIOldStyleData, fontSize)
                                      .VELTO_FIELD(UIOldStyleData, m_BestFitMinSize)
                                      .VELTO_FIELD(UIOldStyleData, m_BestFitMaxSize);
                              });
    image.Add<UIOldStyleHolder>("UITests", "UIOldStyleHolder",
                                [](ambrel::ClassBuilder<UIOldStyleHolder>& c)
                                { c.Flags(ambrel::kTypeAttrSerializable).VELTO_FIELD(UIOldStyleHolder, style); });
    image.Add<UIStyleHolder>("UITests", "UIStyleHolder",
                             [](ambrel::ClassBuilder<UIStyleHolder>& c)
                             { c.Flags(ambrel::kTypeAttrSerializable).VELTO_FIELD(UIStyleHolder, style); });
}
// The initializer is what matters here: it hands the describer over during static initialization,
// before a test body runs. The constant itself is not read.
const bool s_TextTestClasses = AddUITestClasses(&DescribeTextTestClasses);

// The number of entries in the font's rebuilt-texture event.
int32_t RebuiltListeners()
{
    // Works on a local reference. Removing from a delegate yields another delegate and leaves the
    // original alone, so counting does not unsubscribe the tracker.
    Ref<VeltoEngine::FontTextureRebuiltHandler> handlers = Statics<Font>().textureRebuilt;
    int32_t count = 0;
    // Delegates made from the same static method compare equal, so this fresh one matches the
    // entries the tracker added itself.
    Ref<VeltoEngine::FontTextureRebuiltHandler> probe =
        VeltoEngine::FontTextureRebuiltHandler::Create<&FontRebuildTracker::OnFontTextureRebuilt>();
    // Each pass takes one matching entry off. With two entries the list shrinks to one, then to
    // null, and the count ends at 2. An event without listeners is null from the start and gives
    // 0.
    while (handlers.GetObject() != nullptr)
    {
        Ref<VeltoEngine::FontTextureRebuiltHandler> rest = System::Delegate::Remove(handlers, probe);
        // Remove gives back the very same delegate when nothing matches, so an unchanged pointer
        // means the tracker's entries are used up. Without this exit a foreign listener would keep
        // the loop running forever.
        if (rest.Get() == handlers.Get())
            break; // something else listens
        handlers = rest;
        ++count;
    }
    return count;
}

Ref<System::String> S(const char* text)
{
    return System::String::New(text);
}
} // namespace

TEST_F(UITextTest, ALoadedStyleKeepsItsSizesInBoundsWhileRunTimeWritesStay)
{
    struct Case
    {
        int32_t size, min, max;
        int32_t wantSize, wantMin, wantMax;
    };
    // The size is held to 0..300, the minimum to 0..size and the maximum to size..300. In the
    // second row the minimum 30 drops to the size 20 and the maximum 10 rises to it. In the third
    // the size -5 becomes 0, which pulls the minimum 3 down to 0 and leaves the maximum at 7.
    const Case cases[] = {
        {500, 450, 600, 300, 300, 300},
        {20, 30, 10, 20, 20, 20},
        {-5, 3, 7, 0, 0, 7},
        {14, 10, 40, 14, 10, 40},
    };
    for (const Case& c : cases)
    {
        Ref<UIOldStyleHolder> stored = New<UIOldStyleHolder>();
        stored->style = New<UIOldStyleData>();
        stored->style->fontSize = c.size;
        stored->style->m_BestFitMinSize = c.min;
        stored->style->m_BestFitMaxSize = c.max;
        Ref<UIStyleHolder> target = New<UIStyleHolder>();
        // Writes the old holder and reads the bytes back as the new one, so both the key mapping
        // and the bounds are exercised by a real load instead of by setters.
        ASSERT_TRUE(UIStoreAndRead(stored.GetObject(), target.GetObject(), "UIOldStyleHolder", "UIStyleHolder"));
        ASSERT_NE(target->style.GetObject(), nullptr);
        EXPECT_EQ(target->style->fontSize, c.wantSize) << c.size;
        EXPECT_EQ(target->style->bestFitMinSize, c.wantMin) << c.size;
        EXPECT_EQ(target->style->bestFitMaxSize, c.wantMax) << c.size;
    }
    Ref<Text> text = NewText(NewCanvasRoot(), NewDynamicFont());
    // 1000 is far above the 300 a loaded record may have, yet it reads back unchanged: the setter
    // does not apply the load's upper bound.
    text->set_FontSize(1000);
    EXPECT_EQ(text->get_FontSize(), 1000);
    // A new text starts from the defaults.
    Ref<TextStyleData> defaults = TextStyleData::Defaults();
    EXPECT_EQ(defaults->fontSize, 14);
    EXPECT_EQ(defaults->bestFitMaxSize, 40);
    EXPECT_TRUE(defaults->richText);
    EXPECT_EQ(defaults->lineSpacing, 1.0f);
}

TEST_F(UITextTest, TheTrackerListensOnceWhileItHasTextsAndKeepsATextOnce)
{
    // The event is a static shared by the whole process, so the counts below mean something only
    // if no earlier test left a text subscribed.
    ASSERT_EQ(RebuiltListeners(), 0);
    GameObject* canvas = NewCanvasRoot();
    Ref<Font> first = NewDynamicFont();
    Ref<Font> second = NewDynamicFont();
    Ref<Text> a = NewText(canvas, first);
    Ref<Text> b = NewText(canvas, first);
    Ref<Text> c = NewText(canvas, second);
    EXPECT_EQ(RebuiltListeners(), 1);
    // The table is keyed by font: three texts on two fonts make two entries, while the event still
    // has a single subscription.
    EXPECT_EQ(Statics<FontRebuildTracker>().tracked->Count(), 2);
    // Clears the marks that creating the texts left behind. Otherwise the last check could not
    // tell an old mark from one set by the rebuild.
    RunRebuilds();

    // Watching a text again keeps one entry: one unwatch removes it.
    FontRebuildTracker::Watch(a);
    // The first font had a and b, with a watched twice. If the second watch had added an entry,
    // disabling both would leave one behind and the table would still count 2 fonts.
    a->set_enabled(false);
    b->set_enabled(false);
    EXPECT_EQ(Statics<FontRebuildTracker>().tracked->Count(), 1);
    EXPECT_EQ(RebuiltListeners(), 1);
    // The last text of the last font goes, so the table empties and the tracker drops its
    // subscription with it.
    c->set_enabled(false);
    EXPECT_EQ(Statics<FontRebuildTracker>().tracked->Count(), 0);
    EXPECT_EQ(RebuiltListeners(), 0);
    // A rebuild of a font nobody tracks does nothing.
    Font::InvokeTextureRebuilt_Internal(first);
    EXPECT_FALSE(a->verticesDirty);
}

TEST_F(UITextTest, ARebuiltAtlasRemeshesEveryEnabledTextOfThatFontOnly)
{
    GameObject* canvas = NewCanvasRoot();
    Ref<Font> first = NewDynamicFont();
    Ref<Font> second = NewDynamicFont();
    Ref<Text> a = NewText(canvas, first);
    Ref<Text> b = NewText(canvas, first);
    Ref<Text> off = NewText(canvas, first);
    Ref<Text> other = NewText(canvas, second);
    // All four get content, so each has a layout to lose. The one switched off later differs from
    // a and b only in being disabled.
    for (Ref<Text> text : {a, b, off, other})
        text->SetContent(S("HI"));
    RunRebuilds();
    // Disabled after the rebuild, so it has a finished layout and no marks; a mark found on it
    // later could come only from the walk.
    off->set_enabled(false);
    // Starting points for the checks below: a layout exists and nothing is marked, so the flips
    // after the event are caused by the event.
    ASSERT_TRUE(a->get_MeshGenerator()->m_HasGenerated);
    ASSERT_FALSE(a->verticesDirty);

    // Raises the event directly, with no need to overfill a real atlas. Texts are picked by the
    // font passed here.
    Font::InvokeTextureRebuilt_Internal(first);
    EXPECT_TRUE(a->verticesDirty);
    EXPECT_TRUE(b->verticesDirty);
    EXPECT_FALSE(a->get_MeshGenerator()->m_HasGenerated); // its layout is stale
    EXPECT_FALSE(off->verticesDirty);
    EXPECT_FALSE(other->verticesDirty);
    EXPECT_TRUE(other->get_MeshGenerator()->m_HasGenerated);
    RunRebuilds();
    EXPECT_TRUE(a->get_MeshGenerator()->m_HasGenerated);
}

TEST_F(UITextTest, SettersMarkOnlyWhatTheirChangeAffects)
{
    Ref<Text> text = NewText(NewCanvasRoot(), NewDynamicFont());
    text->SetContent(S("HI"));
    // Both callbacks append to one shared list, so a case checks which marks were made and also
    // their order: "vl" means vertices first, then layout.
    text->AddVerticesDirtyCallback(
        VeltoEngine::UI::Graphic::DirtyCallback::FromLambda([] { UICalls().push_back("v"); }));
    text->AddLayoutDirtyCallback(VeltoEngine::UI::Graphic::DirtyCallback::FromLambda([] { UICalls().push_back("l"); }));
    struct Case
    {
        const char* name;
        void (*change)(Ref<Text> text);
        const char* marks;
    };
    // The rows share one text and run in order, each starting from the state the row before left.
    // "same size" is a no-op only because "size" has just set 20, so rows can't be reordered
    // freely. Clearing the content marks vertices alone, and a null string after an empty one
    // counts as no change.
    const Case cases[] = {
        {"same text", [](Ref<Text> t) { t->SetContent(S("HI")); }, ""},
        {"new text", [](Ref<Text> t) { t->SetContent(S("HO")); }, "vl"},
        {"cleared", [](Ref<Text> t) { t->SetContent(S("")); }, "v"},
        {"cleared again", [](Ref<Text> t) { t->SetContent(Ref<System::String>()); }, ""},
        {"glyph bounds", [](Ref<Text> t) { t->set_AlignToGlyphBounds(true); }, "v"},
        {"same glyph bounds", [](Ref<Text> t) { t->set_AlignToGlyphBounds(true); }, ""},
        {"size", [](Ref<Text> t) { t->set_FontSize(20); }, "vl"},
        {"same size", [](Ref<Text> t) { t->set_FontSize(20); }, ""},
        {"style", [](Ref<Text> t) { t->set_FontStyle(1); }, "vl"},
        {"best fit", [](Ref<Text> t) { t->set_BestFit(true); }, "vl"},
        {"best fit min", [](Ref<Text> t) { t->set_BestFitMinSize(4); }, "vl"},
        {"best fit max", [](Ref<Text> t) { t->set_BestFitMaxSize(50); }, "vl"},
        {"alignment", [](Ref<Text> t) { t->set_Alignment(4); }, "vl"},
        {"rich text", [](Ref<Text> t) { t->set_RichText(false); }, "vl"},
        {"horizontal", [](Ref<Text> t) { t->set_HorizontalMode(1); }, "vl"},
        {"vertical", [](Ref<Text> t) { t->set_VerticalMode(1); }, "vl"},
        {"spacing", [](Ref<Text> t) { t->set_LineSpacing(1.5f); }, "vl"},
        {"same font", [](Ref<Text> t) { t->SetFont(t->get_Font()); }, ""},
    };
    for (const Case& c : cases)
    {
        // Drops the marks of the previous row, and for the first row those made during set-up.
        UICalls().clear();
        c.change(text);
        std::string marks;
        for (const std::string& call : UICalls())
            marks += call;
        EXPECT_EQ(marks, c.marks) << c.name;
    }
}

TEST_F(UITextTest, PixelsPerUnitFollowTheCanvasOrTheStaticFontsSize)
{
    Ref<Text> loose = Add<Text>(*NewGraphicObject(nullptr, 100.0f, 50.0f));
    EXPECT_EQ(loose->get_PixelsPerUnit(), 1.0f); // no canvas

    GameObject* canvas = NewCanvasRoot();
    Ref<Text> text = NewText(canvas, NewDynamicFont());
    CanvasOf(canvas)->SetScaleFactor(2.0f);
    EXPECT_EQ(text->get_PixelsPerUnit(), 2.0f);
    text->SetFont(Ref<Font>());
    EXPECT_EQ(text->get_PixelsPerUnit(), 2.0f); // no font counts as dynamic

    // With a static font the ratio is the font's own size over the text's: 32 / 16 = 2. A text
    // size of 0 can't be divided by, so the answer is then 1, although the canvas scale is still
    // 2.
    text->SetFont(NewStaticFont(32));
    text->set_FontSize(16);
    EXPECT_EQ(text->get_PixelsPerUnit(), 2.0f);
    text->set_FontSize(0);
    EXPECT_EQ(text->get_PixelsPerUnit(), 1.0f);
    // A static font is laid out at its own size: no size is passed.
    text->set_FontSize(16);
    EXPECT_EQ(text->BuildLayoutSettings(Vector2{0.0f, 0.0f}).requestedSize, 0);
}

TEST_F(UITextTest, QuadsComeInCanvasUnitsWithoutTheEndCursor)
{
    GameObject* canvas = NewCanvasRoot();
    CanvasOf(canvas)->SetScaleFactor(2.0f);
    Ref<Text> text = NewText(canvas, NewDynamicFont());
    text->set_FontSize(32);
    Ref<VertexHelper> helper = New<VertexHelper>();

    // An empty string still makes the generator emit one quad for the end cursor. The text drops
    // those four vertices, so the helper stays empty.
    text->SetContent(S(""));
    text->OnPopulateMesh(helper);
    EXPECT_EQ(helper->VertexCount(), 0);
    EXPECT_EQ(text->get_MeshGenerator()->VertexList()->Count(), 4); // the end cursor

    text->SetContent(S("HI"));
    text->OnPopulateMesh(helper);
    Ref<VeltoEngine::TextGenerator::UIVertexList> generated = text->get_MeshGenerator()->VertexList();
    // Two glyphs and the end cursor make three quads, 12 vertices. The helper receives only the
    // first 8.
    ASSERT_EQ(generated->Count(), 12);
    ASSERT_EQ(helper->VertexCount(), 8);
    for (int32_t i = 0; i < 8; ++i)
    {
        // The generator works in pixels and the canvas has 2 pixels per unit, hence the factor
        // 0.5. Halving is exact in binary floating point, so strict equality holds.
        EXPECT_EQ((*helper->positions)[i].x, (*generated)[i].position.x * 0.5f) << i;
        EXPECT_EQ((*helper->positions)[i].y, (*generated)[i].position.y * 0.5f) << i;
    }
    // The glyphs were laid out at 64 pixels: twice the size asked for.
    Ref<VeltoEngine::TextGenerator::UICharInfoList> characters = text->get_MeshGenerator()->CharacterList();
    ASSERT_EQ(characters->Count(), 3);
    // The distance between two cursors is one glyph advance, about 0.6021 of the size in this
    // monospaced font: 64 * 0.6021 = 38.5 pixels. The tolerance of 1 allows for an advance rounded
    // to whole pixels.
    EXPECT_NEAR((*characters)[1].cursorPos.x - (*characters)[0].cursorPos.x, 64.0f * 0.6021f, 1.0f);
    // Comes last because the checks above still read the helper's lists.
    helper->ReturnLists();
}

TEST_F(UITextTest, TheFirstVertexSnapsToThePixelGridAndTheRestMoveWithIt)
{
    GameObject* canvas = NewCanvasRoot();
    CanvasOf(canvas)->SetPixelPerfect(true);
    // One position on the pixel grid and one 0.3 off it; the first shows that no shift is added
    // when none is needed.
    for (float offset : {0.0f, 0.3f})
    {
        GameObject* gameObject = NewGraphicObject(canvas, 200.0f, 50.0f);
        RectTransformOf(gameObject)->SetAnchoredPosition(Vector2f(10.0f + offset, 0.0f));
        Ref<Text> text = Add<Text>(*gameObject);
        text->SetFont(NewDynamicFont());
        text->SetContent(S("HI"));
        Ref<VertexHelper> helper = New<VertexHelper>();
        text->OnPopulateMesh(helper);
        Ref<VeltoEngine::TextGenerator::UIVertexList> generated = text->get_MeshGenerator()->VertexList();
        ASSERT_EQ(helper->VertexCount(), 8);
        // The canvas scale is left alone here, so generated pixels and canvas units compare
        // directly and the difference is the snapping shift alone.
        const float shiftX = (*helper->positions)[0].x - (*generated)[0].position.x;
        // The first vertex lands on a whole canvas pixel.
        const float world = (*helper->positions)[0].x + 10.0f + offset;
        EXPECT_NEAR(world, std::round(world), 1e-4f) << offset;
        // The zero case shows that the generated x is already whole. At 10.3 the nearest whole
        // pixel is therefore 0.3 away, and the magnitude is compared without its sign.
        if (offset == 0.0f)
            EXPECT_EQ(shiftX, 0.0f);
        else
            EXPECT_NEAR(std::fabs(shiftX), 0.3f, 1e-4f);
        // Every vertex must carry the first one's shift. Snapping each on its own could change the
        // glyphs' widths and spacing.
        for (int32_t i = 0; i < 8; ++i)
            EXPECT_NEAR((*helper->positions)[i].x - (*generated)[i].position.x, shiftX, 1e-4f) << i;
        helper->ReturnLists();
    }
}

TEST_F(UITextTest, AnchorsGiveTheirPivotsAndAnUnknownOneTheOrigin)
{
    // Anchors run left to right, from the top row down, with y = 1 at the top. The tenth entry
    // stands for 9, the first value past the valid range.
    const float pivots[10][2] = {{0, 1},    {0.5f, 1}, {1, 1},    {0, 0.5f}, {0.5f, 0.5f},
                                 {1, 0.5f}, {0, 0},    {0.5f, 0}, {1, 0},    {0, 0}};
    for (int32_t anchor = 0; anchor < 10; ++anchor)
    {
        const Vector2 pivot = Text::GetAnchorPivot(anchor);
        EXPECT_EQ(pivot.x, pivots[anchor][0]) << anchor;
        EXPECT_EQ(pivot.y, pivots[anchor][1]) << anchor;
    }
    EXPECT_EQ(Text::GetAnchorPivot(-1).x, 0.0f);
}

TEST_F(UITextTest, PreferredSizesAreInCanvasUnitsAtAnyCanvasScale)
{
    GameObject* canvas = NewCanvasRoot();
    // The rectangle is only 10 high, well below the 28 expected at least for one line, so the
    // preferred height can't simply be the rectangle's.
    Ref<Text> text = NewText(canvas, NewDynamicFont(), 200.0f, 10.0f);
    text->set_FontSize(32);
    text->SetContent(S("HI"));
    const float two = text->WidthPreferred();
    // Two advances at size 32: 2 * 32 * 0.6021 = 38.5 units.
    EXPECT_NEAR(two, 2.0f * 32.0f * 0.6021f, 1.5f);
    const float height = text->HeightPreferred();
    EXPECT_GE(height, 28.0f);
    EXPECT_LT(height, 45.0f);
    text->SetContent(S("HI\nHI"));
    // The bound of 1.8 instead of 2 asks for a second line's worth of height without requiring
    // exactly double.
    EXPECT_GT(text->HeightPreferred(), 1.8f * height);
    text->SetContent(S("HIHI"));
    EXPECT_NEAR(text->WidthPreferred(), 2.0f * two, 0.5f);
    // Laid out at twice the pixels, with whole-pixel advances.
    CanvasOf(canvas)->SetScaleFactor(2.0f);
    // The content is now four glyphs. One advance is 19.3 pixels at scale 1 and 38.5 at scale 2;
    // rounding to whole pixels before dividing by the scale can change each glyph by a fraction of
    // a unit, and four of them add up, hence the wider tolerance.
    EXPECT_NEAR(text->WidthPreferred(), 2.0f * two, 4.0f);
    // The drawn layout was not touched by the measuring.
    EXPECT_FALSE(text->get_MeshGenerator()->m_HasGenerated);
}

// A text is clipped like any other graphic: a rectangle mask above it gives
// its renderer the mask's rectangle, and culls it once it lies outside.
TEST_F(UITextTest, ARectMaskClipsAndCullsATextBelowIt)
{
    GameObject* canvas = NewCanvasRoot();
    GameObject* masked = NewGraphicObject(canvas, 100.0f, 50.0f, "mask");
    Add<VeltoEngine::UI::RectMask2D>(*masked);
    GameObject* holder = NewGraphicObject(masked, 80.0f, 20.0f);
    Ref<Text> text = Add<Text>(*holder);
    text->SetFont(NewDynamicFont());
    text->SetContent(S("HI"));
    // No frame runs in this test, so the clipping pass is called by hand, here and again after the
    // move.
    VeltoEngine::UI::ClipperTable::get_Instance()->ClipAll();
    auto& renderer =
        *static_cast<UI::CanvasRenderer*>(holder->FindComponentOfType(UI::CanvasRenderer::GetClassInfoStatic()));
    EXPECT_TRUE(renderer.m_ClipEnabled);
    EXPECT_FALSE(renderer.GetCull());
    // A text is made as a clippable graphic: its cull event exists and tells
    // the change.
    ASSERT_NE(text->get_cullChanged().GetObject(), nullptr);
    // Static so that the listener, a lambda without captures, can reach it. It outlives the test
    // body, so it is emptied first in case the test is repeated in one process.
    static std::vector<bool> s_Culled;
    s_Culled.clear();
    // Added after the first pass, so the list records only what the move causes.
    text->get_cullChanged()->AddRuntimeListener(
        VeltoEngine::Events::ListenerAction<bool>::FromLambda([](bool culled) { s_Culled.push_back(culled); }));
    // The mask is 100 wide and the text 80. A move of 300 exceeds their sum of 180, so the two
    // can't overlap any more.
    RectTransformOf(holder)->SetLocalPosition(Vector3f(300.0f, 0.0f, 0.0f));
    VeltoEngine::UI::ClipperTable::get_Instance()->ClipAll();
    EXPECT_TRUE(renderer.GetCull()) << "moved out of the mask's rectangle";
    // Exactly one call, with true: the event tells the change once.
    EXPECT_EQ(s_Culled, std::vector<bool>{true});
}
} // namespace UITests

namespace UITests
{
// The font's material and a text mesh's font come back through their
// natives as the wrappers they are (the atlas through the material is drawn
// by the GPU case).
TEST_F(UITextTest, AFontAnswersItsMaterialAndATextMeshKeepsItsFont)
{
    Ref<Font> font = NewDynamicFont();
    TextRendering::Font* native = NativeFont(font);
    ASSERT_NE(GetDefaultCanvasMaterial(), nullptr);
    auto* material = ::Material::CreateWithShader(GetDefaultCanvasMaterial()->GetShader(), 0);
    m_Assets.push_back(material);
    // The native font refers to its material by instance ID, not by pointer, so the getter has to
    // resolve the ID to the object and then to its wrapper.
    native->m_DefaultMaterial.SetInstanceID(material->GetInstanceID());
    Ref<VeltoEngine::Material> fontMaterial = font->get_material();
    ASSERT_NE(fontMaterial.GetObject(), nullptr);
    // Compares the native objects behind the wrappers, which shows that the font answered this
    // very material and not another with the same shader.
    EXPECT_EQ(fontMaterial->NativePointer(), static_cast<void*>(material));
    // Without a texture on it the text falls back to the white texture.
    Ref<Text> text = NewText(NewCanvasRoot(), font);
    EXPECT_EQ(text->get_MainTexture()->NativePointer(), VeltoEngine::Texture2D::get_whiteTexture()->NativePointer());

    // Made directly through the native object factory, so Reset is called by hand before a script
    // wrapper is asked for.
    auto* textMesh = static_cast<TextRenderingPrivate::TextMesh*>(
        Object::Produce(TextRenderingPrivate::TextMesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    textMesh->Reset();
    m_Assets.push_back(textMesh);
    Ref<VeltoEngine::TextMesh> wrapper = Ref<VeltoEngine::TextMesh>::FromObject(ScriptWrapperOf(textMesh));
    ASSERT_NE(wrapper.GetObject(), nullptr);
    wrapper->set_font(font);
    // Compares pointers: the getter must return the same managed font that was set, not a second
    // wrapper around the same native font.
    EXPECT_EQ(wrapper->get_font().Get(), font.Get());
}
} // namespace UITests
