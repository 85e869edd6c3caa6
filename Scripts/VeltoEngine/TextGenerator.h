#pragma once
// VeltoEngine.TextGenerator: lays a string out through the engine's native
// text generator and hands back its vertices, character records and line
// records. A generator remembers the text and settings it laid out last and
// skips the work when asked for the same again while its results are valid;
// Invalidate makes them stale (after the font's glyph texture was rebuilt).
// VeltoEngine.TextGenerationSettings is the record of what to lay out with.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/TextMesh.h"
#include "Scripts/VeltoEngine/UIVertex.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace VeltoEngine
{
struct TextGenerationSettings
{
    Ref<Font> font;
    Color color;
    int32_t fontSize;
    float lineSpacing;
    bool richText;
    float scaleFactor;
    int32_t fontStyle;
    int32_t anchor;
    bool alignToGlyphBounds;
    bool bestFit;
    int32_t bestFitMinSize;
    int32_t bestFitMaxSize;
    bool measureOverflow;
    int32_t verticalMode;
    int32_t horizontalMode;
    Vector2 extents;
    Vector2 pivot;
    bool keepOutOfBounds;

    // Every field equal (the font by reference, floats exactly).
    bool SameAs(const TextGenerationSettings& other) const;

    static void DescribeClass(ambrel::ClassBuilder<TextGenerationSettings>& c);
};

class TextGenerator : public System::Object
{
public:
    using VertexList = System::Collections::Generic::List<UIVertex>;
    using CharacterList = System::Collections::Generic::List<UICharInfo>;
    using LineList = System::Collections::Generic::List<UILineInfo>;

    static constexpr int32_t kDefaultCapacity = 50;
    // Error bits of a layout.
    static constexpr uint32_t kErrorStaticFontSize = 1;
    static constexpr uint32_t kErrorStaticFontStyle = 2;

    void Ctor() { Ctor(kDefaultCapacity); }
    // Room for the given number of characters (and the end cursor).
    void Ctor(int32_t initialCapacity);
    void Finalize();

    void Invalidate() { hasGenerated = false; }
    // Lays the text out unless the same text and settings were laid out last
    // and the results are still valid; true when the layout had no error.
    bool Populate(Ref<System::String> text, TextGenerationSettings settings);
    // The same, logging each error bit as an error with the context object.
    bool PopulateWithError(Ref<System::String> text, TextGenerationSettings settings, Ref<VeltoEngine::Object> context);
    // The laid-out width with both directions overflowing.
    float GetPreferredWidth(Ref<System::String> text, TextGenerationSettings settings);
    // The laid-out height with the vertical direction overflowing.
    float GetPreferredHeight(Ref<System::String> text, TextGenerationSettings settings);

    Ref<VertexList> get_Vertices();
    Ref<CharacterList> get_Characters();
    Ref<LineList> get_Lines();
    int32_t get_CharacterCount();
    // The characters without the end cursor.
    int32_t get_VisibleCharacterCount() { return get_CharacterCount() - 1; }
    int32_t get_LineCount();
    Rect get_RectExtents();

    void* m_Ptr = nullptr;
    Ref<System::String> lastText;
    TextGenerationSettings lastSettings{};
    bool hasGenerated = false;
    uint32_t lastError = 0;
    Ref<VertexList> vertices;
    Ref<CharacterList> characterRecords;
    Ref<LineList> lineRecords;
    bool verticesFetched = false;
    bool charactersFetched = false;
    bool linesFetched = false;

    static void DescribeClass(ambrel::ClassBuilder<TextGenerator>& c);

private:
    uint32_t Generate(Ref<System::String> text, TextGenerationSettings settings);
};

void DescribeTextGeneratorClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
