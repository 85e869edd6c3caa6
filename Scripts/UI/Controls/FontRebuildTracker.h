#pragma once
// VeltoEngine.UI.FontRebuildTracker: for each font, the UI texts that draw
// with it. A dynamic font's glyph texture can be rebuilt at any time, which
// leaves every text of the font with stale texture coordinates; the tracker
// listens to the engine's notice only while it tracks a text, and tells the
// texts of the rebuilt font. A font is kept only while it has texts. Main
// thread only.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Dictionary.h"
#include "Scripts/UI/Controls/OrderedIndexSet.h"
#include "Scripts/VeltoEngine/TextMesh.h"

namespace VeltoEngine::UI
{
class Text;

class FontRebuildTracker : public System::Object
{
public:
    using TextSet = OrderedIndexSet<Text>;
    using FontTable = System::Collections::Generic::Dictionary<Font, TextSet>;

    struct StaticFields
    {
        Ref<FontTable> tracked;
        Ref<FontTextureRebuiltHandler> subscribeHandler;
        Ref<FontTextureRebuiltHandler> unsubscribeHandler;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    // Tracks the text under its current font (none: nothing).
    static void Watch(Ref<Text> text);
    // Stops tracking the text under its current font.
    static void Unwatch(Ref<Text> text);
    // Tells each text of the font, in the set's order; a text that raises
    // ends the walk and the raise goes on to the engine.
    static void OnFontTextureRebuilt(Ref<Font> font);

    static void DescribeClass(ambrel::ClassBuilder<FontRebuildTracker>& c);
};
} // namespace VeltoEngine::UI
