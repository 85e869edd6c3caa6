#pragma once
// VeltoEngine.UI.Text: the UI graphic that draws a string. Its font settings
// live in a TextStyleData record; the string is laid out by the script text
// generator, whose vertices come back in pixels and are turned into canvas
// units (and snapped to the pixel grid by the first vertex) when the
// graphic rebuilds its mesh. It answers the layout system with the text's
// preferred size and rebuilds when its font's glyph texture is rebuilt.
// A second generator serves the size queries, so measuring never disturbs
// the drawn layout.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/UI/Controls/ClippableGraphic.h"
#include "Scripts/UI/Controls/LayoutInterfaces.h"
#include "Scripts/UI/Controls/TextStyleData.h"
#include "Scripts/VeltoEngine/TextGenerator.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace VeltoEngine::UI
{
class Text : public ClippableGraphic, public ILayoutSizeSource
{
public:
    // The engine's built-in font.
    static constexpr const char* kBuiltinFontName = "Arial.ttf";

    void Ctor();

    Ref<Font> get_Font();
    void SetFont(Ref<Font> value);
    void set_Font(Ref<Font> value) { SetFont(value); }
    virtual Ref<System::String> get_Content() { return content; }
    // An empty or missing value clears a non-empty text (vertices only);
    // another value replaces a different text (vertices and layout).
    virtual void SetContent(Ref<System::String> value);

    int32_t get_FontSize() { return styleData->fontSize; }
    void set_FontSize(int32_t value);
    int32_t get_FontStyle() { return styleData->fontStyle; }
    void set_FontStyle(int32_t value);
    bool get_BestFit() { return styleData->bestFit; }
    void set_BestFit(bool value);
    int32_t get_BestFitMinSize() { return styleData->bestFitMinSize; }
    void set_BestFitMinSize(int32_t value);
    int32_t get_BestFitMaxSize() { return styleData->bestFitMaxSize; }
    void set_BestFitMaxSize(int32_t value);
    int32_t get_Alignment() { return styleData->alignment; }
    void set_Alignment(int32_t value);
    bool get_AlignToGlyphBounds() { return styleData->alignToGlyphBounds; }
    // Marks the vertices only: the glyph bounds do not change the size.
    void set_AlignToGlyphBounds(bool value);
    bool get_RichText() { return styleData->richText; }
    void set_RichText(bool value);
    int32_t get_HorizontalMode() { return styleData->horizontalMode; }
    void set_HorizontalMode(int32_t value);
    int32_t get_VerticalMode() { return styleData->verticalMode; }
    void set_VerticalMode(int32_t value);
    float get_LineSpacing() { return styleData->lineSpacing; }
    void set_LineSpacing(float value);

    Ref<TextGenerator> get_MeshGenerator();
    Ref<TextGenerator> get_LayoutGenerator();
    Ref<Texture> get_MainTexture() override;
    // Generator pixels per canvas unit: the canvas's scale for a dynamic
    // font, the font's own size over the asked size for a static one.
    float get_PixelsPerUnit();
    TextGenerationSettings BuildLayoutSettings(Vector2 extents);
    // Anchors 0 to 8 row by row from the upper left; any other (0, 0).
    static Vector2 GetAnchorPivot(int32_t anchor);
    void FontTextureRebuilt();
    void UseBuiltinFont();

    void UpdateGeometry() override;
    void OnPopulateMesh(Ref<VertexHelper> helper) override;
    using ClippableGraphic::OnPopulateMesh;

    void MeasureHorizontal() override {}
    void MeasureVertical() override {}
    float WidthMinimum() override { return 0.0f; }
    float WidthPreferred() override;
    float WidthFlexible() override { return -1.0f; }
    float HeightMinimum() override { return 0.0f; }
    float HeightPreferred() override;
    float HeightFlexible() override { return -1.0f; }
    int32_t SizePriority() override { return 0; }

    void OnEnable() override;
    void OnDisable() override;

    Ref<TextStyleData> styleData;
    Ref<System::String> content;
    Ref<TextGenerator> meshGenerator;
    Ref<TextGenerator> layoutGenerator;
    bool suppressFontRebuild = false;
    Ref<Array<UIVertex>> quadScratch;

    static void DescribeClass(ambrel::ClassBuilder<Text>& c);

private:
    template <typename T>
    void SetStyle(T TextStyleData::*field, T value, bool layoutToo);
};

void DescribeTextClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
