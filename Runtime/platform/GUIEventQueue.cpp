/*
 * Holds the process's one GUI event queue and one cursor record, each a function-local static
 * built on its first call.
 */
#include "Runtime/platform/GUIEventQueue.h"

GUIEventQueue& GUIEventQueue::Instance()
{
    static GUIEventQueue s_Queue;
    return s_Queue;
}

bool GUIEventQueue::Dequeue(GUIInputEvent& out)
{
    if (m_Events.empty())
        return false;
    out = m_Events.front();
    m_Events.pop_front();
    return true;
}

void GUIEventQueue::RemoveAt(int32_t index)
{
    // An index out of range is ignored here, whereas EventAt relies on its caller.
    if (index < 0 || index >= Count())
        return;
    m_Events.erase(m_Events.begin() + index);
}

// Points into the queue itself, so an edit through it changes the queued event; do not keep it
// across RemoveAt, which may shift the elements.
GUIInputEvent* GUIEventQueue::FindLastForDisplay(int32_t displayIndex)
{
    for (auto it = m_Events.rbegin(); it != m_Events.rend(); ++it)
        if (it->m_DisplayIndex == displayIndex)
            return &*it;
    return nullptr;
}

CursorRecord& GetCursorRecord()
{
    static CursorRecord s_Cursor;
    return s_Cursor;
}

void SetDefaultCursor(const Object* texture, const Vector2f& hotspot)
{
    CursorRecord& cursor = GetCursorRecord();
    const InstanceID id = texture != nullptr ? texture->GetInstanceID() : 0;
    cursor.mode = 0;
    cursor.defaultTexture = id;
    cursor.defaultHotspot = hotspot;
    cursor.currentTexture = id;
    cursor.currentHotspot = hotspot;
    cursor.changed = true;
}
