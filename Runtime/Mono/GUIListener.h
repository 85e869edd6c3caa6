#pragma once
// What a script component needs to take part in the immediate-mode GUI: its
// control-ID cache (OwnerGUIState) and its link into the GUI module's list of
// OnGUI listeners (GUIListener). They live here, below the GUI module, because
// the component owns them; the GUI module (Runtime/IMGUI) walks the list and
// calls DoGUI. Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/core/Containers/IntrusiveList.h"
#include "Runtime/math/Rect.h"

// One control ID handed out to an owner, in call order.
struct ControlIDEntry
{
    int32_t hint = 0;
    int32_t id = 0;
    int32_t focusType = 0;
    // (-1, -1, -1, -1) until the control reports its rect.
    Rectf rect{-1.0f, -1.0f, -1.0f, -1.0f};
};

// The control IDs of one owner of GUI code (a script component or a GUI
// window) and its keyboard-navigation scan of the current key event.
struct OwnerGUIState
{
    // 1 searching, 2 keyboard control just found, 3 done.
    int32_t navigationState = 1;
    int32_t firstFocusable = -1;
    int32_t lastFocusable = -1;
    int32_t previousFocusable = -1;
    int32_t nextFocusable = -1;
    bool hasKeyboardControl = false;
    std::vector<ControlIDEntry> controls;
    size_t cursor = 0;

    // The start of each pass: the controls stay, so IDs match from pass to pass.
    void ResetForPass()
    {
        navigationState = 1;
        firstFocusable = lastFocusable = previousFocusable = nextFocusable = -1;
        hasKeyboardControl = false;
        cursor = 0;
    }
};

// A listener of GUI events. The link unlinks itself when the listener dies,
// so the module's list never holds a dead listener; call records made from
// the list are looked up again by instance ID before each call.
class GUIListener
{
public:
    GUIListener()
        : m_GUILink(this)
    {
    }
    virtual ~GUIListener() = default;
    GUIListener(const GUIListener&) = delete;
    GUIListener& operator=(const GUIListener&) = delete;

    // The instance ID by which call records find the listener again.
    virtual int32_t GetGUIListenerInstanceID() const = 0;
    // True when the listener's GUI runs through a layout pass first.
    virtual bool GetUseGUILayout() const = 0;
    // Runs the listener's OnGUI for the current event of the display; true
    // when the event is used afterwards.
    virtual bool DoGUI(int32_t layoutFlag, int32_t firstArgument, int32_t display) = 0;
    // The listener's control-ID cache, created on first use.
    virtual OwnerGUIState& GetOwnerGUIState() = 0;

    ListElement<GUIListener>& GetGUILink() { return m_GUILink; }
    // Bit d set: the listener takes part in the GUI of display d.
    uint32_t GetGUIDisplayMask() const { return m_GUIDisplayMask; }
    void SetGUIDisplayMask(uint32_t mask) { m_GUIDisplayMask = mask; }

private:
    ListElement<GUIListener> m_GUILink;
    uint32_t m_GUIDisplayMask = 1;
};
