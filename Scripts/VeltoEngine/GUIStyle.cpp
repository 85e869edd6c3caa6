/*
 * Wraps GUI style records that belong to the engine so that scripts can read, change and draw with
 * them. A GUIStyle and its GUIStyleState objects hold a record pointer in m_Ptr, and their
 * properties, measurements and drawing go to the engine through InternalCall objects named by full
 * signature. GetState and GetOffset make wrappers on first use and keep them in members reached by
 * index. After loading, CreateObjectReferences refreshes the font and the state wrappers. Cursor
 * and selection drawing takes colours from the current GUISkin, and FromString looks names up in
 * it.
 */
#include "Scripts/VeltoEngine/GUIStyle.h"

#include <cmath>
#include <exception>
#include <string>

#include "Platform/ambrel/ManagedException.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector2.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GUIEvent.h"
#include "Scripts/VeltoEngine/GUISkin.h"
#include "Scripts/VeltoEngine/GUIUtility.h"
#include "Scripts/VeltoEngine/Time.h"

namespace VeltoEngine
{
namespace
{
// The type number DrawCursor compares with; it draws nothing for other events.
constexpr int32_t kGUIStyleRepaintEvent = 7;

// Copies position and size unchanged into the engine's rectangle type. Callers keep the result in
// a local, because the engine calls take its address.
Rectf GUIStyleNativeRect(Rect rect)
{
    return Rectf(rect.m_XMin, rect.m_YMin, rect.m_Width, rect.m_Height);
}

// Runs a release from a finaliser and clears the pointer whatever it raised.
template <typename T>
void GUIStyleRelease(T& self, InternalCall<void(T*)>& cleanup)
{
    // The exception is held until m_Ptr is cleared; letting it escape at once would leave the
    // pointer set to a record whose release was already tried. The engine call gets the object
    // rather than the pointer, so it has to run before the pointer is reset.
    std::exception_ptr failure;
    try
    {
        cleanup(&self);
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    self.m_Ptr = nullptr;
    if (failure)
        std::rethrow_exception(failure);
}

// SetState and SetOffset read m_Ptr from their argument, so a null is turned into a script
// exception before that.
void GUIStyleRequireArgument(const System::Object* value)
{
    if (value == nullptr)
        ambrel::RaiseNullReference();
}
} // namespace

// Makes a state that stands alone. m_SourceStyle is left unset, and that is what later sends
// Finalize on to the Cleanup call that pairs with Init.
void GUIStyleState::Ctor()
{
    System::Object::Ctor();
    static InternalCall<void(GUIStyleState*)> s_Init("VeltoEngine.GUIStyleState::Init()");
    s_Init(this);
}

// Borrows a record inside sourceStyle, so Init is not called. Storing the style marks the record
// as not this object's own; without it Finalize would release memory that the style still uses.
void GUIStyleState::Ctor(Ref<GUIStyle> sourceStyle, void* record)
{
    System::Object::Ctor();
    m_SourceStyle = sourceStyle;
    m_Ptr = record;
}

void GUIStyleState::Finalize()
{
    // A state inside a style is the style's to free.
    if (m_SourceStyle.GetObject() != nullptr)
        return;
    static InternalCall<void(GUIStyleState*)> s_Cleanup("VeltoEngine.GUIStyleState::Cleanup()");
    GUIStyleRelease(*this, s_Cleanup);
}

// The constructor must run first, because the engine call receives the new wrapper and finds the
// record through it. The texture is then kept in m_Background, giving the script side a reference
// of its own.
Ref<GUIStyleState> GUIStyleState::ProduceForStyle(Ref<GUIStyle> style, void* record)
{
    static InternalCall<Texture2D*(GUIStyleState*)> s_Get("VeltoEngine.GUIStyleState::GetBackgroundInternal()");
    Ref<GUIStyleState> state = New<GUIStyleState>(style, record);
    state->m_Background = s_Get(state.Get());
    return state;
}

// Takes the same steps as ProduceForStyle but uses the engine's deserialization variant to read
// the background. CreateObjectReferences depends on this one while a style is being loaded.
Ref<GUIStyleState> GUIStyleState::ProduceForStyleDuringLoad(Ref<GUIStyle> style, void* record)
{
    static InternalCall<Texture2D*(GUIStyleState*)> s_Get(
        "VeltoEngine.GUIStyleState::GetBackgroundInternalFromDeserialization()");
    Ref<GUIStyleState> state = New<GUIStyleState>(style, record);
    state->m_Background = s_Get(state.Get());
    return state;
}

// The engine is told first, so if that call raises, m_Background still names the old texture and
// both sides agree.
void GUIStyleState::set_background(Ref<Texture2D> texture)
{
    static InternalCall<void(GUIStyleState*, Texture2D*)> s_Call(
        "VeltoEngine.GUIStyleState::SetBackgroundInternal(VeltoEngine.Texture2D)");
    s_Call(this, texture.Get());
    m_Background = texture;
}

// The ampersand in the signature means the engine takes an address. The parameter is this method's
// own copy, so the caller's colour cannot be altered. No copy is kept on the wrapper, unlike the
// background.
void GUIStyleState::set_textColor(Color color)
{
    static InternalCall<void(GUIStyleState*, Color*)> s_Call(
        "VeltoEngine.GUIStyleState::INTERNAL_set_textColor(VeltoEngine.Color&)");
    s_Call(this, &color);
}

// The casts choose between the two Ctor overloads, since the bare member name would be ambiguous
// as a template argument. m_Ptr is an address that means something in this run alone, so it is
// kept out of stored data, as are the references beside it.
void GUIStyleState::DescribeClass(ambrel::ClassBuilder<GUIStyleState>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .Field("m_Ptr", &GUIStyleState::m_Ptr, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Field("m_SourceStyle", &GUIStyleState::m_SourceStyle, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Field("m_Background", &GUIStyleState::m_Background, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Constructor<static_cast<void (GUIStyleState::*)()>(&GUIStyleState::Ctor)>()
        .Constructor<static_cast<void (GUIStyleState::*)(Ref<GUIStyle>, void*)>(&GUIStyleState::Ctor)>()
        .Finalizer<&GUIStyleState::Finalize>()
        .Method<&GUIStyleState::get_background>("get_background")
        .Method<&GUIStyleState::set_background>("set_background")
        .Method<&GUIStyleState::set_textColor>("set_textColor");
}

// The index is also the number sent to the engine, so the order here is part of the interface: 0
// to 3 are normal, hover, active and focused, and the "on" forms follow four places later, making
// hover 1 and onHover 5. A changed order would pair wrappers with the wrong records.
Ref<GUIStyleState> GUIStyle::*const GUIStyle::kStateMembers[kStateCount] = {
    &GUIStyle::m_Normal,   &GUIStyle::m_Hover,   &GUIStyle::m_Active,   &GUIStyle::m_Focused,
    &GUIStyle::m_OnNormal, &GUIStyle::m_OnHover, &GUIStyle::m_OnActive, &GUIStyle::m_OnFocused};
// Indexed like the states, with its own numbering shared with the engine: 0 border, 1 margin, 2
// padding, 3 overflow.
Ref<RectOffset> GUIStyle::*const GUIStyle::kOffsetMembers[kOffsetCount] = {&GUIStyle::m_Border, &GUIStyle::m_Margin,
                                                                           &GUIStyle::m_Padding, &GUIStyle::m_Overflow};

// Keyboard focus is shown by default. DrawWithTextSelection requires this flag as well as the
// matching control ID before it reports focus.
void GUIStyle::StaticConstructor()
{
    s_Statics.showKeyboardFocus = true;
}

// Pairs with the Cleanup call in Finalize. State and offset wrappers are not made here but on the
// first GetState or GetOffset.
void GUIStyle::Ctor()
{
    System::Object::Ctor();
    static InternalCall<void(GUIStyle*)> s_Init("VeltoEngine.GUIStyle::Init()");
    s_Init(this);
}

// The engine copies the settings from the other style. Its script-side wrappers are not carried
// over: the copy makes its own on demand, and they point into the copy's record, so changing the
// copy's normal state leaves the source alone.
void GUIStyle::Ctor(Ref<GUIStyle> other)
{
    System::Object::Ctor();
    static InternalCall<void(GUIStyle*, GUIStyle*)> s_Init("VeltoEngine.GUIStyle::InitCopy(VeltoEngine.GUIStyle)");
    s_Init(this, other.Get());
}

void GUIStyle::Finalize()
{
    static InternalCall<void(GUIStyle*)> s_Cleanup("VeltoEngine.GUIStyle::Cleanup()");
    GUIStyleRelease(*this, s_Cleanup);
}

// Asks the engine at each call and may answer null, which ToString and GUISkin's cache code both
// test for.
Ref<System::String> GUIStyle::get_name()
{
    static InternalCall<System::String*(GUIStyle*)> s_Call("VeltoEngine.GUIStyle::get_name()");
    return s_Call(this);
}

// Renaming does not inform any skin. A skin's name cache keeps the style under its old key until
// that cache is rebuilt.
void GUIStyle::set_name(Ref<System::String> name)
{
    static InternalCall<void(GUIStyle*, System::String*)> s_Call("VeltoEngine.GUIStyle::set_name(System.String)");
    s_Call(this, name.Get());
}

// Returns the one wrapper for a state and makes it on first use. Asking twice gives the same
// object, so changes made through one reference show through the other.
Ref<GUIStyleState> GUIStyle::GetState(int32_t index)
{
    if (index < 0 || index >= kStateCount)
        ambrel::RaiseArgumentOutOfRange("index");
    if ((this->*kStateMembers[index]).GetObject() == nullptr)
    {
        static InternalCall<void(GUIStyle*, int32_t, void**)> s_Call(
            "VeltoEngine.GUIStyle::INTERNAL_CALL_GetStyleStatePtr(VeltoEngine.GUIStyle,System.Int32,System.IntPtr&)");
        // The engine writes the address of the state's record into this local. The wrapper is
        // given that address together with this style as its source, which leaves the release of
        // the record to the style.
        void* record = nullptr;
        s_Call(this, index, &record);
        (this->*kStateMembers[index]) = GUIStyleState::ProduceForStyle(Ref<GUIStyle>(this), record);
    }
    return (this->*kStateMembers[index]);
}

// The argument is not stored as the new state. After this call GetState still returns this style's
// own wrapper, and a later change to the argument's text colour does not carry over.
void GUIStyle::SetState(int32_t index, Ref<GUIStyleState> state)
{
    GUIStyleRequireArgument(state.Get());
    static InternalCall<void(GUIStyle*, int32_t, void*)> s_Call(
        "VeltoEngine.GUIStyle::AssignStyleState(System.Int32,System.IntPtr)");
    s_Call(this, index, state->m_Ptr);
    // The cached wrapper now shows the copied values; its background is
    // the other state's.
    if ((this->*kStateMembers[index]).GetObject() != nullptr)
        (this->*kStateMembers[index])->m_Background = state->m_Background;
}

// Follows the pattern of GetState, with the style passed to RectOffset as the owner of the record.
// An index outside 0 to kOffsetCount - 1 raises.
Ref<RectOffset> GUIStyle::GetOffset(int32_t index)
{
    if (index < 0 || index >= kOffsetCount)
        ambrel::RaiseArgumentOutOfRange("index");
    if ((this->*kOffsetMembers[index]).GetObject() == nullptr)
    {
        static InternalCall<void(GUIStyle*, int32_t, void**)> s_Call(
            "VeltoEngine.GUIStyle::INTERNAL_CALL_GetRectOffsetPtr(VeltoEngine.GUIStyle,System.Int32,System.IntPtr&)");
        void* record = nullptr;
        s_Call(this, index, &record);
        (this->*kOffsetMembers[index]) = New<RectOffset>(Ref<System::Object>(this), record);
    }
    return (this->*kOffsetMembers[index]);
}

// Hands the argument's record to the engine and does not keep the argument. A wrapper made earlier
// by GetOffset stays the same object.
void GUIStyle::SetOffset(int32_t index, Ref<RectOffset> offset)
{
    GUIStyleRequireArgument(offset.Get());
    static InternalCall<void(GUIStyle*, int32_t, void*)> s_Call(
        "VeltoEngine.GUIStyle::AssignRectOffset(System.Int32,System.IntPtr)");
    s_Call(this, index, offset->m_Ptr);
}

// Defines a getter and a setter for an integer or enum property. TYPE supplies the parameter type
// in the setter's signature: alignment with "VeltoEngine.TextAnchor" gives
// "VeltoEngine.GUIStyle::set_alignment(VeltoEngine.TextAnchor)". Enum values travel as plain
// int32_t, so a wrong TYPE would still compile and show up only in the signature string.
#define VELTO_GUISTYLE_INT_PROPERTY(NAME, TYPE)                                                                        \
    int32_t GUIStyle::get_##NAME()                                                                                     \
    {                                                                                                                  \
        static InternalCall<int32_t(GUIStyle*)> s_Call("VeltoEngine.GUIStyle::get_" #NAME "()");                       \
        return s_Call(this);                                                                                           \
    }                                                                                                                  \
    void GUIStyle::set_##NAME(int32_t value)                                                                           \
    {                                                                                                                  \
        static InternalCall<void(GUIStyle*, int32_t)> s_Call("VeltoEngine.GUIStyle::set_" #NAME "(" TYPE ")");         \
        s_Call(this, value);                                                                                           \
    }

// Booleans cross to the engine as int32_t. The getter treats any nonzero answer as true, and the
// setter sends exactly 1 or 0.
#define VELTO_GUISTYLE_BOOL_PROPERTY(NAME)                                                                             \
    bool GUIStyle::get_##NAME()                                                                                        \
    {                                                                                                                  \
        static InternalCall<int32_t(GUIStyle*)> s_Call("VeltoEngine.GUIStyle::get_" #NAME "()");                       \
        return s_Call(this) != 0;                                                                                      \
    }                                                                                                                  \
    void GUIStyle::set_##NAME(bool value)                                                                              \
    {                                                                                                                  \
        static InternalCall<void(GUIStyle*, int32_t)> s_Call("VeltoEngine.GUIStyle::set_" #NAME "(System.Boolean)");   \
        s_Call(this, value ? 1 : 0);                                                                                   \
    }

// Floats pass through by value with no conversion or range check, so the 0 that CalcScreenSize
// reads as "not fixed" arrives exactly as it was set.
#define VELTO_GUISTYLE_FLOAT_PROPERTY(NAME)                                                                            \
    float GUIStyle::get_##NAME()                                                                                       \
    {                                                                                                                  \
        static InternalCall<float(GUIStyle*)> s_Call("VeltoEngine.GUIStyle::get_" #NAME "()");                         \
        return s_Call(this);                                                                                           \
    }                                                                                                                  \
    void GUIStyle::set_##NAME(float value)                                                                             \
    {                                                                                                                  \
        static InternalCall<void(GUIStyle*, float)> s_Call("VeltoEngine.GUIStyle::set_" #NAME "(System.Single)");      \
        s_Call(this, value);                                                                                           \
    }

// Vectors go by address in the engine's Vector2f, and the signature gains an INTERNAL_ prefix and
// an ampersand. The getter starts from (0, 0) so that the local has defined contents before the
// engine writes it. The setter sends the address of a local copy.
#define VELTO_GUISTYLE_VECTOR_PROPERTY(NAME)                                                                           \
    Vector2 GUIStyle::get_##NAME()                                                                                     \
    {                                                                                                                  \
        static InternalCall<void(GUIStyle*, Vector2f*)> s_Call("VeltoEngine.GUIStyle::INTERNAL_get_" #NAME             \
                                                               "(VeltoEngine.Vector2&)");                              \
        Vector2f value(0.0f, 0.0f);                                                                                    \
        s_Call(this, &value);                                                                                          \
        return Vector2(value.x, value.y);                                                                              \
    }                                                                                                                  \
    void GUIStyle::set_##NAME(Vector2 value)                                                                           \
    {                                                                                                                  \
        static InternalCall<void(GUIStyle*, Vector2f*)> s_Call("VeltoEngine.GUIStyle::INTERNAL_set_" #NAME             \
                                                               "(VeltoEngine.Vector2&)");                              \
        Vector2f native(value.x, value.y);                                                                             \
        s_Call(this, &native);                                                                                         \
    }

// NAME goes into both the C++ method and the engine signature, so renaming a property here also
// changes the engine function it asks for. Internal_clipOffset, for example, becomes
// "INTERNAL_get_Internal_clipOffset".
VELTO_GUISTYLE_INT_PROPERTY(imagePosition, "VeltoEngine.ImagePosition")
VELTO_GUISTYLE_INT_PROPERTY(alignment, "VeltoEngine.TextAnchor")
VELTO_GUISTYLE_INT_PROPERTY(clipping, "VeltoEngine.TextClipping")
VELTO_GUISTYLE_INT_PROPERTY(fontSize, "System.Int32")
VELTO_GUISTYLE_INT_PROPERTY(fontStyle, "VeltoEngine.FontStyle")
VELTO_GUISTYLE_BOOL_PROPERTY(wordWrap)
VELTO_GUISTYLE_BOOL_PROPERTY(richText)
VELTO_GUISTYLE_BOOL_PROPERTY(stretchWidth)
VELTO_GUISTYLE_BOOL_PROPERTY(stretchHeight)
VELTO_GUISTYLE_FLOAT_PROPERTY(fixedWidth)
VELTO_GUISTYLE_FLOAT_PROPERTY(fixedHeight)
VELTO_GUISTYLE_VECTOR_PROPERTY(contentOffset)
VELTO_GUISTYLE_VECTOR_PROPERTY(Internal_clipOffset)

#undef VELTO_GUISTYLE_INT_PROPERTY
#undef VELTO_GUISTYLE_BOOL_PROPERTY
#undef VELTO_GUISTYLE_FLOAT_PROPERTY
#undef VELTO_GUISTYLE_VECTOR_PROPERTY

Ref<Font> GUIStyle::get_font()
{
    static InternalCall<Font*(GUIStyle*)> s_Call("VeltoEngine.GUIStyle::GetFontInternal()");
    // The first answer that is not null is kept. A style without a font asks the engine again at
    // each call, so a font that appears there later is still picked up.
    if (m_FontInternal.GetObject() == nullptr)
        m_FontInternal = s_Call(this);
    return m_FontInternal;
}

// Setting null clears the cached reference too, and the next get_font goes back to the engine.
void GUIStyle::set_font(Ref<Font> font)
{
    static InternalCall<void(GUIStyle*, Font*)> s_Call("VeltoEngine.GUIStyle::SetFontInternal(VeltoEngine.Font)");
    s_Call(this, font.Get());
    m_FontInternal = font;
}

float GUIStyle::get_lineHeight()
{
    // This call takes the record pointer and not the style object. Under that rounding mode 16.5
    // becomes 16 and 17.5 becomes 18.
    static InternalCall<float(void*)> s_Call("VeltoEngine.GUIStyle::Internal_GetLineHeight(System.IntPtr)");
    // The current rounding mode is to nearest, ties to even.
    return std::nearbyint(s_Call(m_Ptr));
}

// Draws the style without text or image by passing the shared empty content. This overload and the
// text and image ones end in the GUIContent overload, which makes the engine call.
void GUIStyle::Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    Draw(position, Statics<GUIContent>().emptyContent, isHover, isActive, on, hasKeyboardFocus);
}

void GUIStyle::Draw(Rect position, Ref<System::String> text, bool isHover, bool isActive, bool on,
                    bool hasKeyboardFocus)
{
    // The text is wrapped by ShareText, so the overload taking GUIContent does the drawing and the
    // four flags pass through untouched.
    Draw(position, GUIContent::ShareText(text), isHover, isActive, on, hasKeyboardFocus);
}

void GUIStyle::Draw(Rect position, Ref<Texture> image, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    Draw(position, GUIContent::ShareImage(image), isHover, isActive, on, hasKeyboardFocus);
}

void GUIStyle::Draw(Rect position, Ref<GUIContent> content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
{
    static InternalCall<void(GUIContent*, GUIStyleDrawArguments*)> s_Call(
        "VeltoEngine.GUIStyle::Internal_Draw(VeltoEngine.GUIContent,VeltoEngine.Internal_DrawArguments&)");
    // The engine receives the record pointer, rectangle and flags together in one structure. It is
    // a local, so it lasts just for this call. The flags are stored as 1 or 0, matching how
    // booleans cross elsewhere in this class.
    GUIStyleDrawArguments arguments;
    arguments.target = m_Ptr;
    arguments.position = position;
    arguments.isHover = isHover ? 1 : 0;
    arguments.isActive = isActive ? 1 : 0;
    arguments.on = on ? 1 : 0;
    arguments.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
    s_Call(content.Get(), &arguments);
}

// Takes a control ID in place of the hover, active and focus flags of the Draw overloads, so those
// are not decided here. Null content is logged and nothing is drawn.
void GUIStyle::DrawWithControl(Rect position, Ref<GUIContent> content, int32_t controlID, bool on)
{
    if (content.GetObject() == nullptr)
    {
        Debug::LogAsError(Ref<System::Object>(System::String::New("A GUIStyle cannot draw a null GUIContent.")));
        return;
    }
    Internal_Draw2(m_Ptr, position, content, controlID, on);
}

// Works from a bare record pointer, not from this style's m_Ptr, so the caller chooses the record.
// It does not test the content; DrawWithControl does that before calling.
void GUIStyle::Internal_Draw2(void* target, Rect position, Ref<GUIContent> content, int32_t controlID, bool on)
{
    static InternalCall<void(void*, Rectf*, GUIContent*, int32_t, int32_t)> s_Call(
        "VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2(System.IntPtr,VeltoEngine.Rect&,VeltoEngine.GUIContent,"
        "System.Int32,System.Boolean)");
    Rectf rect = GUIStyleNativeRect(position);
    s_Call(target, &rect, content.Get(), controlID, on ? 1 : 0);
}

// Resembles Internal_Draw2 but uses a separate engine function, and its last argument, the
// boolean, is fixed at 0.
void GUIStyle::DrawPrefixLabel(Rect position, Ref<GUIContent> content, int32_t controlID)
{
    static InternalCall<void(void*, Rectf*, GUIContent*, int32_t, int32_t)> s_Call(
        "VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_DrawPrefixLabel(System.IntPtr,VeltoEngine.Rect&,"
        "VeltoEngine.GUIContent,System.Int32,System.Boolean)");
    Rectf rect = GUIStyleNativeRect(position);
    s_Call(m_Ptr, &rect, content.Get(), controlID, 0);
}

// Answers the colour for this instant: the skin's cursor colour during the lit half of a blink and
// a fully transparent one otherwise. With no current skin or no settings the cursor is transparent
// as well, so callers can draw without testing.
Color GUIStyle::CursorColor()
{
    Ref<GUISkin> skin = GUISkin::get_current();
    if (skin.GetObject() == nullptr || skin->m_Settings.GetObject() == nullptr)
        return Color(0.0f, 0.0f, 0.0f, 0.0f);
    Ref<GUISettings> settings = skin->m_Settings;
    const float speed = settings->get_cursorFlashSpeed();
    static InternalCall<float()> s_Offset("VeltoEngine.GUIStyle::Internal_GetCursorFlashOffset()");
    // The engine's offset is subtracted from the running time, so the blink phase counts from that
    // moment and not from startup.
    if (GUICursorFlashVisible(Time::get_realtimeSinceStartup() - s_Offset(), speed))
        return settings->m_CursorColor;
    return Color(0.0f, 0.0f, 0.0f, 0.0f);
}

// Each period is lit for its first half. With a period of 1.2, 0.5 seconds gives about 0.42 and is
// visible, 0.7 gives about 0.58 and is hidden, and 1.3 wraps to 0.1 and is visible again. The zero
// test must come first: it means a steady cursor and also prevents a division by zero.
bool GUICursorFlashVisible(float secondsSinceInput, float flashSpeed)
{
    return flashSpeed == 0.0f || std::fmod(secondsSinceInput, flashSpeed) / flashSpeed < 0.5f;
}

void GUIStyle::DrawCursor(Rect position, Ref<GUIContent> content, int32_t, int32_t character)
{
    // The call does nothing without a current event or outside a repaint, so it can be made for
    // any event type.
    Ref<Event> current = Event::get_current();
    if (current.GetObject() == nullptr || current->get_type() != kGUIStyleRepaintEvent)
        return;
    static InternalCall<void(void*, Rectf*, GUIContent*, int32_t, Color*)> s_Call(
        "VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor(System.IntPtr,VeltoEngine.Rect&,"
        "VeltoEngine.GUIContent,System.Int32,VeltoEngine.Color&)");
    Rectf rect = GUIStyleNativeRect(position);
    // Kept in a local because the engine call takes its address. In the dark half of a blink the
    // call is still made, with a transparent colour.
    Color color = CursorColor();
    s_Call(m_Ptr, &rect, content.Get(), character, &color);
}

// Draws content with the characters between two positions highlighted, and works out the
// interaction flags itself from the current event and GUIUtility. The positions are passed on in
// the order given, without sorting or range checks.
void GUIStyle::DrawWithTextSelection(Rect position, Ref<GUIContent> content, int32_t controlID, int32_t firstSelected,
                                     int32_t lastSelected, bool drawSelectionAsComposition)
{
    static InternalCall<void(GUIContent*, GUIStyleDrawWithTextSelectionArguments*)> s_Call(
        "VeltoEngine.GUIStyle::Internal_DrawWithTextSelection(VeltoEngine.GUIContent,"
        "VeltoEngine.Internal_DrawWithTextSelectionArguments&)");
    GUIStyleDrawWithTextSelectionArguments arguments;
    arguments.target = m_Ptr;
    arguments.position = position;
    arguments.firstPos = firstSelected;
    arguments.lastPos = lastSelected;
    arguments.cursorColor = CursorColor();
    Ref<GUISkin> skin = GUISkin::get_current();
    // Without a current skin and its settings, selectionColor keeps the value the structure starts
    // with. cursorColor is covered separately, since CursorColor makes the same test.
    if (skin.GetObject() != nullptr && skin->m_Settings.GetObject() != nullptr)
        arguments.selectionColor = skin->m_Settings->m_SelectionColor;
    Ref<Event> current = Event::get_current();
    // Hover is computed here from the pointer, unlike in Draw, where the caller states it. With no
    // current event the structure's initial value stands.
    if (current.GetObject() != nullptr)
        arguments.isHover = position.ContainsPoint(current->get_mousePosition()) ? 1 : 0;
    arguments.isActive = controlID == GUIUtility::get_hotControl() ? 1 : 0;
    arguments.on = 0;
    // The conditional operator binds last, so both the control ID match and the showKeyboardFocus
    // flag are needed for a 1.
    arguments.hasKeyboardFocus =
        controlID == GUIUtility::get_keyboardControl() && Statics<GUIStyle>().showKeyboardFocus ? 1 : 0;
    arguments.drawSelectionAsComposition = drawSelectionAsComposition ? 1 : 0;
    s_Call(content.Get(), &arguments);
}

// A static method, but the engine function wants a style, so the shared empty style from get_none
// stands in.
void GUIStyle::SetMouseTooltip(Ref<System::String> tooltip, Rect screenRect)
{
    static InternalCall<void(GUIStyle*, System::String*, Rectf*)> s_Call(
        "VeltoEngine.GUIStyle::INTERNAL_CALL_SetMouseTooltip(VeltoEngine.GUIStyle,System.String,VeltoEngine.Rect&)");
    Rectf rect = GUIStyleNativeRect(screenRect);
    s_Call(get_none().Get(), tooltip.Get(), &rect);
}

// Maps a character index in the laid-out content to a point. GetCursorStringIndex goes the other
// way, and both need the same rectangle and content to agree with each other.
Vector2 GUIStyle::GetCursorPixelPosition(Rect position, Ref<GUIContent> content, int32_t cursorStringIndex)
{
    static InternalCall<void(void*, Rectf*, GUIContent*, int32_t, Vector2f*)> s_Call(
        "VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition(System.IntPtr,VeltoEngine.Rect&,"
        "VeltoEngine.GUIContent,System.Int32,VeltoEngine.Vector2&)");
    Rectf rect = GUIStyleNativeRect(position);
    Vector2f result(0.0f, 0.0f);
    s_Call(m_Ptr, &rect, content.Get(), cursorStringIndex, &result);
    return Vector2(result.x, result.y);
}

// Used to turn a pointer position into a text position. The rectangle and the point are converted
// to locals whose addresses the engine reads during the call.
int32_t GUIStyle::GetCursorStringIndex(Rect position, Ref<GUIContent> content, Vector2 cursorPixelPosition)
{
    static InternalCall<int32_t(void*, Rectf*, GUIContent*, Vector2f*)> s_Call(
        "VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex(System.IntPtr,VeltoEngine.Rect&,"
        "VeltoEngine.GUIContent,VeltoEngine.Vector2&)");
    Rectf rect = GUIStyleNativeRect(position);
    Vector2f pixel(cursorPixelPosition.x, cursorPixelPosition.y);
    return s_Call(m_Ptr, &rect, content.Get(), &pixel);
}

// Takes a plain string rather than GUIContent and returns a count, not an index of the last
// character.
int32_t GUIStyle::GetNumCharactersThatFitWithinWidth(Ref<System::String> text, float width)
{
    static InternalCall<int32_t(void*, System::String*, float)> s_Call(
        "VeltoEngine.GUIStyle::Internal_GetNumCharactersThatFitWithinWidth(System.IntPtr,System.String,"
        "System.Single)");
    return s_Call(m_Ptr, text.Get(), width);
}

// Measures the content alone, with no width limit given. The result starts at (0, 0) and is filled
// in by the engine.
Vector2 GUIStyle::CalcSize(Ref<GUIContent> content)
{
    static InternalCall<void(void*, GUIContent*, Vector2f*)> s_Call(
        "VeltoEngine.GUIStyle::Internal_CalcSize(System.IntPtr,VeltoEngine.GUIContent,VeltoEngine.Vector2&)");
    Vector2f result(0.0f, 0.0f);
    s_Call(m_Ptr, content.Get(), &result);
    return Vector2(result.x, result.y);
}

// Limits and result are separate locals, so the caller's constraints are not overwritten by the
// answer.
Vector2 GUIStyle::CalcSizeWithConstraints(Ref<GUIContent> content, Vector2 constraints)
{
    static InternalCall<void(void*, GUIContent*, Vector2f*, Vector2f*)> s_Call(
        "VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_CalcSizeWithConstraints(System.IntPtr,VeltoEngine.GUIContent,"
        "VeltoEngine.Vector2&,VeltoEngine.Vector2&)");
    Vector2f limits(constraints.x, constraints.y);
    Vector2f result(0.0f, 0.0f);
    s_Call(m_Ptr, content.Get(), &limits, &result);
    return Vector2(result.x, result.y);
}

// Height for a given width. IsHeightDependentOnWidth tells whether a different width can matter
// for this style.
float GUIStyle::CalcHeight(Ref<GUIContent> content, float width)
{
    static InternalCall<float(void*, GUIContent*, float)> s_Call(
        "VeltoEngine.GUIStyle::Internal_CalcHeight(System.IntPtr,VeltoEngine.GUIContent,System.Single)");
    return s_Call(m_Ptr, content.Get(), width);
}

// The engine writes into two locals first, so either output pointer may be null when the caller
// wants just one of the numbers.
void GUIStyle::CalcMinMaxWidth(Ref<GUIContent> content, float* minWidth, float* maxWidth)
{
    static InternalCall<void(void*, GUIContent*, float*, float*)> s_Call(
        "VeltoEngine.GUIStyle::Internal_CalcMinMaxWidth(System.IntPtr,VeltoEngine.GUIContent,System.Single&,"
        "System.Single&)");
    float minimum = 0.0f;
    float maximum = 0.0f;
    s_Call(m_Ptr, content.Get(), &minimum, &maximum);
    if (minWidth != nullptr)
        *minWidth = minimum;
    if (maxWidth != nullptr)
        *maxWidth = maximum;
}

// Adds the padding to a content size and rounds up to whole units, so the content is not cut
// short: 50.2 with 4 left and 4 right gives 58.2 and then 59. A fixed width or height other than 0
// replaces that side's result and is returned without rounding. The two sides are decided
// independently.
Vector2 GUIStyle::CalcScreenSize(Vector2 contentSize)
{
    Ref<RectOffset> padding = get_padding();
    const float fixedWidth = get_fixedWidth();
    const float fixedHeight = get_fixedHeight();
    const float width = fixedWidth != 0.0f ? fixedWidth
                                           : std::ceil(contentSize.x + static_cast<float>(padding->get_left()) +
                                                       static_cast<float>(padding->get_right()));
    const float height = fixedHeight != 0.0f ? fixedHeight
                                             : std::ceil(contentSize.y + static_cast<float>(padding->get_top()) +
                                                         static_cast<float>(padding->get_bottom()));
    return Vector2(width, height);
}

// Height varies with width when text can wrap: no fixed height, word wrap on, and an image
// position that is not image-only. If any of these fails, one height serves for all widths.
bool GUIStyle::IsHeightDependentOnWidth()
{
    return get_fixedHeight() == 0.0f && get_wordWrap() && get_imagePosition() != kImageOnly;
}

// Sets a font for the engine as a whole and not for one style. GUISkin calls it when a skin
// becomes current and when the current skin's font changes.
void GUIStyle::SetDefaultFont(Ref<Font> font)
{
    static InternalCall<void(Font*)> s_Call("VeltoEngine.GUIStyle::SetDefaultFont(VeltoEngine.Font)");
    s_Call(font.Get());
}

// Registered as op_Implicit, so scripts can pass a string where a style is expected. No failure
// comes back as null: with no current skin the error style is returned after a log, and an unknown
// name is handled the same way by GetStyle.
Ref<GUIStyle> GUIStyle::FromString(Ref<System::String> name)
{
    Ref<GUISkin> skin = GUISkin::get_current();
    if (skin.GetObject() == nullptr)
    {
        Debug::LogAsError(Ref<System::Object>(
            System::String::New("A style was named outside a GUI pass, where no skin is current.")));
        return GUISkin::get_error();
    }
    return skin->GetStyle(name);
}

// Creates the empty style on first request and shares it afterwards. Callers get the same object,
// so a property changed on it would show wherever the empty style is used, including in
// SetMouseTooltip.
Ref<GUIStyle> GUIStyle::get_none()
{
    StaticFields& statics = Statics<GUIStyle>();
    if (statics.none.GetObject() == nullptr)
        statics.none = New<GUIStyle>();
    return statics.none;
}

// Reads the font and the eight states at once instead of on demand, using the engine's loading
// variants. Existing state wrappers are replaced by new ones, so a wrapper a caller kept from
// before is no longer the one GetState returns.
void GUIStyle::CreateObjectReferences()
{
    static InternalCall<Font*(GUIStyle*)> s_Font("VeltoEngine.GUIStyle::GetFontInternalDuringLoadingThread()");
    static InternalCall<void(GUIStyle*, int32_t, void**)> s_State(
        "VeltoEngine.GUIStyle::INTERNAL_CALL_GetStyleStatePtr(VeltoEngine.GUIStyle,System.Int32,System.IntPtr&)");
    m_FontInternal = s_Font(this);
    for (int32_t index = 0; index < kStateCount; ++index)
    {
        void* record = nullptr;
        s_State(this, index, &record);
        (this->*kStateMembers[index]) = GUIStyleState::ProduceForStyleDuringLoad(Ref<GUIStyle>(this), record);
    }
}

// Drops the shared empty style, and the next get_none makes a fresh one. Code that still holds the
// old object keeps that one.
void GUIStyle::ResetNone()
{
    Statics<GUIStyle>().none = nullptr;
}

void GUIStyle::InternalOnAfterDeserialize()
{
    // The record was replaced whole: the cached wrappers' backgrounds and
    // the font are read again from it.
    CreateObjectReferences();
}

// A style named button gives "GUIStyle 'button'". A style without a name gives empty quotes,
// because calling ToUtf8 on a null string has to be avoided.
Ref<System::String> GUIStyle::ToString()
{
    Ref<System::String> name = get_name();
    const std::string text = "GUIStyle '" + (name.GetObject() != nullptr ? name->ToUtf8() : std::string()) + "'";
    return Ref<System::String>(System::String::New(text.c_str()));
}

// Several C++ methods share one script name: the Draw overloads and DrawWithControl all appear as
// "Draw" and are told apart by their parameters. The aliases above the chain name the exact
// overload for each cast. The fields are marked not serialized because they hold a record address
// or references that can be fetched again from it.
void GUIStyle::DescribeClass(ambrel::ClassBuilder<GUIStyle>& c)
{
    constexpr uint32_t kPublic = ambrel::kMethodPublic;
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    using DrawPlain = void (GUIStyle::*)(Rect, bool, bool, bool, bool);
    using DrawText = void (GUIStyle::*)(Rect, Ref<System::String>, bool, bool, bool, bool);
    using DrawImage = void (GUIStyle::*)(Rect, Ref<Texture>, bool, bool, bool, bool);
    using DrawContent = void (GUIStyle::*)(Rect, Ref<GUIContent>, bool, bool, bool, bool);
    c.Flags(ambrel::kTypeAttrSerializable)
        .Field("m_Ptr", &GUIStyle::m_Ptr, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Field("m_Normal", &GUIStyle::m_Normal, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Field("m_Hover", &GUIStyle::m_Hover, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Field("m_Active", &GUIStyle::m_Active, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Field("m_Focused", &GUIStyle::m_Focused, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Field("m_OnNormal", &GUIStyle::m_OnNormal, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Field("m_OnHover", &GUIStyle::m_OnHover, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Field("m_OnActive", &GUIStyle::m_OnActive, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Field("m_OnFocused", &GUIStyle::m_OnFocused, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Field("m_Border", &GUIStyle::m_Border, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Field("m_Margin", &GUIStyle::m_Margin, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Field("m_Padding", &GUIStyle::m_Padding, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Field("m_Overflow", &GUIStyle::m_Overflow, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Field("m_FontInternal", &GUIStyle::m_FontInternal, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .StaticConstructor<&GUIStyle::StaticConstructor>()
        .Constructor<static_cast<void (GUIStyle::*)()>(&GUIStyle::Ctor)>()
        .Constructor<static_cast<void (GUIStyle::*)(Ref<GUIStyle>)>(&GUIStyle::Ctor)>()
        .Finalizer<&GUIStyle::Finalize>()
        .Method<&GUIStyle::get_name>("get_name", kPublic)
        .Method<&GUIStyle::set_name>("set_name", kPublic)
        .Method<&GUIStyle::get_normal>("get_normal", kPublic)
        .Method<&GUIStyle::get_hover>("get_hover", kPublic)
        .Method<&GUIStyle::get_active>("get_active", kPublic)
        .Method<&GUIStyle::get_focused>("get_focused", kPublic)
        .Method<&GUIStyle::get_border>("get_border", kPublic)
        .Method<&GUIStyle::get_margin>("get_margin", kPublic)
        .Method<&GUIStyle::get_padding>("get_padding", kPublic)
        .Method<&GUIStyle::get_overflow>("get_overflow", kPublic)
        .Method<&GUIStyle::get_onNormal>("get_onNormal", kPublic)
        .Method<&GUIStyle::get_onHover>("get_onHover", kPublic)
        .Method<&GUIStyle::get_onActive>("get_onActive", kPublic)
        .Method<&GUIStyle::get_onFocused>("get_onFocused", kPublic)
        .Method<&GUIStyle::set_normal>("set_normal", kPublic)
        .Method<&GUIStyle::set_hover>("set_hover", kPublic)
        .Method<&GUIStyle::set_active>("set_active", kPublic)
        .Method<&GUIStyle::set_focused>("set_focused", kPublic)
        .Method<&GUIStyle::set_onNormal>("set_onNormal", kPublic)
        .Method<&GUIStyle::set_onHover>("set_onHover", kPublic)
        .Method<&GUIStyle::set_onActive>("set_onActive", kPublic)
        .Method<&GUIStyle::set_onFocused>("set_onFocused", kPublic)
        .Method<&GUIStyle::set_border>("set_border", kPublic)
        .Method<&GUIStyle::set_margin>("set_margin", kPublic)
        .Method<&GUIStyle::set_padding>("set_padding", kPublic)
        .Method<&GUIStyle::set_overflow>("set_overflow", kPublic)
        .Method<&GUIStyle::get_imagePosition>("get_imagePosition", kPublic)
        .Method<&GUIStyle::set_imagePosition>("set_imagePosition", kPublic)
        .Method<&GUIStyle::get_alignment>("get_alignment", kPublic)
        .Method<&GUIStyle::set_alignment>("set_alignment", kPublic)
        .Method<&GUIStyle::get_wordWrap>("get_wordWrap", kPublic)
        .Method<&GUIStyle::set_wordWrap>("set_wordWrap", kPublic)
        .Method<&GUIStyle::get_richText>("get_richText", kPublic)
        .Method<&GUIStyle::set_richText>("set_richText", kPublic)
        .Method<&GUIStyle::get_stretchWidth>("get_stretchWidth", kPublic)
        .Method<&GUIStyle::set_stretchWidth>("set_stretchWidth", kPublic)
        .Method<&GUIStyle::get_stretchHeight>("get_stretchHeight", kPublic)
        .Method<&GUIStyle::set_stretchHeight>("set_stretchHeight", kPublic)
        .Method<&GUIStyle::get_clipping>("get_clipping", kPublic)
        .Method<&GUIStyle::set_clipping>("set_clipping", kPublic)
        .Method<&GUIStyle::get_contentOffset>("get_contentOffset", kPublic)
        .Method<&GUIStyle::set_contentOffset>("set_contentOffset", kPublic)
        .Method<&GUIStyle::get_Internal_clipOffset>("get_Internal_clipOffset", kPublic)
        .Method<&GUIStyle::set_Internal_clipOffset>("set_Internal_clipOffset", kPublic)
        .Method<&GUIStyle::get_fixedWidth>("get_fixedWidth", kPublic)
        .Method<&GUIStyle::set_fixedWidth>("set_fixedWidth", kPublic)
        .Method<&GUIStyle::get_fixedHeight>("get_fixedHeight", kPublic)
        .Method<&GUIStyle::set_fixedHeight>("set_fixedHeight", kPublic)
        .Method<&GUIStyle::get_fontSize>("get_fontSize", kPublic)
        .Method<&GUIStyle::set_fontSize>("set_fontSize", kPublic)
        .Method<&GUIStyle::get_fontStyle>("get_fontStyle", kPublic)
        .Method<&GUIStyle::set_fontStyle>("set_fontStyle", kPublic)
        .Method<&GUIStyle::get_font>("get_font", kPublic)
        .Method<&GUIStyle::set_font>("set_font", kPublic)
        .Method<&GUIStyle::get_lineHeight>("get_lineHeight", kPublic)
        .Method<static_cast<DrawPlain>(&GUIStyle::Draw)>("Draw", kPublic)
        .Method<static_cast<DrawText>(&GUIStyle::Draw)>("Draw", kPublic)
        .Method<static_cast<DrawImage>(&GUIStyle::Draw)>("Draw", kPublic)
        .Method<static_cast<DrawContent>(&GUIStyle::Draw)>("Draw", kPublic)
        .Method<&GUIStyle::DrawWithControl>("Draw", kPublic)
        .Method<&GUIStyle::DrawWithControlOff>("Draw", kPublic)
        .Method<&GUIStyle::DrawPrefixLabel>("DrawPrefixLabel", kPublic)
        .Method<&GUIStyle::DrawCursor>("DrawCursor", kPublic)
        .Method<&GUIStyle::DrawWithTextSelection>("DrawWithTextSelection", kPublic)
        .Method<&GUIStyle::DrawWithTextSelectionPlain>("DrawWithTextSelection", kPublic)
        .Method<&GUIStyle::SetMouseTooltip>("SetMouseTooltip", kStatic)
        .Method<&GUIStyle::GetCursorPixelPosition>("GetCursorPixelPosition", kPublic)
        .Method<&GUIStyle::GetCursorStringIndex>("GetCursorStringIndex", kPublic)
        .Method<&GUIStyle::GetNumCharactersThatFitWithinWidth>("GetNumCharactersThatFitWithinWidth", kPublic)
        .Method<&GUIStyle::CalcSize>("CalcSize", kPublic)
        .Method<&GUIStyle::CalcSizeWithConstraints>("CalcSizeWithConstraints", kPublic)
        .Method<&GUIStyle::CalcHeight>("CalcHeight", kPublic)
        .Method<&GUIStyle::CalcScreenSize>("CalcScreenSize", kPublic)
        .Method<&GUIStyle::IsHeightDependentOnWidth>("IsHeightDependentOnWidth", kPublic)
        .Method<&GUIStyle::FromString>("op_Implicit", kStatic)
        .Method<&GUIStyle::SetDefaultFont>("SetDefaultFont", kStatic)
        .Method<&GUIStyle::get_none>("get_none", kStatic)
        .Method<&GUIStyle::InternalOnAfterDeserialize>("InternalOnAfterDeserialize", ambrel::kMethodPrivate)
        .Method<&GUIStyle::ToString>("ToString", kVirtual);
}

// The two classes refer to each other in their fields, m_SourceStyle one way and m_Normal and its
// siblings the other, so the image needs both.
void DescribeGUIStyleClasses(ambrel::ImageBuilder& image)
{
    image.Add<GUIStyleState>("VeltoEngine", "GUIStyleState");
    image.Add<GUIStyle>("VeltoEngine", "GUIStyle");
}
} // namespace VeltoEngine
