#pragma once
// VeltoEngine.TextGenerator: lays a string out through the engine's native
// text generator and hands back its vertices, character records and line
// records. A generator remembers the string and settings it laid out last and
// skips the work when asked for the same again while its results are valid;
// Invalidate makes them stale (after the font's glyph texture was rebuilt).
// Settings a bitmap font cannot honour (a size, a style, best fit) are dropped
// with a warning before the layout, while the cache keeps the caller's
// values, so the same request later neither lays out nor warns again.
// VeltoEngine.TextGenerationSettings is the record of what to lay out with.
// Main thread only, except the finaliser, which only frees the native
// generator.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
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
    Color vertexColor;
    // 0: the font's own size.
    int32_t requestedSize;
    float lineSpacing;
    bool richText;
    float scaleFactor;
    // 0: normal.
    int32_t requestedStyle;
    int32_t layoutAnchor;
    bool alignToGeometry;
    bool resizeForBestFit;
    int32_t bestFitMinSize;
    int32_t bestFitMaxSize;
    bool computeExtents;
    // 1 lets the text overflow the extents' height; 0 keeps it within.
    int32_t verticalOverflowMode;
    // 1 lets lines overflow the extents' width; 0 wraps them.
    int32_t horizontalOverflowMode;
    Vector2 layoutExtents;
    Vector2 layoutPivot;
    bool includeOutOfBounds;

    // The same layout request: the same font object, the floats and colours
    // nearly equal, everything else equal. Whether characters outside the
    // extents are kept is left out.
    bool Equals(const TextGenerationSettings& other) const;

    static void DescribeClass(ambrel::ClassBuilder<TextGenerationSettings>& c);
};

// Disposable by its Dispose method. It does not take the disposable interface
// as a C++ base: the interface's subobject would sit before m_Ptr, and the
// natives find the generator's record in the first field after the header.
class TextGenerator : public System::Object
{
public:
    using UIVertexList = System::Collections::Generic::List<UIVertex>;
    using UICharInfoList = System::Collections::Generic::List<UICharInfo>;
    using UILineInfoList = System::Collections::Generic::List<UILineInfo>;

    static constexpr int32_t kDefaultCapacity = 50;
    // Error bits of a layout.
    static constexpr uint32_t kErrorCustomSizeOnNonDynamicFont = 1;
    static constexpr uint32_t kErrorCustomStyleOnNonDynamicFont = 2;
    static constexpr uint32_t kErrorNoFont = 4;

    void Ctor() { Ctor(kDefaultCapacity); }
    // Room for the given number of characters (and the end cursor).
    void Ctor(int32_t initialCapacity);
    // Frees the native generator; nothing once it is gone.
    void Dispose();
    void Finalize();

    void Invalidate() { m_HasGenerated = false; }
    // Lays the string out unless the same string and settings were laid out
    // last and the results are still valid; true when the layout had no error.
    bool Populate(Ref<System::String> str, TextGenerationSettings settings);
    // The same, logging the size and style errors as errors with the context
    // object; a missing font fails without a log.
    bool PopulateWithError(Ref<System::String> str, TextGenerationSettings settings, Ref<VeltoEngine::Object> context);
    // The laid-out width with both directions overflowing.
    float GetPreferredWidth(Ref<System::String> str, TextGenerationSettings settings);
    // The laid-out height with the vertical direction overflowing.
    float GetPreferredHeight(Ref<System::String> str, TextGenerationSettings settings);

    // The results of the last layout, fetched from the native side at most
    // once per layout into the generator's own lists.
    Ref<UIVertexList> VertexList();
    Ref<UICharInfoList> CharacterList();
    Ref<UILineInfoList> LineList();
    // The results copied into the caller's list (null raises
    // ArgumentException).
    void GetVertices(Ref<UIVertexList> vertices);
    void GetCharacters(Ref<UICharInfoList> characters);
    void GetLines(Ref<UILineInfoList> lines);
    // 0 before any layout.
    int32_t get_characterCount();
    // The characters without the end cursor.
    int32_t VisibleCharacterCount() { return get_characterCount() - 1; }
    int32_t get_lineCount();
    Rect get_rectExtents();

    // The settings with what the font cannot honour dropped, each drop
    // warned about with the font as context.
    TextGenerationSettings ValidatedSettings(TextGenerationSettings settings);
    // The error bits of the layout of str with settings, from the cache when
    // it holds them.
    uint32_t PopulateWithErrors(Ref<System::String> str, TextGenerationSettings settings);
    uint32_t PopulateAlways(Ref<System::String> str, TextGenerationSettings settings);

    void* m_Ptr = nullptr;
    Ref<System::String> m_LastString;
    // The caller's settings, not the validated ones.
    TextGenerationSettings m_LastSettings{};
    bool m_HasGenerated = false;
    uint32_t m_LastErrors = 0;
    Ref<UIVertexList> m_VertexList;
    Ref<UICharInfoList> m_CharacterList;
    Ref<UILineInfoList> m_LineList;
    bool m_VerticesCached = false;
    bool m_CharactersCached = false;
    bool m_LinesCached = false;

    static void DescribeClass(ambrel::ClassBuilder<TextGenerator>& c);

private:
    uint32_t Populate_Internal(Ref<System::String> str, const TextGenerationSettings& settings);
    // The native layout through its internal call; errors gets its flags.
    bool Populate_Internal_cpp(Ref<System::String> str, const TextGenerationSettings& settings, uint32_t& errors);
};

void DescribeTextGeneratorClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
