#pragma once
// VeltoEngine.GUISkin: the look of the immediate-mode GUI as one script
// asset: twenty built-in styles in fixed slots, any number of custom styles,
// a font and the text-editing settings (GUISettings). One skin is current
// during a GUI pass; controls take their styles from it, and a style named by
// a string is looked up in it (names compare ignoring letter case; a custom
// style hides a built-in one of the same name, a later custom style an
// earlier one). Every setter rebuilds the name cache.
//
// Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Dictionary.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/GUIStyle.h"
#include "Scripts/VeltoEngine/ScriptDelegate.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"
#include "Scripts/VeltoEngine/TextMesh.h"

namespace VeltoEngine
{
class GUISettings : public System::Object
{
public:
    bool m_DoubleClickSelectsWord = true;
    bool m_TripleClickSelectsLine = true;
    Color m_CursorColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    // Below 0: the platform's blink period.
    float m_CursorFlashSpeed = -1.0f;
    Color m_SelectionColor = Color(0.5f, 0.5f, 1.0f, 1.0f);

    bool get_doubleClickSelectsWord() { return m_DoubleClickSelectsWord; }
    bool get_tripleClickSelectsLine() { return m_TripleClickSelectsLine; }
    Color get_cursorColor() { return m_CursorColor; }
    Color get_selectionColor() { return m_SelectionColor; }
    // Seconds per blink; 0 never blinks.
    float get_cursorFlashSpeed();

    static void DescribeClass(ambrel::ClassBuilder<GUISettings>& c);
};

class GUISkin : public ScriptableObject
{
public:
    static constexpr int32_t kBuiltinStyleCount = 20;
    // The slots' keys (also the names the slots' styles get), in slot order.
    static const char* const kBuiltinStyleKeys[kBuiltinStyleCount];

    class SkinChangedCallback : public ScriptAction<SkinChangedCallback>
    {
    };
    using StyleCache = System::Collections::Generic::Dictionary<System::String, GUIStyle>;

    Ref<Font> m_Font;
    // The built-in slots, in slot order.
    Ref<GUIStyle> m_builtinStyle01, m_button, m_toggle, m_label, m_builtinStyle05, m_textArea, m_window,
        m_builtinStyle08, m_builtinStyle09, m_builtinStyle10;
    Ref<GUIStyle> m_builtinStyle11, m_horizontalScrollbar, m_builtinStyle13, m_builtinStyle14, m_builtinStyle15,
        m_verticalScrollbar, m_builtinStyle17, m_builtinStyle18, m_builtinStyle19, m_ScrollView;
    static Ref<GUIStyle> GUISkin::*const kBuiltinStyleMembers[kBuiltinStyleCount];
    static const char* const kBuiltinStyleFieldNames[kBuiltinStyleCount];
    Ref<Array<GUIStyle>> m_CustomStyles;
    Ref<GUISettings> m_Settings;
    // Keys folded to upper case; null until built.
    Ref<StyleCache> m_Styles;

    struct StaticFields
    {
        Ref<GUIStyle> error;
        Ref<SkinChangedCallback> skinChanged;
        Ref<GUISkin> current;
    };
    static inline StaticFields s_Statics;

    void Ctor();

    Ref<Font> get_font() { return m_Font; }
    void set_font(Ref<Font> font);
    // slot: 0 .. 19 (the first slot, builtinStyle01, is 0).
    Ref<GUIStyle> GetBuiltinStyle(int32_t slot);
    void SetBuiltinStyle(int32_t slot, Ref<GUIStyle> style);
    Ref<GUIStyle> get_button() { return GetBuiltinStyle(1); }
    void set_button(Ref<GUIStyle> style) { SetBuiltinStyle(1, style); }
    Ref<GUIStyle> get_toggle() { return GetBuiltinStyle(2); }
    void set_toggle(Ref<GUIStyle> style) { SetBuiltinStyle(2, style); }
    Ref<GUIStyle> get_label() { return GetBuiltinStyle(3); }
    void set_label(Ref<GUIStyle> style) { SetBuiltinStyle(3, style); }
    Ref<GUIStyle> get_textArea() { return GetBuiltinStyle(5); }
    void set_textArea(Ref<GUIStyle> style) { SetBuiltinStyle(5, style); }
    Ref<GUIStyle> get_window() { return GetBuiltinStyle(6); }
    void set_window(Ref<GUIStyle> style) { SetBuiltinStyle(6, style); }
    Ref<GUIStyle> get_horizontalScrollbar() { return GetBuiltinStyle(11); }
    void set_horizontalScrollbar(Ref<GUIStyle> style) { SetBuiltinStyle(11, style); }
    Ref<GUIStyle> get_verticalScrollbar() { return GetBuiltinStyle(15); }
    void set_verticalScrollbar(Ref<GUIStyle> style) { SetBuiltinStyle(15, style); }
    Ref<GUIStyle> get_scrollView() { return GetBuiltinStyle(19); }
    void set_scrollView(Ref<GUIStyle> style) { SetBuiltinStyle(19, style); }
    Ref<Array<GUIStyle>> get_customStyles() { return m_CustomStyles; }
    void set_customStyles(Ref<Array<GUIStyle>> styles);
    Ref<GUISettings> get_settings() { return m_Settings; }

    void Apply();
    void BuildStyleCache();
    // Null when the skin's engine object is gone (logged) or no style has the
    // name.
    Ref<GUIStyle> FindStyle(Ref<System::String> name);
    // Never null: a missing name warns and answers the error style.
    Ref<GUIStyle> GetStyle(Ref<System::String> name);
    // The cache's styles, built first when needed.
    Ref<Array<GUIStyle>> GetStyles();
    void MakeCurrent();

    // A style that stretches vertically and draws red text; made once.
    static Ref<GUIStyle> get_error();
    static Ref<GUISkin> get_current() { return Statics<GUISkin>().current; }
    static void add_skinChanged(Ref<SkinChangedCallback> callback);
    static void remove_skinChanged(Ref<SkinChangedCallback> callback);

    static void DescribeClass(ambrel::ClassBuilder<GUISkin>& c);
};

void DescribeGUISkinClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
