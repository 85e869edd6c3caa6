#pragma once
// VeltoEngine.GUIStyleState and VeltoEngine.GUIStyle: how an immediate-mode
// control looks and measures. Both wrap native records (the style record of
// Runtime/objects/serialize/GUIStyle.h, or a state of it); every property is
// an internal call on the record in the wrapper's first field.
//
// A style owns its record from construction to finalisation. The state and
// offset wrappers a style hands out are made once per index, point into the
// style's record and keep the style alive; assigning another state or offset
// copies its values into the style, so the cached wrapper shows them. A
// standalone state owns its record and frees it when finalised.
//
// Main thread, except the loading-thread read of a style just deserialised.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/GUIContent.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/RectOffset.h"
#include "Scripts/VeltoEngine/TextMesh.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace VeltoEngine
{
class GUIStyle;

class GUIStyleState : public System::Object
{
public:
    void* m_Ptr = nullptr;
    Ref<GUIStyle> m_SourceStyle;
    Ref<Texture2D> m_Background;

    // A new record: no background, opaque black text.
    void Ctor();
    // A state inside the style's record; no native call.
    void Ctor(Ref<GUIStyle> sourceStyle, void* record);
    void Finalize();

    // The wrapper over one of the style's states, its background read now
    // (through the loading-thread lookup while deserialising).
    static Ref<GUIStyleState> ProduceForStyle(Ref<GUIStyle> style, void* record);
    static Ref<GUIStyleState> ProduceForStyleDuringLoad(Ref<GUIStyle> style, void* record);

    Ref<Texture2D> get_background() { return m_Background; }
    void set_background(Ref<Texture2D> texture);
    void set_textColor(Color color);

    static void DescribeClass(ambrel::ClassBuilder<GUIStyleState>& c);
};

// The record the plain drawing call reads; field order is the wire order.
struct GUIStyleDrawArguments
{
    void* target = nullptr;
    Rect position{};
    int32_t isHover = 0;
    int32_t isActive = 0;
    int32_t on = 0;
    int32_t hasKeyboardFocus = 0;
};

struct GUIStyleDrawWithTextSelectionArguments
{
    void* target = nullptr;
    Rect position{};
    int32_t firstPos = 0;
    int32_t lastPos = 0;
    Color cursorColor{};
    Color selectionColor{};
    int32_t isHover = 0;
    int32_t isActive = 0;
    int32_t on = 0;
    int32_t hasKeyboardFocus = 0;
    int32_t drawSelectionAsComposition = 0;
};

class GUIStyle : public System::Object
{
public:
    static constexpr int32_t kStateCount = 8;
    static constexpr int32_t kOffsetCount = 4;
    // The image-only image position, which makes a style's height independent
    // of its width.
    static constexpr int32_t kImageOnly = 2;

    void* m_Ptr = nullptr;
    // Wrappers made on first use, in the native order of their parts.
    Ref<GUIStyleState> m_Normal, m_Hover, m_Active, m_Focused, m_OnNormal, m_OnHover, m_OnActive, m_OnFocused;
    Ref<RectOffset> m_Border, m_Margin, m_Padding, m_Overflow;
    Ref<Font> m_FontInternal;
    static Ref<GUIStyleState> GUIStyle::*const kStateMembers[kStateCount];
    static Ref<RectOffset> GUIStyle::*const kOffsetMembers[kOffsetCount];

    struct StaticFields
    {
        // True from the class constructor.
        bool showKeyboardFocus;
        Ref<GUIStyle> none;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    void Ctor();
    // A copy of the other's record; NullReferenceException for a null other.
    void Ctor(Ref<GUIStyle> other);
    void Finalize();

    Ref<System::String> get_name();
    void set_name(Ref<System::String> name);

    // index: 0 normal, 1 hover, 2 active, 3 focused, 4..7 their "on" forms.
    Ref<GUIStyleState> GetState(int32_t index);
    void SetState(int32_t index, Ref<GUIStyleState> state);
    Ref<GUIStyleState> get_normal() { return GetState(0); }
    void set_normal(Ref<GUIStyleState> value) { SetState(0, value); }
    Ref<GUIStyleState> get_hover() { return GetState(1); }
    void set_hover(Ref<GUIStyleState> value) { SetState(1, value); }
    Ref<GUIStyleState> get_active() { return GetState(2); }
    void set_active(Ref<GUIStyleState> value) { SetState(2, value); }
    Ref<GUIStyleState> get_focused() { return GetState(3); }
    void set_focused(Ref<GUIStyleState> value) { SetState(3, value); }
    Ref<GUIStyleState> get_onNormal() { return GetState(4); }
    void set_onNormal(Ref<GUIStyleState> value) { SetState(4, value); }
    Ref<GUIStyleState> get_onHover() { return GetState(5); }
    void set_onHover(Ref<GUIStyleState> value) { SetState(5, value); }
    Ref<GUIStyleState> get_onActive() { return GetState(6); }
    void set_onActive(Ref<GUIStyleState> value) { SetState(6, value); }
    Ref<GUIStyleState> get_onFocused() { return GetState(7); }
    void set_onFocused(Ref<GUIStyleState> value) { SetState(7, value); }

    // index: 0 border, 1 margin, 2 padding, 3 overflow.
    Ref<RectOffset> GetOffset(int32_t index);
    void SetOffset(int32_t index, Ref<RectOffset> offset);
    Ref<RectOffset> get_border() { return GetOffset(0); }
    void set_border(Ref<RectOffset> value) { SetOffset(0, value); }
    Ref<RectOffset> get_margin() { return GetOffset(1); }
    void set_margin(Ref<RectOffset> value) { SetOffset(1, value); }
    Ref<RectOffset> get_padding() { return GetOffset(2); }
    void set_padding(Ref<RectOffset> value) { SetOffset(2, value); }
    Ref<RectOffset> get_overflow() { return GetOffset(3); }
    void set_overflow(Ref<RectOffset> value) { SetOffset(3, value); }

    int32_t get_imagePosition();
    void set_imagePosition(int32_t value);
    int32_t get_alignment();
    void set_alignment(int32_t value);
    bool get_wordWrap();
    void set_wordWrap(bool value);
    bool get_richText();
    void set_richText(bool value);
    bool get_stretchWidth();
    void set_stretchWidth(bool value);
    bool get_stretchHeight();
    void set_stretchHeight(bool value);
    int32_t get_clipping();
    void set_clipping(int32_t value);
    Vector2 get_contentOffset();
    void set_contentOffset(Vector2 value);
    Vector2 get_Internal_clipOffset();
    void set_Internal_clipOffset(Vector2 value);
    float get_fixedWidth();
    void set_fixedWidth(float value);
    float get_fixedHeight();
    void set_fixedHeight(float value);
    int32_t get_fontSize();
    void set_fontSize(int32_t value);
    int32_t get_fontStyle();
    void set_fontStyle(int32_t value);
    Ref<Font> get_font();
    void set_font(Ref<Font> font);
    // The font's line height, rounded to the nearest whole pixel (ties to even).
    float get_lineHeight();

    void Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    void Draw(Rect position, Ref<System::String> text, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    void Draw(Rect position, Ref<Texture> image, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    void Draw(Rect position, Ref<GUIContent> content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    // Hover, active and focus follow from the control ID.
    void DrawWithControl(Rect position, Ref<GUIContent> content, int32_t controlID, bool on = false);
    void DrawPrefixLabel(Rect position, Ref<GUIContent> content, int32_t controlID);
    // The script side's shorter forms: not on, and no composition.
    void DrawWithControlOff(Rect position, Ref<GUIContent> content, int32_t controlID)
    {
        DrawWithControl(position, content, controlID, false);
    }
    void DrawWithTextSelectionPlain(Rect position, Ref<GUIContent> content, int32_t controlID, int32_t firstSelected,
                                    int32_t lastSelected)
    {
        DrawWithTextSelection(position, content, controlID, firstSelected, lastSelected, false);
    }
    // In a repaint only: the text cursor before the character index, blinking.
    void DrawCursor(Rect position, Ref<GUIContent> content, int32_t controlID, int32_t character);
    void DrawWithTextSelection(Rect position, Ref<GUIContent> content, int32_t controlID, int32_t firstSelected,
                               int32_t lastSelected, bool drawSelectionAsComposition = false);
    static void SetMouseTooltip(Ref<System::String> tooltip, Rect screenRect);

    Vector2 GetCursorPixelPosition(Rect position, Ref<GUIContent> content, int32_t cursorStringIndex);
    int32_t GetCursorStringIndex(Rect position, Ref<GUIContent> content, Vector2 cursorPixelPosition);
    int32_t GetNumCharactersThatFitWithinWidth(Ref<System::String> text, float width);
    Vector2 CalcSize(Ref<GUIContent> content);
    Vector2 CalcSizeWithConstraints(Ref<GUIContent> content, Vector2 constraints);
    float CalcHeight(Ref<GUIContent> content, float width);
    void CalcMinMaxWidth(Ref<GUIContent> content, float* minWidth, float* maxWidth);
    // A content size grown by the padding; fixed sizes win.
    Vector2 CalcScreenSize(Vector2 contentSize);
    bool IsHeightDependentOnWidth();

    static void SetDefaultFont(Ref<Font> font);
    // The style of that name in the current skin (the skin's error style,
    // with a logged error, when no skin is current).
    static Ref<GUIStyle> FromString(Ref<System::String> name);
    // The style of entries and groups without a style; made once.
    static Ref<GUIStyle> get_none();

    // For the engine's deserialisation: the font and all eight state
    // wrappers, read through the loading thread's lookups.
    void CreateObjectReferences();
    // Forgets the none style.
    static void ResetNone();
    void InternalOnAfterDeserialize();

    Ref<System::String> ToString() override;

    static void DescribeClass(ambrel::ClassBuilder<GUIStyle>& c);

private:
    // The current skin's cursor colour, or transparent in the blink's off half.
    static Color CursorColor();
    // The engine's draw of the style for a control (the internal call).
    static void Internal_Draw2(void* target, Rect position, Ref<GUIContent> content, int32_t controlID, bool on);
};

// The caret blinks with the skin's flash speed (seconds per whole cycle, 0
// for a caret that never blinks): shown in the first half of each cycle
// counted from the last input, hidden in the second.
bool GUICursorFlashVisible(float secondsSinceInput, float flashSpeed);

void DescribeGUIStyleClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
