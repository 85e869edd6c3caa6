#pragma once
// The immediate-mode GUI module: the eight per-display GUI states, the
// dispatcher that sends every GUI event to the OnGUI listeners, and the two
// player-loop steps (slot 50 processes the queued input events once per
// frame; slot 116 repaints one display after its cameras rendered).
//
// One event reaches the listeners of its display like this: listeners that
// use the layout pass run first with a layout event (their call records are
// sorted by depth), then the event itself goes to the others and to the
// records until one uses it; a repaint goes to every record. Control IDs are
// stable across these passes because each owner's IDs repeat in call order.
//
// Start-up (module life-cycle list 0) creates the states and fills the slots;
// shutdown (list 2) clears them. Main thread only; nothing is locked. A
// listener destroyed during a dispatch unlinks itself; call records look it
// up again by instance ID before each call.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Mono/GUIListener.h"
#include "Runtime/Mono/IIMGUI.h"
#include "Runtime/Mono/ScriptingBackend.h"

class IMGUIModule : public IIMGUI
{
public:
    ScriptingClassPtr GetGUIStyleClass() override;
    // Script components: refused (false) while the script library lacks the
    // GUI pass's begin and end steps (GUIUtility.BeginGUI and EndGUI) or the
    // layout engine they drive (GUILayoutUtility.BeginFrame).
    bool RegisterGUIListener(GUIListener& listener) override;
    uint32_t GetGUITargetDisplayMask(ScriptingClassPtr scriptClass) override;
    bool CallOnGUI(int32_t display, OwnerGUIState& owner, int32_t layoutFlag, int32_t skinMode,
                   ScriptingMethodPtr method, ScriptingObjectPtr target, int32_t instanceID) override;

    // What the GUI's natives ask (IMGUIModuleOperations.cpp): the GUI states,
    // controls, windows, clips, styles and their measures of this module.
    int32_t GetEventType(const GUIInputEvent& event) override;
    int32_t GetEventTypeForControl(const GUIInputEvent& event, int32_t controlID) override;
    void SetCurrentEvent(GUIInputEvent& event) override;
    void ForgetEvent(const GUIInputEvent& event) override;
    int32_t GetControlID(int32_t hint, int32_t focusType, const Rectf* rect) override;
    int32_t GetHotControl() override;
    void SetHotControl(int32_t controlID) override;
    int32_t GetKeyboardControl() override;
    void SetKeyboardControl(int32_t controlID) override;
    void SetContentColor(const ColorRGBAf& color) override;
    void SetChanged(bool changed) override;
    void SetMouseUsed(bool used) override;
    int32_t GetGUIDepth() override;
    float GetPixelsPerPoint() override;
    void SetMouseTooltip(const std::string& tooltip) override;
    void DoLabel(const Rectf& rect, const GUIContentRecord& content, const GUIStyle& style) override;
    bool DoButton(const Rectf& rect, const GUIContentRecord& content, const GUIStyle& style) override;
    bool DoToggle(const Rectf& rect, int32_t controlID, bool value, const GUIContentRecord& content,
                  const GUIStyle& style) override;
    Rectf DoWindow(int32_t id, int32_t ownerInstanceID, const Rectf& clientRect, ScriptingObjectPtr function,
                   const GUIContentRecord& title, ScriptingObjectPtr style, ScriptingObjectPtr skin,
                   bool forceRect) override;
    void DragWindow(const Rectf& rect) override;
    Rectf GetWindowRect(int32_t id) override;
    void MoveWindow(int32_t id, const Rectf& rect) override;
    void PushClip(const Rectf& rect, const Vector2f& scrollOffset, const Vector2f& renderOffset,
                  bool resetOffset) override;
    void PopClip() override;
    ScriptingObjectPtr GetDefaultSkinWrapper() override;
    void SetDefaultFont(TextRendering::Font* font) override;
    void DrawStyle(const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content, bool isHover,
                   bool isActive, bool on, bool hasKeyboardFocus) override;
    void DrawStyleForControl(const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content,
                             int32_t controlID, bool on) override;
    void DrawCursor(const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content, int32_t position,
                    const ColorRGBAf& color) override;
    void DrawWithTextSelection(const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content, bool isHover,
                               bool isActive, bool on, bool hasKeyboardFocus, bool drawSelectionAsComposition,
                               int32_t firstPosition, int32_t lastPosition, const ColorRGBAf& cursorColor,
                               const ColorRGBAf& selectionColor) override;
    float GetCursorFlashOffset() override;
    float GetLineHeight(const GUIStyle& style) override;
    Vector2f CalcSize(const GUIStyle& style, const GUIContentRecord& content) override;
    Vector2f CalcSizeWithConstraints(const GUIStyle& style, const GUIContentRecord& content,
                                     const Vector2f& constraints) override;
    float CalcHeight(const GUIStyle& style, const GUIContentRecord& content, float width) override;
    void CalcMinMaxWidth(const GUIStyle& style, const GUIContentRecord& content, float& minWidth,
                         float& maxWidth) override;
    Vector2f GetCursorPixelPosition(const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content,
                                    int32_t index) override;
    int32_t GetCursorStringIndex(const GUIStyle& style, const Rectf& rect, const GUIContentRecord& content,
                                 const Vector2f& pixel) override;
    int32_t GetNumCharactersThatFitWithinWidth(const GUIStyle& style, const std::u16string& text, float width) override;
};

// Appends a listener (unlinked from any list first); false before start.
bool AddGUIListener(GUIListener& listener);

// Life cycle. Start is idempotent; end frees everything start made.
void IMGUIModuleStart();
void IMGUIModuleEnd();
bool IsIMGUIModuleRunning();
// Registers start and end with the module life-cycle lists, once.
void RegisterIMGUIModule();

// How one owner's GUI code ended.
enum class GUICodeResult
{
    kCompleted,
    // It threw and the script side absorbed the exception.
    kExceptionAbsorbed,
    // It threw and the exception was logged.
    kFailed,
};

// Runs one owner's GUI code for the current event of the display with the
// clip stack and the owner's pass begun and ended around it. After an
// exception the clip stack is emptied without balance messages. Returns false
// while the GUI is suspended or when the code failed, else whether the event
// is now used.
using GUICodeFunction = GUICodeResult (*)(void* userData);
bool RunOwnerGUI(int32_t display, OwnerGUIState& owner, GUICodeFunction body, void* userData);

// Hands an exception GUI code threw to the script side's GUI pass (GUIUtility.
// EndGUIFromException); true when the script side absorbed it.
bool EndScriptGUIFromException(ScriptingExceptionPtr exception);
// GUI.CallWindowDelegate of the script library, or null.
ScriptingMethodPtr GUIWindowDelegateMethod();

// The display on top of the dispatch stack; 0 when no dispatch runs.
int32_t GetDispatchDisplay();
// Real time of the last press, release or key press of the display.
float GetLastInputTime(int32_t display);

// Dispatches one event to the listeners of its display: an input event from
// the queue (isInputEvent) or a repaint. The event's type afterwards tells
// whether it was used (12).
void DispatchGUIEvent(GUIInputEvent& event, bool isInputEvent);
// Slot 50: dispatches every queued event except mouse moves and removes the
// used ones; the others stay queued, in order, for script readers.
void ProcessGUIEvents();
// Repaints the display with a copy of the last event queued for it.
void RepaintGUIForDisplay(int32_t display);

// The display's windows between dispatches; null before the first window.
GUIWindowList* GetSavedWindowList(int32_t display);

// The keyboard control of the display between dispatches.
int32_t GetSavedKeyboardControl(int32_t display);
void SetSavedKeyboardControl(int32_t display, int32_t controlID);

// Next focusable control over the owners for tab navigation (direction +1 or
// -1); 0 when no owner has a focusable control.
int32_t NextFocusableControl(const std::vector<OwnerGUIState*>& owners, int32_t direction);
