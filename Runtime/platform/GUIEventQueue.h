#pragma once
// GUIEventQueue: the process-wide first-in first-out queue of immediate-mode
// GUI input events. The input manager's touch-to-mouse step queues mouse
// events once per frame; the GUI's event phase dispatches and removes the used
// ones, script code may pop, and a late player-loop phase clears the rest, so
// no event outlives its frame. Main thread only.
#include <cstdint>
#include <deque>

#include "Runtime/Mono/GUIInputEvent.h"

class GUIEventQueue
{
public:
    static GUIEventQueue& Instance();

    void QueueEvent(const GUIInputEvent& event) { m_Events.push_back(event); }
    // False on an empty queue (out unchanged); otherwise moves the front event out.
    bool Dequeue(GUIInputEvent& out);
    int32_t Count() const { return static_cast<int32_t>(m_Events.size()); }
    // The caller keeps the index below Count.
    GUIInputEvent& EventAt(int32_t index) { return m_Events[static_cast<size_t>(index)]; }
    void RemoveAt(int32_t index);
    // The queued event nearest the back for the display, or null.
    GUIInputEvent* FindLastForDisplay(int32_t displayIndex);
    void Clear() { m_Events.clear(); }

private:
    std::deque<GUIInputEvent> m_Events;
};
