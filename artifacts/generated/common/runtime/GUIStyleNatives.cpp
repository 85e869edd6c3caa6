// The natives of VeltoEngine.GUIStyle, GUIStyleState and RectOffset. Each
// wrapper keeps the address of its native record in its first field; a style
// owns its whole record, a state or offset either its own small record or a
// part of a style's. Drawing and measuring go to the GUI module through its
// interface (ModuleRegistry::IMGUI), which draws into the current display's
// GUI state; without a module nothing is drawn and every measure is 0.
//
// A wrapper whose record is gone raises NullReferenceException "GetRef"; the
// members that take the style's address take it from the script side's own
// field and refuse a null one the same way. A release clears the field, so a
// second one frees nothing.
#include <cstdint>
#include <string>

#include "Runtime/Mono/GUIContentRecord.h"
#include "Runtime/Mono/IIMGUI.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/objects/serialize/GUIStyle.h"
#include "Runtime/textrendering/Font.h"
#include "Scripts/VeltoEngine/GUIContent.h"
#include "Scripts/VeltoEngine/GUIStyle.h"
#include "Scripts/VeltoEngine/RectOffset.h"
#include "Scripts/VeltoEngine/TextMesh.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/GUIContentConversion.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace
{
using NativeStyle = ::GUIStyle;
using NativeOffset = ::RectOffset;

// One lookup serves all three wrapper types. A null wrapper and a wrapper with a cleared field end
// in the same exception, so callers need no test of their own. The cast is not checked: Record has
// to be the type the field was filled with. The three helpers below fix that pairing, and the
// accessors go through them instead of naming the types again.
template <typename Record, typename Wrapper>
Record& StyleRecordOf(Wrapper* self)
{
    if (self == nullptr || self->m_Ptr == nullptr)
        RaiseNullReferenceException("GetRef");
    return *static_cast<Record*>(self->m_Ptr);
}

::GUIStyle& StyleAt(void* address)
{
    // The address arrives as a bare pointer from the script, so null is the only bad value that
    // can be told apart here. The caller has to keep the style's record alive for the whole call.
    if (address == nullptr)
        RaiseNullReferenceException("GetRef");
    return *static_cast<::GUIStyle*>(address);
}

::GUIStyle& StyleOf(VeltoEngine::GUIStyle* self)
{
    return StyleRecordOf<::GUIStyle>(self);
}

::RectOffset& OffsetOf(VeltoEngine::RectOffset* self)
{
    return StyleRecordOf<::RectOffset>(self);
}

::GUIStyleState& StateOf(VeltoEngine::GUIStyleState* self)
{
    return StyleRecordOf<::GUIStyleState>(self);
}

// The records a script wrapper owns through its pointer field: made by Init,
// freed once by Cleanup (a second Cleanup finds the field cleared).
template <typename Native, typename Wrapper>
void NativeRecordInit(Wrapper* self)
{
    // Only the wrapper itself is tested. An empty field is the normal case here, so the lookup
    // used by the accessors would refuse every new wrapper.
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    // The old field value is overwritten without being looked at, so this is meant for a wrapper
    // that does not own a record yet.
    self->m_Ptr = new Native();
}

// Unlike the accessors, this returns quietly for a null wrapper or a cleared field, so releasing
// twice raises nothing. Native has to be the exact type that was allocated, because the delete
// runs that type's destructor. The registrations below therefore use the same pair of types for
// Init and Cleanup. Styles made by StyleInitCopy are also allocated as plain ::GUIStyle, so the
// same Cleanup fits them.
template <typename Native, typename Wrapper>
void NativeRecordCleanup(Wrapper* self)
{
    if (self == nullptr || self->m_Ptr == nullptr)
        return;
    // Deleting a style also ends the states and offsets stored inside it. Addresses handed out
    // earlier by StyleGetStateAddress or StyleGetOffsetAddress must not be used after this point.
    delete static_cast<Native*>(self->m_Ptr);
    // The cleared field is what makes later accessors raise instead of reading freed memory.
    self->m_Ptr = nullptr;
}

// RectOffset.

template <int32_t NativeOffset::*Edge>
int32_t RectOffsetGetEdge(VeltoEngine::RectOffset* self)
{
    // The edge is a template argument, so each registration produces its own function with the
    // member fixed at compile time, and nothing has to be chosen at run time.
    return OffsetOf(self).*Edge;
}

// The value is stored as it comes, without a range check, so a negative edge is kept. In
// RectOffsetRemove a negative edge grows the rectangle instead of shrinking it.
template <int32_t NativeOffset::*Edge>
void RectOffsetSetEdge(VeltoEngine::RectOffset* self, int32_t value)
{
    OffsetOf(self).*Edge = value;
}

// Computed on each call from the two edges, so it cannot go stale after a setter. Left 4 and right
// 6 give 10.
int32_t RectOffsetGetHorizontal(VeltoEngine::RectOffset* self)
{
    const ::RectOffset& offset = OffsetOf(self);
    return offset.m_Left + offset.m_Right;
}

// The same sum for the other axis: top 3 and bottom 5 give 8.
int32_t RectOffsetGetVertical(VeltoEngine::RectOffset* self)
{
    const ::RectOffset& offset = OffsetOf(self);
    return offset.m_Top + offset.m_Bottom;
}

// Shrinks a rectangle by the four edges: the origin moves by left and top, and the size loses both
// edges of its axis. With left 4, right 6, top 3 and bottom 5, the rectangle (10, 20, 100, 50)
// becomes (14, 23, 90, 42). Nothing is clamped, so a width of 8 with the same edges gives -2.
void RectOffsetRemove(VeltoEngine::RectOffset* self, Rectf* rect, Rectf* result)
{
    const ::RectOffset& offset = OffsetOf(self);
    // A released offset has already raised by now; a missing rectangle merely skips the work. The
    // new rectangle is built in full before it is stored, so rect and result may be the same
    // object.
    if (rect == nullptr || result == nullptr)
        return;
    *result = Rectf(rect->x + static_cast<float>(offset.m_Left), rect->y + static_cast<float>(offset.m_Top),
                    rect->width - static_cast<float>(offset.m_Left) - static_cast<float>(offset.m_Right),
                    rect->height - static_cast<float>(offset.m_Top) - static_cast<float>(offset.m_Bottom));
}

// GUIStyleState.

void StyleStateSetBackground(VeltoEngine::GUIStyleState* self, VeltoEngine::Texture2D* texture)
{
    // The record keeps an instance ID and not a pointer to the texture. The two getters below
    // resolve that ID again on each call.
    StateOf(self).m_Background.instanceID = InstanceIDOfScriptObject(texture);
}

VeltoEngine::Texture2D* StyleStateGetBackground(VeltoEngine::GUIStyleState* self)
{
    // The stored ID is turned back into its script wrapper, then narrowed to the texture type that
    // the script signature promises.
    return StoredReferenceAs<VeltoEngine::Texture2D>(ScriptWrapperOfInstanceID(StateOf(self).m_Background.instanceID));
}

VeltoEngine::Texture2D* StyleStateGetBackgroundDuringLoad(VeltoEngine::GUIStyleState* self)
{
    // Reads the same ID as the plain getter but resolves it through a different lookup. It is
    // registered under the FromDeserialization name, so the two getters are not interchangeable
    // even though their results have the same type.
    return StoredReferenceAs<VeltoEngine::Texture2D>(
        ScriptObjectForInstanceID(StateOf(self).m_Background.instanceID, true));
}

void StyleStateSetTextColor(VeltoEngine::GUIStyleState* self, VeltoEngine::Color* color)
{
    ::GUIStyleState& state = StateOf(self);
    // The wrapper was checked on the line before, so a released state raises even when the colour
    // is null. A null colour alone leaves the old text colour in place.
    if (color != nullptr)
        state.m_TextColor = ColorRGBAf(color->r, color->g, color->b, color->a);
}

// GUIStyle: life and plain fields.

void StyleInitCopy(VeltoEngine::GUIStyle* self, VeltoEngine::GUIStyle* other)
{
    // Tested by hand and not with StyleOf, because the new wrapper has no record yet and StyleOf
    // would refuse its empty field.
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    // The source is checked before anything is made, so a refused copy
    // leaves no record behind.
    const ::GUIStyle& source = StyleOf(other);
    // The new wrapper gets a record of its own and does not share the source's. Each of the two
    // needs its own Cleanup, and releasing one leaves the other usable.
    self->m_Ptr = new ::GUIStyle(source);
}

System::String* StyleGetName(VeltoEngine::GUIStyle* self)
{
    // The length is passed explicitly, so the name does not depend on a terminating zero and is
    // not cut at a zero inside it.
    const core::string& name = StyleOf(self).m_Name;
    return NewScriptStringLen(name.c_str(), static_cast<uint32_t>(name.size()));
}

void StyleSetName(VeltoEngine::GUIStyle* self, System::String* name)
{
    ::GUIStyle& style = StyleOf(self);
    // A null name is stored as an empty one, so the record does not remember the difference
    // between the two.
    style.m_Name = name != nullptr ? ScriptStringToEngineString(name) : core::string();
}

// Hands out the address of a state inside the style's own record, not of a copy. A write through
// that address changes the style directly, and the address is good only as long as the style's
// record lives.
void StyleGetStateAddress(VeltoEngine::GUIStyle* self, int32_t index, void** result)
{
    ::GUIStyle& style = StyleOf(self);
    // The index is checked before the element's address is formed. kStateCount itself is the first
    // value refused at the upper end, and -1 the first at the lower.
    if (index < 0 || index >= ::GUIStyle::kStateCount)
        RaiseArgumentException("Style state index %d is outside 0 to %d.", index, ::GUIStyle::kStateCount - 1);
    if (result != nullptr)
        *result = &style.m_States[index];
}

::RectOffset* StyleOffsetAt(::GUIStyle& style, int32_t index)
{
    // This order is the contract with the script side: 0 border, 1 margin, 2 padding, 3 overflow.
    // Reading an address and assigning an offset both go through this switch, so the two cannot
    // disagree about an index.
    switch (index)
    {
    case 0:
        return &style.m_Border;
    case 1:
        return &style.m_Margin;
    case 2:
        return &style.m_Padding;
    case 3:
        return &style.m_Overflow;
    default:
        // No value is returned after this call, so the function relies on the raise not coming
        // back.
        RaiseArgumentException("Rectangle offset index %d is outside 0 to 3.", index);
    }
}

// The wrapper and then the index are checked before result is touched, so on either exception the
// caller's pointer keeps its old value. As with states, the address points into the style and
// shares its lifetime.
void StyleGetOffsetAddress(VeltoEngine::GUIStyle* self, int32_t index, void** result)
{
    ::RectOffset* offset = StyleOffsetAt(StyleOf(self), index);
    if (result != nullptr)
        *result = offset;
}

// Copies a state into the style by value. The source keeps its own record and owner, and later
// changes to it do not reach this style.
void StyleAssignState(VeltoEngine::GUIStyle* self, int32_t index, void* source)
{
    ::GUIStyle& style = StyleOf(self);
    if (index < 0 || index >= ::GUIStyle::kStateCount)
        RaiseArgumentException("Style state index %d is outside 0 to %d.", index, ::GUIStyle::kStateCount - 1);
    // This test comes last: an index out of range raises the argument exception even when the
    // source is null too.
    if (source == nullptr)
        RaiseNullReferenceException("GetRef");
    style.m_States[index] = *static_cast<const ::GUIStyleState*>(source);
}

// The offset counterpart of StyleAssignState. The target is resolved first, so index 4 with a null
// source reports the index and not the null.
void StyleAssignOffset(VeltoEngine::GUIStyle* self, int32_t index, void* source)
{
    ::RectOffset* offset = StyleOffsetAt(StyleOf(self), index);
    if (source == nullptr)
        RaiseNullReferenceException("GetRef");
    *offset = *static_cast<const ::RectOffset*>(source);
}

// T has to match the member's declared type exactly, since a pointer to an int32_t member does not
// convert to one for a float. A wrong pairing in the registrations therefore fails to compile.
template <typename T, T NativeStyle::*Field>
T StyleGetField(VeltoEngine::GUIStyle* self)
{
    return StyleOf(self).*Field;
}

// The value is written without a check. Enum properties such as the alignment arrive here as plain
// integers, so any integer a script casts to the enum is stored.
template <typename T, T NativeStyle::*Field>
void StyleSetField(VeltoEngine::GUIStyle* self, T value)
{
    StyleOf(self).*Field = value;
}

// Booleans cross this boundary as 32-bit integers and not as C++ bool, which is why flags have
// accessors separate from StyleGetField.
template <bool NativeStyle::*Field>
int32_t StyleGetFlag(VeltoEngine::GUIStyle* self)
{
    return ScriptBooleanResult(StyleOf(self).*Field);
}

// The integer is reduced to a bool before it reaches the record, so the field never takes the raw
// script value.
template <bool NativeStyle::*Field>
void StyleSetFlag(VeltoEngine::GUIStyle* self, int32_t value)
{
    StyleOf(self).*Field = ScriptBoolean(value);
}

template <Vector2f NativeStyle::*Field>
void StyleGetVector(VeltoEngine::GUIStyle* self, Vector2f* result)
{
    // The vector is read before result is tested, so a released style raises even when there is
    // nowhere to put the answer.
    const Vector2f value = StyleOf(self).*Field;
    if (result != nullptr)
        *result = value;
}

template <Vector2f NativeStyle::*Field>
void StyleSetVector(VeltoEngine::GUIStyle* self, Vector2f* value)
{
    ::GUIStyle& style = StyleOf(self);
    // A null vector leaves the field as it was; it does not reset it to zero.
    if (value != nullptr)
        style.*Field = *value;
}

VeltoEngine::Font* StyleGetFont(VeltoEngine::GUIStyle* self)
{
    // The font is kept as an instance ID like a state's background, and is resolved anew on each
    // call.
    return StoredReferenceAs<VeltoEngine::Font>(ScriptWrapperOfInstanceID(StyleOf(self).m_Font.instanceID));
}

VeltoEngine::Font* StyleGetFontDuringLoad(VeltoEngine::GUIStyle* self)
{
    // The same stored ID resolved by the lookup that the background getter for deserialization
    // uses. It is registered under the DuringLoadingThread name.
    return StoredReferenceAs<VeltoEngine::Font>(ScriptObjectForInstanceID(StyleOf(self).m_Font.instanceID, true));
}

void StyleSetFont(VeltoEngine::GUIStyle* self, VeltoEngine::Font* font)
{
    // InstanceIDOfScriptObject is given the wrapper as it comes, null included; there is no
    // separate branch for taking the font away.
    StyleOf(self).m_Font.instanceID = InstanceIDOfScriptObject(font);
}

void StyleSetDefaultFont(VeltoEngine::Font* font)
{
    // No style takes part: the default font belongs to the GUI module. Without a module the call
    // is dropped and not kept for later, so a font set too early has to be set again.
    if (IIMGUI* gui = ModuleRegistry::IMGUI())
        gui->SetDefaultFont(NativeObjectOrNullTyped<TextRendering::Font>(font));
}

float StyleGetLineHeight(void* style)
{
    // The style is resolved before the module is looked up, so a null address raises even where no
    // module exists. The other natives that take a style's address keep this order; moving the
    // module test up would hide the error in builds without a GUI.
    const ::GUIStyle& native = StyleAt(style);
    IIMGUI* gui = ModuleRegistry::IMGUI();
    return gui != nullptr ? gui->GetLineHeight(native) : 0.0f;
}

// GUIStyle: drawing.

void StyleDraw(VeltoEngine::GUIContent* content, VeltoEngine::GUIStyleDrawArguments* arguments)
{
    // The style's address travels inside this block, so without the block there is nothing to
    // check and the call ends without an exception. A block with a null target does raise.
    if (arguments == nullptr)
        return;
    const ::GUIStyle& style = StyleAt(arguments->target);
    IIMGUI* gui = ModuleRegistry::IMGUI();
    if (gui == nullptr)
        return;
    // The script rectangle holds a corner and a size, not two corners, and its four fields map one
    // to one onto Rectf's arguments.
    const VeltoEngine::Rect& p = arguments->position;
    // The content is converted into a shared temporary that the next conversion overwrites, so the
    // module has to be done with it by the time this call returns. The four flags are passed in
    // the order hover, active, on, focus; since all are bool, a swap would compile unnoticed.
    gui->DrawStyle(style, Rectf(p.m_XMin, p.m_YMin, p.m_Width, p.m_Height), ConvertGUIContentTemp(content),
                   ScriptBoolean(arguments->isHover), ScriptBoolean(arguments->isActive), ScriptBoolean(arguments->on),
                   ScriptBoolean(arguments->hasKeyboardFocus));
}

void StyleDrawWithControl(void* style, Rectf* rect, VeltoEngine::GUIContent* content, int32_t controlID, int32_t on)
{
    // This form passes a control ID where StyleDraw passes explicit hover, active and focus flags;
    // only the on flag still comes from the script.
    const ::GUIStyle& native = StyleAt(style);
    IIMGUI* gui = ModuleRegistry::IMGUI();
    if (gui == nullptr || rect == nullptr)
        return;
    gui->DrawStyleForControl(native, *rect, ConvertGUIContentTemp(content), controlID, ScriptBoolean(on));
}

// Prefix labels convert into a record of their own, so a label drawn
// while the shared temporary is in use elsewhere does not overwrite it.
void StyleDrawPrefixLabel(void* style, Rectf* rect, VeltoEngine::GUIContent* content, int32_t controlID, int32_t on)
{
    const ::GUIStyle& native = StyleAt(style);
    IIMGUI* gui = ModuleRegistry::IMGUI();
    if (gui == nullptr || rect == nullptr)
        return;
    // Built on the first call that gets past the tests above, and reused by each later one. It
    // holds the latest label's content until the next prefix label is converted into it.
    static GUIContentRecord s_PrefixLabelContent;
    ConvertGUIContent(content, s_PrefixLabelContent);
    gui->DrawStyleForControl(native, *rect, s_PrefixLabelContent, controlID, ScriptBoolean(on));
}

void StyleSetMouseTooltip(VeltoEngine::GUIStyle* self, System::String* tooltip, Rectf*)
{
    // Called only for its check, and the result is dropped: the tooltip is kept by the module and
    // not by the style, but a released style must still raise. The rectangle has no name because
    // it is not used; it stays in the parameter list to match the registered signature.
    StyleOf(self);
    // A null tooltip is sent on as an empty text instead of being skipped, so the module still
    // receives the call.
    if (IIMGUI* gui = ModuleRegistry::IMGUI())
        gui->SetMouseTooltip(tooltip != nullptr ? std::string(ScriptStringToEngineString(tooltip).c_str()) : "");
}

float StyleGetCursorFlashOffset()
{
    // Takes no style, because the flash offset is asked of the module as a whole. Without one the
    // answer is 0.
    IIMGUI* gui = ModuleRegistry::IMGUI();
    return gui != nullptr ? gui->GetCursorFlashOffset() : 0.0f;
}

void StyleDrawCursor(void* style, Rectf* rect, VeltoEngine::GUIContent* content, int32_t position,
                     VeltoEngine::Color* color)
{
    const ::GUIStyle& native = StyleAt(style);
    IIMGUI* gui = ModuleRegistry::IMGUI();
    // The colour comes by pointer like the rectangle, and either one missing skips the drawing.
    // The style's own check has already run by then.
    if (gui == nullptr || rect == nullptr || color == nullptr)
        return;
    // The cursor position goes through as given; it is not compared with the length of the content
    // here.
    gui->DrawCursor(native, *rect, ConvertGUIContentTemp(content), position,
                    ColorRGBAf(color->r, color->g, color->b, color->a));
}

void StyleDrawWithTextSelection(VeltoEngine::GUIContent* content,
                                VeltoEngine::GUIStyleDrawWithTextSelectionArguments* arguments)
{
    // The same rule as in StyleDraw: a missing block ends the call quietly, while a null target
    // inside it raises.
    if (arguments == nullptr)
        return;
    const ::GUIStyle& style = StyleAt(arguments->target);
    IIMGUI* gui = ModuleRegistry::IMGUI();
    if (gui == nullptr)
        return;
    const VeltoEngine::Rect& p = arguments->position;
    // These references point into the caller's argument block and are used only during this call,
    // so nothing is copied until the engine colours are built.
    const VeltoEngine::Color& cursor = arguments->cursorColor;
    const VeltoEngine::Color& selection = arguments->selectionColor;
    // firstPos and lastPos are passed on as they stand, neither sorted nor limited to the text.
    // The composition flag sits between the focus flag and the two positions, and the cursor
    // colour comes before the selection colour; two colours in the wrong order would still
    // compile.
    gui->DrawWithTextSelection(style, Rectf(p.m_XMin, p.m_YMin, p.m_Width, p.m_Height), ConvertGUIContentTemp(content),
                               ScriptBoolean(arguments->isHover), ScriptBoolean(arguments->isActive),
                               ScriptBoolean(arguments->on), ScriptBoolean(arguments->hasKeyboardFocus),
                               ScriptBoolean(arguments->drawSelectionAsComposition), arguments->firstPos,
                               arguments->lastPos, ColorRGBAf(cursor.r, cursor.g, cursor.b, cursor.a),
                               ColorRGBAf(selection.r, selection.g, selection.b, selection.a));
}

// GUIStyle: measuring.

void StyleGetCursorPixelPosition(void* style, Rectf* rect, VeltoEngine::GUIContent* content, int32_t index,
                                 Vector2f* result)
{
    const ::GUIStyle& native = StyleAt(style);
    // With a null rectangle the caller's result stays untouched, while a missing module writes (0,
    // 0) into it. A caller that passes valid pointers therefore always gets a defined value.
    if (rect == nullptr || result == nullptr)
        return;
    IIMGUI* gui = ModuleRegistry::IMGUI();
    *result = gui != nullptr ? gui->GetCursorPixelPosition(native, *rect, ConvertGUIContentTemp(content), index)
                             : Vector2f(0.0f, 0.0f);
}

int32_t StyleGetCursorStringIndex(void* style, Rectf* rect, VeltoEngine::GUIContent* content, Vector2f* pixel)
{
    const ::GUIStyle& native = StyleAt(style);
    IIMGUI* gui = ModuleRegistry::IMGUI();
    // 0 is also the answer when nothing could be measured, so a caller cannot tell that apart from
    // a hit on index 0.
    if (gui == nullptr || rect == nullptr || pixel == nullptr)
        return 0;
    return gui->GetCursorStringIndex(native, *rect, ConvertGUIContentTemp(content), *pixel);
}

int32_t StyleGetNumCharactersThatFit(void* style, System::String* text, float width)
{
    const ::GUIStyle& native = StyleAt(style);
    IIMGUI* gui = ModuleRegistry::IMGUI();
    if (gui == nullptr)
        return 0;
    // Copies the string's UTF-16 units by length, so a zero unit inside the text is kept. A
    // character outside the basic plane takes two units: an "a" followed by one emoji is passed as
    // three. A null text becomes an empty one and is still measured.
    const std::u16string units =
        text != nullptr ? std::u16string(text->Chars(), text->Chars() + text->Length()) : std::u16string();
    return gui->GetNumCharactersThatFitWithinWidth(native, units, width);
}

void StyleCalcSize(void* style, VeltoEngine::GUIContent* content, Vector2f* result)
{
    const ::GUIStyle& native = StyleAt(style);
    // Only a missing result skips the work. A missing module still stores (0, 0), so the caller
    // does not read an old size.
    if (result == nullptr)
        return;
    IIMGUI* gui = ModuleRegistry::IMGUI();
    *result = gui != nullptr ? gui->CalcSize(native, ConvertGUIContentTemp(content)) : Vector2f(0.0f, 0.0f);
}

void StyleCalcSizeWithConstraints(void* style, VeltoEngine::GUIContent* content, Vector2f* constraints,
                                  Vector2f* result)
{
    const ::GUIStyle& native = StyleAt(style);
    // Both pointers are needed: constraints is read and result is written. If either is null,
    // result is left alone.
    if (constraints == nullptr || result == nullptr)
        return;
    IIMGUI* gui = ModuleRegistry::IMGUI();
    *result = gui != nullptr ? gui->CalcSizeWithConstraints(native, ConvertGUIContentTemp(content), *constraints)
                             : Vector2f(0.0f, 0.0f);
}

float StyleCalcHeight(void* style, VeltoEngine::GUIContent* content, float width)
{
    const ::GUIStyle& native = StyleAt(style);
    IIMGUI* gui = ModuleRegistry::IMGUI();
    // The content is converted only on the branch that has a module, so without one the shared
    // temporary is left undisturbed.
    return gui != nullptr ? gui->CalcHeight(native, ConvertGUIContentTemp(content), width) : 0.0f;
}

void StyleCalcMinMaxWidth(void* style, VeltoEngine::GUIContent* content, float* minWidth, float* maxWidth)
{
    const ::GUIStyle& native = StyleAt(style);
    // Both start at zero, so they hold the right answer when there is no module. The module needs
    // two real targets, and these locals supply them even if the script passed null for one.
    float minimum = 0.0f;
    float maximum = 0.0f;
    if (IIMGUI* gui = ModuleRegistry::IMGUI())
        gui->CalcMinMaxWidth(native, ConvertGUIContentTemp(content), minimum, maximum);
    // Each output is optional by itself, so a caller interested in just one width still gets it.
    if (minWidth != nullptr)
        *minWidth = minimum;
    if (maxWidth != nullptr)
        *maxWidth = maximum;
}
} // namespace

// Ties script method names to the functions above. The second string lists the script's parameter
// types, and nothing checks it against the C++ function, so both have to be changed together.
// Types ending in & arrive as pointers, System.IntPtr as a bare address, and System.Boolean and
// enums as int32_t.
void RegisterGUIStyleNatives()
{
    // The signature is empty although the function takes a wrapper: for instance methods the
    // object itself is not listed.
    RegisterEngineNative("VeltoEngine.RectOffset::Init", "", &NativeRecordInit<::RectOffset, VeltoEngine::RectOffset>);
    RegisterEngineNative("VeltoEngine.RectOffset::Cleanup", "",
                         &NativeRecordCleanup<::RectOffset, VeltoEngine::RectOffset>);
    RegisterEngineNative("VeltoEngine.RectOffset::get_left", "", &RectOffsetGetEdge<&::RectOffset::m_Left>);
    RegisterEngineNative("VeltoEngine.RectOffset::set_left", "System.Int32", &RectOffsetSetEdge<&::RectOffset::m_Left>);
    RegisterEngineNative("VeltoEngine.RectOffset::get_right", "", &RectOffsetGetEdge<&::RectOffset::m_Right>);
    RegisterEngineNative("VeltoEngine.RectOffset::set_right", "System.Int32",
                         &RectOffsetSetEdge<&::RectOffset::m_Right>);
    RegisterEngineNative("VeltoEngine.RectOffset::get_top", "", &RectOffsetGetEdge<&::RectOffset::m_Top>);
    RegisterEngineNative("VeltoEngine.RectOffset::set_top", "System.Int32", &RectOffsetSetEdge<&::RectOffset::m_Top>);
    RegisterEngineNative("VeltoEngine.RectOffset::get_bottom", "", &RectOffsetGetEdge<&::RectOffset::m_Bottom>);
    RegisterEngineNative("VeltoEngine.RectOffset::set_bottom", "System.Int32",
                         &RectOffsetSetEdge<&::RectOffset::m_Bottom>);
    RegisterEngineNative("VeltoEngine.RectOffset::get_horizontal", "", &RectOffsetGetHorizontal);
    RegisterEngineNative("VeltoEngine.RectOffset::get_vertical", "", &RectOffsetGetVertical);
    // The INTERNAL_CALL names list the object as an ordinary first parameter, unlike the getters
    // above, so three types stand for three C++ arguments.
    RegisterEngineNative("VeltoEngine.RectOffset::INTERNAL_CALL_Remove",
                         "VeltoEngine.RectOffset,VeltoEngine.Rect&,VeltoEngine.Rect&", &RectOffsetRemove);

    RegisterEngineNative("VeltoEngine.GUIStyleState::Init", "",
                         &NativeRecordInit<::GUIStyleState, VeltoEngine::GUIStyleState>);
    RegisterEngineNative("VeltoEngine.GUIStyleState::Cleanup", "",
                         &NativeRecordCleanup<::GUIStyleState, VeltoEngine::GUIStyleState>);
    RegisterEngineNative("VeltoEngine.GUIStyleState::SetBackgroundInternal", "VeltoEngine.Texture2D",
                         &StyleStateSetBackground);
    RegisterEngineNative("VeltoEngine.GUIStyleState::GetBackgroundInternal", "", &StyleStateGetBackground);
    RegisterEngineNative("VeltoEngine.GUIStyleState::GetBackgroundInternalFromDeserialization", "",
                         &StyleStateGetBackgroundDuringLoad);
    RegisterEngineNative("VeltoEngine.GUIStyleState::INTERNAL_set_textColor", "VeltoEngine.Color&",
                         &StyleStateSetTextColor);

    // Init and InitCopy are alternative ways to fill the same field, and the one Cleanup
    // registered below serves both.
    RegisterEngineNative("VeltoEngine.GUIStyle::Init", "", &NativeRecordInit<::GUIStyle, VeltoEngine::GUIStyle>);
    RegisterEngineNative("VeltoEngine.GUIStyle::InitCopy", "VeltoEngine.GUIStyle", &StyleInitCopy);
    RegisterEngineNative("VeltoEngine.GUIStyle::Cleanup", "", &NativeRecordCleanup<::GUIStyle, VeltoEngine::GUIStyle>);
    RegisterEngineNative("VeltoEngine.GUIStyle::get_name", "", &StyleGetName);
    RegisterEngineNative("VeltoEngine.GUIStyle::set_name", "System.String", &StyleSetName);
    RegisterEngineNative("VeltoEngine.GUIStyle::INTERNAL_CALL_GetStyleStatePtr",
                         "VeltoEngine.GUIStyle,System.Int32,System.IntPtr&", &StyleGetStateAddress);
    RegisterEngineNative("VeltoEngine.GUIStyle::INTERNAL_CALL_GetRectOffsetPtr",
                         "VeltoEngine.GUIStyle,System.Int32,System.IntPtr&", &StyleGetOffsetAddress);
    RegisterEngineNative("VeltoEngine.GUIStyle::AssignStyleState", "System.Int32,System.IntPtr", &StyleAssignState);
    RegisterEngineNative("VeltoEngine.GUIStyle::AssignRectOffset", "System.Int32,System.IntPtr", &StyleAssignOffset);
    RegisterEngineNative("VeltoEngine.GUIStyle::get_imagePosition", "",
                         &StyleGetField<int32_t, &::GUIStyle::m_ImagePosition>);
    // The signature names the script's enum type, while the template works on int32_t, the type of
    // the native member.
    RegisterEngineNative("VeltoEngine.GUIStyle::set_imagePosition", "VeltoEngine.ImagePosition",
                         &StyleSetField<int32_t, &::GUIStyle::m_ImagePosition>);
    RegisterEngineNative("VeltoEngine.GUIStyle::get_alignment", "", &StyleGetField<int32_t, &::GUIStyle::m_Alignment>);
    RegisterEngineNative("VeltoEngine.GUIStyle::set_alignment", "VeltoEngine.TextAnchor",
                         &StyleSetField<int32_t, &::GUIStyle::m_Alignment>);
    RegisterEngineNative("VeltoEngine.GUIStyle::get_clipping", "",
                         &StyleGetField<int32_t, &::GUIStyle::m_TextClipping>);
    RegisterEngineNative("VeltoEngine.GUIStyle::set_clipping", "VeltoEngine.TextClipping",
                         &StyleSetField<int32_t, &::GUIStyle::m_TextClipping>);
    RegisterEngineNative("VeltoEngine.GUIStyle::get_fontSize", "", &StyleGetField<int32_t, &::GUIStyle::m_FontSize>);
    RegisterEngineNative("VeltoEngine.GUIStyle::set_fontSize", "System.Int32",
                         &StyleSetField<int32_t, &::GUIStyle::m_FontSize>);
    RegisterEngineNative("VeltoEngine.GUIStyle::get_fontStyle", "", &StyleGetField<int32_t, &::GUIStyle::m_FontStyle>);
    RegisterEngineNative("VeltoEngine.GUIStyle::set_fontStyle", "VeltoEngine.FontStyle",
                         &StyleSetField<int32_t, &::GUIStyle::m_FontStyle>);
    RegisterEngineNative("VeltoEngine.GUIStyle::get_fixedWidth", "", &StyleGetField<float, &::GUIStyle::m_FixedWidth>);
    RegisterEngineNative("VeltoEngine.GUIStyle::set_fixedWidth", "System.Single",
                         &StyleSetField<float, &::GUIStyle::m_FixedWidth>);
    RegisterEngineNative("VeltoEngine.GUIStyle::get_fixedHeight", "",
                         &StyleGetField<float, &::GUIStyle::m_FixedHeight>);
    RegisterEngineNative("VeltoEngine.GUIStyle::set_fixedHeight", "System.Single",
                         &StyleSetField<float, &::GUIStyle::m_FixedHeight>);
    RegisterEngineNative("VeltoEngine.GUIStyle::get_wordWrap", "", &StyleGetFlag<&::GUIStyle::m_WordWrap>);
    RegisterEngineNative("VeltoEngine.GUIStyle::set_wordWrap", "System.Boolean",
                         &StyleSetFlag<&::GUIStyle::m_WordWrap>);
    RegisterEngineNative("VeltoEngine.GUIStyle::get_richText", "", &StyleGetFlag<&::GUIStyle::m_RichText>);
    RegisterEngineNative("VeltoEngine.GUIStyle::set_richText", "System.Boolean",
                         &StyleSetFlag<&::GUIStyle::m_RichText>);
    RegisterEngineNative("VeltoEngine.GUIStyle::get_stretchWidth", "", &StyleGetFlag<&::GUIStyle::m_StretchWidth>);
    RegisterEngineNative("VeltoEngine.GUIStyle::set_stretchWidth", "System.Boolean",
                         &StyleSetFlag<&::GUIStyle::m_StretchWidth>);
    RegisterEngineNative("VeltoEngine.GUIStyle::get_stretchHeight", "", &StyleGetFlag<&::GUIStyle::m_StretchHeight>);
    RegisterEngineNative("VeltoEngine.GUIStyle::set_stretchHeight", "System.Boolean",
                         &StyleSetFlag<&::GUIStyle::m_StretchHeight>);
    // Vectors are returned through a by-reference parameter, so this getter has the same signature
    // string as its setter and only the name tells them apart.
    RegisterEngineNative("VeltoEngine.GUIStyle::INTERNAL_get_contentOffset", "VeltoEngine.Vector2&",
                         &StyleGetVector<&::GUIStyle::m_ContentOffset>);
    RegisterEngineNative("VeltoEngine.GUIStyle::INTERNAL_set_contentOffset", "VeltoEngine.Vector2&",
                         &StyleSetVector<&::GUIStyle::m_ContentOffset>);
    RegisterEngineNative("VeltoEngine.GUIStyle::INTERNAL_get_Internal_clipOffset", "VeltoEngine.Vector2&",
                         &StyleGetVector<&::GUIStyle::m_ClipOffset>);
    RegisterEngineNative("VeltoEngine.GUIStyle::INTERNAL_set_Internal_clipOffset", "VeltoEngine.Vector2&",
                         &StyleSetVector<&::GUIStyle::m_ClipOffset>);
    RegisterEngineNative("VeltoEngine.GUIStyle::GetFontInternal", "", &StyleGetFont);
    RegisterEngineNative("VeltoEngine.GUIStyle::GetFontInternalDuringLoadingThread", "", &StyleGetFontDuringLoad);
    RegisterEngineNative("VeltoEngine.GUIStyle::SetFontInternal", "VeltoEngine.Font", &StyleSetFont);
    RegisterEngineNative("VeltoEngine.GUIStyle::SetDefaultFont", "VeltoEngine.Font", &StyleSetDefaultFont);
    RegisterEngineNative("VeltoEngine.GUIStyle::Internal_GetLineHeight", "System.IntPtr", &StyleGetLineHeight);
    // The string has to carry the script's name for the argument block, which differs from the
    // name of the C++ struct in StyleDraw.
    RegisterEngineNative("VeltoEngine.GUIStyle::Internal_Draw",
                         "VeltoEngine.GUIContent,VeltoEngine.Internal_DrawArguments&", &StyleDraw);
    RegisterEngineNative("VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2",
                         "System.IntPtr,VeltoEngine.Rect&,VeltoEngine.GUIContent,System.Int32,System.Boolean",
                         &StyleDrawWithControl);
    RegisterEngineNative("VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_DrawPrefixLabel",
                         "System.IntPtr,VeltoEngine.Rect&,VeltoEngine.GUIContent,System.Int32,System.Boolean",
                         &StyleDrawPrefixLabel);
    RegisterEngineNative("VeltoEngine.GUIStyle::INTERNAL_CALL_SetMouseTooltip",
                         "VeltoEngine.GUIStyle,System.String,VeltoEngine.Rect&", &StyleSetMouseTooltip);
    RegisterEngineNative("VeltoEngine.GUIStyle::Internal_GetCursorFlashOffset", "", &StyleGetCursorFlashOffset);
    RegisterEngineNative("VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor",
                         "System.IntPtr,VeltoEngine.Rect&,VeltoEngine.GUIContent,System.Int32,VeltoEngine.Color&",
                         &StyleDrawCursor);
    RegisterEngineNative("VeltoEngine.GUIStyle::Internal_DrawWithTextSelection",
                         "VeltoEngine.GUIContent,VeltoEngine.Internal_DrawWithTextSelectionArguments&",
                         &StyleDrawWithTextSelection);
    RegisterEngineNative("VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition",
                         "System.IntPtr,VeltoEngine.Rect&,VeltoEngine.GUIContent,System.Int32,VeltoEngine.Vector2&",
                         &StyleGetCursorPixelPosition);
    RegisterEngineNative("VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex",
                         "System.IntPtr,VeltoEngine.Rect&,VeltoEngine.GUIContent,VeltoEngine.Vector2&",
                         &StyleGetCursorStringIndex);
    RegisterEngineNative("VeltoEngine.GUIStyle::Internal_GetNumCharactersThatFitWithinWidth",
                         "System.IntPtr,System.String,System.Single", &StyleGetNumCharactersThatFit);
    RegisterEngineNative("VeltoEngine.GUIStyle::Internal_CalcSize",
                         "System.IntPtr,VeltoEngine.GUIContent,VeltoEngine.Vector2&", &StyleCalcSize);
    RegisterEngineNative("VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_CalcSizeWithConstraints",
                         "System.IntPtr,VeltoEngine.GUIContent,VeltoEngine.Vector2&,VeltoEngine.Vector2&",
                         &StyleCalcSizeWithConstraints);
    RegisterEngineNative("VeltoEngine.GUIStyle::Internal_CalcHeight",
                         "System.IntPtr,VeltoEngine.GUIContent,System.Single", &StyleCalcHeight);
    RegisterEngineNative("VeltoEngine.GUIStyle::Internal_CalcMinMaxWidth",
                         "System.IntPtr,VeltoEngine.GUIContent,System.Single&,System.Single&", &StyleCalcMinMaxWidth);
}
