/*
 * Resolves GUI styles by slot number and by name. Parallel tables tie a slot number to its lookup
 * key, its member and its stored field name; BuildStyleCache walks them, fills empty slots and
 * publishes a dictionary under folded keys, writing custom styles after the built-in ones. The
 * style and font setters end in Apply, which rebuilds that dictionary, while FindStyle and
 * GetStyles build it on demand when it is null. GetStyle adds a warning and a fallback style to
 * FindStyle. The fallback style, the current skin and the skinChanged delegate are static and so
 * shared between skins.
 */
#include "Scripts/VeltoEngine/GUISkin.h"

#include "Scripts/VeltoEngine/SerializeField.h"

#include <cwctype>
#include <string>
#include <vector>

#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GUIEvent.h"

namespace VeltoEngine
{
namespace
{
// Keys compare ordinally ignoring letter case: each is folded to upper case
// once, unit by unit.
Ref<System::String> GUISkinFoldKey(const Ref<System::String>& name)
{
    // The name must not be null; callers test for that first. Folding goes by UTF-16 unit, so the
    // length stays the same: "scrollView" becomes the ten units of "SCROLLVIEW".
    const int32_t length = name->Length();
    std::u16string folded(name->Chars(), name->Chars() + length);
    for (char16_t& unit : folded)
        unit = static_cast<char16_t>(std::towupper(static_cast<wint_t>(unit)));
    return Ref<System::String>(System::String::NewUtf16(folded.data(), length));
}

Ref<System::String> GUISkinText(const std::string& text)
{
    return Ref<System::String>(System::String::New(text.c_str()));
}

// Null becomes an empty string, which lets GetStyle quote a null name in its warning.
std::string GUISkinUtf8(const Ref<System::String>& text)
{
    return text.GetObject() != nullptr ? text->ToUtf8() : std::string();
}

// The order in which the built-in slots join the cache.
constexpr int32_t kGUISkinRegistrationOrder[GUISkin::kBuiltinStyleCount] = {0,  1,  2,  3,  6,  4,  5,  7,  8,  9,
                                                                            10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
} // namespace

float GUISettings::get_cursorFlashSpeed()
{
    // A stored speed from 0 up wins. A negative one, such as the default -1, makes the engine's
    // figure the answer at that call, and the field keeps its negative value.
    if (m_CursorFlashSpeed >= 0.0f)
        return m_CursorFlashSpeed;
    static InternalCall<float()> s_Call("VeltoEngine.GUISettings::Internal_GetCursorFlashSpeed()");
    return s_Call();
}

void GUISettings::DescribeClass(ambrel::ClassBuilder<GUISettings>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable | ambrel::kTypeAttrSealed)
        .Field("m_DoubleClickSelectsWord", &GUISettings::m_DoubleClickSelectsWord, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_TripleClickSelectsLine", &GUISettings::m_TripleClickSelectsLine, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_CursorColor", &GUISettings::m_CursorColor, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_CursorFlashSpeed", &GUISettings::m_CursorFlashSpeed, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_SelectionColor", &GUISettings::m_SelectionColor, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Method<&GUISettings::get_cursorColor>("get_cursorColor")
        .Method<&GUISettings::get_selectionColor>("get_selectionColor")
        .Method<&GUISettings::get_cursorFlashSpeed>("get_cursorFlashSpeed");
}

// Entry i describes the same slot here, in kBuiltinStyleMembers and in kBuiltinStyleFieldNames:
// index 6 is "window", m_window and "m_window". A slot moved in one table must move in the others
// and in the header's accessors, which pass fixed numbers.
const char* const GUISkin::kBuiltinStyleKeys[kBuiltinStyleCount] = {
    "builtinStyle01", "button",         "toggle",         "label",
    "builtinStyle05", "textArea",       "window",         "builtinStyle08",
    "builtinStyle09", "builtinStyle10", "builtinStyle11", "horizontalScrollbar",
    "builtinStyle13", "builtinStyle14", "builtinStyle15", "verticalScrollbar",
    "builtinStyle17", "builtinStyle18", "builtinStyle19", "scrollView"};

Ref<GUIStyle> GUISkin::*const GUISkin::kBuiltinStyleMembers[kBuiltinStyleCount] = {
    &GUISkin::m_builtinStyle01, &GUISkin::m_button,         &GUISkin::m_toggle,         &GUISkin::m_label,
    &GUISkin::m_builtinStyle05, &GUISkin::m_textArea,       &GUISkin::m_window,         &GUISkin::m_builtinStyle08,
    &GUISkin::m_builtinStyle09, &GUISkin::m_builtinStyle10, &GUISkin::m_builtinStyle11, &GUISkin::m_horizontalScrollbar,
    &GUISkin::m_builtinStyle13, &GUISkin::m_builtinStyle14, &GUISkin::m_builtinStyle15, &GUISkin::m_verticalScrollbar,
    &GUISkin::m_builtinStyle17, &GUISkin::m_builtinStyle18, &GUISkin::m_builtinStyle19, &GUISkin::m_ScrollView,
};

// Names under which DescribeClass registers the fields, separate from the lookup keys: slot 19 is
// "m_ScrollView" here and "scrollView" as a key.
const char* const GUISkin::kBuiltinStyleFieldNames[kBuiltinStyleCount] = {
    "m_builtinStyle01", "m_button",         "m_toggle",         "m_label",
    "m_builtinStyle05", "m_textArea",       "m_window",         "m_builtinStyle08",
    "m_builtinStyle09", "m_builtinStyle10", "m_builtinStyle11", "m_horizontalScrollbar",
    "m_builtinStyle13", "m_builtinStyle14", "m_builtinStyle15", "m_verticalScrollbar",
    "m_builtinStyle17", "m_builtinStyle18", "m_builtinStyle19", "m_ScrollView",
};

void GUISkin::Ctor()
{
    ScriptableObject::Ctor();
    m_Settings = New<GUISettings>();
    // An array, even with nothing useful in it, keeps Apply from logging that the custom styles
    // are null. BuildStyleCache skips the element while it is null.
    m_CustomStyles = Array<GUIStyle>::New(1);
}

void GUISkin::set_font(Ref<Font> font)
{
    m_Font = font;
    // The engine's default font follows the current skin. A new font on another skin reaches the
    // engine when MakeCurrent runs for that skin.
    if (Statics<GUISkin>().current.GetObject() == this)
        GUIStyle::SetDefaultFont(font);
    Apply();
}

Ref<GUIStyle> GUISkin::GetBuiltinStyle(int32_t slot)
{
    if (slot < 0 || slot >= kBuiltinStyleCount)
        ambrel::RaiseArgumentOutOfRange("slot");
    return (this->*kBuiltinStyleMembers[slot]);
}

// Passing null does not leave the slot empty: the rebuild in Apply puts a new GUIStyle there. The
// rebuild also renames the style, so one set into slot 1 alone ends up named "button".
void GUISkin::SetBuiltinStyle(int32_t slot, Ref<GUIStyle> style)
{
    if (slot < 0 || slot >= kBuiltinStyleCount)
        ambrel::RaiseArgumentOutOfRange("slot");
    (this->*kBuiltinStyleMembers[slot]) = style;
    Apply();
}

// The array is kept, not copied. Replacing an element or renaming a custom style later does not
// reach the cache until Apply runs again.
void GUISkin::set_customStyles(Ref<Array<GUIStyle>> styles)
{
    m_CustomStyles = styles;
    Apply();
}

void GUISkin::Apply()
{
    if (m_CustomStyles.GetObject() == nullptr)
        Debug::LogAsMessage(Ref<System::Object>(GUISkinText("The skin's custom styles are null; none are used.")));
    BuildStyleCache();
}

// Builds a whole new dictionary, in which a later entry replaces an earlier one with the same
// folded key. A custom style named "Button" folds to "BUTTON" and takes over slot 1's entry, while
// m_button itself keeps its style.
void GUISkin::BuildStyleCache()
{
    // Empty slots are filled first because the registration loop calls set_name on the style in
    // each slot.
    for (Ref<GUIStyle> GUISkin::*member : kBuiltinStyleMembers)
        if ((this->*member).GetObject() == nullptr)
            this->*member = New<GUIStyle>();
    Ref<StyleCache> cache = New<StyleCache>();
    // A style object shared by two slots keeps the name of whichever comes later in this order.
    // Slot 6 precedes slot 5, so one object in both ends up named "textArea".
    for (int32_t slot : kGUISkinRegistrationOrder)
    {
        Ref<System::String> key = GUISkinText(kBuiltinStyleKeys[slot]);
        cache->set_Item(GUISkinFoldKey(key), (this->*kBuiltinStyleMembers[slot]));
        (this->*kBuiltinStyleMembers[slot])->set_name(key);
    }
    if (m_CustomStyles.GetObject() != nullptr)
    {
        for (int32_t i = 0; i < m_CustomStyles->Count(); ++i)
        {
            Ref<GUIStyle> style = (*m_CustomStyles)[i];
            if (style.GetObject() == nullptr)
                continue;
            Ref<System::String> name = style->get_name();
            if (name.GetObject() != nullptr)
                cache->set_Item(GUISkinFoldKey(name), style);
        }
    }
    // Assigned after filling, so an exception raised above leaves the previous cache in place.
    m_Styles = cache;
    // The shared error style gets its stretch and red text again at each build, which undoes
    // changes made to them in between.
    Ref<GUIStyle> error = get_error();
    error->set_stretchHeight(true);
    error->get_normal()->set_textColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
}

Ref<GUIStyle> GUISkin::FindStyle(Ref<System::String> name)
{
    if (!Object::Exists(Ref<Object>(this)))
    {
        Debug::LogAsError(Ref<System::Object>(GUISkinText("A style was looked up in a skin that was destroyed.")));
        return nullptr;
    }
    // A null cache is normal for a skin just created or loaded, since neither the constructor nor
    // the stored data provides one.
    if (m_Styles.GetObject() == nullptr)
        BuildStyleCache();
    if (name.GetObject() == nullptr)
        return nullptr;
    Ref<GUIStyle> style;
    m_Styles->TryGetValue(GUISkinFoldKey(name), style);
    return style;
}

// A miss is not remembered, so each failed call logs again. FindStyle is the quiet way to probe
// for a name that may not exist.
Ref<GUIStyle> GUISkin::GetStyle(Ref<System::String> name)
{
    Ref<GUIStyle> style = FindStyle(name);
    if (style.GetObject() != nullptr)
        return style;
    Ref<Event> current = Event::get_current();
    const std::string eventType = current.GetObject() != nullptr ? std::to_string(current->get_type()) : "none";
    Debug::LogAsWarning(Ref<System::Object>(GUISkinText("Unable to find style '" + GUISkinUtf8(name) + "' in skin '" +
                                                        GUISkinUtf8(get_name()) + "' (event type " + eventType + ")")));
    return get_error();
}

Ref<Array<GUIStyle>> GUISkin::GetStyles()
{
    if (m_Styles.GetObject() == nullptr)
        BuildStyleCache();
    // The cache's styles, one entry per key: the built-in slots first, then
    // the custom styles that did not replace one.
    std::vector<GUIStyle*> found;
    auto add = [&](GUIStyle* style)
    {
        // Compares objects, not names, so a style held under several keys is listed once.
        for (GUIStyle* known : found)
            if (known == style)
                return;
        found.push_back(style);
    };
    // Reads the cache rather than the slot members, so an overridden slot yields the custom style
    // that replaced it.
    for (int32_t slot : kGUISkinRegistrationOrder)
    {
        Ref<GUIStyle> cached;
        if (m_Styles->TryGetValue(GUISkinFoldKey(GUISkinText(kBuiltinStyleKeys[slot])), cached) &&
            cached.GetObject() != nullptr)
            add(cached.Get());
    }
    if (m_CustomStyles.GetObject() != nullptr)
        for (int32_t i = 0; i < m_CustomStyles->Count(); ++i)
        {
            Ref<GUIStyle> style = (*m_CustomStyles)[i];
            if (style.GetObject() == nullptr || style->get_name().GetObject() == nullptr)
                continue;
            Ref<GUIStyle> cached;
            // The identity test leaves out a custom style whose key now belongs to another, for
            // example a later one with the same name.
            if (m_Styles->TryGetValue(GUISkinFoldKey(style->get_name()), cached) && cached.Get() == style.Get())
                add(style.Get());
        }
    Ref<Array<GUIStyle>> styles = Array<GUIStyle>::New(static_cast<int32_t>(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        (*styles)[static_cast<int32_t>(i)] = Ref<GUIStyle>(found[i]);
    return styles;
}

void GUISkin::MakeCurrent()
{
    StaticFields& statics = Statics<GUISkin>();
    statics.current = Ref<GUISkin>(this);
    GUIStyle::SetDefaultFont(m_Font);
    // Runs last, so a subscriber that calls get_current already sees this skin. It fires even if
    // this skin was current before.
    if (Ref<SkinChangedCallback> callback = statics.skinChanged; callback.GetObject() != nullptr)
        callback->Invoke();
}

// Until some skin has built its cache, this is a plain GUIStyle without the red text, because
// BuildStyleCache applies the look.
Ref<GUIStyle> GUISkin::get_error()
{
    StaticFields& statics = Statics<GUISkin>();
    if (statics.error.GetObject() == nullptr)
        statics.error = New<GUIStyle>();
    return statics.error;
}

void GUISkin::add_skinChanged(Ref<SkinChangedCallback> callback)
{
    AddToDelegateField(Statics<GUISkin>().skinChanged, callback);
}

void GUISkin::remove_skinChanged(Ref<SkinChangedCallback> callback)
{
    RemoveFromDelegateField(Statics<GUISkin>().skinChanged, callback);
}

void GUISkin::DescribeClass(ambrel::ClassBuilder<GUISkin>& c)
{
    constexpr uint32_t kPublic = ambrel::kMethodPublic;
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Parent<ScriptableObject>()
        .Flags(ambrel::kTypeAttrSealed | ambrel::kTypeAttrSerializable)
        .Field("m_Font", &GUISkin::m_Font, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    // The stored skin: its font, slots, custom styles and settings.
    for (int32_t slot = 0; slot < kBuiltinStyleCount; ++slot)
        c.Field(kBuiltinStyleFieldNames[slot], kBuiltinStyleMembers[slot], ambrel::kFieldPrivate)
            .FieldAttribute<SerializeField>();
    // m_Styles is described but not serialized: it is derived from the slots and custom styles,
    // and the first lookup after loading builds it.
    c.Field("m_CustomStyles", &GUISkin::m_CustomStyles, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Settings", &GUISkin::m_Settings, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Styles", &GUISkin::m_Styles, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Constructor<&GUISkin::Ctor>()
        .Method<&GUISkin::get_font>("get_font", kPublic)
        .Method<&GUISkin::set_font>("set_font", kPublic)
        .Method<&GUISkin::Apply>("Apply", kPublic)
        .Method<&GUISkin::FindStyle>("FindStyle", kPublic)
        .Method<&GUISkin::GetStyle>("GetStyle", kPublic)
        .Method<&GUISkin::MakeCurrent>("MakeCurrent", ambrel::kMethodPrivate)
        .Method<&GUISkin::get_error>("get_error", kStatic)
        .Method<&GUISkin::get_current>("get_current", kStatic);
}

void DescribeGUISkinClasses(ambrel::ImageBuilder& image)
{
    image.Add<GUISettings>("VeltoEngine", "GUISettings");
    image.Add<GUISkin>("VeltoEngine", "GUISkin");
    image.Add<GUISkin::SkinChangedCallback>("VeltoEngine", "GUISkin/SkinChangedCallback");
}
} // namespace VeltoEngine
