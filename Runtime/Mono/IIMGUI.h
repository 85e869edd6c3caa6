#pragma once
// The immediate-mode GUI module's interface as the module registry hands it
// out (ModuleRegistry::IMGUI): what script components, script-field
// serialization and the GUI's natives need of it. The module stores itself at
// initialisation and clears itself at shutdown. Main thread only.
//
// Every operation has the answer of a player without the module: queries give
// the neutral value (0, false, the event's raw type, an empty rectangle, null,
// a factor of 1) and actions do nothing, so nothing claims to have worked.
// The state operations read the current display's GUI state (the display
// being dispatched, display 0 outside a dispatch).
#include <cstdint>
#include <string>

#include "Runtime/Mono/GUIContentRecord.h"
#include "Runtime/Mono/GUIInputEvent.h"
#include "Runtime/Mono/GUIListener.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/objects/serialize/GUIStyle.h"

namespace TextRendering
{
class Font;
} // namespace TextRendering

class IIMGUI
{
public:
    virtual ~IIMGUI() = default;

    // The script class VeltoEngine.GUIStyle, or null.
    virtual ScriptingClassPtr GetGUIStyleClass() = 0;
    // The engine's default style, which a style read from stored data starts
    // from.
    virtual GUIStyle GetDefaultGUIStyle() { return GUIStyle(); }

    // Appends the listener (unlinked from any list first) to the listeners
    // of GUI events; false when this module keeps no listeners.
    virtual bool RegisterGUIListener(GUIListener& /*listener*/) { return false; }
    // The displays a script class's OnGUI draws on (bit d for display d).
    virtual uint32_t GetGUITargetDisplayMask(ScriptingClassPtr /*scriptClass*/) { return 1; }
    // Runs the component's OnGUI for the current event of the display; true
    // when the event is used afterwards. False when nothing ran.
    virtual bool CallOnGUI(int32_t /*display*/, OwnerGUIState& /*owner*/, int32_t /*layoutFlag*/, int32_t /*skinMode*/,
                           ScriptingMethodPtr /*method*/, ScriptingObjectPtr /*target*/, int32_t /*instanceID*/)
    {
        return false;
    }

    // ---- events ----
    // The type the GUI of the event's display sees (a used or ignored event
    // reads as such), and that type for one control.
    virtual int32_t GetEventType(const GUIInputEvent& event) { return event.m_Type; }
    virtual int32_t GetEventTypeForControl(const GUIInputEvent& event, int32_t /*controlID*/) { return event.m_Type; }
    // Makes the record the current event of its display's state.
    virtual void SetCurrentEvent(GUIInputEvent& /*event*/) {}
    // The record is about to be freed: a state still reading it takes a copy.
    virtual void ForgetEvent(const GUIInputEvent& /*event*/) {}

    // ---- state of the current pass ----
    virtual int32_t GetControlID(int32_t /*hint*/, int32_t /*focusType*/, const Rectf* /*rect*/) { return 0; }
    virtual int32_t GetHotControl() { return 0; }
    virtual void SetHotControl(int32_t /*controlID*/) {}
    virtual int32_t GetKeyboardControl() { return 0; }
    virtual void SetKeyboardControl(int32_t /*controlID*/) {}
    virtual void SetContentColor(const ColorRGBAf& /*color*/) {}
    virtual void SetChanged(bool /*changed*/) {}
    virtual void SetMouseUsed(bool /*used*/) {}
    virtual int32_t GetGUIDepth() { return 0; }
    virtual float GetPixelsPerPoint() { return 1.0f; }
    virtual void SetMouseTooltip(const std::string& /*tooltip*/) {}

    // ---- native controls and windows ----
    virtual void DoLabel(const Rectf& /*rect*/, const GUIContentRecord& /*content*/, const GUIStyle& /*style*/) {}
    virtual bool DoButton(const Rectf& /*rect*/, const GUIContentRecord& /*content*/, const GUIStyle& /*style*/)
    {
        return false;
    }
    // The toggle's new value: unchanged without the module.
    virtual bool DoToggle(const Rectf& /*rect*/, int32_t /*controlID*/, bool value, const GUIContentRecord& /*content*/,
                          const GUIStyle& /*style*/)
    {
        return value;
    }
    // The window's rectangle for this pass: the one asked for without the
    // module. The function, style and skin are the script objects.
    virtual Rectf DoWindow(int32_t /*id*/, int32_t /*ownerInstanceID*/, const Rectf& clientRect,
                           ScriptingObjectPtr /*function*/, const GUIContentRecord& /*title*/,
                           ScriptingObjectPtr /*style*/, ScriptingObjectPtr /*skin*/, bool /*forceRect*/)
    {
        return clientRect;
    }
    virtual void DragWindow(const Rectf& /*rect*/) {}
    virtual Rectf GetWindowRect(int32_t /*id*/) { return Rectf(0.0f, 0.0f, 0.0f, 0.0f); }
    virtual void MoveWindow(int32_t /*id*/, const Rectf& /*rect*/) {}

    // ---- clip stack of the current pass, for its current event ----
    virtual void PushClip(const Rectf& /*rect*/, const Vector2f& /*scrollOffset*/, const Vector2f& /*renderOffset*/,
                          bool /*resetOffset*/)
    {
    }
    virtual void PopClip() {}

    // ---- default skin and font ----
    // The default skin's script object, or null while it has none (none is made).
    virtual ScriptingObjectPtr GetDefaultSkinWrapper() { return nullptr; }
    // The font styles without one of their own draw with (null: the built-in
    // one).
    virtual void SetDefaultFont(TextRendering::Font* /*font*/) {}

    // ---- style drawing (into the current pass's repaint) ----
    virtual void DrawStyle(const GUIStyle& /*style*/, const Rectf& /*rect*/, const GUIContentRecord& /*content*/,
                           bool /*isHover*/, bool /*isActive*/, bool /*on*/, bool /*hasKeyboardFocus*/)
    {
    }
    virtual void DrawStyleForControl(const GUIStyle& /*style*/, const Rectf& /*rect*/,
                                     const GUIContentRecord& /*content*/, int32_t /*controlID*/, bool /*on*/)
    {
    }
    virtual void DrawCursor(const GUIStyle& /*style*/, const Rectf& /*rect*/, const GUIContentRecord& /*content*/,
                            int32_t /*position*/, const ColorRGBAf& /*color*/)
    {
    }
    virtual void DrawWithTextSelection(const GUIStyle& /*style*/, const Rectf& /*rect*/,
                                       const GUIContentRecord& /*content*/, bool /*isHover*/, bool /*isActive*/,
                                       bool /*on*/, bool /*hasKeyboardFocus*/, bool /*drawSelectionAsComposition*/,
                                       int32_t /*firstPosition*/, int32_t /*lastPosition*/,
                                       const ColorRGBAf& /*cursorColor*/, const ColorRGBAf& /*selectionColor*/)
    {
    }
    // The real time of the last input on the dispatched display, from which
    // the caret's blink is counted.
    virtual float GetCursorFlashOffset() { return 0.0f; }

    // ---- style measuring ----
    virtual float GetLineHeight(const GUIStyle& /*style*/) { return 0.0f; }
    virtual Vector2f CalcSize(const GUIStyle& /*style*/, const GUIContentRecord& /*content*/)
    {
        return Vector2f(0.0f, 0.0f);
    }
    virtual Vector2f CalcSizeWithConstraints(const GUIStyle& /*style*/, const GUIContentRecord& /*content*/,
                                             const Vector2f& /*constraints*/)
    {
        return Vector2f(0.0f, 0.0f);
    }
    virtual float CalcHeight(const GUIStyle& /*style*/, const GUIContentRecord& /*content*/, float /*width*/)
    {
        return 0.0f;
    }
    // The narrowest and widest the content draws in the style.
    virtual void CalcMinMaxWidth(const GUIStyle& /*style*/, const GUIContentRecord& /*content*/, float& minWidth,
                                 float& maxWidth)
    {
        minWidth = 0.0f;
        maxWidth = 0.0f;
    }
    virtual Vector2f GetCursorPixelPosition(const GUIStyle& /*style*/, const Rectf& /*rect*/,
                                            const GUIContentRecord& /*content*/, int32_t /*index*/)
    {
        return Vector2f(0.0f, 0.0f);
    }
    virtual int32_t GetCursorStringIndex(const GUIStyle& /*style*/, const Rectf& /*rect*/,
                                         const GUIContentRecord& /*content*/, const Vector2f& /*pixel*/)
    {
        return 0;
    }
    virtual int32_t GetNumCharactersThatFitWithinWidth(const GUIStyle& /*style*/, const std::u16string& /*text*/,
                                                       float /*width*/)
    {
        return 0;
    }
};
