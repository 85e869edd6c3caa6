/*
 * Keeps a text's string and style, and turns them into quads and preferred sizes. Setters store a
 * changed value and mark the vertices, and mostly the layout, as dirty; the later rebuild reaches
 * UpdateGeometry and OnPopulateMesh, which lays the string out again. Drawing and size queries
 * share BuildLayoutSettings and get_PixelsPerUnit, so they agree on settings and scale, but each
 * has its own generator. FontRebuildTracker must watch the text while it is enabled, because a
 * rebuilt glyph texture makes the laid-out vertices stale; FontTextureRebuilt handles that case.
 */
#include "Scripts/UI/Controls/Text.h"

#include "Scripts/UI/Controls/CanvasRebuildQueue.h"
#include "Scripts/UI/Controls/FontRebuildTracker.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/SerializeField.h"

namespace VeltoEngine::UI
{
namespace
{
// Uses engine-object equality, which also counts a destroyed object as null; a plain pointer test
// would let a destroyed font or material through.
bool TextIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}

bool TextIsEmpty(System::String* text)
{
    return text == nullptr || text->Length() == 0;
}
} // namespace

// styleData is created first because the style getters and setters dereference it without a check.
// The scratch array holds the four vertices of one quad and is reused for every quad drawn.
void Text::Ctor()
{
    styleData = TextStyleData::Defaults();
    quadScratch = Array<UIVertex>::New(4);
    content = System::String::New("");
    ClippableGraphic::Ctor();
    // Set after the base constructor so that a value assigned there cannot replace it.
    fillsMeshDirectly = false;
}

Ref<Font> Text::get_Font()
{
    return styleData->font;
}

void Text::SetFont(Ref<Font> value)
{
    // Compares references, so assigning the same font again costs no rebuild.
    if (styleData->font.Get() == value.Get())
        return;
    // The tracker is given only the text, not the font. Unwatching before the assignment and
    // watching after it lets the tracker see the old font first and the new one second; swapping
    // the steps could leave the text registered under the wrong font.
    FontRebuildTracker::Unwatch(Ref<Text>(this));
    styleData->font = value;
    FontRebuildTracker::Watch(Ref<Text>(this));
    MarkAllDirty();
}

void Text::SetContent(Ref<System::String> value)
{
    // Null and the empty string count as the same value, so going from one to the other marks
    // nothing dirty. The stored content becomes an empty string rather than null.
    if (TextIsEmpty(value.Get()))
    {
        if (TextIsEmpty(content.Get()))
            return;
        content = System::String::New("");
        MarkVerticesDirty();
        return;
    }
    // Compares characters, not references, so an equal string held in another object triggers no
    // rebuild.
    if (content.Get() != nullptr && content->ContentEquals(value.Get()))
        return;
    content = value;
    MarkVerticesDirty();
    MarkLayoutDirty();
}

// Shared body of the style setters: the member pointer selects the field of the style record, and
// an unchanged value returns before anything is marked dirty. layoutToo is for settings that can
// alter the measured size.
template <typename T>
void Text::SetStyle(T TextStyleData::*field, T value, bool layoutToo)
{
    if ((*styleData).*field == value)
        return;
    (*styleData).*field = value;
    MarkVerticesDirty();
    if (layoutToo)
        MarkLayoutDirty();
}

void Text::set_FontSize(int32_t value)
{
    SetStyle(&TextStyleData::fontSize, value, true);
}
void Text::set_FontStyle(int32_t value)
{
    SetStyle(&TextStyleData::fontStyle, value, true);
}
void Text::set_BestFit(bool value)
{
    SetStyle(&TextStyleData::bestFit, value, true);
}
void Text::set_BestFitMinSize(int32_t value)
{
    SetStyle(&TextStyleData::bestFitMinSize, value, true);
}
void Text::set_BestFitMaxSize(int32_t value)
{
    SetStyle(&TextStyleData::bestFitMaxSize, value, true);
}
void Text::set_Alignment(int32_t value)
{
    SetStyle(&TextStyleData::alignment, value, true);
}
void Text::set_AlignToGlyphBounds(bool value)
{
    SetStyle(&TextStyleData::alignToGlyphBounds, value, false);
}
void Text::set_RichText(bool value)
{
    SetStyle(&TextStyleData::richText, value, true);
}
void Text::set_HorizontalMode(int32_t value)
{
    SetStyle(&TextStyleData::horizontalMode, value, true);
}
void Text::set_VerticalMode(int32_t value)
{
    SetStyle(&TextStyleData::verticalMode, value, true);
}
void Text::set_LineSpacing(float value)
{
    SetStyle(&TextStyleData::lineSpacing, value, true);
}

// Created on first use. The content's length at that moment is passed to the constructor, and the
// same generator is kept when the content changes later.
Ref<TextGenerator> Text::get_MeshGenerator()
{
    if (meshGenerator.GetObject() == nullptr)
    {
        if (!TextIsEmpty(content.Get()))
            meshGenerator = New<TextGenerator>(content->Length());
        else
            meshGenerator = New<TextGenerator>();
    }
    return meshGenerator;
}

// Created by the first size query, so a text that is never measured does not carry a second
// generator.
Ref<TextGenerator> Text::get_LayoutGenerator()
{
    if (layoutGenerator.GetObject() == nullptr)
        layoutGenerator = New<TextGenerator>();
    return layoutGenerator;
}

// Tries the font material's texture first, since the quads show glyphs from it, then the override
// material, then the base class. A missing or destroyed object at any step falls through to the
// next source.
Ref<Texture> Text::get_MainTexture()
{
    Ref<Font> font = get_Font();
    if (!TextIsNull(font))
    {
        Ref<Material> material = font->get_material();
        if (!TextIsNull(material))
        {
            Ref<Texture> texture = material->get_mainTexture();
            if (!TextIsNull(texture))
                return texture;
        }
    }
    if (!TextIsNull(materialOverride))
        return materialOverride->get_mainTexture();
    return ClippableGraphic::get_MainTexture();
}

// Size queries and mesh building divide by this. Without a canvas it is 1. A static font of size
// 32 shown at size 16 gives 2, so a generated width of 64 pixels becomes 32 units.
float Text::get_PixelsPerUnit()
{
    Ref<Canvas> canvas = get_Canvas();
    if (TextIsNull(canvas))
        return 1.0f;
    Ref<Font> font = get_Font();
    if (TextIsNull(font) || font->get_dynamic())
        return canvas->get_scaleFactor();
    const int32_t fontSize = font->get_fontSize();
    // Either size at 0 or below gives 1, which keeps the ratio below from being zero, negative or
    // a division by zero.
    if (styleData->fontSize <= 0 || fontSize <= 0)
        return 1.0f;
    return static_cast<float>(fontSize) / static_cast<float>(styleData->fontSize);
}

TextGenerationSettings Text::BuildLayoutSettings(Vector2 extents)
{
    // Value initialisation matters: for a static or missing font the three size fields below are
    // not assigned and stay 0. A static font is sized through the scale factor and the later
    // division instead.
    TextGenerationSettings settings{};
    Ref<Font> font = get_Font();
    if (!TextIsNull(font) && font->get_dynamic())
    {
        settings.requestedSize = styleData->fontSize;
        settings.bestFitMinSize = styleData->bestFitMinSize;
        settings.bestFitMaxSize = styleData->bestFitMaxSize;
    }
    settings.layoutAnchor = styleData->alignment;
    settings.alignToGeometry = styleData->alignToGlyphBounds;
    settings.scaleFactor = get_PixelsPerUnit();
    settings.vertexColor = color;
    settings.font = font;
    settings.layoutPivot = get_RectTransform()->get_pivot();
    settings.richText = styleData->richText;
    settings.lineSpacing = styleData->lineSpacing;
    settings.requestedStyle = styleData->fontStyle;
    settings.resizeForBestFit = styleData->bestFit;
    settings.horizontalOverflowMode = styleData->horizontalMode;
    settings.verticalOverflowMode = styleData->verticalMode;
    settings.computeExtents = false;
    settings.includeOutOfBounds = false;
    // Callers choose the extents: the full rectangle for drawing, zero for the preferred width,
    // and the current width with zero height for the preferred height.
    settings.layoutExtents = extents;
    return settings;
}

Vector2 Text::GetAnchorPivot(int32_t anchor)
{
    static constexpr float kPivots[9][2] = {{0.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.5f}, {0.5f, 0.5f},
                                            {1.0f, 0.5f}, {0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.0f}};
    // The check guards the table index. As an example, anchor 5 reads the sixth pair, (1, 0.5),
    // the middle of the right edge; y is 1 at the top.
    if (anchor < 0 || anchor > 8)
        return Vector2{0.0f, 0.0f};
    return Vector2{kPivots[anchor][0], kPivots[anchor][1]};
}

void Text::FontTextureRebuilt()
{
    // The flag is set while OnPopulateMesh runs. A rebuild reported then must not invalidate the
    // generator whose vertices are being read, nor start another mesh update inside the first.
    if (IsDestroyed() || suppressFontRebuild)
        return;
    // Done before the active check, so an inactive text also drops its stale layout and lays out
    // afresh when next drawn.
    get_MeshGenerator()->Invalidate();
    if (!IsActiveAndEnabled())
        return;
    // During a rebuild pass the geometry is updated at once instead of being marked for a later
    // one; outside a pass, marking everything dirty is enough.
    if (CanvasRebuildQueue::IsRebuildingLayout() || CanvasRebuildQueue::IsRebuildingGraphics())
        UpdateGeometry();
    else
        MarkAllDirty();
}

void Text::UseBuiltinFont()
{
    // Goes through SetFont so that the tracker and the dirty marks follow the change.
    SetFont(Resources::GetBuiltinResourceOfType<Font>(System::String::New(kBuiltinFontName)));
}

void Text::UpdateGeometry()
{
    // Without a font there are no glyphs to lay out, so the base class's mesh update is skipped
    // altogether.
    if (!TextIsNull(get_Font()))
        ClippableGraphic::UpdateGeometry();
}

void Text::OnPopulateMesh(Ref<VertexHelper> helper)
{
    if (TextIsNull(get_Font()))
        return;
    // Laying out the string can make the font rebuild its glyph texture, which would call back
    // into FontTextureRebuilt; the flag makes that call return at once.
    suppressFontRebuild = true;
    // Cleared on the way out of a raise too, or the text would never again
    // hear of its font's rebuilds.
    struct Release
    {
        Text* text;
        ~Release() { text->suppressFontRebuild = false; }
    } release{this};

    const Rect rect = get_RectTransform()->get_rect();
    const TextGenerationSettings settings = BuildLayoutSettings(Vector2{rect.m_Width, rect.m_Height});
    Ref<TextGenerator> generator = get_MeshGenerator();
    generator->PopulateWithError(get_Content(), settings, Ref<VeltoEngine::Object>(get_gameObject().Get()));

    Ref<TextGenerator::UIVertexList> verts = generator->VertexList();
    // The generator works in pixels and the mesh in canvas units: at a scale of 2, a vertex at 100
    // pixels lands at 50 units.
    const float unitsPerPixel = 1.0f / get_PixelsPerUnit();
    const int32_t count = verts->Count();
    Vector2 roundingOffset{0.0f, 0.0f};
    // The first vertex alone sets the offset for the whole text, so glyph spacing is kept. If it
    // sits at 10.25 and snaps to 10.5, every vertex moves by 0.25. An empty list leaves the offset
    // at zero.
    if (count > 0)
    {
        const UIVertex& first = (*verts)[0];
        const Vector2 point{first.position.x * unitsPerPixel, first.position.y * unitsPerPixel};
        const Vector2 snapped = PixelSnappedPoint(point);
        roundingOffset = Vector2{snapped.x - point.x, snapped.y - point.y};
    }
    const bool shift = Vector2::NotEqual(roundingOffset, Vector2{0.0f, 0.0f});
    helper->Clear();
    UIVertex* quad = quadScratch->begin();
    // The generator's last quad is the end cursor, never drawn.
    for (int32_t i = 0; i < count - 4; ++i)
    {
        // The low two bits of i pick the scratch slot, and the quad is handed over when slot 3 is
        // filled. With 12 vertices the loop covers 0 to 7 and adds two quads; with none, the bound
        // is -4 and nothing runs.
        UIVertex& vertex = quad[i & 3];
        vertex = (*verts)[i];
        vertex.position.x *= unitsPerPixel;
        vertex.position.y *= unitsPerPixel;
        vertex.position.z *= unitsPerPixel;
        if (shift)
        {
            vertex.position.x += roundingOffset.x;
            vertex.position.y += roundingOffset.y;
        }
        if ((i & 3) == 3)
            helper->AddQuad(quadScratch);
    }
}

// Zero extents ask for the width without fitting the text to the current rectangle. The result is
// in pixels and is divided back to canvas units.
float Text::WidthPreferred()
{
    const TextGenerationSettings settings = BuildLayoutSettings(Vector2{0.0f, 0.0f});
    return get_LayoutGenerator()->GetPreferredWidth(content, settings) / get_PixelsPerUnit();
}

// The height depends on where lines wrap, so the current pixel-snapped width is passed in. The
// layout system therefore has to settle the width before this answer is final.
float Text::HeightPreferred()
{
    const TextGenerationSettings settings = BuildLayoutSettings(Vector2{PixelSnappedRect().m_Width, 0.0f});
    return get_LayoutGenerator()->GetPreferredHeight(content, settings) / get_PixelsPerUnit();
}

void Text::OnEnable()
{
    ClippableGraphic::OnEnable();
    // A disabled text is not watched and may have missed a glyph texture rebuild, so the cached
    // layout is dropped before it is used again.
    get_MeshGenerator()->Invalidate();
    FontRebuildTracker::Watch(Ref<Text>(this));
}

void Text::OnDisable()
{
    // Pairs with the Watch in OnEnable, so the tracker does not keep reporting to a disabled text.
    FontRebuildTracker::Unwatch(Ref<Text>(this));
    ClippableGraphic::OnDisable();
}

void Text::DescribeClass(ambrel::ClassBuilder<Text>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    using PopulateHelper = void (Text::*)(Ref<VertexHelper>);
    // FieldAttribute applies to the field named just before it, so the style record and the
    // content are serialized, while the generators, the flag and the scratch quad are runtime
    // state. OnPopulateMesh has base overloads brought in by the using declaration, hence the cast
    // that picks one.
    c.Parent<ClippableGraphic>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"UI/Text", 10>)
        .Implements<ILayoutSizeSource>()
        .Field("m_StyleData", &Text::styleData, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Content", &Text::content, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("m_MeshGenerator", &Text::meshGenerator, ambrel::kFieldPrivate)
        .Field("m_LayoutGenerator", &Text::layoutGenerator, ambrel::kFieldPrivate)
        .Field("m_SuppressFontRebuild", &Text::suppressFontRebuild, ambrel::kFieldFamily)
        .Field("m_QuadScratch", &Text::quadScratch, ambrel::kFieldPrivate)
        .Constructor<&Text::Ctor>()
        .Method<&Text::get_Font>("get_Font")
        .Method<&Text::set_Font>("set_Font")
        .Method<&Text::SetFont>("SetFont")
        .Method<&Text::get_Content>("get_Content", kVirtual)
        .Method<&Text::SetContent>("SetContent", kVirtual)
        .Method<&Text::get_FontSize>("get_FontSize")
        .Method<&Text::set_FontSize>("set_FontSize")
        .Method<&Text::get_FontStyle>("get_FontStyle")
        .Method<&Text::set_FontStyle>("set_FontStyle")
        .Method<&Text::get_BestFit>("get_BestFit")
        .Method<&Text::set_BestFit>("set_BestFit")
        .Method<&Text::get_BestFitMinSize>("get_BestFitMinSize")
        .Method<&Text::set_BestFitMinSize>("set_BestFitMinSize")
        .Method<&Text::get_BestFitMaxSize>("get_BestFitMaxSize")
        .Method<&Text::set_BestFitMaxSize>("set_BestFitMaxSize")
        .Method<&Text::get_Alignment>("get_Alignment")
        .Method<&Text::set_Alignment>("set_Alignment")
        .Method<&Text::get_AlignToGlyphBounds>("get_AlignToGlyphBounds")
        .Method<&Text::set_AlignToGlyphBounds>("set_AlignToGlyphBounds")
        .Method<&Text::get_RichText>("get_RichText")
        .Method<&Text::set_RichText>("set_RichText")
        .Method<&Text::get_HorizontalMode>("get_HorizontalMode")
        .Method<&Text::set_HorizontalMode>("set_HorizontalMode")
        .Method<&Text::get_VerticalMode>("get_VerticalMode")
        .Method<&Text::set_VerticalMode>("set_VerticalMode")
        .Method<&Text::get_LineSpacing>("get_LineSpacing")
        .Method<&Text::set_LineSpacing>("set_LineSpacing")
        .Method<&Text::get_MeshGenerator>("get_MeshGenerator")
        .Method<&Text::get_LayoutGenerator>("get_LayoutGenerator")
        .Method<&Text::get_MainTexture>("get_MainTexture", kVirtual)
        .Method<&Text::get_PixelsPerUnit>("get_PixelsPerUnit")
        .Method<&Text::BuildLayoutSettings>("BuildLayoutSettings")
        .Method<&Text::GetAnchorPivot>("GetAnchorPivot", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&Text::FontTextureRebuilt>("FontTextureRebuilt")
        .Method<&Text::UseBuiltinFont>("UseBuiltinFont")
        .Method<&Text::UpdateGeometry>("UpdateGeometry", kVirtual)
        .Method<static_cast<PopulateHelper>(&Text::OnPopulateMesh)>("OnPopulateMesh", kVirtual)
        .Method<&Text::MeasureHorizontal>("MeasureHorizontal", kVirtual)
        .Method<&Text::MeasureVertical>("MeasureVertical", kVirtual)
        .Method<&Text::WidthMinimum>("WidthMinimum", kVirtual)
        .Method<&Text::WidthPreferred>("WidthPreferred", kVirtual)
        .Method<&Text::WidthFlexible>("WidthFlexible", kVirtual)
        .Method<&Text::HeightMinimum>("HeightMinimum", kVirtual)
        .Method<&Text::HeightPreferred>("HeightPreferred", kVirtual)
        .Method<&Text::HeightFlexible>("HeightFlexible", kVirtual)
        .Method<&Text::SizePriority>("SizePriority", kVirtual);
}

// Registers the style record and the font tracker along with Text, so one call covers the classes
// it works with here.
void DescribeTextClasses(ambrel::ImageBuilder& image)
{
    image.Add<TextStyleData>("VeltoEngine.UI", "TextStyleData");
    image.Add<FontRebuildTracker>("VeltoEngine.UI", "FontRebuildTracker");
    image.Add<Text>("VeltoEngine.UI", "Text");
}
} // namespace VeltoEngine::UI
