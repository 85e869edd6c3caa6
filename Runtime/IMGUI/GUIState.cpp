/*
 * Holds one display's GUI state and decides which events and IDs its controls get. BeginOnGUI
 * selects the owner whose stored control list GetControlID then walks with a cursor, reusing IDs
 * by hint; EndOnGUI deselects it. The two type queries filter the event by the enabled flag, the
 * clip and the shared hot control. The current event is either owned or borrowed, and m_OwnsEvent
 * decides whether it is deleted.
 */
#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIModule.h"

namespace
{
// Of the values from 0 up, only 0 and 2 are not focusable.
bool IsFocusable(int32_t focusType)
{
    return (focusType & 1) != 0 || focusType > 2;
}
} // namespace

// Starting with an event of its own means GetEvent has something to return before the first
// SetCurrentEvent.
GUIState::GUIState(int32_t display)
    : m_Display(display)
    , m_Shared(&GetGUISharedState())
    , m_Event(new GUIInputEvent(display))
    , m_OwnsEvent(true)
{
}

GUIState::~GUIState()
{
    if (m_OwnsEvent)
        delete m_Event;
}

void GUIState::ForgetEvent(const GUIInputEvent* event)
{
    if (event == nullptr || event != m_Event || m_OwnsEvent)
        return;
    // The copy reads the old event, so the owner must call this before freeing it.
    m_Event = new GUIInputEvent(*event);
    m_OwnsEvent = true;
}

void GUIState::SetCurrentEvent(GUIInputEvent* event)
{
    // Setting the same event again must stop here: if it is owned, the delete below would free the
    // event being installed.
    if (event == nullptr || event == m_Event)
        return;
    if (m_OwnsEvent)
        delete m_Event;
    m_OwnsEvent = false;
    m_Event = event;
}

int32_t GUIState::GetEffectiveEventType(const GUIInputEvent& event) const
{
    const int32_t type = static_cast<int32_t>(event.m_Type);
    if (m_Enabled == 0)
        return (type == kGUIRepaint || type == kGUILayout || type == kGUIUsed) ? type : kGUIIgnore;
    if (m_Clip.GetMouseInsideClip())
        return type;
    // Outside the clip only these types are hidden; moves, drags, keys and the wheel still come
    // through.
    switch (type)
    {
    case kGUIMouseDown:
    case kGUIMouseUp:
    case kGUIDragUpdated:
    case kGUIDragPerform:
    case kGUIContextClick:
        return kGUIIgnore;
    default:
        return type;
    }
}

int32_t GUIState::GetTypeForControl(const GUIInputEvent& event, int32_t controlID) const
{
    const int32_t hot = m_Shared->hotControl;
    if (hot == 0)
        return GetEffectiveEventType(event);
    const int32_t type = static_cast<int32_t>(event.m_Type);
    // Types past this value skip the enabled and clip checks while a control is hot.
    if (type > kGUIMouseLeaveWindow)
        return type;
    switch (type)
    {
    case kGUIMouseDown:
    case kGUIMouseUp:
    case kGUIMouseMove:
    case kGUIMouseDrag:
    case kGUIMouseEnterWindow:
    case kGUIMouseLeaveWindow:
        if (m_Enabled == 0)
            return kGUIIgnore;
        return (m_Clip.GetMouseInsideClip() || controlID == hot) ? type : kGUIIgnore;
    case kGUIKeyDown:
    case kGUIKeyUp:
    case kGUIScrollWheel:
        if (m_Enabled == 0)
            return kGUIIgnore;
        // The keyboard control keeps its keys even when the pointer is outside the clip and
        // another control is hot.
        return (m_Clip.GetMouseInsideClip() || controlID == hot || controlID == m_KeyboardControl) ? type : kGUIIgnore;
    default:
        return type;
    }
}

int32_t GUIState::GetControlID(int32_t hint, int32_t focusType, const Rectf* rect)
{
    OwnerGUIState* owner = m_CurrentOwnerState;
    if (owner == nullptr)
        return m_Shared->nextControlID++;
    const int64_t type = m_Event->m_Type;
    if (type == kGUIUsed)
        return -1;

    const bool focusable = IsFocusable(focusType);
    size_t index = owner->controls.size();
    // The search only goes forward from the cursor. With stored hints A, B, C, asking for C first
    // moves the cursor past B, so a later request for B in that pass gets a new entry.
    for (size_t i = owner->cursor; i < owner->controls.size(); ++i)
    {
        if (owner->controls[i].hint == hint)
        {
            index = i;
            break;
        }
    }
    int32_t id = 0;
    if (index < owner->controls.size() && owner->controls[index].id != 0)
    {
        id = owner->controls[index].id;
        owner->cursor = index + 1;
    }
    else
    {
        id = m_Shared->nextControlID++;
        ControlIDEntry entry;
        entry.hint = hint;
        entry.id = id;
        entry.focusType = focusType;
        owner->controls.push_back(entry);
        index = owner->controls.size() - 1;
        // A new entry also moves the cursor to the end, so the stored entries it skipped are not
        // matched again in this pass.
        owner->cursor = owner->controls.size();
    }

    // A key press collects the neighbours for keyboard navigation: state 1 looks for the focused
    // control, 2 waits for the one after it, 3 is done. Starting in state 1 with IDs 5, 6, 7 and 6
    // focused, first and previous become 5, next and last 7.
    if (type == kGUIKeyDown && m_Enabled != 0 && focusable)
    {
        if (owner->navigationState == 2)
        {
            owner->nextFocusable = id;
            owner->navigationState = 3;
        }
        else if (owner->navigationState == 1)
        {
            if (owner->firstFocusable == -1)
                owner->firstFocusable = id;
            if (id == m_KeyboardControl)
            {
                owner->navigationState = 2;
                owner->hasKeyboardControl = true;
            }
            else
                owner->previousFocusable = id;
        }
        owner->lastFocusable = id;
    }
    if (rect != nullptr && type != kGUILayout && type != kGUIUsed && focusable)
        owner->controls[index].rect = *rect;
    return id;
}

void GUIState::BeginOnGUI(OwnerGUIState& owner)
{
    m_CurrentOwnerState = &owner;
    // Tints and flags restart for each owner, so one owner's changes do not carry into the next.
    m_Color = m_BackgroundColor = m_ContentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Enabled = 1;
    m_Changed = 0;
    m_Depth = 1;
    owner.ResetForPass();
    ++m_GUIDepth;
}

void GUIState::EndOnGUI()
{
    // Tooltips last only until here, so whoever shows them must read them earlier.
    m_MouseTooltip.clear();
    m_KeyboardTooltip.clear();
    m_CurrentOwnerState = nullptr;
    --m_GUIDepth;
}

void GUIState::AddNamedControl(const std::string& name, int32_t controlID, int32_t windowID)
{
    if (!m_NamedControls)
        m_NamedControls = std::make_unique<std::map<std::string, NamedControl>>();
    // A control answers to one name: the first other name mapped to it goes.
    for (auto it = m_NamedControls->begin(); it != m_NamedControls->end(); ++it)
    {
        if (it->second.controlID == controlID)
        {
            // The erase invalidates the iterator, so the loop has to stop; one match is enough
            // because this method leaves a control with a single name.
            m_NamedControls->erase(it);
            break;
        }
    }
    (*m_NamedControls)[name] = NamedControl{controlID, windowID};
}
