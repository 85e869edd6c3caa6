/*
 * Keeps a table from font to the texts drawn with it and passes the engine's texture-rebuilt
 * notice on to those texts. Watch and Unwatch keep the table and the engine subscription in step:
 * the first font added subscribes, the last one removed unsubscribes.
 */
#include "Scripts/UI/Controls/FontRebuildTracker.h"

#include "Scripts/UI/Controls/Text.h"

namespace VeltoEngine::UI
{
namespace
{
// Builds the delegate once per cache slot. The subscribe and unsubscribe slots hold separate
// delegates over the same static method, so removal rests on delegates comparing by target, not by
// identity.
Ref<FontTextureRebuiltHandler> TrackerHandler(Ref<FontTextureRebuiltHandler>& cached)
{
    if (cached.GetObject() == nullptr)
        cached = FontTextureRebuiltHandler::Create<&FontRebuildTracker::OnFontTextureRebuilt>();
    return cached;
}
} // namespace

void FontRebuildTracker::StaticConstructor()
{
    s_Statics.tracked = New<FontTable>();
}

void FontRebuildTracker::Watch(Ref<Text> text)
{
    if (text.GetObject() == nullptr)
        return;
    Ref<Font> font = text->get_Font();
    if (VeltoEngine::Object::AreEqual(font, nullptr))
        return;
    StaticFields& statics = Statics<FontRebuildTracker>();
    Ref<TextSet> set;
    if (!statics.tracked->TryGetValue(font, set))
    {
        // Tested before the new font is added; afterwards the count would be at least 1 and the
        // subscription would never happen.
        if (statics.tracked->Count() == 0)
            Font::add_textureRebuilt(TrackerHandler(statics.subscribeHandler));
        set = New<TextSet>();
        statics.tracked->Add(font, set);
    }
    set->AddIfAbsent(text);
}

void FontRebuildTracker::Unwatch(Ref<Text> text)
{
    if (text.GetObject() == nullptr)
        return;
    // The set is found through the text's present font, so Unwatch has to run before the font is
    // changed; later, the text would stay in the old font's set.
    Ref<Font> font = text->get_Font();
    if (VeltoEngine::Object::AreEqual(font, nullptr))
        return;
    StaticFields& statics = Statics<FontRebuildTracker>();
    Ref<TextSet> set;
    if (!statics.tracked->TryGetValue(font, set))
        return;
    set->Remove(text);
    if (set->Count() > 0)
        return;
    statics.tracked->Remove(font);
    if (statics.tracked->Count() == 0)
        Font::remove_textureRebuilt(TrackerHandler(statics.unsubscribeHandler));
}

void FontRebuildTracker::OnFontTextureRebuilt(Ref<Font> font)
{
    Ref<TextSet> set;
    // The notice covers any font, so one without watched texts is ignored.
    if (!Statics<FontRebuildTracker>().tracked->TryGetValue(font, set))
        return;
    // By index over the live set: a text that re-subscribes while it rebuilds
    // changes nothing before it.
    for (int32_t i = 0; i < set->Count(); ++i)
        set->items->get_Item(i)->FontTextureRebuilt();
}

void FontRebuildTracker::DescribeClass(ambrel::ClassBuilder<FontRebuildTracker>& c)
{
    c.Flags(ambrel::kTypeAttrSealed | ambrel::kTypeAttrAbstract)
        .StaticField("m_Tracked", &s_Statics.tracked, ambrel::kFieldPrivate)
        .StaticField("m_SubscribeHandler", &s_Statics.subscribeHandler, ambrel::kFieldPrivate)
        .StaticField("m_UnsubscribeHandler", &s_Statics.unsubscribeHandler, ambrel::kFieldPrivate)
        .StaticConstructor<&FontRebuildTracker::StaticConstructor>()
        .Method<&FontRebuildTracker::Watch>("Watch", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&FontRebuildTracker::Unwatch>("Unwatch", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&FontRebuildTracker::OnFontTextureRebuilt>("OnFontTextureRebuilt",
                                                           ambrel::kMethodPublic | ambrel::kMethodStatic);
}
} // namespace VeltoEngine::UI
