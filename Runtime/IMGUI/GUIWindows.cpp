/*
 * Keeps the GUI windows of a display between passes and decides which of them runs for an event.
 * DoWindow only records a declaration, so a window's function runs later, through CallWindow, with
 * the recorded colours and matrix. BeginWindows hands an input event to at most one window, while
 * WindowsPass runs the windows for layout and repaint. The list in the state is shared by these
 * calls, and its order serves both pointer tests and drawing. A window's function can end the GUI
 * state, so after each CallWindow the state is looked up again before it is used.
 */
#include "Runtime/IMGUI/GUIWindows.h"

#include <algorithm>
#include <cmath>

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/serialize/ManagedWrapperRows.h"
#include "Runtime/core/EngineLog.h"

namespace
{
// The pointer's offset from the dragged window's origin and the window's
// size when the drag began.
struct GUIWindowDrag
{
    // Measured after the window's matrix is applied, in the same space as the absolute pointer.
    Vector2f offset{0.0f, 0.0f};
    Vector2f size{0.0f, 0.0f};
};
GUIWindowDrag s_Drag;

// Controls that never take keyboard focus.
constexpr int32_t kGUIWindowPassiveFocus = 2;

class ScriptWindowFunctionRunner : public GUIWindowFunctionRunner
{
public:
    // The handle is weak, so the target is null once the script object is collected, and also
    // after ReleaseReferences.
    bool HasFunction(const GUIWindow& window) override { return window.function.GetTarget() != nullptr; }

    GUICodeResult Run(GUIState& /*state*/, GUIWindow& window) override
    {
        ScriptingMethodPtr method = GUIWindowDelegateMethod();
        auto* function = static_cast<ScriptingObjectPtr>(window.function.GetTarget());
        if (method == nullptr || function == nullptr)
            return GUICodeResult::kCompleted;
        ScriptCall call;
        call.InitStatic(method);
        // The pushes follow the parameter order of the script method, so the two must change
        // together.
        call.PushObject(function);
        call.PushInt32(window.id);
        call.PushInt32(window.ownerInstanceID);
        call.PushObject(static_cast<ScriptingObjectPtr>(window.skin.GetTarget()));
        call.PushInt32(window.forceRect ? 1 : 0);
        call.PushSingle(window.rect.width);
        call.PushSingle(window.rect.height);
        call.PushObject(static_cast<ScriptingObjectPtr>(window.style.GetTarget()));
        // Logging waits until the exception has been looked at: one that EndScriptGUIFromException
        // accepts is not an error and must not reach the log.
        call.SetLogException(false);
        ScriptingExceptionPtr exception = nullptr;
        call.RunCatching(&exception);
        if (exception == nullptr)
            return GUICodeResult::kCompleted;
        if (EndScriptGUIFromException(exception))
            return GUICodeResult::kExceptionAbsorbed;
        LogScriptException(exception, window.ownerInstanceID, nullptr);
        return GUICodeResult::kFailed;
    }
};
ScriptWindowFunctionRunner s_ScriptRunner;
// Never null: SetGUIWindowFunctionRunner falls back to the script runner.
GUIWindowFunctionRunner* s_Runner = &s_ScriptRunner;

Vector2f GUIWindowMap(const Matrix4x4f& m, const Vector2f& p)
{
    // Treats p as (x, y, 0, 1), which is why column 2 is left out. A translation by (10, 20) takes
    // (5, 5) to (15, 25) with w = 1.
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
    // A point with w near zero has no finite image; the origin is answered instead of dividing.
    if (std::fabs(w) <= 1e-7f)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(x / w, y / w);
}

Vector2f GUIWindowAbsolutePointer(GUIState& state)
{
    return state.m_Clip.GetCount() > 0 ? state.m_Clip.GetAbsoluteMouse() : state.GetEvent().m_MousePosition;
}

bool GUIWindowContains(const Rectf& r, const Vector2f& p)
{
    // Left and top edges belong to the rect, right and bottom do not: x = 10 with width 100 holds
    // 10 but not 110. Rects that touch therefore never both claim a point, and an empty rect holds
    // none.
    return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
}

void GUIWindowUse(GUIState& state)
{
    state.GetEvent().m_Type = kGUIUsed;
}

// The GUI values a window call or a pass changes and puts back.
struct GUIWindowSavedValues
{
    explicit GUIWindowSavedValues(GUIState& state)
        : matrix(state.m_Clip.GetGUIMatrix())
        , color(state.m_Color)
        , backgroundColor(state.m_BackgroundColor)
        , contentColor(state.m_ContentColor)
        , enabled(state.m_Enabled)
    {
    }
    void Restore(GUIState& state) const
    {
        state.m_Color = color;
        state.m_BackgroundColor = backgroundColor;
        state.m_ContentColor = contentColor;
        state.m_Enabled = enabled;
        // The matrix lives in the clip stack, so it is put back only while the stack has an entry.
        if (state.m_Clip.GetCount() > 0)
            state.m_Clip.SetGUIMatrix(state.GetEvent(), matrix);
    }

    Matrix4x4f matrix;
    ColorRGBAf color, backgroundColor, contentColor;
    int32_t enabled;
};

bool GUIWindowHasFocus(const GUIWindowList& list, const GUIWindow& window)
{
    return list.focusedWindowID == window.id;
}

// Runs one window's function with its own clip, colours and control IDs.
void CallWindow(GUIState& state, GUIWindowList& list, GUIWindow& window)
{
    GUIInputEvent& event = state.GetEvent();
    // These values are not put back here; the caller holds a GUIWindowSavedValues and restores
    // them after its last window.
    state.m_Color = window.color;
    state.m_BackgroundColor = window.backgroundColor;
    state.m_ContentColor = window.contentColor;
    state.m_Enabled = window.enabled ? 1 : 0;
    // window.rect is in the declaring code's coordinates, so this matrix has to be in force before
    // the rect is tested, drawn or pushed as a clip.
    if (state.m_Clip.GetCount() > 0)
        state.m_Clip.SetGUIMatrix(event, window.matrix);
    // While this is set, DoWindow refuses new declarations and DragWindow knows which window to
    // move.
    list.currentWindow = &window;
    const bool repaint = event.m_Type == kGUIRepaint;
    const bool inside = GUIWindowContains(window.rect, event.m_MousePosition);
    if (repaint && inside)
        state.m_MouseUsed = 1;
    const int32_t savedWindowFocused = state.m_WindowFocused;
    const bool focused = GUIWindowHasFocus(list, window);
    state.m_WindowFocused = (savedWindowFocused != 0 && focused) ? 1 : 0;
    if (repaint)
    {
        auto* styleObject = static_cast<ScriptingObjectPtr>(window.style.GetTarget());
        // The style may have been collected; then the frame is left out but the function still
        // runs.
        if (auto* style = styleObject != nullptr ? static_cast<GUIStyle*>(ManagedWrappedValue(styleObject)) : nullptr)
            DrawStyle(state, *style, window.rect, window.title, inside, false, focused, false);
    }

    const bool clipped = state.m_Clip.GetCount() > 0;
    // The flag remembers whether a clip was pushed, so that the pop below matches it.
    if (clipped)
        state.m_Clip.PushClip(event, window.rect, Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), false);
    OwnerGUIState* previousOwner = state.m_CurrentOwnerState;
    state.BeginOnGUI(window.ownerState);
    // Inside the function only this window's focus counts. With a saved flag of 0 and this window
    // focused, the frame was drawn with 0 but the function sees 1.
    state.m_WindowFocused = focused ? 1 : 0;
    // The result is not used: completed, absorbed and failed runs all go through the same
    // clean-up.
    s_Runner->Run(state, window);
    // The function may have ended the module; the state is not touched then.
    if (GUIStateForDisplay(state.m_Display) != &state)
        return;
    state.EndOnGUI();
    state.m_CurrentOwnerState = previousOwner;
    // The base entry is never popped, even if the function left the stack shorter than it found
    // it.
    if (clipped && state.m_Clip.GetCount() > 1)
        state.m_Clip.PopClip(state.GetEvent());
    list.currentWindow = nullptr;
    state.m_WindowFocused = savedWindowFocused;
}

// The window an event goes to, with the focus and order changes a press makes.
GUIWindow* FindWindowForEvent(GUIState& state, GUIWindowList& list)
{
    switch (state.GetEvent().m_Type)
    {
    case kGUIMouseDown:
    {
        // Cleared first, so a press outside the windows takes the focus away.
        list.focusedWindowID = -1;
        GUIWindow* window = WindowUnderPointer(state);
        if (window != nullptr)
        {
            window->depth = -1;
            list.focusedWindowID = window->id;
            // The depth of -1 sorts ahead of the others: pressing C in A 0, B 1, C 2 gives C 0, A
            // 1, B 2. The pointer stays valid because sorting moves the owning pointers, not the
            // windows.
            list.Sort();
        }
        return window;
    }
    case kGUIMouseUp:
    case kGUIMouseMove:
    case kGUIMouseDrag:
        // While a control is hot, the focused window keeps getting the events, so a drag goes on
        // when the pointer leaves the window.
        return state.m_Shared->hotControl == 0 ? WindowUnderPointer(state) : list.Find(list.focusedWindowID);
    case kGUIScrollWheel:
    case kGUIDragUpdated:
    case kGUIDragPerform:
    case 15:
        return WindowUnderPointer(state);
    case kGUIRepaint:
        // GUI code below the windows must not show hover where a window covers it. The windows
        // themselves are drawn later, in WindowsPass.
        state.m_Shared->hoverAllowed = WindowUnderPointer(state) == nullptr;
        return nullptr;
    case kGUILayout:
        // DoWindow sets the mark again during this pass; WindowsPass destroys the windows still
        // without it.
        for (const std::unique_ptr<GUIWindow>& window : list.windows)
            window->used = false;
        return nullptr;
    default:
        return list.Find(list.focusedWindowID);
    }
}

bool GUIWindowsPresent(GUIState& state)
{
    return state.m_WindowList != nullptr && !state.m_WindowList->windows.empty();
}
} // namespace

GUIWindow::GUIWindow()
{
    // Pointer tests invert this matrix, so it starts as one that has an inverse.
    matrix.MakeIdentity();
}

GUIWindow::~GUIWindow()
{
    ReleaseReferences();
}

void GUIWindow::ReleaseReferences()
{
    ManagedHandle::Release(function);
    ManagedHandle::Release(skin);
    ManagedHandle::Release(style);
}

GUIWindow* GUIWindowList::Find(int32_t id) const
{
    for (const std::unique_ptr<GUIWindow>& window : windows)
        if (window->id == id)
            return window.get();
    return nullptr;
}

void GUIWindowList::Sort()
{
    // The sort is stable, so equal depths keep their list order: with A 0 and B 1 present, new
    // windows C and D, both -1, give C, D, A, B.
    std::stable_sort(windows.begin(), windows.end(),
                     [](const std::unique_ptr<GUIWindow>& a, const std::unique_ptr<GUIWindow>& b)
                     { return a->depth < b->depth; });
    // Renumbering closes the gaps of destroyed windows and leaves -1 free for the next window
    // brought forward.
    for (size_t i = 0; i < windows.size(); ++i)
        windows[i]->depth = static_cast<int32_t>(i);
    needsSort = false;
}

GUIWindowFunctionRunner* SetGUIWindowFunctionRunner(GUIWindowFunctionRunner* runner)
{
    // The script runner is reported as null, so the caller can pass the answer straight back to
    // restore it.
    GUIWindowFunctionRunner* previous = s_Runner == &s_ScriptRunner ? nullptr : s_Runner;
    s_Runner = runner != nullptr ? runner : &s_ScriptRunner;
    return previous;
}

Rectf DoWindow(GUIState& state, int32_t id, int32_t ownerInstanceID, const Rectf& rect, ScriptingObjectPtr function,
               const GUIContentRecord& title, ScriptingObjectPtr style, ScriptingObjectPtr skin, bool forceRect)
{
    if (state.m_WindowList == nullptr)
        state.m_WindowList = std::make_unique<GUIWindowList>();
    GUIWindowList& list = *state.m_WindowList;
    if (list.currentWindow != nullptr)
    {
        VELTO_LOG_ERROR("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a "
                        "OnGUI code path.");
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // Windows are matched by id alone, and an existing one keeps the owner it was created with.
    GUIWindow* window = list.Find(id);
    if (window == nullptr)
    {
        auto created = std::make_unique<GUIWindow>();
        created->id = id;
        created->ownerInstanceID = ownerInstanceID;
        window = created.get();
        list.windows.push_back(std::move(created));
        // The new window stands at the back of the list until the next sort, in BeginWindows or
        // the layout part of WindowsPass, brings its depth of -1 to the front.
        list.needsSort = true;
    }
    // A move outlives exactly one declaration. After a drag to x = 30, the next call ignores the
    // passed rect and returns x = 30; the call after that takes the passed rect again, so the
    // caller has to carry the answer forward.
    if (window->moved)
        window->moved = false;
    else
        window->rect = rect;
    window->title = title;
    // The old handles are released before new ones are acquired in the same fields.
    window->ReleaseReferences();
    ManagedHandle::Acquire(window->function, function, kManagedHandleWeak);
    ManagedHandle::Acquire(window->style, style, kManagedHandleWeak);
    ManagedHandle::Acquire(window->skin, skin, kManagedHandleWeak);
    window->used = true;
    // Snapshots of the state, since the function runs after the declaring code may have changed
    // these values.
    window->enabled = state.m_Enabled != 0;
    window->color = state.m_Color;
    window->backgroundColor = state.m_BackgroundColor;
    window->contentColor = state.m_ContentColor;
    window->matrix = state.m_Clip.GetGUIMatrix();
    window->forceRect = forceRect;
    return window->rect;
}

GUIWindow* WindowUnderPointer(GUIState& state)
{
    if (state.m_WindowList == nullptr)
        return nullptr;
    const Vector2f pointer = GUIWindowAbsolutePointer(state);
    for (const std::unique_ptr<GUIWindow>& window : state.m_WindowList->windows)
    {
        Matrix4x4f inverse;
        // The pointer is taken back into the window's own coordinates: with a scale of 2, pointer
        // (60, 60) becomes (30, 30), inside a window at (10, 10) sized 50 x 50. A matrix without
        // an inverse makes the window impossible to hit.
        if (!InverseOfMatrix4x4(window->matrix, inverse))
            continue;
        if (GUIWindowContains(window->rect, GUIWindowMap(inverse, pointer)))
            return window.get();
    }
    return nullptr;
}

void DragWindow(GUIState& state, const Rectf& rect)
{
    GUIWindow* window = state.m_WindowList != nullptr ? state.m_WindowList->currentWindow : nullptr;
    if (window == nullptr)
    {
        VELTO_LOG_ERROR("Dragwindow can only be called within a window callback");
        return;
    }
    GUIInputEvent& event = state.GetEvent();
    // The ID is taken for every event type, before the switch, so the controls after it keep the
    // same IDs from pass to pass.
    const int32_t id = state.GetControlID(0, kGUIWindowPassiveFocus, nullptr);
    // A reference into the shared state: setting it also makes FindWindowForEvent send later mouse
    // events to the focused window.
    int32_t& hot = state.m_Shared->hotControl;
    switch (state.GetTypeForControl(event, id))
    {
    case kGUIMouseDown:
        if (GUIWindowContains(rect, event.m_MousePosition))
        {
            hot = id;
            GUIWindowUse(state);
            const Vector2f origin = GUIWindowMap(window->matrix, Vector2f(window->rect.x, window->rect.y));
            const Vector2f pointer = GUIWindowAbsolutePointer(state);
            // Keeps the grabbed point under the pointer: origin (100, 100) and pointer (110, 105)
            // give offset (10, 5), so with an identity matrix a pointer at (150, 125) later puts
            // the origin at (140, 120).
            s_Drag.offset = Vector2f(pointer.x - origin.x, pointer.y - origin.y);
            s_Drag.size = Vector2f(window->rect.width, window->rect.height);
        }
        break;
    case kGUIMouseUp:
        if (hot == id)
        {
            hot = 0;
            GUIWindowUse(state);
        }
        break;
    case kGUIMouseDrag:
        if (hot == id)
        {
            Matrix4x4f inverse;
            if (InverseOfMatrix4x4(window->matrix, inverse))
            {
                const Vector2f pointer = GUIWindowAbsolutePointer(state);
                const Vector2f origin =
                    GUIWindowMap(inverse, Vector2f(pointer.x - s_Drag.offset.x, pointer.y - s_Drag.offset.y));
                // The size is the one from the press, so a drag changes only the position.
                window->rect = Rectf(origin.x, origin.y, s_Drag.size.x, s_Drag.size.y);
                window->moved = true;
            }
            GUIWindowUse(state);
        }
        break;
    default:
        break;
    }
}

Rectf GetWindowRect(GUIState& state, int32_t id)
{
    GUIWindow* window = state.m_WindowList != nullptr ? state.m_WindowList->Find(id) : nullptr;
    return window != nullptr ? window->rect : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

void MoveWindow(GUIState& state, int32_t id, const Rectf& rect)
{
    GUIWindow* window = state.m_WindowList != nullptr ? state.m_WindowList->Find(id) : nullptr;
    // Marking an unchanged rect as moved would make the next DoWindow ignore the rect it is given.
    if (window == nullptr || window->rect == rect)
        return;
    window->rect = rect;
    window->moved = true;
}

void BeginWindows(GUIState& state)
{
    if (!GUIWindowsPresent(state))
        return;
    GUIWindowList& list = *state.m_WindowList;
    GUIInputEvent& event = state.GetEvent();
    const GUIWindowSavedValues saved(state);
    state.m_Clip.BeginClip(event);
    // The search below takes the first window that contains the pointer, so the front one has to
    // come first.
    if (list.needsSort)
        list.Sort();
    GUIWindow* window = FindWindowForEvent(state, list);
    // The function may be gone here, because this runs before the GUI code declares its windows
    // again in this pass.
    if (window != nullptr && s_Runner->HasFunction(*window))
        CallWindow(state, list, *window);
    if (GUIStateForDisplay(state.m_Display) != &state)
        return;
    // Comes before EndClip, since the matrix is written back only while the clip stack has an
    // entry.
    saved.Restore(state);
    state.m_Clip.EndClip(state.GetEvent());
}

void WindowsPass(GUIState& state)
{
    if (!GUIWindowsPresent(state))
        return;
    GUIWindowList& list = *state.m_WindowList;
    const GUIWindowSavedValues saved(state);
    // Read once, because a window's function may change the event's type.
    const int64_t type = state.GetEvent().m_Type;
    // Windows are called through their IDs: a function may declare or
    // destroy nothing, but a pass must not walk a list it changes.
    std::vector<int32_t> ids;
    if (type == kGUIRepaint)
    {
        const GUIWindow* under = WindowUnderPointer(state);
        const int32_t underID = under != nullptr ? under->id : 0;
        // An id of 0 can belong to a real window, so a separate flag says whether there is one
        // under the pointer.
        const bool anyUnder = under != nullptr;
        // Back to front, so nearer windows paint over farther ones.
        for (auto it = list.windows.rbegin(); it != list.windows.rend(); ++it)
            ids.push_back((*it)->id);
        for (int32_t id : ids)
        {
            GUIWindow* window = list.Find(id);
            if (window == nullptr)
                continue;
            // Only the window under the pointer may show hover; one that it covers at that point
            // may not.
            state.m_Shared->hoverAllowed = anyUnder && window->id == underID;
            CallWindow(state, list, *window);
            if (GUIStateForDisplay(state.m_Display) != &state)
                return;
        }
        state.m_Shared->hoverAllowed = true;
    }
    else if (type == kGUILayout)
    {
        // Walks from the end, so erasing an entry does not shift those still to be checked.
        for (size_t i = list.windows.size(); i-- > 0;)
        {
            if (!list.windows[i]->used)
            {
                list.windows.erase(list.windows.begin() + static_cast<std::ptrdiff_t>(i));
                list.needsSort = true;
            }
        }
        // Drops the focus if its window was just destroyed.
        if (list.Find(list.focusedWindowID) == nullptr)
            list.focusedWindowID = -1;
        if (list.needsSort)
            list.Sort();
        for (const std::unique_ptr<GUIWindow>& window : list.windows)
            ids.push_back(window->id);
        for (int32_t id : ids)
        {
            if (GUIWindow* window = list.Find(id))
                CallWindow(state, list, *window);
            if (GUIStateForDisplay(state.m_Display) != &state)
                return;
        }
    }
    saved.Restore(state);
    // After a layout pass the references stay, because BeginWindows of the following event may
    // need the functions before they are declared again.
    if (type != kGUILayout)
        ReleaseWindowReferences(state.m_WindowList.get());
}

OwnerGUIState* FocusedWindowOwnerState(GUIState& state)
{
    if (state.m_WindowList == nullptr)
        return nullptr;
    GUIWindow* window = state.m_WindowList->Find(state.m_WindowList->focusedWindowID);
    // Points into the window, so it is valid only until a layout pass destroys that window.
    return window != nullptr ? &window->ownerState : nullptr;
}

void ReleaseWindowReferences(GUIWindowList* list)
{
    if (list == nullptr)
        return;
    // Only the script handles go; the windows keep their rect, order and control IDs.
    for (const std::unique_ptr<GUIWindow>& window : list->windows)
        window->ReleaseReferences();
}
