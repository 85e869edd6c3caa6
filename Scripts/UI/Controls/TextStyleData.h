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
