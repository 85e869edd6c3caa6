// The module's side of the natives' interface (IIMGUI): each operation finds
// the GUI state it concerns and calls the state, control, window, clip or
// style code of this module. A state that is not there (a display out of
// range) gets the interface's neutral answer.
#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIModule.h"

namespace
{
// The state that reads an event record: its display's, else the current one.
GUIState* EventState(const GUIInputEvent& event)
{
    // The record names its own display, so an event bound for one display is read against that
    // display's state even while another one is current.
    if (GUIState* state = GUIStateForDisplay(event.m_DisplayIndex))
        return state;
    // This result may be null as well, so both callers below test it before use.
    return GetCurrentGUIState();
}
} // namespace

// With no state to interpret the event, the record's raw type is returned unchanged, and the
// caller still gets a usable type.
int32_t IMGUIModule::GetEventType(const GUIInputEvent& event)
{
    GUIState* state = EventState(event);
    return state != nullptr ? state->GetEffectiveEventType(event) : event.m_Type;
}

// Same lookup as GetEventType, but the state also weighs the control ID, so one event can read
// differently for two controls. The fallback ignores the ID.
int32_t IMGUIModule::GetEventTypeForControl(const GUIInputEvent& event, int32_t controlID)
{
    GUIState* state = EventState(event);
    return state != nullptr ? state->GetTypeForControl(event, controlID) : event.m_Type;
}

// Unlike the two readers above, this has no fallback to the current state: a record whose display
// has no state is dropped. The state is given the record's address, so the record has to stay
// alive until ForgetEvent or another SetCurrentEvent.
void IMGUIModule::SetCurrentEvent(GUIInputEvent& event)
{
    if (GUIState* state = GUIStateForDisplay(event.m_DisplayIndex))
        state->SetCurrentEvent(&event);
}

// Visits the state of every display instead of going by the record's display index, which the
// caller may have changed since the record was made current. Missing states are skipped. Run it
// before the record dies, or a state could keep its address.
void IMGUIModule::ForgetEvent(const GUIInputEvent& event)
{
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
        if (GUIState* state = GUIStateForDisplay(display))
            state->ForgetEvent(&event);
}

// Without a state the answer is 0, the value that stands for no control in the hot and keyboard
// control fields. The rect may be null, as callers without one pass nullptr.
int32_t IMGUIModule::GetControlID(int32_t hint, int32_t focusType, const Rectf* rect)
{
    GUIState* state = GetCurrentGUIState();
    return state != nullptr ? state->GetControlID(hint, focusType, rect) : 0;
}

// The hot control sits in the shared state, not in a display's own, so there is one for all
// displays and no current state is needed to read or set it.
int32_t IMGUIModule::GetHotControl()
{
    return GetGUISharedState().hotControl;
}

void IMGUIModule::SetHotControl(int32_t controlID)
{
    GetGUISharedState().hotControl = controlID;
}

// Keyboard focus, in contrast to the hot control, belongs to the current state; reading it with
// none gives 0.
int32_t IMGUIModule::GetKeyboardControl()
{
    GUIState* state = GetCurrentGUIState();
    return state != nullptr ? state->m_KeyboardControl : 0;
}

void IMGUIModule::SetKeyboardControl(int32_t controlID)
{
    if (GUIState* state = GetCurrentGUIState())
        state->m_KeyboardControl = controlID;
}

void IMGUIModule::SetContentColor(const ColorRGBAf& color)
{
    if (GUIState* state = GetCurrentGUIState())
        state->m_ContentColor = color;
}

// The state keeps the flag as an integer, so it is written as exactly 1 or 0.
void IMGUIModule::SetChanged(bool changed)
{
    if (GUIState* state = GetCurrentGUIState())
        state->m_Changed = changed ? 1 : 0;
}

void IMGUIModule::SetMouseUsed(bool used)
{
    if (GUIState* state = GetCurrentGUIState())
        state->m_MouseUsed = used ? 1 : 0;
}

int32_t IMGUIModule::GetGUIDepth()
{
    GUIState* state = GetCurrentGUIState();
    return state != nullptr ? state->m_GUIDepth : 0;
}

// The fallback is 1 and not 0, so that multiplying or dividing by it leaves a size as it was.
float IMGUIModule::GetPixelsPerPoint()
{
    GUIState* state = GetCurrentGUIState();
    return state != nullptr ? state->m_PixelsPerPoint : 1.0f;
}

void IMGUIModule::SetMouseTooltip(const std::string& tooltip)
{
    if (GUIState* state = GetCurrentGUIState())
        state->m_MouseTooltip = tooltip;
}

// The leading :: is needed in this and the later forwards: inside the member, a plain DoLabel
// would find the member itself, which takes no state, and the call would not compile.
void IMGUIModule::DoLabel(const Rectf& rect, const GUIContentRecord& content, const GUIStyle& style)
{
    if (GUIState* state = GetCurrentGUIState())
        ::DoLabel(*state, rect, content, style);
}

// The null test comes first in the &&, so the state is never dereferenced when missing; the button
// then counts as not clicked.
bool IMGUIModule::DoButton(const Rectf& rect, const GUIContentRecord& content, const GUIStyle& style)
{
    GUIState* state = GetCurrentGUIState();
    return state != nullptr && ::DoButton(*state, rect, content, style);
}

// With no state the caller's own value comes back, so a toggle stored from this result keeps its
// setting instead of switching off.
bool IMGUIModule::DoToggle(const Rectf& rect, int32_t controlID, bool value, const GUIContentRecord& content,
                           const GUIStyle& style)
{
    GUIState* state = GetCurrentGUIState();
    return state != nullptr ? ::DoToggle(*state, rect, controlID, value, content, style) : value;
}

// The rect returned is the one to show the window at next time. Without a state it is the rect
// passed in, so the window stays put.
Rectf IMGUIModule::DoWindow(int32_t id, int32_t ownerInstanceID, const Rectf& clientRect, ScriptingObjectPtr function,
                            const GUIContentRecord& title, ScriptingObjectPtr style, ScriptingObjectPtr skin,
                            bool forceRect)
{
    GUIState* state = GetCurrentGUIState();
    return state != nullptr
               ? ::DoWindow(*state, id, ownerInstanceID, clientRect, function, title, style, skin, forceRect)
               : clientRect;
}

void IMGUIModule::DragWindow(const Rectf& rect)
{
    if (GUIState* state = GetCurrentGUIState())
        ::DragWindow(*state, rect);
}

Rectf IMGUIModule::GetWindowRect(int32_t id)
{
    GUIState* state = GetCurrentGUIState();
    return state != nullptr ? ::GetWindowRect(*state, id) : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

void IMGUIModule::MoveWindow(int32_t id, const Rectf& rect)
{
    if (GUIState* state = GetCurrentGUIState())
        ::MoveWindow(*state, id, rect);
}

// The current event goes along because a push rewrites its pointer position into the new clip's
// coordinates. Each push needs its PopClip within the same GUI pass.
void IMGUIModule::PushClip(const Rectf& rect, const Vector2f& scrollOffset, const Vector2f& renderOffset,
                           bool resetOffset)
{
    if (GUIState* state = GetCurrentGUIState())
        state->m_Clip.PushClip(state->GetEvent(), rect, scrollOffset, renderOffset, resetOffset);
}

// Takes the same current event as the push, so that its pointer position can be put back into the
// outer clip's coordinates.
void IMGUIModule::PopClip()
{
    if (GUIState* state = GetCurrentGUIState())
        state->m_Clip.PopClip(state->GetEvent());
}

ScriptingObjectPtr IMGUIModule::GetDefaultSkinWrapper()
{
    return GetDefaultGUISkinWrapper();
}

void IMGUIModule::SetDefaultFont(TextRendering::Font* font)
{
    ::SetDefaultFont(font);
}

// The caller decides the hover, active, on and focus looks itself; DrawStyleForControl passes a
// control ID in place of the hover, active and focus flags.
void IMGUIModule::DrawStyle(const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content, bool isHover,
                            bool isActive, bool on, bool hasKeyboardFocus)
{
    if (GUIState* state = GetCurrentGUIState())
        ::DrawStyle(*state, style, rect, content, isHover, isActive, on, hasKeyboardFocus);
}

void IMGUIModule::DrawStyleForControl(const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content,
                                      int32_t controlID, bool on)
{
    if (GUIState* state = GetCurrentGUIState())
        ::DrawStyleForControl(*state, style, rect, content, controlID, on);
}

void IMGUIModule::DrawCursor(const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content,
                             int32_t position, const ColorRGBAf& color)
{
    if (GUIState* state = GetCurrentGUIState())
        ::DrawCursor(*state, style, rect, content, position, color);
}

void IMGUIModule::DrawWithTextSelection(const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content,
                                        bool isHover, bool isActive, bool on, bool hasKeyboardFocus,
                                        bool drawSelectionAsComposition, int32_t firstPosition, int32_t lastPosition,
                                        const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor)
{
    if (GUIState* state = GetCurrentGUIState())
        ::DrawWithTextSelection(*state, style, rect, content, isHover, isActive, on, hasKeyboardFocus,
                                drawSelectionAsComposition, firstPosition, lastPosition, cursorColor, selectionColor);
}

// Looked up by the display being dispatched and not through the current state, so it needs no null
// test here.
float IMGUIModule::GetCursorFlashOffset()
{
    return GetLastInputTime(GetDispatchDisplay());
}

// From here on the calls only measure. They take the style and content alone, so they also work
// outside a GUI pass and have no neutral answer.
float IMGUIModule::GetLineHeight(const GUIStyle& style)
{
    return ::GetLineHeight(style);
}

Vector2f IMGUIModule::CalcSize(const GUIStyle& style, const GUIContentRecord& content)
{
    return ::CalcSize(style, content);
}

Vector2f IMGUIModule::CalcSizeWithConstraints(const GUIStyle& style, const GUIContentRecord& content,
                                              const Vector2f& constraints)
{
    return ::CalcSizeWithConstraints(style, content, constraints);
}

float IMGUIModule::CalcHeight(const GUIStyle& style, const GUIContentRecord& content, float width)
{
    return ::CalcHeight(style, content, width);
}

// Both results are written through the caller's references, which are handed straight on.
void IMGUIModule::CalcMinMaxWidth(const GUIStyle& style, const GUIContentRecord& content, float& minWidth,
                                  float& maxWidth)
{
    ::CalcMinMaxWidth(style, content, minWidth, maxWidth);
}

// Maps a character index to a pixel position; GetCursorStringIndex goes the other way with the
// same style, rect and content.
Vector2f IMGUIModule::GetCursorPixelPosition(const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content,
                                             int32_t index)
{
    return ::GetCursorPixelPosition(style, rect, content, index);
}

int32_t IMGUIModule::GetCursorStringIndex(const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content,
                                          const Vector2f& pixel)
{
    return ::GetCursorStringIndex(style, rect, content, pixel);
}

int32_t IMGUIModule::GetNumCharactersThatFitWithinWidth(const GUIStyle& style, const std::u16string& text, float width)
{
    return ::GetNumCharactersThatFitWithinWidth(style, text, width);
}
