/*
 * Carries queued input events and repaints to the registered GUI listeners, one display at a time.
 * ProcessGUIEvents and RepaintGUIForDisplay both lead into DispatchGUIEvent, which moves the
 * display's saved focus and windows into its GUIState, lets DispatchToListeners run the passes and
 * then moves them back. Script components enter again through CallOnGUI, where RunOwnerGUI puts
 * clip and owner state around the script call. IMGUIModuleStart has to run before a listener can
 * be added, and IMGUIModuleEnd frees the dispatcher and the states that these steps share.
 */
#include "Runtime/IMGUI/IMGUIModule.h"

#include <algorithm>
#include <memory>

#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/TimeManager.h"

namespace
{
// Copied into the display's GUIState when a dispatch begins and back when it ends. While the
// dispatch runs, windowList is null here because the state owns the list.
struct SavedContext
{
    int32_t keyboardControl = 0;
    int32_t windowFocused = 1;
    // The display's windows between dispatches.
    std::unique_ptr<GUIWindowList> windowList;
};

// The depth is the state's m_Depth as it stood right after the listener's layout call, so GUI code
// chooses its own place in the order.
struct GUICallRecord
{
    int32_t depth = 0;
    int32_t instanceID = 0;
};

// The single dispatcher: listeners, the call records of the last layout pass
// and what each display keeps between dispatches.
struct OnGUIDispatcher
{
    // Every display starts with an event that carries its own index, so a repaint that comes
    // before any input still has something to copy.
    OnGUIDispatcher()
    {
        listeners.MakeEmptyList();
        for (int d = 0; d < kGUIDisplayCount; ++d)
            savedEvent[d] = GUIInputEvent(d);
    }
    // Listeners are owned elsewhere and can outlive the dispatcher; their links must not keep
    // pointing at a list head that is about to be freed.
    ~OnGUIDispatcher() { listeners.DetachAll(); }

    ListElement<GUIListener> listeners;
    // Carries m_MouseUsed from one dispatch to the next, across displays; a repaint clears it.
    bool lastMouseUsed = false;
    std::vector<GUICallRecord> callRecords;
    float lastInputTime[kGUIDisplayCount] = {};
    // The last queued event of each display, kept from frame to frame; a display without new
    // events repaints with its old one.
    GUIInputEvent savedEvent[kGUIDisplayCount];
    SavedContext savedContext[kGUIDisplayCount];
    // Displays of the dispatches now running, innermost last. GUI code can start a dispatch inside
    // another, so one variable would lose the outer display.
    std::vector<int32_t> displayStack;
};

// Deeper nesting than this is a runaway recursion of GUI code, not a use.
constexpr size_t kMaxDisplayStack = 128;

std::unique_ptr<GUISharedState> s_SharedState;
std::unique_ptr<GUIState> s_States[kGUIDisplayCount];
// Its presence is also the running flag: start, end and the entry points test this pointer.
std::unique_ptr<OnGUIDispatcher> s_Dispatcher;
IMGUIModule s_Module;

bool ValidDisplay(int32_t display)
{
    return display >= 0 && display < kGUIDisplayCount;
}

// Walks the circular list until it is back at the head, so the cost grows with the number of
// listeners. Needs a live dispatcher; null means that the listener is gone.
GUIListener* FindListener(int32_t instanceID)
{
    ListElement<GUIListener>& head = s_Dispatcher->listeners;
    for (ListElement<GUIListener>* node = head.GetNext(); node != &head; node = node->GetNext())
        if (node->GetOwner()->GetGUIListenerInstanceID() == instanceID)
            return node->GetOwner();
    return nullptr;
}

// Using an event overwrites its type, so code that needs to know what the event was has to save
// the type before GUI code runs.
bool EventUsed(GUIState& state)
{
    return state.GetEvent().m_Type == kGUIUsed;
}

// The script members the GUI calls, found once by name. They are looked up
// silently, one by one: the script library may not carry the GUI classes,
// and then the native GUI runs without their begin and end steps instead of
// failing. Found again after the scripts were (re)loaded.
struct GUIScriptMembers
{
    bool resolved = false;
    ScriptingMethodPtr makeMasterEventCurrent = nullptr;
    ScriptingMethodPtr beginGUI = nullptr;
    ScriptingMethodPtr endGUI = nullptr;
    ScriptingMethodPtr layoutBeginFrame = nullptr;
    ScriptingMethodPtr endGUIFromException = nullptr;
    ScriptingMethodPtr getGUITargetAttrValue = nullptr;
    ScriptingMethodPtr callWindowDelegate = nullptr;
    ScriptingClassPtr guiStyle = nullptr;
};
// Kept outside the dispatcher, so the lookups also work while the module is not running.
GUIScriptMembers s_ScriptMembers;

// Resetting the whole struct also clears resolved, which makes the next ScriptMembers call search
// again. Pointers taken from it earlier belong to the previous set of scripts.
void ForgetScriptMembers(ScriptingClassCache* /*cache*/)
{
    s_ScriptMembers = GUIScriptMembers();
}

const GUIScriptMembers& ScriptMembers()
{
    GUIScriptMembers& m = s_ScriptMembers;
    if (!m.resolved)
    {
        // Set before the lookups and whatever they find: a missing member stays null until
        // ForgetScriptMembers, instead of being searched for again on each event.
        m.resolved = true;
        m.makeMasterEventCurrent =
            FindScriptMethodSilent(kEngineAssembly, "VeltoEngine", "Event", "Internal_MakeMasterEventCurrent");
        m.beginGUI = FindScriptMethodSilent(kEngineAssembly, "VeltoEngine", "GUIUtility", "BeginGUI");
        m.endGUI = FindScriptMethodSilent(kEngineAssembly, "VeltoEngine", "GUIUtility", "EndGUI");
        m.layoutBeginFrame = FindScriptMethodSilent(kEngineAssembly, "VeltoEngine", "GUILayoutUtility", "BeginFrame");
        m.endGUIFromException =
            FindScriptMethodSilent(kEngineAssembly, "VeltoEngine", "GUIUtility", "EndGUIFromException");
        m.getGUITargetAttrValue =
            FindScriptMethodSilent(kEngineAssembly, "VeltoEngine", "GUITargetAttribute", "GetGUITargetAttrValue");
        m.callWindowDelegate = FindScriptMethodSilent(kEngineAssembly, "VeltoEngine", "GUI", "CallWindowDelegate");
        m.guiStyle = FindScriptClassSilent(kEngineAssembly, "VeltoEngine", "GUIStyle");
    }
    return m;
}

// Makes the script side's master event of the display the state's event, so
// script code reads what the dispatcher writes.
void MakeMasterEventCurrent(int32_t display)
{
    ScriptingMethodPtr method = ScriptMembers().makeMasterEventCurrent;
    if (method == nullptr)
        return;
    ScriptCall call;
    call.InitStatic(method);
    call.PushInt32(display);
    call.Run();
}

// Does nothing while the class cache is not built or the method was not found in it, so it can be
// called at any point of a dispatch.
void SetMouseMovedOnScriptSide()
{
    ScriptingClassCache* cache = ScriptingClassCacheIfBuilt();
    if (cache == nullptr || !cache->sendMouseEventsSetMouseMoved)
        return;
    ScriptCall call;
    call.InitStatic(cache->sendMouseEventsSetMouseMoved.method);
    call.Run();
}

// The flag is read in RunOwnerGUI: events are still dispatched while it is set, but owner code is
// turned away there with false.
void SuspendGUI()
{
    GetGUISharedState().suspended = true;
}
void ResumeGUI()
{
    GetGUISharedState().suspended = false;
}

void IMGUIModuleNothing(ModuleLifecycleCallbacks* /*block*/) {}
void IMGUIModuleStartCallback(ModuleLifecycleCallbacks* /*block*/)
{
    IMGUIModuleStart();
}
void IMGUIModuleEndCallback(ModuleLifecycleCallbacks* /*block*/)
{
    IMGUIModuleEnd();
}

// The player-loop slot takes a function without arguments, so the display is asked from the loop
// instead of being passed in.
void RepaintGUIForRenderedDisplay()
{
    RepaintGUIForDisplay(GetPlayerLoopHookDisplay());
}
} // namespace

// Created on first use, so the suspend callbacks work before start as well. IMGUIModuleEnd frees
// the object, so a reference must not be kept across it.
GUISharedState& GetGUISharedState()
{
    if (!s_SharedState)
        s_SharedState = std::make_unique<GUISharedState>();
    return *s_SharedState;
}

// Null for an index out of range and also whenever the module is stopped; callers use the second
// case to notice that GUI code ended the module.
GUIState* GUIStateForDisplay(int32_t display)
{
    if (!ValidDisplay(display))
        return nullptr;
    return s_States[display].get();
}

int32_t GetDispatchDisplay()
{
    if (!s_Dispatcher || s_Dispatcher->displayStack.empty())
        return 0;
    return s_Dispatcher->displayStack.back();
}

// Outside a dispatch this is the state of display 0, since GetDispatchDisplay falls back to 0.
GUIState* GetCurrentGUIState()
{
    return GUIStateForDisplay(GetDispatchDisplay());
}

float GetLastInputTime(int32_t display)
{
    if (!s_Dispatcher || !ValidDisplay(display))
        return 0.0f;
    return s_Dispatcher->lastInputTime[display];
}

int32_t GetSavedKeyboardControl(int32_t display)
{
    if (!s_Dispatcher || !ValidDisplay(display))
        return 0;
    return s_Dispatcher->savedContext[display].keyboardControl;
}

// Also null while a dispatch of this display runs, because the list has then been moved into the
// GUIState. The dispatcher keeps ownership.
GUIWindowList* GetSavedWindowList(int32_t display)
{
    if (!s_Dispatcher || !ValidDisplay(display))
        return nullptr;
    return s_Dispatcher->savedContext[display].windowList.get();
}

// Takes effect at the display's next dispatch. A value set while the display is being dispatched
// is overwritten when that dispatch stores its own keyboard control.
void SetSavedKeyboardControl(int32_t display, int32_t controlID)
{
    if (s_Dispatcher && ValidDisplay(display))
        s_Dispatcher->savedContext[display].keyboardControl = controlID;
}

void IMGUIModuleStart()
{
    if (s_Dispatcher)
        return;
    GetGUISharedState();
    s_Dispatcher = std::make_unique<OnGUIDispatcher>();
    for (int d = 0; d < kGUIDisplayCount; ++d)
        s_States[d] = std::make_unique<GUIState>(d);
    ModuleRegistry::SetIMGUI(&s_Module);
    SetPlayerLoopSlot(50, &ProcessGUIEvents);
    SetPlayerLoopSlot(116, &RepaintGUIForRenderedDisplay);
    // No GUI code runs while the engine tears its objects down.
    GetEngineCallbacks().ShutdownCleanupBegin.Register(&SuspendGUI);
    GetEngineCallbacks().ShutdownCleanupDone.Register(&ResumeGUI);
    GetEngineCallbacks().ScriptCacheBuilt.Register(&ForgetScriptMembers);
    // Drops whatever was looked up before the start, as the scripts may have been loaded since
    // without this callback being registered.
    ForgetScriptMembers(nullptr);
}

void IMGUIModuleEnd()
{
    if (!s_Dispatcher)
        return;
    GetEngineCallbacks().ShutdownCleanupBegin.Unregister(&SuspendGUI);
    GetEngineCallbacks().ShutdownCleanupDone.Unregister(&ResumeGUI);
    GetEngineCallbacks().ScriptCacheBuilt.Unregister(&ForgetScriptMembers);
    ForgetScriptMembers(nullptr);
    // A slot is cleared only while it still holds this module's function, so a function that
    // someone else put there stays in place.
    if (GetPlayerLoopSlot(50) == &ProcessGUIEvents)
        SetPlayerLoopSlot(50, nullptr);
    if (GetPlayerLoopSlot(116) == &RepaintGUIForRenderedDisplay)
        SetPlayerLoopSlot(116, nullptr);
    for (int d = 0; d < kGUIDisplayCount; ++d)
        s_States[d].reset();
    s_Dispatcher.reset();
    s_SharedState.reset();
    if (ModuleRegistry::IMGUI() == &s_Module)
        ModuleRegistry::SetIMGUI(nullptr);
}

bool IsIMGUIModuleRunning()
{
    return s_Dispatcher != nullptr;
}

// The static flag keeps a second call from adding the callbacks twice. Registration itself creates
// nothing; the states appear when life-cycle list 0 runs.
void RegisterIMGUIModule()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    ModuleLifecycleCallbacks* block = ModuleLifecycleCallbacksInstance();
    block->lists[0].Register(&IMGUIModuleStartCallback);
    block->lists[1].Register(&IMGUIModuleNothing);
    block->lists[2].Register(&IMGUIModuleEndCallback);
}

bool RunOwnerGUI(int32_t display, OwnerGUIState& owner, GUICodeFunction body, void* userData)
{
    GUIState* state = GUIStateForDisplay(display);
    if (state == nullptr || GetGUISharedState().suspended)
        return false;
    // The two begin calls are undone in reverse order on the normal path: the owner's pass ends
    // first, then the clip.
    state->m_Clip.BeginClip(state->GetEvent());
    state->BeginOnGUI(owner);
    const GUICodeResult result = body(userData);
    // The body may have stopped the module (a script can reach shutdown).
    state = GUIStateForDisplay(display);
    if (state == nullptr)
        return false;
    if (result != GUICodeResult::kCompleted)
    {
        state->m_Clip.ClearClipStack();
        state->EndOnGUI();
        // An absorbed exception does not undo what the code did before it: if a button used the
        // click and then threw, the result is still true. A failed run gives false even if the
        // event was used.
        return result == GUICodeResult::kExceptionAbsorbed && EventUsed(*state);
    }
    state->EndOnGUI();
    state->m_Clip.EndClip(state->GetEvent());
    return EventUsed(*state);
}

// Looks first inside the owner that holds the keyboard, then through the other owners in list
// order with wrap-around. An ID of -1 means that an owner has no such control.
int32_t NextFocusableControl(const std::vector<OwnerGUIState*>& owners, int32_t direction)
{
    const int count = static_cast<int>(owners.size());
    if (count == 0)
        return 0;
    // The first owner with keyboard control counts; -1 means that none has it, and the search then
    // begins at one end of the list.
    int holder = -1;
    for (int i = 0; i < count; ++i)
    {
        if (owners[i]->hasKeyboardControl)
        {
            holder = i;
            break;
        }
    }
    if (direction >= 0)
    {
        if (holder >= 0 && owners[holder]->nextFocusable != -1)
            return owners[holder]->nextFocusable;
        // From the owner after the holder round to the holder itself.
        const int start = holder >= 0 ? holder + 1 : 0;
        // With three owners and holder 1, start is 2 and the visits are 2, 0, 1. The holder comes
        // last, so a sole owner wraps from its last control to its first.
        for (int k = 0; k < count; ++k)
        {
            const int32_t id = owners[(start + k) % count]->firstFocusable;
            if (id != -1)
                return id;
        }
        return 0;
    }
    if (holder >= 0 && owners[holder]->previousFocusable != -1)
        return owners[holder]->previousFocusable;
    // Adding count keeps the index from going negative, as % would then give a negative result.
    // With three owners and holder 0, start is 2 and the visits are 2, 1, 0.
    const int start = holder >= 0 ? holder - 1 + count : count - 1;
    for (int k = 0; k < count; ++k)
    {
        const int32_t id = owners[(start - k) % count]->lastFocusable;
        if (id != -1)
            return id;
    }
    return 0;
}

namespace
{
// The window pass inside a clip stack of its own.
void RunWindowsPass(GUIState& state)
{
    state.m_Clip.BeginClip(state.GetEvent());
    WindowsPass(state);
    if (GUIStateForDisplay(state.m_Display) == &state)
        state.m_Clip.EndClip(state.GetEvent());
}

bool CallRecordGUI(int32_t instanceID, int32_t layoutFlag, int32_t display)
{
    GUIListener* listener = FindListener(instanceID);
    if (listener == nullptr)
        return false;
    return listener->DoGUI(layoutFlag, 0, display);
}

// Runs in four steps: listeners without layout, the layout pass that builds the call records, the
// event itself over those records, then keyboard navigation if nothing used the key.
void DispatchToListeners(GUIState& state, OnGUIDispatcher& dispatcher, int32_t display, bool isInputEvent)
{
    GUIInputEvent& event = state.GetEvent();
    // Worked out before any listener runs, since using the event replaces its type. Bit 0 of the
    // modifiers decides the direction for both characters.
    int32_t direction = 0;
    if (event.m_Type == kGUIKeyDown && (event.m_Character == 9 || event.m_Character == 25))
        direction = (event.m_Modifiers & 1) != 0 ? -1 : 1;

    // Listeners without the layout pass run once, right here; the others are
    // collected for it.
    std::vector<int32_t> layoutListeners;
    bool used = false;
    {
        // Only IDs outlive this walk, so GUI code can add or remove listeners without disturbing
        // it. A listener added meanwhile waits for the next event. The mask has one bit per
        // display: mask 5 matches displays 0 and 2.
        std::vector<GUIListener*> walk;
        ListElement<GUIListener>& head = dispatcher.listeners;
        for (ListElement<GUIListener>* node = head.GetNext(); node != &head; node = node->GetNext())
            if ((node->GetOwner()->GetGUIDisplayMask() >> display) & 1u)
                walk.push_back(node->GetOwner());
        std::vector<int32_t> ids;
        ids.reserve(walk.size());
        for (GUIListener* listener : walk)
            ids.push_back(listener->GetGUIListenerInstanceID());
        for (int32_t id : ids)
        {
            // Looked up again: an earlier OnGUI may have destroyed it.
            GUIListener* listener = FindListener(id);
            if (listener == nullptr)
                continue;
            // Once the event is used, the remaining listeners without layout are skipped, but
            // those with layout are still collected, so their layout pass runs in any case.
            if (listener->GetUseGUILayout())
                layoutListeners.push_back(id);
            else if (!used)
                used = listener->DoGUI(0, 0, display);
        }
    }

    // The records are shared by all displays; without the clear, a dispatch with no layout
    // listeners would replay those of an earlier one.
    dispatcher.callRecords.clear();
    if (!layoutListeners.empty())
    {
        // The layout pass borrows the same event object and changes only its type. If a listener
        // above already used the event, the used type is what gets saved and put back.
        const int64_t type = event.m_Type;
        event.m_Type = kGUILayout;
        BeginWindows(state);
        for (int32_t id : layoutListeners)
        {
            GUIListener* listener = FindListener(id);
            if (listener == nullptr)
                continue;
            listener->DoGUI(1, 0, display);
            dispatcher.callRecords.push_back(GUICallRecord{state.m_Depth, id});
        }
        RunWindowsPass(state);
        // A stable sort keeps listeners of equal depth in list order, which keeps both input and
        // drawing order steady from event to event.
        std::stable_sort(dispatcher.callRecords.begin(), dispatcher.callRecords.end(),
                         [](const GUICallRecord& a, const GUICallRecord& b) { return a.depth < b.depth; });
        state.GetEvent().m_Type = type;
    }

    // The records are copied: GUI code may start another layout pass.
    const std::vector<GUICallRecord> records = dispatcher.callRecords;
    if (isInputEvent)
    {
        const int64_t type = event.m_Type;
        // Continues from the previous dispatch, so a press that the GUI used stays flagged through
        // later input events until a repaint resets it.
        state.m_MouseUsed = dispatcher.lastMouseUsed ? 1 : 0;
        if (!used && !records.empty())
        {
            // Windows lie above the records of depth 1 or more: they see the
            // event just before the first of those.
            size_t windowsAt = records.size() - 1;
            for (size_t i = 0; i < records.size(); ++i)
            {
                if (records[i].depth >= 1)
                {
                    windowsAt = i;
                    break;
                }
            }
            // With depths -1, 0, 1, 2 windowsAt is 2: two records run, then BeginWindows, the
            // third record and WindowsPass. If an earlier record uses the event, the windows are
            // not reached. If every depth is below 1, the last record takes this place.
            for (size_t i = 0; i < records.size(); ++i)
            {
                if (i == windowsAt)
                    BeginWindows(state);
                const bool recordUsed = CallRecordGUI(records[i].instanceID, 1, display);
                if (i == windowsAt)
                    WindowsPass(state);
                // Tested after WindowsPass, so a BeginWindows is followed by its pass even when
                // this record used the event.
                if (recordUsed)
                {
                    used = true;
                    break;
                }
            }
        }
        // GUI code can use the event without a true result from its listener, so the event's type
        // is checked as well.
        used = used || EventUsed(state);
        // A press that nothing used takes the keyboard focus away from the current control.
        if (type == kGUIMouseDown && !used)
            state.m_KeyboardControl = 0;
        if ((type == kGUIMouseDown || type == kGUIMouseUp) && used)
            state.m_MouseUsed = 1;
    }
    else
    {
        // A repaint starts with the flag off, which ends the run of input events that one used
        // press had marked.
        state.m_MouseUsed = 0;
        dispatcher.lastMouseUsed = false;
        BeginWindows(state);
        // Drawn last to first, so lower depths lie on top; the windows come
        // right after the first record whose predecessor lies below depth 1
        // (after all records when every depth is 1 or more).
        bool windowsDrawn = false;
        // With depths -1, 0, 1, 2 the order is 2, 1, windows, 0, -1. The i == 0 test comes first
        // and keeps records[i - 1] within range.
        for (size_t i = records.size(); i-- > 0;)
        {
            CallRecordGUI(records[i].instanceID, 1, display);
            if (!windowsDrawn && (i == 0 || records[i - 1].depth < 1))
            {
                windowsDrawn = true;
                RunWindowsPass(state);
            }
        }
    }

    // A focused window keeps navigation to itself; otherwise it goes through the records in depth
    // order. Listeners without layout have no record and take no part. With no focusable control
    // the result is 0, which clears the focus.
    if (direction != 0 && !used && !records.empty())
    {
        std::vector<OwnerGUIState*> owners;
        if (OwnerGUIState* window = FocusedWindowOwnerState(state))
            owners.push_back(window);
        else
            for (const GUICallRecord& record : records)
                if (GUIListener* listener = FindListener(record.instanceID))
                    owners.push_back(&listener->GetOwnerGUIState());
        state.m_KeyboardControl = NextFocusableControl(owners, direction);
    }
}
} // namespace

// Works on a copy of the event held in the GUIState; only the type is written back to the caller's
// event.
void DispatchGUIEvent(GUIInputEvent& event, bool isInputEvent)
{
    const int32_t display = event.m_DisplayIndex;
    if (!s_Dispatcher || !ValidDisplay(display))
        return;
    // Tested before the push, so 128 dispatches can be nested and the next one is dropped with its
    // event unchanged.
    if (s_Dispatcher->displayStack.size() >= kMaxDisplayStack)
    {
        VELTO_LOG_ERROR("DispatchGUIEvent: GUI dispatches nested deeper than %d; event of display %d dropped",
                        static_cast<int>(kMaxDisplayStack), static_cast<int>(display));
        return;
    }
    // This runs script code, so the state is fetched after it and tested for null.
    MakeMasterEventCurrent(display);
    GUIState* state = GUIStateForDisplay(display);
    if (state == nullptr)
        return;
    state->GetEvent() = event;
    s_Dispatcher->displayStack.push_back(display);

    // From here until the values are stored again, the GUIState holds the display's current focus
    // and windows, and the saved copy is out of date.
    SavedContext& saved = s_Dispatcher->savedContext[display];
    state->m_KeyboardControl = saved.keyboardControl;
    state->m_WindowFocused = saved.windowFocused;
    state->m_WindowList = std::move(saved.windowList);
    state->m_PixelsPerPoint = 1.0f;

    // With no listeners, the window list still has to go back and the display has to leave the
    // stack, or the windows would be lost and GetDispatchDisplay would name a finished dispatch.
    if (s_Dispatcher->listeners.IsEmptyList())
    {
        saved.windowList = std::move(state->m_WindowList);
        ReleaseWindowReferences(saved.windowList.get());
        s_Dispatcher->lastMouseUsed = false;
        s_Dispatcher->displayStack.pop_back();
        return;
    }

    DispatchToListeners(*state, *s_Dispatcher, display, isInputEvent);

    // GUI code may have stopped the module.
    if (!s_Dispatcher)
        return;
    state = GUIStateForDisplay(display);
    SavedContext& after = s_Dispatcher->savedContext[display];
    after.keyboardControl = state->m_KeyboardControl;
    after.windowFocused = state->m_WindowFocused;
    after.windowList = std::move(state->m_WindowList);
    ReleaseWindowReferences(after.windowList.get());
    s_Dispatcher->lastMouseUsed = state->m_MouseUsed != 0;
    // Follows the carried flag and not just this event, so the script side is also told for later
    // input events until a repaint clears it.
    if (s_Dispatcher->lastMouseUsed)
        SetMouseMovedOnScriptSide();
    event.m_Type = state->GetEvent().m_Type;
    s_Dispatcher->displayStack.pop_back();
}

// Stores the repaint events first, before dispatching can use or remove anything, then sends each
// event as a copy and collects the indices of those that came back used.
void ProcessGUIEvents()
{
    if (!s_Dispatcher)
        return;
    GUIEventQueue& queue = GUIEventQueue::Instance();
    for (int32_t d = 0; d < kGUIDisplayCount; ++d)
        if (const GUIInputEvent* last = queue.FindLastForDisplay(d))
            s_Dispatcher->savedEvent[d] = *last;

    std::vector<int32_t> usedIndices;
    // Count is read again on each round, so events queued by GUI code during the loop are handled
    // in the same call.
    for (int32_t i = 0; i < queue.Count(); ++i)
    {
        GUIInputEvent copy = queue.EventAt(i);
        if (copy.m_Type == kGUIMouseMove)
            continue;
        if ((copy.m_Type == kGUIMouseDown || copy.m_Type == kGUIMouseUp || copy.m_Type == kGUIKeyDown) &&
            ValidDisplay(copy.m_DisplayIndex))
        {
            // The time is taken before the dispatch, so GUI code that handles this event already
            // reads the new value.
            if (TimeManager* time = TimeManagerInstance())
                s_Dispatcher->lastInputTime[copy.m_DisplayIndex] = static_cast<float>(time->RealtimeSinceStartup());
        }
        DispatchGUIEvent(copy, true);
        if (!s_Dispatcher)
            return;
        if (copy.m_Type == kGUIUsed)
            usedIndices.push_back(i);
    }
    // Last first, so the earlier indices stay valid; a script that popped
    // events meanwhile may have shortened the queue.
    for (auto it = usedIndices.rbegin(); it != usedIndices.rend(); ++it)
        if (*it < queue.Count())
            queue.RemoveAt(*it);
}

void RepaintGUIForDisplay(int32_t display)
{
    if (!s_Dispatcher || !ValidDisplay(display))
        return;
    // Switched off ahead of the GUI code, so a true value after the repaint was set during it or
    // later.
    if (InputManager* input = InputManagerInstance())
        input->SetTextFieldInput(false);
    // Keeps the rest of the last input event, so GUI code that draws sees the same event data as
    // the input had. Only the type and the display are replaced.
    GUIInputEvent repaint = s_Dispatcher->savedEvent[display];
    repaint.m_Type = kGUIRepaint;
    repaint.m_DisplayIndex = display;
    DispatchGUIEvent(repaint, false);
}

ScriptingClassPtr IMGUIModule::GetGUIStyleClass()
{
    return ScriptMembers().guiStyle;
}

bool AddGUIListener(GUIListener& listener)
{
    if (!s_Dispatcher)
        return false;
    // Unlinking first makes a second call move the listener to the end instead of linking it
    // twice. Inserting before the head of a circular list appends.
    listener.GetGUILink().RemoveFromList();
    listener.GetGUILink().InsertBefore(s_Dispatcher->listeners);
    return true;
}

bool IMGUIModule::RegisterGUIListener(GUIListener& listener)
{
    // Script GUI code runs only inside the script side's GUI pass, which
    // begins and ends the automatic layout's frames; a script library without
    // its begin and end steps or without the layout engine cannot run it.
    const GUIScriptMembers& members = ScriptMembers();
    // A refusal returns before the listener's link is touched, so an earlier registration stays as
    // it was.
    if (members.beginGUI == nullptr || members.endGUI == nullptr || members.layoutBeginFrame == nullptr)
        return false;
    return AddGUIListener(listener);
}

// Falls back to 1, display 0 alone, when the class, the method or a result is missing or the call
// throws. The exception is not logged.
uint32_t IMGUIModule::GetGUITargetDisplayMask(ScriptingClassPtr scriptClass)
{
    ScriptingMethodPtr method = ScriptMembers().getGUITargetAttrValue;
    if (scriptClass == nullptr || method == nullptr)
        return 1;
    ScriptCall call;
    call.InitStatic(method);
    call.PushObject(SystemTypeOfClass(scriptClass));
    call.PushText("OnGUI");
    call.SetLogException(false);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = call.RunCatching(&exception);
    if (exception != nullptr || result == nullptr)
        return 1;
    const int32_t mask = *static_cast<const int32_t*>(UnboxAddress(result));
    // A result of 4 selects display 2 alone. Taken as it is, -1 would have every bit set and
    // select all displays, so it becomes 1.
    return mask == -1 ? 1u : static_cast<uint32_t>(mask);
}

namespace
{
// Lives on the stack of CallOnGUI and travels through RunOwnerGUI as a plain pointer, which holds
// because the body runs before that call returns.
struct ScriptOnGUICall
{
    ScriptingMethodPtr method;
    ScriptingObjectPtr target;
    int32_t instanceID;
    int32_t layoutFlag;
    int32_t skinMode;
};

// The begin step, the component's method and the end step run in that order. When the method
// throws, the end step is replaced by EndScriptGUIFromException.
GUICodeResult RunScriptOnGUI(void* userData)
{
    const ScriptOnGUICall& onGUI = *static_cast<const ScriptOnGUICall*>(userData);
    const GUIScriptMembers& members = ScriptMembers();
    // Tested here as well, since CallOnGUI does not depend on the check in RegisterGUIListener and
    // the members can be reset after registration.
    if (members.beginGUI != nullptr)
    {
        // Its exception is logged by the call and the GUI code still runs.
        ScriptCall begin;
        begin.InitStatic(members.beginGUI);
        begin.PushInt32(onGUI.skinMode);
        begin.PushInt32(onGUI.instanceID);
        begin.PushInt32(onGUI.layoutFlag);
        begin.Run();
    }
    ScriptCall call;
    call.InitForObject(onGUI.target, onGUI.method);
    ScriptingExceptionPtr exception = nullptr;
    call.RunCatching(&exception);
    if (exception == nullptr)
    {
        if (members.endGUI != nullptr)
        {
            ScriptCall end;
            end.InitStatic(members.endGUI);
            end.PushInt32(onGUI.layoutFlag);
            end.Run();
        }
        return GUICodeResult::kCompleted;
    }
    // The script side is asked first; only an exception it does not absorb is logged and makes the
    // run a failure.
    if (EndScriptGUIFromException(exception))
        return GUICodeResult::kExceptionAbsorbed;
    LogScriptException(exception, onGUI.instanceID, nullptr);
    return GUICodeResult::kFailed;
}
} // namespace

bool IMGUIModule::CallOnGUI(int32_t display, OwnerGUIState& owner, int32_t layoutFlag, int32_t skinMode,
                            ScriptingMethodPtr method, ScriptingObjectPtr target, int32_t instanceID)
{
    if (method == nullptr || target == nullptr)
        return false;
    ScriptOnGUICall call{method, target, instanceID, layoutFlag, skinMode};
    return RunOwnerGUI(display, owner, &RunScriptOnGUI, &call);
}

// Anything but a clear true counts as not absorbed: a missing method, a null exception, a second
// exception thrown by the call, or no result.
bool EndScriptGUIFromException(ScriptingExceptionPtr exception)
{
    ScriptingMethodPtr method = ScriptMembers().endGUIFromException;
    if (method == nullptr || exception == nullptr)
        return false;
    ScriptCall end;
    end.InitStatic(method);
    end.PushObject(reinterpret_cast<ScriptingObjectPtr>(exception));
    end.SetLogException(false);
    ScriptingExceptionPtr second = nullptr;
    ScriptingObjectPtr result = end.RunCatching(&second);
    // The order matters: the result is unboxed only after it is known that the call did not throw
    // and returned an object.
    return second == nullptr && result != nullptr && *static_cast<const bool*>(UnboxAddress(result));
}

// The pointer holds until the scripts are loaded again, so callers should ask for it at each use
// instead of storing it.
ScriptingMethodPtr GUIWindowDelegateMethod()
{
    return ScriptMembers().callWindowDelegate;
}
