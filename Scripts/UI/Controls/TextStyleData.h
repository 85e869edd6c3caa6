#pragma once
// VeltoEngine.UI.TextStyleData: the stored font settings a UI text hands to
// the text generator (font, size, style, best-fit range, alignment, rich
// text, overflow modes, line spacing). A loaded record keeps its sizes within
// 0 to 300 and its best-fit range around the size; run-time writes are kept
// as given until the next load.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/ISerializationCallbackReceiver.h"
#include "Scripts/VeltoEngine/TextMesh.h"

namespace VeltoEngine::UI
{
class TextStyleData : public System::Object, public ISerializationCallbackReceiver
{
public:
    static constexpr int32_t kMaxFontSize = 300;

    // Every field zero or none; Defaults gives a new text's settings.
    void Ctor() {}
    static Ref<TextStyleData> Defaults();

    void OnBeforeSerialize() override {}
    void OnAfterDeserialize() override;

    // Plain stores: the sizes are clamped only when the record is loaded.
    Ref<Font> get_font() { return font; }
    void set_font(Ref<Font> value) { font = value; }
    int32_t get_fontSize() { return fontSize; }
    void set_fontSize(int32_t value) { fontSize = value; }
    int32_t get_fontStyle() { return fontStyle; }
    void set_fontStyle(int32_t value) { fontStyle = value; }
    bool get_bestFit() { return bestFit; }
    void set_bestFit(bool value) { bestFit = value; }
    int32_t get_bestFitMinSize() { return bestFitMinSize; }
    void set_bestFitMinSize(int32_t value) { bestFitMinSize = value; }
    int32_t get_bestFitMaxSize() { return bestFitMaxSize; }
    void set_bestFitMaxSize(int32_t value) { bestFitMaxSize = value; }
    int32_t get_alignment() { return alignment; }
    void set_alignment(int32_t value) { alignment = value; }
    bool get_alignToGlyphBounds() { return alignToGlyphBounds; }
    void set_alignToGlyphBounds(bool value) { alignToGlyphBounds = value; }
    bool get_richText() { return richText; }
    void set_richText(bool value) { richText = value; }
    int32_t get_horizontalMode() { return horizontalMode; }
    void set_horizontalMode(int32_t value) { horizontalMode = value; }
    int32_t get_verticalMode() { return verticalMode; }
    void set_verticalMode(int32_t value) { verticalMode = value; }
    float get_lineSpacing() { return lineSpacing; }
    void set_lineSpacing(float value) { lineSpacing = value; }

    Ref<Font> font;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    bool bestFit = false;
    int32_t bestFitMinSize = 0;
    int32_t bestFitMaxSize = 0;
    int32_t alignment = 0;
    bool alignToGlyphBounds = false;
    bool richText = false;
    int32_t horizontalMode = 0;
    int32_t verticalMode = 0;
    float lineSpacing = 0.0f;

    static void DescribeClass(ambrel::ClassBuilder<TextStyleData>& c);
};
} // namespace VeltoEngine::UI
