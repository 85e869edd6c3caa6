#pragma once
// GUIEventQueue: the process-wide first-in first-out queue of immediate-mode
// GUI input events. The input manager's touch-to-mouse step queues mouse
// events once per frame; the GUI's event phase dispatches and removes the used
// ones, script code may pop, and a late player-loop phase clears the rest, so
// no event outlives its frame. Main thread only.
#include <cstdint>
#include <deque>

#include "Runtime/Mono/GUIInputEvent.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/objects/BaseObject.h"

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

// The process-wide cursor record, created on first use. The player settings
// keep their default cursor here; nothing on this platform draws a cursor, so
// only the record changes.
struct CursorRecord
{
    int32_t mode = 0;
    InstanceID defaultTexture = 0;
    Vector2f defaultHotspot{0.0f, 0.0f};
    InstanceID currentTexture = 0;
    Vector2f currentHotspot{0.0f, 0.0f};
    bool changed = false;
};

CursorRecord& GetCursorRecord();
// Stores the texture (its instance ID, 0 for none) and the hotspot as the
// default and the current cursor, mode 0, and marks the cursor changed. The
// texture is taken as its object: this module does not link the textures.
void SetDefaultCursor(const Object* texture, const Vector2f& hotspot);
