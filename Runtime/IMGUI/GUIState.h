#pragma once
// The immediate-mode GUI state. Control IDs and the hot control are shared by
// every display (GUISharedState); each of the eight displays has its own
// GUIState: keyboard control, tint colours, the enabled and changed flags,
// the clip stack and the event being dispatched. Script-side GUI calls work on
// GetCurrentGUIState(): the display being dispatched, display 0 outside a
// dispatch.
//
// Main thread only; nothing is locked.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/Mono/GUIInputEvent.h"
#include "Runtime/Mono/GUIListener.h"
#include "Runtime/math/Color.h"

inline constexpr int kGUIDisplayCount = 8;

struct GUIWindowList;

struct GUISharedState
{
    int32_t nextControlID = 1;
    // The control that owns the pointer; 0 for none.
    int32_t hotControl = 0;
    bool hoverAllowed = true;
    // While set, no OnGUI is called.
    bool suspended = false;
};

// Created on first use; lives until the module frees it.
GUISharedState& GetGUISharedState();

// A named keyboard control: its ID and the window it lies in (-1 for none).
struct NamedControl
{
    int32_t controlID = 0;
    int32_t windowID = -1;
};

class GUIState
{
public:
    explicit GUIState(int32_t display);
    ~GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    // Makes the event current. The state frees an event it owns when another
    // replaces it; the new one is not owned.
    void SetCurrentEvent(GUIInputEvent* event);
    GUIInputEvent& GetEvent() { return *m_Event; }
    // The owner of an event the state reads is about to free it: the state
    // goes on with an event of its own (a copy).
    void ForgetEvent(const GUIInputEvent* event);

    // The type the event reads as for the state's enabled flag and clip.
    int32_t GetEffectiveEventType(const GUIInputEvent& event) const;
    // The type a given control sees: while some control is hot, pointer and
    // key events reach only the controls entitled to them.
    int32_t GetTypeForControl(const GUIInputEvent& event, int32_t controlID) const;
    // The next control ID for the hint. Inside an owner's GUI code the owner's
    // IDs repeat from pass to pass as long as they are asked for in the same
    // order; outside, it counts up from the shared counter. -1 in a used event.
    // rect may be null.
    int32_t GetControlID(int32_t hint, int32_t focusType, const Rectf* rect);

    void BeginOnGUI(OwnerGUIState& owner);
    void EndOnGUI();

    // Maps the name to the control; a name already mapped is replaced and a
    // control keeps one name only.
    void AddNamedControl(const std::string& name, int32_t controlID, int32_t windowID);
    // The named controls, or null before the first name.
    const std::map<std::string, NamedControl>* GetNamedControls() const { return m_NamedControls.get(); }

    int32_t m_Display;
    int32_t m_KeyboardControl = 0;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf m_BackgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf m_ContentColor{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t m_Enabled = 1;
    int32_t m_Changed = 0;
    int32_t m_Depth = 1;
    int32_t m_WindowFocused = 1;
    std::string m_MouseTooltip;
    std::string m_KeyboardTooltip;
    OwnerGUIState* m_CurrentOwnerState = nullptr;
    GUIClipState m_Clip;
    int32_t m_MouseUsed = 0;
    GUISharedState* m_Shared;
    int32_t m_GUIDepth = 0;
    float m_PixelsPerPoint = 1.0f;
    // The display's windows, lent by the dispatcher for one dispatch (or
    // made by the first window declared outside one).
    std::unique_ptr<GUIWindowList> m_WindowList;

private:
    GUIInputEvent* m_Event;
    bool m_OwnsEvent;
    std::unique_ptr<std::map<std::string, NamedControl>> m_NamedControls;
};

// The module's eight states; null before the module started.
GUIState* GUIStateForDisplay(int32_t display);
// The state of the display being dispatched, else display 0's; null before
// the module started.
GUIState* GetCurrentGUIState();
