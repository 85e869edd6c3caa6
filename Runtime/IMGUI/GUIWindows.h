#pragma once
// GUI windows: movable panels whose contents a function draws. GUI code
// declares each window in every pass (DoWindow); the list of a display keeps
// the windows across passes, ordered front (index 0) to back, decides which
// window an input event goes to, runs each window's function with its own
// clip, colours, matrix and control IDs, destroys the windows a layout pass
// did not declare, and drags them.
//
// The dispatcher keeps each display's list between dispatches and lends it
// to the GUI state for one dispatch; it calls BeginWindows before the GUI code
// that lies below the windows and WindowsPass after it. The functions' script
// references are taken anew at each declaration and released after every
// pass that is not a layout pass.
//
// Main thread only. One drag at a time for all displays.
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/Mono/GUIListener.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Rect.h"
#include "Runtime/objects/ManagedHandle.h"

class GUIState;
enum class GUICodeResult;

struct GUIWindow
{
    GUIWindow();
    ~GUIWindow();
    GUIWindow(const GUIWindow&) = delete;
    GUIWindow& operator=(const GUIWindow&) = delete;

    int32_t id = 0;
    int32_t ownerInstanceID = 0;
    // The control IDs of the window's own controls.
    OwnerGUIState ownerState;
    // In the coordinates of the code that declared the window.
    Rectf rect;
    // Sort key: equal to the index after sorting; -1 brings it to the front.
    int32_t depth = -1;
    GUIContentRecord title;
    // Declared in the current layout pass.
    bool used = false;
    // Dragged or moved since the last declaration, which then keeps the rect.
    bool moved = false;
    bool forceRect = false;
    // Weak: the script objects given at the last declaration.
    ManagedHandle function;
    ManagedHandle skin;
    ManagedHandle style;
    // The GUI state in force at the declaration.
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf contentColor{1.0f, 1.0f, 1.0f, 1.0f};
    Matrix4x4f matrix;
    bool enabled = true;

    void ReleaseReferences();
};

struct GUIWindowList
{
    std::vector<std::unique_ptr<GUIWindow>> windows;
    int32_t focusedWindowID = -1;
    bool needsSort = false;
    // The window whose function runs now.
    GUIWindow* currentWindow = nullptr;

    GUIWindow* Find(int32_t id) const;
    // By depth, then every depth becomes its index.
    void Sort();
};

// Declares the window for this pass and answers its rect: the declared one,
// or the dragged or moved one once after a move.
Rectf DoWindow(GUIState& state, int32_t id, int32_t ownerInstanceID, const Rectf& rect, ScriptingObjectPtr function,
               const GUIContentRecord& title, ScriptingObjectPtr style, ScriptingObjectPtr skin, bool forceRect);
// Inside a window's function: the part of the window (window coordinates)
// that drags it.
void DragWindow(GUIState& state, const Rectf& rect);
// (0, 0, 0, 0) for an unknown window.
Rectf GetWindowRect(GUIState& state, int32_t id);
// Sets moved only when the rect changes.
void MoveWindow(GUIState& state, int32_t id, const Rectf& rect);

void BeginWindows(GUIState& state);
void WindowsPass(GUIState& state);
// The focused window's own control IDs (tab navigation inside it), or null.
OwnerGUIState* FocusedWindowOwnerState(GUIState& state);
void ReleaseWindowReferences(GUIWindowList* list);
// The window under the pointer of the state's event, front first; null for none.
GUIWindow* WindowUnderPointer(GUIState& state);

// What runs a window's function: the script side's GUI.CallWindowDelegate,
// or a replacement in tests.
class GUIWindowFunctionRunner
{
public:
    virtual ~GUIWindowFunctionRunner() = default;
    virtual bool HasFunction(const GUIWindow& window) = 0;
    virtual GUICodeResult Run(GUIState& state, GUIWindow& window) = 0;
};
// Null puts the script call back; returns the runner in force before.
GUIWindowFunctionRunner* SetGUIWindowFunctionRunner(GUIWindowFunctionRunner* runner);
